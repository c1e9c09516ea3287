/*
 * Follows props from their definition text to the geometry placed in a map. The Osf test feeds
 * literal strings to the key/value helpers, the Props fixture writes files into a folder and asks
 * a MapLoader for definitions, and the later tests build a definition with def_of and read what
 * place_object adds to the Map. Map coordinates are half those of the files, so expected positions
 * are the transformed ones divided by two. Drawn indices gather in a BatchMap first, and
 * flush_batches hands them to the map. Light shapes are checked against a slow reference pass kept
 * here.
 */
#include "Game/Data/Maps/object_def.h"

#include <gtest/gtest.h>


#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Maps/map_test_folder.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

// The span borrows the string's bytes. The calls below pass a temporary, which lives only to the
// end of the full expression, so the result must not be stored.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Osf, KeysAndValues) {
    EXPECT_EQ(osf_value("[object data name]:crate.val", "Object Data Name"), "crate.val");
    // Blanks, tabs and the carriage return are trimmed at both ends, while the blank inside the
    // value stays.
    EXPECT_EQ(osf_value("x\n[Key]:\t a b \t\r\n", "KEY"), "a b");
    // A key with nothing after its colon gives an empty string, which callers can tell from an
    // absent key.
    EXPECT_EQ(osf_value("[Key]:", "Key"), "");
    // The first line with the key decides, so its missing colon gives none even though a later
    // line is well formed.
    EXPECT_EQ(osf_value("[Key] no colon\n[Key]: later", "Key"), std::nullopt);
    // The bracket has to be the first character of its line.
    EXPECT_EQ(osf_value(" [Key]: indented", "Key"), std::nullopt);
    EXPECT_EQ(osf_value("[Key: unclosed\n[Key]: second", "Key"), "second");
    // The whole bracketed key is compared, so a longer key that merely starts the same is passed
    // over.
    EXPECT_EQ(osf_value("[Keys]: no\n[Key]: yes", "Key"), "yes");
    EXPECT_EQ(osf_value("[Key]: a: b", "Key"), "a: b");
    auto range = osf_find("ab\n[K]: v\n", "K");
    ASSERT_TRUE(range);
    // Counting from 0, the second line starts at 3, its colon is at 6 and the blank at 7. The
    // range therefore begins at the trimmed value and ends one past it.
    EXPECT_EQ(range->first, 8u);
    EXPECT_EQ(range->second, 9u);

    // Bracketed text alone is not enough; without the data name key the bytes are refused as a
    // definition.
    EXPECT_EQ(osf_text(bytes_of("[Object_Type]: box")).code, Result::malformed_record);
    EXPECT_TRUE(osf_text(bytes_of("[Object Data Name]: a.val")));

    // Only a value starting with "0" turns collision off. An absent key, an empty value and a word
    // all leave the prop solid.
    const std::pair<const char*, bool> crash[] = {
        {"", true}, {"[Crash_Data]:", true}, {"[Crash_Data]: 1", true}, {"[Crash_Data]: 0", false},
        {"[Crash_Data]: 00", false}, {"[Crash_Data]: yes", true},
    };
    for (const auto& [text, collidable] : crash) {
        CrashData c = osf_crash_data(text);
        EXPECT_EQ(!(c.present && !c.value), collidable) << text;
    }

    // The count limits how many names are taken, and the empty line does not use any of it up.
    // With a count of 2, c.dds is left out.
    EXPECT_EQ(osf_mapping_sources("[Mapping Source Count]: 2\n\n a.dds\t\r\nb.dds\nc.dds\n"),
              (std::vector<std::string>{"a.dds", "b.dds"}));
    // A line opening a new key ends the list early, so b.dds is not taken although the count
    // allows three.
    EXPECT_EQ(osf_mapping_sources("[Mapping Source Count]: 3\na.dds\n[Next]: x\nb.dds"),
              std::vector<std::string>{"a.dds"});
    EXPECT_TRUE(osf_mapping_sources("[Mapping Source Count]: -2\na.dds").empty());
    EXPECT_TRUE(osf_mapping_sources("[Mapping Source Count]: none\na.dds").empty());
    // The leading number is enough, and the list may end before the count is reached.
    EXPECT_EQ(osf_mapping_sources("[Mapping Source Count]: 5 names\na.dds").size(), 1u);
    // A count too large for 32 bits yields no names rather than being cut down to the limit.
    EXPECT_TRUE(osf_mapping_sources("[Mapping Source Count]: 99999999999\na.dds").empty());

    EXPECT_TRUE(is_ladder_name("object/Rope_LADDER01.dds"));
    EXPECT_FALSE(is_ladder_name("lad der"));
}

