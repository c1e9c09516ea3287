#pragma once
// The rules on a pack file's contents: only the kinds of file its library holds, pictures whose
// headers match their names within a size, sounds of bounded length.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Game/Packs/pack.h"

namespace lkv::pack {

inline constexpr uint32_t kMaxSoundBytes = 8388608;

// Every file of the pack, in table order: its kind fits its library, its bytes lie in pack_bytes,
// a picture's header matches its name and no side exceeds max_side, a sound is at most 8 MiB.
// False at the first file that does not, with its message in error (when given).
bool check_contents(const Pack& pack, std::span<const uint8_t> pack_bytes, std::string* error, uint32_t max_side);

// The width and height a picture's header states for its extension; false when the header is
// missing or wrong, or a side is 0.
bool picture_size(std::string_view extension, std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);

}  // namespace lkv::pack
