/*
 * These tests feed small models made in memory, and one client folder on disk, to the skeleton and
 * motion-rate code and compare the results with values worked out by hand. Node lists go through
 * written(), which writes and reads them back, then through a SkeletonBuilder's add_nodes and
 * build_skeleton, which must run in that order because the build orders what was added. The
 * resulting bones, world matrices and name lookups are then checked. The later tests cover motion
 * rates parsed from good and damaged bytes, and model files loaded by kind and path.
 */
#include "Game/Data/Models/skeleton.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;

// By default this makes a root with unit scale, so a test spells out just the parts of a node it
// is about.
ModelFile::Node node(std::string name, std::string parent = "", eng::Vec3 position = {},
                     ModelFile::Quat rotation = {}, eng::Vec3 scale = {1, 1, 1}) {
    return {std::move(name), std::move(parent), position, rotation, scale};
}

// Through the writer and the reader, as the builders meet files.
ModelFile written(const std::vector<ModelFile::Node>& nodes) {
    ModelFile f;
    f.nodes = nodes;
    fx::Bytes bytes = fx::write_model_file(f);
    auto read = read_model_file(bytes);
    // A failed read is recorded as a test failure, and the empty model returned below lets the
    // calling test go on without dereferencing an empty optional.
    EXPECT_TRUE(read);
    return read ? *read : ModelFile{};
}

std::vector<std::string> bone_names(const SkeletonBuilder& b) {
    std::vector<std::string> out;
    for (const Bone& bone : b.bones) out.push_back(bone.name);
    return out;
}

