// The synthetic arena as map files: the loader reads what the code builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Maps/map_test_folder.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/movement.h"
#include "Tools/fixtures/arena.h"
#include "Tools/fixtures/arena_lamps.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/pirate_ship.h"

namespace kv1::data {
namespace {

using fixtures::ArenaKind;

// Compares in order and without tolerance, so the files have to carry each coordinate and yaw
// exactly, and the loader must keep the order of the spawns.
bool same_spawns(const std::vector<MapSpawn>& a, const std::vector<MapSpawn>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z ||
            a[i].yaw != b[i].yaw || a[i].sector != b[i].sector)
            return false;
    }
    return true;
}

// Shares one map folder among all tests of the suite, since it is written once and then only read.
// A test that changed it would affect the ones after it.
class ArenaFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::MapFolder;
        // The maps have to be in the builder before open() is called.
        fixtures::add_standard_maps(folder_->builder);
        folder_->open();
    }
    static void TearDownTestSuite() { delete folder_; }
    static test::MapFolder* folder_;
};
// Null until SetUpTestSuite() has run, so nothing may use it during static initialisation.
test::MapFolder* ArenaFiles::folder_ = nullptr;

TEST_F(ArenaFiles, LoadsAsTheCodeBuildsIt) {
    std::set<std::string> listed;
    for (const MapEntry& e : list_maps(folder_->folder())) listed.insert(e.id);
    // Each arena kind is a map with its own id, loaded from the folder and compared with the map
    // the code builds directly.
    for (ArenaKind kind : {ArenaKind::objectives, ArenaKind::bomb}) {
        SCOPED_TRACE(fixtures::arena_id(kind));
        EXPECT_TRUE(listed.count(fixtures::arena_id(kind)));
        std::string error;
        auto loaded = load_map(folder_->folder(), fixtures::arena_id(kind),
                               map_part_drawn | map_part_collision | map_part_script, &error);
        ASSERT_TRUE(loaded) << error;
        const Map built = fixtures::arena_map(kind);
        EXPECT_EQ(loaded->id, built.id);
        EXPECT_EQ(loaded->path, built.path);
        EXPECT_EQ(loaded->name, built.name);
        EXPECT_EQ(loaded->objective_type, built.objective_type);
        EXPECT_EQ(loaded->missing_meshes.size(), 0u);

        // Collision: the same triangles, kinds and owners, bit for bit.
        EXPECT_EQ(loaded->collision_vertices, built.collision_vertices);
        EXPECT_EQ(loaded->collision_indices, built.collision_indices);
        EXPECT_EQ(loaded->triangle_surfaces, built.triangle_surfaces);
        EXPECT_EQ(loaded->triangle_objects, built.triangle_objects);
        EXPECT_EQ(loaded->object_names, built.object_names);
        EXPECT_EQ(loaded->bounds_min, built.bounds_min);
        EXPECT_EQ(loaded->bounds_max, built.bounds_max);
        // Compared with fixed numbers and not with the built map, because a kind missing from both
        // would otherwise go unnoticed.
        std::set<uint8_t> kinds(loaded->triangle_surfaces.begin(), loaded->triangle_surfaces.end());
        EXPECT_EQ(kinds, (std::set<uint8_t>{0, 7, 10}));  // walls and floors, glass, ladder

        // Script.
        EXPECT_TRUE(same_spawns(loaded->spawns, built.spawns));
        EXPECT_TRUE(same_spawns(loaded->zombie_spawns, built.zombie_spawns));
        EXPECT_TRUE(same_spawns(loaded->human_spawns, built.human_spawns));
        // The sizes are asserted, not just expected, before each of these loops, as the loop
        // indexes the loaded list by the built list's length.
        ASSERT_EQ(loaded->mission_objects.size(), built.mission_objects.size());
        for (size_t i = 0; i < built.mission_objects.size(); ++i) {
            EXPECT_EQ(loaded->mission_objects[i].type, built.mission_objects[i].type);
            EXPECT_EQ(loaded->mission_objects[i].file_name, built.mission_objects[i].file_name);
            EXPECT_EQ(loaded->mission_objects[i].position, built.mission_objects[i].position);
            EXPECT_EQ(loaded->mission_objects[i].angles, built.mission_objects[i].angles);
        }
        ASSERT_EQ(loaded->evacuation_zones.size(), built.evacuation_zones.size());
        for (size_t i = 0; i < built.evacuation_zones.size(); ++i) {
            EXPECT_EQ(loaded->evacuation_zones[i].blue, built.evacuation_zones[i].blue);
            EXPECT_EQ(loaded->evacuation_zones[i].position, built.evacuation_zones[i].position);
            EXPECT_EQ(loaded->evacuation_zones[i].radius, built.evacuation_zones[i].radius);
        }
        ASSERT_EQ(loaded->water_mark_positions.size(), built.water_mark_positions.size());
        for (size_t i = 0; i < built.water_mark_positions.size(); ++i) {
            EXPECT_EQ(loaded->water_mark_positions[i].location, built.water_mark_positions[i].location);
            EXPECT_EQ(loaded->water_mark_positions[i].position, built.water_mark_positions[i].position);
        }
        EXPECT_EQ(loaded->npc_spawns, built.npc_spawns);
        EXPECT_EQ(loaded->ammo_boxes, built.ammo_boxes);
        // For sectors only the number is compared, not their contents.
        EXPECT_EQ(loaded->sectors.size(), built.sectors.size());

        // What the modes look for.
        int red = 0, blue = 0, personal = 0, bombs = 0, others = 0;
        // The conditional yields the counter itself, which is then incremented: kind 0 counts as
        // red, 1 as blue and any other value as personal.
        for (const MapSpawn& s : built.spawns) (s.kind == 0 ? red : s.kind == 1 ? blue : personal)++;
        for (const MissionObject& o : built.mission_objects) (o.type == "Bomb" ? bombs : others)++;
        // These look at the built map; the comparisons above carry the result over to the loaded
        // one.
        EXPECT_GE(red, 2);
        EXPECT_GE(blue, 2);
        EXPECT_GE(personal, 2);
        EXPECT_EQ(bombs, 2);
        EXPECT_EQ(others, 1);
        EXPECT_EQ(built.mission_objects.back().file_name, "crate.osf");
        bool blue_zone = false, other_zone = false;
        // Picks the flag to set in the same way, so one zone of each side is needed for both to
        // become true.
        for (const EvacuationZone& z : built.evacuation_zones) (z.blue ? blue_zone : other_zone) = true;
        EXPECT_TRUE(blue_zone && other_zone);
        EXPECT_FALSE(built.zombie_spawns.empty());
        EXPECT_FALSE(built.human_spawns.empty());
        EXPECT_FALSE(built.water_mark_positions.empty());
    }
    auto arena = fixtures::arena_map(ArenaKind::objectives);
    // The exact string matters, including the order of the words; the bomb arena carries a single
    // word instead.
    EXPECT_EQ(arena.objective_type, "TakeBack Sniper Horror Occupy Pirate");
    EXPECT_EQ(fixtures::arena_map(ArenaKind::bomb).objective_type, "Bomb");
}

