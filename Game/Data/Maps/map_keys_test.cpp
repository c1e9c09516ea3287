#include "Game/Data/Maps/map_keys.h"

#include <gtest/gtest.h>

#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_test_folder.h"

namespace kv1::data {
namespace {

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
    auto wall = resolve_texture(*library, "ground/town.map", "wall01.tga");
    ASSERT_TRUE(wall);
    EXPECT_EQ(library->entry_key(*wall), "ground/level1/wall01.dds");
    EXPECT_TRUE(resolve_texture(*library, "town.map", "top.png"));
    EXPECT_FALSE(resolve_texture(*library, "ground/town.map", "twin.jpg"));  // two candidates
    EXPECT_FALSE(resolve_texture(*library, "other/town.map", "wall01.tga"));
}

TEST(MapList, IdsPathsAndScripts) {
    test::MapFolder f;
    f.add("aaa/kv_m_a.map", "m");  // first in key order, yet "ground/" wins
    f.add("ground/kv_m_a.map", "m");
    f.add("beta/kv_m_b.map", "m");
    f.add("alpha/kv_m_b.map", "m");
    f.add("x/P/kv_m_a.map", "m");
    f.add("ground/kv_m_a.xml", "s");
    f.add("kv_m_b.xml", "s");  // only by the stem at the top level
    f.add("ground/kv_m_c_plain.map", "m");
    f.add("readme.txt", "t");
    const ClientFolder& folder = f.open();
    std::vector<MapEntry> maps = list_maps(folder);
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
    EXPECT_EQ(maps[3].id, "x-p-a");

    test::MapFolder none;
    none.add("readme.txt", "t");
    EXPECT_TRUE(list_maps(none.open()).empty());
}

}  // namespace
}  // namespace kv1::data
