// The local weapon: fire rates and trigger modes, the empty click, reloads, the scope's steps,
// the shot's claims (walls, teammates, the cap) and the throw's timing. Odd weapons come from a
// pack registry bound to the test's thread.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Rules/pack_registry.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::grenade_of_kind;
using testing::hold;
using testing::standing_world;
using testing::WorldRig;

// Numbers below zero, each used by one test weapon. They pass through uint16_t slots: -2 is stored
// as 65534 and reads back as -2 once cast to int16_t.
constexpr int16_t kAuto = -2, kNoRpm = -3, kSemi = -4, kNoMagazine = -5, kTwoStep = -6, kOneStep = -7, kShotgun = -8,
                  kPistol = -9;

// Builds a plain weapon for the cases below to alter. The 2 s reload is the figure the reload test
// expects, and a draw of 0 leaves no draw time to wait out before the first shot.
WeaponDef gun(int16_t number, float rpm, bool automatic, uint16_t magazine) {
    WeaponDef w;
    w.number = number;
    w.code = "x:test:" + std::to_string(-number);
    w.pack = "test";
    w.rpm = rpm;
    w.automatic = automatic;
    w.magazine = magazine;
    w.reserve = 90;
    w.reload = 2;
    w.draw = 0;
    return w;
}

// The odd weapons, bound to this thread for the test's life.
struct OddWeapons {
    // Must stay declared before the binding, which takes it by reference: members are built in
    // this order and destroyed in reverse, so the binding ends while the registry still exists.
    pack::Registry registry;
    pack::ThreadBinding binding{registry};
    OddWeapons() {
        pack::Registry::Set set;
        // Each weapon is adjusted through back() straight after its push, so the adjustments have
        // to stay directly under the gun they belong to.
        set.weapons.push_back(gun(kPistol, 600, false, 12));
        set.weapons.back().weapon_class = ClassPistol;
        set.weapons.push_back(gun(kShotgun, 60, false, 8));
        set.weapons.back().weapon_class = ClassShotgun;
        // More pellets than the sixteen claims one shot may carry, so the cap is what decides the
        // count in the claims test.
        set.weapons.back().pellets = 40;
        set.weapons.push_back(gun(kOneStep, 60, false, 5));
        set.weapons.back().scope.zoom = 4;
        set.weapons.push_back(gun(kTwoStep, 60, false, 5));
        set.weapons.back().scope.zoom = 8;
        set.weapons.back().scope.two_step = true;
        set.weapons.push_back(gun(kNoMagazine, 600, true, 0));
        set.weapons.push_back(gun(kSemi, 600, false, 30));
        set.weapons.push_back(gun(kNoRpm, 0, true, 30));
        set.weapons.push_back(gun(kAuto, 600, true, 30));
        registry.install(std::move(set));
    }
};

// Puts the weapon in slot 0 and in hand. The rounds are written as given, without regard to the
// weapon's own magazine size: the one-step gun holds 5 but starts with 30 here by default.
GameWorld& armed_world(WorldRig& rig, int16_t weapon, int32_t rounds = 30, int32_t reserve = 90) {
    GameWorld& w = standing_world(rig);
    w.slot_weapons[0] = uint16_t(weapon);
    w.magazine[0] = rounds;
    w.reserve[0] = reserve;
    w.slot = 0;
    return w;
}

// Plays one step in a fixed order: the clock moves first, input is read next, then the weapons act
// on it. The input frame closes last, after both updates have seen the keys. A key set with hold()
// before the call therefore counts in that same step.
void play(WorldRig& rig, GameWorld& w, float dt) {
    rig.now += dt;
    test_access(w).update_input(dt);
    test_access(w).update_weapons(dt);
    rig.app.window.input.end_frame();
}

// Messages that are empty, of another kind or fail to decode are left out. Comparing the size with
// shots_fired thus also checks that each shot went out in a readable form.
std::vector<proto::Shoot> sent_shots(const WorldRig& rig) {
    std::vector<proto::Shoot> out;
    for (const auto& [m, reliable] : rig.sent) {
        proto::Shoot s;
        if (!m.empty() && m[0] == uint8_t(proto::Msg::Shoot) && proto::decode(m, s)) out.push_back(s);
    }
    return out;
}

