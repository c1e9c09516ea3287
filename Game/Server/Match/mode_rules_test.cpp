// The modes' objectives played by scripted players on the synthetic arena: each player is moved
// and presses the use key through his own Input messages, the server clock runs at 120 Hz.
#include <gtest/gtest.h>

#include <functional>

#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using kv1::data::fixtures::ArenaKind;
using Item = Match::Item;
namespace proto = lkv::proto;

// The fixture holds no state. A test builds its own Play or one of the structs derived from it, or
// a bare MatchRig where the map has to come late, and the table-driven tests build a fresh one for
// each case, so nothing carries over from case to case. A script moves players and lets time run;
// the checks then read the match's items and players, and the messages one player was sent.
class ModeRulesTest : public ::testing::Test {};

// Facts of a round that no few steps of play bring about: the round's host made a human again, an
// undead turned without an infection, a soldier's wounds and effects, a body lying where it fell.
void stand_as_human(Match& m, uint32_t id) {
    // Health is left as it was, so Horror2Play sets it with wound() straight afterwards. Call this
    // once the round runs, because the mode hands out its roles at the round's start.
    Match::Player& q = m.players.at(id);
    q.role = ModeRoleNone;
    q.team = TeamBlue;
    q.alive = true;
    q.max_health = 100;
}
// Only role and team change: the player keeps his place, his health and whether he is alive, so a
// refusal that follows is due to his side alone.
void turn_undead(Match& m, uint32_t id) {
    Match::Player& q = m.players.at(id);
    q.role = ModeRoleInfected;
    q.team = TeamRed;
}
// Writes the field directly, so no damage is dealt and nobody is credited with a hit.
void wound(Match& m, uint32_t id, int32_t health) { m.players.at(id).health = health; }
// `until` is a moment on the server clock, not a duration: callers pass now() plus the seconds
// wanted.
void hasten(Match& m, uint32_t id, double until) { m.players.at(id).speed_until = until; }
// An end time of 0 lies before the running clock, so the protection counts as over.
void protection_over(Match& m, uint32_t id) { m.players.at(id).protected_until = 0; }
// `at` is a moment on the server clock too; it moves only the time of the return and does not
// kill, so lie_dead() goes first.
void due_back(Match& m, uint32_t id, double at) { m.players.at(id).respawn_at = at; }

// A match of one mode on an arena (or a changed copy of one), its players added by the caller.
struct Play {
    // Owns the clock, the match and the record of the messages sent to each player; the helpers
    // below only wrap it.
    MatchRig rig;
    // The map is shared and const; a test that needs another objective passes a changed copy from
    // arena_with_objective(). A target of 0 means that points do not end the match, which the
    // pirate tests need.
    explicit Play(uint8_t mode, std::shared_ptr<const ServerMap> map = arena_server_map(), uint8_t minutes = 3,
                  uint8_t target = 5)
        : rig(mode, target, minutes, false) {
        // The map goes in before the match is made, so the round's items are built from the start.
        // AMapArrivingLateKeepsRolesAndPendingRespawns does it the other way round and finds
        // items_built still false once the round runs.
        rig.h.maps().insert("arena", std::move(map));
        rig.make();
    }
    Match& m() { return *rig.match(); }
    // Team 0 is red and team 1 is blue. The tests add everyone before go(), so that all of them
    // are in when the round begins.
    const Match::Player& add(uint32_t id, uint8_t team, uint8_t slot = 0) { return rig.add(id, team, slot); }
    const Match::Player& p(uint32_t id) { return m().players.at(id); }
    // Begun and past the first tick: the round runs and everyone loaded is alive.
    Match& go() {
        rig.begin();
        rig.tick(0.01);
        return m();
    }
    // The player's own Input: where he stands and whether he holds the use key.
    void at(uint32_t id, eng::Vec3 position, bool use = false) {
        // One message lasts until the next: a single at() with `use` set holds the key through a
        // whole run(). To let go, send the same position again without it.
        proto::Input in;
        in.position = position;
        // The flags claim a living player on the ground even when he is dead on the server. The
        // cases with dead players depend on this: the claim must not let them plant a bomb or open
        // a treasure.
        in.flags = proto::Input::kAlive | proto::Input::kOnGround;
        in.actions = use ? proto::Input::kActionHeld : 0;
        // Encoded and dispatched like a client's message, stamped with the rig's present time.
        // Nothing is judged until the next tick, so a run() has to follow before the rules see the
        // new position.
        m().dispatch(id, proto::encode(in), rig.now);
    }
    // At 120 Hz a tick is about 0.0083 s. That is why the scripts run slightly past a limit: 5.05
    // s is the 5 s of planting plus six ticks, and 0.02 s is about two ticks.
    void run(double seconds) { rig.run(seconds); }
    double now() const { return rig.now; }
    // He dies by his own grenade where he stands.
    void dies(uint32_t id) {
        // Goes straight to on_death with the same player as victim and killer, so no health has to
        // be worn down and no opponent gets the kill. The player must be in the match, as the
        // pointer is used unchecked.
        Match::Player& who = *m().find_player(id);
        m().on_death(who, who, weapons::kFrag, KillGrenade, rig.now);
    }
    // The mode's own objects only: the tests take the round's away and lay what they play with,
    // shaped before they lie in the world.
    void clear_round_items() { m().items.clear(); }
    // Owner 2 means neither team, which is why it is the default; 0 and 1 are red and blue.
    static Item object(uint8_t kind, eng::Vec3 position, float radius, uint8_t owner = 2, uint8_t index = 0) {
        Item item;
        item.kind = kind;
        // Home and navigation point start at the same spot, so an item that is returned later has
        // a valid place to go back to.
        item.position = item.home = item.nav_point = position;
        item.radius = radius;
        item.owner = owner;
        item.index = index;
        return item;
    }
    // Some tests keep the returned reference over long runs. Lay everything first, and look an
    // item up again with first() where the rules may add or remove items, as with the bomb and the
    // pickups.
    const Item& lay(const Item& item) { return lay_item(m(), item); }
    const Item& put(uint8_t kind, eng::Vec3 position, float radius, uint8_t owner = 2, uint8_t index = 0) {
        return lay(object(kind, position, radius, owner, index));
    }
    // The earliest laid item of the kind wins, so with two occupy points this is the one put
    // first. The result is null when there is none, and callers that dereference it at once rely
    // on having laid one.
    const Item* first(uint8_t kind) {
        for (const Item& i : m().items) {
            if (i.kind == kind) return &i;
        }
        return nullptr;
    }
    // Read from what was sent to `seen_by`, which also proves that the event reached him. The list
    // covers the whole match and not just the last run, so a second event shows up as a count of
    // 2.
    std::vector<proto::ModeEvent> events(uint32_t seen_by, uint8_t kind) const {
        std::vector<proto::ModeEvent> out;
        for (const auto& e : rig.decoded<proto::ModeEvent>(seen_by)) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }
    std::vector<proto::RoundEnd> round_ends(uint32_t seen_by) const { return rig.decoded<proto::RoundEnd>(seen_by); }
};

// Copies the arena before changing it, since the original is shared and const. The tests use
// objective 2 for a crate only red may carry, 3 for escapes and 4 for a crate both sides may
// carry.
std::shared_ptr<const ServerMap> arena_with_objective(uint8_t objective, ArenaKind kind = ArenaKind::objectives) {
    auto map = std::make_shared<ServerMap>(*arena_server_map(kind));
    map->traits.objective = objective;
    return map;
}

// These are also the places of the bomb arena's own sites, which TheRoundsOwnItemsPlay relies on
// when it plants at the built site B.
const eng::Vec3 kSiteA{-600, 0, 1200}, kSiteB{1400, 0, -600};

