// Spinners as geometry: the vertices a pose leaves in a draw list over headless frames.
#include "Engine/UI/Widgets/spinners.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <vector>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/widget_test_frames.h"

namespace Tessel {
namespace {

// first is the buffer size noted before drawing. An index is used because the buffer may
// reallocate as it grows, which would leave a saved pointer dangling. The result is a copy, so it
// outlives the frame.
std::vector<ImDrawVert> vertices_since(const ImDrawList* dl, int first) {
    return std::vector<ImDrawVert>(dl->VtxBuffer.Data + first, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
}

// Compares positions and colours exactly, with no tolerance: equal inputs at an equal clock must
// run the same arithmetic. Texture coordinates are ignored.
bool same(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].pos.x != b[i].pos.x || a[i].pos.y != b[i].pos.y || a[i].col != b[i].col) return false;
    }
    return true;
}

// Fixture with its own headless context. pose() advances the clock by step_ on each call, so two
// calls with one style differ unless the time scale is zero.
class SpinnerTest : public ::testing::Test {
protected:
    // One pose drawn at (100, 100) inside a frame at a font size, with the clock advanced first.
    std::vector<ImDrawVert> pose(const SpinnerStyle& style, float font = 13, float alpha = 1) {
        frames.begin(step_);
        ImGui::Begin("probe");
        // The headless font is built at 13 pixels, so this scale makes GetFontSize() return the
        // requested size. It has to be set inside the window and before drawing, where the zero
        // defaults are resolved.
        ImGui::SetWindowFontScale(font / 13.0f);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        int first = dl->VtxBuffer.Size;
        DrawSpinner(dl, ImVec2(100, 100), style, alpha);
        std::vector<ImDrawVert> out = vertices_since(dl, first);
        ImGui::End();
        frames.end();
        return out;
    }
    // Explicit opaque colours keep the tests independent of the ImGui theme, and white against red
    // lets a test tell primary from secondary vertices.
    static SpinnerStyle kind(int k, float radius = 10, float thickness = 0) {
        SpinnerStyle s;
        s.Kind = k;
        s.Radius = radius;
        s.Thickness = thickness;
        s.Color = IM_COL32(255, 255, 255, 255);
        s.SecondaryColor = IM_COL32(255, 0, 0, 255);
        return s;
    }

    float step_ = 0.37f;  // an irregular step, so poses differ between frames
    test::HeadlessFrames frames;
};

TEST_F(SpinnerTest, LayoutBoxesAndUnknownKinds) {
    struct Case {
        int kind;
        float w, h;
        bool draws;
    };
    // The sizes follow from radius 10: bars are 3.2 x 10 by 2 x 10, bouncing dots 3 x 10 by 1.4 x
    // 10. The last two kinds are out of range and must still take up the 20 by 20 square.
    for (Case c : {Case{SpinnerKind_ArcChase, 20, 20, true}, Case{SpinnerKind_Bars, 32, 20, true},
                   Case{SpinnerKind_BouncingDots, 30, 14, true}, Case{SpinnerKind_TrackArc, 20, 20, true},
                   Case{SpinnerKind_Count, 20, 20, false}, Case{-1, 20, 20, false}}) {
        frames.begin();
        ImGui::Begin("layout");
        ImVec2 at = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        int first = dl->VtxBuffer.Size;
        SpinnerEx("spin", kind(c.kind));
        // Has to be read straight after SpinnerEx, while its Dummy is still the last item.
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        // Drawn over two frames: the first fades in from nothing.
        ImGui::End();
        frames.end();
        frames.begin();
        ImGui::Begin("layout");
        dl = ImGui::GetWindowDrawList();
        // Noted again because a new frame starts the window's draw list afresh, so the earlier
        // count no longer applies.
        first = dl->VtxBuffer.Size;
        SpinnerEx("spin", kind(c.kind));
        bool drew = dl->VtxBuffer.Size > first;
        ImGui::End();
        frames.end();
        EXPECT_EQ(min.x, at.x) << c.kind;
        EXPECT_EQ(max.x - min.x, c.w) << c.kind;
        EXPECT_EQ(max.y - min.y, c.h) << c.kind;
        EXPECT_EQ(drew, c.draws) << c.kind;
    }
}

TEST_F(SpinnerTest, DefaultRadiusAndThicknessFollowTheFont) {
    struct Case {
        float font;
        float radius, thickness;  // what zeros resolve to
    };
    // Thickness is max(1.5, 0.2 x radius): font 16 gives radius 8 and 1.6, font 6 gives radius 3
    // where 0.6 is raised to 1.5, and font 40 gives radius 20 and 4.
    for (Case c : {Case{16, 8, 1.6f}, Case{6, 3, 1.5f}, Case{40, 20, 4}}) {
        GetMotionSettings().TimeScale = 0;  // the same pose every time
        SpinnerStyle zeros = kind(SpinnerKind_ArcChase, 0, 0);
        SpinnerStyle explicit_ = kind(SpinnerKind_ArcChase, c.radius, c.thickness);
        // A control: it shows that the comparison does notice a change of thickness.
        SpinnerStyle thinner = kind(SpinnerKind_ArcChase, c.radius, c.thickness * 0.5f);
        std::vector<ImDrawVert> a = pose(zeros, c.font);
        EXPECT_TRUE(same(a, pose(explicit_, c.font))) << c.font;
        EXPECT_FALSE(same(a, pose(thinner, c.font))) << c.font;
    }
}

