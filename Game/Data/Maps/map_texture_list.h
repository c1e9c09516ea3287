#pragma once
// The ".msf" texture list of a map: after "[Mapping Source Count]" and a colon, a count, then
// one picture name per non-empty line, optionally followed by a number.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Game/Data/Archives/basics.h"

namespace kv1::data {

struct TextureListEntry {
    std::string name;  // up to and including the extension, case kept
    uint32_t number = 0;
    bool has_number = false;
};

constexpr uint32_t texture_list_max_entries = 100000;

ResultOf<std::vector<TextureListEntry>> read_texture_list(std::span<const uint8_t> text);

}  // namespace kv1::data
