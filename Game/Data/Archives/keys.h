#pragma once
// Pure helpers over archive entry keys and the client's texts.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv1::data {

// ASCII A-Z lowered and every "\" turned into "/"; runs of "/" stay as written. Archive keys
// themselves go through eng::normalize_key, which also collapses them.
std::string normalize_entry_key(std::string_view text);

// Whether a "." that begins a file name ("a/.x", ".x") starts an extension. The archive helpers
// below treat it as part of the name; the map key helpers cut there, leaving an empty name.
enum class LeadingDot { part_of_name, starts_extension };
// Where the key's extension begins: its last ".", unless a "/" follows it (a dot in a folder
// name) or, with LeadingDot::part_of_name, it begins the file name. key.size() when the key has
// no extension.
size_t extension_start(std::string_view key, LeadingDot leading_dot);

// The text after the last "/" (the whole key without one), case unchanged.
std::string entry_file_name(std::string_view key);
// The file name without its last extension. A name whose only "." is its first character has
// no extension.
std::string entry_stem(std::string_view key);
// The text before the last "/", empty without one.
std::string entry_folder(std::string_view key);
// The key with the extension of its file name removed (folders keep their dots, a leading dot of
// the file name stays).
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
