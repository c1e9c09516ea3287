// Undead powers (cooldowns, targets, blasts, pulls), horror items and the undead kind choice, as
// clients ask for them, on the synthetic arena.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Game/Rules/horror.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/horror_weapons.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
namespace proto = lkv::proto;

// Holds nothing; it gives the tests their suite name, and each test builds its own match.
class UndeadTest : public ::testing::Test {};

// Undead kinds of the catalog and the powers in their slots.
constexpr uint8_t kZombie = 1, kBoss = 3, kDriller = 4, kHeavy = 5, kHunter = 6;

// A playing horror match on the arena; undead on red, humans on blue, all spawned long ago.
struct Horde {
    // Must stay declared before m: members are initialised in this order, and m refers to the
    // match that rig.make() returns.
    MatchRig rig;
    Match& m;
    double now = 100;

    // Mode 6 is Horror and 10 is Horror Mode 2, the one in which a kind can be picked. Without a
    // map the code under test skips its wall and floor probes.
    explicit Horde(uint8_t mode = 6, bool with_map = true) : rig(mode, 5, 3, with_map), m(rig.make()) {
        m.begin(now);
        enter(m, Match::Playing, now);
        // A fixed seed, so that whatever draws on the thread's random numbers repeats from run to
        // run.
        seed_thread_random(5);
    }

    // The records as they enter, for the test to shape before `put`.
    Match::Player human(uint32_t id, eng::Vec3 pos) const {
        Match::Player p = MatchRig::record(id, 1);
        p.alive = true;
        p.health = 100;
        p.pos = pos;
        p.spawned_at = now - 100;
        return p;
    }
    // Starts from the human record and overrides team, role, kind and health. The 1000 health
    // leaves room to see whether a blast touched him.
    Match::Player undead(uint32_t id, uint8_t kind, eng::Vec3 pos) const {
        Match::Player p = human(id, pos);
        p.team = 0;
        p.role = 3;
        p.undead_kind = kind;
        p.health = p.max_health = 1000;
        return p;
    }
    // The reference is to the live record in the match, so a test can keep it and read the state
    // after later requests.
    const Match::Player& put(Match::Player p) { return rig.put(std::move(p)); }
    // The power in the slot ready again, ahead of a cooldown no test waits out.
    void power_ready(uint32_t id, size_t slot) { m.players.at(id).power_ready_at[slot] = 0; }

    // Goes through dispatch as an encoded message, so the checks made on the way to
    // use_undead_power are tested along with its own.
    void use(uint32_t id, uint8_t power, eng::Vec3 aim = {}) {
        proto::UseSkill u;
        u.power = power;
        u.aim = aim;
        m.dispatch(id, proto::encode(u), now);
    }
    // The power events one observer has seen.
    std::vector<proto::ModeEvent> pulls(uint32_t observer) const {
        // Kind 19 is what use_undead_power puts on its event. The list covers everything the
        // observer has received so far, so counts add up over a test.
        std::vector<proto::ModeEvent> out;
        for (const auto& e : rig.decoded<proto::ModeEvent>(observer)) {
            if (e.kind == 19) out.push_back(e);
        }
        return out;
    }
    std::vector<proto::Damage> damage_to(uint32_t observer, uint32_t victim) const {
        std::vector<proto::Damage> out;
        for (const auto& d : rig.decoded<proto::Damage>(observer)) {
            if (d.victim == victim) out.push_back(d);
        }
        return out;
    }
};

// An open lane of the arena along +z at x = 1500: nothing stands between z = -1000 and 700.
constexpr float kLaneX = 1500;

