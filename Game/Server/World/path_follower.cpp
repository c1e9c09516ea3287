// Path following: cursor, look-ahead by straight sweeps with floor probes, side-steps.
#include "Game/Server/World/path_follower.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Game/Rules/angles.h"

namespace lkvs {

using eng::Vec3;

namespace {

// Steers a bot along a route of grid nodes, one command per call. set_path loads the route, and
// steer then moves the cursor past nodes already reached, picks a farther node to aim at through
// search_look_ahead, and turns that direction into forward and side amounts. A running side-step
// bends the direction and holds back the climb and crouch handling until its last tick. This
// constant, stored in recheck, makes the next steer search again.
constexpr int32_t kRecheckNow = 0x100000;

Vec3 at(const NavGrid& grid, int32_t n) {
    const NavNode& node = grid.nodes[size_t(n)];
    return {node.x, node.y, node.z};
}

float flat_distance2(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

void PathFollower::set_path(std::vector<int32_t> route) {
    path = std::move(route);
    // Node 0 is where the bot stands, so a one-node route is finished at once.
    cursor = look_ahead = path.empty() ? 0 : 1;
    recheck = kRecheckNow;
}

void PathFollower::start_sidestep(bool flag) {
    sidestep_ticks = kSidestepTicks;
    sidestep_direction = flag ? -1.0f : 1.0f;
}

void PathFollower::search_look_ahead(const NavGrid& grid, const eng::Bvh& tree, const lkv::MoveParams& params,
                                     const Vec3& p) {
    // The fallback is the cursor node itself, even when no sweep reaches it.
    look_ahead = cursor;
    recheck = 0;
    const NavProbe probe(params);
    const uint64_t n = path.size();
    const uint64_t last = std::min<uint64_t>(cursor + 8, n - 1);
    for (uint64_t k = cursor + 1; k <= last; ++k) {
        const int32_t a = path[k - 1], b = path[k];
        const int kind = grid.link_kind(a, b);
        if (kind > 0) break;  // never cut across a drop or a climb
        const Vec3 bp = at(grid, b);
        if (std::fabs(bp.y - p.y) > 200) break;
        if (!probe.clear(tree, p, bp)) break;
        const float d = std::sqrt(flat_distance2(p, bp));
        // A distance of 100 gives 3 samples about 33 apart; the minimum of 1 avoids dividing by
        // zero.
        const int32_t samples = std::max(1, int32_t(std::ceil(d / 40)));
        bool floor = true;
        for (int32_t i = 1; i <= samples && floor; ++i) {
            const Vec3 q = p + (bp - p) * (float(i) / float(samples));
            eng::Bvh::Hit hit;
            // The clear sweep alone would accept a gap in the floor, so each sample needs a
            // walkable surface near the straight line's height.
            tree.ray_cast(hit, q + Vec3{0, params.step_height, 0}, q - Vec3{0, params.step_height + 10, 0});
            floor = hit.fraction < 1 && hit.normal.y >= params.floor_normal_y;
        }
        if (!floor) break;
        look_ahead = k;
    }
}

bool PathFollower::steer(const NavGrid& grid, const eng::Bvh& tree, const lkv::MoveParams& params,
                         const lkv::MotionState& motion, lkv::MoveInput& input, bool turn) {
    input.forward = 0;
    input.side = 0;
    input.actions = uint16_t(input.actions & ~uint16_t(lkv::ActJump | lkv::ActCrouch));
    const Vec3 p = motion.position;
    const uint64_t n = path.size();

    // Advance past the last nearby route node within the next twelve. A node reached by a climb
    // counts only from above its ledge: from below, the 70 of height would pass it unclimbed.
    const uint64_t end = std::min<uint64_t>(cursor + 12, n);
    const float reach = params.step_height + 2;
    // Runs backwards so the farthest reached node wins, within 50 horizontally.
    for (uint64_t i = end; i-- > cursor;) {
        const Vec3 q = at(grid, path[i]);
        if (i > 0 && q.y - p.y > reach && grid.link_kind(path[i - 1], path[i]) == int(NavLinkKind::climb)) continue;
        if (flat_distance2(p, q) <= 2500 && std::fabs(q.y - p.y) <= 70) {
            cursor = i + 1;
            break;
        }
    }
    // Also catches an empty route; past here the cursor is a valid index, which the search's n - 1
    // relies on.
    if (cursor >= n) return false;

    if (look_ahead < cursor) {
        search_look_ahead(grid, tree, params, p);
    } else if (recheck++ >= 7) {
        search_look_ahead(grid, tree, params, p);
    }

    const Vec3 target = at(grid, path[look_ahead]);
    float yaw = input.yaw;
    // Yaw 0 faces +z and 90 faces +x; within 1 unit the old yaw stays.
    if (flat_distance2(p, target) > 1) yaw = std::atan2(target.x - p.x, target.z - p.z) * 180.0f / lkv::kPi;
    last_yaw = yaw;
    if (turn) input.yaw = yaw;

    float rel = lkv::wrap_degrees(yaw - input.yaw);
    if (sidestep_ticks > 0) {
        --sidestep_ticks;
        // Direction 1 adds 120 degrees and -1 adds 240, so forward is -0.5 either way and only the
        // side flips.
        rel += 180 - 60 * sidestep_direction;
        // The count drops first, so from 32 this is the twelfth tick.
        if (sidestep_ticks == 20 && motion.on_ground) input.actions |= lkv::ActJump;
        if (sidestep_ticks == 0) recheck = kRecheckNow;
    }
    const float rad = rel * lkv::kPi / 180.0f;
    input.forward = std::cos(rad);
    input.side = std::sin(rad);
    if (sidestep_ticks > 0) return true;

    if (cursor > 0 && grid.link_kind(path[cursor - 1], path[cursor]) == int(NavLinkKind::climb) &&
        motion.on_ground && flat_distance2(p, at(grid, path[cursor])) < 8100) {
        input.actions |= lkv::ActJump;
    }
    // The node just passed counts too, so the bot stays crouched while leaving a low stretch.
    const bool crouch_here = grid.nodes[size_t(path[cursor])].crouch_only ||
                             grid.nodes[size_t(path[cursor > 0 ? cursor - 1 : 0])].crouch_only;
    if (crouch_here) input.actions |= lkv::ActCrouch;
    return cursor < n;
}

}  // namespace lkvs
