// The navigation grid on small code-built maps and on the synthetic arena.
#include "Game/Server/World/nav_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <string>

#include "Tools/fixtures/arena.h"

namespace lkvs {
namespace {

using eng::Vec3;
using kv1::data::fixtures::ArenaLayout;
using kv1::data::fixtures::TriangleSoup;

// A horizontal floor quad facing up.
void add_floor(TriangleSoup& soup, float x0, float z0, float x1, float z1, float y) {
    soup.add_quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {0, 1, 0}, 0);
}

struct Built {
    eng::Bvh tree;
    NavGrid grid;
    lkv::MoveParams params;
};

void build(Built& b, const TriangleSoup& soup) {
    soup.build(b.tree);
    b.grid.build(b.tree, b.params, b.tree.bounds_min(), b.tree.bounds_max());
}

// The node of the cell holding (x, z) whose floor is nearest y (within 1), or -1.
int32_t node_at(const NavGrid& g, float x, float z, float y) {
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        const NavNode& n = g.nodes[i];
        if (std::fabs(n.x - x) < g.cell / 2 && std::fabs(n.z - z) < g.cell / 2 && std::fabs(n.y - y) <= 1) {
            return int32_t(i);
        }
    }
    return -1;
}

int walk_links(const NavGrid& g, int32_t n) {
    int count = 0;
    for (uint32_t k = 0; k < g.nodes[size_t(n)].link_count; ++k) {
        count += g.links[g.nodes[size_t(n)].first_link + k].kind == NavLinkKind::walk;
    }
    return count;
}

// Every consecutive pair of the route is a link of the grid.
bool route_linked(const NavGrid& g, const std::vector<int32_t>& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (g.link_kind(path[i - 1], path[i]) < 0) return false;
    }
    return true;
}

TEST(NavGrid, FlatFloorLinksEdgesAndInvariants) {
    Built b;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 500, 400, 0);
    build(b, soup);
    const NavGrid& g = b.grid;
    ASSERT_EQ(g.cell, 50);
    ASSERT_EQ(g.columns, 10);
    ASSERT_EQ(g.rows, 8);
    ASSERT_EQ(g.nodes.size(), 80u);
    EXPECT_EQ(g.stats.nodes, 80u);
    EXPECT_EQ(g.stats.cells, 80u);
    EXPECT_EQ(g.stats.links, g.links.size());
    EXPECT_EQ(g.cell_starts.size(), 81u);
    ASSERT_EQ(g.regions.size(), 1u);
    EXPECT_EQ(g.stats.largest_region, 80u);
    // Corners 3 links, borders 5, inside 8; only the inside is not an edge.
    struct Case { float x, z; int walks; bool edge; };
    const Case cases[] = {{25, 25, 3, true},   {475, 375, 3, true}, {225, 25, 5, true},
                          {25, 175, 5, true},  {225, 175, 8, false}, {425, 325, 8, false}};
    for (const Case& c : cases) {
        const int32_t n = node_at(g, c.x, c.z, 0);
        ASSERT_GE(n, 0) << c.x << "," << c.z;
        EXPECT_EQ(walk_links(g, n), c.walks) << c.x << "," << c.z;
        EXPECT_EQ(g.nodes[size_t(n)].link_count, c.walks) << c.x << "," << c.z;
        EXPECT_EQ(g.nodes[size_t(n)].edge != 0, c.edge) << c.x << "," << c.z;
    }
    // Links are stored node by node, and every walk link has its reverse.
    uint32_t expect_first = 0;
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        EXPECT_EQ(g.nodes[i].first_link, expect_first);
        expect_first += g.nodes[i].link_count;
        for (uint32_t k = 0; k < g.nodes[i].link_count; ++k) {
            const NavLink& l = g.links[g.nodes[i].first_link + k];
            EXPECT_EQ(g.link_kind(l.target, int32_t(i)), int(NavLinkKind::walk));
        }
    }
}

