/*
 * Tests add_model_pieces from end to end: each case builds a ModelFile by hand, sends it through
 * the file writer and reader, builds a skeleton and checks the resulting pieces and texture
 * records. The helpers at the top make small triangles and meshes, and pieces_of runs the whole
 * path with one TextureSet. The textures come from a client folder written once for the suite. The
 * cases cover which meshes give pieces, where textures are sought and shared, how rigid vertices
 * are placed, and how influences become weight bytes.
 */
#include "Game/Data/Models/model_meshes.h"

#include <gtest/gtest.h>

#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Game/Data/Models/models_test_folder.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using Bones = std::array<uint8_t, 4>;

// Sends the model through its stored form, so the tests see what the reader delivers and not the
// hand-made structure. A failed read is reported and gives an empty file, so the helper itself
// does not dereference a missing result.
ModelFile written(const ModelFile& f) {
    auto read = read_model_file(fx::write_model_file(f));
    EXPECT_TRUE(read);
    return read ? *read : ModelFile{};
}

// Without vertices of its own it makes a right triangle with normals along y and skin entry 0. The
// indices simply count the vertices, which makes any reordering visible.
ModelFile::Submesh triangle(uint32_t material, std::vector<ModelFile::Vertex> vertices = {}) {
    if (vertices.empty()) vertices = {{{0, 0, 0}, {0, 1, 0}, {0, 0}, 0}, {{1, 0, 0}, {0, 1, 0}, {1, 0}, 0}, {{0, 1, 0}, {0, 1, 0}, {0, 1}, 0}};
    ModelFile::Submesh s;
    s.material = material;
    s.vertices = std::move(vertices);
    for (uint32_t i = 0; i < s.vertices.size(); ++i) s.indices.push_back(i);
    return s;
}

ModelFile::Mesh mesh_of(uint32_t node, std::vector<ModelFile::Submesh> subs) {
    ModelFile::Mesh m;
    m.node = node;
    // The mesh's vertex count must cover all its submeshes, so it is summed before they are moved
    // away.
    for (const auto& s : subs) m.vertex_count += uint32_t(s.vertices.size());
    m.submeshes = std::move(subs);
    return m;
}

// The file through the writer, a skeleton of its nodes less the last `unbound` ones, then its
// pieces added once per texture folder with one texture set.
Model pieces_of(const ModelFile& f, const kv1::data::ClientFolder& folder, float scale,
                std::vector<const char*> texture_folders = {""}, const char* prefix = "",
                const char* name_prefix = nullptr, size_t unbound = 0) {
    ModelFile file = written(f);
    ModelFile skeleton = file;
    // Only the skeleton's copy loses nodes. The file keeps them, so a mesh or an influence can
    // still name a node that has no bone.
    skeleton.nodes.resize(skeleton.nodes.size() - unbound);
    SkeletonBuilder b;
    b.add_nodes(skeleton);
    Model model;
    // The world matrices must exist before pieces are added, and both steps get the same scale;
    // otherwise rigid vertices and their nodes would disagree.
    EXPECT_TRUE(build_skeleton(b, scale));
    // Made once outside the loop, so its cache lasts over all the texture folders and matches the
    // single model being filled.
    TextureSet set(folder, Kind::force, prefix);
    for (const char* texture_folder : texture_folders)
        add_model_pieces(file, b, scale, texture_folder, set, name_prefix, model);
    return model;
}

// A client folder with textures in the force archives, written once for the suite.
class Pieces : public testing::SuiteFolder {
protected:
    static void SetUpTestSuite() {
        fx::FolderBuilder b;
        // The names mix backslashes and capitals on purpose, while the tests ask with forward
        // slashes and expect lower-case names back. "a" and "d" each exist both in chr/body and
        // bare, with different extensions, which shows which place was searched first.
        for (const char* name : {"chr\\body\\a.tga", "a.dds", "Shared\\C.png", "chr\\body\\d.bmp", "d.dds"})
            b.add_entry(Kind::force, "f.kvf", name, {1, 2, 3});
        open_folder("pieces", b);
    }
};

