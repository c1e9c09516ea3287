#include "Game/Server/World/hit_checks.h"

#include "Game/Server/World/life_limits.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "Game/Rules/forces.h"
#include "Game/Rules/grenades.h"
#include "Game/Rules/parts.h"

namespace lkvs {

namespace {

struct ThreadRandom {
    std::mt19937 engine;
    bool seeded = false;
};

ThreadRandom& thread_random() {
    thread_local ThreadRandom r;
    if (!r.seeded) {
        std::random_device device;
        r.engine.seed(device());
        r.seeded = true;
    }
    return r;
}

}  // namespace

void seed_thread_random(uint64_t seed) {
    ThreadRandom& r = thread_random();
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    r.engine.seed(seq);
}

double random_unit() { return static_cast<double>(thread_random().engine() >> 8) * 0x1.0p-24; }

float weapon_damage_at(const lkv::WeaponDef& w, float distance, uint8_t zone) {
    float d = w.damage;
    if (zone == 1) d *= w.head;
    else if (zone == 5) d *= w.leg;
    else if (zone == 4) d *= 0.9f;
    if (distance > w.falloff_start && w.falloff_start < w.range) {
        const float t = std::clamp((distance - w.falloff_start) / (w.range - w.falloff_start), 0.0f, 1.0f);
        d *= 1 + (w.falloff_min - 1) * t;
    }
    return d;
}

double fire_interval(const lkv::WeaponDef& w) {
    const double rpm = w.rpm >= 1 ? w.rpm : 1.0;  // NaN counts as 1 too
    return 0.7 * 60.0 / rpm;
}

bool fire_rate_ok(const lkv::WeaponDef& w, double last_fire_at, double now) {
    // A hair of slack so that shots exactly one interval apart are not lost to rounding.
    return now - last_fire_at >= fire_interval(w) - 1e-9;
}

size_t usable_claims(const lkv::WeaponDef& w) { return std::max<size_t>(w.pellets, 1); }

float claim_reach(const lkv::WeaponDef& w) {
    return w.weapon_class == lkv::ClassMelee ? w.melee_range * 1.6f + 120 : w.range * 1.25f + 300;
}

ClaimVerdict judge_claim_without_map(uint8_t thickness, float power) {
    ClaimVerdict v;
    if (thickness == 0) {
        v.outcome = ClaimVerdict::Counted;
    } else if (power > 0 && thickness <= power) {
        v.outcome = ClaimVerdict::Counted;
        v.factor = lkv::penetration_falloff(thickness, power);
        v.flags = FlagThroughWall;
    }
    return v;
}

eng::Vec3 claim_aim_point(const eng::Vec3& claimed, const eng::Vec3& feet, float h) {
    const eng::Vec3 centre = feet + eng::Vec3{0, h * 0.5f, 0};
    if (eng::length(claimed - centre) <= 160) return claimed;
    return feet + eng::Vec3{0, 0.6f * h, 0};
}

namespace {

bool clear(const eng::Bvh& tree, const eng::Vec3& from, const eng::Vec3& to) {
    eng::Bvh::Hit hit;
    tree.ray_cast(hit, from, to);
    return hit.fraction >= 1 && !hit.start_solid;
}

}  // namespace

namespace {

// Most hidden soldiers are hidden by the same few faces (a wall, a block), so the faces that
// stopped recent sight rays are tried first: a ray one of them stops well short of its end is
// stopped whatever else the tree holds, and needs no walk of the tree.
class Occluders {
public:
    // The fraction at which the segment crosses the triangle, by the tree's own ray test term
    // for term; -1 when it does not.
    static float crossing(const eng::Bvh::Triangle& t, const eng::Vec3& start, const eng::Vec3& d) {
        eng::Vec3 e1 = t.b - t.a, e2 = t.c - t.a;
        eng::Vec3 p = eng::cross(d, e2);
        float det = eng::dot(e1, p);
        if (std::fabs(det) < 1e-10f) return -1;
        eng::Vec3 sp = start - t.a;
        float u = eng::dot(sp, p) / det;
        if (u < 0 || u > 1) return -1;
        eng::Vec3 q = eng::cross(sp, e1);
        float v = eng::dot(d, q) / det;
        if (v < 0 || u + v > 1) return -1;
        float f = eng::dot(e2, q) / det;
        return f < 0 || f > 1 ? -1 : f;
    }

