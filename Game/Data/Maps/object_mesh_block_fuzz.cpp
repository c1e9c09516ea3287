// fuzz_object_mesh_block: the prop mesh block reader over arbitrary bytes; a valid block's
// indices stay within their vertices.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Game/Data/Maps/object_mesh_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv1::data::MeshBlock m = kv1::data::read_mesh_block({data, size});
    if (!m.valid) return 0;
    if (m.indices.empty() || m.indices.size() % 3) __builtin_trap();
    for (uint16_t i : m.indices) {
        if (i >= m.vertices.size()) __builtin_trap();
    }
    for (const auto& v : m.vertices) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.uv[0])) __builtin_trap();
    }
    for (const auto& f : m.frames) {
        for (uint16_t i : f.indices) {
            if (i >= f.vertices.size()) __builtin_trap();
        }
    }
    return 0;
}