TEST_F(Pieces, OnlyMeshesOnBonesWithIndicesAddPieces) {
    ModelFile f;
    // One node for each rule: a plain one, a collision name and a "_point" name in mixed case,
    // "pointer", which contains the word but does not end in "_point", and a root left without a
    // bone.
    f.nodes = {{"Root", "", {}, {}, {1, 1, 1}},          {"Box_Collision01", "root", {}, {}, {1, 1, 1}},
               {"gun_POINT", "root", {}, {}, {1, 1, 1}}, {"pointer", "root", {}, {}, {1, 1, 1}},
               {"Loose", "", {}, {}, {1, 1, 1}}};
    f.materials = {{"m", {"nothing"}}};
    ModelFile::Submesh empty = triangle(0);
    // The vertices stay, so it is the missing indices alone that drop this submesh.
    empty.indices.clear();
    // Node 0 gives two pieces, as its middle submesh is empty, and node 3 gives one. Nodes 1 and 2
    // fall to their names, node 4 has no bone and node 99 does not exist, which leaves three
    // pieces.
    f.meshes = {mesh_of(0, {triangle(0), empty, triangle(0)}), mesh_of(1, {triangle(0)}), mesh_of(2, {triangle(0)}),
                mesh_of(3, {triangle(0)}), mesh_of(4, {triangle(0)}), mesh_of(99, {triangle(0)})};
    Model model = pieces_of(f, *folder_, 1.0f, {""}, "", "gun:", 1);  // "Loose" gets no bone
    std::vector<std::string> names;
    for (const ModelPiece& p : model.pieces) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"gun:Root", "gun:Root", "gun:pointer"}));
    ASSERT_EQ(model.textures.size(), 1u);  // all share the one texture, found or not
    EXPECT_FALSE(model.textures[0].entry);
    EXPECT_EQ(model.textures[0].key, "");
    EXPECT_EQ(model.textures[0].kind, Kind::force);
}

TEST_F(Pieces, TexturesAreSoughtInTheFolderThenThePrefixThenBare) {
    // One lookup: the folder and prefix to search, the material's texture name and the entry name
    // expected.
    struct Case {
        const char* folder;
        const char* prefix;
        const char* name;
        const char* key;  // "" when not found
    };
    const std::vector<Case> cases = {
        {"chr/body", "", "a", "chr/body/a.tga"},     // no a.dds there, a.tga is
        {"chr/other", "", "a", "a.dds"},             // none in the folder: the bare name
        {"", "", "A", "a.dds"},
        {"chr/body", "shared/", "C", "shared/c.png"},
        {"chr/body", "shared/", "d", "chr/body/d.bmp"},  // the folder before the bare .dds
        {"chr/body", "", "C", ""},
        {"chr/body", "", "", ""},
    };
    for (const Case& c : cases) {
        ModelFile f;
        f.nodes = {{"Root", "", {}, {}, {1, 1, 1}}};
        f.materials = {{"m", {c.name}}};
        f.meshes = {mesh_of(0, {triangle(0)})};
        // Each case gets a new model and texture set, so no earlier result can answer from the
        // cache.
        Model model = pieces_of(f, *folder_, 1.0f, {c.folder}, c.prefix);
        ASSERT_EQ(model.pieces.size(), 1u) << c.name;
        ASSERT_EQ(model.textures.size(), 1u);
        EXPECT_EQ(model.textures[0].key, c.key) << c.folder << " " << c.name;
        EXPECT_EQ(bool(model.textures[0].entry), *c.key != 0) << c.name;
        if (model.textures[0].entry) {
            // The handle itself must lead to the same entry as the recorded key.
            EXPECT_EQ(folder_->entry_name(Kind::force, *model.textures[0].entry), c.key);
        }
    }
}