// Uses each power, asks again just before the cooldown ends and once more exactly at its end. The
// event count tells the answers apart, since a refusal sends nothing.
TEST_F(UndeadTest, EachPowerKeepsItsOwnCooldown) {
    struct Case {
        const char* name;
        uint8_t kind, power;
        double cooldown;
        // A pointer to the member, so that one loop can read a different timer for each row; null
        // skips the duration checks.
        double Match::Player::*timer;  // set to use + duration, when the power has one
        double duration;
    };
    const Case cases[] = {
        {"Super Speed", kZombie, 1, 20, &Match::Player::speed_until, 6},
        {"Super Jump", kHunter, 2, 15, &Match::Player::jump_until, 8},
        {"Black Fog", kDriller, 3, 25, nullptr, 0},
        {"Search", kBoss, 4, 30, &Match::Player::search_until, 6},
        {"Crush", kHeavy, 6, 12, nullptr, 0},
        {"Drilling without a target", kDriller, 7, 10, nullptr, 0},
        {"Throw", kHeavy, 8, 10, nullptr, 0},
        {"Snatch", kHunter, 9, 15, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Horde h;
        // Moved back from the 100 the match was set up with, so that the expected times below read
        // as 10 plus a duration.
        h.now = 10;
        Match::Player user = h.undead(1, c.kind, {kLaneX, 0, -600});
        user.level = 3;
        const Match::Player& z = h.put(std::move(user));
        // Far enough that no blast reaches him; straight ahead for the pull.
        Match::Player prey = h.human(2, {kLaneX, 0, 600});
        // A throw down the lane bursts on this soldier, so he needs enough health to be alive for
        // the second use.
        prey.health = 1000000;
        h.put(std::move(prey));
        const eng::Vec3 ahead{0, 0, 1};

        h.use(1, c.power, ahead);
        ASSERT_EQ(h.pulls(1).size(), 1u);
        EXPECT_EQ(h.pulls(1)[0].soldier, 1u);
        EXPECT_EQ(h.pulls(1)[0].a, 0);
        EXPECT_EQ(h.pulls(1)[0].b, c.power);
        if (c.timer) {
            EXPECT_DOUBLE_EQ(z.*c.timer, 10 + c.duration);
        }

        // Snatch has pulled him to 150 cm in front of the undead, so he is put back for the next
        // use.
        stand(h.m, 2, {kLaneX, 0, 600}, h.now);
        // The refusal is now < power_ready_at, so a hundredth of a second early fails while the
        // exact moment passes.
        h.now = 10 + c.cooldown - 0.01;
        h.use(1, c.power, ahead);
        EXPECT_EQ(h.pulls(1).size(), 1u) << "still cooling down";
        h.now = 10 + c.cooldown;
        h.use(1, c.power, ahead);
        EXPECT_EQ(h.pulls(1).size(), 2u) << "ready again";
        if (c.timer) {
            // The second use counts the duration from its own time instead of adding to the old
            // end.
            EXPECT_DOUBLE_EQ(z.*c.timer, h.now + c.duration);
        }
    }
}

// Each row breaks one condition of a request that would otherwise pass, so that no other check can
// hide the one being tested.
TEST_F(UndeadTest, PowersAreRefusedToTheWrongSoldierOrState) {
    struct Case {
        const char* name;
        void (*setup)(Horde&, Match::Player&);  // the match, and the undead's record before he enters
        uint8_t kind, power;
    };
    // The number 10 and the Boss's Black Fog fail the slot search, and 0 is refused before it. The
    // row between rounds is turned down before use_undead_power, which does not look at the phase
    // itself.
    const Case cases[] = {
        {"a Boss asking for Black Fog", [](Horde&, Match::Player&) {}, kBoss, 3},
        {"power 0", [](Horde&, Match::Player&) {}, kZombie, 0},
        {"a power number beyond the catalog", [](Horde&, Match::Player&) {}, kZombie, 10},
        {"a human", [](Horde&, Match::Player& p) { p.role = 0; }, kZombie, 1},
        {"an escaped soldier", [](Horde&, Match::Player& p) { p.role = 4; }, kZombie, 1},
        {"a dead undead", [](Horde&, Match::Player& p) { p.alive = false; }, kZombie, 1},
        {"between rounds", [](Horde& h, Match::Player&) { enter(h.m, Match::BetweenRounds, h.now); }, kZombie, 1},
        {"still cooling down", [](Horde& h, Match::Player& p) { p.power_ready_at[0] = h.now + 0.001; }, kZombie, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Horde h;
        Match::Player user = h.undead(1, c.kind, {kLaneX, 0, -600});
        // Runs before put, so the changed record is what the match receives.
        c.setup(h, user);
        const Match::Player& z = h.put(std::move(user));
        // A copy, not a reference; otherwise the comparison at the end would be of the array with
        // itself.
        const auto ready = z.power_ready_at;
        h.use(1, c.power);
        EXPECT_TRUE(h.pulls(1).empty());
        // A missing event is not enough: a refused request must leave the effect timer and the
        // cooldowns untouched as well.
        EXPECT_EQ(z.speed_until, 0);
        EXPECT_EQ(z.power_ready_at, ready);
    }
}

// Runs twice because the bomber dies by a separate apply_damage that is not marked as a blast.
// With no_team_blast set, the blast alone could leave him standing.
TEST_F(UndeadTest, SelfBombBlastsOnceAndAlwaysKillsTheBomber) {
    for (bool protected_from_own_blasts : {false, true}) {
        SCOPED_TRACE(protected_from_own_blasts ? "protected from his own side's blasts" : "unprotected");
        Horde h;
        Match::Player bomber = h.undead(1, kZombie, {kLaneX, 0, 0});
        bomber.no_team_blast = protected_from_own_blasts;
        const Match::Player& z = h.put(std::move(bomber));
        const Match::Player& near = h.put(h.human(2, {kLaneX, 0, 300}));
        const Match::Player& far = h.put(h.human(3, {kLaneX, 0, 700}));
        const Match::Player& friend_ = h.put(h.undead(4, kZombie, {kLaneX + 100, 0, 0}));

        h.use(1, 5);
        EXPECT_FALSE(z.alive);
        EXPECT_TRUE(z.self_bomb_used);
        // Slot 4 holds the Zombie's Self Bomb. It is set to now + 1e9, and the looser bound here
        // leaves the exact figure open.
        EXPECT_GE(z.power_ready_at[4], h.now + 1e8);
        EXPECT_LT(near.health, 100);
        EXPECT_EQ(far.health, 100);  // 700 cm from a 600 cm blast
        EXPECT_EQ(friend_.health, 1000);
        ASSERT_EQ(h.pulls(2).size(), 1u);  // one event, before the blast
        EXPECT_EQ(h.pulls(2)[0].b, 5);
        // The bomber's kill is read from the back of the list, since a victim of the blast may
        // have been reported before him.
        const auto kills = h.rig.decoded<proto::Kill>(2);
        ASSERT_FALSE(kills.empty());
        EXPECT_EQ(kills.back().killer, 1u);
        EXPECT_EQ(kills.back().victim, 1u);
        EXPECT_TRUE(kills.back().flags & KillSuicide);

        // Brought back within the round, he still cannot bomb again.
        h.m.respawn_due(*h.m.find_player(1), h.now);
        h.power_ready(1, 4);
        // With the slot cleared and the clock far ahead, self_bomb_used is the one thing left that
        // can refuse him.
        h.now += 1000;
        h.use(1, 5);
        EXPECT_TRUE(z.alive);
        EXPECT_EQ(h.pulls(2).size(), 1u);
    }
}

// Fills every timer it can, either in the record or by using powers, so that a field forgotten by
// reset_round shows up as a value other than zero.
TEST_F(UndeadTest, TheRoundResetGivesEveryPowerAndEffectBack) {
    Horde h;
    // Boosted, sucking blood and cleansed, each for ten seconds more.
    Match::Player undead = h.undead(1, kZombie, {kLaneX, 0, 0});
    undead.boost = 1.3f;
    undead.boost_until = undead.lifesteal_until = undead.cleanse_until = h.now + 10;
    const Match::Player& z = h.put(std::move(undead));
    // He is the observer whose events are counted, and at 1800 cm he stands well outside the
    // bomb's 600 cm.
    h.put(h.human(2, {kLaneX, 0, 1800}));
    // Super Speed, Search and Self Bomb in that order: the bomb kills its user, so it has to come
    // last.
    h.use(1, 1);
    h.use(1, 4);
    h.use(1, 5);
    ASSERT_FALSE(z.alive);

    h.now += 1;
    h.m.reset_round(h.now);
    // A value-initialised array, so all five slots must be back at zero.
    EXPECT_EQ(z.power_ready_at, (std::array<double, 5>{}));
    EXPECT_FALSE(z.self_bomb_used);
    for (double until : {z.speed_until, z.jump_until, z.search_until, z.boost_until, z.lifesteal_until,
                         z.cleanse_until}) {
        EXPECT_EQ(until, 0);
    }
    EXPECT_FLOAT_EQ(z.boost, 1.0f);

    // Undead again in the new round: back on his feet, bitten, risen where he fell. The bomb is
    // his once more.
    h.m.respawn_due(*h.m.find_player(1), h.now);
    h.put(h.undead(3, kZombie, {kLaneX + 100, 0, 0}));
    h.m.on_death(*h.m.find_player(3), *h.m.find_player(1), default_melee_weapon(), KillKnife, h.now);
    h.m.respawn_due(*h.m.find_player(1), h.now);
    h.use(1, 5);
    EXPECT_FALSE(z.alive);
    // Three events from the first round and one from the new bomb; the observer's list is not
    // cleared by the reset.
    EXPECT_EQ(h.pulls(2).size(), 4u);
}

// Calls find_power_target directly, so range and cone can be chosen per row without going through
// a power and its cooldown.
TEST_F(UndeadTest, PowerTargetsAreTheNearestVisibleEnemyInTheCone) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, eng::Vec3>> others;  // team, position; ids from 2
        float range, cone;
        uint32_t expected;
    };
    const float x = kLaneX, z0 = -600;
    // Turns an angle from +z and a distance along the floor into a position. For 22 degrees at 400
    // cm the eye sees about 24.3 degrees, just inside the 25 degree cone; 28 degrees becomes
    // nearly 30 and falls outside.
    const auto off_axis = [&](float degrees, float distance) {
        // The angle seen from the eye is a little wider: the aim point sits 74 cm below it.
        const float r = degrees * 3.14159265f / 180;
        return eng::Vec3{x + distance * std::sin(r), 0, z0 + distance * std::cos(r)};
    };
    // The soldier behind the block is 1000 cm away and straight ahead, so only the wall can rule
    // him out. The one closer than a centimetre stands at height 74, which puts his aim point
    // exactly on the eye at 164. The last two are both about 515 cm away, and the later one wins
    // because an equal distance is accepted.
    const Case cases[] = {
        {"straight ahead", {{1, {x, 0, z0 + 500}}}, 600, 25, 2},
        {"beyond the range", {{1, {x, 0, z0 + 700}}}, 600, 25, 0},
        {"a team mate", {{0, {x, 0, z0 + 500}}}, 600, 25, 0},
        {"the nearer of two", {{1, {x, 0, z0 + 550}}, {1, {x, 0, z0 + 300}}}, 600, 25, 3},
        {"inside the cone", {{1, off_axis(22, 400)}}, 600, 25, 2},
        {"outside the cone", {{1, off_axis(28, 400)}}, 600, 25, 0},
        {"behind the central block", {{1, {0, 0, 400}}}, 1500, 20, 0},
        {"closer than a centimetre", {{1, {x, 164 - 90, z0}}}, 600, 25, 0},
        {"two as near: the later in id order", {{1, {x - 100, 0, z0 + 500}}, {1, {x + 100, 0, z0 + 500}}}, 600, 25, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Horde h;
        // The row is recognised by the word in its name, so renaming it would leave the undead in
        // the open lane instead of in front of the block.
        const bool block = std::string(c.name).find("block") != std::string::npos;
        const Match::Player& z = h.put(h.undead(1, kDriller, block ? eng::Vec3{0, 0, -600} : eng::Vec3{x, 0, z0}));
        // Ids follow the order of the row's list, and the expected ids rely on that.
        uint32_t id = 2;
        for (const auto& [team, pos] : c.others) {
            Match::Player q = h.human(id++, pos);
            q.team = team;
            h.put(std::move(q));
        }
        // The same eye point use_undead_power starts from.
        const eng::Vec3 eye = z.pos + eng::Vec3{0, h.m.move.stand_eye, 0};
        const Match::Player* found = h.m.find_power_target(z, eye, {0, 0, 1}, c.range, c.cone);
        // Zero stands for nobody found, as ids here start at 1.
        EXPECT_EQ(found ? found->id : 0u, c.expected);
    }
}

// Unlike Snatch, Drilling pays its cooldown even when it meets nobody; both outcomes are checked
// here, one after the other.
TEST_F(UndeadTest, DrillingHitsItsTargetOrStillCoolsDown) {
    Horde h;
    Match::Player driller = h.undead(1, kDriller, {kLaneX, 0, -600});
    driller.level = 2;
    h.put(std::move(driller));
    // 500 cm along the lane puts his aim point about 505 cm from the eye and 8 degrees below its
    // line, well within 600 cm and 25 degrees.
    const Match::Player& prey = h.put(h.human(2, {kLaneX, 0, -100}));
    h.use(1, 7, {0, 0, 1});
    ASSERT_EQ(h.damage_to(1, 2).size(), 1u);
    EXPECT_EQ(h.damage_to(1, 2)[0].damage, 80);  // a blast: no claw damage, no defence of force 0
    EXPECT_EQ(prey.health, 20);
    ASSERT_EQ(h.pulls(1).size(), 1u);
    EXPECT_EQ(h.pulls(1)[0].value, 2u);
    EXPECT_EQ(h.pulls(1)[0].position, prey.pos);

    // Turned away: nobody within 600 cm and 25 degrees, yet the cooldown starts and the event
    // goes out at the driller's own feet.
    h.now += 10;
    h.use(1, 7, {0, 0, -1});
    EXPECT_EQ(h.damage_to(1, 2).size(), 1u);
    ASSERT_EQ(h.pulls(1).size(), 2u);
    EXPECT_EQ(h.pulls(1)[1].value, 0u);
    EXPECT_EQ(h.pulls(1)[1].position, (eng::Vec3{kLaneX, 0, -600}));
    // Slot 0 of the Driller holds Drilling, and the miss has set it again from the new time.
    EXPECT_DOUBLE_EQ(h.m.players.at(1).power_ready_at[0], h.now + 10);
}

// The three rows are the three ways a throw can end: at its full reach, at a wall, or on a soldier
// before either of them. The event's position tells where it burst.
TEST_F(UndeadTest, ThrowBurstsAtTheWallOrTheFirstSoldierOnTheWay) {
    struct Case {
        const char* name;
        eng::Vec3 aim;
        bool prey;
        eng::Vec3 end;
        int bystander_damage;  // to a soldier in plain view 100 cm beside the lane, 200 cm before the south wall
    };
    const float eye = 164;
    const Case cases[] = {
        // The north wall is 2600 cm away: the throw stops at 2500.
        {"open lane", {0, 0, 1}, false, {kLaneX, eye, -600 + 2500}, 0},
        // A centimetre off the wall, so the blast's wall test does not meet the wall it burst on:
        // 235 cm from the bystander's body centre, 70 x (1 - 235 / 300) in full, not halved to 8.
        {"the south wall", {0, 0, -1}, false, {kLaneX, eye, -1999}, 15},
        // The eye's line meets the prey's head box on its near face, 10 cm before his feet.
        {"a soldier on the way", {0, 0, 1}, true, {kLaneX, eye, 190}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Horde h;
        h.put(h.undead(1, kHeavy, {kLaneX, 0, -600}));
        if (c.prey) h.put(h.human(2, {kLaneX, 0, 200}));
        // He stays in the match for every row. Only the burst at the south wall is within its 300
        // cm radius of him; the other two are more than 1900 cm away and must cost him nothing.
        const Match::Player& bystander = h.put(h.human(3, {kLaneX + 100, 0, -1800}));
        h.use(1, 8, c.aim);
        ASSERT_EQ(h.pulls(1).size(), 1u);
        EXPECT_NEAR(h.pulls(1)[0].position.x, c.end.x, 0.1);
        EXPECT_NEAR(h.pulls(1)[0].position.y, c.end.y, 0.1);
        EXPECT_NEAR(h.pulls(1)[0].position.z, c.end.z, 0.1);
        if (c.prey) {
            // One hit and not two: the ray that finds the soldier only sets the end point, and the
            // damage comes from the blast there.
            EXPECT_EQ(h.damage_to(1, 2).size(), 1u);
        }
        EXPECT_EQ(100 - bystander.health, c.bystander_damage);
    }
}

// Three requests in turn: one that finds nobody, one that takes the nearer soldier, and one that
// takes the bot once that soldier is dead.
TEST_F(UndeadTest, SnatchPullsItsTargetToTheUndeadOrCostsNothing) {
    Horde h;
    // Looking along the view when no aim is sent: yaw 90 faces +x, where nobody stands.
    Match::Player hunter = h.undead(1, kHunter, {kLaneX, 0, -600});
    hunter.yaw = 90;
    const Match::Player& z = h.put(std::move(hunter));
    const Match::Player& prey = h.put(h.human(2, {kLaneX, 0, 600}));
    // A bot behind the prey, running sideways.
    Match::Player runner = h.human(Match::kBotIdBase + 1, {kLaneX, 0, 800});
    runner.motion.position = runner.pos;
    runner.motion.velocity = {300, 0, 0};
    const Match::Player& bot = h.put(std::move(runner));

    h.use(1, 9);
    // Without a target neither the event nor the cooldown happens, so the next request can follow
    // at the same moment.
    EXPECT_TRUE(h.pulls(1).empty());
    EXPECT_EQ(z.power_ready_at[1], 0);

    stand(h.m, 1, z.pos, h.now, 0);  // turned to look along the lane
    h.use(1, 9);
    ASSERT_EQ(h.pulls(1).size(), 1u);
    EXPECT_EQ(h.pulls(1)[0].value, 2u);
    EXPECT_NEAR(prey.pos.x, kLaneX, 0.01);
    // 150 cm ahead of the undead: -600 + 150 = -450.
    EXPECT_NEAR(prey.pos.z, -450, 0.01);
    EXPECT_NEAR(prey.pos.y, 0, 1);  // set on the floor
    EXPECT_EQ(h.pulls(1)[0].position, prey.pos);
    EXPECT_DOUBLE_EQ(z.power_ready_at[1], h.now + 15);

    // With the prey dead, the bot is next; his own motion follows the pull.
    blow_up(h.m, 2, h.now);
    // Exactly Snatch's cooldown, which is enough because the end of the wait is accepted.
    h.now += 15;
    h.use(1, 9, {0, 0, 1});
    ASSERT_EQ(h.pulls(1).size(), 2u);
    EXPECT_EQ(h.pulls(1)[1].value, Match::kBotIdBase + 1);
    // The velocity of 300 he entered with must be gone, and both of his positions must agree.
    EXPECT_EQ(bot.motion.position, bot.pos);
    EXPECT_EQ(bot.motion.velocity, (eng::Vec3{}));
    EXPECT_NEAR(bot.pos.z, -450, 0.01);
}

TEST_F(UndeadTest, SnatchSetsItsTargetBeforeTheUndeadOnTheFloor) {
    struct Case {
        const char* name;
        bool with_map;
        eng::Vec3 undead, prey, aim;
        eng::Vec3 pulled_to;
    };
    // An aim of (-1, 0, 1) has a unit length share of about 0.707 on each axis, so 150 cm ahead is
    // about 106 cm along x and along z.
    const float diagonal = 150 / std::sqrt(2.0f);
    const Case cases[] = {
        // In mid-jump: the point 150 cm ahead at his height, then down onto the floor.
        {"from the air, on the map", true, {kLaneX, 120, -600}, {kLaneX, 0, 600}, {0, 0, 1}, {kLaneX, 0, -450}},
        {"from the air, without a map", false, {kLaneX, 120, -600}, {kLaneX, 0, 600}, {0, 0, 1}, {kLaneX, 120, -450}},
        {"150 cm along the aim's horizontal part", true, {kLaneX, 0, -600}, {kLaneX - 500, 0, -100}, {-1, 0, 1},
         {kLaneX - diagonal, 0, -600 + diagonal}},
        // Nothing horizontal to follow: he lands in front (+z).
        {"aiming straight down", false, {kLaneX, 1000, -600}, {kLaneX, 0, -600}, {0, -1, 0}, {kLaneX, 1000, -450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a map there is no floor probe, so the target keeps the height of the undead who
        // pulled him.
        Horde h(6, c.with_map);
        h.put(h.undead(1, kHunter, c.undead));
        const Match::Player& prey = h.put(h.human(2, c.prey));
        h.use(1, 9, c.aim);
        ASSERT_EQ(h.pulls(1).size(), 1u);
        EXPECT_EQ(h.pulls(1)[0].value, 2u);
        EXPECT_NEAR(prey.pos.x, c.pulled_to.x, 0.01);
        // The height has a wider tolerance than the other two axes, since with a map it comes from
        // ground_probe and not from plain arithmetic.
        EXPECT_NEAR(prey.pos.y, c.pulled_to.y, 0.5);
        EXPECT_NEAR(prey.pos.z, c.pulled_to.z, 0.01);
    }
}

// Each row gives the buyer two of every item, lets setup change his record, and sends one request.
// The result is checked in the effect, the stock, the message and the dirty mark together.
TEST_F(UndeadTest, HorrorItemsByRoleEffectAndStock) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool undead;
        uint8_t item;
        // Plain function pointers, so the lambdas in the table must not capture anything; now is
        // handed in for that reason.
        void (*setup)(Match::Player&, double now);
        bool spent;
        void (*check)(const Match::Player&, double now);
    };
    const auto none = [](Match::Player&, double) {};
    const auto unchanged = [](const Match::Player&, double) {};
    const Case cases[] = {
        {"Rescue Kit heals 100", 6, false, 1, [](Match::Player& p, double) { p.health = 30; }, true,
         [](const Match::Player& p, double) { EXPECT_EQ(p.health, 100); }},
        {"Rescue Kit up to a captain-sized maximum", 10, false, 1,
         [](Match::Player& p, double) {
             p.health = 30;
             p.max_health = 250;
         },
         true, [](const Match::Player& p, double) { EXPECT_EQ(p.health, 130); }},
        {"Rescue Kit at full health", 6, false, 1, none, false, unchanged},
        {"Silver Bullet", 6, false, 2, none, true,
         [](const Match::Player& p, double now) {
             EXPECT_FLOAT_EQ(p.boost, 1.3f);
             EXPECT_DOUBLE_EQ(p.boost_until, now + 10);
         }},
        {"Silver Bullet while a boost runs", 10, false, 2,
         [](Match::Player& p, double now) {
             // Set to 3 rather than 1.3, so that a wrongly accepted bullet would show by lowering
             // it.
             p.boost = 3;
             p.boost_until = now + 1;
         },
         false, [](const Match::Player& p, double) { EXPECT_FLOAT_EQ(p.boost, 3); }},
        {"Blind Cleanse", 6, false, 3, none, true,
         [](const Match::Player& p, double now) { EXPECT_DOUBLE_EQ(p.cleanse_until, now + 6); }},
        {"Blood Sucking by an undead", 6, true, 4, none, true,
         [](const Match::Player& p, double now) { EXPECT_DOUBLE_EQ(p.lifesteal_until, now + 10); }},
        {"Blood Sucking by a human", 6, false, 4, none, false, unchanged},
        {"Shout of Anger by an undead", 10, true, 5, none, true,
         [](const Match::Player& p, double now) { EXPECT_DOUBLE_EQ(p.boost_until, now + 10); }},
        {"Undead Speed Up by a human", 6, false, 6, none, false, unchanged},
        {"Undead Speed Up by an undead", 6, true, 6, none, true,
         [](const Match::Player& p, double now) { EXPECT_DOUBLE_EQ(p.speed_until, now + 7); }},
        {"Undead Speed Up while Super Speed runs", 6, true, 6,
         [](Match::Player& p, double now) { p.speed_until = now + 0.5; }, false, unchanged},
        {"Silver Bullet for an undead", 6, true, 2, none, false, unchanged},
        {"Rebirth is not used on request", 6, false, 0, none, false, unchanged},
        {"an item number beyond the list", 6, false, 7, none, false, unchanged},
        {"outside the horror modes", 11, false, 3, none, false, unchanged},
        {"a dead soldier", 6, false, 3, [](Match::Player& p, double) { p.alive = false; }, false,
         [](const Match::Player& p, double) { EXPECT_EQ(p.cleanse_until, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode);
        rig.h.join(5, 1005, "Buyer");
        Match& m = rig.make();
        enter(m, Match::Playing, 100);
        Soldier& soldier = *rig.h.soldiers.at(5);
        // Two of each, so that one spent leaves 1 and can be told from both an untouched and an
        // emptied stock.
        soldier.horror.fill(2);
        // The 1005 repeats the number the soldier joined with above.
        Match::Player buyer = MatchRig::record(5, 1, 0, 1005);
        buyer.alive = true;
        buyer.health = 100;
        if (c.undead) {
            buyer.role = 3;
            buyer.team = 0;
            buyer.undead_kind = kZombie;
        }
        const double now = 100;
        // Comes after the role is set, so a row can override anything prepared above.
        c.setup(buyer, now);
        const Match::Player& p = rig.put(std::move(buyer));
        m.send_mode_state(now);  // nothing left to send
        proto::UseHorrorItem u;
        u.item = c.item;
        m.dispatch(5, proto::encode(u), now);
        // A spent item marks the mode state for sending and a refused one must not. This depends
        // on the mark being clear before the request.
        EXPECT_EQ(m.mode_dirty, c.spent);
        const auto used = rig.decoded<proto::HorrorItemUsed>(5);
        if (c.spent) {
            ASSERT_EQ(used.size(), 1u);
            EXPECT_EQ(used[0].item, c.item);
            EXPECT_EQ(used[0].left, 1);
            EXPECT_EQ(soldier.horror[c.item], 1);
            EXPECT_EQ(p.horror_used[c.item], 1);
        } else {
            EXPECT_TRUE(used.empty());
            // The whole stock is checked, so an item taken from the wrong place would be noticed
            // too.
            for (uint16_t left : soldier.horror) EXPECT_EQ(left, 2);
        }
        c.check(p, now);
    }
}

// The buyer has 40 health, so the kit would help him and cannot be refused for full health. What
// remains is first the missing stock, then the phase, then a bot for whom no soldier was joined.
TEST_F(UndeadTest, NoItemIsSpentWithoutStockOrOutsidePlay) {
    MatchRig rig(6);
    rig.h.join(5, 1005, "Buyer");
    Match& m = rig.make();
    enter(m, Match::Playing, 100);
    Match::Player buyer = MatchRig::record(5, 1, 0, 1005);
    buyer.alive = true;
    buyer.health = 40;
    const Match::Player& p = rig.put(std::move(buyer));
    proto::UseHorrorItem u;
    u.item = 1;
    m.dispatch(5, proto::encode(u), 100);
    EXPECT_EQ(p.health, 40);

    // With a kit in stock, but the round is over.
    Soldier& soldier = *rig.h.soldiers.at(5);
    // The one kit must still be there afterwards: being refused between rounds may not cost it.
    soldier.horror[1] = 1;
    enter(m, Match::BetweenRounds, 100);
    m.dispatch(5, proto::encode(u), 100);
    EXPECT_EQ(p.health, 40);
    EXPECT_EQ(soldier.horror[1], 1);

    Match::Player record = MatchRig::record(Match::kBotIdBase + 1, 1);
    record.alive = true;
    record.health = 40;
    Match::Player& bot = rig.put(std::move(record));
    // Called directly instead of through dispatch. The bot passes the checks of
    // handle_horror_item, so it is use_horror_item that has to turn him down before any healing.
    m.handle_horror_item(bot, 1, 100);
    EXPECT_EQ(bot.health, 40);
}

// The first part tests which choices are accepted, the second that an accepted one is what the
// undead rises as.
TEST_F(UndeadTest, UndeadKindsByLevel) {
    struct Case {
        const char* name;
        uint8_t mode, level, kind;
        bool undead;
        bool taken;
    };
    const Case cases[] = {
        {"Driller at level 1", 10, 1, kDriller, true, false},
        {"Driller at level 2", 10, 2, kDriller, true, true},
        {"Boss at level 1", 10, 1, kBoss, true, true},
        {"Hunter at level 1", 10, 1, kHunter, true, true},
        {"a Zombie is no choice", 10, 3, kZombie, true, false},
        {"beyond the kinds", 10, 3, 7, true, false},
        {"a human", 10, 3, kHeavy, false, false},
        {"outside Horror Mode 2", 6, 3, kHeavy, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Horde h(c.mode);
        Match::Player picker = h.undead(1, kZombie, {kLaneX, 0, -600});
        // Only the role changes. His team and kind stay those of an undead, so the refusal has to
        // come from the role.
        if (!c.undead) picker.role = 0;
        picker.level = c.level;
        // Set beforehand, because only a mark that is there can show whether the request cleared
        // it or left it.
        picker.picking_kind = 1;
        const Match::Player& z = h.put(std::move(picker));
        h.m.send_mode_state(h.now);  // nothing left to send
        proto::PickClass pick;
        pick.kind = c.kind;
        h.m.dispatch(1, proto::encode(pick), h.now);
        EXPECT_EQ(z.next_undead_kind, c.taken ? c.kind : 0);
        EXPECT_EQ(z.picking_kind, c.taken ? 0 : 1);
        EXPECT_EQ(h.m.mode_dirty, c.taken) << "the choosing mark goes out at once";
    }

    // The choice is what he comes back as, with the health of the kind at his level.
    Horde h(10);
    Match::Player fallen = h.undead(1, kZombie, {kLaneX, 0, -600});
    fallen.level = 2;
    // Dead before he enters, so that respawn_due has someone to raise.
    fallen.alive = false;
    const Match::Player& z = h.put(std::move(fallen));
    proto::PickClass pick;
    pick.kind = kDriller;
    h.m.dispatch(1, proto::encode(pick), h.now);
    h.m.respawn_due(*h.m.find_player(1), h.now);
    EXPECT_EQ(z.undead_kind, kDriller);
    // At level 2 he rises with a quarter more than the kind's catalog health, cut down to a whole
    // number.
    EXPECT_EQ(z.health, int32_t(lkv::undead_kind(kDriller).max_health * 1.25));
    EXPECT_EQ(z.loadout[2], default_melee_weapon());
}

// Covers each limit in the condition that moves respawn_at to half a second from now, and checks
// that it never delays a rising or brings one to a soldier who has none due.
TEST_F(UndeadTest, AnEarlyChoiceHastensTheHostsRising) {
    struct Case {
        const char* name;
        double since_round_start, respawn_in;
        bool alive;
        // The row at eleven seconds sits right on the limit, which is exclusive, so the 7 seconds
        // stay. The 0.4 must not grow to 0.5.
        double expected_in;  // respawn_at - now afterwards
    };
    const Case cases[] = {
        {"a host waiting at the round's start", 3, 7, false, 0.5},
        {"eleven seconds into the round", 11, 7, false, 7},
        {"rising within half a second anyway", 3, 0.4, false, 0.4},
        {"dead for the round", 3, -1, false, -1},
        {"alive", 3, 7, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Horde h(10);
        h.now += c.since_round_start;  // the round began as the horde was set up
        Match::Player host = h.undead(1, kZombie, {kLaneX, 0, -600});
        host.alive = c.alive;
        // A negative entry stands for no rising at all and is stored as the plain value -1, not as
        // a time relative to now.
        host.respawn_at = c.respawn_in < 0 ? -1 : h.now + c.respawn_in;
        const Match::Player& z = h.put(std::move(host));
        h.m.pick_undead_kind(*h.m.find_player(1), kHunter, h.now);
        // The choice is taken in every row, also where the time of rising stays as it was.
        EXPECT_EQ(z.next_undead_kind, kHunter);
        // The plain -1 is compared as it is; the other rows are compared as a wait from now.
        EXPECT_NEAR(c.expected_in < 0 ? z.respawn_at : z.respawn_at - h.now, c.expected_in, 1e-9);
    }
}

// Each number is looked up in the catalog again. The m9 and the m67 are preferred by model and so
// can be named here, while smoke is whichever smoke grenade comes first.
TEST_F(UndeadTest, WeaponsLookedUpByWhatTheyAre) {
    const lkv::WeaponDef* knife = lkv::weapon_by_number(default_melee_weapon());
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->model, "m9");
    const lkv::WeaponDef* smoke = lkv::weapon_by_number(smoke_weapon());
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->grenade, lkv::GrenadeSmoke);
    const lkv::WeaponDef* frag = lkv::weapon_by_number(frag_weapon());
    ASSERT_NE(frag, nullptr);
    EXPECT_EQ(frag->model, "m67");
}

TEST_F(UndeadTest, BlackFogIsASmokeBurstAtTheFeet) {
    Horde h;
    h.put(h.undead(1, kDriller, {kLaneX, 0, -600}));
    // Stands far from the undead, to show that the burst is sent to others than its user.
    h.put(h.human(2, {0, 0, 1800}));
    h.use(1, 3);
    const auto fx = h.rig.decoded<proto::GrenadeFx>(2);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].thrower, 1u);
    // The message carries the weapon number as a signed 16 bit value, so it is cast back before
    // comparing.
    EXPECT_EQ(uint16_t(fx[0].weapon), smoke_weapon());
    EXPECT_EQ(fx[0].position, (eng::Vec3{kLaneX, 30, -600}));
    // The burst happens on the spot: no velocity is set when the message is built, and it must
    // arrive as zero.
    EXPECT_EQ(fx[0].velocity, (eng::Vec3{}));
    EXPECT_TRUE(fx[0].went_off);
}

}  // namespace
