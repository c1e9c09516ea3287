#include "Game/Rules/movement.h"

#include <algorithm>
#include <cmath>

#include "Game/Rules/angles.h"

namespace lkv {

namespace {

using eng::Vec3;

// Moves stop this far short of a contact, so the next sweep along the surface starts clear.
constexpr float kSkin = 0.05f;
// Where feet come to rest above a floor: the sweep's contact margin plus kSkin.
constexpr float kRestGap = 0.3f;
// The stand-up test wants this much room above the head, so a standing box is never left
// within the sweep's contact margin of a ceiling.
constexpr float kHeadroom = 0.3f;
// A box this close to a surface is inside the sweep's contact margin (0.24 and more), so it
// could not move toward that surface nor settle on it: it counts as stuck. Grown by this on
// each axis the box reaches at most 0.18 further along any slanted normal, short of where
// moves come to rest (kRestGap).
constexpr float kStuckGap = 0.1f;
// Timers stop counting here; only their first fraction of a second matters.
constexpr float kTimerCap = 1000;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }


// The part of v that does not run into the plane of n.
Vec3 clip(const Vec3& v, const Vec3& n) {
    const float into = dot(v, n);
    return into < 0 ? v - n * into : v;
}

struct Command {
    float yaw = 0, pitch = 0, forward = 0, side = 0;
    bool jump = false, crouch = false, walk = false;
};

class Mover {
public:
    Mover(const MoveParams& p, const eng::Bvh& tree, float speed) : p_(p), tree_(tree), speed_(speed) {}

    void substep(MotionState& s, const Command& in, float h, MoveResult& result, float& wished, float& made);

private:
    const MoveParams& p_;
    const eng::Bvh& tree_;
    const float speed_;
    Vec3 half_;

    // Sweeps the box from c by `move`; `out` is where it stops (kSkin short of a contact).
    // False when nothing was hit.
    bool sweep(const Vec3& c, const Vec3& move, Vec3& out, eng::Bvh::Hit& hit) const {
        tree_.sweep_box(hit, c, c + move, half_);
        if (hit.start_solid) {
            out = c;
            return true;
        }
        if (!(hit.fraction < 1)) {
            out = c + move;
            return false;
        }
        const float len = length(move);
        const float travel = std::max(0.0f, hit.fraction * len - kSkin);
        out = len > 0 ? c + move * (travel / len) : c;
        return true;
    }

    // Lift by up to the nav reach, move across, settle down: true when it lands on walkable floor.
    bool step_over(const Vec3& c, const Vec3& across, Vec3& out) const {
        eng::Bvh::Hit hit;
        Vec3 up, over, down;
        sweep(c, {0, p_.step_height + 2, 0}, up, hit);
        if (hit.start_solid) return false;
        const float lifted = up.y - c.y;
        if (!(lifted > 0)) return false;
        sweep(up, across, over, hit);
        if (hit.start_solid) return false;
        if (!sweep(over, {0, -lifted, 0}, down, hit) || hit.start_solid) return false;
        if (!(hit.normal.y >= p_.floor_normal_y)) return false;
        out = down;
        return true;
    }

    // Up to `passes` sweeps of the move, each clipped against what stopped the last. The first
    // wall met with `can_step` is also tried as a step, kept when it gets farther. On the ground
    // a walkable floor turns the move but keeps the speed.
    Vec3 slide(Vec3 c, Vec3 move, Vec3& vel, int passes, bool can_step, bool grounded, bool& stepped) const {
        for (int pass = 0; pass < passes; ++pass) {
            if (move.x == 0 && move.y == 0 && move.z == 0) break;
            eng::Bvh::Hit hit;
            Vec3 at;
            if (!sweep(c, move, at, hit)) return at;
            if (hit.start_solid) return c;
            const Vec3 rest = move - (at - c);
            const Vec3 n = hit.normal;
            if (can_step && n.y < p_.floor_normal_y && (rest.x != 0 || rest.z != 0)) {
                Vec3 slide_vel = clip(vel, n);
                bool unused = false;
                const Vec3 slid = slide(at, clip(rest, n), slide_vel, passes - pass - 1, false, grounded, unused);
                Vec3 over;
                if (step_over(at, {rest.x, 0, rest.z}, over) &&
                    flat_distance(at, over) > flat_distance(at, slid) + 1e-3f) {
                    stepped = true;
                    return over;
                }
                vel = slide_vel;
                return slid;
            }
            c = at;
            move = clip(rest, n);
            if (!(grounded && n.y >= p_.floor_normal_y)) vel = clip(vel, n);
        }
        return c;
    }

