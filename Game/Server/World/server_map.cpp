// A server map from a loaded map record: the collision tree and the script's points.
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

ServerMap::SpawnPoint spawn_point(const kv1::data::MapSpawn& s) {
    ServerMap::SpawnPoint p;
    p.kind = s.kind;
    p.position = {s.x, s.y, s.z};
    p.yaw = s.yaw;
    p.name = s.sector;
    return p;
}

}  // namespace

std::shared_ptr<ServerMap> make_server_map(const kv1::data::Map& map) {
    auto out = std::make_shared<ServerMap>();
    out->name = map.id;
    out->traits = lkv::MapTraits::of(map);
    out->collision.build(map.collision_vertices, map.collision_indices, map.triangle_surfaces);
    std::vector<uint32_t> opaque;
    std::vector<uint8_t> opaque_kinds;
    // Indices come in threes, so t / 3 is the triangle's number. The t + 2 test leaves out an
    // incomplete tail: with 8 indices only t = 0 and t = 3 run.
    for (size_t t = 0; t + 2 < map.collision_indices.size(); t += 3) {
        // A triangle without a surface entry counts as kind 0 and therefore blocks sight.
        const uint8_t kind = t / 3 < map.triangle_surfaces.size() ? map.triangle_surfaces[t / 3] : 0;
        if (kind == 7) continue;
        opaque.insert(opaque.end(), map.collision_indices.begin() + long(t), map.collision_indices.begin() + long(t) + 3);
        // One kind goes in for each three indices kept, so the two lists stay in step although
        // skipped triangles shift the numbering.
        opaque_kinds.push_back(kind);
    }
    // The vertices go in whole because the kept indices still count into the full array.
    out->sight.build(map.collision_vertices, opaque, opaque_kinds);
    for (const auto& s : map.spawns) out->spawns.push_back(spawn_point(s));
    for (const auto& s : map.zombie_spawns) out->zombie_spawns.push_back(spawn_point(s));
    for (const auto& s : map.human_spawns) out->human_spawns.push_back(spawn_point(s));
    out->mission_objects = map.mission_objects;
    out->evacuation_zones = map.evacuation_zones;
    out->water_marks = map.water_mark_positions;
    out->npc_spawns = map.npc_spawns;
    out->ammobox_spawns = map.ammo_boxes;
    // Taken from the collision tree once it is built, so the box also covers kind 7 triangles.
    out->bounds_min = out->collision.bounds_min();
    out->bounds_max = out->collision.bounds_max();
    return out;
}

}  // namespace lkvs
