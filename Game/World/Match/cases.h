#pragma once
// Spent cases thrown out of guns: they fall, bounce, settle and fade within six seconds.
#include <cstdint>

#include "Engine/Core/vec3.h"

namespace lkv {

struct SpentCase {
    eng::Vec3 position;
    eng::Vec3 velocity;  // cm/s
    float tilt = 0;      // radians, about the case's own X axis
    float yaw = 0;       // radians
    float tilt_speed = 0, yaw_speed = 0;  // rad/s
    double birth = 0;    // App clock
    uint8_t kind = 0;    // 0 rifle case, 1 shotgun shell
    uint8_t resting = 0;
    double reserved = -10;  // keeps the record's layout; nothing reads it
};
static_assert(sizeof(SpentCase) == 64);

// The most cases in the world at once: a 97th pushes out the oldest.
constexpr size_t kMaxCases = 96;
// The most sprays on the walls at once.
constexpr size_t kMaxSprays = 64;

}  // namespace lkv
