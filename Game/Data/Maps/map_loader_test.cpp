/*
 * Builds client folders from fixtures, loads maps out of them with load_map and checks the
 * resulting map field by field. The StandardMaps tests share one folder that is written and opened
 * before the first of them runs, and they only read from it. The MapTextures tests each build a
 * tiny map of their own with SmallMap, add or replace files, and open the folder after that. The
 * parts argument is a bit mask choosing drawn geometry, collision and script; 7 asks for all
 * three. Most failure tests compare the exact error text, so rewording a message in the loader
 * breaks them.
 */
#include "Game/Data/Maps/map_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_test_folder.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv1::data {
namespace {

using fixtures::standard_map_facts;

// The standard client folder, with its map set, written once for the suite.
class StandardMaps : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. The files must be written
    // before set_folder looks at the path. A failed ASSERT returns at once, so folder_ stays null
    // when the write fails.
    static void SetUpTestSuite() {
        dir_ = new fixtures::TempFolder("stdmaps");
        std::string error;
        ASSERT_TRUE(fixtures::standard_client_folder().write(dir_->path(), &error)) << error;
        folder_ = new ClientFolder;
        ASSERT_TRUE(folder_->set_folder(dir_->path()));
    }
    // The ClientFolder goes before the TempFolder whose path it was given. Deleting a null pointer
    // does nothing, so this also holds when the set-up stopped early.
    static void TearDownTestSuite() {
        delete folder_;
        delete dir_;
    }
    // Static because GoogleTest makes a new fixture object for each test, while the folder has to
    // outlive them all.
    static fixtures::TempFolder* dir_;
    static ClientFolder* folder_;
};
fixtures::TempFolder* StandardMaps::dir_ = nullptr;
ClientFolder* StandardMaps::folder_ = nullptr;

// Needs a vector of non-zero length, since it divides by that length; the callers here pass fixed
// non-zero values.
eng::Vec3 unit(eng::Vec3 v) { return v * (1.0f / length(v)); }

// Entries are checked by position, so their order is part of what is promised: ids in alphabetical
// order, with "arena" ahead of the longer "arena-bomb".
TEST_F(StandardMaps, TheMapListListsTheSet) {
    std::vector<MapEntry> maps = list_maps(*folder_);
    ASSERT_EQ(maps.size(), 5u);
    EXPECT_EQ(maps[0].id, "arena");
    EXPECT_EQ(maps[1].id, "arena-bomb");
    EXPECT_EQ(maps[2].id, "pirateship");
    EXPECT_TRUE(maps[2].has_script);
    EXPECT_EQ(maps[3].id, "town");
    EXPECT_EQ(maps[3].path, standard_map_facts().town_key);
    EXPECT_EQ(maps[3].name, "Town");
    EXPECT_TRUE(maps[3].has_script);
    EXPECT_EQ(maps[4].id, "yard");
    EXPECT_TRUE(maps[4].has_script);  // its script lies at the top level
}