// Props written into a folder, with a loader over them.
class Props : public ::testing::Test {
protected:
    test::MapFolder f;
    Map map;
    // Declared last so that it is destroyed first, while the folder and the map it was built over
    // still exist.
    std::unique_ptr<MapLoader> loader;

    // Writes the definition and, when a mesh is given, the ".val" of the same name. Tests add all
    // their files before calling open().
    void prop(const std::string& name, const fixtures::OsfSpec& osf, const fixtures::MeshBlockSpec* mesh = nullptr) {
        f.add("object/" + name + ".osf", fixtures::write_osf(osf));
        if (mesh) f.add("object/" + name + ".val", fixtures::write_mesh_block(*mesh));
    }
    // A second call destroys the previous loader, so references obtained from that one go stale.
    MapLoader& open(int parts = 7) {
        loader = std::make_unique<MapLoader>(f.open(), map, parts);
        return *loader;
    }
};

TEST_F(Props, DefinitionsFromTheirFiles) {
    fixtures::MeshBlockSpec box = fixtures::box_mesh({0, 0, 0}, {10, 10, 10});
    fixtures::MeshBlockSpec quad = fixtures::quad_mesh(100, 50);
    fixtures::MeshBlockSpec narrow = fixtures::quad_mesh(0.5f, 50);
    fixtures::MeshBlockSpec deep = fixtures::quad_mesh(100, 50);
    deep.vertices[2].position.z = 10;  // a tenth of its width deep
    // The braces hold the mesh file name, the type, further keys and the texture names, in that
    // order.
    prop("crate", {"crate.val", "Wood_Box", {}, {"crate.dds"}}, &box);
    // The collision box starts at (1, 1, 1) instead of the origin, which lets the checks tell
    // which of the two meshes was read.
    f.add("object/crate_c.val", fixtures::write_mesh_block(fixtures::box_mesh({1, 1, 1}, {9, 9, 9})));
    f.add("object/crate.dds", "picture");
    prop("iron", {"iron.val", "Ladder_Iron", {}, {}}, &box);
    prop("plate", {"plate.val", "metalplate", {{"Crash_Data", "0"}}, {}}, &box);
    prop("pane", {"pane.val", "glassy", {{"TransParent", "1"}}, {}}, &box);
    prop("veil", {"veil.val", "cloth", {{"TransParent", "1"}, {"ZWriteEnable", "0"}, {"LightEnable", "0"}}, {}}, &box);
    prop("tree", {"tree.val", "billboard_fix_y_tree", {}, {}}, &quad);
    prop("leaf", {"leaf.val", "billboard", {}, {}}, &box);
    prop("thin", {"thin.val", "billboard", {}, {}}, &narrow);
    prop("slab", {"slab.val", "billboard", {}, {}}, &deep);
    prop("spark", {"spark.val", "Particle_Spark", {}, {}});
    prop("lamp", {"lamp.val", "light_point", {}, {}});
    prop("bare", {"bare.val", "", {}, {}});
    prop("rope_ladder01", {"rope_ladder01.val", "metal", {}, {}}, &quad);
    // Upper case and trailing blanks must not stop the mesh from being found. No alias.val exists,
    // so the geometry can come only from the named file.
    prop("alias", {"Shared.VAL  ", "mud", {}, {}});
    // A decoy outside "object/" with eight vertices; the wanted mesh in object/sub has four, so
    // the vertex count shows which was picked.
    f.add("other/shared.val", fixtures::write_mesh_block(box));
    f.add("object/sub/shared.val", fixtures::write_mesh_block(quad));
    f.add("object/shared_c.val", fixtures::write_mesh_block(quad));
    f.add("object/meshonly.val", fixtures::write_mesh_block(box));
    MapLoader& l = open();

    ObjectDef& crate = l.object_def("Crate");
    // Names ignore case and a definition is made once: both spellings return the same object, not
    // an equal copy.
    EXPECT_EQ(&crate, &l.object_def("crate"));
    EXPECT_EQ(crate.name, "crate");
    EXPECT_EQ(crate.surface, SurfaceClass::wood);
    ASSERT_TRUE(crate.render);
    ASSERT_TRUE(crate.collision);
    EXPECT_EQ(crate.collision->vertices[0].position, (eng::Vec3{1, 1, 1}));
    EXPECT_EQ(crate.texture.key, "object/crate.dds");
    // The file holds the word "picture", not an image, so a set handle says that the file was
    // found, not that it can be decoded.
    EXPECT_TRUE(crate.texture.handle);
    EXPECT_EQ(crate.status, "val unread");
    EXPECT_TRUE(crate.collidable);

    // The type "Ladder_Iron" names a ladder and a metal, and the ladder wins.
    EXPECT_EQ(l.object_def("iron").surface, SurfaceClass::ladder);
    EXPECT_EQ(l.object_def("plate").surface, SurfaceClass::metal);
    EXPECT_FALSE(l.object_def("plate").collidable);
    EXPECT_EQ(l.object_def("pane").surface, SurfaceClass::glass);
    EXPECT_FALSE(l.object_def("pane").no_depth_write);  // no ZWriteEnable line: depth writes stay
    EXPECT_TRUE(l.object_def("veil").no_depth_write);
    EXPECT_TRUE(l.object_def("veil").unlit);
    EXPECT_EQ(l.object_def("tree").billboard, 2u);
    // The type asks for a billboard, but the mesh has to qualify too. Leaf, thin and slab each
    // break one condition: vertex count, width and depth.
    EXPECT_EQ(l.object_def("leaf").billboard, 0u);   // eight vertices
    EXPECT_EQ(l.object_def("thin").billboard, 0u);   // half a unit wide
    EXPECT_EQ(l.object_def("slab").billboard, 0u);   // too deep
    EXPECT_TRUE(l.object_def("spark").emitter);
    EXPECT_TRUE(l.object_def("lamp").emitter);
    EXPECT_EQ(l.object_def("spark").status, "osf only: Particle_Spark");
    EXPECT_EQ(l.object_def("bare").status, "osf only: no type");
    EXPECT_EQ(l.object_def("nothing").status, "no files");
    EXPECT_EQ(l.object_def("meshonly").status, "val unread");
    // The type says metal; the word "ladder" in the prop's name overrides it.
    EXPECT_EQ(l.object_def("rope_ladder01").surface, SurfaceClass::ladder);

    // A definition naming another mesh: the folder's entry first, else by file name under
    // "object/"; its collision mesh beside it in the prop's folder.
    ObjectDef& alias = l.object_def("alias");
    EXPECT_EQ(alias.surface, SurfaceClass::dirt);
    EXPECT_EQ(alias.status, "val unread");
    ASSERT_TRUE(alias.render);
    EXPECT_EQ(alias.render->vertices.size(), 4u);  // object/sub/shared.val
    ASSERT_TRUE(alias.collision);
    // The collision name comes from the mesh, not the prop: object/shared_c.val is read, and there
    // is no alias_c.val.
    EXPECT_EQ(alias.collision->vertices.size(), 4u);
}

