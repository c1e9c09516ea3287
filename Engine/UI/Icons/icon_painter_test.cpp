// The icon painter and shape recorder, read back from recorded shapes and headless draw lists.
#include "Engine/UI/Icons/icon_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Engine/UI/Icons/draw_list_probe.h"
#include "Engine/UI/tessel_math.h"

namespace Tessel {
namespace {

// A painter in recording mode at 1 pixel per unit, stroke width 2.
class PainterTest : public testing::HeadlessFrame {
protected:
    // The base fixture goes first because the draw list used below comes from it. The recorder
    // acquired here sits at depth 0 and stays held for the whole test.
    void SetUp() override {
        HeadlessFrame::SetUp();
        rec = AcquireShapeRecorder();
        painter.DrawList = list;
        painter.Origin = ImVec2(0, 0);
        painter.Scale = 1;
        painter.Stroke.Color = IM_COL32_WHITE;
        painter.Stroke.Width = 2;
        painter.Recorder = rec;
    }
    // Undoes SetUp in reverse, handing the recorder back before the base fixture takes down its
    // own state.
    void TearDown() override {
        ReleaseShapeRecorder();
        HeadlessFrame::TearDown();
    }
    // Empties the three lists together, since shapes index into Contours and contours index into
    // Points. Clearing one alone would leave stale offsets in the others. Outers is left as the
    // last Render filled it.
    void Restart() {
        rec->Points.resize(0);
        rec->Contours.resize(0);
        rec->Shapes.resize(0);
    }
    // Looks only at the first contour of a shape. The reference points into the recorder's list,
    // so further drawing may invalidate it.
    const RecordedContour& Contour(int shape) { return rec->Contours[rec->Shapes[shape].FirstContour]; }
    // Point indices count from the contour's own start, because the contours share one Points
    // list.
    ImVec2 Point(int shape, int i) { return rec->Points[Contour(shape).First + i]; }
    ImVec2 LastPoint(int shape) { return Point(shape, Contour(shape).Count - 1); }