// Runs the eight masks from 0 to 7. Each expected value hangs on the bool of its part, so the test
// shows both that a requested part is filled and that one not requested leaves its fields empty.
TEST_F(StandardMaps, TownLoadsByIdWithEachCombinationOfParts) {
    const auto& facts = standard_map_facts();
    for (int parts = 0; parts <= 7; ++parts) {
        // Adds the mask to every failure message of this round, without which the eight loads
        // could not be told apart.
        SCOPED_TRACE(parts);
        std::string error;
        auto map = load_map(*folder_, "town", parts, &error);
        ASSERT_TRUE(map) << error;
        bool drawn = parts & map_part_drawn, collision = parts & map_part_collision, script = parts & map_part_script;

        // Whatever the parts: names, the script's texts and the world file's sun.
        EXPECT_EQ(map->path, facts.town_key);
        EXPECT_EQ(map->id, "town");
        EXPECT_EQ(map->name, "Town");
        EXPECT_EQ(map->objective_type, "Bomb");
        EXPECT_EQ(map->load_image, "load/kv_l_town.jpg");
        // The length is about 2.291, so the expected direction is roughly (-0.436, -0.873, 0.218).
        eng::Vec3 sun = unit({-1, -2, 0.5f});  // the first directional light has no direction
        EXPECT_NEAR(map->sun_direction.x, sun.x, 1e-6f);
        EXPECT_NEAR(map->sun_direction.y, sun.y, 1e-6f);
        EXPECT_EQ(map->sun_colour, (eng::Vec3{1.2f, 0.2f, 0.5f}));

        // Script.
        EXPECT_EQ(map->spawns.size(), script ? facts.town_red + facts.town_blue + facts.town_personal : 0u);
        EXPECT_EQ(map->mission_objects.size(), script ? 2u : 0u);
        EXPECT_EQ(map->zombie_spawns.size(), script ? 2u : 0u);
        EXPECT_EQ(map->sectors.size(), script ? 2u : 0u);

        // Drawn.
        EXPECT_EQ(map->mesh_count, drawn ? facts.town_meshes : 0u);
        EXPECT_EQ(map->triangle_count, drawn ? facts.town_drawn_triangles : 0u);
        EXPECT_EQ(map->missing_textures, drawn ? facts.town_missing_textures : 0u);
        EXPECT_EQ(map->unresolved_mesh_textures, drawn ? 1u : 0u);
        EXPECT_EQ(map->textures.size(), drawn ? 2u : 0u);
        EXPECT_EQ(!map->vertices.empty(), drawn);
        EXPECT_EQ(!map->materials.empty(), drawn);
        EXPECT_EQ(map->sky[0], drawn ? "sky/town_ft.jpg" : "");
        EXPECT_EQ(map->billboards.size(), drawn ? 1u : 0u);
        EXPECT_EQ(map->animated.size(), drawn ? 1u : 0u);
        EXPECT_EQ(map->missing_meshes.size(), drawn ? 1u : 0u);

        // Collision: the file's 14 triangles, then two crates (12 each), the ladder, the flag
        // and the sign (2 each); the lamp is not collidable.
        size_t tris = map->collision_indices.size() / 3;
        // The 30 is 2 x 12 + 3 x 2, which with the file's own 14 makes 44 triangles.
        EXPECT_EQ(tris, collision ? facts.town_collision_triangles + 30 : 0u);
        // Surfaces and objects run parallel to the triangles, one entry each, and must stay the
        // same length even when there are none.
        EXPECT_EQ(map->triangle_surfaces.size(), tris);
        EXPECT_EQ(map->triangle_objects.size(), tris);
        // Drawing and collision both need the placed objects, so either part alone brings the full
        // count; a script-only load leaves it at 0.
        EXPECT_EQ(map->placed_objects, drawn || collision ? facts.town_placements : 0u);
        if (collision) {
            // triangle_objects holds positions in this list. Entry 0 stands for the map itself,
            // and the two crates share the single entry 1. The lamp has no entry because it adds
            // no collision triangles.
            EXPECT_EQ(map->object_names, (std::vector<std::string>{"map", "crate", "rope_ladder01", "flag", "sign"}));
            // The map file's own triangles come first, with surface 0 and object 0; those of
            // placed objects are appended after them.
            for (size_t t = 0; t < facts.town_collision_triangles; ++t) {
                EXPECT_EQ(map->triangle_surfaces[t], 0);
                EXPECT_EQ(map->triangle_objects[t], 0);
            }
            // The first triangle past the file's own belongs to a crate, hence wood and object 1.
            EXPECT_EQ(map->triangle_surfaces[facts.town_collision_triangles], uint8_t(SurfaceClass::wood));
            EXPECT_EQ(map->triangle_objects[facts.town_collision_triangles], 1);
            // Gathered into a set because the test only asks that a ladder surface occurs
            // somewhere, not at which triangle.
            std::set<uint8_t> surfaces(map->triangle_surfaces.begin(), map->triangle_surfaces.end());
            EXPECT_TRUE(surfaces.count(uint8_t(SurfaceClass::ladder)));
            // ASSERT stops at the first bad index instead of reporting a failure for each one.
            for (uint32_t i : map->collision_indices) ASSERT_LT(i, map->collision_vertices.size());
        } else {
            // The entry for the map is present even without collision, so object 0 keeps its
            // meaning.
            EXPECT_EQ(map->object_names, std::vector<std::string>{"map"});
        }
        if (drawn || collision) {
            EXPECT_LE(map->bounds_min.x, -2000.0f);  // the ground's edge, halved
            EXPECT_GE(map->bounds_max.x, 2000.0f);
        } else {
            // With no geometry to widen it, the box keeps its starting minimum of 1e30. Code that
            // uses the bounds has to expect this after a script-only load.
            EXPECT_EQ(map->bounds_min.x, 1e30f);
        }
        // Each batch is a run of indices with one material. The start is widened to size_t before
        // the sum so that it does not wrap at 32 bits where size_t is larger.
        for (const MapBatch& b : map->batches) {
            ASSERT_LE(size_t(b.first) + b.count, map->indices.size());
            ASSERT_LT(b.material, map->materials.size());
        }
        for (uint32_t i : map->indices) ASSERT_LT(i, map->vertices.size());
    }
}