TEST_F(Props, TexturesOfAProp) {
    fixtures::MeshBlockSpec cycling = fixtures::quad_mesh(100, 100);
    // The mesh's frame count, not the number of names, sets how many slots are filled, so d.png
    // goes unused.
    cycling.texture_frames = 3;
    prop("screen", {"screen.val", "", {}, {"a.png", "B.png", "c.png", "d.png"}}, &cycling);
    f.add("object/a.png", "a");
    f.add("pics/b.png", "b");
    f.add("c.jpg", "c");
    MapLoader& l = open();
    ObjectDef& screen = l.object_def("screen");
    // The first name doubles as the prop's ordinary texture.
    EXPECT_EQ(screen.texture.key, "object/a.png");
    ASSERT_EQ(screen.slots.size(), 3u);  // three texture frames, four names
    EXPECT_EQ(screen.slots[0].key, "object/a.png");
    EXPECT_EQ(screen.slots[1].key, "pics/b.png");  // by file name anywhere
    EXPECT_EQ(screen.slots[2].key, "c.jpg");       // loosely, without its extension
    EXPECT_TRUE(screen.slots[2].handle);
    // Only the drawn part reads textures.
    Map other;
    // Reads the same folder into a separate map, so the parts asked for are what differs from the
    // loader above.
    MapLoader collision_only(f.folder(), other, map_part_collision);
    EXPECT_TRUE(collision_only.object_def("screen").texture.key.empty());
}

