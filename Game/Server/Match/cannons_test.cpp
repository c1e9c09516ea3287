// Cannons: manning and leaving, fire timing, aim limits, the balls' flight and burst, and
// cannons freed when their gunner is gone; on the synthetic arena.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/horror_weapons.h"
#include "Game/Server/Match/match_test_support.h"
#include "Tools/fixtures/arena.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
namespace proto = lkv::proto;
using L = kv1::data::fixtures::ArenaLayout;

class CannonTest : public ::testing::Test {};

constexpr double kPi = 3.14159265358979323846;

// A cannon set by hand where the map has none (the arena is no ship).
void set_cannon(Match& m, uint8_t index, eng::Vec3 pos, eng::Vec3 facing = {0, 0, 1}) {
    Match::Item c;
    c.kind = Match::Item::ShipBattery;
    c.index = index;
    c.position = pos;
    c.home = facing;
    c.radius = 170;
    m.items.push_back(c);
}

// The arena's walls and floor under a round that began without them: a round built on the arena
// would lay its strongholds and treasure ahead of the cannons set by hand.
void lay_arena(Match& m) { m.map = arena_server_map(); }

// A playing Pirate Mode match on the arena with cannons set by hand (the arena is no ship).
struct Deck {
    MatchRig rig;
    Match& m;
    double now = 100;

    explicit Deck(uint8_t mode = lkv::ModePirate, bool with_map = true) : rig(mode), m(rig.make()) {
        enter(m, Match::Playing, now);
        if (with_map) lay_arena(m);
    }

    // A soldier spawned long ago: the record as he enters, for the test to shape before `put`.
    Match::Player soldier(uint32_t id, uint8_t team, eng::Vec3 pos) const {
        Match::Player p = MatchRig::record(id, team);
        p.alive = true;
        p.health = 100;
        p.pos = pos;
        p.spawned_at = now - 100;
        return p;
    }
    const Match::Player& put(Match::Player p) { return rig.put(std::move(p)); }
    const Match::Player& add(uint32_t id, uint8_t team, eng::Vec3 pos) { return put(soldier(id, team, pos)); }
    void cannon(uint8_t index, eng::Vec3 pos, eng::Vec3 facing = {0, 0, 1}) { set_cannon(m, index, pos, facing); }
    void use(uint32_t id, uint8_t action, uint8_t index, eng::Vec3 aim = {}) {
        proto::CannonUse u;
        u.action = action;
        u.cannon = index;
        u.aim = aim;
        m.dispatch(id, proto::encode(u), now);
    }
    Match::Projectile ball(eng::Vec3 at, eng::Vec3 velocity, uint32_t owner, uint8_t team) {
        Match::Projectile b;
        b.position = at;
        b.velocity = velocity;
        b.owner = owner;
        b.team = team;
        b.launched = now;
        return b;
    }
    // A ball in flight, as a cannon fired it.
    void launch(const Match::Projectile& b) { m.projectiles.push_back(b); }
    // Bursts seen by one observer.
    std::vector<proto::GrenadeFx> bursts(uint32_t observer) const {
        std::vector<proto::GrenadeFx> out;
        for (const auto& fx : rig.decoded<proto::GrenadeFx>(observer)) {
            if (fx.went_off) out.push_back(fx);
        }
        return out;
    }
    // Steps every ball as the mode rules do, in 60 Hz passes, until none flies or `seconds` pass.
    void fly(double seconds) {
        for (double end = now + seconds; now < end - 1e-9 && !m.projectiles.empty();) {
            now += 1.0 / 60;
            m.step_projectiles(now, 1.0 / 60);
        }
    }
};

const eng::Vec3 kGun{1800, 0, -1500};  // an open lane runs along +z from here

// Cannon 0 taken by the soldier, who stands within reach.
void man(Deck& d, uint32_t id) { d.use(id, proto::CannonUse::Take, 0); }

