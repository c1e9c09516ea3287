// fuzz_map_main: the map main file reader over arbitrary bytes; what it accepts must hold its
// promises (indices within their vertices, finite positions, whole triangle lists).
// The map readers' fuzzers (fuzz_map_main, fuzz_world_file, fuzz_collision_file,
// fuzz_placement_file, fuzz_object_mesh_block, fuzz_world_script, fuzz_map_texture_list):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   ninja -C build-fuzz fuzz_map_main && build-fuzz/Game/Data/fuzz_map_main corpus/ -max_total_time=300
// Files written by the fixture library (make_client_folder) make good seeds.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Game/Data/Maps/map_main_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = kv1::data::read_map_main({data, size});
    if (!r) return 0;
    if (r.value.end_offset > size) __builtin_trap();
    for (const auto& mesh : r.value.meshes) {
        for (const auto& v : mesh.vertices) {
            if (!std::isfinite(v.position.x) || !std::isfinite(v.uv2[1])) __builtin_trap();
        }
        for (const auto& g : mesh.groups) {
            if (g.indices.size() % 3 || g.face_normals.size() != g.indices.size() / 3) __builtin_trap();
            for (uint16_t i : g.indices) {
                if (i >= mesh.vertices.size()) __builtin_trap();
            }
        }
    }
    return 0;
}
