/*
 * Pins the mode tables and their lookups to expected values, so an edit to a row or to the
 * numbering shows up as a failure. The tests go through the public functions and lean on the
 * edges: the first index past each table, empty radio places, the smallest targets and near misses
 * of a map name. Some checks walk all the modes or pages and test a rule instead of a value, which
 * also covers rows added later within the count.
 */
#include "Game/Rules/modes.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

TEST(Modes, RowsCarryTheirFlagsAndWinKinds) {
    struct Case {
        uint8_t mode;
        const char* name;
        const char* short_name;
        bool team, rounds, respawn;
        uint8_t win;
    };
    // Win kinds are written as numbers, not WinKind names, so renumbering the enum fails here; the
    // protocol reads that byte. The last two rows try the clamp at 12, its first value, and at
    // 255, the largest a uint8_t holds.
    const Case cases[] = {
        {0, "Team Battle", "TB", true, true, false, 1},
        {1, "Team Deathmatch", "TDM", true, false, true, 3},
        {2, "Single Battle", "SB", false, false, true, 5},
        {3, "Sniper Mode", "SNP", true, false, true, 4},
        {4, "Capture the Captain", "CTC", true, true, true, 1},
        {5, "Captain Mode", "CPT", true, true, true, 1},
        {6, "Horror Mode", "HOR", true, true, false, 2},
        {7, "Training", "TRN", false, false, true, 0},
        {8, "Team Slayer", "TS", true, false, true, 3},
        {9, "Occupy", "OCC", true, true, false, 1},
        {10, "Horror Mode 2", "HR2", true, true, false, 2},
        {11, "Pirate Mode", "PIR", true, false, true, 3},
        {12, "Pirate Mode", "PIR", true, false, true, 3},   // above 11: row 11
        {255, "Pirate Mode", "PIR", true, false, true, 3},
    };
    for (const Case& c : cases) {
        const ModeInfo& m = mode_info(c.mode);
        // int() makes the message show the mode as a number, since a uint8_t would print as a
        // character.
        EXPECT_STREQ(m.name, c.name) << int(c.mode);
        EXPECT_STREQ(m.short_name, c.short_name) << int(c.mode);
        EXPECT_EQ(m.team, c.team) << int(c.mode);
        EXPECT_EQ(m.rounds, c.rounds) << int(c.mode);
        EXPECT_EQ(m.respawn, c.respawn) << int(c.mode);
        EXPECT_EQ(m.win_kind, c.win) << int(c.mode);
    }
}

TEST(Modes, TargetsKeepTheirOwnBounds) {
    EXPECT_EQ(mode_info(0).target_default, 5);
    EXPECT_EQ(mode_info(0).target_min, 1);
    EXPECT_EQ(mode_info(0).target_max, 15);
    EXPECT_EQ(mode_info(0).target_step, 1);
    EXPECT_EQ(mode_info(1).target_min, 50);
    EXPECT_EQ(mode_info(1).target_max, 250);
    EXPECT_EQ(mode_info(1).target_step, 25);
    EXPECT_STREQ(mode_info(1).target_label, "Points");
    EXPECT_EQ(mode_info(7).target_max, 0);
    // Training has no target, so its zeros pass the order checks as 0 <= 0 <= 0. Its step is 0 as
    // well, which is why the step is tested only where there is a target.
    for (uint8_t m = 0; m < kModeCount; ++m) {
        const ModeInfo& r = mode_info(m);
        EXPECT_LE(r.target_min, r.target_default) << int(m);
        EXPECT_LE(r.target_default, r.target_max) << int(m);
        EXPECT_GE(r.minutes_default, 1) << int(m);
        EXPECT_LE(r.minutes_default, 60) << int(m);
        if (r.target_max > 0) {
            EXPECT_GT(r.target_step, 0) << int(m);
        }
    }
}

TEST(Modes, Titles) {
    struct Case {
        uint8_t mode;
        bool no_sniper, clan;
        const char* want;
    };
    // The two options work apart: mode 2 takes the suffix but has no clan name, and Sniper Mode
    // and Pirate Mode take neither. Mode 40 shows that a title uses the same clamp as mode_info.
    const Case cases[] = {
        {0, false, false, "Team Battle"},
        {0, true, false, "Team Battle (no sniper)"},
        {0, false, true, "Clan Battle"},
        {0, true, true, "Clan Battle (no sniper)"},
        {1, false, true, "Clan Deathmatch"},
        {2, true, false, "Single Battle (no sniper)"},
        {2, false, true, "Single Battle"},
        {3, true, false, "Sniper Mode"},
        {11, true, true, "Pirate Mode"},
        {40, false, false, "Pirate Mode"},
    };
    for (const Case& c : cases) EXPECT_EQ(mode_title(c.mode, c.no_sniper, c.clan), c.want) << int(c.mode);
    EXPECT_TRUE(is_playing_team(0));
    EXPECT_TRUE(is_playing_team(1));
    EXPECT_FALSE(is_playing_team(2));
    EXPECT_FALSE(is_playing_team(-1));
}

