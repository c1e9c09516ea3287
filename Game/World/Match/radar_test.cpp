// The radar: the floorplan's sizes and shades, what no float can hold, and the soldiers' dots,
// the view cone and the turn that puts the view straight up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/World/Match/floorplan.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::WorldRig;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Mesh {
    std::vector<eng::Vec3> v;
    std::vector<uint32_t> i;
    // A level rectangle at height y.
    void floor(float x0, float z0, float x1, float z1, float y) {
        const uint32_t b = uint32_t(v.size());
        v.insert(v.end(), {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
        i.insert(i.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    // An upright wall along x at z, from y0 to y1.
    void wall(float x0, float x1, float z, float y0, float y1) {
        const uint32_t b = uint32_t(v.size());
        v.insert(v.end(), {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}});
        i.insert(i.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    Floorplan plan() const { return make_floorplan(v, i); }
};

std::array<uint8_t, 4> texel(const Floorplan& p, int col, int row) {
    const uint8_t* px = &p.picture.pixels[(size_t(row) * size_t(p.picture.width) + size_t(col)) * 4];
    return {px[0], px[1], px[2], px[3]};
}

using Rgba = std::array<uint8_t, 4>;

TEST(Floorplan, SizesFromTheLargerSpan) {
    struct Case {
        float x, z;
        int width, height;
        float texel;
    };
    const Case cases[] = {
        {10000, 2400, 512, 123, 19.53f}, {100, 100, 512, 512, 0.195f}, {10000, 30, 512, 16, 19.53f}, {30, 10000, 16, 512, 19.53f},
        {0.2f, 0.1f, 512, 512, 1.0f / 512},
    };
    for (const Case& c : cases) {
        Mesh m;
        m.floor(0, 0, c.x, c.z, 0);
        const Floorplan p = m.plan();
        ASSERT_FALSE(p.empty()) << c.x << " x " << c.z;
        EXPECT_EQ(p.picture.width, c.width) << c.x << " x " << c.z;
        EXPECT_EQ(p.picture.height, c.height) << c.x << " x " << c.z;
        EXPECT_NEAR(p.texel, c.texel, 0.01f);
        EXPECT_FLOAT_EQ(p.extent[0], p.texel * float(c.width));
        EXPECT_FLOAT_EQ(p.extent[1], p.texel * float(c.height));
    }
}

TEST(Floorplan, ShadesWallsAndTheLowerFloor) {
    // Flat within 50 cm: every floor at the middle shade.
    Mesh flat;
    flat.floor(0, 0, 1000, 1000, 10);
    flat.floor(0, 1000, 500, 2000, 50);
    const Floorplan p = flat.plan();
    ASSERT_EQ(p.picture.width, 256);
    EXPECT_EQ(texel(p, 100, 100), (Rgba{136, 138, 128, 205}));
    EXPECT_EQ(texel(p, 100, 400), (Rgba{136, 138, 128, 205}));
    EXPECT_EQ(texel(p, 200, 400), (Rgba{0, 0, 0, 0})) << "outside every triangle";

    // A low floor under a high one on the left half; the high one alone on the right.
    Mesh two;
    two.floor(0, 0, 500, 1000, 0);
    two.floor(0, 0, 1000, 1000, 300);
    two.wall(0, 1000, 900, 0, 300);
    const Floorplan q = two.plan();
    EXPECT_EQ(q.origin.y, 0);
    EXPECT_EQ(texel(q, 100, 100), (Rgba{84, 86, 76, 205})) << "the lower floor decides";
    EXPECT_EQ(texel(q, 400, 100), (Rgba{188, 190, 180, 205}));
    // The wall over the high floor: a = 180, b = 60.
    const int wall_row = int(900 / q.texel);
    EXPECT_EQ(texel(q, 400, wall_row), (Rgba{66, 68, 60, 245}));

    // Walls alone.
    Mesh walls;
    walls.wall(0, 1000, 0, 0, 300);
    walls.wall(0, 1000, 500, 0, 300);
    const Floorplan r = walls.plan();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(texel(r, 10, 0), (Rgba{26, 30, 24, 235}));
}

TEST(Floorplan, WhatIsLeftOutAndWhatLeavesItEmpty) {
    Mesh base;
    base.floor(0, 0, 1000, 1000, 0);
    const Floorplan plain = base.plan();

    // A vertex that is no number, with its triangle, and an index past the list change nothing.
    Mesh odd = base;
    odd.v.push_back({kNaN, 0, 0});
    odd.v.push_back({std::numeric_limits<float>::infinity(), 5, 5});
    const uint32_t n = uint32_t(odd.v.size());
    odd.i.insert(odd.i.end(), {0, n - 2, 1, 0, n - 1, 1, 0, 1, 999});
    const Floorplan p = odd.plan();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.picture.width, plain.picture.width);
    EXPECT_EQ(p.picture.pixels, plain.picture.pixels);
    EXPECT_EQ(p.origin.x, plain.origin.x);

    // A span no float holds, no vertices, too few indices, slopes only, all vertices NaN.
    Mesh huge;
    huge.floor(-3e38f, -3e38f, 3e38f, 3e38f, 0);
    EXPECT_TRUE(huge.plan().empty());
    EXPECT_TRUE(make_floorplan({}, base.i).empty());
    EXPECT_TRUE(make_floorplan(base.v, std::span(base.i).first(2)).empty());
    const std::vector<eng::Vec3> slope = {{0, 0, 0}, {100, 0, 0}, {0, 230, 100}};
    EXPECT_TRUE(make_floorplan(slope, std::vector<uint32_t>{0, 1, 2}).empty());
    const std::vector<eng::Vec3> nan3(3, eng::Vec3{kNaN, kNaN, kNaN});
    EXPECT_TRUE(make_floorplan(nan3, std::vector<uint32_t>{0, 1, 2}).empty());

    // Near the float limit but within it: heights far apart still shade.
    Mesh tall;
    tall.floor(0, 0, 1000, 1000, -3e38f);
    tall.floor(0, 1000, 1000, 2000, 3e38f);
    const Floorplan t = tall.plan();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(texel(t, 10, 10), (Rgba{84, 86, 76, 205}));
    EXPECT_EQ(texel(t, 10, 500), (Rgba{188, 190, 180, 205}));
}

GameWorld& radar_world(WorldRig& rig, uint8_t mode) {
    GameWorld& w = rig.make();
    proto::MatchLoad load = arena_load(mode);
    test_access(w).take_roster(load, 0);
    w.alive = 1;
    w.move_state.position = {0, 0, 0};
    for (auto& [id, s] : w.soldiers) s.alive = 1;
    return w;
}

TEST(Radar, ConeHalfAngle) {
    const std::pair<float, float> cases[] = {{120, 55}, {111, 55}, {110, 55}, {30, 20}, {39, 20}, {80, 40}, {40, 20}, {kNaN, 40}};
    for (auto [fov, want] : cases) EXPECT_FLOAT_EQ(GameWorld::radar_cone_half_angle(fov), want) << fov;
}

TEST(Radar, TheViewPointsUp) {
    WorldRig rig;
    GameWorld& w = radar_world(rig, ModeTeamDeathmatch);
    const float k = 88.0f / 3500;
    struct Case {
        float yaw;
        eng::Vec3 p;
        float x, y;
    };
    const Case cases[] = {
        {0, {0, 0, 3500}, 0, -88}, {90, {3500, 0, 0}, 0, -88}, {0, {3500, 0, 0}, 88, 0}, {180, {0, 500, 3500}, 0, 88}};
    for (const Case& c : cases) {
        w.yaw = c.yaw;
        const GameWorld::CanvasPoint o = w.radar_offset(c.p, k);
        EXPECT_NEAR(o.x, c.x, 1e-3f) << c.yaw;
        EXPECT_NEAR(o.y, c.y, 1e-3f) << c.yaw;
    }
}

TEST(Radar, EnemiesFadeAfterFiringAndAlliesKeepToTheRim) {
    WorldRig rig;
    GameWorld& w = radar_world(rig, ModeTeamDeathmatch);
    // Ash (1) is the local soldier on red; Birch (2) blue; Cedar (3) red.
    const double now = 100;
    const float R = 88, rim = R - ui::scaled(4);
    struct Case {
        double since_fire;
        eng::Vec3 at;
        bool shown;
        uint32_t alpha;
    };
    const Case enemies[] = {
        {0.5, {0, 0, 1000}, true, 255}, {1.5, {0, 0, 1000}, true, 127}, {2.1, {0, 0, 1000}, false, 0},
        {0.1, {0, 0, 4000}, false, 0},  {0.1, {kNaN, 0, 0}, false, 0},
    };
    for (const Case& c : enemies) {
        w.soldiers[2].attack_time = now - c.since_fire;
        w.soldiers[2].position = c.at;
        w.soldiers[3].position = {0, 0, 6000};
        const auto blips = w.radar_blips(now, R);
        const auto it = std::find_if(blips.begin(), blips.end(), [](const auto& b) { return b.id == 2; });
        ASSERT_EQ(it != blips.end(), c.shown) << c.since_fire << " " << c.at.z;
        if (c.shown) {
            EXPECT_EQ(it->colour >> 24, c.alpha);
            EXPECT_EQ(it->colour & 0xffffff, 0x283cffu);
            EXPECT_FALSE(it->ally);
        }
    }
    // The ally 60 m ahead sits on the rim, straight up, with his side's colour.
    w.soldiers[2].attack_time = -10;
    w.soldiers[3].yaw = 90;
    auto blips = w.radar_blips(now, R);
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_EQ(blips[0].id, 3u);
    EXPECT_TRUE(blips[0].ally);
    EXPECT_NEAR(blips[0].offset.x, 0, 1e-3f);
    EXPECT_NEAR(blips[0].offset.y, -rim, 1e-3f);
    EXPECT_NEAR(blips[0].facing, 1.5708f, 1e-4f);
    // Two metres below: another floor; one and a half: the same.
    for (auto [below, other] : {std::pair{200.0f, true}, {150.0f, false}}) {
        w.soldiers[3].position = {0, -below, 500};
        EXPECT_EQ(w.radar_blips(now, R)[0].other_floor, other) << below;
    }
    // Hidden, dead and the local soldier are never dots.
    w.soldiers[3].hidden = 1;
    EXPECT_TRUE(w.radar_blips(now, R).empty());

    // Single Battle has no sides: a soldier of the same side is an enemy.
    GameWorld& single = radar_world(rig, ModeSingleBattle);
    single.soldiers[3].position = {0, 0, 500};
    single.soldiers[2].position = {0, 0, 500};
    EXPECT_TRUE(single.radar_blips(now, R).empty());
    single.soldiers[3].attack_time = now - 0.5;
    blips = single.radar_blips(now, R);
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_FALSE(blips[0].ally);
}

}  // namespace
}  // namespace lkv
