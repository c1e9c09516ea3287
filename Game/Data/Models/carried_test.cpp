#include "Game/Data/Models/carried.h"

#include <gtest/gtest.h>

#include "Game/Data/Models/models_test_folder.h"
#include "Game/Data/Models/props.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using Node = ModelFile::Node;

using testing::triangle_on;

// A weapon with a barrel, the muzzle node as the files write it, and one triangle.
ModelFile weapon_file(std::vector<Node> extra = {{"Flame_Point", "Gun", {4, 0, 0}, {}, {1, 1, 1}}}) {
    ModelFile f;
    f.nodes = {{"Gun", "", {}, {}, {1, 1, 1}}};
    for (Node& n : extra) f.nodes.push_back(std::move(n));
    f.materials = {{"m", {"skin"}}};
    f.meshes = {triangle_on(0)};
    return f;
}

ModelFile points_file(std::vector<Node> nodes) {
    ModelFile f;
    f.nodes = std::move(nodes);
    return f;
}

// The place nodes are told apart by their x position, which lands on translation z * 2.
Node place(const char* name, const char* parent, float x) { return {name, parent, {x, 0, 0}, {}, {1, 1, 1}}; }

const std::vector<Node> m4_then_ak74 = {{"Bip01 R Hand", "", {}, {}, {1, 1, 1}},
                                        place("M4_Point", "Bip01 R Hand", 2),
                                        place("ak74_point", "", 4)};

class Carried : public testing::SuiteFolder {
protected:
    static void add(fx::FolderBuilder& b, const std::string& key, const ModelFile& f) {
        b.add_entry(Kind::force, "f.kvf", key, fx::write_model_file(f));
    }
    static void SetUpTestSuite() {
        fx::FolderBuilder b;
        // Several weapons share one point file's content, each under its own name.
        for (const char* w : {"ak74", "m16"}) {
            add(b, std::string("weapon\\") + w + ".fxa", weapon_file());
            add(b, std::string("point\\") + w + "_point.fxa", points_file(m4_then_ak74));
        }
        add(b, "weapon\\nopoint.fxa", weapon_file());
        // ".lma" wins over ".fxa" for the model and for the point file.
        add(b, "weapon\\both.lma", weapon_file({}));
        add(b, "weapon\\both.fxa", weapon_file());
        add(b, "point\\both_point.lma", points_file({place("Both_Point", "", 6)}));
        add(b, "point\\both_point.fxa", points_file({place("Both_Point", "", 8)}));
        // Named nodes beat the hand fallback, and the later of two named ones wins.
        add(b, "weapon\\twice.fxa", weapon_file());
        add(b, "point\\twice_point.fxa",
            points_file({place("x_point", "BIP01 R HAND", 2), place("TWICE_point", "", 4), place("twice_point", "", 6)}));
        add(b, "weapon\\lefty.fxa", weapon_file());
        add(b, "point\\lefty_point.fxa", points_file({place("Other_Point", "Bip01 L Hand", 2)}));
        add(b, "weapon\\placed.fxa", weapon_file());
        add(b, "point\\placed_point.fxa",
            points_file({{"placed_point", "", {2, 4, 6}, {0, 0, 0, 0}, {1, 2, 3}}}));
        ModelFile bare = weapon_file();
        bare.meshes.clear();
        add(b, "weapon\\bare.fxa", bare);
        add(b, "point\\bare_point.fxa", points_file({place("bare_point", "", 2)}));
        add(b, "weapon\\loop.fxa", weapon_file({{"A_Point", "B", {}, {}, {1, 1, 1}}, {"B", "a_point", {}, {}, {1, 1, 1}}}));
        add(b, "point\\loop_point.fxa", points_file({place("loop_point", "", 2)}));

        // Props: the cannon's body takes its bones from a second file.
        add(b, "weapon\\kv_c_cannon_bone.fxa",
            points_file({{"Root", "", {2, 0, 0}, {}, {1, 1, 1}}, {"Wheel", "Root", {}, {}, {1, 1, 1}}}));
        ModelFile body = weapon_file({{"ROOT", "", {8, 0, 0}, {}, {1, 1, 1}}, {"Barrel", "root", {}, {}, {1, 1, 1}}});
        add(b, "weapon\\kv_c_cannon_body.fxa", body);
        add(b, "weapon\\kv_a_cannon_bullet.lma", weapon_file({}));
        ModelFile nomesh = weapon_file();
        nomesh.meshes.clear();
        add(b, "weapon\\nomesh.fxa", nomesh);
        open_folder("carried", b);
    }
};

