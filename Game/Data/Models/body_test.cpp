#include "Game/Data/Models/body.h"

#include <gtest/gtest.h>

#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/folder_bodies.h"
#include "Game/Data/Models/models_test_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using Node = ModelFile::Node;

using testing::triangle_on;

// One node (under `parent`) carrying a triangle drawn with `texture`.
ModelFile part(const std::string& node, const std::string& texture, const std::string& parent = "Bip01") {
    ModelFile f;
    f.nodes = {{node, parent, {}, {}, {1, 1, 1}}};
    f.materials = {{"m", {texture}}};
    f.meshes = {triangle_on(0)};
    return f;
}

ModelFile skeleton(bool spine2 = true) {
    ModelFile f;
    f.nodes = {{"Bip01", "", {}, {}, {1, 1, 1}},
               {"Bip01 Head", "Bip01", {0, 10, 0}, {}, {1, 1, 1}},
               {"Bip01 R Hand", "Bip01", {0, 5, 4}, {}, {1, 1, 1}},
               {"Bip01 L Hand", "Bip01", {0, 5, -4}, {}, {1, 1, 1}}};
    if (spine2) f.nodes.push_back({"Bip01 Spine2", "Bip01", {0, 6, 0}, {}, {1, 1, 1}});
    return f;
}

const fx::Bytes picture = {'p', 'i', 'c'};  // only looked up, never decoded

class Bodies : public testing::SuiteFolder {
protected:
    static void add(fx::FolderBuilder& b, const std::string& key, const ModelFile& f,
                    fx::ModelLayout layout = {}) {
        b.add_entry(Kind::force, "f.kvf", key, fx::write_model_file(f, layout));
    }
    static void texture(fx::FolderBuilder& b, const std::string& key) { b.add_entry(Kind::force, "f.kvf", key, picture); }

