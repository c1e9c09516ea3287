// The navigation grid: floors found by rays down each column, bodies fitted by box overlap,
// links by box sweeps, regions by union-find, routes by A*.
#include "Game/Server/World/nav_grid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "Engine/Core/clock.h"

namespace lkvs {

using eng::Vec3;

namespace {

// cell_at's answer for a column or row outside the grid. It is no index, so a caller tests for it
// before reading cell_starts.
constexpr uint32_t kNoCell = 0xFFFFFFFFu;

// True when the segment meets a surface before its far end. One met exactly at the end (fraction
// 1) counts as a miss, so callers end their rays a little beyond the height they care about.
bool ray_hits(const eng::Bvh& tree, eng::Bvh::Hit& hit, const Vec3& from, const Vec3& to) {
    tree.ray_cast(hit, from, to);
    return hit.fraction < 1;
}

float distance(const NavNode& a, const NavNode& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec3 point(const NavNode& n) { return {n.x, n.y, n.z}; }

}  // namespace

// The probe box spans from just above step height to 108 above the floor, so ledges a body can
// step over pass beneath it. With a step_height of 30, bottom is 31, h is 38.5 and lift is 69.5:
// the box covers 31 to 108. It is 1 wider than the body on each side.
NavProbe::NavProbe(const lkv::MoveParams& params) {
    const float bottom = params.step_height + 1;
    const float h = (108 - bottom) / 2;
    half = {params.radius + 1, h, params.radius + 1};
    lift = bottom + h;
}

// a and b are floor points; lift raises both to the box's centre. A sweep that begins inside
// geometry is refused too, whatever its fraction says.
bool NavProbe::clear(const eng::Bvh& tree, const Vec3& a, const Vec3& b) const {
    eng::Bvh::Hit hit;
    tree.sweep_box(hit, a + Vec3{0, lift, 0}, b + Vec3{0, lift, 0}, half);
    return hit.fraction >= 1 && !hit.start_solid;
}

// The cell index along one axis, held within lo..hi. The limits are compared as floats because
// converting an out-of-range float to an integer is undefined. With origin 0 and cell 50, position
// 130 gives 2 and -10 gives -1.
int32_t NavGrid::cell_coord(float pos, float origin_, float cell_, int32_t lo, int32_t hi) {
    float f = std::floor((pos - origin_) / cell_);
    if (!(f >= float(lo))) return lo;  // also NaN
    if (f > float(hi)) return hi;
    return int32_t(f);
}

void NavGrid::build(const eng::Bvh& tree, const lkv::MoveParams& params, const Vec3& mn, const Vec3& mx,
                    uint64_t wanted_cells) {
    const double started = eng::clock_seconds();
    // All results of an earlier build go first, so that the early returns below leave an empty
    // grid and not a stale one. The queries answer an empty grid with -1, false or an empty list.
    nodes.clear();
    links.clear();
    link_costs.clear();
    regions.clear();
    cell_starts.clear();
    node_component.clear();
    component_next_start.clear();
    component_next.clear();
    stats = NavStats{};
    cell = 50;
    origin = {};
    columns = rows = 1;
    // The comparisons are negated so that a NaN bound fails them as well as a reversed box.
    if (tree.empty() || tree.triangles().empty() || !(mn.x <= mx.x) || !(mn.y <= mx.y) || !(mn.z <= mx.z)) return;
    // Infinite bounds would make an infinite cell and a grid of 2^40 cells.
    for (float v : {mn.x, mn.y, mn.z, mx.x, mx.y, mx.z}) {
        if (!std::isfinite(v)) return;
    }

    const double area = double(mx.x - mn.x) * double(mx.z - mn.z);
    // Cells are 50 wide unless that would give more than about wanted_cells of them. For 250000
    // wanted cells, a 10000 x 10000 map works out at 20 and stays at 50, while a 50000 x 50000 map
    // gets cells of 100, which is 500 x 500.
    cell = std::max(50.0f, float(std::sqrt(area / double(std::max<uint64_t>(wanted_cells, 1)))));
    // Bounds come from a collision tree, so the counts stay small; the cap only guards a caller's box.
    const float most = 1 << 20;
    // Rounded up so the last column still covers the far edge, and at least 1 for a box with no
    // width. The cap is applied before the conversion to an integer.
    columns = std::max(1, int32_t(std::min(most, std::ceil((mx.x - mn.x) / cell))));
    rows = std::max(1, int32_t(std::min(most, std::ceil((mx.z - mn.z) / cell))));
    origin = mn;
    const uint64_t cells = uint64_t(columns) * uint64_t(rows);

    const Vec3 stand_half{params.radius, params.stand_height / 2, params.radius};
    const Vec3 crouch_half{params.radius, params.crouch_height / 2, params.radius};
    const float walkable = params.floor_normal_y;

    // Floors.
    cell_starts.reserve(cells + 1);
    // Nodes are stored cell by cell, row after row, and within a cell from the highest floor down.
    // Cell i owns the nodes from cell_starts[i] up to, not including, cell_starts[i + 1]; every
    // lookup by position relies on this order.
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            cell_starts.push_back(uint32_t(nodes.size()));
            const float x = origin.x + (float(c) + 0.5f) * cell;
            const float z = origin.z + (float(r) + 0.5f) * cell;
            float top = mx.y + 50;
            const float bottom = mn.y - 50;
            // Each ray finds the next surface down the column. Surfaces that are rejected use up a
            // ray too, so kMaxFloorsPerColumn limits the surfaces looked at, not just the nodes
            // made.
            for (uint32_t ray = 0; ray < kMaxFloorsPerColumn; ++ray) {
                eng::Bvh::Hit hit;
                if (!ray_hits(tree, hit, {x, top, z}, {x, bottom, z})) break;
                // The next ray starts 1 below this hit, or it would find the same surface again.
                // This comes before the tests below because each of their continues needs it done.
                top = hit.position.y - 1;
                if (hit.normal.y < walkable) continue;
                // On a slope the uphill corner of an upright box would cut into the floor, so the
                // foot is raised by the slope's rise over the box's half diagonal, about 1.42
                // radii. A normal.y of 0.8 gives a tangent of 0.75; with radius 20 the lift is
                // 21.3, plus 2 of clearance. The floor of 0.2 keeps the division bounded.
                const float cos_t = std::max(hit.normal.y, 0.2f);
                const float tan_t = std::sqrt(std::max(0.0f, 1 - cos_t * cos_t)) / cos_t;
                const Vec3 foot{x, hit.position.y + 2 + 1.42f * params.radius * tan_t, z};
                NavNode node;
                node.x = x;
                // The node keeps the true floor height; the raised foot serves the fitting tests
                // only.
                node.y = hit.position.y;
                node.z = z;
                // Standing is tried first and crouching only when that fails. If neither fits,
                // this floor is dropped, but the column is still searched further down.
                if (tree.overlaps_box(foot + Vec3{0, stand_half.y, 0}, stand_half)) {
                    if (tree.overlaps_box(foot + Vec3{0, crouch_half.y, 0}, crouch_half)) continue;
                    node.crouch_only = 1;
                }
                // A body wholly inside a closed solid (a wall, a block) touches no triangle; the
                // mover's rule finds it: straight up, the first surface met is left through.
                eng::Bvh::Hit up;
                const Vec3 inside = foot + Vec3{0, crouch_half.y, 0};
                if (ray_hits(tree, up, inside, {x, mx.y + 50, z}) && up.back_face) continue;
                nodes.push_back(node);
            }
        }
    }
    // One closing entry, so that the last cell can be read through cell_starts[i + 1] like the
    // others.
    cell_starts.push_back(uint32_t(nodes.size()));
    stats.cell_size = cell;
    stats.cells = cells;
    stats.nodes = nodes.size();

