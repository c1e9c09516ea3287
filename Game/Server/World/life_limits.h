#pragma once
// Radio lines and throws fan out to many players and into the recording; like sprays they are
// limited per life: one radio line, and of each throwable no more than its magazine and reserve.
#include <cstdint>

#include "Game/Rules/weapons.h"

namespace lkvs {

struct LifeLimits {
    uint32_t radio_life = UINT32_MAX;
    uint32_t throw_life = UINT32_MAX;
    uint16_t thrown[6] = {};
    // `life` tells lives apart (the player's spawn count). True, and counted, when allowed.
    bool take_radio(uint32_t life);
    bool take_throw(uint32_t life, int slot, const lkv::WeaponDef& weapon);
};

}  // namespace lkvs