TEST(NavGrid, WallsMakeEdgesAndBlockLinks) {
    Built b;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 500, 500, 0);
    // A wall along z across the middle: no walk crosses it, the nodes beside it are edges.
    soup.add_box({240, 0, 0}, {260, 300, 500}, 0);
    build(b, soup);
    const NavGrid& g = b.grid;
    const int32_t left = node_at(g, 175, 225, 0), right = node_at(g, 325, 225, 0);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_EQ(node_at(g, 225, 225, 0), -1);  // the body does not fit beside the wall
    EXPECT_EQ(node_at(g, 125, 225, 0) >= 0, true);
    EXPECT_TRUE(g.nodes[size_t(left)].edge);
    EXPECT_FALSE(g.nodes[size_t(node_at(g, 125, 225, 0))].edge);
    EXPECT_NE(g.nodes[size_t(left)].region, g.nodes[size_t(right)].region);
    std::vector<int32_t> path;
    EXPECT_FALSE(g.find_path(left, right, path));
    EXPECT_TRUE(path.empty());
}

TEST(NavGrid, LinkCostsTable) {
    Built b;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 500, 500, 0);
    // A low slab over the middle (only a crouching body fits under it), a 50 ledge in one corner.
    soup.add_quad({200, 150, 200}, {300, 150, 200}, {300, 150, 300}, {200, 150, 300}, {0, -1, 0}, 0);
    soup.add_box({400, 0, 400}, {500, 50, 500}, 0);
    build(b, soup);
    const NavGrid& g = b.grid;
    const int32_t inside = node_at(g, 175, 175, 0);      // plain, 8 links
    const int32_t east = node_at(g, 125, 175, 0);
    const int32_t border = node_at(g, 175, 25, 0);       // plain edge
    const int32_t crouch = node_at(g, 225, 225, 0);      // crouch only, 8 links
    const int32_t crouch_edge_src = node_at(g, 175, 225, 0);
    const int32_t top = node_at(g, 425, 425, 50), below = node_at(g, 375, 425, 0);
    for (int32_t n : {inside, east, border, crouch, crouch_edge_src, top, below}) ASSERT_GE(n, 0);
    EXPECT_TRUE(g.nodes[size_t(crouch)].crouch_only);
    EXPECT_FALSE(g.nodes[size_t(inside)].crouch_only);
    EXPECT_FALSE(g.nodes[size_t(crouch)].edge);
    ASSERT_EQ(g.link_kind(top, below), int(NavLinkKind::drop));
    ASSERT_EQ(g.link_kind(below, top), int(NavLinkKind::climb));
    auto cost = [&](int32_t from, int32_t to, NavLinkKind kind) { return g.link_cost(from, {to, kind}); };
    const float diag = std::sqrt(50.0f * 50.0f * 2);
    const float drop = std::sqrt(50.0f * 50.0f + 50.0f * 50.0f);
    const bool below_edge = g.nodes[size_t(below)].edge, top_edge = g.nodes[size_t(top)].edge;
    struct Case { const char* what; float got, want; };
    const Case cases[] = {
        {"walk", cost(east, inside, NavLinkKind::walk), 50},
        {"walk along z", cost(crouch_edge_src, inside, NavLinkKind::walk), 50},
        {"into an edge", cost(node_at(g, 175, 75, 0), border, NavLinkKind::walk), 50 * 1.6f},
        {"into crouch only", cost(crouch_edge_src, crouch, NavLinkKind::walk), 50 * 1.8f},
        {"diagonal into crouch only", cost(inside, crouch, NavLinkKind::walk), diag * 1.8f},
        {"drop", cost(top, below, NavLinkKind::drop), (drop + 60) * (below_edge ? 1.6f : 1)},
        {"climb", cost(below, top, NavLinkKind::climb), (drop + 120) * (top_edge ? 1.6f : 1)},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 0.01f) << c.what;

    // A crouch-only edge: the slab's border row seen from outside a wall costs 2.88 times.
    Built w;
    TriangleSoup s2;
    add_floor(s2, 0, 0, 500, 500, 0);
    s2.add_quad({200, 150, 200}, {300, 150, 200}, {300, 150, 300}, {200, 150, 300}, {0, -1, 0}, 0);
    s2.add_box({300, 0, 200}, {320, 300, 300}, 0);  // a wall closing the slab's east side
    build(w, s2);
    const int32_t ce = node_at(w.grid, 275, 225, 0), from = node_at(w.grid, 225, 225, 0);
    ASSERT_GE(ce, 0);
    ASSERT_GE(from, 0);
    EXPECT_TRUE(w.grid.nodes[size_t(ce)].crouch_only);
    EXPECT_TRUE(w.grid.nodes[size_t(ce)].edge);
    EXPECT_NEAR(w.grid.link_cost(from, {ce, NavLinkKind::walk}), 50 * 2.88f, 0.01f);
}

