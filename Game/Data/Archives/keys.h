#pragma once
// Pure helpers over archive entry keys and the client's texts.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv1::data {

// ASCII A-Z lowered and every "\" turned into "/".
std::string normalize_entry_key(std::string_view text);
// The text after the last "/" (the whole key without one), case unchanged.
std::string entry_file_name(std::string_view key);
// The file name without its last extension. A name whose only "." is its first character has
// no extension.
std::string entry_stem(std::string_view key);
// The text before the last "/", empty without one.
std::string entry_folder(std::string_view key);
// The key with the extension of its file name removed (folders keep their dots).
std::string entry_without_extension(std::string_view key);
// "x/<pack>/" for a key inside a content pack's folder, else "".
std::string pack_prefix(std::string_view key);
// "kv_m_desert_camp.map" -> "Desert Camp".
std::string map_display_name(std::string_view key);
// Impact material names 0..12; "Default" above.
const char* material_name(int material);

// UTF-8 from the client's text files: pure ASCII unchanged, else code page 949; bytes that are
// not valid CP949 turn every non-ASCII byte pair into "?".
std::string decode_text(std::span<const uint8_t> bytes);
std::string decode_text(std::string_view bytes);

}  // namespace kv1::data
