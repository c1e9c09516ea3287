/*
 * Keeps a kit of six weapon numbers consistent and turns item text into weapon numbers. Positions
 * 0 to 2 equal the weapon's own slot number, while the last three share SlotThrowing; both
 * sanitize and slot_for rest on that match. Numbers and texts are resolved through the weapon
 * lookups, and kEmpty marks a free position throughout.
 */
#include "Game/Rules/loadout.h"

#include "Engine/Core/strings.h"
#include "Game/Rules/weapons.h"

namespace lkv {

void Loadout::sanitize() {
    for (size_t i = 0; i < weapons.size(); ++i) {
        uint16_t& n = weapons[i];
        if (n == kEmpty) continue;
        const WeaponDef* w = weapon_by_number(n);
        const uint8_t want = i < Throw1 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(SlotThrowing);
        bool keep = w != nullptr && w->slot == want;
        // Earlier throwables are already checked, so the first copy stays and later ones go: three
        // m67 become m67, empty, empty.
        for (size_t j = Throw1; keep && i > Throw1 && j < i; ++j) {
            if (weapons[j] == n) keep = false;
        }
        if (!keep) n = kEmpty;
    }
}

bool Loadout::holds(uint16_t number) const {
    if (number == kEmpty) return false;
    for (uint16_t n : weapons) {
        if (n == number) return true;
    }
    return false;
}

uint8_t Loadout::slot_for(const Loadout& loadout, const WeaponDef& weapon) {
    if (weapon.slot < SlotThrowing) return weapon.slot;
    const uint16_t n = weapon.wire_number();
    // A throwable already held keeps its position, even when an earlier one is free.
    for (uint8_t i = Throw1; i <= Throw3; ++i) {
        if (loadout.weapons[i] == n) return i;
    }
    for (uint8_t i = Throw1; i <= Throw2; ++i) {
        if (loadout.weapons[i] == kEmpty) return i;
    }
    // With all three taken by others, the weapon replaces the one in Throw1.
    return loadout.weapons[Throw3] == kEmpty ? Throw3 : Throw1;
}

Loadout default_loadout() {
    static const Loadout kKit = [] {
        Loadout l;
        const char* const kModels[] = {"m4a1", "glock23", "m9", "m67"};
        for (size_t i = 0; i < 4; ++i) {
            // A model the lookup does not find leaves its position empty.
            if (const WeaponDef* w = weapon_by_model(kModels[i])) l.weapons[i] = w->wire_number();
        }
        return l;
    }();
    return kKit;
}

bool parse_ware_key(uint8_t kind, std::string_view text, uint16_t& out) {
    text = eng::trim(text);
    if (kind == 0) {
        const int16_t n = weapon_by_wrd_code(text);
        if (n == -1) return false;
        // Numbers below -1 keep their bits: -2 becomes 65534.
        out = static_cast<uint16_t>(n);
        return true;
    }
    // Five digits reach 99999 at most, so value cannot overflow before the range check.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xFFFF) return false;
    out = static_cast<uint16_t>(value);
    return true;
}

}  // namespace lkv
