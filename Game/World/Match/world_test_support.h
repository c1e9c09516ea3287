#pragma once
// A match world on a headless App over the standard synthetic client folder: a clock the test
// sets, every send captured, the App's mixer (no output device) under the sound player.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_drivers.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/weapons.h"
#include "Game/Rules/forces.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_test_access.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::testing {

using Bytes = std::vector<uint8_t>;

// The standard folder, written once per test program.
inline const std::filesystem::path& standard_folder() {
    static kv1::data::fixtures::TempFolder dir("world");
    static const bool written = [] {
        std::string error;
        const bool ok = kv1::data::fixtures::standard_client_folder().write(dir.path(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)written;
    return dir.path();
}

// The first built-in throwable of the kind.
inline const WeaponDef* grenade_of_kind(uint8_t kind) {
    for (const WeaponDef& w : weapons())
        if (w.grenade == kind) return &w;
    return nullptr;
}

inline proto::MatchLoad::Player player(uint32_t id, const std::string& name, uint8_t team, uint8_t force = 0,
                                       std::vector<uint16_t> parts = {}) {
    proto::MatchLoad::Player p;
    p.id = id;
    p.name = name;
    p.team = team;
    p.force = force;
    p.loadout = default_loadout();
    p.parts = std::move(parts);
    return p;
}

inline proto::MatchLoad arena_load(uint8_t mode = 1, uint32_t own = 1) {
    proto::MatchLoad load;
    load.settings.map = "arena";
    load.settings.mode = mode;
    load.seed = 77;
    load.own_id = own;
    load.players = {player(1, "Ash", 0), player(2, "Birch", 1), player(3, "Cedar", 0)};
    return load;
}

// The arena with 24 soldiers in twelve looks, two soldiers each.
inline proto::MatchLoad crowd_load() {
    proto::MatchLoad load = arena_load();
    load.players.clear();
    const size_t force_count = forces().size();
    for (uint32_t id = 1; id <= 24; ++id) {
        const uint8_t force = forces()[((id - 1) / 2) % force_count].number;
        load.players.push_back(player(id, "S" + std::to_string(id), uint8_t(id % 2), force));
    }
    return load;
}

// Where soldier `id` of that crowd stands: six rows of four across the arena's south half, before
// the camera.
inline eng::Vec3 crowd_stand(uint32_t id) { return {float(id % 6) * 300 - 750, 0, float(id / 6) * 250 - 1300}; }

// The crowd's soldiers 2..24 alive at their stands, each `walked` units east of it and turned by
// `turn` degrees more than the soldier before, holding `weapon`.
inline proto::Snapshot crowd_walking(float walked, uint32_t turn, int16_t weapon) {
    proto::Snapshot snap;
    for (uint32_t id = 2; id <= 24; ++id) {
        proto::SnapshotItem item;
        item.id = id;
        item.position = crowd_stand(id) + eng::Vec3{walked, 0, 0};
        item.velocity = {60, 0, 0};
        item.yaw = float((id * 40 + turn) % 360);
        item.flags = proto::SnapshotItem::kAlive;
        item.health = 100;
        item.weapon = weapon;
        snap.items.push_back(item);
    }
    return snap;
}

class WorldRig {
public:
    App app{eng::DeviceKind::gles};
    std::vector<std::pair<Bytes, bool>> sent;
    double now = 100;

    WorldRig() {
        app.windowless = true;
        app.client_folder.set_folder(standard_folder());
        app.sounds.link(&app.mixer, &app.client_folder);
    }
    ~WorldRig() {
        world.reset();
        app.device = nullptr;  // the rig's own device goes with the rig
    }

    // A world on this rig, not set up.
    GameWorld& make() {
        world = std::make_unique<GameWorld>(app);
        world->clock_source = [this] { return now; };
        world->sender = [this](Bytes m, bool reliable) { sent.emplace_back(std::move(m), reliable); };
        return *world;
    }
    // Set up from the load and waited for until the worker has finished (hang guard only).
    GameWorld& loaded(const proto::MatchLoad& load, uint8_t playback = 0) {
        GameWorld& w = make();
        w.set_up_match(load, playback);
        wait_loaded(w);
        return w;
    }
    static void wait_loaded(GameWorld& w) {
        for (int i = 0; i < 60000 && !w.load_done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(w.load_done.load());
        if (w.load_thread.joinable()) w.load_thread.join();
    }
    // The headless OpenGL ES device, or false when this machine has none.
    bool start_device() {
        auto device = std::make_unique<eng::DeviceGLES>();
        eng::DeviceOptions options;
        options.vsync = 0;
        if (!device->init(nullptr, 64, 64, options)) return false;
        eng::test::keep_drivers_loaded();
        gles = std::move(device);
        app.device = gles.get();
        return true;
    }
    size_t count_sent(proto::Msg code) const {
        size_t n = 0;
        for (const auto& [m, r] : sent) n += !m.empty() && m[0] == uint8_t(code);
        return n;
    }

    std::unique_ptr<eng::DeviceGLES> gles;
    std::unique_ptr<GameWorld> world;
};

}  // namespace lkv::testing
