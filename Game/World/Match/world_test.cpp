// The world object, its set-up, the loader on the synthetic folder, becoming ready, the frame's
// update, the other soldiers' timing, and the spawn and slots.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Engine/Core/log.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Archives/sound_tables.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::Bytes;
using testing::player;
using testing::WorldRig;

// The first wearable part of a force, and one of another kind.
uint16_t part_of(uint8_t force, uint8_t kind = PartWearable, size_t skip = 0) {
    for (const PartDef& p : parts()) {
        if (p.kind == kind && (kind != PartWearable || p.force == force) && skip-- == 0) return p.number;
    }
    ADD_FAILURE() << "no part for force " << int(force);
    return 0;
}

using testing::grenade_of_kind;

// A force with two wearable parts of its own.
uint8_t dressed_force() {
    for (const PartDef& p : parts()) {
        if (p.kind != PartWearable) continue;
        int n = 0;
        for (const PartDef& q : parts()) n += q.kind == PartWearable && q.force == p.force;
        if (n >= 2) return p.force;
    }
    ADD_FAILURE() << "no force with two parts";
    return 0;
}

TEST(LookKeys, KeptSortedAndOfTheForce) {
    const uint8_t f = dressed_force();
    const uint16_t a = part_of(f), b = part_of(f, PartWearable, 1), item = part_of(f, PartItem);
    uint16_t other = 0;
    for (const PartDef& p : parts())
        if (p.kind == PartWearable && p.force != f) other = p.number;
    const uint16_t lo = std::min(a, b), hi = std::max(a, b);
    const std::string fs = std::to_string(f);
    struct Case {
        uint8_t force;
        std::vector<uint16_t> parts;
        std::string key;
    };
    const Case cases[] = {
        {0, {}, "0"},
        {f, {hi, lo}, fs + "," + std::to_string(lo) + "," + std::to_string(hi)},
        {f, {lo, hi}, fs + "," + std::to_string(lo) + "," + std::to_string(hi)},
        {f, {other, item, 0xFFFF}, fs},
        {f, {lo, lo}, fs + "," + std::to_string(lo) + "," + std::to_string(lo)},
    };
    for (const Case& c : cases) EXPECT_EQ(GameWorld::make_look_key(c.force, c.parts), c.key);
}

TEST(WorldStart, EveryStartValue) {
    WorldRig rig;
    GameWorld& w = rig.make();
    const GameWorld::Soldier s;
    for (uint16_t v : s.weapons) EXPECT_EQ(v, 0xFFFF);
    EXPECT_EQ(s.held_weapon, 0xFFFF);
    EXPECT_EQ(s.was_grounded, 1);
    EXPECT_EQ(s.jump_time, -10);
    EXPECT_EQ(s.attack_time, -10);
    EXPECT_EQ(s.death_clip_time, -10);
    EXPECT_EQ(s.last_snapshot_time, 0);
    EXPECT_EQ(w.fp_clip, "draw");
    EXPECT_EQ(w.load_step_text(), "Loading");
    EXPECT_EQ(w.radio_group, -1);
    EXPECT_EQ(w.trigger_released, 1);
    EXPECT_EQ(w.round_result, -1);
    EXPECT_EQ(w.room.title, "Let's play!");
    EXPECT_EQ(w.room.map, "missile");
    EXPECT_FLOAT_EQ(w.camera.far, 60000);
    EXPECT_FLOAT_EQ(w.hour_level, -1);
    EXPECT_EQ(w.sounds->voice, "eng");
    EXPECT_FALSE(w.load_thread.joinable());  // destroyed before set-up: nothing to join
}

