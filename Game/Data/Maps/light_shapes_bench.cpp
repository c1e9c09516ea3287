// The light-shape pass over one big translucent prop: 65,535 vertices, most of them corners of
// separate small triangles, so that nearly every corner starts a hub of its own.
//   cmake -DLKV_BENCH=ON ... && cmake --build build --target bench_game_maps
#include <benchmark/benchmark.h>

#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Maps/object_mesh_block.h"
#include "Tools/fixtures/map_writer.h"

namespace {

using namespace kv1::data;

void BM_LightShapesLargeProp(benchmark::State& state) {
    fixtures::MeshBlockSpec big = fixtures::cones_and_litter(300, 30000, 7);
    ObjectDef pack;
    pack.name = "pack";
    pack.render = read_mesh_block(fixtures::write_mesh_block(big));
    pack.texture.key = "pack.png";
    pack.no_depth_write = true;
    const Transform place = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ClientFolder none;
    uint64_t comparisons = 0;
    for (auto _ : state) {
        Map map;
        MapLoader loader(none, map, map_part_drawn);
        BatchMap batches;
        loader.place_object(pack, place, batches);
        comparisons = loader.light_shape_work().hub_comparisons;
        benchmark::DoNotOptimize(map.light_shapes.data());
    }
    state.counters["vertices"] = double(big.vertices.size());
    state.counters["hub_comparisons"] = double(comparisons);
}
BENCHMARK(BM_LightShapesLargeProp)->Unit(benchmark::kMillisecond);

}  // namespace
