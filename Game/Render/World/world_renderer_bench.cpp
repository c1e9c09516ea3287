// A match frame's world-renderer CPU: the soldiers' shadow pass, 24 posed soldiers, sky, level,
// 400 sprites, 220 marks and 20 ribbons, on the synthetic maps and on a code-built map of 100,000
// triangles. On the recording device (the renderer plus the device's bookkeeping), replaying the
// recorded calls alone (the bookkeeping, to subtract), and on llvmpipe for information. Counters:
// heap allocations per steady frame, draws per frame; and the upload's worst overrun of its
// budget against its slowest single texture.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "Engine/Core/clock.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Render/World/world_renderer.h"
#include "Tools/fixtures/allocation_counter.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"


namespace lkv {
namespace {

namespace fx = kv1::data::fixtures;

// Writes the standard client folder into a temporary directory and builds the first character
// listed in it. temp is declared before folder, so the directory exists before folder opens it and
// outlives it. A failed write aborts, as no benchmark can run without the files; when no character
// is found body stays empty and the scenes draw no soldiers.
struct Folder {
    fx::TempFolder temp{"render_bench"};
    kv1::data::ClientFolder folder;
    std::optional<kv::Model> body;
    Folder() {
        std::string error;
        if (!fx::standard_client_folder().write(temp.path(), &error) || !folder.set_folder(temp.path())) std::abort();
        const auto bodies = kv::list_character_models(folder);
        if (!bodies.empty()) body = kv::build_character(folder, bodies.front(), "", &error);
    }
};

// Built on the first call and kept until exit, so the benchmarks share one copy on disk and the
// first caller pays for writing it.
Folder& shared_folder() {
    static Folder f;
    return f;
}

// A flat grid of 100,000 triangles in 100 batches.
kv1::data::Map big_map() {
    kv1::data::Map m;
    const int n = 224;  // 223 x 224 quads x 2 = 99,904 triangles, plus one row
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) {
            kv1::data::MapVertex v;
            // x and z run from -4480 to 4480 in steps of 40, which centres the grid on the origin;
            // the sine adds ripples of up to 20 units.
            v.position = {float(x) * 40 - 4480, std::sin(float(x + z) * 0.1f) * 20, float(z) * 40 - 4480};
            v.normal = {0, 1, 0};
            v.uv[0] = float(x) * 0.25f, v.uv[1] = float(z) * 0.25f;
            v.uv2[0] = float(x) / float(n), v.uv2[1] = float(z) / float(n);
            m.vertices.push_back(v);
        }
    }
    // The limit of 300,000 indices is 50,000 quads: 223 full rows of 224 make 49,952, and the last
    // 48 come from the next row, where the inner loop's own size test ends it part way.
    for (int z = 0; z < n && m.indices.size() < 300000; ++z) {
        for (int x = 0; x < n && m.indices.size() < 300000; ++x) {
            // A row has n + 1 = 225 vertices, so the first quad has a = 0, b = 1, c = 225 and d =
            // 226, cut into the triangles 0, 225, 1 and 1, 225, 226.
            const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    }
    // One material for each batch below, each with its own name, so no two batches share a texture
    // key.
    for (int i = 0; i < 100; ++i) {
        kv1::data::Material mat;
        mat.name = "tex" + std::to_string(i) + ".png";
        m.materials.push_back(mat);
    }
    m.textures = {"lm.png"};
    m.texture_handles = {std::nullopt};
    // Dividing by 3 and multiplying back rounds down to whole triangles; 300,000 indices give
    // 3,000 to a batch, or 1,000 triangles.
    const uint32_t per = uint32_t(m.indices.size() / 100 / 3 * 3);
    for (uint32_t i = 0; i < 100; ++i) {
        kv1::data::MapBatch b;
        b.material = i;
        b.texture = 0;
        b.first = i * per;
        b.count = per;
        m.batches.push_back(b);
    }
    m.sky = {"a", "b", "c", "d", "e", "f"};
    return m;
}

// What a frame draws, prepared once by set_up so that frame spends no time on reading the map or
// posing the soldiers.
struct Scene {
    std::optional<kv1::data::Map> map;
    LevelMesh mesh;
    ModelMeshHandle soldier;
    std::vector<kv::Mat4> skin;
    std::vector<kv::Mat4> places;
    Camera camera;
    WorldLighting light;

