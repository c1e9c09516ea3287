/*
 * Holds the constant tables behind the game modes and answers lookups into them, from names and
 * targets to radio lines and the map features a mode needs. The tables are indexed by mode, page
 * or kind, so a row's place is its meaning and must match the numbering in the header. The lookups
 * check their index first, but the answer to a bad one differs: the last mode, the first mission,
 * a default text, an empty string or a need that no map has.
 */
#include "Game/Rules/modes.h"

#include <algorithm>
#include <string>

#include "Game/Rules/pack_registry.h"

namespace lkv {

namespace {

// Team, rounds, respawn and win kinds are fixed; targets, labels, minutes and score words are
// placeholders apart from Team Battle (5, 1..15) and Team Deathmatch (50..250 by 25, "Points").
const ModeInfo kModes[kModeCount] = {
    {"Team Battle", "TB", true, true, false, WinRounds, 5, 1, 15, 1, "Rounds", 3, {"Kills", "Deaths", nullptr}},
    {"Team Deathmatch", "TDM", true, false, true, WinTeamPoints, 100, 50, 250, 25, "Points", 10, {"Kills", "Deaths", nullptr}},
    {"Single Battle", "SB", false, false, true, WinPersonalKills, 20, 5, 50, 5, "Kills", 10, {"Kills", "Deaths", nullptr}},
    {"Sniper Mode", "SNP", true, false, true, WinTeamKills, 50, 10, 100, 10, "Kills", 10, {"Kills", "Deaths", nullptr}},
    {"Capture the Captain", "CTC", true, true, true, WinRounds, 5, 1, 15, 1, "Rounds", 3, {"Kills", "Captures", nullptr}},
    {"Captain Mode", "CPT", true, true, true, WinRounds, 5, 1, 15, 1, "Rounds", 3, {"Kills", "Captain kills", nullptr}},
    {"Horror Mode", "HOR", true, true, false, WinHorrorRounds, 5, 1, 15, 1, "Rounds", 3, {"Kills", "Infections", "Rounds survived"}},
    {"Training", "TRN", false, false, true, WinNone, 0, 0, 0, 0, nullptr, 10, {nullptr, nullptr, nullptr}},
    {"Team Slayer", "TS", true, false, true, WinTeamPoints, 100, 50, 250, 25, "Points", 10, {"Kills", "Points", nullptr}},
    {"Occupy", "OCC", true, true, false, WinRounds, 5, 1, 15, 1, "Rounds", 5, {"Kills", "Points held", nullptr}},
    {"Horror Mode 2", "HR2", true, true, false, WinHorrorRounds, 5, 1, 15, 1, "Rounds", 3, {"Kills", "Infections", "Rounds survived"}},
    {"Pirate Mode", "PIR", true, false, true, WinTeamPoints, 100, 50, 250, 25, "Points", 10, {"Kills", "Cannon hits", nullptr}},
};

// The mission number is the row, and row 0 doubles as the answer for a number past the end, so
// moving it changes that fallback too.
const RoundMission kMissions[kRoundMissionCount] = {
    {"Be the first to kill an enemy", 30},
    {"Kill 3 enemies in a round", 50},
    {"Make 2 kills in a round by using secondary weapon", 50},
    {"Achieve a knife kill during a single round", 40},
    {"Kill all enemy", 100},
    {"Win round within 1 minute", 20},
    {"Love shot", 30},
    {"Achieve 20 kills", 100},
    {"Make round score 7:7", 50},
};

// A null text ends its page: radio_page_size stops there, and a line placed after it could not be
// reached.
struct RadioLine {
    const char* text;
    const char* sound;
};

// Placeholder lines and sound names, except page 3 line 0, which the grenade throw relies on.
const RadioLine kRadio[4][8] = {
    {{"Cover me!", "Radio_CoverMe"}, {"Fall back!", "Radio_FallBack"}, {"Hold this position!", "Radio_Hold"},
     {"Regroup!", "Radio_Regroup"}, {"Follow me!", "Radio_FollowMe"}, {"Go, go, go!", "Radio_Go"},
     {"Storm the front!", "Radio_Storm"}, {"Stick together!", "Radio_Together"}},
    {{"Enemy spotted!", "Radio_EnemySpotted"}, {"Need backup!", "Radio_Backup"}, {"Sector clear.", "Radio_Clear"},
     {"I'm in position.", "Radio_InPosition"}, {"Reporting in.", "Radio_Report"}, {"Sniper!", "Radio_Sniper"},
     {"Watch your fire!", "Radio_WatchFire"}, {"Nice shot!", "Radio_NiceShot"}},
    {{"Roger that.", "Radio_Roger"}, {"Negative.", "Radio_Negative"}, {"On my way.", "Radio_OnMyWay"},
     {"Thanks!", "Radio_Thanks"}, {"Sorry!", "Radio_Sorry"}, {"Wait!", "Radio_Wait"}, {nullptr, nullptr},
     {nullptr, nullptr}},
    {{"Fire in the hole!", "Radio_FireInTheHole"}, {"Reloading!", "Radio_Reloading"},
     {"I'm hit!", "Radio_Hit"}, {"Enemy down!", "Radio_EnemyDown"}, {nullptr, nullptr}, {nullptr, nullptr},
     {nullptr, nullptr}, {nullptr, nullptr}},
};

const char* const kRadioPages[4] = {"Command", "General", "Reply", "Auto"};

struct Objective {
    const char* attack;
    const char* defend;
};

// Indexed by objective kind minus one, since kind 0 means no objective. The last row reads the
// same for both sides, because each has to bring the item home first.
const Objective kObjectives[4] = {
    {"Plant the bomb at one of the marked sites.", "Keep the enemy from planting the bomb at the sites."},
    {"Carry the item back to your goal.", "Keep the enemy from taking the item back."},
    {"Reach the escape point.", "Stop the enemy before they escape."},
    {"Bring the item home before the enemy does.", "Bring the item home before the enemy does."},
};

// What each mode needs of a map (all of the flags).
const uint16_t kModeNeeds[kModeCount] = {
    MapTraits::TeamSpawns,    // Team Battle
    MapTraits::TeamSpawns,    // Team Deathmatch
    MapTraits::Deathmatch,    // Single Battle
    MapTraits::Sniper,        // Sniper Mode
    MapTraits::TeamSpawns,    // Capture the Captain
    MapTraits::TeamSpawns,    // Captain Mode
    MapTraits::Horror,        // Horror Mode
    MapTraits::TeamSpawns,    // Training
    MapTraits::TeamSpawns,    // Team Slayer
    MapTraits::Occupy,        // Occupy
    MapTraits::ZombieSpawns,  // Horror Mode 2
    MapTraits::PirateShip,    // Pirate Mode
};

// Placeholder list of built-in night maps.
const std::string_view kNightMaps[] = {"missile_night"};

// Listed in pairs mirrored across x = 0. The two high points face outwards, while the four low
// ones, 5500 out on either side, face inwards.
const CannonPoint kPirateShip[6] = {
    {{-1400, 1032, -2050}, {-1, 0, 0}}, {{1400, 1032, -2050}, {1, 0, 0}},
    {{-5500, 2.5f, -225}, {1, 0, 0}},   {{-5500, 2.5f, -3500}, {1, 0, 0}},
    {{5500, 2.5f, -225}, {-1, 0, 0}},   {{5500, 2.5f, -3500}, {-1, 0, 0}},
};

}  // namespace

// The explicit uint8_t is needed because kModeCount - 1 is an int, and std::min takes two
// arguments of one type. Mode 40 gives row 11.
const ModeInfo& mode_info(uint8_t mode) { return kModes[std::min<uint8_t>(mode, kModeCount - 1)]; }

std::string mode_title(uint8_t mode, bool no_sniper, bool clan_room) {
    std::string title;
    if (clan_room && mode == ModeTeamBattle) {
        title = "Clan Battle";
    } else if (clan_room && mode == ModeTeamDeathmatch) {
        title = "Clan Deathmatch";
    } else {
        title = mode_info(mode).name;
    }
    // Appended after the name is chosen, so clan titles get it too, as in "Clan Battle (no
    // sniper)".
    if (no_sniper && mode <= ModeSingleBattle) title += " (no sniper)";
    return title;
}

bool is_playing_team(int n) { return n == 0 || n == 1; }

uint8_t swap_sides_round(uint8_t mode, uint8_t objective_kind, uint8_t target) {
    // Every round of Capture the Captain is the same race from the two bases to the first captain
    // down, so a map that favours one base would decide the match; half time evens that out.
    const bool swaps = (mode == ModeTeamBattle && objective_kind >= 1 && objective_kind <= 3) ||
                       mode == ModeCaptureCaptain;
    // With a target of 5 the sides swap after round 4, the last round after which neither team can
    // have 5 wins. A target of 1 leaves no earlier round to swap after, and without the check a
    // target of 0 would wrap round to 255.
    return swaps && target >= 2 ? static_cast<uint8_t>(target - 1) : 0;
}

const char* objective_text_attack(uint8_t mission_kind) {
    // The range test runs before the row is read, so kind 0 never becomes row -1.
    return mission_kind >= 1 && mission_kind <= 4 ? kObjectives[mission_kind - 1].attack
                                                  : "Eliminate the enemy team.";
}

const char* objective_text_defend(uint8_t mission_kind) {
    return mission_kind >= 1 && mission_kind <= 4 ? kObjectives[mission_kind - 1].defend
                                                  : "Eliminate the enemy team.";
}

const RoundMission& round_mission(uint8_t mission) {
    return kMissions[mission < kRoundMissionCount ? mission : 0];
}

uint8_t radio_page_size(int page) {
    // This check guards the page for radio_text and radio_sound as well: they compare the line
    // with the size returned here, and a bad page has 0 lines, so no line passes.
    if (page < 0 || page > 3) return 0;
    // Pages 0 and 1 fill all 8 places and end at the bound; pages 2 and 3 end at their first null,
    // after 6 and 4 lines.
    uint8_t n = 0;
    while (n < 8 && kRadio[page][n].text) ++n;
    return n;
}

const char* radio_text(int page, int line) {
    if (line < 0 || line >= radio_page_size(page)) return "";
    return kRadio[page][line].text;
}

const char* radio_sound(int page, int line) {
    if (line < 0 || line >= radio_page_size(page)) return "";
    const char* s = kRadio[page][line].sound;
    // Covers a row that has text but no sound, so the caller never gets a null pointer.
    return s ? s : "";
}

const char* radio_page_name(int page) { return page >= 0 && page <= 3 ? kRadioPages[page] : ""; }

// 0xFFFF includes bits that no MapTraits flag uses, so flags built from those names cannot satisfy
// it.
uint16_t mode_requirements(uint8_t mode) { return mode < kModeCount ? kModeNeeds[mode] : 0xFFFF; }

bool mode_fits_map(uint8_t mode, const MapTraits& traits) {
    // Must come before the table is indexed. Unlike mode_info, which turns a large number into the
    // last mode, this refuses it.
    if (mode >= kModeCount) return false;
    const uint16_t need = kModeNeeds[mode];
    // Every needed bit must be set, not just one of them; extra features on the map do no harm.
    return (traits.flags & need) == need;
}

bool is_night_map(std::string_view map_key) {
    // Built-in names are compared first, so they count as night whatever the registry holds.
    for (std::string_view k : kNightMaps) {
        if (k == map_key) return true;
    }
    const pack::MapDef* m = pack::map_by_id(map_key);
    // A null result counts as not night.
    return m && m->night;
}

std::span<const CannonPoint> pirate_ship_points(std::string_view map_key) {
    // The span views a constant array that lasts as long as the program, so the caller may keep
    // it.
    if (map_key == "pirateship") return kPirateShip;
    return {};
}

}  // namespace lkv