TEST(NavGrid, EdgeCostSteersRoutesOffTheBorder) {
    Built b;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 500, 300, 0);
    build(b, soup);
    const NavGrid& g = b.grid;
    // Along the border row is shorter but every node there is an edge: the route swings inside.
    const int32_t from = node_at(g, 25, 25, 0), to = node_at(g, 475, 25, 0);
    std::vector<int32_t> path;
    ASSERT_TRUE(g.find_path(from, to, path));
    EXPECT_EQ(path.front(), from);
    EXPECT_EQ(path.back(), to);
    EXPECT_TRUE(route_linked(g, path));
    int inside = 0;
    for (int32_t n : path) inside += !g.nodes[size_t(n)].edge;
    EXPECT_GE(inside, 6);
}

TEST(NavGrid, CeilingHeightsDecideStandingCrouchingOrNothing) {
    struct Case { float ceiling; int nodes_under; bool crouch_only; };
    // Standing needs 2 + 178 below the ceiling, crouching 2 + 141.
    const Case cases[] = {{181, 4, false}, {179, 4, true}, {144, 4, true}, {142, 0, false}};
    for (const Case& c : cases) {
        Built b;
        TriangleSoup soup;
        add_floor(soup, 0, 0, 400, 400, 0);
        soup.add_quad({150, c.ceiling, 150}, {250, c.ceiling, 150}, {250, c.ceiling, 250}, {150, c.ceiling, 250},
                      {0, -1, 0}, 0);
        build(b, soup);
        int under = 0;
        for (float x : {175.0f, 225.0f}) {
            for (float z : {175.0f, 225.0f}) {
                const int32_t n = node_at(b.grid, x, z, 0);
                if (n < 0) continue;
                ++under;
                EXPECT_EQ(b.grid.nodes[size_t(n)].crouch_only != 0, c.crouch_only) << c.ceiling;
            }
        }
        EXPECT_EQ(under, c.nodes_under) << c.ceiling;
        // Ceilings are single quads: the slab's top is a floor too, when a body fits above it.
        EXPECT_GE(node_at(b.grid, 175, 175, c.ceiling), 0) << c.ceiling;
    }
}

TEST(NavGrid, StepAndLedgeHeightsEitherSideOfTheirLimits) {
    struct Case { float h; int up; int down; };  // link kinds, -1 none
    const int walk = int(NavLinkKind::walk), drop = int(NavLinkKind::drop), climb = int(NavLinkKind::climb);
    const Case cases[] = {
        {45, walk, walk}, {47, walk, walk}, {48, climb, drop}, {60, climb, drop},
        {61, -1, drop},   {400, -1, drop},  {401, -1, -1},
    };
    for (const Case& c : cases) {
        Built b;
        TriangleSoup soup;
        add_floor(soup, 0, 0, 500, 200, 0);
        soup.add_box({255, 0, 0}, {500, c.h, 200}, 0);
        build(b, soup);
        const int32_t low = node_at(b.grid, 225, 75, 0), high = node_at(b.grid, 275, 75, c.h);
        ASSERT_GE(low, 0) << c.h;
        ASSERT_GE(high, 0) << c.h;
        EXPECT_EQ(b.grid.link_kind(low, high), c.up) << c.h;
        EXPECT_EQ(b.grid.link_kind(high, low), c.down) << c.h;
    }
}

