/*
 * Pins down the limits by which a player's counters, aim samples and positions are judged. Tables
 * hold rows just inside and just outside a limit, and SCOPED_TRACE puts the row's name into a
 * failure. CountInput works without a table: it feeds one player a series of inputs, where each
 * call builds on the times and samples left by the one before. The other tests carry no state from
 * one case to the next.
 */
#include "Game/Server/Match/shot_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Server/Match/match.h"
#include "Game/Server/Match/match_host.h"

namespace lkvs {
namespace {

// The ratios count only from a minimum number of kills or shots: 9 of 9 kills give no reason
// because 10 are needed, and 59 of 59 shots give none because 60 are. A head shot ratio equal to
// the limit already counts, so 8 of 10 is reported and 7 of 10 is not.
TEST(ShotStats, JudgingThresholds) {
    struct Case {
        const char* what;
        uint32_t kills, head_shots, shots, hits, swings, moves, unseen;
        const char* want;
    };
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, ""},
        {"9 head shots of 10 kills", 10, 9, 0, 0, 0, 0, 0, "9 of 10 kills were head shots"},
        {"8 of 10 is the ratio itself", 10, 8, 0, 0, 0, 0, 0, "8 of 10 kills were head shots"},
        {"below the kill minimum", 9, 9, 0, 0, 0, 0, 0, ""},
        {"7 of 10", 10, 7, 0, 0, 0, 0, 0, ""},
        {"59 of 59 shots is too few shots", 0, 0, 59, 59, 0, 0, 0, ""},
        {"52 of 60 shots", 0, 0, 60, 52, 0, 0, 0, "hit 52 of 60 shots"},
        {"50 of 60 shots", 0, 0, 60, 50, 0, 0, 0, ""},
        {"swing head shots from 3", 0, 0, 0, 0, 3, 0, 0, "3 head shots a moment after a 30-degree swing"},
        {"2 swing head shots", 0, 0, 0, 0, 2, 0, 0, ""},
        {"movement faults from 6", 0, 0, 0, 0, 0, 6, 0, "moved further than possible 6 times"},
        {"5 movement faults", 0, 0, 0, 0, 0, 5, 0, ""},
        {"unseen hits from 4", 0, 0, 0, 0, 0, 0, 4, "4 hits on soldiers out of sight"},
        {"3 unseen hits", 0, 0, 0, 0, 0, 0, 3, ""},
        {"two reasons joined in order", 10, 9, 60, 52, 0, 0, 0,
         "9 of 10 kills were head shots; hit 52 of 60 shots"},
        {"every reason", 10, 10, 60, 60, 3, 6, 4,
         "10 of 10 kills were head shots; hit 60 of 60 shots; 3 head shots a moment after a 30-degree swing; "
         "moved further than possible 6 times; 4 hits on soldiers out of sight"},
    };
    // The expected texts hold for the default options, so a changed default threshold also needs
    // new rows above.
    const MatchOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Match::Player s;
        s.kills = static_cast<uint16_t>(c.kills);
        s.head_shots = static_cast<uint16_t>(c.head_shots);
        s.shots = c.shots;
        s.hits = c.hits;
        s.swing_head_shots = c.swings;
        s.impossible_moves = c.moves;
        s.unseen_hits = c.unseen;
        EXPECT_EQ(anticheat_reasons(s, options), c.want);
    }
}

