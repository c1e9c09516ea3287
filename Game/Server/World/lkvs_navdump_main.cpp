// lkvs_navdump: builds the navigation grid of one map of a client folder and prints what the
// bots would walk on: nodes, links by kind, regions and the one-way parts within them, and the
// time the build took next to the collision tree's.
//
//   lkvs_navdump --data DIR MAP [--regions N]
//
// Exit 0 on success, 1 when the map cannot be loaded, 2 on bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Core/clock.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Server/World/nav_grid.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: lkvs_navdump --data DIR MAP [--regions N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, name;
    long region_lines = 10;
    // An option that comes last without its value fails its i + 1 < argc test and, starting with a
    // dash, ends in usage(). So does a second map name, since name is filled only once.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--regions" && i + 1 < argc) {
            char* end = nullptr;
            region_lines = std::strtol(argv[++i], &end, 10);
            // strtol stops at the first character it cannot use, so "10x" leaves end on the x and
            // is refused.
            if (*end != 0 || region_lines < 0) return usage();
        } else if (!arg.empty() && arg[0] != '-' && name.empty()) {
            name = arg;
        } else {
            return usage();
        }
    }
    if (name.empty() || data.empty()) return usage();

    kv1::data::ClientFolder folder;
    if (!folder.set_folder(data)) {
        std::fprintf(stderr, "lkvs_navdump: %s is not a client folder (it needs area and lobby folders)\n", data.c_str());
        return 1;
    }
    std::string error;
    const auto map = kv1::data::load_map(folder, name, kv1::data::map_part_collision, &error);
    if (!map) {
        // The joined fallback string is a temporary that lives until the whole fprintf call ends,
        // so its c_str() stays valid while it prints.
        std::fprintf(stderr, "lkvs_navdump: %s\n", error.empty() ? (name + ": cannot be loaded").c_str() : error.c_str());
        return 1;
    }

    const double tree_start = eng::clock_seconds();
    eng::Bvh tree;
    tree.build(map->collision_vertices, map->collision_indices, map->triangle_surfaces);
    const double tree_ms = (eng::clock_seconds() - tree_start) * 1000.0;

    lkvs::NavGrid grid;
    const lkv::MoveParams params;
    grid.build(tree, params, tree.bounds_min(), tree.bounds_max());
    const lkvs::NavStats& s = grid.stats;

    size_t crouch = 0, edge = 0;
    // The flags are summed as numbers, which gives a count as long as each is 0 or 1.
    for (const auto& n : grid.nodes) {
        crouch += n.crouch_only;
        edge += n.edge;
    }
    size_t kinds[3] = {0, 0, 0};
    // The index order is walk, drop, climb, as printed below. A kind outside 0 to 2 is counted as
    // walk, which keeps the index inside the array.
    for (const auto& l : grid.links) ++kinds[size_t(l.kind) < 3 ? size_t(l.kind) : 0];
    // The array holds start offsets with one closing entry, so 4 entries mean 3 parts. An empty
    // array needs its own case because size() - 1 would wrap around to a huge number.
    const size_t components = grid.component_next_start.empty() ? 0 : grid.component_next_start.size() - 1;

    std::printf("map %s\n", name.c_str());
    std::printf("collision %zu triangles, bounds (%.0f %.0f %.0f) .. (%.0f %.0f %.0f)\n", tree.triangles().size(),
                tree.bounds_min().x, tree.bounds_min().y, tree.bounds_min().z, tree.bounds_max().x,
                tree.bounds_max().y, tree.bounds_max().z);
    std::printf("cells %llu (%d x %d, %.1f cm)\n", static_cast<unsigned long long>(s.cells), grid.columns, grid.rows,
                double(s.cell_size));
    std::printf("nodes %llu (crouch only %zu, edge %zu)\n", static_cast<unsigned long long>(s.nodes), crouch, edge);
    std::printf("links %llu (walk %zu, drop %zu, climb %zu)\n", static_cast<unsigned long long>(s.links), kinds[0],
                kinds[1], kinds[2]);
    std::printf("regions %zu (largest %llu nodes), one-way parts %zu\n", grid.regions.size(),
                static_cast<unsigned long long>(s.largest_region), components);

    // The largest regions with the box their nodes span.
    std::vector<size_t> order(grid.regions.size());
    // Indices are sorted instead of the regions, so the lines below can print each region's own
    // number in the grid. With sizes 5, 40, 40 the order becomes 1, 2, 0: the stable sort keeps
    // equal regions in grid order.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return grid.regions[a].size() > grid.regions[b].size(); });
    // The cast is sound because negative counts were refused while parsing; 0 prints no region
    // lines.
    for (size_t k = 0; k < order.size() && k < size_t(region_lines); ++k) {
        const auto& r = grid.regions[order[k]];
        // The box starts inside out, so the first node sets both corners and later nodes can only
        // widen it.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (int32_t n : r) {
            const auto& node = grid.nodes[size_t(n)];
            const float v[3] = {node.x, node.y, node.z};
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
        }
        std::printf("  region %zu: %zu nodes, (%.0f %.0f %.0f) .. (%.0f %.0f %.0f)\n", order[k], r.size(), double(lo[0]),
                    double(lo[1]), double(lo[2]), double(hi[0]), double(hi[1]), double(hi[2]));
    }
    // A tree build too short for the clock gives 0 ms, and the ratio is then printed as 0.0
    // instead of dividing by zero.
    std::printf("build %.1f ms (collision tree %.1f ms, ratio %.1f)\n", s.build_ms, tree_ms,
                tree_ms > 0 ? s.build_ms / tree_ms : 0.0);
    return 0;
}
