#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
using eng::Vec3;
using Item = Match::Item;

constexpr uint32_t kBot = Match::kBotIdBase;

// The bomb arena with its navigation grid, under the objective kind a case asks for.
std::shared_ptr<const ServerMap> goal_map(uint8_t objective) {
    static std::map<uint8_t, std::shared_ptr<const ServerMap>> maps;
    auto& slot = maps[objective];
    if (!slot) {
        auto m = std::make_shared<ServerMap>(
            *make_server_map(kv1::data::fixtures::arena_map(kv1::data::fixtures::ArenaKind::bomb)));
        m->traits.objective = objective;
        m->nav.build(m->collision, lkv::MoveParams{}, m->bounds_min, m->bounds_max);
        slot = m;
    }
    return slot;
}

Item item(uint8_t kind, Vec3 pos, uint8_t index = 0, uint8_t state = 0, uint8_t owner = 2, float radius = 150,
          uint32_t holder = 0) {
    Item i;
    i.kind = kind;
    i.position = i.home = pos;
    i.nav_point = pos + Vec3{0, 0, 30};  // told apart from the position
    i.index = index;
    i.state = state;
    i.owner = owner;
    i.radius = radius;
    i.holder = holder;
    return i;
}

class GoalRig : public Fight {
public:
    // A match begun on `on` as the host's map cache hands it over (null: a map that cannot be
    // built), its searches not yet spent.
    GoalRig(uint8_t mode, std::shared_ptr<const ServerMap> on) : Fight(mode) {
        h.maps().insert("arena", std::move(on));
        match = std::make_unique<Match>(h, room, "arena");
        enter(*match, Match::Loading, now);
        enter(*match, Match::Playing, now);
        allow_route_searches(*match, 1000);
    }
    explicit GoalRig(uint8_t mode, uint8_t objective = 1) : GoalRig(mode, goal_map(objective)) {}
    const NavGrid& nav() const { return match->map->nav; }
    // The map swapped under a running match, which no play does: routes kept for the old one go.
    void swap_map(std::shared_ptr<const ServerMap> other) { match->map = std::move(other); }
    // The bot's next draws start from `rng`.
    void reseed(const Match::Player& bot, uint64_t rng) { match->find_player(bot.id)->bot->rng = rng; }

    // A bot on the ground at `pos`, its brain fresh: the record as it enters.
    Match::Player goal_bot(uint32_t n, uint8_t team, Vec3 pos) const {
        Match::Player p = soldier(kBot | n, team, pos);
        p.bot = std::make_shared<BotBrain>();
        p.bot->skill = 1;
        p.motion.position = pos;
        p.motion.on_ground = true;
        return p;
    }
    Match::Player& add_bot(uint32_t n, uint8_t team, Vec3 pos) { return put(goal_bot(n, team, pos)); }
    // A seed whose next draw keeps the bot on its objective (three in four do).
    static uint64_t following_seed(uint64_t from) {
        for (uint64_t s = from;; ++s) {
            BotBrain b;
            b.rng = s;
            if (b.draw() & 3) return s;
        }
    }
};

const Vec3 kSiteA{-600, 0, 1200}, kSiteB{1400, 0, -600};

