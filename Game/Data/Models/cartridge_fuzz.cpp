// fuzz_cartridge: the cartridge reader over arbitrary bytes, and what a built cartridge promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Data/Models/cartridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto model = kv::parse_cartridge({data, size}, "cartridge/fuzz", &error);
    if (!model) {
        if (error.rfind("cartridge/fuzz.fpd: ", 0) != 0) __builtin_trap();
        return 0;
    }
    if (!error.empty()) __builtin_trap();
    if (model->bones.size() != 1 || model->pieces.size() != 1 || model->textures.size() != 1) __builtin_trap();
    const kv::ModelPiece& piece = model->pieces[0];
    const uint64_t count = piece.vertices.size();
    if (count == 0 || count % 3 || piece.indices.size() != count) __builtin_trap();
    // Every corner takes 22 bytes after the 259-byte head.
    if (259 + 22 * count > size) __builtin_trap();
    for (uint64_t i = 0; i < count; ++i) {
        if (piece.indices[i] != i) __builtin_trap();
        const kv::SkinVertex& v = piece.vertices[i];
        if (v.weights[0] != 255 || v.bones[0] != 0) __builtin_trap();
        const eng::Vec3& n = v.normal;
        const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
        // Finite corners give a unit normal or none at all.
        const eng::Vec3& p = v.position;
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) < 1e15f &&
            std::fabs(p.y) < 1e15f && std::fabs(p.z) < 1e15f && len2 != 0 && std::fabs(len2 - 1) > 1e-3f) {
            __builtin_trap();
        }
    }
    return 0;
}
