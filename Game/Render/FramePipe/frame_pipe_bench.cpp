// The frame pipe's main-thread CPU at 1600 x 900, Fidelity off and at each preset, on the
// recording device (recording off: the device only keeps its bound state), against as many bare
// draw_pass calls as the frame draws (ratio); a 320 x 180 "rich" frame at 4 samples on llvmpipe;
// the model stage's build against kv::build_character alone on the synthetic folder (ratio); and
// the device bytes of the frame's targets and of a stage holding 32 soldiers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/motions.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/ModelStage/model_stage.h"
#include "Game/Render/World/camera.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

namespace fx = kv1::data::fixtures;

struct Card : eng::test::RecordingDevice {
    Card() : RecordingDevice(1600, 900) { record = false; }
    int32_t max_samples(eng::TextureFormat, int32_t requested) override { return std::min(requested, 4); }
};

Camera bench_camera() {
    Camera c;
    c.eye = {0, 170, -400};
    c.pitch = -10;
    c.fov = 80, c.near = 5, c.far = 20000;
    c.setup(16.0f / 9);
    return c;
}

void one_frame(FramePipe& pipe, const FrameSettings& s, const Camera& camera, const FrameSun& sun) {
    const float clear[4] = {0.02f, 0.02f, 0.018f, 1};
    pipe.begin(s, clear);
    for (int i = 0; i < 12; ++i) {
        FramePipe::Light l;
        l.position = {float(i - 6) * 90, 60, 300 + float(i) * 40};
        l.reach = 300;
        l.colour = {1, 0.7f, 0.4f};
        pipe.lights.push_back(l);
    }
    pipe.after_world(camera, sun);
    pipe.finish();
}

// arg: -1 Fidelity off, 0..3 the presets.
void BM_FramePipeCpu(benchmark::State& state) {
    Card card;
    FramePipe pipe;
    if (!pipe.init(card)) return state.SkipWithError("no pipe");
    FrameSettings s;
    s.width = 1600, s.height = 900, s.samples = 4;
    s.fidelity = state.range(0) >= 0;
    if (s.fidelity) s.settings = fidelity_preset(int32_t(state.range(0)));
    const Camera camera = bench_camera();
    FrameSun sun;
    sun.body_dir = {0.1f, 0.3f, 1};
    one_frame(pipe, s, camera, sun);  // the targets are made once
    // How many passes a frame draws: counted once with recording on.
    card.record = true;
    card.clear_log();
    one_frame(pipe, s, camera, sun);
    const size_t draws = card.draws.size();
    card.record = false;
    for (auto _ : state) one_frame(pipe, s, camera, sun);
    // The peer: as many bare full-screen passes.
    const int rounds = 2000;
    const double start = eng::thread_cpu_seconds();
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < draws; ++i) pipe.draw_pass(pipe.picture, FramePipe::copy, {pipe.resolved.texture.get()});
    }
    const double peer = (eng::thread_cpu_seconds() - start) / rounds;
    state.counters["draws"] = double(draws);
    state.counters["peer_us"] = peer * 1e6;
    state.counters["target_MB"] = double(pipe.target_bytes()) / 1048576.0;
    state.SetLabel(s.fidelity ? "preset" : "off");
}
BENCHMARK(BM_FramePipeCpu)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// A "rich" frame of 320 x 180 at 4 samples on llvmpipe, read back so the card's work counts.
void BM_FramePipeLlvmpipeRich(benchmark::State& state) {
    eng::DeviceGLES device;
    eng::DeviceOptions options;
    options.vsync = 0;
    if (!device.init(nullptr, 320, 180, options)) return state.SkipWithError("no headless EGL");
    {
        FramePipe pipe;
        if (!pipe.init(device)) return state.SkipWithError("no pipe");
        FrameSettings s;
        s.width = 320, s.height = 180, s.samples = 4, s.fidelity = true;
        s.settings = fidelity_preset(1);
        const Camera camera = bench_camera();
        FrameSun sun;
        sun.body_dir = {0.1f, 0.3f, 1};
        eng::Image out;
        const float black[4] = {0, 0, 0, 1};
        for (auto _ : state) {
            device.begin_frame(black);
            one_frame(pipe, s, camera, sun);
            device.read_back(out);
            device.present();
        }
        state.counters["samples"] = pipe.samples;
    }
    device.shutdown();
}
BENCHMARK(BM_FramePipeLlvmpipeRich)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Folder {
    fx::TempFolder temp{"frame_bench"};
    kv1::data::ClientFolder folder;
    std::vector<kv::CharacterModelEntry> bodies;
    Folder() {
        std::string error;
        if (!fx::standard_client_folder().write(temp.path(), &error) || !folder.set_folder(temp.path())) std::abort();
        bodies = kv::list_character_models(folder);
    }
};

