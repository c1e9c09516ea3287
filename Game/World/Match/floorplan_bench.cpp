// The radar's floorplan of a map of about 200,000 collision triangles (rolling ground 100 m
// across with walls standing on it) against building the same map's collision tree, in the same
// run: the floorplan is made right after the tree on the load thread, so it should cost no more
// than twice the tree ("ratio").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Game/World/Match/floorplan.h"

namespace lkv {
namespace {

struct Map {
    std::vector<eng::Vec3> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> kinds;
};

Map rolling_map() {
    Map m;
    constexpr int kCells = 310;
    constexpr float kSide = 10000, kStep = kSide / kCells;
    auto height = [](float x, float z) { return 300 * std::sin(x / 900) * std::cos(z / 1300); };
    for (int r = 0; r <= kCells; ++r)
        for (int c = 0; c <= kCells; ++c) {
            const float x = float(c) * kStep, z = float(r) * kStep;
            m.vertices.push_back({x, height(x, z), z});
        }
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
            const uint32_t a = uint32_t(r * (kCells + 1) + c), b = a + 1, d = a + kCells + 1, e = d + 1;
            m.indices.insert(m.indices.end(), {a, d, e, a, e, b});
        }
    // Walls: short upright quads in rows across the ground.
    for (int w = 0; w < 3000; ++w) {
        const float x = float(w % 60) * 160 + 40, z = float(w / 60) * 195 + 60;
        const float y = height(x, z);
        const uint32_t base = uint32_t(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {{x, y, z}, {x, y + 250, z}, {x + 120, y + 250, z}, {x + 120, y, z}});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    m.kinds.assign(m.indices.size() / 3, 0);
    return m;
}

void BM_FloorplanAgainstCollisionTree(benchmark::State& state) {
    const Map map = rolling_map();
    double plan_s = 0, tree_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        eng::Bvh tree;
        tree.build(map.vertices, map.indices, map.kinds);
        const auto t1 = std::chrono::steady_clock::now();
        const Floorplan plan = make_floorplan(map.vertices, map.indices);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plan.picture.pixels.data());
        tree_s += std::chrono::duration<double>(t1 - t0).count();
        plan_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = double(state.iterations());
    state.counters["triangles"] = double(map.indices.size() / 3);
    state.counters["floorplan_ms"] = plan_s / n * 1e3;
    state.counters["tree_ms"] = tree_s / n * 1e3;
    state.counters["ratio"] = plan_s / tree_s;
}
BENCHMARK(BM_FloorplanAgainstCollisionTree)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lkv
