/*
 * Maps a ware's kind and number to its code, returning an empty string when the number is outside
 * that kind's range or no definition is found.
 */
#include "Game/Rules/custom_key.h"

#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"

namespace lkv::pack {

std::string custom_key(uint8_t kind, uint16_t number) {
    switch (kind) {
    case 0: {
        // The number is read as signed 16 bits, so 65534 is -2 and is looked up, while 65535 is -1
        // and isn't.
        if (int16_t(number) >= -1) return {};
        const WeaponDef* w = lkv::weapon_by_number(int16_t(number));
        return w ? w->code : std::string();
    }
    case 1: {
        if (number < 128 || number > 254) return {};
        const ForceDef* f = registry().force(uint8_t(number));
        return f ? f->code : std::string();
    }
    case 2: {
        if (number <= 0xBFFF) return {};
        const PartDef* p = registry().part(number);
        return p ? p->code : std::string();
    }
    default: return {};
    }
}

}  // namespace lkv::pack
