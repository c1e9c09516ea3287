#pragma once
// The rules on a pack's definitions: names that clash with no base file or other pack's file, and
// weapons, characters, parts and maps within the bounds the game's code carries, backed by files
// the pack holds.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Packs/base_names.h"
#include "Game/Packs/pack.h"

namespace lkv::pack {

// Library and a file name; may be empty (no file-name rules then).
using BaseNameLookup = std::function<BaseNames(Library library, std::string_view name)>;

// False with the first broken rule's message in error (when given). seen keeps the names recorded
// over one set of packs, so that two packs of the set cannot clash.
bool check_definitions(const Pack& pack, const eng::json::Value& definitions, const BaseNameLookup& base_names,
                       std::set<std::string>& seen, std::string* error = nullptr);

// 1 to 40 characters of a-z, 0-9, "_" and "-".
bool valid_name(std::string_view text);
// The member as a float; a missing member, one of another kind or one not finite gives def.
float float_member(const eng::json::Value& object, std::string_view key, float def);
// Some file of the library has a key that begins with folder + "/".
bool has_folder(const Pack& pack, Library library, std::string_view folder);
// Some file of the "force" library has the base name model + ".lma" or model + ".fxa".
bool has_part_model(const Pack& pack, std::string_view model);
// Some file of the "area" library has exactly that key.
bool has_area_file(const Pack& pack, std::string_view key);

}  // namespace lkv::pack
