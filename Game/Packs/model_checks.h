#pragma once
// Whether the game can use what a set of packs adds, found out the way the game itself loads it:
// each pack gun is built as a first-person view model, each character is built, measured and
// tried with every clip the soldier animation plays, and each map is looked for among its
// pack's files with its world script. Runs once the set's packs are laid out and mounted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Rules/pack_registry.h"

namespace lkv::pack {

// What building one character model finds out.
struct CharacterModelInfo {
    uint32_t bones = 0;
    float height = 0;  // cm, along Y
    float width = 0;   // cm, the larger of the X and Z extents
    std::vector<std::string> clips;  // the soldier clips it can play, in the order looked for
};

// The nine clips every soldier plays, in the order they are looked for.
const std::vector<std::string>& soldier_clips();

// Builds the character model of that name (any ASCII case) and measures it. False with one
// message when it cannot be found, built or measured; the bounds are the caller's to apply.
bool check_character_model(const kv1::data::ClientFolder& folder, std::string_view model, CharacterModelInfo& out,
                           std::string* error);

// The guns, characters and maps of the set, in that order; false with the first refusal's
// message (the weapon's or force's code, or the map's id, in front). Changes nothing.
bool check_models(const kv1::data::ClientFolder& folder, const Registry::Set& set, std::string* error);

}  // namespace lkv::pack