// The ship's files load at the size of its code twin, so the fixed cannon points stand on its
// decks: a file written in centimetres would load at half the size, the points off the ship.
TEST_F(ArenaFiles, ThePirateShipLoadsAtItsOwnSize) {
    std::string error;
    // The drawn part is left out, as nothing below reads it.
    auto loaded = load_map(folder_->folder(), "pirateship", map_part_collision | map_part_script, &error);
    ASSERT_TRUE(loaded) << error;
    const Map built = fixtures::pirate_ship_map();
    EXPECT_EQ(loaded->collision_vertices, built.collision_vertices);
    EXPECT_EQ(loaded->bounds_min, built.bounds_min);
    EXPECT_EQ(loaded->bounds_max, built.bounds_max);
    ASSERT_EQ(loaded->spawns.size(), built.spawns.size());
    for (size_t i = 0; i < built.spawns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded->spawns[i].kind, built.spawns[i].kind);
        EXPECT_EQ(loaded->spawns[i].x, built.spawns[i].x);
        EXPECT_EQ(loaded->spawns[i].z, built.spawns[i].z);
        // Yaws are compared on the circle: 359.995 against 0 differs by 359.995, which remainder()
        // folds to -0.005 and so passes.
        EXPECT_NEAR(std::remainder(loaded->spawns[i].yaw - built.spawns[i].yaw, 360.0f), 0, 0.01);
    }
    ASSERT_EQ(loaded->water_mark_positions.size(), built.water_mark_positions.size());
    for (size_t i = 0; i < built.water_mark_positions.size(); ++i) {
        EXPECT_EQ(loaded->water_mark_positions[i].position, built.water_mark_positions[i].position);
        EXPECT_EQ(loaded->water_mark_positions[i].radius, built.water_mark_positions[i].radius);
    }
    EXPECT_EQ(loaded->npc_spawns, built.npc_spawns);

    // Each cannon point has deck under it within a few centimetres.
    eng::Bvh tree;
    // Built from the loaded map, so the cannon points are tried against what the files hold and
    // not against the code twin.
    fixtures::build_collision_tree(*loaded, tree);
    for (const lkv::CannonPoint& c : lkv::pirate_ship_points("pirateship")) {
        SCOPED_TRACE(c.position.x);
        eng::Bvh::Hit hit;
        // The ray runs from 50 above the point to 50 below it, so a deck further away than that is
        // missed altogether.
        tree.ray_cast(hit, c.position + eng::Vec3{0, 50, 0}, c.position - eng::Vec3{0, 50, 0});
        // A fraction of 1 means that nothing was hit; the hit position is only worth reading after
        // this check.
        ASSERT_LT(hit.fraction, 1.0f);
        EXPECT_NEAR(hit.position.y, c.position.y, 5.0f);
    }
    // Behind, beside and across from a deck cannon there is open deck to stand on.
    const lkv::CannonPoint& deck = lkv::pirate_ship_points("pirateship")[2];
    // Turns the facing by a quarter in the horizontal plane: (0, 0, 1) gives (-1, 0, 0). The
    // offsets below therefore follow the cannon's own direction and would move with it.
    const eng::Vec3 f = deck.facing, side{-f.z, 0, f.x};
    for (const eng::Vec3& at : {deck.position - f * 260.0f, deck.position - f * 520.0f + side * 420.0f,
                                deck.position - f * 70.0f, deck.position - f * 320.0f - side * 220.0f}) {
        // Two traces, because the spots are told apart only by x and z together.
        SCOPED_TRACE(at.x);
        SCOPED_TRACE(at.z);
        eng::Bvh::Hit hit;
        // Starting 1000 up makes the ray meet anything that stands over the spot first. That would
        // give a height other than 0, so passing shows that the deck is there and also that it is
        // clear.
        tree.ray_cast(hit, at + eng::Vec3{0, 1000, 0}, at - eng::Vec3{0, 50, 0});
        ASSERT_LT(hit.fraction, 1.0f);
        EXPECT_NEAR(hit.position.y, 0.0f, 1.0f);
    }
}