TEST_F(Carried, RefusesWithTheLowerCasedNameAndReason) {
    struct Case {
        const char* name;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"AK74X", "ak74x: no model"},
        {"NoPoint", "nopoint: no point file"},
        {"Lefty", "lefty: the point file names no place in the hand"},
        {"bare", "bare: no geometry"},
        {"loop", "loop: the node parents form a loop"},
    };
    for (const Case& c : cases) {
        std::string error = "unchanged";
        EXPECT_FALSE(build_carried_model(*folder_, c.name, &error)) << c.name;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(build_carried_model(*folder_, c.name)) << "without an error string";
    }
}

TEST_F(Carried, ThePlaceIsTheNamedNodeElseTheFirstInTheRightHand) {
    struct Case {
        const char* name;
        float z;  // the place's translation
    };
    const std::vector<Case> cases = {
        {"AK74", 2},   // its own node, after the fallback
        {"m16", 1},    // no node of its name: the first "_point" under the right hand
        {"Twice", 3},  // the later of two named nodes, any case
        {"both", 3},   // point file from ".lma"
    };
    for (const Case& c : cases) {
        std::string error;
        auto carried = build_carried_model(*folder_, c.name, &error);
        ASSERT_TRUE(carried) << c.name << ": " << error;
        EXPECT_EQ(carried->hand_offset.translation(), (eng::Vec3{0, 0, c.z})) << c.name;
    }
}

TEST_F(Carried, HandOffsetChangesAxesAndHalvesPositions) {
    auto carried = build_carried_model(*folder_, "placed");
    ASSERT_TRUE(carried);
    // Zero rotation is no rotation; the scale lands on the axes the positions land on.
    Mat4 want;
    want.m[0] = 3;
    want.m[5] = 2;
    want.m[10] = 1;
    want.m[12] = -3;
    want.m[13] = 2;
    want.m[14] = 1;
    EXPECT_EQ(carried->hand_offset, want);
}

TEST_F(Carried, MuzzleNodesBecomePointsWithoutTheirSuffix) {
    auto carried = build_carried_model(*folder_, "ak74");
    ASSERT_TRUE(carried);
    const Model& m = carried->model;
    ASSERT_EQ(m.points.size(), 1u);  // no cartridge node
    EXPECT_EQ(m.points[0].name, "flame");
    ASSERT_NE(m.bone_index("Flame"), no_bone);
    EXPECT_EQ(uint32_t(m.points[0].bone), m.bone_index("Flame"));
    EXPECT_EQ(m.points[0].offset, Mat4{});
    EXPECT_EQ(m.bones[m.bone_index("Flame")].local.translation(), (eng::Vec3{0, 0, 2}));
    EXPECT_EQ(m.pieces.size(), 1u);
    EXPECT_TRUE(m.animations.empty());

    auto both = build_carried_model(*folder_, "both");  // the ".lma" model has no muzzle
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->model.points.empty());
}

TEST_F(Carried, PropsTakeTheirBonesFirstFromTheBonesFile) {
    std::string error;
    auto cannon = build_prop_model(*folder_, "weapon/KV_C_Cannon_Body", "weapon/kv_c_cannon_bone", &error);
    ASSERT_TRUE(cannon) << error;
    std::vector<std::string> names;
    for (const Bone& bone : cannon->bones) names.push_back(bone.name);
    // "ROOT" of the model gives way to the bones file's "Root"; "Barrel" hangs under it.
    EXPECT_EQ(names, (std::vector<std::string>{"Root", "Gun", "Wheel", "Barrel"}));
    EXPECT_EQ(cannon->bones[cannon->bone_index("Root")].local.translation(), (eng::Vec3{0, 0, 1}));
    EXPECT_EQ(cannon->bones[cannon->bone_index("Barrel")].parent, int32_t(cannon->bone_index("Root")));
    EXPECT_EQ(cannon->pieces.size(), 1u);
    EXPECT_TRUE(cannon->points.empty());

    // A bones file that does not exist is passed over.
    auto ball = build_prop_model(*folder_, "weapon/kv_a_cannon_bullet", "weapon/missing", &error);
    ASSERT_TRUE(ball) << error;
    ASSERT_EQ(ball->bones.size(), 1u);
    EXPECT_EQ(ball->bones[0].name, "Gun");
}

TEST_F(Carried, PropErrorsKeepTheCallersName) {
    struct Case {
        const char* name;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"weapon/Missing", "weapon/Missing: no model"},
        {"weapon/NoMesh", "weapon/NoMesh: no geometry"},
        {"weapon/Loop", "weapon/Loop: the node parents form a loop"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(build_prop_model(*folder_, c.name, "", &error)) << c.name;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace kv
