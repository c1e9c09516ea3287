// The match's life: loading, joining and leaving, the state machine and the end of the match.
#include <gtest/gtest.h>

#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match_test_support.h"
#include "Game/Server/World/map_cache.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/map_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;

// Drives a match on a clock the tests move by hand and checks how it loads, begins, changes sides,
// ends and is taken away, and which side and kit a player gets. Room settings, seats and soldiers
// are set up first; make() builds the match from them, begin() opens the loading, and tick() or
// run() move time on. A peer from seat() still has to send LoadDone, while a record from add()
// counts as loaded already. Messages and reports gather in the rig, where they are counted and
// decoded. A Match reference is good only while rig.match() still holds the match.
class MatchStateTest : public ::testing::Test {};

std::vector<uint8_t> load_done() { return lkv::proto::encode(lkv::proto::LoadDone{}); }

// A match on a map that cannot be built begins once its players have loaded, without a server
// map, rather than waiting out the loading time for a map that never comes.
TEST_F(MatchStateTest, AMatchDoesNotWaitForARefusedMap) {
    namespace fx = kv1::data::fixtures;
    // The standard folder plus "broken": a world script with team spawns over a main file that
    // does not read and no collision file.
    fx::TempFolder dir("mapcache");
    fx::FolderBuilder b = fx::standard_client_folder();
    b.add_entry(kv1::data::Kind::area, "a_base.kvf", "ground/broken/kv_m_broken.map", fx::Bytes{1, 2, 3});
    kv1::data::WorldScript script;
    script.spawn_red = {{"red", 0, 0, 0, 0}};
    script.spawn_blue = {{"blue", 100, 0, 100, 0}};
    b.add_entry(kv1::data::Kind::area, "a_base.kvf", "ground/broken/kv_m_broken.xml", fx::write_world_script(script));
    std::string error;
    ASSERT_TRUE(b.write(dir.path(), &error)) << error;
    constexpr double kGuard = 120;  // hang guard only
    {
        MatchRig rig(lkv::ModeTeamDeathmatch);
        ASSERT_TRUE(rig.h.maps().set_data_folder(dir.path()));
        rig.room->settings.map = "broken";
        // The refusal is settled before the match is made, so the match meets a map already known
        // to be bad and not one still being built.
        ASSERT_FALSE(rig.h.maps().wait("broken", kGuard));
        rig.seat(11, 1011, "Ash", 0, 0);
        rig.seat(12, 1012, "Birch", 1, 0);
        Match& m = rig.make();
        rig.begin();
        // With both players loaded, the map is the only thing left that could hold the match back.
        // One second is then enough to tell, since giving up on loading takes ninety.
        for (uint32_t peer : {11u, 12u}) rig.dispatch(peer, lkv::proto::encode(lkv::proto::LoadDone{}));
        rig.run(1);
        EXPECT_EQ(m.state(), Match::Playing);
        // Playing with an empty map is a legal state, so code that runs during play has to check
        // the map before using it.
        EXPECT_FALSE(m.map);
    }
}

// The match takes its players from the room's seats, keyed by peer id, and the same id comes back
// to the client as own_id. The load goes out once to both peers with the same seed and player
// list.
TEST_F(MatchStateTest, SeatsBecomePlayersAndEveryoneGetsHisMatchLoad) {
    MatchRig rig(1);
    // The password is set only to show that it is blanked in the settings sent to the players.
    rig.room->settings.password = "secret";
    rig.seat(11, 1011, "Ash", 0, 0);
    rig.seat(12, 1012, "Birch", 1, 0);
    rig.room->seats.push_back({99, 1, 1, 1});  // no such peer: left out
    Match& m = rig.make();
    ASSERT_EQ(m.players.size(), 2u);
    EXPECT_EQ(m.players.at(11).account, 1011u);
    EXPECT_EQ(m.players.at(12).team, 1);
    EXPECT_EQ(rig.h.latest_match.at(11), m.match_id);
    rig.begin();
    for (uint32_t peer : {11u, 12u}) {
        const auto loads = rig.decoded<lkv::proto::MatchLoad>(peer);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].own_id, peer);
        EXPECT_EQ(loads[0].settings.password, "");
        EXPECT_EQ(loads[0].seed, m.seed);
        ASSERT_EQ(loads[0].players.size(), 2u);
        EXPECT_EQ(loads[0].players[0].name, "Ash");
    }
    EXPECT_EQ(m.state(), Match::Loading);
}