// Builds a definition without a folder by writing the mesh and reading it back. The collision mesh
// stays unset, and the surface keeps its default unless the test sets it.
ObjectDef def_of(const fixtures::MeshBlockSpec& desc, const std::string& name = "p") {
    ObjectDef def;
    def.name = name;
    def.render = read_mesh_block(fixtures::write_mesh_block(desc));
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
    EXPECT_TRUE(def.render->valid);
    def.texture.key = name + ".png";
    return def;
}

// Rows are laid out one after another with the translation in the last, so x, y and z land in
// elements 12 to 14.
Transform moved(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

TEST(PropPlacement, DrawnCollisionAndCounts) {
    ClientFolder none;
    Map map;
    MapLoader loader(none, map, 7);
    BatchMap batches;
    ObjectDef crate = def_of(fixtures::box_mesh({0, 0, 0}, {10, 10, 10}), "crate");
    crate.surface = SurfaceClass::wood;
    loader.place_object(crate, moved(100, 0, 0), batches);
    loader.place_object(crate, moved(100, 0, 0), batches);
    EXPECT_EQ(map.placed_objects, 2u);
    EXPECT_EQ(map.vertices.size(), 16u);
    // The crate has no collision mesh of its own, so its drawn mesh serves for collision: 8
    // vertices and 36 indices for each of two placements.
    EXPECT_EQ(map.collision_vertices.size(), 16u);
    EXPECT_EQ(map.collision_indices.size(), 72u);
    EXPECT_EQ(map.collision_objects, 2u);
    // Entry 0 stands for the map itself. Both crates share entry 1, which all 24 triangles (12 per
    // box) refer to.
    EXPECT_EQ(map.object_names, (std::vector<std::string>{"map", "crate"}));
    EXPECT_EQ(map.triangle_objects, std::vector<uint16_t>(24, 1));
    EXPECT_EQ(map.triangle_surfaces, std::vector<uint8_t>(24, uint8_t(SurfaceClass::wood)));
    EXPECT_EQ(map.vertices[1].position, (eng::Vec3{55, 0, 0}));  // (100 + 10) halved
    // Vertex 9 is vertex 1 of the second crate, after the 8 of the first.
    EXPECT_EQ(map.collision_vertices[9], (eng::Vec3{55, 0, 0}));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches.begin()->second.size(), 72u);
    // Flushing moves the gathered indices into the map and empties the gathering, which the check
    // after the emitter relies on.
    loader.flush_batches(batches, no_texture);
    ASSERT_EQ(map.batches.size(), 1u);
    EXPECT_EQ(map.batches[0].texture, no_texture);
    // The far corner (110, 10, 10) halved; the lower bound is (100, 0, 0) halved.
    EXPECT_EQ(map.batches[0].max, (eng::Vec3{55, 5, 5}));
    EXPECT_EQ(map.bounds_min, (eng::Vec3{50, 0, 0}));

    // An emitter counts as placed but adds no geometry. It is not reported as missing its mesh
    // either: the count of meshless props further down is 1, from the ghost alone.
    ObjectDef smoke;
    smoke.name = "smoke";
    smoke.emitter = true;
    loader.place_object(smoke, moved(0, 0, 0), batches);
    EXPECT_EQ(map.placed_objects, 3u);
    EXPECT_TRUE(batches.empty());
    EXPECT_EQ(map.collision_objects, 2u);

    // Without the drawn part: collision only, no materials, no missing meshes.
    Map server;
    MapLoader server_loader(none, server, map_part_collision | map_part_script);
    // Has neither a mesh nor the emitter flag, so it is the case that gets reported, though only
    // by a loader with the drawn part.
    ObjectDef ghost;
    ghost.name = "ghost";
    server_loader.place_object(crate, moved(0, 0, 0), batches);
    server_loader.place_object(ghost, moved(0, 0, 0), batches);
    EXPECT_TRUE(server.vertices.empty());
    EXPECT_TRUE(server.materials.empty());
    EXPECT_TRUE(server.missing_meshes.empty());
    EXPECT_EQ(server.collision_indices.size(), 36u);
    loader.place_object(ghost, moved(0, 0, 0), batches);
    EXPECT_EQ(map.missing_meshes["ghost"].count, 1u);
    EXPECT_EQ(map.meshless_objects, 1u);
}

