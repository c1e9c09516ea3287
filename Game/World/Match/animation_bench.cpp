// A frame of soldier posing and of the local movement pass. 24 soldiers of two looks on a
// 53-bone "Bip01" skeleton with clips at 30 keys a second, posed by animate_soldiers (clip
// choice, both halves, the legs' and the spine's twists), against the same 24 posed with plain
// sample_pose under the two masks and pose_and_skin; and the movement pass at its cap of 8 fixed
// steps a frame. Goals: the 24 soldiers in under 5 % of a 60 Hz frame (833 us), the movement
// pass under 1 % (167 us); a counting allocator shows the posing makes no allocation once warm.
//   cmake --build build --target bench_game_world && build/Game/World/bench_game_world --benchmark_filter='Pose|Movement'
#include <benchmark/benchmark.h>

#include "Game/Data/Models/motions.h"
#include "Game/Rules/loadout.h"
#include "Game/World/Match/animation.h"
#include "Game/World/Match/animation_test_support.h"
#include "Game/World/Match/local_test_support.h"
#include "Tools/fixtures/allocation_counter.h"

namespace lkv {
namespace {

constexpr int kSoldiers = 24;
constexpr float kFrame = 1.0f / 60;
constexpr int kFingers = 15;  // 23 + 2 x 15 = 53 bones

const char* const kLegClips[] = {"l_us", "l_ds", "l_ud", "l_urf_01", "l_urb_01", "l_uwf_01", "l_dwf_01", "l_uj_00", "l_uj_01"};
const char* const kUpperActions[] = {"wait", "take", "shoot00", "shoot00_stop", "reload"};

// The world with two looks and 24 soldiers doing different things: running sideways and
// backward, crouch walking, firing, reloading, aiming up and down.
struct Crowd {
    testing::WorldRig rig;
    GameWorld& w;
    std::shared_ptr<kv::Model> bodies[2] = {testing::bip01_skeleton(kFingers), testing::bip01_skeleton(kFingers)};

    Crowd() : w(rig.make()) {
        const uint16_t rifle = default_loadout().weapons[0];
        const std::string grip = std::string("u_") + grip_code(weapon_by_number(rifle)) + "_";
        for (int look = 0; look < 2; ++look) {
            const kv::Model& body = *bodies[look];
            const std::string key = "look" + std::to_string(look);
            float length = 0.6f;
            for (const char* clip : kLegClips) testing::add_clip(w, body, key, clip, length += 0.1f, 0.6f, 30);
            for (const char* action : kUpperActions) testing::add_clip(w, body, key, grip + action, length += 0.1f, 0.8f, 30);
            testing::add_clip(w, body, key, "u_04_wait", 1.5f, 0.8f, 30);
        }
        for (uint32_t id = 1; id <= kSoldiers; ++id) {
            GameWorld::Soldier& s = w.soldiers[id];
            s.id = id;
            s.alive = 1;
            s.body = bodies[id % 2];
            s.look_key = "look" + std::to_string(id % 2);
            s.held_weapon = s.last_held_weapon = rifle;
            const float angle = float(id) * 0.7f;
            const float speed = id % 3 == 0 ? 120.0f : 320.0f;
            s.velocity = {speed * std::sin(angle), 0, speed * std::cos(angle)};
            s.yaw = float(id * 37 % 360);
            s.pitch = float(int(id * 13 % 70) - 35);
            s.action_flags = StAlive | StOnGround;
            if (id % 4 == 1) s.action_flags |= StFiring;
            if (id % 6 == 2) s.action_flags |= StReloading;
            if (id % 5 == 3) s.action_flags |= StCrouched;
        }
    }

