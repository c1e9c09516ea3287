#pragma once
// The rules on a pack file's key: it stays inside the pack's own folder and names one entry only.
#include <string>
#include <string_view>

namespace lkv::pack {

// False with the first broken rule's message in error (when given).
bool check_key(std::string_view key, std::string_view pack_id, std::string* error = nullptr);

// Exactly ".dds", ".tga", ".jpg", ".png" or ".bmp" (lower-case only).
bool is_picture_extension(std::string_view text);
// The name has a "." and its part from the last "." is a picture extension.
bool is_picture_name(std::string_view name);

// The part after the last "/"; the whole key when it has none.
std::string_view base_name(std::string_view key);
// From the last "." to the end, the dot included; empty without a ".".
std::string_view extension_of(std::string_view base);

}  // namespace lkv::pack
