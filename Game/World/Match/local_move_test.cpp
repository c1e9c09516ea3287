// The local soldier's movement pass on a flat floor with a stair and an optional wall: fixed steps
// and their cap, the walk flag, the stair offset, the death sink, the third-person camera and
// the Input report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Game/Proto/wire.h"
#include "Game/Rules/maths.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::build_ground;
using testing::hold;
using testing::sent_inputs;
using testing::standing_world;
using testing::WorldRig;

TEST(LocalMove, FixedStepsCappedAtEightAFrame) {
    struct Case {
        float dt;
        uint32_t steps;
        float left;
    };
    for (const Case c : {Case{0.5f, 8, 0}, Case{1.0f / 144, 0, 1.0f / 144}, Case{3.0f / 64 + 0.001f, 3, 0.001f},
                         Case{8.0f / 64, 8, 0}, Case{0, 0, 0}}) {
        WorldRig rig;
        GameWorld& w = standing_world(rig);
        test_access(w).update_input(c.dt);
        EXPECT_EQ(w.step_count, c.steps) << c.dt;
        EXPECT_NEAR(w.step_time, c.left, 1e-4f) << c.dt;
    }
    // A long frame drops the rest: the next short one starts from an empty accumulator.
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    test_access(w).update_input(2.0f);
    test_access(w).update_input(1.0f / 128);
    EXPECT_EQ(w.step_count, 8u);
    // Dead or without a map nothing is stepped and the offsets are cleared.
    w.alive = 0;
    w.step_smooth = 3;
    test_access(w).update_input(0.5f);
    EXPECT_EQ(w.step_count, 8u);
    EXPECT_EQ(w.step_time, 0);
    EXPECT_EQ(w.step_smooth, 0);
}

TEST(LocalMove, WalkFlagAgainstAlwaysRunAndTheScriptedFlags) {
    for (const bool always_run : {true, false}) {
        for (const bool held : {true, false}) {
            WorldRig rig;
            rig.app.settings.always_run = always_run;
            GameWorld& w = standing_world(rig);
            hold(rig, InWalk, held);
            hold(rig, InJump, true);
            test_access(w).update_input(1.0f / 64);
            EXPECT_EQ(w.walking != 0, held == always_run) << always_run << held;
            EXPECT_EQ((w.action_flags & ActWalk) != 0, held == always_run);
            EXPECT_TRUE(w.action_flags & ActJump);
            // A closed frame (the menu open) reads no keys.
            w.menu_open = 1;
            test_access(w).update_input(1.0f / 64);
            EXPECT_EQ(w.action_flags, 0);
            w.scripted_input.crouch = 1;
            w.scripted_input.walk = 1;
            test_access(w).update_input(1.0f / 64);
            EXPECT_EQ(w.action_flags, ActCrouch | ActWalk);
        }
    }
}

TEST(LocalMove, ForwardWalksOverTheStairWithoutAJoltAndThePadAdds) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    hold(rig, InGo, true);
    // One step a frame: the rise the slope does not explain goes into the eye offset, which then
    // fades by e^(-11/64) a step and ends at exactly 0.
    int rises = 0, fades = 0;
    for (int frame = 0; frame < 64 * 2; ++frame) {
        const float before = w.step_smooth;
        rig.now += 1.0 / 64;
        test_access(w).update_input(1.0f / 64);
        const float rise = w.move_params.can_reach(w.prev_move_state.position, w.move_state.position);
        EXPECT_LE(std::fabs(w.step_smooth), 2.5f * w.move_params.step_height);
        if (rise > 0) {
            rises += 1;
            EXPECT_NEAR(w.step_smooth, (before - rise) * 0.8420844f, 1e-4f);
        } else if (before != 0) {
            fades += 1;
            const float expected = before * 0.8420844f;
            EXPECT_FLOAT_EQ(w.step_smooth, std::fabs(expected) < 0.05f ? 0.0f : expected);
        }
        // No time left over: the view is drawn at the step before, offset included.
        EXPECT_NEAR(w.camera.eye.y, w.prev_move_state.position.y + w.move_params.stand_eye + w.prev_step_smooth, 1e-3f);
    }
    EXPECT_EQ(rises, 1);
    EXPECT_GT(fades, 10);
    EXPECT_GT(w.move_state.position.z, 300);
    EXPECT_NEAR(w.move_state.position.y, 20, 0.5f);
    EXPECT_EQ(w.step_smooth, 0);
    // The record follows the drawn position and the state.
    const GameWorld::Soldier& me = w.soldiers.at(1);
    EXPECT_EQ(me.position, w.prev_move_state.position);
    EXPECT_EQ(me.action_flags & (StAlive | StOnGround), StAlive | StOnGround);

    // A pad pushed half-way to the right moves the soldier sideways, keys released.
    hold(rig, InGo, false);
    rig.app.pads.connected = true;
    rig.app.pads.lx = 0.5f;
    const float x = w.move_state.position.x;
    for (int i = 0; i < 32; ++i) test_access(w).update_input(1.0f / 64);
    EXPECT_GT(w.move_state.position.x, x + 20);
}

