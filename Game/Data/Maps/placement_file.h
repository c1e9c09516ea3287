#pragma once
// The "_obj.env" prop placement file: a count and 640-byte records naming a prop and its
// transform.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

struct EnvPlacement {
    uint64_t offset = 0;
    std::string label;
    std::string object;
    eng::Vec3 a;
    eng::Vec3 b;
    std::array<float, 16> transform{};
};

constexpr uint32_t env_max_records = 100000;
constexpr size_t env_record_bytes = 640;

ResultOf<std::vector<EnvPlacement>> read_obj_env(std::span<const uint8_t> bytes);
// "House_SECTOR" -> "House", "tower_12_Sector" -> "tower"; other names unchanged.
std::string_view strip_sector_suffix(std::string_view name);

}  // namespace kv1::data