TEST(NavGrid, TallStepsNeedAFloorBetween) {
    // 90 apart: a walk only with a walkable floor at the midpoint within 47 of both.
    for (bool middle : {false, true}) {
        Built b;
        TriangleSoup soup;
        add_floor(soup, 0, 0, 500, 200, 0);
        soup.add_box({270, 0, 0}, {500, 90, 200}, 0);
        if (middle) soup.add_box({245, 0, 0}, {270, 45, 200}, 0);
        build(b, soup);
        const int32_t low = node_at(b.grid, 225, 75, 0), high = node_at(b.grid, 275, 75, 90);
        ASSERT_GE(low, 0);
        ASSERT_GE(high, 0);
        EXPECT_EQ(b.grid.link_kind(low, high), middle ? int(NavLinkKind::walk) : -1) << middle;
        EXPECT_EQ(b.grid.link_kind(high, low), middle ? int(NavLinkKind::walk) : int(NavLinkKind::drop)) << middle;
    }
}

TEST(NavGrid, FloorCapPerColumn) {
    struct Case { int floors; size_t per_column; };
    const Case cases[] = {{1, 1}, {8, 8}, {9, 8}, {12, 8}};
    for (const Case& c : cases) {
        Built b;
        TriangleSoup soup;
        // Slabs thinner than the 1 cm a ray restarts below a hit: one ray each.
        for (int i = 0; i < c.floors; ++i) soup.add_box({0, float(i) * 300 - 0.5f, 0}, {200, float(i) * 300, 200}, 0);
        build(b, soup);
        const NavGrid& g = b.grid;
        ASSERT_EQ(g.columns * g.rows, 16);
        for (size_t cell = 0; cell < 16; ++cell) {
            ASSERT_EQ(g.cell_starts[cell + 1] - g.cell_starts[cell], c.per_column) << c.floors;
            // Top floor first; the lowest floors are the ones left out.
            const NavNode& first = g.nodes[g.cell_starts[cell]];
            const NavNode& last = g.nodes[g.cell_starts[cell + 1] - 1];
            EXPECT_EQ(first.y, float(c.floors - 1) * 300);
            EXPECT_EQ(last.y, float(c.floors - int(c.per_column)) * 300);
        }
    }
}

// Two floors joined by a ramp one way and by a drop the other way, and an island.
struct Terraces : Built {
    int32_t low = -1, high = -1, island = -1;
    explicit Terraces(bool ramp) {
        TriangleSoup soup;
        add_floor(soup, 0, 0, 1000, 400, 0);
        soup.add_box({500, 0, 0}, {1000, 200, 400}, 0);
        if (ramp) {
            // Up from x = 0 to the terrace's edge along z 300..400, sides closed.
            soup.add_quad({0, 0, 300}, {0, 0, 400}, {500, 200, 400}, {500, 200, 300}, {-2, 5, 0}, 0);
        }
        add_floor(soup, 2000, 0, 2400, 400, 0);
        build(*this, soup);
        low = node_at(grid, 225, 125, 0);
        high = node_at(grid, 725, 125, 200);
        island = node_at(grid, 2225, 125, 0);
    }
};