// Loads the script alone and compares it with the fixture it was written from. Spawns come grouped
// by kind: entry 1 is a red one of kind 0, entry 3 has kind 1 and entry 6 kind 2.
TEST_F(StandardMaps, ScriptPositionsAreHalvedAndAnglesTurned) {
    auto map = load_map(*folder_, "town", map_part_script, nullptr);
    ASSERT_TRUE(map);
    const WorldScript& s = standard_map_facts().town_script;
    ASSERT_EQ(map->spawns.size(), 10u);
    const MapSpawn& red1 = map->spawns[1];
    EXPECT_EQ(red1.kind, 0);
    // Halving a float of ordinary size is exact in binary, so equality is a fair test here, while
    // the turned angle below gets a tolerance.
    EXPECT_EQ(red1.x, s.spawn_red[1].x * 0.5f);
    EXPECT_NEAR(red1.yaw, 135, 1e-4f);
    EXPECT_EQ(red1.sector, "red_base");
    EXPECT_EQ(map->spawns[3].kind, 1);
    EXPECT_EQ(map->spawns[6].kind, 2);
    // The capital letter matters: the side is recognised in this spelling as well.
    EXPECT_TRUE(map->evacuation_zones[0].blue);  // "Blue"
    EXPECT_FALSE(map->evacuation_zones[1].blue);
    EXPECT_EQ(map->evacuation_zones[0].radius, 150);
    EXPECT_EQ(map->water_mark_positions[0].location, "harbor");
    EXPECT_EQ(map->target_areas[0].corner_b, (eng::Vec3{100, 50, 100}));
    // 180 and -180 degrees are the same heading, so the sign is dropped before comparing.
    EXPECT_NEAR(std::fabs(map->target_areas[0].yaw), 180, 1e-3f);
    EXPECT_EQ(map->npc_spawns[0], (eng::Vec3{50, 5, 50}));
    EXPECT_EQ(map->ammo_boxes[0], (eng::Vec3{100, 5, 100}));
    EXPECT_EQ(map->human_spawns[0].kind, 1);
    EXPECT_EQ(map->mission_objects[0].angles, (eng::Vec3{0, 90, 0}));
    EXPECT_EQ(map->sounds[0].max_distance, 2000);
    EXPECT_TRUE(map->sounds[0].loop);
    EXPECT_EQ(map->sectors[1].text, "South Gate");
}