// Team Battle on the bomb arena: red 1 and 2, blue 11 and 12, the two sites, nobody on them.
struct BombPlay : Play {
    BombPlay() : Play(lkv::ModeTeamBattle, arena_server_map(ArenaKind::bomb)) {
        add(1, 0, 0);
        add(2, 0, 1);
        add(11, 1, 0);
        add(12, 1, 1);
        go();
        // The round's sites go first, otherwise each place would hold two. The last argument of
        // put() is the site's index, which the bomb and its planted event must repeat.
        clear_round_items();
        put(Item::BombSite, kSiteA, 250, 2, 0);
        put(Item::BombSite, kSiteB, 250, 2, 1);
        // At x = 0 everyone is at least 1400 from site B, and in z more than 2500 from site A, so
        // nobody stands within the radius of 250 until a script moves him.
        for (uint32_t id : {1u, 2u, 11u, 12u}) at(id, {0, 0, -1500 + float(id) * 10});
    }
    // Null until a planting starts, because the bomb is an item the rules add, and null again when
    // the planter lets go. Look it up each time instead of keeping the pointer. Its state is 1
    // while being planted, 2 planted, 3 while being defused, 4 exploded and 5 defused.
    const Item* bomb() { return first(Item::Bomb); }
    // Red 1 holds the key on site A until the bomb is planted.
    double plant() {
        // Leaves red 1 on the site with the key still down; callers let him go with another at().
        at(1, kSiteA, true);
        run(5.05);
        EXPECT_TRUE(bomb() && bomb()->state == 2);
        // The fuse's end less its 35 s gives the exact moment of planting, which is up to 0.05 s
        // before now(). Without a bomb the check above has already failed and 0 only avoids a null
        // pointer.
        return bomb() ? bomb()->timer - 35 : 0;
    }
};

TEST_F(ModeRulesTest, BombPlantingTakesFiveSecondsOfTheKeyAtASite) {
    // `site` is compared only when `planted` is true; the other cases leave it at 0.
    struct Case {
        const char* what;
        std::function<void(BombPlay&)> script;
        bool planted;
        uint8_t site;
        size_t starts;  // planting-started events
    };
    const Case cases[] = {
        {"held 5 s at site A", [](BombPlay& b) { b.at(1, kSiteA, true); b.run(5.05); }, true, 0, 1},
        {"held 4.9 s", [](BombPlay& b) { b.at(1, kSiteA, true); b.run(4.9); }, false, 0, 1},
        {"let go at 4 s, then held 5 s again",
         [](BombPlay& b) {
             // Two holds of 4 s and 4.5 s add up to more than 5 s, yet the bomb is still being
             // planted: the count begins again with the second press. 4.5 + 0.55 = 5.05 s then
             // completes it, and two starts have been announced.
             b.at(1, kSiteA, true);
             b.run(4);
             b.at(1, kSiteA, false);
             b.run(0.1);
             EXPECT_EQ(b.bomb(), nullptr);
             b.at(1, kSiteA, true);
             b.run(4.5);
             EXPECT_EQ(b.bomb()->state, 1);
             b.run(0.55);
         },
         true, 0, 2},
        {"walked off the site after 3 s",
         [](BombPlay& b) {
             // 300 is outside the site's radius of 250, and the key stays down, so it is the
             // distance alone that ends the planting.
             b.at(1, kSiteA, true);
             b.run(3);
             b.at(1, kSiteA + eng::Vec3{300, 0, 0}, true);
             b.run(3);
         },
         false, 0, 1},
        {"the key held all the way to the site gains nothing",
         [](BombPlay& b) {
             // Eight seconds of holding the key elsewhere count for nothing. The new place is
             // about 141 from the middle of site B, well inside it, and planting takes the full 5
             // s from there: 4.9 s is short, 5.05 s is enough.
             b.at(1, {0, 0, 0}, true);
             b.run(8);
             b.at(1, kSiteB + eng::Vec3{100, 0, 100}, true);
             b.run(4.9);
             EXPECT_EQ(b.bomb()->state, 1);
             b.run(0.15);
         },
         true, 1, 1},
        {"two red players at two sites: only the lower id plants",
         [](BombPlay& b) {
             // Red 2 sends his message first, but both presses carry the same time and are seen on
             // the same tick, so the id decides and not the order of arrival.
             b.at(2, kSiteB, true);
             b.at(1, kSiteA, true);
             b.run(5.05);
         },
         true, 0, 1},
        {"a red player using the key away from the sites blocks nobody",
         [](BombPlay& b) {
             // The lower id is passed over when he is not at a site; otherwise red 1 in the open
             // field would keep red 2 from planting.
             b.at(1, {0, 0, 0}, true);
             b.at(2, kSiteB, true);
             b.run(5.05);
         },
         true, 1, 1},
        {"a blue player cannot plant", [](BombPlay& b) { b.at(11, kSiteA, true); b.run(6); }, false, 0, 0},
        {"a dead red player cannot plant",
         [](BombPlay& b) {
             // The message after his death claims he is alive and holding the key on the site, and
             // still no planting may start.
             b.dies(1);
             b.at(1, kSiteA, true);
             b.run(6);
         },
         false, 0, 0},
        {"the planter dies half-way",
         [](BombPlay& b) {
             // Half the time is done when he dies. The planting must end with him, although his
             // last message still has the key down.
             b.at(1, kSiteA, true);
             b.run(2.5);
             b.dies(1);
             b.run(3);
         },
         false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BombPlay b;
        c.script(b);
        const Item* bomb = b.bomb();
        // Kind 0 is a planting started and kind 1 a bomb planted. Both are read as blue 11
        // received them, so they must reach the other side too.
        EXPECT_EQ(b.events(11, 0).size(), c.starts);
        if (!c.planted) {
            // Both outcomes are a failure to plant: the bomb is gone after an interruption, or
            // still in state 1 when the time was merely too short, as after 4.9 s.
            EXPECT_TRUE(!bomb || bomb->state == 1);
            EXPECT_TRUE(b.events(11, 1).empty());
            continue;
        }
        ASSERT_NE(bomb, nullptr);
        EXPECT_EQ(bomb->state, 2);
        EXPECT_EQ(bomb->index, c.site);
        // The scripts stop about 0.05 s after the planting is done, so the fuse's end is that much
        // less than 35 s away; 0.06 covers it.
        EXPECT_NEAR(bomb->timer, b.now() + 35, 0.06);
        const auto planted = b.events(11, 1);
        ASSERT_EQ(planted.size(), 1u);
        const Match::Player& planter = b.p(planted[0].soldier);
        // One mission for the planting alone: the round goes on, so no win adds another.
        EXPECT_EQ(planter.missions, 1);
        EXPECT_EQ(planted[0].b, c.site);
        EXPECT_EQ(b.m().state(), Match::Playing);
    }
}

TEST_F(ModeRulesTest, BombDefusalTakesSevenSecondsAndTheFuseThirtyFive) {
    // The script gets the moment of planting, so that it can time itself against the end of the
    // fuse.
    struct Case {
        const char* what;
        std::function<void(BombPlay&, double planted)> script;
        uint8_t winner;  // 0 exploded, 1 defused, 2 still running
        uint8_t bomb_state;
    };
    const Case cases[] = {
        {"defused after 7 s",
         [](BombPlay& b, double) { b.at(11, kSiteA + eng::Vec3{50, 0, 0}, true); b.run(7.05); }, 1, 5},
        {"defusing 6.9 s is not enough", [](BombPlay& b, double) { b.at(11, kSiteA, true); b.run(6.9); }, 2, 3},
        {"the defuser steps away at 5 s and starts over",
         [](BombPlay& b, double planted) {
             // Leaving puts the bomb back to state 2 without touching the fuse, which is why the
             // timer is compared almost exactly. The second try counts from zero: 5 s and 6.9 s do
             // not add up, and only 6.9 + 0.15 passes 7 s.
             b.at(11, kSiteA, true);
             b.run(5);
             b.at(11, kSiteA + eng::Vec3{250, 0, 0}, true);
             b.run(0.1);
             EXPECT_EQ(b.bomb()->state, 2);
             EXPECT_NEAR(b.bomb()->timer, planted + 35, 1e-9);
             b.at(11, kSiteA, true);
             b.run(6.9);
             EXPECT_EQ(b.bomb()->state, 3);
             b.run(0.15);
         },
         1, 5},
        {"a red player cannot defuse", [](BombPlay& b, double) { b.at(2, kSiteA, true); b.run(8); }, 2, 2},
        {"the fuse runs out at 35 s with a defusal at 6.9 s under way",
         [](BombPlay& b, double planted) {
             // Waits until 6.9 s are left on the fuse and starts the defusal then. After 6.85 s
             // the round still runs; 0.1 s more passes the end of the fuse before the 7 s are
             // complete, so the bomb goes off.
             b.run(planted + 35 - 6.9 - b.now());
             b.at(12, kSiteA, true);
             b.run(6.85);
             EXPECT_EQ(b.m().state(), Match::Playing);
             b.run(0.1);
         },
         0, 4},
        {"a second blue player takes over from a defuser who let go",
         [](BombPlay& b, double) {
             // Both hold the key, but only one defuses at a time. When blue 11 lets go after 3 s,
             // blue 12 becomes the holder with a count of his own: his 3 s of waiting are not
             // credited, so 6.9 s later the bomb is still in state 3.
             b.at(11, kSiteA, true);
             b.at(12, kSiteA, true);
             b.run(3);
             b.at(11, kSiteA, false);
             b.run(6.9);
             EXPECT_EQ(b.bomb()->state, 3);
             EXPECT_EQ(b.bomb()->holder, 12u);
             b.run(0.2);
         },
         1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BombPlay b;
        const double planted = b.plant();
        // The planter takes his finger off the key and stays where he is, so that only the
        // script's players act on the bomb.
        b.at(1, kSiteA, false);
        c.script(b, planted);
        ASSERT_NE(b.bomb(), nullptr);
        EXPECT_EQ(b.bomb()->state, c.bomb_state);
        const auto ends = b.round_ends(11);
        if (c.winner == 2) {
            EXPECT_TRUE(ends.empty());
            continue;
        }
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].winner, c.winner);
        // Reason 2 is a round ended by its objective, here with event 3 for the defusal or 4 for
        // the explosion.
        EXPECT_EQ(ends[0].reason, 2);
        EXPECT_EQ(b.events(11, c.winner == 1 ? 3 : 4).size(), 1u);
        // One mission for the defusal, one for a round won within its first minute.
        if (c.winner == 1) { EXPECT_EQ(b.p(b.events(11, 3)[0].soldier).missions, 2); }
    }
}