TEST(PropPlacement, LaddersMaterialsAndBillboards) {
    ClientFolder none;
    Map map;
    MapLoader loader(none, map, 7);
    BatchMap batches;
    ObjectDef wall = def_of(fixtures::quad_mesh(100, 300), "rope_ladder");
    // def_of does not classify by name, so the ladder class is set by hand.
    wall.surface = SurfaceClass::ladder;
    loader.place_object(wall, moved(0, 0, 0), batches);
    fixtures::MeshBlockSpec ramp_spec = fixtures::quad_mesh(100, 300);
    ramp_spec.vertices[2].position.z = 300;  // the top edge leans back 45 degrees
    ramp_spec.vertices[3].position.z = 300;
    ObjectDef ramp = def_of(ramp_spec, "ramp_ladder");
    ramp.surface = SurfaceClass::ladder;
    loader.place_object(ramp, moved(0, 0, 0), batches);
    ASSERT_EQ(map.triangle_surfaces.size(), 4u);
    EXPECT_EQ(map.triangle_surfaces[0], uint8_t(SurfaceClass::ladder));
    // A ladder prop keeps its class on upright faces only. Triangles 0 and 1 are the wall's; 2 and
    // 3 belong to the ramp and become metal.
    EXPECT_EQ(map.triangle_surfaces[2], uint8_t(SurfaceClass::metal));

    uint32_t own = loader.material_index("tex.dds", std::nullopt, SurfaceClass::concrete, false, -1);
    uint32_t props = loader.material_index("tex.dds", std::nullopt, SurfaceClass::concrete, true, -1);
    // The fourth argument is part of a material's identity, so one texture can have two materials.
    EXPECT_NE(own, props);
    // Surface and last argument are not: asking again with other values returns the existing
    // entry.
    EXPECT_EQ(own, loader.material_index("tex.dds", std::nullopt, SurfaceClass::metal, false, 3));

    // A prop cycling three textures draws with one private material however often it is placed.
    fixtures::MeshBlockSpec cycling = fixtures::box_mesh({0, 0, 0}, {1, 1, 1});
    cycling.texture_frames = 3;
    cycling.texture_frame_ms = 200;
    ObjectDef screen = def_of(cycling, "screen");
    // One slot for each of the three texture frames, filled by hand because no folder is read.
    screen.slots = {{"a", {}}, {"b", {}}, {"c", {}}};
    size_t before = map.materials.size();
    loader.place_object(screen, moved(0, 0, 0), batches);
    // The first placement stores the private material's index in screen.material, and the second
    // finds it there. This works only because the same ObjectDef is passed both times.
    loader.place_object(screen, moved(10, 0, 0), batches);
    EXPECT_EQ(map.materials.size(), before + 2);  // its shared material and the private copy
    EXPECT_EQ(map.materials[uint32_t(screen.material)].slots.size(), 3u);
    // 200 ms per frame, kept in seconds.
    EXPECT_FLOAT_EQ(map.materials[uint32_t(screen.material)].slot_time, 0.2f);
    EXPECT_EQ(map.animated_objects, 2u);

    // A billboard turning about the vertical stands on its lowest point; its glow is half its
    // height above.
    ObjectDef tree = def_of(fixtures::quad_mesh(100, 200), "tree");
    tree.billboard = 2;
    tree.no_depth_write = true;
    loader.place_object(tree, moved(50, 20, 0), batches);
    ASSERT_EQ(map.billboards.size(), 1u);
    // The 100 by 200 quad becomes 50 by 100 in the map and its origin (50, 20, 0) becomes (25, 10,
    // 0), the middle of the lower edge. The glow lies 50 higher, at y = 60.
    EXPECT_EQ(map.billboards[0].position, (eng::Vec3{25, 10, 0}));
    EXPECT_EQ(map.billboards[0].height, 100);
    EXPECT_EQ(map.billboards[0].width, 50);
    EXPECT_EQ(map.billboards[0].u_high_x, 1);
    EXPECT_EQ(map.billboards[0].v_low_y, 1);
    EXPECT_EQ(map.glow_points.back(), (eng::Vec3{25, 60, 0}));
    EXPECT_EQ(map.light_shapes.back().length, 100);
    EXPECT_EQ(map.light_shapes.back().width, 50);
    ObjectDef small = def_of(fixtures::quad_mesh(1, 200), "small");
    small.billboard = 1;
    loader.place_object(small, moved(0, 0, 0), batches);
    EXPECT_EQ(map.billboards.size(), 1u);  // half a centimetre wide: dropped
}