    void frame() {
        rig.now += kFrame;
        for (auto& [id, s] : w.soldiers) test_access(w).animate_soldiers(s, kFrame);
    }
};

void report_frames(benchmark::State& state) {
    state.counters["frame_share_60hz"] = benchmark::Counter(double(state.iterations()) / 60.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PoseCrowdAnimateSoldiers(benchmark::State& state) {
    Crowd crowd;
    // Warm: every soldier has sized his lists and kept his clip names.
    for (int i = 0; i < 120; ++i) crowd.frame();
    const uint64_t before = kv1::data::fixtures::allocation_count();
    for (auto _ : state) {
        crowd.frame();
        benchmark::ClobberMemory();
    }
    const uint64_t made = kv1::data::fixtures::allocation_count() - before;
    state.counters["allocs_per_frame"] = double(made) / double(state.iterations());
    report_frames(state);
    if (made != 0) state.SkipWithError("warm posing allocated");
}
BENCHMARK(BM_PoseCrowdAnimateSoldiers)->Unit(benchmark::kMicrosecond);

// The same 24 soldiers, the same two clips each, without choosing or twisting.
void BM_PoseCrowdPlainSamplePose(benchmark::State& state) {
    Crowd crowd;
    for (int i = 0; i < 120; ++i) crowd.frame();
    const std::vector<bool> upper = kv::upper_body_mask(crowd.bodies[0]->bones);
    std::vector<bool> legs(upper.size());
    for (size_t i = 0; i < upper.size(); ++i) legs[i] = !upper[i];
    struct Posing {
        GameWorld::Soldier* soldier;
        const kv::ModelAnimation* legs;
        const kv::ModelAnimation* upper;
    };
    std::vector<Posing> list;
    for (auto& [id, s] : crowd.w.soldiers)
        list.push_back({&s, crowd.w.find_clip(s.leg_clip, s.look_key), crowd.w.find_clip(s.upper_clip, s.look_key)});
    const uint64_t before = kv1::data::fixtures::allocation_count();
    for (auto _ : state) {
        for (Posing& p : list) {
            GameWorld::Soldier& s = *p.soldier;
            s.leg_time += kFrame;
            s.upper_time += kFrame;
            if (p.legs) s.body->sample_pose(*p.legs, s.leg_time, true, s.pose, &legs);
            if (p.upper) s.body->sample_pose(*p.upper, s.upper_time, true, s.pose, &upper);
            s.body->pose_and_skin(s.pose, s.model_pose, s.skin);
        }
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        double(kv1::data::fixtures::allocation_count() - before) / double(state.iterations());
    report_frames(state);
}
BENCHMARK(BM_PoseCrowdPlainSamplePose)->Unit(benchmark::kMicrosecond);

// The local movement pass at its cap: 8 fixed steps on the floor with a stair, circling so that
// the soldier stays on it, the camera placed and Input sent; when his body can be seen it is
// posed as well.
void BM_MovementPass8Steps(benchmark::State& state) {
    testing::WorldRig rig;
    GameWorld& w = testing::standing_world(rig);
    w.sender = [](std::vector<uint8_t>, bool) {};
    w.scripted_input.forward = 1;
    w.scripted_input.turn_rate = 90;
    // Posed: the third-person camera with sun shadows; else first person with feet shadows.
    w.third_person = uint8_t(state.range(0));
    rig.app.settings.shadows = state.range(0) ? 2 : 1;
    GameWorld::Soldier& me = w.soldiers[1];
    me.alive = 1;
    me.body = testing::bip01_skeleton(kFingers);
    me.look_key = "look";
    for (const char* clip : kLegClips) testing::add_clip(w, *me.body, "look", clip, 0.8f, 0.6f, 30);
    testing::add_clip(w, *me.body, "look", "u_05_wait", 1.5f, 0.8f, 30);
    testing::add_clip(w, *me.body, "look", "u_04_wait", 1.5f, 0.8f, 30);
    constexpr float kEightSteps = 8.0f / 64;
    for (int i = 0; i < 16; ++i) {
        rig.now += kEightSteps;
        test_access(w).update_input(kEightSteps);
    }
    const uint32_t steps_before = w.step_count;
    const uint64_t before = kv1::data::fixtures::allocation_count();
    for (auto _ : state) {
        rig.now += kEightSteps;
        test_access(w).update_input(kEightSteps);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        double(kv1::data::fixtures::allocation_count() - before) / double(state.iterations());
    state.counters["steps_per_frame"] = double(w.step_count - steps_before) / double(state.iterations());
    report_frames(state);
}
BENCHMARK(BM_MovementPass8Steps)->ArgName("body_posed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
