// Placing props into the map being loaded: drawn geometry by material, billboards, animated
// props, light shapes of translucent props, collision triangles; and the map's materials.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map_loader.h"

namespace kv1::data {

namespace {

// The index is the numeric SurfaceClass value, so the entries must keep that enum's order. Class
// 2, for example, gives impact 5. material_index reads the table for values 0 to 10 and uses 8
// above that.
constexpr uint8_t kImpactBySurface[11] = {8, 1, 5, 0, 2, 12, 3, 9, 4, 6, 1};


// Hubs of the light-shape pass: triangle corners gathered within 2 cm of the first corner that
// started each hub. A hub is never within 2 of an earlier one, so a grid of 2-cm cells holds a
// few hubs per cell and a corner only looks at its own and the 26 neighbouring cells.
struct Hub {
    // Stays at the corner that started the hub, even as later corners join, so the grid cell the
    // hub was filed under remains right.
    eng::Vec3 position;
    uint32_t count = 0;
    // Sum of the vectors from position to the other two corners of each gathered triangle corner:
    // 2 * count vectors in total.
    eng::Vec3 edge_sum;
    float longest = 0;
};

// Chained hash grid: heads_ holds the newest hub of a cell and next_ links to older ones.
// Positions are not kept here, so find must be given the same vector whose indices were passed to
// add.
class HubGrid {
public:
    // The first (lowest-numbered) hub within 2 of p, or -1; adds the hubs it measured to
    // `comparisons`.
    int64_t find(const std::vector<Hub>& hubs, const eng::Vec3& p, uint64_t& comparisons) const {
        if (!eng::finite(p)) return -1;  // never within reach of anything
        Cell c = cell_of(p);
        int64_t best = -1;
        // A point less than 2 away differs by at most one cell on each axis: x = 3.9 lies in cell
        // 1 and x = 5.8 in cell 2.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = heads_.find(Cell{c.x + dx, c.y + dy, c.z + dz});
                    if (it == heads_.end()) continue;
                    for (uint32_t h = it->second; h != kNone; h = next_[h]) {
                        ++comparisons;
                        eng::Vec3 d = p - hubs[h].position;
                        // A distance of exactly 2 does not match. Chains run newest first and
                        // cells come in no useful order, so the search goes on after a hit to make
                        // the lowest number win.
                        if (dot(d, d) < 4 && (best < 0 || h < best)) best = h;
                    }
                }
            }
        }
        return best;
    }
    void add(uint32_t hub, const eng::Vec3& p) {
        // Grown even for a hub with a non-finite position, which then gets no cell and so is not
        // found again.
        if (next_.size() <= hub) next_.resize(hub + 1, kNone);
        if (!eng::finite(p)) return;
        auto [it, added] = heads_.emplace(cell_of(p), hub);
        if (!added) {
            next_[hub] = it->second;
            it->second = hub;
        }
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Cell {
        // Doubles hold the floor of any finite float exactly, where an integer cell number could
        // overflow.
        double x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    // Hashes the raw bits, so cells that compare equal must also have equal bits. That is why
    // cell_of must not let a -0.0 through.
    struct CellHash {
        size_t operator()(const Cell& c) const {
            uint64_t h = 1469598103934665603ull;
            for (double v : {c.x, c.y, c.z}) {
                uint64_t bits;
                std::memcpy(&bits, &v, 8);
                h = (h ^ bits) * 1099511628211ull;
                h ^= h >> 29;
            }
            return size_t(h);
        }
    };
    // Cells 2 wide; + 0.0 turns -0.0 into 0.0 so both share a cell.
    static Cell cell_of(const eng::Vec3& p) {
        return {std::floor(double(p.x) * 0.5) + 0.0, std::floor(double(p.y) * 0.5) + 0.0,
                std::floor(double(p.z) * 0.5) + 0.0};
    }
    std::unordered_map<Cell, uint32_t, CellHash> heads_;
    std::vector<uint32_t> next_;
};

}  // namespace

