// The navigation build of a 100 x 100 m map against the collision tree's build of the same map,
// measured in the same run: the grid is built once per server map on a worker, so its time is
// what a match waits for after the tree. Counters: tree_ms, nav_ms, ratio (nav / tree), nodes,
// links, edge nodes, regions, triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/clock.h"
#include "Game/Rules/body.h"
#include "Game/Server/World/nav_grid.h"

namespace {

using eng::Vec3;

struct Soup {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> kinds;

    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        const uint32_t base = uint32_t(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        kinds.insert(kinds.end(), {0, 0});
    }
    void box(const Vec3& lo, const Vec3& hi) {
        quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z});
        quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});
        quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z});
        quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});
        quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z});
        quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
    }
};

// A 100 x 100 m map: rolling ground of 160 x 160 quads, closing walls, 500 crates and houses of
// several heights, 40 two-storey buildings with a floor slab and a ramp up to it.
Soup hundred_metre_map() {
    Soup s;
    const float size = 10000;
    const int n = 160;
    const float step = size / float(n);
    auto ground = [](float x, float z) { return 60 * std::sin(x * 0.0011f) * std::cos(z * 0.0009f); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float x0 = float(i) * step, x1 = x0 + step, z0 = float(j) * step, z1 = z0 + step;
            s.quad({x0, ground(x0, z0), z0}, {x0, ground(x0, z1), z1}, {x1, ground(x1, z1), z1}, {x1, ground(x1, z0), z0});
        }
    }
    s.box({-50, -100, -50}, {0, 1200, size + 50});
    s.box({size, -100, -50}, {size + 50, 1200, size + 50});
    s.box({0, -100, -50}, {size, 1200, 0});
    s.box({0, -100, size}, {size, 1200, size + 50});
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&](float lo, float hi) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint32_t r = uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32);
        return lo + (hi - lo) * float(r) / 4294967296.0f;
    };
    for (int k = 0; k < 500; ++k) {
        const float x = next(200, size - 400), z = next(200, size - 400);
        const float w = next(60, 400), d = next(60, 400), h = next(40, 500);
        s.box({x, -100, z}, {x + w, h, z + d});
    }
    for (int k = 0; k < 40; ++k) {
        const float x = next(500, size - 1500), z = next(500, size - 1500);
        s.box({x, 300, z}, {x + 800, 320, z + 800});  // the upper floor on pillars
        for (float px : {x, x + 780}) {
            for (float pz : {z, z + 780}) s.box({px, -100, pz}, {px + 20, 300, pz + 20});
        }
        s.quad({x - 700, 0, z}, {x - 700, 0, z + 200}, {x, 320, z + 200}, {x, 320, z});
    }
    return s;
}

void BM_NavigationBuild100m(benchmark::State& state) {
    const Soup soup = hundred_metre_map();
    const lkv::MoveParams params;
    double tree_ms = 0, nav_ms = 0;
    uint64_t nodes = 0, links = 0, triangles = 0, edges = 0, regions = 0;
    for (auto _ : state) {
        const double t0 = eng::clock_seconds();
        eng::Bvh tree;
        tree.build(soup.vertices, soup.indices, soup.kinds);
        const double t1 = eng::clock_seconds();
        lkvs::NavGrid grid;
        grid.build(tree, params, tree.bounds_min(), tree.bounds_max());
        const double t2 = eng::clock_seconds();
        tree_ms += (t1 - t0) * 1000;
        nav_ms += (t2 - t1) * 1000;
        nodes = grid.nodes.size();
        links = grid.links.size();
        triangles = tree.triangles().size();
        edges = 0;
        for (const auto& n : grid.nodes) edges += n.edge;
        regions = grid.regions.size();
        benchmark::DoNotOptimize(grid.nodes.data());
    }
    const double runs = double(state.iterations());
    state.counters["tree_ms"] = tree_ms / runs;
    state.counters["nav_ms"] = nav_ms / runs;
    state.counters["ratio"] = tree_ms > 0 ? nav_ms / tree_ms : 0;
    state.counters["nodes"] = double(nodes);
    state.counters["links"] = double(links);
    state.counters["triangles"] = double(triangles);
    state.counters["edge_nodes"] = double(edges);
    state.counters["regions"] = double(regions);
}
BENCHMARK(BM_NavigationBuild100m)->Unit(benchmark::kMillisecond)->Iterations(3);

// One route query across that map, for the cost a bot's replan adds to a tick; the argument is
// the expansion cap (the grid's own, and none).
void BM_FindPathAcross100m(benchmark::State& state) {
    const Soup soup = hundred_metre_map();
    eng::Bvh tree;
    tree.build(soup.vertices, soup.indices, soup.kinds);
    lkvs::NavGrid grid;
    grid.build(tree, lkv::MoveParams{}, tree.bounds_min(), tree.bounds_max());
    const int32_t from = grid.nearest_node({300, 100, 300}), to = grid.nearest_node({9700, 100, 9700});
    std::vector<int32_t> path;
    bool found = false;
    for (auto _ : state) {
        found = grid.find_path(from, to, path, uint32_t(state.range(0)));
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["found"] = found;
    state.counters["route_nodes"] = double(path.size());
}
BENCHMARK(BM_FindPathAcross100m)->Unit(benchmark::kMicrosecond)->Arg(lkvs::NavGrid::kMaxExpansions)->Arg(0x7FFFFFFF);

}  // namespace