TEST_F(SpinnerTest, SpeedBelowTheFloorActsAsTheFloor) {
    std::vector<ImDrawVert> floor_pose, zero_pose, negative_pose, normal_pose;
    for (int k = 0; k < SpinnerKind_Count; ++k) {
        SpinnerStyle s = kind(k);
        // Each pose from a fresh clock at the same animation time.
        auto at_time = [&](float speed) {
            // This context becomes the current one, and destroying it leaves none current, so the
            // fixture's own frames stay unused in this test.
            test::HeadlessFrames local;
            s.Speed = speed;
            local.begin(0.9f);
            local.end();
            local.begin(0.9f);
            ImGui::Begin("probe");
            ImDrawList* dl = ImGui::GetWindowDrawList();
            int first = dl->VtxBuffer.Size;
            DrawSpinner(dl, ImVec2(100, 100), s, 1);
            std::vector<ImDrawVert> out = vertices_since(dl, first);
            ImGui::End();
            local.end();
            return out;
        };
        // Zero and negative speeds must both land on 0.05. The comparison with speed 1 shows that
        // the chosen time tells speeds apart for each kind.
        floor_pose = at_time(0.05f);
        EXPECT_TRUE(same(at_time(0), floor_pose)) << k;
        EXPECT_TRUE(same(at_time(-3), floor_pose)) << k;
        EXPECT_FALSE(same(at_time(1), floor_pose)) << k;
    }
}

TEST_F(SpinnerTest, TimeScaleZeroFreezesEveryKind) {
    for (int k = 0; k < SpinnerKind_Count; ++k) {
        // The previous pass left the scale at zero, so it is restored before the movement check.
        GetMotionSettings().TimeScale = 1;
        pose(kind(k));
        std::vector<ImDrawVert> moving = pose(kind(k));
        EXPECT_FALSE(same(moving, pose(kind(k)))) << k;
        GetMotionSettings().TimeScale = 0;
        // Taken after the scale changed, so both compared poses come from frames begun with a
        // stopped clock, though each still passes step_ as its frame time.
        std::vector<ImDrawVert> frozen = pose(kind(k));
        EXPECT_TRUE(same(frozen, pose(kind(k)))) << k;
    }
}

TEST_F(SpinnerTest, TwinArcsDropTheInnerArcWhenThick) {
    auto secondary_vertices = [&](float thickness) {
        int n = 0;
        // The mask drops alpha, so red vertices count however transparent they are. In ImGui's
        // default packing red is the low byte.
        for (const ImDrawVert& v : pose(kind(SpinnerKind_TwinArcs, 20, thickness)))
            n += (v.col & 0x00FFFFFF) == 0x0000FF;  // red: the secondary colour
        return n;
    };
    // At radius 20 the inner arc needs a thickness below 20 / 3.4, about 5.88. The values 5.8 and
    // 5.89 sit on either side of that limit; 2 and 8 are well clear of it.
    EXPECT_GT(secondary_vertices(2), 0);
    EXPECT_GT(secondary_vertices(5.8f), 0);
    EXPECT_EQ(secondary_vertices(20 / 3.4f + 0.01f), 0);
    EXPECT_EQ(secondary_vertices(8), 0);
}