// The light-shape pass exactly as the format describes it, comparing each corner with every
// hub: the reference for the grid the loader uses.
std::vector<LightShape> reference_light_shapes(const MeshBlock& mesh, const Transform& t, eng::Vec3* glow) {
    std::vector<eng::Vec3> p;
    // Reversed extremes, so that the first point widened into the box sets both ends.
    eng::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const MeshVertex& v : mesh.vertices) {
        p.push_back(transform_point(t, v.position) * 0.5f);
        widen(lo, hi, p.back());
    }
    *glow = (lo + hi) * 0.5f;
    // A hub gathers triangle corners that nearly coincide, since a cone's apex may be stored as
    // several vertices. Its place is the first corner's and never moves.
    struct Hub {
        eng::Vec3 at, sum;
        uint32_t count = 0;
        float longest = 0;
    };
    std::vector<Hub> hubs;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            const eng::Vec3& c = p[mesh.indices[i + size_t(k)]];
            // Takes the first hub, in order of creation, whose squared distance is below 4, not
            // the nearest one. Corners exactly 2 apart do not merge.
            size_t h = 0;
            while (h < hubs.size() && !(dot(c - hubs[h].at, c - hubs[h].at) < 4)) ++h;
            if (h == hubs.size()) hubs.push_back({c, {}, 0, 0});
            // Both edges run from the hub, not from the corner itself, to the triangle's other two
            // corners.
            eng::Vec3 e1 = p[mesh.indices[i + size_t((k + 1) % 3)]] - hubs[h].at;
            eng::Vec3 e2 = p[mesh.indices[i + size_t((k + 2) % 3)]] - hubs[h].at;
            hubs[h].count++;
            hubs[h].sum += e1 + e2;
            hubs[h].longest = std::max({hubs[h].longest, length(e1), length(e2)});
        }
    }
    std::vector<LightShape> out;
    for (const Hub& h : hubs) {
        // Each corner adds two edges, hence the division by twice the count. Around a flat fan the
        // edges cancel out and the mean is near zero; at a cone's apex they lean one way. Slants
        // of 300 with an axis of 240 give about 240 / 300 = 0.8, well over 0.3.
        if (h.count < 3 || h.longest < 100 || length(h.sum) / (2.0f * float(h.count)) < 0.3f * h.longest) continue;
        LightShape s;
        s.kind = 1;
        s.position = h.at;
        s.direction = length(h.sum) > 1e-8f ? h.sum * (1.0f / length(h.sum)) : eng::Vec3{};
        s.length = h.longest;
        for (const eng::Vec3& q : p) {
            float along = dot(q - h.at, s.direction);
            // Width is twice the greatest distance from the axis, over points ahead of the apex
            // and no farther along than the length. All mesh points count, not only those of the
            // hub's triangles.
            if (along > 0 && along <= s.length) s.width = std::max(s.width, 2 * length(q - h.at - s.direction * along));
        }
        s.colour = mesh.colour;
        out.push_back(s);
    }
    // Without a cone the whole bounding box becomes one shape of kind 0, pointing down, with its
    // longest side as length and its shortest as width.
    if (out.empty()) {
        eng::Vec3 e = hi - lo;
        out.push_back({*glow, {0, -1, 0}, std::max({e.x, e.y, e.z}), std::min({e.x, e.y, e.z}), 0, mesh.colour});
    }
    return out;
}