TEST(WorldSetUp, SeedRosterAndLocalLoadout) {
    WorldRig rig;
    {
        // Seed 0 seeds the generator with 0x5F17, seed 0x5F17 with 0; two worlds draw alike.
        for (uint32_t seed : {0u, 0x5F17u}) {
            proto::MatchLoad load = arena_load();
            load.seed = seed;
            GameWorld& w = rig.loaded(load);
            std::mt19937 expected(seed ^ 0x5F17u);
            EXPECT_EQ(w.shot_random(), expected());
        }
        proto::MatchLoad load = arena_load();
        const uint32_t first = rig.loaded(load).shot_random();
        EXPECT_EQ(rig.loaded(load).shot_random(), first);
    }
    {
        // A repeated id keeps the later entry; the local entry gives the world its team and slots.
        proto::MatchLoad load = arena_load();
        uint16_t foreign = 0;
        for (const PartDef& p : parts())
            if (p.kind == PartWearable && p.force != 1) foreign = p.number;
        load.players.push_back(player(2, "Birch2", 0, 1, {foreign}));
        load.players.back().loadout.weapons[1] = 0xFFFF;
        GameWorld& w = rig.loaded(load);
        ASSERT_EQ(w.soldiers.size(), 3u);
        EXPECT_EQ(w.soldiers.at(2).name, "Birch2");
        EXPECT_EQ(w.soldiers.at(2).team, 0);
        EXPECT_EQ(w.soldiers.at(2).look_key, "1");  // parts of another force are left out
        EXPECT_EQ(w.soldiers.at(2).loadout[1], 0xFFFF);
        EXPECT_EQ(w.soldiers.at(2).alive, 0);
        EXPECT_EQ(w.team, 0);
        EXPECT_EQ(w.slot_weapons, default_loadout().weapons);
        EXPECT_EQ(w.loadout, default_loadout().weapons);
    }
    {
        // A recording's copy (your id 0): the local slots stay empty.
        proto::MatchLoad load = arena_load(1, 0);
        GameWorld& w = rig.loaded(load, 1);
        for (uint16_t v : w.slot_weapons) EXPECT_EQ(v, 0xFFFF);
        EXPECT_EQ(w.local_id, 0u);
    }
}

TEST(WorldLoad, TheArenaLoadsBodiesWeaponsAndClips) {
    WorldRig rig;
    proto::MatchLoad load = arena_load();
    load.players.push_back(player(4, "Dale", 1, 1));
    GameWorld& w = rig.loaded(load);
    EXPECT_FALSE(w.load_failed.load());
    EXPECT_FLOAT_EQ(w.load_fraction.load(), 1.0f);
    EXPECT_EQ(w.load_step_text(), "Putting the textures on the card");
    ASSERT_TRUE(w.map);
    ASSERT_TRUE(w.collision);
    EXPECT_FALSE(w.collision->empty());
    // Two looks (forces 0 and 1): two bodies, each with its clips.
    EXPECT_EQ(w.body_models.size(), 2u);
    EXPECT_TRUE(w.body_models.contains("0"));
    EXPECT_TRUE(w.body_models.contains("1"));
    EXPECT_TRUE(w.motions.contains("l_us|0"));
    EXPECT_TRUE(w.motions.contains("l_us|1"));
    // Every clip of the list, for each look: the grips' upper bodies and the melee weapons' own.
    for (const std::string& clip : match_clip_list()) {
        EXPECT_TRUE(w.motions.contains(clip + "|0")) << clip;
        EXPECT_TRUE(w.motions.contains(clip + "|1")) << clip;
    }
    EXPECT_FALSE(w.view_models.empty());
    EXPECT_TRUE(w.cartridge);
    EXPECT_TRUE(w.cartridge_sg);
    // Day room on a day map: no hour step; no cannon outside Pirate Mode.
    EXPECT_FLOAT_EQ(w.hour_level, -1);
    EXPECT_FALSE(w.cannon_model);
    EXPECT_TRUE(w.sounds->has_surfaces);
}

TEST(WorldLoad, RadioLinesOfTheFolderInBothLanguages) {
    WorldRig rig;
    GameWorld& w = rig.loaded(arena_load());
    ASSERT_TRUE(w.sounds);
    auto tables = rig.app.sounds.tables();
    ASSERT_TRUE(tables);
    w.sounds->voice = "ger";
    size_t lines = 0;
    for (int page = 0; page < 4; ++page) {
        for (int line = 0; line < radio_page_size(page); ++line) {
            const char* name = radio_sound(page, line);
            if (!*name) continue;
            const kv1::data::NamedSound* sound = tables->find_weapon(name);
            ASSERT_TRUE(sound) << name;
            for (const char* who : {"man", "woman"}) {
                const auto* files = kv1::data::SoundTables::find_sound(sound, who);
                ASSERT_TRUE(files && !files->empty()) << name << " " << who;
                const std::string german = w.sounds->voice_file(files->front());
                EXPECT_NE(german, files->front());
                EXPECT_TRUE(rig.app.sounds.load(files->front())) << files->front();
                EXPECT_TRUE(rig.app.sounds.load(german)) << german;
            }
            ++lines;
        }
    }
    EXPECT_GT(lines, 10u);
}