TEST_F(StandardMaps, DrawnGeometryMaterialsAndProps) {
    auto map = load_map(*folder_, "town", 7, nullptr);
    ASSERT_TRUE(map);
    // Map textures: the list's numbers, else derived; each name once per (name, for props).
    auto material = [&](const std::string& name, bool props) -> const Material* {
        // Materials with slots, such as the sign's cycling one, are passed over, so a name finds
        // its plain material. The pointer refers into map->materials and is good only while the
        // map lives; null means no match.
        for (const Material& m : map->materials)
            if (m.name == name && m.for_props == props && m.slots.empty()) return &m;
        return nullptr;
    };
    const Material* grass = material("ground/town/level1/grass_field.png", false);
    ASSERT_TRUE(grass);
    EXPECT_EQ(grass->impact, 2);
    EXPECT_EQ(grass->surface, SurfaceClass::grass);
    const Material* roof = material("ground/town/level1/metal_roof.jpg", false);
    ASSERT_TRUE(roof);
    EXPECT_EQ(roof->impact, 1);  // derived from the metal class
    const Material* missing = material("ground/town/level1/missing_floor.dds", false);
    ASSERT_TRUE(missing);
    // A texture that cannot be found still gets its material, only with an empty handle, so
    // batches that refer to it keep a valid index.
    EXPECT_FALSE(missing->handle);
    EXPECT_EQ(map->textures[0], "ground/town/level1/grass_field.png");
    EXPECT_EQ(map->textures[1], "ground/town/level1/wall.tga");

    // The roof's vertex normals were zero: its face normals point up.
    int up = 0;
    // Each matching vertex adds 1. The normal is compared exactly, so one that is merely close to
    // upright does not count.
    for (const MapVertex& v : map->vertices) up += v.position.y == 300 && v.normal == eng::Vec3(0, 1, 0);
    EXPECT_GE(up, 4);
    // Second coordinates beyond 64 are dropped.
    for (const MapVertex& v : map->vertices) EXPECT_LE(std::fabs(v.uv2[0]), 64);

    // Props: the lamp's cone, the sign's billboard anchored at its foot, the flag's frames.
    ASSERT_EQ(map->light_shapes.size(), 2u);
    // The lamp's cone comes first and the sign's shape second, so the order of light_shapes
    // matters to this test.
    const LightShape& cone = map->light_shapes[0];
    EXPECT_EQ(cone.kind, 1);
    EXPECT_EQ(cone.position, (eng::Vec3{0, 600, 1000}));
    EXPECT_NEAR(cone.length, 250, 1e-3f);
    EXPECT_NEAR(cone.direction.y, -1, 1e-6f);
    EXPECT_NEAR(cone.width, 300, 1e-2f);
    EXPECT_EQ(cone.colour, 0xFFFFE0A0u);
    ASSERT_EQ(map->billboards.size(), 1u);
    const Billboard& sign = map->billboards[0];
    EXPECT_TRUE(sign.fix_y);
    EXPECT_EQ(sign.position, (eng::Vec3{-1000, 0, -1000}));
    EXPECT_NEAR(sign.width, 200, 1e-3f);
    EXPECT_NEAR(sign.height, 100, 1e-3f);
    // This shape sits halfway up the sign: the foot is at 0 and the height is 100, which gives 50.
    EXPECT_EQ(map->light_shapes[1].position, (eng::Vec3{-1000, 50, -1000}));
    EXPECT_EQ(map->materials[sign.material].slots.size(), 2u);
    EXPECT_FLOAT_EQ(map->materials[sign.material].slot_time, 0.25f);
    ASSERT_EQ(map->animated.size(), 1u);
    // Three frames of six entries each; six fits the flag's two triangles at three corners apiece.
    EXPECT_EQ(map->animated[0].frames.size(), 3u);
    EXPECT_EQ(map->animated[0].frames[0].size(), 6u);
    EXPECT_FLOAT_EQ(map->animated[0].frame_time, 0.08f);
    EXPECT_EQ(map->animated_objects, 2u);  // the flag, and the sign's cycling textures
    // at() throws when the name is absent, so a missing entry fails the test instead of adding an
    // empty one.
    EXPECT_EQ(map->missing_meshes.at("ghost").status, "no files");
    EXPECT_EQ(map->meshless_objects, 1u);

    // The surface tree over the drawn geometry answers with impact materials.
    eng::Bvh tree;
    map->build_surface_bvh(tree);
    eng::Bvh::Hit hit;
    // The ray drops straight from height 100 to -100, so it must meet the ground at height 0. The
    // kind it reports is the same 2 that the grass material has as its impact above.
    tree.ray_cast(hit, {1200, 100, -1700}, {1200, -100, -1700});
    ASSERT_GE(hit.triangle, 0);
    EXPECT_EQ(hit.kind, 2);  // grass
    EXPECT_NEAR(hit.position.y, 0, 1e-4f);

    // A level above 0 also rules out -1, the answer for a map without textures.
    float level = map->mean_texture_level(*folder_);
    EXPECT_GT(level, 0.0f);
    EXPECT_LE(level, 2.0f);
}

// Covers a map without a world file, whose props come from a placement file instead. It is asked
// for by its file name without the extension, not by its id.
TEST_F(StandardMaps, YardPlacesItsPropsFromThePlacementFile) {
    std::string error;
    auto map = load_map(*folder_, "KV_M_Yard", 7, &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->placed_objects, 2u);
    // Its collision file's triangles, then the two crates'.
    EXPECT_EQ(map->collision_indices.size() / 3, standard_map_facts().yard_collision_triangles + 24);
    EXPECT_EQ(map->spawns.size(), 2u);
    EXPECT_EQ(map->objective_type, "Deathmatch");
    // No world file: the default sun, normalised.
    eng::Vec3 sun = unit({-0.35f, -0.85f, 0.4f});
    // The default vector has a length of about 1.0025, so z becomes about 0.399 instead of 0.4.
    // The tolerance is tight enough to notice when the scaling is left out.
    EXPECT_NEAR(map->sun_direction.z, sun.z, 1e-6f);
    EXPECT_EQ(map->sky[0], "");
}

