// The collision tree against Embree, single-threaded, on the same triangles and the same rays:
// a soup of 1,000,000 random triangles and the synthetic map's collision and drawn geometry.
// Prints a table of build times, rays per second and the ratios after the benchmark runs.
// Built only where Embree is installed:
//   cmake --build build --target bench_bvh && build/Game/Data/bench_bvh
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map_loader.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using eng::Vec3;
using Clock = std::chrono::steady_clock;

// The two engines get the same geometry and query lists from here. Endpoints with the same
// position in ray_from and ray_to, or sweep_from and sweep_to, form one query. Three consecutive
// indices make one triangle.
struct Scene {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::vector<Vec3> ray_from, ray_to;
    std::vector<Vec3> sweep_from, sweep_to;
};

// Results of one scene, overwritten on each benchmark pass, so after repeated passes the last
// one's numbers remain.
struct Figures {
    double our_build_ms = 0, embree_build_ms = 0;
    double our_rays = 0, embree_rays = 0;  // per second
    double our_sweeps = 0;                 // per second
    size_t triangles = 0;
    uint64_t our_hits = 0, embree_hits = 0;
};
// Keyed by scene name: run_scene fills an entry and print_table reads it once the benchmarks have
// finished. Two scenes with equal names would share a row.
std::map<std::string, Figures> g_figures;

// Appends queries inside the box lo..hi. Rays join two independent points, so many cross a large
// part of the scene. Sweeps are short moves, up to 300 units along x and z and 90 along y (300 *
// 0.3), and may end outside the box. The fixed seed and the order of draws decide the queries, so
// reordering calls to gen changes the workload.
void make_queries(Scene& s, const Vec3& lo, const Vec3& hi, size_t rays, size_t sweeps, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> ux(lo.x, hi.x), uy(lo.y, hi.y), uz(lo.z, hi.z), step(-300, 300);
    auto point = [&] { return Vec3{ux(gen), uy(gen), uz(gen)}; };
    for (size_t i = 0; i < rays; ++i) {
        s.ray_from.push_back(point());
        s.ray_to.push_back(point());
    }
    for (size_t i = 0; i < sweeps; ++i) {
        Vec3 a = point();
        s.sweep_from.push_back(a);
        s.sweep_to.push_back(a + Vec3{step(gen), step(gen) * 0.3f, step(gen)});
    }
}

// Scatters small triangles through a cube of side 10,000, each corner at most 25 units from its
// centre on each axis. No vertices are shared, so triangle i owns vertices 3i to 3i + 2; triangle
// 2 uses 6, 7 and 8.
Scene random_soup() {
    Scene s;
    s.name = "soup 1M";
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<float> pos(0, 10000), off(-25, 25);
    const size_t n = 1000000;
    s.vertices.reserve(3 * n);
    for (size_t i = 0; i < n; ++i) {
        Vec3 c{pos(gen), pos(gen), pos(gen)};
        for (int k = 0; k < 3; ++k) s.vertices.push_back(c + Vec3{off(gen), off(gen), off(gen)});
        s.indices.insert(s.indices.end(), {uint32_t(3 * i), uint32_t(3 * i + 1), uint32_t(3 * i + 2)});
    }
    make_queries(s, {0, 0, 0}, {10000, 10000, 10000}, 1000000, 100000, 7);
    return s;
}

// Writes the fixture client folder to a temporary directory, loads its map through the normal
// loader and turns it into two scenes. A failure prints to stderr and returns an empty list, which
// leaves main with the soup alone.
std::vector<Scene> map_scenes() {
    std::vector<Scene> out;
    kv1::data::fixtures::TempFolder dir("bvhbench");
    auto builder = kv1::data::fixtures::standard_client_folder();  // maps included
    std::string error;
    kv1::data::ClientFolder folder;
    if (!builder.write(dir.path(), &error) || !folder.set_folder(dir.path())) {
        std::fprintf(stderr, "bench: cannot write the synthetic folder: %s\n", error.c_str());
        return out;
    }
    auto map = kv1::data::load_map(folder, kv1::data::fixtures::standard_map_id(), 7, &error);
    if (!map) {
        std::fprintf(stderr, "bench: the synthetic map does not load: %s\n", error.c_str());
        return out;
    }
    Scene collision;
    collision.name = "map collision";
    collision.vertices = map->collision_vertices;
    collision.indices = map->collision_indices;
    Scene drawn;
    drawn.name = "map drawn";
    for (const auto& v : map->vertices) drawn.vertices.push_back(v.position);
    drawn.indices = map->indices;
    for (Scene* s : {&collision, &drawn}) {
        // Starts inverted so that the first vertex sets both corners; the resulting box keeps the
        // ray endpoints within the extent of the mesh.
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const Vec3& v : s->vertices) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        make_queries(*s, lo, hi, 1000000, 100000, 11);
        out.push_back(std::move(*s));
    }
    return out;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Times both engines on one scene inside a single benchmark pass. Each phase has its own clock
