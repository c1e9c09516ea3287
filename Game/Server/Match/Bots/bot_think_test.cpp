// What bots decide: reaction windows by skill, whom they take as target, when they fire, how they
// get unstuck, how often they think and how many route searches a tick may run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match_test_support.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs::testing {
namespace {

constexpr double kThink = 1.0 / 30;
constexpr float kDeg = 180.0f / 3.14159265f;

// A playing match begun on the map the host's cache holds: by default the arena with its
// navigation grid.
Match& playing(MatchRig& rig, std::shared_ptr<const ServerMap> map = arena_with_nav()) {
    rig.h.maps().insert("arena", std::move(map));
    Match& m = rig.make();
    enter(m, Match::Loading, 0);
    enter(m, Match::Playing, 0);
    return m;
}

// A soldier on his feet at `at`: the record as he enters.
Match::Player enemy_record(uint32_t id, uint8_t team, const eng::Vec3& at) {
    Match::Player p = MatchRig::record(id, team);
    p.alive = true;
    p.health = 100;
    p.pos = at;
    p.action_bits = lkv::StAlive | lkv::StOnGround;
    return p;
}
const Match::Player& enemy(MatchRig& rig, uint32_t id, uint8_t team, const eng::Vec3& at) {
    return rig.put(enemy_record(id, team, at));
}

// The soldier's client reports him standing at `at`.
void walk_to(MatchRig& rig, const Match::Player& p, const eng::Vec3& at) {
    lkv::proto::Input in;
    in.position = at;
    in.yaw = p.yaw;
    in.pitch = p.pitch;
    in.flags = p.action_bits;
    rig.dispatch(p.id, lkv::proto::encode(in));
}

// Where the bot's eye must look to aim at the chest of a standing soldier at `target`.
void aim_at_chest(const Match& m, const Match::Player& bot, const eng::Vec3& target, float& yaw, float& pitch) {
    const eng::Vec3 eye = lkv::eye_position(m.move, bot.motion);
    const eng::Vec3 d = target + eng::Vec3{0, 0.6f * m.move.stand_height, 0} - eye;
    yaw = std::atan2(d.x, d.z) * kDeg;
    pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDeg;
}

TEST(BotBehaviour, ReactionWindowsBySkill) {
    struct Case {
        uint8_t skill;
        double lo, hi;  // seconds from taking the target to the first burst
    };
    const std::vector<Case> cases = {{0, 0.45, 0.75}, {1, 0.255, 0.425}, {2, 0.15, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.skill));
        double earliest = 1e9, latest = 0;
        for (uint64_t seed = 1; seed <= 16; ++seed) {
            MatchRig rig(1);
            Match& m = playing(rig);
            Match::Player shaped = bot_record(1, 1, c.skill, {1000, 0, -400});
            shaped.bot->rng = seed * 0x9E3779B97F4A7C15ull;
            shaped.bot->hold_still = 1;
            shaped.seen_until[1] = 1e9;
            aim_at_chest(m, shaped, {1000, 0, -250}, shaped.bot->view_yaw, shaped.bot->view_pitch);
            Match::Player& bot = put_bot(m, std::move(shaped));
            enemy(rig, 1, 0, {1000, 0, -250});
            const double t0 = 10;
            double fired = -1;
            for (int k = 0; k < 60 && fired < 0; ++k) {
                const double now = t0 + k * kThink;
                m.bot_think(bot, float(kThink), now);
                ASSERT_EQ(bot.bot->target, 1u);
                if (bot.bot->burst_until != 0) fired = now - t0;
            }
            ASSERT_GE(fired, 0) << "seed " << seed;
            EXPECT_GE(fired, c.lo - 1e-9) << "seed " << seed;
            EXPECT_LE(fired, c.hi + kThink + 1e-9) << "seed " << seed;
            earliest = std::min(earliest, fired);
            latest = std::max(latest, fired);
        }
        // The reaction is drawn per target, not fixed.
        EXPECT_GT(latest - earliest, (c.hi - c.lo) / 3);
    }
}

