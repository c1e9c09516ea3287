// The match report: its members in order, the player counts, forfeits, and weapon wear.
#include <gtest/gtest.h>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;

class ReportTest : public ::testing::Test {};

// The keys keep their stored order, so comparing them with a literal list checks the order as well
// as the presence of each member.
std::vector<std::string> keys_of(const Value& object) {
    std::vector<std::string> out;
    for (const auto& m : object.members) out.push_back(m.key);
    return out;
}

// A tradable primary and secondary of the catalog.
const lkv::WeaponDef* tradable(uint8_t slot) {
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        if (w.slot == slot && w.is_tradable()) return &w;
    }
    // Null tells the caller that the catalog has no such weapon; the wear test asserts on it
    // before use.
    return nullptr;
}

// The number the host gave the match, as its counter would have reached it.
void numbered(Match& m, uint32_t id) { m.match_id = id; }

// One match holds a case for each way a player can be kept out of the report, so just three
// records are expected: accounts 1011 and 1012 as players, then 1009 as a forfeit. Player 11
// carries counts that contradict each other, to exercise the caps.
TEST_F(ReportTest, MembersComeInOrderAndPlayersAreCountedRight) {
    MatchRig rig(1, 50);
    // The clan_battle member is written only for clan rooms, so this has to be set for the key
    // list below to match.
    rig.room->settings.clan_room = true;
    rig.make();
    Match::Player a = MatchRig::record(11, 0, 0, 1011);
    a.kills = 10;
    a.bot_kills = 4;
    a.head_shots = 7;
    a.deaths = 3;
    a.bot_deaths = 5;  // more than the deaths: counted as all of them
    a.shots = 20;
    a.hits = 25;
    rig.put(std::move(a));
    rig.add(12, 1, 0, 1012);
    rig.add(13, 3, 0, 1013);            // watching: not reported
    rig.add(14, 1, 1, 0);               // no account
    rig.add(Match::kBotIdBase + 1, 1);  // a bot
    rig.add(15, 0, 1, 1015);
    rig.add(16, 0, 2, 1009);
    rig.begin();
    Match& m = *rig.match();
    rig.run(0.5);
    m.remove_player(15, false);  // left without forfeit: nowhere
    m.remove_player(16, true);   // forfeit: listed after the players
    // Blue is given 3 points against red's unchanged score; the expected winner of 1 and the won
    // flags below rest on this.
    team_scores(m, m.red_score, 3);
    m.end(rig.now);
    rig.tick(0.01);
    ASSERT_EQ(rig.reports.size(), 1u);
    const Value& r = rig.reports[0];
    // The recording member appears only if a digest could be had, so this list also checks that
    // the match was recorded.
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"match_id", "ended", "mode", "map", "minutes", "seconds",
                                                     "rounds", "teams", "winner", "bots", "recording",
                                                     "clan_battle", "players"}));
    // The match started at the test's wall time, which fills the bits above the low 20.
    EXPECT_EQ(r.get("match_id").as_uint(), (uint64_t(kWall) << 20) | m.match_id);
    EXPECT_EQ(r.get("winner").as_uint(), 1u);
    EXPECT_EQ(r.get("bots").as_uint(), 1u);
    EXPECT_EQ(r.get("rounds").as_uint(), 1u);
    EXPECT_EQ(keys_of(r.get("clan_battle")),
              (std::vector<std::string>{"red", "blue", "red_score", "blue_score", "bots"}));
    const Value& players = r.get("players");
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(keys_of(players.at(0)),
              (std::vector<std::string>{"account", "team", "won", "kills", "bot_kills", "deaths", "bot_deaths",
                                        "headshots", "score", "rounds", "survived", "missions", "team_kills",
                                        "shots", "hits", "special_sp", "multi_kills", "class_kills",
                                        "holy_bless", "force", "wear", "horror_used"}));
    const Value& p = players.at(0);
    EXPECT_EQ(p.get("account").as_uint(), 1011u);
    // 10 kills less 4 of bots.
    EXPECT_EQ(p.get("kills").as_uint(), 6u);
    EXPECT_EQ(p.get("bot_kills").as_uint(), 4u);
    // The 7 headshots are cut to the 6 kills of real players.
    EXPECT_EQ(p.get("headshots").as_uint(), 6u);
    // The 5 bot deaths are capped at the 3 deaths, which leaves none to real players.
    EXPECT_EQ(p.get("deaths").as_uint(), 0u);
    EXPECT_EQ(p.get("bot_deaths").as_uint(), 3u);
    // The 25 hits are cut to the 20 shots.
    EXPECT_EQ(p.get("hits").as_uint(), 20u);
    // Account 1011 is on red and lost; account 1012 at index 1 is on blue and won.
    EXPECT_FALSE(p.get("won").as_bool());
    EXPECT_TRUE(players.at(1).get("won").as_bool());
    EXPECT_EQ(players.at(1).get("class_kills").size(), 8u);
    EXPECT_EQ(players.at(1).get("horror_used").size(), 7u);
    const Value& f = players.at(2);
    // A forfeit has neither a won member nor kill counts.
    EXPECT_EQ(keys_of(f), (std::vector<std::string>{"account", "team", "forfeit", "force", "wear", "horror_used"}));
    EXPECT_EQ(f.get("account").as_uint(), 1009u);
    EXPECT_TRUE(f.get("forfeit").as_bool());

    const auto file = eng::fs::read_file(rig.h.recording_path(m.match_id));
    ASSERT_TRUE(file);
    // Whichever way the report got its digest, from the writer or by reading the file back, it
    // must equal the hash of the file on disk.
    EXPECT_EQ(r.get("recording").as_string(), eng::hex_encode(eng::crypto::sha256(*file)));
}

