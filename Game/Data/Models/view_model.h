#pragma once
// The first-person weapon the player sees: the weapon's "kv_b_" file, hands and gun on one
// skeleton, with the weapon's clips, the places of muzzle flame, spent cases, camera and grip,
// and the muzzle offset of its sound-set file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/model_file.h"
#include "Game/Data/Models/weapon_models.h"

namespace kv {

// Builds one listed weapon; a scale of 0 or less takes weapon_model_scale. Empty on failure,
// with the entry's name and the reason in `error` when given. Runs on any thread; several may
// build at once.
std::optional<Model> build_view_model(const kv1::data::ClientFolder& folder, const WeaponModelEntry& entry,
                                      float scale = 0, std::string* error = nullptr);

// A weapon's files once read, for building without reading the folder again.
struct ViewModelFiles {
    struct Clip {
        std::string name;  // one of WeaponClipNames
        ModelFile file;
        float rate = 1;  // its motion-set rate; 0.01 or less (or not a number) counts as 1
    };
    std::optional<ModelFile> b, hands, gun;  // empty when missing or unreadable
    std::vector<Clip> clips;                 // in the entry's clip order
    std::vector<uint8_t> sound_set;          // the ".kvc" file's bytes, empty when missing
};

// The same from the files once read, at `scale` (above 0). Textures are still looked up in
// `folder`; `entry` gives the name for errors, the folder for textures and the kind for the knife
// rule.
std::optional<Model> build_view_model_from_files(const kv1::data::ClientFolder& folder, const WeaponModelEntry& entry,
                                                 const ViewModelFiles& files, float scale,
                                                 std::string* error = nullptr);

// The muzzle a sound-set (".kvc") file holds: three floats at byte 281 in the weapon file's axes,
// turned into ours and multiplied by `scale`. Empty when the file is too short, a value is not
// finite or beyond 2,000 units, or all three are 0.
std::optional<eng::Vec3> parse_sound_set_muzzle(std::span<const uint8_t> bytes, float scale);

// The view model of a catalog model key: each listed entry of that name (ASCII case ignored) in
// list order until one builds; each failure is logged. Empty when none builds, with the last
// reason (or that no folder has the name) in `error` when given.
std::optional<Model> build_weapon_view_model(const kv1::data::ClientFolder& folder,
                                             std::span<const WeaponModelEntry> entries, std::string_view model,
                                             std::string* error = nullptr);

}  // namespace kv