    // The ladder's normal turned towards the soldier: short rays to either side find the face
    // the ladder lies behind. Left as the triangles give it when no ray finds the ladder.
    Vec3 facing(const Vec3& along, const Vec3& feet, float height) const {
        const float reach = p_.radius + p_.ladder_reach + 1;
        for (float y : {feet.y + 1, feet.y + height * 0.5f, feet.y - p_.ladder_reach * 0.5f}) {
            const Vec3 from{feet.x, y, feet.z};
            eng::Bvh::Hit hit;
            tree_.ray_cast(hit, from, from - along * reach);
            if (hit.fraction < 1 && hit.kind == kLadderKind) return along;
            tree_.ray_cast(hit, from, from + along * reach);
            if (hit.fraction < 1 && hit.kind == kLadderKind) return -along;
        }
        return along;
    }

    // The point lies inside a closed solid: straight up, the first surface met is left through.
    bool enclosed(const Vec3& point) const {
        eng::Bvh::Hit hit;
        tree_.ray_cast(hit, point, point + Vec3{0, 1e5f, 0});
        return hit.fraction < 1 && hit.back_face;
    }

    bool fits(const Vec3& feet, float height) const {
        const Vec3 half{p_.radius, height * 0.5f + kHeadroom * 0.5f, p_.radius};
        return !tree_.overlaps_box(feet + Vec3{0, half.y, 0}, half);
    }

