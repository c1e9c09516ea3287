// fuzz_point_file: a carried weapon from arbitrary bytes: the point file that places it in the
// hand and the weapon model itself, through the skeleton and the pieces, and what a built weapon
// promises. Input: a little-endian u16 n, then n bytes of point file, then the weapon file (n is
// cut to what is there).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Data/Models/carried.h"
#include "Game/Data/Models/model_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t n = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    auto points = kv::read_model_file({data, n});
    auto weapon = kv::read_model_file({data + n, size - n});
    if (!points || !weapon) return 0;

    static const kv1::data::ClientFolder no_folder;  // textures are looked up and not found
    std::string error;
    auto carried = kv::build_carried_from_files(no_folder, "fuzz", std::move(*weapon), *points, &error);
    if (!carried) {
        if (error.rfind("fuzz: ", 0) != 0) __builtin_trap();
        return 0;
    }
    const kv::Model& m = carried->model;
    const size_t bones = m.bones.size();
    if (bones == 0 || bones > 256 || m.pieces.empty()) __builtin_trap();
    for (size_t i = 0; i < bones; ++i) {
        if (m.bones[i].parent >= int32_t(i)) __builtin_trap();  // parents first
    }
    for (const kv::ModelPiece& piece : m.pieces) {
        if (piece.texture < 0 || size_t(piece.texture) >= m.textures.size()) __builtin_trap();
        if (piece.indices.size() % 3) __builtin_trap();
        for (uint32_t i : piece.indices) {
            if (i >= piece.vertices.size()) __builtin_trap();
        }
        for (const kv::SkinVertex& v : piece.vertices) {
            for (int k = 0; k < 4; ++k) {
                if (v.weights[k] && v.bones[k] >= bones) __builtin_trap();
            }
        }
    }
    for (const kv::AttachPoint& p : m.points) {
        if (p.bone < 0 || size_t(p.bone) >= bones) __builtin_trap();
    }
    return 0;
}