// Position is halved after the transform, as for collision vertices and billboards, so that drawn
// and solid shapes line up. The normal is a direction and is not halved.
MapVertex prop_vertex(const Transform& transform, const MeshVertex& v) {
    MapVertex out;
    out.position = transform_point(transform, v.position) * 0.5f;
    eng::Vec3 n = eng::normalize(transform_direction(transform, v.normal));
    float n2 = dot(n, n);
    // Accepts lengths between 0.5 and 1.5, since the bounds are on the square. A zero or NaN
    // normal fails the test and becomes straight up.
    if (!eng::finite(n) || !(n2 > 0.25f && n2 < 2.25f)) n = {0, 1, 0};
    out.normal = n;
    out.uv[0] = v.uv[0];
    out.uv[1] = v.uv[1];
    return out;
}

// Returns the index of the material with this name and for_props flag, adding it on first use. The
// first call for a key fixes handle, surface and impact; later calls get the same index whatever
// they pass for those.
uint32_t MapLoader::material_index(std::string_view name, std::optional<EntryHandle> handle, SurfaceClass surface,
                                   bool for_props, int impact) {
    auto key = std::make_pair(std::string(name), for_props);
    auto it = materials_.find(key);
    if (it != materials_.end()) return it->second;
    Material m;
    m.name = std::string(name);
    m.handle = handle;
    m.surface = surface;
    m.for_props = for_props;
    if (impact >= 0) {
        m.impact = uint8_t(impact);
    } else {
        // A negative impact means choose here: first by the lower-case stem of the name, then by
        // surface. The materials_ key keeps the name's case, so two spellings make two materials
        // that share one impact entry.
        auto found = impacts_.find(entry_stem(eng::to_lower(name)));
        if (found != impacts_.end()) m.impact = found->second;
        else m.impact = uint8_t(surface) <= 10 ? kImpactBySurface[uint8_t(surface)] : 8;
    }
    map_.materials.push_back(std::move(m));
    uint32_t index = uint32_t(map_.materials.size() - 1);
    materials_.emplace(std::move(key), index);
    return index;
}

// A prop with two or more texture slots gets a material of its own, remembered in def.material for
// its later placements. Other props share one by texture name.
uint32_t object_material_index(MapLoader& loader, ObjectDef& def) {
    if (def.slots.size() >= 2 && def.render) {
        if (def.material >= 0) return uint32_t(def.material);
        uint32_t base = loader.material_index(def.texture.key, def.texture.handle, def.surface, true, -1);
        // A copy leaves the shared entry without slots for other props using that texture. The new
        // material is not entered in materials_, so a lookup by name still gives the plain one.
        Material copy = loader.map().materials[base];
        copy.slots = def.slots;
        copy.slot_time = def.render->texture_frame_time;
        loader.map().materials.push_back(std::move(copy));
        def.material = int32_t(loader.map().materials.size() - 1);
        return uint32_t(def.material);
    }
    return loader.material_index(def.texture.key, def.texture.handle, def.surface, true, -1);
}

// Writes one vertex per index, so a quad of 4 vertices and 6 indices is stored as 6 vertices. This
// lets frames differ in both vertices and indices. The target's bounds grow to cover the frames
// added so far.
void append_object_frame(const Transform& transform, AnimatedObject& target, const std::vector<MeshVertex>& vertices,
                         const std::vector<uint16_t>& indices) {
    std::vector<MapVertex> frame;
    frame.reserve(indices.size());
    for (uint16_t i : indices) {
        if (i >= vertices.size()) continue;  // the mesh reader keeps only indices within range
        MapVertex v = prop_vertex(transform, vertices[i]);
        widen(target.bounds_min, target.bounds_max, v.position);
        frame.push_back(v);
    }
    target.frames.push_back(std::move(frame));
}

// Frame 0 is the mesh itself, followed by mesh.frames in order. def.render must be set, which
// place_object checks before calling.
void MapLoader::add_animated_object(ObjectDef& def, const Transform& transform) {
    const MeshBlock& mesh = *def.render;
    AnimatedObject object;
    object.material = object_material_index(*this, def);
    object.frame_time = mesh.frame_time;
    append_object_frame(transform, object, mesh.vertices, mesh.indices);
    for (const MeshFrame& f : mesh.frames) append_object_frame(transform, object, f.vertices, f.indices);
    Material& material = map_.materials[object.material];
    // Flags are only switched on here, because the material may be shared: once one prop has asked
    // for no_depth_write or unlit, a later prop without it does not take it away.
    material.no_depth_write = material.no_depth_write || def.no_depth_write;
    material.unlit = material.unlit || def.unlit;
    const eng::Vec3 &lo = object.bounds_min, &hi = object.bounds_max;
    if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
        widen(map_.bounds_min, map_.bounds_max, lo);
        widen(map_.bounds_min, map_.bounds_max, hi);
    }
    map_.animated.push_back(std::move(object));
}

