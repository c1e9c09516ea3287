// A busy match frame on the OpenGL ES device (EGL surfaceless, llvmpipe): 24 soldiers on the
// arena, 400 puffs, 220 marks, 96 cases, 64 sprays, 24 lights, 4 smoke clouds and 20 tracers.
// BM_MatchFrameCpu: the main thread's CPU time of the world's update and render at 1280 x 720
// (the benchmark's time), its share of a 60 Hz frame, the draws and state changes a frame
// sends the device (with how many set what was already set) and the changes the device passed
// on to the driver; Fidelity off (0) and on (1). BM_MatchFrameSplit: the same frame's CPU split
// between the device calls that reach the driver and the rest, and every count by kind.
// BM_MatchFrameLlvmpipe: the whole frame at 320 x 180 read back, so llvmpipe's drawing counts,
// Fidelity off and on. BM_DrawLamps: the frame's lights and coronas alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Engine/Core/clock.h"
#include "Engine/Core/image.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_drivers.h"
#include "Game/Data/Maps/map.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/sprays.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

// The OpenGL ES device, counting what a frame sends it: draws, state changes, and the changes
// that set what was already set (redundant), by kind.
struct CountingGles : eng::DeviceGLES {
    enum Kind { kTargets, kViewport, kProgram, kBlend, kRaster, kDepth, kConstants, kTexture, kSampler, kVertices, kIndices, kKinds };
    uint64_t draws = 0, changes = 0, redundant = 0, submitted = 0;  // submitted: vertices and indices
    uint64_t by_kind[kKinds] = {}, redundant_by_kind[kKinds] = {};
    const void* last_program = nullptr;
    const void* last_blend = nullptr;
    const void* last_raster = nullptr;
    const void* last_depth = nullptr;
    const void* last_constants[16] = {};
    const void* last_texture[16] = {};
    const void* last_sampler[16] = {};
    const void* last_vertices = nullptr;
    uint32_t last_stride = 0;
    const void* last_indices = nullptr;
    eng::Viewport last_viewport{-1, -1, -1, -1};

    void count(Kind k, bool same) {
        ++changes, ++by_kind[k];
        if (same) ++redundant, ++redundant_by_kind[k];
    }
    template <class T> void count_ptr(Kind k, const void*& last, T* now) {
        count(k, last == now);
        last = now;
    }
    void reset_counts() {
        draws = changes = redundant = submitted = 0;
        device_cpu = 0;
        applied_counts = {};
        for (auto& c : by_kind) c = 0;
        for (auto& c : redundant_by_kind) c = 0;
    }
    // With `timed`, the thread CPU spent inside the calls that reach the driver (draws with the
    // state they apply, buffer updates, targets, clears, resolves); the clock reads cost a little.
    bool timed = false;
    double device_cpu = 0;
    struct Timed {
        CountingGles& d;
        double t0;
        explicit Timed(CountingGles& device) : d(device), t0(device.timed ? eng::thread_cpu_seconds() : 0) {}
        ~Timed() {
            if (d.timed) d.device_cpu += eng::thread_cpu_seconds() - t0;
        }
        Timed(const Timed&) = delete;
        Timed& operator=(const Timed&) = delete;
    };
    void draw(eng::Topology t, uint32_t count, uint32_t first) override {
        ++draws, submitted += count;
        Timed timing(*this);
        DeviceGLES::draw(t, count, first);
    }
    void draw_indexed(eng::Topology t, uint32_t count, uint32_t first) override {
        ++draws, submitted += count;
        Timed timing(*this);
        DeviceGLES::draw_indexed(t, count, first);
    }
    void update_buffer(eng::Buffer& b, const void* data, uint64_t size) override {
        Timed timing(*this);
        DeviceGLES::update_buffer(b, data, size);
    }
    void clear_colour(eng::TargetRef target, const float rgba[4]) override {
        Timed timing(*this);
        DeviceGLES::clear_colour(target, rgba);
    }
    void clear_depth(eng::TargetRef target, float depth) override {
        Timed timing(*this);
        DeviceGLES::clear_depth(target, depth);
    }
    void resolve(eng::Texture& destination, eng::Texture& source) override {
        Timed timing(*this);
        DeviceGLES::resolve(destination, source);
    }
    void set_targets(std::span<const eng::TargetRef> colours, eng::TargetRef depth) override {
        count(kTargets, false);
        Timed timing(*this);
        DeviceGLES::set_targets(colours, depth);
    }
    void set_viewport(const eng::Viewport& v) override {
        count(kViewport, v.x == last_viewport.x && v.y == last_viewport.y && v.width == last_viewport.width &&
                             v.height == last_viewport.height);
        last_viewport = v;
        DeviceGLES::set_viewport(v);
    }
    void set_program(eng::Program* p) override {
        count_ptr(kProgram, last_program, p);
        DeviceGLES::set_program(p);
    }
    void set_blend_state(eng::BlendState* s) override {
        count_ptr(kBlend, last_blend, s);
        DeviceGLES::set_blend_state(s);
    }
    void set_raster_state(eng::RasterState* s) override {
        count_ptr(kRaster, last_raster, s);
        DeviceGLES::set_raster_state(s);
    }
    void set_depth_state(eng::DepthState* s) override {
        count_ptr(kDepth, last_depth, s);
        DeviceGLES::set_depth_state(s);
    }
    void set_constants(uint32_t slot, eng::Buffer* b) override {
        count_ptr(kConstants, last_constants[slot & 15], b);
        DeviceGLES::set_constants(slot, b);
    }
    void set_texture(uint32_t slot, eng::Texture* t) override {
        count_ptr(kTexture, last_texture[slot & 15], t);
        DeviceGLES::set_texture(slot, t);
    }
    void set_sampler(uint32_t slot, eng::Sampler* s) override {
        count_ptr(kSampler, last_sampler[slot & 15], s);
        DeviceGLES::set_sampler(slot, s);
    }
    void set_vertex_buffer(eng::Buffer* b, uint32_t stride) override {
        count(kVertices, last_vertices == b && last_stride == stride);
        last_vertices = b, last_stride = stride;
        DeviceGLES::set_vertex_buffer(b, stride);
    }
    void set_index_buffer(eng::Buffer* b) override {
        count_ptr(kIndices, last_indices, b);
        DeviceGLES::set_index_buffer(b);
    }
};

