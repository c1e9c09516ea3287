// The tween store on a clock the tests set: every frame is AnimationNewFrame with a fixed time.
#include "Engine/UI/Motion/motion.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace Tessel {
namespace {

class TweenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGui::GetIO().IniFilename = nullptr;  // tests leave no window settings file behind
    }
    void TearDown() override { ImGui::DestroyContext(context_); }
    static void frame(float seconds) {
        SetAnimationFrameTime(seconds);
        AnimationNewFrame();
    }
    static TweenStyle linear(float duration) {
        TweenStyle s;
        s.Duration = duration;
        s.Ease = Linear;
        return s;
    }
    ImGuiContext* context_ = nullptr;
};

TEST_F(TweenStoreTest, FirstCallAndOneStepPerFrame) {
    TweenStyle style = linear(1);
    frame(0.1f);
    EXPECT_EQ(Animate(1, 5.0f, style), 5.0f);  // a new id appears at its target
    style.HasFrom = true;
    style.From[0] = 0;
    EXPECT_NEAR(Animate(2, 10.0f, style), 1.0f, 1e-5f);  // one frame's progress at once
    EXPECT_NEAR(Animate(2, 10.0f, style), 1.0f, 1e-5f);  // asked twice: the same value
    frame(0.1f);
    EXPECT_NEAR(Animate(2, 10.0f, style), 2.0f, 1e-5f);
    // Moving the first id toward a new target.
    EXPECT_NEAR(Animate(1, 6.0f, style), 5.1f, 1e-5f);
    frame(0.1f);
    EXPECT_TRUE(WantsRedraw());
}

TEST_F(TweenStoreTest, RetargetShortensTheDurationInProportion) {
    struct Case {
        const char* name;
        float new_target;
        int32_t keep;
        float want_after_quarter;  // value 0.25 s after the retarget
    } cases[] = {
        // halfway back to 0: factor 0.5, so 0.25 s covers half of the way left
        {"back to from", 0.0f, 0, 0.25f},
        // a tiny move: factor clamped to 0.2, arrival after 0.2 s
        {"tiny move", 0.5001f, 0, 0.5001f},
        // keep duration: 1 s for the half left
        {"keep duration", 0.0f, 1, 0.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TweenStyle style = linear(1);
        style.HasFrom = true;
        style.KeepDuration = c.keep;
        const ImGuiID id = 100;
        ForgetAnimation(id);
        frame(0.25f);
        Animate(id, 1.0f, style);  // 0.25
        frame(0.25f);
        ASSERT_NEAR(Animate(id, 1.0f, style), 0.5f, 1e-5f);
        frame(0.125f);
        float mid = Animate(id, c.new_target, style);
        frame(0.125f);
        float v = Animate(id, c.new_target, style);
        EXPECT_NEAR(v, c.want_after_quarter, 1e-4f) << "after first step " << mid;
    }
}

TEST_F(TweenStoreTest, DelayWaitsOnlyFromRest) {
    TweenStyle style = linear(1);
    style.Delay = 0.3f;
    frame(0.25f);
    EXPECT_EQ(Animate(7, 0.0f, style), 0.0f);
    frame(0.25f);
    EXPECT_EQ(Animate(7, 1.0f, style), 0.0f);  // waits: 0.05 s of delay left
    EXPECT_TRUE(LiveAnimationSlots() == 1);
    frame(0.25f);
    EXPECT_NEAR(Animate(7, 1.0f, style), 0.2f, 1e-5f);  // the leftover 0.2 s advances
    // A retarget in flight has no delay.
    frame(0.25f);
    float v = Animate(7, 0.0f, style);
    EXPECT_LT(v, 0.2f);
}

TEST_F(TweenStoreTest, UnusedSlotsAreCollectedAfterSixtyFrames) {
    TweenStyle style = linear(1);
    for (int i = 0; i < 61; ++i) {
        frame(0.01f);
        Animate(9, float(i), style);
    }
    EXPECT_EQ(LiveAnimationSlots(), 1);
    for (int i = 0; i < 59; ++i) frame(0.01f);
    EXPECT_EQ(LiveAnimationSlots(), 1);
    frame(0.01f);  // the 60th frame without a step
    EXPECT_EQ(LiveAnimationSlots(), 0);
    EXPECT_EQ(Animate(9, 123.0f, style), 123.0f);  // new again
    // Many short-lived ids: slots are reused and the id map stays bounded.
    for (int round = 0; round < 5; ++round) {
        for (ImGuiID id = 0; id < 200; ++id) {
            TweenStyle from = style;
            from.HasFrom = true;
            Animate(1000 + round * 1000 + id, 1.0f, from);
        }
        for (int i = 0; i < 61; ++i) frame(0.01f);
    }
    EXPECT_EQ(LiveAnimationSlots(), 0);
}

TEST_F(TweenStoreTest, SettingsScaleAndReduce) {
    MotionSettings& m = GetMotionSettings();
    TweenStyle style = linear(1);
    style.HasFrom = true;
    struct Case {
        const char* name;
        float duration_scale, time_scale;
        bool reduced, unscaled, essential;
        float want;  // after one 0.25 s frame from 0 toward 1
    } cases[] = {
        {"plain", 1, 1, false, false, false, 0.25f},
        {"double duration", 2, 1, false, false, false, 0.125f},
        {"duration scale 0 lands", 0, 1, false, false, false, 1.0f},
        {"time scale 0 freezes", 1, 0, false, false, false, 0.0f},
        {"unscaled ignores time scale", 1, 0, false, true, false, 0.25f},
        {"reduced lands", 1, 1, true, false, false, 1.0f},
        {"reduced essential halves", 1, 1, true, false, true, 0.5f},
        {"reduced unscaled runs", 1, 1, true, true, false, 0.25f},
    };
    ImGuiID id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.DurationScale = c.duration_scale;
        m.TimeScale = c.time_scale;
        m.ReducedMotion = c.reduced;
        style.Unscaled = c.unscaled;
        frame(0.25f);
        ++id;
        float v = c.essential ? AnimateVisibility(id, true, style) : Animate(id, 1.0f, style);
        EXPECT_NEAR(v, c.want, 1e-5f);
    }
    m = MotionSettings();
    EXPECT_EQ(ScaledDuration(0.5f, true), 0.5f);
    m.ReducedMotion = true;
    EXPECT_EQ(ScaledDuration(0.5f), 0.0f);
    EXPECT_EQ(ScaledDurationEssential(0.5f), 0.25f);
    EXPECT_TRUE(IsMotionReduced());
    EXPECT_NEAR(LoopPhase(2, 1.25f, true), 0.25f, 1e-6f);
}