    // Links.
    const float reach = params.step_height + 2;
    const float band = 2 * reach;
    const NavProbe probe(params);
    // Links are gathered per node first, because a walk link is also added to the far node, which
    // may lie anywhere in the order. They are packed into one array afterwards.
    std::vector<std::vector<NavLink>> lists(nodes.size());
    auto cell_at = [&](int32_t c, int32_t r) -> uint32_t {
        if (c < 0 || r < 0 || c >= columns || r >= rows) return kNoCell;
        return uint32_t(r) * uint32_t(columns) + uint32_t(c);
    };
    // Some node of the cell within `limit` of both heights.
    auto has_node_near = [&](uint32_t cell_index, float ya, float yb, float limit) {
        for (uint32_t i = cell_starts[cell_index]; i < cell_starts[cell_index + 1]; ++i) {
            if (std::fabs(nodes[i].y - ya) <= limit && std::fabs(nodes[i].y - yb) <= limit) return true;
        }
        return false;
    };
    // The last four directions are the opposites of the first four, in the same order. Walk links
    // are tried for the first four and gaps for the first two, each written at both ends; drops go
    // one way and so need all eight.
    static constexpr int kSteps[8][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, -1}};

    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const uint32_t here = cell_at(c, r);
            for (uint32_t ia = cell_starts[here]; ia < cell_starts[here + 1]; ++ia) {
                const NavNode a = nodes[ia];
                for (int d = 0; d < 8; ++d) {
                    const int dc = kSteps[d][0], dr = kSteps[d][1];
                    const uint32_t next = cell_at(c + dc, r + dr);
                    if (next == kNoCell) continue;
                    bool candidate = false;
                    if (d < 4) {
                        // Walk: the neighbour floor nearest in height, the later one on a tie.
                        int32_t best = -1;
                        float best_dy = 0;
                        for (uint32_t ib = cell_starts[next]; ib < cell_starts[next + 1]; ++ib) {
                            const float dy = std::fabs(nodes[ib].y - a.y);
                            if (dy <= band && (best < 0 || dy <= best_dy)) {
                                best = int32_t(ib);
                                best_dy = dy;
                            }
                        }
                        if (best >= 0) {
                            // Set before the tests below: a floor that exists but is blocked still
                            // counts as a floor, so no gap link is tried across it.
                            candidate = true;
                            const NavNode& b = nodes[size_t(best)];
                            bool ok = probe.clear(tree, point(a), point(b));
                            // A diagonal step passes over the corner shared with both side cells,
                            // so each needs a floor within reach of both ends. Both side cells lie
                            // inside the grid whenever the diagonal one does, so neither index can
                            // be kNoCell.
                            if (ok && dc != 0 && dr != 0) {
                                ok = has_node_near(cell_at(c + dc, r), a.y, b.y, reach) &&
                                     has_node_near(cell_at(c, r + dr), a.y, b.y, reach);
                            }
                            // This tells a slope from a ledge. With a reach of 32 and floors at 0
                            // and 50, a surface at 25 halfway is within reach of both and the link
                            // stands; one at 10 is 40 below the upper floor and the link is
                            // refused.
                            if (ok && best_dy > reach) {
                                // Too far apart for one step: a walkable floor must lie between.
                                const float hi = std::max(a.y, b.y), lo = std::min(a.y, b.y);
                                const float mx_ = (a.x + b.x) / 2, mz = (a.z + b.z) / 2;
                                eng::Bvh::Hit hit;
                                ok = ray_hits(tree, hit, {mx_, hi + reach, mz}, {mx_, lo - reach - 10, mz}) &&
                                     hit.normal.y >= walkable && hit.position.y - lo <= reach &&
                                     hi - hit.position.y <= reach;
                            }
                            if (ok) {
                                lists[ia].push_back({best, NavLinkKind::walk});
                                lists[size_t(best)].push_back({int32_t(ia), NavLinkKind::walk});
                            }
                        }
                    }
                    if (d < 2 && !candidate) {
                        // Gap: a cell without a floor at this height, the floor going on beyond it.
                        const uint32_t beyond = cell_at(c + 2 * dc, r + 2 * dr);
                        if (beyond != kNoCell) {
                            for (uint32_t ic = cell_starts[beyond]; ic < cell_starts[beyond + 1]; ++ic) {
                                const NavNode& cn = nodes[ic];
                                if (std::fabs(cn.y - a.y) > reach) continue;
                                if (!probe.clear(tree, point(a), point(cn))) continue;
                                const float hi = std::max(a.y, cn.y), lo = std::min(a.y, cn.y);
                                const float mx_ = (a.x + cn.x) / 2, mz = (a.z + cn.z) / 2;
                                eng::Bvh::Hit hit;
                                // The body needs something to pass over: a surface under the
                                // midpoint, no more than reach below the lower node. A deeper pit
                                // gets no link.
                                if (!ray_hits(tree, hit, {mx_, hi + reach, mz}, {mx_, hi - reach - 10, mz})) continue;
                                if (hit.position.y - hi > reach || lo - hit.position.y > reach) continue;
                                lists[ia].push_back({int32_t(ic), NavLinkKind::walk});
                                lists[ic].push_back({int32_t(ia), NavLinkKind::walk});
                                // The cell's nodes run from high to low, so the highest floor that
                                // passes is linked and the rest are left.
                                break;
                            }
                        }
                    }
                    // Drop: the highest floor below the reach, one cell away, else two.
                    auto drop_candidate = [&](uint32_t cell_index, bool& near_floor) -> int32_t {
                        int32_t found = -1;
                        near_floor = false;
                        if (cell_index == kNoCell) return -1;
                        for (uint32_t i = cell_starts[cell_index]; i < cell_starts[cell_index + 1]; ++i) {
                            const float fall = a.y - nodes[i].y;
                            if (std::fabs(fall) <= band) near_floor = true;
                            if (fall > reach && fall <= 400 && (found < 0 || nodes[i].y > nodes[size_t(found)].y)) {
                                found = int32_t(i);
                            }
                        }
                        return found;
                    };
                    bool near_floor = false, unused = false;
                    int32_t target = drop_candidate(next, near_floor);
                    // The second cell is tried only when the first has neither a floor to land on
                    // nor one near a's height; otherwise the drop would skip over a floor that is
                    // there.
                    if (target < 0 && !near_floor) target = drop_candidate(cell_at(c + 2 * dc, r + 2 * dr), unused);
                    if (target >= 0) {
                        const NavNode& dn = nodes[size_t(target)];
                        // The body first moves level at a's height until it is over the landing
                        // point, so that path must be clear before the fall is looked at.
                        if (!probe.clear(tree, point(a), {dn.x, a.y, dn.z})) continue;
                        eng::Bvh::Hit hit;
                        // The ray follows the fall and must end at the landing node's floor. If
                        // the node is at 0 and a slab is met at 150, the difference exceeds 12 and
                        // there is no drop.
                        if (!ray_hits(tree, hit, {dn.x, a.y + 10, dn.z}, {dn.x, dn.y - 10, dn.z})) continue;
                        if (std::fabs(hit.position.y - dn.y) > 12) continue;
                        lists[ia].push_back({target, NavLinkKind::drop});
                        // A drop leads one way. Heights of up to 60 also get a climb link back,
                        // provided nothing lies over the lower node between standing head height
                        // there and 10 above head height at the upper floor.
                        if (a.y - dn.y <= 60) {
                            eng::Bvh::Hit up;
                            const Vec3 from{dn.x, dn.y + params.stand_height, dn.z};
                            if (!ray_hits(tree, up, from, {dn.x, a.y + params.stand_height + 10, dn.z})) {
                                lists[size_t(target)].push_back({int32_t(ia), NavLinkKind::climb});
                            }
                        }
                    }
                }
            }
        }
    }

    // Flatten.
    for (size_t n = 0; n < nodes.size(); ++n) {
        const auto& list = lists[n];
        nodes[n].first_link = uint32_t(links.size());
        // link_count holds 16 bits, so a longer list is cut to what it can count.
        const size_t count = std::min<size_t>(list.size(), 65535);
        nodes[n].link_count = uint16_t(count);
        links.insert(links.end(), list.begin(), list.begin() + long(count));
        size_t walks = 0;
        for (const NavLink& l : list) walks += l.kind == NavLinkKind::walk;
        // A node amid open floor has a walk link in each of the eight directions. Fewer means a
        // wall, a ledge or the border of the grid is near, and link_cost makes such nodes dearer
        // so that routes keep away from them.
        nodes[n].edge = walks < 8;
    }
    lists.clear();
    lists.shrink_to_fit();
    stats.links = links.size();
    // What each link costs a route, worked out once for every search.
    link_costs.resize(links.size());
    // This needs a pass of its own: link_cost reads the target's edge flag, and those are complete
    // only once the loop above has visited every node. link_costs runs parallel to links.
    for (size_t n = 0; n < nodes.size(); ++n) {
        for (uint32_t k = 0; k < nodes[n].link_count; ++k) {
            const size_t i = nodes[n].first_link + k;
            link_costs[i] = link_cost(int32_t(n), links[i]);
        }
    }

    // Regions: union-find with path halving, links taken either way.
    std::vector<int32_t> parent(nodes.size());
    for (size_t n = 0; n < parent.size(); ++n) parent[n] = int32_t(n);
    auto find = [&](int32_t v) {
        while (parent[size_t(v)] != v) {
            parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
            v = parent[size_t(v)];
        }
        return v;
    };
    for (size_t n = 0; n < nodes.size(); ++n) {
        for (uint32_t k = 0; k < nodes[n].link_count; ++k) {
            const int32_t a = find(int32_t(n)), b = find(links[nodes[n].first_link + k].target);
            // Only roots are joined. Hanging one plain node under another would tear it from the
            // rest of its set.
            if (a != b) parent[size_t(a)] = b;
        }
    }
    std::vector<int32_t> region_of_root(nodes.size(), -1);
    // Regions are numbered in the order of their lowest node, so region 0 is the one holding node
    // 0 and not necessarily the largest. A region is created together with its first member and is
    // never empty.
    for (size_t n = 0; n < nodes.size(); ++n) {
        const int32_t root = find(int32_t(n));
        int32_t& reg = region_of_root[size_t(root)];
        if (reg < 0) {
            reg = int32_t(regions.size());
            regions.emplace_back();
        }
        nodes[n].region = reg;
        regions[size_t(reg)].push_back(int32_t(n));
    }
    for (const auto& reg : regions) stats.largest_region = std::max<uint64_t>(stats.largest_region, reg.size());

    // Must come after the links are packed, since it reads first_link, link_count and links.
    build_components();
    stats.build_ms = (eng::clock_seconds() - started) * 1000.0;
}

