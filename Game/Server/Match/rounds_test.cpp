// Rounds and spawns: slot maths, spawn points, captains, hosts, missions and the round clock.
#include <gtest/gtest.h>

#include <numeric>

#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;

// Holds nothing of its own: each test builds the rig or the match it needs in its own body.
class RoundsTest : public ::testing::Test {};

// The next spawn puts the soldier back where he fell, at `at`, as a horror item's rescue does.
void rises_where_he_fell(Match& m, uint32_t id, const eng::Vec3& at) {
    Match::Player& p = m.players.at(id);
    p.death_pos = at;
    // One spawn uses the flag up: SpawnRulesByMode expects it false again after a single
    // respawn_due.
    p.respawn_in_place = true;
}

// A match made, its players added by the caller, then begun and past its first tick.
struct Started {
    MatchRig rig;
    // The match is made here but not begun, which leaves the caller room to add players through
    // rig before calling go().
    explicit Started(uint8_t mode, uint8_t target = 5, uint8_t minutes = 3, bool with_map = false)
        : rig(mode, target, minutes, with_map) {
        rig.make();
    }
    Match& go() {
        rig.begin();
        rig.tick(0.01);
        // The reference is to the match the rig holds, so it is good only while this Started and
        // its match last.
        return *rig.match();
    }
};

