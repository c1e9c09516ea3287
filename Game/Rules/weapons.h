#pragma once
// The weapon catalog: built-in rows plus the weapons that packs add (numbers below -1).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lkv {

enum WeaponClass : uint8_t {
    ClassRifle = 0,
    ClassSmg = 1,
    ClassSniper = 2,
    ClassMachineGun = 3,
    ClassShotgun = 4,
    ClassPistol = 5,
    ClassMelee = 6,
    ClassThrowing = 7,
};

enum WeaponSlot : uint8_t { SlotPrimary = 0, SlotSecondary = 1, SlotMelee = 2, SlotThrowing = 3 };

// 3 and 4 both make smoke on the client; the server treats 4 as gas.
enum GrenadeKind : uint8_t { GrenadeNone = 0, GrenadeFrag = 1, GrenadeFlash = 2, GrenadeSmoke = 3, GrenadeGas = 4 };

// The slot a class is carried in.
uint8_t slot_of_class(uint8_t weapon_class);

struct WeaponSpread {
    float stand = 0.32f, crouch = 0.2f, move = 2.4f, move_rate = 2.5f, per_shot = 0.18f;
    float max = 3.3f, recover = 7.0f, run = 1.5f, air = 2.0f, walk = 1.0f;
};

struct WeaponRecoil {
    float up = 0.38f, up_max = 5.5f, side = 0.22f, recover = 14.0f, side_max = 2.5f;
};

struct WeaponScope {
    float zoom = 0;  // a scope when above 0
    std::string picture;
    float move = 1.5f;  // movement factor while scoped
    bool two_step = false;
    bool has() const { return zoom > 0; }
};

struct WeaponDef {
    int16_t number = 0;     // pack weapons are below -1
    std::string code;       // built-in: 4 characters ("A011"); pack: "x:<pack>:<name>"
    std::string model;      // model key
    std::string title;      // display name
    uint8_t weapon_class = ClassRifle;
    uint8_t slot = SlotPrimary;
    uint32_t price = 0;     // SP; 0 = issued to everyone
    bool sale = false;      // offered in the shop
    bool hidden = false;    // no shop sells it
    bool capsule_only = false;  // won from capsules only
    std::string variant;    // tells apart rows that share a model
    float damage = 30;
    float head = 4;
    float leg = 0.75f;
    float range = 9000;
    float falloff_start = 3000;
    float falloff_min = 0.7f;
    float rpm = 600;
    bool automatic = true;
    uint16_t magazine = 30;  // 0: no spent cases
    uint16_t reserve = 90;
    float reload = 2.4f;
    float draw = 0.55f;
    WeaponSpread spread;
    WeaponRecoil recoil;
    float move_speed = 0.95f;
    uint8_t grip = 2;
    std::string carried;    // model held by others; may be empty
    WeaponScope scope;
    uint8_t pellets = 1;
    uint8_t grenade = GrenadeNone;
    float fuse = 0;
    float blast_radius = 0;
    float melee_range = 0;
    std::string skin;       // may be empty
    std::string like;       // pack weapons: the built-in model they are made like; "" built-in
    std::string pack;       // pack id; "" built-in

    bool is_pack() const { return number < -1; }
    uint16_t wire_number() const { return static_cast<uint16_t>(number); }
    // Bought, mended and sold back: priced, not hidden, not default kit, primary or secondary.
    bool is_tradable() const;
};

// The built-in catalog in catalog order (numbers 0..count-1).
std::span<const WeaponDef> weapons();
// Built-in, else a pack weapon of the calling thread's registry for a signed number below -1.
const WeaponDef* weapon_by_number(int16_t number);
inline const WeaponDef* weapon_by_number(uint16_t number) {
    return weapon_by_number(static_cast<int16_t>(number));
}
inline const WeaponDef* weapon_by_number(int number) {
    return weapon_by_number(static_cast<int16_t>(static_cast<uint16_t>(number)));
}
const WeaponDef* weapon_by_model(std::string_view model);  // built-in only, exact text
const WeaponDef* weapon_by_code(std::string_view code);    // built-in only, exact text
// A code, a model name or a decimal index into the code list; -1 when it names none.
int16_t weapon_by_wrd_code(std::string_view text);
// Built-in then the pack weapons.
std::vector<const WeaponDef*> all_weapons();
// Capsule-only weapons that exist and are not hidden.
std::vector<uint16_t> capsule_weapons();
bool is_default_weapon(uint16_t number);

// Centimetres of solid matter a shot of the weapon's class passes.
float penetration_power(const WeaponDef& weapon);
float penetration_power_of_class(uint8_t weapon_class);

}  // namespace lkv