// Players are listed by soldier id and forfeits after them by account. Soldiers 11 and 13
// therefore give 1011 and 1003, and the forfeit 1005 comes last although its soldier id is 12.
TEST_F(ReportTest, ForfeitsAreReportedInAccountOrderAndARejoinerOnlyOnce) {
    MatchRig rig(1, 50);
    rig.seat(11, 1011, "Ash", 0, 0);
    rig.seat(12, 1005, "Birch", 1, 0);
    rig.seat(13, 1003, "Cedar", 1, 1);
    Match& m = rig.make();
    rig.begin();
    rig.dispatch(11, lkv::proto::encode(lkv::proto::LoadDone{}));
    rig.dispatch(12, lkv::proto::encode(lkv::proto::LoadDone{}));
    rig.dispatch(13, lkv::proto::encode(lkv::proto::LoadDone{}));
    rig.run(0.5);
    m.remove_player(12, true);
    m.remove_player(13, true);
    m.late_join(13);  // comes back: a player again, not also a forfeit
    rig.run(0.5);
    m.end(rig.now);
    rig.tick(0.01);
    ASSERT_EQ(rig.reports.size(), 1u);
    const Value& players = rig.reports[0].get("players");
    std::vector<uint64_t> accounts;
    for (size_t i = 0; i < players.size(); ++i) accounts.push_back(players.at(i).get("account").as_uint());
    EXPECT_EQ(accounts, (std::vector<uint64_t>{1011, 1003, 1005}));
    // The rejoiner's record has no forfeit member, and reading the absent member gives false.
    EXPECT_FALSE(players.at(1).get("forfeit").as_bool());
    EXPECT_TRUE(players.at(2).get("forfeit").as_bool());
}

// Each case takes soldier 11 out of a running match and looks at the forfeit mark kept in the
// leavers. The flag passed to remove_player is only a request: training, watching or a match that
// has ended turns it down.
TEST_F(ReportTest, LeavingIsAForfeitOnlyWhilePlayingAndNotInTraining) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t team;
        bool forfeit_flag;
        bool ending;
        bool forfeit;
    };
    const Case cases[] = {{"plain forfeit", 1, 0, true, false, true},
                          {"not a forfeit", 1, 0, false, false, false},
                          {"training", 7, 0, true, false, false},
                          {"watching", 1, 3, true, false, false},
                          {"after the end", 1, 0, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode);
        rig.make();
        rig.add(11, c.team, 0, 1011);
        rig.add(12, 1, 0, 1012);
        rig.begin();
        Match& m = *rig.match();
        rig.tick(0.01);
        // Ending comes before the removal, so the player leaves a match that is already decided.
        if (c.ending) m.end(rig.now);
        m.remove_player(11, c.forfeit_flag);
        // The leaver is recorded in every case; only the mark differs.
        ASSERT_TRUE(m.leavers.count(1011));
        EXPECT_EQ(m.leavers.at(1011).forfeit, c.forfeit);
    }
}