TEST(BotBehaviour, TargetBotsTurnSlowlyAndNeverFireNorStrafe) {
    MatchRig rig(1);
    Match& m = playing(rig);
    const eng::Vec3 start{1000, 0, -400};
    Match::Player shaped = bot_record(1, 1, kBotTarget, start);
    shaped.bot->hold_still = 1;
    shaped.bot->view_yaw = 180;
    shaped.seen_until[1] = 1e9;
    Match::Player& bot = put_bot(m, std::move(shaped));
    enemy(rig, 1, 0, {1000, 0, 400});
    float last = bot.bot->view_yaw;
    for (int k = 0; k < 60; ++k) {
        m.bot_think(bot, float(kThink), 10 + k * kThink);
        const float step = std::fabs(std::remainder(bot.bot->view_yaw - last, 360.0f));
        EXPECT_LE(step, 120 * kThink + 1e-3) << k;
        last = bot.bot->view_yaw;
        EXPECT_EQ(bot.bot->burst_until, 0);
        EXPECT_EQ(bot.bot->target, 1u);
    }
    // Two seconds at 120 degrees a second bring it round to the enemy straight ahead.
    EXPECT_LT(std::fabs(std::remainder(bot.bot->view_yaw, 360.0f)), 1.0f);
    EXPECT_LT(eng::length(bot.pos - start), 1.0f);
    EXPECT_EQ(bot.action_bits & lkv::StWalking, 0);
}

