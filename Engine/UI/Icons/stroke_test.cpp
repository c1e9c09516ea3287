// Strokes read back from a headless frame's draw list.
#include "Engine/UI/Icons/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/UI/Icons/draw_list_probe.h"
#include "Engine/UI/tessel_math.h"

namespace Tessel {
namespace {

// Tests draw through Stroke, then read back what the draw list gained. The helpers used without a
// declaration here (Mark, Antialias, Bounds, the counts, list and vtx0) come from the base
// fixture.
class StrokeTest : public testing::HeadlessFrame {
protected:
    // The default width of 10 gives a half width of 5, which is where the 5 unit offsets in the
    // expected bounds and corners come from. Fields not set here keep the StrokeStyle defaults
    // until a test changes them.
    StrokeStyle Style(int cap, int join, float width = 10) {
        StrokeStyle s;
        s.Color = IM_COL32(255, 255, 255, 255);
        s.Width = width;
        s.Cap = cap;
        s.Join = join;
        return s;
    }
    void Stroke(const std::vector<ImVec2>& pts, const StrokeStyle& s, bool closed) {
        // Strokes pile up in one list, so the mark must come before the draw. The expected counts
        // and bounds are those of a single stroke.
        Mark();
        StrokePath(list, pts.data(), static_cast<int>(pts.size()), &s, closed);
    }
};

// The search starts at from, normally vtx0, so a matching vertex left by an earlier stroke is not
// found. The tolerance applies to x and y separately.
bool HasVertex(const ImDrawList* list, int from, ImVec2 p) {
    for (int i = from; i < list->VtxBuffer.Size; ++i)
        if (std::fabs(list->VtxBuffer[i].pos.x - p.x) < 1e-3f &&
            std::fabs(list->VtxBuffer[i].pos.y - p.y) < 1e-3f)
            return true;
    return false;
}

// A section is one row of vertices across the stroke, and neighbouring sections are joined by
// quads. Counting sections therefore shows how many a cap or join added without looking at
// positions.
TEST_F(StrokeTest, SectionCountsGiveTheIndexCounts) {
    const std::vector<ImVec2> line = {{0, 0}, {100, 0}};
    const std::vector<ImVec2> corner = {{0, 0}, {100, 0}, {100, 100}};
    const std::vector<ImVec2> straight = {{0, 0}, {50, 0}, {100, 0}};
    // The last point lies 100 units from the corner in a direction turned by 170 degrees, about
    // (1.5, 17.4). The path almost doubles back, which would make a miter tip very long.
    const ImVec2 back(100 + 100 * std::cos(170 * kPi / 180), 100 * std::sin(170 * kPi / 180));
    const std::vector<ImVec2> hairpin = {{0, 0}, {100, 0}, back};
    const std::vector<ImVec2> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        const char* name;
        const std::vector<ImVec2>* pts;
        bool closed;
        int cap, join;
        bool aa;
        int sections;
    };
    // Butt ends give one section each and a miter corner adds one, so the right angle has 3. A
    // bevel puts two at the corner, making 4. A round corner of three segments puts four there,
    // making 6. Fringe sections add one beyond each butt or square end, while round caps keep
    // their count of 10.
    const Case cases[] = {
        {"two points, butt", &line, false, LineCap_Butt, LineJoin_Miter, false, 2},
        {"two points, butt, fringe sections", &line, false, LineCap_Butt, LineJoin_Miter, true, 4},
        {"two points, square, fringe sections", &line, false, LineCap_Square, LineJoin_Miter, true, 4},
        // Half width 5: three segments per quarter, five sections per cap.
        {"two points, round", &line, false, LineCap_Round, LineJoin_Miter, false, 10},
        {"two points, round, anti-aliased", &line, false, LineCap_Round, LineJoin_Miter, true, 10},
        {"right angle, miter", &corner, false, LineCap_Butt, LineJoin_Miter, false, 3},
        {"right angle, bevel", &corner, false, LineCap_Butt, LineJoin_Bevel, false, 4},
        {"right angle, round", &corner, false, LineCap_Butt, LineJoin_Round, false, 6},
        {"unknown join is round", &corner, false, LineCap_Butt, 7, false, 6},
        {"170 degree turn: miter falls back to bevel", &hairpin, false, LineCap_Butt,
         LineJoin_Miter, false, 4},
        {"no turn: one section", &straight, false, LineCap_Butt, LineJoin_Bevel, false, 3},
        {"closed square: joins and the closing copy", &square, true, LineCap_Round,
         LineJoin_Miter, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Antialias(c.aa);
        Stroke(*c.pts, Style(c.cap, c.join), c.closed);
        // An anti-aliased section has four vertices across with three strips between them; a plain
        // one has two vertices and one strip. A quad takes 6 indices, so the anti-aliased butt
        // line has 4 * 4 = 16 vertices and 3 * 3 * 6 = 54 indices.
        const int per = c.aa ? 4 : 2, gaps = c.aa ? 3 : 1;
        EXPECT_EQ(Vertices(), c.sections * per);
        // The closing copy is already counted as a section, so a ring needs no extra span: the
        // square's 5 sections give 4 spans and 24 indices.
        EXPECT_EQ(Indices(), (c.sections - 1) * gaps * 6);
    }
}

TEST_F(StrokeTest, CapsReachAsFarAsTheirKind) {
    const std::vector<ImVec2> line = {{100, 100}, {200, 100}};
    struct Case {
        int cap;
        float left, right;
    };
    // Square and round caps reach half a width past the ends, 100 - 5 = 95 and 200 + 5 = 205. The
    // unknown cap 9 is expected to end like a butt cap.
    const Case cases[] = {{LineCap_Butt, 100, 200}, {LineCap_Square, 95, 205},
                          {LineCap_Round, 95, 205}, {9, 100, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        Stroke(line, Style(c.cap, LineJoin_Miter), false);
        const ImVec4 b = Bounds();
        EXPECT_NEAR(b.x, c.left, 1e-3);
        EXPECT_NEAR(b.z, c.right, 1e-3);
        EXPECT_NEAR(b.y, 95, 1e-3);
        EXPECT_NEAR(b.w, 105, 1e-3);
    }
    // With anti-aliasing a butt end gets a transparent section one fringe beyond it.
    Antialias(true);
    Stroke(line, Style(LineCap_Butt, LineJoin_Miter), false);
    EXPECT_NEAR(Bounds().x, 99, 1e-3);
    // The top byte of the colour is alpha. Sections are four vertices long here, so index 1 is an
    // inner vertex of the first section and index 5 the matching one of the second, where the
    // stroke is already opaque.
    EXPECT_EQ(list->VtxBuffer[vtx0 + 1].col >> 24, 0u);  // fringe-only: inner points clear too
    EXPECT_EQ(list->VtxBuffer[vtx0 + 5].col >> 24, 255u);
}

TEST_F(StrokeTest, SinglePointDrawsItsCap) {
    // Two equal points have no length and no direction, so whatever appears comes from the cap
    // alone: nothing for butt, a 10 unit square starting at 45 for square, a disc reaching 55 for
    // round.
    const std::vector<ImVec2> dot = {{50, 50}, {50, 50}};
    Stroke(dot, Style(LineCap_Butt, LineJoin_Round), false);
    EXPECT_EQ(Vertices(), 0);
    Stroke(dot, Style(LineCap_Square, LineJoin_Round), false);
    EXPECT_EQ(Vertices(), 4);
    EXPECT_NEAR(Bounds().x, 45, 1e-3);
    Stroke(dot, Style(LineCap_Round, LineJoin_Round), false);
    EXPECT_GT(Vertices(), 8);
    EXPECT_NEAR(Bounds().z, 55, 0.01);
}

// The path runs right and then down, since y grows downwards, so the outside of the turn is at the
// upper right. The bevel replaces the tip with the two points straight out from the corner, one
// per segment.
TEST_F(StrokeTest, JoinsPlaceTheirCorners) {
    const std::vector<ImVec2> corner = {{0, 0}, {100, 0}, {100, 100}};
    Stroke(corner, Style(LineCap_Butt, LineJoin_Miter), false);
    EXPECT_TRUE(HasVertex(list, vtx0, ImVec2(105, -5)));  // outside miter tip
    EXPECT_TRUE(HasVertex(list, vtx0, ImVec2(95, 5)));    // inside corner
    Stroke(corner, Style(LineCap_Butt, LineJoin_Bevel), false);
    EXPECT_TRUE(HasVertex(list, vtx0, ImVec2(100, -5)));
    EXPECT_TRUE(HasVertex(list, vtx0, ImVec2(105, 0)));
    EXPECT_FALSE(HasVertex(list, vtx0, ImVec2(105, -5)));
}

TEST_F(StrokeTest, TrimsCutThePathAndCapTheCuts) {
    const std::vector<ImVec2> line = {{0, 0}, {100, 0}};
    const std::vector<ImVec2> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        const char* name;
        const std::vector<ImVec2>* pts;
        bool closed;
        int cap;
        float start, end;
        int sections;  // 0: nothing drawn
        ImVec4 bounds;
    };
    // Trims are fractions of the path length, so 0.25 to 0.75 of 100 units leaves 25 to 75, and
    // round caps widen that to 20 to 80. An open path clamps its window, a closed one wraps it,
    // and a window one full turn long is drawn as a ring without caps.
    const Case cases[] = {
        {"middle half, butt", &line, false, LineCap_Butt, 0.25f, 0.75f, 2, {25, -5, 75, 5}},
        {"middle half, round caps at the cuts", &line, false, LineCap_Round, 0.25f, 0.75f, 10,
         {20, -5, 80, 5}},
        {"open trims are clamped", &line, false, LineCap_Butt, -1, 0.5f, 2, {0, -5, 50, 5}},
        {"empty window", &line, false, LineCap_Butt, 0.6f, 0.6f, 0, {}},
        // 360..480 of 400: up the left side to the first point, then along the top.
        {"wraps over the first point", &square, true, LineCap_Butt, 0.9f, 1.2f, 3,
         {-5, -5, 80, 40}},
        {"whole ring: joins, no caps", &square, true, LineCap_Round, 0, 1, 5, {-5, -5, 105, 105}},
        {"a full turn from anywhere is the ring", &square, true, LineCap_Round, 0.25f, 1.25f, 5,
         {-5, -5, 105, 105}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeStyle s = Style(c.cap, LineJoin_Miter);
        s.TrimStart = c.start;
        s.TrimEnd = c.end;
        Stroke(*c.pts, s, c.closed);
        // Zero has to be handled apart, because the formula would give -6 for it. With nothing
        // drawn there are no bounds to compare either, hence the continue below.
        EXPECT_EQ(Indices(), c.sections ? (c.sections - 1) * 6 : 0);
        if (!c.sections) continue;
        const ImVec4 b = Bounds();
        EXPECT_NEAR(b.x, c.bounds.x, 1e-3);
        EXPECT_NEAR(b.y, c.bounds.y, 1e-3);
        EXPECT_NEAR(b.z, c.bounds.z, 1e-3);
        EXPECT_NEAR(b.w, c.bounds.w, 1e-3);
    }
}

TEST_F(StrokeTest, ColoursThinStrokesAndGradients) {
    Antialias(true);
    StrokeStyle thin = Style(LineCap_Butt, LineJoin_Miter, 0.5f);
    Stroke({{0, 0}, {100, 0}}, thin, false);
    unsigned most = 0;
    for (int i = vtx0; i < list->VtxBuffer.Size; ++i) most = std::max(most, list->VtxBuffer[i].col >> 24);
    // Half of 255 is 127.5, which rounds to 128. The maximum is taken because the fringe vertices
    // are transparent.
    EXPECT_EQ(most, 128u);  // fringe wide, alpha scaled by width / fringe
    EXPECT_NEAR(Bounds().w - Bounds().y, 1.5f, 1e-3);

    Antialias(false);
    StrokeStyle grad = Style(LineCap_Butt, LineJoin_Miter);
    grad.Color = IM_COL32(255, 0, 0, 255);
    grad.EndColor = IM_COL32(0, 0, 255, 255);
    Stroke({{0, 0}, {50, 0}, {100, 0}}, grad, false);
    // Without anti-aliasing section i starts at vtx0 + 2 * i. The point at 50 is halfway along the
    // length, so red and blue both come to 128.
    EXPECT_EQ(list->VtxBuffer[vtx0 + 2].col, IM_COL32(128, 0, 128, 255));  // the midpoint
    EXPECT_EQ(list->VtxBuffer[vtx0 + 4].col, grad.EndColor);

    Stroke({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, grad, true);
    EXPECT_EQ(list->VtxBuffer[vtx0].col, grad.Color);
    // The last vertex belongs to the closing copy, which sits on the first point but has its own
    // colour. Sharing the first section's vertices instead would blend the last side back to the
    // start colour.
    EXPECT_EQ(list->VtxBuffer.back().col, grad.EndColor);  // the ring closes in the end colour
}

TEST_F(StrokeTest, NothingForBadInput) {
    StrokeStyle s = Style(LineCap_Round, LineJoin_Round);
    const ImVec2 pts[2] = {{0, 0}, {10, 0}};
    // One mark covers all the calls below, so a single vertex from any of them fails the test.
    Mark();
    StrokePath(list, nullptr, 2, &s, false);
    StrokePath(list, pts, 0, &s, false);
    StrokePath(nullptr, pts, 2, &s, false);
    s.Width = 0;
    StrokePath(list, pts, 2, &s, false);
    // The width is made valid again so that it cannot be what stops the transparent stroke.
    s.Width = 2;
    s.Color = IM_COL32(255, 255, 255, 0);
    StrokePath(list, pts, 2, &s, false);
    StrokeArc(list, ImVec2(0, 0), 0, 0, 1, &s);
    EXPECT_EQ(Vertices(), 0);
}

TEST_F(StrokeTest, CirclesAndArcs) {
    StrokeStyle s = Style(LineCap_Butt, LineJoin_Miter, 2);
    // These helpers are called directly and not through Stroke, so the test has to set the mark
    // itself.
    Mark();
    StrokeCircle(list, ImVec2(50, 50), 20, &s, 3);  // still eight points
    EXPECT_EQ(Vertices(), (8 + 1) * 2);
    Mark();
    StrokeArc(list, ImVec2(50, 50), 20, 0, kPi, &s, 4);
    EXPECT_EQ(Vertices(), 5 * 2);  // 5 points, no joins that turn back
    // Four segments over half a turn bend by kPi / 4 at each inner point. The miter there reaches
    // half width / cos(half the bend) = 1 / cos(kPi / 8), about 1.08, past y = 70.
    EXPECT_NEAR(Bounds().w, 70 + 1 / std::cos(kPi / 8), 0.01);  // miter at the top point
}

TEST(CurveSegmentCountTest, ToleranceAndLimits) {
    struct Case {
        float r, angle;
        // The count stays within 1 to 256, and a zero or negative angle still gives 1. The 3 for
        // radius 5 over a quarter turn matches the round join counted above.
        int count;
    } const cases[] = {{0.25f, 1, 2}, {0.1f, 0, 1}, {0.1f, -1, 1}, {5, kPi / 2, 3},
                       {1e6f, 2 * kPi, 256}, {100, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(CurveSegmentCount(c.r, c.angle), c.count) << c.r;
}

TEST(PathTest, LengthCleanAndTrim) {
    // The fifth point repeats the first. The length checks pass fewer points to leave it out, and
    // CleanPath has to drop it for a closed path.
    const ImVec2 square[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_FLOAT_EQ(PathLength(square, 4, true), 40);
    EXPECT_FLOAT_EQ(PathLength(square, 4, false), 30);
    EXPECT_FLOAT_EQ(PathLength(square, 2, true), 10);  // no closing segment below 3 points
    ImVector<ImVec2> out;
    CleanPath(square, 5, true, out);
    EXPECT_EQ(out.Size, 4);
    // The window is in units of length here, not fractions. It starts at 35, which is (0, 5) on
    // the last side, passes the corner (0, 0) and ends at (5, 0), hence three points.
    TrimPath(square, 4, true, -5, 5, out);  // -5 wraps to 35
    ASSERT_EQ(out.Size, 3);
    EXPECT_FLOAT_EQ(out[0].y, 5);
    EXPECT_FLOAT_EQ(out[2].x, 5);
}

TEST(RoundCornersTest, LargeRadiiAreSizedFirstAndNotCut) {
    // A right angle with a huge radius needs far more than 40 points at its one corner.
    const ImVec2 corner[3] = {{0, 0}, {20000, 0}, {20000, 20000}};
    const int need = RoundedPointBound(corner, 3, 10000, false);
    EXPECT_GT(need, 3 * 40 + 4);
    std::vector<ImVec2> out(static_cast<size_t>(need));
    // The bound serves as the buffer size, and here it must match the number of points written
    // exactly. The asserted count also makes back() the real end of the path.
    ASSERT_EQ(RoundCorners(corner, 3, 10000, false, out.data(), need), need);
    EXPECT_FLOAT_EQ(out.back().x, 20000);
    EXPECT_FLOAT_EQ(out.back().y, 20000);
    // A short buffer is filled and no further.
    EXPECT_EQ(RoundCorners(corner, 3, 10000, false, out.data(), 10), 10);

    // Nearly straight corners keep their point.
    const ImVec2 flat[3] = {{0, 0}, {100, 0}, {200, 1}};
    ImVec2 kept[8];
    // The direction changes by only about 0.6 degrees at the middle point, so no arc replaces it
    // and three points come back.
    ASSERT_EQ(RoundCorners(flat, 3, 5, false, kept, 8), 3);
    EXPECT_FLOAT_EQ(kept[1].x, 100);
    EXPECT_EQ(RoundCorners(flat, 3, 5, false, kept, 0), 0);
}

}  // namespace
}  // namespace Tessel
