/*
 * Checks the key and path helpers, list_maps and load_map against small literal inputs. The first
 * tests run tables of texts through the helpers and compare each result with a written-out
 * expectation. The later ones add entries to a MapFolder, open it, and pass the resulting
 * ClientFolder to the listing, texture and loading functions. Entries are added before open(), and
 * the MapFolder stays in scope while the folder reference is in use.
 */
#include "Game/Data/Maps/map_keys.h"

#include <gtest/gtest.h>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Maps/map_test_folder.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

// Every key rule over the same texts. Archive tables and every lookup normalise with
// eng::normalize_key (runs of "/" collapsed, a leading "/" dropped); a map's texture names and
// its own path keep "/" as written. The entry helpers (stems, the library's extension-less index,
// display names) keep a leading dot of a file name in the name; the map key helpers (files beside
// a map, its id) cut there.
TEST(KeyRules, EveryCallerOverTheSameTexts) {
    struct Case {
        const char* text;
        const char* archive_key;     // eng::normalize_key
        const char* written;         // normalize_entry_key
        const char* stem;            // entry_stem
        const char* entry_no_ext;    // entry_without_extension
        const char* map_no_ext;      // path_without_extension
        const char* base;            // base_name
    };
    // Only the key normalisers turn "\\" into "/" and lower the case; the stem and extension
    // helpers work on the text as given. So "Ground/Town.MAP" has the key "ground/town.map" but
    // the stem "Town", and "A\\\\B.TGA" has no folder part for entry_stem. Lowering is ASCII only:
    // in the last row byte C9 stays while "X" becomes "x".
    const Case cases[] = {
        {"", "", "", "", "", "", ""},
        {".x", ".x", ".x", ".x", ".x", "", ""},
        {"a/.x", "a/.x", "a/.x", ".x", "a/.x", "a/", ""},
        {"a//b.dds", "a/b.dds", "a//b.dds", "b", "a//b", "a//b", "b"},
        {"\\", "", "/", "\\", "\\", "\\", "\\"},
        {"A\\\\B.TGA", "a/b.tga", "a//b.tga", "A\\\\B", "A\\\\B", "A\\\\B", "A\\\\B"},
        {"Ground/Town.MAP", "ground/town.map", "ground/town.map", "Town", "Ground/Town", "Ground/Town", "Town"},
        {"/lead/x.map", "lead/x.map", "/lead/x.map", "x", "/lead/x", "/lead/x", "x"},
        {"trail/", "trail/", "trail/", "", "trail/", "trail/", ""},
        {"//", "", "//", "", "//", "//", ""},
        {"maps.old/town", "maps.old/town", "maps.old/town", "town", "maps.old/town", "maps.old/town", "town"},
        {"a.b.c", "a.b.c", "a.b.c", "a.b", "a.b", "a.b", "a.b"},
        {"x/y.", "x/y.", "x/y.", "y", "x/y", "x/y", "y"},
        {"\xC9X", "\xC9x", "\xC9x", "\xC9X", "\xC9X", "\xC9X", "\xC9X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The one-argument call must agree with the explicit collapse mode, since callers rely on
        // that default.
        EXPECT_EQ(eng::normalize_key(c.text), c.archive_key);
        EXPECT_EQ(eng::normalize_key(c.text, eng::KeySlashes::collapse), c.archive_key);
        EXPECT_EQ(eng::normalize_key(c.text, eng::KeySlashes::keep), c.written);
        EXPECT_EQ(normalize_entry_key(c.text), c.written);
        EXPECT_EQ(entry_stem(c.text), c.stem);
        EXPECT_EQ(entry_without_extension(c.text), c.entry_no_ext);
        EXPECT_EQ(path_without_extension(c.text), c.map_no_ext);
        EXPECT_EQ(base_name(c.text), c.base);
    }
}

// Only the last dot of the file name starts an extension: "a.b/c.d.e" loses ".e" alone, and the
// dot in the folder "maps.old" is not taken for one. A name that is nothing but an extension
// leaves both results empty.
TEST(MapKeys, PathAndBaseName) {
    struct Case {
        const char* key;
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"ground/town.map", "ground/town", "town"}, {"maps.old/town", "maps.old/town", "town"},
        {".map", "", ""},                           {"a.b/c.d.e", "a.b/c.d", "c.d"},
        {"noext", "noext", "noext"},                {"dir/", "dir/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_without_extension(c.key), c.path) << c.key;
        EXPECT_EQ(base_name(c.key), c.base) << c.key;
    }
}

TEST(MapKeys, MapIds) {
    // A leading "kv_m_" is dropped in either case. A folder below "x/" joins the id, so
    // "x/mypack/sub/arena.map" gives "x-mypack-arena", while a map directly in "x/" keeps its
    // plain id. The "x/" test is case-sensitive, which is why "X/Pack/a.map" gives just "a".
    const std::pair<const char*, const char*> cases[] = {
        {"ground/kv_m_desert.map", "desert"}, {"KV_M_Port.map", "port"},
        {"x/MyPack/kv_m_desert.map", "x-mypack-desert"}, {"x/mypack/sub/arena.map", "x-mypack-arena"},
        {"x/arena.map", "arena"}, {"folder.old/map", "map"}, {"kv_m_.map", ""}, {"X/Pack/a.map", "a"},
    };
    for (const auto& [path, id] : cases) EXPECT_EQ(map_id_of_entry(path), id) << path;
}

TEST(MapKeys, LevelTexturesBesideTheMap) {
    test::MapFolder f;
    f.add("ground/level1/wall01.dds", "dds");
    f.add("level1/top.png", "png");
    f.add("ground/level1/twin.dds", "a");
    f.add("ground/level1/twin.png", "b");
    const ClientFolder& folder = f.open();
    auto library = folder.library(Kind::area);
    ASSERT_TRUE(library);
    // The extension asked for need not match: ".tga" finds the ".dds" in "level1/" next to the
    // map. The last check below fails because "other/" has no such folder beside its map.
    auto wall = resolve_texture(*library, "ground/town.map", "wall01.tga");
    ASSERT_TRUE(wall);
    EXPECT_EQ(library->entry_key(*wall), "ground/level1/wall01.dds");
    EXPECT_TRUE(resolve_texture(*library, "town.map", "top.png"));
    EXPECT_FALSE(resolve_texture(*library, "ground/town.map", "twin.jpg"));  // two candidates
    EXPECT_FALSE(resolve_texture(*library, "other/town.map", "wall01.tga"));
}

// A map patched by a later archive: its main file and collision file are read from there, and
// a repeated key neither fails the load nor drops the collision.
TEST(MapKeys, AMapRepeatedInALaterArchiveLoadsFromIt) {
    // Triangle i lies flat at y = 0 and is shifted by 200 along z, so triangle 1 spans z 200 to
    // 300 and none overlap.
    auto triangle = [](int i) {
        return std::array<eng::Vec3, 3>{eng::Vec3{0, 0, 200.0f * float(i)}, eng::Vec3{100, 0, 200.0f * float(i)},
                                        eng::Vec3{0, 0, 200.0f * float(i) + 100}};
    };
    auto main_file = [&](int triangles) {
        MapMainFile main;
        main.format = map_format;
        main.version = map_version;
        MapMesh mesh;
        mesh.name = "m";
        for (int t = 0; t < triangles; ++t) {
            for (const eng::Vec3& p : triangle(t)) {
                MapVertex v;
                v.position = p;
                v.normal = {0, 1, 0};
                mesh.vertices.push_back(v);
            }
            MapGroup group;
            group.texture = 0;
            // The order 0, 2, 1 makes the right-handed cross product of the edges point to +y, in
            // line with the face normal; triangle 1 becomes 3, 5, 4.
            group.indices = {uint16_t(3 * t), uint16_t(3 * t + 2), uint16_t(3 * t + 1)};
            group.face_normals = {{0, 1, 0}};
            mesh.groups.push_back(group);
        }
        main.meshes.push_back(mesh);
        return fixtures::write_map_main(main);
    };
    // The triangle count is the marker here: each archive gets a different one, so the loaded
    // count tells which copy was read.
    auto collision_file = [&](int triangles) {
        CollisionFile file;
        file.format = collision_format;
        CollisionObject object;
        object.name = "c";
        for (int t = 0; t < triangles; ++t) {
            for (const eng::Vec3& p : triangle(t)) object.points.push_back(p);
            for (int k = 0; k < 3; ++k) object.indices.push_back(uint16_t(3 * t + k));
            object.face_normals.push_back({0, 1, 0});
        }
        file.objects.push_back(object);
        return fixtures::write_collision(file);
    };

    test::MapFolder f;
    f.add("maps/kv_m_twice.map", main_file(1));
    // The drawn part needs a texture list to load at all, but a listed texture that cannot be
    // found does not fail it.
    f.add("maps/kv_m_twice.msf", fixtures::write_texture_list({{"wall.dds", 0, false}}));
    f.add("maps/kv_m_twice_c.cft", collision_file(1));
    // Backslashes and capitals normalise to "maps/kv_m_twice.map", so this repeats the first
    // entry's key from a second archive.
    f.add("Maps\\KV_M_Twice.map", main_file(2), "b.kvf");
    f.add("maps/kv_m_twice_c.cft", collision_file(3), "b.kvf");
    const ClientFolder& folder = f.open();

    std::vector<MapEntry> maps = list_maps(folder);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].path, "maps/kv_m_twice.map");

    std::string error;
    // "twice" is an id, so this load goes through list_maps; the collision-only load below names
    // the entry key and skips that search.
    auto map = load_map(folder, "twice", map_part_drawn | map_part_collision, &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->triangle_count, 2u);                    // the later main file
    EXPECT_EQ(map->collision_indices.size() / 3, 3u);      // the later collision file
    // Three triangles with three points each, with no points from the one-triangle file mixed in.
    EXPECT_EQ(map->collision_vertices.size(), 9u);
    auto collision_only = load_map(folder, "maps/kv_m_twice.map", map_part_collision, &error);
    ASSERT_TRUE(collision_only) << error;
    EXPECT_EQ(collision_only->collision_indices.size() / 3, 3u);
}

