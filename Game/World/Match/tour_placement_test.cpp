// The tour's placements on a flat floor with a stair and a wall: facing the sun and away from it,
// the open side, the aim target and the stands beside a soldier and near a spawn point.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Data/Maps/map.h"
#include "Game/Rules/maths.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::standing_world;
using testing::WorldRig;

constexpr double kDegree = 0.017453292519943295;

// Motion a placement has to clear.
void stir(GameWorld& w) {
    w.move_state.velocity = {100, 0, 50};
    w.recoil_up = 2;
    w.recoil_side = 1;
    w.kick_pitch = 3;
    w.kick_yaw = -1;
}

void expect_at_rest(const GameWorld& w) {
    EXPECT_EQ(w.move_state.velocity, eng::Vec3{});
    EXPECT_EQ(w.prev_move_state.position, w.move_state.position);
    EXPECT_EQ(w.recoil_up, 0);
    EXPECT_EQ(w.recoil_side, 0);
    EXPECT_EQ(w.kick_pitch, 0);
    EXPECT_EQ(w.kick_yaw, 0);
}

GameWorld::Soldier& add_soldier(GameWorld& w, uint32_t id, eng::Vec3 at, uint8_t alive, float yaw = 0) {
    GameWorld::Soldier& s = w.soldiers[id];
    s.id = id;
    s.team = 1;
    s.position = at;
    s.alive = alive;
    s.yaw = yaw;
    return s;
}

TEST(TourPlacement, FacingAwayFromTheSunKeepsTheYawOfASunStraightDown) {
    struct Case {
        eng::Vec3 travel;
        float yaw;
    };
    for (const Case c : {Case{{0, -1, 0}, 37}, Case{{0.005f, -1, 0.005f}, 37}, Case{{1, -1, 0}, 90},
                         Case{{0, -0.5f, -1}, 180}}) {
        WorldRig rig;
        GameWorld& w = standing_world(rig);
        w.yaw = 37;
        w.lighting.sun_dir = c.travel;
        stir(w);
        test_access(w).face_away_from_sun();
        EXPECT_NEAR(std::fabs(w.yaw), c.yaw, 1e-3f) << c.travel.x << "," << c.travel.z;
        EXPECT_EQ(w.pitch, -62);
        EXPECT_EQ(w.third_person, 1);
        expect_at_rest(w);
    }
}

TEST(TourPlacement, TheSunSearchKeepsTheFirstBestPair) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    w.move_state.position = {300, 0, -200};
    stir(w);
    // Seen at yaw 90, pitch 10: it travels the other way.
    const double p = 10 * kDegree;
    w.lighting.sun_dir = {float(-std::cos(p)), float(-std::sin(p)), 0};
    test_access(w).place_at_spawn(0, 45, 0, true);
    EXPECT_EQ(w.yaw, 90);
    EXPECT_EQ(w.pitch, 10);
    // Without a map the spawn point is the origin.
    EXPECT_NEAR(w.move_state.position.x, 0, 0.01f);
    EXPECT_NEAR(w.move_state.position.y, 0, 0.5f);
    EXPECT_NEAR(w.move_state.position.z, 0, 0.01f);
    expect_at_rest(w);

    // Without the flag the yaw is the one given; a sun of no length faces yaw 0, pitch -30.
    test_access(w).place_at_spawn(0, 45, 0, false);
    EXPECT_EQ(w.yaw, 45);
    EXPECT_EQ(w.pitch, 0);
    w.lighting.sun_dir = {};
    test_access(w).place_at_spawn(0, 45, 0, true);
    EXPECT_EQ(w.yaw, 0);
    EXPECT_EQ(w.pitch, -30);
}

TEST(TourPlacement, FacingTheSunWalksUpToTheWallAhead) {
    struct Case {
        float wall_distance;
        float z;
    };
    // The wall stands across z = 1000; the floor rises 20 cm at z = 300.
    for (const Case c : {Case{150, 850}, Case{2000, 0}, Case{0, 0}}) {
        WorldRig rig;
        GameWorld& w = standing_world(rig, 1000);
        test_access(w).place_at_spawn(0, 0, c.wall_distance, false);
        EXPECT_NEAR(w.move_state.position.z, c.z, 0.5f) << c.wall_distance;
        EXPECT_NEAR(w.move_state.position.y, c.z > 300 ? 20 : 0, 0.5f);
        expect_at_rest(w);
    }
}

TEST(TourPlacement, TheOpenSideIsTheFirstLongestRay) {
    WorldRig rig;
    // Walls 1000 cm ahead (z) ...
    GameWorld& w = standing_world(rig, 1000);
    w.yaw = 10;
    w.pitch = 20;
    test_access(w).face_open_view();
    // ... so +x (yaw 90) is the first direction with 4000 cm free.
    EXPECT_EQ(w.yaw, 90);
    EXPECT_EQ(w.pitch, 0);
}

TEST(TourPlacement, TheAimTargetIsTheNearestLivingSoldier) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    add_soldier(w, 2, {0, 0, 200}, 0);    // nearest, but dead
    add_soldier(w, 4, {500, 0, 0}, 1);    // as near as 3, later in id order
    add_soldier(w, 3, {0, 0, 500}, 1);
    add_soldier(w, 5, {0, 0, -900}, 1);
    w.soldiers[1].alive = 1;
    w.soldiers[1].position = {0, 0, 1};  // the local soldier is never his own target
    ASSERT_TRUE(test_access(w).nearest_enemy());
    EXPECT_EQ(w.probe_target, 3u);
    EXPECT_NEAR(w.yaw, 0, 1e-3f);
    // Aimed at 110 cm above his feet from the eye.
    const float eye_y = eye_position(w.move_params, w.move_state).y;
    EXPECT_NEAR(eye_y, 164, 0.5f);
    EXPECT_NEAR(w.pitch, std::atan2(110.0 - eye_y, 500.0) / kDegree, 1e-3);

    // Nobody else alive: no target, and no stand beside him.
    for (uint32_t id : {3u, 4u, 5u}) w.soldiers[id].alive = 0;
    EXPECT_FALSE(test_access(w).nearest_enemy());
    EXPECT_EQ(w.probe_target, 0u);
    EXPECT_FALSE(test_access(w).stand_near_enemy(300, 0));
}

