// Fills read back from a headless frame's draw list.
#include "Engine/UI/Icons/fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/UI/Icons/draw_list_probe.h"

namespace Tessel {
namespace {

using Contour = std::vector<ImVec2>;

// Clockwise on screen (positive area with y down).
Contour Square(float lo, float hi) { return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}; }
// Takes the contour by value, so the caller's points keep their order. Reversing flips the sign of
// the winding, which is what turns a nested contour into a hole under the non-zero rule.
Contour Reversed(Contour c) {
    std::reverse(c.begin(), c.end());
    return c;
}
// Ten vertices, 36 degrees apart, alternate between the two radii. Index 0 is a tip at -90
// degrees, which is straight up with y down.
Contour StarPoints(ImVec2 c, float r, float inner) {
    Contour pts;
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 5 - 3.14159265f / 2;
        const float rr = i % 2 == 0 ? r : inner;
        pts.push_back(ImVec2(c.x + rr * std::cos(a), c.y + rr * std::sin(a)));
    }
    return pts;
}
// Shoelace sum. For j = 0 the index wraps to the last point, which closes the outline, and the
// absolute value drops the winding sign, so both directions give the same area.
float Area(const Contour& c) {
    float s = 0;
    for (size_t j = 0; j < c.size(); ++j) {
        const ImVec2 a = c[(j + c.size() - 1) % c.size()], b = c[j];
        s += a.x * b.y - b.x * a.y;
    }
    return std::fabs(0.5f * s);
}

class FillTest : public testing::HeadlessFrame {
protected:
    // The pointer array refers straight into the caller's contours, which must stay unchanged
    // until FillPolygons returns. Mark() goes before the draw because the tests expect the counts
    // of one fill, not a running total.
    void Fill(const std::vector<Contour>& contours, int rule) {
        std::vector<const ImVec2*> ptrs;
        std::vector<int> counts;
        for (const Contour& c : contours) {
            ptrs.push_back(c.data());
            counts.push_back(static_cast<int>(c.size()));
        }
        Mark();
        FillPolygons(list, ptrs.data(), counts.data(), static_cast<int>(ptrs.size()),
                     IM_COL32(255, 255, 255, 255), rule);
    }
};

TEST_F(FillTest, RulesOnNestedAndOppositeContours) {
    const Contour outer = Square(0, 100), middle = Square(20, 80), inner = Square(40, 60);
    // The centre lies in all three squares, between lies in outer and middle only, and ring lies
    // in outer only.
    const ImVec2 centre(51, 47), ring(10, 50), between(30, 50);  // off the diagonals
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        int rule;
        bool centre, between, ring;
        float area;
    };
    // Expected areas follow from the side lengths: outer is 100 * 100 = 10000, cutting out middle
    // (60 * 60 = 3600) leaves 6400, and adding inner back as an island (20 * 20 = 400) gives 6800.
    const Case cases[] = {
        {"same direction, non-zero: the inner contour changes nothing", {outer, middle},
         FillRule_NonZero, true, true, true, 10000},
        {"same direction, even-odd: a hole", {outer, middle}, FillRule_EvenOdd, false, false, true,
         6400},
        {"opposite directions, non-zero: a hole", {outer, Reversed(middle)}, FillRule_NonZero,
         false, false, true, 6400},
        {"opposite directions, even-odd: a hole", {outer, Reversed(middle)}, FillRule_EvenOdd,
         false, false, true, 6400},
        {"counter-clockwise alone is filled", {Reversed(outer)}, FillRule_NonZero, true, true,
         true, 10000},
        {"three nested, even-odd: an island in the hole", {outer, middle, inner},
         FillRule_EvenOdd, true, false, true, 6800},
        {"three alternating, non-zero: an island in the hole",
         {outer, Reversed(middle), inner}, FillRule_NonZero, true, false, true, 6800},
        {"hole listed first", {Reversed(middle), outer}, FillRule_NonZero, false, false, true,
         6400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.contours, c.rule);
        EXPECT_EQ(Covers(centre), c.centre);
        EXPECT_EQ(Covers(between), c.between);
        EXPECT_EQ(Covers(ring), c.ring);
        EXPECT_NEAR(SolidArea(), c.area, 0.5f);
    }
}

// The empty sample sits 60 pixels out at -0.9425 radians (-54 degrees), the direction of the first
// inner vertex. That vertex is only 38 out, while the convex hull there reaches about 81, so a
// fill that bridged the notch would cover it.
TEST_F(FillTest, ConcaveStarStaysInsideItsOutline) {
    const Contour star = StarPoints(ImVec2(200, 200), 100, 38);
    for (int rule : {FillRule_NonZero, FillRule_EvenOdd}) {
        SCOPED_TRACE(rule);
        Fill({star}, rule);
        // A simple polygon with n vertices splits into n - 2 triangles, here 8 triangles and 24
        // indices.
        EXPECT_EQ(Indices(), 3 * (10 - 2));
        EXPECT_NEAR(SolidArea(), Area(star), 0.5f);
        // The centroid of each triangle must lie inside the star, which catches a triangle laid
        // across a notch even if the total area happened to match.
        for (int i = 0; i + 2 < Indices(); i += 3) {
            const ImVec2 a = At(i).pos, b = At(i + 1).pos, c = At(i + 2).pos;
            const ImVec2 mid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
            EXPECT_TRUE(PointInPolygon(mid, star.data(), 10)) << mid.x << "," << mid.y;
        }
        // Between two arms, inside the hull: empty.
        EXPECT_FALSE(Covers(ImVec2(200 + 60 * std::cos(-0.9425f), 200 + 60 * std::sin(-0.9425f))));
        EXPECT_TRUE(Covers(ImVec2(200, 200)));
    }
}

