#pragma once
// The menus' pictures of weapons and sprays, through the UI art's named-image cache.
#include <string>
#include <vector>

#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/draw.h"

namespace lkv {

class App;

// The first of the weapon's lobby picture names that the lobby library holds; empty when none.
ui::Image weapon_picture(App& app, const WeaponDef& weapon);
ui::Image spray_icon(App& app, const SprayInfo& spray);
// The sixteen lobby picture names of a weapon, in the order they are looked for.
std::vector<std::string> weapon_picture_names(const WeaponDef& weapon);

}  // namespace lkv
