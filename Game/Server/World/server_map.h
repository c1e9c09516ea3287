#pragma once
// A map prepared for matches: its collision tree, spawn points and mission data, shared
// read-only by every match that plays it. The map cache builds one from each loaded map on a task
// of its own; tests and the simulator make one from a map record in code (the synthetic arena).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/modes.h"
#include "Game/Server/World/nav_grid.h"

namespace lkvs {

struct ServerMap {
    struct SpawnPoint {
        uint8_t kind = 0;  // 0 red, 1 blue, 2 personal
        eng::Vec3 position;
        float yaw = 0;  // degrees
        std::string name;
    };

    std::string name;
    lkv::MapTraits traits;
    eng::Bvh collision;
    eng::Bvh sight;  // the collision less the surfaces sight passes through (kind 7)
    std::vector<SpawnPoint> spawns;
    std::vector<SpawnPoint> zombie_spawns;  // Horror Mode 2
    std::vector<SpawnPoint> human_spawns;
    std::vector<kv1::data::MissionObject> mission_objects;
    std::vector<kv1::data::EvacuationZone> evacuation_zones;
    std::vector<kv1::data::WaterMark> water_marks;
    std::vector<eng::Vec3> npc_spawns;
    std::vector<eng::Vec3> ammobox_spawns;
    // The collision's box; positions far outside it are impossible.
    eng::Vec3 bounds_min, bounds_max;
    // The bots' walkable grid; empty until the cache's build task (or a test map's maker) builds it.
    NavGrid nav;
};

// The server map of a loaded map (collision and script parts) under the map's id.
std::shared_ptr<ServerMap> make_server_map(const kv1::data::Map& map);

}  // namespace lkvs
