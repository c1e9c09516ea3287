#pragma once
// The server's checks of what a client says its shots and throws did: fire rate, claims per
// shot, reach, sight and the solid matter crossed, grenade bursts against the throws seen, and the
// damage after distance and defence. Each check takes the few values it needs, so the match's
// handlers stay readable and every rule can be tested on its own.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/weapons.h"

namespace lkvs {

// A throw of a class-7 weapon the server saw: a burst the client reports must belong to one.
struct Launch {
    uint16_t weapon = lkv::kNoWeaponNumber;
    double time = 0;
    eng::Vec3 position;
    eng::Vec3 velocity;  // as the server holds it: bounded by what a throw can give
};

// The per-thread generator of the armour and head-shot rolls; tests and the simulator seed it.
void seed_thread_random(uint64_t seed);
// A uniform number in [0, 1) from the thread's generator.
double random_unit();

// Damage flags that travel from a hit to the death.
enum DamageFlags : uint16_t {
    FlagHead = 0x1,
    FlagGrenade = 0x2,
    FlagKnife = 0x4,
    FlagThroughWall = 0x100,
    FlagBomb = 0x800,
    FlagRaw = 0x2000,  // falls: no mode rules, no defence
};

// The weapon's damage for a zone at a distance, after the fall-off towards its range.
float weapon_damage_at(const lkv::WeaponDef& weapon, float distance, uint8_t zone);

// Seconds a weapon needs between shots: 0.7 × 60 / rpm (rpm below 1 counts as 1).
double fire_interval(const lkv::WeaponDef& weapon);
bool fire_rate_ok(const lkv::WeaponDef& weapon, double last_fire_at, double now);

// Claims one shot may carry: the pellets, at least 1.
size_t usable_claims(const lkv::WeaponDef& weapon);
// Greatest shooter-to-victim distance a claim may have: melee_range × 1.6 + 120 for melee,
// range × 1.25 + 300 for the rest.
float claim_reach(const lkv::WeaponDef& weapon);

// What became of one hit claim.
struct ClaimVerdict {
    enum Outcome : uint8_t { Skipped, Counted, Unseen };  // Unseen counts into the statistics
    Outcome outcome = Skipped;
    float factor = 1;    // damage factor after the solid matter crossed
    uint16_t flags = 0;  // FlagThroughWall when it went through matter
};

// Without a map: a clear claim counts in full; one through t cm counts when 0 < t ≤ power, with
// the penetration fall-off; otherwise it is skipped.
ClaimVerdict judge_claim_without_map(uint8_t thickness, float power);

// The point a claim is tested against: the claimed point, unless it lies more than 160 cm from
// the victim's body centre; then 60 % up his body.
eng::Vec3 claim_aim_point(const eng::Vec3& claimed, const eng::Vec3& feet, float body_height);

// With a map. `sighted`: the shooter's sighting pass saw the victim lately; `in_sight` is asked
// for the line of sight only when the rule needs it.
template <class InSight>
ClaimVerdict judge_claim_with_map(const eng::Bvh& collision, const eng::Vec3& eye, const eng::Vec3& aim,
                                  uint8_t thickness, float power, bool sighted, InSight&& in_sight);

// The line-of-sight test between an eye and a soldier (feet, body height) in the sight tree:
// three eye points (the side ones only when the eye reaches them) against five body points.
bool line_of_sight(const eng::Bvh& sight, const eng::Vec3& eye, const eng::Vec3& target_feet, float target_height);

// Nothing solid lies between the thrower's eye and the start his client names.
bool throw_start_clear(const eng::Bvh& collision, const eng::Vec3& eye, const eng::Vec3& start);
// The velocity a throw can have: a throw's own speed along any direction, lifted, plus the
// carried share of the soldier's velocity. That velocity is the one his last Input gave (cut to
// what a soldier can reach) give or take kThrowSlack, for what it may have become since. A faster
// velocity is brought back to the nearest it could be.
inline constexpr float kThrowSlack = 1000;  // cm/s
eng::Vec3 bounded_throw_velocity(const eng::Vec3& velocity, const eng::Vec3& soldier_velocity);

// Drops launches older than 10 s, keeps at most 3 of the rest, then appends this one.
void add_launch(std::vector<Launch>& launches, uint16_t weapon, double now, const eng::Vec3& start,
                const eng::Vec3& velocity = {});
// Takes out the first launch of the weapon.
std::optional<Launch> take_launch(std::vector<Launch>& launches, uint16_t weapon);
// A burst reported 0.3 to 10 s after its launch.
bool burst_in_time(const Launch& launch, double now);
// The burst belongs to the launch: in time and within 4500 cm of its start. All a server without
// a map can ask.
bool burst_counts(const Launch& launch, const eng::Vec3& burst, double now);
// How far from the server's own flight an honest client's burst may lie: its frames are not the
// server's steps, and it bursts after the frame that ends the fuse (cm; enough at 30 frames a
// second and above).
inline constexpr float kBurstTolerance = 150;
// Where a grenade of the launch bursts: the server flies it for the fuse through the map, and
// takes the client's point only within kBurstTolerance of its own, with nothing solid between.
eng::Vec3 burst_centre(const Launch& launch, float fuse, const eng::Bvh& collision, const eng::Vec3& reported);

// Blast damage at a feet distance: damage × clamp(1 − d / radius, 0.1, 1), rounded.
int32_t blast_damage(const lkv::WeaponDef& weapon, float feet_distance);
// All three rays from the centre (raised 10 cm) to the body (0.55 h, h − 12, 15 cm) are blocked.
bool blast_shielded(const eng::Bvh& collision, const eng::Vec3& centre, const eng::Vec3& feet, float body_height);

// Defence of the force for the zone: upper for zones 1, 2 and 4, lower otherwise; at least 1.
int32_t force_defended(int32_t amount, uint8_t force, uint8_t zone);
// The worn-defence kind of a zone: head for 1, legs for 5, upper body otherwise.
uint8_t worn_defence_kind(uint8_t zone);
// Worn parts' defence, each part rolling its own number; at least 1.
int32_t worn_defended(int32_t amount, std::span<const uint16_t> parts, uint8_t force, uint8_t zone);
// A head hit on a force that avoids head shots may become an upper-body hit; undead keep it.
uint8_t avoid_head_shot(bool undead, uint8_t force, uint8_t zone);

// The one throwable of the loadout a Throw may name: a known class-7 weapon in one of the six
// loadout slots; -1 otherwise.
int throwable_slot(std::span<const uint16_t> loadout, uint16_t weapon);

template <class InSight>
ClaimVerdict judge_claim_with_map(const eng::Bvh& collision, const eng::Vec3& eye, const eng::Vec3& aim,
                                  uint8_t thickness, float power, bool sighted, InSight&& in_sight) {
    ClaimVerdict v;
    if (thickness == 0 && (sighted || in_sight())) {
        v.outcome = ClaimVerdict::Counted;
        return v;
    }
    const float through = power > 0 ? lkv::solid_thickness(collision, eye, aim, power) : -1;
    if (through >= 0) {
        v.outcome = ClaimVerdict::Counted;
        if (through > 0) {
            v.factor = lkv::penetration_falloff(through, power);
            v.flags = FlagThroughWall;
        }
        return v;
    }
    if (thickness != 0 && sighted && in_sight()) {
        v.outcome = ClaimVerdict::Counted;
        return v;
    }
    v.outcome = ClaimVerdict::Unseen;
    return v;
}

}  // namespace lkvs