// Loading ends as soon as the last player has loaded, or after ninety seconds without him. A
// player who never loads stays in the match but is not alive when the round starts.
TEST_F(MatchStateTest, LoadingWaitsForEveryoneOrNinetySeconds) {
    struct Case {
        const char* name;
        bool second_loads;
        double begins_after;
    };
    // The times are in seconds from begin(). With a tick of 0.01 and a margin of 0.011, the first
    // case may begin between 0.009 and 0.031 and the second between 89.989 and 90.011.
    const Case cases[] = {{"both load", true, 0.02}, {"one never loads", false, 90.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(1);
        rig.seat(11, 1011, "Ash", 0, 0);
        rig.seat(12, 1012, "Birch", 1, 0);
        Match& m = rig.make();
        rig.begin();
        const double begun = rig.now;
        rig.dispatch(11, load_done());
        if (c.second_loads) rig.dispatch(12, load_done());
        while (m.state() == Match::Loading && rig.now - begun < 100) rig.tick(0.01);
        EXPECT_EQ(m.state(), Match::Playing);
        EXPECT_GE(rig.now - begun, c.begins_after - 0.011);
        EXPECT_LE(rig.now - begun, c.begins_after + 0.011);
        EXPECT_EQ(rig.count(11, Msg::MatchBegin), 1u);
        EXPECT_EQ(rig.room->state, 2);
        // Seat 0 belongs to the player who loads in both cases, so its ready value does not depend
        // on the case.
        EXPECT_EQ(rig.room->seats[0].ready, 4);
        // Only the loaded are brought to life by the round's start.
        EXPECT_TRUE(m.players.at(11).alive);
        EXPECT_EQ(m.players.at(12).alive, c.second_loads);
    }
}

TEST_F(MatchStateTest, BeginningSendsRoundStartSpawnsScoreThenSnapshots) {
    MatchRig rig(1);
    rig.seat(11, 1011, "Ash", 0, 0);
    Match& m = rig.make();
    rig.begin();
    rig.dispatch(11, load_done());
    // Drops the MatchLoad and whatever else went out during loading, so that codes[0] is the first
    // message of the tick that begins the match.
    rig.h.sent.clear();
    rig.tick(0.01);
    const auto codes = rig.codes_to(11);
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes[0], Msg::MatchBegin);
    EXPECT_EQ(codes[1], Msg::RoundStart);
    EXPECT_EQ(codes[2], Msg::Spawn);
    EXPECT_EQ(codes[3], Msg::Score);
    EXPECT_EQ(rig.count(11, Msg::Snapshot), 0u);  // not in the tick that began the match
    // One second at a snapshot every 0.05 s gives 20, and the margin of one allows for where the
    // ticks fall.
    rig.run(1.0);
    // One Snapshot round every 0.05 s, one Score every 2 s (the round start sent one).
    EXPECT_NEAR(double(rig.count(11, Msg::Snapshot)), 20.0, 1.0);
    const auto starts = rig.decoded<lkv::proto::RoundStart>(11);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].round, 1);
    EXPECT_FLOAT_EQ(starts[0].seconds_left, 180.0f);
    // The count includes the round under way: it is already 1 although no round has finished.
    EXPECT_EQ(m.rounds_played, 1);
}