TEST(BotBehaviour, TargetChoice) {
    struct Foe {
        uint32_t id;
        uint8_t team;
        eng::Vec3 at;
        bool seen = true, alive = true, left = false;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const eng::Vec3 bot_at{0, 0, -1000};
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<Foe> foes;
        uint32_t want;
    };
    const std::vector<Case> cases = {
        {"equal distance: the earlier id", 1, {{5, 0, {500, 0, -1000}}, {3, 0, {-500, 0, -1000}}}, 3},
        {"the nearer one", 1, {{3, 0, {800, 0, -1000}}, {5, 0, {-500, 0, -1000}}}, 5},
        {"a nearer one out of sight is not taken", 1, {{5, 0, {300, 0, -1000}, false}, {3, 0, {800, 0, -1000}}}, 3},
        {"teammates are no targets", 1, {{3, 1, {300, 0, -1000}}, {5, 0, {900, 0, -1000}}}, 5},
        {"spectators, the dead and leavers are none", 1,
         {{3, 3, {300, 0, -1000}}, {4, 0, {300, 0, -1000}, true, false}, {5, 0, {300, 0, -1000}, true, true, true}},
         0},
        {"without sides everyone is an enemy", 2, {{3, 1, {700, 0, -1000}}, {4, 2, {600, 0, -1000}}}, 4},
        {"impossible positions are passed over", 1,
         {{3, 0, {nan, 0, nan}}, {4, 0, {3e38f, 3e38f, 3e38f}}, {5, 0, {0, 0, -100}}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchRig rig(c.mode);
        Match& m = playing(rig);
        Match::Player shaped = bot_record(1, 1, 2, bot_at);
        shaped.bot->hold_still = 1;
        for (const Foe& f : c.foes) {
            Match::Player p = enemy_record(f.id, f.team, f.at);
            p.alive = f.alive;
            p.left = f.left;
            rig.put(std::move(p));
            if (f.seen) shaped.seen_until[f.id] = 20;
        }
        const Match::Player& bot = put_bot(m, std::move(shaped));
        Match::Player& me = *m.find_player(bot.id);
        m.bot_think(me, 0, 10);
        EXPECT_EQ(me.bot->target, c.want);
        if (c.want) {
            EXPECT_EQ(me.bot->target_since, 10);
            EXPECT_GE(me.bot->fire_after, 10 + 0.75 * kBotSkills[2].reaction - 1e-6);
        }
        m.bot_think(me, float(kThink), 10 + kThink);  // and moves on without harm
    }
}

// An undead bot near an enemy uses its kind's powers through the clients' own power step, each
// power only when it has cooled down, and never Self Bomb (it would throw the bot away).
TEST(BotBehaviour, UndeadBotsUseTheirPowersButNeverSelfBomb) {
    MatchRig rig(6);
    Match& m = playing(rig);
    Match::Player shaped = bot_record(1, 1, 2, {1000, 0, -400});
    shaped.role = 2;
    shaped.undead_kind = 1;  // Super Speed, Super Jump, Black Fog, Search, Self Bomb
    shaped.bot->hold_still = 1;
    shaped.seen_until[1] = 1e9;
    Match::Player& bot = put_bot(m, std::move(shaped));
    Match::Player tough = enemy_record(1, 0, {1000, 0, 600});
    tough.health = 1'000'000;  // the claws never end the test
    rig.put(std::move(tough));
    std::set<uint8_t> used;
    std::array<double, 5> ready{};
    for (int k = 0; k < 30 * 120; ++k) {
        const double now = 10 + k * kThink;
        m.bot_think(bot, float(kThink), now);
        ASSERT_TRUE(bot.alive);
        for (size_t i = 0; i < 5; ++i) {
            if (bot.power_ready_at[i] == ready[i]) continue;
            // A fresh cooldown starts now, never while the last one runs.
            EXPECT_GE(now, ready[i]) << "slot " << i;
            ready[i] = bot.power_ready_at[i];
            used.insert(lkv::undead_kind(1).powers[i]);
        }
    }
    EXPECT_FALSE(bot.self_bomb_used);
    EXPECT_FALSE(used.contains(5));
    EXPECT_GE(used.size(), 2u) << "two minutes beside an enemy and barely a power";
}

TEST(BotBehaviour, ALostTargetIsRememberedWhereItWasLastSeen) {
    MatchRig rig(1);
    Match& m = playing(rig);
    Match::Player shaped = bot_record(1, 1, 1, {0, 0, -1000});
    shaped.bot->hold_still = 1;
    shaped.seen_until[3] = 10.5;
    Match::Player& bot = put_bot(m, std::move(shaped));
    const Match::Player& foe = enemy(rig, 3, 0, {600, 0, -1000});
    m.bot_think(bot, 0, 10);
    ASSERT_EQ(bot.bot->target, 3u);
    walk_to(rig, foe, {700, 0, -900});
    m.bot_think(bot, 0, 11);
    EXPECT_EQ(bot.bot->target, 0u);
    EXPECT_EQ(bot.bot->last_known_point, foe.pos);
    EXPECT_EQ(bot.bot->investigate_until, 17);
}

// A red bot on a bomb site keeps the use key down unless it has a fight on its hands: an enemy
// in a clear shot within 2500. One seen far off across the floor, or one only heard behind the
// central block, must not stop the planting.
TEST(BotBehaviour, OnlyAFightStopsTheUseKey) {
    static const std::shared_ptr<const ServerMap> bomb_arena = [] {
        auto copy = std::make_shared<ServerMap>(*arena_with_nav());
        copy->traits.objective = lkv::MapTraits::BombSites;
        return std::shared_ptr<const ServerMap>(copy);
    }();
    struct Case {
        const char* what;
        eng::Vec3 bot_at;
        std::optional<eng::Vec3> foe_at;  // sighted all along
        bool holds;
    };
    const std::vector<Case> cases = {
        {"nobody about", {-1300, 0, -1700}, std::nullopt, true},
        {"in a clear shot at 1000", {-1300, 0, -1700}, eng::Vec3{-300, 0, -1700}, false},
        {"in sight at 2600", {-1300, 0, -1700}, eng::Vec3{1300, 0, -1700}, true},
        {"behind the block at 1200", {0, 0, -600}, eng::Vec3{0, 0, 600}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchRig rig(0);
        Match& m = playing(rig, bomb_arena);
        Match::Item site;
        site.kind = Match::Item::BombSite;
        site.position = site.nav_point = c.bot_at;
        site.radius = 250;
        lay_items(m, {site});
        Match::Player shaped = bot_record(1, 0, 1, c.bot_at);
        shaped.bot->hold_still = 1;
        if (c.foe_at) {
            enemy(rig, 3, 1, *c.foe_at);
            shaped.seen_until[3] = 1e9;
        }
        const Match::Player& bot = put_bot(m, std::move(shaped));
        for (int k = 0; k < 10; ++k) m.bot_think(*m.find_player(bot.id), float(kThink), 10 + k * kThink);
        const Match::Player& me = *m.find_player(bot.id);
        EXPECT_EQ(me.bot->target, c.foe_at ? 3u : 0u);
        EXPECT_EQ(me.use_held_since > 0, c.holds);
        EXPECT_EQ((me.input_extra & 0x40) != 0, c.holds);
        if (c.holds) {
            EXPECT_EQ(me.use_held_since, 10);
        }
    }
}

TEST(BotBehaviour, FiringToleranceNarrowsWithDistance) {
    struct Case {
        float distance;
        float off;  // degrees of view yaw beside the target
        bool fires;
    };
    const std::vector<Case> cases = {
        // 1.5 × the angle 30 cm subtend, at least 1 degree.
        {3500, 0.95f, true}, {3500, 1.05f, false}, {2000, 1.25f, true}, {2000, 1.35f, false},
        {100, 24.5f, true},  {100, 25.6f, false}, {100, -24.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " " << c.off);
        MatchRig rig(1);
        Match& m = playing(rig);
        const eng::Vec3 at{400, 0, -1800 + c.distance};
        enemy(rig, 3, 0, at);
        Match::Player shaped = bot_record(1, 1, 2, {400, 0, -1800});
        shaped.seen_until[3] = 1e9;
        BotBrain& aiming = *shaped.bot;
        aiming.hold_still = 1;
        aiming.target = 3;
        aiming.target_since = 0;
        aiming.fire_after = 0;
        aim_at_chest(m, shaped, at, aiming.view_yaw, aiming.view_pitch);
        aiming.view_yaw += c.off;
        Match::Player& bot = put_bot(m, std::move(shaped));
        const BotBrain& b = *bot.bot;
        m.bot_think(bot, 0, 10);  // no time passes: the view stays put
        EXPECT_EQ(b.burst_until != 0, c.fires);
    }
}

TEST(BotBehaviour, AStuckBotSideStepsThenWanders) {
    MatchRig rig(2);
    Match& m = playing(rig);
    Match::Player& bot = put_bot(m, 1, 2, 1, {1000, 0, -400});
    const BotBrain& b = *bot.bot;
    std::vector<double> steps;
    std::vector<float> directions;
    double wander_set = -1;
    double now = 10;
    for (int k = 0; k < 30 * 12 && wander_set < 0; ++k) {
        now = 10 + k * kThink;
        allow_route_searches(m, 100);
        const int32_t before = b.follower.sidestep_ticks;
        m.bot_think(bot, 0, now);  // no time passes: the bot cannot get anywhere
        if (b.follower.sidestep_ticks == PathFollower::kSidestepTicks && before != PathFollower::kSidestepTicks) {
            steps.push_back(now);
            directions.push_back(b.follower.sidestep_direction);
        }
        if (b.wander_until > 0) wander_set = now;
    }
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(directions, (std::vector<float>{-1, 1, -1, 1}));
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i] - steps[i - 1], 1.5);
        EXPECT_LT(steps[i] - steps[i - 1], 1.5 + 3 * kThink);
    }
    ASSERT_GT(wander_set, steps.back() + 1.5);
    EXPECT_NEAR(b.wander_until, wander_set + 12, 1e-9);
    EXPECT_EQ(b.stuck_count, 0);
    EXPECT_EQ(b.next_replan, 0);  // the next think plans a route, wandering
}

