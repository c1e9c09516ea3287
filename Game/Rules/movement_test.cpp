/*
 * Drives the soldier mover through small hand-built scenes and a shared arena and checks where he
 * ends up, how fast he moved and what each step reported. A test fills a Scene, builds its tree,
 * settles a soldier with standing, then advances him with run or with single move_soldier calls.
 * The motion state carries over from one call to the next, so the later phases of a test start
 * where the earlier ones left him. Two helpers judge states: inside_geometry looks for overlap
 * with the collision tree, and same_bits compares two states exactly. The last tests repeat walls,
 * ledge, tunnel, ladder and bare-floor starts on the arena.
 */
#include "Game/Rules/movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "Game/Rules/maths.h"
#include "Tools/fixtures/arena.h"

namespace lkv {
namespace {

using eng::Vec3;
using kv1::data::fixtures::ArenaLayout;
using kv1::data::fixtures::TriangleSoup;

// A power of two, so sums of it in a float stay exact over the short times used here.
constexpr float kStep = 1.0f / 64;
constexpr float kFloorGap = 0.3f;  // where a standing soldier's feet rest above the floor
// Tolerance on the resting gap: with 0.3 the feet may rest 0.25 to 0.35 cm above a surface.
constexpr float kGapSlack = 0.05f;

// A code-built scene: a floor 180 m across plus what a test adds.
struct Scene {
    // Shapes collect here first; the tree knows nothing of them until build() runs.
    TriangleSoup soup;
    eng::Bvh tree;
    Scene() { soup.add_quad({-9000, 0, -9000}, {-9000, 0, 9000}, {9000, 0, 9000}, {9000, 0, -9000}, {0, 1, 0}, 0); }
    // Returns the scene itself so that calls chain, as in scene.box(...).build().
    Scene& box(const Vec3& lo, const Vec3& hi, uint8_t kind = 0) {
        soup.add_box(lo, hi, kind);
        return *this;
    }
    // A slope rising along +x from x = 0 whose normal has the given up-component.
    Scene& slope(float normal_y, float run) {
        // The up-component of a unit normal is the cosine of the slope's angle, so this is run
        // times the tangent. For 0.69 that is 1.049 cm up per cm along, or about 2098 cm over a
        // run of 2000. The component must be above 0, or the division fails.
        const float rise = run * std::sqrt(1 - normal_y * normal_y) / normal_y;
        soup.add_quad({0, 0, -500}, {0, 0, 500}, {run, rise, 500}, {run, rise, -500}, {-1, 1, 0}, 0);
        return *this;
    }
    // Call it after the last shape has been added, since adding shapes touches only the soup. The
    // reference points into the scene, so the scene must outlive it.
    const eng::Bvh& build() {
        soup.build(tree);
        return tree;
    }
};

// Yaw 0 faces +z and yaw 90 faces +x; a positive pitch looks up. Pitch comes last because only the
// ladder and bad-input tests pass it.
MoveInput command(float yaw, float forward, float side = 0, uint16_t actions = 0, float pitch = 0) {
    MoveInput in;
    in.yaw = yaw, in.pitch = pitch, in.forward = forward, in.side = side, in.actions = actions;
    return in;
}

// A soldier dropped just above `feet` and left to land.
MotionState standing(const eng::Bvh& tree, const Vec3& feet, uint16_t actions = 0) {
    // The crouch is set before the first step, so a soldier placed under a low ceiling does not
    // begin with his head in it. The same actions are then held for all 32 steps, half a second,
    // which keeps him crouched while he lands.
    MotionState s;
    s.position = feet + Vec3{0, 1, 0};
    s.crouched = actions & ActCrouch;
    const MoveParams p;
    for (int i = 0; i < 32; ++i) move_soldier(s, command(0, 0, 0, actions), kStep, p, tree, 1);
    return s;
}

// Steps of 1/64 s for `seconds`; each state is shown to `each`.
MoveResult run(MotionState& s, const MoveInput& in, float seconds, const eng::Bvh& tree, float factor = 1,
               const std::function<void(const MotionState&)>& each = {}) {
    // Uses the default parameters; a test that changes them, such as the one for the jump's apex,
    // has to step the mover itself.
    const MoveParams p;
    MoveResult all;
    // Rounds to the nearest whole step rather than cutting off: 0.2 s is 12.8 steps and runs 13,
    // and a call with kStep runs exactly one.
    for (int i = 0; i < int(std::lround(seconds * 64)); ++i) {
        MoveResult r = move_soldier(s, in, kStep, p, tree, factor);
        // The flags add up, so one step that jumped, landed, stepped or was blocked marks the
        // whole run. A test that wants to know about a later phase must look at the result of a
        // separate run.
        all.jumped |= r.jumped, all.landed |= r.landed, all.stepped |= r.stepped, all.blocked |= r.blocked;
        all.landing_speed = std::max(all.landing_speed, r.landing_speed);
        // An empty callback tests false and is skipped. The callback sees the state after each
        // step, not the one the run began with.
        if (each) each(s);
    }
    return all;
}

// Leaves out the vertical part, so falling and jumping do not count towards the speed limits.
float horizontal_speed(const MotionState& s) { return std::sqrt(s.velocity.x * s.velocity.x + s.velocity.z * s.velocity.z); }

// Rebuilds the soldier's box from his feet: the centre lies half a height above the position, and
// the height follows the crouched and grounded flags. The same position can therefore overlap when
// standing and be free when crouched.
bool inside_geometry(const eng::Bvh& tree, const MotionState& s) {
    const MoveParams p;
    const uint16_t flags = uint16_t((s.crouched ? StCrouched : 0) | (s.on_ground ? StOnGround : 0));
    const float h = p.height(flags);
    return tree.overlaps_box(s.position + Vec3{0, h * 0.5f, 0}, {p.radius, h * 0.5f, p.radius});
}

// Compares bytes, not values: 0 and -0 count as different, while two NaNs with the same bits count
// as equal. A field added to MotionState must be added here too, or a difference in it goes
// unnoticed.
bool same_bits(const MotionState& a, const MotionState& b) {
    auto eq = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return eq(a.position.x, b.position.x) && eq(a.position.y, b.position.y) && eq(a.position.z, b.position.z) &&
           eq(a.velocity.x, b.velocity.x) && eq(a.velocity.y, b.velocity.y) && eq(a.velocity.z, b.velocity.z) &&
           a.on_ground == b.on_ground && a.crouched == b.crouched && a.ground_kind == b.ground_kind &&
           a.on_ladder == b.on_ladder && a.third_stance == b.third_stance && eq(a.crouch_blend, b.crouch_blend) &&
           eq(a.third_blend, b.third_blend) && eq(a.jump_time, b.jump_time) && eq(a.land_time, b.land_time) &&
           eq(a.fall_start_y, b.fall_start_y) && eq(a.fall_speed, b.fall_speed);
}

// Field by field: the struct's padding bytes are not part of the result.
bool same_result(const MoveResult& a, const MoveResult& b) {
    return a.jumped == b.jumped && a.landed == b.landed &&
           std::memcmp(&a.landing_speed, &b.landing_speed, sizeof a.landing_speed) == 0 &&
           a.stepped == b.stepped && a.blocked == b.blocked;
}

TEST(Mover, SpeedsByGaitAndFactor) {
    Scene scene;
    const eng::Bvh& tree = scene.build();
    struct Case {
        const char* what;
        MoveInput in;
        float factor;
        float speed;
        Vec3 direction;
    };
    // Sideways input counts 0.82 of forward input, so the diagonal heads along (0.82, 1) scaled to
    // length 1, which is (0.6341, 0.7733). Walking does not slow a crouched soldier further: 0.45
    // applies, not 0.45 × 0.55. Factor 4 would give 708 × 4 = 2832, so there the limit of 1599
    // decides.
    const Case cases[] = {
        {"run", command(0, 1), 1, 708, {0, 0, 1}},
        {"run facing +x", command(90, 1), 1, 708, {1, 0, 0}},
        {"walk", command(0, 1, 0, ActWalk), 1, 708 * 0.55f, {0, 0, 1}},
        {"crouch", command(0, 1, 0, ActCrouch), 1, 708 * 0.45f, {0, 0, 1}},
        {"crouch walking", command(0, 1, 0, ActCrouch | ActWalk), 1, 708 * 0.45f, {0, 0, 1}},
        {"backwards", command(0, -1), 1, 708 * 0.82f, {0, 0, -1}},
        {"to the right", command(0, 0, 1), 1, 708 * 0.82f, {1, 0, 0}},
        {"diagonal is not faster", command(0, 1, 1), 1, 708, {0.6341f, 0, 0.7733f}},
        {"a slow force", command(0, 1), 0.8f, 708 * 0.8f, {0, 0, 1}},
        {"factor 4 stays under the server's bound", command(0, 1), 4, 1599, {0, 0, 1}},
        {"factor above 4 is 4", command(0, 1), 50, 1599, {0, 0, 1}},
        {"no factor stands still", command(0, 1), 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the crouch bit is passed on, so that he starts in the stance the case will move in.
        MotionState s = standing(tree, {0, 0, 0}, c.in.actions & ActCrouch);
        float fastest = 0;
        // Two seconds bring him to a steady speed before anything is measured; the callback also
        // catches an overshoot on the way there.
        run(s, c.in, 2, tree, c.factor, [&](const MotionState& m) { fastest = std::max(fastest, horizontal_speed(m)); });
        EXPECT_LE(fastest, 1599.0f);
        const Vec3 before = s.position;
        run(s, c.in, 0.5f, tree, c.factor);
        const Vec3 moved = (s.position - before) * 2.0f;  // per second
        // Speed is checked twice, from the distance covered and from the stored velocity, so a
        // velocity that disagrees with the real movement fails.
        EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.z * moved.z), c.speed, 1.0f);
        EXPECT_NEAR(horizontal_speed(s), c.speed, 0.5f);
        // A soldier who stands still has no direction to normalize.
        if (c.speed > 0) {
            const Vec3 d = eng::normalize(moved);
            EXPECT_NEAR(d.x, c.direction.x, 2e-3f);
            EXPECT_NEAR(d.z, c.direction.z, 2e-3f);
        }
        EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
        EXPECT_TRUE(s.on_ground);
    }
}

TEST(Mover, JumpApexAndSuperJump) {
    Scene scene;
    const eng::Bvh& tree = scene.build();
    struct Case {
        float scale;
        float apex;
    };
    // Apex height grows with the square of the launch speed: 1.45 × 1.45 = 2.1025, so 118.3 cm
    // becomes about 248.7 cm.
    for (const Case& c : {Case{1, 118.3f}, Case{1.45f, 118.3f * 1.45f * 1.45f}}) {
        SCOPED_TRACE(c.scale);
        MoveParams p;
        p.jump_speed *= c.scale;
        MotionState s = standing(tree, {0, 0, 0});
        const float ground = s.position.y;
        float top = ground, top_time = 0, t = 0;
        // The jump is commanded for this one step only; the loop below runs without it, so the
        // landing is not followed by another jump.
        MoveResult r = move_soldier(s, command(0, 0, 0, ActJump), kStep, p, tree, 1);
        EXPECT_TRUE(r.jumped);
        bool landed = false;
        for (int i = 0; i < 128 && !landed; ++i) {
            // Time is advanced before the height is read because the state already includes the
            // jump step: on the first pass it is one step old.
            t += kStep;
            if (s.position.y > top) top = s.position.y, top_time = t;
            landed = move_soldier(s, command(0, 0), kStep, p, tree, 1).landed;
        }
        EXPECT_NEAR(top - ground, c.apex, 3.0f);
        // Rising against constant gravity ends after speed divided by gravity; two steps of slack
        // cover the sampling.
        EXPECT_NEAR(top_time, p.jump_speed / p.gravity, 2 * kStep);
        EXPECT_TRUE(landed);
        EXPECT_NEAR(s.position.y, ground, 1e-3f);
    }
}

TEST(Mover, HeldJumpWaitsForTheRearm) {
    Scene scene;
    const eng::Bvh& tree = scene.build();
    MotionState s = standing(tree, {0, 0, 0});
    int jumps = 0, landings = 0;
    const MoveParams p;
    float since_landing = 0;
    // The jump key stays down for three seconds and is never released, so each further jump has to
    // come from the mover's own waiting time.
    for (int i = 0; i < 64 * 3; ++i) {
        MoveResult r = move_soldier(s, command(0, 0, 0, ActJump), kStep, p, tree, 1);
        since_landing += kStep;
        if (r.jumped) {
            ++jumps;
            // The first jump has no landing before it, so there is no wait to measure.
            if (landings > 0) {
                EXPECT_GE(since_landing, p.jump_rearm - 1e-4f);
            }
        }
        if (r.landed) ++landings, since_landing = 0;
    }
    // Fewer than three jumps would mean a held key does not repeat; more than five, that he barely
    // waits on the ground.
    EXPECT_GE(jumps, 3);
    EXPECT_LE(jumps, 5);
}

TEST(Mover, LedgesByJumpHeight) {
    struct Case {
        float height;
        bool onto;
    };
    // The first two heights lie below the jump's apex of 118.3 cm and the last above it.
    for (const Case& c : {Case{60, true}, Case{100, true}, Case{130, false}}) {
        SCOPED_TRACE(c.height);
        Scene scene;
        const eng::Bvh& tree = scene.box({500, 0, -500}, {1000, c.height, 500}).build();
        MotionState s = standing(tree, {-400, 0, 0});
        // One second at no more than 708 cm/s takes him from -400 to 308 at most, still short of
        // 410, where the jump is due.
        run(s, command(90, 1), 1, tree);  // full speed
        const MoveParams p;
        // Run at the ledge, jump once 90 cm from it, keep running.
        bool jumped = false;
        for (int i = 0; i < 128; ++i) {
            // The jumped flag keeps the key from being pressed again, so the ledge has to be taken
            // with a single jump.
            uint16_t act = !jumped && 500 - s.position.x <= 90 ? ActJump : 0;
            const bool now = move_soldier(s, command(90, 1, 0, act), kStep, p, tree, 1).jumped;
            jumped = jumped || now;
            if (s.position.x > 700) break;
        }
        EXPECT_TRUE(jumped);
        // No forward input: he stops and settles before his height is judged.
        run(s, command(90, 0), 1, tree);
        EXPECT_TRUE(s.on_ground);
        if (c.onto) {
            EXPECT_NEAR(s.position.y, c.height + kFloorGap, kGapSlack);
            EXPECT_GT(s.position.x, 500.0f);
        } else {
            EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
            // The box reaches 18 cm to each side of its centre, so a soldier held by the face
            // stays at least that far from it.
            EXPECT_LT(s.position.x, 500.0f - 18);
        }
    }
}

TEST(Mover, StepsUpToTheNavReach) {
    struct Case {
        float height;
        bool taken;
    };
    // 47 and 50 bracket the highest step he takes without jumping.
    for (const Case& c : {Case{20, true}, Case{45, true}, Case{47, true}, Case{50, false}, Case{60, false}}) {
        SCOPED_TRACE(c.height);
        Scene scene;
        const eng::Bvh& tree = scene.box({200, 0, -300}, {1000, c.height, 300}).build();
        for (uint16_t gait : {uint16_t(0), uint16_t(ActWalk), uint16_t(ActCrouch)}) {
            SCOPED_TRACE(gait);
            MotionState s = standing(tree, {0, 0, 0}, gait & ActCrouch);
            // In 1.2 s the crouched gait covers at most 382 cm and the run 850 cm, so each gait
            // reaches the step at 200 and none gets to the far edge at 1000.
            MoveResult r = run(s, command(90, 1, 0, gait), 1.2f, tree);
            EXPECT_TRUE(s.on_ground);
            EXPECT_EQ(r.stepped, c.taken);
            if (c.taken) {
                EXPECT_NEAR(s.position.y, c.height + kFloorGap, kGapSlack);
                EXPECT_GT(s.position.x, 230.0f);
                // Walking off the far side goes down the same step and stays on the ground.
                bool airborne = false;
                run(s, command(90, 1, 0, gait), 4, tree, 1,
                    [&](const MotionState& m) { airborne = airborne || !m.on_ground; });
                EXPECT_FALSE(airborne);
                // The box is 18 cm wide on each side, so past 1018 it has left the top completely.
                EXPECT_GT(s.position.x, 1020.0f);
                EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
            } else {
                EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
                EXPECT_LE(s.position.x, 200.0f - 18);
                // Together with the line above this leaves a window of 1 cm: he must come right up
                // to the face, not stop somewhere before it.
                EXPECT_GT(s.position.x, 200.0f - 19);
                EXPECT_TRUE(r.blocked);
            }
        }
    }
}

TEST(Mover, SlopesByTheirNormal) {
    struct Case {
        float normal_y;
        bool climbs;
    };
    // The walkable limit lies between 0.69 and 0.67, angles of about 46.4 and 47.9 degrees.
    for (const Case& c : {Case{0.9f, true}, Case{0.69f, true}, Case{0.67f, false}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.normal_y);
        Scene scene;
        const eng::Bvh& tree = scene.slope(c.normal_y, 2000).build();
        const float rise_per_cm = std::sqrt(1 - c.normal_y * c.normal_y) / c.normal_y;
        MotionState s = standing(tree, {-100, 0, 0});
        float highest = 0;
        for (float t = 0; t < 4 && s.position.x < 800; t += kStep) {
            // One step per call, so that the highest point is sampled at every step.
            run(s, command(90, 1), kStep, tree);
            highest = std::max(highest, s.position.y);
        }
        if (c.climbs) {
            EXPECT_GE(s.position.x, 800.0f);
            EXPECT_TRUE(s.on_ground);
            // A box on a slope rests on its uphill edge, so the feet sit higher than the surface
            // under the centre. At 0.69 the 18 cm to that edge add about 18.9 cm, which is why the
            // bounds use x - 18 and x + 18.
            EXPECT_GT(s.position.y, (s.position.x - 18) * rise_per_cm);
            EXPECT_LT(s.position.y, (s.position.x + 18) * rise_per_cm + 1);
        } else {
            // A steep slope may let him ride up a little on his momentum, but not beyond these
            // bounds.
            EXPECT_LT(highest, 60.0f);
            EXPECT_LT(s.position.x, 60.0f);
        }
        EXPECT_FALSE(inside_geometry(tree, s));
    }
    // Standing on a steep slope slides down it; on a walkable one stays.
    for (const Case& c : {Case{0.69f, true}, Case{0.67f, false}}) {
        SCOPED_TRACE(c.normal_y);
        Scene scene;
        const eng::Bvh& tree = scene.slope(c.normal_y, 600).build();
        const float rise = 300 * std::sqrt(1 - c.normal_y * c.normal_y) / c.normal_y;
        // The uphill edge needs 18 × 1.108 = 19.9 cm of clearance on the steeper slope; the extra
        // 20 cm keep the box from starting inside it.
        MotionState s = standing(tree, {300, rise + 20, 0});
        run(s, command(0, 0), 1, tree);
        if (c.climbs) {
            EXPECT_NEAR(s.position.x, 300.0f, 5.0f);
        } else {
            EXPECT_LT(s.position.x, 200.0f);
        }
    }
}

TEST(Mover, SlidesAlongAWallMetAt45Degrees) {
    Scene scene;
    const eng::Bvh& tree = scene.box({-1000, 0, 100}, {1000, 300, 200}).build();
    MotionState s = standing(tree, {-500, 0, 0});
    run(s, command(45, 1), 1, tree);
    EXPECT_LT(s.position.z, 100.0f - 18);
    EXPECT_GT(s.position.z, 100.0f - 19);
    // The wall takes away the part of the velocity that points into it and leaves the part along
    // it, 708 × 0.707 = 500.6 cm/s.
    EXPECT_NEAR(s.velocity.z, 0.0f, 1e-3f);
    EXPECT_NEAR(s.velocity.x, 708 * std::sqrt(0.5f), 2.0f);
    const float x = s.position.x;
    MoveResult r = run(s, command(45, 1), 0.5f, tree);
    EXPECT_NEAR((s.position.x - x) * 2, 708 * std::sqrt(0.5f), 2.0f);
    EXPECT_FALSE(r.blocked);  // more than half the wished move was made
    // Straight into it: blocked.
    r = run(s, command(0, 1), 0.25f, tree);
    EXPECT_TRUE(r.blocked);
    EXPECT_FALSE(inside_geometry(tree, s));
}

TEST(Mover, NoStandingUpUnderALowCeiling) {
    Scene scene;
    // The underside at 150 cm leaves room for the crouched box but not for the standing one.
    const eng::Bvh& tree = scene.box({-200, 150, -200}, {200, 200, 200}).build();
    MotionState s = standing(tree, {0, 0, 0}, ActCrouch);
    EXPECT_TRUE(s.crouched);
    run(s, command(0, 0), 0.5f, tree);  // crouch released under the ceiling
    EXPECT_TRUE(s.crouched);
    EXPECT_NEAR(s.crouch_blend, 1.0f, 1e-6f);
    EXPECT_FALSE(inside_geometry(tree, s));
    run(s, command(0, 0, 0, ActJump), 0.5f, tree);  // a jump bumps the ceiling
    EXPECT_TRUE(s.crouched);
    EXPECT_FALSE(inside_geometry(tree, s));
    // Put standing under it, crouching frees him where it fits.
    MotionState wedged;
    wedged.position = {0, kFloorGap, 0};
    wedged.on_ground = true;
    // Makes sure the setup really is wedged; otherwise the checks below would pass without testing
    // anything.
    ASSERT_TRUE(inside_geometry(tree, wedged));
    move_soldier(wedged, command(0, 0, 0, ActCrouch), kStep, MoveParams{}, tree, 1);
    EXPECT_TRUE(wedged.crouched);
    // Crouching must solve the overlap by itself; being pushed aside would also end it but fails
    // here.
    EXPECT_NEAR(length(wedged.position - Vec3{0, kFloorGap, 0}), 0.0f, kGapSlack);
    EXPECT_FALSE(inside_geometry(tree, wedged));
    // Out from under it he stands.
    run(s, command(0, 1), 1, tree);
    // The ceiling ends at z = 200, and 18 cm more bring the whole box out from under it.
    EXPECT_GT(s.position.z, 218.0f);
    EXPECT_FALSE(s.crouched);
    EXPECT_NEAR(s.crouch_blend, 0.0f, 1e-6f);
}

TEST(Mover, LadderClimbedLeftAndDescended) {
    Scene scene;
    scene.box({-200, 0, 0}, {200, 600, 400});
    // The ladder is a surface 1 cm in front of the block, so he touches it before the wall stops
    // him.
    scene.soup.add_quad({-50, 0, -1}, {50, 0, -1}, {50, 600, -1}, {-50, 600, -1}, {0, 0, -1}, kLadderKind);
    const eng::Bvh& tree = scene.build();
    MotionState s = standing(tree, {0, 0, -60});
    // Up, looking 40 degrees up.
    bool climbing = false;
    float t = 0;
    // The height test leaves out the floor, where he is on the ground as well; the time limit ends
    // the loop if he never gets up.
    while (t < 8 && !(s.on_ground && s.position.y > 500)) {
        run(s, command(0, 1, 0, 0, 40), kStep, tree);
        climbing = climbing || s.on_ladder;
        t += kStep;
    }
    EXPECT_TRUE(climbing);
    EXPECT_LT(t, 8.0f);
    EXPECT_TRUE(s.on_ground);
    EXPECT_FALSE(s.on_ladder);
    EXPECT_NEAR(s.position.y, 600 + kFloorGap, kGapSlack);
    run(s, command(0, 1), 0.2f, tree);  // a little way onto the top
    EXPECT_TRUE(s.on_ground);
    EXPECT_GT(s.position.z, 30.0f);
    // Down, facing the edge and looking 60 degrees down: the ladder catches him.
    float fastest_fall = 0;
    bool on_ladder = false;
    run(s, command(180, 1, 0, 0, -60), 5, tree, 1, [&](const MotionState& m) {
        fastest_fall = std::max(fastest_fall, -m.velocity.y);
        on_ladder = on_ladder || m.on_ladder;
    });
    EXPECT_TRUE(on_ladder);
    // Shows that the ladder carried him: a free fall of 600 cm would end near 1549 cm/s under the
    // gravity of 2000 that the falling test uses.
    EXPECT_LE(fastest_fall, 200.5f);
    EXPECT_TRUE(s.on_ground);
    EXPECT_FALSE(s.on_ladder);
    EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
    // The height a fall is counted from has to come down with him on the ladder; left at the top,
    // it would make this a 600 cm drop.
    EXPECT_EQ(fall_damage(s.fall_start_y - s.position.y, 0), 0);
    // A jump pushes off a ladder.
    MotionState c = standing(tree, {0, 0, -60});
    run(c, command(0, 1, 0, 0, 40), 1, tree);
    ASSERT_TRUE(c.on_ladder);
    MoveResult r = run(c, command(0, 1, 0, ActJump, 40), kStep, tree);
    EXPECT_TRUE(r.jumped);
    EXPECT_FALSE(c.on_ladder);
    // The push goes away from the wall, towards -z, although the command still points forward into
    // it.
    EXPECT_LT(c.velocity.z, -200.0f);
}

TEST(Mover, UnsticksABoxInsideAWall) {
    Scene scene;
    const eng::Bvh& tree = scene.box({0, 0, -300}, {300, 300, 300}).build();
    struct Case {
        Vec3 feet;
        float most;  // the farthest it may be moved
    };
    // 10 cm in; half a centimetre in; 30 cm in, where moving on into the wall would also touch nothing.
    for (const Case& c : {Case{{-8, 0.3f, 0}, 16}, Case{{-18 + 0.5f, 0.3f, 0}, 1}, Case{{-18 + 30, 0.3f, 0}, 48}}) {
        SCOPED_TRACE(c.feet.x);
        MotionState s;
        s.position = c.feet;
        s.on_ground = true;
        ASSERT_TRUE(inside_geometry(tree, s));
        move_soldier(s, command(0, 0), kStep, MoveParams{}, tree, 1);
        EXPECT_FALSE(inside_geometry(tree, s));
        EXPECT_LE(length(s.position - c.feet), c.most + 1);
        // No overlap is not enough, since a box wholly within the wall touches none of its faces;
        // he has to come out on the open side.
        EXPECT_LE(s.position.x, -18.0f);
    }
    // Wedged in a gap too narrow and too tall to leave within the reach: left in place,
    // stopped and reported.
    Scene narrow;
    // The gap is 20 cm wide and the box 36 cm.
    narrow.box({-300, 0, -300}, {-10, 300, 300}).box({10, 0, -300}, {300, 300, 300});
    const eng::Bvh& gap = narrow.build();
    MotionState wedged;
    wedged.position = {0, 0.3f, 0};
    wedged.velocity = {100, 0, 0};
    ASSERT_TRUE(inside_geometry(gap, wedged));
    MoveResult r = move_soldier(wedged, command(0, 1), kStep, MoveParams{}, gap, 1);
    EXPECT_TRUE(r.blocked);
    // Exact equality on purpose: a failed search for free space must not leave a partial shift
    // behind.
    EXPECT_EQ(wedged.position, (Vec3{0, 0.3f, 0}));
    EXPECT_EQ(wedged.velocity, Vec3{});
}

TEST(Mover, FallsAndLandsWithFallDamage) {
    struct Case {
        float height;
        int32_t damage;
    };
    // Expected damage for the higher drops comes from fall_damage itself, so these cases check the
    // drop the mover records rather than the damage formula.
    for (const Case& c : {Case{300, 0}, Case{800, fall_damage(800, 0)}, Case{1500, fall_damage(1500, 0)}}) {
        SCOPED_TRACE(c.height);
        Scene scene;
        const eng::Bvh& tree = scene.box({-500, 0, -500}, {0, c.height, 500}).build();
        MotionState s = standing(tree, {-100, c.height, 0});
        MoveResult r = run(s, command(90, 1), 3, tree);
        EXPECT_TRUE(r.landed);
        EXPECT_TRUE(s.on_ground);
        EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
        // He rests the same gap above the top and above the floor, so the two cancel and the
        // difference is the block's height.
        EXPECT_NEAR(s.fall_start_y - s.position.y, c.height, 1.0f);
        // Free fall gives the square root of 2 × gravity × height: about 1095 cm/s from 300 cm and
        // 2449 from 1500. One step of gravity adds 2000 / 64 = 31 cm/s, hence the slack of 40.
        EXPECT_NEAR(r.landing_speed, std::sqrt(2 * 2000 * c.height), 40.0f);
        EXPECT_LE(s.fall_speed, 4000.0f);
        EXPECT_NEAR(fall_damage(s.fall_start_y - s.position.y, 0), c.damage, 1);
    }
}

TEST(Mover, BadInputsChangeNothingOrReadAsZero) {
    Scene scene;
    const eng::Bvh& tree = scene.build();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const MotionState start = standing(tree, {0, 0, 0});
    // An infinite step counts as not finite and does nothing; it is not treated as a long step and
    // cut to 0.25 s.
    for (float seconds : {0.0f, -1.0f, nan, inf}) {
        MotionState s = start;
        move_soldier(s, command(0, 1), seconds, MoveParams{}, tree, 1);
        EXPECT_TRUE(same_bits(s, start)) << seconds;
    }
    struct Case {
        MoveInput in;
        float factor;
    };
    for (const Case& c : {Case{command(nan, 1), 1}, Case{command(0, nan, inf), 1}, Case{command(0, 1, 0, 0, nan), nan},
                          Case{command(inf, -inf, nan, 0xFFFF, inf), inf}, Case{command(0, 1), -inf}}) {
        MotionState s = start;
        // 0.1 s × 64 = 6.4, so this call runs 7 substeps and a bad value has several chances to
        // spread.
        move_soldier(s, c.in, 0.1f, MoveParams{}, tree, c.factor);
        EXPECT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.position.y) && std::isfinite(s.position.z));
        EXPECT_TRUE(std::isfinite(s.velocity.x) && std::isfinite(s.velocity.y) && std::isfinite(s.velocity.z));
        EXPECT_LE(horizontal_speed(s), 1599.0f);
    }
    // A state carrying non-finite numbers beside its position comes out finite.
    MotionState odd = start;
    odd.velocity = {nan, inf, 0};
    odd.jump_time = odd.land_time = nan;
    odd.crouch_blend = odd.third_blend = odd.fall_start_y = odd.fall_speed = nan;
    run(odd, command(0, 1, 0, ActJump), 0.5f, tree);
    for (float v : {odd.velocity.x, odd.velocity.y, odd.velocity.z, odd.jump_time, odd.land_time, odd.crouch_blend,
                    odd.third_blend, odd.fall_start_y, odd.fall_speed})
        EXPECT_TRUE(std::isfinite(v));
    // Finite values alone would also fit a soldier who is stuck; he must still walk on.
    EXPECT_GT(odd.position.z, 100.0f);
    // A long step is cut to 0.25 s.
    MotionState a = start, b = start;
    // Both calls run 16 substeps, 0.25 × 64, so the states must match to the bit.
    move_soldier(a, command(0, 1), 10, MoveParams{}, tree, 1);
    move_soldier(b, command(0, 1), 0.25f, MoveParams{}, tree, 1);
    EXPECT_TRUE(same_bits(a, b));
}

