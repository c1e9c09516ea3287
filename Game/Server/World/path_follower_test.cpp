// Path following on code-built maps, and a walk across the arena by the follower and the mover.
#include "Game/Server/World/path_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Game/Rules/movement.h"
#include "Tools/fixtures/arena.h"

namespace lkvs {
namespace {

using eng::Vec3;
using kv1::data::fixtures::ArenaLayout;
using kv1::data::fixtures::TriangleSoup;

void add_floor(TriangleSoup& soup, float x0, float z0, float x1, float z1, float y) {
    soup.add_quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {0, 1, 0}, 0);
}

struct World {
    eng::Bvh tree;
    NavGrid grid;
    lkv::MoveParams params;
    explicit World(const TriangleSoup& soup) {
        soup.build(tree);
        grid.build(tree, params, tree.bounds_min(), tree.bounds_max());
    }
    int32_t at(float x, float z, float y) const {
        const auto n = grid.nodes_near({x, y, z}, -1, 1, 1, 1);
        return n.empty() ? -1 : n[0];
    }
    // The route of the cells along x at row z, from x0 to x1 in steps of one cell.
    std::vector<int32_t> row(float x0, float x1, float z, float y) const {
        std::vector<int32_t> out;
        for (float x = x0; x <= x1; x += grid.cell) out.push_back(at(x, z, y));
        return out;
    }
};

lkv::MotionState standing_at(const Vec3& p) {
    lkv::MotionState m;
    m.position = p;
    m.on_ground = true;
    return m;
}

TEST(PathFollower, LookAheadOnAStraightCorridor) {
    TriangleSoup soup;
    add_floor(soup, 0, 0, 1000, 200, 0);
    World w(soup);
    PathFollower f;
    auto route = w.row(25, 425, 125, 0);
    ASSERT_EQ(route.size(), 9u);
    for (int32_t n : route) ASSERT_GE(n, 0);
    f.set_path(route);
    EXPECT_EQ(f.cursor, 1u);
    lkv::MoveInput in;
    in.yaw = 0;
    ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, standing_at({25, 0, 125}), in, true));
    EXPECT_EQ(f.look_ahead, 8u);  // the farthest node, eight ahead
    EXPECT_NEAR(f.last_yaw, 90, 1e-3);
    EXPECT_NEAR(in.yaw, 90, 1e-3);
    EXPECT_NEAR(in.forward, 1, 1e-5);
    EXPECT_NEAR(in.side, 0, 1e-5);
    EXPECT_EQ(in.actions & (lkv::ActJump | lkv::ActCrouch), 0);
    // Without turning, the command walks toward the target relative to the view: sideways.
    lkv::MoveInput still;
    still.yaw = 0;
    f.set_path(route);
    ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, standing_at({25, 0, 125}), still, false));
    EXPECT_EQ(still.yaw, 0);
    EXPECT_NEAR(still.forward, 0, 1e-5);
    EXPECT_NEAR(still.side, 1, 1e-5);

    // A wall across the corridor's side cuts the look-ahead where the sweep would touch it.
    TriangleSoup walled = soup;
    walled.add_box({240, 0, 0}, {260, 300, 130}, 0);
    add_floor(walled, 0, 200, 1000, 400, 0);
    World v(walled);
    auto bent = std::vector<int32_t>{v.at(25, 125, 0), v.at(75, 125, 0), v.at(125, 125, 0), v.at(175, 175, 0),
                                     v.at(225, 175, 0), v.at(275, 175, 0), v.at(325, 125, 0)};
    for (int32_t n : bent) ASSERT_GE(n, 0);
    f.set_path(bent);
    lkv::MoveInput b;
    ASSERT_TRUE(f.steer(v.grid, v.tree, v.params, standing_at({25, 0, 105}), b, true));
    EXPECT_GE(f.look_ahead, 2u);
    EXPECT_LT(f.look_ahead, 6u);
}