TEST(WorldLoad, AMissingMapSaysWhyAndHandsNothingOver) {
    WorldRig rig;
    proto::MatchLoad load = arena_load();
    load.settings.map = "nowhere";
    GameWorld& w = rig.loaded(load);
    EXPECT_TRUE(w.load_failed.load());
    EXPECT_TRUE(w.load_step_text().starts_with("The map could not be read: ")) << w.load_step_text();
    EXPECT_FALSE(w.map);
    EXPECT_TRUE(w.body_models.empty());
    EXPECT_FLOAT_EQ(test_access(w).load_progress(), 1.0f);
    EXPECT_FALSE(test_access(w).finish_load());
}

TEST(WorldLoad, NightRoomOnADayMapMeasuresTheHour) {
    WorldRig rig;
    proto::MatchLoad load = arena_load();
    load.settings.night = 1;
    GameWorld& w = rig.loaded(load);
    EXPECT_NE(w.hour_level, -1);
}

TEST(WorldLoad, HorrorModesRaiseTheirUndead) {
    WorldRig rig;
    GameWorld& w = rig.loaded(arena_load(6));
    size_t undead = 0;
    for (const auto& [key, body] : w.body_models) undead += key.starts_with("undead:");
    EXPECT_EQ(undead, 2u);
}

TEST(WorldLoad, AWorldLeftWhileLoadingStopsAndJoinsItsWorker) {
    WorldRig rig;
    for (int i = 0; i < 5; ++i) {
        GameWorld& w = rig.make();
        w.set_up_match(arena_load(), 0);
        rig.world.reset();  // at once: the worker stops at its next step and is joined
    }
}

TEST(WorldLoad, ClipListAndUndeadFiles) {
    const auto& clips = match_clip_list();
    EXPECT_EQ(clips.front(), "l_us");
    EXPECT_EQ(std::count(clips.begin(), clips.end(), "u_01_wait_ax_hatchet"), 1);
    EXPECT_EQ(std::count(clips.begin(), clips.end(), "u_05_shoot00"), 1);
    const std::pair<const char*, const char*> files[] = {
        {"u_05_shoot00", "u_01_shoot"}, {"l_urf_01", "l_urf01"}, {"u_05_reload", ""}, {"a_dd_02", "a_dd_02"},
        {"l_us", "l_us"},               {"u_13_shoot01", "u_01_shoot01"}, {"u_02_take", "u_01_wait"}, {"x", ""}};
    for (const auto& [clip, file] : files) EXPECT_EQ(undead_clip_file(clip), file) << clip;
}

TEST(WorldLoad, BodiesShareOneCharacterListPerContentGeneration) {
    WorldRig rig;
    GameWorld& w = rig.loaded(arena_load());
    const GameWorld::CharacterModels& list = w.character_models;
    ASSERT_FALSE(list.list.empty());
    const uint32_t generation = list.generation;
    rig.app.content_generation += 1;
    // A force without a row dresses the first built-in force.
    EXPECT_TRUE(WorldTestAccess::build_body(w, 250, {}));
    EXPECT_EQ(list.generation, generation + 1);
}

// Its own suite, so that it starts in a fresh program: an App whose folder has no models reads
// an empty list first, and neither the next App (at the same content generation) nor the same
// App once its folder is set may take that list for theirs.
TEST(WorldBodyList, AnEmptyListIsReadAgainAndAppsDoNotShareOne) {
    App bare{eng::DeviceKind::gles};
    bare.windowless = true;
    GameWorld first(bare);
    EXPECT_FALSE(WorldTestAccess::build_body(first, 250, {}));

    WorldRig rig;
    GameWorld& second = rig.make();
    EXPECT_TRUE(WorldTestAccess::build_body(second, 250, {})) << "the second App's own list";

    ASSERT_TRUE(bare.client_folder.set_folder(standard_folder()));
    EXPECT_TRUE(WorldTestAccess::build_body(first, 250, {})) << "the empty list read again";
}

