// libFuzzer target: arbitrary vertex and index lists into the floorplan builder. The bytes are
// a vertex count (u16), that many vertices (three floats each, any bits: NaN, infinities,
// values near the float limit) and then indices (u32), each folded to a little past the vertex
// list so some point beyond it. Nothing may crash or hit undefined behaviour, and a plan that is
// not empty is 16..512 texels a side with a finite extent.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_floorplan && build-fuzz/Game/World/fuzz_floorplan -max_total_time=300
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/World/Match/floorplan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t at = 2;
    const size_t wanted = size_t(data[0]) | size_t(data[1]) << 8;
    const size_t count = std::min(wanted, (size - at) / 12);
    std::vector<eng::Vec3> vertices(count);
    for (eng::Vec3& v : vertices) {
        std::memcpy(&v.x, data + at, 4);
        std::memcpy(&v.y, data + at + 4, 4);
        std::memcpy(&v.z, data + at + 8, 4);
        at += 12;
    }
    std::vector<uint32_t> indices;
    while (at + 4 <= size) {
        uint32_t raw;
        std::memcpy(&raw, data + at, 4);
        indices.push_back(raw % uint32_t(count + 3));
        at += 4;
    }
    const lkv::Floorplan plan = lkv::make_floorplan(vertices, indices);
    if (plan.empty()) return 0;
    const auto& p = plan.picture;
    const bool sane = p.width >= lkv::Floorplan::kMinSide && p.width <= lkv::Floorplan::kMaxSide &&
                      p.height >= lkv::Floorplan::kMinSide && p.height <= lkv::Floorplan::kMaxSide &&
                      p.pixels.size() == size_t(p.width) * size_t(p.height) * 4 && std::isfinite(plan.extent[0]) &&
                      std::isfinite(plan.extent[1]) && plan.extent[0] > 0 && std::isfinite(plan.texel);
    if (!sane) std::abort();
    return 0;
}
