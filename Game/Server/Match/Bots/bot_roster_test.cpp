// The bots a match seats: how many, on which side, under which names and with which brains; and
// the tour's line-up and practice motion.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Game/Rules/forces.h"
#include "Game/Server/Match/match_test_support.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs::testing {
namespace {

// Bots of the match in id order.
std::vector<const Match::Player*> bots_of(const Match& m) {
    // Collects pointers into the match's own records, not copies, so the match has to outlive the
    // list.
    std::vector<const Match::Player*> out;
    for (const auto& [id, p] : m.players) {
        if (p.bot) out.push_back(&p);
    }
    return out;
}

// The match as if it had seated `n` bots before, numbering the next from n + 1.
void bots_seated_before(Match& m, uint32_t n) { m.bots_added = n; }

// A playing soldier standing at `at`, looking along `yaw`: the record as he enters.
Match::Player standing(uint32_t id, uint8_t team, const eng::Vec3& at, float yaw = 0) {
    Match::Player p = MatchRig::record(id, team);
    p.pos = at;
    p.yaw = yaw;
    return p;
}

// A bot down since before the match began: the record as it enters.
Match::Player fallen_bot(uint32_t n, uint8_t team, uint8_t skill, const eng::Vec3& at) {
    Match::Player p = bot_record(n, team, skill, at);
    // bots_line_up passes over a bot that is down, while bots_set_flag reaches it. This record
    // lets the tests check both.
    p.alive = false;
    return p;
}

// Each row seats some humans, sets the room's limits, calls add_bots once and compares the bots
// one by one in id order, which is also the order they were seated in.
TEST(BotRoster, SeatsSidesAndBrains) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint8_t players, bots, skill;
        // One entry per human, holding his team number; 2 is what a player has where the mode
        // knows no sides.
        std::vector<uint8_t> human_teams;
        std::vector<uint8_t> want_teams;     // of the bots, in order
        std::vector<uint8_t> want_slots;     // of the bots, in order
        std::vector<uint8_t> want_holding;   // hold still, in order
        uint8_t want_skill;
    };
    // In the first row three humans in a room of 8 leave five places, fewer than the 10 bots asked
    // for. Red leads 2 to 1, so the first bot goes blue; the tie then sends the next to red, and
    // so on in turn. Red holds slots 0 and 1 and blue slot 0, so the first blue bot gets slot 1
    // and the first red one slot 2.
    const std::vector<Case> cases = {
        {"free places bound the count", 1, 8, 10, 1, {0, 1, 0}, {1, 0, 1, 0, 1}, {1, 2, 2, 3, 3}, {0, 0, 0, 0, 0}, 1},
        {"the room's bot count bounds it", 1, 16, 2, 2, {0}, {1, 0}, {0, 1}, {0, 0}, 2},
        {"a full room gets none", 1, 3, 5, 1, {0, 1, 0}, {}, {}, {}, 1},
        {"no sides outside team modes", 2, 4, 4, 0, {2}, {2, 2, 2}, {1, 2, 3}, {0, 0, 0}, 0},
        {"target skill: the even ones hold still", 1, 4, 4, 3, {}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}, 3},
        {"a skill above 3 is capped", 1, 3, 3, 7, {}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchRig rig(c.mode);
        Match& m = rig.make();
        for (size_t i = 0; i < c.human_teams.size(); ++i) {
            uint8_t slot = 0;
            // A human's slot is the number of earlier humans on his side, so slots run from 0
            // without gaps and the bots' expected slots follow straight on.
            for (size_t j = 0; j < i; ++j) slot += c.human_teams[j] == c.human_teams[i];
            rig.add(uint32_t(i + 1), c.human_teams[i], slot);
        }
        rig.room->settings.players = c.players;
        rig.room->settings.bots = c.bots;
        rig.room->settings.bot_skill = c.skill;
        // The settings must be in place by now, and the humans seated, because add_bots reads both
        // to work out the count and the sides.
        m.add_bots();
        const auto bots = bots_of(m);
        // Has to stop the test on a mismatch, since the loop below uses the bot's index in the
        // expected lists.
        ASSERT_EQ(bots.size(), c.want_teams.size());
        for (size_t i = 0; i < bots.size(); ++i) {
            const Match::Player& b = *bots[i];
            // Numbers start at 1 because the match is new and has counted no bots yet.
            EXPECT_EQ(b.id, Match::kBotIdBase | uint32_t(i + 1));
            EXPECT_EQ(b.team, c.want_teams[i]) << i;
            EXPECT_EQ(b.team_slot, c.want_slots[i]) << i;
            EXPECT_EQ(b.bot->hold_still, c.want_holding[i]) << i;
            EXPECT_EQ(b.bot->skill, c.want_skill);
            // Holds only while nothing has changed the brain's random state since seating.
            EXPECT_EQ(b.bot->rng, uint64_t(m.seed) ^ (uint64_t(b.id) * 0x9E3779B97F4A7C15ull));
            EXPECT_TRUE(b.loaded);
            EXPECT_EQ(b.account, 0u);
            EXPECT_EQ(b.loadout, lkv::default_loadout());
            EXPECT_LT(b.force, lkv::forces().size());
            // add_bots does not set this or the three values below, so these lines pin the
            // defaults a new brain brings along.
            EXPECT_EQ(b.bot->objective_node, -1);
            EXPECT_EQ(b.bot->goal_node, -1);
            EXPECT_EQ(b.bot->strafe_direction, 1);
            EXPECT_EQ(b.bot->follower.sidestep_direction, 1.0f);
        }
    }
}

