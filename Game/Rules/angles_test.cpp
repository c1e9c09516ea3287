#include "Game/Rules/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lkv {
namespace {

// The movement, aim and bot code worked with these spellings before they shared one header; a
// constant that drifted by one bit would move every replayed match.
static_assert(kPi == 3.14159265358979f && kPi == 3.14159265f);
static_assert(kRadiansPerDegree == 0.017453292f);
static_assert(kDegreesPerRadian == 57.295776f);

TEST(Angles, WrapTakesTheShortWayRound) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {0, 0}, {179.5f, 179.5f}, {180, -180}, {-180, -180}, {190, -170},
        {-190, 170}, {540, -180}, {-725, -5}, {359, -1}, {3600.25f, 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrap_degrees(c.in), c.out) << c.in;
        EXPECT_EQ(wrap_degrees(double(c.in)), double(c.out)) << c.in;
    }
    EXPECT_TRUE(std::isnan(wrap_degrees(std::numeric_limits<float>::infinity())));
}

TEST(Angles, ViewDirectionLooksAlongYawAndPitch) {
    const eng::Vec3 ahead = view_direction(0.0f, 0.0f);
    EXPECT_EQ(ahead.x, 0);
    EXPECT_EQ(ahead.y, 0);
    EXPECT_EQ(ahead.z, 1);
    const eng::Vec3 east = view_direction(radians(90), 0.0f);  // yaw turns +z toward +x
    EXPECT_NEAR(east.x, 1, 1e-6f);
    EXPECT_NEAR(east.z, 0, 1e-6f);
    const eng::Vec3 up = view_direction(radians(30), radians(90));
    EXPECT_NEAR(up.y, 1, 1e-6f);
    EXPECT_NEAR(std::hypot(up.x, up.z), 0, 1e-6f);

    // Both precisions give the same direction, each a unit vector.
    const auto wide = view_direction(double(radians(-135)), double(radians(20)));
    const eng::Vec3 narrow = view_direction(radians(-135), radians(20));
    EXPECT_NEAR(wide[0], narrow.x, 1e-6);
    EXPECT_NEAR(wide[1], narrow.y, 1e-6);
    EXPECT_NEAR(wide[2], narrow.z, 1e-6);
    EXPECT_NEAR(wide[0] * wide[0] + wide[1] * wide[1] + wide[2] * wide[2], 1, 1e-12);
}

TEST(Angles, FlatDistanceLeavesHeightOut) {
    EXPECT_EQ(flat_distance({0, 0, 0}, {3, 100, 4}), 5);
    EXPECT_EQ(flat_distance({3, -50, 4}, {0, 0, 0}), 5);
    EXPECT_EQ(degrees(radians(45)), 45);
}

}  // namespace
}  // namespace lkv