// The match goes on while one human is left, and humans_gone turns true only with the last.
// Leaving during loading drops the match on the next tick with no report; leaving during play
// takes it through Ending and yields one report.
TEST_F(MatchStateTest, HumansLeaving) {
    struct Case {
        const char* name;
        bool play_first;   // leave during play, else while loading
        double wait;       // before the last human leaves
        bool over;         // MatchOver and a report
    };
    const Case cases[] = {
        {"while loading, after a second", false, 1.5, false},
        {"during play", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(1);
        rig.seat(11, 1011, "Ash", 0, 0);
        rig.seat(12, 1012, "Birch", 1, 0);
        Match& m = rig.make();
        rig.begin();
        if (c.play_first) {
            rig.dispatch(11, load_done());
            rig.dispatch(12, load_done());
            rig.run(1);
            ASSERT_EQ(m.state(), Match::Playing);
        }
        rig.run(c.wait);
        m.remove_player(11, true);
        EXPECT_FALSE(m.humans_gone);
        m.remove_player(12, true);
        EXPECT_TRUE(m.humans_gone);
        rig.tick(0.01);
        if (c.over) {
            EXPECT_EQ(m.state(), Match::Ending);
            // Ending lasts one second, so 1.05 s carries the clock just past it. After this the
            // rig no longer holds the match and m must not be touched.
            rig.run(1.05);
        }
        EXPECT_FALSE(rig.match()) << "the server took the finished match away";
        rig.tick(0.01);  // the report's reply
        EXPECT_EQ(rig.reports.size(), c.over ? 1u : 0u);
    }
}

// The only human leaves while loading and a loaded bot stays behind. The first tick finds nobody
// left to wait for and begins the match; the second ends it for want of humans.
TEST_F(MatchStateTest, AllHumansGoneAtOnceWithBotsLeftBeginsAndEnds) {
    MatchRig rig(2, 20);
    rig.seat(11, 1011, "Ash", 2, 0);
    Match& m = rig.make();
    rig.add(Match::kBotIdBase + 1, 2);
    rig.begin();
    m.remove_player(11, true);
    rig.tick(0.01);
    EXPECT_EQ(m.state(), Match::Playing);  // everyone left is loaded, and no map is awaited
    rig.tick(0.01);
    EXPECT_EQ(m.state(), Match::Ending);
    EXPECT_TRUE(m.finished);
}

// Rounds modes end on the target or after 2 x target rounds; horror modes play exactly target.
TEST_F(MatchStateTest, TargetsEndTheMatch) {
    struct Case {
        const char* name;
        uint8_t mode, target;
        uint8_t round_winner;  // every round
        uint8_t rounds;        // rounds played when it ends
        uint8_t winner;
    };
    // Draws with target 3 stop at 7 rounds, the first count above 2 x 3. The horror mode names no
    // winning side (2) although side 1 took the rounds. In the last case blue leads 1:0, the swap
    // makes that 1:0 for red, then side 1 wins twice more: 1:1 and 1:2, so the target of 2 is met
    // in round 3.
    const Case cases[] = {
        {"team battle, red wins every round", 0, 5, 0, 5, 0},
        {"team battle, draws", 0, 3, 2, 7, 2},
        {"horror mode plays target rounds", 6, 5, 1, 5, 2},
        {"capture the captain, blue, the sides swapped after the first", 4, 2, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode, c.target);
        rig.make();
        rig.add(11, 0, 0, 1011);
        rig.add(12, 1, 0, 1012);
        rig.begin();
        Match& m = *rig.match();
        // The players from add() need no LoadDone, so a single tick is enough to begin play.
        rig.tick(0.01);
        int guard = 0;
        while (m.state() != Match::Ending && ++guard < 50) {
            ASSERT_EQ(m.state(), Match::Playing);
            m.finish_round(c.round_winner, 2, rig.now);
            // Just past the five seconds between rounds, so either the next round is running or
            // the match is Ending. A step longer by a second would also use up Ending, and m would
            // be gone before the checks below.
            rig.run(5.02);
        }
        EXPECT_EQ(m.state(), Match::Ending);
        EXPECT_EQ(m.rounds_played, c.rounds);
        EXPECT_EQ(m.winner, c.winner);
        const auto overs = rig.decoded<lkv::proto::MatchOver>(11);
        ASSERT_EQ(overs.size(), 1u);
        EXPECT_EQ(overs[0].winner, c.winner);
    }
}

// The end is looked for on a tick and not only between rounds. One short of the target (19 kills,
// or a score of 29) play goes on for another half second; at 20 or 30 the next tick ends it.
TEST_F(MatchStateTest, ScoreTargetsEndMidRound) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t target;
        bool bot_reaches;  // a bot reaches the kills, else the red score reaches the target
    };
    const Case cases[] = {{"single battle, a bot with 20 kills", 2, 20, true},
                          {"team deathmatch, red reaches 30", 1, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode, c.target);
        rig.make();
        rig.add(11, 0, 0, 1011);
        // The bot has the kills and the human is only the victim, but he has to be there: a match
        // without humans ends by itself and would hide what is tested.
        Match::Player& bot = rig.add(Match::kBotIdBase + 1, 1);
        rig.begin();
        Match& m = *rig.match();
        rig.run(0.5);
        ASSERT_EQ(m.state(), Match::Playing);
        // The bot's kills come one by one; a team's points come in twos and threes, so the score
        // one short of the target is set.
        const auto bot_kills_up_to = [&](uint16_t kills) {
            while (bot.kills < kills) m.on_death(bot, *m.find_player(11), weapons::kRifle, 0, rig.now);
        };
        if (c.bot_reaches) {
            bot_kills_up_to(uint16_t(c.target - 1));
        } else {
            team_scores(m, uint16_t(c.target - 1), 0);
        }
        rig.run(0.5);
        EXPECT_EQ(m.state(), Match::Playing);
        if (c.bot_reaches) {
            bot_kills_up_to(c.target);
        } else {
            team_scores(m, c.target, 0);
        }
        rig.tick(0.01);
        EXPECT_EQ(m.state(), Match::Ending);
    }
}