TEST_F(RoundsTest, SpawnSlotsStepByThreeAndRespawnModesAddUpToSeven) {
    {
        Started s(0);
        s.rig.add(11, 0, 2, 1011);
        s.rig.add(12, 1, 0, 1012);
        Match& m = s.go();
        // Player 11 is sent both soldiers' spawns, his own first, which is why two are expected
        // for one life each.
        auto spawns = s.rig.decoded<lkv::proto::Spawn>(11);
        ASSERT_EQ(spawns.size(), 2u);
        EXPECT_EQ(spawns[0].id, 11u);
        EXPECT_EQ(spawns[0].spawn_index, 2);
        m.respawn_due(m.players.at(11), s.rig.now);
        spawns = s.rig.decoded<lkv::proto::Spawn>(11);
        // The index is the slot plus three for each earlier spawn: slot 2 gives 2 on the first
        // life and 2 + 3 * 1 = 5 on the second.
        EXPECT_EQ(spawns.back().spawn_index, 5);
        EXPECT_EQ(m.players.at(11).spawns, 2);
    }
    {
        // In this mode a draw of 0 to 7 is added to the stepped index. If the draws are even, 200
        // of them miss one of the eight values about twice in 10^11 runs, so the exact set can be
        // expected.
        Started s(1);
        s.rig.add(11, 0, 2, 1011);
        Match& m = s.go();
        std::set<int> offsets;
        for (int i = 0; i < 200; ++i) {
            // Read before the call, because respawn_due raises the count that the index is worked
            // out from.
            const uint8_t before = m.players.at(11).spawns;
            m.respawn_due(m.players.at(11), s.rig.now);
            const int slot = s.rig.decoded<lkv::proto::Spawn>(11).back().spawn_index;
            // Takes the stepped part away to leave the draw. The mask undoes the wrap of a
            // byte-sized index: with before = 100 the step gives 302, which is sent as 46 when the
            // draw is 0, and (46 - 302) & 0xFF is 0 again.
            offsets.insert((slot - (2 + 3 * before)) & 0xFF);
        }
        EXPECT_EQ(offsets, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST_F(RoundsTest, SpawnPointsByKindAndSlot) {
    // Works on a copy, so that emptying the spawn lists does not change the map the helper hands
    // out.
    auto map = std::make_shared<ServerMap>(*arena_server_map());
    map->spawns.clear();
    map->human_spawns.clear();
    map->zombie_spawns.clear();
    // Every point gets an x of its own, so the x that comes back tells which point was picked.
    auto point = [](uint8_t kind, float x) { return ServerMap::SpawnPoint{kind, {x, 0, 0}, 0, ""}; };
    for (float x : {100.f, 200.f, 300.f}) map->spawns.push_back(point(0, x));
    for (float x : {-100.f, -200.f}) map->spawns.push_back(point(1, x));
    map->spawns.push_back(point(2, 1500));
    map->zombie_spawns.push_back(point(0, 1700));
    struct Case {
        const char* name;
        uint8_t mode, team, slot;
        float x;
    };
    // Slots wrap round the list by remainder: 7 % 3 = 1 picks the second red point at 200, and 3 %
    // 2 = 1 the second blue one at -200. The last case has an empty human list, so the pick falls
    // back to the blue points, kind 1.
    const Case cases[] = {
        {"red, slot 7 of three", 1, 0, 7, 200},  {"red, slot 0", 1, 0, 0, 100},
        {"blue, slot 3 of two", 1, 1, 3, -200}, {"no teams: personal", 2, 2, 4, 1500},
        {"horror 2 undead", 10, 0, 1, 1700},    {"horror 2 human: no list, blue", 10, 1, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode);
        rig.h.maps().insert("arena", map);
        Match& m = rig.make();
        Match::Player& p = rig.add(11, c.team);
        m.begin(rig.now);  // the map comes from the host's cache
        const eng::Vec3 at = m.pick_spawn_point(p, c.slot);
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_NEAR(at.y, 0, 1);  // on the floor
    }
}

TEST_F(RoundsTest, CaptureTheCaptainRotatesThroughTheSlots) {
    // A target of 10 puts the half-time swap after round 9, so team 0 stays the same three
    // soldiers through the four rounds played here.
    Started s(4, 10);
    // Added in the order 2, 0, 1, so a rotation that followed the order of joining would fail the
    // check at the end.
    for (uint8_t slot : {2, 0, 1}) s.rig.add(20 + slot, 0, slot, 100 + slot);
    s.rig.add(30, 1, 0, 300);
    Match& m = s.go();
    std::vector<uint32_t> captains;
    for (int round = 0; round < 4; ++round) {
        for (const auto& [id, p] : m.players) {
            if (p.team == 0 && p.role == 1) {
                captains.push_back(id);
                EXPECT_EQ(p.max_health, 1000);
                EXPECT_EQ(p.health, 1000);
            }
        }
        // A team of one has the same captain in every round.
        EXPECT_EQ(m.players.at(30).role, 1);
        // Winner 2 means that neither team takes the round.
        m.finish_round(2, 1, s.rig.now);
        // Long enough to get past the pause between rounds, so the next pass reads the new round's
        // captains.
        s.rig.run(5.02);
    }
    // The fourth round comes back to slot 0, since the team has three soldiers.
    EXPECT_EQ(captains, (std::vector<uint32_t>{20, 21, 22, 20}));
}

TEST_F(RoundsTest, CaptainModeSharesHealthAmongAThirdOfTheTeam) {
    struct Case {
        int players;
        int captains;
    };
    // The number of captains is a third of the team rounded up: 4 players give 2 captains, 9 give
    // 3.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 2}, Case{9, 3}}) {
        SCOPED_TRACE(c.players);
        Started s(5);
        for (int i = 0; i < c.players; ++i) s.rig.add(uint32_t(10 + i), 0, uint8_t(i), uint64_t(100 + i));
        s.rig.add(50, 1, 0, 500);
        Match& m = s.go();
        std::vector<int32_t> healths;
        for (const auto& [id, p] : m.players) {
            if (p.team == 0 && p.role == 1) healths.push_back(p.max_health);
        }
        ASSERT_EQ(int(healths.size()), c.captains);
        const int32_t sum = std::accumulate(healths.begin(), healths.end(), 0);
        // The team's pool is 500 for each player, shared among its captains. Rounding may lose up
        // to one point a captain, so 4 players with 2 captains must add up to between 1998 and
        // 2000.
        EXPECT_LE(sum, 500 * c.players);
        EXPECT_GE(sum, 500 * c.players - c.captains);
        // The shares need not be equal, but none may fall below 300.
        for (int32_t h : healths) EXPECT_GE(h, 300);
    }
}

TEST_F(RoundsTest, HorrorModeTwoChoosesAQuarterAsHosts) {
    // Pairs of player count and expected hosts: a quarter of the players, at least one as soon as
    // there are two, and none for a player on his own.
    for (const auto& [n, hosts] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 1}, {8, 2}}) {
        SCOPED_TRACE(n);
        Started s(10);
        // Players join the two teams in turn, so the checks below show that the mode sets the
        // teams itself: a lone player joins team 0 and must end up in team 1.
        for (int i = 0; i < n; ++i) s.rig.add(uint32_t(10 + i), uint8_t(i % 2), uint8_t(i), uint64_t(100 + i));
        Match& m = s.go();
        int chosen = 0;
        for (const auto& [id, p] : m.players) {
            if (p.role == 3) {
                ++chosen;
                EXPECT_EQ(p.team, 0);
                EXPECT_FALSE(p.alive);  // his respawn waits for the kind choice
                EXPECT_DOUBLE_EQ(p.respawn_at, p.pick_until);
            } else {
                EXPECT_EQ(p.team, 1);
                EXPECT_TRUE(p.alive);
            }
        }
        EXPECT_EQ(chosen, hosts);
    }
}

