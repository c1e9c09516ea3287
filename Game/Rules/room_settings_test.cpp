/*
 * Checks the cleaning of room settings and the mode stepper. The cleaning and stepping tables both
 * start each row from default settings, change a few fields, make one call and compare the
 * outcome. The rows give modes as plain numbers, so they also pin the numbering: 0 to 2 have a
 * no-sniper stop, 7 is Training and 11 is the last mode.
 */
#include "Game/Rules/room_settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace lkv {
namespace {

TEST(RoomSettings, Defaults) {
    RoomSettings s;
    EXPECT_EQ(s.title, "Let's play!");
    EXPECT_EQ(s.map, "missile");
    EXPECT_EQ(s.players, 16);
    EXPECT_EQ(s.target, 5);
    EXPECT_EQ(s.minutes, 3);
    EXPECT_TRUE(s.observer_seats && s.join_in_progress && s.balance_teams);
    EXPECT_EQ(s.bot_skill, 1);
    RoomSettings copy = s;
    // Normalising a copy and comparing it with the original covers every field, including those
    // not listed above.
    EXPECT_TRUE(copy.normalize());
    EXPECT_EQ(copy, s);  // the defaults are already clean
}

TEST(RoomSettings, NormalizeEdgeCases) {
    // set spoils the default settings, usable is the expected result of normalize(), and check
    // looks at the fields the row is about.
    struct Case {
        const char* what;
        std::function<void(RoomSettings&)> set;
        bool usable;
        std::function<void(const RoomSettings&)> check;
    };
    // Rows leave the other fields at their defaults: mode 0, 16 players, target 5. Limits
    // therefore follow mode 0 unless a row sets another one, as where target 99 falls to 15 but
    // target 5 in mode 1 rises to 50. The password row counts bytes: the leading space, "pass", a
    // space, "word", a space and "12345" make 16.
    const Case cases[] = {
        {"empty title", [](RoomSettings& s) { s.title = " \t"; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.title, "Let's play!"); }},
        {"long title and control bytes", [](RoomSettings& s) { s.title = std::string(40, 'x') + "\x01"; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.title, std::string(32, 'x')); }},
        {"password cut, spaces kept", [](RoomSettings& s) { s.password = " pass word 1234567890"; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.password, " pass word 12345"); }},
        {"map lowered", [](RoomSettings& s) { s.map = " KillHouse "; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.map, "killhouse"); }},
        {"no map", [](RoomSettings& s) { s.map = "  "; }, false,
         [](const RoomSettings& s) { EXPECT_EQ(s.map, ""); }},
        {"mode out of range", [](RoomSettings& s) { s.mode = 40; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.mode, 0); }},
        {"players too few", [](RoomSettings& s) { s.players = 0; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.players, 2); }},
        {"players too many", [](RoomSettings& s) { s.players = 200; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.players, 16); }},
        {"odd players made even", [](RoomSettings& s) { s.players = 7; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.players, 8); }},
        {"odd players in Single Battle", [](RoomSettings& s) { s.mode = 2; s.players = 7; s.target = 20; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.players, 7); }},
        {"target clamped up", [](RoomSettings& s) { s.mode = 1; s.target = 5; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.target, 50); }},
        {"target clamped down", [](RoomSettings& s) { s.target = 99; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.target, 15); }},
        {"minutes 0", [](RoomSettings& s) { s.minutes = 0; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.minutes, 1); }},
        {"minutes 61", [](RoomSettings& s) { s.minutes = 61; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.minutes, 60); }},
        {"night 2", [](RoomSettings& s) { s.night = 2; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.night, 0); }},
        {"night 1 kept", [](RoomSettings& s) { s.night = 1; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.night, 1); }},
        {"bots below players", [](RoomSettings& s) { s.players = 4; s.bots = 9; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.bots, 3); }},
        {"skill 3 outside Training", [](RoomSettings& s) { s.bot_skill = 3; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.bot_skill, 2); }},
        {"Training: target 0, skill 3, six bots", [](RoomSettings& s) { s.mode = 7; s.bots = 0; s.bot_skill = 0; }, true,
         [](const RoomSettings& s) {
             // Training has no target, so the default of 5 must become 0; the chosen skill 0 is
             // overruled as well.
             EXPECT_EQ(s.target, 0);
             EXPECT_EQ(s.bot_skill, 3);
             EXPECT_EQ(s.bots, 6);
         }},
        {"Training keeps its bots within the players", [](RoomSettings& s) { s.mode = 7; s.players = 3; }, true,
         [](const RoomSettings& s) {
             EXPECT_EQ(s.players, 3);
             // The default of six bots is filled in first and then held to one below the 3
             // players.
             EXPECT_EQ(s.bots, 2);
         }},
        {"Training keeps a chosen bot count", [](RoomSettings& s) { s.mode = 7; s.bots = 2; }, true,
         [](const RoomSettings& s) { EXPECT_EQ(s.bots, 2); }},
        {"no sniper only in modes 0..2", [](RoomSettings& s) { s.mode = 3; s.target = 50; s.no_sniper = true; }, true,
         [](const RoomSettings& s) { EXPECT_FALSE(s.no_sniper); }},
        {"no sniper kept in mode 2", [](RoomSettings& s) { s.mode = 2; s.target = 20; s.no_sniper = true; }, true,
         [](const RoomSettings& s) { EXPECT_TRUE(s.no_sniper); }},
        {"clan room forces mode 0", [](RoomSettings& s) {
             // Mode 6 is not open to clan rooms, so target 9 and 20 minutes must go with it. Bots
             // and a name over 24 bytes are set to show that they are cleaned too.
             s.clan_room = true; s.mode = 6; s.target = 9; s.minutes = 20; s.bots = 5;
             s.red_clan = "Wolves"; s.blue_clan = std::string(30, 'b');
         }, true,
         [](const RoomSettings& s) {
             EXPECT_EQ(s.mode, 0);
             EXPECT_EQ(s.target, 5);
             EXPECT_EQ(s.minutes, 3);
             EXPECT_EQ(s.bots, 0);
             // Both are true by default, so it is the clan room that turns them off.
             EXPECT_FALSE(s.join_in_progress);
             EXPECT_FALSE(s.balance_teams);
             EXPECT_EQ(s.red_clan, "Wolves");
             EXPECT_EQ(s.blue_clan, std::string(24, 'b'));
         }},
        {"clan room keeps mode 1", [](RoomSettings& s) { s.clan_room = true; s.mode = 1; s.target = 100; }, true,
         [](const RoomSettings& s) {
             EXPECT_EQ(s.mode, 1);
             // Mode 1 is allowed, so the chosen target survives; only a refused mode brings the
             // fixed 5 and 3.
             EXPECT_EQ(s.target, 100);
         }},
        {"clan names emptied outside a clan room", [](RoomSettings& s) { s.red_clan = "A"; s.blue_clan = "B"; }, true,
         [](const RoomSettings& s) { EXPECT_TRUE(s.red_clan.empty() && s.blue_clan.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomSettings s;
        c.set(s);
        EXPECT_EQ(s.normalize(), c.usable);
        c.check(s);
        // Run for every row, this catches a step that undoes or shifts what an earlier one
        // settled.
        RoomSettings again = s;
        again.normalize();
        EXPECT_EQ(again, s);  // cleaning twice changes nothing
    }
}

TEST(RoomSettings, CycleModeWithNoSniperStops) {
    struct Case {
        const char* what;
        // Mode, flag and clan describe the start; a mask of 0 allows all modes.
        uint8_t mode;
        bool no_sniper;
        bool clan;
        int step;
        uint16_t mask;
        uint8_t want_mode;
        bool want_no_sniper;
    };
    // Modes 0 to 2 take two steps each, plain first and then without snipers; backward the order
    // is reversed, so a mode is entered at its no-sniper stop. Mask 0x0C1 allows modes 0, 6 and 7,
    // which is why 3 goes on to 6. In a clan room 0x0C leaves no mode at all: the mode stays, but
    // the flag still changes.
    const Case cases[] = {
        {"forward into the no-sniper stop", 0, false, false, 1, 0, 0, true},
        {"forward out of it", 0, true, false, 1, 0, 1, false},
        {"forward from 2's stop", 2, true, false, 1, 0, 3, false},
        {"forward wraps", 11, false, false, 1, 0, 0, false},
        {"forward skips modes not allowed", 3, false, false, 1, 0x0C1, 6, false},
        {"backward clears the stop", 1, true, false, -1, 0, 1, false},
        {"backward lands on a stop", 1, false, false, -1, 0, 0, true},
        {"backward to mode 3", 4, false, false, -1, 0, 3, false},
        {"backward wraps", 0, false, false, -1, 0, 11, false},
        {"clan room: 1 forward wraps to 0", 1, true, true, 1, 0, 0, false},
        {"clan room: 0 backward to 1's stop", 0, false, true, -1, 0, 1, true},
        {"only mode 3 allowed stays", 3, false, false, 1, 0x8, 3, false},
        {"only mode 0 allowed toggles", 0, true, false, 1, 0x1, 0, false},
        {"step 0 does nothing", 0, false, false, 0, 0, 0, false},
        {"backward with a stray flag above mode 2 only clears it", 5, true, false, -1, 0, 5, false},
        {"clan room allowing neither mode: forward still takes the stop", 0, false, true, 1, 0x0C, 0, true},
        {"clan room allowing neither mode: forward leaves the stop", 1, true, true, 1, 0x0C, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomSettings s;
        s.mode = c.mode;
        s.no_sniper = c.no_sniper;
        s.clan_room = c.clan;
        // Called without normalize() first, so rows can start from states that cleaning would not
        // leave, such as the flag in mode 5.
        s.cycle_mode(c.step, c.mask);
        EXPECT_EQ(s.mode, c.want_mode);
        EXPECT_EQ(s.no_sniper, c.want_no_sniper);
    }
}

// Follows one record through three steps, each building on the state the last one left.
TEST(RoomSettings, CycleModeResetsTargetMinutesAndPairsPlayers) {
    RoomSettings s;
    s.mode = 1;
    // Already at mode 1's second stop, so a single step forward changes the mode.
    s.no_sniper = true;
    s.players = 7;
    s.target = 150;
    s.minutes = 25;
    s.cycle_mode(1, 0);  // to Single Battle: odd players allowed
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.players, 7);
    // 150 and 25 belonged to mode 1; the new mode brings its own defaults.
    EXPECT_EQ(s.target, 20);
    EXPECT_EQ(s.minutes, 10);
    // Skips mode 2's own stop; without this the next call would only set the flag and leave the
    // mode.
    s.no_sniper = true;
    s.cycle_mode(1, 0);  // to Sniper Mode: a team mode
    EXPECT_EQ(s.mode, 3);
    // The 7 players were allowed in mode 2 and are rounded up only now.
    EXPECT_EQ(s.players, 8);
    s.target = 77;
    // Only mode 3 is allowed, so the search goes all the way round and ends where it began. As the
    // mode is unchanged, the 77 must not be replaced by the default target.
    s.cycle_mode(1, 0x8);  // nowhere to go: nothing resets
    EXPECT_EQ(s.target, 77);
}

}  // namespace
}  // namespace lkv
