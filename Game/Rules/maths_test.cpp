/*
 * Checks the rule arithmetic from maths.h against worked numbers, mainly in tables whose rows pair
 * an input with the result it must give. BoxTree answers ray, sweep and overlap queries from a
 * plain list of boxes, so the ground and wall tests need no map mesh. It also counts its rays,
 * which lets the wall test hold the code to a budget. Rows with zero, negative, oversized or NaN
 * input fix what happens outside the normal range.
 */
#include "Game/Rules/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lkv {
namespace {

// A stand-in for the collision tree: solid axis-aligned boxes, answering the tree's queries the
// way a closed triangle mesh would (a ray that starts inside hits the far side from behind).
struct BoxTree {
    // fraction runs from 0 at the start to 1 at the end, and 1 means nothing was hit. trace never
    // sets normal, so every hit reports straight up, whichever face was struck.
    struct Hit {
        float fraction = 1;
        eng::Vec3 position;
        eng::Vec3 normal{0, 1, 0};
        uint8_t start_solid = 0;
        uint8_t back_face = 0;
    };
    struct Box {
        eng::Vec3 lo, hi;
    };
    std::vector<Box> boxes;
    mutable int rays = 0;

    // Strict on every side, so a point exactly on a face is outside: a box resting on a floor
    // touches it without overlapping.
    static bool inside(const eng::Vec3& p, const eng::Vec3& lo, const eng::Vec3& hi) {
        return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
    }
    // Entry and exit fractions of the segment through the box; false when it misses.
    static bool slab(const eng::Vec3& s, const eng::Vec3& d, const eng::Vec3& lo, const eng::Vec3& hi,
                     float& t0, float& t1) {
        // The widest range, narrowed axis by axis. For x going from 0 to 400 and a wall at
        // 100..120, the x axis leaves t0 = 0.25 and t1 = 0.3. Values outside 0..1 lie off the
        // segment and are left for trace to reject.
        t0 = -1e30f;
        t1 = 1e30f;
        const float so[3] = {s.x, s.y, s.z}, dd[3] = {d.x, d.y, d.z};
        const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        for (int a = 0; a < 3; ++a) {
            // No movement on this axis would mean dividing by zero below, so the start alone
            // decides: on or beyond a face it misses, otherwise the axis sets no limit.
            if (dd[a] == 0) {
                if (so[a] <= l[a] || so[a] >= h[a]) return false;
                continue;
            }
            float a0 = (l[a] - so[a]) / dd[a], a1 = (h[a] - so[a]) / dd[a];
            if (a0 > a1) std::swap(a0, a1);
            t0 = std::max(t0, a0);
            t1 = std::min(t1, a1);
        }
        return t0 <= t1;
    }
    void trace(Hit& hit, const eng::Vec3& start, const eng::Vec3& end, const eng::Vec3& grow, bool sweep) const {
        hit = Hit{};
        hit.position = end;
        const eng::Vec3 d = end - start;
        for (const Box& b : boxes) {
            // Growing each box by the half size lets the moving box be treated as its centre
            // point. A ray passes a zero vector and sees the boxes as they are.
            const eng::Vec3 lo = b.lo - grow, hi = b.hi + grow;
            float t0, t1;
            if (!slab(start, d, lo, hi, t0, t1)) continue;
            if (inside(start, lo, hi)) {
                // A sweep that begins in overlap ends at once, whatever the other boxes hold, and
                // stays at start.
                if (sweep) {
                    hit.start_solid = 1;
                    hit.fraction = 0;
                    hit.position = start;
                    return;
                }
                // From inside, the entry lies behind the start, so the exit is the surface met.
                // Because fraction starts at 1 and must shrink, a contact exactly at the end
                // counts as no hit.
                if (t1 >= 0 && t1 <= 1 && t1 < hit.fraction) {
                    hit.fraction = t1;
                    hit.back_face = 1;
                }
            } else if (t0 >= 0 && t0 <= 1 && t0 < hit.fraction) {
                hit.fraction = t0;
                hit.back_face = 0;
            }
        }
        hit.position = start + d * hit.fraction;
    }
    void ray_cast(Hit& hit, const eng::Vec3& start, const eng::Vec3& end) const {
        ++rays;
        trace(hit, start, end, {}, false);
    }
    void sweep_box(Hit& hit, const eng::Vec3& start, const eng::Vec3& end, const eng::Vec3& half) const {
        trace(hit, start, end, half, true);
    }
    bool overlaps_box(const eng::Vec3& centre, const eng::Vec3& half) const {
        for (const Box& b : boxes) {
            // The same growth as in sweep_box, so a sweep starting at this centre would report
            // start_solid.
            if (inside(centre, b.lo - half, b.hi + half)) return true;
        }
        return false;
    }
};

BoxTree::Box slab_x(float x0, float x1) { return {{x0, -1000, -1000}, {x1, 1000, 1000}}; }

TEST(Maths, StanceHeightsAndEyes) {
    const BodySize body;
    struct Case {
        uint16_t flags;
        float height, eye;
    };
    // Crouched height depends on both flags, 141 on the ground and 118 in the air, while being
    // alive or firing changes nothing.
    const Case cases[] = {
        {0, 178, 164},
        {StOnGround, 178, 164},
        {StCrouched | StOnGround, 141, 127},
        {StCrouched, 118, 104},  // third stance: 127 - (141 - 118)
        {StAlive | StCrouched | StOnGround | StFiring, 141, 127},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(body.height(c.flags), c.height) << c.flags;
        EXPECT_FLOAT_EQ(body.eye_height(c.flags), c.eye) << c.flags;
    }
    const MoveParams p;
    EXPECT_EQ(p.at(0), 18);
    EXPECT_EQ(p.at(6), 45);
    EXPECT_EQ(p.at(7), 708);
    EXPECT_FLOAT_EQ(p.at(19), 0.68f);
    EXPECT_FLOAT_EQ(p.at(25), 0.35f);
    EXPECT_EQ(p.at(26), 0);
    EXPECT_EQ(p.at(-1), 0);
    const float defaults[26] = {18, 178, 141, 118, 164, 127, 45, 708, 0.82f, 0.55f, 0.45f, 14, 1600,
                                5.2f, 200, 2000, 688, 4000, 0.15f, 0.68f, 300, 4, 14, 48, 220, 0.35f};
    for (int i = 0; i < 26; ++i) EXPECT_FLOAT_EQ(p.at(i), defaults[i]) << i;
}

TEST(Maths, EyePosition) {
    const BodySize body;
    struct Case {
        float crouch, third, eye;
    };
    const Case cases[] = {
        {0, 0, 164},
        {1, 0, 127},
        {0.5f, 0.25f, 139.75f},  // 164 - 37 x 0.5 - 23 x 0.25
        {2, -1, 127},            // blends held to 0..1
        {1, 1, 104},
    };
    for (const Case& c : cases) {
        MotionState s;
        s.position = {10, 20, 30};
        s.crouch_blend = c.crouch;
        s.third_blend = c.third;
        const eng::Vec3 e = eye_position(body, s);
        EXPECT_FLOAT_EQ(e.x, 10);
        EXPECT_FLOAT_EQ(e.y, 20 + c.eye);
        EXPECT_FLOAT_EQ(e.z, 30);
    }
}

TEST(Maths, FallDamage) {
    struct Case {
        float height, modifier;
        int32_t want;
    };
    // At a modifier of 0, a fall of 421 still gives 0 and 423 gives 1. For 520, a modifier of -50
    // halves 22 to 11, -150 stops at 0 instead of going negative, and +50 adds nothing.
    const Case cases[] = {
        {0, 0, 0}, {400, 0, 0}, {410, 0, 0}, {415, 50, 0}, {419.9f, 0, 0}, {420, 0, 0},
        {421, 0, 0}, {423, 0, 1}, {520, 0, 22}, {20000, 0, 2108},
        {520, -50, 11}, {520, -150, 0}, {520, 50, 22}, {-50, 0, 0}, {NAN, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fall_damage(c.height, c.modifier), c.want) << c.height << " " << c.modifier;
}

TEST(Maths, BlastPenetrationAndArc) {
    struct Blast {
        float d;
        int32_t want;
    };
    // A distance that is not a number deals nothing, as one beyond the radius does.
    const Blast blasts[] = {{-5, 75},  {0, 75},    {37.5f, 75}, {168.75f, 48}, {300, 20},
                            {300.5f, 0}, {1e9f, 0}, {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0}, {-NAN, 0}};
    // The rows fit 75 up to 37.5, a straight fall to 20 at 300, and nothing beyond. 168.75 is
    // halfway between those distances, so it gives (75 + 20) / 2 = 47.5, rounded to 48.
    for (const Blast& b : blasts) EXPECT_EQ(blast_damage_at(b.d), b.want) << b.d;

    struct Pen {
        float thickness, power, want;
    };
    // The first rows follow 1 - 0.6 x thickness / power: 20 of 40 gives 0.7 and 40 of 40 gives
    // 0.4, which is also the least, as 80 shows. A thickness or power of zero or less gives 1.
    const Pen pens[] = {{20, 40, 0.7f}, {40, 40, 0.4f}, {80, 40, 0.4f}, {0, 40, 1}, {-3, 40, 1}, {10, 0, 1}, {10, -1, 1}};
    for (const Pen& p : pens) EXPECT_FLOAT_EQ(penetration_falloff(p.thickness, p.power), p.want);

    const eng::Vec3 a = arc_position({0, 100, 0}, {100, 50, -20}, 2);
    EXPECT_FLOAT_EQ(a.x, 200);
    EXPECT_FLOAT_EQ(a.y, -600);  // 100 + 100 - 200 x 4
    EXPECT_FLOAT_EQ(a.z, -40);
}

TEST(Maths, StepRise) {
    const MoveParams p;  // step 45; the steepest floor rises 1.0783 cm per cm
    struct Case {
        eng::Vec3 to;
        float want;
    };
    const Case cases[] = {
        {{0, 30, 0}, 30}, {{0, 4, 0}, 4}, {{0, 3.9f, 0}, 0}, {{0, 49, 0}, 49}, {{0, 50, 0}, 0},
        {{10, 30, 0}, 19.21747f}, {{0, -30, 0}, 0}, {{100, 30, 0}, 0},
    };
    // The slope takes its share of the rise first: 10 cm across accounts for 10.783 cm, so 30
    // leaves 19.217, and 100 across accounts for more than the whole 30. Straight up, a rise
    // counts from 4 and is refused somewhere between 49 and 50.
    for (const Case& c : cases) EXPECT_NEAR(p.can_reach({0, 0, 0}, c.to), c.want, 1e-3) << c.to.x << " " << c.to.y;
}

TEST(Maths, RayHitsBody) {
    const BodySize body;
    struct Case {
        const char* what;
        eng::Vec3 start, dir;
        uint16_t flags;
        float max;
        bool hit;
        float distance;
        uint8_t zone;
    };
    // Rays from x = -100 show half widths of 10 for the head, 20 for the upper body and 18 for the
    // legs. The ray from above stops at 300 - 124 = 176, just under the standing height of 178.
    // The legs ray limited to 82 misses, so a hit must be nearer than the limit, not at it.
    const Case cases[] = {
        {"head", {-100, 170, 0}, {1, 0, 0}, StOnGround, 1000, true, 90, ZoneHead},
        {"upper body", {-100, 100, 0}, {1, 0, 0}, StOnGround, 1000, true, 80, ZoneUpper},
        {"legs", {-100, 50, 0}, {1, 0, 0}, StOnGround, 1000, true, 82, ZoneLegs},
        {"beyond the farthest distance", {-100, 50, 0}, {1, 0, 0}, StOnGround, 82, false, 0, 0},
        {"over a crouched head", {-100, 170, 0}, {1, 0, 0}, StCrouched | StOnGround, 1000, false, 0, 0},
        {"from above: the head first", {0, 300, 0}, {0, -1, 0}, StOnGround, 1000, true, 124, ZoneHead},
        {"beside the body", {-100, 100, 30}, {1, 0, 0}, StOnGround, 1000, false, 0, 0},
        {"pointing away", {-100, 100, 0}, {-1, 0, 0}, StOnGround, 1000, false, 0, 0},
        {"from inside", {0, 100, 0}, {1, 0, 0}, StOnGround, 1000, true, 0, ZoneUpper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float d = -1;
        uint8_t zone = 0;
        EXPECT_EQ(ray_hits_body(c.start, c.dir, {0, 0, 0}, c.flags, body, c.max, d, zone), c.hit);
        if (c.hit) {
            EXPECT_NEAR(d, c.distance, 1e-3);
            EXPECT_EQ(zone, c.zone);
        }
    }
}

TEST(Maths, AimAngles) {
    const eng::Vec3 forward{0, 0, 1};
    struct Case {
        const char* what;
        eng::Vec3 facing, aim, want;
    };
    // Pitch is held to -25..80 degrees and the turn to 90 either side of the facing. {0, -1, 1}
    // points 45 down and comes back at -25; {0, 10, 1} is about 84 up and comes back at 80. An aim
    // too short to give a direction falls back to the facing, brought to unit length.
    const Case cases[] = {
        {"straight", forward, {0, 0, 10}, {0, 0, 1}},
        {"45 up to the side", forward, {1, 1, 0}, {0.70710678f, 0.70710678f, 0}},
        {"too low: -25", forward, {0, -1, 1}, {0, -0.42261826f, 0.90630779f}},
        {"too high: 80", forward, {0, 10, 1}, {0, 0.98480775f, 0.17364818f}},
        {"behind, leaning to +x", forward, {0.2f, 0, -1}, {1, 0, 0}},
        {"behind, leaning to -x", forward, {-0.2f, 0, -1}, {-1, 0, 0}},
        {"no aim: the facing", {2, 0, 0}, {0, 0, 0.0001f}, {1, 0, 0}},
        {"straight up: 80 over the facing", forward, {0, 5, 0}, {0, 0.98480775f, 0.17364818f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const eng::Vec3 d = aim_angles({0, 0, 0}, c.facing, c.aim);
        EXPECT_NEAR(d.x, c.want.x, 1e-5);
        EXPECT_NEAR(d.y, c.want.y, 1e-5);
        EXPECT_NEAR(d.z, c.want.z, 1e-5);
    }
}

TEST(Maths, GroundProbe) {
    const BodySize body;
    BoxTree floor;
    floor.boxes = {{{-1000, -100, -1000}, {1000, 0, 1000}}};
    struct Case {
        const char* what;
        std::vector<BoxTree::Box> extra;
        eng::Vec3 point, want;
    };
    // The search starts 40 above the point. For the shelf topped at 150, the sixth step of 20
    // brings the bottom to 160, the first height clear of it, and the drop then lands on 150.
    const Case cases[] = {
        {"dropped onto the floor", {}, {5, 50, 7}, {5, 0, 7}},
        {"lifted out of the floor", {}, {5, -30, 7}, {5, 0, 7}},
        {"onto a low shelf above the point", {{{-50, 100, -50}, {50, 150, 50}}}, {0, 0, 0}, {0, 150, 0}},
        // Eight steps of 20 raise the box's bottom from 40 to 200 cm at most.
        {"onto a slab the eighth step clears", {{{-50, 100, -50}, {50, 199, 50}}}, {0, 0, 0}, {0, 199, 0}},
        {"under a slab it cannot climb out of", {{{-50, 100, -50}, {50, 201, 50}}}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxTree tree = floor;
        tree.boxes.insert(tree.boxes.end(), c.extra.begin(), c.extra.end());
        const eng::Vec3 p = ground_probe(body, tree, c.point);
        EXPECT_NEAR(p.x, c.want.x, 1e-3);
        EXPECT_NEAR(p.y, c.want.y, 1e-3);
        EXPECT_NEAR(p.z, c.want.z, 1e-3);
    }
    BoxTree empty;
    EXPECT_NEAR(ground_probe(body, empty, {0, 0, 0}).y, -560, 1e-3);  // 40 up, 600 down
}

TEST(Maths, SolidThickness) {
    const eng::Vec3 from{0, 50, 0}, to{400, 50, 0};
    struct Case {
        const char* what;
        std::vector<BoxTree::Box> walls;
        eng::Vec3 a, b;
        float power, want;
    };
    // A wall thinner than 4 still costs 4, so the three walls give 20 + 10 + 4 = 34, which a power
    // of 30 turns into -1. At two rays a wall, one in and one out, three walls use six and leave
    // one for the clear rest, whereas four use all eight before the end is known to be clear.
    const Case cases[] = {
        {"clear", {}, from, to, 40, 0},
        {"shorter than 1 cm", {slab_x(-10, 10)}, {0, 50, 0}, {0.5f, 50, 0}, 40, 0},
        {"one wall", {slab_x(100, 120)}, from, to, 40, 20},
        {"thin walls count 4", {slab_x(100, 120), slab_x(200, 210), slab_x(300, 301)}, from, to, 40, 34},
        {"more than the power", {slab_x(100, 120), slab_x(200, 210), slab_x(300, 301)}, from, to, 30, -1},
        {"starting inside", {slab_x(100, 120)}, {110, 50, 0}, {150, 50, 0}, 40, 10},
        {"ending inside", {slab_x(100, 120)}, from, {110, 50, 0}, 40, 10},
        {"four crossings are more than eight rays can measure",
         {slab_x(50, 51), slab_x(100, 101), slab_x(150, 151), slab_x(200, 201)}, from, to, 1000, -1},
        {"three crossings and the clear rest fit the rays",
         {slab_x(50, 51), slab_x(100, 101), slab_x(150, 151)}, from, to, 1000, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxTree tree;
        tree.boxes = c.walls;
        EXPECT_NEAR(solid_thickness(tree, c.a, c.b, c.power), c.want, 1e-3);
        // Each case builds its own tree, so the count starts at zero and bounds a single call.
        EXPECT_LE(tree.rays, 8);
    }
}

}  // namespace
}  // namespace lkv