TEST_F(RoundsTest, RoundMissions) {
    struct Case {
        const char* name;
        uint16_t red_before, blue_before;
        uint8_t winner;
        double after;  // seconds into the round
        bool fast, seven;
    };
    // The winners' mission 5 is earned at 30 seconds and no longer at 61. Mission 8 goes to both
    // teams when the round's win makes the score 7 to 7, as 6 + 1 against 7 does; a draw at a
    // standing 7 to 7 earns nothing.
    const Case cases[] = {
        {"quick win", 0, 0, 0, 30, true, false},
        {"slow win", 0, 0, 0, 61, false, false},
        {"seven all", 6, 7, 0, 61, false, true},
        {"seven all, draw", 7, 7, 2, 30, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Target 10 keeps the match going at seven wins, and the default of 3 minutes keeps the
        // round running at 61 seconds.
        Started s(0, 10);
        s.rig.add(11, 0, 0, 1011);
        s.rig.add(12, 1, 0, 1012);
        // Team 3 takes no part in the round: this player must get no mission and no round to his
        // count.
        s.rig.add(13, 3, 0, 1013);
        Match& m = s.go();
        team_scores(m, c.red_before, c.blue_before);
        s.rig.run(c.after, 0.5);
        ASSERT_EQ(m.state(), Match::Playing);
        m.finish_round(c.winner, 2, s.rig.now);
        std::vector<uint8_t> red, blue;
        for (const auto& sp : s.rig.decoded<lkv::proto::SpecialPoint>(11)) red.push_back(sp.mission);
        for (const auto& sp : s.rig.decoded<lkv::proto::SpecialPoint>(12)) blue.push_back(sp.mission);
        std::vector<uint8_t> want_red, want_blue;
        if (c.fast) want_red.push_back(5);
        if (c.seven) {
            want_red.push_back(8);
            want_blue.push_back(8);
        }
        EXPECT_EQ(red, want_red);
        EXPECT_EQ(blue, want_blue);
        EXPECT_TRUE(s.rig.decoded<lkv::proto::SpecialPoint>(13).empty());
        EXPECT_EQ(m.players.at(11).rounds, 1);
        EXPECT_EQ(m.players.at(11).survived, 1);
        EXPECT_EQ(m.players.at(13).rounds, 0);
        const auto ends = s.rig.decoded<lkv::proto::RoundEnd>(11);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].reason, 2);
    }
}

TEST_F(RoundsTest, SpecialPointsSaturate) {
    Started s(1);
    Match::Player record = MatchRig::record(11, 0, 0, 1011);
    // Ten short of the cap, so the mission's points must be cut off at 60000 while the mission
    // itself still counts.
    record.sp = 59990;
    // The record is moved from here, so only the reference put returns may be used afterwards.
    Match::Player& p = s.rig.put(std::move(record));
    Match& m = s.go();
    m.award_special_point(p, 7);
    EXPECT_EQ(p.sp, 60000);
    EXPECT_EQ(p.missions, 1);
}