const WeaponDef* first_rifle() {
    for (const WeaponDef& w : weapons())
        if (w.weapon_class == ClassRifle) return &w;
    return nullptr;
}

using testing::crowd_stand;

class MatchScene {
public:
    testing::WorldRig rig;
    CountingGles* device = nullptr;
    GameWorld* w = nullptr;
    FramePipe* pipe = nullptr;
    FrameSettings settings;
    uint64_t frame = 0;
    uint32_t random = 12345;
    double update_cpu = 0, render_cpu = 0;  // of the last frame
    double device_cpu = 0;  // of those, inside the driver-bound device calls (when timed)

    MatchScene() = default;
    MatchScene(const MatchScene&) = delete;
    MatchScene& operator=(const MatchScene&) = delete;
    // The pipe's targets go before the device the rig takes down.
    ~MatchScene() { rig.app.frame_pipe.reset(); }

    bool set_up(int32_t width, int32_t height, bool fidelity) {
        auto gles = std::make_unique<CountingGles>();
        eng::DeviceOptions options;
        options.vsync = 0;
        if (!gles->init(nullptr, width, height, options)) return false;
        eng::test::keep_drivers_loaded();
        device = gles.get();
        rig.gles = std::move(gles);
        rig.app.device = device;
        rig.app.settings.shadows = 2;
        rig.app.frame_pipe = std::make_unique<FramePipe>();
        pipe = rig.app.frame_pipe.get();
        if (!pipe->init(*device)) return false;
        w = &rig.loaded(testing::crowd_load());
        for (int i = 0; i < 10000 && !w->ready; ++i) w->update(1.0f / 60);
        if (!w->ready) return false;
        if (!pipe->corona) pipe->corona = w->renderer.textures.white.texture;
        settings.width = width, settings.height = height;
        settings.fidelity = fidelity;
        settings.settings = fidelity_preset(0);
        settings.settings.lights = true;
        settings.settings.coronas = true;
        // Twenty lamps more before the camera: 24 with the arena's own.
        for (int i = 0; i < 20; ++i) {
            kv1::data::LightShape l;
            l.position = {float(i % 5) * 350 - 700, 400, float(i / 5) * 300 - 900};
            l.direction = {0, -1, 0};
            l.length = 40, l.width = 20;
            l.colour = 0xFFFFC080u;
            w->map->light_shapes.push_back(l);
        }
        // Sprays on the south wall, two rows of 32.
        for (int i = 0; i < 64; ++i) {
            WallSpray s;
            s.point = {float(i % 32) * 110 - 1700, 150 + float(i / 32) * 150, -2000};
            s.normal = {0, 0, 1};
            s.number = sprays()[size_t(i) % sprays().size()].number;
            s.soldier = uint32_t(i % 24) + 1;
            s.time = rig.now;
            w->sprays.push_back(s);
        }
        for (int i = 0; i < 120; ++i) step();  // the lists reach their caps
        return true;
    }