// Strongly connected components (iterative Tarjan) and the links between them.
void NavGrid::build_components() {
    const size_t n = nodes.size();
    node_component.assign(n, -1);
    // index is the order in which a node was first visited, -1 until then. low is the smallest
    // index known to be reachable from it among nodes still on the stack.
    std::vector<int32_t> index(n, -1), low(n, 0);
    std::vector<int32_t> stack;
    std::vector<uint8_t> on_stack(n, 0);
    // The walk keeps its own call stack because its depth can approach the number of nodes, which
    // could exhaust a thread's stack if it were recursive.
    std::vector<std::pair<int32_t, uint32_t>> calls;  // node, next link to look at
    int32_t counter = 0, components = 0;
    for (size_t root = 0; root < n; ++root) {
        if (index[root] >= 0) continue;
        calls.push_back({int32_t(root), 0});
        index[root] = low[root] = counter++;
        stack.push_back(int32_t(root));
        on_stack[root] = 1;
        while (!calls.empty()) {
            // v and k refer into the last element of calls. A push or pop may invalidate them, so
            // k is advanced before the push below and v is copied before the pop.
            auto& [v, k] = calls.back();
            const NavNode& node = nodes[size_t(v)];
            if (k < node.link_count) {
                const int32_t w = links[node.first_link + k].target;
                ++k;
                if (index[size_t(w)] < 0) {
                    index[size_t(w)] = low[size_t(w)] = counter++;
                    stack.push_back(w);
                    on_stack[size_t(w)] = 1;
                    calls.push_back({w, 0});
                } else if (on_stack[size_t(w)]) {
                    low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
                }
                continue;
            }
            const int32_t done = v;
            calls.pop_back();
            // What a recursive call would do on returning: the parent takes over the lowest index
            // its child could reach.
            if (!calls.empty()) {
                const int32_t up = calls.back().first;
                low[size_t(up)] = std::min(low[size_t(up)], low[size_t(done)]);
            }
            // A node whose low is still its own index is the first visited of its component, and
            // everything above it on the stack belongs to that component.
            if (low[size_t(done)] == index[size_t(done)]) {
                int32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[size_t(w)] = 0;
                    node_component[size_t(w)] = components;
                } while (w != done);
                // A component is numbered only after all those it leads to. With a one-way drop
                // from A to B, B closes as 0 and A as 1. can_reach depends on this order.
                ++components;
            }
        }
    }
    std::vector<std::vector<int32_t>> next(static_cast<size_t>(components));
    for (size_t v = 0; v < n; ++v) {
        const int32_t from = node_component[v];
        for (uint32_t k = 0; k < nodes[v].link_count; ++k) {
            const int32_t to = node_component[size_t(links[nodes[v].first_link + k].target)];
            if (to != from) next[size_t(from)].push_back(to);
        }
    }
    // The same layout as cell_starts: component i leads to the entries of component_next from
    // component_next_start[i] up to the next start, with one closing entry.
    component_next_start.assign(1, 0);
    for (auto& list : next) {
        // unique removes only neighbouring duplicates, so the list has to be sorted first.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        component_next.insert(component_next.end(), list.begin(), list.end());
        component_next_start.push_back(uint32_t(component_next.size()));
    }
}

