// The tour series' maps as files: the mover climbs the missile's ladder and runs up the
// nuclear's stairs from the series' spots, and every map fits its game type.
#include <gtest/gtest.h>

#include <algorithm>

#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Maps/map_test_folder.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/movement.h"
#include "Tools/fixtures/arena.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/series_maps.h"
#include "Tools/fixtures/tour_fixtures.h"

namespace kv1::data {
namespace {

class SeriesMapFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::MapFolder;
        fixtures::add_standard_maps(folder_->builder);
        fixtures::add_tour_fixtures(folder_->builder);
        folder_->open();
    }
    static void TearDownTestSuite() { delete folder_; }

    static eng::Bvh tree_of(const char* id) {
        eng::Bvh tree;
        auto map = load_map(folder_->folder(), id, map_part_collision, nullptr);
        EXPECT_TRUE(map) << id;
        if (map) fixtures::build_collision_tree(*map, tree);
        return tree;
    }

    static test::MapFolder* folder_;
};
test::MapFolder* SeriesMapFiles::folder_ = nullptr;

TEST_F(SeriesMapFiles, EachFitsItsGameType) {
    for (const fixtures::SeriesMap& m : fixtures::series_maps()) {
        SCOPED_TRACE(m.id);
        std::string error;
        auto map = load_map(folder_->folder(), m.id, map_part_drawn | map_part_collision | map_part_script, &error);
        ASSERT_TRUE(map) << error;
        EXPECT_TRUE(lkv::mode_fits_map(m.mode, lkv::MapTraits::of(*map)));
        EXPECT_FALSE(map->batches.empty());
    }
}

// Forward with the view raised: up the ladder, over its top onto the tower; then turned round
// and looking down: back down to the floor.
TEST_F(SeriesMapFiles, TheMissileLadderClimbsOverSixMetresAndDown) {
    const eng::Bvh tree = tree_of("missile");
    const lkv::MoveParams p;
    lkv::MotionState s;
    const eng::Vec3 spot = fixtures::series_ladder_spot;
    s.position = spot;
    lkv::MoveInput in;
    in.yaw = 0, in.pitch = 40, in.forward = 1;
    bool climbed = false, topped = false;
    for (int i = 0; i < 64 * 10 && !topped; ++i) {
        lkv::move_soldier(s, in, 1.0f / 64, p, tree, 1);
        climbed = climbed || (s.on_ladder && s.position.y > spot.y + 300);
        topped = climbed && s.on_ground && !s.on_ladder && s.position.y > spot.y + 600;
    }
    ASSERT_TRUE(climbed) << s.position.y;
    ASSERT_TRUE(topped) << s.position.y;
    in.yaw = 180, in.pitch = -60;
    in.actions = lkv::ActWalk;
    bool down = false;
    for (int i = 0; i < 64 * 12 && !down; ++i) {
        lkv::move_soldier(s, in, 1.0f / 64, p, tree, 1);
        down = s.on_ground && !s.on_ladder && s.position.y < spot.y + 60;
    }
    EXPECT_TRUE(down) << s.position.y;
}

// Running forward for two seconds: up the stairs by more than 250 cm, never more than a step at
// once.
TEST_F(SeriesMapFiles, TheNuclearStairsRiseOverTwoAndAHalfMetres) {
    const eng::Bvh tree = tree_of("nuclear");
    const lkv::MoveParams p;
    lkv::MotionState s;
    const eng::Vec3 spot = fixtures::series_stairs_spot;
    s.position = spot;
    lkv::MoveInput in;
    in.yaw = 0, in.forward = 1;
    float highest = spot.y, largest_step = 0, last = spot.y;
    for (int i = 0; i < 128; ++i) {
        lkv::move_soldier(s, in, 1.0f / 64, p, tree, 1);
        largest_step = std::max(largest_step, s.position.y - last);
        last = s.position.y;
        highest = std::max(highest, s.position.y);
    }
    EXPECT_GT(highest - spot.y, 250.0f);
    EXPECT_LE(largest_step, p.step_height);
}

}  // namespace
}  // namespace kv1::data
