// How fast a recording plays against the wall clock when its frames are drawn by llvmpipe: the
// App's replay step on the real clock, the recorded messages fed, the world's update and its
// picture read back, frame after frame. 24 soldiers on the arena, 20 snapshots a second and two
// shots every 50 ms. BM_ReplaySpeed/speed/heavy: speed_x is the recording's seconds played a wall
// second (the goal is the speed asked); heavy 0 is a 1280 x 720 picture with Fidelity off (under
// a fifth of a second a frame on two cores), heavy 1 a 3840 x 2160 one with Fidelity on, whose
// frames take about two seconds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/image.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_drivers.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

constexpr uint32_t kRecordingMs = 20 * 60 * 1000;

using testing::crowd_stand;

// Every 50 ms a snapshot of soldiers 2..24 walking to and fro and two shots across the arena.
void record_walks(Playback& p) {
    const int16_t weapon = weapons().empty() ? 0 : weapons().front().number;
    for (uint32_t ms = 0, n = 0; ms <= kRecordingMs; ms += 50, ++n) {
        proto::Snapshot snap = testing::crowd_walking(float((n * 3) % 240), n, weapon);
        snap.tick = n;
        snap.seconds_left = 1200 - float(ms) / 1000;
        p.messages.push_back(proto::encode(snap));
        p.times.push_back(ms);
        for (uint32_t k = 0; k < 2; ++k) {
            proto::ShotFx shot;
            shot.shooter = (n * 2 + k) % 23 + 2;
            shot.weapon = weapon;
            shot.origin = crowd_stand(shot.shooter) + eng::Vec3{0, 150, 0};
            shot.end = {float((n * 37 + k * 11) % 3600) - 1800, 0, float((n * 53) % 1500) - 500};
            p.messages.push_back(proto::encode(shot));
            p.times.push_back(ms);
        }
    }
}

class ReplayScene {
public:
    testing::WorldRig rig;
    eng::DeviceGLES* device = nullptr;
    GameWorld* w = nullptr;
    FrameSettings settings;
    eng::Image picture;

    ReplayScene() = default;
    ReplayScene(const ReplayScene&) = delete;
    ReplayScene& operator=(const ReplayScene&) = delete;
    // The world and the pipe's targets go before the device the rig takes down.
    ~ReplayScene() {
        rig.app.world.reset();
        rig.app.frame_pipe.reset();
    }

    bool set_up(int32_t width, int32_t height, bool fidelity, float speed) {
        auto gles = std::make_unique<eng::DeviceGLES>();
        eng::DeviceOptions options;
        options.vsync = 0;
        if (!gles->init(nullptr, width, height, options)) return false;
        eng::test::keep_drivers_loaded();
        device = gles.get();
        rig.gles = std::move(gles);
        App& app = rig.app;
        app.device = device;
        app.settings.shadows = 2;
        app.frame_pipe = std::make_unique<FramePipe>();
        if (!app.frame_pipe->init(*device)) return false;
        GameWorld& world = rig.make();
        world.clock_source = nullptr;  // the App's clock, as a watched recording has
        world.start_playback(testing::crowd_load());
        testing::WorldRig::wait_loaded(world);
        for (int i = 0; i < 10000 && !world.ready; ++i) world.update(1.0f / 60);
        if (!world.ready) return false;
        if (!app.frame_pipe->corona) app.frame_pipe->corona = world.renderer.textures.white.texture;
        w = &world;
        app.world = std::move(rig.world);
        record_walks(app.playback);
        app.playback.speed = speed;
        app.watching = true;
        settings.width = width, settings.height = height;
        settings.fidelity = fidelity;
        settings.settings = fidelity_preset(0);
        app.begin_frame_clock(eng::clock_seconds());
        return true;
    }

    // One frame as the App's: the clock, the replay's step, the world's update and its picture.
    void frame() {
        App& app = rig.app;
        app.play_replay(app.begin_frame_clock(eng::clock_seconds()));
        w->update(app.dt);
        w->camera.eye = {0, 420, -1900};
        w->camera.yaw = 0;
        w->camera.pitch = -12;
        w->camera.setup(float(settings.width) / float(settings.height));
        const float clear[4] = {0.02f, 0.02f, 0.018f, 1};
        app.frame_pipe->begin(settings, clear);
        w->render(app.now);
        app.frame_pipe->finish();
        device->read_back(picture);  // llvmpipe draws it all before the next frame
    }
};

void BM_ReplaySpeed(benchmark::State& state) {
    const float speed = float(state.range(0));
    const bool heavy = state.range(1) != 0;
    ReplayScene scene;
    if (!scene.set_up(heavy ? 3840 : 1280, heavy ? 2160 : 720, heavy, speed))
        return state.SkipWithError("no headless OpenGL ES or world");
    for (int i = 0; i < 2; ++i) scene.frame();  // the first pictures make the pipe's targets
    // From the start of the last of those frames to the start of the last measured one: the
    // clock as played at each start, against the wall clock between them.
    const App& app = scene.rig.app;
    const Playback& p = app.playback;
    const double clock_from = p.clock, wall_from = app.now;
    for (auto _ : state) {
        const double t0 = eng::clock_seconds();
        scene.frame();
        state.SetIterationTime(eng::clock_seconds() - t0);
    }
    const double wall = app.now - wall_from;
    state.counters["speed_x"] = wall > 0 ? (p.clock - clock_from) / 1000 / wall : 0;
    state.counters["played_s"] = (p.clock - clock_from) / 1000;
    state.SetLabel(heavy ? "3840 x 2160, Fidelity on" : "1280 x 720, Fidelity off");
}
BENCHMARK(BM_ReplaySpeed)->Args({1, 0})->Args({8, 0})->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaySpeed)->Args({8, 1})->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lkv