TEST(NavGrid, PathsWithinAndAcrossRegionsAndOneWayDrops) {
    for (bool ramp : {false, true}) {
        Terraces t(ramp);
        const NavGrid& g = t.grid;
        ASSERT_GE(t.low, 0);
        ASSERT_GE(t.high, 0);
        ASSERT_GE(t.island, 0);
        // The drop joins the terrace to the floor's region either way; the island stays apart.
        EXPECT_EQ(g.nodes[size_t(t.low)].region, g.nodes[size_t(t.high)].region);
        EXPECT_NE(g.nodes[size_t(t.low)].region, g.nodes[size_t(t.island)].region);
        struct Case { int32_t from, to; bool ok; const char* what; };
        const Case cases[] = {
            {t.low, t.low, true, "to itself"},
            {t.high, t.low, true, "down the drop"},
            {t.low, t.high, ramp, "up: only by the ramp"},
            {t.low, t.island, false, "to another region"},
            {t.island, t.high, false, "from another region"},
            {-1, t.low, false, "bad start"},
            {t.low, int32_t(g.nodes.size()), false, "bad goal"},
        };
        for (const Case& c : cases) {
            std::vector<int32_t> path{99};
            EXPECT_EQ(g.find_path(c.from, c.to, path), c.ok) << c.what << " ramp " << ramp;
            EXPECT_EQ(g.can_reach(c.from, c.to), c.ok) << c.what << " ramp " << ramp;
            if (c.ok) {
                ASSERT_FALSE(path.empty());
                EXPECT_EQ(path.front(), c.from);
                EXPECT_EQ(path.back(), c.to);
                EXPECT_TRUE(route_linked(g, path)) << c.what;
            } else {
                EXPECT_TRUE(path.empty()) << c.what;
            }
            if (c.from >= 0 && c.to >= 0 && size_t(c.to) < g.nodes.size()) {
                EXPECT_EQ(g.reachable_from(c.from)[size_t(c.to)] != 0, c.ok) << c.what;
            }
        }
        std::vector<int32_t> path;
        ASSERT_TRUE(g.find_path(t.high, t.low, path));
        bool dropped = false;
        for (size_t i = 1; i < path.size(); ++i) dropped |= g.link_kind(path[i - 1], path[i]) == int(NavLinkKind::drop);
        EXPECT_EQ(dropped, true);
        EXPECT_EQ(std::vector<uint8_t>(), NavGrid().reachable_from(0));
        EXPECT_EQ(g.reachable_from(-5), std::vector<uint8_t>(g.nodes.size(), 0));
    }
}

TEST(NavGrid, SearchesStopAtTheExpansionCap) {
    Built b;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 2000, 100, 0);
    build(b, soup);
    const int32_t from = node_at(b.grid, 25, 25, 0), to = node_at(b.grid, 1975, 25, 0);
    std::vector<int32_t> path;
    EXPECT_FALSE(b.grid.find_path(from, to, path, 10));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(b.grid.find_path(from, to, path));
    EXPECT_GE(path.size(), 40u);
}