// Red 1, red 2 and blue 11 all stand within 100 of the bomb and blue 12 far off. Only blue 11 may
// die, so the blast spares the planting side and has a limited reach.
TEST_F(ModeRulesTest, TheBombsBlastHitsTheBlueSideAround) {
    BombPlay b;
    b.at(2, kSiteA + eng::Vec3{80, 0, 0});
    b.at(11, kSiteA + eng::Vec3{100, 0, 0});
    b.at(12, {1500, 0, 1500});
    b.plant();
    b.at(1, kSiteA, false);
    // plant() returns about 0.05 s after the planting, so 35 s more is just enough to pass the end
    // of the fuse.
    b.run(35);
    ASSERT_EQ(b.bomb()->state, 4);
    EXPECT_FALSE(b.p(11).alive);
    EXPECT_TRUE(b.p(12).alive);
    EXPECT_TRUE(b.p(1).alive);
    EXPECT_TRUE(b.p(2).alive);
    const auto kills = b.rig.decoded<proto::Kill>(12);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].killer, 1u);  // the first red player carries the blast
    EXPECT_EQ(kills[0].victim, 11u);
}

// The round lasts one minute. Planting ends at about 55 s, and at 65 s the round must still run
// because the fuse has until about 90 s. The last 30 s pass that point and red wins by the
// explosion, not by the clock.
TEST_F(ModeRulesTest, TheRoundClockWaitsForTheBomb) {
    Play play(lkv::ModeTeamBattle, arena_server_map(ArenaKind::bomb), 1);
    play.add(1, 0);
    play.add(11, 1);
    play.go();
    play.clear_round_items();
    play.put(Item::BombSite, kSiteA, 250);
    // Blue 11 is kept far from the site, so he neither defuses the bomb nor dies in the blast,
    // which could end the round in another way.
    play.at(11, {1500, 0, 1500});
    play.run(50);
    play.at(1, kSiteA, true);
    play.run(5.1);
    play.at(1, kSiteA, false);
    play.run(10);  // the round's minute is up
    EXPECT_EQ(play.m().state(), Match::Playing);
    play.run(30);
    const auto ends = play.round_ends(11);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].winner, 0);
    EXPECT_EQ(ends[0].reason, 2);
}

// The two zones serve as goals here, as exits in Escapes and as points in OccupyPoints. The
// arena's own crate goal and occupy points lie there as well, which TheRoundsOwnItemsPlay uses.
const eng::Vec3 kCrate{0, 0, -1000}, kRedZone{-1700, 0, -300}, kBlueZone{1700, 0, -1700};

// Team Battle with an item to carry: red 1 and 2, blue 11 and 12, the crate and the goals.
struct CarryPlay : Play {
    explicit CarryPlay(uint8_t objective = 2) : Play(lkv::ModeTeamBattle, arena_with_objective(objective)) {
        add(1, 0, 0);
        add(2, 0, 1);
        add(11, 1, 0);
        add(12, 1, 1);
        go();
        clear_round_items();
        Item crate = object(Item::Carried, kCrate, 150);
        // object() does not set the home radius, but a returned crate must have its radius of 150
        // back, so it is given here before the crate is laid.
        crate.home_radius = 150;
        lay(crate);
        put(Item::Goal, kRedZone, 200, 0);
        // Only the two-way objective gives blue a goal of its own.
        if (objective == 4) put(Item::Goal, kBlueZone, 200, 1);
        for (uint32_t id : {1u, 2u, 11u, 12u}) at(id, {float(id) * 100, 0, 1500});
    }
    // The crate stays in the list in each of its states: 0 at home, 1 carried, 2 dropped, 3
    // delivered. It can therefore be dereferenced unchecked.
    const Item& crate() { return *first(Item::Carried); }
    // Red 1 takes the crate, walks off and falls there.
    void drop_at(eng::Vec3 where) {
        // Each step needs its own ticks, since the rules look at positions only then. Without the
        // first run he would have left before picking the crate up, and without the second he
        // would fall before the crate had followed him to `where`.
        at(1, kCrate);
        run(0.02);
        at(1, where);
        run(0.02);
        dies(1);
        run(0.02);
    }
};