    bool set_up(eng::Device& device, WorldRenderer& r, const std::string& id) {
        Folder& f = shared_folder();
        if (!r.init(device, &f.folder)) return false;
        std::string error;
        // A map that fails to load leaves this empty, and set_up then reports failure before any
        // upload begins.
        map = id == "big" ? std::optional(big_map()) : kv1::data::load_map(f.folder, id, 7, &error);
        if (!map) return false;
        r.begin_upload(*map, mesh);
        // Each call works for about 12 ms and returns true when nothing is left, so the frames
        // measured later start from a finished mesh.
        while (!r.upload_step(12)) {
        }
        if (f.body) {
            soldier = r.build_mesh(*f.body);
            std::vector<kv::Mat4> pose;
            // One pose is worked out here and shared by all 24 soldiers; the skin matrices are
            // still handed to the renderer at each draw.
            f.body->world_pose({}, pose);
            f.body->skin_matrices(pose, skin);
        }
        for (int i = 0; i < 24; ++i) {
            kv::Mat4 m;
            // Four rows of six: x from -400 to 350 and z from 200 to 650, in front of the camera
            // that stands at z -300.
            m.m[12] = float(i % 6) * 150 - 400, m.m[14] = float(i / 6) * 150 + 200;
            places.push_back(m);
        }
        camera.eye = {0, 170, -300};
        camera.pitch = -10;
        camera.setup(16.0f / 9);
        light.sun_dir = {-0.4f, -0.8f, 0.3f};
        light.sun_colour = {0.8f, 0.78f, 0.7f};
        return true;
    }

    // The order matters: set_frame empties the sprite and line queues, so it comes before anything
    // is queued; the shadow pass closes before the sky is drawn; and the flush comes last, over
    // the finished scene.
    void frame(WorldRenderer& r, double t) {
        r.set_anisotropy(8);
        r.set_frame(camera, light, t);
        const float tint[4] = {1, 1, 1, 1};
        // When begin_shadows returns false no pass is open, so both the draws and end_shadows are
        // skipped.
        if (soldier && r.begin_shadows(camera.eye + camera.forward() * 800, 2600)) {
            for (const kv::Mat4& m : places) r.draw_model(*soldier, m, skin, tint, 0, 0);
            r.end_shadows();
        }
        r.draw_sky(mesh, camera);
        r.draw_level(mesh, camera);
        if (soldier) {
            for (const kv::Mat4& m : places) r.draw_model(*soldier, m, skin, tint, 0, 0);
        }
        r.bind_state();
        // These are asked for again in each frame, so the cost of the cache lookup is part of what
        // is measured.
        const TextureLoader::Entry* art[4] = {&r.textures.white, r.textures.load(kv1::data::Kind::area, {}, "x1"),
                                             r.textures.load(kv1::data::Kind::area, {}, "x2"), &r.textures.white};
        for (int i = 0; i < 400; ++i) {
            // The white stands in for a picture that did not load, because add_sprite drops an
            // entry without a texture and fewer than 400 would be queued. Even sprites are painted
            // and odd ones added, so the flush has both kinds to sort.
            r.add_sprite(art[i % 4]->texture ? art[i % 4] : &r.textures.white,
                         {float(i % 20) * 30 - 300, 100 + float(i / 20) * 5, 400}, 20, 0xFFFFFFFFu, float(i) * 0.1f,
                         nullptr, i % 2 == 0, 1);
        }
        for (int i = 0; i < 220; ++i) {
            r.add_mark(&r.textures.white, {float(i % 22) * 20 - 220, 0, float(i / 22) * 20 + 100}, {0, 1, 0}, 12,
                       0xFF202020u, float(i), nullptr);
        }
        for (int i = 0; i < 20; ++i) {
            r.add_line(&r.textures.white, {float(i) * 20, 150, 0}, {float(i) * 20 + 300, 140, 2000}, 3, 0xFF80FFFFu,
                       nullptr);
        }
        r.draw_lines();
        r.flush_sprites(camera);
    }
};

// Indexed by the benchmark's argument, so the DenseRange(0, 3) of each registration has to follow
// the length of this list.
const char* const kMaps[] = {"town", "yard", "arena", "big"};

void BM_FrameRecording(benchmark::State& state) {
    eng::test::RecordingDevice device(1280, 720);
    WorldRenderer r;
    Scene s;
    if (!s.set_up(device, r, kMaps[state.range(0)])) {
        state.SkipWithError("the scene did not set up");
        return;
    }
    double t = 0;
    for (int i = 0; i < 3; ++i) {  // the lists and buffers reach their size
        device.clear_log();
        s.frame(r, t += 1.0 / 60);
    }
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        device.clear_log();
        // Read after the log is cleared and again straight after the frame, so the count covers
        // the frame alone.
        const uint64_t before = kv1::data::fixtures::allocation_count();
        s.frame(r, t += 1.0 / 60);
        allocations += kv1::data::fixtures::allocation_count() - before;
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocations) / double(std::max<uint64_t>(frames, 1));
    // The log was cleared at the start of the last frame, so these are one frame's numbers and not
    // totals.
    state.counters["draws"] = double(device.draws.size());
    state.counters["calls"] = double(device.calls.size());
    state.SetLabel(kMaps[state.range(0)]);
}
BENCHMARK(BM_FrameRecording)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The recording device's own share: one frame's calls replayed into a device that only keeps
// the bound state.
void BM_ReplayAlone(benchmark::State& state) {
    eng::test::RecordingDevice device(1280, 720), sink(1280, 720);
    sink.record = false;
    WorldRenderer r;
    Scene s;
    if (!s.set_up(device, r, kMaps[state.range(0)])) {
        state.SkipWithError("the scene did not set up");
        return;
    }
    // Drops the calls made by the upload, so the replay holds one frame's calls and nothing of the
    // set-up.
    device.clear_log();
    s.frame(r, 1.0);
    for (auto _ : state) device.replay(sink);
    state.counters["calls"] = double(device.calls.size());
    state.SetLabel(kMaps[state.range(0)]);
}
BENCHMARK(BM_ReplayAlone)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// For information: the same frame on llvmpipe (the driver's CPU work included), 640 x 360.
void BM_FrameLlvmpipe(benchmark::State& state) {
    auto device = std::make_unique<eng::DeviceGLES>();
    eng::DeviceOptions options;
    options.vsync = 0;
    if (!device->init(nullptr, 640, 360, options)) {
        state.SkipWithError("no headless OpenGL ES");
        return;
    }
    {
        // The inner block destroys the renderer and the scene before device.reset(), as their
        // buffers and textures belong to the device.
        WorldRenderer r;
        Scene s;
        if (!s.set_up(*device, r, kMaps[state.range(0)])) {
            state.SkipWithError("the scene did not set up");
            return;
        }
        const float clear[4] = {0, 0, 0, 1};
        double t = 0;
        eng::Image image;
        for (auto _ : state) {
            device->begin_frame(clear);
            eng::TargetRef back{device->back_buffer(), 0};
            device->set_targets(std::span<const eng::TargetRef>(&back, 1), {device->depth_buffer(), 0});
            device->set_viewport({0, 0, 640, 360});
            // Depth 1 is the far plane in the camera's projection, so anything nearer passes
            // against a cleared buffer.
            device->clear_depth({device->depth_buffer(), 0}, 1);
            s.frame(r, t += 1.0 / 60);
            device->read_back(image);  // waits for the picture
        }
        state.SetLabel(kMaps[state.range(0)]);
    }
    device.reset();
}
BENCHMARK(BM_FrameLlvmpipe)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(20);