Folder& shared_folder() {
    static Folder f;
    return f;
}

// Soldiers through the stage (the loader's build with its motion, then the device mesh, the pose
// and the box on the main thread) against kv::build_character alone. Every key is a new dressed
// key of the same force, so the body list is read once.
void BM_StageBuild(benchmark::State& state) {
    Folder& f = shared_folder();
    const kv::CharacterModelEntry* delta = nullptr;
    for (const auto& b : f.bodies) {
        if (b.name == "delta") delta = &b;
    }
    if (!delta) return state.SkipWithError("no delta body");
    const int rounds = 50;
    size_t pieces = 0;
    const double start = eng::clock_seconds();
    for (int r = 0; r < rounds; ++r) {
        auto m = kv::build_character(f.folder, *delta, "", {}, nullptr);
        pieces = m ? m->pieces.size() : 0;
    }
    const double peer = (eng::clock_seconds() - start) / rounds;
    double motion = 0;
    if (auto m = kv::build_character(f.folder, *delta, "", {}, nullptr)) {
        const double t0 = eng::clock_seconds();
        for (int r = 0; r < rounds; ++r) benchmark::DoNotOptimize(kv::load_motion(f.folder, m->bones, "a_interface_01"));
        motion = (eng::clock_seconds() - t0) / rounds;
    }
    state.counters["motion_ms"] = motion * 1e3;
    eng::test::RecordingDevice card;
    card.record = false;
    ModelStageHost host;
    host.device = &card;
    host.folder = &f.folder;
    host.clock = [] { return 0.0; };
    ModelStage stage(std::move(host));
    while (stage.loading(0, {})) stage.soldier_image(0, 0, {});
    // Thirty soldiers asked for at once, taken as they come: the loader works back to back.
    uint16_t next = 5000;
    const int batch = 30;
    for (auto _ : state) {
        std::vector<std::vector<uint16_t>> keys;
        for (int i = 0; i < batch; ++i) {
            keys.push_back({next++});
            stage.soldier_image(0, 0, keys.back());
        }
        for (const auto& parts : keys) {
            while (stage.loading(0, parts)) {
                stage.soldier_image(0, 0, parts);
                if (stage.loading(0, parts)) std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
    state.counters["build_character_ms"] = peer * 1e3;
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_StageBuild)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Device bytes of a stage that shows 32 soldiers.
void BM_StageBytes(benchmark::State& state) {
    Folder& f = shared_folder();
    eng::test::RecordingDevice card;
    card.record = false;
    uint64_t bytes = 0;
    for (auto _ : state) {
        ModelStageHost host;
        host.device = &card;
        host.folder = &f.folder;
        host.clock = [] { return 0.0; };
        ModelStage stage(std::move(host));
        for (uint16_t i = 0; i < 32; ++i) {
            const std::vector<uint16_t> parts{uint16_t(3000 + i)};
            while (stage.loading(0, parts)) {
                stage.soldier_image(0, 0, parts);
                std::this_thread::yield();
            }
            stage.soldier_image(0, 0, parts);
        }
        bytes = stage.target_bytes();
    }
    state.counters["stage_MB"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_StageBytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lkv