// A map can be asked for by id, by file name or by full key, in mixed case. The id comes from the
// key by dropping folder, prefix and extension, so all three lead to "town".
TEST_F(StandardMaps, NamesKeysAndFailures) {
    std::string error;
    auto by_key = load_map(*folder_, "Ground/Town/KV_M_Town.map", 4, &error);
    ASSERT_TRUE(by_key) << error;
    EXPECT_EQ(by_key->id, "town");
    EXPECT_TRUE(load_map(*folder_, "KV_M_Town", 4, &error));

    // A plain name already fails when it is looked up, and the message repeats it as typed. A
    // ".map" key passes that stage and fails only when its file is read.
    EXPECT_FALSE(load_map(*folder_, "Nowhere", 7, &error));
    EXPECT_EQ(error, "no map called Nowhere");
    EXPECT_FALSE(load_map(*folder_, "ground/none.map", 1, &error));
    EXPECT_EQ(error, "ground/none.map: cannot read the map");
    // Without the drawn part the main file is never read.
    auto script_only = load_map(*folder_, "ground/none.map", 4, &error);
    ASSERT_TRUE(script_only);
    EXPECT_EQ(script_only->id, "none");
    EXPECT_TRUE(script_only->spawns.empty());

    // A ClientFolder never pointed at a directory must give an error, and the last call shows that
    // a failing load also accepts a null error pointer.
    ClientFolder empty;
    EXPECT_FALSE(load_map(empty, "town", 7, &error));
    EXPECT_EQ(error, "the client has no area archives");
    EXPECT_FALSE(load_map(empty, "town", 7, nullptr));
}

// A one-mesh map over the given texture list, with small variations per test.
struct SmallMap {
    test::MapFolder f;
    // Kept after construction so that a test can alter it or write it again into an emptied
    // folder.
    MapMainFile main;

    // Each entry of groups is the texture index of one group, with -1 for none, and each group is
    // one triangle with three vertices of its own. Empty groups make a mesh without vertices.
    SmallMap(const std::vector<TextureListEntry>& list, std::vector<int32_t> groups) {
        main.format = 6;
        main.version = 1;
        MapMesh mesh;
        mesh.name = "m";
        for (int i = 0; i < 3 * int(groups.size()); ++i) {
            MapVertex v;
            // i % 3 picks the corner and i / 3 the triangle, each 200 further along z so that they
            // do not overlap. Vertex 5 is corner 2 of triangle 1 and lands at (0, 0, 300).
            v.position = {float(i % 3 == 1 ? 100 : 0), 0, float(i % 3 == 2 ? 100 : 0) + 200 * float(i / 3)};
            v.normal = {0, 0, 0};
            mesh.vertices.push_back(v);
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            MapGroup group;
            group.texture = groups[g];
            // Group 1 gets 3, 5, 4. Corners 1 and 2 are swapped, which makes the cross product of
            // the edges point up.
            group.indices = {uint16_t(3 * g), uint16_t(3 * g + 2), uint16_t(3 * g + 1)};
            group.face_normals = {{0, 0, 0}};  // no usable normal anywhere
            mesh.groups.push_back(group);
        }
        main.meshes.push_back(mesh);
        f.add("maps/kv_m_small.map", fixtures::write_map_main(main));
        f.add("maps/kv_m_small.msf", fixtures::write_texture_list(list));
    }
};