TEST(BotBehaviour, ThinksAtMostThirtyTimesASecondSpreadOverUpdatesAndBoundsRouteSearches) {
    MatchRig rig(2);
    Match& m = playing(rig);
    double now = 100;
    m.bots_tick(now);  // the bots' clock runs before they come in
    for (uint32_t n = 1; n <= 16; ++n) {
        put_bot(m, n, 2, 1, {-1200 + 150.0f * float(n), 0, -600});
    }
    std::map<uint32_t, std::set<double>> thinks;
    std::set<uint32_t> routed;
    size_t most_new_routes = 0;
    for (int k = 1; k <= 120; ++k) {
        now = 100 + k / 120.0;
        size_t routed_before = 0;
        for (const auto& [id, p] : m.players) routed_before += p.bot->goal_node >= 0 || p.bot->follower.following();
        m.bots_tick(now);
        size_t routed_after = 0, thought = 0;
        for (const auto& [id, p] : m.players) {
            routed_after += p.bot->goal_node >= 0 || p.bot->follower.following();
            thinks[id].insert(p.last_input_at);
            thought += p.last_input_at == now;
            if (p.bot->follower.following()) routed.insert(id);
        }
        // A 120 Hz update runs a quarter of the bots, not all of them every fourth update.
        EXPECT_LE(thought, 4u) << k;
        most_new_routes = std::max(most_new_routes, routed_after - std::min(routed_after, routed_before));
        EXPECT_LE(m.bot_searches_left, kBotSearchesPerTick);
    }
    for (const auto& [id, times] : thinks) {
        EXPECT_LE(times.size(), 31u) << id;
        EXPECT_GE(times.size(), 29u) << id;
    }
    EXPECT_LE(most_new_routes, size_t(kBotSearchesPerTick));
    // Bounded, yet every bot had a route within the second (some may have walked it already).
    EXPECT_EQ(routed.size(), 16u);
}