    // A remembered face stops the ray before `reach` of its end. The nearest contact can only
    // lie farther from the end; the hair of slack leaves rounding to the tree's own answer.
    bool stops(const eng::Bvh& tree, const eng::Vec3& start, const eng::Vec3& end, float reach) {
        if (&tree != tree_ || tree.triangles().size() != size_) {
            tree_ = &tree;
            size_ = tree.triangles().size();
            count_ = 0;
        }
        // The tree reports nothing for a segment with a non-finite end; neither does this.
        const eng::Vec3 d = end - start;
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return false;
        for (size_t i = 0; i < count_; ++i) {
            const float f = crossing(tree.triangles()[faces_[i]], start, d);
            if (f >= 0 && f < 1 && eng::length((start + d * f) - end) >= reach + 0.01f) return true;
        }
        return false;
    }

    void remember(int32_t triangle) {
        if (triangle < 0 || size_t(triangle) >= size_) return;
        for (size_t i = 0; i < count_; ++i)
            if (faces_[i] == uint32_t(triangle)) return;
        if (count_ < kFaces) {
            faces_[count_++] = uint32_t(triangle);
        } else {
            faces_[next_] = uint32_t(triangle);
            next_ = (next_ + 1) % kFaces;
        }
    }

private:
    static constexpr size_t kFaces = 8;
    const eng::Bvh* tree_ = nullptr;
    size_t size_ = 0;
    uint32_t faces_[kFaces] = {};
    size_t count_ = 0, next_ = 0;
};

}  // namespace

bool line_of_sight(const eng::Bvh& sight, const eng::Vec3& eye, const eng::Vec3& feet, float h) {
    const double dx = static_cast<double>(feet.x) - eye.x, dz = static_cast<double>(feet.z) - eye.z;
    const double flat = std::sqrt(dx * dx + dz * dz);
    eng::Vec3 s{1, 0, 0};
    if (flat >= 1e-8) {
        const eng::Vec3 side{static_cast<float>(-dz / flat), 0, static_cast<float>(dx / flat)};
        if (eng::length(side) >= 1e-3f) s = side;
    }
    const eng::Vec3 eyes[3] = {eye, eye + s * 30.0f, eye - s * 30.0f};
    const eng::Vec3 targets[5] = {
        feet + eng::Vec3{0, h - 12, 0},
        feet + eng::Vec3{0, 0.65f * h, 0},
        feet + eng::Vec3{0, 20, 0},
        feet + eng::Vec3{0, 0.7f * h, 0} + s * 24.0f,
        feet + eng::Vec3{0, 0.7f * h, 0} - s * 24.0f,
    };
    // A ray counts when nothing stops it or what stops it lies within 15 cm of its end.
    constexpr float kNearEnd = 15;
    thread_local Occluders occluders;
    for (int e = 0; e < 3; ++e) {
        if (e > 0 && !clear(sight, eye, eyes[e])) continue;
        for (const eng::Vec3& t : targets) {
            if (occluders.stops(sight, eyes[e], t, kNearEnd)) continue;
            eng::Bvh::Hit hit;
            sight.ray_cast(hit, eyes[e], t);
            if ((hit.fraction >= 1 && !hit.start_solid) || eng::length(hit.position - t) < kNearEnd) return true;
            occluders.remember(hit.triangle);
        }
    }
    return false;
}

bool throw_start_clear(const eng::Bvh& collision, const eng::Vec3& eye, const eng::Vec3& start) {
    return clear(collision, eye, start);
}

eng::Vec3 bounded_throw_velocity(const eng::Vec3& velocity, const eng::Vec3& soldier_velocity) {
    // What a soldier can reach: the Input's horizontal bound, a boosted jump up, the fastest fall.
    constexpr float kFlat = 1600, kUp = 1000, kDown = 4000;
    eng::Vec3 s = soldier_velocity;
    const float flat = std::sqrt(s.x * s.x + s.z * s.z);
    if (flat > kFlat) {
        s.x *= kFlat / flat;
        s.z *= kFlat / flat;
    }
    s.y = std::clamp(s.y, -kDown, kUp);
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) s = {};
    const eng::Vec3 centre = eng::Vec3{0, lkv::kThrowLift, 0} + s * lkv::kThrowCarry;
    const eng::Vec3 off = velocity - centre;
    const float reach = lkv::kThrowSpeed + kThrowSlack * lkv::kThrowCarry;
    const float length = eng::length(off);
    if (length <= reach) return velocity;
    // Written so that a NaN velocity comes out as a throw straight up.
    return length > 0 && std::isfinite(length) ? centre + off * (reach / length) : centre;
}