// Nodes within radius on the ground plane and within height up or down, nearest first and equal
// distances by lower index. A negative region accepts all regions.
std::vector<int32_t> NavGrid::nodes_near(const Vec3& pos, int32_t region, float radius, float height,
                                         uint32_t max_count) const {
    std::vector<int32_t> out;
    if (nodes.empty() || max_count == 0) return out;
    // The search square in cells, clamped in floating point so no far point or radius overflows.
    float rf = std::ceil(radius / cell);
    const float most = float(std::max(columns, rows)) + 2;
    if (!(rf >= 0)) rf = 0;
    if (rf > most) rf = most;
    const int32_t R = int32_t(rf);
    // The limits lie just far enough outside the grid that a distant position matches no cell. At
    // -R - 2 the loop's last column is -1, and at columns + R + 1 its first is columns; both leave
    // it empty.
    const int32_t fx = cell_coord(pos.x, origin.x, cell, -R - 2, columns + R + 1);
    const int32_t fz = cell_coord(pos.z, origin.z, cell, -R - 2, rows + R + 1);
    std::vector<std::pair<float, int32_t>> found;
    const float r2 = radius * radius;
    for (int32_t r = std::max(0, fz - R - 1); r <= std::min(rows - 1, fz + R + 1); ++r) {
        for (int32_t c = std::max(0, fx - R - 1); c <= std::min(columns - 1, fx + R + 1); ++c) {
            const uint32_t ci = uint32_t(r) * uint32_t(columns) + uint32_t(c);
            for (uint32_t i = cell_starts[ci]; i < cell_starts[ci + 1]; ++i) {
                const NavNode& n = nodes[i];
                if (region >= 0 && n.region != region) continue;
                if (!(std::fabs(n.y - pos.y) <= height)) continue;
                const float dx = n.x - pos.x, dz = n.z - pos.z;
                const float d2 = dx * dx + dz * dz;
                if (d2 <= r2) found.push_back({d2, int32_t(i)});
            }
        }
    }
    // Sorted before the cut, so that max_count keeps the nearest nodes and not the first ones
    // scanned.
    std::sort(found.begin(), found.end());
    const size_t count = std::min<size_t>(found.size(), max_count);
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) out.push_back(found[i].second);
    return out;
}