TEST_F(MatchStateTest, TheClockEndsANonRoundMatchAndEndingLastsOneSecond) {
    // The last argument is the match's length in minutes. The target of 50 is out of reach because
    // nobody scores, which leaves the clock as the only way to end.
    MatchRig rig(1, 50, 1);
    rig.make();
    rig.add(11, 0, 0, 1011);
    rig.begin();
    Match& m = *rig.match();
    rig.run(59.9, 0.1);
    EXPECT_EQ(m.state(), Match::Playing);
    // 59.9 s is short of the minute and 60.2 s is past it, even if one 0.1 s tick goes by before
    // play begins.
    rig.run(0.3, 0.1);
    EXPECT_EQ(m.state(), Match::Ending);
    // Copied out because the loop runs until the match is gone, and m with it.
    const double ended = m.state_since;
    while (rig.match() && rig.now - ended < 2) rig.tick(0.1);
    EXPECT_FALSE(rig.match());
    EXPECT_NEAR(rig.now - ended, 1.0, 0.11);
}

TEST_F(MatchStateTest, MinutesPlayedAreRoundedAndAtLeastOne) {
    struct Case {
        double seconds;
        unsigned minutes;
    };
    // Halves round up: 89 s is 1.48 minutes and gives 1, 90 s is 1.5 and gives 2, 150 s is 2.5 and
    // gives 3. One second would round to 0 and is raised to 1.
    for (const Case c : {Case{1, 1}, Case{89, 1}, Case{90, 2}, Case{150, 3}}) {
        SCOPED_TRACE(c.seconds);
        // Ten minutes are allowed so that the clock cannot end the match before the longest case
        // of 150 s.
        MatchRig rig(1, 50, 10);
        rig.make();
        rig.add(11, 0, 0, 1011);
        rig.begin();
        rig.tick(0.01);
        Match& m = *rig.match();
        const double start = m.playing_since;
        // One large step puts the clock at the wanted length of play, counted from playing_since
        // and not from the rig's start.
        rig.tick(start + c.seconds - rig.now);
        m.end(rig.now);
        // The report is only seen by the rig after a further tick.
        rig.tick(0.01);
        ASSERT_EQ(rig.reports.size(), 1u);
        EXPECT_EQ(rig.reports[0].get("minutes").as_uint(), c.minutes);
        EXPECT_EQ(rig.reports[0].get("seconds").as_uint(), c.seconds < 2 ? 1u : unsigned(c.seconds));
    }
}