// One group per list entry gives one material per entry in the same order, so materials[i] can be
// checked against list line i; the prop's material follows as number 6.
TEST(MapTextures, SurfaceClassesAndImpacts) {
    SmallMap m({{"Old_Metal_Box.dds", 0, false},
                {"icebox.tga", 0, false},
                {"office.bmp", 0, false},
                {"floor.dds", 10, true},
                {"stone.dds", 12, true},
                {"plain.png", 0, false}},
               {0, 1, 2, 3, 4, 5, -1});
    m.f.add("object/p.osf", fixtures::write_osf({"p.val", "", {}, {"sub/stone.jpg"}}));
    m.f.add("object/p.val", fixtures::write_mesh_block(fixtures::box_mesh({0, 0, 0}, {1, 1, 1})));
    fixtures::WldSpec world;
    world.object_names = {"p"};
    world.sections.resize(1);
    Placement p;
    // The identity matrix, so the prop stands at the origin, neither turned nor scaled.
    p.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    world.sections[0].placements = {p};
    m.f.add("world/kv_m_small.wld", fixtures::write_wld(world));
    std::string error;
    auto map = load_map(m.f.open(), "small", 3, &error);
    ASSERT_TRUE(map) << error;
    ASSERT_GE(map->materials.size(), 7u);
    EXPECT_EQ(map->materials[0].surface, SurfaceClass::metal);  // "metal" before "box"
    EXPECT_EQ(map->materials[1].surface, SurfaceClass::wood);   // "box" before "ice"
    EXPECT_EQ(map->materials[2].surface, SurfaceClass::snow);   // "office" holds "ice"
    EXPECT_EQ(map->materials[3].impact, 8);                     // 10 is refused: from concrete
    EXPECT_EQ(map->materials[4].impact, 12);
    // Neither the list nor the name says anything here, so the impact falls back to the same 8 as
    // for concrete.
    EXPECT_EQ(map->materials[5].impact, 8);
    // The prop's texture shares the stem "stone": impact 12 too.
    EXPECT_EQ(map->materials[6].name, "sub/stone.jpg");
    EXPECT_TRUE(map->materials[6].for_props);
    EXPECT_EQ(map->materials[6].impact, 12);
    // No picture was added at all. The count covers the six listed textures but not the prop's
    // own.
    EXPECT_EQ(map->missing_textures, 6u);
    // The group without a texture is neither drawn nor counted.
    EXPECT_EQ(map->triangle_count, 6u);
    // No usable normal at all: (0, 1, 0). (The prop's vertices follow the mesh's 18.)
    ASSERT_GE(map->vertices.size(), 18u);
    // Six drawn groups with three corners each make 18; the seventh adds no vertices here.
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(map->vertices[i].normal, (eng::Vec3{0, 1, 0}));
}

// Decides between files of the same stem. The map and its list lie in the default archive, and
// some of the pictures in "b.kvf".
TEST(MapTextures, TheMapsOwnArchiveWinsUnderAnotherFormat) {
    SmallMap m({{"tex/wall.tga", 0, false}, {"tex/roof.tga", 0, false}, {"tex/loose.png", 0, false}},
               {0, 1, 2});
    m.f.add("tex/wall.dds", fixtures::dds(fixtures::gradient(4, 4, 1, false), 0, false));  // beside the list
    // This is the exact name from the list, yet it loses to the .dds above because that one shares
    // the list's archive.
    m.f.add("tex/wall.tga", fixtures::tga(fixtures::gradient(4, 4, 2, false), 2), "b.kvf");
    m.f.add("tex/roof.tga", fixtures::tga(fixtures::gradient(4, 4, 3, false), 2), "b.kvf");
    m.f.add("tex/loose.jpg", fixtures::jpg(fixtures::gradient(4, 4, 4, false)), "b.kvf");
    std::string error;
    auto map = load_map(m.f.open(), "small", 1, &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->materials[0].name, "tex/wall.dds");
    EXPECT_EQ(map->materials[1].name, "tex/roof.tga");  // nothing else in the list's archive
    EXPECT_EQ(map->materials[2].name, "tex/loose.jpg");
    // Two of the three names resolve to another extension, but only one is counted as loose.
    EXPECT_EQ(map->loose_textures, 1u);
    EXPECT_EQ(map->missing_textures, 0u);
}

