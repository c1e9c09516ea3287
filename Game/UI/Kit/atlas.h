#pragma once
// The interface atlas lists: a text file beside each sheet picture naming the sprites cut from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lkv::ui {

struct AtlasSheet {
    std::string name;         // the list's stem
    std::string list_key;
    std::string picture_key;  // stem + the first picture extension found
    int32_t priority = 0;
};

struct AtlasSprite {
    std::string name;  // as written
    int32_t sheet = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels; right and bottom exclusive
};

// The sprites of one decoded list, in file order (sheet -1): lines of a name and four 32-bit
// integers with a non-empty rectangle; comments, short lines and anything else are skipped.
std::vector<AtlasSprite> parse_atlas_list(std::string_view text);
// Newer sheets first: from the stem's prefix and the number after it (saturated).
int32_t sheet_priority(std::string_view stem);

}  // namespace lkv::ui
