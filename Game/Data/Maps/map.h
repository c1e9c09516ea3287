#pragma once
// One map as the rest of the game sees it: drawn geometry with materials and textures, collision
// triangles with surface classes, props, lighting, sky and the world script's positions. Units
// are centimetres and degrees, Y up: everything read from the map files is halved on the way in.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

class ClientFolder;

// What a load reads (bits of an int).
enum MapPart : int {
    map_part_drawn = 1,      // main file, texture list, materials, drawn geometry, sky, props
    map_part_collision = 2,  // collision file, props
    map_part_script = 4,     // the world script's spawn lists and positions
};

// Surface of a texture or prop, for footsteps, impacts and climbing.
enum class SurfaceClass : uint8_t {
    concrete = 0,
    metal = 1,
    wood = 2,
    dirt = 3,
    grass = 4,
    sand = 5,
    water = 6,
    glass = 7,
    tile = 8,
    snow = 9,
    ladder = 10,
};

struct TextureSlot {
    std::string key;                   // entry key when found, else the lower-cased name
    std::optional<EntryHandle> handle;
};

// The drawn vertex; the same 40 bytes as in the main file.
struct MapVertex {
    eng::Vec3 position;
    eng::Vec3 normal;
    float uv[2] = {0, 0};
    float uv2[2] = {0, 0};
};
static_assert(sizeof(MapVertex) == 40);

constexpr uint32_t no_texture = 0xFFFFFFFFu;

struct MapBatch {
    uint32_t material = 0;
    uint32_t texture = no_texture;  // index into Map::textures
    uint32_t first = 0;             // into Map::indices
    uint32_t count = 0;
    eng::Vec3 min{1e30f, 1e30f, 1e30f};
    eng::Vec3 max{-1e30f, -1e30f, -1e30f};
};

struct Material {
    std::string name;  // the texture name it was requested with
    std::optional<EntryHandle> handle;
    SurfaceClass surface = SurfaceClass::concrete;
    uint8_t impact = 8;  // impact material 0..12 (material_name)
    bool for_props = false;
    bool no_depth_write = false;
    bool unlit = false;
    uint32_t colour = 0xFFFFFFFFu;
    std::vector<TextureSlot> slots;  // cycled through; empty for ordinary materials
    float slot_time = 0;
};

struct Billboard {
    eng::Vec3 position;
    float width = 0;
    float height = 0;
    bool fix_y = false;  // turns about the vertical axis only
    uint32_t material = 0;
    float u_low_x = 0, v_high_y = 0, u_high_x = 1, v_low_y = 1;
};

struct LightShape {
    eng::Vec3 position;
    eng::Vec3 direction;
    float length = 0;
    float width = 0;
    uint8_t kind = 0;  // 0 a glow blob, 1 a cone from the position
    uint32_t colour = 0;
};

struct AnimatedObject {
    uint32_t material = 0;
    float frame_time = 0;
    std::vector<std::vector<MapVertex>> frames;  // plain triangle lists
    eng::Vec3 bounds_min{1e30f, 1e30f, 1e30f};
    eng::Vec3 bounds_max{-1e30f, -1e30f, -1e30f};
};

struct MapSpawn {
    uint8_t kind = 0;
    float x = 0, y = 0, z = 0;
    float yaw = 0;
    std::string sector;
};

struct MissionObject {
    std::string type;
    std::string file_name;
    eng::Vec3 position;
    eng::Vec3 angles;  // as read
    std::string sector;
};

struct EvacuationZone {
    bool blue = false;
    eng::Vec3 position;
    float radius = 0;
};

struct WaterMark {
    std::string location;  // lower-cased
    eng::Vec3 position;
    float radius = 0;
};

struct TargetArea {
    eng::Vec3 corner_a;
    eng::Vec3 corner_b;
    float yaw = 0;
};

struct MapSound {
    std::string file_name;
    eng::Vec3 position;
    float volume = 0;
    float min_distance = 0;
    float max_distance = 0;
    bool loop = false;
};

struct Sector {
    std::string name;
    std::string text;
};

struct MissingMesh {
    uint64_t count = 0;
    std::string status;
};

struct Map {
    Map();
    Map(Map&&) = default;
    Map& operator=(Map&&) = default;
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    std::string path;
    std::string id;
    std::string name;
    std::string objective_type;
    std::vector<MapVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<MapBatch> batches;
    std::vector<Material> materials;
    std::vector<Billboard> billboards;
    std::vector<AnimatedObject> animated;
    std::vector<std::string> textures;
    std::vector<std::optional<EntryHandle>> texture_handles;
    std::array<std::string, 6> sky;
    std::string load_image;
    eng::Vec3 sun_direction{-0.35f, -0.85f, 0.4f};
    eng::Vec3 sun_colour{0.75f, 0.72f, 0.66f};
    eng::Vec3 ambient_colour{0.55f, 0.55f, 0.58f};
    std::vector<eng::Vec3> collision_vertices;
    std::vector<uint32_t> collision_indices;
    std::vector<uint8_t> triangle_surfaces;
    std::vector<uint16_t> triangle_objects;
    std::vector<std::string> object_names;
    std::vector<MapSpawn> spawns;
    std::vector<MissionObject> mission_objects;
    std::vector<EvacuationZone> evacuation_zones;
    std::vector<WaterMark> water_mark_positions;
    std::vector<TargetArea> target_areas;
    std::vector<eng::Vec3> npc_spawns;
    std::vector<eng::Vec3> ammo_boxes;
    std::vector<MapSpawn> zombie_spawns;
    std::vector<MapSpawn> human_spawns;
    std::vector<MapSound> sounds;
    std::vector<Sector> sectors;
    eng::Vec3 bounds_min{1e30f, 1e30f, 1e30f};
    eng::Vec3 bounds_max{-1e30f, -1e30f, -1e30f};
    std::vector<eng::Vec3> glow_points;
    std::vector<LightShape> light_shapes;
    uint64_t mesh_count = 0;
    uint64_t triangle_count = 0;
    uint64_t missing_textures = 0;
    uint64_t loose_textures = 0;
    uint64_t unresolved_mesh_textures = 0;
    uint64_t placed_objects = 0;
    uint64_t meshless_objects = 0;
    uint64_t collision_objects = 0;
    uint64_t animated_objects = 0;
    std::map<std::string, MissingMesh> missing_meshes;

    // Clears the tree and builds it over the drawn geometry; a triangle's kind is the impact
    // material of its batch's material (8 for a material number outside the list).
    void build_surface_bvh(eng::Bvh& tree) const;
    // Twice the mean brightness of the mesh textures (every fourth pixel of every fourth row,
    // samples below 0.02 left out); -1 when nothing counted.
    float mean_texture_level(const ClientFolder& folder) const;
};

// Widens a box by a point.
inline void widen(eng::Vec3& lo, eng::Vec3& hi, const eng::Vec3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// Script angle (degrees) to the game's yaw: the angle plus 90 degrees, within -180..180.
float script_yaw(float angle);

}  // namespace kv1::data
