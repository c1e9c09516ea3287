#pragma once
// The rules on a pack file's contents: only the kinds of file its library holds, pictures whose
// headers match their names within a size, sounds of bounded length.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lkv::pack {

inline constexpr uint32_t kMaxSoundBytes = 8388608;

// One file of a pack: its library number (0 area .. 6 menu), key, and where its bytes lie in the
// whole pack's bytes. False with the first broken rule's message in error (when given).
bool check_file_contents(uint8_t library, std::string_view key, uint64_t offset, uint32_t size,
                         std::span<const uint8_t> pack_bytes, std::string* error, uint32_t max_side);

// The width and height a picture's header states for its extension; false when the header is
// missing or wrong, or a side is 0.
bool picture_size(std::string_view extension, std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);

}  // namespace lkv::pack