// Yaw and pitch changes are added up, and 30 degrees in total is enough: 20 + 10 counts, 20 + 9
// does not. Yaw is taken the short way round, so 170 to -175 is 15 degrees and not 345.
TEST(ShotStats, SwingHeadShot) {
    struct Case {
        const char* what;
        double sample_time;
        float sample_yaw, sample_pitch, yaw, pitch;
        bool want;
    };
    // now = 10.
    const Case cases[] = {
        {"20 yaw and 10 pitch in 0.2 s", 9.8, 0, 0, 20, 10, true},
        {"the same turn 0.3 s ago", 9.7, 0, 0, 20, 10, false},
        {"0.251 s is still a moment", 9.749, 0, 0, 20, 10, true},
        {"29 degrees", 9.8, 0, 0, 20, 9, false},
        {"170 to -175 is 15 degrees", 9.8, 170, 0, -175, 0, false},
        {"170 to -175 and 15 pitch", 9.8, 170, 0, -175, -15, true},
        {"-170 to 170 is 20 degrees", 9.8, -170, 0, 170, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second sample is only 0.1 s old and far from the aim of every row. The rows that
        // want false therefore also check that so recent a sample does not make a swing.
        std::deque<Match::AimSample> history{{c.sample_time, c.sample_yaw, c.sample_pitch}, {9.9, 50, 50}};
        EXPECT_EQ(is_swing_head_shot(history, c.yaw, c.pitch, 10.0), c.want);
    }
    // With no samples there is nothing to measure a turn against, so even an aim at 90 degrees is
    // no swing.
    EXPECT_FALSE(is_swing_head_shot({}, 90, 0, 10.0));
}

TEST(ShotStats, MoveBound) {
    struct Case {
        const char* what;
        double last, now;
        float moved;
        bool want;
    };
    // The rows fit a bound of 250 cm plus 2560 cm per second, with the time capped at 1 s: 250 +
    // 2560 * 0.5 = 1530, and 250 + 2560 = 2810 for any longer gap.
    const Case cases[] = {
        {"0.5 s: 1530 cm is the bound", 1.0, 1.5, 1530, false},
        {"0.5 s: 1531 cm", 1.0, 1.5, 1531, true},
        {"2 s count as 1: 2800 cm", 1.0, 3.0, 2800, false},
        {"2 s count as 1: 2811 cm", 1.0, 3.0, 2811, true},
        {"after 3 s the bound stays 2810", 1.0, 4.0, 2810, false},
        {"a standing player", 1.0, 1.0, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both points are offset by 100, so a distance taken from the origin instead of between
        // the points would fail.
        EXPECT_EQ(move_too_far({100, 0, 100}, {100, 0, 100 + c.moved}, c.last, c.now), c.want);
    }
}

TEST(ShotStats, CountInput) {
    Match::Player s;
    s.alive = true;
    // The first Input has nothing to be measured against.
    count_input(s, {9000, 0, 0}, 0, 0, 1.0);
    EXPECT_EQ(s.impossible_moves, 0u);
    // The first input still sets the check time, which gives the next one its 0.5 s to be measured
    // over.
    EXPECT_EQ(s.last_move_check_at, 1.0);
    // For 0.5 s the bound is 1530 cm, as in MoveBound, and this jump is longer.
    count_input(s, {3000, 0, 0}, 10, 0, 1.5);
    EXPECT_EQ(s.impossible_moves, 1u);
    // Dead players are not measured, but their check time and aim still move on.
    s.alive = false;
    count_input(s, {9000, 0, 0}, 20, 0, 2.0);
    EXPECT_EQ(s.impossible_moves, 1u);
    EXPECT_EQ(s.last_move_check_at, 2.0);
    // Samples more than 1 s older than the new one go.
    s.alive = true;
    // At 2.6 the samples of 1.0 and 1.5 are more than 1 s old and go, which leaves those of 2.0
    // and 2.6.
    count_input(s, {0, 0, 0}, 30, 0, 2.6);
    ASSERT_EQ(s.aim_history.size(), 2u);
    EXPECT_EQ(s.aim_history.front().time, 2.0);
    EXPECT_EQ(s.aim_history.back().yaw, 30);
}

TEST(ShotStats, SpeedAndFarPositions) {
    // Only the horizontal speed is limited, to 1600: 1200 on both x and z is about 1697 and fails,
    // while a fall at 5000 passes.
    EXPECT_TRUE(input_speed_ok({1600, 0, 0}));
    EXPECT_FALSE(input_speed_ok({1601, 0, 0}));
    EXPECT_FALSE(input_speed_ok({1200, 0, 1200}));
    EXPECT_TRUE(input_speed_ok({0, -5000, 0}));
    // Ordered comparisons with NaN are false, so a check written as "speed > limit" would let this
    // through.
    EXPECT_FALSE(input_speed_ok({std::numeric_limits<float>::quiet_NaN(), 0, 0}));

    // The margin is 5000 cm on each side, so x may reach 2000 + 5000 = 7000 and y may reach 1000 +
    // 5000 = 6000.
    MoveBounds arena{true, {-2000, 0, -2000}, {2000, 1000, 2000}};
    struct Case {
        const char* what;
        eng::Vec3 p;
        bool mapped, want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"inside", {0, 0, 0}, true, false},
        {"a fall below the floor", {0, -4000, 0}, true, false},
        {"5000 cm past the wall", {7000, 0, 0}, true, false},
        {"5001 cm past the wall", {7001, 0, 0}, true, true},
        {"far up", {0, 7000, 0}, true, true},
        {"not a number", {0, nan, 0}, true, true},
        {"without a map: a big but usable position", {900000, 0, -900000}, false, false},
        {"without a map: beyond 10 km", {0, 0, -1.1e6f}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(far_outside(c.p, c.mapped ? arena : MoveBounds{}), c.want);
    }
}

}  // namespace
}  // namespace lkvs
