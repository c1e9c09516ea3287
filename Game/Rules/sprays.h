#pragma once
// Sprays players put on walls, and the boxes they win.
#include <cstdint>
#include <span>
#include <string_view>

namespace lkv {

struct SprayInfo {
    uint16_t number;      // 1..16
    const char* code;
    const char* name;
    const char* picture;  // effect library
    const char* icon;     // lobby library; may be empty
};
constexpr uint16_t kSprayCount = 16;
std::span<const SprayInfo> sprays();
const SprayInfo* spray_by_number(uint16_t number);  // 1..16, else null

struct BoxInfo {
    const char* id;       // "duffle_a"
    const char* name;
    const char* icon;     // lobby library
    const char* description;
};
constexpr uint8_t kBoxCount = 10;
const BoxInfo& box_info(uint8_t index);  // above 9 gives row 0
int box_index(std::string_view id);      // -1 for any other text
constexpr uint8_t kNoBox = 255;

}  // namespace lkv