// The call sign follows the seed and the bot's place in the call, while the number behind it
// follows the match's running count. The rows vary the two separately.
TEST(BotRoster, NamesFollowTheMatchSeedAndNumberPastTwenty) {
    struct Case {
        uint32_t seed;
        uint32_t added_before;
        std::vector<std::string> want;
    };
    // Seed 19 starts at the table's last name and wraps to its first. With 19 bots seated before,
    // the new ones are numbers 20, 21 and 22, so the first still goes without a number.
    const std::vector<Case> cases = {
        {11, 0, {"[BOT] Lynx", "[BOT] Fox", "[BOT] Bison"}},
        {0, 0, {"[BOT] Viper", "[BOT] Hawk"}},
        {19, 0, {"[BOT] Condor", "[BOT] Viper"}},
        {0xFFFFFFFFu, 0, {"[BOT] Kestrel", "[BOT] Shrike"}},  // the index sum does not wrap at 32 bits
        {11, 19, {"[BOT] Lynx", "[BOT] Fox21", "[BOT] Bison22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        MatchRig rig(1);
        Match& m = rig.make();
        // The seed must be set before add_bots, which builds the names from it.
        seeded(m, c.seed);
        bots_seated_before(m, c.added_before);
        // With no humans and 24 places, the room's bot count alone decides how many are seated.
        rig.room->settings.players = 24;
        rig.room->settings.bots = uint8_t(c.want.size());
        m.add_bots();
        std::vector<std::string> names;
        for (const Match::Player* b : bots_of(m)) names.push_back(b->name);
        EXPECT_EQ(names, c.want);
    }
}

// Reads the line back from a real log file, so the match number, the count and the skill's name
// are checked as written.
TEST(BotRoster, AddingLogsCountAndSkill) {
    kv1::data::fixtures::TempFolder folder("botlog");
    MatchRig rig(1);
    for (int served = 0; served < 11; ++served) rig.h.next_match_id();  // this match is the twelfth
    Match& m = rig.make();
    rig.room->settings.players = 8;
    rig.room->settings.bots = 4;
    rig.room->settings.bot_skill = 2;
    eng::log::open((folder / "game.log").string(), false);
    m.add_bots();
    // Four of the eight places are still free, so the second call adds nothing because of this
    // setting and not because the room is full.
    rig.room->settings.bots = 0;
    m.add_bots();  // nothing to add: nothing logged
    // The log is closed before it is read, so the text is in the file by then.
    eng::log::close();
    std::ifstream in(folder / "game.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // The line break is part of the search, so nothing may follow the count and skill on that
    // line.
    EXPECT_NE(log.find("Match 12: 4 Hard bot(s)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Match 12: 0"), std::string::npos) << log;
}

// Places a row in front of a player at several distances from a wall, then checks each living
// bot's spot and facing, and that a fallen bot stays where it was.
TEST(BotRoster, LineUpStopsShortOfWallsAndFacesThePlayer) {
    struct Case {
        const char* what;
        eng::Vec3 at;
        float yaw;
        float distance;
        float want_ahead;
    };
    constexpr float kNorthWall = kv1::data::fixtures::ArenaLayout::half_size;
    // A wall 150 ahead would leave 90 after the gap of 60, so the minimum of 120 applies. The last
    // row looks along +x, which also turns the direction the bots are spread in.
    const std::vector<Case> cases = {
        {"open floor", {1000, 0, -200}, 0, 450, 450},
        {"wall 200 ahead", {0, 0, kNorthWall - 200}, 0, 450, 140},
        {"wall 150 ahead", {0, 0, kNorthWall - 150}, 0, 450, 120},
        {"facing +x, wall 300 ahead", {kNorthWall - 300, 0, -600}, 90, 400, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchRig rig(1);
        // The map goes in before the match begins, because it is at the start that the match picks
        // it up.
        rig.h.maps().insert("arena", arena_with_nav());
        Match& m = rig.make();
        rig.begin();
        rig.put(standing(1, 0, c.at, c.yaw));
        put_bot(m, 1, 1, 1, {-1500, 0, -1500});
        put_bot(m, 2, 1, 1, {-1400, 0, -1500});
        put_bot(m, fallen_bot(3, 1, 1, {-1300, 0, -1500}));
        put_bot(m, 4, 1, 1, {-1200, 0, -1500});
        m.bots_line_up(1, c.distance);

        const float y = c.yaw * 3.14159265f / 180;
        const eng::Vec3 ahead{std::sin(y), 0, std::cos(y)}, side{std::cos(y), 0, -std::sin(y)};
        // Bot 3 is down, so bot 4 stands third in the row, 180 to the side and not 270.
        const std::vector<uint32_t> living = {1, 2, 4};
        for (size_t k = 0; k < living.size(); ++k) {
            const Match::Player& b = *m.find_player(Match::kBotIdBase | living[k]);
            const eng::Vec3 want = c.at + ahead * c.want_ahead + side * (90.0f * float(k));
            EXPECT_NEAR(b.pos.x, want.x, 0.5f) << k;
            EXPECT_NEAR(b.pos.z, want.z, 0.5f) << k;
            EXPECT_NEAR(b.pos.y, 0, 0.5f) << k;
            // Compared exactly, because the line-up writes one and the same spot to both.
            EXPECT_EQ(b.motion.position, b.pos);
            EXPECT_EQ(b.bot->skill, kBotTarget);
            EXPECT_EQ(b.bot->hold_still, 1);
            // The player's yaw turned by half a circle and wrapped: 0 becomes -180 and 90 becomes
            // -90.
            EXPECT_NEAR(b.yaw, std::fmod(c.yaw + 180 + 180, 360) - 180, 1e-3f);
        }
        const Match::Player& dead = *m.find_player(Match::kBotIdBase | 3);
        EXPECT_EQ(dead.pos, (eng::Vec3{-1300, 0, -1500}));
        EXPECT_EQ(dead.bot->hold_still, 0);
    }
}

// Lines up one teammate and one enemy, first firing and then not, to show that each call sets the
// skills anew.
TEST(BotRoster, FiringLineUpArmsOnlyTheEnemies) {
    MatchRig rig(1);
    rig.h.maps().insert("arena", arena_with_nav());
    Match& m = rig.make();
    rig.begin();
    rig.put(standing(1, 0, {1000, 0, -200}));
    const Match::Player& mate = put_bot(m, 1, 0, 1, {-1500, 0, -1500});
    // Starts with skill 0, so the 2 expected below can only come from the line-up.
    Match::Player aiming = bot_record(2, 1, 0, {-1400, 0, -1500});
    aiming.bot->target = 1;  // aimed at him already as a still target: taken afresh
    const Match::Player& enemy = put_bot(m, std::move(aiming));
    m.bots_line_up(1, 450, true);
    EXPECT_EQ(mate.bot->skill, kBotTarget);
    EXPECT_EQ(enemy.bot->skill, 2);
    EXPECT_EQ(enemy.bot->hold_still, 1);
    EXPECT_EQ(enemy.bot->target, 0u);
    // Without the last argument the row does not fire, and the enemy armed a moment ago goes back
    // to being a still target.
    m.bots_line_up(1, 450);
    EXPECT_EQ(enemy.bot->skill, kBotTarget);
}

// Tries the line-up without a map, for a player who was removed and for a number nobody has. The
// bot must keep its place each time.
TEST(BotRoster, LineUpNeedsThePlayerAndTheMap) {
    MatchRig rig(1);
    Match& m = rig.make();
    const Match::Player& bot = put_bot(m, 1, 1, 1, {-1500, 0, -1500});
    rig.put(standing(1, 0, {0, 0, 0}));
    m.bots_line_up(1, 450);  // no map yet
    EXPECT_EQ(bot.pos, (eng::Vec3{-1500, 0, -1500}));
    rig.h.maps().insert("arena", arena_with_nav());
    rig.begin();  // the map comes with the match's start
    m.remove_player(1, false);
    m.bots_line_up(1, 450);
    m.bots_line_up(77, 450);
    EXPECT_EQ(bot.pos, (eng::Vec3{-1500, 0, -1500}));
    // The skill is checked as well as the place, since a line-up would have changed both.
    EXPECT_EQ(bot.bot->skill, 1);
}

// Sets the flag on a human, a living bot and a fallen one together.
TEST(BotRoster, PracticeMotionReachesEveryBotOnly) {
    MatchRig rig(1);
    Match& m = rig.make();
    rig.add(1, 0);
    put_bot(m, 1, 1, 1, {});
    put_bot(m, fallen_bot(2, 0, 2, {}));
    // Ends with 0, which shows that the flag can be cleared again and not only raised.
    for (uint8_t flag : {uint8_t(1), uint8_t(2), uint8_t(0)}) {
        m.bots_set_flag(flag);
        for (const auto& [id, p] : m.players) {
            // The human has no brain to hold a flag, so the loop passes him by; the call itself
            // must cope with him too.
            if (p.bot) {
                EXPECT_EQ(p.bot->practice_motion, flag);
            }
        }
    }
}

}  // namespace
}  // namespace lkvs::testing