TEST_F(CannonTest, ManningAndLeaving) {
    using A = proto::CannonUse;
    struct Case {
        const char* name;
        uint8_t mode;
        void (*setup)(Deck&);
        uint32_t who;
        uint8_t action, index;
        uint32_t holder0, holder1;  // cannons 0 and 1 afterwards
    };
    const auto none = [](Deck&) {};
    const Case cases[] = {
        {"within reach", lkv::ModePirate, none, 1, A::Take, 0, 1, 0},
        {"just out of reach", lkv::ModePirate, [](Deck& d) { stand(d.m, 1, kGun + eng::Vec3{127, 0, -168}, d.now); },
         1, A::Take, 0, 0, 0},
        {"a manned cannon", lkv::ModePirate, [](Deck& d) { man(d, 2); }, 1, A::Take, 0, 2, 0},
        {"a second cannon frees the first", lkv::ModePirate, [](Deck& d) { man(d, 1); }, 1, A::Take, 1, 0, 1},
        {"a cannon that is not there", lkv::ModePirate, none, 1, A::Take, 7, 0, 0},
        {"outside Pirate Mode", lkv::ModeTeamDeathmatch, none, 1, A::Take, 0, 0, 0},
        {"a dead soldier", lkv::ModePirate, [](Deck& d) { blow_up(d.m, 1, d.now); }, 1, A::Take, 0, 0, 0},
        {"between rounds", lkv::ModePirate, [](Deck& d) { enter(d.m, Match::BetweenRounds, d.now); }, 1, A::Take, 0, 0, 0},
        {"leaving his own", lkv::ModePirate, [](Deck& d) { man(d, 1); }, 1, A::LetGo, 0, 0, 0},
        {"leaving another's", lkv::ModePirate, [](Deck& d) { man(d, 2); }, 1, A::LetGo, 0, 2, 0},
        {"an unknown action", lkv::ModePirate, [](Deck& d) { man(d, 1); }, 1, 3, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck d(c.mode);
        d.cannon(0, kGun);
        d.cannon(1, kGun + eng::Vec3{252, 0, 0});
        // 210 cm from both cannons' places.
        d.add(1, 0, kGun + eng::Vec3{126, 0, -168});
        d.add(2, 0, kGun);
        c.setup(d);
        const uint32_t before0 = d.m.items[0].holder, before1 = d.m.items[1].holder;
        d.m.send_mode_state(d.now);  // nothing left to send
        d.use(c.who, c.action, c.index);
        EXPECT_EQ(d.m.mode_dirty, c.holder0 != before0 || c.holder1 != before1);
        EXPECT_EQ(d.m.items[0].holder, c.holder0);
        EXPECT_EQ(d.m.items[1].holder, c.holder1);
        EXPECT_EQ(d.m.items[0].state, c.holder0 ? 1 : 0);
        EXPECT_EQ(d.m.items[1].state, c.holder1 ? 1 : 0);
    }
}

TEST_F(CannonTest, FireTimingAndWhoMayFire) {
    struct Case {
        const char* name;
        double apart;
        bool gunner;
        float away;  // the gunner's distance from the cannon when he fires
        size_t shots;
    };
    const Case cases[] = {
        {"2.9 s apart", 2.9, true, 0, 1},
        {"3.0 s apart", 3.0, true, 0, 2},
        {"not his cannon", 3.0, false, 0, 0},
        {"from as far as a gunner may stand", 3.0, true, 250, 2},
        // Walked off before a mode-rules pass let the cannon go: he fires nothing.
        {"from beyond it", 3.0, true, 251, 0},
        {"from across the map", 3.0, true, 3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck d;
        d.cannon(0, kGun);
        // Taken at the cannon; soldier 1 then stands where he fires from.
        d.add(1, 0, kGun);
        d.add(2, 0, kGun);
        d.use(c.gunner ? 1 : 2, proto::CannonUse::Take, 0);
        stand(d.m, 1, kGun + eng::Vec3{-c.away, 0, 0}, d.now);
        d.m.send_mode_state(d.now);  // nothing left to send
        d.use(1, proto::CannonUse::Fire, 0, {0, 0, 1});
        EXPECT_EQ(d.m.mode_dirty, c.shots > 0) << "the reload shows at once";
        d.now += c.apart;
        d.use(1, proto::CannonUse::Fire, 0, {0, 0, 1});
        EXPECT_EQ(d.rig.decoded<proto::CannonFx>(2).size(), c.shots);
        EXPECT_EQ(d.m.projectiles.size(), c.shots);
    }
}

TEST_F(CannonTest, TheAimStaysWithinTheCannonsLimits) {
    struct Case {
        const char* name;
        eng::Vec3 aim;
        float pitch, yaw;  // degrees of the ball's velocity
    };
    const Case cases[] = {
        {"along the facing", {0, 0, 1}, 0, 0},
        {"straight up: 80 degrees at most", {0, 1, 0}, 80, 0},
        {"steeply down: -25 at least", {0, -1, 0.2f}, -25, 0},
        {"half right", {1, 0, 1}, 0, 45},
        {"behind: turned to the side", {0.1f, 0, -1}, 0, 90},
        {"no aim: the facing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck d;
        d.cannon(3, kGun);
        d.add(1, 0, kGun);
        d.use(1, proto::CannonUse::Take, 3);
        d.use(1, proto::CannonUse::Fire, 3, c.aim);
        const auto fx = d.rig.decoded<proto::CannonFx>(1);
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_EQ(fx[0].cannon, 3);
        EXPECT_EQ(fx[0].soldier, 1u);
        const eng::Vec3 v = fx[0].velocity;
        EXPECT_NEAR(eng::length(v), 1550, 0.1);
        EXPECT_NEAR(std::asin(v.y / 1550) * 180 / kPi, c.pitch, 0.01);
        if (c.pitch < 80) {
            EXPECT_NEAR(std::atan2(v.x, v.z) * 180 / kPi, c.yaw, 0.01);
        }
        // The muzzle: 80 cm up from the cannon's place and 90 cm along the shot.
        const eng::Vec3 muzzle = kGun + eng::Vec3{0, 80, 0} + v * (90.0f / 1550);
        EXPECT_NEAR(fx[0].muzzle.x, muzzle.x, 0.01);
        EXPECT_NEAR(fx[0].muzzle.y, muzzle.y, 0.01);
        EXPECT_NEAR(fx[0].muzzle.z, muzzle.z, 0.01);
        ASSERT_EQ(d.m.projectiles.size(), 1u);
        EXPECT_EQ(d.m.projectiles[0].position, fx[0].muzzle);
        EXPECT_EQ(d.m.projectiles[0].velocity, v);
        EXPECT_EQ(d.m.projectiles[0].owner, 1u);
    }
}

TEST_F(CannonTest, ABallAimedStraightUpLeavesAt80DegreesAndComesDownOnTheFloor) {
    // Pitch is capped at 80 degrees, so the ball flies out as well as up; it lands when the
    // muzzle height plus the rise under 400 cm/s² of gravity has come back to the floor.
    Deck d;
    d.cannon(0, kGun);
    d.add(1, 0, kGun);
    d.use(1, proto::CannonUse::Take, 0);
    d.use(1, proto::CannonUse::Fire, 0, {0, 1, 0});
    const double fired = d.now;
    const double up = 1550 * std::sin(80 * kPi / 180), out = 1550 * std::cos(80 * kPi / 180);
    const double y0 = 80 + 90 * std::sin(80 * kPi / 180);
    const double t = (up + std::sqrt(up * up + 4 * 200 * y0)) / 400;  // 7.74 s
    d.fly(10);
    ASSERT_TRUE(d.m.projectiles.empty());
    const auto bursts = d.bursts(1);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR(d.now - fired, t, 0.05);
    EXPECT_NEAR(bursts[0].position.y, 1, 0.1);  // a centimetre off the floor it struck
    EXPECT_NEAR(bursts[0].position.x, kGun.x, 0.01);
    EXPECT_NEAR(bursts[0].position.z, kGun.z + 90 * std::cos(80 * kPi / 180) + out * t, 15);
    EXPECT_EQ(uint16_t(bursts[0].weapon), frag_weapon());
    EXPECT_EQ(bursts[0].thrower, 1u);
}

TEST_F(CannonTest, ABallThatMeetsNothingDisappearsAfterTenSeconds) {
    Deck d(lkv::ModePirate, false);
    d.add(1, 0, kGun);
    d.launch(d.ball({0, 100000, 0}, {0, 0, 0}, 1, 0));
    d.now += 10;
    d.m.step_projectiles(d.now, 0.25);
    EXPECT_EQ(d.m.projectiles.size(), 1u) << "ten seconds old still flies";
    d.now += 0.001;
    d.m.step_projectiles(d.now, 0.001);
    EXPECT_TRUE(d.m.projectiles.empty());
    EXPECT_TRUE(d.bursts(1).empty());
    EXPECT_TRUE(d.rig.decoded<proto::Damage>(1).empty());
}

TEST_F(CannonTest, ABallBurstsNearAnEnemyAndPassesTeamMates) {
    struct Case {
        const char* name;
        uint8_t team;
        float off;  // horizontal distance of his body centre from the ball's fall line
        bool alive;
        bool bursts_at_him;
    };
    const Case cases[] = {
        {"an enemy at 69 cm", 1, 69, true, true},
        {"an enemy at 71 cm", 1, 71, true, false},
        {"a team mate at 40 cm", 0, 40, true, false},
        {"a dead enemy at 40 cm", 1, 40, false, false},
        {"a spectator at 40 cm", 3, 40, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck d;
        d.add(1, 0, {0, 0, 1500});
        Match::Player q = d.soldier(2, c.team, kGun + eng::Vec3{c.off, 0, 0});
        q.alive = c.alive;
        d.put(std::move(q));
        // Falling straight down onto the floor beside him.
        d.launch(d.ball(kGun + eng::Vec3{0, 400, 0}, {0, -300, 0}, 1, 0));
        d.fly(5);
        const auto bursts = d.bursts(1);
        ASSERT_EQ(bursts.size(), 1u);
        if (c.bursts_at_him) {
            EXPECT_NEAR(bursts[0].position.y, 90, 12);
        } else {
            EXPECT_NEAR(bursts[0].position.y, 1, 0.1);
        }
    }
}

TEST_F(CannonTest, OneLongPassIsFlownInSmallSteps) {
    // A quarter second carries the ball 387 cm; in steps of 1/120 s it still notices the enemy
    // its line passes 50 cm from, where one long step would jump past him.
    Deck d(lkv::ModePirate, false);
    d.add(1, 0, {0, 0, 1500});
    d.add(2, 1, {50, 110, 200});
    d.launch(d.ball({0, 200, 0}, {0, 0, 1550}, 1, 0));
    d.m.step_projectiles(d.now, 0.25);
    EXPECT_TRUE(d.m.projectiles.empty());
    const auto bursts = d.bursts(1);
    ASSERT_EQ(bursts.size(), 1u);
    // The first step's end within 70 cm of him: z = 12 x 1550 / 120 = 155.
    EXPECT_NEAR(bursts[0].position.z, 155, 0.1);
    EXPECT_NEAR(bursts[0].position.y, 200 - 0.5 * 400 * 0.1 * 0.1, 0.5);
}

TEST_F(CannonTest, ABallThatStrikesAWallSparesNoOneInFront) {
    // The burst sits a centimetre off the struck face, so its wall test runs from the side the
    // ball came from: soldiers in plain view take the full blast, those behind the wall half.
    struct Case {
        const char* name;
        eng::Vec3 from, velocity;
        eng::Vec3 enemy;  // feet
        bool halved;
    };
    const Case cases[] = {
        {"before the south wall", {1500, 120, -1500}, {0, 0, -1550}, {1650, 0, -1800}, false},
        {"before the glass pane", {-700, 150, -600}, {-1550, 0, 0}, {-850, 0, -450}, false},
        {"behind the glass pane", {-700, 150, -600}, {-1550, 0, 0}, {-1100, 0, -600}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck d;
        d.add(1, 0, {0, 0, 1500});
        const Match::Player& enemy = d.add(2, 1, c.enemy);
        d.launch(d.ball(c.from, c.velocity, 1, 0));
        d.fly(2);
        const auto bursts = d.bursts(1);
        ASSERT_EQ(bursts.size(), 1u);
        const eng::Vec3 at = bursts[0].position;
        const int full = lkv::blast_damage_at(eng::length(c.enemy + eng::Vec3{0, 90, 0} - at));
        ASSERT_GT(full, 0);
        EXPECT_EQ(100 - enemy.health, c.halved ? full / 2 : full);
    }
    // The point itself: one centimetre back from the south wall's face.
    Deck d;
    d.add(1, 0, {0, 0, 1500});
    d.launch(d.ball({1500, 120, -1500}, {0, 0, -1550}, 1, 0));
    d.fly(2);
    ASSERT_EQ(d.bursts(1).size(), 1u);
    EXPECT_NEAR(d.bursts(1)[0].position.z, -1999, 0.01);
}

TEST_F(CannonTest, BurstDamageByDistanceAndWalls) {
    // The glass pane: 10 cm of solid between x = -1000 and -990, up to 300 cm high.
    const float z = (L::glass_lo.z + L::glass_hi.z) / 2;
    const eng::Vec3 burst{-1145, 100, z};
    struct Case {
        const char* name;
        eng::Vec3 centre;  // the victim's body centre
        uint8_t team;
        int expected;  // damage taken, 0 for none
    };
    const Case cases[] = {
        {"at the edge of the blast", {-845, 100, z}, 1, 20},
        {"just beyond it", {-844.9f, 100, z}, 1, 0},
        {"close", {-1145, 100, z + 30}, 1, 75},
        {"100 cm away", {-1045, 100, z}, 1, 62},
        {"behind the pane", {-845, 100, z}, 1, 10},
        {"a team mate", {-1145, 100, z + 30}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool behind = std::string(c.name).find("pane") != std::string::npos;
        Deck d(lkv::ModePirate, behind);
        d.add(1, 0, {0, 0, 1500});
        d.add(2, c.team, c.centre - eng::Vec3{0, 90, 0});
        Match::Projectile b = d.ball(burst, {}, 1, 0);
        d.m.burst_cannon_ball(b, d.now);
        const auto damage = d.rig.decoded<proto::Damage>(1);
        if (c.expected == 0) {
            EXPECT_TRUE(damage.empty());
            continue;
        }
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].victim, 2u);
        EXPECT_EQ(damage[0].attacker, 1u);
        EXPECT_EQ(damage[0].damage, c.expected);
        EXPECT_EQ(d.m.players.at(2).health, 100 - c.expected);
    }
}

TEST_F(CannonTest, ABallOfAGunnerWhoLeftBurstsHarmlessly) {
    Deck d;
    d.add(1, 0, {0, 0, 1500});
    d.add(2, 1, {0, 0, 1800});
    const Match::Player& victim = d.add(3, 1, kGun);
    d.m.remove_player(1, false);
    d.m.burst_cannon_ball(d.ball(kGun + eng::Vec3{0, 90, 0}, {}, 1, 0), d.now);
    EXPECT_EQ(d.bursts(2).size(), 1u);
    EXPECT_EQ(victim.health, 100);
}

TEST_F(CannonTest, CannonsAreFreedWhenTheirGunnerIsGone) {
    struct Case {
        const char* name;
        void (*gone)(Deck&);
        bool freed;
    };
    const Case cases[] = {
        {"still at his post", [](Deck&) {}, false},
        {"250 cm away", [](Deck& d) { stand(d.m, 1, kGun + eng::Vec3{0, 0, 250}, d.now); }, false},
        {"251 cm away", [](Deck& d) { stand(d.m, 1, kGun + eng::Vec3{0, 0, 251}, d.now); }, true},
        {"dead", [](Deck& d) { blow_up(d.m, 1, d.now); }, true},
        {"left the match", [](Deck& d) { d.m.remove_player(1, false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck d;
        d.cannon(0, kGun);
        d.add(1, 0, kGun);
        d.use(1, proto::CannonUse::Take, 0);
        ASSERT_EQ(d.m.items[0].holder, 1u);
        c.gone(d);
        d.m.send_mode_state(d.now);  // nothing left to send
        d.m.step_projectiles(d.now, 0);
        EXPECT_EQ(d.m.items[0].holder, c.freed ? 0u : 1u);
        EXPECT_EQ(d.m.items[0].state, c.freed ? 0 : 1);
        EXPECT_EQ(d.m.mode_dirty, c.freed);
    }
}

TEST_F(CannonTest, ADeadGunnerFreesHisCannonAtTheNextModeRulesPass) {
    MatchRig rig(lkv::ModePirate, 50, 10, true);
    rig.make();
    rig.add(11, 0, 0, 1011);
    rig.add(12, 1, 0, 1012);
    rig.begin();
    rig.run(0.1);
    Match& m = *rig.match();
    ASSERT_EQ(m.state(), Match::Playing);
    set_cannon(m, 0, kGun);
    stand(m, 11, kGun, rig.now);
    proto::CannonUse take;
    m.dispatch(11, proto::encode(take), rig.now);
    auto holder = [&m] {
        for (const Match::Item& i : m.items)
            if (i.kind == Match::Item::ShipBattery) return i.holder;
        return 0xFFFFFFFFu;
    };
    ASSERT_EQ(holder(), 11u);
    rig.run(3);  // nothing frees a living gunner at his post
    EXPECT_EQ(holder(), 11u);
    blow_up(m, 11, rig.now);
    rig.tick(1.0 / 120);
    EXPECT_EQ(holder(), 0u);
}

}  // namespace
