#pragma once
// Body, hit and blast maths shared by the server and the client.
//
// ground_probe and solid_thickness work on any collision tree with the collision tree's queries:
//   void ray_cast(Hit&, const eng::Vec3& start, const eng::Vec3& end) const;
//   void sweep_box(Hit&, const eng::Vec3& start, const eng::Vec3& end, const eng::Vec3& half) const;
//   bool overlaps_box(const eng::Vec3& centre, const eng::Vec3& half) const;
// where Hit (Tree::Hit) has fraction (1: nothing hit), position, start_solid and back_face.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Engine/Core/vec3.h"
#include "Game/Rules/body.h"

namespace lkv {

// Feet plus the eye height of the stance blends.
eng::Vec3 eye_position(const BodySize& body, const MotionState& state);

// 0 up to 420 cm; then 0.22 a cm above it (at most 10,000 cm), scaled by 1 + modifier / 100.
int32_t fall_damage(float height, float modifier_percent);

enum BodyZone : uint8_t { ZoneHead = 1, ZoneUpper = 2, ZoneLegs = 5 };

// The nearest of a soldier's three boxes that the ray enters before max_distance.
bool ray_hits_body(const eng::Vec3& start, const eng::Vec3& direction, const eng::Vec3& feet,
                   uint16_t state_flags, const BodySize& body, float max_distance,
                   float& distance, uint8_t& zone);

// Damage factor after passing solid matter: 1 - 0.6 * clamp(thickness / power, 0, 1).
float penetration_falloff(float thickness, float power);

// 75 up to 37.5 cm, falling to 20 at 300 cm, 0 beyond.
int32_t blast_damage_at(float distance);

// A cannon's firing direction: the aim, pitch within -25..80 degrees and within 90 degrees of
// the facing horizontally.
eng::Vec3 aim_angles(const eng::Vec3& position, const eng::Vec3& facing, const eng::Vec3& aim);

// start + velocity * t, 200 t^2 lower.
eng::Vec3 arc_position(const eng::Vec3& start, const eng::Vec3& velocity, float t);

// The point settled on the floor: the standing box is raised from 40 cm above the point in
// steps of 20 (8 steps at most, so 200 cm at the highest) until it is free, then swept down
// 600 cm. A sweep that starts inside geometry gives the point back unchanged.
template <class Tree>
eng::Vec3 ground_probe(const BodySize& body, const Tree& tree, const eng::Vec3& point) {
    const float half_h = body.stand_height * 0.5f;
    const eng::Vec3 half{body.radius, half_h, body.radius};
    eng::Vec3 centre = point + eng::Vec3{0, 40 + half_h, 0};
    for (int i = 0; i < 8 && tree.overlaps_box(centre, half); ++i) centre.y += 20;
    typename Tree::Hit hit;
    tree.sweep_box(hit, centre, centre - eng::Vec3{0, 600, 0}, half);
    if (hit.start_solid) return point;
    return hit.position - eng::Vec3{0, half_h, 0};
}

// Centimetres of solid matter on the segment, crossing by crossing (each counted as at least
// 4 cm, at most 8 rays); 0 when clear or shorter than 1 cm; -1 once the sum exceeds the power,
// or when matter remains that the rays could not measure. A surface with only one face along the
// line (a sign, a flag: no exit face beyond an entry, or no entry face before an exit) is a sheet
// and counts 4 cm; a closed solid that holds an end of the segment counts up to that end.
template <class Tree>
float solid_thickness(const Tree& tree, const eng::Vec3& from, const eng::Vec3& to, float power) {
    constexpr int kMaxRays = 8;
    constexpr float kNudge = 0.1f;
    // How far past an end of the segment the other face of a solid is looked for.
    constexpr float kProbe = 10000;
    const eng::Vec3 segment = to - from;
    const float length = eng::length(segment);
    if (!(length >= 1)) return 0;
    const eng::Vec3 dir = segment * (1.0f / length);
    float sum = 0, at = 0;
    int rays = 0;
    while (at < length) {
        if (rays >= kMaxRays) return -1;
        typename Tree::Hit hit;
        tree.ray_cast(hit, from + dir * at, to);
        ++rays;
        if (!(hit.fraction < 1)) break;
        float enter = at + hit.fraction * (length - at);
        float exit;
        if (hit.back_face) {
            // Left a solid without entering it: the ray started inside one, when a face behind
            // the start lets it in; otherwise this is the back of a sheet.
            if (rays >= kMaxRays) return -1;
            const eng::Vec3 start = from + dir * at;
            typename Tree::Hit behind;
            tree.ray_cast(behind, start, start - dir * kProbe);
            ++rays;
            exit = enter;
            if (behind.fraction < 1 && behind.back_face) enter = at;
        } else {
            if (rays >= kMaxRays) return -1;
            const float from_at = enter + kNudge;
            typename Tree::Hit out;
            tree.ray_cast(out, from + dir * from_at, to);
            ++rays;
            if (out.fraction < 1) {
                exit = from_at + out.fraction * (length - from_at);
            } else {
                // No exit before the end: the end lies inside a solid when its exit face lies
                // beyond; else what was entered is a sheet.
                if (rays >= kMaxRays) return -1;
                typename Tree::Hit beyond;
                tree.ray_cast(beyond, to, to + dir * kProbe);
                ++rays;
                exit = beyond.fraction < 1 && beyond.back_face ? length : enter;
            }
        }
        sum += std::max(4.0f, exit - enter);
        if (sum > power) return -1;
        at = exit + kNudge;
    }
    return sum;
}

}  // namespace lkv
