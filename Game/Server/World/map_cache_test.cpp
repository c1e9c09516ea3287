#include "Game/Server/World/map_cache.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Game/Data/Maps/map.h"
#include "Game/Server/World/server_map.h"
#include "Tools/fixtures/arena.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/map_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs {
namespace {

namespace fx = kv1::data::fixtures;

// Hang guard only: builds of the synthetic maps take milliseconds.
constexpr double kGuard = 120;

// The standard folder plus "broken": a world script with team spawns over a main file that does
// not read and no collision file.
class MapCacheFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fx::TempFolder("mapcache");
        fx::FolderBuilder b = fx::standard_client_folder();
        b.add_entry(kv1::data::Kind::area, "a_base.kvf", "ground/broken/kv_m_broken.map", fx::Bytes{1, 2, 3});
        kv1::data::WorldScript script;
        script.spawn_red = {{"red", 0, 0, 0, 0}};
        script.spawn_blue = {{"blue", 100, 0, 100, 0}};
        b.add_entry(kv1::data::Kind::area, "a_base.kvf", "ground/broken/kv_m_broken.xml",
                    fx::write_world_script(script));
        std::string error;
        ASSERT_TRUE(b.write(dir_->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fx::TempFolder* dir_;
};
fx::TempFolder* MapCacheFolder::dir_ = nullptr;

TEST_F(MapCacheFolder, EachNameIsBuiltOnceUntilReset) {
    MapCache cache;
    ASSERT_TRUE(cache.set_data_folder(dir_->path()));
    EXPECT_TRUE(cache.has_data_folder());
    EXPECT_FALSE(cache.client_folder().folder().empty());

    // However often the match polls while the build runs, one build starts.
    for (int i = 0; i < 50; ++i) cache.get("town");
    EXPECT_EQ(cache.builds_started(), 1u);
    const std::shared_ptr<const ServerMap> town = cache.wait("town", kGuard);
    ASSERT_TRUE(town);
    EXPECT_EQ(cache.get("town"), town);
    EXPECT_EQ(cache.wait("town", kGuard), town);
    EXPECT_EQ(cache.builds_started(), 1u);
    EXPECT_FALSE(cache.building("town"));
    EXPECT_EQ(cache.refusal("town"), "");

    const auto& facts = fx::standard_map_facts();
    EXPECT_EQ(town->name, "town");
    EXPECT_EQ(town->traits.key, "town");
    EXPECT_EQ(town->traits.objective, lkv::MapTraits::BombSites);
    EXPECT_EQ(town->traits.bombs, 2);
    EXPECT_EQ(town->spawns.size(), facts.town_red + facts.town_blue + facts.town_personal);
    EXPECT_EQ(town->mission_objects.size(), 2u);
    EXPECT_FALSE(town->collision.empty());
    EXPECT_EQ(town->bounds_min.x, town->collision.bounds_min().x);

    // A name no archive holds, and a map that does not load: null with a reason, built once.
    for (const char* name : {"nowhere", "broken"}) {
        SCOPED_TRACE(name);
        const uint32_t before = cache.builds_started();
        EXPECT_FALSE(cache.wait(name, kGuard));
        EXPECT_FALSE(cache.building(name));  // nothing left to wait for
        EXPECT_NE(cache.refusal(name), "");
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(cache.get(name));
        EXPECT_EQ(cache.builds_started(), before + 1);
    }

    // A reset forgets every name; a match holding the old map keeps it.
    cache.reset("");
    EXPECT_EQ(cache.refusal("nowhere"), "");
    EXPECT_EQ(town->name, "town");
    const auto again = cache.wait("town", kGuard);
    ASSERT_TRUE(again);
    EXPECT_NE(again, town);
    EXPECT_FALSE(cache.wait("nowhere", kGuard));
    EXPECT_EQ(cache.builds_started(), 5u);
}

TEST_F(MapCacheFolder, BuiltMapsComeWithTheirNavigationGrid) {
    MapCache cache;
    ASSERT_TRUE(cache.set_data_folder(dir_->path()));
    const std::shared_ptr<const ServerMap> arena = cache.wait("arena", kGuard);
    ASSERT_TRUE(arena);
    // The grid the bots need is ready with the map: the match never builds one.
    ASSERT_FALSE(arena->nav.empty());
    EXPECT_GE(arena->nav.nearest_node({1000, 0, -400}), 0);
    NavGrid fresh;
    fresh.build(arena->collision, lkv::MoveParams{}, arena->bounds_min, arena->bounds_max, 250000);
    EXPECT_EQ(arena->nav.nodes.size(), fresh.nodes.size());
    EXPECT_EQ(arena->nav.links.size(), fresh.links.size());
}

TEST_F(MapCacheFolder, GameTypesAreReadOncePerFolderOrReset) {
    MapCache cache;
    ASSERT_TRUE(cache.set_data_folder(dir_->path()));
    const std::vector<lkv::MapTraits>& types = cache.read_game_types();
    std::vector<std::string> keys;
    for (const auto& t : types) keys.push_back(t.key);
    // Map-list order; "broken" has a world script, which is all the list reads.
    EXPECT_EQ(keys, (std::vector<std::string>{"arena", "arena-bomb", "broken", "pirateship", "town", "yard"}));
    EXPECT_EQ(cache.read_game_types().size(), keys.size());
    EXPECT_EQ(cache.game_type_reads(), 1u);
    EXPECT_EQ(cache.map_count(), keys.size());

    // Resets while the reading runs or after it: each ends with one full read.
    cache.reset("");
    cache.reset("");
    EXPECT_EQ(cache.read_game_types().size(), keys.size());
    EXPECT_GE(cache.game_type_reads(), 2u);
    const uint32_t reads = cache.game_type_reads();
    cache.read_game_types();
    EXPECT_EQ(cache.game_type_reads(), reads);
}

TEST_F(MapCacheFolder, AMapThatCannotBeBuiltIsSkippedByLaterPicks) {
    MapCache cache;
    ASSERT_TRUE(cache.set_data_folder(dir_->path()));
    const lkv::GamesConfig games;
    uint64_t state = 1;
    // Before its build was tried the broken map fits Team Deathmatch like any other.
    EXPECT_EQ(cache.pick_map(lkv::ModeTeamDeathmatch, "broken", state, games, {}), "broken");
    EXPECT_FALSE(cache.wait("broken", kGuard));
    EXPECT_EQ(cache.pick_map(lkv::ModeTeamDeathmatch, "broken", state, games, {}), "arena");
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(cache.pick_map(lkv::ModeTeamDeathmatch, "allrandom", state, games, {}), "broken");
    }
    EXPECT_EQ(cache.pick_map(lkv::ModeTeamDeathmatch, "broken", state, games, {"broken"}), "arena");
    cache.reset("");
    EXPECT_EQ(cache.pick_map(lkv::ModeTeamDeathmatch, "broken", state, games, {}), "broken");
}

TEST(MapCache, WithoutADataFolderNothingIsBuilt) {
    fx::TempFolder not_data("notdata");
    MapCache cache;
    EXPECT_FALSE(cache.set_data_folder(""));
    EXPECT_FALSE(cache.set_data_folder(not_data.path()));
    EXPECT_FALSE(cache.has_data_folder());
    EXPECT_FALSE(cache.get("town"));
    EXPECT_FALSE(cache.wait("town", 0));
    EXPECT_TRUE(cache.read_game_types().empty());
    EXPECT_EQ(cache.builds_started(), 0u);

    // Maps handed in by the caller are served all the same, and a reset without a folder keeps them.
    auto arena = make_server_map(fx::arena_map());
    cache.insert("arena", arena);
    cache.insert("bad", nullptr);
    cache.reset("");
    EXPECT_EQ(cache.get("arena"), arena);
    EXPECT_FALSE(cache.get("bad"));
    EXPECT_NE(cache.refusal("bad"), "");
    EXPECT_EQ(cache.builds_started(), 0u);
}

TEST(MapCache, SightLeavesOutSeeThroughTriangles) {
    // Four triangles; the kind list covers three: 7, 0, 7. The fourth has no kind and stays.
    kv1::data::Map map;
    map.id = "glass";
    for (int t = 0; t < 4; ++t) {
        const float x = float(t) * 100;
        const uint32_t base = uint32_t(map.collision_vertices.size());
        map.collision_vertices.insert(map.collision_vertices.end(), {{x, 0, 0}, {x, 0, 50}, {x + 50, 0, 0}});
        map.collision_indices.insert(map.collision_indices.end(), {base, base + 1, base + 2});
    }
    map.collision_indices.push_back(0);  // a trailing index is not a triangle
    map.triangle_surfaces = {7, 0, 7};
    const auto built = make_server_map(map);
    EXPECT_EQ(built->collision.triangles().size(), 4u);
    EXPECT_EQ(built->sight.triangles().size(), 2u);
}

// The pick's cases. Game types (map-list order): canyon and missile are hot maps; yard plays only
// Single Battle; missile also Sniper Mode.
TEST(MapPick, Cases) {
    const auto traits = [](const char* key, uint16_t flags) {
        lkv::MapTraits t;
        t.key = key;
        t.flags = flags;
        return t;
    };
    constexpr uint16_t T = lkv::MapTraits::TeamSpawns;
    const std::vector<lkv::MapTraits> types = {traits("canyon", T), traits("dock", T),
                                               traits("missile", T | lkv::MapTraits::Sniper),
                                               traits("yard", lkv::MapTraits::Deathmatch), traits("zoo", T)};
    using Names = std::vector<std::string>;
    const Names hot = {"shanghai", "missile", "desertcamp", "satellite", "canyon"};
    struct Case {
        const char* what;
        bool with_types;
        uint8_t mode;
        std::string requested;
        Names off, channel, failed;
        std::string want;  // exact result, or "" with draw_from empty
        Names draw_from;   // a draw: the result is one of these and the state moves
    };
    const Case cases[] = {
        // With game types.
        {"allowed request", true, 1, "dock", {}, {}, {}, "dock", {}},
        {"request does not fit: first allowed", true, 1, "yard", {}, {}, {}, "canyon", {}},
        {"unknown request: first allowed", true, 1, "nowhere", {}, {}, {}, "canyon", {}},
        {"names are exact", true, 1, "AllRandom", {}, {}, {}, "canyon", {}},
        {"request switched off: a draw", true, 1, "dock", {"dock"}, {}, {}, "", {"canyon", "missile", "zoo"}},
        {"outside the channel: its first allowed", true, 1, "dock", {}, {"zoo", "missile"}, {}, "missile", {}},
        {"no channel map fits: channel ignored", true, 1, "dock", {}, {"yard", "faraway"}, {}, "dock", {}},
        {"hotrandom", true, 1, "hotrandom", {}, {}, {}, "", {"canyon", "missile"}},
        {"hotrandom without allowed hot maps", true, 1, "hotrandom", {}, {"dock", "zoo"}, {}, "", {"dock", "zoo"}},
        {"hotrandom when no hot map fits", true, 2, "hotrandom", {}, {}, {}, "", {"yard"}},
        {"a draw from one name", true, 3, "allrandom", {}, {}, {}, "", {"missile"}},
        {"allrandom from state 1", true, 1, "allrandom", {}, {}, {}, "zoo", {"zoo"}},
        {"nothing fits the mode", true, 6, "dock", {}, {}, {}, "", {}},
        {"every fitting map off", true, 1, "allrandom", {"canyon", "dock", "missile", "zoo"}, {}, {}, "", {}},
        {"mode 12", true, 12, "dock", {}, {}, {}, "", {}},
        {"failed build: first allowed", true, 1, "dock", {}, {}, {"dock"}, "canyon", {}},
        {"failed build: never drawn", true, 1, "allrandom", {}, {}, {"canyon", "dock", "zoo"}, "", {"missile"}},
        // Without game types.
        {"no types: request unchecked", false, 6, "dock", {}, {}, {}, "dock", {}},
        {"no types: empty request", false, 1, "", {}, {}, {}, "", {}},
        {"no types: in the channel", false, 1, "dock", {}, {"zoo", "dock"}, {}, "dock", {}},
        {"no types: outside the channel", false, 1, "dock", {}, {"zoo", "allrandom", "yard"}, {}, "", {"zoo", "yard"}},
        {"no types: off, channel off too", false, 1, "dock", {"dock"}, {"dock"}, {}, "", hot},
        {"no types: allrandom, hot maps on", false, 1, "allrandom", {"shanghai", "missile"}, {}, {}, "",
         {"desertcamp", "satellite", "canyon"}},
        {"no types: hotrandom from state 1", false, 1, "hotrandom", {}, {}, {}, "shanghai", hot},
        {"no types: every hot map off", false, 1, "allrandom", hot, {}, {}, "", {}},
        {"no types: failed build", false, 1, "dock", {}, {}, {"dock"}, "", hot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapCache cache;
        if (c.with_types) cache.set_game_types(types);
        for (const std::string& name : c.failed) cache.insert(name, nullptr);
        lkv::GamesConfig games;
        games.maps_off = c.off;
        uint64_t state = 1;
        const std::string got = cache.pick_map(c.mode, c.requested, state, games, c.channel);
        if (c.draw_from.empty()) {
            EXPECT_EQ(got, c.want);
            EXPECT_EQ(state, 1u);
            continue;
        }
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want);
        }
        EXPECT_TRUE(std::set<std::string>(c.draw_from.begin(), c.draw_from.end()).count(got)) << got;
        EXPECT_NE(state, 1u);
        uint64_t same = 1;
        EXPECT_EQ(cache.pick_map(c.mode, c.requested, same, games, c.channel), got);
        EXPECT_EQ(same, state);
    }
}

TEST(MapPick, DrawsReachEveryCandidate) {
    MapCache cache;
    lkv::MapTraits a, b, c;
    a.key = "a", b.key = "b", c.key = "c";
    a.flags = b.flags = c.flags = lkv::MapTraits::TeamSpawns;
    cache.set_game_types({a, b, c});
    std::set<std::string> seen;
    uint64_t state = 0;  // a zero state is replaced, never kept
    for (int i = 0; i < 200; ++i) seen.insert(cache.pick_map(0, "allrandom", state, {}, {}));
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_NE(state, 0u);
}

}  // namespace
}  // namespace lkvs
