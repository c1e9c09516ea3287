#pragma once
// Horror-mode items and the undead kinds and powers.
#include <cstdint>

namespace lkv {

struct HorrorItem {
    const char* name;
    const char* icon;  // menu library
    const char* text;
    bool undead_only;
    uint32_t price;    // SP
    float seconds;     // how long it works; 0 at once
};
constexpr uint8_t kHorrorItemCount = 7;
const HorrorItem& horror_item(uint8_t item);  // out of range gives row 0

struct UndeadKind {
    const char* name;        // null for row 0
    const char* model;       // also names the undead body
    uint8_t variant;         // model variant
    const char* motion_set;
    uint16_t max_health;
    float claw_damage;
    float speed;             // movement speed factor
    float jump;              // jump speed factor
    uint8_t powers[5];       // undead_power ids, 0 none
    uint8_t level;           // undead level needed to pick it
};
constexpr uint8_t kUndeadKindCount = 7;
const UndeadKind& undead_kind(uint8_t kind);  // above 6 gives row 6

struct UndeadPower {
    const char* name;
    float cooldown;  // seconds
    float duration;  // seconds
};
constexpr uint8_t kUndeadPowerCount = 10;  // row 0 is no power
const UndeadPower& undead_power(uint8_t power);  // 9 or more gives row 9

}  // namespace lkv