TEST_F(Pieces, OneTextureRecordPerFolderAndName) {
    ModelFile f;
    f.nodes = {{"Root", "", {}, {}, {1, 1, 1}}};
    // Covers a name in both cases, a material with two textures, of which only the first counts,
    // and one with no textures.
    f.materials = {{"m", {"a"}}, {"n", {"A"}}, {"o", {"other", "a"}}, {"p", {}}};
    // Index 7 lies past the four materials.
    f.meshes = {mesh_of(0, {triangle(0), triangle(1), triangle(2), triangle(3), triangle(7)})};
    // The second folder differs from the first only in case, so it must reuse records 0 to 2; the
    // third is a new folder and makes records 3 to 5 for the same names.
    Model model = pieces_of(f, *folder_, 1.0f, {"chr/body", "CHR/Body", "chr/other"});
    std::vector<int32_t> textures;
    for (const ModelPiece& p : model.pieces) textures.push_back(p.texture);
    // a (either case), other, and the empty name of an empty list or a material out of range.
    EXPECT_EQ(textures, (std::vector<int32_t>{0, 0, 1, 2, 2, 0, 0, 1, 2, 2, 3, 3, 4, 5, 5}));
    // Three distinct names in two distinct folders; the ones not found have records as well.
    ASSERT_EQ(model.textures.size(), 6u);
    EXPECT_EQ(model.textures[0].key, "chr/body/a.tga");
    // chr/other holds no such texture, so the bare name answers, yet the record stays separate
    // from record 0.
    EXPECT_EQ(model.textures[3].key, "a.dds");
}

