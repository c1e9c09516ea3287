#pragma once
// Weapons the undead and the cannons fight with, looked up by what they are, not by number: each
// is found once, on first use, and kept for the life of the process. 0xFFFF when none fits.
#include <cstdint>

namespace lkvs {

// The undead's claws and every power's damage: "m9" when it is a melee weapon, else the first
// issued (price 0) built-in melee weapon, else the first built-in melee weapon.
uint16_t default_melee_weapon();
// Black Fog's cloud: the first built-in smoke grenade.
uint16_t smoke_weapon();
// A cannon ball's burst: "m67", else the first built-in fragmentation grenade.
uint16_t frag_weapon();

}  // namespace lkvs