TEST_F(FillTest, DegenerateAndOversizedInputDrawsNothing) {
    const Contour two = {{0, 0}, {10, 10}};
    const Contour collinear = {{0, 0}, {5, 5}, {10, 10}};
    // Each first point lies inside the other contour: classification sees them as cancelling.
    const Contour a = {{100, 100}, {0, 100}, {0, 0}, {100, 0}};
    // The first point of a, (100, 100), is inside b, and the first point of b, (50, 50), is inside
    // a. The outlines cross, so neither contour nests in the other.
    const Contour b = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};
    Contour many;
    // On a radius of 4000 the points are about 1.26 pixels apart, so they stay distinct and the
    // count alone is what makes this input too large.
    for (int i = 0; i < 20001; ++i) {
        const float t = static_cast<float>(i) * 6.2831853f / 20001;
        many.push_back(ImVec2(5000 + 4000 * std::cos(t), 5000 + 4000 * std::sin(t)));
    }
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        int rule;
    };
    const Case cases[] = {
        {"two points", {two}, FillRule_NonZero},
        {"collinear", {collinear}, FillRule_NonZero},
        {"overlap, non-zero", {a, b}, FillRule_NonZero},
        {"overlap, even-odd", {a, b}, FillRule_EvenOdd},
        {"over 20000 points", {many}, FillRule_NonZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.contours, c.rule);
        EXPECT_EQ(Indices(), 0);
    }
    // One Mark() covers the three calls below: null arrays despite a contour count of 1, a colour
    // with zero alpha, and a polygon of two points. None may add an index.
    Mark();
    FillPolygons(list, nullptr, nullptr, 1, IM_COL32_WHITE, 0);
    const ImVec2* p = a.data();
    const int n = 4;
    FillPolygons(list, &p, &n, 1, IM_COL32(255, 255, 255, 0), 0);
    FillPolygon(list, p, 2, IM_COL32_WHITE);
    EXPECT_EQ(Indices(), 0);
}

TEST_F(FillTest, FringeSurroundsOutersAndHolesWithinThreeWidths) {
    Antialias(true);
    const float f = list->_FringeScale;
    // The half angle at the tip is atan(10 / 400), about 1.4 degrees, so an unlimited mitre would
    // reach about 40 fringe widths. The limit checked below is 3.
    const Contour sharp = {{0, 0}, {400, 10}, {0, 20}};  // a very sharp tip at (400, 10)
    Fill({sharp}, FillRule_NonZero);
    EXPECT_EQ(Vertices(), 6);
    // Three indices for the solid triangle, plus a quad of two triangles (6 indices) along each of
    // the three edges, makes 21.
    EXPECT_EQ(Indices(), 3 + 6 * 3);
    for (int i = 0; i < 3; ++i) {
        // Relies on the vertex layout: three opaque core vertices first, then their fringe
        // partners in the same order, with zero alpha so that the edge fades out.
        const ImVec2 core = list->VtxBuffer[vtx0 + i].pos, edge = list->VtxBuffer[vtx0 + 3 + i].pos;
        EXPECT_LE(std::hypot(edge.x - core.x, edge.y - core.y), 3 * f + 1e-3f);
        EXPECT_EQ(list->VtxBuffer[vtx0 + 3 + i].col >> 24, 0u);
    }
    EXPECT_GT(Bounds().z, 400.5f);  // the tip's fringe points outward

    // Square with a hole: the hole's fringe goes into the hole, the outer's outside.
    Fill({Square(0, 100), Square(20, 80)}, FillRule_EvenOdd);
    const ImVec4 b = Bounds();
    EXPECT_NEAR(b.x, -f, 1e-3);
    EXPECT_NEAR(b.z, 100 + f, 1e-3);
    bool in_hole = false;
    // The hole's corner (20, 20) must have a fringe vertex at (20 + f, 20 + f), which is towards
    // the middle of the hole and away from the filled ring.
    for (int i = vtx0; i < list->VtxBuffer.Size; ++i) {
        const ImVec2 q = list->VtxBuffer[i].pos;
        if (std::fabs(q.x - (20 + f)) < 1e-3f && std::fabs(q.y - (20 + f)) < 1e-3f) in_hole = true;
    }
    EXPECT_TRUE(in_hole);
}

// The last two cases fix the contract for a zero count and for a null pointer: both count as
// outside.
TEST(PointInPolygonTest, EvenOddCrossings) {
    const Contour sq = Square(0, 10);
    EXPECT_TRUE(PointInPolygon(ImVec2(5, 5), sq.data(), 4));
    EXPECT_FALSE(PointInPolygon(ImVec2(15, 5), sq.data(), 4));
    EXPECT_FALSE(PointInPolygon(ImVec2(5, 5), sq.data(), 0));
    EXPECT_FALSE(PointInPolygon(ImVec2(5, 5), nullptr, 4));
}

}  // namespace
}  // namespace Tessel