// Looks only at the position's cell and its eight neighbours, so the answer is -1 when they hold
// no suitable floor, even if there are nodes further off.
int32_t NavGrid::nearest_node(const Vec3& pos) const {
    if (nodes.empty()) return -1;
    const int32_t fx = cell_coord(pos.x, origin.x, cell, -2, columns + 1);
    const int32_t fz = cell_coord(pos.z, origin.z, cell, -2, rows + 1);
    int32_t best = -1;
    float best_score = 0;
    for (int32_t r = fz - 1; r <= fz + 1; ++r) {
        if (r < 0 || r >= rows) continue;
        for (int32_t c = fx - 1; c <= fx + 1; ++c) {
            if (c < 0 || c >= columns) continue;
            const uint32_t ci = uint32_t(r) * uint32_t(columns) + uint32_t(c);
            for (uint32_t i = cell_starts[ci]; i < cell_starts[ci + 1]; ++i) {
                const NavNode& n = nodes[i];
                const float dy = pos.y - n.y;
                // Floors more than 60 above the position are left out; those below have no limit.
                // A NaN height fails the test as well.
                if (!(dy >= -60)) continue;
                const float dx = n.x - pos.x, dz = n.z - pos.z;
                // Height counts double before squaring. A floor 50 to the side at the same height
                // scores 2500 and beats one 30 straight below, which scores 3600.
                const float score = dx * dx + dz * dz + 4 * dy * dy;
                if (best < 0 || score < best_score) {
                    best = int32_t(i);
                    best_score = score;
                }
            }
        }
    }
    return best;
}

