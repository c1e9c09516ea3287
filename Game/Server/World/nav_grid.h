#pragma once
// The walkable space bots plan on: a 2.5-dimensional layered grid built once per server map from
// its collision tree, then read-only and shared by every match on the map. Each square column of
// the map's x/z extent holds one node per walkable floor; directed links join the nodes (walk both
// ways, drop one way down, climb one way up a low ledge).
#include <cstdint>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"
#include "Game/Rules/body.h"

namespace lkvs {

// Figures of the last build, for the server map's log line and the dump command.
struct NavStats {
    float cell_size = 0;
    uint64_t cells = 0;  // columns × rows
    uint64_t nodes = 0;
    uint64_t links = 0;
    uint64_t largest_region = 0;  // in nodes
    double build_ms = 0;
};

struct NavNode {
    float x = 0, y = 0, z = 0;  // the floor under the cell's centre
    uint32_t first_link = 0;
    uint16_t link_count = 0;
    uint8_t crouch_only = 0;  // only a crouching body fits
    uint8_t edge = 0;         // fewer than 8 outgoing walk links: near a wall, a border or a drop
    int32_t region = -1;      // connected region, links taken either way
};

enum class NavLinkKind : uint8_t {
    walk = 0,   // always present both ways
    drop = 1,   // one way, down to a lower floor
    climb = 2,  // one way, up a ledge a jump clears
};

struct NavLink {
    int32_t target = -1;
    NavLinkKind kind = NavLinkKind::walk;
};

class NavGrid {
public:
    // A search gives up after expanding this many nodes: a route the bots cannot find within it
    // costs a bounded share of a tick instead of a scan of the whole map.
    static constexpr uint32_t kMaxExpansions = 16384;
    static constexpr uint32_t kMaxFloorsPerColumn = 8;

    NavStats stats;
    float cell = 50;  // cell size, at least 50
    eng::Vec3 origin;
    int32_t columns = 1, rows = 1;  // columns run along x, rows along z
    std::vector<NavNode> nodes;     // by cell (rows outer, columns inner), each cell top floor first
    std::vector<NavLink> links;     // node by node in node order
    std::vector<float> link_costs;  // link_cost of each link, filled by the build
    std::vector<uint32_t> cell_starts;  // one per cell plus one
    std::vector<std::vector<int32_t>> regions;  // node indices, ascending
    // Reachability along the links' own direction: nodes that reach each other share a component;
    // component_next lists, per component, the components one link leads into (drops make these
    // one-way, so two nodes of a region need not reach each other).
    std::vector<int32_t> node_component;
    std::vector<uint32_t> component_next_start;  // one per component plus one
    std::vector<int32_t> component_next;

    // Rebuilds the grid for the box between the corners from the tree; empty for a tree without
    // triangles or an inverted box.
    void build(const eng::Bvh& tree, const lkv::MoveParams& params, const eng::Vec3& bounds_min,
               const eng::Vec3& bounds_max, uint64_t wanted_cells = 250000);

    bool empty() const { return nodes.empty(); }

    // Nodes within `radius` horizontally and `height` vertically of the point, nearest first (equal
    // distances by lower index), at most `max_count`; region -1 takes every region. Any point,
    // however far or not finite, is safe.
    std::vector<int32_t> nodes_near(const eng::Vec3& pos, int32_t region, float radius, float height,
                                    uint32_t max_count) const;
    // The node under or around the point (in its cell and the eight around), at most 60 above it;
    // -1 when none.
    int32_t nearest_node(const eng::Vec3& pos) const;
    // One byte per node: 1 for every node reachable from the start along the links.
    std::vector<uint8_t> reachable_from(int32_t start) const;
    // A route can exist: both nodes valid and the goal reachable from the start along the links'
    // directions. Cheap next to a search; false for bad indices.
    bool can_reach(int32_t start, int32_t goal) const;
    // The cheapest route, start first and goal last; false (and an empty route) when there is
    // none, an index is bad, or the search expands more than `max_expansions` nodes.
    bool find_path(int32_t start, int32_t goal, std::vector<int32_t>& path,
                   uint32_t max_expansions = kMaxExpansions) const;
    // A random node of that node's region (region 0 for a bad node), drawn from the xorshift64*
    // state; -1 for an empty grid.
    int32_t random_node(uint64_t& state, int32_t node) const;

    // The first node near the point (any region, height limit 500, at most 2000) whose mask byte
    // is set, any node when the mask is empty; -1 when none.
    int32_t first_allowed_node(const eng::Vec3& pos, const std::vector<uint8_t>& mask, float radius) const;
    // A route-length guess: -1 without an allowed node within 600, else the straight distance to
    // that node lifted by 110, plus 25, and at least 150.
    float route_estimate(const eng::Vec3& pos, const std::vector<uint8_t>& mask) const;

    // What a route pays for taking the link out of node `from`: its length, plus 60 for a drop or
    // 120 for a climb, times 1.8 into a crouch-only node, then times 1.6 into an edge node.
    float link_cost(int32_t from, const NavLink& link) const;
    // The link kind from a to b, or -1 when a holds no link to b.
    int link_kind(int32_t a, int32_t b) const;

    // The cell coordinate of a position along x (columns) or z (rows), clamped in floating point
    // to lo..hi before it becomes an integer (NaN gives lo).
    static int32_t cell_coord(float pos, float origin, float cell, int32_t lo, int32_t hi);

private:
    void build_components();
};

// The probe box of a walk: radius + 1 across, spanning from step height + 1 to 108 above the
// floor; `lift` is the height of its centre above the floor.
struct NavProbe {
    eng::Vec3 half;
    float lift = 0;
    explicit NavProbe(const lkv::MoveParams& params);
    // The box moved from floor point a to floor point b touches nothing.
    bool clear(const eng::Bvh& tree, const eng::Vec3& a, const eng::Vec3& b) const;
};

}  // namespace lkvs