TEST_F(ModeRulesTest, TheCarriedItem) {
    // `state` and `winner` describe the end of the script. A `returned_by` of 0 is the crate going
    // home by itself.
    struct Case {
        const char* what;
        uint8_t objective;
        std::function<void(CarryPlay&)> script;
        uint8_t state;          // the crate's at the end
        int winner;             // -1: the round runs on
        uint32_t returned_by;   // the returned-home event's soldier; 0xFFFFFFFF none
    };
    const uint32_t none = 0xFFFFFFFF;
    // About 707 from the crate's home and far from both goals, so a drop here touches neither.
    const eng::Vec3 field{500, 0, -500};
    const Case cases[] = {
        {"red carries it to the red goal", 2,
         [](CarryPlay& c) {
             // The pickup needs no key, only standing in reach for a tick; 100 off the middle of
             // the goal is inside its radius of 200.
             c.at(1, kCrate);
             c.run(0.02);
             EXPECT_EQ(c.crate().holder, 1u);
             c.at(1, kRedZone + eng::Vec3{100, 0, 0});
             c.run(0.02);
         },
         3, 0, none},
        {"blue may not take it on a one-way map", 2,
         [](CarryPlay& c) { c.at(11, kCrate); c.run(1); }, 0, -1, none},
        {"left alone it goes home 40 s after the drop", 2,
         [&](CarryPlay& c) {
             // The 40 s run from the drop: after 39.9 s it still lies there, and 0.1 s more, with
             // the ticks left over from drop_at(), passes the limit. No player is named as the one
             // who returned it.
             c.drop_at(field);
             EXPECT_EQ(c.crate().state, 2);
             EXPECT_EQ(c.crate().position, field);
             c.run(39.9);
             EXPECT_EQ(c.crate().state, 2);
             c.run(0.1);
         },
         0, -1, 0},
        {"a blue player standing on it returns it in 3 s", 2,
         [&](CarryPlay& c) {
             // Standing there is enough, without the key. After 2.9 of the 3 s the progress is
             // about 0.97, with blue (1) as the capturer.
             c.drop_at(field);
             c.at(11, field);
             c.run(2.9);
             EXPECT_EQ(c.crate().capturer, 1);
             EXPECT_GT(c.crate().progress, 0.9f);
             c.run(0.15);
         },
         0, -1, 11},
        {"walking away starts the return over", 2,
         [&](CarryPlay& c) {
             // 400 away is out of reach: progress falls to 0 at once instead of decaying, and the
             // capturer is 2, nobody. Another 2.9 s is then too short although blue has spent 4.9
             // s there in all.
             c.drop_at(field);
             c.at(11, field);
             c.run(2);
             c.at(11, field + eng::Vec3{400, 0, 0});
             c.run(0.1);
             EXPECT_EQ(c.crate().capturer, 2);
             EXPECT_EQ(c.crate().progress, 0);
             c.at(11, field);
             c.run(2.9);
             EXPECT_EQ(c.crate().state, 2);
             c.run(0.15);
         },
         0, -1, 11},
        {"a carrier who leaves drops it where he was", 2,
         [&](CarryPlay& c) {
             // Removing the carrier must not take the crate along or leave it with a missing
             // holder; it lies where he last stood. Red 2 is still there, so the round runs on.
             c.at(1, kCrate);
             c.run(0.02);
             c.at(1, field);
             c.run(0.02);
             c.m().remove_player(1, true);
             c.run(0.02);
             EXPECT_EQ(c.crate().position, field);
         },
         2, -1, none},
        {"red takes it back up after a drop", 2,
         [&](CarryPlay& c) {
             // A dropped crate can be taken where it lies by another red player at once, and it
             // counts as carried again, so no return is announced.
             c.drop_at(field);
             c.at(2, field);
             c.run(0.02);
             EXPECT_EQ(c.crate().holder, 2u);
         },
         1, -1, none},
        {"on a two-way map blue carries it to the blue goal", 4,
         [](CarryPlay& c) {
             // Blue passes through red's goal first and nothing happens: a carrier scores only at
             // his own side's goal.
             c.at(11, kCrate);
             c.run(0.02);
             c.at(11, kRedZone);
             c.run(0.02);
             EXPECT_EQ(c.crate().state, 1);
             c.at(11, kBlueZone);
             c.run(0.02);
         },
         3, 1, none},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CarryPlay c(k.objective);
        k.script(c);
        EXPECT_EQ(c.crate().state, k.state);
        const auto ends = c.round_ends(12);
        if (k.winner < 0) {
            EXPECT_TRUE(ends.empty());
        } else {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].winner, k.winner);
            EXPECT_EQ(ends[0].reason, 2);
            ASSERT_EQ(c.events(12, 8).size(), 1u);
            EXPECT_EQ(c.p(c.events(12, 8)[0].soldier).missions, 2);  // and the quick win's
        }
        const auto home = c.events(12, 7);
        if (k.returned_by == none) {
            EXPECT_TRUE(home.empty());
        } else {
            ASSERT_EQ(home.size(), 1u);
            EXPECT_EQ(home[0].soldier, k.returned_by);
            // Field `a` is the side that returned it, 1 for blue, or 2 when the 40 s ran out.
            EXPECT_EQ(home[0].a, k.returned_by == 0 ? 2 : 1);
            EXPECT_EQ(c.crate().position, kCrate);
            EXPECT_EQ(c.crate().radius, 150);
        }
    }
}

TEST_F(ModeRulesTest, Escapes) {
    // `winner` is -1 where the round runs on; `escaped` is also the number of escape events
    // expected.
    struct Case {
        const char* what;
        std::function<void(Play&)> script;
        int winner;
        uint16_t escaped;
    };
    const Case cases[] = {
        {"the second escape of two needed ends the round",
         [](Play& p) {
             // The first escape must not end the round; the second one, 50 to each side of the
             // zone's middle, does.
             p.at(1, kRedZone);
             p.run(0.02);
             EXPECT_EQ(p.m().state(), Match::Playing);
             p.at(2, kRedZone + eng::Vec3{50, 0, 50});
             p.run(0.02);
         },
         0, 2},
        {"the blue zone is no way out", [](Play& p) { p.at(1, kBlueZone); p.at(2, kBlueZone); p.run(1); }, -1, 0},
        {"two dead before anyone escapes: blue wins",
         [](Play& p) {
             // Three red players need two escapes. With one dead it can still be done, with two
             // dead only one is left and the goal is out of reach, so blue wins while red 3 is
             // alive.
             p.dies(1);
             p.run(0.02);
             EXPECT_EQ(p.m().state(), Match::Playing);
             p.dies(2);
             p.run(0.02);
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play p(lkv::ModeTeamBattle, arena_with_objective(3));
        for (uint32_t id : {1u, 2u, 3u}) p.add(id, 0, uint8_t(id));
        p.add(11, 1);
        p.go();
        p.clear_round_items();  // the round still needs two escapes of its three red players
        p.put(Item::Goal, kRedZone, 200, 0);
        p.put(Item::Goal, kBlueZone, 200, 1);
        for (uint32_t id : {1u, 2u, 3u, 11u}) p.at(id, {float(id) * 100, 0, 1500});
        c.script(p);
        EXPECT_EQ(p.m().escaped, c.escaped);
        const auto ends = p.round_ends(11);
        if (c.winner < 0) {
            EXPECT_TRUE(ends.empty());
            continue;
        }
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].winner, c.winner);
        const auto out = p.events(11, 9);
        ASSERT_EQ(out.size(), c.escaped);
        for (size_t i = 0; i < out.size(); ++i) {
            // Each event carries the running count of escapes, 1 and then 2.
            EXPECT_EQ(out[i].b, i + 1);
            const Match::Player& who = p.p(out[i].soldier);
            // An escaped player is out of the field: role 4 and not alive, but credited with a
            // survival and not counted among the dead that give blue the win.
            EXPECT_EQ(who.role, 4);
            EXPECT_FALSE(who.alive);
            EXPECT_EQ(who.missions, 2);  // the escape's and the quick win's
            EXPECT_EQ(who.survived, 1);
        }
    }
}