// upload_step(12): the worst call's time beyond the budget against the slowest single texture.
void BM_UploadBudget(benchmark::State& state) {
    eng::test::RecordingDevice device;
    // Starting from 0 means a step inside its budget counts as no overrun: 9 ms gives -3 and is
    // ignored, 15.5 ms gives 3.5.
    double worst_over = 0, slowest_texture = 0;
    for (auto _ : state) {
        WorldRenderer r;
        LevelMesh mesh;
        Folder& f = shared_folder();
        r.init(device, &f.folder);
        std::string error;
        auto map = kv1::data::load_map(f.folder, "town", 7, &error);
        if (!map) {
            state.SkipWithError("no town");
            return;
        }
        r.begin_upload(*map, mesh);
        bool done = false;
        while (!done) {
            const double start = eng::clock_seconds();
            done = r.upload_step(12);
            worst_over = std::max(worst_over, (eng::clock_seconds() - start) * 1000 - 12);
        }
        // The slowest single step: every texture again in a fresh loader, one at a time.
        r.begin_upload(*map, mesh);
        // A new renderer has an empty texture cache, so its pictures are loaded again; r would
        // answer from the entries it already holds.
        WorldRenderer fresh;
        fresh.init(device, &f.folder);
        LevelMesh m2;
        fresh.begin_upload(*map, m2);
        done = false;
        while (!done) {
            const double start = eng::clock_seconds();
            // A budget of 0 still does one step for each call, so the longest call is the slowest
            // single step.
            done = fresh.upload_step(0);
            slowest_texture = std::max(slowest_texture, (eng::clock_seconds() - start) * 1000);
        }
    }
    state.counters["worst_over_ms"] = worst_over;
    state.counters["slowest_texture_ms"] = slowest_texture;
}
// The two maxima are kept across all three runs, so the counters show the worst of them and not a
// mean.
BENCHMARK(BM_UploadBudget)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lkv
