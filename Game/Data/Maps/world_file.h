#pragma once
// The ".wld" world file under "world/": placed prop names, sections with placements, lights
// and data blocks, a text and the sky faces. Every part is kept with its file offset.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

struct RawRecord {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

struct DataBlock {
    bool present = true;
    uint32_t count = 0;
    uint64_t offset = 0;  // of the first item
    uint64_t length = 0;  // in bytes
};

// One light record, laid out as a Direct3D 9 light.
struct WorldLight {
    uint64_t offset = 0;
    uint32_t type = 0;  // 1 point, 2 spot, 3 directional
    // diffuse rgba, specular rgba, ambient rgba, position, direction, range, falloff,
    // attenuation 0-2, theta, phi
    std::array<float, 25> values{};

    eng::Vec3 diffuse() const { return {values[0], values[1], values[2]}; }
    eng::Vec3 position() const { return {values[12], values[13], values[14]}; }
    eng::Vec3 direction() const { return {values[15], values[16], values[17]}; }
};

struct WorldSection {
    std::string name;
    uint64_t offset = 0;
    std::vector<RawRecord> placements;   // 128 bytes each
    std::vector<RawRecord> aux_records;  // 116 bytes each
    std::array<DataBlock, 3> blocks;
    uint64_t body_end = 0;
    uint64_t light_offset = 0;
    std::vector<uint8_t> light_block;  // 5,208 bytes
    std::vector<WorldLight> lights;
    std::array<uint8_t, 4> tail_a{};
    std::array<uint8_t, 8> tail_b{};
    std::array<uint8_t, 4> tail_c{};
};

struct WorldFile {
    uint8_t version = 0;
    std::string name;
    std::vector<std::string> object_names;
    std::vector<WorldSection> sections;
    std::vector<std::string> extra_names;
    std::string text;
    uint32_t sky_flag = 0;
    std::vector<std::string> sky;  // six names, or none
};

// A placement record checked: every float finite.
struct Placement {
    uint64_t offset = 0;
    eng::Vec3 origin;
    std::array<uint8_t, 24> reserved{};
    std::array<float, 16> transform{};
    std::array<float, 6> bounds{};
    uint32_t object = 0;  // into WorldFile::object_names
};

constexpr uint8_t world_version = 15;
constexpr uint32_t world_max_names = 100000;
constexpr uint32_t world_max_records = 100000;
constexpr uint32_t world_max_sections = 10000;
constexpr uint32_t world_max_items = 1000000;
constexpr uint32_t world_max_text = 4096;
constexpr uint32_t world_max_lights = 50;
constexpr size_t world_light_block_bytes = 5208;
constexpr size_t world_light_bytes = 104;
constexpr size_t world_placement_bytes = 128;
constexpr size_t world_aux_bytes = 116;
constexpr uint32_t world_block_absent = 0xFFFFFFFFu;

ResultOf<WorldFile> read_wld(std::span<const uint8_t> bytes);
ResultOf<std::vector<std::string>> read_name_list(Reader& reader);
ResultOf<std::vector<RawRecord>> read_fixed_records(Reader& reader, size_t record_size);
ResultOf<std::vector<WorldLight>> read_light_block(std::span<const uint8_t> block, uint64_t offset);
ResultOf<Placement> parse_placement(const RawRecord& record);

}  // namespace kv1::data
