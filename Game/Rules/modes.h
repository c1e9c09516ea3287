#pragma once
// Game modes, round missions, objective texts and the map facts the modes depend on.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Engine/Core/vec3.h"

namespace kv1::data {
struct Map;
}

namespace lkv {

enum ModeKind : uint8_t {
    ModeTeamBattle = 0,
    ModeTeamDeathmatch = 1,
    ModeSingleBattle = 2,
    ModeSniper = 3,
    ModeCaptureCaptain = 4,
    ModeCaptain = 5,
    ModeHorror = 6,
    ModeTraining = 7,
    ModeTeamSlayer = 8,
    ModeOccupy = 9,
    ModeHorror2 = 10,
    ModePirate = 11,
};
constexpr uint8_t kModeCount = 12;

// How a mode decides the winner (the match and the protocol read the same byte).
enum WinKind : uint8_t {
    WinNone = 0,
    WinRounds = 1,        // rounds won
    WinHorrorRounds = 2,  // horror rounds survived, judged per soldier
    WinTeamPoints = 3,
    WinTeamKills = 4,
    WinPersonalKills = 5,
};

struct ModeInfo {
    const char* name;
    const char* short_name;
    bool team;
    bool rounds;
    bool respawn;
    uint8_t win_kind;
    uint8_t target_default;
    uint8_t target_min;
    uint8_t target_max;  // 0: the mode has no target
    uint8_t target_step;
    const char* target_label;  // may be null
    uint8_t minutes_default;
    const char* score_words[3];  // labels of the mode's three counters; null when unused
};

// Mode 0..11; a larger number gives row 11.
const ModeInfo& mode_info(uint8_t mode);

// "Clan Battle" / "Clan Deathmatch" for modes 0/1 in a clan room, " (no sniper)" for modes 0..2.
std::string mode_title(uint8_t mode, bool no_sniper, bool clan_room);

// Whether n is 0 or 1 (the two modes a clan room allows; also the two playing teams).
bool is_playing_team(int n);

// The round after which the sides swap, 0 for never.
uint8_t swap_sides_round(uint8_t mode, uint8_t objective_kind, uint8_t target);

// Mission kinds 1..4; any other kind gives "Eliminate the enemy team.".
const char* objective_text_attack(uint8_t mission_kind);
const char* objective_text_defend(uint8_t mission_kind);

struct RoundMission {
    const char* text;
    uint16_t sp;
};
// Mission 0..8; a larger index gives row 0.
const RoundMission& round_mission(uint8_t mission);
constexpr uint8_t kRoundMissionCount = 9;

// Radio pages 0..3 of at most 8 lines each.
uint8_t radio_page_size(int page);
const char* radio_text(int page, int line);   // "" out of range
const char* radio_sound(int page, int line);  // named sound of the line, "" when none
const char* radio_page_name(int page);        // "" out of range

// A map's mode traits, made from its world script.
struct MapTraits {
    enum Objective : uint8_t { None = 0, BombSites = 1, TakeBack = 2, Escape = 3, BringHomeFirst = 4 };
    enum Flag : uint16_t {
        TeamSpawns = 0x1,
        Sniper = 0x2,
        Horror = 0x4,
        ZombieSpawns = 0x8,
        Occupy = 0x10,
        PirateShip = 0x20,
        Deathmatch = 0x40,
    };

    std::string key;  // the map id it was made from
    uint8_t objective = None;
    uint8_t bombs = 0;
    uint16_t flags = 0;

    bool has(Flag f) const { return (flags & f) != 0; }

    // From the world script's ObjectiveType words (split on blanks, ",", ";" and "|", any ASCII
    // case; unknown words ignored; the first objective word whose needs the script meets wins),
    // its mission objects, evacuation zones, water marks and spawn lists (map_traits.cpp).
    static MapTraits of(const kv1::data::Map& map);
};

// The traits flags a mode needs (all of them); modes 12 and above need what no map has.
uint16_t mode_requirements(uint8_t mode);
bool mode_fits_map(uint8_t mode, const MapTraits& traits);

// Built-in night maps, and pack maps of the calling thread's registry marked night.
bool is_night_map(std::string_view map_key);

struct CannonPoint {
    eng::Vec3 position;
    eng::Vec3 facing;  // unit vector
};
// The six cannon points of exactly "pirateship"; empty for any other map.
std::span<const CannonPoint> pirate_ship_points(std::string_view map_key);

}  // namespace lkv