    void set_box(const MotionState& s) {
        const uint16_t flags = uint16_t((s.crouched ? StCrouched : 0) | (s.on_ground ? StOnGround : 0));
        half_ = {p_.radius, p_.height(flags) * 0.5f, p_.radius};
    }
};

void Mover::substep(MotionState& s, const Command& in, float h, MoveResult& result, float& wished, float& made) {
    s.jump_time = std::min(finite_or(s.jump_time, kTimerCap) + h, kTimerCap);
    s.land_time = std::min(finite_or(s.land_time, kTimerCap) + h, kTimerCap);
    s.fall_start_y = finite_or(s.fall_start_y, s.position.y);
    s.fall_speed = finite_or(s.fall_speed, 0);
    const bool was_ground = s.on_ground;
    const bool was_ladder = s.on_ladder;

    // 1. Unstick. Feet placed exactly on a floor (a spawn point, a reported position) touch it
    // without overlapping, yet sit inside the sweep's margin: that is stuck too.
    set_box(s);
    Vec3 c = s.position + Vec3{0, half_.y, 0};
    const auto stuck = [&](const Vec3& centre) {
        return tree_.overlaps_box(centre, half_ + Vec3{kStuckGap, kStuckGap, kStuckGap});
    };
    if (stuck(c) && in.crouch && !s.crouched) {
        // Standing into a low ceiling with crouch held: crouching may be all it takes.
        s.crouched = true;
        set_box(s);
        c = s.position + Vec3{0, half_.y, 0};
    }
    if (stuck(c)) {
        static const Vec3 kDirections[6] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}};
        // Offsets 1, 2, 4, ... below the reach, then the reach itself.
        const float reach = p_.unstick_reach;
        float offsets[8];
        int count = 0;
        for (float d = 1; d < reach && count < 7; d *= 2) offsets[count++] = d;
        if (reach > 0) offsets[count++] = reach;
        // A box wholly inside a closed solid touches no triangle: a place whose upward ray
        // leaves a solid is not free.
        bool freed = false;
        for (int i = 0; i < count && !freed; ++i) {
            for (const Vec3& dir : kDirections) {
                const Vec3 at = c + dir * offsets[i];
                if (!stuck(at) && !enclosed(at)) {
                    c = at;
                    freed = true;
                    break;
                }
            }
        }
        if (!freed) {
            s.velocity = {};
            result.blocked = true;
            return;
        }
        s.position = c - Vec3{0, half_.y, 0};
    }

    // 2. Stance.
    if (in.crouch) {
        s.crouched = true;
    } else if (s.crouched && fits(s.position, p_.stand_height)) {
        s.crouched = false;
    }
    s.third_stance = s.crouched && !s.on_ground;
    const float blend_step = p_.stance_rate * h;
    auto approach = [&](float& blend, float target) {
        blend = finite_or(blend, target);
        blend = blend < target ? std::min(target, blend + blend_step) : std::max(target, blend - blend_step);
    };
    approach(s.crouch_blend, s.crouched ? 1.0f : 0.0f);
    approach(s.third_blend, s.third_stance ? 1.0f : 0.0f);
    set_box(s);
    c = s.position + Vec3{0, half_.y, 0};

    // 3. Ladder.
    const float climb = p_.ladder_speed * in.forward * std::clamp(in.pitch / 30.0f, -1.0f, 1.0f) *
                        (in.walk ? p_.walk_factor : 1.0f);
    bool ladder = false;
    Vec3 ladder_normal;
    if (s.jump_time >= p_.jump_rearm && (!s.on_ground || climb > 0)) {
        // Grown sideways, and below the feet too, so a soldier stepping off the top finds it.
        const float reach = p_.ladder_reach;
        const Vec3 grown{half_.x + reach, half_.y + reach * 0.5f, half_.z + reach};
        Vec3 n;
        if (tree_.kind_contact_normal(c - Vec3{0, reach * 0.5f, 0}, grown, kLadderKind, n)) {
            const Vec3 along = eng::normalize(Vec3{n.x, 0, n.z});
            if (along.x != 0 || along.z != 0) {
                ladder = true;
                ladder_normal = facing(along, s.position, half_.y * 2);
            }
        }
    }

    // 4. Wish.
    const float yaw = radians(in.yaw);
    const Vec3 ahead{std::sin(yaw), 0, std::cos(yaw)};
    const Vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
    Vec3 wish = ahead * (in.forward * (in.forward < 0 ? p_.back_factor : 1.0f)) + right * (in.side * p_.back_factor);
    const float wish_len = length(wish);
    if (wish_len > 1) wish *= 1.0f / wish_len;
    wish *= p_.run_speed * speed_ *
            (s.crouched && s.on_ground ? p_.crouch_factor : (in.walk ? p_.walk_factor : 1.0f));
    Vec3 vel = s.velocity;
    if (!finite(vel)) vel = {};
    Vec3 vh{vel.x, 0, vel.z};
    if (ladder) {
        wish *= p_.ladder_side_factor;
        // Only a jump takes a soldier off a ladder: no wish or speed away from it.
        const float away = dot(wish, ladder_normal);
        if (away > 0) wish -= ladder_normal * away;
        const float drift = dot(vh, ladder_normal);
        if (drift > 0) vh -= ladder_normal * drift;
    }

    // 5. Accelerate.
    if (s.on_ground || ladder) {
        vh += (wish - vh) * std::min(1.0f, p_.ground_accel * h);
    } else if (wish.x != 0 || wish.z != 0) {
        const Vec3 gap = wish - vh;
        const float gap_len = length(gap);
        const float most = p_.air_accel * h;
        vh = gap_len <= most ? wish : vh + gap * (most / gap_len);
    }
    const float limit = p_.max_speed - 1;
    const float speed = length(vh);
    if (speed > limit) {
        vh *= limit / speed;
        if (length(vh) > limit) vh *= 0.99999f;
    }

    // 6. Jump and gravity.
    float vy = vel.y;
    float rise;  // this substep's vertical move
    if (ladder && in.jump) {
        vh = ladder_normal * p_.ladder_push;
        vy = 0;
        ladder = false;
        s.jump_time = 0;
        result.jumped = true;
    }
    if (ladder) {
        vy = climb;
        rise = vy * h;
    } else {
        if (in.jump && s.on_ground && s.land_time >= p_.jump_rearm && s.jump_time >= p_.jump_rearm) {
            vy = p_.jump_speed;
            s.on_ground = false;
            s.jump_time = 0;
            result.jumped = true;
        }
        if (s.on_ground) {
            vy = 0;
            rise = 0;
        } else {
            // The mean of the speeds before and after: the arc is the exact parabola.
            const float before = vy;
            vy = std::max(vy - p_.gravity * h, -p_.max_fall);
            rise = (before + vy) * 0.5f * h;
        }
    }
    const float falling_speed = std::max(0.0f, -vy);

    // 7. Slide.
    const Vec3 start = c;
    vel = {vh.x, vy, vh.z};
    bool stepped = false;
    const int passes = std::clamp(int(p_.slide_passes), 1, 16);
    c = slide(c, {vh.x * h, rise, vh.z * h}, vel, passes, was_ground || ladder, s.on_ground, stepped);
    result.stepped = result.stepped || stepped;
    wished += length(wish) * h;
    made += flat_distance(start, c);

    // 8. Ground. Rising is a jump's or a climb's, not a slope's turning of the move.
    const bool rising = vy > 0 && vel.y > 0;
    // Past the step by the resting gap, so a step down of the full reach keeps the ground.
    const float probe = was_ground && !rising ? p_.step_height + 2 + kRestGap : 2.0f;
    eng::Bvh::Hit hit;
    Vec3 down;
    const bool touched = sweep(c, {0, -probe, 0}, down, hit);
    if (!rising && touched && !hit.start_solid && hit.normal.y >= p_.floor_normal_y) {
        c = down;
        if (!was_ground) {
            result.landed = true;
            result.landing_speed = std::max(result.landing_speed, falling_speed);
            s.land_time = 0;
        }
        s.on_ground = true;
        s.ground_kind = hit.kind;
        vel.y = 0;
    } else {
        s.on_ground = false;
        s.ground_kind = 0;
    }
    s.position = c - Vec3{0, half_.y, 0};
    s.velocity = vel;
    s.on_ladder = ladder && !(s.on_ground && climb <= 0);
    s.third_stance = s.crouched && !s.on_ground;
    if (s.on_ladder) {
        s.fall_start_y = s.position.y;
        s.fall_speed = 0;
    } else if (!s.on_ground) {
        if (was_ground || was_ladder) {
            s.fall_start_y = std::max(start.y - half_.y, s.position.y);
            s.fall_speed = 0;
        }
        s.fall_start_y = std::max(s.fall_start_y, s.position.y);
        s.fall_speed = std::max(s.fall_speed, std::max(0.0f, -vel.y));
    }
}

}  // namespace