TEST(LightShapes, GridGivesTheReferenceResult) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        ClientFolder none;
        Map map;
        MapLoader loader(none, map, map_part_drawn);
        BatchMap batches;
        ObjectDef lamp = def_of(fixtures::cones_and_litter(12, 900, seed), "lamp");
        lamp.no_depth_write = true;
        // 0.8 and 0.6 form a rotation about the vertical (0.64 + 0.36 = 1), so lengths survive and
        // only the halving changes them.
        Transform t = {0.8f, 0, 0.6f, 0, 0, 1, 0, 0, -0.6f, 0, 0.8f, 0, -700, 30, 1200, 1};
        loader.place_object(lamp, t, batches);
        eng::Vec3 glow;
        std::vector<LightShape> want = reference_light_shapes(*lamp.render, t, &glow);
        ASSERT_EQ(map.glow_points.size(), 1u);
        EXPECT_EQ(map.glow_points[0], glow);
        ASSERT_EQ(map.light_shapes.size(), want.size()) << seed;
        // Guards against an empty comparison: the twelve cones must really be found, not just the
        // single fallback shape.
        EXPECT_GE(want.size(), 12u);
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(map.light_shapes[i].kind, want[i].kind);
            EXPECT_EQ(map.light_shapes[i].position, want[i].position);
            EXPECT_EQ(map.light_shapes[i].direction, want[i].direction);
            // Compared exactly, without a tolerance, so the loader and the reference must add up
            // edges in the same order. A reordered sum in either can fail here through rounding
            // alone.
            EXPECT_EQ(map.light_shapes[i].length, want[i].length);
            EXPECT_EQ(map.light_shapes[i].width, want[i].width);
        }
    }
}

TEST(LightShapes, TheCaseOfTheFormat) {
    // Apex shared by 8 sides with slant edges 300 long in map space (600 in the file).
    ClientFolder none;
    Map map;
    MapLoader loader(none, map, map_part_drawn);
    BatchMap batches;
    ObjectDef lamp = def_of(fixtures::cone_mesh({0, 0, 0}, 480, 360, 8), "lamp");
    lamp.no_depth_write = true;
    loader.place_object(lamp, moved(0, 0, 0), batches);
    ASSERT_EQ(map.light_shapes.size(), 1u);
    const LightShape& s = map.light_shapes[0];
    // Kind 1 marks a cone that was recognised, as opposed to the bounding box fallback.
    EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(s.position, (eng::Vec3{0, 0, 0}));
    EXPECT_NEAR(s.length, 300, 1e-3f);
    EXPECT_NEAR(s.direction.y, -1, 1e-6f);
    // The rim radius of 360 is halved to 180 in the map, and the width spans both sides of the
    // axis.
    EXPECT_NEAR(s.width, 360, 1e-2f);
    ASSERT_EQ(map.materials.size(), 1u);
    EXPECT_TRUE(map.materials[0].no_depth_write);
    EXPECT_EQ(map.materials[0].colour, lamp.render->colour);
}

TEST(LightShapes, LargeMeshStaysLinear) {
    // 65,535 vertices, most in 20,945 separate small triangles: every corner starts a hub, which a
    // corner-against-every-hub pass would take billions of comparisons over. The grid compares a
    // corner with the few hubs of its neighbouring cells. Its time is in bench_game_maps.
    fixtures::MeshBlockSpec big = fixtures::cones_and_litter(300, 30000, 7);
    // Each cone takes 9 vertices, 2,700 in all. The 30,000 triangles asked for are cut to the
    // 20,945 that fit under 65,536 vertices.
    ASSERT_EQ(big.vertices.size(), 300 * 9 + 3 * ((65536 - 2700) / 3));
    ClientFolder none;
    Map map;
    MapLoader loader(none, map, map_part_drawn);
    BatchMap batches;
    ObjectDef pack = def_of(big, "pack");
    pack.no_depth_write = true;
    loader.place_object(pack, moved(0, 0, 0), batches);
    const LightShapeWork& work = loader.light_shape_work();
    EXPECT_EQ(work.corners, big.indices.size());
    // Bounds the counted work rather than the time, so the result does not depend on the machine.
    EXPECT_LE(work.hub_comparisons, 4 * work.corners);
    // Each cone measures every vertex once, and a prop gets at most 256 cones.
    EXPECT_EQ(work.cone_vertex_steps, MapLoader::max_cone_apexes * big.vertices.size());
    // 300 cones are present and 256 are kept. The reference pass has no such cap, so meshes
    // compared with it must stay within it.
    EXPECT_EQ(map.light_shapes.size(), MapLoader::max_cone_apexes);
    EXPECT_EQ(map.vertices.size(), big.vertices.size());
}

}  // namespace
}  // namespace kv1::data