// Each block starts from an emptied folder and leaves one thing wrong, so each message can be tied
// to its cause.
TEST(MapTextures, TextureTableFailuresEndTheLoad) {
    std::string error;
    {
        SmallMap m({}, {});
        // Drops the files the constructor added, so the map can be written back without its
        // texture list.
        m.f.builder = {};
        m.f.add("maps/kv_m_small.map", fixtures::write_map_main(m.main));
        EXPECT_FALSE(load_map(m.f.open(), "small", 1, &error));
        EXPECT_EQ(error, "maps/kv_m_small.map: no texture table");
    }
    {
        SmallMap m({}, {});
        m.f.builder = {};
        m.f.add("maps/kv_m_small.map", fixtures::write_map_main(m.main));
        // The list is found at the top level although the map lies in "maps/"; otherwise the
        // message would be that there is no table.
        m.f.add("kv_m_small.msf", "garbage");
        EXPECT_FALSE(load_map(m.f.open(), "small", 1, &error));
        EXPECT_EQ(error, "maps/kv_m_small.map: texture table unreadable");
    }
    {
        SmallMap m({}, {});
        MapMainFile broken = m.main;
        // There is no texture list here either, yet the version is what gets reported: the main
        // file is parsed before the list is asked for.
        broken.version = 2;
        m.f.builder = {};
        m.f.add("maps/kv_m_small.map", fixtures::write_map_main(broken));
        EXPECT_FALSE(load_map(m.f.open(), "small", 7, &error));
        EXPECT_EQ(error, "maps/kv_m_small.map: unsupported format version");
    }
}

TEST(MapTextures, SkyFacesSunAndNoTextureLevel) {
    SmallMap m({}, {});
    fixtures::WldSpec world;
    world.sky_flag = 1;
    world.sky = {"a.png", "b.png", "c.png", "d.png", "e.png"};  // the sixth name is written empty
    world.sections.resize(1);
    // The sun is taken from a light of type 3 with a usable direction. The first has none and the
    // third is of another type, so the last is used and its (0, 0, 5) becomes (0, 0, 1).
    world.sections[0].lights = {fixtures::light(3, {0.1f, 0.5f, 3}, {0, 0, 0}),
                                fixtures::light(3, {0.1f, 0.5f, 3}, {0, 0, 1e-3f}),  // too short
                                fixtures::light(2, {1, 1, 1}, {1, 0, 0}),
                                fixtures::light(3, {0.1f, 0.5f, 3}, {0, 0, 5})};
    m.f.add("world/kv_m_small.wld", fixtures::write_wld(world));
    m.f.add("sky/a.png", fixtures::png(fixtures::gradient(2, 2, 1, false)));
    std::string error;
    auto map = load_map(m.f.open(), "small", 7, &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->sky[0], "sky/a.png");  // only faces that are found get a key
    EXPECT_EQ(map->sky[1], "");
    EXPECT_EQ(map->sky[5], "");
    EXPECT_EQ(map->sun_direction, (eng::Vec3{0, 0, 1}));
    // Each channel is held between 0.2 and 1.2: 0.1 rises to 0.2, 0.5 stays and 3 falls to 1.2.
    EXPECT_EQ(map->sun_colour, (eng::Vec3{0.2f, 0.5f, 1.2f}));
    // -1 marks a map with no textures to average; the sky picture does not count as one.
    EXPECT_EQ(map->mean_texture_level(m.f.folder()), -1.0f);
}

// Each face: "sky/" + name, else the same loosely (another picture format), else the bare name
// exactly or loosely; the "sky/" folder wins over a bare name.
TEST(MapTextures, SkyFacesFallBackInOrder) {
    SmallMap m({}, {});
    fixtures::WldSpec world;
    world.sky_flag = 1;
    world.sky = {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"};
    world.sections.resize(1);
    m.f.add("world/kv_m_small.wld", fixtures::write_wld(world));
    // The same PNG bytes are stored under .dds and .jpg names too, since only the chosen key is
    // checked.
    auto picture = [] { return fixtures::png(fixtures::gradient(2, 2, 1, false)); };
    m.f.add("sky/a.png", picture());
    m.f.add("a.png", picture());
    m.f.add("sky/b.dds", picture());
    m.f.add("b.png", picture());
    m.f.add("c.png", picture());
    m.f.add("d.jpg", picture());
    m.f.add("sky/f.jpg", picture());
    m.f.add("f.png", picture());
    std::string error;
    auto map = load_map(m.f.open(), "small", map_part_drawn, &error);
    ASSERT_TRUE(map) << error;
    // Face b shows that a loose match in "sky/" beats an exact bare name, and f shows it again.
    // Face e exists nowhere and stays empty without failing the load.
    const std::string want[6] = {"sky/a.png", "sky/b.dds", "c.png", "d.jpg", "", "sky/f.jpg"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(map->sky[i], want[i]) << i;
}

}  // namespace
}  // namespace kv1::data