// What each mode tells a bot to head for, and when the bot is close enough to use it.
TEST(BotGoals, Objectives) {
    struct Other {
        uint32_t id;
        uint8_t team;
        Vec3 pos;
        bool left = false;
    };
    struct Case {
        const char* what;
        uint8_t mode, objective;
        uint32_t bot;  // the bot's number; its id is kBot | bot
        uint8_t team;
        Vec3 pos;
        std::vector<Item> items;
        std::optional<Vec3> point;  // none: no objective
        bool use = false;
        uint8_t role = 0, team_slot = 0;
        std::vector<Other> others = {};
    };
    const Vec3 far{0, 0, -1500};
    const uint32_t me2 = kBot | 2, me3 = kBot | 3;
    const Case cases[] = {
        // Bomb sites: red bots split by bit 0 of their team slots, blue ones by bit 1 of their ids.
        {"red, even slot: site 0", 0, 1, 3, 0, far, {item(0, kSiteA, 0), item(0, kSiteB, 1)}, kSiteA + Vec3{0, 0, 30}},
        {"red, odd slot: site 1", 0, 1, 2, 0, far, {item(0, kSiteA, 0), item(0, kSiteB, 1)}, kSiteB + Vec3{0, 0, 30},
         false, 0, 1},
        {"red, odd slot, no site 1: the nearest", 0, 1, 3, 0, far, {item(0, kSiteA, 0), item(0, kSiteB, 0)},
         kSiteB + Vec3{0, 0, 30}, false, 0, 1},
        {"red, no site at all", 0, 1, 2, 0, far, {}, std::nullopt},
        {"red, 200 across a site: uses it", 0, 1, 2, 0, kSiteA + Vec3{120, 0, 160}, {item(0, kSiteA, 0)},
         kSiteA + Vec3{0, 0, 30}, true},
        {"red, 201 across: does not", 0, 1, 2, 0, kSiteA + Vec3{0, 0, 201}, {item(0, kSiteA, 0)},
         kSiteA + Vec3{0, 0, 30}, false},
        {"red, 201 above: does not", 0, 1, 2, 0, kSiteA + Vec3{0, 201, 0}, {item(0, kSiteA, 0)},
         kSiteA + Vec3{0, 0, 30}, false},
        {"red planter holds the bomb", 0, 1, 2, 0, kSiteA + Vec3{0, 0, 150},
         {item(0, kSiteA, 0), item(1, kSiteA, 0, 1, 2, 200, me2)}, kSiteA, true},
        {"red teammate of the planter", 0, 1, 3, 0, kSiteA + Vec3{0, 0, 150},
         {item(0, kSiteA, 0), item(1, kSiteA, 0, 1, 2, 200, me2)}, kSiteA, false},
        {"red guards the planted bomb", 0, 1, 2, 0, kSiteA, {item(0, kSiteA, 0), item(1, kSiteA, 0, 2)}, kSiteA, false},
        {"blue, 160 from the planted bomb: defuses", 0, 1, 1, 1, kSiteA + Vec3{0, 0, 160},
         {item(0, kSiteA, 0), item(1, kSiteA, 0, 2)}, kSiteA, true},
        {"blue, 170 from it: not yet", 0, 1, 1, 1, kSiteA + Vec3{0, 0, 170},
         {item(0, kSiteA, 0), item(1, kSiteA, 0, 2)}, kSiteA, false},
        {"blue on a bomb being defused", 0, 1, 1, 1, kSiteA + Vec3{100, 0, 0},
         {item(0, kSiteA, 0), item(1, kSiteA, 0, 3)}, kSiteA, true},
        {"blue, bit 1 clear: site 0", 0, 1, 1, 1, far, {item(0, kSiteA, 0), item(0, kSiteB, 1)},
         kSiteA + Vec3{0, 0, 30}},
        {"blue, bit 1 set: site 1", 0, 1, 2, 1, far, {item(0, kSiteA, 0), item(0, kSiteB, 1)}, kSiteB + Vec3{0, 0, 30}},
        {"blue, bit 1 set, no site 1", 0, 1, 2, 1, far, {item(0, kSiteA, 0)}, std::nullopt},
        {"blue while the bomb is being planted", 0, 1, 1, 1, kSiteA,
         {item(0, kSiteA, 0), item(0, kSiteB, 1), item(1, kSiteB, 1, 1, 2, 200, me3)}, kSiteA + Vec3{0, 0, 30}, false},
        // Carried item and goals.
        {"take-back: at home", 0, 2, 2, 1, far, {item(2, {0, 0, -1000}, 0, 0)}, Vec3{0, 0, -970}},
        {"take-back: dropped", 0, 2, 2, 1, far, {item(2, {0, 0, -1000}, 0, 2)}, Vec3{0, 0, -1000}},
        {"take-back: nothing to carry", 0, 2, 2, 0, far, {item(3, {1700, 0, -1700}, 0, 0, 0)}, std::nullopt},
        {"take-back: the carrier heads for his goal", 0, 2, 2, 0, far,
         {item(2, far, 0, 1, 2, 150, me2), item(3, {1, 0, 1}, 0, 0, 1), item(3, {1700, 0, -1700}, 0, 0, 0)},
         Vec3{1700, 0, -1700}},
        {"take-back: the carrier has no goal", 0, 2, 2, 1, far,
         {item(2, far, 0, 1, 2, 150, me2), item(3, {1700, 0, -1700}, 0, 0, 0)}, std::nullopt},
        {"take-back: beside a carrying teammate", 0, 2, 2, 0, far, {item(2, far, 0, 1, 2, 150, 7)},
         Vec3{-500, 0, 400}, false, 0, 0, {{7, 0, {-650, 0, 400}}}},
        {"take-back: after an enemy carrier", 0, 2, 2, 1, far, {item(2, far, 0, 1, 2, 150, 7)}, Vec3{-650, 0, 400},
         false, 0, 0, {{7, 0, {-650, 0, 400}}}},
        {"take-back: the carrier has left", 0, 2, 2, 1, far, {item(2, {5, 0, 5}, 0, 1, 2, 150, 7)}, Vec3{5, 0, 5},
         false, 0, 0, {{7, 0, {-650, 0, 400}, true}}},
        {"two-way: either side's goal", 0, 4, 2, 1, far,
         {item(2, far, 0, 1, 2, 150, me2), item(3, {1700, 0, -1700}, 0, 0, 0), item(3, {-1700, 0, -300}, 0, 0, 1)},
         Vec3{-1700, 0, -300}},
        {"escape: red's goal", 0, 3, 2, 0, far, {item(3, {1, 0, 1}, 0, 0, 1), item(3, {1700, 0, -1700}, 0, 0, 0)},
         Vec3{1700, 0, -1700}},
        {"escape: no red goal", 0, 3, 2, 0, far, {item(3, {1, 0, 1}, 0, 0, 1)}, std::nullopt},
        {"an objective kind without goals", 0, 0, 2, 0, far, {item(0, kSiteA, 0)}, std::nullopt},
        // Occupy.
        {"occupy: the carrier to the nearest point", 9, 0, 2, 1, far,
         {item(2, far, 0, 1, 2, 150, me2), item(4, {0, 0, 1500}, 0), item(4, {0, 0, -1200}, 1)},
         Vec3{0, 0, -1170}},
        {"occupy: red, odd slot, after the dropped item", 9, 0, 2, 0, far,
         {item(2, {0, 0, -1000}, 0, 2), item(4, {0, 0, 1500}, 0)}, Vec3{0, 0, -1000}, false, 0, 1},
        {"occupy: red, odd slot, item at home", 9, 0, 2, 0, far,
         {item(2, {0, 0, -1000}, 0, 0), item(4, {0, 0, 1500}, 0)}, Vec3{0, 0, -970}, false, 0, 1},
        {"occupy: red, odd slot, item carried", 9, 0, 2, 0, far,
         {item(2, {0, 0, -1000}, 0, 1, 2, 150, 9), item(4, {0, 0, 1500}, 0)}, Vec3{0, 0, 1530}, false, 0, 1},
        {"occupy: red, even slot, points red holds skipped", 9, 0, 2, 0, far,
         {item(2, {0, 0, -1000}, 0, 2), item(4, {0, 0, -1200}, 0, 0, 0), item(4, {0, 0, 1500}, 1)},
         Vec3{0, 0, 1530}},
        {"occupy: every point red's", 9, 0, 2, 0, far, {item(4, {0, 0, -1200}, 0, 0, 0)}, std::nullopt},
        {"occupy: blue, odd id", 9, 0, 3, 1, far, {item(4, {0, 0, 1500}, 0)}, std::nullopt},
        {"occupy: blue, even id", 9, 0, 2, 1, far, {item(4, {0, 0, 1500}, 0)}, Vec3{0, 0, 1530}},
        // The hostage: the use radius is his own.
        {"hostage within 0.8 of his radius", 10, 0, 2, 1, Vec3{-300, 0, 419}, {item(7, {-300, 0, 300}, 0, 0)},
         Vec3{-300, 0, 330}, true},
        {"hostage just beyond it", 10, 0, 2, 1, Vec3{-300, 0, 421}, {item(7, {-300, 0, 300}, 0, 0)},
         Vec3{-300, 0, 330}, false},
        {"hostage rescued", 10, 0, 2, 1, far, {item(7, {-300, 0, 300}, 0, 2)}, std::nullopt},
        {"undead leave the hostage alone", 10, 0, 2, 0, Vec3{-300, 0, 300}, {item(7, {-300, 0, 300}, 0, 0)},
         std::nullopt, false, 3},
        // Treasure and strongholds.
        {"treasure waiting, in reach", 11, 0, 2, 0, Vec3{100, 0, 0}, {item(8, {0, 0, 0}, 0, 1)}, Vec3{0, 0, 0}, true},
        {"treasure being opened, near", 11, 0, 2, 0, Vec3{300, 0, 0},
         {item(8, {0, 0, 0}, 0, 2), item(5, {0, 0, 1600}, 0, 0, 2)}, Vec3{0, 0, 0}, false},
        {"treasure too far: a stronghold", 11, 0, 2, 0, Vec3{0, 0, -1500},
         {item(8, {0, 0, 1100}, 0, 1), item(5, {0, 0, -1500}, 0, 0, 0), item(5, {0, 0, 1600}, 1, 0, 1)},
         Vec3{0, 0, 1630}},
        {"treasure hidden: the nearest stronghold not ours", 11, 0, 2, 1, Vec3{0, 0, 1500},
         {item(8, {0, 0, 0}, 0, 0), item(5, {0, 0, 1600}, 0, 0, 1), item(5, {0, 0, -1500}, 1, 0, 2),
          item(5, {1200, 0, -1800}, 2, 0, 0)},
         Vec3{0, 0, -1470}},
        {"every stronghold ours", 11, 0, 2, 1, far, {item(5, {0, 0, 1600}, 0, 0, 1)}, std::nullopt},
        // Modes without objectives.
        {"team deathmatch", 1, 1, 2, 0, far, {item(0, kSiteA, 0)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GoalRig f(c.mode, c.objective);
        Match::Player shaped = f.goal_bot(c.bot, c.team, c.pos);
        shaped.role = c.role;
        shaped.team_slot = c.team_slot;
        const Match::Player& bot = f.put(std::move(shaped));
        for (const Other& o : c.others) {
            Match::Player other = f.soldier(o.id, o.team, o.pos);
            other.left = o.left;
            f.put(std::move(other));
        }
        lay_items(*f.match, c.items);
        Vec3 point{7, 7, 7};
        bool use = true;  // cleared by every call
        const bool has = f.match->bot_objective(bot, point, use, f.now);
        EXPECT_EQ(has, c.point.has_value());
        if (c.point) {
            EXPECT_EQ(point, *c.point);
        }
        EXPECT_EQ(use, c.use);
    }
}

TEST(BotGoals, NoObjectiveWithoutAServerMap) {
    GoalRig f(0, nullptr);
    Match::Player& bot = f.add_bot(2, 0, {0, 0, -1500});
    lay_items(*f.match, {item(0, kSiteA, 0)});
    Vec3 point;
    bool use = true;
    EXPECT_FALSE(f.match->bot_objective(bot, point, use, f.now));
    EXPECT_FALSE(use);
    EXPECT_EQ(f.match->choose_goal(bot, f.now), -1);
}

// Red bots spread over the two sites by bit 0 of their team slots; the node found is kept while
// the objective stays put, so the next choice runs no search.
TEST(BotGoals, BombSitesSplitTheAttackers) {
    for (uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        GoalRig f(0, 1);
        lay_items(*f.match, {item(0, kSiteA, 0), item(0, kSiteB, 1)});
        Match::Player shaped = f.goal_bot(n, 0, {-1500, 0, -1500});
        shaped.team_slot = uint8_t(n);
        shaped.bot->rng = GoalRig::following_seed(n * 1000);
        Match::Player& bot = f.put(std::move(shaped));
        const Vec3 point = (n & 1 ? kSiteB : kSiteA) + Vec3{0, 0, 30};
        const int32_t start = f.nav().nearest_node(bot.motion.position);
        const auto near = f.nav().nodes_near(point, f.nav().nodes[size_t(start)].region, 400, 250, 16);
        ASSERT_FALSE(near.empty());
        const int32_t goal = f.match->choose_goal(bot, f.now);
        EXPECT_EQ(goal, near[0]);
        EXPECT_EQ(bot.bot->objective_node, goal);
        EXPECT_EQ(bot.bot->objective_point, point);

        // Cached: found again with no search left.
        allow_route_searches(*f.match, 0);
        f.reseed(bot, GoalRig::following_seed(bot.bot->rng));
        EXPECT_EQ(f.match->choose_goal(bot, f.now), goal);
    }
}

// Bots seated by the roster alternate sides, so the red ones all share the lowest bit of their
// ids; they must still split over both sites, and so must the blue ones.
TEST(BotGoals, SeatedBotsCoverBothSites) {
    for (uint32_t humans : {0, 1, 2}) {
        SCOPED_TRACE(humans);
        GoalRig f(0, 1);
        for (uint32_t i = 0; i < humans; ++i) {
            Match::Player human = f.soldier(i + 1, uint8_t(i % 2));
            human.team_slot = uint8_t(i / 2);
            f.put(std::move(human));
        }
        f.room.settings.players = uint8_t(humans + 8);
        f.room.settings.bots = 8;
        f.match->add_bots();
        lay_items(*f.match, {item(0, kSiteA, 0), item(0, kSiteB, 1)});
        std::map<uint8_t, std::set<uint8_t>> sites;  // by team
        // Seated, not yet spawned: each bot stands at the origin, far from both sites.
        for (const auto& [id, p] : f.match->players) {
            if (!p.bot) continue;
            Vec3 point;
            bool use = false;
            ASSERT_TRUE(f.match->bot_objective(p, point, use, f.now));
            sites[p.team].insert(point == kSiteA + Vec3{0, 0, 30} ? 0 : point == kSiteB + Vec3{0, 0, 30} ? 1 : 9);
        }
        EXPECT_EQ(sites[0], (std::set<uint8_t>{0, 1}));
        EXPECT_EQ(sites[1], (std::set<uint8_t>{0, 1}));
    }
}

// A route asked for again is the one the first search found, and costs no search even when the
// tick's searches are spent; on another server map every route is searched afresh.
TEST(BotGoals, KeptRoutesRunNoSecondSearch) {
    using Answer = Match::RouteAnswer;
    GoalRig f(0, 1);
    const NavGrid& g = f.nav();
    const int32_t a = g.nearest_node({-1500, 20, -1500}), b = g.nearest_node({1500, 20, 1500});
    const int32_t c = g.nearest_node({1500, 20, -1500}), island = g.nearest_node({1400, 870, -1600});
    for (int32_t n : {a, b, c, island}) ASSERT_GE(n, 0);
    std::vector<int32_t> first, again, fresh;
    allow_route_searches(*f.match, 1);
    EXPECT_EQ(f.match->bot_route_between(a, b, first), Answer::found);
    EXPECT_EQ(f.match->bot_searches_left, 0u);
    ASSERT_TRUE(g.find_path(a, b, fresh));
    EXPECT_EQ(first, fresh);
    EXPECT_EQ(f.match->bot_route_between(a, b, again), Answer::found);
    EXPECT_EQ(again, first);
    EXPECT_EQ(f.match->bot_route_between(a, c, again), Answer::later);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(f.match->bot_route_between(a, island, again), Answer::none);  // no search needed

    f.swap_map(goal_map(2));
    EXPECT_EQ(f.match->bot_route_between(a, b, again), Answer::later);
    allow_route_searches(*f.match, 1);
    EXPECT_EQ(f.match->bot_route_between(a, b, again), Answer::found);
    EXPECT_EQ(again, first);
}

// Where a bot goes when the objective gives it nothing.
TEST(BotGoals, FallBacks) {
    // A Target bot, and any bot while it wanders, takes a random node of its region.
    for (bool wander : {false, true}) {
        GoalRig f(0, 1);
        lay_items(*f.match, {item(0, kSiteA, 0), item(0, kSiteB, 1)});
        Match::Player shaped = f.goal_bot(2, 0, {-1500, 0, -1500});
        if (wander)
            shaped.bot->wander_until = f.now + 12;
        else
            shaped.bot->skill = kBotTarget;
        Match::Player& bot = f.put(std::move(shaped));
        const int32_t start = f.nav().nearest_node(bot.motion.position);
        for (int i = 0; i < 5; ++i) {
            uint64_t state = bot.bot->rng;
            const int32_t want = f.nav().random_node(state, start);
            EXPECT_EQ(f.match->choose_goal(bot, f.now), want);
            EXPECT_EQ(bot.bot->rng, state);
            EXPECT_EQ(bot.bot->objective_node, -1);
        }
    }

    // Undead hunt the nearest living enemy.
    {
        GoalRig f(10, 0);
        Match::Player undead = f.goal_bot(2, 0, {-1500, 0, -1500});
        undead.role = 3;
        Match::Player& bot = f.put(std::move(undead));
        f.add(5, 1, {1500, 0, 1500});
        Match::Player fallen = f.soldier(6, 1, {-1000, 0, -1000});
        fallen.alive = false;
        f.put(std::move(fallen));
        f.add(7, 1, {-500, 0, -1500});
        f.add(8, 0, {-1400, 0, -1500});  // another undead
        EXPECT_EQ(f.match->choose_goal(bot, f.now), f.nav().nearest_node(Vec3{-500, 20, -1500}));
    }

    // A remembered point while the bot investigates, then the enemy's spawn area.
    {
        GoalRig f(1, 0);
        Match::Player shaped = f.goal_bot(2, 0, {-1500, 0, -1500});
        shaped.bot->last_known_point = {300, 0, 700};
        shaped.bot->investigate_until = f.now + 4;
        Match::Player& bot = f.put(std::move(shaped));
        EXPECT_EQ(f.match->choose_goal(bot, f.now), f.nav().nearest_node(Vec3{300, 0, 700}));
        const int32_t spawned = f.match->choose_goal(bot, f.now + 5);
        ASSERT_GE(spawned, 0);
        const NavNode& n = f.nav().nodes[size_t(spawned)];
        EXPECT_GE(n.x, 1400);  // the blue base
        EXPECT_GE(n.z, 1400);
    }
    {
        GoalRig f(1, 0);
        Match::Player& bot = f.add_bot(2, 1, {1500, 0, 1500});
        const NavNode& n = f.nav().nodes[size_t(f.match->choose_goal(bot, f.now))];
        EXPECT_LE(n.x, -1400);  // the red base
        EXPECT_LE(n.z, -1400);
    }
    // Without teams any spawn will do: over many choices every kind of spawn area comes up.
    {
        GoalRig f(2, 0);
        Match::Player& bot = f.add_bot(2, 0, {0, 0, -1500});
        int red = 0, blue = 0, middle = 0;
        for (int i = 0; i < 60; ++i) {
            const NavNode& n = f.nav().nodes[size_t(f.match->choose_goal(bot, f.now))];
            red += n.x <= -1400 && n.z <= -1400;
            blue += n.x >= 1400 && n.z >= 1400;
            middle += std::fabs(n.x) <= 850 && std::fabs(n.z) <= 850;
        }
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 0);
        EXPECT_GT(middle, 0);
        EXPECT_EQ(red + blue + middle, 60);
    }
    // Standing nowhere on the grid.
    {
        GoalRig f(0, 1);
        Match::Player& bot = f.add_bot(2, 0, {0, -500, -1500});
        EXPECT_EQ(f.match->choose_goal(bot, f.now), -1);
    }
}

// A floor and a terrace 2 m up that only a drop joins to it: the terrace shares the floor's region,
// yet no route leads up. An objective up there costs no route search for the terrace's nodes.
TEST(BotGoals, ObjectiveAboveAOneWayDrop) {
    auto m = std::make_shared<ServerMap>();
    kv1::data::fixtures::TriangleSoup soup;
    soup.add_quad({0, 0, 0}, {0, 0, 400}, {1000, 0, 400}, {1000, 0, 0}, {0, 1, 0}, 0);
    soup.add_box({500, 0, 0}, {1000, 200, 400}, 0);
    soup.build(m->collision);
    m->nav.build(m->collision, lkv::MoveParams{}, m->collision.bounds_min(), m->collision.bounds_max());
    m->spawns.push_back({0, {100, 0, 200}, 0, "red"});
    const NavGrid& g = m->nav;

    struct Case {
        const char* what;
        Vec3 hostage;
        bool floor_goal;  // a floor node near the objective; else the red spawn
        uint32_t searches;
    };
    const Case cases[] = {
        {"at the terrace's edge: the floor below it", {525, 200, 175}, true, 1},
        {"deep on the terrace: nothing near is reachable", {900, 200, 200}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GoalRig f(10, m);
        allow_route_searches(*f.match, 10);
        Match::Player shaped = f.goal_bot(2, 1, {100, 0, 100});
        shaped.bot->rng = GoalRig::following_seed(5);
        Match::Player& bot = f.put(std::move(shaped));
        lay_items(*f.match, {item(7, c.hostage, 0, 0)});
        const int32_t start = g.nearest_node(bot.motion.position);
        const int32_t goal = f.match->choose_goal(bot, f.now);
        ASSERT_GE(goal, 0);
        EXPECT_EQ(g.nodes[size_t(goal)].region, g.nodes[size_t(start)].region);
        EXPECT_TRUE(g.can_reach(start, goal));
        EXPECT_EQ(g.nodes[size_t(goal)].y, 0);
        if (c.floor_goal) {
            EXPECT_EQ(bot.bot->objective_node, goal);
            EXPECT_LE(std::fabs(g.nodes[size_t(goal)].x - c.hostage.x), 100);
        } else {
            EXPECT_EQ(bot.bot->objective_node, -1);
            EXPECT_EQ(goal, g.nearest_node(Vec3{100, 20, 200}));
        }
        EXPECT_EQ(10 - f.match->bot_searches_left, c.searches);
    }

    // An undead bot does not hunt a human up there, nor does a bot investigate a point up there:
    // both head for the enemy's spawn area on the floor instead.
    m->spawns.push_back({1, {100, 0, 300}, 0, "blue"});
    for (bool hunt : {true, false}) {
        SCOPED_TRACE(hunt);
        GoalRig f(10, m);
        Match::Player shaped = f.goal_bot(2, 0, {100, 0, 100});
        if (hunt) {
            shaped.role = 3;
            f.add(7, 1, {800, 200, 200});
        } else {
            shaped.bot->last_known_point = {800, 200, 200};
            shaped.bot->investigate_until = f.now + 4;
        }
        Match::Player& bot = f.put(std::move(shaped));
        ASSERT_GE(g.nearest_node(Vec3{800, 220, 200}), 0);
        EXPECT_EQ(f.match->choose_goal(bot, f.now), g.nearest_node(Vec3{100, 20, 300}));
    }
}

// Positions the bot does not choose: carriers and enemies anywhere a number reaches still give a
// node of the grid or none, never a fault.
TEST(BotGoals, StrangersAnywhere) {
    const Vec3 places[] = {{1e30f, 0, 1e30f}, {-3e38f, 3e38f, -3e38f}, {2.2e9f, -1e20f, 0}};
    for (const Vec3& at : places) {
        SCOPED_TRACE(at.x);
        {
            GoalRig f(0, 2);
            Match::Player shaped = f.goal_bot(2, 1, {0, 0, -1500});
            shaped.bot->rng = GoalRig::following_seed(11);
            Match::Player& bot = f.put(std::move(shaped));
            f.add(7, 0, at);
            lay_items(*f.match, {item(2, at, 0, 1, 2, 150, 7)});
            const int32_t goal = f.match->choose_goal(bot, f.now);
            EXPECT_GE(goal, 0);
            EXPECT_LT(size_t(goal), f.nav().nodes.size());
        }
        {
            GoalRig f(10, 0);
            Match::Player undead = f.goal_bot(2, 0, {0, 0, -1500});
            undead.role = 2;
            Match::Player& bot = f.put(std::move(undead));
            f.add(7, 1, at);
            const int32_t goal = f.match->choose_goal(bot, f.now);
            EXPECT_GE(goal, 0);
            EXPECT_LT(size_t(goal), f.nav().nodes.size());
        }
    }
}

}  // namespace
}  // namespace lkvs