// reading, because the time the benchmark library reports covers the whole pass, including setup.
// Hit counts are kept beside the rates so that a speed difference can be checked against the work
// actually found.
void run_scene(benchmark::State& state, const Scene& s) {
    Figures& f = g_figures[s.name];
    f.triangles = s.indices.size() / 3;
    for (auto _ : state) {
        // Ours.
        eng::Bvh tree;
        auto t0 = Clock::now();
        tree.build(s.vertices, s.indices, {});
        f.our_build_ms = ms_since(t0);
        eng::Bvh::Hit hit;
        uint64_t hits = 0;
        t0 = Clock::now();
        // A triangle number of zero or more counts as a hit, so the comparison adds 0 or 1 per
        // ray.
        for (size_t i = 0; i < s.ray_from.size(); ++i) hits += tree.ray_cast(hit, s.ray_from[i], s.ray_to[i]).triangle >= 0;
        f.our_rays = double(s.ray_from.size()) / (ms_since(t0) / 1000);
        f.our_hits = hits;
        uint64_t blocked = 0;
        // Half extents: the swept box measures 32 by 72 by 32.
        const Vec3 half{16, 36, 16};
        t0 = Clock::now();
        for (size_t i = 0; i < s.sweep_from.size(); ++i)
            blocked += tree.sweep_box(hit, s.sweep_from[i], s.sweep_to[i], half).triangle >= 0;
        f.our_sweeps = double(s.sweep_from.size()) / (ms_since(t0) / 1000);
        // The sweep count is not reported anywhere, so this keeps the optimizer from treating the
        // loop's result as unused.
        benchmark::DoNotOptimize(blocked);

        // Embree, one thread.
        RTCDevice device = rtcNewDevice("threads=1");
        // The clock starts after the device exists, so Embree's build time covers scene creation,
        // copying the buffers and the commits, but not device startup.
        t0 = Clock::now();
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), s.vertices.size()));
        for (size_t i = 0; i < s.vertices.size(); ++i) {
            vb[3 * i] = s.vertices[i].x, vb[3 * i + 1] = s.vertices[i].y, vb[3 * i + 2] = s.vertices[i].z;
        }
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), s.indices.size() / 3));
        for (size_t i = 0; i < s.indices.size(); ++i) ib[i] = s.indices[i];
        rtcCommitGeometry(geom);
        rtcAttachGeometry(scene, geom);
        // The scene holds its own reference after the attach, so dropping this one leaves the
        // geometry alive until the scene is released.
        rtcReleaseGeometry(geom);
        rtcCommitScene(scene);
        f.embree_build_ms = ms_since(t0);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        hits = 0;
        t0 = Clock::now();
        for (size_t i = 0; i < s.ray_from.size(); ++i) {
            RTCRayHit rh{};
            // The direction is the full, unnormalized step from start to end, which makes the
            // range 0..1 cover exactly the segment. From x = 0 to x = 10, a triangle at x = 4 is
            // met at t = 0.4, and one at x = 12 would need t = 1.2 and is missed.
            const Vec3 &a = s.ray_from[i], d = s.ray_to[i] - s.ray_from[i];
            rh.ray.org_x = a.x, rh.ray.org_y = a.y, rh.ray.org_z = a.z;
            rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
            rh.ray.tnear = 0;
            rh.ray.tfar = 1;
            rh.ray.mask = ~0u;
            // Embree leaves this field alone on a miss, so it must hold the invalid id before the
            // call for the test below to work.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        f.embree_rays = double(s.ray_from.size()) / (ms_since(t0) / 1000);
        f.embree_hits = hits;
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    state.counters["our_build_ms"] = f.our_build_ms;
    state.counters["embree_build_ms"] = f.embree_build_ms;
    state.counters["our_rays_per_s"] = f.our_rays;
    state.counters["embree_rays_per_s"] = f.embree_rays;
    state.counters["our_sweeps_per_s"] = f.our_sweeps;
}

// Both ratios put Embree's advantage above 1. Builds of 200 ms against 100 ms give 2.00, and 2
// million rays per second against Embree's 4 million also give 2.00. Rows come out in name order,
// and scenes excluded by a benchmark filter have no row.
void print_table() {
    std::printf("\n%-14s %10s | %11s %11s %6s | %12s %12s %6s | %12s | %s\n", "scene", "triangles", "build ms",
                "embree ms", "ratio", "rays/s", "embree rays/s", "ratio", "sweeps/s", "hits (ours / embree)");
    for (const auto& [name, f] : g_figures) {
        std::printf("%-14s %10zu | %11.1f %11.1f %6.2f | %12.0f %12.0f %6.2f | %12.0f | %llu / %llu\n", name.c_str(),
                    f.triangles, f.our_build_ms, f.embree_build_ms, f.our_build_ms / f.embree_build_ms, f.our_rays,
                    f.embree_rays, f.embree_rays / f.our_rays, f.our_sweeps, (unsigned long long)f.our_hits,
                    (unsigned long long)f.embree_hits);
    }
    std::printf("(build ratio: ours / Embree's time; ray ratio: Embree's rate / ours)\n");
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<Scene> scenes;
    scenes.push_back(random_soup());
    for (Scene& s : map_scenes()) scenes.push_back(std::move(s));
    // Registration waits until the vector is complete because each lambda keeps a reference to its
    // scene; a later push_back could reallocate and leave those references dangling.
    for (const Scene& s : scenes) {
        benchmark::RegisterBenchmark(("BvhVsEmbree/" + s.name).c_str(), [&s](benchmark::State& st) { run_scene(st, s); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so anything left over ends the program
    // before the long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