TEST(WorldReady, WithTheDeviceOnceAndOneLoadDone) {
    WorldRig rig;
    if (!rig.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
    GameWorld& w = rig.loaded(arena_load());
    for (int i = 0; i < 10000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);
    EXPECT_EQ(rig.count_sent(proto::Msg::LoadDone), 1u);
    for (int i = 0; i < 5; ++i) w.update(0.016f);
    EXPECT_EQ(rig.count_sent(proto::Msg::LoadDone), 1u);
    EXPECT_FLOAT_EQ(test_access(w).load_progress(), 1.0f);
    EXPECT_FALSE(w.body_meshes.empty());
    for (const auto& [id, s] : w.soldiers) EXPECT_TRUE(s.body) << id;
    EXPECT_FALSE(w.carried_cache.empty());
    // Weapons of one carried model share its entry; its scale makes the longest side 11 cm.
    std::map<std::string, const GameWorld::CarriedEntry*> by_name;
    for (const WeaponDef& def : weapons()) {
        if (def.carried.empty()) continue;
        const GameWorld::CarriedEntry* e = test_access(w).carried_model(def.number);
        if (!e) continue;
        auto [it, added] = by_name.emplace(def.carried, e);
        EXPECT_EQ(it->second, e) << def.carried;
        const kv::Bounds b = e->model->model.bounds();
        const eng::Vec3 size = b.max - b.min;
        EXPECT_NEAR(e->scale, 11.0f / std::max({size.x, size.y, size.z, 0.001f}), 1e-4f);
    }
    EXPECT_FALSE(by_name.empty());
    // The six flares of the weapon archives.
    for (const TextureLoader::Entry* e : w.sprite_art) {
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->texture);
    }
}

TEST(WorldReady, NoRendererTellsWhyOnceAndStaysFailed) {
    WorldRig rig;
    GameWorld& w = rig.loaded(arena_load());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(test_access(w).finish_load());
    EXPECT_TRUE(w.load_failed.load());
    EXPECT_TRUE(w.has_failed());
    EXPECT_TRUE(w.load_step_text().starts_with("This graphics card cannot draw the match")) << w.load_step_text();
    EXPECT_EQ(rig.count_sent(proto::Msg::LoadDone), 0u);
}

// A loaded world made ready without the device (the frame's step needs no pictures).
GameWorld& ready_world(WorldRig& rig, const proto::MatchLoad& load = arena_load()) {
    GameWorld& w = rig.loaded(load);
    w.ready = 1;
    return w;
}

TEST(WorldUpdate, FrameOfZeroAndTracers) {
    WorldRig rig;
    GameWorld& w = ready_world(rig);
    w.time_left = 30;
    w.grenades.push_back(Grenade{{0, 500, 0}, {100, 0, 0}, 2.0f, 0xFFFF, 0, -10, 0});
    w.tracers.push_back(Tracer{{0, 0, 0}, {0, 0, 0}, rig.now, 0, 2});
    w.tracers.push_back(Tracer{{0, 0, 0}, {0, 0, 16000}, rig.now, 0, 2});
    w.update(0);
    EXPECT_FLOAT_EQ(w.time_left, 30);
    EXPECT_FLOAT_EQ(w.grenades[0].fuse, 2.0f);
    EXPECT_EQ(w.grenades[0].position, (eng::Vec3{0, 500, 0}));
    EXPECT_EQ(w.tracers.size(), 2u);
    rig.now += 0.017;  // past 260 / 16000 s: the zero-length streak goes
    w.update(0.017f);
    ASSERT_EQ(w.tracers.size(), 1u);
    rig.now += 1.49;
    w.update(0.01f);
    EXPECT_TRUE(w.tracers.empty());  // never beyond 1.5 s
}