TEST_F(ModeRulesTest, OccupyPoints) {
    const eng::Vec3 a = kBlueZone, b = kRedZone;
    // The progress and owner are those of point `a`, which is put first and so is the one first()
    // finds.
    struct Case {
        const char* what;
        std::function<void(Play&)> script;
        float progress_a;
        uint8_t owner_a;
        bool round_over;
    };
    const Case cases[] = {
        {"half-way after 5 s", [&](Play& p) { p.at(1, a); p.run(5); }, 0.5f, 2, false},
        {"taken after 10 s", [&](Play& p) { p.at(1, a); p.run(10.05); }, 1, 0, false},
        {"half-way progress decays over 5 s once red leaves",
         [&](Play& p) {
             // A point fills by a tenth a second and empties at the same pace: 5 s give 0.5, 2.5 s
             // without red leave 0.25, and the last 3 s take it to 0, where it stops.
             p.at(1, a);
             p.run(5);
             p.at(1, {0, 0, 1500});
             p.run(2.5);
             EXPECT_NEAR(p.first(Item::OccupyPoint)->progress, 0.25f, 0.01f);
             p.run(3);
         },
         0, 2, false},
        {"contested it neither gains nor loses",
         [&](Play& p) {
             // Four seconds alone give 0.4. Once blue stands there too the value freezes for the
             // next 6 s, neither rising nor decaying.
             p.at(1, a);
             p.run(4);
             p.at(11, a);
             p.run(6);
         },
         0.4f, 2, false},
        {"blue alone on it only stops it rising",
         [&](Play& p) {
             // Blue cannot take a point here: it stays neutral at 0 however long he stands on it.
             p.at(11, a);
             p.run(4);
         },
         0, 2, false},
        {"both points red: the round is red's",
         [&](Play& p) {
             p.at(1, a);
             p.at(2, b);
             p.run(10.05);
         },
         1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play p(lkv::ModeOccupy);
        p.add(1, 0, 0);
        p.add(2, 0, 1);
        p.add(11, 1);
        p.go();
        p.clear_round_items();
        p.put(Item::OccupyPoint, a, 200, 2, 0);
        p.put(Item::OccupyPoint, b, 200, 2, 1);
        for (uint32_t id : {1u, 2u, 11u}) p.at(id, {float(id) * 100, 0, 1500});
        c.script(p);
        const Item& point = *p.first(Item::OccupyPoint);
        EXPECT_NEAR(point.progress, c.progress_a, 0.01f);
        EXPECT_EQ(point.owner, c.owner_a);
        if (c.owner_a == 0) {
            const auto taken = p.events(11, 14);
            ASSERT_FALSE(taken.empty());
            // In the last case both points fill together; the first event is that of point `a`,
            // taken by red 1.
            EXPECT_EQ(taken[0].soldier, 1u);
            EXPECT_EQ(p.p(1).mode_score, 1);
            EXPECT_EQ(p.p(1).missions, c.round_over ? 2 : 1);  // and the quick win's
        }
        const auto ends = p.round_ends(11);
        EXPECT_EQ(ends.size(), c.round_over ? 1u : 0u);
        if (c.round_over) { EXPECT_EQ(ends[0].winner, 0); }
    }
}

TEST_F(ModeRulesTest, HorrorHostsAreChosenTwentySecondsIn) {
    struct Case {
        const char* what;
        uint32_t humans;
        size_t hosts;
    };
    // The numbers expected: two hosts for nine humans, one for four or two, and none for a single
    // human, who would have nobody to infect.
    const Case cases[] = {{"nine humans", 9, 2}, {"four humans", 4, 1}, {"two humans", 2, 1}, {"one human", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play p(lkv::ModeHorror);
        for (uint32_t id = 1; id <= c.humans; ++id) p.add(id, uint8_t(id % 2), uint8_t(id));
        p.go();
        // Everyone gets a place of his own, 150 apart, so a host's position later shows whether he
        // rose where he stood.
        for (uint32_t id = 1; id <= c.humans; ++id) p.at(id, {float(id) * 150 - 1000, 0, 500});
        // Together with the 0.01 s of go() this is still short of 20 s, and the next 0.2 s passes
        // it.
        p.run(19.9);
        EXPECT_FALSE(p.m().hosts_chosen);
        p.run(0.2);
        const auto chosen = p.events(1, 13);
        ASSERT_EQ(chosen.size(), c.hosts);
        EXPECT_EQ(p.m().hosts_chosen, c.hosts > 0);
        for (const auto& e : chosen) {
            const Match::Player& h = p.p(e.soldier);
            EXPECT_EQ(h.role, 2);
            // Teams were dealt alternately, but a host ends up on red whichever side he was on.
            EXPECT_EQ(h.team, 0);
            EXPECT_TRUE(h.alive);
            EXPECT_EQ(h.health, 1500);
            EXPECT_EQ(h.pos, (eng::Vec3{float(e.soldier) * 150 - 1000, 0, 500}));  // risen where he stood
        }
        if (c.hosts == 0) {
            // Retried every 5 s; the round still ends on its clock.
            EXPECT_NEAR(p.m().mode_clock, p.m().round_started + 25, 0.02);
            // The clock stood at 25 s after the first failed choice at 20 s. Five more seconds
            // pass it, the choice fails again and the next try is set for 30 s.
            p.run(5);
            EXPECT_NEAR(p.m().mode_clock, p.m().round_started + 30, 0.02);
            p.run(p.m().round_ends_at - p.now() + 0.05);
            const auto ends = p.round_ends(1);
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].winner, 1);
        }
    }
}

// Both are points of the arena as well: the rescued hostage and the pirates' treasure appear at
// kNpc, and a built supply point lies at kAmmo.
const eng::Vec3 kNpc{-300, 0, 300}, kAmmo{300, 0, 300};

// Horror Mode 2 with four humans and no host yet: 1 to 4 on blue.
struct Horror2Play : Play {
    Horror2Play() : Play(lkv::ModeHorror2) {
        for (uint32_t id = 1; id <= 4; ++id) add(id, 1, uint8_t(id));
        go();
        clear_round_items();
        // Done after go(), since the round's start has made one of the four a host. A health of 40
        // leaves room for a heal to show, and nobody stands near the points.
        for (uint32_t id = 1; id <= 4; ++id) {
            stand_as_human(m(), id);
            wound(m(), id, 40);
            at(id, {float(id) * 100, 0, 1500});
        }
    }
};