// The arena's collision tree, built once.
const eng::Bvh& arena() {
    // Built on the first call and kept until the process ends, so the references handed out stay
    // valid in every test.
    static const eng::Bvh* tree = [] {
        auto* t = new eng::Bvh;
        kv1::data::fixtures::build_arena_tree(*t);
        return t;
    }();
    return *tree;
}

// Random commands, steps and speed factors from a seeded generator.
struct RandomCommands {
    std::mt19937 rng;
    explicit RandomCommands(uint32_t seed) : rng(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    MoveInput next() {
        MoveInput in;
        in.yaw = uniform(-180, 180);
        in.pitch = uniform(-90, 90);
        // The cast to int comes before the subtraction: the generator's numbers are unsigned, and
        // 0 - 1 would wrap to a huge value instead of -1.
        in.forward = float(int(rng() % 3) - 1);
        in.side = float(int(rng() % 3) - 1);
        in.actions = uint16_t(rng() % 8 == 0 ? ActJump : 0) | uint16_t(rng() % 4 == 0 ? ActCrouch : 0) |
                     uint16_t(rng() % 4 == 0 ? ActWalk : 0);
        return in;
    }
};

TEST(Mover, OneLongStepEqualsTwoShortOnesBitForBit) {
    const eng::Bvh& tree = arena();
    RandomCommands random(7);
    MotionState s = standing(tree, {0, 0, -800});
    const MoveParams p;
    for (int i = 0; i < 2000; ++i) {
        const MoveInput in = random.next();
        const float factor = random.uniform(0.5f, 4);
        // Both copies start from the same state; only the way the 1/32 s is divided differs.
        MotionState once = s, twice = s;
        MoveResult r = move_soldier(once, in, 1.0f / 32, p, tree, factor);
        move_soldier(twice, in, 1.0f / 64, p, tree, factor);
        move_soldier(twice, in, 1.0f / 64, p, tree, factor);
        ASSERT_TRUE(same_bits(once, twice)) << i;
        // The same step again from the same state gives the same bits and result.
        MotionState again = s;
        MoveResult r2 = move_soldier(again, in, 1.0f / 32, p, tree, factor);
        ASSERT_TRUE(same_bits(once, again)) << i;
        ASSERT_TRUE(same_result(r, r2)) << i;
        // Carries on from the result, so the 2000 rounds, 62.5 s in all, cover running, jumping,
        // crouching and touching walls rather than one starting pose.
        s = once;
    }
}

TEST(Mover, RandomStepsStayOutOfGeometryAndUnderTheBound) {
    const eng::Bvh& tree = arena();
    RandomCommands random(42);
    const MoveParams p;
    // From beside each feature in turn: the middle, the tunnel's mouth, the ladder's foot, the
    // platform's top, the glass, a corner.
    const Vec3 starts[] = {{0, 0, -800},    {700, 0, 900},   {-1700, 0, 1040},
                           {-1600, 600, 1700}, {-960, 0, -600}, {1950, 0, 1950}};
    MotionState s;
    MoveInput in;
    float factor = 1;
    for (int i = 0; i < 10000; ++i) {
        // The last index is 9999 / 1667 = 5, so the six starts are each used once and the array is
        // not overrun.
        if (i % 1667 == 0) s = standing(tree, starts[i / 1667]);
        // A command lasts 16 steps so that he gets somewhere; a new one each step would mostly
        // jitter on the spot.
        if (i % 16 == 0) {
            in = random.next();
            // Goes above 4 at times, so the cut of the factor is exercised too.
            factor = random.uniform(0, 4.5f);
        }
        // From 1 to 7 substeps of uneven length, unlike the clean 1/64 s steps elsewhere.
        const float seconds = random.uniform(0.001f, 0.1f);
        const MotionState before = s;
        move_soldier(s, in, seconds, p, tree, factor);
        ASSERT_FALSE(inside_geometry(tree, s)) << i << " at " << s.position.x << " " << s.position.y << " "
                                               << s.position.z << " from " << before.position.x << " "
                                               << before.position.y << " " << before.position.z;
        ASSERT_LE(horizontal_speed(s), 1599.0f) << i;
        ASSERT_LE(std::fabs(s.position.x), ArenaLayout::half_size) << i;
        ASSERT_LE(std::fabs(s.position.z), ArenaLayout::half_size) << i;
        ASSERT_GE(s.position.y, 0.0f) << i;
    }
}

TEST(ArenaMover, WallsSlideAndTheGlassBlocks) {
    const eng::Bvh& tree = arena();
    using L = ArenaLayout;
    // Into the east wall at 45 degrees: along it.
    MotionState s = standing(tree, {1800, 0, -200});
    run(s, command(45, 1), 1.5f, tree);
    EXPECT_LE(s.position.x, L::half_size - 18);
    EXPECT_GT(s.position.x, L::half_size - 19);
    // Sliding covers at most 500.6 × 1.5 = 751 cm, from -200 to about 551; passing 400 shows that
    // the wall did not hold him.
    EXPECT_GT(s.position.z, 400.0f);
    // Into the glass from the east: stopped in front of it.
    s = standing(tree, {-800, 0, -600});
    run(s, command(-90, 1), 1, tree);
    EXPECT_GE(s.position.x, L::glass_hi.x + 18);
    EXPECT_LT(s.position.x, L::glass_hi.x + 19);
    // The central block.
    s = standing(tree, {0, 0, -600});
    run(s, command(0, 1), 1, tree);
    EXPECT_LT(s.position.z, L::block_lo.z - 18 + 1e-3f);
    EXPECT_GT(s.position.z, L::block_lo.z - 19);
    EXPECT_FALSE(inside_geometry(tree, s));
}

TEST(ArenaMover, TheLedgeIsJumpedNotStepped) {
    const eng::Bvh& tree = arena();
    using L = ArenaLayout;
    const float z = (L::ledge_lo.z + L::ledge_hi.z) / 2;
    MotionState s = standing(tree, {200, 0, z});
    MoveResult r = run(s, command(90, 1), 1.5f, tree);
    // The flag covers the whole run, so not even one step may have lifted him by stepping.
    EXPECT_FALSE(r.stepped);
    EXPECT_LE(s.position.x, L::ledge_lo.x - 18);
    EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
    // Back off, then run and jump 90 cm short of it.
    run(s, command(-90, 1), 0.5f, tree);
    // Stops him and turns him round before the run-up, so that it starts from rest.
    run(s, command(90, 0), 0.5f, tree);
    const MoveParams p;
    bool jumped = false;
    for (int i = 0; i < 128 && s.position.x < L::ledge_lo.x + 100; ++i) {
        // Pressed once, from 90 cm before the edge, as in the ledge test above.
        uint16_t act = !jumped && L::ledge_lo.x - s.position.x <= 90 ? ActJump : 0;
        const bool now = move_soldier(s, command(90, 1, 0, act), kStep, p, tree, 1).jumped;
        jumped = jumped || now;
    }
    run(s, command(90, 0), 1, tree);
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(s.on_ground);
    EXPECT_NEAR(s.position.y, L::ledge_hi.y + kFloorGap, kGapSlack);
}

TEST(ArenaMover, TheTunnelTakesOnlyTheCrouching) {
    const eng::Bvh& tree = arena();
    using L = ArenaLayout;
    const float z = (L::tunnel_z_lo + L::tunnel_z_hi) / 2;
    MotionState s = standing(tree, {L::tunnel_x_lo - 100, 0, z});
    run(s, command(90, 1), 2, tree);
    EXPECT_LE(s.position.x, L::tunnel_x_lo - 18);
    s = standing(tree, {L::tunnel_x_lo - 100, 0, z}, ActCrouch);
    bool stood = false;
    run(s, command(90, 1, 0, ActCrouch), 1, tree);
    // A crouched second covers at most about 319 cm, from 100 cm before the mouth to some 219 cm
    // inside.
    EXPECT_GT(s.position.x, L::tunnel_x_lo + 100);
    // Releasing the crouch inside does not stand him up; he crawls on and stands outside.
    run(s, command(90, 1), 3, tree, 1, [&](const MotionState& m) {
        // Standing counts as wrong only until the front of the box reaches the exit; from there on
        // the overlap check decides whether he stood up too early.
        if (m.position.x < L::tunnel_x_hi - 18) stood = stood || !m.crouched;
        EXPECT_FALSE(inside_geometry(tree, m));
    });
    EXPECT_FALSE(stood);
    EXPECT_GT(s.position.x, L::tunnel_x_hi + 18);
    EXPECT_FALSE(s.crouched);
}

TEST(ArenaMover, TheLadderUpToThePlatformAndDown) {
    const eng::Bvh& tree = arena();
    using L = ArenaLayout;
    const float x = (L::ladder_x_lo + L::ladder_x_hi) / 2;
    MotionState s = standing(tree, {x, 0, L::ladder_z - 60});
    for (float t = 0; t < 8 && !(s.on_ground && s.position.y > 500); t += kStep)
        run(s, command(0, 1, 0, 0, 40), kStep, tree);
    EXPECT_TRUE(s.on_ground);
    EXPECT_NEAR(s.position.y, L::platform_hi.y + kFloorGap, kGapSlack);
    // Back down the same way, no faster than the ladder goes.
    run(s, command(0, 1), 0.2f, tree);
    float fastest_fall = 0;
    run(s, command(180, 1, 0, 0, -60), 5, tree, 1,
        [&](const MotionState& m) { fastest_fall = std::max(fastest_fall, -m.velocity.y); });
    EXPECT_LE(fastest_fall, 200.5f);
    EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
    // He must end on the ladder's open side, not on the floor behind it.
    EXPECT_LT(s.position.z, L::ladder_z);
    // Down the ramp to the floor.
    s = standing(tree, {-1600, 600, 1700});
    run(s, command(90, 1), 3, tree);
    EXPECT_NEAR(s.position.y, kFloorGap, kGapSlack);
    EXPECT_GT(s.position.x, L::ramp_foot_x);
}

// Feet placed exactly on a surface, as a spawn point or a client's reported position puts them:
// the soldier walks off at once and settles at the usual resting gap.
TEST(ArenaMover, FeetExactlyOnTheFloorStillWalk) {
    const eng::Bvh& tree = arena();
    using L = ArenaLayout;
    struct Case {
        Vec3 feet;
        bool on_ground;
        float yaw;
    };
    const Case cases[] = {
        {{0, 0, -800}, true, 90},                 // the floor, grounded
        {{0, 0, -800}, false, 90},                // the floor, not yet grounded
        {{-1700, L::platform_hi.y, 1200}, true, 0},  // the platform's top
        {{L::ledge_lo.x + 20, L::ledge_hi.y, (L::ledge_lo.z + L::ledge_hi.z) / 2}, true, 90},  // the ledge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feet.x << " " << c.feet.y << " " << c.feet.z << " " << c.on_ground);
        MotionState s;
        s.position = c.feet;
        s.on_ground = c.on_ground;
        // Copied before the run, so the second pass below starts from the same untouched state.
        MotionState client = s;
        run(s, command(c.yaw, 1), 0.5f, tree);
        EXPECT_GT(std::hypot(s.position.x - c.feet.x, s.position.z - c.feet.z), 200.0f);
        EXPECT_TRUE(s.on_ground);
        EXPECT_NEAR(s.position.y, c.feet.y + kFloorGap, kGapSlack);
        EXPECT_FALSE(inside_geometry(tree, s));
        // The server's check in longer steps agrees with the client's 1/64 s steps bit for bit.
        MotionState server = client;
        const MoveParams p;
        // 16 steps of 1/32 s make the same half second as the 32 steps of 1/64 s above.
        for (int i = 0; i < 16; ++i) move_soldier(server, command(c.yaw, 1), 1.0f / 32, p, tree, 1);
        EXPECT_TRUE(same_bits(server, s));
    }
}

}  // namespace
}  // namespace lkv
