// Posing a 60-bone soldier the way the match world does: two animations sampled under
// complementary masks (legs and upper body), then world and skinning matrices. Reports the time
// per pose, one soldier and a crowd of 1,000 (the goal: 1,000 soldiers in 10% of a 60 Hz frame,
// 1.67 ms, on one core), and counts heap allocations in the steady loop, which must be zero.
//   cmake --build build --target bench_game_models && build/Game/Data/Models/bench_game_models
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "Game/Data/Models/model.h"
#include "Tools/fixtures/allocation_counter.h"


namespace {

using kv::Mat4;
using kv::Quat;

constexpr int bone_count = 60;
constexpr int leg_bones = 13;  // pelvis and two legs of six; the rest is the upper body

Quat turn(float ax, float ay, float az, float radians) {
    float s = std::sin(radians / 2);
    return kv::normalize({ax * s, ay * s, az * s, std::cos(radians / 2)});
}

// A biped-shaped tree: pelvis, two leg chains, a spine, then arms, hands and fingers and head
// hanging off the spine; every parent before its children.
kv::Model make_soldier() {
    kv::Model model;
    auto add = [&](int parent, float x, float y, float z) {
        kv::Bone bone;
        bone.name = "bone" + std::to_string(model.bones.size());
        bone.parent = parent;
        bone.local = Mat4::trs({x, y, z}, turn(0, 0, 1, 0.05f * float(model.bones.size() % 7)), {1, 1, 1});
        model.bones.push_back(bone);
        return int(model.bones.size()) - 1;
    };
    int pelvis = add(-1, 0, 95, 0);
    for (int side = -1; side <= 1; side += 2) {
        int p = pelvis;
        for (int i = 0; i < 6; ++i) p = add(p, i == 0 ? 10.0f * float(side) : 0, -15, 0);
    }
    int spine = pelvis;
    for (int i = 0; i < 4; ++i) spine = add(spine, 0, 12, 0);
    int neck = add(spine, 0, 8, 0);
    add(neck, 0, 10, 0);
    while (model.bones.size() < size_t(bone_count)) {
        for (int side = -1; side <= 1 && model.bones.size() < size_t(bone_count); side += 2) {
            int p = add(spine, 15.0f * float(side), 0, 0);
            for (int i = 0; i < 20 && model.bones.size() < size_t(bone_count); ++i)
                p = add(p, 6.0f * float(side), 0, 0);
        }
    }
    std::vector<Mat4> world;
    model.world_pose({}, world);
    for (size_t i = 0; i < model.bones.size(); ++i) model.bones[i].inverse_bind = world[i].inverse();
    return model;
}

// A clip at 30 keys a second with a track on every bone; each bone swings a little between keys,
// as recorded motion does.
kv::ModelAnimation make_clip(const char* name, float seconds, float swing) {
    kv::ModelAnimation anim;
    anim.name = name;
    int keys = int(seconds * 30) + 1;
    for (int k = 0; k < keys; ++k) anim.times.push_back(float(k) / 30.0f);
    anim.length = anim.times.back();
    for (uint32_t b = 0; b < uint32_t(bone_count); ++b) {
        kv::BoneTrack track{b, {}};
        for (int k = 0; k < keys; ++k) {
            float phase = float(k) / float(keys - 1) * 6.2831853f + float(b);
            Quat q = turn(0.3f, 0.9f, 0.3f, swing * std::sin(phase));
            track.keys.insert(track.keys.end(), {0, 5 + std::cos(phase), 0, q.x, q.y, q.z, q.w});
        }
        anim.tracks.push_back(std::move(track));
    }
    return anim;
}

// The share of neighbouring key pairs whose rotations are far enough apart for the spherical path.
double spherical_share(const kv::ModelAnimation& anim) {
    size_t pairs = 0, spherical = 0;
    for (const kv::BoneTrack& track : anim.tracks) {
        for (size_t k = 7; k + 7 <= track.keys.size(); k += 7) {
            const float* a = track.keys.data() + k - 7;
            const float* b = track.keys.data() + k;
            float d = std::fabs(a[3] * b[3] + a[4] * b[4] + a[5] * b[5] + a[6] * b[6]);
            ++pairs;
            if (d <= 0.9995f) ++spherical;
        }
    }
    return pairs ? double(spherical) / double(pairs) : 0;
}

struct Soldier {
    std::vector<Mat4> locals, world, skin;
    float legs_time = 0, body_time = 0;
};

// With `swinging` the keys are far enough apart that most rotations take the spherical path, as
// limbs in a run do; without, every bone barely moves and all take the linear one.
struct Scene {
    kv::Model model = make_soldier();
    kv::ModelAnimation run, reload;
    std::vector<bool> legs = std::vector<bool>(bone_count, false);
    std::vector<bool> body = std::vector<bool>(bone_count, true);