TEST_F(RoundsTest, TheRoundClock) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t minutes;
        double runs_out_at;
        uint8_t winner;
    };
    // When time runs out with both sides standing, blue wins team battle and horror. Capture the
    // captain goes to nobody, and captain mode does too when the captains are level, as they are
    // here with one untouched soldier each.
    const Case cases[] = {
        {"team battle, minutes 0 read as 1", 0, 0, 60, 1},
        {"capture the captain: nobody", 4, 1, 60, 2},
        {"horror: blue alive", 6, 1, 60, 1},
        {"captain mode: equal", 5, 1, 60, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s(c.mode, 5, c.minutes);
        s.rig.add(11, 0, 0, 1011);
        s.rig.add(12, 1, 0, 1012);
        Match& m = s.go();
        const double start = m.round_started;
        EXPECT_DOUBLE_EQ(m.round_ends_at - start, c.runs_out_at);
        // The two runs close in on the limit from both sides: the round is still on just before 60
        // seconds and over just after.
        s.rig.run(c.runs_out_at - 0.1, 0.1);
        EXPECT_EQ(m.state(), Match::Playing);
        s.rig.run(0.2, 0.1);
        EXPECT_EQ(m.state(), Match::BetweenRounds);
        const auto ends = s.rig.decoded<lkv::proto::RoundEnd>(11);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].winner, c.winner);
        EXPECT_EQ(ends[0].reason, 1);
    }
}

TEST_F(RoundsTest, Elimination) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool red_dead, blue_dead;
        // Signed, unlike the winner fields of the other tests, so that -1 can stand for no winner
        // yet.
        int winner;  // -1: the round goes on
    };
    const Case cases[] = {
        {"team battle, blue down", 0, false, true, 0},
        {"team battle, red down", 0, true, false, 1},
        {"team battle, both standing", 0, false, false, -1},
        {"capture the captain ignores it", 4, false, true, -1},
        {"captain mode, red captain down", 5, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s(c.mode);
        s.rig.add(11, 0, 0, 1011);
        s.rig.add(12, 1, 0, 1012);
        Match& m = s.go();
        if (c.red_dead) lie_dead(m, 11);
        if (c.blue_dead) lie_dead(m, 12);
        // The deaths are set up before this single tick, which has to notice them and end the
        // round.
        s.rig.tick(0.01);
        const auto ends = s.rig.decoded<lkv::proto::RoundEnd>(11);
        if (c.winner < 0) {
            EXPECT_TRUE(ends.empty());
        } else {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].winner, c.winner);
        }
    }
}

TEST_F(RoundsTest, SpawnRulesByMode) {
    const lkv::WeaponDef* psg = lkv::weapon_by_model("psg1");
    {
        SCOPED_TRACE("sniper mode");
        Started s(3);
        const Match::Player& p = s.rig.add(11, 0, 0, 1011);
        Match& m = s.go();
        const auto spawn = s.rig.decoded<lkv::proto::Spawn>(11).back();
        // The rifle is looked up by model and may be missing from the weapon table, in which case
        // the slot has to be empty.
        EXPECT_EQ(spawn.loadout[0], psg ? psg->wire_number() : lkv::Loadout::kEmpty);
        EXPECT_EQ(spawn.loadout[3], lkv::Loadout::kEmpty);
        EXPECT_EQ(p.loadout[5], lkv::Loadout::kEmpty);
        // The mode changes only what the soldier carries in this life; the loadout he keeps
        // underneath stays the default.
        EXPECT_EQ(p.base_loadout, lkv::default_loadout());
        (void)m;
    }
    {
        SCOPED_TRACE("team slayer rage");
        Started s(8);
        Match::Player& p = s.rig.add(11, 0, 0, 1011);
        Match& m = s.go();
        // Killer and victim are the same player, so deaths by his own hand count towards the three
        // in a row that set off the rage.
        for (int death = 0; death < 3; ++death) m.on_death(p, p, weapons::kFrag, 0, s.rig.now);  // his own grenades
        // Drops the messages sent so far, so the one ModeEvent counted below must come from this
        // respawn.
        s.rig.h.sent.clear();
        m.respawn_due(p, s.rig.now);
        EXPECT_DOUBLE_EQ(p.rage_until, s.rig.now + 20);
        EXPECT_DOUBLE_EQ(p.protected_until, s.rig.now + 3);
        EXPECT_EQ(p.deaths_in_row, 0);
        const auto events = s.rig.decoded<lkv::proto::ModeEvent>(11);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, 20);
    }
    {
        SCOPED_TRACE("in place");
        Started s(1);
        Match::Player& p = s.rig.add(11, 0, 0, 1011);
        Match& m = s.go();
        rises_where_he_fell(m, 11, {10, 20, 30});
        m.respawn_due(p, s.rig.now);
        const auto spawn = s.rig.decoded<lkv::proto::Spawn>(11).back();
        EXPECT_TRUE(spawn.has_position);
        EXPECT_FLOAT_EQ(p.pos.z, 30);
        EXPECT_FALSE(p.respawn_in_place);
    }
}

