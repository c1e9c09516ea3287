#pragma once
// Soldier bodies: one body folder's part files grouped by the place of the body they dress
// (their slot), one file picked per slot (or the one the caller asks for), optional objects
// added, all on one skeleton, with the four places things are attached to.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/model_file.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {

// The working record of one body build.
struct CharacterParts {
    SkeletonBuilder skeleton;                   // the nodes of every file read
    std::map<std::string, ModelFile> files;     // entry key -> part file that could be read
    // slot -> variant -> file in `files`
    std::map<std::string, std::map<std::string, const ModelFile*>> slots;
};

// The name lower-cased, without `prefix` (given lower-cased) when it begins with it.
std::string slot_name(std::string_view name, std::string_view prefix);

// Reads the skeleton and part files of `entry` into `parts` and fills its slots. False when no
// part file reads (with "<name>: no readable pieces" in `error` when given) or none has a slot
// (error untouched).
bool load_character_files(const kv1::data::ClientFolder& folder, const CharacterModelEntry& entry,
                          CharacterParts& parts, std::string* error = nullptr);

// The body of `entry` with one file per slot: a file `wanted` names by its lower-case stem, else
// the slot's `variant`, else its plain file. A wanted name that is an object's stem adds that
// object. Runs under the pack scope of the entry's folder. No animations.
std::optional<Model> build_character(const kv1::data::ClientFolder& folder, const CharacterModelEntry& entry,
                                     std::string_view variant, const std::vector<std::string>& wanted,
                                     std::string* error = nullptr);
std::optional<Model> build_character(const kv1::data::ClientFolder& folder, const CharacterModelEntry& entry,
                                     std::string_view variant, std::string* error = nullptr);

// Where a body carries things: "Bip01 Head", "Bip01 R Hand", "Bip01 L Hand", "Bip01 Spine2",
// each when the skeleton has it.
void add_body_points(const SkeletonBuilder& skeleton, Model& model);

}  // namespace kv