// Looks for the tips of light cones: corners where long edges meet and lean to one side. Triangle
// corners are gathered into hubs, qualifying hubs become cones, and if there are none a single
// downward shape is made from the prop's bounds. One glow point is added either way.
void MapLoader::light_shapes(const ObjectDef& def, const Transform& transform) {
    const MeshBlock& mesh = *def.render;
    std::vector<eng::Vec3> points;
    points.reserve(mesh.vertices.size());
    eng::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const MeshVertex& v : mesh.vertices) {
        points.push_back(transform_point(transform, v.position) * 0.5f);
        widen(lo, hi, points.back());
    }
    eng::Vec3 centre = (lo + hi) * 0.5f;
    map_.glow_points.push_back(centre);

    std::vector<Hub> hubs;
    HubGrid grid;
    const size_t n = points.size();
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint16_t* tri = &mesh.indices[t];
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
        for (int k = 0; k < 3; ++k) {
            const eng::Vec3& corner = points[tri[k]];
            ++light_work_.corners;
            int64_t found = grid.find(hubs, corner, light_work_.hub_comparisons);
            uint32_t h;
            if (found < 0) {
                h = uint32_t(hubs.size());
                hubs.push_back({corner, 0, {}, 0});
                grid.add(h, corner);
            } else {
                h = uint32_t(found);
            }
            // Taken after the push_back above, which may move the hubs in memory.
            Hub& hub = hubs[h];
            // Edges are measured from the hub's position, not from this corner, so corners that
            // are slightly apart still add up around one tip.
            eng::Vec3 e1 = points[tri[(k + 1) % 3]] - hub.position;
            eng::Vec3 e2 = points[tri[(k + 2) % 3]] - hub.position;
            hub.count += 1;
            hub.edge_sum += e1 + e2;
            hub.longest = std::max(hub.longest, std::max(length(e1), length(e2)));
        }
    }

    size_t apexes = 0;
    for (const Hub& hub : hubs) {
        // The negated comparisons here and below also turn away NaN.
        if (hub.count < 3 || !(hub.longest >= 100)) continue;
        float sum = length(hub.edge_sum);
        // The mean edge vector must reach 0.3 of the longest edge. With count 4, longest 200 and a
        // sum of length 800, the mean is 800 / 8 = 100 against 60, so it passes. Around the middle
        // of a flat disc the edges cancel out and the hub is dropped.
        if (!(sum / (2.0f * float(hub.count)) >= 0.3f * hub.longest)) continue;
        // Each cone looks at every vertex: a prop gets a bounded number of them.
        if (apexes == max_cone_apexes) break;
        ++apexes;
        LightShape shape;
        shape.position = hub.position;
        shape.direction = sum > 1e-8f ? hub.edge_sum * (1.0f / sum) : eng::Vec3{};
        shape.length = hub.longest;
        float widest = 0;
        light_work_.cone_vertex_steps += points.size();
        for (const eng::Vec3& q : points) {
            eng::Vec3 w = q - hub.position;
            float along = dot(w, shape.direction);
            // Vertices behind the tip or beyond the cone's length do not count towards its width.
            // For a tip at the origin pointing down with length 200, vertex (50, -150, 0) is 150
            // along and 50 off the axis, giving a width of at least 100.
            if (!(along > 0 && along <= shape.length)) continue;
            widest = std::max(widest, length(w - shape.direction * along));
        }
        shape.width = 2 * widest;
        shape.kind = 1;
        shape.colour = mesh.colour;
        map_.light_shapes.push_back(shape);
    }
    if (apexes == 0) {
        LightShape shape;
        shape.position = centre;
        shape.direction = {0, -1, 0};
        eng::Vec3 e = hi - lo;
        shape.length = std::max(e.x, std::max(e.y, e.z));
        shape.width = std::min(e.x, std::min(e.y, e.z));
        shape.kind = 0;
        shape.colour = mesh.colour;
        map_.light_shapes.push_back(shape);
    }
}