// A soldier standing at the point, alive, on the given team.
void stand(GameWorld& w, uint32_t id, uint8_t team, const eng::Vec3& at) {
    GameWorld::Soldier& s = w.soldiers[id];
    s.id = id;
    s.team = team;
    s.alive = 1;
    s.position = at;
    s.action_flags = StAlive | StOnGround;
}

TEST(LocalWeapons, FireRatesAndTriggerModes) {
    OddWeapons odd;
    struct Case {
        const char* what;
        int16_t weapon;
        uint32_t shots;      // fire held for one second
        float busy;          // after the first shot
        int32_t magazine;    // left
    };
    // The wait between shots is 60 / rpm: 60 / 600 = 0.1 s, so ten shots in a second and 30 - 10 =
    // 20 rounds left. At rpm 0 the wait is 60 s, which leaves one shot. A weapon with no magazine
    // fires at its full rate from a count of 0.
    for (const Case c : {Case{"600 rpm automatic", kAuto, 10, 0.1f, 20}, Case{"rpm 0", kNoRpm, 1, 60, 29},
                         Case{"semi-automatic", kSemi, 1, 0.1f, 29}, Case{"no magazine", kNoMagazine, 10, 0.1f, 0}}) {
        WorldRig rig;
        // The reserve is 0 so that no reload can refill the magazine and hide how many rounds were
        // spent.
        GameWorld& w = armed_world(rig, c.weapon, c.weapon == kNoMagazine ? 0 : 30, 0);
        hold(rig, InShoot, true);
        play(rig, w, 0.01f);
        EXPECT_EQ(w.shots_fired, 1u) << c.what;
        EXPECT_NEAR(w.busy_left, c.busy, 1e-4f) << c.what;
        EXPECT_TRUE(w.firing) << c.what;
        // With the first step this makes 100 steps of 0.01 s, one second of held fire. The checks
        // after it allow one shot either way, since summed float steps can push a shot across the
        // edge.
        for (int i = 0; i < 99; ++i) play(rig, w, 0.01f);
        EXPECT_NEAR(double(w.shots_fired), double(c.shots), 1.0) << c.what;
        EXPECT_NEAR(w.magazine[0], c.magazine, 1) << c.what;
        // The tolerance above would let -1 pass for the weapon without a magazine, so the floor is
        // checked on its own.
        EXPECT_GE(w.magazine[0], 0) << c.what;
        EXPECT_EQ(sent_shots(rig).size(), w.shots_fired) << c.what;
        // Let go and pull again: a semi-automatic weapon fires once more.
        hold(rig, InShoot, false);
        // Letting go ends firing even while the wait still runs: the rpm 0 weapon has nearly 59 s
        // left here.
        play(rig, w, 0.2f);
        EXPECT_FALSE(w.firing) << c.what;
        if (c.weapon == kSemi) {
            hold(rig, InShoot, true);
            play(rig, w, 0.01f);
            // An exact count: it holds only if the whole second of held fire gave a single shot.
            EXPECT_EQ(w.shots_fired, 2u);
        }
    }
}

TEST(LocalWeapons, EmptyClicksReloadsAndCounts) {
    OddWeapons odd;
    // Empty with no reserve: a click and 0.3 s of wait, no shot, no reload.
    WorldRig rig;
    GameWorld& w = armed_world(rig, kAuto, 0, 0);
    hold(rig, InShoot, true);
    play(rig, w, 0.01f);
    EXPECT_EQ(w.shots_fired, 0u);
    EXPECT_NEAR(w.busy_left, 0.3f, 1e-4f);
    EXPECT_EQ(w.reload_left, 0);
    EXPECT_FALSE(w.firing);

    // Empty with reserve: the trigger reloads.
    WorldRig r2;
    GameWorld& t = armed_world(r2, kAuto, 0, 50);
    hold(r2, InShoot, true);
    play(r2, t, 0.01f);
    EXPECT_EQ(t.shots_fired, 0u);
    // Still the full 2 s after a 0.01 s step: the step that starts a reload takes nothing off it.
    EXPECT_FLOAT_EQ(t.reload_left, 2);
    EXPECT_EQ(t.fp_clip, "reload");

    // The reload key fills to min(reserve, size - magazine), keeping the rounds left.
    struct Case {
        int32_t magazine, reserve, after_magazine, after_reserve;
    };
    // Traced for a magazine of 30: 10/100 moves min(100, 20) = 20 rounds and ends at 30/80; 10/5
    // moves the 5 there are and ends at 15/0. A full magazine or an empty reserve moves nothing.
    for (const Case c : {Case{10, 100, 30, 80}, Case{10, 5, 15, 0}, Case{30, 10, 30, 10}, Case{0, 0, 0, 0}}) {
        WorldRig r;
        GameWorld& g = armed_world(r, kAuto, c.magazine, c.reserve);
        hold(r, InReload, true);
        play(r, g, 0.01f);
        hold(r, InReload, false);
        // 25 steps of 0.1 s are 2.5 s, enough to outlast the 2 s reload.
        for (int i = 0; i < 25; ++i) play(r, g, 0.1f);
        EXPECT_EQ(g.magazine[0], c.after_magazine) << c.magazine << "/" << c.reserve;
        EXPECT_EQ(g.reserve[0], c.after_reserve) << c.magazine << "/" << c.reserve;
    }
}

