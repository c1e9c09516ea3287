#pragma once
// The ".map" main file: meshes with their vertices and triangle groups per texture, and named
// shapes. Read whole from memory; every count is checked against its limit and the bytes left
// before anything is allocated.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/basics.h"
#include "Game/Data/Maps/map.h"

namespace kv1::data {

struct MapGroup {
    int32_t texture = -1;  // into the texture list; -1 none
    std::vector<uint16_t> indices;
    std::vector<eng::Vec3> face_normals;
};

struct MapMesh {
    std::string name;
    std::array<uint8_t, 4> tag{};
    std::array<uint8_t, 8> extra{};
    std::array<uint8_t, 4> param{};
    std::vector<std::array<uint8_t, 20>> records;
    std::vector<std::string> texture_names;
    uint64_t vertex_offset = 0;  // file offset of the first vertex
    std::vector<MapVertex> vertices;
    std::vector<MapGroup> groups;
};

struct MapShape {
    std::string name;
    std::vector<eng::Vec3> points;
    std::vector<uint16_t> indices;
    std::array<uint8_t, 4> info_a{};
    std::array<uint8_t, 16> info_b{};
    std::array<uint8_t, 4> info_c{};
};

struct MapMainFile {
    uint32_t format = 0;
    uint32_t version = 0;
    std::vector<MapMesh> meshes;
    std::vector<MapShape> shapes;
    uint64_t end_offset = 0;
    uint64_t file_size = 0;
};

constexpr uint32_t map_format = 6;
constexpr uint32_t map_version = 1;
constexpr uint32_t map_max_meshes = 10000;
constexpr uint32_t map_max_records = 10000;
constexpr uint32_t map_max_texture_names = 10000;
constexpr uint32_t map_max_shapes = 10000;
constexpr uint32_t map_max_points = 1000000;
constexpr uint32_t map_max_indices = 10000000;
constexpr uint32_t map_max_vertices = 1000000;
constexpr uint32_t map_max_groups = 10000;
constexpr uint32_t map_max_triangles = 1000000;
constexpr size_t map_name_bytes = 256;

ResultOf<MapMainFile> read_map_main(std::span<const uint8_t> bytes);
// u32 N (at most 10,000,000, a multiple of 3), then N u16 indices each below vertex_count.
ResultOf<std::vector<uint16_t>> read_u16_triangles(Reader& reader, uint32_t vertex_count);
// count points of three finite floats.
ResultOf<std::vector<eng::Vec3>> read_vec3_list(Reader& reader, uint32_t count);

}  // namespace kv1::data
