#pragma once
// Archive-key helpers of the map files: cutting a key to its path or base name, map ids, and
// the "level1" texture folder beside a map.
#include <optional>
#include <string>
#include <string_view>

#include "Game/Data/Archives/asset_library.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

// The key without its extension. The extension starts at the last "." unless a "/" follows that
// "." (a dot in a folder name); a key whose only dot is its first byte gives "".
std::string_view path_without_extension(std::string_view key);
// The key without extension and folders.
std::string_view base_name(std::string_view key);
// folder of the map key + "level1/" + the texture name, looked up loosely in the library.
std::optional<EntryHandle> resolve_texture(const AssetLibrary& library, std::string_view map_key,
                                           std::string_view texture_name);
// "ground/kv_m_desert.map" -> "desert"; "x/MyPack/kv_m_desert.map" -> "x-mypack-desert".
std::string map_id_of_entry(std::string_view path);

}  // namespace kv1::data