TEST(WorldUpdate, GrenadesBounceFlashClaimAndGoOff) {
    WorldRig rig;
    GameWorld& w = ready_world(rig);
    const WeaponDef* frag = grenade_of_kind(GrenadeFrag);
    const WeaponDef* flash = grenade_of_kind(GrenadeFlash);
    ASSERT_TRUE(frag && flash);
    // Falling onto the floor: it bounces up, 2 cm off the surface, 40 % kept.
    const eng::Vec3 floor = test_access(w).spawn_point(0, 0);
    w.grenades.push_back(Grenade{floor + eng::Vec3{0, 10, 0}, {0, -1000, 0}, 5, uint16_t(frag->number), 0, -10, 0});
    w.update(0.05f);
    ASSERT_EQ(w.grenades.size(), 1u);
    EXPECT_GT(w.grenades[0].velocity.y, 0);
    EXPECT_NEAR(w.grenades[0].velocity.y, (1000 + 980 * 0.05f) * 0.4f, 1);
    EXPECT_DOUBLE_EQ(w.grenades[0].last_bounce, rig.now);
    w.grenades.clear();

    // A flash in the face blinds; one behind the camera does not; the longer one holds. (A
    // flash without a blast radius blinds nobody.)
    w.alive = 1;
    ASSERT_GT(flash->blast_radius, 0) << "the built-in flash-bang blinds";
    if (flash->blast_radius > 0) {
    w.camera.eye = floor + eng::Vec3{0, 160, 0};
    w.camera.yaw = 0;
    w.camera.pitch = 0;
    w.grenades.push_back(Grenade{w.camera.eye + eng::Vec3{0, 0, -200}, {}, 0, uint16_t(flash->number), 0, -10, 0});
    w.update(0.01f);
    EXPECT_DOUBLE_EQ(w.flash_until, -10);
    w.grenades.push_back(Grenade{w.camera.eye + eng::Vec3{0, 0, 100}, {}, 0, uint16_t(flash->number), 0, -10, 0});
    w.update(0.0f);
    const double blind = w.flash_until;
    EXPECT_GT(blind, rig.now + 1);
    w.grenades.push_back(Grenade{w.camera.eye + eng::Vec3{0, 0, flash->blast_radius * 0.9f}, {}, 0,
                                 uint16_t(flash->number), 0, -10, 0});
    w.update(0.0f);
    EXPECT_DOUBLE_EQ(w.flash_until, blind);
    } else {
        w.grenades.push_back(Grenade{w.camera.eye + eng::Vec3{0, 0, 100}, {}, 0, uint16_t(flash->number), 0, -10, 0});
        w.update(0.0f);
        EXPECT_DOUBLE_EQ(w.flash_until, -10);
    }

    // The player's own frag: one Shoot with claims on himself and the living soldiers near.
    rig.sent.clear();
    w.move_state.position = floor;
    w.soldiers.at(2).alive = 1;
    w.soldiers.at(2).position = floor + eng::Vec3{50, 0, 0};
    w.soldiers.at(3).alive = 0;
    w.soldiers.at(3).position = floor + eng::Vec3{-50, 0, 0};
    w.grenades.push_back(Grenade{floor + eng::Vec3{0, 20, 0}, {}, 0, uint16_t(frag->number), 1, -10, 0});
    w.grenades.push_back(Grenade{floor + eng::Vec3{0, 20, 0}, {}, 0, uint16_t(frag->number), 0, -10, 0});
    const size_t blasts = w.blasts.size();
    w.update(0.0f);
    EXPECT_EQ(w.blasts.size(), blasts + 2);
    EXPECT_TRUE(w.grenades.empty());
    ASSERT_EQ(rig.count_sent(proto::Msg::Shoot), 1u);
    proto::Shoot shot;
    ASSERT_TRUE(proto::decode(rig.sent.back().first, shot));
    EXPECT_TRUE(rig.sent.back().second);
    ASSERT_EQ(shot.claims.size(), 2u);
    EXPECT_EQ(shot.claims[0].victim, 1u);
    EXPECT_EQ(shot.claims[1].victim, 2u);
    EXPECT_EQ(shot.claims[0].zone, 2);

    // While a recording is shown nothing goes out.
    rig.sent.clear();
    w.playback = 1;
    w.replaying = 1;
    w.grenades.push_back(Grenade{floor + eng::Vec3{0, 20, 0}, {}, 0, uint16_t(frag->number), 1, -10, 0});
    w.update(0.0f);
    EXPECT_TRUE(rig.sent.empty());
}

TEST(RemoteSoldiers, PlacedATenthInThePast) {
    struct Entry {
        double t;
        float x;
        float yaw;
    };
    struct Case {
        const char* what;
        std::vector<Entry> history;
        double now;
        float x, yaw;
        size_t left;
    };
    const Case cases[] = {
        {"one entry 0.05 s old stands at it", {{10.0, 100, 0}}, 10.05, 100, 0, 1},
        {"two entries older than the moment: ahead of the newer", {{10.0, 0, 0}, {10.05, 50, 0}}, 10.175, 50 + 0.025f * 100, 0, 2},
        {"three entries: the first dropped, t 0.2", {{10.0, 0, 0}, {10.05, 100, 0}, {10.1, 200, 0}}, 10.16, 120, 0, 2},
        {"yaw the short way round", {{10.0, 0, 350}, {10.1, 0, 10}}, 10.15, 0, 360, 2},
        {"never more than 0.15 s ahead", {{10.0, 0, 0}}, 11.0, 15, 0, 1},
    };
    WorldRig rig;
    GameWorld& w = rig.make();
    w.local_id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWorld::Soldier& s = w.soldiers[2];
        s.alive = 1;
        s.history.clear();
        for (const Entry& e : c.history) s.history.push_back(SnapshotEntry{e.t, {e.x, 0, 0}, {100, 0, 0}, e.yaw, 0, 0x5});
        rig.now = c.now;
        test_access(w).update_remote_soldiers(0.016f);
        EXPECT_NEAR(s.position.x, c.x, 0.01f);
        EXPECT_NEAR(s.yaw, c.yaw, 0.01f);
        EXPECT_EQ(s.history.size(), c.left);
        EXPECT_EQ(s.action_flags, 0x5);
    }
    // The local soldier is never moved.
    GameWorld::Soldier& me = w.soldiers[1];
    me.history.push_back(SnapshotEntry{rig.now, {999, 0, 0}, {}, 0, 0, 1});
    test_access(w).update_remote_soldiers(0.016f);
    EXPECT_EQ(me.position.x, 0);
}