    static void SetUpTestSuite() {
        fx::FolderBuilder b;
        // Body a: parts, variants, objects, and files that are no parts. No Bip01 Spine2.
        add(b, "kv_c_a/kv_c_a_bone.fxa", skeleton(false));
        add(b, "kv_c_a/kv_c_a_body.fxa", part("KV_C_A_BODY", "body_fxa"));
        add(b, "kv_c_a/kv_c_a_body.lma", part("KV_C_A_BODY", "body_lma"), {fx::ModelMagic::lma, false, 1});
        add(b, "kv_c_a/kv_c_a_head.fxa", part("KV_C_A_HEAD", "head", "Bip01 Head"));
        add(b, "kv_c_a/kv_c_a_head_02.fxa", part("KV_C_A_HEAD", "head_02", "Bip01 Head"));
        add(b, "kv_c_a/kv_c_a_arm_01.fxa", part("kv_c_a_arm", "arm_01"));
        add(b, "kv_c_a/kv_c_a_arm_02.fxa", part("kv_c_a_arm", "arm_02"));
        add(b, "kv_c_a/kv_c_a_collisionmesh.fxa", part("KV_C_A_BODY", "body_fxa"));
        add(b, "kv_c_a/kv_o_a_helmet.fxa", part("KV_O_A_HELMET", "helmet", ""));
        add(b, "kv_c_a/kv_o_a_helmet_point.fxa", part("P", "helmet"));
        add(b, "kv_c_a/kv_o_helmet.fxa", part("Q", "helmet"));
        for (const char* t : {"body_fxa.dds", "body_lma.tga", "head.dds", "head_02.dds", "arm_01.dds", "arm_02.dds", "helmet.dds"})
            texture(b, std::string("kv_c_a/") + t);
        // Not body folders, or folders without parts.
        add(b, "kv_c_a.fxa", part("KV_C_A_TOP", "head"));
        add(b, "kv_c_a/sub/kv_c_a_deep.fxa", part("KV_C_A_DEEP", "head"));
        add(b, "kv_c_only/kv_c_only_bone.fxa", skeleton());
        add(b, "kv_c_stray/other.fxa", part("OTHER", "head"));
        // A skeleton file with a longer stem sets the prefix of the parts.
        add(b, "kv_c_b/kv_c_b_lod_bone.fxa", skeleton());
        add(b, "kv_c_b/kv_c_b_lod_body.fxa", part("KV_C_B_LOD_BODY", "b"));
        add(b, "kv_c_b/kv_c_b_body.fxa", part("KV_C_B_BODY", "b"));
        // Failing bodies.
        b.add_entry(Kind::force, "f.kvf", "kv_c_bad/kv_c_bad_body.fxa", {'j', 'u', 'n', 'k'});
        ModelFile bare = part("KV_C_NOMESH_BODY", "x");
        bare.meshes.clear();
        add(b, "kv_c_nomesh/kv_c_nomesh_body.fxa", bare);
        ModelFile loop = part("A", "x", "B");
        loop.nodes.push_back({"B", "a", {}, {}, {1, 1, 1}});
        add(b, "kv_c_loop/kv_c_loop_body.fxa", loop);
        ModelFile big = part("KV_C_BIG_BODY", "x");
        for (int i = 0; i < 300; ++i) big.nodes.push_back({"n" + std::to_string(i), "", {}, {}, {1, 1, 1}});
        add(b, "kv_c_big/kv_c_big_body.fxa", big);
        add(b, "kv_c_nogeo/kv_c_nogeo_body.fxa", part("Box_Collision01", "x"));
        // Whole-folder bodies: every part but the unused one, only textured pieces.
        add(b, "kv_c_z/kv_c_z_bone.fxa", skeleton());
        add(b, "kv_c_z/kv_c_z_body.fxa", part("KV_C_Z_BODY", "z_body"));
        add(b, "kv_c_z/kv_c_z_body_not use.fxa", part("KV_C_Z_SPARE", "z_body"));
        add(b, "kv_c_z/kv_c_z_head_01.fxa", part("KV_C_Z_HEAD", "z_head_01"));
        add(b, "kv_c_z/kv_c_z_head_02.fxa", part("KV_C_Z_HEAD", "z_head_02"));
        add(b, "kv_c_z/kv_c_z_arm.fxa", part("KV_C_Z_ARM", "missing"));
        for (const char* t : {"z_body.dds", "z_head_01.tga", "z_head_02.png"}) texture(b, std::string("kv_c_z/") + t);
        add(b, "kv_c_y/kv_c_y_body.fxa", part("KV_C_Y_BODY", "missing"));
        open_folder("bodies", b);

        // Two packs; the first has body a again, drawn with a texture that lies elsewhere in
        // that pack, which only its own scope lets the bare name find.
        fx::FolderBuilder packs;
        packs.add_entry(Kind::force, "x001.kvf", "x/p1/kv_c_a/kv_c_a_body.fxa", fx::write_model_file(part("KV_C_A_BODY", "shared")));
        packs.add_entry(Kind::force, "x001.kvf", "x/p1/paint/shared.dds", picture);
        packs.add_entry(Kind::force, "x002.kvf", "x/p2/paint/shared.dds", picture);
        std::string error;
        ASSERT_TRUE(packs.write(dir_->path() / "packs", &error)) << error;
        folder_->set_pack_folder(dir_->path() / "packs");
    }

    static const CharacterModelEntry& entry(const std::string& name) {
        static const std::vector<CharacterModelEntry> entries = list_character_models(*folder_);
        for (const CharacterModelEntry& e : entries)
            if (e.name == name) return e;
        static const CharacterModelEntry none;
        ADD_FAILURE() << "no entry " << name;
        return none;
    }