void add_launch(std::vector<Launch>& launches, uint16_t weapon, double now, const eng::Vec3& start,
                const eng::Vec3& velocity) {
    std::erase_if(launches, [now](const Launch& l) { return now - l.time > 10; });
    while (launches.size() > 3) launches.erase(launches.begin());
    launches.push_back({weapon, now, start, velocity});
}

std::optional<Launch> take_launch(std::vector<Launch>& launches, uint16_t weapon) {
    for (auto it = launches.begin(); it != launches.end(); ++it) {
        if (it->weapon != weapon) continue;
        Launch l = *it;
        launches.erase(it);
        return l;
    }
    return std::nullopt;
}

bool burst_in_time(const Launch& launch, double now) {
    // Both ends are inclusive; the slack keeps clock sums like 50 + 0.3 on the right side.
    const double age = now - launch.time;
    return age >= 0.3 - 1e-9 && age <= 10 + 1e-9;
}

bool burst_counts(const Launch& launch, const eng::Vec3& burst, double now) {
    return burst_in_time(launch, now) && eng::length(burst - launch.position) <= 4500;
}

eng::Vec3 burst_centre(const Launch& launch, float fuse, const eng::Bvh& collision, const eng::Vec3& reported) {
    const eng::Vec3 flown = lkv::grenade_burst_point(launch.position, launch.velocity, fuse, &collision);
    // Near is not enough: a report a hand's breadth through a wall would blast the far side.
    // Written so that a NaN report is not taken.
    const bool near = eng::length(reported - flown) <= kBurstTolerance;
    return near && clear(collision, flown, reported) ? reported : flown;
}

int32_t blast_damage(const lkv::WeaponDef& w, float d) {
    const float share = std::clamp(1 - d / std::max(w.blast_radius, 1.0f), 0.1f, 1.0f);
    return static_cast<int32_t>(std::lround(w.damage * share));
}

bool blast_shielded(const eng::Bvh& collision, const eng::Vec3& centre, const eng::Vec3& feet, float h) {
    const eng::Vec3 from = centre + eng::Vec3{0, 10, 0};
    const float heights[3] = {0.55f * h, h - 12, 15};
    for (float y : heights) {
        eng::Bvh::Hit hit;
        collision.ray_cast(hit, from, feet + eng::Vec3{0, y, 0});
        if (!(hit.fraction < 1)) return false;
    }
    return true;
}

int32_t force_defended(int32_t amount, uint8_t force, uint8_t zone) {
    const lkv::ForceDef* f = lkv::force_by_number(force);
    if (!f) return amount;
    const float d = (zone == 1 || zone == 2 || zone == 4) ? f->upper_defense : f->lower_defense;
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(amount * (1 - static_cast<double>(d)))));
}

uint8_t worn_defence_kind(uint8_t zone) {
    return zone == 1 ? lkv::DefenceHead : zone == 5 ? lkv::DefenceLegs : lkv::DefenceUpper;
}

int32_t worn_defended(int32_t amount, std::span<const uint16_t> parts, uint8_t force, uint8_t zone) {
    const float d = lkv::worn_defence(parts, force, worn_defence_kind(zone), [] { return static_cast<float>(random_unit()); });
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(amount * (1 - static_cast<double>(d)))));
}

uint8_t avoid_head_shot(bool undead, uint8_t force, uint8_t zone) {
    if (zone != 1 || undead) return zone;
    const lkv::ForceDef* f = lkv::force_by_number(force);
    if (f && f->avoid_headshot > 0 && random_unit() < f->avoid_headshot) return 2;
    return zone;
}

int throwable_slot(std::span<const uint16_t> loadout, uint16_t weapon) {
    const lkv::WeaponDef* w = lkv::weapon_by_number(weapon);
    if (!w || w->weapon_class != lkv::ClassThrowing) return -1;
    for (size_t i = 0; i < loadout.size() && i < 6; ++i)
        if (loadout[i] == weapon) return static_cast<int>(i);
    return -1;
}

bool LifeLimits::take_radio(uint32_t life) {
    if (radio_life == life) return false;
    radio_life = life;
    return true;
}

bool LifeLimits::take_throw(uint32_t life, int slot, const lkv::WeaponDef& weapon) {
    if (slot < 0 || slot >= 6) return false;
    if (throw_life != life) {
        throw_life = life;
        std::fill(std::begin(thrown), std::end(thrown), uint16_t{0});
    }
    const uint32_t stock = std::max<uint32_t>(1, uint32_t{weapon.magazine} + weapon.reserve);
    if (thrown[slot] >= stock) return false;
    ++thrown[slot];
    return true;
}

}  // namespace lkvs