TEST_F(MatchStateTest, TheBestPlayerOfAModeWithoutTeamsIsTheFirstWithTheMostKills) {
    MatchRig rig(2, 50);
    rig.make();
    // Players 12 and 13 tie at 7 kills, so the winner shows how a tie is settled: the lower id,
    // which comes first, takes it.
    for (const auto& [id, kills] : {std::pair<uint32_t, uint16_t>{11, 4}, {12, 7}, {13, 7}}) {
        Match::Player p = MatchRig::record(id, 2, uint8_t(id - 11), 1000 + id);
        p.kills = kills;
        rig.put(std::move(p));
    }
    rig.begin();
    rig.tick(0.01);
    Match& m = *rig.match();
    m.end(rig.now);
    const auto overs = rig.decoded<lkv::proto::MatchOver>(11);
    ASSERT_EQ(overs.size(), 1u);
    // Winner 2 means no side won; the winner is named by winner_id instead, and among the rewards
    // only his entry of the tied two is marked as won.
    EXPECT_EQ(overs[0].winner, 2);
    EXPECT_EQ(overs[0].winner_id, 12u);
    EXPECT_EQ(m.winner_account, 1012u);
    ASSERT_EQ(overs[0].rewards.size(), 3u);
    EXPECT_TRUE(overs[0].rewards[1].won);
    EXPECT_FALSE(overs[0].rewards[2].won);
    EXPECT_EQ(overs[0].rewards[0].spare, 1);  // provisional
    EXPECT_EQ(overs[0].match_id, m.match_id);  // recorded
    m.end(rig.now + 1);  // a second end changes nothing
    EXPECT_EQ(rig.decoded<lkv::proto::MatchOver>(11).size(), 1u);
}

TEST_F(MatchStateTest, SwappingSidesBetweenRoundsOnTeamBattleObjectiveMaps) {
    MatchRig rig(0, 3, 3, true);
    // The map has to be in the cache before make(), since the swap tested here depends on its bomb
    // sites.
    rig.h.maps().insert("arena", arena_server_map(kv1::data::fixtures::ArenaKind::bomb));
    rig.make();
    rig.add(11, 0, 0, 1011);
    rig.add(12, 1, 0, 1012);
    rig.begin();
    Match& m = *rig.match();
    rig.tick(0.01);
    ASSERT_TRUE(m.map);
    ASSERT_EQ(m.map->traits.objective, lkv::MapTraits::BombSites);
    m.remove_player(12, true);  // a leaver's side swaps too
    m.finish_round(0, 2, rig.now);
    rig.run(5.02);
    // One round played is not yet target - 1 = 2, so the sides stay as they are.
    EXPECT_FALSE(m.sides_swapped);
    m.finish_round(0, 2, rig.now);
    rig.run(5.02);
    // Two rounds played = target - 1: the sides swap before the third.
    EXPECT_TRUE(m.sides_swapped);
    EXPECT_EQ(m.players.at(11).team, 1);
    // Leavers are found by account, here 1012, while players are found by peer id.
    EXPECT_EQ(m.leavers.at(1012).team, 0);
    // The score moves with the people: red's two wins now stand under blue, where player 11 plays.
    EXPECT_EQ(m.red_score, 0);
    EXPECT_EQ(m.blue_score, 2);
    EXPECT_EQ(m.rounds_played, 3);
}

// The team of the seat is not always the side played: horror modes put the newcomer on side 1, and
// after a swap seat team 0 becomes side 1. Team 3, watching, is left alone.
TEST_F(MatchStateTest, LateJoinHorrorSidesAndSwappedSides) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool swapped;
        uint8_t seat_team, team;
    };
    const Case cases[] = {{"horror: side 1", 6, false, 0, 1},
                          {"swapped: side 0 plays 1", 1, true, 0, 1},
                          {"plain", 1, false, 0, 0},
                          {"watching stays", 10, false, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode);
        rig.seat(11, 1011, "Ash", 1, 0);
        Match& m = rig.make();
        // Swapped by hand, so no rounds have to be played to get there.
        if (c.swapped) m.swap_sides();
        rig.begin();
        // The seat comes before late_join(), which is given only the peer id and takes the team
        // from the room.
        rig.seat(12, 1012, "Birch", c.seat_team, 1);
        m.late_join(12);
        ASSERT_TRUE(m.find_player(12));
        EXPECT_EQ(m.players.at(12).team, c.team);
        EXPECT_EQ(rig.room->seats.back().ready, 3);
        EXPECT_EQ(rig.decoded<lkv::proto::MatchLoad>(12).size(), 1u);
    }
}