    // The texture key each piece draws with, in piece order.
    static std::vector<std::string> drawn(const Model& m) {
        std::vector<std::string> out;
        for (const ModelPiece& p : m.pieces) out.push_back(m.textures.at(size_t(p.texture)).key);
        return out;
    }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(Bodies, ListsBodyFoldersWithTheirPartsAndObjects) {
    const std::vector<CharacterModelEntry> entries = list_character_models(*folder_);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // Byte order of the folder keys; the base body a before the pack's, which is named by its key.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "bad", "big", "loop", "nogeo", "nomesh", "y", "z", "x/p1/kv_c_a"}));

    const CharacterModelEntry& a = entry("a");
    EXPECT_EQ(a.folder, "kv_c_a");
    EXPECT_EQ(a.piece_prefix, "kv_c_a_");
    EXPECT_EQ(a.bone_file, "kv_c_a/kv_c_a_bone.fxa");
    EXPECT_EQ(a.parts, (Pairs{{"kv_c_a/kv_c_a_arm_01.fxa", "arm_01"},
                              {"kv_c_a/kv_c_a_arm_02.fxa", "arm_02"},
                              {"kv_c_a/kv_c_a_body.lma", "body"},  // ".lma" replaces ".fxa"
                              {"kv_c_a/kv_c_a_head.fxa", "head"},
                              {"kv_c_a/kv_c_a_head_02.fxa", "head_02"}}));
    EXPECT_EQ(a.objects, (Pairs{{"helmet", "kv_c_a/kv_o_a_helmet.fxa"}}));

    const CharacterModelEntry& b = entry("b");
    EXPECT_EQ(b.piece_prefix, "kv_c_b_lod_");
    EXPECT_EQ(b.parts, (Pairs{{"kv_c_b/kv_c_b_lod_body.fxa", "body"}}));

    const CharacterModelEntry& pack = entry("x/p1/kv_c_a");
    EXPECT_EQ(pack.folder, "x/p1/kv_c_a");
    EXPECT_EQ(pack.piece_prefix, "kv_c_a_");
    EXPECT_TRUE(pack.bone_file.empty());
    EXPECT_EQ(pack.parts, (Pairs{{"x/p1/kv_c_a/kv_c_a_body.fxa", "body"}}));
}

TEST(BodySlots, SlotNameDropsThePrefixOnlyWhenItLeads) {
    EXPECT_EQ(slot_name("KV_C_A_HEAD", "kv_c_a_"), "head");
    EXPECT_EQ(slot_name("KV_C_A", "kv_c_a_"), "kv_c_a");
    EXPECT_EQ(slot_name("Head_KV_C_A_", "kv_c_a_"), "head_kv_c_a_");
    EXPECT_EQ(slot_name("kv_c_a_", "kv_c_a_"), "");
}

TEST_F(Bodies, PicksOneFilePerSlotByVariantAndWantedNames) {
    struct Case {
        const char* variant;
        std::vector<std::string> wanted;
        std::vector<std::string> textures;  // slots in name order (arm, body, head), then objects
    };
    const std::string arm1 = "kv_c_a/arm_01.dds", arm2 = "kv_c_a/arm_02.dds", body = "kv_c_a/body_lma.tga",
                      head = "kv_c_a/head.dds", head2 = "kv_c_a/head_02.dds", helmet = "kv_c_a/helmet.dds";
    const Case cases[] = {
        {"", {}, {body, head}},                      // arm has only variants: nothing
        {"02", {}, {arm2, body, head2}},             // the variant wherever a slot has it
        {"", {"kv_c_a_head_02"}, {body, head2}},     // a wanted file beats the plain one
        {"", {"KV_C_A_HEAD_02"}, {body, head}},      // wanted names are compared as given
        {"", {"kv_c_a_arm_01", "kv_c_a_arm_02"}, {arm2, body, head}},  // the later for one slot
        {"02", {"kv_c_a_arm_01"}, {arm1, body, head2}},
        {"", {"kv_o_a_helmet", "nothing"}, {body, head, helmet}},  // objects after every slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("variant ") + c.variant + ", first wanted " + (c.wanted.empty() ? "" : c.wanted[0]));
        std::string error;
        auto model = build_character(*folder_, entry("a"), c.variant, c.wanted, &error);
        ASSERT_TRUE(model) << error;
        EXPECT_EQ(drawn(*model), c.textures);
        EXPECT_TRUE(model->animations.empty());
        EXPECT_FALSE(model->muzzle);
    }
}

TEST_F(Bodies, AnObjectsNodesComeAfterEveryPartsNodes) {
    auto model = build_character(*folder_, entry("a"), "", {"kv_o_a_helmet"});
    ASSERT_TRUE(model);
    // A root added last: every other root bone comes before it.
    const uint32_t helmet = model->bone_index("KV_O_A_HELMET");
    ASSERT_NE(helmet, no_bone);
    EXPECT_LT(model->bones[helmet].parent, 0);
    for (uint32_t i = 0; i < model->bones.size(); ++i) {
        if (model->bones[i].parent < 0 && i != helmet) {
            EXPECT_LT(i, helmet) << model->bones[i].name;
        }
    }
    EXPECT_EQ(model->pieces.back().name, "KV_O_A_HELMET");
}

TEST_F(Bodies, AttachPointsAreTheBodyBonesItHas) {
    auto a = build_character(*folder_, entry("a"), "");
    ASSERT_TRUE(a);
    std::vector<std::string> names;
    for (const AttachPoint& p : a->points) {
        names.push_back(p.name);
        EXPECT_EQ(a->bones.at(size_t(p.bone)).name, p.name);
        EXPECT_EQ(p.offset, Mat4{});
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bip01 Head", "Bip01 R Hand", "Bip01 L Hand"}));  // no Spine2
    auto z = build_model_from_folder(*folder_, "z");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->points.size(), 4u);
}

TEST_F(Bodies, FailuresNameTheBody) {
    struct Case {
        const char* name;
        const char* error;  // "" when the build fails without a message
    };
    const Case cases[] = {
        {"bad", "bad: no readable pieces"},
        {"nomesh", ""},  // read, but no part has a slot
        {"loop", "loop: the node parents form a loop"},
        {"big", "big: more bones than a vertex can index"},
        {"nogeo", "nogeo: no geometry"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(build_character(*folder_, entry(c.name), "", &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(build_character(*folder_, entry(c.name), "")) << c.name;  // no error string: still fails
    }
}

TEST_F(Bodies, APackBodyLooksUpUnderItsOwnPacksScope) {
    ASSERT_TRUE(kv1::data::current_pack_scope().empty());
    auto model = build_character(*folder_, entry("x/p1/kv_c_a"), "");
    ASSERT_TRUE(model);
    // Only the first pack's copy is visible to its build; without the scope neither would be.
    EXPECT_EQ(drawn(*model), (std::vector<std::string>{"x/p1/paint/shared.dds"}));
    EXPECT_TRUE(kv1::data::current_pack_scope().empty());

    auto unscoped = build_model_from_folder(*folder_, "x/p1/kv_c_a");
    std::string error;
    EXPECT_FALSE(build_model_from_folder(*folder_, "x/p1/kv_c_a", &error));
    EXPECT_EQ(error, "x/p1/kv_c_a: no geometry");
    {
        kv1::data::PackScope scope("x/p1/kv_c_a");
        EXPECT_TRUE(build_model_from_folder(*folder_, "x/p1/kv_c_a"));  // the caller's scope counts
    }
    EXPECT_FALSE(unscoped);
}

TEST_F(Bodies, WholeFolderShowsEveryTexturedPartButTheUnused) {
    std::string error;
    auto z = build_model_from_folder(*folder_, "z", &error);
    ASSERT_TRUE(z) << error;
    // Both heads at once; the spare is "not use" and the arm's texture is nowhere.
    EXPECT_EQ(drawn(*z), (std::vector<std::string>{"kv_c_z/z_body.dds", "kv_c_z/z_head_01.tga", "kv_c_z/z_head_02.png"}));
    EXPECT_EQ(z->bone_index("KV_C_Z_SPARE"), no_bone);
    EXPECT_TRUE(z->animations.empty());

    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"y", "y: no geometry"},
        {"nosuch", "nosuch: no such folder"},
        {"kv_c_z", "kv_c_z: no such folder"},  // base bodies go by their name
        {"bad", "bad: no readable pieces"},
        {"loop", "loop: the node parents form a loop"},
        {"nomesh", ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_FALSE(build_model_from_folder(*folder_, c.name, &text)) << c.name;
        EXPECT_EQ(text, c.error) << c.name;
    }
}

}  // namespace
}  // namespace kv
