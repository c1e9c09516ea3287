// fuzz_model_file: the model file reader over arbitrary bytes, and what a parsed file promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Data/Models/model_file.h"

namespace {

bool finite(const kv::ModelFile::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

// libFuzzer calls this for each input, and a trap ends the process, which it reports as a crash.
// Refusal is a normal outcome; only a broken promise traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto file = kv::read_model_file({data, size}, &error);
    if (!file) {
        // A refusal must carry a reason, and below, a success must leave the string empty.
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (!error.empty()) __builtin_trap();
    for (const auto& node : file->nodes) {
        if (!finite(node.position) || !finite(node.rotation) || !finite(node.scale)) __builtin_trap();
    }
    uint64_t vertices = 0;
    for (const auto& mesh : file->meshes) {
        uint64_t in_mesh = 0;
        for (const auto& sub : mesh.submeshes) {
            if (sub.indices.size() % 3) __builtin_trap();
            for (uint32_t i : sub.indices) {
                if (i >= sub.vertices.size()) __builtin_trap();
            }
            for (const auto& v : sub.vertices) {
                if (!finite(v.position) || !finite(v.normal)) __builtin_trap();
            }
            in_mesh += sub.vertices.size();
        }
        if (in_mesh != mesh.vertex_count) __builtin_trap();
        // An empty skin means none was read; otherwise there is one list for each vertex.
        if (!mesh.skin.empty() && mesh.skin.size() != mesh.vertex_count) __builtin_trap();
        for (const auto& list : mesh.skin) {
            if (list.empty() || list.size() > 8) __builtin_trap();
            for (const auto& influence : list) {
                // Looser than the reader's own check, which uses the nodes read before the skin;
                // the final count can only be equal or larger.
                if (influence.node >= file->nodes.size() || !std::isfinite(influence.weight)) __builtin_trap();
            }
        }
        // Summed over all meshes, because each has its own payload and together they must still
        // fit the input.
        vertices += in_mesh;
    }
    // Every vertex takes at least 28 bytes of the file.
    if (vertices * 28 > size) __builtin_trap();
    for (const auto& part : file->motion_parts) {
        // Times and values are stored as pairs, so a lone list would mean a track was half
        // applied.
        if (part.position_times.size() != part.positions.size()) __builtin_trap();
        if (part.rotation_times.size() != part.rotations.size()) __builtin_trap();
        for (const auto& q : part.rotations) {
            if (!finite(q)) __builtin_trap();
        }
    }
    return 0;
}