// Floods along the links in their own direction, so a floor reached by a drop is marked even when
// there is no way back. The result has one entry per node, all 0 for a start outside the grid.
std::vector<uint8_t> NavGrid::reachable_from(int32_t start) const {
    std::vector<uint8_t> seen(nodes.size(), 0);
    if (start < 0 || size_t(start) >= nodes.size()) return seen;
    std::vector<int32_t> stack{start};
    seen[size_t(start)] = 1;
    while (!stack.empty()) {
        const NavNode& n = nodes[size_t(stack.back())];
        stack.pop_back();
        for (uint32_t k = 0; k < n.link_count; ++k) {
            const int32_t t = links[n.first_link + k].target;
            if (!seen[size_t(t)]) {
                seen[size_t(t)] = 1;
                stack.push_back(t);
            }
        }
    }
    return seen;
}

bool NavGrid::can_reach(int32_t start, int32_t goal) const {
    if (start < 0 || goal < 0 || size_t(start) >= nodes.size() || size_t(goal) >= nodes.size()) return false;
    // Regions ignore link direction, so two nodes in different regions have no route either way
    // and the component search can be skipped.
    if (nodes[size_t(start)].region != nodes[size_t(goal)].region) return false;
    const int32_t from = node_component[size_t(start)], to = node_component[size_t(goal)];
    // Within one component every node reaches every other, so no search is needed.
    if (from == to) return true;
    // Tarjan numbers components so that every link leads to a lower number.
    if (to > from) return false;
    std::vector<uint8_t> seen(component_next_start.size(), 0);
    std::vector<int32_t> stack{from};
    seen[size_t(from)] = 1;
    while (!stack.empty()) {
        const int32_t c = stack.back();
        stack.pop_back();
        for (uint32_t k = component_next_start[size_t(c)]; k < component_next_start[size_t(c) + 1]; ++k) {
            const int32_t t = component_next[k];
            if (t == to) return true;
            // Numbers only fall along the links, so a component below the goal's can never lead
            // back up to it. Searching for 4, a step to 2 is dropped at once.
            if (t > to && !seen[size_t(t)]) {
                seen[size_t(t)] = 1;
                stack.push_back(t);
            }
        }
    }
    return false;
}