// The route search keeps its arrays from one search to the next (per thread): on the arena, with
// searches on another grid and a search cut short by the cap in between, every route still costs
// what the cheapest route costs by a plain search of everything (Dijkstra), and is laid along links.
TEST(NavGrid, RoutesStayCheapestAcrossSearchesAndGrids) {
    eng::Bvh tree;
    kv1::data::fixtures::build_arena_tree(tree);
    NavGrid g;
    g.build(tree, lkv::MoveParams{}, tree.bounds_min(), tree.bounds_max());
    ASSERT_EQ(g.link_costs.size(), g.links.size());
    for (size_t n = 0; n < g.nodes.size(); ++n) {
        for (uint32_t k = 0; k < g.nodes[n].link_count; ++k) {
            const size_t i = g.nodes[n].first_link + k;
            ASSERT_EQ(g.link_costs[i], g.link_cost(int32_t(n), g.links[i]));
        }
    }
    Built small;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 500, 300, 0);
    build(small, soup);

    auto cheapest = [&](int32_t from) {
        std::vector<double> best(g.nodes.size(), 1e30);
        using Entry = std::pair<double, int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        best[size_t(from)] = 0;
        open.push({0, from});
        while (!open.empty()) {
            const auto [c, n] = open.top();
            open.pop();
            if (c > best[size_t(n)]) continue;
            for (uint32_t k = 0; k < g.nodes[size_t(n)].link_count; ++k) {
                const NavLink& l = g.links[g.nodes[size_t(n)].first_link + k];
                const double next = c + g.link_cost(n, l);
                if (next < best[size_t(l.target)]) {
                    best[size_t(l.target)] = next;
                    open.push({next, l.target});
                }
            }
        }
        return best;
    };
    const int32_t from = g.nearest_node({-1600, 20, -1600});
    ASSERT_GE(from, 0);
    const std::vector<double> best = cheapest(from);
    uint64_t state = 99;
    std::vector<int32_t> path, other;
    for (int k = 0; k < 24; ++k) {
        const int32_t to = g.random_node(state, from);
        // In between: a search on the small grid, and one on the arena stopped by the cap.
        ASSERT_TRUE(small.grid.find_path(0, int32_t(small.grid.nodes.size() - 1), other));
        (void)g.find_path(to, from, other, uint32_t(k * 7));
        ASSERT_EQ(g.find_path(from, to, path), best[size_t(to)] < 1e30) << to;
        if (path.empty()) continue;
        EXPECT_EQ(path.front(), from);
        EXPECT_EQ(path.back(), to);
        EXPECT_TRUE(route_linked(g, path));
        double cost = 0;
        for (size_t i = 1; i < path.size(); ++i) {
            const NavNode& a = g.nodes[size_t(path[i - 1])];
            for (uint32_t j = 0; j < a.link_count; ++j) {
                const NavLink& l = g.links[a.first_link + j];
                if (l.target == path[i]) {
                    cost += g.link_cost(path[i - 1], l);
                    break;
                }
            }
        }
        EXPECT_NEAR(cost, best[size_t(to)], 0.01 + best[size_t(to)] * 1e-5) << to;
    }
}

TEST(NavGrid, NodesNearAndNearestNode) {
    Built b;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 500, 500, 0);
    soup.add_box({0, 299.5f, 0}, {500, 300, 500}, 0);
    build(b, soup);
    const NavGrid& g = b.grid;
    EXPECT_TRUE(g.nodes_near({250, 0, 250}, -1, 100, 50, 0).empty());
    // Four nodes at equal distance around a cell corner: ascending index.
    const auto four = g.nodes_near({250, 0, 250}, -1, 36, 50, 10);
    ASSERT_EQ(four.size(), 4u);
    for (size_t i = 1; i < four.size(); ++i) EXPECT_LT(four[i - 1], four[i]);
    for (int32_t n : four) EXPECT_EQ(g.nodes[size_t(n)].y, 0);
    const auto near = g.nodes_near({230, 0, 230}, -1, 200, 50, 3);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[0], node_at(g, 225, 225, 0));
    // The height limit and the region filter.
    EXPECT_EQ(g.nodes_near({225, 0, 225}, -1, 10, 400, 10).size(), 2u);
    EXPECT_EQ(g.nodes_near({225, 0, 225}, g.nodes[size_t(near[0])].region + 7, 10, 400, 10).size(), 0u);
    // nearest_node: the floor under the point, not one more than 60 above it.
    EXPECT_EQ(g.nearest_node({230, 10, 230}), node_at(g, 225, 225, 0));
    EXPECT_EQ(g.nearest_node({230, 200, 230}), node_at(g, 225, 225, 0));
    EXPECT_EQ(g.nearest_node({230, 310, 230}), node_at(g, 225, 225, 300));
    EXPECT_EQ(g.nearest_node({230, -100, 230}), -1);
    EXPECT_EQ(g.nearest_node({-30, 0, -30}), node_at(g, 25, 25, 0));
    EXPECT_EQ(g.nearest_node({-200, 0, 250}), -1);  // no cell around it

    // Strangers' positions: far, huge and not finite never overflow and find nothing far away.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 odd[] = {{1e30f, 0, 1e30f}, {-1e30f, 0, -1e30f}, {inf, 0, -inf}, {nan, 0, nan},
                        {3e9f, 0, 250},    {250, nan, 250},     {-3e9f, 0, 3e9f}};
    for (const Vec3& p : odd) {
        EXPECT_EQ(g.nearest_node(p), -1) << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(g.nodes_near(p, -1, 300, 1000, 10).empty()) << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_TRUE(g.nodes_near({250, 0, 250}, -1, nan, 50, 10).empty());
    EXPECT_EQ(g.nodes_near({250, 0, 250}, -1, 1e30f, 50, 1000).size(), 100u);
    EXPECT_EQ(g.nodes_near({250, 0, 250}, -1, inf, 50, 1000).size(), 100u);
}

