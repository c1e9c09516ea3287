#pragma once
// Soldier posing, inside the match world: the bone twist the legs and spine turn with, and the
// names the upper-body clips are chosen by.
#include <cstdint>
#include <vector>

#include "Game/Data/Models/model.h"
#include "Game/Rules/soldier_clips.h"

namespace lkv {

struct WeaponDef;

// Turns one bone about its own origin in model space, yaw (degrees) about the up axis, then
// pitch (degrees) about the model's Z axis, and writes the bone's new local transform into
// `pose`. `model_pose` is scratch: it is left holding the model-space transforms of the bone and
// its ancestors before the turn. A negative or out-of-range bone is left alone.
void twist_bone(const kv::Model& model, std::vector<kv::Mat4>& pose, std::vector<kv::Mat4>& model_pose,
                int32_t bone, float yaw, float pitch);

// The two characters of the upper-body clips of the weapon in hand: "01" for melee, else by
// grip; "05" for any other grip and for a soldier without a weapon record.
const char* grip_code(const WeaponDef* weapon);

// The melee weapon's row of take and swing names, by its model (or its code when the model text
// is empty); null for a weapon outside the table.
const MeleeClips* melee_clips(const WeaponDef& weapon);

}  // namespace lkv