// The expected numbers are shots / 150 rounded down, plus the extra, plus one for the match. So
// 299 shots give 1 + 1 = 2, a forfeit's extra of 5 raises that to 7, and 10 shots still cost 1.
TEST_F(ReportTest, WeaponWear) {
    const lkv::WeaponDef* primary = tradable(lkv::SlotPrimary);
    const lkv::WeaponDef* secondary = tradable(lkv::SlotSecondary);
    ASSERT_TRUE(primary && secondary);
    struct Case {
        const char* name;
        uint8_t mode;
        uint16_t second;  // the secondary slot's weapon
        uint32_t primary_shots, secondary_shots, extra;
        // Keyed by weapon code, so one weapon in both slots has a single entry holding the sum,
        // here 3 + 2.
        std::map<std::string, uint32_t> wear;
    };
    const Case cases[] = {
        {"299 shots", 1, lkv::Loadout::kEmpty, 299, 0, 0, {{primary->code, 2}}},
        {"299 shots, forfeit", 1, lkv::Loadout::kEmpty, 299, 0, 5, {{primary->code, 7}}},
        {"both slots", 1, secondary->wire_number(), 150, 10, 0, {{primary->code, 2}, {secondary->code, 1}}},
        {"same weapon twice", 1, primary->wire_number(), 300, 150, 0, {{primary->code, 3 + 2}}},
        {"training", 7, lkv::Loadout::kEmpty, 299, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode);
        rig.make();
        Match::Player record = MatchRig::record(11, 0, 0, 1011);
        record.base_loadout[0] = primary->wire_number();
        record.base_loadout[1] = c.second;
        record.slot_shots[0] = c.primary_shots;
        record.slot_shots[1] = c.secondary_shots;
        Match::Player& p = rig.put(std::move(record));
        EXPECT_EQ(rig.match()->count_wear(p, c.extra), c.wear);
        // Training returns early and leaves the counters alone, so the reset is checked only for
        // the other mode.
        if (c.mode != 7) {
            EXPECT_EQ(p.slot_shots[0], 0u);
        }
    }
}

// The second id is 2^20 + 5, whose low 20 bits are again 5. With the same start time both ids give
// the same key, so uniqueness rests on the start time.
TEST_F(ReportTest, KeysOfMatchIdsThatShareTheLow20Bits) {
    MatchRig rig(1);
    // Has to be set before the match begins, since changing the clock later would not move the
    // start time.
    rig.h.wall = 1'700'000'000;
    Match& m = rig.make();
    rig.begin();  // the start time is taken from the host's wall clock
    numbered(m, 5);
    const uint64_t key = m.report_key();
    EXPECT_EQ(key, (uint64_t(1'700'000'000) << 20) + 5);
    numbered(m, (1u << 20) + 5);
    EXPECT_EQ(m.report_key(), key);
}

// Both runs end a match normally and expect no report, yet the player must still be told that the
// match is over.
TEST_F(ReportTest, NoReportWithoutProgressOrInTraining) {
    for (const bool training : {false, true}) {
        SCOPED_TRACE(training);
        MatchRig rig(training ? 7 : 1);
        // Set before the match is made, and only for the ordinary mode; training must go without a
        // report even with the option off.
        if (!training) rig.h.options().no_progress = true;
        rig.make();
        rig.add(11, 0, 0, 1011);
        rig.begin();
        rig.tick(0.01);
        rig.match()->end(rig.now);
        rig.run(0.1);
        EXPECT_TRUE(rig.reports.empty());
        const auto overs = rig.decoded<lkv::proto::MatchOver>(11);
        ASSERT_EQ(overs.size(), 1u);
        EXPECT_TRUE(overs[0].rewards.empty());
        // The message carries the no_progress mark only when the option caused it; in training the
        // mark is false.
        EXPECT_EQ(overs[0].no_progress, !training);
    }
}

}  // namespace