// The matrix is stored column by column with the translation in elements 12 to 14. The bottom row
// is left out, so this holds for affine matrices and not for projections.
eng::Vec3 apply(const Mat4& m, eng::Vec3 p) {
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
            m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

// The tolerance is absolute and applies to each component on its own, which suits the small
// coordinates used here.
void expect_near(eng::Vec3 a, eng::Vec3 b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(SkeletonBuild, ParentsComeFirstAndNamesResolveInAnyCase) {
    struct Case {
        const char* what;
        std::vector<std::vector<ModelFile::Node>> files;
        std::vector<std::string> bones;  // names in bone order
        std::vector<int32_t> parents;
        const char* error;  // null when the build succeeds
    };
    // Bones come out by depth, and nodes of equal depth keep the order they were added in. In the
    // two-file case the second BIP01 is ignored together with its parent "spine". Had that parent
    // been taken over, Bip01 and Spine would each be the other's parent and the build would fail
    // with the loop error.
    const std::vector<Case> cases = {
        {"child listed before its parent", {{node("Hand", "arm"), node("Arm", "root"), node("Root")}},
         {"Root", "Arm", "Hand"}, {-1, 0, 1}, nullptr},
        {"siblings keep file order", {{node("Root"), node("B", "ROOT"), node("A", "Root"), node("C", "root")}},
         {"Root", "B", "A", "C"}, {-1, 0, 0, 0}, nullptr},
        {"own parent and unknown parent are roots", {{node("Self", "self"), node("Lost", "nowhere")}},
         {"Self", "Lost"}, {-1, -1}, nullptr},
        {"first file brings the name", {{node("Bip01"), node("Spine", "bip01")}, {node("BIP01", "spine"), node("Head", "Bip01")}},
         {"Bip01", "Spine", "Head"}, {-1, 0, 0}, nullptr},
        {"nameless nodes are skipped", {{node(""), node("Root", "")}}, {"Root"}, {-1}, nullptr},
        {"two nodes each the other's parent", {{node("A", "b"), node("B", "a")}}, {}, {}, "the node parents form a loop"},
        {"loop below a sound root", {{node("R"), node("A", "c"), node("B", "a"), node("C", "b")}}, {}, {},
         "the node parents form a loop"},
    };
    for (const Case& c : cases) {
        SkeletonBuilder b;
        // All files of a case go into one builder in list order, since which file comes first
        // decides whose spelling and parent a shared name keeps.
        for (const auto& nodes : c.files) b.add_nodes(written(nodes));
        std::string error;
        bool ok = build_skeleton(b, 1.0f, &error);
        if (c.error) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
            // A failed build must leave no half-ordered bones behind, even where part of the tree
            // was sound, as with R in the last case.
            EXPECT_TRUE(b.bones.empty()) << c.what;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << error;
        EXPECT_EQ(bone_names(b), c.bones) << c.what;
        std::vector<int32_t> parents;
        for (const Bone& bone : b.bones) parents.push_back(bone.parent);
        // A parent is an index into the same bone list, with -1 for a root. Parents coming first
        // means each index is smaller than the bone's own.
        EXPECT_EQ(parents, c.parents) << c.what;
        // Looking up each bone by its own name must give back its index, so the name table has to
        // follow the reordering.
        for (size_t i = 0; i < b.bones.size(); ++i) EXPECT_EQ(b.bone_of(b.bones[i].name), int32_t(i)) << c.what;
    }
}

TEST(SkeletonBuild, LongChainIsOrderedByDepth) {
    // Listed leaf first, so only the depth order puts the root in front.
    std::vector<ModelFile::Node> nodes;
    const int n = 200;
    // The list runs from n199 down to n0, and each node names the one below it as parent. The
    // depth of a node therefore equals its number, which is why bone i must be n<i> with parent i
    // - 1, giving -1 for n0.
    for (int i = n - 1; i >= 0; --i) nodes.push_back(node("n" + std::to_string(i), i ? "n" + std::to_string(i - 1) : ""));
    SkeletonBuilder b;
    b.add_nodes(written(nodes));
    ASSERT_TRUE(build_skeleton(b, 1.0f));
    ASSERT_EQ(b.bones.size(), size_t(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(b.bones[size_t(i)].name, "n" + std::to_string(i));
        EXPECT_EQ(b.bones[size_t(i)].parent, i - 1);
    }
}

// A vertex names its bones by one byte: every builder refuses the node that would not fit.
TEST(SkeletonBuild, NodeCountIsLimitedToWhatAVertexCanIndex) {
    struct Case {
        size_t nodes;
        bool ok;
    };
    // The limit is 255 bones, with indices 0 to 254. A 256th bone is refused although its index
    // 255 would still fit in a byte.
    for (Case c : {Case{255, true}, Case{256, false}, Case{1000, false}}) {
        std::vector<ModelFile::Node> nodes;
        // Every node but the first hangs from b0, so all of them share depth 1 and keep file
        // order. That puts b254 at index 254, which the lookup below relies on.
        for (size_t i = 0; i < c.nodes; ++i) nodes.push_back(node("b" + std::to_string(i), i ? "b0" : ""));
        SkeletonBuilder b;
        b.add_nodes(written(nodes));
        std::string error;
        EXPECT_EQ(build_skeleton(b, 1.0f, &error), c.ok) << c.nodes;
        if (c.ok) {
            EXPECT_EQ(b.bones.size(), c.nodes);
            EXPECT_EQ(b.bone_of("B254"), 254);
        } else {
            EXPECT_EQ(error, "more bones than a vertex can index") << c.nodes;
            EXPECT_TRUE(b.bones.empty());
        }
    }
    // The parents' loop is named first, whatever the count.
    std::vector<ModelFile::Node> nodes = {node("x", "y"), node("y", "x")};
    // With the two looped nodes this makes 302, so both errors apply and the test fixes which one
    // is reported.
    for (int i = 0; i < 300; ++i) nodes.push_back(node("r" + std::to_string(i)));
    SkeletonBuilder b;
    b.add_nodes(written(nodes));
    std::string error;
    EXPECT_FALSE(build_skeleton(b, 1.0f, &error));
    EXPECT_EQ(error, "the node parents form a loop");
}

TEST(SkeletonBuild, FileAxesBecomeOursAndTranslationsAreScaled) {
    SkeletonBuilder b;
    // A quarter turn about the file's x axis is one about our z axis.
    const float h = 0.70710678f;
    b.add_nodes(written({node("Root", "", {1, 2, 3}, {h, 0, 0, h})}));
    ASSERT_TRUE(build_skeleton(b, 2.0f));
    // A file position (x, y, z) becomes (-z, y, x) times the scale, so (1, 2, 3) at scale 2 gives
    // (-6, 4, 2).
    const Mat4& local = b.bones[0].local;
    EXPECT_FLOAT_EQ(local.m[12], -6);
    EXPECT_FLOAT_EQ(local.m[13], 4);
    EXPECT_FLOAT_EQ(local.m[14], 2);
    EXPECT_EQ(b.nodes[0].position, (eng::Vec3{1, 2, 3}));  // kept in file units until the build
    // Our z axis stays, our x axis turns onto y... under (-z, y, x, w) = (0, 0, h, h).
    expect_near(apply(local, {1, 0, 0}) - local.translation(), {0, 1, 0}, "x axis");
    // The bind inverse undoes the world matrix.
    expect_near(apply(b.bones[0].inverse_bind, local.translation()), {0, 0, 0}, "inverse bind");
    // A zero quaternion becomes no rotation.
    SkeletonBuilder z;
    z.add_nodes(written({node("Z", "", {}, {0, 0, 0, 0})}));
    // The nodes are inspected without a build, so the replacement has to happen by the time the
    // node is added. Normalizing a zero quaternion later would divide by zero.
    EXPECT_EQ(z.nodes[0].rotation, (Quat{0, 0, 0, 1}));
}

// A non-uniform scale stretches along file axes; the built pose must place every point where the
// file's own pose puts it, seen in our axes. Scaling our axes by the stored values as they stand
// would stretch along the wrong axes.
TEST(SkeletonBuild, NonUniformScaleFollowsTheAxisChange) {
    const ModelFile::Quat turn{0.2f, 0.3f, -0.1f, 0.927362f};  // about unit, off every axis
    // Three different factors, so that two swapped axes change the result and cannot go unnoticed.
    const eng::Vec3 stretch{3, 1, 0.5f};
    SkeletonBuilder b;
    b.add_nodes(written({node("Root", "", {4, 5, 6}, turn, stretch), node("Child", "root", {1, 2, -3})}));
    const float s = 0.5f;
    ASSERT_TRUE(build_skeleton(b, s));

    // The file's own pose, in its axes and units.
    Quat file_turn = normalize(Quat{turn.x, turn.y, turn.z, turn.w});
    // The parent's matrix stands on the left: a point goes through the child's translation first
    // and then through the root's scale, turn and translation.
    Mat4 file_world = Mat4::trs({4, 5, 6}, file_turn, stretch) * Mat4::trs({1, 2, -3}, {}, {1, 1, 1});
    int32_t child = b.bone_of("child");
    ASSERT_EQ(child, 1);
    // The origin and the three unit points fix an affine map completely, and the last point checks
    // them in combination.
    for (eng::Vec3 u : {eng::Vec3{0, 0, 0}, eng::Vec3{1, 0, 0}, eng::Vec3{0, 1, 0}, eng::Vec3{0, 0, 1}, eng::Vec3{1, 2, 3}}) {
        // Two routes must meet: pose the point in file space and convert it, or convert it and
        // pose it with the built bone. The bone's own space is already in our axes and units, so u
        // is converted there too. At s = 0.5 the point (1, 2, 3) goes in as (-1.5, 1, 0.5).
        eng::Vec3 expected = to_model_position(apply(file_world, u), s);
        eng::Vec3 built = apply(b.world[size_t(child)], to_model_position(u, s));
        expect_near(built, expected, "point " + std::to_string(u.x) + "," + std::to_string(u.y) + "," + std::to_string(u.z));
    }
    EXPECT_EQ(b.nodes[0].scale, stretch);  // stored as the file has it
}

TEST(SkeletonBuild, NamesFindBonesDirectlyOrByAnUnambiguousAlias) {
    SkeletonBuilder b;
    b.add_nodes(written({node("Bip01"), node("kv_b_finger_01", "bip01"), node("KV_B_finger_02", "bip01"),
                         node("KV_A_hand_right_17", "bip01")}));
    ASSERT_TRUE(build_skeleton(b, 1.0f));
    struct Case {
        const char* name;
        int32_t bone;
    };
    // An exact name, in any case, wins over the alias. "kv_b_finger_03" has no node of its own and
    // its alias "b_finger" belongs to two bones, so it finds none, while "kv_hand_right_02"
    // shortens to "hand_right", which bone 3 alone has.
    for (Case c : {Case{"bip01", 0}, Case{"BIP01", 0}, Case{"kv_b_finger_01", 1}, Case{"Kv_B_Finger_02", 2},
                   Case{"kv_b_finger_03", -1}, Case{"kv_hand_right_02", 3}, Case{"hand_right", 3}, Case{"nothing", -1},
                   Case{"", -1}}) {
        EXPECT_EQ(b.bone_of(c.name), c.bone) << c.name;
    }
    ModelFile other = written({node("BIP01"), node("gun"), node("kv_b_finger_9")});
    // The result has one entry per node of the other file, in that file's order, with -1 where no
    // bone matches.
    EXPECT_EQ(b.node_bones(other), (std::vector<int32_t>{0, -1, -1}));
    // A shared alias stays in the table as -1 instead of being erased, so a third bone with that
    // alias cannot make it look unique again.
    EXPECT_EQ(b.aliases.at("b_finger"), -1);
}

TEST(SkeletonBuild, BoneAliasDropsPrefixesAndNumbering) {
    struct Case {
        const char* name;
        const char* alias;
    };
    // Trailing digits go first, then trailing underscores, once each: "KV_B_hand_right_17" loses
    // "17" and then "_", but "Bone_12_" ends in no digit, so it loses just the underscore. After
    // "kv_" an "a_" is dropped as well while "b_" stays, and a name made of nothing else gives an
    // empty alias.
    for (Case c : {Case{"KV_B_hand_right_17", "b_hand_right"}, Case{"kv_b_hand_right_02", "b_hand_right"},
                   Case{"Bip01 Head", "bip01 head"}, Case{"KV_A_gun", "gun"}, Case{"kv_a_", ""}, Case{"kv_a", "a"}, Case{"kv_", ""},
                   Case{"Bone_12_", "bone_12"}, Case{"007", ""}}) {
        EXPECT_EQ(bone_alias(c.name), c.alias) << c.name;
    }
}

// The count is passed apart from the records so that a test can write a header that disagrees with
// what follows.
fx::Bytes rates_file(int32_t count, const std::vector<std::pair<std::string, float>>& records) {
    return fx::motion_rates_file(count, records);
}

TEST(MotionRates, RecordsAreKeyedByStemAndDamageKeepsWhatCameBefore) {
    struct Case {
        const char* what;
        fx::Bytes bytes;
        MotionRates expected;
    };
    fx::Bytes long_name = rates_file(3, {{"a.lma", 2}, {std::string(257, 'x'), 3}, {"b.lma", 4}});
    fx::Bytes cut_rate = rates_file(2, {{"a.lma", 2}, {"b.lma", 4}});
    // Two bytes off the end leave the last record's four-byte rate incomplete, so that record is
    // dropped and the first one survives.
    cut_rate.resize(cut_rate.size() - 2);
    const std::vector<Case> cases = {
        {"stem of the file name", rates_file(1, {{"Motion\\KV_A_M_AK74_Idle.LMA", 1.5f}}), {{"kv_a_m_ak74_idle", 1.5f}}},
        {"first record of a key wins", rates_file(2, {{"x/Run.lma", 2}, {"y\\RUN.fxa", 3}}), {{"run", 2}}},
        {"no extension, folders collapse", rates_file(1, {{"//a//walk", 0.5f}}), {{"walk", 0.5f}}},
        {"name of 256 bytes is read", rates_file(1, {{std::string(252, 'n') + ".lma", 2}}), {{std::string(252, 'n'), 2}}},
        {"name of 257 bytes ends the reading", long_name, {{"a", 2}}},
        {"rate cut short", cut_rate, {{"a", 2}}},
        {"count beyond the records", rates_file(5, {{"a", 2}}), {{"a", 2}}},
        {"negative count", rates_file(-1, {{"a", 2}}), {}},
        {"shorter than a count", {1, 0}, {}},
    };
    // Each damaged file yields the records completed before the damage, without an error. The
    // over-long name also hides the sound "b.lma" after it, as reading stops there.
    for (const Case& c : cases) EXPECT_EQ(parse_motion_rates(c.bytes), c.expected) << c.what;
}

TEST(ModelLoading, FilesAreReadFromTheirKindAndBadOnesAreAbsent) {
    fx::TempFolder dir("skeleton");
    fx::FolderBuilder builder;
    builder.add_entry(Kind::area, "a.kvf", "area.txt", {1});
    builder.add_entry(Kind::lobby, "l.kvf", "lobby.txt", {1});
    fx::Bytes good = fx::write_model_file(fx::sample_model_file());
    builder.add_entry(Kind::weapon, "w.kvf", "bhw\\ak\\Gun.fxa", good);
    builder.add_entry(Kind::weapon, "w.kvf", "bhw\\ak\\bad.fxa", {'F', 'X', 'A', ' ', 9});
    builder.add_entry(Kind::weapon, "w.kvf", "bhw\\ak\\ak.kvm", rates_file(1, {{"motion\\Idle.lma", 2}}));
    std::string error;
    ASSERT_TRUE(builder.write(dir.path(), &error)) << error;
    kv1::data::ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));

    // The entry was stored with backslashes and capitals and is asked for with slashes in lower
    // case, so both spellings must lead to the same file.
    auto file = load_model_file(folder, Kind::weapon, "bhw/ak/gun.fxa");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, fx::sample_model_file());
    // The path exists, but under another kind. Together with the missing and the malformed file
    // this shows that all three cases come back as an empty optional.
    EXPECT_FALSE(load_model_file(folder, Kind::force, "bhw/ak/gun.fxa"));
    EXPECT_FALSE(load_model_file(folder, Kind::weapon, "bhw/ak/missing.fxa"));
    EXPECT_FALSE(load_model_file(folder, Kind::weapon, "bhw/ak/bad.fxa"));
    EXPECT_EQ(read_motion_rates(folder, Kind::weapon, "bhw/ak/ak.kvm"), (MotionRates{{"idle", 2}}));
    // A missing rates file gives an empty map, which callers can search like any other and fall
    // back to a default rate.
    EXPECT_TRUE(read_motion_rates(folder, Kind::weapon, "bhw/ak/none.kvm").empty());
}

}  // namespace
}  // namespace kv