    IconPainter painter;
    ShapeRecorder* rec = nullptr;
};

TEST_F(PainterTest, PrimitivesRecordTheirOutlines) {
    const ImVec2 same[3] = {{5, 5}, {5, 5}, {5, 5}};
    const ImVec2 ring[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    struct Case {
        const char* name;
        std::function<void(IconPainter&)> draw;
        int shapes, points;  // points of the first contour; -1: not checked
        bool closed;
    };
    // The radius is the arc's 5 plus half the stroke width of 2, matching the enlargement the
    // point generators apply. A closed ring has as many points as segments, because its last point
    // would coincide with its first.
    const int full_turn = ArcSegmentCount(5 + 1, 2 * kPi);
    const Case cases[] = {
        {"full-turn arc: a ring without a doubled point",
         [](IconPainter& p) { p.Arc(12, 12, 5, 5, 0, 2 * kPi); }, 1, full_turn, true},
        {"arc just under a full turn stays open",
         [](IconPainter& p) { p.Arc(12, 12, 5, 5, 0, 6.28f); }, 1, -1, false},
        {"tiny ellipse has 12 points", [](IconPainter& p) { p.Ellipse(12, 12, 0.05f, 0.05f); }, 1, 12,
         true},
        {"huge ellipse is capped at 256", [](IconPainter& p) { p.Ellipse(12, 12, 1e4f, 1e4f); }, 1,
         256, true},
        {"negative rounding: sharp corners", [](IconPainter& p) { p.Rect(2, 2, 22, 22, -3); }, 1, 5,
         true},
        {"coincident points draw nothing", [&](IconPainter& p) { p.Polyline(same, 3, false); }, 0,
         0, false},
        {"a repeated first point closes without a zero segment",
         [&](IconPainter& p) { p.Polyline(ring, 5, true); }, 1, 4, true},
        {"non-positive radii draw nothing",
         [](IconPainter& p) {
             p.Ellipse(12, 12, 0, 3);
             p.Arc(12, 12, 3, -1, 0, 1);
             // Start and end angle are equal, so the radii are fine but the sweep is zero.
             p.Arc(12, 12, 3, 3, 1, 1);
             p.FillCircle(1, 1, 0);
             p.Dot(1, 1, 0);
         },
         0, 0, false},
        {"cross: two lines", [](IconPainter& p) { p.Cross(12, 12, 4); }, 2, 2, false},
        {"outline star: ten points", [](IconPainter& p) { p.Star(12, 12, 8, false); }, 1, -1, true},
        {"filled star", [](IconPainter& p) { p.Star(12, 12, 8, true); }, 1, 10, true},
        {"check mark", [](IconPainter& p) { p.CheckMark(12, 12); }, 1, -1, false},
        {"arrow: shaft and head", [](IconPainter& p) { p.Arrow(2, 12, 20, 12, 4); }, 2, 2, false},
        {"arrow without length: no head", [](IconPainter& p) { p.Arrow(2, 12, 2, 12, 4); }, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        c.draw(painter);
        // Must stop the test on a mismatch: the checks below index shape 0 and would read past an
        // empty list.
        ASSERT_EQ(rec->Shapes.Size, c.shapes);
        if (c.shapes == 0) continue;
        if (c.points >= 0) {
            EXPECT_EQ(Contour(0).Count, c.points);
        }
        EXPECT_EQ(Contour(0).Closed != 0, c.closed);
    }
}

TEST_F(PainterTest, PathsAndFigures) {
    painter.PathBezierTo(4, 4, 8, 0, 20, 12);  // an empty path starts at its first control point
    painter.PathStroke();
    ASSERT_EQ(rec->Shapes.Size, 1);
    EXPECT_FLOAT_EQ(Point(0, 0).x, 4);
    EXPECT_FLOAT_EQ(LastPoint(0).x, 20);
    // Stroking also empties the path, so the next icon part starts fresh without a PathClear.
    EXPECT_EQ(painter.PathPoints().Size, 0);

    Restart();
    painter.Origin = ImVec2(100, 200);
    painter.Scale = 2;
    // The left edge maps to 100 + 2 x 2 = 104 and the bottom to 200 + 2 x 10 = 220. Half the
    // stroke width, 1 pixel, is then added outwards, giving 103 and 221. The stroke width is in
    // pixels, so Scale does not double it.
    painter.FillRect(2, 2, 10, 10);  // grown by half the stroke width
    ASSERT_EQ(rec->Shapes.Size, 1);
    EXPECT_EQ(rec->Shapes[0].Kind, 1);
    EXPECT_FLOAT_EQ(rec->Shapes[0].MinX, 103);
    EXPECT_FLOAT_EQ(rec->Shapes[0].MaxY, 221);

    Restart();
    PersonFigure(painter, 12, 12, 1);
    PersonFigureSide(painter, 12, 12, 1, true);
    EXPECT_EQ(rec->Shapes.Size, 4);
}

TEST_F(PainterTest, PartialPolylineKeepsEveryPointThatFits) {
    // Twenty points: a longer polyline must not lose its tail.
    std::vector<ImVec2> zigzag;
    for (int i = 0; i < 20; ++i) zigzag.push_back(ImVec2(static_cast<float>(i), i % 2 ? 1.0f : 0.0f));
    // The 19 segments are equally long, so this fraction ends halfway along the last one, between
    // (18, 0) and (19, 1). The result is 19 whole points plus the cut end at (18.5, 0.5).
    painter.PartialPolyline(zigzag.data(), 20, 18.5f / 19);
    ASSERT_EQ(rec->Shapes.Size, 1);
    EXPECT_EQ(Contour(0).Count, 20);
    EXPECT_NEAR(LastPoint(0).x, 18.5f, 1e-3);
    EXPECT_NEAR(LastPoint(0).y, 0.5f, 1e-3);

    Restart();
    const ImVec2 two[3] = {{0, 0}, {10, 0}, {10, 10}};
    // The total length is 20, so half of it is used up exactly at (10, 0). That point must appear
    // once, not again as a cut end of zero length.
    painter.PartialPolyline(two, 3, 0.5f);  // ends exactly at the middle point
    ASSERT_EQ(rec->Shapes.Size, 1);
    EXPECT_EQ(Contour(0).Count, 2);
    EXPECT_FLOAT_EQ(LastPoint(0).x, 10);
    EXPECT_FLOAT_EQ(LastPoint(0).y, 0);

    Restart();
    // A zero fraction and a single point both leave nothing to stroke, so no shape may be
    // recorded.
    painter.PartialPolyline(two, 3, 0);
    painter.PartialPolyline(two, 1, 0.5f);
    EXPECT_EQ(rec->Shapes.Size, 0);
    // A fraction above 1 acts as the whole polyline. Nothing was recorded since Restart, so this
    // is shape 0.
    painter.PartialPolyline(two, 3, 2);
    EXPECT_EQ(Contour(0).Count, 3);
}

TEST_F(PainterTest, LargeCornerRadiiAreRecordedWhole) {
    // One corner needs over 40 points: the recording must reach the polyline's end.
    const ImVec2 corner[3] = {{0, 0}, {20000, 0}, {20000, 20000}};
    painter.Polyline(corner, 3, false, 10000);
    ASSERT_EQ(rec->Shapes.Size, 1);
    EXPECT_GT(Contour(0).Count, 3 * 40 + 4);
    EXPECT_FLOAT_EQ(LastPoint(0).x, 20000);
    EXPECT_FLOAT_EQ(LastPoint(0).y, 20000);
}

TEST_F(PainterTest, DirectModeDrawsOnTheList) {
    // A null recorder switches the painter to drawing straight onto DrawList.
    painter.Recorder = nullptr;
    Mark();
    painter.Line(2, 2, 20, 2);
    EXPECT_GT(Indices(), 0);
    const int after_line = Indices();
    painter.FillCircle(12, 12, 4);
    EXPECT_GT(Indices(), after_line);
    painter.Stroke.Color = IM_COL32(255, 255, 255, 200);
    Mark();
    // With a contour count of zero the null arrays must not be read, and no vertex may be added:
    // the check below expects the first vertex after the mark to belong to the triangle.
    painter.EmitFill(nullptr, nullptr, 0);
    const ImVec2 tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    const ImVec2* c = tri;
    const int n = 3;
    painter.EmitFill(&c, &n, 1, FillRule_NonZero, 0.5f);
    // The fill's opacity multiplies the alpha of the stroke colour: 200 x 0.5 = 100.
    EXPECT_EQ(list->VtxBuffer[vtx0].col >> 24, 100u);
}

TEST_F(PainterTest, NestedRecordersNeverShareLivePoints) {
    // This fixture holds depth 0; go five deeper and keep writing at every level.
    ShapeRecorder* held[5];
    for (int i = 0; i < 5; ++i) {
        held[i] = AcquireShapeRecorder();
        // Writes the level's own number into its list, so that a list shared by two levels would
        // show up as a wrong size or value.
        held[i]->Points.push_back(ImVec2(static_cast<float>(i), 0));
    }
    // Checked only after all five are held, when a deeper acquisition has had its chance to
    // disturb a shallower one.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(held[i], rec);
        for (int j = 0; j < i; ++j) EXPECT_NE(held[i], held[j]);
        ASSERT_EQ(held[i]->Points.Size, 1);
        EXPECT_EQ(held[i]->Points[0].x, static_cast<float>(i));
    }
    // Five releases match the five acquisitions and lead back to the fixture's depth 0, which
    // TearDown releases.
    for (int i = 0; i < 5; ++i) ReleaseShapeRecorder();
    // The next acquisition at depth 1 is emptied again.
    ShapeRecorder* again = AcquireShapeRecorder();
    // Depth 1 hands out the same recorder object as before, which is why leftover points and
    // opacity have to be reset on acquisition.
    EXPECT_EQ(again, held[0]);
    EXPECT_EQ(again->Points.Size, 0);
    EXPECT_EQ(again->GroupOpacity, 1.0f);
    ReleaseShapeRecorder();
}

TEST_F(PainterTest, RenderRevealsShapesInOrderAndFillsOuters) {
    painter.Line(0, 10, 100, 10);
    painter.Line(0, 50, 100, 50);
    IconColors colors;
    colors.Primary = IM_COL32(255, 0, 0, 255);
    colors.Secondary = IM_COL32(0, 0, 255, 255);
    // Both lines are equally long, so half the progress covers the first one exactly.
    colors.Progress = 0.5f;
    Mark();
    Render(list, *rec, colors);
    EXPECT_GT(Vertices(), 0);
    EXPECT_LT(Bounds().w, 30);  // the first stroke whole, nothing of the second
    // The line ends at x = 100 and its cap reaches half the stroke width, 1 pixel, further.
    EXPECT_NEAR(Bounds().z, 101, 1e-3);

    // Solid: a ring inside a circle is a secondary detail on a primary disc.
    Restart();
    painter.Ellipse(50, 50, 40, 40);
    painter.Ellipse(50, 50, 10, 10);
    painter.Line(0, 95, 20, 95);  // open: never an outer
    colors.Progress = 1;
    colors.Variant = IconVariant_Solid;
    Render(list, *rec, colors);
    // Outers holds indices into Shapes. The small ring lies inside shape 0 and the line is open,
    // so shape 0 is the only entry.
    ASSERT_EQ(rec->Outers.Size, 1);
    EXPECT_EQ(rec->Outers[0], 0);
    int secondary = 0;
    // Counts vertices whose colour channels equal the secondary blue, ignoring alpha because
    // antialiased edges fade it.
    for (int i = vtx0; i < list->VtxBuffer.Size; ++i)
        if ((list->VtxBuffer[i].col & 0xFFFFFF) == 0xFF0000) ++secondary;
    EXPECT_GT(secondary, 0);

    // Two disjoint circles are both outers.
    Restart();
    painter.Ellipse(20, 20, 10, 10);
    painter.Ellipse(70, 20, 10, 10);
    colors.Variant = IconVariant_Duotone;
    Render(list, *rec, colors);
    // The previous Render left one entry and Restart did not remove it, so a size of 2 also shows
    // that Render rebuilds the list instead of appending.
    EXPECT_EQ(rec->Outers.Size, 2);
}

TEST(PointGeneratorTest, CountsAndShapes) {
    // The lower and upper limits: a tiny radius still gets 2 segments for this sweep, and a huge
    // one stops at 256.
    EXPECT_EQ(ArcSegmentCount(0.2f, 1), 2);
    EXPECT_EQ(ArcSegmentCount(1e6f, 2 * kPi), 256);
    ImVector<ImVec2> pts;
    AppendEllipsePoints(pts, ImVec2(0, 0), 10, 10, 0);
    EXPECT_NEAR(pts[0].y, -10, 1e-4);  // the top first
    // The generators append to the list, so it has to be emptied between checks.
    pts.resize(0);
    // The corners are passed in swapped order and the rounding exceeds the box. Both are
    // tolerated: the radius is cut to half the side, 5, giving a circle around (5, 5) that starts
    // at its top.
    AppendRoundedRectPoints(pts, ImVec2(10, 10), ImVec2(0, 0), 100, 0);  // a circle
    EXPECT_FLOAT_EQ(pts[0].x, 5);
    EXPECT_FLOAT_EQ(pts[0].y, 0);
    for (const ImVec2& p : pts) EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), 5, 1e-3);
    pts.resize(0);
    AppendBezierPoints(pts, ImVec2(0, 0), ImVec2(0, 0), ImVec2(10, 0), ImVec2(10, 0));  // straight
    // A flat curve needs no subdivision, so only its end is appended. The start is not, so a
    // caller that needs it has to add it first.
    ASSERT_EQ(pts.Size, 1);
    EXPECT_FLOAT_EQ(pts[0].x, 10);
}

}  // namespace
}  // namespace Tessel
