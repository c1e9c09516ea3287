#include "Game/Server/World/hit_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Game/Rules/forces.h"
#include "Game/Rules/grenades.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/parts.h"
#include "Game/Server/World/life_limits.h"
#include "Tools/fixtures/arena.h"

namespace lkvs {
namespace {

using kv1::data::fixtures::ArenaLayout;

lkv::WeaponDef weapon_of(uint8_t weapon_class) {
    lkv::WeaponDef w;
    w.weapon_class = weapon_class;
    w.slot = lkv::slot_of_class(weapon_class);
    return w;
}

// The arena's collision tree, and its sight tree: the same less what sight passes (glass).
struct Arena {
    eng::Bvh collision, sight;
    Arena() {
        const auto soup = kv1::data::fixtures::arena_triangles();
        soup.build(collision);
        kv1::data::fixtures::TriangleSoup seen;
        for (size_t t = 0; t < soup.kinds.size(); ++t) {
            if (soup.kinds[t] == 7) continue;
            seen.add_triangle(soup.vertices[soup.indices[3 * t]], soup.vertices[soup.indices[3 * t + 1]],
                              soup.vertices[soup.indices[3 * t + 2]], soup.kinds[t]);
        }
        seen.build(sight);
    }
};

const Arena& arena() {
    static const Arena a;
    return a;
}

TEST(HitChecks, FireRate) {
    struct Case {
        const char* what;
        float rpm;
        double gap;
        bool want;
    };
    const Case cases[] = {
        {"600 rpm, 0.07 s", 600, 0.07, true},
        {"600 rpm, 0.069 s", 600, 0.069, false},
        {"60 rpm, 0.7 s", 60, 0.7, true},
        {"60 rpm, 0.69 s", 60, 0.69, false},
        {"rpm 0 counts as 1", 0, 41.9, false},
        {"rpm 0 counts as 1, 42 s", 0, 42, true},
        {"a negative rpm", -5, 41.9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkv::WeaponDef w = weapon_of(lkv::ClassRifle);
        w.rpm = c.rpm;
        EXPECT_EQ(fire_rate_ok(w, 100.0, 100.0 + c.gap), c.want);
    }
}

TEST(HitChecks, PelletsAndReach) {
    lkv::WeaponDef shotgun = weapon_of(lkv::ClassShotgun);
    shotgun.pellets = 8;
    EXPECT_EQ(usable_claims(shotgun), 8u);
    shotgun.pellets = 0;
    EXPECT_EQ(usable_claims(shotgun), 1u);

    struct Case {
        const char* what;
        uint8_t weapon_class;
        float range, melee_range, distance;
        bool want;
    };
    const Case cases[] = {
        {"knife of 100 reaches 280", lkv::ClassMelee, 0, 100, 280, true},
        {"knife of 100 misses 280.1", lkv::ClassMelee, 0, 100, 280.1f, false},
        {"melee ignores the range", lkv::ClassMelee, 9000, 0, 121, false},
        {"rifle of 9000 reaches 11550", lkv::ClassRifle, 9000, 0, 11550, true},
        {"rifle of 9000 misses 11551", lkv::ClassRifle, 9000, 0, 11551, false},
        {"a thrown weapon of range 0 reaches 300", lkv::ClassPistol, 0, 0, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkv::WeaponDef w = weapon_of(c.weapon_class);
        w.range = c.range;
        w.melee_range = c.melee_range;
        EXPECT_EQ(c.distance <= claim_reach(w), c.want);
    }
}

TEST(HitChecks, DamageAtDistance) {
    lkv::WeaponDef w = weapon_of(lkv::ClassRifle);  // 30 damage, head 4, leg 0.75, 3000..9000 to 0.7
    struct Case {
        const char* what;
        float distance;
        uint8_t zone;
        float want;
    };
    const Case cases[] = {
        {"upper body, near", 100, 2, 30},
        {"head", 100, 1, 120},
        {"leg", 100, 5, 22.5f},
        {"arm", 100, 4, 27},
        {"lower body", 100, 3, 30},
        {"at the fall-off start", 3000, 2, 30},
        {"half way to the range", 6000, 2, 25.5f},
        {"at the range", 9000, 2, 21},
        {"beyond the range", 20000, 2, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(weapon_damage_at(w, c.distance, c.zone), c.want, 1e-3);
    }
    // A fall-off starting at or past the range does not apply.
    w.falloff_start = 9000;
    EXPECT_NEAR(weapon_damage_at(w, 20000, 2), 30, 1e-3);
}

TEST(HitChecks, ClaimsWithoutMap) {
    struct Case {
        const char* what;
        uint8_t thickness;
        float power;
        ClaimVerdict::Outcome want;
        uint16_t flags;
    };
    const Case cases[] = {
        {"clear", 0, 0, ClaimVerdict::Counted, 0},
        {"30 cm with power 24", 30, 24, ClaimVerdict::Skipped, 0},
        {"24 cm with power 24", 24, 24, ClaimVerdict::Counted, FlagThroughWall},
        {"any matter with power 0", 1, 0, ClaimVerdict::Skipped, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClaimVerdict v = judge_claim_without_map(c.thickness, c.power);
        EXPECT_EQ(v.outcome, c.want);
        EXPECT_EQ(v.flags, c.flags);
        if (c.flags) {
            EXPECT_NEAR(v.factor, lkv::penetration_falloff(c.thickness, c.power), 1e-6);
        }
    }
}

TEST(HitChecks, AimPoint) {
    const eng::Vec3 feet{0, 0, 0};
    // The body centre is at 89 cm for a standing soldier of 178.
    EXPECT_EQ(claim_aim_point({0, 249, 0}, feet, 178).y, 249);
    EXPECT_NEAR(claim_aim_point({0, 250, 0}, feet, 178).y, 0.6f * 178, 1e-3);
    EXPECT_NEAR(claim_aim_point({5000, 0, 0}, feet, 178).x, 0, 1e-3);
}

// The solid matter the server measures on the arena: closed solids by their width, sheets (the
// one-sided sign) as 4 cm from either side.
TEST(HitChecks, ThicknessInTheArena) {
    const eng::Bvh& tree = arena().collision;
    const float z = ArenaLayout::sign_z;
    struct Case {
        const char* what;
        eng::Vec3 from, to;
        float power, want;
    };
    const Case cases[] = {
        {"open floor", {-1500, 100, 0}, {-1500, 100, -600}, 40, 0},
        {"the sign from its front", {0, 280, z - 300}, {0, 280, z + 300}, 40, 4},
        {"the sign from behind", {0, 280, z + 300}, {0, 280, z - 300}, 40, 4},
        {"the sign, ending just past it", {0, 280, z - 300}, {0, 280, z + 30}, 40, 4},
        {"the glass pane", {-1100, 100, -600}, {-800, 100, -600}, 40, 10},
        {"the central block", {0, 100, -600}, {0, 100, 600}, 1000, 400},
        {"the central block is more than a rifle passes", {0, 100, -600}, {0, 100, 600}, 40, -1},
        {"ending inside the block", {0, 100, -600}, {0, 100, 0}, 1000, 200},
        {"starting inside the block", {0, 100, 0}, {0, 100, 600}, 1000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(lkv::solid_thickness(tree, c.from, c.to, c.power), c.want, 0.05);
    }
}

TEST(HitChecks, LineOfSightInTheArena) {
    const eng::Bvh& sight = arena().sight;
    struct Case {
        const char* what;
        eng::Vec3 eye, feet;
        bool want;
    };
    const Case cases[] = {
        {"open floor", {-1500, 164, -600}, {-1500, 0, 600}, true},
        {"across the central block", {0, 164, -600}, {0, 0, 600}, false},
        {"across the block from on high", {0, 764, -600}, {0, 0, 600}, true},
        {"through the glass", {-1200, 164, -600}, {-800, 0, -600}, true},
        {"a soldier peeking past the block's corner", {-260, 164, -600}, {-260, 0, 600}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(line_of_sight(sight, c.eye, c.feet, 178), c.want);
    }
}

// The rule as stated: any usable eye point to any body point, clear or stopped within 15 cm of
// its end. Each ray is cast on its own, so nothing carries over from earlier questions.
bool every_ray(const eng::Bvh& sight, const eng::Vec3& eye, const eng::Vec3& feet, float h) {
    const float dx = feet.x - eye.x, dz = feet.z - eye.z;
    const float flat = std::sqrt(dx * dx + dz * dz);
    const eng::Vec3 s = flat >= 1e-3f ? eng::Vec3{-dz / flat, 0, dx / flat} : eng::Vec3{1, 0, 0};
    const eng::Vec3 body[5] = {feet + eng::Vec3{0, h - 12, 0}, feet + eng::Vec3{0, 0.65f * h, 0},
                               feet + eng::Vec3{0, 20, 0}, feet + eng::Vec3{0, 0.7f * h, 0} + s * 24.0f,
                               feet + eng::Vec3{0, 0.7f * h, 0} - s * 24.0f};
    for (const eng::Vec3& from : {eye, eye + s * 30.0f, eye - s * 30.0f}) {
        eng::Bvh::Hit hit;
        if (sight.ray_cast(hit, eye, from).fraction < 1) continue;
        for (const eng::Vec3& to : body) {
            if (sight.ray_cast(hit, from, to).fraction >= 1 || eng::length(hit.position - to) < 15) return true;
        }
    }
    return false;
}

TEST(HitChecks, LineOfSightDependsOnlyOnThePair) {
    // Pairs all over the arena, asked in a shuffled order, agree with every ray cast afresh:
    // a face that hid one soldier never hides another it does not stand behind.
    const eng::Bvh& sight = arena().sight;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-1950, 1950);
    int seen = 0, hidden = 0;
    for (int i = 0; i < 3000; ++i) {
        const eng::Vec3 eye{across(random), 164, across(random)};
        const eng::Vec3 feet{across(random), random() % 4 == 0 ? 600.0f : 0.0f, across(random)};
        const bool want = every_ray(sight, eye, feet, 178);
        ASSERT_EQ(line_of_sight(sight, eye, feet, 178), want) << i;
        (want ? seen : hidden)++;
    }
    EXPECT_GT(seen, 300);
    EXPECT_GT(hidden, 300);

    // A thin wall: a soldier far behind it is hidden; one pressed against it (each ray stopped
    // within 15 cm of his body) is seen, right after the wall hid the first.
    kv1::data::fixtures::TriangleSoup soup;
    soup.add_quad({-500, 0, 0}, {-500, 300, 0}, {500, 300, 0}, {500, 0, 0}, {0, 0, -1}, 0);
    eng::Bvh wall;
    soup.build(wall);
    const eng::Vec3 eye{0, 164, -600};
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(line_of_sight(wall, eye, {0, 0, 300}, 178));
        EXPECT_TRUE(line_of_sight(wall, eye, {0, 0, 10}, 178));
    }
    // Another tree: what the wall's tree hid is no longer hidden.
    EXPECT_FALSE(line_of_sight(wall, eye, {0, 0, 300}, 178));
    eng::Bvh open;
    kv1::data::fixtures::TriangleSoup floor;
    floor.add_quad({-900, 0, -900}, {-900, 0, 900}, {900, 0, 900}, {900, 0, -900}, {0, 1, 0}, 0);
    floor.build(open);
    EXPECT_TRUE(line_of_sight(open, eye, {0, 0, 300}, 178));
    wall.clear();
    floor.build(wall);  // the same tree object, now holding the floor only
    EXPECT_TRUE(line_of_sight(wall, eye, {0, 0, 300}, 178));
}

TEST(HitChecks, ClaimsWithMap) {
    const eng::Bvh& tree = arena().collision;
    const float z = ArenaLayout::sign_z;
    struct Case {
        const char* what;
        eng::Vec3 eye, aim;
        uint8_t thickness;
        float power;
        bool sighted, in_sight;
        ClaimVerdict::Outcome want;
        uint16_t flags;
    };
    const Case cases[] = {
        {"clear and in sight", {-1500, 164, -600}, {-1500, 100, 600}, 0, 40, false, true, ClaimVerdict::Counted, 0},
        {"clear claim, seen lately", {0, 164, -600}, {0, 100, 600}, 0, 40, true, false, ClaimVerdict::Counted, 0},
        {"through the glass", {-1100, 100, -600}, {-800, 100, -600}, 10, 40, false, false, ClaimVerdict::Counted,
         FlagThroughWall},
        {"through the sign", {0, 280, z - 300}, {0, 280, z + 300}, 4, 24, false, false, ClaimVerdict::Counted,
         FlagThroughWall},
        {"a clear claim through the block", {0, 164, -600}, {0, 100, 600}, 0, 40, false, false, ClaimVerdict::Unseen,
         0},
        {"a knife has no power: unseen", {0, 164, -600}, {0, 100, 600}, 0, 0, false, false, ClaimVerdict::Unseen, 0},
        {"matter claimed, sighted and in sight", {0, 164, -600}, {0, 100, 600}, 30, 40, true, true,
         ClaimVerdict::Counted, 0},
        {"matter claimed, in sight but never sighted", {0, 164, -600}, {0, 100, 600}, 30, 40, false, true,
         ClaimVerdict::Unseen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const ClaimVerdict v = judge_claim_with_map(tree, c.eye, c.aim, c.thickness, c.power, c.sighted, [&] {
            ++asked;
            return c.in_sight;
        });
        EXPECT_EQ(v.outcome, c.want);
        EXPECT_EQ(v.flags, c.flags);
        if (c.flags) {
            EXPECT_LT(v.factor, 1);
        }
    }
}

TEST(HitChecks, GrenadeLaunches) {
    const eng::Vec3 start{0, 100, 0};
    struct Case {
        const char* what;
        double age;
        eng::Vec3 burst;
        bool want;
    };
    const Case cases[] = {
        {"0.29 s", 0.29, {100, 0, 0}, false},
        {"0.3 s", 0.3, {100, 0, 0}, true},  // 50.3 - 50 is a hair below 0.3 in doubles
        {"10 s", 10, {100, 0, 0}, true},
        {"10.01 s", 10.01, {100, 0, 0}, false},
        {"4500 cm away", 2, {0, 100, 4500}, true},
        {"4501 cm away", 2, {0, 100, 4501}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Launch> launches;
        add_launch(launches, 15, 50.0, start);
        const auto l = take_launch(launches, 15);
        ASSERT_TRUE(l);
        EXPECT_EQ(burst_counts(*l, c.burst, 50.0 + c.age), c.want);
        // The entry is used up either way.
        EXPECT_FALSE(take_launch(launches, 15));
    }

    std::vector<Launch> launches;
    add_launch(launches, 15, 1.0, start);
    add_launch(launches, 16, 2.0, start);
    add_launch(launches, 15, 3.0, start);
    add_launch(launches, 18, 4.0, start);
    add_launch(launches, 15, 5.0, start);  // a fifth within 10 s drops the oldest
    ASSERT_EQ(launches.size(), 4u);
    EXPECT_EQ(launches.front().time, 2.0);
    add_launch(launches, 16, 14.5, start);  // those older than 10 s go first
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches.front().time, 5.0);
    // The first launch of the weapon is the one taken.
    EXPECT_EQ(take_launch(launches, 16)->time, 14.5);
    EXPECT_FALSE(take_launch(launches, 99));
}

// A throw's velocity is its own speed along the view, the lift and half the soldier's velocity;
// the soldier's velocity may have moved on by kThrowSlack since his last Input. Beyond that the
// velocity is brought back onto the bound, in its direction from the throw's centre.
TEST(HitChecks, ThrowVelocityBound) {
    const float reach = lkv::kThrowSpeed + kThrowSlack * lkv::kThrowCarry;
    struct Case {
        const char* what;
        eng::Vec3 velocity, soldier;
        eng::Vec3 want;
    };
    const Case cases[] = {
        {"a throw standing", lkv::throw_velocity({0, 0, 1}, {}), {}, lkv::throw_velocity({0, 0, 1}, {})},
        {"a throw running", lkv::throw_velocity({1, 0, 0}, {700, 0, 0}), {700, 0, 0},
         lkv::throw_velocity({1, 0, 0}, {700, 0, 0})},
        {"running faster than his last Input said", lkv::throw_velocity({1, 0, 0}, {1700, 0, 0}), {700, 0, 0},
         lkv::throw_velocity({1, 0, 0}, {1700, 0, 0})},
        {"5000 cm/s from a standing soldier", {0, 200, 5000}, {}, {0, 200, reach}},
        {"an Input's impossible speed gives nothing", {0, 200, 5000}, {0, 0, 9000}, {0, 200, 800 + reach}},
        {"a fall faster than any gives nothing", {0, -9000, 0}, {0, -9000, 0}, {0, 200 - 2000 - reach, 0}},
        {"NaN", {std::nanf(""), 0, 0}, {}, {0, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const eng::Vec3 got = bounded_throw_velocity(c.velocity, c.soldier);
        EXPECT_NEAR(got.x, c.want.x, 0.01);
        EXPECT_NEAR(got.y, c.want.y, 0.01);
        EXPECT_NEAR(got.z, c.want.z, 0.01);
    }
}

// An honest client flies its grenade with the shared steps at its own frame times and bursts after
// the frame that ends the fuse; the server flies the same throw in its fixed steps. Over throws
// from all over the arena, at 30 frames a second and above, steady or uneven, the two agree within
// the tolerance, so the client's point is the one taken. (Below 30 the client's bounces drift.)
TEST(HitChecks, HonestClientsBurstWhereTheServerFliesTheThrow) {
    const Arena arena;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    int flights = 0;
    for (int i = 0; i < 200; ++i) {
        const float h = ArenaLayout::half_size - 100;
        const eng::Vec3 feet{(unit(rng) * 2 - 1) * h, 0, (unit(rng) * 2 - 1) * h};
        const float yaw = unit(rng) * 6.2831853f, pitch = (unit(rng) * 2 - 1) * 1.2f;
        const eng::Vec3 forward{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        const eng::Vec3 eye = feet + eng::Vec3{0, 164, 0};
        const eng::Vec3 start = eye + forward * 55.0f;
        if (!throw_start_clear(arena.collision, eye, start)) continue;  // into a wall: the client holds it back
        const eng::Vec3 running{(unit(rng) * 2 - 1) * 700, 0, (unit(rng) * 2 - 1) * 700};
        const Launch launch{15, 0, start, lkv::throw_velocity(forward, running)};
        for (int rate : {30, 60, 144, 0}) {
            SCOPED_TRACE(testing::Message() << "throw " << i << " at " << rate << " frames a second");
            eng::Vec3 at = launch.position, velocity = launch.velocity;
            float fuse = 3;
            while (fuse > 0) {
                const float dt = rate ? 1.0f / float(rate) : 1.0f / (40 + 100 * unit(rng));
                fuse -= dt;
                lkv::step_grenade(at, velocity, dt, &arena.collision);
            }
            EXPECT_EQ(burst_centre(launch, 3, arena.collision, at), at);
            ++flights;
        }
    }
    EXPECT_GT(flights, 600);
}

TEST(HitChecks, Blast) {
    lkv::WeaponDef frag = weapon_of(lkv::ClassThrowing);
    frag.damage = 120;
    frag.blast_radius = 450;
    struct Case {
        float distance;
        int32_t want;
    };
    const Case cases[] = {{0, 120}, {225, 60}, {405, 12}, {449, 12}, {450, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(blast_damage(frag, c.distance), c.want);
    }
    frag.blast_radius = 0;  // counted as 1
    EXPECT_EQ(blast_damage(frag, 0), 120);

    const eng::Bvh& tree = arena().collision;
    // Behind the central block, all three rays meet it; beside it they pass.
    EXPECT_TRUE(blast_shielded(tree, {0, 0, -300}, {0, 0, 300}, 178));
    EXPECT_FALSE(blast_shielded(tree, {-400, 0, -300}, {-400, 0, 300}, 178));
}

TEST(HitChecks, DefenceByZone) {
    // SAS: upper 0.03, lower 0.02.
    const lkv::ForceDef* sas = lkv::force_by_code("sas");
    ASSERT_TRUE(sas);
    struct Case {
        uint8_t zone;
        int32_t want;    // of 1000
        uint8_t worn;    // the worn-defence kind
    };
    const Case cases[] = {
        {0, 980, lkv::DefenceUpper}, {1, 970, lkv::DefenceHead}, {2, 970, lkv::DefenceUpper},
        {3, 980, lkv::DefenceUpper}, {4, 970, lkv::DefenceUpper}, {5, 980, lkv::DefenceLegs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.zone));
        EXPECT_EQ(force_defended(1000, sas->number, c.zone), c.want);
        EXPECT_EQ(worn_defence_kind(c.zone), c.worn);
    }
    // Never below 1.
    EXPECT_EQ(force_defended(1, sas->number, 1), 1);
    // Without parts the worn defence takes nothing.
    EXPECT_EQ(worn_defended(1000, {}, sas->number, 1), 1000);
}

TEST(HitChecks, HeadShotAvoidance) {
    const lkv::ForceDef* alpha = lkv::force_by_code("alpha");  // avoids 5 %
    const lkv::ForceDef* delta = lkv::force_by_code("delta");  // never
    ASSERT_TRUE(alpha && delta);
    seed_thread_random(7);
    int avoided = 0;
    for (int i = 0; i < 4000; ++i) {
        const uint8_t z = avoid_head_shot(false, alpha->number, 1);
        ASSERT_TRUE(z == 1 || z == 2);
        avoided += z == 2;
        EXPECT_EQ(avoid_head_shot(false, delta->number, 1), 1);
        EXPECT_EQ(avoid_head_shot(true, alpha->number, 1), 1);  // undead keep the head
        EXPECT_EQ(avoid_head_shot(false, alpha->number, 5), 5);  // only the head can change
    }
    EXPECT_GT(avoided, 120);
    EXPECT_LT(avoided, 290);
    // The generator repeats once seeded again.
    seed_thread_random(11);
    const double a = random_unit();
    seed_thread_random(11);
    EXPECT_EQ(random_unit(), a);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 1);
}

TEST(HitChecks, ThrowsAndRadioPerLife) {
    // Loadout: rifle 0, pistol, knife, then the frag (15), smoke (17) and an empty slot.
    const lkv::WeaponDef* frag = lkv::weapon_by_number(15);
    ASSERT_TRUE(frag && frag->weapon_class == lkv::ClassThrowing);
    const std::vector<uint16_t> loadout{0, 10, 14, 15, 17, 0xFFFF};
    struct Case {
        const char* what;
        uint16_t weapon;
        int want;
    };
    const Case cases[] = {
        {"a carried frag", 15, 3},
        {"a carried smoke", 17, 4},
        {"a grenade not carried", 16, -1},
        {"a carried rifle is no throwable", 0, -1},
        {"an unknown number", 0x7FF0, -1},
        {"the empty slot's number", 0xFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(throwable_slot(loadout, c.weapon), c.want);
    }

    LifeLimits limits;
    EXPECT_TRUE(limits.take_radio(1));
    EXPECT_FALSE(limits.take_radio(1));
    EXPECT_TRUE(limits.take_radio(2));  // a new life
    const uint32_t stock = uint32_t{frag->magazine} + frag->reserve;
    for (uint32_t i = 0; i < stock; ++i) EXPECT_TRUE(limits.take_throw(1, 3, *frag));
    EXPECT_FALSE(limits.take_throw(1, 3, *frag));
    EXPECT_TRUE(limits.take_throw(1, 4, *frag));  // another slot has its own stock
    EXPECT_TRUE(limits.take_throw(2, 3, *frag));  // a new life, a new stock
    EXPECT_FALSE(limits.take_throw(2, -1, *frag));
}

}  // namespace
}  // namespace lkvs