TEST_F(TweenStoreTest, VectorsColoursAndTransientsOwnSlotsOnlyWhileMoving) {
    TweenStyle style = linear(1);
    style.HasFrom = true;
    frame(0.5f);
    ImVec2 v2 = AnimateVec2(1, ImVec2(2, 4), style);
    EXPECT_NEAR(v2.x, 1, 1e-5f);
    EXPECT_NEAR(v2.y, 2, 1e-5f);
    // Retargeting one component in flight uses the largest component distance.
    ImVec4 v4 = AnimateVec4(2, ImVec4(1, 1, 1, 1), style);
    EXPECT_NEAR(v4.w, 0.5f, 1e-5f);

    const ImVec4 rest(0.2f, 0.2f, 0.2f, 1), hot(1, 0.5f, 0, 1);
    EXPECT_EQ(AnimateColor(3, rest, rest, 0.2f).x, rest.x);
    int base = LiveAnimationSlots();
    ImVec4 c = AnimateColor(3, hot, rest, 1.0f);
    EXPECT_GT(c.x, rest.x);
    EXPECT_LT(c.x, hot.x);
    EXPECT_EQ(LiveAnimationSlots(), base + 1);
    frame(0.6f);
    EXPECT_EQ(AnimateColor(3, hot, rest, 1.0f).x, hot.x);  // arrived: freed
    EXPECT_EQ(LiveAnimationSlots(), base);
    frame(0.1f);
    EXPECT_LT(AnimateColor(3, rest, rest, 0.5f).x, hot.x);  // and back toward rest
    EXPECT_EQ(AnimateColor(3, rest, rest, 0.0f).x, rest.x);  // duration 0 lands, frees
    EXPECT_EQ(LiveAnimationSlots(), base);

    EXPECT_EQ(AnimateTransient(4, 0, 0, 0.1f, CubicOut), 0.0f);
    EXPECT_EQ(LiveAnimationSlots(), base);
    float pressed = AnimateTransient(4, 1, 0, 0.2f, Linear);
    EXPECT_NEAR(pressed, 0.5f, 1e-5f);
    frame(0.1f);
    EXPECT_EQ(AnimateTransient(4, 1, 0, 0.2f, Linear), 1.0f);
    frame(0.1f);
    EXPECT_NEAR(AnimateTransient(4, 0, 0, 0.2f, Linear), 0.5f, 1e-5f);
    frame(0.1f);
    EXPECT_EQ(AnimateTransient(4, 0, 0, 0.2f, Linear), 0.0f);
    EXPECT_EQ(LiveAnimationSlots(), base);  // back at rest: no slot

    // An id moving between pools keeps only one slot.
    Animate(3, 1.0f, style);
    AnimateVec4(3, ImVec4(1, 2, 3, 4), style);
    ForgetAnimation(3);
    EXPECT_EQ(LiveAnimationSlots(), base);
}

