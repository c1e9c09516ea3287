// The match world's costs: loading the arena with 24 soldiers of 12 looks (as many as there are
// forces) against the same reads and builds called directly one after another (map, collision,
// floorplan, bodies, their clips, first-person, carried and cartridge models, the sounds), and one frame's update with 24 remote soldiers at 20 snapshots a
// second, 10 tracers and 4 grenades in flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>

#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Models/carried.h"
#include "Game/Data/Models/cartridge.h"
#include "Game/Data/Models/motions.h"
#include "Game/Data/Models/view_model.h"
#include "Game/Data/Models/weapon_models.h"
#include "Game/Rules/forces.h"
#include "Game/World/Match/floorplan.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

// Times set_up_match and the worker it starts, with no frame update run afterwards.
void BM_WorldLoad(benchmark::State& state) {
    testing::WorldRig rig;
    const proto::MatchLoad load = testing::crowd_load();
    for (auto _ : state) {
        GameWorld& w = rig.make();
        w.set_up_match(load, 0);
        // Waits for the whole load; without it the loop would time little more than starting the
        // thread.
        w.load_thread.join();
        benchmark::DoNotOptimize(w.body_models.size());
    }
}
// Read the wall time here: the library's CPU time covers the main thread by default, and the load
// runs on another.
BENCHMARK(BM_WorldLoad)->Unit(benchmark::kMillisecond);

// Does the work in sequence on the benchmark's own thread, giving a baseline to set against
// BM_WorldLoad.
void BM_DirectReads(benchmark::State& state) {
    testing::WorldRig rig;
    const proto::MatchLoad load = testing::crowd_load();
    for (auto _ : state) {
        std::string error;
        auto map = kv1::data::load_map(rig.app.client_folder, "arena", 7, &error);
        eng::Bvh tree;
        tree.build(map->collision_vertices, map->collision_indices, map->triangle_surfaces);
        // A set, so each force is built once however many players share it.
        std::set<uint8_t> looks;
        for (const auto& p : load.players) looks.insert(p.force);
        MatchSounds sounds(&rig.app.sounds);
        // This world is never loaded; it is only there for build_body to work on.
        GameWorld& world = rig.make();
        for (uint8_t f : looks) {
            auto body = WorldTestAccess::build_body(world, f, {});
            if (!body) continue;
            // Clips are read against one body's bones, so the whole list is read again for each
            // body.
            for (const std::string& clip : match_clip_list())
                benchmark::DoNotOptimize(kv::load_motion(rig.app.client_folder, body->bones, clip));
        }
        // What the load does besides: the floorplan, the first-person weapons of every player's
        // first two slots and the local kit, the carried weapons and the cartridges.
        benchmark::DoNotOptimize(make_floorplan(map->collision_vertices, map->collision_indices).texel);
        // Starts from the default kit and appends only numbers not yet present, so a weapon
        // carried by several players is built once.
        std::vector<uint16_t> weapons(default_loadout().weapons.begin(), default_loadout().weapons.end());
        for (const auto& p : load.players) {
            for (int i = 0; i < 2; ++i) {
                if (std::find(weapons.begin(), weapons.end(), p.loadout.weapons[size_t(i)]) == weapons.end())
                    weapons.push_back(p.loadout.weapons[size_t(i)]);
            }
        }
        const std::vector<kv::WeaponModelEntry> entries = kv::list_weapon_models(rig.app.client_folder);
        for (uint16_t number : weapons) {
            const WeaponDef* def = weapon_by_number(number);
            if (!def) continue;
            for (const kv::WeaponModelEntry& e : entries) {
                if (e.name != def->model) continue;
                // Stops at the first entry that builds; if one fails, a later entry of the same
                // name is still tried.
                if (kv::build_view_model(rig.app.client_folder, e, 0.0f, nullptr)) break;
            }
        }
        std::set<std::string> carried;
        for (const auto& p : load.players) {
            for (uint16_t number : p.loadout.weapons) {
                const WeaponDef* def = weapon_by_number(number);
                // The null test must come first, as the later ones read def. The insert fails for
                // a name already seen, which skips repeated models; unlike the first-person pass,
                // this one goes through every slot.
                if (!def || def->carried.empty() || !carried.insert(def->carried).second) continue;
                benchmark::DoNotOptimize(kv::build_carried_model(rig.app.client_folder, def->carried, nullptr));
            }
        }
        for (const char* name : {"cartridge", "cartridge_sg"})
            benchmark::DoNotOptimize(kv::load_cartridge(rig.app.client_folder, name, nullptr));
        const std::vector<uint16_t> kit(default_loadout().weapons.begin(), default_loadout().weapons.end());
        sounds.preload(*map, kit);
    }
}
BENCHMARK(BM_DirectReads)->Unit(benchmark::kMillisecond);

// The world is loaded once before the loop, so the timing covers frames only.
void BM_WorldUpdate(benchmark::State& state) {
    testing::WorldRig rig;
    GameWorld& w = rig.loaded(testing::crowd_load());
    w.ready = 1;
    w.local_id = 1;
    uint64_t frame = 0;
    for (auto _ : state) {
        // Simulated time moves by a fixed 1/60 second per pass, however long the pass really
        // takes.
        rig.now += 1.0 / 60;
        // One frame in three at 60 frames a second makes the 20 snapshots a second.
        if (frame % 3 == 0) {
            proto::Snapshot snap;
            snap.seconds_left = 100;
            // Starts at 2 because id 1 is the local player.
            for (uint32_t id = 2; id <= 24; ++id) {
                // Spaces the soldiers 50 apart and shifts them by 1 a frame, so every snapshot
                // brings new positions: id 2 is at 100 on frame 0 and at 103 on frame 3.
                const float x = float(id * 50) + float(frame);
                snap.items.push_back(proto::SnapshotItem{id, {x, 0, 0}, {300, 0, 0}, float(frame % 360), 0, 0x5, 100, 3});
            }
            // Building and encoding the snapshot happen inside the timed loop, so their cost is
            // part of the result.
            rig.app.session.match_queue.push_back(proto::encode(snap));
        }
        while (w.tracers.size() < 10) w.tracers.push_back(Tracer{{0, 100, 0}, {3000, 100, 0}, rig.now, 0, 2});
        while (w.grenades.size() < 4) w.grenades.push_back(Grenade{{0, 300, 0}, {200, 0, 0}, 2.0f, 15, 0, -10, 0});
        // The lists are topped up just before this call, so each update starts with at least 10
        // tracers and 4 grenades even if earlier frames removed some.
        w.update(1.0f / 60);
        ++frame;
    }
}
BENCHMARK(BM_WorldUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