TEST(LocalWeapons, ScopeSteps) {
    OddWeapons odd;
    struct Case {
        int16_t weapon;
        bool hold_mode;
        std::vector<int32_t> levels;  // after each press (hold mode: held, then let go)
    };
    // Level 2 is the full zoom and level 1 the halfway step. Only a two-step scope in press mode
    // stops at 1; a one-step scope and hold mode go straight to 2, and a weapon without a scope
    // stays at 0.
    for (const Case& c : {Case{kTwoStep, false, {1, 2, 0, 1}}, Case{kOneStep, false, {2, 0, 2}},
                          Case{kTwoStep, true, {2, 0}}, Case{kAuto, false, {0, 0}}}) {
        WorldRig rig;
        rig.app.settings.scope_hold = c.hold_mode;
        GameWorld& w = armed_world(rig, c.weapon);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            if (c.hold_mode) {
                // Even entries hold the key and odd ones let it go, so in hold mode the levels
                // read as held, then released.
                hold(rig, InZoom, i % 2 == 0);
                play(rig, w, 0.01f);
            } else {
                hold(rig, InZoom, true);
                play(rig, w, 0.01f);
                hold(rig, InZoom, false);
                play(rig, w, 0.01f);
            }
            EXPECT_EQ(w.zoom_level, c.levels[i]) << c.weapon << " press " << i;
            EXPECT_EQ(w.scoped != 0, c.levels[i] != 0);
        }
    }
    // The scope narrows the view: zoom 8 at level 1 is a factor of 4.
    WorldRig rig;
    GameWorld& w = armed_world(rig, kTwoStep);
    hold(rig, InZoom, true);
    play(rig, w, 0.01f);
    play(rig, w, 0.01f);
    // The zoom divides the tangent of the half angle, not the angle itself. From 80 degrees: tan
    // 40 = 0.839, a quarter of it is 0.210, and twice its arctangent is about 23.7 degrees, where
    // plain division would give 20.
    const float expected = float(2 * std::atan(std::tan(80 * 0.5 * 0.017453292) / 4) / 0.017453292);
    EXPECT_NEAR(w.camera.fov, expected, 0.01f);
}

