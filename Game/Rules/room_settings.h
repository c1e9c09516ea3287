#pragma once
// A room's settings, their cleaning and the mode stepper of the room form.
#include <cstdint>
#include <string>

namespace lkv {

struct RoomSettings {
    // Fields in the order the room messages carry them.
    std::string title = "Let's play!";
    std::string password;
    uint8_t mode = 0;
    std::string map = "missile";
    uint8_t players = 16;
    uint8_t target = 5;
    uint8_t minutes = 3;
    bool third_person = false;
    bool observer_seats = true;
    bool join_in_progress = true;
    bool balance_teams = true;
    uint8_t night = 0;  // time of day: 0 day, 1 night (1 over a day map: moonlight)
    uint8_t bots = 0;
    uint8_t bot_skill = 1;  // 0..2; 3 (Target) in Training
    bool no_sniper = false;
    bool clan_room = false;
    std::string red_clan;
    std::string blue_clan;

    bool operator==(const RoomSettings&) const = default;

    // Cleans every field into its limits; false when the settings cannot be used (no map).
    bool normalize();
    static bool normalize(RoomSettings& s) { return s.normalize(); }

    // step: 0 nothing, negative back, positive forward, over the allowed modes (0 allows all),
    // with a second, no-sniper stop for modes 0..2.
    void cycle_mode(int step, uint16_t allowed_modes);
    static void cycle_mode(RoomSettings& s, int step, uint16_t allowed_modes) { s.cycle_mode(step, allowed_modes); }
};

}  // namespace lkv
