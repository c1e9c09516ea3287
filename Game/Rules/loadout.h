#pragma once
// The six carried weapons and the default kit.
#include <array>
#include <cstdint>
#include <string_view>

namespace lkv {

struct WeaponDef;

// "No weapon" as a u16 weapon number: an empty slot, an empty hand, a kill without a weapon. The
// wire's signed weapon fields say the same with -1.
inline constexpr uint16_t kNoWeaponNumber = 0xFFFF;

struct Loadout {
    static constexpr uint16_t kEmpty = kNoWeaponNumber;
    enum Position : uint8_t { Primary = 0, Secondary = 1, Melee = 2, Throw1 = 3, Throw2 = 4, Throw3 = 5 };

    // Primary, secondary, melee, three throwables; numbers below -1 are pack weapons.
    std::array<uint16_t, 6> weapons{kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

    uint16_t& operator[](size_t i) { return weapons[i]; }
    uint16_t operator[](size_t i) const { return weapons[i]; }
    bool operator==(const Loadout&) const = default;
    // One of the six slots holds the number; an empty slot never matches, not even kEmpty.
    bool holds(uint16_t number) const;

    // Empties each position whose weapon names no weapon, belongs to another slot, or repeats
    // a throwable.
    void sanitize();
    // The position 0..5 the weapon takes.
    static uint8_t slot_for(const Loadout& loadout, const WeaponDef& weapon);
    uint8_t slot_for(const WeaponDef& weapon) const { return slot_for(*this, weapon); }
};

// m4a1, glock23, m9, m67, then empty.
Loadout default_loadout();

// A gift's item text of a ware kind: a decimal number 0..65535, or a weapon by
// weapon_by_wrd_code; false when it names nothing.
bool parse_ware_key(uint8_t kind, std::string_view text, uint16_t& out);

}  // namespace lkv
