/*
 * Turns the bytes of a prop mesh block into checked vertices, triangles and animation frames. It
 * first looks for a texture table whose counts account for the file's exact length, and failing
 * that takes the open layout, where the mesh only has to fit and frames may follow. Damage to the
 * base mesh refuses the whole block, while a damaged frame only ends the frame list.
 */
#include "Game/Data/Maps/object_mesh_block.h"

#include <cmath>

#include "Engine/Core/bytes.h"

namespace kv1::data {

namespace {

// The layout is found by probing fields at fixed offsets, so reads go by offset.
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
    eng::ByteReader in(b);
    in.position = at;
    return in.read<uint32_t>();
}

// The vertex limit of 65,536 is what a 16-bit index can reach.
bool counts_usable(uint32_t v, uint32_t n) {
    return v >= 1 && v <= mesh_block_max_vertices && n >= 1 && n <= mesh_block_max_indices && n % 3 == 0;
}


bool within_reach(const eng::Vec3& v) {
    return std::fabs(v.x) <= 1e6f && std::fabs(v.y) <= 1e6f && std::fabs(v.z) <= 1e6f;
}

// One vertex: position, normal, a colour (read on its own), uv.
MeshVertex read_vertex(eng::ByteReader& in) {
    // Takes 12 + 12 + 4 + 8 = 36 bytes, the vertex size used in the length sums.
    MeshVertex v;
    v.position = in.vec3();
    v.normal = in.vec3();
    in.skip(4);
    in.read_into(std::span(v.uv));
    return v;
}

}  // namespace

MeshBlock read_mesh_block(std::span<const uint8_t> bytes) {
    MeshBlock block;
    const size_t length = bytes.size();
    if (length < mesh_block_min_bytes) return block;

    // The exact layout: a texture table 0, 1, ..., k whose counts make the length add up.
    int k = -1;
    uint32_t v = 0, n = 0;
    for (int t = 0; t < 64; ++t) {
        size_t table = 300 + 4 * size_t(t);
        // The length test comes first, as it keeps this read and the two count reads below inside
        // the bytes.
        if (332 + 4 * size_t(t) > length || u32_at(bytes, table) != uint32_t(t)) break;
        uint32_t tv = u32_at(bytes, 320 + 4 * size_t(t)), tn = u32_at(bytes, 324 + 4 * size_t(t));
        // With t = 2, 3 vertices and 3 indices the length must be 340 + 108 + 6 = 454.
        if (counts_usable(tv, tn) && length == 332 + 4 * uint64_t(t) + 36 * uint64_t(tv) + 2 * uint64_t(tn)) {
            k = t;
            v = tv;
            n = tn;
            break;
        }
    }
    bool exact = k >= 0;
    if (exact) {
        block.texture_frames = uint32_t(k) + 1;
        if (block.texture_frames >= 2) {
            uint32_t ms = u32_at(bytes, 296);
            block.texture_frame_time = float(ms >= 10 && ms <= 60000 ? ms : 500) / 1000.0f;
        }
    } else {
        k = 0;
        v = u32_at(bytes, 320);
        n = u32_at(bytes, 324);
        if (!counts_usable(v, n) || 332 + 36 * uint64_t(v) + 2 * uint64_t(n) > length) return block;
    }

    eng::ByteReader in(bytes);
    in.position = 328 + 4 * size_t(k);
    const size_t first_vertex = size_t(in.position);
    block.vertices.resize(v);
    for (uint32_t i = 0; i < v; ++i) {
        MeshVertex& mv = block.vertices[i];
        mv = read_vertex(in);
        if (!eng::finite(mv.position)) return MeshBlock{};
        // A bad uv is zeroed as a pair, whereas a bad position refuses the block.
        if (!std::isfinite(mv.uv[0]) || !std::isfinite(mv.uv[1])) mv.uv[0] = mv.uv[1] = 0;
        if (i == 0) {
            uint32_t colour = u32_at(bytes, first_vertex + 24);
            block.colour = colour == 0xCDCDCDCDu ? 0xFFFFFFFFu : colour;
        }
    }
    std::vector<uint16_t> indices(n);
    in.read_into(std::span(indices));
    for (uint16_t i : indices) {
        // Checked for all indices before any is used as a subscript below.
        if (i >= v) return MeshBlock{};
    }
    block.indices.reserve(n);
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (!within_reach(block.vertices[indices[t]].position) || !within_reach(block.vertices[indices[t + 1]].position) ||
            !within_reach(block.vertices[indices[t + 2]].position))
            continue;
        // Vertices of dropped triangles stay, so the kept indices need no renumbering.
        block.indices.insert(block.indices.end(), {indices[t], indices[t + 1], indices[t + 2]});
    }
    if (block.indices.empty()) return MeshBlock{};

    if (!exact) {
        in.skip(4);  // the base mesh's trailing bytes
        uint32_t frames = u32_at(bytes, 8);
        // The stored count includes the base mesh: 3 allows two more frames.
        while (frames >= 2 && frames <= 256 && block.frames.size() < frames - 1 && in.left() >= 8) {
            const uint32_t m = in.read<uint32_t>(), c = in.read<uint32_t>();
            if (m < 1 || m > mesh_block_max_vertices || c < 1 || c % 3 != 0) break;
            // Checked before the resizes, so a wild count cannot cause a huge allocation.
            if (36 * uint64_t(m) + 2 * uint64_t(c) + 4 > in.left()) break;
            MeshFrame frame;
            frame.vertices.resize(m);
            bool good = true;
            for (MeshVertex& fv : frame.vertices) {
                fv = read_vertex(in);
                good = good && eng::finite(fv.position);
            }
            frame.indices.resize(c);
            in.read_into(std::span(frame.indices));
            for (uint16_t i : frame.indices) good = good && i < m;
            // Frames already read are kept.
            if (!good) break;
            block.frames.push_back(std::move(frame));
            in.skip(4);
        }
        if (!block.frames.empty()) {
            uint32_t ms = u32_at(bytes, 16);
            block.frame_time = float(ms >= 10 && ms <= 5000 ? ms : 33) / 1000.0f;
        }
    }
    // Set last, so every earlier return yields an invalid block.
    block.valid = true;
    return block;
}

}  // namespace kv1::data