// The loaded tree and the code-built one move a soldier the same, bit for bit.
TEST_F(ArenaFiles, TheMoverAgreesOnBothTrees) {
    auto loaded = load_map(folder_->folder(), "arena", map_part_collision, nullptr);
    ASSERT_TRUE(loaded);
    eng::Bvh from_files, from_code;
    fixtures::build_collision_tree(*loaded, from_files);
    fixtures::build_arena_tree(from_code);
    // A cheap check first: with different triangle counts, a later mismatch in the movement would
    // say little.
    ASSERT_EQ(from_files.triangles().size(), from_code.triangles().size());
    // The seed is fixed and the generator's sequence is set by the standard, so a failing step can
    // be reproduced.
    std::mt19937 rng(3);
    lkv::MotionState a, b;
    // Both soldiers must start from the same state, as each step builds on the one before.
    a.position = b.position = {0, 1, -800};
    const lkv::MoveParams p;
    // 3000 steps of 1/64 second make about 47 seconds of walking.
    for (int i = 0; i < 3000; ++i) {
        lkv::MoveInput in;
        in.yaw = float(rng() % 360);
        // The remainder is unsigned, so it becomes an int before 60 is taken away; otherwise small
        // values would wrap. The range is -60 to 59.
        in.pitch = float(int(rng() % 120) - 60);
        // Gives -1, 0 or 1, so standing still and diagonals occur as well.
        in.forward = float(int(rng() % 3) - 1);
        in.side = float(int(rng() % 3) - 1);
        // The mask keeps three independent bits, so jumping, crouching and walking also occur
        // together.
        in.actions = uint16_t(rng() & (lkv::ActJump | lkv::ActCrouch | lkv::ActWalk));
        lkv::move_soldier(a, in, 1.0f / 64, p, from_files, 1);
        lkv::move_soldier(b, in, 1.0f / 64, p, from_code, 1);
        // Bytes are compared instead of using a tolerance, since a difference in the last bit
        // would feed into all later steps. The assertion stops at the first step that differs and
        // prints its number.
        ASSERT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0) << i;
        ASSERT_EQ(std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity), 0) << i;
    }
}

// The arena's lamps load as the frame's lights see them, and its pool reads as water to a shot.
TEST_F(ArenaFiles, LampsAndThePool) {
    std::string report;
    // The report serves as the failure message, so it shows what the lamp check found.
    ASSERT_TRUE(fixtures::verify_arena_lamps(folder_->folder(), &report)) << report;
    auto map = load_map(folder_->folder(), "arena", map_part_drawn | map_part_collision, nullptr);
    ASSERT_TRUE(map);
    // Every lamp must become exactly one light shape; the loop alone would pass on an empty list.
    ASSERT_EQ(map->light_shapes.size(), fixtures::arena_lamps().size());
    for (const LightShape& s : map->light_shapes) {
        if (s.kind == 1) {
            EXPECT_NEAR(s.length, 250, 1e-2f);  // a beam: size 250, down
            EXPECT_NEAR(s.direction.y, -1, 1e-5f);
        } else {
            EXPECT_NEAR(s.length, 30, 1e-3f);  // a plain lamp small enough for a corona
        }
    }
    using P = fixtures::ArenaPool;
    eng::Bvh surfaces;
    map->build_surface_bvh(surfaces);
    // The middle of the pool, well away from its edges, where a ray could hit the rim instead.
    const float x = (P::x_lo + P::x_hi) / 2, z = (P::z_lo + P::z_hi) / 2;
    eng::Bvh::Hit hit;
    // The water must be what a ray from above meets; another surface in its place would show as a
    // different height or kind.
    surfaces.ray_cast(hit, {x, 100, z}, {x, -100, z});
    ASSERT_LT(hit.fraction, 1);
    EXPECT_NEAR(hit.position.y, P::y, 1e-3f);
    EXPECT_EQ(hit.kind, 3);  // the water material
}

}  // namespace
}  // namespace kv1::data
