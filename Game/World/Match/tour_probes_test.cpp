// The tour's probes on a standing world: the readied weapon, the body, view and recoil reports,
// the first scoped slot, the glows and the test drive's third-person view and strafe.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Data/Maps/map.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::standing_world;
using testing::WorldRig;

uint16_t number_of(const char* code) {
    const WeaponDef* w = weapon_by_code(code);
    EXPECT_NE(w, nullptr) << code;
    return w ? w->wire_number() : kNoWeaponNumber;
}

TEST(TourProbes, ReadyWeaponFillsTheHeldMagazineAndClearsTheTimers) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.slot_weapons = default_loadout().weapons;
    w.slot = 0;
    w.magazine = {3, 4, 0, 0, 0, 0};
    w.fire_wait = 0.4f, w.busy_left = 0.08f, w.reload_left = 1.5f;
    w.ready_weapon();
    EXPECT_EQ(w.magazine[0], int32_t(w.weapon_in_slot(0)->magazine));
    EXPECT_EQ(w.magazine[1], 4) << "only the held slot";
    EXPECT_EQ(w.fire_wait, 0);
    EXPECT_EQ(w.busy_left, 0);
    EXPECT_EQ(w.reload_left, 0);

    // An empty slot in hand: the timers still clear, no magazine changes.
    w.slot_weapons[5] = kNoWeaponNumber;
    w.slot = 5;
    w.magazine[5] = 7;
    w.fire_wait = 1;
    w.ready_weapon();
    EXPECT_EQ(w.magazine[5], 7);
    EXPECT_EQ(w.fire_wait, 0);
}

TEST(TourProbes, Reports) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    // Not (yet) in the soldier table: an empty body report.
    w.soldiers.erase(w.local_id);
    EXPECT_EQ(w.body_report(), "");

    GameWorld::Soldier& me = w.soldiers[w.local_id];
    me.id = w.local_id;
    me.leg_clip = "l_run_01";
    me.upper_clip = "u_01_shoot";
    struct Case {
        eng::Vec3 velocity;
        float legs;
        const char* body;
    } cases[] = {
        {{300, 50, 400}, 45.9f, "l_run_01 + u_01_shoot at 500 cm/s, legs 45 degrees off the aim"},
        {{0, -900, 0}, 0, "l_run_01 + u_01_shoot at 0 cm/s, legs 0 degrees off the aim"},
        {{-12.7f, 0, 0}, -30.6f, "l_run_01 + u_01_shoot at 12 cm/s, legs -30 degrees off the aim"},
        {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, std::numeric_limits<float>::infinity(),
         "l_run_01 + u_01_shoot at 0 cm/s, legs 0 degrees off the aim"},
    };
    for (const Case& c : cases) {
        me.velocity = c.velocity;
        me.leg_yaw = c.legs;
        EXPECT_EQ(w.body_report(), c.body);
    }

    // The first-person clip's time in whole centiseconds, truncated.
    w.fp_clip = "shoot";
    for (const auto& [time, text] : {std::pair{0.0f, "shoot at 0 cs"}, std::pair{0.4567f, "shoot at 45 cs"},
                                     std::pair{2.0f, "shoot at 200 cs"}}) {
        w.fp_time = time;
        EXPECT_EQ(w.view_report(), text);
    }

    // The view kick and the cone at the full weight of the shots' spread.
    w.slot_weapons = default_loadout().weapons;
    w.slot = 0;
    w.kick_pitch = 1.234f;
    w.kick_yaw = -0.5f;
    w.shot_spread = 1;
    char expected[96];
    std::snprintf(expected, sizeof expected, "view kicked 1.23 up, -0.50 sideways; cone %.2f degrees",
                  double(w.current_spread(1.0f)));
    EXPECT_EQ(w.recoil_report(), expected);
    EXPECT_NE(w.current_spread(1.0f), w.current_spread(0.6f)) << "the weight shows in the cone";
}

TEST(TourProbes, FirstScopedSlot) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.slot_weapons.fill(kNoWeaponNumber);
    EXPECT_EQ(w.first_scoped_slot(), -1) << "no weapons";
    w.slot_weapons = default_loadout().weapons;
    EXPECT_EQ(w.first_scoped_slot(), -1) << "the default kit has no scope";
    w.slot_weapons[0] = number_of("A005");  // the short scope
    EXPECT_EQ(w.first_scoped_slot(), 0);
    w.slot_weapons[0] = number_of("A001");
    w.slot_weapons[1] = number_of("A009");  // not its slot, but the probe only reads the weapon
    EXPECT_EQ(w.first_scoped_slot(), 1);
}

TEST(TourProbes, FaceGlowTurnsTowardTheMapsGlow) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    const eng::Vec3 eye = eye_position(w.move_params, w.move_state);
    w.map = std::make_unique<kv1::data::Map>();
    w.map->glow_points = {eye + eng::Vec3{100, 0, 0}, eye + eng::Vec3{0, 100, -100}};
    w.move_state.velocity = {50, 0, 0};
    ASSERT_TRUE(w.face_glow(0));
    EXPECT_NEAR(w.yaw, 90, 1e-3);
    EXPECT_NEAR(w.pitch, 0, 1e-3);
    EXPECT_EQ(w.move_state.velocity, eng::Vec3{});
    ASSERT_TRUE(w.face_glow(1));
    EXPECT_NEAR(std::fabs(w.yaw), 180, 1e-3);
    EXPECT_NEAR(w.pitch, 45, 1e-3);
    const float yaw = w.yaw;
    EXPECT_FALSE(w.face_glow(2));
    EXPECT_FALSE(w.face_glow(-1));
    EXPECT_EQ(w.yaw, yaw) << "no glow: no turn";
    w.map.reset();
    EXPECT_FALSE(w.face_glow(0));
}

TEST(TourProbes, TheDrivesThirdPersonViewHoldsWhileSetAndLetsGoOnce) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    auto frame = [&] {
        rig.now += 1.0 / 60;
        test_access(w).move_local(1.0f / 60, true);
    };
    frame();
    EXPECT_EQ(w.third_person, 0);
    w.scripted_input.third_person = 1;
    frame();
    EXPECT_EQ(w.third_person, 1);
    w.third_person = 0;  // a set-up in between: the drive puts the view back
    frame();
    EXPECT_EQ(w.third_person, 1);
    w.scripted_input.third_person = 0;
    frame();
    EXPECT_EQ(w.third_person, 0);
    w.third_person = 1;  // the player's own switch stays his once the drive let go
    frame();
    EXPECT_EQ(w.third_person, 1);
}

TEST(TourProbes, TheDriveStrafesAndWalks) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.yaw = 0;
    w.scripted_input.strafe = 1;
    w.scripted_input.walk = 1;
    for (int i = 0; i < 60; ++i) {
        rig.now += 1.0 / 60;
        test_access(w).move_local(1.0f / 60, true);
    }
    EXPECT_GT(std::fabs(w.move_state.position.x), 50) << "strafing at yaw 0 goes along x";
    EXPECT_NEAR(w.move_state.position.z, 0, 5);
    EXPECT_TRUE(w.action_flags & ActWalk);
}

}  // namespace
}  // namespace lkv