    float next() {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) * (1.0f / 16777216.0f);
    }

    // One frame's events: snapshots, shots, impacts, cases, tracers, smoke and a blast now and then.
    void feed() {
        const double now = rig.now;
        const WeaponDef* rifle = first_rifle();
        const int16_t weapon = rifle ? rifle->number : 0;
        if (frame % 3 == 0) {
            proto::Snapshot snap = testing::crowd_walking(float(frame % 120), uint32_t(frame), weapon);
            snap.seconds_left = 100;
            rig.app.session.match_queue.push_back(proto::encode(snap));
        }
        for (int k = 0; k < 2; ++k) {
            proto::ShotFx shot;
            shot.shooter = uint32_t((frame * 2 + uint64_t(k)) % 23) + 2;
            shot.weapon = weapon;
            shot.origin = crowd_stand(shot.shooter) + eng::Vec3{0, 150, 0};
            shot.end = {next() * 3600 - 1800, 0, next() * 1500 - 500};
            rig.app.session.match_queue.push_back(proto::encode(shot));
        }
        for (int k = 0; k < 8; ++k) {
            const eng::Vec3 dir{0, -1, 0};
            test_access(*w).bullet_impact({next() * 3000 - 1500, 0, next() * 2000 - 1000}, {0, 1, 0}, 0, dir);
        }
        for (int k = 0; k < 2; ++k) {
            const eng::Vec3 at = crowd_stand(uint32_t(frame + uint64_t(k)) % 24 + 1) + eng::Vec3{10, 120, 0};
            test_access(*w).spawn_case(at, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, weapon);
        }
        while (w->tracers.size() < 20)
            w->tracers.push_back(Tracer{{next() * 2000 - 1000, 150, -1500}, {next() * 2000 - 1000, 0, 1500}, now, 0, 0});
        if (w->smokes.size() < 4) {
            if (const WeaponDef* smoke = testing::grenade_of_kind(3))
                test_access(*w).grenade_burst({float(w->smokes.size()) * 700 - 1000, 0, 600}, smoke->number);
        }
        if (frame % 45 == 0) {
            if (const WeaponDef* grenade = testing::grenade_of_kind(1))
                test_access(*w).grenade_burst({next() * 2000 - 1000, 0, next() * 1000}, grenade->number);
        }
    }

    void place_camera() {
        w->camera.eye = {0, 420, -1900};
        w->camera.yaw = 0;
        w->camera.pitch = -12;
        w->camera.setup(float(settings.width) / float(settings.height));
    }

    // The App's frame: update, then begin, render and finish. Returns the main thread's CPU
    // seconds of update and render.
    double step() {
        rig.now += 1.0 / 60;
        feed();
        const double d0 = device->device_cpu;
        const double t0 = eng::thread_cpu_seconds();
        w->update(1.0f / 60);
        place_camera();
        const double t1 = eng::thread_cpu_seconds();
        const double d1 = device->device_cpu;
        const float clear[4] = {0.02f, 0.02f, 0.018f, 1};
        pipe->begin(settings, clear);
        const double d2 = device->device_cpu;
        const double t2 = eng::thread_cpu_seconds();
        w->render(rig.now);
        const double t3 = eng::thread_cpu_seconds();
        const double d3 = device->device_cpu;
        pipe->finish();
        ++frame;
        update_cpu = t1 - t0, render_cpu = t3 - t2;
        device_cpu = (d1 - d0) + (d3 - d2);
        return update_cpu + render_cpu;
    }
};

void BM_MatchFrameCpu(benchmark::State& state) {
    MatchScene scene;
    if (!scene.set_up(1280, 720, state.range(0) != 0)) return state.SkipWithError("no headless OpenGL ES or world");
    eng::Image picture;
    double total = 0, update = 0, render = 0;
    uint64_t draws = 0, changes = 0, redundant = 0, applied = 0, frames = 0;
    size_t lights = 0;
    for (auto _ : state) {
        scene.device->reset_counts();
        const double cpu = scene.step();
        draws += scene.device->draws, changes += scene.device->changes, redundant += scene.device->redundant;
        applied += scene.device->applied_counts.changes();
        lights = scene.pipe->lights.size();
        scene.device->read_back(picture);  // the card catches up outside the measure
        state.SetIterationTime(cpu);
        total += cpu;
        update += scene.update_cpu, render += scene.render_cpu;
        ++frames;
    }
    const double n = double(std::max<uint64_t>(frames, 1));
    state.counters["frame_%"] = total / n * 60 * 100;
    state.counters["update_ms"] = update / n * 1e3;
    state.counters["render_ms"] = render / n * 1e3;
    state.counters["draws"] = double(draws) / n;
    state.counters["state_changes"] = double(changes) / n;
    state.counters["redundant"] = double(redundant) / n;
    state.counters["applied"] = double(applied) / n;
    state.counters["lights"] = double(lights);
    state.counters["tracers"] = double(scene.w->tracers.size());
    state.counters["sprays"] = double(scene.w->sprays.size());
    state.counters["smokes"] = double(scene.w->smokes.size());
    state.SetLabel(state.range(0) ? "Fidelity on" : "Fidelity off");
}
BENCHMARK(BM_MatchFrameCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);