// Two bots of the two sides that waited equally long, and room for one think: which one thinks
// must not follow the ids (the red seat is the lower one), or red fires first in every even duel.
TEST(BotBehaviour, BotsDueTogetherThinkInNoFixedOrder) {
    size_t red_first = 0, cases = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        MatchRig rig(2);
        Match& m = playing(rig);
        seeded(m, seed);
        const Match::Player& red = put_bot(m, 1, 0, 1, {-600, 0, -600});
        const Match::Player& blue = put_bot(m, 2, 1, 1, {600, 0, 600});
        std::set<uint32_t> first;
        double now = 100;
        for (int k = 0; k < 10; ++k, now += 1) {
            // Both think together a period before; half a period later neither is due. At `now`
            // both are, and half a period's share is room for one of the two.
            m.bots_tick(now - kThink);
            m.bots_tick(now - kThink / 2);
            m.bots_tick(now);
            ASSERT_NE(red.last_input_at == now, blue.last_input_at == now) << seed << " " << k;
            first.insert(red.last_input_at == now ? red.id : blue.id);
            red_first += red.last_input_at == now;
            ++cases;
        }
        EXPECT_EQ(first.size(), 2u) << "seed " << seed;
    }
    EXPECT_GE(red_first, cases * 3 / 10);
    EXPECT_LE(red_first, cases * 7 / 10);
}

TEST(BotBehaviour, ADueBotComesBackWithAFreshRouteTargetAndMagazineAndThinksAtOnce) {
    MatchRig rig(2);
    Match& m = playing(rig);
    const int32_t a = m.map->nav.nearest_node({1000, 0, -400}), z = m.map->nav.nearest_node({1000, 0, 400});
    // Down and due back, on a route, with a target and a part-spent magazine and a reload.
    Match::Player down = bot_record(1, 2, 1, {1000, 0, -400});
    BotBrain& brain = *down.bot;
    ASSERT_TRUE(m.map->nav.find_path(a, z, brain.follower.path));
    brain.follower.cursor = 2;
    brain.target = 0x80000009u;
    brain.magazine = 3;
    brain.reload_until = 99;
    down.alive = false;
    down.respawn_at = 49.9;
    Match::Player& bot = put_bot(m, std::move(down));
    const BotBrain& b = *bot.bot;
    m.bots_tick(50);
    EXPECT_TRUE(bot.alive);
    EXPECT_EQ(bot.last_input_at, 50);  // it thought in the tick that brought it back
    EXPECT_EQ(b.target, 0u);
    EXPECT_EQ(b.magazine, int32_t(lkv::weapon_by_number(bot.loadout[0])->magazine));
    EXPECT_LE(b.reload_until, 50);

    // The reset itself, apart from the respawn's placing and the think: on another bot that
    // comes in on a route, with a target, a part-spent magazine and some speed.
    Match::Player moving = bot_record(2, 2, 1, {1000, 0, -400});
    ASSERT_TRUE(m.map->nav.find_path(a, z, moving.bot->follower.path));
    moving.bot->follower.cursor = 2;
    moving.bot->target = 0x80000009u;
    moving.bot->magazine = 3;
    moving.motion.velocity = {100, 0, 0};
    {
        Match::Player& bot = put_bot(m, std::move(moving));
        const BotBrain& b = *bot.bot;
        m.reset_bot(bot);
        EXPECT_TRUE(b.follower.path.empty());
        EXPECT_EQ(b.follower.cursor, 0u);
        EXPECT_EQ(b.target, 0u);
        EXPECT_EQ(b.magazine, int32_t(lkv::weapon_by_number(bot.loadout[0])->magazine));
        EXPECT_EQ(bot.motion.velocity, eng::Vec3{});
        EXPECT_GE(b.view_yaw, 0);
        EXPECT_LT(b.view_yaw, 360);
        EXPECT_EQ(b.view_yaw, std::floor(b.view_yaw));
    }
}

TEST(BotBehaviour, StatusLineOfABotOnItsWay) {
    kv1::data::fixtures::TempFolder folder("botstatus");
    MatchRig rig(2);
    Match& m = playing(rig);
    Match::Player bot = bot_record(1, 2, 1, {1000, 0, -400});
    bot.name = "[BOT] Viper";
    const int32_t a = m.map->nav.nearest_node({1000, 0, -400}), z = m.map->nav.nearest_node({1000, 0, 400});
    ASSERT_TRUE(m.map->nav.find_path(a, z, bot.bot->follower.path));
    bot.bot->next_replan = 1e9;
    put_bot(m, std::move(bot));
    eng::log::open((folder / "game.log").string(), false);
    m.bots_tick(20);
    eng::log::close();
    std::ifstream in(folder / "game.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("bot [BOT] Viper: alive at (1000 0 -400), on a path, target none, sees 0, 0 shots 0 "
                              "hits, 0 kills 0 deaths\n"),
              std::string::npos)
        << text.str();
}

}  // namespace
}  // namespace lkvs::testing
