// fuzz_collision_file: the collision file reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "Game/Data/Maps/collision_file.h"

// A rejected input is a normal outcome. An accepted one must have whole triangles, one normal per
// triangle and indices within its own object's points; otherwise the trap reports a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = kv1::data::read_map_collision({data, size});
    if (!r) return 0;
    for (const auto& o : r.value.objects) {
        if (o.indices.size() % 3 || o.face_normals.size() != o.indices.size() / 3) __builtin_trap();
        for (uint16_t i : o.indices) {
            if (i >= o.points.size()) __builtin_trap();
        }
    }
    return 0;
}