TEST_F(MatchStateTest, ARejoiningPlayerGetsAFreshRecord) {
    MatchRig rig(1);
    rig.seat(11, 1011, "Ash", 0, 0);
    rig.seat(12, 1012, "Birch", 1, 0);
    Match& m = rig.make();
    rig.begin();
    for (int kill = 0; kill < 5; ++kill) m.on_death(*m.find_player(12), *m.find_player(11), weapons::kRifle, 0, rig.now);
    m.remove_player(12, false);
    // A record that has left stays in players with its left flag set, but find_player() passes
    // over it. Code that walks players directly has to check the flag itself.
    EXPECT_FALSE(m.find_player(12));
    EXPECT_TRUE(m.players.at(12).left);
    m.late_join(12);
    ASSERT_TRUE(m.find_player(12));
    // The new record takes the old one's place under the same id: the five kills are gone, and he
    // has to load again before he counts as loaded.
    EXPECT_EQ(m.players.at(12).kills, 0);
    EXPECT_FALSE(m.players.at(12).loaded);
}

TEST_F(MatchStateTest, CheckLoadoutReplacesBannedAndWornOutWeapons) {
    const lkv::WeaponDef* sniper = nullptr;
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        if (w.weapon_class == lkv::ClassSniper && w.slot == lkv::SlotPrimary) {
            sniper = &w;
            break;
        }
    }
    ASSERT_TRUE(sniper);
    MatchRig rig(1);
    rig.room->settings.no_sniper = true;
    rig.seat(11, 1011, "Ash", 0, 0);
    Soldier& s = *rig.h.soldiers.at(11);
    // The rifle is also put among the weapons he owns, because one he did not own would be
    // replaced for that reason and the room's ban would go untested.
    s.weapons.push_back(sniper->wire_number());
    s.loadout[0] = sniper->wire_number();
    Match& m = rig.make();
    const lkv::Loadout standard = lkv::default_loadout();
    EXPECT_EQ(m.players.at(11).base_loadout[0], standard[0]);
    EXPECT_EQ(m.players.at(11).loadout[0], standard[0]);
    bool told = false;
    // The notice is looked for in the raw bytes of whatever was sent to him, so the check does not
    // depend on which message carries it.
    for (const auto& b : rig.to(11)) {
        const std::string text(b.begin(), b.end());
        if (text.find("This room takes no sniper rifles: your " + sniper->title + " stays behind") != std::string::npos)
            told = true;
    }
    EXPECT_TRUE(told);
}

TEST_F(MatchStateTest, AWornOutPrimaryIsReplacedAndAWornOneStays) {
    const lkv::WeaponDef* bought = nullptr;
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        if (w.slot == lkv::SlotPrimary && w.is_tradable() && !w.hidden) {
            bought = &w;
            break;
        }
    }
    ASSERT_TRUE(bought);
    // Condition 0 is the only one of the two that counts as worn out; at 1 the weapon is still
    // handed out.
    for (const uint8_t condition : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(condition));
        MatchRig rig(1);
        rig.seat(11, 1011, "Ash", 0, 0);
        Soldier& s = *rig.h.soldiers.at(11);
        s.weapons.push_back(bought->wire_number());
        s.loadout[0] = bought->wire_number();
        s.weapon_wear[bought->wire_number()].condition = condition;
        Match& m = rig.make();
        const uint16_t want = condition == 0 ? lkv::default_loadout()[0] : bought->wire_number();
        EXPECT_EQ(m.players.at(11).base_loadout[0], want);
        EXPECT_EQ(m.players.at(11).loadout[0], want);
    }
}

