#pragma once
// Loading one map of the area archives into a Map: the world script, world file, main file,
// texture list, collision file and props, in one fixed order on the caller's thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_transform.h"
#include "Game/Data/Maps/object_def.h"
#include "Game/Data/Maps/world_script.h"

namespace kv1::data {

// Per material, the drawn-vertex indices of the props drawn with it.
using BatchMap = std::map<uint32_t, std::vector<uint32_t>>;

// Work done by the light-shape pass over one load: what keeps it near linear in the vertices.
struct LightShapeWork {
    uint64_t corners = 0;            // triangle corners gathered into hubs
    uint64_t hub_comparisons = 0;    // corner-to-hub distance tests
    uint64_t cone_vertex_steps = 0;  // vertices measured for cone widths
};

// The context of one load.
class MapLoader {
public:
    MapLoader(const ClientFolder& folder, Map& map, int parts);

    const ClientFolder& folder() const { return folder_; }
    const AssetLibrary* library() const { return library_; }
    Map& map() { return map_; }
    int parts() const { return parts_; }
    bool wants(int part) const { return (parts_ & part) != 0; }

    // The prop's definition, read on the first request for its lower-cased name.
    ObjectDef& object_def(std::string_view name);
    // Adds one placed prop: drawn geometry into `batches`, billboards, light shapes, collision.
    void place_object(ObjectDef& def, const Transform& transform, BatchMap& batches);
    // The material of (name, for_props), made on first use. A negative impact is derived from
    // the texture list's numbers, else from the surface class.
    uint32_t material_index(std::string_view name, std::optional<EntryHandle> handle, SurfaceClass surface,
                            bool for_props, int impact);
    void add_animated_object(ObjectDef& def, const Transform& transform);
    // One MapSpawn per script spawn, positions halved and angles turned into yaws.
    void add_spawns(const std::vector<ScriptSpawn>& spawns, uint8_t kind);
    // Texture-list impact numbers by lower-cased file stem.
    std::unordered_map<std::string, uint8_t>& impact_table() { return impacts_; }
    // Turns the batch map into draw batches (texture -1), one per material in ascending order.
    void flush_batches(BatchMap& batches, uint32_t texture);
    const LightShapeWork& light_shape_work() const { return light_work_; }

    // Caps what one prop may cost the light-shape pass.
    static constexpr size_t max_cone_apexes = 256;
    // Props past this many drawn, animated or collision vertices are left out, so that a small
    // file placing a big prop many times cannot exhaust memory.
    static constexpr size_t max_map_vertices = size_t(1) << 24;
    static constexpr size_t max_map_indices = size_t(1) << 26;

private:
    const ClientFolder& folder_;
    std::shared_ptr<const AssetLibrary> library_owner_;
    const AssetLibrary* library_ = nullptr;
    Map& map_;
    int parts_ = 0;
    std::map<std::pair<std::string, bool>, uint32_t> materials_;
    std::unordered_map<std::string, std::unique_ptr<ObjectDef>> objects_;
    std::unordered_map<std::string, uint8_t> impacts_;
    std::unordered_map<std::string, uint16_t> object_indices_;  // positions in object_names
    size_t animated_vertices_ = 0;
    size_t prop_indices_ = 0;  // drawn prop indices, batched or not
    LightShapeWork light_work_;

    void read_object_def(ObjectDef& def);
    void light_shapes(const ObjectDef& def, const Transform& transform);
    void place_billboard(ObjectDef& def, const Transform& transform);
    void place_collision(ObjectDef& def, const Transform& transform);
};

// One texture of a prop: folder + name exactly, then loosely; the name by file name under
// "object/", then loosely. Not found: the lower-cased name without a handle.
TextureSlot resolve_mapping_source(std::string_view folder, const MapLoader& loader, std::string_view name);
// The material a prop draws with: a private copy for props cycling through textures.
uint32_t object_material_index(MapLoader& loader, ObjectDef& def);
// Expands one frame (every index's vertex, transformed) into the animated prop.
void append_object_frame(const Transform& transform, AnimatedObject& target, const std::vector<MeshVertex>& vertices,
                         const std::vector<uint16_t>& indices);

// A transformed prop vertex: position halved, normal turned and checked.
MapVertex prop_vertex(const Transform& transform, const MeshVertex& v);

// Fills the loader's map from the map entry `key`; false with "<key>: <reason>" in `error`.
bool read_map_world(MapLoader& loader, std::string_view key, std::string* error);
// The map named by an entry key ("....map") or a map id (a leading "kv_m_" is dropped); parts
// are MapPart bits. Empty with the reason in `error` when it cannot be loaded.
std::optional<Map> load_map(const ClientFolder& folder, std::string_view name, int parts, std::string* error);

}  // namespace kv1::data
