#pragma once
// The game's small fixed vocabularies: role, reason, team, channel-kind, clan and ware words.
#include <cstdint>
#include <string>
#include <string_view>

namespace lkv {

const char* platform_name(uint8_t platform);      // 0..3, else "?"
const char* staff_role_name(uint8_t role);        // server roles 1..4, else "Player"
const char* global_role_name(uint8_t role);       // global roles 1..3, else "Player"
const char* test_role_name(uint8_t role);         // the same names as global_role_name
const char* report_reason_name(uint8_t reason);   // 0..4, else "Other"
const char* difficulty_name(uint8_t skill);       // 0..3, else "Normal"
const char* time_of_day_name(uint8_t night);      // "Night" for 1, else "Day"
const char* team_name(uint8_t team);              // 0 "Red", 1 "Blue", 3 "Observer", else ""
const char* channel_kind_name(uint8_t kind);      // 0..7, else "Free Channel"
const char* clan_rank_name(uint8_t rank);         // 1..4, else "Recruit"
const char* weapon_class_name(uint8_t weapon_class);  // 0..7, else "?"
const char* weapon_slot_name(uint8_t slot);       // 0..3, else "?"
const char* ware_kind_name(uint8_t kind);         // shop prize kinds 0..4, else "?"
const char* prize_kind_name(uint8_t kind);        // rewards prize kinds 0..5, else "?"
const char* event_theme_name(uint8_t theme);      // 0..8, else "?"
const char* repeat_name(uint8_t repeat);          // 0..2, else "?"
const char* emblem_shape_name(uint8_t shape);     // 0..59, else "?"

// Clan ranks 0 Recruit .. 4 Owner; anything above 4 counts as 4.
enum ClanRank : uint8_t { ClanRecruit = 0, ClanMember = 1, ClanLieutenant = 2, ClanCoOwner = 3, ClanOwner = 4 };

// Whether a member of the actor's clan rank may do the action (0..9) to one of the target's rank.
bool clan_action_allowed(uint8_t actor_rank, uint8_t action, uint8_t target_rank);

// 2 to 12 characters of letters, digits, spaces, "_" and "-", spaces only between words.
bool valid_clan_name(std::string_view name, std::string* reason);

}  // namespace lkv
