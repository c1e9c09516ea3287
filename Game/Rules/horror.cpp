/*
 * Keeps the horror-mode items, undead kinds and undead powers in constant tables and hands out
 * references to their rows. A row's position is its id, and the kinds name their powers by
 * position in the power table, so reordering rows changes what the ids mean. The accessors accept
 * any number and always return a real row.
 */
#include "Game/Rules/horror.h"

#include <algorithm>

namespace lkv {

namespace {

// Names, undead flags and seconds are fixed; icons, texts and prices are placeholders.
const HorrorItem kItems[kHorrorItemCount] = {
    {"Rebirth", "horror_item_0.tga", "Killed by an undead, you come back as a human.", false, 3000, 0},
    {"Rescue Kit", "horror_item_1.tga", "Heals you to full health.", false, 1500, 0},
    {"Silver Bullet", "horror_item_2.tga", "Your shots hurt the undead more for a while.", false, 2000, 10},
    {"Blind Cleanse", "horror_item_3.tga", "Clears the black fog from your eyes.", false, 1000, 6},
    {"Blood Sucking", "horror_item_4.tga", "Your claws heal you as they strike.", true, 2000, 10},
    {"Shout of Anger", "horror_item_5.tga", "Your claws strike harder for a while.", true, 2000, 10},
    {"Undead Speed Up", "horror_item_6.tga", "You run faster for a while.", true, 1500, 7},
};

// Names, health and powers are fixed (and Driller's level); models, tuning and the other levels
// are placeholders.
const UndeadKind kKinds[kUndeadKindCount] = {
    {nullptr, "zombie_m", 0, "zombie", 200, 20, 1.0f, 1.0f, {1, 2, 3, 4, 5}, 0},
    {"Zombie", "zombie_m", 0, "zombie", 200, 20, 1.05f, 1.0f, {1, 2, 3, 4, 5}, 0},
    {"Zombie", "zombie_w", 1, "zombie", 200, 20, 1.05f, 1.0f, {1, 2, 3, 4, 5}, 0},
    {"Boss", "zombie_boss", 0, "boss", 1800, 45, 1.0f, 1.0f, {1, 4, 0, 0, 0}, 0},
    {"Driller", "zombie_driller", 0, "driller", 1584, 40, 1.0f, 1.0f, {7, 3, 0, 0, 0}, 2},
    {"Heavy", "zombie_heavy", 0, "heavy", 1584, 50, 0.9f, 0.9f, {6, 8, 0, 0, 0}, 0},
    {"Hunter", "zombie_hunter", 0, "hunter", 1176, 35, 1.15f, 1.2f, {2, 9, 0, 0, 0}, 0},
};

// The Driller's powers {7, 3}, for example, are Drilling and Black Fog here. A missing row would
// still compile and leave a last row with a null name.
const UndeadPower kPowers[kUndeadPowerCount] = {
    {"", 0, 0},
    {"Super Speed", 20, 6},
    {"Super Jump", 15, 8},
    {"Black Fog", 25, 0},
    {"Search", 30, 6},
    {"Self Bomb", 0, 0},
    {"Crush", 12, 0},
    {"Drilling", 10, 1.2f},
    {"Throw", 10, 0},
    {"Snatch", 15, 0},
};

}  // namespace

// Falls back to the first row, unlike the two accessors below, which hold a number that is too
// high to the last row: item 7 gives Rebirth, but kind 7 gives Hunter.
const HorrorItem& horror_item(uint8_t item) { return kItems[item < kHorrorItemCount ? item : 0]; }
const UndeadKind& undead_kind(uint8_t kind) { return kKinds[std::min<uint8_t>(kind, kUndeadKindCount - 1)]; }
const UndeadPower& undead_power(uint8_t power) {
    return kPowers[std::min<uint8_t>(power, kUndeadPowerCount - 1)];
}

}  // namespace lkv
