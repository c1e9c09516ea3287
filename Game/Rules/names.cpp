/*
 * Maps small numeric codes to fixed display words, and decides which clan actions a rank may take
 * and which clan names are acceptable. Nearly all the word functions share one bounds-checked
 * table lookup and differ only in their table and their fallback word. A code is simply a position
 * in its table, so inserting a word in the middle renumbers those after it. No state changes
 * between calls.
 */
#include "Game/Rules/names.h"

#include <algorithm>

#include "Engine/Core/error.h"

namespace lkv {

namespace {

// N comes from the array itself, so a longer table widens the accepted range with no other edit.
// The index is unsigned, so only the upper end needs a check: with four platform words, 3 gives
// "Linux" and 4 the fallback. The words are literals, so the returned pointers stay valid for the
// whole run.
template <size_t N>
const char* pick(const char* const (&table)[N], unsigned index, const char* other) {
    return index < N ? table[index] : other;
}

}  // namespace

const char* platform_name(uint8_t platform) {
    static const char* const kNames[] = {"Windows", "Android", "macOS", "Linux"};
    return pick(kNames, platform, "?");
}

const char* staff_role_name(uint8_t role) {
    static const char* const kNames[] = {"Player", "Moderator", "Game Master", "Server Admin", "Owner"};
    return pick(kNames, role, "Player");
}

const char* global_role_name(uint8_t role) {
    static const char* const kNames[] = {"Player", "QRVN OBT Moderator", "QRVN OBT Game Master",
                                         "QRVN OBT Admin"};
    return pick(kNames, role, "Player");
}

const char* test_role_name(uint8_t role) { return global_role_name(role); }

const char* report_reason_name(uint8_t reason) {
    static const char* const kNames[] = {"Cheating", "Abusive chat", "Team killing / griefing",
                                         "Leaving / idling", "Offensive name"};
    return pick(kNames, reason, "Other");
}

const char* difficulty_name(uint8_t skill) {
    static const char* const kNames[] = {"Easy", "Normal", "Hard", "Target"};
    return pick(kNames, skill, "Normal");
}

const char* time_of_day_name(uint8_t night) { return night == 1 ? "Night" : "Day"; }

const char* team_name(uint8_t team) {
    // The empty entry keeps "Observer" at 3. Team 2 gets "" from the table, team 4 from the
    // fallback.
    static const char* const kNames[] = {"Red", "Blue", "", "Observer"};
    return pick(kNames, team, "");
}

const char* channel_kind_name(uint8_t kind) {
    static const char* const kNames[] = {"Training Room", "NCO & Officers Lounge", "Sharpshooter Club",
                                         "Clan War", "Scrim", "Free Channel", "Event", "Staff"};
    return pick(kNames, kind, "Free Channel");
}

const char* clan_rank_name(uint8_t rank) {
    static const char* const kNames[] = {"Recruit", "Member", "Lieutenant", "Co-Owner", "Owner"};
    return pick(kNames, rank, "Recruit");
}

const char* weapon_class_name(uint8_t weapon_class) {
    static const char* const kNames[] = {"Rifle", "SMG", "Sniper", "Machine Gun",
                                         "Shotgun", "Pistol", "Melee", "Throwing"};
    return pick(kNames, weapon_class, "?");
}

const char* weapon_slot_name(uint8_t slot) {
    static const char* const kNames[] = {"Primary", "Secondary", "Melee", "Throwing"};
    return pick(kNames, slot, "?");
}

const char* ware_kind_name(uint8_t kind) {
    static const char* const kNames[] = {"Weapon", "Boost", "Spray", "SP", "Coins"};
    return pick(kNames, kind, "?");
}

const char* prize_kind_name(uint8_t kind) {
    static const char* const kNames[] = {"SP", "XP", "Boost item", "Character part", "Weapon", "Box"};
    return pick(kNames, kind, "?");
}

const char* event_theme_name(uint8_t theme) {
    static const char* const kNames[] = {"Its own", "Christmas", "Halloween", "Easter", "Valentine's",
                                         "Summer", "New Year", "Anniversary", "Weekend"};
    return pick(kNames, theme, "?");
}

const char* repeat_name(uint8_t repeat) {
    static const char* const kNames[] = {"Once", "Every week", "Every year"};
    return pick(kNames, repeat, "?");
}

const char* emblem_shape_name(uint8_t shape) {
    // 0..29 are drawn as polygons, 30..59 as icons of the vector set.
    static const char* const kNames[] = {
        "Circle", "Ring", "Half circle", "Quarter", "Square", "Rounded square", "Frame", "Triangle",
        "Right triangle", "Trapezoid", "Parallelogram", "Diamond", "Pentagon", "Hexagon", "Octagon",
        "Star", "Four-point star", "Burst", "Cross", "Line", "Chevron", "Arrow", "Crescent", "Shield",
        "Snowflake", "Bolt", "Heart", "Crown", "Gear", "Drop",
        "Skull", "Flame", "Bomb", "Knife", "Rifle", "Sniper rifle", "Pistol", "Shotgun",
        "Machine gun", "Grenade", "C4", "Crosshair", "Scope", "Explosion", "Helmet", "Vest", "Medal",
        "Trophy", "Flag", "Rocket", "Globe", "Sun", "Moon", "Cloud", "Tree", "Gem", "Key", "Eye",
        "Mask", "Compass"};
    // A lost comma would join two neighbouring literals and shift the later shapes. The count
    // catches that, but not swapped words.
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == 60);
    return pick(kNames, shape, "?");
}

bool clan_action_allowed(uint8_t actor_rank, uint8_t action, uint8_t target_rank) {
    // Without the clamp a rank of 9 would outrank an owner. Here it becomes 4, so action 2 on
    // another owner fails, as 4 < 4 is false.
    const int actor = std::min<int>(actor_rank, ClanOwner);
    const int target = std::min<int>(target_rank, ClanOwner);
    int least;
    if (action <= 4) {
        least = ClanLieutenant;
    } else if (action <= 7) {
        least = ClanCoOwner;
    } else if (action <= 9) {
        least = ClanOwner;
    } else {
        return false;  // no such action
    }
    if (actor < least) return false;
    switch (action) {
        case 2: return target < actor;
        // The target must be two ranks lower: a co-owner (3) may act on a member, 1 + 1 < 3, but
        // not on a lieutenant, 2 + 1 = 3.
        case 3: return target + 1 < actor;
        // For a lieutenant this leaves rank 1 alone.
        case 4: return target < actor && target != 0;
        // The other actions ignore the target's rank, so a co-owner may do 7 even to an owner.
        default: return true;
    }
}

bool valid_clan_name(std::string_view name, std::string* reason) {
    // This must come first, since front() and back() below need a non-empty view. The size is in
    // bytes.
    if (name.size() < 2 || name.size() > 12) {
        eng::assign_error(reason, "A clan name is 2 to 12 characters.");
        return false;
    }
    // Each byte of a multi-byte UTF-8 letter falls outside these ASCII ranges, so accented letters
    // are refused.
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == ' ' || c == '_' || c == '-';
        if (!ok) {
            eng::assign_error(reason, "Use letters, digits, spaces, _ and - in a clan name.");
            return false;
        }
    }
    // Tabs already failed in the loop, which leaves just the space to place.
    if (name.front() == ' ' || name.back() == ' ' || name.find("  ") != std::string_view::npos) {
        eng::assign_error(reason, "Spaces go between words in a clan name.");
        return false;
    }
    return true;
}

}  // namespace lkv
