// A map's mode traits from its world script: the objective words of its ObjectiveType text,
// each kept only when the script holds what the mode needs, and the spawn lists.
#include <algorithm>
#include <string>
#include <string_view>

#include "Engine/Core/strings.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/modes.h"

namespace lkv {

namespace {

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '|';
}

// An object a side can carry: anything but a bomb and the silo's screen.
bool carriable(const kv1::data::MissionObject& o) {
    // The type is compared without regard to case, as in the bomb count, so an object counted as a
    // bomb is not carriable as well.
    if (eng::to_lower(o.type) == "bomb") return false;
    const std::string file = eng::to_lower(o.file_name);
    return !(file.size() > 6 && file.find("silolcd") != std::string::npos);
}

}  // namespace

// Counts what the script holds first, then reads the words against those counts. At most one
// objective is set, while flags add up independently.
MapTraits MapTraits::of(const kv1::data::Map& map) {
    MapTraits t;
    t.key = map.id;

    size_t red = 0, blue = 0, personal = 0;
    for (const auto& s : map.spawns) {
        red += s.kind == 0;
        blue += s.kind == 1;
        personal += s.kind == 2;
    }
    // One side's spawns alone are not enough: the team flags below all need both.
    const bool team_spawns = red > 0 && blue > 0;
    if (team_spawns) t.flags |= TeamSpawns;
    if (personal >= 2) t.flags |= Deathmatch;
    if (!map.zombie_spawns.empty() && !map.human_spawns.empty()) t.flags |= ZombieSpawns;

    size_t bombs = 0;
    for (const auto& o : map.mission_objects) bombs += eng::to_lower(o.type) == "bomb";
    const bool can_carry = std::any_of(map.mission_objects.begin(), map.mission_objects.end(), carriable);
    bool zone_blue = false, zone_other = false;
    // The conditional picks which of the two flags is set, so both end up true when both kinds of
    // zone exist.
    for (const auto& z : map.evacuation_zones) (z.blue ? zone_blue : zone_other) = true;
    const bool any_zone = zone_blue || zone_other;

    auto take_word = [&](std::string_view word) {
        if (word == "bomb") {
            // A word whose needs fail leaves the objective at None, so a later word can still take
            // it: "Bomb Escape" without bombs but with a zone that is not blue gives Escape.
            if (t.objective == None && bombs > 0) {
                t.objective = BombSites;
                // Capped before the cast, since 300 bombs would otherwise wrap to 44.
                t.bombs = uint8_t(std::min<size_t>(bombs, 255));
            }
        } else if (word == "takeback") {
            if (t.objective == None && can_carry && zone_other) t.objective = TakeBack;
        } else if (word == "escape") {
            if (t.objective == None && zone_other) t.objective = Escape;
        } else if (word == "bringhome") {
            if (t.objective == None && can_carry && zone_blue && zone_other) t.objective = BringHomeFirst;
        } else if (word == "sniper") {
            if (team_spawns) t.flags |= Sniper;
        } else if (word == "horror") {
            if (team_spawns) t.flags |= Horror;
        } else if (word == "occupy") {
            if (team_spawns && any_zone) t.flags |= Occupy;
        } else if (word == "pirate") {
            if (team_spawns && !map.water_mark_positions.empty()) t.flags |= PirateShip;
        }
    };

    // Must outlive the loop, because take_word gets views into it and not copies.
    const std::string words = eng::to_lower(map.objective_type);
    size_t at = 0;
    while (at < words.size()) {
        while (at < words.size() && is_separator(words[at])) ++at;
        size_t end = at;
        while (end < words.size() && !is_separator(words[end])) ++end;
        // Trailing separators leave end equal to at, which is no word.
        if (end > at) take_word(std::string_view(words).substr(at, end - at));
        at = end;
    }
    // Goes through the same check as the word, so the id alone does not set the flag. The id is
    // compared with its case.
    if (map.id == "pirateship") take_word("pirate");
    return t;
}

}  // namespace lkv