TEST_F(RoundsTest, RespawnResetsTheLifeAndDeadPlayersComeBackWhenDue) {
    Started s(1);
    Match::Player& p = s.rig.add(11, 0, 0, 1011);
    s.rig.add(5, 1, 0, 1005);
    Match& m = s.go();
    ASSERT_TRUE(p.alive);
    EXPECT_EQ(p.health, 100);
    s.rig.run(2, 0.1);  // past the spawn's protection
    Match::Player& enemy = *m.find_player(5);
    m.apply_damage(enemy, p, 40, 2, weapons::kRifle, false, s.rig.now, FlagRaw);
    // A sighting that lasts until 1e9 does not run out during the test, so it is the respawn that
    // must empty seen_until.
    sighting(m, 11, 5, 1e9);
    m.on_death(enemy, p, weapons::kRifle, 0, s.rig.now);
    // The respawn takes 3 seconds: still dead after 2.9, alive after 3.1.
    s.rig.run(2.9, 0.1);
    EXPECT_FALSE(p.alive);
    s.rig.run(0.2, 0.1);
    EXPECT_TRUE(p.alive);
    EXPECT_TRUE(p.attackers.empty());
    EXPECT_TRUE(p.seen_until.empty());
    // -1 means that no respawn is pending.
    EXPECT_DOUBLE_EQ(p.respawn_at, -1);
    (void)m;
}

}  // namespace

// Every round of Capture the Captain is the same race from the two bases to the first captain
// down. On the arena the two ways differ (the glass wall stands in the red base's, the tunnel in the
// blue base's), and the side that kept the blue base won two rounds in three. So the sides swap at
// half time, as in Team Battle: after round target - 1 each team plays from the other base.
TEST(Rounds, CaptureTheCaptainTeamsPlayFromBothBases) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        MatchRig rig(lkv::ModeCaptureCaptain, 5, 3);
        rig.h.maps().insert("arena", arena_with_nav());
        rig.room->settings.players = rig.room->settings.bots = 8;
        rig.room->settings.bot_skill = 2;
        // The match's draws and the shots' spread, as they would be in a test of its own.
        rig.h.reseed(seed);
        seed_thread_random(seed);
        Match& m = rig.make();
        rig.begin();
        // The base each soldier stood at as each round began (the red base lies at -z), up to the
        // fifth round's start: a match to 5 may end with that round, and goes with it.
        std::map<uint32_t, std::vector<bool>> at_red_base;
        std::map<uint32_t, uint8_t> first_team, fifth_team;
        bool swapped = false;
        uint8_t seen_round = 0;
        // Stops at the fifth round's start, or after 600 seconds of match time at 120 ticks a
        // second.
        for (int i = 0; i < 120 * 600 && seen_round < 5; ++i) {
            rig.tick(1.0 / 120);
            // Must come before any use of m: the rig gives up the match when it ends, and m would
            // then refer to nothing.
            if (!rig.match()) break;
            // Lets through one tick a round, the first in play. rounds_played already counts the
            // round being played, so it goes from 0 to 1 for the first one.
            if (m.state() != Match::Playing || m.rounds_played == seen_round) continue;
            seen_round = m.rounds_played;
            swapped = m.sides_swapped;
            for (const auto& [id, p] : m.players) {
                // emplace keeps the first round's team, while the assignment below is overwritten
                // each round and ends with the fifth's.
                first_team.emplace(id, p.team);
                fifth_team[id] = p.team;
                at_red_base[id].push_back(p.pos.z < 0);
            }
        }
        ASSERT_EQ(seen_round, 5) << "the match ended early";
        EXPECT_TRUE(swapped);
        for (const auto& [id, bases] : at_red_base) {
            SCOPED_TRACE(id);
            const bool red_first = first_team.at(id) == lkv::TeamRed;
            // With a target of 5 the swap follows round 4, so indexes 0 to 3 expect the first base
            // and index 4 the other.
            for (size_t round = 0; round < bases.size(); ++round)
                EXPECT_EQ(bases[round], round < 4 ? red_first : !red_first) << "round " << round + 1;
            EXPECT_NE(fifth_team.at(id), first_team.at(id));
        }
    }
}