TEST(PathFollower, StopsBeforeDropsAndJumpsUpLedges) {
    TriangleSoup soup;
    add_floor(soup, 0, 0, 1000, 200, 0);
    soup.add_box({505, 0, 0}, {1000, 60, 200}, 0);
    World w(soup);
    // Down: the route runs along the ledge top and drops off at its edge.
    std::vector<int32_t> down;
    for (float x = 825; x >= 525; x -= 50) down.push_back(w.at(x, 125, 60));
    for (float x = 475; x >= 225; x -= 50) down.push_back(w.at(x, 125, 0));
    for (int32_t n : down) ASSERT_GE(n, 0);
    ASSERT_EQ(w.grid.link_kind(down[6], down[7]), int(NavLinkKind::drop));
    PathFollower f;
    f.set_path(down);
    lkv::MoveInput in;
    ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, standing_at({825, 60, 125}), in, true));
    EXPECT_EQ(f.look_ahead, 6u);  // the edge node, not past the drop
    EXPECT_NEAR(in.yaw, -90, 1e-3);

    // Up: the climb link; the jump comes within 90 of the ledge's upper node, on the ground only,
    // and the node above is not taken as reached from below it.
    std::vector<int32_t> up;
    for (float x = 225; x <= 475; x += 50) up.push_back(w.at(x, 125, 0));
    for (float x = 525; x <= 825; x += 50) up.push_back(w.at(x, 125, 60));
    ASSERT_EQ(w.grid.link_kind(up[5], up[6]), int(NavLinkKind::climb));
    struct Case { float x; bool on_ground; bool jump; };
    const Case cases[] = {{360, true, false}, {440, true, true}, {475, true, true}, {475, false, false}};
    for (const Case& c : cases) {
        f.set_path(up);
        f.cursor = 6;  // the climb is next
        lkv::MotionState m = standing_at({c.x, 0, 125});
        m.on_ground = c.on_ground;
        lkv::MoveInput u;
        ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, m, u, true)) << c.x;
        EXPECT_EQ(f.cursor, 6u) << c.x;
        EXPECT_EQ((u.actions & lkv::ActJump) != 0, c.jump) << c.x << " " << c.on_ground;
    }
}

TEST(PathFollower, CrouchesThroughLowNodesAndFinishes) {
    TriangleSoup soup;
    add_floor(soup, 0, 0, 1000, 200, 0);
    soup.add_quad({300, 150, 0}, {500, 150, 0}, {500, 150, 200}, {300, 150, 200}, {0, -1, 0}, 0);
    World w(soup);
    auto route = w.row(25, 625, 125, 0);
    for (int32_t n : route) ASSERT_GE(n, 0);
    struct Case { float x; bool crouch; };
    // The flag follows the next node and the one just passed.
    const Case cases[] = {{25, false}, {290, true}, {400, true}, {470, true}, {560, false}};
    for (const Case& c : cases) {
        PathFollower f;
        f.set_path(route);
        lkv::MoveInput in;
        in.actions = lkv::ActCrouch | lkv::ActJump | lkv::ActUse;
        ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, standing_at({c.x, 0, 125}), in, true)) << c.x;
        EXPECT_EQ((in.actions & lkv::ActCrouch) != 0, c.crouch) << c.x;
        EXPECT_NE(in.actions & lkv::ActUse, 0);  // other bits are the caller's
    }
    // On the last node: done, no movement.
    PathFollower f;
    f.set_path(route);
    lkv::MoveInput in;
    in.forward = 1;
    in.side = 1;
    in.actions = lkv::ActJump;
    EXPECT_FALSE(f.steer(w.grid, w.tree, w.params, standing_at({625, 0, 125}), in, true));
    EXPECT_EQ(in.forward, 0);
    EXPECT_EQ(in.side, 0);
    EXPECT_EQ(in.actions, 0);
    // An empty route likewise.
    PathFollower none;
    none.set_path({});
    EXPECT_EQ(none.cursor, 0u);
    EXPECT_FALSE(none.steer(w.grid, w.tree, w.params, standing_at({0, 0, 0}), in, true));
}