// Where the frame's CPU goes, Fidelity off and on: inside the device calls that reach the driver against
// the rest (the world's update and renderer, the recording calls), and the state changes by kind
// with how many of them set what was already set.
void BM_MatchFrameSplit(benchmark::State& state) {
    MatchScene scene;
    if (!scene.set_up(1280, 720, state.range(0) != 0)) return state.SkipWithError("no headless OpenGL ES or world");
    eng::Image picture;
    CountingGles& d = *scene.device;
    d.timed = true;
    double total = 0, device = 0, submitted = 0;
    uint64_t frames = 0, by_kind[CountingGles::kKinds] = {}, redundant_by_kind[CountingGles::kKinds] = {};
    using Applied = eng::DeviceGLES::AppliedCounts;
    const std::pair<const char*, uint64_t Applied::*> applied_kinds[] = {
        {"programs", &Applied::programs},   {"blends", &Applied::blends},         {"rasters", &Applied::rasters},
        {"depths", &Applied::depths},       {"draw_masks", &Applied::draw_masks}, {"uniforms", &Applied::uniforms},
        {"textures", &Applied::textures},   {"samplers", &Applied::samplers},     {"layouts", &Applied::layouts},
        {"index_buffers", &Applied::index_buffers}, {"framebuffers", &Applied::framebuffers},
        {"viewports", &Applied::viewports}};
    Applied applied;
    for (auto _ : state) {
        d.reset_counts();
        const double cpu = scene.step();
        d.read_back(picture);
        state.SetIterationTime(cpu);
        total += cpu, device += scene.device_cpu, submitted += double(d.submitted);
        for (int k = 0; k < CountingGles::kKinds; ++k) by_kind[k] += d.by_kind[k], redundant_by_kind[k] += d.redundant_by_kind[k];
        for (const auto& [name, member] : applied_kinds) applied.*member += d.applied_counts.*member;
        ++frames;
    }
    const double n = double(std::max<uint64_t>(frames, 1));
    state.counters["frame_%"] = total / n * 60 * 100;
    state.counters["device_ms"] = device / n * 1e3;
    state.counters["rest_ms"] = (total - device) / n * 1e3;
    state.counters["submitted"] = submitted / n;
    static constexpr const char* kNames[CountingGles::kKinds] = {"targets", "viewport", "program", "blend", "raster", "depth", "constants", "texture", "sampler", "vertices", "indices"};
    for (int k = 0; k < CountingGles::kKinds; ++k) {
        state.counters[std::string(kNames[k])] = double(by_kind[k]) / n;
        state.counters[std::string(kNames[k]) + "_same"] = double(redundant_by_kind[k]) / n;
    }
    state.counters["applied"] = double(applied.changes()) / n;
    for (const auto& [name, member] : applied_kinds)
        state.counters[std::string("applied_") + name] = double(applied.*member) / n;
    state.SetLabel(state.range(0) ? "Fidelity on" : "Fidelity off");
}
BENCHMARK(BM_MatchFrameSplit)->Arg(0)->Arg(1)->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);

// draw_lamps alone in the same scene, Fidelity on: 24 lamps, the soldiers' muzzles and the blasts.
void BM_DrawLamps(benchmark::State& state) {
    MatchScene scene;
    if (!scene.set_up(1280, 720, true)) return state.SkipWithError("no headless OpenGL ES or world");
    GameWorld& w = *scene.w;
    for (auto _ : state) {
        scene.pipe->lights.clear();
        w.renderer.sprites.clear();
        const double t0 = eng::thread_cpu_seconds();
        test_access(w).draw_lamps(scene.rig.now);
        state.SetIterationTime(eng::thread_cpu_seconds() - t0);
    }
    state.counters["lights"] = double(scene.pipe->lights.size());
    state.counters["in_sight"] = double(w.lamps_in_sight);
    state.counters["coronas"] = double(w.coronas_drawn);
}
BENCHMARK(BM_DrawLamps)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MatchFrameLlvmpipe(benchmark::State& state) {
    MatchScene scene;
    if (!scene.set_up(320, 180, state.range(0) != 0)) return state.SkipWithError("no headless OpenGL ES or world");
    eng::Image picture;
    for (auto _ : state) {
        scene.step();
        scene.device->read_back(picture);
    }
    state.SetLabel(state.range(0) ? "Fidelity on" : "Fidelity off");
}
BENCHMARK(BM_MatchFrameLlvmpipe)->Arg(0)->Arg(1)->UseRealTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lkv
