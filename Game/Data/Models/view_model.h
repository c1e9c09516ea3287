#pragma once
// The first-person weapon the player sees: the weapon's "kv_b_" file, hands and gun on one
// skeleton, with the weapon's clips, the places of muzzle flame, spent cases, camera and grip,
// and the muzzle offset of its sound-set file.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/weapon_models.h"

namespace kv {

// Builds one listed weapon; a scale of 0 or less takes weapon_model_scale. Empty on failure,
// with the entry's name and the reason in `error` when given. Runs on any thread; several may
// build at once.
std::optional<Model> build_view_model(const kv1::data::ClientFolder& folder, const WeaponModelEntry& entry,
                                      float scale = 0, std::string* error = nullptr);

// The view model of a catalog model key: each listed entry of that name (ASCII case ignored) in
// list order until one builds; each failure is logged. Empty when none builds, with the last
// reason (or that no folder has the name) in `error` when given.
std::optional<Model> build_weapon_view_model(const kv1::data::ClientFolder& folder,
                                             std::span<const WeaponModelEntry> entries, std::string_view model,
                                             std::string* error = nullptr);

}  // namespace kv