// Replaces the mesh by one card whose size, anchor and texture range come from the mesh's bounds
// before the transform. Mode 2 anchors the card at its lower edge and sets fix_y.
void MapLoader::place_billboard(ObjectDef& def, const Transform& transform) {
    const MeshBlock& mesh = *def.render;
    if (def.slots.size() > 1) ++map_.animated_objects;
    eng::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const MeshVertex& v : mesh.vertices) widen(lo, hi, v.position);
    eng::Vec3 centre = (lo + hi) * 0.5f;
    float ex = hi.x - lo.x, ey = hi.y - lo.y;
    eng::Vec3 anchor = centre;
    if (def.billboard == 2) anchor.y = lo.y;
    uint32_t m = object_material_index(*this, def);
    Material& material = map_.materials[m];
    material.no_depth_write = material.no_depth_write || def.no_depth_write;
    material.unlit = material.unlit || def.unlit;
    if (def.no_depth_write || def.unlit) material.colour = mesh.colour;

    Billboard b;
    b.position = transform_point(transform, anchor) * 0.5f;
    // Transforming the extent as a direction takes in the prop's scale but not its position: 40
    // wide at scale 3 gives 120, halved to 60.
    b.width = length(transform_direction(transform, {ex, 0, 0})) * 0.5f;
    b.height = length(transform_direction(transform, {0, ey, 0})) * 0.5f;
    b.fix_y = def.billboard == 2;
    b.material = m;
    for (const MeshVertex& v : mesh.vertices) {
        // The last vertex on each side of the centre decides that side's texture coordinate, which
        // suits a quad whose corners agree along each edge.
        if (v.position.x >= centre.x) b.u_high_x = v.uv[0];
        else b.u_low_x = v.uv[0];
        if (v.position.y <= centre.y) b.v_low_y = v.uv[1];
        else b.v_high_y = v.uv[1];
    }
    // Drops cards too thin to see and those with NaN sizes. The material and the animated count
    // have already been updated by then.
    if (!(b.width > 0.5f && b.height > 0.5f)) return;
    map_.billboards.push_back(b);
    if (def.no_depth_write) {
        // b.position is the lower edge in mode 2, so the point is raised to the middle of the
        // card: by 30 for a height of 60.
        eng::Vec3 point = b.position + eng::Vec3{0, def.billboard == 2 ? b.height * 0.5f : 0.0f, 0};
        map_.glow_points.push_back(point);
        LightShape shape;
        shape.position = point;
        shape.direction = {0, -1, 0};
        shape.length = std::max(b.width, b.height);
        shape.width = std::min(b.width, b.height);
        shape.kind = 0;
        shape.colour = mesh.colour;
        map_.light_shapes.push_back(shape);
    }
}