TEST(SpawnAndSlots, SpawnPointsSlotsAndThrows) {
    WorldRig rig;
    GameWorld& w = ready_world(rig);
    // The index wraps over the candidates of the team.
    std::vector<eng::Vec3> red;
    for (const auto& s : w.map->spawns)
        if (s.kind == 0) red.push_back({s.x, s.y, s.z});
    ASSERT_GE(red.size(), 2u);
    EXPECT_EQ(test_access(w).spawn_point(0, uint8_t(red.size() + 1)), red[1 % red.size()]);

    proto::Spawn spawn;
    spawn.id = 1;
    spawn.team = 0;
    spawn.health = 100;
    spawn.loadout = default_loadout();
    w.on_message(proto::encode(spawn));
    EXPECT_EQ(w.alive, 1);
    EXPECT_EQ(w.health, 100);
    EXPECT_EQ(w.slot, 0u);
    EXPECT_DOUBLE_EQ(w.slot_change_time, -10);  // the first draw is no change
    const WeaponDef* primary = w.weapon_in_slot(0);
    ASSERT_TRUE(primary);
    EXPECT_EQ(w.magazine[0], primary->magazine);

    // The next throwable from slot 2 is slot 3 (when it holds one).
    test_access(w).select_slot(2);
    EXPECT_EQ(w.last_slot, 0u);
    const bool has_throwable = w.slot_weapons[3] != 0xFFFF;
    test_access(w).next_throwable();
    if (has_throwable) {
        EXPECT_EQ(w.slot, 3u);
    }

    // A throw close to a wall starts nearer the eye: 10 cm away at 5 cm, 20 cm at 12 cm.
    const WeaponDef* frag = grenade_of_kind(GrenadeFrag);
    ASSERT_TRUE(frag);
    for (auto [wall, start] : {std::pair{10.0f, 5.0f}, std::pair{20.0f, 12.0f}, std::pair{200.0f, 55.0f}}) {
        GameWorld& t = rig.make();
        t.collision = std::make_unique<eng::Bvh>();
        const std::vector<eng::Vec3> v = {{-500, -500, wall}, {500, -500, wall}, {0, 500, wall}};
        const std::vector<uint32_t> i = {0, 1, 2};
        const std::vector<uint8_t> k = {0};
        t.collision->build(v, i, k);
        t.slot_weapons[3] = uint16_t(frag->number);
        t.magazine[3] = 2;
        t.slot = 3;
        test_access(t).throw_grenade();
        ASSERT_EQ(t.grenades.size(), 1u);
        EXPECT_NEAR(t.grenades[0].position.z, start, 0.01f) << wall;
        EXPECT_EQ(t.magazine[3], 1);
    }
    // Throwing a frag says "Fire in the hole!" and sends the Throw.
    EXPECT_GE(rig.count_sent(proto::Msg::Radio), 3u);
    EXPECT_GE(rig.count_sent(proto::Msg::Throw), 3u);

    // The last grenade of slot 4 moves on to slot 5 when it has rounds, else to slot 0.
    GameWorld& t = rig.make();
    t.slot_weapons = {1, 2, 3, 0xFFFF, uint16_t(frag->number), uint16_t(frag->number)};
    t.magazine = {1, 1, 1, 0, 1, 1};
    t.slot = 4;
    test_access(t).throw_grenade();
    EXPECT_EQ(t.slot, 5u);
    test_access(t).throw_grenade();
    EXPECT_EQ(t.slot, 0u);
}

}  // namespace
}  // namespace lkv