TEST(NavGrid, RandomNodeAndEmptyGrid) {
    Terraces t(false);
    const NavGrid& g = t.grid;
    uint64_t a = 42, b = 42;
    for (int i = 0; i < 50; ++i) {
        const int32_t n = g.random_node(a, t.island);
        ASSERT_GE(n, 0);
        EXPECT_EQ(g.nodes[size_t(n)].region, g.nodes[size_t(t.island)].region);
        EXPECT_EQ(n, g.random_node(b, t.island));
    }
    EXPECT_NE(a, 42u);
    // A bad node draws from region 0.
    uint64_t s = 7;
    EXPECT_EQ(g.nodes[size_t(g.random_node(s, -3))].region, 0);

    NavGrid empty;
    eng::Bvh none;
    empty.build(none, lkv::MoveParams{}, {0, 0, 0}, {100, 100, 100});
    EXPECT_TRUE(empty.nodes.empty());
    EXPECT_EQ(empty.nearest_node({0, 0, 0}), -1);
    EXPECT_EQ(empty.random_node(s, 0), -1);
    EXPECT_TRUE(empty.nodes_near({0, 0, 0}, -1, 100, 100, 10).empty());
    std::vector<int32_t> path;
    EXPECT_FALSE(empty.find_path(0, 0, path));
    // Inverted bounds give an empty grid too.
    Built f;
    TriangleSoup soup;
    add_floor(soup, 0, 0, 100, 100, 0);
    soup.build(f.tree);
    f.grid.build(f.tree, f.params, {100, 0, 0}, {0, 10, 100});
    EXPECT_TRUE(f.grid.nodes.empty());
    // So do bounds that are not finite.
    const float inf = std::numeric_limits<float>::infinity();
    f.grid.build(f.tree, f.params, {-inf, 0, -inf}, {inf, 10, inf});
    EXPECT_TRUE(f.grid.nodes.empty());
    f.grid.build(f.tree, f.params, {0, 0, 0}, {100, std::numeric_limits<float>::quiet_NaN(), 100});
    EXPECT_TRUE(f.grid.nodes.empty());
    f.grid.build(f.tree, f.params, f.tree.bounds_min(), f.tree.bounds_max());
    EXPECT_EQ(f.grid.nodes.size(), 4u);
}