void MapLoader::place_collision(ObjectDef& def, const Transform& transform) {
    // The prop's own collision mesh comes first, with the drawn mesh standing in when there is
    // none.
    const MeshBlock* mesh = def.collision ? &*def.collision : (def.render ? &*def.render : nullptr);
    if (!mesh) return;
    ++map_.collision_objects;
    // Checked before anything is appended, so a prop goes in whole or not at all. It has been
    // counted in collision_objects even when left out.
    if (map_.collision_vertices.size() + mesh->vertices.size() > max_map_vertices ||
        map_.collision_indices.size() + mesh->indices.size() > max_map_indices)
        return;
    // Props of one name share an index, which must fit 16 bits. Once 65535 names are held, a new
    // name keeps index 0.
    uint16_t name_index = 0;
    auto it = object_indices_.find(def.name);
    if (it != object_indices_.end()) {
        name_index = it->second;
    } else if (map_.object_names.size() < 65535) {
        name_index = uint16_t(map_.object_names.size());
        map_.object_names.push_back(def.name);
        object_indices_.emplace(def.name, name_index);
    }
    uint32_t base = uint32_t(map_.collision_vertices.size());
    for (const MeshVertex& v : mesh->vertices)
        map_.collision_vertices.push_back(transform_point(transform, v.position) * 0.5f);
    uint8_t surface = uint8_t(def.surface);
    // Drops one or two leftover indices, 8 becoming 6, so the per-triangle lists below stay in
    // step with the index list.
    size_t whole = mesh->indices.size() / 3 * 3;
    if (def.surface == SurfaceClass::ladder) {
        for (size_t t = 0; t < whole; t += 3) {
            const eng::Vec3& a = map_.collision_vertices[base + mesh->indices[t]];
            const eng::Vec3& b = map_.collision_vertices[base + mesh->indices[t + 1]];
            const eng::Vec3& c = map_.collision_vertices[base + mesh->indices[t + 2]];
            eng::Vec3 n = cross(b - a, c - a);
            float len = length(n);
            float y = len > 1e-8f ? std::fabs(n.y / len) : 0.0f;
            // One sloping triangle, its normal roughly 18 to 60 degrees from vertical, turns the
            // whole ladder prop into metal. Upright faces give y near 0 and level ones y near 1,
            // so neither does this.
            if (y >= 0.5f && y < 0.95f) {
                surface = uint8_t(SurfaceClass::metal);
                break;
            }
        }
    }
    for (size_t t = 0; t < whole; ++t) map_.collision_indices.push_back(base + mesh->indices[t]);
    map_.triangle_surfaces.insert(map_.triangle_surfaces.end(), whole / 3, surface);
    map_.triangle_objects.insert(map_.triangle_objects.end(), whole / 3, name_index);
}

// Sorts a placement into billboard, animated or static drawing, then adds collision separately.
// Static geometry goes into map_.vertices, with its indices collected per material in batches.
void MapLoader::place_object(ObjectDef& def, const Transform& transform, BatchMap& batches) {
    ++map_.placed_objects;
    if (def.emitter) return;
    if (wants(map_part_drawn)) {
        if (!def.render) {
            ++map_.meshless_objects;
            MissingMesh& missing = map_.missing_meshes[def.name];
            ++missing.count;
            missing.status = def.status;
        } else if (map_.vertices.size() + def.render->vertices.size() > max_map_vertices ||
                   map_.indices.size() + prop_indices_ + def.render->indices.size() > max_map_indices) {
            // Past the map's vertex budget: the prop is not drawn.
        } else if (def.billboard != 0) {
            place_billboard(def, transform);
        } else if (!def.render->frames.empty()) {
            ++map_.animated_objects;
            // Animated props store a vertex per index for each frame, so this is what they cost:
            // 36 indices and three further frames of 36 make 144. They are charged to
            // animated_vertices_, apart from static vertices.
            size_t expanded = def.render->indices.size();
            for (const MeshFrame& f : def.render->frames) expanded += f.indices.size();
            if (animated_vertices_ + expanded <= max_map_vertices) {
                animated_vertices_ += expanded;
                add_animated_object(def, transform);
            }
        } else {
            const MeshBlock& mesh = *def.render;
            uint32_t m = object_material_index(*this, def);
            if (def.slots.size() > 1) ++map_.animated_objects;
            if (def.no_depth_write) light_shapes(def, transform);
            if (def.no_depth_write || def.unlit) {
                Material& material = map_.materials[m];
                material.no_depth_write = material.no_depth_write || def.no_depth_write;
                material.unlit = material.unlit || def.unlit;
                material.colour = mesh.colour;
            }
            uint32_t base = uint32_t(map_.vertices.size());
            for (const MeshVertex& v : mesh.vertices) map_.vertices.push_back(prop_vertex(transform, v));
            std::vector<uint32_t>& list = batches[m];
            for (uint16_t i : mesh.indices) list.push_back(base + i);
            // These indices sit in batches, not yet in map_.indices, so the budget test above
            // needs this separate count.
            prop_indices_ += mesh.indices.size();
        }
    }
    // Independent of the drawn part: a prop with no drawn mesh, or one past the drawing budget,
    // can still be solid.
    if (wants(map_part_collision) && def.collidable) place_collision(def, transform);
}

}  // namespace kv1::data