TEST(MapList, IdsPathsAndScripts) {
    test::MapFolder f;
    f.add("aaa/kv_m_a.map", "m");  // first in key order, yet "ground/" wins
    f.add("ground/kv_m_a.map", "m");
    f.add("beta/kv_m_b.map", "m");
    // Added after "beta/" but first in key order, so it takes id "b" when no "ground/" entry
    // competes.
    f.add("alpha/kv_m_b.map", "m");
    f.add("x/P/kv_m_a.map", "m");
    f.add("ground/kv_m_a.xml", "s");
    f.add("kv_m_b.xml", "s");  // only by the stem at the top level
    f.add("ground/kv_m_c_plain.map", "m");
    f.add("readme.txt", "t");
    const ClientFolder& folder = f.open();
    std::vector<MapEntry> maps = list_maps(folder);
    // Six ".map" entries share four ids; "readme.txt" and the scripts are not listed.
    ASSERT_EQ(maps.size(), 4u);
    EXPECT_EQ(maps[0].id, "a");
    EXPECT_EQ(maps[0].path, "ground/kv_m_a.map");
    EXPECT_TRUE(maps[0].has_script);
    EXPECT_EQ(maps[1].id, "b");
    EXPECT_EQ(maps[1].path, "alpha/kv_m_b.map");
    EXPECT_TRUE(maps[1].has_script);
    EXPECT_EQ(maps[2].id, "c_plain");
    EXPECT_EQ(maps[2].name, "C Plain");
    EXPECT_FALSE(maps[2].has_script);
    // The pack folder keeps this map apart from the two others named "kv_m_a.map".
    EXPECT_EQ(maps[3].id, "x-p-a");

    test::MapFolder none;
    none.add("readme.txt", "t");
    // Here an archive exists but holds no ".map" entry, which also gives an empty list.
    EXPECT_TRUE(list_maps(none.open()).empty());
}

}  // namespace
}  // namespace kv1::data