TEST_F(ModeRulesTest, Horror2Hostage) {
    struct Case {
        const char* what;
        std::function<void(Horror2Play&)> script;
        bool rescued;
    };
    const Case cases[] = {
        {"2 s of the key heals every living human", [](Horror2Play& h) { h.at(1, kNpc, true); h.run(2.05); }, true},
        {"let go at 1.9 s: the count starts over",
         [](Horror2Play& h) {
             // 1.9 s twice is more than 2 s of the key in all, but letting go for two ticks
             // discards the first part.
             h.at(1, kNpc, true);
             h.run(1.9);
             h.at(1, kNpc, false);
             h.run(0.02);
             h.at(1, kNpc, true);
             h.run(1.9);
         },
         false},
        {"the key held on the way gains nothing",
         [](Horror2Play& h) {
             // Three seconds of holding are already enough for a rescue if they counted; only the
             // 1.9 s at the hostage do.
             h.at(1, {0, 0, 0}, true);
             h.run(3);
             h.at(1, kNpc, true);
             h.run(1.9);
         },
         false},
        {"an undead cannot rescue",
         [](Horror2Play& h) {
             turn_undead(h.m(), 1);
             h.at(1, kNpc, true);
             h.run(3);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Horror2Play h;
        h.put(Item::Hostage, kNpc, 150);
        // Player 3 is dead with a health of 40, so a heal that ignored who is alive would show on
        // him.
        lie_dead(h.m(), 3);
        c.script(h);
        const Item& hostage = *h.first(Item::Hostage);
        EXPECT_EQ(h.p(2).health, c.rescued ? 100 : 40);
        EXPECT_EQ(h.p(3).health, 40);  // the dead stay as they are
        // State 0 is a hostage waiting and 2 one rescued. A count that is under way does not
        // change the state, so the 1.9 s cases still read 0.
        EXPECT_EQ(hostage.state, c.rescued ? 2 : 0);
        EXPECT_EQ(h.events(2, 18).size(), c.rescued ? 1u : 0u);
        EXPECT_EQ(h.p(1).rescues, c.rescued ? 1 : 0);
        if (!c.rescued) continue;
        EXPECT_EQ(h.p(1).missions, 1);
        // It reappears 45 s later at an NPC point.
        h.at(1, {0, 0, 1500});
        // The rescue came about 0.05 s before the script ended, so 44.8 s is just short of the 45
        // s and 0.3 s more passes them.
        h.run(44.8);
        EXPECT_EQ(hostage.state, 2);
        h.run(0.3);
        EXPECT_EQ(hostage.state, 0);
        EXPECT_EQ(hostage.position, kNpc);
    }
}

TEST_F(ModeRulesTest, Horror2SupplyPoints) {
    // Player 1 uses the point and player 2 stands far away, so `health_2` shows whether the effect
    // reaches the others. A boost of 1 is no boost.
    struct Case {
        uint16_t kind;
        int32_t health_1, health_2;
        float boost;
        double boost_for;
    };
    // Both start at 40. Kind 0 gives the user alone 50, so 90 and 40; kind 1 gives both 30. Kinds
    // 2 and 3 boost the user, twofold for 15 s or threefold for 8 s. Kinds 4 and 5 leave all these
    // values alone.
    const Case cases[] = {
        {0, 90, 40, 1, 0}, {1, 70, 70, 1, 0}, {2, 40, 40, 2, 15}, {3, 40, 40, 3, 8}, {4, 40, 40, 1, 0}, {5, 40, 40, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Horror2Play h;
        Item ready = Play::object(Item::Supply, kAmmo, 120);
        ready.state = 1;
        // A supply point keeps its kind in the home radius, not in a field of its own. That is
        // also why the last check of this test compares home_radius with 6, the number of kinds.
        ready.home_radius = c.kind;
        const Item& point = h.lay(ready);
        turn_undead(h.m(), 4);  // an undead standing on it first takes nothing
        h.at(4, kAmmo);
        // State 1 is ready and 0 used up. The undead is given several ticks alone on the point, so
        // it is not merely a matter of who comes first.
        h.run(0.1);
        EXPECT_EQ(point.state, 1);
        h.at(1, kAmmo);
        h.run(0.02);
        EXPECT_EQ(point.state, 0);
        EXPECT_EQ(h.p(1).health, c.health_1);
        EXPECT_EQ(h.p(2).health, c.health_2);
        EXPECT_EQ(h.p(1).boost, c.boost);
        if (c.boost_for > 0) { EXPECT_NEAR(h.p(1).boost_until, h.now() + c.boost_for, 0.05); }
        const auto used = h.events(2, 17);
        ASSERT_EQ(used.size(), 1u);
        EXPECT_EQ(used[0].soldier, 1u);
        EXPECT_EQ(used[0].b, c.kind);
        // Back 30 s later with a kind drawn anew.
        h.at(1, {0, 0, 1500});
        h.run(29.9);
        EXPECT_EQ(point.state, 0);
        h.run(0.15);
        EXPECT_EQ(point.state, 1);
        EXPECT_LT(point.home_radius, 6);
    }
}

TEST_F(ModeRulesTest, Horror2HostStillStandingRisesAtTheNextRoundsStart) {
    Play p(lkv::ModeHorror2);
    p.add(1, 1, 0);
    p.add(2, 1, 1);
    Match& m = p.go();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        uint32_t host = 0;
        // Role 3 is the host, picked when the round starts; which of the two players it is may
        // differ from round to round.
        for (const auto& [id, q] : m.players) {
            if (q.role == 3) host = id;
        }
        ASSERT_NE(host, 0u);
        p.run(10.1);  // the choice window closes; every host is up
        for (const auto& [id, q] : m.players) EXPECT_TRUE(q.alive);
        EXPECT_EQ(m.players.at(host).picking_kind, 0);
        // The round is ended by hand with the host alive, the situation this test is about: he has
        // not died and so has no respawn pending to bring him up in his new body.
        m.finish_round(1, 1, p.now());
        // The pause between rounds is 5 s; the extra ticks reach into the new round, but not to
        // the end of its choice window.
        p.run(5.05);
        ASSERT_EQ(m.state(), Match::Playing);
        for (const auto& [id, q] : m.players) {
            if (q.role != 3) continue;
            // Nobody plays on as a host with a human's body where the last round left him.
            EXPECT_TRUE(q.alive);
            // He must have risen exactly at the round's start, with his kind's full health, no
            // weapon in the first slot and no return still pending, or he would be spawned a
            // second time.
            EXPECT_EQ(q.spawned_at, m.round_started);
            EXPECT_EQ(q.health, lkv::undead_kind(3).max_health);
            EXPECT_EQ(q.loadout[0], lkv::Loadout::kEmpty);
            EXPECT_LT(q.respawn_at, 0);
        }
    }
}

// Pirate Mode with red 1 and 2, blue 11 and 12 and the three strongholds of the arena's docks.
const eng::Vec3 kRedDock{-600, 0, -1800}, kHarbor{0, 0, 1600}, kBlueDock{600, 0, 1800};

struct PiratePlay : Play {
    // No target: the points never end the match here.
    PiratePlay() : Play(lkv::ModePirate, arena_server_map(), 3, 0) {
        // Nobody stands near a stronghold at first, so progress and scores change only through
        // what the script does.
        add(1, 0, 0);
        add(2, 0, 1);
        add(11, 1, 0);
        add(12, 1, 1);
        go();
        clear_round_items();
        put(Item::Stronghold, kRedDock, 150, 2, 0);
        put(Item::Stronghold, kHarbor, 150, 2, 1);
        put(Item::Stronghold, kBlueDock, 150, 2, 2);
        for (uint32_t id : {1u, 2u, 11u, 12u}) at(id, {float(id) * 100 - 600, 0, 0});
    }
    // Works by position in the list: the three strongholds are laid into an empty list and so are
    // items 0 to 2. Anything a test adds has to come after them.
    const Item& hold(int i) { return m().items[size_t(i)]; }
    // The stronghold fully the team's.
    void held_by(int i, uint8_t team) {
        // Written straight into the item, so no taking is announced and nobody earns plunder for
        // it.
        Item& s = m().items[size_t(i)];
        s.owner = team;
        s.progress = 1;
    }
};

TEST_F(ModeRulesTest, PirateStrongholds) {
    struct Case {
        const char* what;
        std::function<void(PiratePlay&)> script;
        float progress;
        uint8_t owner;
        uint16_t plunder_1;
    };
    const Case cases[] = {
        {"red alone takes a neutral one in 8 s",
         [](PiratePlay& p) {
             // An eighth is gained each second: 4 s give 0.5 with red as the capturer, and 8.05 s
             // fill it. Red 1 gets 3 plunder for the taking.
             p.at(1, kHarbor);
             p.run(4);
             EXPECT_NEAR(p.hold(1).progress, 0.5f, 0.01f);
             EXPECT_EQ(p.hold(1).capturer, 0);
             p.run(4.05);
         },
         1, 0, 3},
        {"contested by both it holds still",
         [](PiratePlay& p) {
             p.at(1, kHarbor);
             p.run(4);
             p.at(11, kHarbor);
             p.run(8);
         },
         0.5f, 2, 0},
        {"a neutral one left alone decays over 24 s",
         [](PiratePlay& p) {
             // Decay is three times slower than taking, 1/24 a second: 6 s take 0.5 down to 0.25,
             // and 6.1 s more bring it to 0, where it stops.
             p.at(1, kHarbor);
             p.run(4);
             p.at(1, {0, 0, 0});
             p.run(6);
             EXPECT_NEAR(p.hold(1).progress, 0.25f, 0.01f);
             p.run(6.1);
         },
         0, 2, 0},
        {"blue turns red's stronghold neutral in 8 s, then its own in 8 more",
         [](PiratePlay& p) {
             // A held stronghold has to be emptied before it can be filled: 8 s bring red's full
             // one to 0 and owner 2, and blue's own 8 s begin only then.
             p.held_by(1, 0);
             p.at(11, kHarbor);
             p.run(8.05);
             EXPECT_EQ(p.hold(1).owner, 2);
             p.run(8.05);
         },
         1, 1, 0},
        {"the owners standing on it fill it again",
         [](PiratePlay& p) {
             // Blue brings it down to 0.5 in 4 s. Red then needs only 0.05 s for a full one, so
             // the owners do not fill it at the taking rate, which would give about 0.51. It never
             // changed hands, so there is no plunder.
             p.held_by(1, 0);
             p.at(11, kHarbor);
             p.run(4);
             p.at(11, {0, 0, 0});
             p.at(1, kHarbor);
             p.run(0.05);
         },
         1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PiratePlay p;
        c.script(p);
        EXPECT_NEAR(p.hold(1).progress, c.progress, 0.01f);
        EXPECT_EQ(p.hold(1).owner, c.owner);
        EXPECT_EQ(p.p(1).plunder, c.plunder_1);
        EXPECT_EQ(p.p(1).mode_score, c.plunder_1);
        if (c.plunder_1 > 0) {
            const auto taken = p.events(11, 15);
            ASSERT_EQ(taken.size(), 1u);
            // The taking belongs to the side and not to one player: soldier 0, `a` the team and
            // `b` the stronghold's index.
            EXPECT_EQ(taken[0].soldier, 0u);
            EXPECT_EQ(taken[0].a, 0);
            EXPECT_EQ(taken[0].b, 1);
        }
    }
}

TEST_F(ModeRulesTest, PirateStrongholdsScoreEveryThreeSeconds) {
    PiratePlay p;
    for (int i = 0; i < 2; ++i) p.held_by(i, 0);
    p.held_by(2, 1);
    p.run(0.5);
    // The difference is measured and not the total, as the half second before may already have
    // scored.
    const uint16_t red = p.m().red_score, blue = p.m().blue_score;
    p.run(60);
    // 60 s hold 20 scoring beats of 3 s with one point per stronghold each: 2 x 20 for red, 1 x 20
    // for blue.
    EXPECT_EQ(p.m().red_score - red, 40);  // two strongholds: 40 points a minute
    EXPECT_EQ(p.m().blue_score - blue, 20);
    p.held_by(2, 0);
    // With all three red's, one beat adds 3 to 65534. The sum of 65537 must stop at 65535 instead
    // of wrapping round to a small score.
    team_scores(p.m(), 65534, p.m().blue_score);
    p.run(3);
    EXPECT_EQ(p.m().red_score, 65535);
}

TEST_F(ModeRulesTest, PirateTreasure) {
    struct Case {
        const char* what;
        std::function<void(PiratePlay&)> script;
        // Red's score is set just before the script; 65530 + 10 would pass the top of 16 bits and
        // must stop at 65535.
        uint16_t red_before;
        uint16_t red_after;  // a treasure opened by red 1
        bool opened;
    };
    const Case cases[] = {
        {"3 s of the key open it", [](PiratePlay& p) { p.at(1, kNpc, true); p.run(3.05); }, 100, 110, true},
        {"its ten points stop at the top", [](PiratePlay& p) { p.at(1, kNpc, true); p.run(3.05); }, 65530, 65535,
         true},
        {"let go at 2.5 s: nothing",
         [](PiratePlay& p) {
             p.at(1, kNpc, true);
             p.run(2.5);
             p.at(1, kNpc, false);
             p.run(1);
         },
         100, 100, false},
        {"the key held on the way gains nothing",
         [](PiratePlay& p) {
             p.at(1, {0, 0, 0}, true);
             p.run(4);
             p.at(1, kNpc, true);
             p.run(2.9);
         },
         100, 100, false},
        {"a dead player opens nothing",
         [](PiratePlay& p) {
             // The message says he holds the key beside the treasure, but the server has him dead.
             lie_dead(p.m(), 1);
             p.at(1, kNpc, true);
             p.run(4);
         },
         100, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PiratePlay p;
        // Laid at the origin with state 0, not there yet. When its timer is reached it moves to an
        // NPC point of the map and becomes state 1.
        Item treasure = Play::object(Item::Treasure, {}, 150);
        treasure.timer = p.m().treasure_at;
        const Item& t = p.lay(treasure);
        // Stops 0.1 s before the treasure is due; the next 0.15 s passes that moment.
        p.run(p.m().treasure_at - p.now() - 0.1);
        EXPECT_EQ(t.state, 0);
        p.run(0.15);
        ASSERT_EQ(t.state, 1);
        EXPECT_EQ(t.position, kNpc);
        ASSERT_EQ(p.events(11, 16).size(), 1u);
        // Set only now, after the wait. No stronghold is held in this test, so what red gains from
        // here on comes from the treasure alone.
        team_scores(p.m(), c.red_before, p.m().blue_score);
        const uint16_t blue = p.m().blue_score;
        c.script(p);
        EXPECT_EQ(p.m().red_score, c.red_after);
        EXPECT_EQ(p.m().blue_score, blue);
        EXPECT_EQ(p.p(1).plunder, c.opened ? 5 : 0);
        if (!c.opened) {
            EXPECT_NE(t.state, 0);  // still waiting, or still being opened
            EXPECT_LT(t.progress, 1);
            continue;
        }
        EXPECT_EQ(t.state, 0);
        // The first event of kind 16 announced the treasure and the second its opening, told apart
        // by a `b` of 1.
        const auto opened = p.events(11, 16);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1].soldier, 1u);
        EXPECT_EQ(opened[1].b, 1);
        EXPECT_EQ(p.p(1).missions, 1);
        // It is due again 60 s after the opening, which lies up to 0.05 s before now().
        EXPECT_NEAR(t.timer, p.now() + 60, 0.1);
    }
}

TEST_F(ModeRulesTest, SlayerPickups) {
    Play p(lkv::ModeTeamSlayer);
    p.add(1, 0);
    p.add(11, 1);
    p.go();
    p.clear_round_items();
    p.at(1, {0, 0, 1500});
    p.at(11, {100, 0, 1500});
    const eng::Vec3 a{500, 0, 500}, b{-500, 0, 500};
    for (const eng::Vec3& where : {a, b}) {
        Item pickup = Play::object(Item::Pickup, where, 100);
        // The timer is the end of the pickup's life, 20 s from now, not the time it appears: it
        // can be taken right away.
        pickup.timer = p.now() + 20;
        p.lay(pickup);
    }
    p.run(1);
    // 60 is within the pickup's radius of 100, and the other one lies 1000 away.
    p.at(11, a + eng::Vec3{60, 0, 0});
    p.run(0.02);
    const auto taken = p.events(1, 21);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].soldier, 11u);
    EXPECT_EQ(taken[0].a, 1);
    // A taken pickup leaves the list altogether, so the other one moves to the front. References
    // from lay() are not kept here for that reason.
    ASSERT_EQ(p.m().items.size(), 1u);
    EXPECT_EQ(p.m().items[0].position, b);
    // 1 + 0.02 + 18.9 s is still under 20 s; 0.15 s more passes it. The pickup then vanishes
    // without an event, so the count of taken ones stays at 1.
    p.run(18.9);
    EXPECT_EQ(p.m().items.size(), 1u);
    p.run(0.15);
    EXPECT_TRUE(p.m().items.empty());
    EXPECT_EQ(p.events(1, 21).size(), 1u);
}

