#include "Game/Rules/grenades.h"

#include <gtest/gtest.h>

#include "Tools/fixtures/arena.h"

namespace lkv {
namespace {

TEST(Grenades, FlightBouncesAndFuse) {
    eng::Bvh arena;
    kv1::data::fixtures::build_arena_tree(arena);
    // Dropped onto the floor from 10 cm: the step that meets it leaves the grenade 2 cm above it,
    // going up at 0.4 of the speed it struck with.
    eng::Vec3 at{0, 10, -1000}, velocity{0, -600, 0};
    const GrenadeBounce bounce = step_grenade(at, velocity, 1.0f / 30, &arena);
    ASSERT_TRUE(bounce.bounced);
    EXPECT_NEAR(bounce.point.y, 0, 1e-3);
    EXPECT_FLOAT_EQ(bounce.velocity.y, -600 - kGrenadeGravity / 30);
    EXPECT_NEAR(at.y, 2, 1e-3);
    EXPECT_FLOAT_EQ(velocity.y, -0.4f * bounce.velocity.y);
    // Without a tree nothing stops it: position first, then gravity, step by step.
    eng::Vec3 free_at{0, 100, 0}, free_velocity{0, 0, 1000};
    EXPECT_FALSE(step_grenade(free_at, free_velocity, 0.5f, nullptr).bounced);
    EXPECT_EQ(free_at, (eng::Vec3{0, 100, 500}));
    EXPECT_FLOAT_EQ(free_velocity.y, -0.5f * kGrenadeGravity);
    // A flown fuse takes the steps that bring it to 0 or below; a fuse of 0 still takes one.
    const eng::Vec3 start{0, 100, 0}, throw_velocity{0, 0, 120};
    EXPECT_NEAR(grenade_burst_point(start, throw_velocity, 1, nullptr).z, 120, 1);
    EXPECT_NEAR(grenade_burst_point(start, throw_velocity, 0, nullptr).z, 1, 1e-4);
    // Thrown at the central block's face, it comes back off it.
    const eng::Vec3 back = grenade_burst_point({0, 150, -400}, {0, 0, 1450}, 3, &arena);
    EXPECT_LT(back.z, -200);
    EXPECT_NEAR(back.y, 2, 5);
}

}  // namespace
}  // namespace lkv