namespace {

// The route search's arrays, kept per thread from one search to the next: a node's entries count
// only while its stamp is the running search's, so no search clears the arrays up front, and the
// heuristic is worked out once per node and search.
struct SearchScratch {
    using Entry = std::pair<float, int32_t>;
    std::vector<uint32_t> stamp;
    std::vector<float> cost, estimate;
    std::vector<int32_t> previous;
    std::vector<Entry> open;  // a min-heap: smallest estimate first, equal ones by lower node
    uint32_t search = 0;

    // Starts a search by raising its number, which makes all entries of earlier searches out of
    // date. The arrays only grow, so grids of different sizes can share them on one thread. When
    // the counter wraps to 0 the stamps are cleared, since an old stamp could match a reused
    // number.
    void begin(size_t node_count) {
        if (stamp.size() < node_count) {
            stamp.resize(node_count, 0);
            cost.resize(node_count);
            estimate.resize(node_count);
            previous.resize(node_count);
        }
        if (++search == 0) {
            std::fill(stamp.begin(), stamp.end(), 0u);
            search = 1;
        }
        open.clear();
    }
    // Must run before any entry of node n is read in a search; until then the entries may belong
    // to an earlier search or another grid. The estimate of -1 means not worked out yet, as no
    // distance is negative.
    void touch(size_t n) {
        if (stamp[n] == search) return;
        stamp[n] = search;
        cost[n] = 1e30f;
        previous[n] = -1;
        estimate[n] = -1;
    }
    // The standard heap puts the largest entry first; comparing with greater turns it round.
    void push(float e, int32_t n) {
        open.emplace_back(e, n);
        std::push_heap(open.begin(), open.end(), std::greater<Entry>());
    }
    Entry pop() {
        std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
        const Entry top = open.back();
        open.pop_back();
        return top;
    }
};

// One per thread, so that several threads can search the same const grid at once without a lock.
thread_local SearchScratch search_scratch;

}  // namespace

// On success path holds every node from start to goal, both included. It is emptied first and
// stays empty on failure, which covers bad indices, an unreachable goal and running over
// max_expansions.
bool NavGrid::find_path(int32_t start, int32_t goal, std::vector<int32_t>& path, uint32_t max_expansions) const {
    path.clear();
    if (start < 0 || goal < 0 || size_t(start) >= nodes.size() || size_t(goal) >= nodes.size()) return false;
    if (start == goal) {
        path.push_back(start);
        return true;
    }
    // A goal the links cannot lead to fails here, not after a search of everything reachable.
    if (!can_reach(start, goal)) return false;
    const NavNode& g = nodes[size_t(goal)];
    SearchScratch& s = search_scratch;
    s.begin(nodes.size());
    // Falls back to computing each cost when link_costs does not match the links, as in a grid
    // whose links were not filled by build.
    const bool costs_kept = link_costs.size() == links.size();
    // Touched nodes only: the heuristic, worked out on the first call.
    auto h = [&](int32_t n) {
        float& e = s.estimate[size_t(n)];
        if (e < 0) e = distance(nodes[size_t(n)], g);
        return e;
    };
    s.touch(size_t(start));
    s.cost[size_t(start)] = 0;
    s.push(h(start), start);
    uint32_t expanded = 0;
    bool reached = false;
    while (!s.open.empty()) {
        const auto [e, n] = s.pop();
        if (n == goal) {
            reached = true;
            break;
        }
        // A node whose cost improves is pushed again and its old entry stays in the heap. An entry
        // pushed at cost 300 is skipped here once the node stands at 250. The 0.001 allows for
        // rounding in e - h(n).
        if (e - h(n) > s.cost[size_t(n)] + 0.001f) continue;
        // Outdated entries skipped above do not count towards the cap.
        if (++expanded > max_expansions) return false;
        const NavNode& node = nodes[size_t(n)];
        for (uint32_t k = 0; k < node.link_count; ++k) {
            const size_t i = node.first_link + k;
            const NavLink& link = links[i];
            const float c = s.cost[size_t(n)] + (costs_kept ? link_costs[i] : link_cost(n, link));
            s.touch(size_t(link.target));
            if (c < s.cost[size_t(link.target)]) {
                s.cost[size_t(link.target)] = c;
                s.previous[size_t(link.target)] = n;
                s.push(c + h(link.target), link.target);
            }
        }
    }
    s.touch(size_t(goal));
    if (!reached && s.previous[size_t(goal)] < 0) return false;
    // The previous links run from the goal back to the start, so the route is collected backwards
    // and then reversed.
    for (int32_t at = goal; at >= 0; at = s.previous[size_t(at)]) {
        path.push_back(at);
        if (at == start) break;
    }
    std::reverse(path.begin(), path.end());
    if (path.front() != start) {
        path.clear();
        return false;
    }
    return true;
}