TEST(LocalMove, DeathSinksTheEyeAndThirdPersonStandsBehind) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    const float stand_eye = w.move_params.stand_eye;
    for (const auto& [elapsed, above] : {std::pair{0.0, stand_eye}, std::pair{1.0 / 3, stand_eye - 0.5f * (stand_eye - 30)},
                                        std::pair{1.0, 30.0f}, std::pair{5.9, 30.0f}}) {
        w.alive = 0;
        w.death_time = rig.now - elapsed;
        test_access(w).update_input(1.0f / 64);
        EXPECT_NEAR(w.camera.eye.y - w.move_state.position.y, above, 0.01f) << elapsed;
    }
    w.alive = 1;
    w.third_person = 1;
    test_access(w).update_input(0);
    const eng::Vec3 eye = w.move_state.position + eng::Vec3{0, stand_eye, 0};
    EXPECT_NEAR(eng::length(w.camera.eye - (eye + eng::Vec3{0, 30, -180})), 0, 0.01f);
    // A wall half-way back pulls the camera in to 5 % before it; a near one, no closer than a tenth.
    for (const auto& [wall, z] : {std::pair{-90.0f, -81.0f}, std::pair{-5.0f, -18.0f}}) {
        WorldRig r2;
        GameWorld& t = standing_world(r2, wall);
        t.third_person = 1;
        test_access(t).update_input(0);
        EXPECT_NEAR(t.camera.eye.z, z, 0.5f) << wall;
    }
    // Scoped, the camera stays in the eye.
    w.scoped = 1;
    test_access(w).update_input(0);
    EXPECT_NEAR(eng::length(w.camera.eye - eye), 0, 0.01f);
}

TEST(LocalMove, InputAtMostThirtyASecondWithTheState) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.slot = 2;
    hold(rig, InGo, true);
    hold(rig, InKnee, true);
    for (int frame = 0; frame < 144; ++frame) {
        rig.now += 1.0 / 144;
        test_access(w).update_input(1.0f / 144);
    }
    const std::vector<proto::Input> inputs = sent_inputs(rig);
    EXPECT_GE(inputs.size(), 28u);
    EXPECT_LE(inputs.size(), 31u);
    const proto::Input& last = inputs.back();
    EXPECT_LE(last.counter, w.step_count);
    EXPECT_GE(last.counter + 2, w.step_count);
    EXPECT_EQ(last.slot, 2);
    EXPECT_EQ(last.actions, ActCrouch);
    EXPECT_EQ(last.flags & (StAlive | StCrouched | StOnGround), StAlive | StCrouched | StOnGround);
    EXPECT_TRUE(last.speed_ok());
    for (size_t i = 1; i < inputs.size(); ++i) EXPECT_GE(inputs[i].counter, inputs[i - 1].counter);

    // At 60 and 144 frames a second with uneven frames, each report comes at least 1/30 s after
    // the one before, and no later than the first frame past that.
    const double jitter[] = {0.0, 0.3, -0.25, 0.1, -0.3, 0.2, 0.05, -0.1, 0.25, -0.2, 0.15, -0.05};
    for (const double rate : {60.0, 144.0}) {
        WorldRig paced;
        GameWorld& g = standing_world(paced);
        std::vector<double> sent_at;
        double longest_frame = 0;
        for (int frame = 0; frame < int(rate) * 3; ++frame) {
            const double dt = (1.0 + jitter[frame % std::size(jitter)]) / rate;
            longest_frame = std::max(longest_frame, dt);
            paced.now += dt;
            const size_t before = paced.count_sent(proto::Msg::Input);
            test_access(g).update_input(float(dt));
            if (paced.count_sent(proto::Msg::Input) > before) sent_at.push_back(paced.now);
        }
        ASSERT_GE(sent_at.size(), 60u) << rate;
        for (size_t i = 1; i < sent_at.size(); ++i) {
            const double gap = sent_at[i] - sent_at[i - 1];
            EXPECT_GE(gap, 1.0 / 30) << rate << " frames a second, report " << i;
            EXPECT_LE(gap, 1.0 / 30 + longest_frame) << rate << " frames a second, report " << i;
        }
    }

    // A recording sends nothing.
    WorldRig replay;
    GameWorld& p = standing_world(replay);
    p.playback = 1;
    for (int frame = 0; frame < 30; ++frame) {
        replay.now += 0.05;
        test_access(p).update_input(0.05f);
    }
    EXPECT_EQ(replay.count_sent(proto::Msg::Input), 0u);
}

}  // namespace
}  // namespace lkv