    explicit Scene(bool swinging = true, bool prepared = true)
        : run(make_clip("run", 0.8f, swinging ? 0.6f : 0.01f)),
          reload(make_clip("reload", 2.5f, swinging ? 1.2f : 0.01f)) {
        for (int i = 0; i < leg_bones; ++i) {
            legs[size_t(i)] = true;
            body[size_t(i)] = false;
        }
        if (!prepared) return;
        // As the model and motion builders leave them.
        model.prepare_posing();
        kv::prepare_posing(run);
        kv::prepare_posing(reload);
    }

    void pose(Soldier& s) const {
        model.sample_pose(run, s.legs_time, true, s.locals, &legs);
        model.sample_pose(reload, s.body_time, true, s.locals, &body);
        model.pose_and_skin(s.locals, s.world, s.skin);
    }
};

void report_allocations(benchmark::State& state, uint64_t before, uint64_t poses) {
    uint64_t made = kv1::data::fixtures::allocation_count() - before;
    state.counters["allocs_per_pose"] = double(made) / double(poses);
    if (made != 0) state.SkipWithError("steady posing allocated");
}

void BM_PoseOneSoldier(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    Soldier soldier;
    uint64_t before = kv1::data::fixtures::allocation_count();
    scene.pose(soldier);  // sizes the lists: the counter sees these allocations
    state.counters["allocs_first_pose"] = double(kv1::data::fixtures::allocation_count() - before);
    before = kv1::data::fixtures::allocation_count();
    for (auto _ : state) {
        soldier.legs_time += 1.0f / 60;
        soldier.body_time += 1.0f / 60;
        scene.pose(soldier);
        benchmark::DoNotOptimize(soldier.skin.data());
        benchmark::ClobberMemory();
    }
    report_allocations(state, before, state.iterations());
    state.counters["spherical_share"] = (spherical_share(scene.run) + spherical_share(scene.reload)) / 2;
}
BENCHMARK(BM_PoseOneSoldier)->ArgName("swinging")->Arg(1)->Arg(0);

// A frame of 1,000 soldiers, each with its own lists and times: what the match world pays. Built
// models come prepared; the unprepared row shows what that saves.
void BM_PoseCrowd(benchmark::State& state) {
    Scene scene(true, state.range(0) != 0);
    std::vector<Soldier> crowd(1000);
    for (size_t i = 0; i < crowd.size(); ++i) {
        crowd[i].legs_time = 0.013f * float(i);
        crowd[i].body_time = 0.029f * float(i);
        scene.pose(crowd[i]);
    }
    uint64_t before = kv1::data::fixtures::allocation_count();
    for (auto _ : state) {
        for (Soldier& s : crowd) {
            s.legs_time += 1.0f / 60;
            s.body_time += 1.0f / 60;
            scene.pose(s);
        }
        benchmark::ClobberMemory();
    }
    report_allocations(state, before, state.iterations() * crowd.size());
    state.counters["time_per_pose"] = benchmark::Counter(double(state.iterations() * crowd.size()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_share_60hz"] = benchmark::Counter(
        double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoseCrowd)->ArgName("prepared")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