TEST(LocalWeapons, ClaimsThroughWallsNeverOnTeammatesAtMostSixteen) {
    OddWeapons odd;
    struct Case {
        const char* what;
        int16_t weapon;
        uint8_t mode;
        uint8_t target_team;
        float wall_z;        // 0 none
        size_t claims;
        uint8_t depth;
    };
    // The local soldier is on team 0, looking along +z at a soldier 400 cm away.
    for (const Case& c : {Case{"clear line", kAuto, 2, 0, 0, 1, 0}, Case{"teammate in a team mode", kAuto, 1, 0, 0, 0, 0},
                          Case{"enemy in a team mode", kAuto, 1, 1, 0, 1, 0},
                          Case{"sheet between, rifle", kAuto, 2, 1, 200, 1, 4},
                          Case{"sheet between, no power", kShotgun, 2, 1, 200, 0, 0},
                          Case{"forty pellets", kShotgun, 2, 1, 0, 16, 0}}) {
        // A new rig for each case, so the sent messages and the play figures start from nothing.
        WorldRig rig;
        GameWorld& w = armed_world(rig, c.weapon);
        if (c.wall_z != 0) testing::build_ground(w, c.wall_z);
        w.room.mode = c.mode;
        w.team = 0;
        stand(w, 2, c.target_team, {0, 0.25f, 400});
        hold(rig, InShoot, true);
        play(rig, w, 0.01f);
        const std::vector<proto::Shoot> shots = sent_shots(rig);
        ASSERT_EQ(shots.size(), 1u) << c.what;
        const proto::Shoot& s = shots[0];
        EXPECT_EQ(s.claims.size(), c.claims) << c.what << ": " << w.last_shot_text;
        EXPECT_EQ(w.play_figures().claims, c.claims) << c.what;
        EXPECT_EQ(w.play_figures().shots, 1u) << c.what;
        EXPECT_EQ(s.weapon, c.weapon);
        // The shot carries the number of the step it was fired in.
        EXPECT_EQ(s.counter, w.step_count);
        EXPECT_NEAR(eng::length(s.aim), 1, 1e-4f);
        for (const proto::HitClaim& claim : s.claims) {
            EXPECT_EQ(claim.victim, 2u);
            EXPECT_EQ(claim.depth, c.depth) << c.what;
            // The hit lies on the near side of the body, one radius short of its centre at 400.
            EXPECT_NEAR(claim.point.z, 400 - w.move_params.radius, 40) << c.what;
        }
    }
}

TEST(LocalWeapons, ThrowComesAFifthOfASecondAfterTheRelease) {
    OddWeapons odd;
    const WeaponDef* frag = grenade_of_kind(GrenadeFrag);
    ASSERT_TRUE(frag);
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.slot_weapons[3] = uint16_t(frag->number);
    w.magazine[3] = 1;
    w.slot = 3;
    hold(rig, InShoot, true);
    play(rig, w, 0.01f);
    EXPECT_EQ(w.holding_grenade, 1);
    EXPECT_EQ(w.fp_clip, "hold");
    play(rig, w, 0.5f);  // held as long as the trigger is
    EXPECT_EQ(rig.count_sent(proto::Msg::Throw), 0u);
    hold(rig, InShoot, false);
    play(rig, w, 0.01f);
    EXPECT_EQ(w.fp_clip, "throw");
    // The release only sets a time 0.2 s ahead; the message goes out in a later step, once the
    // clock has passed it.
    EXPECT_NEAR(w.throw_time, rig.now + 0.2, 1e-6);
    EXPECT_NEAR(w.busy_left, 0.8f, 1e-4f);
    play(rig, w, 0.1f);
    EXPECT_EQ(rig.count_sent(proto::Msg::Throw), 0u);
    // 0.1 + 0.11 = 0.21 s since the release, just past the 0.2 s mark.
    play(rig, w, 0.11f);
    EXPECT_EQ(rig.count_sent(proto::Msg::Throw), 1u);
    EXPECT_EQ(w.shots_fired, 0u);  // a throwable is never fired

    // A round gone between the release and the throw: nothing is thrown, no count goes below 0.
    hold(rig, InShoot, true);
    // The first throw used up the round, so another is put in before the step that reads the
    // press.
    w.magazine[3] = 1;
    // One second outlasts the 0.59 s still left of the 0.8 s busy time.
    play(rig, w, 1.0f);
    hold(rig, InShoot, false);
    play(rig, w, 0.01f);
    // Emptied after the release but before the throw falls due, so the due throw has to look at
    // the count again.
    w.magazine[3] = 0;
    w.reserve[3] = 0;
    play(rig, w, 0.3f);
    EXPECT_EQ(rig.count_sent(proto::Msg::Throw), 1u);
    EXPECT_EQ(w.reserve[3], 0);
    EXPECT_EQ(w.magazine[3], 0);

    // A soldier who dies holding one drops it from the hand.
    WorldRig r2;
    GameWorld& t = standing_world(r2);
    t.slot_weapons[3] = uint16_t(frag->number);
    t.magazine[3] = 1;
    t.slot = 3;
    hold(r2, InShoot, true);
    play(r2, t, 0.01f);
    // The trigger stays down, so death alone must clear the hand, and no throw may follow from it.
    t.alive = 0;
    play(r2, t, 0.5f);
    EXPECT_EQ(t.holding_grenade, 0);
    EXPECT_EQ(r2.count_sent(proto::Msg::Throw), 0u);
}

}  // namespace
}  // namespace lkv
