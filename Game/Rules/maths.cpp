/*
 * Computes body heights, reach, ray hits, damage and cannon aim from its arguments and the body or
 * movement settings, with no state kept between calls. A hit test takes the body's height from the
 * stance flags, stacks three boxes on the feet and asks one ray-against-box helper for each. Eye
 * heights come in two forms, one from the stance flags and one from the stance blends, which agree
 * when the blends are at 0 or 1. Comparisons written as !(a > b) also send NaN to the early
 * return.
 */
#include "Game/Rules/maths.h"

#include <cmath>
#include <limits>

#include "Game/Rules/angles.h"

namespace lkv {

namespace {

// Entry distance of the ray into the box, or -1.
float box_entry(const eng::Vec3& s, const eng::Vec3& d, const eng::Vec3& lo, const eng::Vec3& hi) {
    // Starting at 0 makes a ray that begins inside the box return 0 and rules out a box behind the
    // start. Distances are in lengths of d, so they are centimetres only for a unit direction.
    float tmin = 0, tmax = std::numeric_limits<float>::infinity();
    const float so[3] = {s.x, s.y, s.z};
    const float dd[3] = {d.x, d.y, d.z};
    const float l[3] = {lo.x, lo.y, lo.z};
    const float h[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces would divide by zero; it either stays between them
        // all the way or misses.
        if (dd[a] == 0) {
            if (so[a] < l[a] || so[a] > h[a]) return -1;
            continue;
        }
        float t1 = (l[a] - so[a]) / dd[a];
        float t2 = (h[a] - so[a]) / dd[a];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        // The ray has left one pair of faces before entering another, so it passes the box by.
        if (tmin > tmax) return -1;
    }
    return tmin;
}

}  // namespace

float BodySize::height(uint16_t state_flags) const {
    if (!(state_flags & StCrouched)) return stand_height;
    return (state_flags & StOnGround) ? crouch_height : third_height;
}

float BodySize::eye_height(uint16_t state_flags) const {
    float eye = stand_eye;
    if (state_flags & StCrouched) {
        eye += crouch_eye - stand_eye;
        // In the air the crouched body is third_height tall, and the eye drops by the same
        // difference.
        if (!(state_flags & StOnGround)) eye -= crouch_height - third_height;
    }
    return eye;
}

float MoveParams::at(int i) const {
    // Callers' indices follow this order. The array is sized by kCount, so a count raised without
    // a new row would leave a null member pointer at the end.
    static constexpr float MoveParams::*kFields[kCount] = {
        &MoveParams::radius, &MoveParams::stand_height, &MoveParams::crouch_height,
        &MoveParams::third_height, &MoveParams::stand_eye, &MoveParams::crouch_eye,
        &MoveParams::step_height, &MoveParams::run_speed, &MoveParams::back_factor,
        &MoveParams::walk_factor, &MoveParams::crouch_factor, &MoveParams::ground_accel,
        &MoveParams::max_speed, &MoveParams::stance_rate, &MoveParams::ladder_speed,
        &MoveParams::gravity, &MoveParams::jump_speed, &MoveParams::max_fall, &MoveParams::jump_rearm,
        &MoveParams::floor_normal_y, &MoveParams::air_accel, &MoveParams::slide_passes,
        &MoveParams::ladder_reach, &MoveParams::unstick_reach, &MoveParams::ladder_push,
        &MoveParams::ladder_side_factor};
    return i >= 0 && i < kCount ? this->*kFields[i] : 0.0f;
}

// Returns the part of the climb that the steepest walkable floor cannot explain, or 0 when that is
// under 4 or more than step_height + 4. With floor_normal_y 0.8 the slope is 0.75, so a point 20
// across and 35 up leaves 35 - 15 = 20.
float MoveParams::can_reach(const eng::Vec3& from, const eng::Vec3& to) const {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float across = std::sqrt(dx * dx + dz * dz);
    // The lower bound keeps the division by n finite.
    const float n = std::clamp(floor_normal_y, 0.01f, 1.0f);
    const float slope = std::sqrt(std::max(0.0f, 1 - n * n)) / n;  // rise per cm on the steepest floor
    const float rise = (to.y - from.y) - across * slope;
    return rise >= 4 && rise <= step_height + 4 ? rise : 0.0f;
}

eng::Vec3 eye_position(const BodySize& body, const MotionState& state) {
    const float crouch = std::clamp(state.crouch_blend, 0.0f, 1.0f);
    const float third = std::clamp(state.third_blend, 0.0f, 1.0f);
    const float eye = body.stand_eye + (body.crouch_eye - body.stand_eye) * crouch -
                      (body.crouch_height - body.third_height) * third;
    return state.position + eng::Vec3{0, eye, 0};
}

int32_t fall_damage(float height, float modifier_percent) {
    if (!(height > 420)) return 0;
    // The modifier can only reduce damage: a fall of 920 gives 110, with -50 it gives 55, and with
    // +50 still 110.
    const float scale = std::isfinite(modifier_percent)
                            ? std::clamp(1 + modifier_percent / 100.0f, 0.0f, 1.0f) : 1.0f;
    return static_cast<int32_t>(std::lround((std::min(height, 10000.0f) - 420) * 0.22f * scale));
}

bool ray_hits_body(const eng::Vec3& start, const eng::Vec3& direction, const eng::Vec3& feet,
                   uint16_t state_flags, const BodySize& body, float max_distance,
                   float& distance, uint8_t& zone) {
    const float h = body.height(state_flags);
    struct Box {
        float half, bottom, top;
        uint8_t zone;
    };
    // For h = 180 the legs reach 86.4, the upper body 154 and the head 178. The boxes follow the
    // world axes and do not turn with the soldier.
    const Box boxes[3] = {
        {10, h - 26, h - 2, ZoneHead},
        {20, 0.48f * h, h - 26, ZoneUpper},
        {18, 0, 0.48f * h, ZoneLegs},
    };
    bool hit = false;
    float best = max_distance;
    for (const Box& b : boxes) {
        const eng::Vec3 lo{feet.x - b.half, feet.y + b.bottom, feet.z - b.half};
        const eng::Vec3 hi{feet.x + b.half, feet.y + b.top, feet.z + b.half};
        const float t = box_entry(start, direction, lo, hi);
        // Strictly less, so a tie on a shared face goes to the box listed first, and an entry at
        // exactly max_distance is no hit.
        if (t >= 0 && t < best) {
            best = t;
            zone = b.zone;
            hit = true;
        }
    }
    // On a miss both distance and zone keep the caller's values.
    if (hit) distance = best;
    return hit;
}

float penetration_falloff(float thickness, float power) {
    if (!(thickness > 0) || !(power > 0)) return 1;
    // Thickness 5 against power 20 gives 0.85; the factor does not fall below 0.4.
    return 1 - 0.6f * std::clamp(thickness / power, 0.0f, 1.0f);
}

int32_t blast_damage_at(float distance) {
    if (!std::isfinite(distance)) return 0;  // no real distance: no blast reached it
    if (!(distance > 37.5f)) return 75;
    if (distance > 300) return 0;
    // Halfway, at 168.75, this is 75 - 27.5 = 47.5, rounded to 48.
    return static_cast<int32_t>(std::lround(75 - 55 * (distance - 37.5f) / 262.5f));
}

eng::Vec3 aim_angles(const eng::Vec3& /*position*/, const eng::Vec3& facing, const eng::Vec3& aim) {
    // The facing's horizontal direction, (0, 0, 1) when it has none.
    float fx = facing.x, fz = facing.z;
    const float fl = std::sqrt(fx * fx + fz * fz);
    if (fl > 1e-6f) {
        fx /= fl;
        fz /= fl;
    } else {
        fx = 0;
        fz = 1;
    }
    eng::Vec3 d = eng::length(aim) < 1e-3f ? eng::normalize(facing) : eng::normalize(aim);
    // A unit vector has length 1, so a shorter result means neither aim nor facing gave a
    // direction.
    if (eng::length(d) < 0.5f) d = {fx, 0, fz};

    float hx = d.x, hz = d.z;
    const float hl = std::sqrt(hx * hx + hz * hz);
    if (hl > 1e-6f) {
        hx /= hl;
        hz /= hl;
    } else {
        // An aim straight up or down has no heading of its own and takes the facing's.
        hx = fx;
        hz = fz;
    }
    if (hx * fx + hz * fz < 0) {
        // Behind the cannon: turned to the side it leans to.
        const float cross = fx * hz - fz * hx;
        // Facing (0, 0, 1) with aim (0.6, 0, -0.8) gives cross -0.6 and turns to (1, 0). An aim
        // directly behind has cross 0 and takes this first branch.
        if (cross >= 0) {
            hx = -fz;
            hz = fx;
        } else {
            hx = fz;
            hz = -fx;
        }
    }
    // Uses the aim's own elevation from before the sideways turn, so turning does not change the
    // pitch.
    const float pitch = std::clamp(std::atan2(d.y, hl) * 180.0f / kPi, -25.0f, 80.0f) * kPi / 180.0f;
    return {std::cos(pitch) * hx, std::sin(pitch), std::cos(pitch) * hz};
}

// The drop is that of a constant downward pull of 400: at t = 2 the point is 800 below the
// straight line.
eng::Vec3 arc_position(const eng::Vec3& start, const eng::Vec3& velocity, float t) {
    return start + velocity * t - eng::Vec3{0, 200 * t * t, 0};
}

}  // namespace lkv