TEST_F(TweenStoreTest, SpringsIntegrateInFixedSubsteps) {
    SpringStyle spring;
    spring.Stiffness = 100;
    spring.Damping = 10;
    spring.Mass = 1;
    spring.HasFrom = true;
    spring.From = 0;
    frame(1.0f);  // a long frame: capped at 0.1 s, 24 steps of 1/240 s
    float x = 0, v = 0;
    const float h = 0.1f / 24;
    for (int i = 0; i < 24; ++i) {
        v += (-100 * (x - 1) - 10 * v) * h;
        x += v * h;
    }
    EXPECT_NEAR(AnimateSpring(1, 1.0f, spring), x, 1e-5f);
    EXPECT_EQ(AnimateSpring(1, 1.0f, spring), AnimateSpring(1, 1.0f, spring));
    // It settles exactly on the target and never explodes.
    float last = 0;
    for (int i = 0; i < 600; ++i) {
        frame(1.0f / 60);
        last = AnimateSpring(1, 1.0f, spring);
        ASSERT_LT(std::fabs(last), 2.0f);
    }
    EXPECT_EQ(last, 1.0f);
    EXPECT_EQ(AnimateSpring(2, 3.0f, SpringStyle()), 3.0f);  // no From: at the target
    GetMotionSettings().ReducedMotion = true;
    frame(0.01f);
    EXPECT_EQ(AnimateSpring(1, -5.0f, spring), -5.0f);  // lands at once
}

TEST_F(TweenStoreTest, EachContextKeepsItsOwnStoreClockAndSettings) {
    TweenStyle style = linear(1);
    style.HasFrom = true;
    frame(0.5f);
    Animate(1, 1.0f, style);
    EXPECT_GT(GetAnimationTime(), 0.0);
    EXPECT_NEAR(LoopPhase(2.0f, 0.1f, false), 0.35f, 1e-6f);
    GetMotionSettings().TimeScale = 2;
    ImGuiContext* other = ImGui::CreateContext();
    ImGui::SetCurrentContext(other);
    EXPECT_EQ(GetAnimationTime(), 0.0);
    EXPECT_EQ(LiveAnimationSlots(), 0);
    EXPECT_EQ(GetMotionSettings().TimeScale, 1.0f);
    frame(0.1f);
    EXPECT_NEAR(Animate(1, 1.0f, style), 0.1f, 1e-5f);  // a new slot, not the old one
    ImGui::DestroyContext(other);
    ImGui::SetCurrentContext(context_);
    // The first context's slot went on where it was, on its own clock and settings.
    EXPECT_EQ(LiveAnimationSlots(), 1);
    EXPECT_NEAR(GetAnimationTime(), 0.5, 1e-6);
    frame(0.1f);
    EXPECT_NEAR(Animate(1, 1.0f, style), 0.7f, 1e-5f);
}

TEST_F(TweenStoreTest, WithoutAContextMotionsRestAtTheirTargets) {
    ImGui::SetCurrentContext(nullptr);
    TweenStyle style = linear(1);
    style.HasFrom = true;
    EXPECT_EQ(Animate(1, 4.0f, style), 4.0f);
    EXPECT_EQ(AnimateSpring(2, -3.0f, SpringStyle()), -3.0f);
    EXPECT_EQ(GetAnimationTime(), 0.0);
    EXPECT_EQ(LiveAnimationSlots(), 0);
    EXPECT_FALSE(WantsRedraw());
    ImGui::SetCurrentContext(context_);
}

TEST_F(TweenStoreTest, DeferredCallsRunInOrderAndMayPostMore) {
    std::vector<int> order;
    PostDeferred([&] {
        order.push_back(1);
        PostDeferred([&] { order.push_back(3); });
    });
    std::thread other([&] { PostDeferred([&] { order.push_back(2); }); });
    other.join();
    FlushDeferred();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    FlushDeferred();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    FlushDeferred();
    EXPECT_EQ(order.size(), 3u);
}

}  // namespace
}  // namespace Tessel