TEST(NavGrid, ArenaFeatures) {
    eng::Bvh tree;
    kv1::data::fixtures::build_arena_tree(tree);
    NavGrid g;
    const lkv::MoveParams params;
    g.build(tree, params, tree.bounds_min(), tree.bounds_max());
    using L = ArenaLayout;
    ASSERT_FALSE(g.nodes.empty());
    EXPECT_EQ(g.stats.nodes, g.nodes.size());
    size_t in_regions = 0;
    for (const auto& r : g.regions) in_regions += r.size();
    EXPECT_EQ(in_regions, g.nodes.size());

    auto node = [&](float x, float y, float z) {
        const auto n = g.nodes_near({x, y, z}, -1, g.cell, 5, 1);
        return n.empty() ? -1 : n[0];
    };
    const int32_t floor = node(0, 0, -800);
    const int32_t tunnel = node((L::tunnel_x_lo + L::tunnel_x_hi) / 2, 0, (L::tunnel_z_lo + L::tunnel_z_hi) / 2);
    const int32_t ledge = node((L::ledge_lo.x + L::ledge_hi.x) / 2, L::ledge_hi.y, (L::ledge_lo.z + L::ledge_hi.z) / 2);
    const int32_t platform = node(-1700, L::platform_hi.y, 1500);
    const int32_t island = node(1400, L::island_hi.y, -1600);
    for (int32_t n : {floor, tunnel, ledge, platform, island}) ASSERT_GE(n, 0);
    EXPECT_TRUE(g.nodes[size_t(tunnel)].crouch_only);
    EXPECT_FALSE(g.nodes[size_t(floor)].crouch_only);
    EXPECT_NE(g.nodes[size_t(island)].region, g.nodes[size_t(floor)].region);
    for (int32_t n : {tunnel, ledge, platform}) {
        EXPECT_EQ(g.nodes[size_t(n)].region, g.nodes[size_t(floor)].region) << n;
        EXPECT_TRUE(g.can_reach(floor, n)) << n;
        EXPECT_TRUE(g.can_reach(n, floor)) << n;
    }
    // The ledge is climbed and dropped; the platform is left by the ramp (600 is too far to drop).
    std::vector<int32_t> path;
    ASSERT_TRUE(g.find_path(floor, ledge, path));
    bool climbed = false;
    for (size_t i = 1; i < path.size(); ++i) climbed |= g.link_kind(path[i - 1], path[i]) == int(NavLinkKind::climb);
    EXPECT_TRUE(climbed);
    ASSERT_TRUE(g.find_path(platform, floor, path));
    // No link crosses the glass wall, and none falls farther than 400.
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        const NavNode& a = g.nodes[i];
        for (uint32_t k = 0; k < a.link_count; ++k) {
            const NavNode& b = g.nodes[size_t(g.links[a.first_link + k].target)];
            const bool across = std::min(a.x, b.x) < L::glass_lo.x && std::max(a.x, b.x) > L::glass_hi.x;
            const bool beside = std::max(a.z, b.z) > L::glass_lo.z && std::min(a.z, b.z) < L::glass_hi.z && a.y < 300;
            EXPECT_FALSE(across && beside) << i;
            EXPECT_LE(std::fabs(a.y - b.y), 400) << i;
        }
    }
    EXPECT_GT(g.stats.build_ms, 0);
    // No node inside a closed solid: the walls, the block, the platform, the ramp, the tunnel's walls.
    struct Solid { Vec3 lo, hi; };
    const float h = L::half_size;
    const Solid solids[] = {
        {{-h - 100, 0, -h}, {-h, 1000, h}}, {{h, 0, -h}, {h + 100, 1000, h}},
        {L::block_lo, L::block_hi},          {L::platform_lo, L::platform_hi},
        {{L::tunnel_x_lo, 0, L::tunnel_z_lo - L::tunnel_wall}, {L::tunnel_x_hi, L::tunnel_top, L::tunnel_z_lo}},
        {{L::platform_hi.x, 0, L::ramp_z_lo}, {L::ramp_foot_x - 300, 140, L::ramp_z_hi}},
    };
    for (const NavNode& n : g.nodes) {
        for (const Solid& s : solids) {
            const bool in = n.x > s.lo.x && n.x < s.hi.x && n.z > s.lo.z && n.z < s.hi.z && n.y >= s.lo.y && n.y < s.hi.y;
            EXPECT_FALSE(in) << n.x << " " << n.y << " " << n.z;
        }
    }
    // Only the ground with its ledge, platform and ramp, the wall tops, and the island remain.
    EXPECT_EQ(g.regions.size(), 3u);
}

}  // namespace
}  // namespace lkvs