TEST(TourPlacement, StandingBesideTheTargetStopsShortOfTheWall) {
    struct Case {
        float target_yaw, angle;
    };
    // The target stands at z = 500, 200 cm from the wall at z = 700; 500 cm ahead of him along
    // his yaw plus the angle is behind the wall, so the stand is 0.3 x 500 = 150 cm from him.
    for (const Case c : {Case{0, 0}, Case{90, -90}}) {
        WorldRig rig;
        GameWorld& w = standing_world(rig, 700);
        add_soldier(w, 2, {0, 20, 500}, 1, c.target_yaw);
        stir(w);
        ASSERT_TRUE(test_access(w).stand_near_enemy(500, c.angle));
        const eng::Vec3 feet = w.move_state.position;
        EXPECT_NEAR(feet.x, 0, 0.5f);
        EXPECT_NEAR(feet.z, 650, 0.5f);
        EXPECT_NEAR(feet.y, 20, 0.5f);
        EXPECT_EQ(w.probe_target, 2u);
        EXPECT_NEAR(std::fabs(w.yaw), 180, 1e-3f);  // facing back at him
        expect_at_rest(w);
    }
    // Dead, the local soldier stands nowhere.
    WorldRig rig;
    GameWorld& w = standing_world(rig, 700);
    add_soldier(w, 2, {0, 20, 500}, 1);
    w.alive = 0;
    const eng::Vec3 before = w.move_state.position;
    EXPECT_FALSE(test_access(w).stand_near_enemy(500, 0));
    EXPECT_EQ(w.move_state.position, before);
}

TEST(TourPlacement, NearASpawnPointInItsOpenestDirectionFacingIt) {
    WorldRig rig;
    GameWorld& w = standing_world(rig, 250);
    w.map = std::make_unique<kv1::data::Map>();
    kv1::data::MapSpawn spawn;
    spawn.x = 0;
    spawn.y = 100;
    spawn.z = 0;
    w.map->spawns.push_back(spawn);
    EXPECT_FALSE(test_access(w).place_near_spawn(1));
    EXPECT_FALSE(test_access(w).place_near_spawn(-1));
    stir(w);
    ASSERT_TRUE(test_access(w).place_near_spawn(0));
    // The wall at z = 250 cuts the rays at 0, 22.5 and 45 degrees; 67.5 is the first one free for
    // 400 cm, and the stand is 360 cm along it.
    const eng::Vec3 feet = w.move_state.position;
    const double a = 67.5 * kDegree;
    EXPECT_NEAR(feet.x, 360 * std::sin(a), 0.5);
    EXPECT_NEAR(feet.z, 360 * std::cos(a), 0.5);
    EXPECT_NEAR(feet.y, 0, 0.5f);
    EXPECT_NEAR(w.yaw, 67.5 - 180, 1e-3);
    const eng::Vec3 eye = eye_position(w.move_params, w.move_state);
    EXPECT_NEAR(w.pitch, std::atan2(100.0 - eye.y, std::hypot(eye.x, eye.z)) / kDegree, 1e-3);
    expect_at_rest(w);
}

TEST(TourPlacement, TheWalkCountsStepsButNotPlacements) {
    WorldRig rig;
    GameWorld& w = standing_world(rig);
    testing::hold(rig, InGo, true);
    const eng::Vec3 start = w.move_state.position;
    for (int i = 0; i < 32; ++i) test_access(w).update_input(1.0f / 64);
    const float walked = w.move_state.position.z - start.z;
    EXPECT_GT(walked, 50);
    EXPECT_NEAR(w.play_figures().walked, walked, 0.5f);
    EXPECT_TRUE(w.play_figures().alive);
    // A placement moves him without walking.
    test_access(w).place_at_spawn(0, 0, 0, false);
    test_access(w).update_input(0);
    EXPECT_NEAR(w.play_figures().walked, walked, 0.5f);
}

TEST(TourPlacement, NothingMovesWithoutACollisionTree) {
    WorldRig rig;
    GameWorld& w = rig.make();
    w.local_id = 1;
    w.alive = 1;
    w.map = std::make_unique<kv1::data::Map>();
    w.map->spawns.push_back(kv1::data::MapSpawn{});
    add_soldier(w, 2, {0, 0, 500}, 1);
    w.move_state.position = {5, 6, 7};
    w.yaw = 12;
    w.pitch = 3;
    test_access(w).place_at_spawn(0, 90, 100, true);
    test_access(w).face_away_from_sun();
    test_access(w).face_open_view();
    EXPECT_FALSE(test_access(w).nearest_enemy());
    EXPECT_FALSE(test_access(w).stand_near_enemy(100, 0));
    EXPECT_FALSE(test_access(w).place_near_spawn(0));
    EXPECT_EQ(w.move_state.position, (eng::Vec3{5, 6, 7}));
    EXPECT_EQ(w.yaw, 12);
    EXPECT_EQ(w.pitch, 3);
    EXPECT_EQ(w.third_person, 0);
}

}  // namespace
}  // namespace lkv