// Rigid vertices ride the bind pose of their node, including a scale stretched along one file
// axis; normals are turned with it and renormalised.
TEST_F(Pieces, RigidVerticesTakeTheirNodesBindPose) {
    ModelFile f;
    // The translation (1, 2, 3) becomes (-3, 2, 1) in our axes and is halved by the scale of 0.5.
    f.nodes = {{"Root", "", {1, 2, 3}, {}, {2, 1, 1}}};
    f.materials = {{"m", {"a"}}};
    // The first point lies along the file's x: 1 becomes z 0.5, is stretched to 1, and the node's
    // 0.5 brings it to 1.5. The others lie along axes that are not stretched, so they are only
    // halved and moved.
    f.meshes = {mesh_of(0, {triangle(0, {{{1, 0, 0}, {0, 0, 0}, {0.25f, 0.5f}, 0},
                                         {{0, 4, 0}, {1, 0, 0}, {0, 0}, 0},
                                         {{0, 0, -2}, {0, 3, 0}, {0, 0}, 0}})})};
    Model model = pieces_of(f, *folder_, 0.5f);
    ASSERT_EQ(model.pieces.size(), 1u);
    const auto& v = model.pieces[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    // Node at (-1.5, 1, 0.5); the file's x stretch is our z stretch.
    EXPECT_EQ(v[0].position, (eng::Vec3{-1.5f, 1, 1.5f}));
    EXPECT_EQ(v[1].position, (eng::Vec3{-1.5f, 3, 0.5f}));
    EXPECT_EQ(v[2].position, (eng::Vec3{-0.5f, 1, 0.5f}));
    EXPECT_EQ(v[0].normal, (eng::Vec3{0, 1, 0}));  // a zero normal
    // The file's x normal becomes our z and is stretched to length 2, so this fails if it is not
    // brought back to length 1.
    EXPECT_EQ(v[1].normal, (eng::Vec3{0, 0, 1}));
    // Given with length 3, this one needs the division even without any stretch.
    EXPECT_EQ(v[2].normal, (eng::Vec3{0, 1, 0}));
    EXPECT_EQ(v[0].uv[0], 0.25f);
    EXPECT_EQ(v[0].uv[1], 0.5f);
    for (const SkinVertex& x : v) {
        EXPECT_EQ(x.bones, (Bones{0, 0, 0, 0}));
        EXPECT_EQ(x.weights, (Bones{255, 0, 0, 0}));
    }
    // The box is taken from the transformed vertices and not from the file's positions.
    EXPECT_EQ(model.pieces[0].min, (eng::Vec3{-1.5f, 1, 0.5f}));
    EXPECT_EQ(model.pieces[0].max, (eng::Vec3{-0.5f, 3, 1.5f}));
    EXPECT_EQ(model.pieces[0].indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(Pieces, InfluencesBecomeFourWeightBytesSummingTo255) {
    // One influence list and the bone and weight bytes it must give. Unused places are expected to
    // be zero in both.
    struct Case {
        const char* what;
        std::vector<ModelFile::Influence> influences;  // nodes: 0 Root, 1 A, 2 B, 3 C, 4 D, 5 Loose
        Bones bones;
        Bones weights;
        // An index into the mesh's influence lists, shared by the three vertices; 0 unless the
        // case sets it.
        uint32_t skin_entry = 0;
    };
    // Every byte but the last is a rounded share of 255 and the last takes the rest: two halves
    // are 127.5 each, so 128 and then 127. With five influences the 0.1 is dropped and the others
    // are divided by 1.4, giving 91, 73 and 55, which leaves 36.
    const std::vector<Case> cases = {
        {"halves", {{1, 0.5f}, {2, 0.5f}}, {1, 2, 0, 0}, {128, 127, 0, 0}},
        {"equal weights keep list order", {{2, 0.25f}, {1, 0.25f}}, {2, 1, 0, 0}, {128, 127, 0, 0}},
        {"five keep the four largest", {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}, {4, 0.5f}}, {4, 3, 2, 1}, {91, 73, 55, 36}},
        {"four equal", {{1, 0.25f}, {2, 0.25f}, {3, 0.25f}, {4, 0.25f}}, {1, 2, 3, 4}, {64, 64, 64, 63}},
        // Rounded one by one the first three make 86 + 86 + 84 = 256: the third gives a byte back.
        {"three large, one tiny", {{1, 1.0f}, {2, 1.0f}, {3, 0.98f}, {4, 0.001f}}, {1, 2, 3, 4}, {86, 86, 83, 0}},
        {"one influence", {{3, 0.2f}}, {3, 0, 0, 0}, {255, 0, 0, 0}},
        {"no bones: rigid", {{5, 1.0f}}, {1, 0, 0, 0}, {255, 0, 0, 0}},
        {"zero weights: rigid", {{2, 0.0f}, {3, 0.0f}}, {1, 0, 0, 0}, {255, 0, 0, 0}},
        {"unbound and zero dropped", {{5, 0.9f}, {2, 0.0f}, {3, 0.3f}}, {3, 0, 0, 0}, {255, 0, 0, 0}},
        {"entry past the lists: rigid", {{2, 1.0f}}, {1, 0, 0, 0}, {255, 0, 0, 0}, 7},
    };
    for (const Case& c : cases) {
        ModelFile f;
        f.nodes = {{"Root", "", {}, {}, {1, 1, 1}}, {"A", "root", {}, {}, {1, 1, 1}}, {"B", "a", {}, {}, {1, 1, 1}},
                   {"C", "b", {}, {}, {1, 1, 1}},   {"D", "c", {}, {}, {1, 1, 1}},    {"Loose", "", {}, {}, {1, 1, 1}}};
        f.materials = {{"m", {"a"}}};
        // The mesh sits on node 1, so the cases that stay rigid expect bone 1 even where their
        // influences name other nodes.
        ModelFile::Mesh mesh = mesh_of(1, {triangle(0, {{{1, 2, 3}, {0, 1, 0}, {0, 0}, c.skin_entry},
                                                        {{1, 2, 3}, {0, 1, 0}, {0, 0}, c.skin_entry},
                                                        {{1, 2, 3}, {0, 1, 0}, {0, 0}, c.skin_entry}})});
        // Three lists, one per vertex, so entry 7 is out of range.
        mesh.skin.assign(3, c.influences);
        f.meshes = {mesh};
        // Leaving out the last node takes the bone from "Loose", which makes influences on node 5
        // unusable.
        Model model = pieces_of(f, *folder_, 2.0f, {""}, "", nullptr, 1);
        ASSERT_EQ(model.pieces.size(), 1u) << c.what;
        const SkinVertex& v = model.pieces[0].vertices[0];
        EXPECT_EQ(v.bones, c.bones) << c.what;
        EXPECT_EQ(v.weights, c.weights) << c.what;
        EXPECT_EQ(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3], 255) << c.what;
        // A skinned mesh stays in model space, whichever bones it ends on.
        EXPECT_EQ(v.position, (eng::Vec3{-6, 4, 2})) << c.what;
    }
}

}  // namespace
}  // namespace kv