TEST(PathFollower, SideStep) {
    TriangleSoup soup;
    add_floor(soup, 0, 0, 1000, 200, 0);
    World w(soup);
    for (bool flag : {false, true}) {
        PathFollower f;
        f.set_path(w.row(25, 425, 125, 0));
        f.start_sidestep(flag);
        EXPECT_EQ(f.sidestep_ticks, 32);
        const float turn = flag ? 240.0f : 120.0f;
        for (int tick = 1; tick <= 32; ++tick) {
            lkv::MoveInput in;
            in.yaw = 90;
            ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, standing_at({25, 0, 125}), in, true));
            const float rad = turn * 3.14159265f / 180;
            EXPECT_NEAR(in.forward, std::cos(rad), 1e-4) << tick;
            EXPECT_NEAR(in.side, std::sin(rad), 1e-4) << tick;
            EXPECT_EQ((in.actions & lkv::ActJump) != 0, tick == 12) << tick;
        }
        EXPECT_EQ(f.sidestep_ticks, 0);
        EXPECT_EQ(f.recheck, 0x100000);  // the next call searches the look-ahead again
        lkv::MoveInput after;
        after.yaw = 90;
        ASSERT_TRUE(f.steer(w.grid, w.tree, w.params, standing_at({25, 0, 125}), after, true));
        EXPECT_EQ(f.recheck, 0);
        EXPECT_NEAR(after.forward, 1, 1e-5);
    }
}

// Follower and mover together: 30 thinks a second, as the bots run, over the arena.
struct Walk {
    bool arrived = false;
    bool entered_solid = false;
    float seconds = 0;
};

Walk walk(const eng::Bvh& tree, const NavGrid& grid, const lkv::MoveParams& params, const Vec3& from, const Vec3& to) {
    Walk out;
    const int32_t start = grid.nearest_node(from), goal = grid.nearest_node(to);
    std::vector<int32_t> path;
    if (start < 0 || goal < 0 || !grid.find_path(start, goal, path)) return out;
    PathFollower f;
    f.set_path(path);
    // Dropped just above the start node and left to land, as a spawn does.
    lkv::MotionState m;
    m.position = {grid.nodes[size_t(start)].x, grid.nodes[size_t(start)].y + 1, grid.nodes[size_t(start)].z};
    lkv::MoveInput in;
    const float dt = 1.0f / 30;
    for (int i = 0; i < 10; ++i) lkv::move_soldier(m, in, dt, params, tree, 1);
    for (int tick = 0; tick < 30 * 120; ++tick) {
        if (!f.steer(grid, tree, params, m, in, true)) {
            out.arrived = true;
            break;
        }
        lkv::move_soldier(m, in, dt, params, tree, 1);
        out.seconds += dt;
        const float h = m.crouched ? params.crouch_height : params.stand_height;
        if (tree.overlaps_box(m.position + Vec3{0, h / 2 + 0.5f, 0}, {params.radius - 0.5f, h / 2, params.radius - 0.5f})) {
            out.entered_solid = true;
        }
    }
    const NavNode& g = grid.nodes[size_t(goal)];
    const float dx = m.position.x - g.x, dz = m.position.z - g.z;
    out.arrived = out.arrived && dx * dx + dz * dz <= 2500 && std::fabs(m.position.y - g.y) <= 70;
    return out;
}

TEST(PathFollower, WalksAcrossTheArena) {
    eng::Bvh tree;
    kv1::data::fixtures::build_arena_tree(tree);
    NavGrid grid;
    const lkv::MoveParams params;
    grid.build(tree, params, tree.bounds_min(), tree.bounds_max());
    using L = ArenaLayout;
    struct Case { const char* what; Vec3 from, to; };
    const Case cases[] = {
        {"corner to corner round the block", {-1700, 0, -1700}, {1700, 0, 1700}},
        {"up onto the ledge", {800, 0, -400}, {800, L::ledge_hi.y, -1000}},
        {"off the ledge", {800, L::ledge_hi.y, -1000}, {0, 0, -600}},
        {"up the ramp to the platform", {0, 0, 0 + 1000}, {-1700, L::platform_hi.y, 1500}},
        {"into the tunnel", {L::tunnel_x_lo - 150, 0, 900}, {(L::tunnel_x_lo + L::tunnel_x_hi) / 2, 0, 900}},
        {"round the glass", {-1100, 0, -600}, {-900, 0, -600}},
    };
    for (const Case& c : cases) {
        const Walk w = walk(tree, grid, params, c.from, c.to);
        EXPECT_TRUE(w.arrived) << c.what << " after " << w.seconds << " s";
        EXPECT_FALSE(w.entered_solid) << c.what;
    }
}

}  // namespace
}  // namespace lkvs
