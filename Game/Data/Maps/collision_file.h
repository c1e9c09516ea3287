#pragma once
// The "_c.cft" collision file of a map: named, invisible triangle meshes.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

struct CollisionObject {
    std::string name;
    std::array<uint8_t, 4> tag{};
    std::array<uint8_t, 8> extra{};
    uint64_t vertex_offset = 0;  // file offset of the first point
    std::vector<eng::Vec3> points;
    std::vector<uint16_t> indices;
    std::vector<eng::Vec3> face_normals;
};

struct CollisionFile {
    uint32_t format = 0;
    std::vector<CollisionObject> objects;
    uint64_t end_offset = 0;
    uint64_t file_size = 0;
};

constexpr uint32_t collision_format = 6;
constexpr uint32_t collision_max_objects = 10000;

ResultOf<CollisionFile> read_map_collision(std::span<const uint8_t> bytes);

}  // namespace kv1::data
