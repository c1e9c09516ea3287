// Window and widget motion in headless frames: the draw lists are inspected, no GPU.
#include "Engine/UI/Motion/motion.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace Tessel {
namespace {

// Gives a test its own library context with the motion hooks installed before the first frame, and
// steps time by hand so that the progress of a fade is predictable.
class WidgetMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests change these settings in place, so they are put back to defaults both here and in
        // TearDown.
        GetMotionSettings() = MotionSettings();
        ctx_ = ImGui::CreateContext();
        InstallMotionHooks(ctx_);
        ImGuiIO& io = ImGui::GetIO();
        // Without a settings file, window positions saved by one run cannot affect another.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        // The pixels are not used. The call builds the font atlas, which has to exist before a
        // frame can begin without a renderer.
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    void TearDown() override {
        ImGui::DestroyContext(ctx_);
        GetMotionSettings() = MotionSettings();
    }
    // One frame of the given length; body draws inside it.
    template <class Body>
    void frame(float dt, Body body) {
        ImGui::GetIO().DeltaTime = dt;
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    // The maximum follows the fade because a window contains vertices that are opaque at rest. A
    // minimum would not do, since antialiased edges have vertices with alpha 0.
    static int max_alpha(const ImDrawList* dl) {
        int a = 0;
        for (const ImDrawVert& v : dl->VtxBuffer) a = std::max<int>(a, int(v.col >> IM_COL32_A_SHIFT));
        return a;
    }
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(WidgetMotionTest, MotionKeysAreTheLibrarysSeededHash) {
    // The ids cover zero, a single low bit, and four different bytes with the top bit set, which
    // would expose a wrong byte order or a signed shift.
    for (ImGuiID id : {0u, 1u, 0xDEADBEEFu}) {
        for (ImU32 seed : {kSeedColor, kSeedPress, kSeedCheck, kSeedRadio, kSeedNav, kSeedOverline}) {
            EXPECT_EQ(MotionKey(id, seed), ImHashData(&id, 4, seed));
        }
    }
}

TEST_F(WidgetMotionTest, WindowsFadeInOverTheOpenDuration) {
    auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("fading");
        ImGui::TextUnformatted("hello");
        ImGui::End();
    };
    const float dt = 0.03f;  // 0.12 s open: four frames
    int alphas[6] = {};
    for (int i = 0; i < 6; ++i) {
        frame(dt, draw);
        alphas[i] = max_alpha(ImGui::FindWindowByName("fading")->DrawList);
    }
    // a = CubicOut(t) with t = 1/4, 2/4, 3/4, then fully opaque.
    EXPECT_NEAR(alphas[0], std::lround(255 * Ease(CubicOut, 0.25f)), 1);
    EXPECT_NEAR(alphas[1], std::lround(255 * Ease(CubicOut, 0.5f)), 1);
    EXPECT_LT(alphas[2], 255);
    // Index 3 is not checked: 4 * 0.03 / 0.12 lands on the end of the fade, where rounding may
    // fall to either side.
    EXPECT_EQ(alphas[4], 255);
    EXPECT_EQ(alphas[5], 255);

    // Switched off: opaque at once.
    GetMotionSettings().AnimateWindows = false;
    // A new window name is needed, since a window that is already open does not appear again.
    frame(dt, [] {
        ImGui::SetNextWindowSize(ImVec2(100, 100));
        ImGui::Begin("instant");
        ImGui::End();
    });
    EXPECT_EQ(max_alpha(ImGui::FindWindowByName("instant")->DrawList), 255);
}

TEST_F(WidgetMotionTest, TooltipsSlideDownIntoPlace) {
    float first_y = 0, last_y = 0;
    for (int i = 0; i < 8; ++i) {
        frame(0.03f, [&] {
            ImGui::SetNextWindowPos(ImVec2(300, 300));
            ImGui::BeginTooltip();
            ImGui::TextUnformatted("tip");
            ImGui::EndTooltip();
        });
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            // A tooltip is hidden while its size is being measured, so frames without a visible
            // drawing are skipped.
            if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden && w->DrawList->VtxBuffer.Size) {
                float y = w->DrawList->VtxBuffer[0].pos.y;
                // Zero stands for not yet recorded, which works because the tooltip is placed near
                // y = 300.
                if (first_y == 0) first_y = y;
                last_y = y;
            }
        }
    }
    EXPECT_LT(first_y, last_y);  // drawn higher while it opens
    EXPECT_GE(last_y - first_y, 1.0f);
    EXPECT_LE(last_y - first_y, 4.0f);
}

TEST_F(WidgetMotionTest, CheckMarkDrawsItselfAndReversesFromWhereItIs) {
    bool checked = false;
    int window_vertices[8] = {};
    float r[8] = {};
    for (int i = 0; i < 8; ++i) {
        frame(0.02f, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("box");
            if (i == 1) checked = true;
            if (i == 4) checked = false;  // back before the mark completes
            Checkbox("opt", &checked);
            // Uses the id and seed that Checkbox uses, inside the same window, so it reads the
            // checkbox's own tween. Checkbox has already stored the new value, so this second call
            // sees no flip and does not restart the motion.
            r[i] = AnimateToggle(ImGui::GetID("opt"), checked, 0.12f, kSeedCheck);
            window_vertices[i] = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            ImGui::End();
        });
    }
    // Exactly zero, because the first sighting returns the target without starting a tween.
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_GT(r[1], 0.0f);
    EXPECT_LT(r[1], r[2]);
    EXPECT_LT(r[3], 1.0f);
    EXPECT_LT(r[4], r[3]);  // reversed from the current fraction, no jump to 1
    EXPECT_GT(r[4], 0.0f);
    // Frame 0 has the empty box and frame 2 the partly drawn stroke, so the difference in vertices
    // is the mark.
    EXPECT_GT(window_vertices[2], window_vertices[0]);  // the mark is being drawn
}

TEST_F(WidgetMotionTest, ColoursAtRestOwnNoSlotsAndDurationScaleZeroIsInstant) {
    const ImVec4 rest(0.1f, 0.1f, 0.1f, 1), hot(0.9f, 0.9f, 0.9f, 1);
    frame(0.02f, [&] {
        ImGui::Begin("w");
        int before = LiveAnimationSlots();
        EXPECT_EQ(AnimateWidgetColor(42, rest, rest).x, rest.x);
        // A colour that is already at rest must not take a slot; otherwise idle widgets would fill
        // the pool.
        EXPECT_EQ(LiveAnimationSlots(), before);
        float x = AnimateWidgetColor(42, hot, rest).x;
        // The first call with a new target starts from rest and has already moved, so the result
        // lies strictly between the two colours.
        EXPECT_GT(x, rest.x);
        EXPECT_LT(x, hot.x);
        GetMotionSettings().DurationScale = 0;
        EXPECT_EQ(AnimateWidgetColor(43, hot, rest).x, hot.x);
        // The one extra slot belongs to id 42. With durations scaled to zero, id 43 returned its
        // target without taking one.
        EXPECT_EQ(LiveAnimationSlots(), before + 1);
        Button("press me");
        ImGui::End();
    });
}

}  // namespace
}  // namespace Tessel