TEST_F(SpinnerTest, ArcEndsCarryRoundCaps) {
    // A round cap reaches about half the width past each end of the arc, its tip on the arc's
    // centre line (within the last chord's tilt); a butt end stops at the end point, a square
    // end's farthest corners lie a half width off it.
    const float r = 20, t = 4, rho = r - t / 2, pi = 3.14159265f;
    const ImVec2 c(100, 100);
    // The frame is opened here instead of through pose() because the arc's start angle must be
    // read from the clock while the same frame is current.
    frames.begin(step_);
    ImGui::Begin("probe");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    int first = dl->VtxBuffer.Size;
    DrawSpinner(dl, c, kind(SpinnerKind_Arc, r, t), 1);
    // Repeats the start angle DrawSpinner uses for this kind, with period 1 at speed 1; a change
    // there must be made here too.
    const float from = 2 * pi * LoopPhase(1, 0, false) - pi / 2;
    std::vector<ImDrawVert> v = vertices_since(dl, first);
    ImGui::End();
    frames.end();
    struct End {
        float angle, outward;  // outward: -1 before the start, +1 past the finish
    };
    for (End e : {End{from, -1}, End{from + 1.5f * pi, 1}}) {
        const ImVec2 at(c.x + rho * std::cos(e.angle), c.y + rho * std::sin(e.angle));
        // The tangent at the end point, turned to face away from the arc. At the top, angle -pi/2,
        // the forward direction is (1, 0), so the start's outward direction is (-1, 0).
        const ImVec2 dir(-std::sin(e.angle) * e.outward, std::cos(e.angle) * e.outward);
        float reach = -1, off_line = 0;
        for (const ImDrawVert& x : v) {
            if ((x.col >> 24) == 0) continue;  // the fringe
            const float dx = x.pos.x - at.x, dy = x.pos.y - at.y;
            // Only vertices within 4 units of this end count. The other end is a quarter turn
            // away, about 25 units at radius 18, so the two caps cannot mix.
            if (dx * dx + dy * dy > t * t) continue;  // elsewhere on the arc
            const float along = dx * dir.x + dy * dir.y;
            if (along > reach) {
                reach = along;
                // Distance of the farthest-reaching vertex from the centre-line circle, which
                // separates a round tip from a square corner.
                off_line = std::fabs(std::hypot(x.pos.x - c.x, x.pos.y - c.y) - rho);
            }
        }
        // With t = 4 the cap must reach between 1 and 2.01 units. A butt end stays near 0 and
        // fails here; a square end reaches 2 but has its corners 2 off the line, so it fails the
        // last check.
        EXPECT_GT(reach, 0.5f * t / 2) << e.outward;
        EXPECT_LE(reach, t / 2 + 0.01f) << e.outward;
        EXPECT_LT(off_line, 0.5f) << e.outward;
    }
}

TEST_F(SpinnerTest, CometRunsFromTransparentToTheColour) {
    std::vector<ImDrawVert> v = pose(kind(SpinnerKind_Comet, 20, 3));
    ASSERT_GT(v.size(), 8u);
    // Each starts at the opposite extreme, so the first vertex replaces it: tail collects the
    // lowest alpha and head the highest.
    ImU32 tail = 255, head = 0;
    for (const ImDrawVert& x : v) {
        tail = std::min(tail, x.col >> 24);
        head = std::max(head, x.col >> 24);
    }
    EXPECT_LT(tail, 20u);
    EXPECT_GT(head, 230u);
}

TEST_F(SpinnerTest, FadeAndClipping) {
    // Nothing at alpha 0 or without a draw list.
    EXPECT_TRUE(pose(kind(SpinnerKind_Orbit), 13, 0).empty());
    frames.begin();
    DrawSpinner(nullptr, ImVec2(0, 0), kind(SpinnerKind_Orbit), 1);
    // Scrolled out of view: the space is reserved, nothing drawn.
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("clip");
    // Far below a window 100 high, so the visibility test in SpinnerEx fails.
    ImGui::SetCursorPosY(1000);
    ImVec2 before = ImGui::GetCursorPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    int first = dl->VtxBuffer.Size;
    SpinnerEx("hidden", kind(SpinnerKind_DotRing));
    EXPECT_EQ(dl->VtxBuffer.Size, first);
    // The box is 20 high at radius 10 and Dummy still moves the cursor past it; 19 leaves slack
    // for rounding.
    EXPECT_GT(ImGui::GetCursorPos().y, before.y + 19);
    ImGui::End();
    frames.end();
}

TEST_F(SpinnerTest, FadesInAgainAfterSixtyUnseenFrames) {
    // Runs one frame and returns the highest alpha drawn. With draw false the window still opens,
    // so the frame counts as one in which the spinner went unseen. Pulse suits this because its
    // centre dot has the full fade alpha at any phase.
    auto max_alpha = [&](bool draw) {
        frames.begin(1.0f / 60);
        ImGui::Begin("fade");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        int first = dl->VtxBuffer.Size;
        if (draw) SpinnerEx("s", kind(SpinnerKind_Pulse));
        ImU32 a = 0;
        for (int i = first; i < dl->VtxBuffer.Size; ++i) a = std::max(a, dl->VtxBuffer[i].col >> 24);
        ImGui::End();
        frames.end();
        return a;
    };
    ImU32 first = max_alpha(true);
    // Thirty frames at 1/60 s make half a second, well past the 0.18 s fade.
    for (int i = 0; i < 30; ++i) max_alpha(true);
    EXPECT_LT(first, 128u);
    EXPECT_EQ(max_alpha(true), 255u);
    for (int i = 0; i < 30; ++i) max_alpha(false);
    EXPECT_EQ(max_alpha(true), 255u);  // 30 unseen frames: still faded in
    // The draw just above ended the earlier gap, so these 61 frames are counted from there and not
    // added to the 30.
    for (int i = 0; i < 61; ++i) max_alpha(false);
    EXPECT_LT(max_alpha(true), 128u);
}

}  // namespace
}  // namespace Tessel