TEST_F(ModeRulesTest, EffectsRunOutAndModeEventsCountMissions) {
    Play p(lkv::ModeTeamSlayer);
    p.add(1, 0);
    p.add(11, 1);
    Match& m = p.go();
    const Match::Player& a = m.players.at(1);
    hasten(m, 1, p.now() + 1);
    enrage(m, 1, p.now() + 2);
    protection_over(m, 1);
    // The shorter effect ends and its time is cleared to 0, while the one with a second left must
    // stay.
    p.run(1.01);
    EXPECT_EQ(a.speed_until, 0);
    EXPECT_GT(a.rage_until, 0);
    p.run(1);
    EXPECT_EQ(a.rage_until, 0);
    // Only the kinds that are feats count a mission, and only for a soldier of this match.
    for (uint8_t kind : {0, 1, 2, 3, 5, 8, 9, 14, 15, 16, 18, 21}) {
        proto::ModeEvent e;
        e.kind = kind;
        e.soldier = 1;
        m.send_mode_event(e);
    }
    proto::ModeEvent stranger;
    stranger.kind = 1;
    // Nobody here has id 77: the event still goes out, but no mission may be credited for it.
    stranger.soldier = 77;
    m.send_mode_event(stranger);
    EXPECT_EQ(a.missions, 8);
    EXPECT_TRUE(m.mode_dirty);
}

