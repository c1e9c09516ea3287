#pragma once
// Prop mesh blocks (".val", "_c.val"): one mesh, a texture-cycling table and, in the open
// layout, vertex-animation frames. The header layout is found by making the file's length add
// up; triangles with absurdly distant corners are dropped.
#include <cstdint>
#include <span>
#include <vector>

#include "Engine/Core/vec3.h"

namespace kv1::data {

struct MeshVertex {
    eng::Vec3 position;
    eng::Vec3 normal;
    float uv[2] = {0, 0};
};

struct MeshFrame {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

struct MeshBlock {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // kept triangles
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t texture_frames = 1;
    float texture_frame_time = 0;
    std::vector<MeshFrame> frames;  // animation frames after the base mesh
    float frame_time = 0;
    bool valid = false;
};

constexpr size_t mesh_block_min_bytes = 332;
constexpr uint32_t mesh_block_max_vertices = 65536;
constexpr uint32_t mesh_block_max_indices = 3000000;
constexpr size_t mesh_block_vertex_bytes = 36;

// `valid` false when the bytes are not a usable mesh block.
MeshBlock read_mesh_block(std::span<const uint8_t> bytes);

}  // namespace kv1::data
