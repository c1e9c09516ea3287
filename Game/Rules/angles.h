#pragma once
// Angles as the game keeps them: headings and pitches in degrees on the wire and in players,
// radians for the maths. Yaw turns from +z toward +x; pitch looks up.
#include <array>
#include <cmath>
#include <numbers>

#include "Engine/Core/vec3.h"

namespace lkv {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kRadiansPerDegree = kPi / 180.0f;
inline constexpr float kDegreesPerRadian = 180.0f / kPi;

inline float radians(float degrees) { return degrees * kRadiansPerDegree; }
inline float degrees(float radians) { return radians * kDegreesPerRadian; }
inline float radians(int degrees) { return radians(float(degrees)); }
// For callers that go on in doubles.
inline double radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }
inline double degrees(double radians) { return radians * (180.0 / std::numbers::pi); }

// Into -180..180, so the turn from one heading to another takes the short way round.
inline float wrap_degrees(float degrees) {
    float r = std::fmod(degrees + 180.0f, 360.0f);
    if (r < 0) r += 360.0f;
    return r - 180.0f;
}
inline double wrap_degrees(double degrees) {
    double r = std::fmod(degrees + 180.0, 360.0);
    if (r < 0) r += 360.0;
    return r - 180.0;
}

// The unit direction a view looks along; yaw and pitch in radians. The double form is for
// callers that go on in doubles.
inline eng::Vec3 view_direction(float yaw, float pitch) {
    const float cp = std::cos(pitch);
    return {std::sin(yaw) * cp, std::sin(pitch), std::cos(yaw) * cp};
}
inline std::array<double, 3> view_direction(double yaw, double pitch) {
    const double cp = std::cos(pitch);
    return {std::sin(yaw) * cp, std::sin(pitch), std::cos(yaw) * cp};
}

// Distance across the ground, heights left out.
inline float flat_distance(const eng::Vec3& a, const eng::Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace lkv