// Draws a node from the region of the given node, or from region 0 when that node is outside the
// grid. Returns -1 without advancing state when there are no nodes. The caller must supply a state
// other than 0: the shifts keep 0 at 0, and the draw would always be the list's first node.
int32_t NavGrid::random_node(uint64_t& state, int32_t node) const {
    if (nodes.empty() || regions.empty()) return -1;
    size_t region = 0;
    if (node >= 0 && size_t(node) < nodes.size() && nodes[size_t(node)].region > 0) {
        region = size_t(nodes[size_t(node)].region);
    }
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    uint32_t i = uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32);
    const auto& list = regions[region];
    // Brings the draw into the list: 17 in a list of 5 becomes 2.
    if (i >= list.size()) i %= uint32_t(list.size());
    return list[i];
}

// The nearest node the mask allows, among the 2000 nearest within radius and 500 of height. An
// empty mask allows every node; a mask that is too short forbids the nodes beyond its end.
int32_t NavGrid::first_allowed_node(const Vec3& pos, const std::vector<uint8_t>& mask, float radius) const {
    for (int32_t n : nodes_near(pos, -1, radius, 500, 2000)) {
        if (mask.empty() || (size_t(n) < mask.size() && mask[size_t(n)])) return n;
    }
    return -1;
}

// The distance from pos to a point 110 above the nearest allowed node, plus 25 and never under
// 150: 200 away gives 225, 50 away gives 150. The answer is -1 when no allowed node lies within
// 600.
float NavGrid::route_estimate(const Vec3& pos, const std::vector<uint8_t>& mask) const {
    const int32_t n = first_allowed_node(pos, mask, 600);
    if (n < 0) return -1;
    const Vec3 d = point(nodes[size_t(n)]) + Vec3{0, 110, 0} - pos;
    return std::max(150.0f, eng::length(d) + 25);
}

// The fixed extras are added before the factors and so are scaled by them. A drop over a distance
// of 100 onto an edge node costs (100 + 60) * 1.6 = 256. The factors look at the target alone, so
// the way back may cost differently. Extras must not be negative nor factors below 1, or
// find_path's estimate could exceed the true cost.
float NavGrid::link_cost(int32_t from, const NavLink& link) const {
    const NavNode& t = nodes[size_t(link.target)];
    float step = distance(nodes[size_t(from)], t);
    if (link.kind == NavLinkKind::drop) step += 60;
    if (link.kind == NavLinkKind::climb) step += 120;
    if (t.crouch_only) step *= 1.8f;
    if (t.edge) step *= 1.6f;
    return step;
}

// The kind of the first link from a to b in a's list, or -1 when there is none. The question is
// one-way: a drop from a to b says nothing about b to a.
int NavGrid::link_kind(int32_t a, int32_t b) const {
    if (a < 0 || size_t(a) >= nodes.size()) return -1;
    const NavNode& n = nodes[size_t(a)];
    for (uint32_t k = 0; k < n.link_count; ++k) {
        if (links[n.first_link + k].target == b) return int(links[n.first_link + k].kind);
    }
    return -1;
}

}  // namespace lkvs