MoveResult move_soldier(MotionState& state, const MoveInput& input, float seconds, const MoveParams& params,
                        const eng::Bvh& tree, float speed_factor) {
    MoveResult result;
    if (!(seconds > 0) || !std::isfinite(seconds) || !finite(state.position)) return result;
    seconds = std::min(seconds, 0.25f);
    Command in;
    in.yaw = finite_or(input.yaw, 0);
    in.pitch = finite_or(input.pitch, 0);
    in.forward = std::clamp(finite_or(input.forward, 0), -1.0f, 1.0f);
    in.side = std::clamp(finite_or(input.side, 0), -1.0f, 1.0f);
    in.jump = input.actions & ActJump;
    in.crouch = input.actions & ActCrouch;
    in.walk = input.actions & ActWalk;
    const float speed = std::clamp(finite_or(speed_factor, 1), 0.0f, 4.0f);

    const int substeps = std::max(1, int(std::ceil(seconds * 64)));
    const float h = seconds / float(substeps);
    Mover mover(params, tree, speed);
    float wished = 0, made = 0;
    for (int i = 0; i < substeps; ++i) mover.substep(state, in, h, result, wished, made);
    if (wished > 0 && made < wished * 0.5f) result.blocked = true;
    return result;
}

bool far_outside(const eng::Vec3& p, const MoveBounds& b) {
    const float v[3] = {p.x, p.y, p.z};
    const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
    for (int a = 0; a < 3; ++a) {
        const float low = b.mapped ? std::max(lo[a] - kFarOutside, -kFarLimit) : -kFarLimit;
        const float high = b.mapped ? std::min(hi[a] + kFarOutside, kFarLimit) : kFarLimit;
        // Written so that NaN is outside too.
        if (!(v[a] >= low && v[a] <= high)) return true;
    }
    return false;
}

}  // namespace lkv
