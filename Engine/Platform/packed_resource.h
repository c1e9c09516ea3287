#pragma once
// Packs ("QWNPACK1") of files carried inside the program, unpacked once into a folder named after
// their content so that an unchanged pack is reused and a changed one never mixes with an old one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct PackEntry {
    std::string name;
    uint64_t size = 0;         // unpacked
    uint64_t stored_size = 0;  // of the body
    uint64_t digest = 0;
    const uint8_t* body = nullptr;  // inside the pack's bytes
};

// No entry may claim more than this when unpacked; such a pack is damaged.
constexpr uint64_t kMaxPackEntrySize = uint64_t(256) << 20;

// Reads the table and places every body. False when the pack is damaged: a bad magic, a field or
// body outside the bytes, an oversized entry, or a name that is not a plain file name.
bool parse_pack(std::span<const uint8_t> pack, std::vector<PackEntry>& entries);
// True for a name that stays inside its folder: not empty, no "/" or "\", not "." or "..", no
// drive colon, no NUL.
bool is_plain_file_name(std::string_view name);
// stem + "-" + the low 32 bits of the content value as 8 lower-case hex digits.
std::string pack_folder_name(std::string_view stem, const std::vector<PackEntry>& entries);

// One pack codec's decompressor, made the first time a candidate folder needs a file written.
class PackDecompressor {
public:
    virtual ~PackDecompressor() = default;
    // Fills out, already sized to the entry's size; false unless the body gives exactly that many
    // bytes.
    virtual bool decompress(std::span<const uint8_t> body, std::span<uint8_t> out) = 0;
};
// Makes a decompressor; null when the codec is not available.
using PackCodec = std::function<std::unique_ptr<PackDecompressor>()>;
PackCodec stored_pack_codec();  // bodies stored as they are
PackCodec zlib_pack_codec();    // bodies as zlib streams

// Unpacks into the first base folder that works and returns the folder, or an empty path.
std::filesystem::path unpack_pack(std::span<const uint8_t> pack, std::string_view resource_name,
                                  std::string_view stem,
                                  const std::vector<std::filesystem::path>& bases,
                                  const PackCodec& codec);

// "runtime" beside the program, then "Quorvane/Quorvane/runtime" in the user's data folder.
std::vector<std::filesystem::path> unpack_bases();

// The pack carried in the program under that resource name; an empty path, silently, when the
// program carries none (Linux builds carry none: Mesa provides EGL and OpenGL ES).
std::filesystem::path unpack_embedded(std::string_view resource_name, std::string_view stem);

}  // namespace eng