TEST(Modes, SwapRound) {
    struct Case {
        uint8_t mode, objective, target, want;
    };
    // Targets of 5, 2 and 15 swap one round earlier, at 4, 1 and 14, while a target of 1 never
    // swaps. In Team Battle objectives 0 and 4 give no swap, and objective 1 does not bring one to
    // modes 1 or 9.
    const Case cases[] = {
        {0, 1, 5, 4}, {0, 3, 2, 1}, {0, 2, 15, 14}, {0, 1, 1, 0}, {0, 0, 5, 0},
        {0, 4, 5, 0}, {1, 1, 5, 0}, {9, 1, 5, 0},
        // Capture the Captain swaps on every map; Captain Mode does not.
        {4, 0, 5, 4}, {4, 4, 3, 2}, {4, 1, 1, 0}, {5, 1, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(swap_sides_round(c.mode, c.objective, c.target), c.want)
            << int(c.mode) << " " << int(c.objective) << " " << int(c.target);
    }
}

TEST(Modes, ObjectivesMissionsAndRadio) {
    // 0 and 5 lie just outside the kinds 1..4, one on each side.
    EXPECT_STREQ(objective_text_attack(0), "Eliminate the enemy team.");
    EXPECT_STREQ(objective_text_defend(5), "Eliminate the enemy team.");
    for (uint8_t k = 1; k <= 4; ++k) {
        EXPECT_STRNE(objective_text_attack(k), "Eliminate the enemy team.");
        EXPECT_STRNE(objective_text_defend(k), "");
    }
    EXPECT_STREQ(round_mission(0).text, "Be the first to kill an enemy");
    EXPECT_EQ(round_mission(4).sp, 100);
    EXPECT_STREQ(round_mission(8).text, "Make round score 7:7");
    EXPECT_EQ(round_mission(8).sp, 50);
    EXPECT_STREQ(round_mission(9).text, round_mission(0).text);

    EXPECT_STREQ(radio_text(3, 0), "Fire in the hole!");
    EXPECT_STREQ(radio_page_name(0), "Command");
    EXPECT_STREQ(radio_page_name(3), "Auto");
    EXPECT_STREQ(radio_page_name(4), "");
    // Runs one page past each end. Line n is the first one beyond a page, so it must give an empty
    // string on full pages and on short ones alike; on a bad page n is 0 and the loop over lines
    // does not run.
    for (int page = -1; page <= 4; ++page) {
        const int n = radio_page_size(page);
        EXPECT_LE(n, 8);
        if (page < 0 || page > 3) {
            EXPECT_EQ(n, 0);
        }
        for (int line = 0; line < n; ++line) EXPECT_STRNE(radio_text(page, line), "");
        EXPECT_STREQ(radio_text(page, n), "");
        EXPECT_STREQ(radio_sound(page, n), "");
        EXPECT_STREQ(radio_text(page, -1), "");
    }
}

TEST(Modes, ModesFitMaps) {
    MapTraits any;
    // 0x7F is all seven MapTraits flags together, so every mode has what it needs, and 12 and 255
    // can fail only for being out of range.
    any.flags = 0x7F;
    for (uint8_t m = 0; m < kModeCount; ++m) EXPECT_TRUE(mode_fits_map(m, any)) << int(m);
    EXPECT_FALSE(mode_fits_map(12, any));
    EXPECT_FALSE(mode_fits_map(255, any));

    MapTraits plain;
    plain.flags = MapTraits::TeamSpawns;
    EXPECT_TRUE(mode_fits_map(ModeTeamBattle, plain));
    EXPECT_FALSE(mode_fits_map(ModeHorror, plain));
    EXPECT_FALSE(mode_fits_map(ModePirate, plain));
    // The ship map lacks TeamSpawns, so Team Battle is refused: a special feature does not stand
    // in for the ordinary one.
    MapTraits ship;
    ship.flags = MapTraits::PirateShip;
    EXPECT_TRUE(mode_fits_map(ModePirate, ship));
    EXPECT_FALSE(mode_fits_map(ModeTeamBattle, ship));
}

TEST(Modes, PirateShipPointsOnlyForThatMap) {
    const auto points = pirate_ship_points("pirateship");
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[0].position, (eng::Vec3{-1400, 1032, -2050}));
    EXPECT_EQ(points[0].facing, (eng::Vec3{-1, 0, 0}));
    EXPECT_EQ(points[5].position, (eng::Vec3{5500, 2.5f, -3500}));
    EXPECT_EQ(points[5].facing, (eng::Vec3{-1, 0, 0}));
    // The key must match to the letter: other capitals, a trailing blank or an empty key all give
    // no points.
    EXPECT_TRUE(pirate_ship_points("PirateShip").empty());
    EXPECT_TRUE(pirate_ship_points("pirateship ").empty());
    EXPECT_TRUE(pirate_ship_points("").empty());
}

}  // namespace
}  // namespace lkv