// The kit a match hands out is what the record owns at the time; a record that names wares it
// never bought, or whose rental has run out, carries the issued kit and the free force.
TEST_F(MatchStateTest, AKitOfWaresNotOwnedBecomesTheIssuedKit) {
    // Finds the first weapon of a slot that has a price and is neither hidden nor capsule-only, or
    // null if the slot has none. A free weapon would not do, since the test turns on having bought
    // it.
    auto priced = [](uint8_t slot) -> const lkv::WeaponDef* {
        for (const lkv::WeaponDef& w : lkv::weapons())
            if (w.slot == slot && w.price > 0 && !w.hidden && !w.capsule_only) return &w;
        return nullptr;
    };
    const lkv::WeaponDef* gun = priced(lkv::SlotPrimary);
    const lkv::WeaponDef* pistol = priced(lkv::SlotSecondary);
    const lkv::WeaponDef* blade = priced(lkv::SlotMelee);
    const lkv::WeaponDef* grenade = priced(lkv::SlotThrowing);
    ASSERT_TRUE(gun && pistol && blade && grenade);
    const lkv::ForceDef* dear = &lkv::forces().back();
    ASSERT_GT(dear->price, 0u);
    // A fixed wall clock lets the rental times be set just before and well after the moment the
    // match is made.
    constexpr int64_t kNow = 1'900'000'000;
    enum Held { Nothing, ForGood, RunOut, Running };
    for (const Held held : {Nothing, ForGood, RunOut, Running}) {
        SCOPED_TRACE(int(held));
        MatchRig rig(1);
        rig.h.wall = kNow;
        rig.seat(11, 1011, "Ash", 0, 0);
        Soldier& s = *rig.h.soldiers.at(11);
        s.force = dear->number;
        lkv::Loadout kit = lkv::default_loadout();
        kit[0] = gun->wire_number();
        kit[1] = pistol->wire_number();
        kit[2] = blade->wire_number();
        kit[4] = grenade->wire_number();
        s.loadout = kit;
        if (held != Nothing) {
            // A rental is over at kNow - 1 and still good at kNow + 3600. Zero stands for a
            // purchase without an end, for which no wear or expiry entry is written at all.
            const uint64_t expiry = held == RunOut ? kNow - 1 : held == Running ? kNow + 3600 : 0;
            // Slot 3 is skipped: the kit keeps the standard entry there, so it is the same
            // whichever way the case goes.
            for (size_t i : {0, 1, 2, 4}) {
                s.weapons.push_back(kit[i]);
                // The condition is a full 100, so that only the expiry can cost him the weapon.
                if (expiry) s.weapon_wear[kit[i]] = {expiry, 100};
            }
            s.forces.push_back(dear->number);
            if (expiry) s.force_expiry[dear->number] = expiry;
        }
        Match& m = rig.make();
        const Match::Player& p = m.players.at(11);
        const bool owned = held == ForGood || held == Running;
        // The kit is kept whole or replaced whole here, because its four bought weapons share one
        // kind of ownership per case. Force 0 is the free one that takes the place of a force not
        // owned.
        lkv::Loadout want = owned ? kit : lkv::default_loadout();
        EXPECT_EQ(p.base_loadout, want);
        EXPECT_EQ(p.loadout, want);
        EXPECT_EQ(p.force, owned ? dear->number : 0);
        EXPECT_EQ(m.match_load(11).players.at(0).force, p.force);
    }
}

TEST_F(MatchStateTest, TeamOrderPutsRedFirstAndBlueLast) {
    std::vector<std::string> names{"red_1", "x", "blue_1", "red_2"};
    // A stable sort keeps names that the order treats as equal in the sequence they came in. A
    // name with neither prefix, such as x, ends up between the two sides.
    std::stable_sort(names.begin(), names.end(), team_order);
    EXPECT_EQ(names, (std::vector<std::string>{"red_1", "red_2", "x", "blue_1"}));
    EXPECT_FALSE(team_order("Red", "x"));  // case counts
}

}  // namespace
