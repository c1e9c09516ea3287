/*
 * Checks the word tables, the clan permission rules and the clan name rules with tables of inputs
 * and expected results. Each test loops over its rows with EXPECT macros, which record a failure
 * and carry on, so one run shows every broken row. The rows sit mostly at the edges, where a
 * changed table length or comparison would show first.
 */
#include "Game/Rules/names.h"

#include <gtest/gtest.h>

#include <string>

namespace lkv {
namespace {

// A plain function pointer lets one table cover all the word functions, as they share a signature.
// The label is there for the failure message, where a pointer would not say which function broke.
struct NameCase {
    const char* (*fn)(uint8_t);
    const char* label;
    uint8_t in;
    const char* want;
};

TEST(Names, FixedVocabulariesWithTheirOutOfRangeWords) {
    // Many groups pair the last valid number with the first one past it, such as shapes 59 and 60,
    // so a word added or dropped at the end is noticed. Numbers that share a word with the
    // fallback, such as team 2 and team 4, are both listed because they take different paths.
    const NameCase cases[] = {
        {platform_name, "platform", 0, "Windows"},
        {platform_name, "platform", 3, "Linux"},
        {platform_name, "platform", 4, "?"},
        {staff_role_name, "staff", 0, "Player"},
        {staff_role_name, "staff", 2, "Game Master"},
        {staff_role_name, "staff", 4, "Owner"},
        {staff_role_name, "staff", 5, "Player"},
        {global_role_name, "global", 1, "QRVN OBT Moderator"},
        {global_role_name, "global", 3, "QRVN OBT Admin"},
        {global_role_name, "global", 4, "Player"},
        {test_role_name, "test role", 2, "QRVN OBT Game Master"},
        {report_reason_name, "reason", 2, "Team killing / griefing"},
        {report_reason_name, "reason", 4, "Offensive name"},
        {report_reason_name, "reason", 5, "Other"},
        {report_reason_name, "reason", 255, "Other"},
        {difficulty_name, "skill", 3, "Target"},
        {difficulty_name, "skill", 4, "Normal"},
        {time_of_day_name, "time", 1, "Night"},
        {time_of_day_name, "time", 0, "Day"},
        {time_of_day_name, "time", 2, "Day"},
        {team_name, "team", 0, "Red"},
        {team_name, "team", 2, ""},
        {team_name, "team", 3, "Observer"},
        {team_name, "team", 4, ""},
        {channel_kind_name, "kind", 1, "NCO & Officers Lounge"},
        {channel_kind_name, "kind", 7, "Staff"},
        {channel_kind_name, "kind", 8, "Free Channel"},
        {clan_rank_name, "clan", 0, "Recruit"},
        {clan_rank_name, "clan", 3, "Co-Owner"},
        {clan_rank_name, "clan", 9, "Recruit"},
        {weapon_class_name, "class", 3, "Machine Gun"},
        {weapon_class_name, "class", 8, "?"},
        {weapon_slot_name, "slot", 3, "Throwing"},
        {weapon_slot_name, "slot", 4, "?"},
        {ware_kind_name, "ware", 4, "Coins"},
        {ware_kind_name, "ware", 5, "?"},
        {prize_kind_name, "prize", 3, "Character part"},
        {prize_kind_name, "prize", 6, "?"},
        {event_theme_name, "theme", 4, "Valentine's"},
        {event_theme_name, "theme", 8, "Weekend"},
        {event_theme_name, "theme", 9, "?"},
        {repeat_name, "repeat", 2, "Every year"},
        {repeat_name, "repeat", 3, "?"},
        {emblem_shape_name, "shape", 0, "Circle"},
        {emblem_shape_name, "shape", 29, "Drop"},
        {emblem_shape_name, "shape", 30, "Skull"},
        {emblem_shape_name, "shape", 59, "Compass"},
        {emblem_shape_name, "shape", 60, "?"},
    };
    for (const NameCase& c : cases) {
        // EXPECT_STREQ compares the text, where EXPECT_EQ would compare addresses. The cast to int
        // matters because a uint8_t streams as a character.
        EXPECT_STREQ(c.fn(c.in), c.want) << c.label << " " << int(c.in);
    }
}

TEST(Names, ClanActions) {
    struct Case {
        uint8_t actor, action, target;
        bool want;
    };
    // The rows follow the two steps of the rule. Row {2, 5, 0} stops at the minimum rank, 2 < 3,
    // while {4, 4, 0} passes it and fails on the target. Row {3, 7, 4} shows that a target above
    // the actor doesn't matter for action 7.
    const Case cases[] = {
        {1, 0, 0, false},  // members may not invite
        {2, 0, 0, true},   // lieutenants may
        {2, 2, 1, true},   // target below the actor
        {2, 2, 2, false},
        {3, 3, 1, true},   // target + 1 below the actor
        {3, 3, 2, false},
        {4, 4, 0, false},  // never a recruit
        {4, 4, 3, true},
        {2, 5, 0, false},  // 5..7 need a co-owner
        {3, 7, 4, true},
        {3, 8, 0, false},  // 8, 9 need the owner
        {4, 9, 4, true},
        {9, 9, 0, true},   // ranks above 4 count as 4
        {4, 10, 0, false}, // no such action
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clan_action_allowed(c.actor, c.action, c.target), c.want)
            << int(c.actor) << " " << int(c.action) << " " << int(c.target);
    }
}

TEST(Names, ClanNames) {
    struct Case {
        const char* name;
        const char* reason;  // null when valid
    };
    // The long name has 13 letters, one over the limit. The accented one is 5 bytes, so it passes
    // the length check and fails on its first byte.
    const Case cases[] = {
        {"ab", nullptr},
        {"Night Owls", nullptr},
        {"a_b-c 9", nullptr},
        {"a", "A clan name is 2 to 12 characters."},
        {"abcdefghijklm", "A clan name is 2 to 12 characters."},
        {" ab", "Spaces go between words in a clan name."},
        {"ab ", "Spaces go between words in a clan name."},
        {"a  b", "Spaces go between words in a clan name."},
        {"ab!", "Use letters, digits, spaces, _ and - in a clan name."},
        {"\xC3\xA9t\xC3\xA9", "Use letters, digits, spaces, _ and - in a clan name."},
    };
    for (const Case& c : cases) {
        // A fresh string for each row keeps an earlier message from satisfying a later check.
        std::string reason;
        EXPECT_EQ(valid_clan_name(c.name, &reason), c.reason == nullptr) << c.name;
        if (c.reason) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
    // Covers an empty name together with a null reason.
    EXPECT_FALSE(valid_clan_name("", nullptr));
}

}  // namespace
}  // namespace lkv
