// Crosshair rectangles and sizes, read back from the draw list.
#include "Game/UI/Kit/crosshair.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/kit_test_support.h"

namespace lkv::ui {
namespace {

using test::fresh_list;
using test::quads;

Crosshair plain() {
    Crosshair c;
    c.lines = true;
    c.upper_line = false;
    c.length = 6;
    c.thickness = 1;
    c.gap = 4;
    c.dot = false;
    c.ring = false;
    c.dark_edge = false;
    c.opens_with_aim = false;
    c.r = 10;
    c.g = 20;
    c.b = 30;
    c.a = 255;
    return c;
}

class Crosshairs : public ::testing::Test {
protected:
    ScopedKitContext kit;
    Crosshairs() { frames.begin(); }
    ~Crosshairs() override { frames.end(); }
    Tessel::test::HeadlessFrames frames;
};

TEST_F(Crosshairs, LinesGapAndThickness) {
    struct Case {
        bool top;
        float thickness, spread, scale;
        bool dynamic;
        // The right line's rectangle around a centre at (100, 100).
        float x0, y0, x1, y1;
        size_t lines;
    };
    const Case cases[] = {
        {false, 1, 0, 1, false, 104, 100, 110, 101, 3},
        {true, 1, 0, 1, false, 104, 100, 110, 101, 4},
        {false, 0, 0, 1, false, 104, 100, 110, 101, 3},   // thickness 0 draws 1 pixel
        {false, 3, 0, 1, false, 104, 99, 110, 102, 3},    // half 1, rest 2
        {false, 1, 2.5f, 2, true, 113, 99, 125, 101, 3},  // gap 8 + 5 from the spread
        {false, 1, 2.5f, 2, false, 108, 99, 120, 101, 3},
    };
    for (const Case& c : cases) {
        Crosshair x = plain();
        x.upper_line = c.top;
        x.thickness = c.thickness;
        x.opens_with_aim = c.dynamic;
        auto list = fresh_list();
        draw_crosshair(list.get(), ImVec2(100.3f, 99.6f), c.scale, x, c.spread);
        const auto q = quads(*list);
        ASSERT_EQ(q.size(), c.lines);
        EXPECT_EQ(q[0].min.x, c.x0);
        EXPECT_EQ(q[0].min.y, c.y0);
        EXPECT_EQ(q[0].max.x, c.x1);
        EXPECT_EQ(q[0].max.y, c.y1);
        EXPECT_EQ(q[0].colour, 0xff1e140au);
    }
    // Left, lower and upper lines of the plain record at scale 1.
    Crosshair x = plain();
    x.upper_line = true;
    auto list = fresh_list();
    draw_crosshair(list.get(), ImVec2(100, 100), 1, x, 0, 1.5f);
    const auto q = quads(*list);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].min.x, 106);  // the horizontal factor widens only the side gaps
    EXPECT_EQ(q[1].min.x, 88);
    EXPECT_EQ(q[1].max.x, 94);
    EXPECT_EQ(q[2].min.y, 104);
    EXPECT_EQ(q[2].max.y, 110);
    EXPECT_EQ(q[3].min.y, 90);
    EXPECT_EQ(q[3].max.y, 96);
}

TEST_F(Crosshairs, OutlinesComeFirstAndTakeTwoThirdsAlpha) {
    for (auto [a, outline] : {std::pair{255, 170u}, std::pair{100, 66u}}) {
        Crosshair x = plain();
        x.dark_edge = true;
        x.a = a;
        auto list = fresh_list();
        draw_crosshair(list.get(), ImVec2(100, 100), 1, x, 0);
        const auto q = quads(*list);
        ASSERT_EQ(q.size(), 6u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(q[size_t(i)].colour, outline << 24);
        EXPECT_EQ(q[0].min.x, 103);
        EXPECT_EQ(q[0].max.x, 111);
        EXPECT_EQ(q[3].colour >> 24, uint32_t(a));
    }
}

TEST_F(Crosshairs, RingAndDot) {
    Crosshair x = plain();
    x.lines = false;
    x.ring = true;
    x.ring_size = 0;
    x.gap = 0;
    auto list = fresh_list();
    draw_crosshair(list.get(), ImVec2(100, 100), 1, x, 0);
    // A tiny ring: radius 1.5 and 24 segments; the outline stroke of 1 pixel makes two points a
    // segment at most (anti-aliased strokes add more); at least the 24 centre-line points.
    EXPECT_GE(list->VtxBuffer.Size, 24);
    float farthest = 0;
    for (const ImDrawVert& v : list->VtxBuffer) farthest = std::max(farthest, std::hypot(v.pos.x - 100, v.pos.y - 100));
    EXPECT_LT(farthest, 3.5f);

    x.ring = false;
    x.dot = true;
    x.dot_size = 3;
    auto dot = fresh_list();
    draw_crosshair(dot.get(), ImVec2(100, 100), 2, x, 0);
    farthest = 0;
    for (const ImDrawVert& v : dot->VtxBuffer) farthest = std::max(farthest, std::hypot(v.pos.x - 100, v.pos.y - 100));
    EXPECT_NEAR(farthest, 6.5f, 1.0f);  // radius 6, plus the anti-aliased fringe
}

TEST_F(Crosshairs, UiScaleFollowsTheDisplayHeight) {
    fit_canvas(800, 400, {});
    EXPECT_FLOAT_EQ(ui_scale(), 0.5f);
    fit_canvas(1920, 1080, {});
    EXPECT_FLOAT_EQ(ui_scale(), 1.2f);
    fit_canvas(1600, 900, {});
}

}  // namespace
}  // namespace lkv::ui
