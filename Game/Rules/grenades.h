#pragma once
// A thrown grenade: the throw's velocity and the flight. One code path serves the client that
// draws the grenade and reports where it burst, and the server that flies the same throw to judge
// that report, so it holds no randomness and no globals: the same throw and steps give the same
// bits.
#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"

namespace lkv {

// A throw: this fast along the view, lifted by this much, plus this share of the soldier's own
// velocity (cm/s).
inline constexpr float kThrowSpeed = 1450, kThrowLift = 200, kThrowCarry = 0.5f;
// Gravity on a grenade (cm/s²).
inline constexpr float kGrenadeGravity = 980;
// The step of a flight flown whole (s).
inline constexpr float kGrenadeStep = 1.0f / 120;

// The velocity a throw along the unit `forward` gives.
eng::Vec3 throw_velocity(const eng::Vec3& forward, const eng::Vec3& soldier_velocity);

// What a flight step met: the point struck and the grenade's velocity as it struck.
struct GrenadeBounce {
    bool bounced = false;
    eng::Vec3 point;
    eng::Vec3 velocity;
};

// Moves the grenade by `seconds` along its velocity, then lets gravity act. A surface met on the
// way holds it 2 cm off the surface, mirrored and at 0.4 of its speed, for the rest of the step.
// Without a tree nothing stops it.
GrenadeBounce step_grenade(eng::Vec3& position, eng::Vec3& velocity, float seconds, const eng::Bvh* tree);

// Where a grenade thrown from `start` at `velocity` is when a fuse of `fuse` seconds ends, flown
// in steps of kGrenadeStep as a client flies it frame by frame: the fuse counts down by each
// step, and the step that brings it to 0 or below is the last.
eng::Vec3 grenade_burst_point(eng::Vec3 start, eng::Vec3 velocity, float fuse, const eng::Bvh* tree);

}  // namespace lkv