TEST_F(ModeRulesTest, AMapArrivingLateKeepsRolesAndPendingRespawns) {
    MatchRig rig(lkv::ModeCaptureCaptain, 5, 3, false);
    rig.make();
    rig.add(1, 0, 0);
    rig.add(2, 0, 1);
    rig.add(11, 1, 0);
    rig.begin();
    rig.tick(0.01);
    Match& m = *rig.match();
    ASSERT_EQ(m.state(), Match::Playing);
    // The round runs without its map: roles are dealt and the clock goes, only the items are
    // waiting.
    ASSERT_FALSE(m.items_built);
    // Either red player may be the captain, so it is looked up instead of assumed.
    const uint8_t captain = m.players.at(1).role == 1 ? 1 : 2;
    const Match::Player& dead = m.players.at(11);
    lie_dead(m, 11);
    due_back(m, 11, rig.now + 2);
    // The next ticks find the map and build the items in the middle of the round. That must not
    // run the whole round start again, which would deal the roles anew and lose the pending
    // return.
    rig.h.maps().insert("arena", arena_server_map());
    rig.run(0.05);
    EXPECT_TRUE(m.items_built);
    EXPECT_EQ(m.players.at(captain).role, 1);
    EXPECT_EQ(m.players.at(captain).max_health, 1000);
    EXPECT_EQ(m.captain_turn[0], 1);  // the rotation moves one seat a round, not two
    // With the 0.05 s before, this passes the 2 s the dead player was to wait, so his return was
    // neither dropped nor put off.
    rig.run(2);
    EXPECT_TRUE(dead.alive);
}

// Unlike the other tests, nothing is cleared: the items are those the match built from the arena.
// This ties the places and indices used above to the map's real ones.
TEST_F(ModeRulesTest, TheRoundsOwnItemsPlay) {
    struct Case {
        const char* what;
        uint8_t mode;
        ArenaKind map;
        std::function<void(Play&)> script;
        int winner;  // -1: the round runs on
        std::function<void(Play&)> check;
    };
    const Case cases[] = {
        {"a bomb planted at the built site B", lkv::ModeTeamBattle, ArenaKind::bomb,
         [](Play& p) {
             p.at(1, kSiteB, true);
             p.run(5.05);
         },
         -1, [](Play& p) { ASSERT_NE(p.first(Item::Bomb), nullptr); EXPECT_EQ(p.first(Item::Bomb)->index, 1); }},
        {"the built crate carried to the red goal", lkv::ModeTeamBattle, ArenaKind::objectives,
         [](Play& p) {
             // The crate's place is read from the item; the goal's is the constant.
             p.at(1, p.first(Item::Carried)->position);
             p.run(0.02);
             p.at(1, kRedZone);
             p.run(0.02);
         },
         0, [](Play&) {}},
        {"both built occupy points held 10 s", lkv::ModeOccupy, ArenaKind::objectives,
         [](Play& p) {
             p.at(1, kBlueZone);
             p.at(2, kRedZone);
             p.run(10.1);
         },
         0, [](Play&) {}},
        {"the red dock taken in 8 s", lkv::ModePirate, ArenaKind::objectives,
         [](Play& p) {
             p.at(1, kRedDock);
             p.run(8.1);
         },
         -1, [](Play& p) { EXPECT_EQ(p.first(Item::Stronghold)->owner, 0); }},
        {"a built supply point used", lkv::ModeHorror2, ArenaKind::objectives,
         [](Play& p) {
             // The mode picks its host itself, so the script looks for the first player who is
             // still human, since an undead would take nothing from the point.
             for (uint32_t id : {1u, 2u, 11u, 12u}) {
                 if (p.p(id).role == 0) {
                     p.at(id, kAmmo);
                     break;
                 }
             }
             p.run(0.05);
         },
         -1, [](Play& p) { EXPECT_EQ(p.events(12, 17).size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pirate Mode gets no target, so that points scored by the strongholds cannot end the
        // match during the script.
        Play p(c.mode, arena_server_map(c.map), 3, c.mode == lkv::ModePirate ? 0 : 5);
        p.add(1, 0, 0);
        p.add(2, 0, 1);
        p.add(11, 1, 0);
        p.add(12, 1, 1);
        p.go();
        ASSERT_TRUE(p.m().items_built);
        for (uint32_t id : {1u, 2u, 11u, 12u}) p.at(id, {float(id) * 100 - 600, 0, 0});
        c.script(p);
        c.check(p);
        const auto ends = p.round_ends(12);
        if (c.winner < 0) {
            EXPECT_TRUE(ends.empty());
        } else {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].winner, c.winner);
            EXPECT_EQ(ends[0].reason, 2);
        }
    }
}

TEST_F(ModeRulesTest, ModeStateGoesOutEverySecondAndAtMostTenTimesASecondWhenChanged) {
    Play p(lkv::ModeTeamSlayer);
    p.add(1, 0);
    p.add(11, 1);
    Match& m = p.go();
    p.at(1, {0, 0, 1500});
    p.at(11, {100, 0, 1500});
    p.run(5);  // the spawn protection has run out
    auto count = [&] { return p.rig.count(1, proto::Msg::ModeState); };
    // Only differences are compared, as messages have been going out since the start.
    size_t before = count();
    p.run(5);
    // At one message a second, 5 s hold four or five, depending on where the window falls between
    // two of them.
    EXPECT_GE(count() - before, 4u);
    EXPECT_LE(count() - before, 5u);
    before = count();
    proto::ModeEvent dropped;  // the mode's state changes every tick
    dropped.kind = 6;
    // 120 ticks are one second, and each event marks the state as changed. Ten messages, give or
    // take one at the edges, show the limit holding instead of one message per tick.
    for (int i = 0; i < 120; ++i) {
        m.send_mode_event(dropped);
        p.rig.tick(1.0 / 120);
    }
    EXPECT_GE(count() - before, 9u);
    EXPECT_LE(count() - before, 11u);
}

}  // namespace
