#include "Game/Data/Models/view_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Game/Data/Archives/keys.h"
#include "Game/Data/Models/models_test_folder.h"
#include "Game/Data/Models/skeleton.h"
#include "Tools/fixtures/model_writer.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using Node = ModelFile::Node;

Node node(std::string name, std::string parent = "", eng::Vec3 position = {}) {
    return {std::move(name), std::move(parent), position, {}, {1, 1, 1}};
}

using testing::triangle_on;

ModelFile with_mesh(std::vector<Node> nodes, uint32_t on = 0) {
    ModelFile f;
    f.nodes = std::move(nodes);
    f.materials = {{"m", {"desert"}}};
    f.meshes = {triangle_on(on)};
    return f;
}

// The arms and camera of the b file (no geometry), the hands on them, and a gun with a trail
// root before the gun root.
ModelFile b_file() {
    return {{node("Bip01"), node("Camera01", "Bip01", {0, 10, -30}), node("KV_B_arm_right_01", "Bip01", {8, -6, 0}),
             node("KV_B_hand_right_17", "KV_B_arm_right_01", {0, 0, 20})},
            {}, {}, {}};
}
ModelFile hands_file() { return with_mesh({node("bip01"), node("KV_B_hand_right_17", "bip01")}, 1); }
ModelFile gun_file() {
    return with_mesh({node("Trail01"), node("Gun", "", {0, 0, 24}), node("Flame", "Gun", {30, 0, 0}),
                      node("Cartridge", "Gun", {5, 0, 0})},
                     1);
}

ModelFile::MotionPart part(std::string name, std::vector<float> position_times, std::vector<float> rotation_times) {
    ModelFile::MotionPart p;
    p.name = std::move(name);
    p.position = {1, 2, 3};
    p.position_times = position_times;
    for (size_t i = 0; i < position_times.size(); ++i) p.positions.push_back({float(i), 0, 0});
    p.rotation_times = rotation_times;
    for (size_t i = 0; i < rotation_times.size(); ++i) p.rotations.push_back({0, 0, i % 2 ? 1.0f : 0.0f, i % 2 ? 0.0f : 1.0f});
    return p;
}

ModelFile clip(std::vector<ModelFile::MotionPart> parts) {
    ModelFile f;
    f.motion_parts = std::move(parts);
    return f;
}

fx::Bytes sound_set(size_t size, float a, float b, float c) {
    fx::Bytes out(size, 0);
    const float values[3] = {a, b, c};
    for (size_t i = 0; i < 3 && 281 + 4 * i + 4 <= size; ++i) std::memcpy(out.data() + 281 + 4 * i, &values[i], 4);
    return out;
}

class ViewModel : public testing::SuiteFolder {
protected:
    static void add(fx::FolderBuilder& b, const std::string& key, const fx::Bytes& bytes) {
        b.add_entry(Kind::weapon, "w.kvf", key, bytes);
    }
    static void add(fx::FolderBuilder& b, const std::string& key, const ModelFile& f) {
        add(b, key, fx::write_model_file(f, {fx::ModelMagic::lma, true, 1}));
    }

    static void SetUpTestSuite() {
        fx::FolderBuilder b;
        const std::string w = "bhw/kv_a_rifle/";
        add(b, w + "kv_b_rifle.lma", b_file());
        add(b, w + "kv_a_hand_rifle.lma", hands_file());
        add(b, w + "kv_a_g_rifle.lma", gun_file());
        // Keys at 0, 10, 20 (positions) and 0, 20 (rotations); Bip01 never moves.
        add(b, w + "kv_a_m_rifle_idle.lma",
            clip({part("KV_B_hand_right_17", {0, 10, 20}, {0, 20}), part("Bip01", {}, {}), part("", {0}, {})}));
        // A part known by its alias, one the pieces lack, and a clip that animates nothing known.
        add(b, w + "kv_a_m_rifle_reload.lma", clip({part("kv_b_hand_right_03", {0, 5}, {}), part("Magazine", {0, 5}, {})}));
        add(b, w + "kv_a_m_rifle_draw.lma", clip({}));
        add(b, w + "kv_a_rifle.kvm", fx::motion_rates_file(2, {{"kv_a_m_rifle_idle.lma", 10}, {"KV_A_M_RIFLE_RELOAD.LMA", 0.005f}}));
        add(b, w + "kv_a_rifle.kvc", sound_set(300, 1, 2, 3));
        add(b, w + "kv_a_rifle_292.kvc", sound_set(292, 1, 2, 3));
        add(b, w + "kv_a_rifle_big.kvc", sound_set(300, 2001, 2, 3));
        add(b, w + "kv_a_rifle_zero.kvc", sound_set(300, 0, 0, 0));
        add(b, w + "kv_a_rifle_nan.kvc", sound_set(300, std::nanf(""), 2, 3));

        // Two hand nodes share an alias, so a clip part of that alias gets a node of its own.
        add(b, "bhw/kv_a_two/kv_a_g_two.lma",
            with_mesh({node("KV_B_hand_right_17"), node("KV_B_hand_right_18")}));
        add(b, "bhw/kv_a_two/kv_a_m_two_idle.lma", clip({part("kv_b_hand_right_03", {0, 5}, {})}));

        // 250 nodes in the pieces and 10 more from a clip.
        std::vector<Node> many;
        for (int i = 0; i < 250; ++i) many.push_back(node("n" + std::to_string(i)));
        add(b, "bhw/kv_a_many/kv_a_g_many.lma", with_mesh(many));
        std::vector<ModelFile::MotionPart> extra;
        // Letters, not digits: names that differ only in trailing digits share an alias.
        for (char c = 'a'; c < 'k'; ++c) extra.push_back(part(std::string("extra_") + c, {0}, {}));
        add(b, "bhw/kv_a_many/kv_a_m_many_idle.lma", clip(extra));
        add(b, "bhw/kv_a_many/kv_a_m_many_draw.lma", clip({extra[0], extra[1], extra[2], extra[3], extra[4]}));

        add(b, "bhw/kv_a_loop/kv_a_g_loop.lma", with_mesh({node("A", "B"), node("B", "A")}));
        ModelFile bare = gun_file();
        bare.meshes.clear();
        add(b, "bhw/kv_a_bare/kv_a_g_bare.lma", bare);
        add(b, "bhw/kv_a_bare/kv_a_hand.lma", fx::Bytes{1, 2, 3});

        // A knife whose muzzle sits above and behind the hand, or in front of it.
        add(b, "bhw/kv_a_m9/kv_b_m9.lma", b_file());
        add(b, "bhw/kv_a_m9/kv_a_g_m9.lma", gun_file());
        add(b, "bhw/kv_a_m9/behind.kvc", sound_set(300, 10, -20, 0));
        add(b, "bhw/kv_a_m9/front.kvc", sound_set(300, -10, -20, 0));
        ModelFile::MotionPart raised = part("KV_B_hand_right_17", {0}, {});
        raised.positions = {{0, 10, 20}};
        add(b, "bhw/kv_a_m9/kv_a_m_m9_idle.lma", clip({raised}));
        // Two parts whose key times interleave, one of them out of order.
        ModelFile::MotionPart even = part("Gun", {0, 10, 20, 30, 40}, {0, 20, 40});
        ModelFile::MotionPart odd = part("Trail01", {35, 5, 15, 25}, {});
        add(b, w + "kv_a_m_rifle_wait.lma", clip({even, odd}));
        open_folder("view_model", b);
    }

    static WeaponModelEntry rifle() {
        WeaponModelEntry e;
        e.name = "rifle";
        e.folder = "bhw/kv_a_rifle";
        const std::string w = e.folder + "/";
        e.b_file = w + "kv_b_rifle.lma";
        e.hands_file = w + "kv_a_hand_rifle.lma";
        e.gun_file = w + "kv_a_g_rifle.lma";
        e.motion_set_file = w + "kv_a_rifle.kvm";
        e.sound_file = w + "kv_a_rifle.kvc";
        e.clips = {{"idle", w + "kv_a_m_rifle_idle.lma"},
                   {"reload", w + "kv_a_m_rifle_reload.lma"},
                   {"draw", w + "kv_a_m_rifle_draw.lma"},
                   {"wait", w + "missing.lma"}};
        return e;
    }
    static WeaponModelEntry only(const char* name, std::string gun, std::map<std::string, std::string> clips = {}) {
        WeaponModelEntry e;
        e.name = name;
        e.folder = std::string("bhw/kv_a_") + name;
        e.gun_file = e.folder + "/" + gun;
        for (auto& [clip_name, key] : clips) e.clips[clip_name] = e.folder + "/" + key;
        return e;
    }
};

std::vector<std::string> names_of(const std::vector<AttachPoint>& points) {
    std::vector<std::string> out;
    for (const AttachPoint& p : points) out.push_back(p.name);
    return out;
}

TEST_F(ViewModel, ThreeFilesOnOneSkeletonWithPlacesClipsAndMuzzle) {
    std::string error;
    auto model = build_view_model(*folder_, rifle(), 2, &error);
    ASSERT_TRUE(model) << error;
    // b file, hands and gun nodes once each, then the clip's unknown part as a root.
    std::vector<std::string> bones;
    for (const Bone& b : model->bones) bones.push_back(b.name);
    EXPECT_EQ(bones, (std::vector<std::string>{"Bip01", "Trail01", "Gun", "Magazine", "Camera01", "KV_B_arm_right_01",
                                               "Flame", "Cartridge", "KV_B_hand_right_17"}));
    ASSERT_EQ(model->pieces.size(), 2u);
    EXPECT_EQ(model->pieces[0].name, "hands:KV_B_hand_right_17");
    EXPECT_EQ(model->pieces[1].name, "gun:Gun");
    ASSERT_EQ(model->textures.size(), 1u) << "one folder and name, one record";

    EXPECT_EQ(names_of(model->points), (std::vector<std::string>{"flame", "cartridge", "Camera01", "grip"}));
    EXPECT_EQ(model->points[3].bone, int32_t(model->bone_index("Gun"))) << "the trail root is passed over";
    EXPECT_EQ(model->points[0].bone, int32_t(model->bone_index("Flame")));

    ASSERT_TRUE(model->muzzle);
    EXPECT_EQ(*model->muzzle, (eng::Vec3{6, -4, -2}));

    // Clip-name order; the clip without known parts and the one whose file is missing add none.
    std::vector<std::string> clips;
    for (const ModelAnimation& a : model->animations) clips.push_back(a.name);
    ASSERT_EQ(clips, (std::vector<std::string>{"idle", "reload"}));
    const ModelAnimation& idle = model->animations[0];
    EXPECT_EQ(idle.times, (std::vector<float>{0, 1, 2}));
    EXPECT_FLOAT_EQ(idle.length, 2);
    ASSERT_EQ(idle.tracks.size(), 2u);
    EXPECT_EQ(idle.tracks[0].bone, model->bone_index("KV_B_hand_right_17"));
    ASSERT_EQ(idle.tracks[0].keys.size(), 21u);
    // Sampled at the file's times 0, 10, 20: positions (0, 1, 2) along file x land on z times 2;
    // the rotation halfway between identity and a half turn about file z is a quarter turn about
    // our x (negated), normalised.
    EXPECT_FLOAT_EQ(idle.tracks[0].keys[7 + 2], 2);
    EXPECT_FLOAT_EQ(idle.tracks[0].keys[14 + 2], 4);
    EXPECT_NEAR(idle.tracks[0].keys[7 + 3], -0.7071068f, 1e-5f);
    EXPECT_NEAR(idle.tracks[0].keys[7 + 6], 0.7071068f, 1e-5f);
    EXPECT_EQ(idle.tracks[1].bone, model->bone_index("Bip01"));
    EXPECT_EQ(idle.tracks[1].keys, (std::vector<float>{-6, 4, 2, 0, 0, 0, 1})) << "a still bone keeps one key at its rest";

    // A rate of 0.005 is no rate; the alias part animates the one hand bone.
    const ModelAnimation& reload = model->animations[1];
    EXPECT_EQ(reload.times, (std::vector<float>{0, 5}));
    ASSERT_EQ(reload.tracks.size(), 2u);
    EXPECT_EQ(reload.tracks[0].bone, model->bone_index("KV_B_hand_right_17"));
    EXPECT_EQ(reload.tracks[1].bone, model->bone_index("Magazine"));
}

// The folder build reads the files and hands them over: the same files once read give the same
// model, rates and muzzle included.
TEST_F(ViewModel, FilesOnceReadBuildTheSameModel) {
    const WeaponModelEntry e = rifle();
    auto from_folder = build_view_model(*folder_, e, 2);
    ASSERT_TRUE(from_folder);

    ViewModelFiles files;
    files.b = load_model_file(*folder_, Kind::weapon, e.b_file);
    files.hands = load_model_file(*folder_, Kind::weapon, e.hands_file);
    files.gun = load_model_file(*folder_, Kind::weapon, e.gun_file);
    const MotionRates rates = read_motion_rates(*folder_, Kind::weapon, e.motion_set_file);
    for (const auto& [clip, key] : e.clips) {
        auto file = load_model_file(*folder_, Kind::weapon, key);
        if (!file) continue;
        auto rate = rates.find(kv1::data::entry_stem(key));
        files.clips.push_back({clip, std::move(*file), rate == rates.end() ? 1.0f : rate->second});
    }
    files.sound_set = *folder_->read(Kind::weapon, e.sound_file);
    auto from_files = build_view_model_from_files(*folder_, e, files, 2);
    ASSERT_TRUE(from_files);

    EXPECT_EQ(from_files->bones.size(), from_folder->bones.size());
    EXPECT_EQ(names_of(from_files->points), names_of(from_folder->points));
    EXPECT_EQ(from_files->muzzle, from_folder->muzzle);
    ASSERT_EQ(from_files->animations.size(), from_folder->animations.size());
    for (size_t i = 0; i < from_files->animations.size(); ++i) {
        EXPECT_EQ(from_files->animations[i].name, from_folder->animations[i].name);
        EXPECT_EQ(from_files->animations[i].times, from_folder->animations[i].times);
    }

    files.b.reset();
    files.hands.reset();
    files.gun.reset();
    std::string error;
    EXPECT_FALSE(build_view_model_from_files(*folder_, e, files, 2, &error));
    EXPECT_EQ(error, "rifle: no readable pieces");
}

// Keys at the union of all parts' times, each part interpolated between its own keys; an
// out-of-order time list is searched from its start, as written.
TEST_F(ViewModel, ClipKeysAtEveryPartsTimes) {
    WeaponModelEntry e = rifle();
    e.motion_set_file.clear();
    e.clips = {{"wait", e.folder + "/kv_a_m_rifle_wait.lma"}};
    auto model = build_view_model(*folder_, e, 1);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->animations.size(), 1u);
    const ModelAnimation& wait = model->animations[0];
    EXPECT_EQ(wait.times, (std::vector<float>{0, 5, 10, 15, 20, 25, 30, 35, 40}));
    ASSERT_EQ(wait.tracks.size(), 2u);
    // Gun: x = t / 10 lands on z. Rotations alternate identity and a half turn about file z at
    // 0, 20, 40: at 10 and 30 a quarter turn, at 5 an eighth.
    for (size_t k = 0; k < wait.times.size(); ++k) {
        EXPECT_FLOAT_EQ(wait.tracks[0].keys[k * 7 + 2], wait.times[k] / 10) << wait.times[k];
    }
    EXPECT_NEAR(wait.tracks[0].keys[1 * 7 + 3], -0.3826834f, 1e-5f);
    EXPECT_NEAR(wait.tracks[0].keys[2 * 7 + 3], -0.7071068f, 1e-5f);
    EXPECT_NEAR(wait.tracks[0].keys[6 * 7 + 3], -0.7071068f, 1e-5f);
    // Trail01's times 35, 5, 15, 25 hold x 0, 1, 2, 3: every time up to 35 is at or before its
    // first key and takes it; 40 lies after its last (25) and takes that.
    std::vector<float> trail;
    for (size_t k = 0; k < wait.times.size(); ++k) trail.push_back(wait.tracks[1].keys[k * 7 + 2]);
    EXPECT_EQ(trail, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 3}));
}

TEST_F(ViewModel, MuzzleOnlyFromASoundSetThatHoldsAUsableOne) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"kv_a_rifle_292.kvc", false}, {"kv_a_rifle_big.kvc", false}, {"kv_a_rifle_zero.kvc", false},
        {"kv_a_rifle_nan.kvc", false}, {"missing.kvc", false},        {"kv_a_rifle.kvc", true}};
    for (const auto& [file, has] : cases) {
        WeaponModelEntry e = rifle();
        e.sound_file = e.folder + "/" + file;
        auto model = build_view_model(*folder_, e, 2);
        ASSERT_TRUE(model) << file;
        EXPECT_EQ(model->muzzle.has_value(), has) << file;
    }
}

TEST_F(ViewModel, AGunAloneBuildsAndItsPiecesCarryTheGunLabel) {
    WeaponModelEntry e = rifle();
    e.b_file = e.folder + "/missing_b.lma";
    e.hands_file.clear();
    auto model = build_view_model(*folder_, e, 1);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->pieces.size(), 1u);
    EXPECT_EQ(model->pieces[0].name, "gun:Gun");
    EXPECT_EQ(names_of(model->points), (std::vector<std::string>{"flame", "cartridge", "grip"}));
}

TEST_F(ViewModel, AnAmbiguousAliasGetsANodeOfItsOwn) {
    auto model = build_view_model(*folder_, only("two", "kv_a_g_two.lma", {{"idle", "kv_a_m_two_idle.lma"}}), 1);
    ASSERT_TRUE(model);
    const uint32_t own = model->bone_index("kv_b_hand_right_03");
    ASSERT_NE(own, no_bone);
    EXPECT_EQ(model->bones[own].parent, -1);
    ASSERT_EQ(model->animations.size(), 1u);
    ASSERT_EQ(model->animations[0].tracks.size(), 1u);
    EXPECT_EQ(model->animations[0].tracks[0].bone, own);
}

TEST_F(ViewModel, FailuresNameTheWeaponAndTheReason) {
    WeaponModelEntry none = rifle();
    none.name = "none";
    none.b_file = none.folder + "/missing_b.lma";
    none.hands_file = none.folder + "/missing_h.lma";
    none.gun_file = none.folder + "/missing_g.lma";
    WeaponModelEntry damaged_hands = only("bare", "missing.lma");
    damaged_hands.hands_file = "bhw/kv_a_bare/kv_a_hand.lma";
    const std::vector<std::pair<WeaponModelEntry, std::string>> cases = {
        {none, "none: no readable pieces"},
        {damaged_hands, "bare: no readable pieces"},
        {only("many", "kv_a_g_many.lma", {{"idle", "kv_a_m_many_idle.lma"}}), "many: more bones than a vertex can index"},
        {only("loop", "kv_a_g_loop.lma"), "loop: the node parents form a loop"},
        {only("bare", "kv_a_g_bare.lma"), "bare: no geometry"},
    };
    for (const auto& [entry, text] : cases) {
        std::string error = "unchanged";
        EXPECT_FALSE(build_view_model(*folder_, entry, 1, &error)) << text;
        EXPECT_EQ(error, text);
        EXPECT_FALSE(build_view_model(*folder_, entry, 1)) << "without an error string";
    }
    // 250 nodes and five from a clip: 255 bones are still within a vertex's byte.
    auto model = build_view_model(*folder_, only("many", "kv_a_g_many.lma", {{"draw", "kv_a_m_many_draw.lma"}}), 1);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->bones.size(), 255u);
}

// The hand rests at (-20, -6, 8); the muzzle "behind" at (0, 20, -10).
TEST_F(ViewModel, AKnifeDropsAMuzzleAboveAndBehindItsHand) {
    struct Case {
        const char* what;
        const char* folder;
        const char* sound;
        bool raised_idle;
        bool muzzle;
    };
    const std::vector<Case> cases = {
        {"knife, behind", "bhw/kv_a_m9", "behind.kvc", false, false},
        {"knife, in front", "bhw/kv_a_m9", "front.kvc", false, true},
        {"rifle, behind", "bhw/kv_a_ak47", "behind.kvc", false, true},
        // The idle pose lifts the hand by 10: the muzzle is no longer high enough above it.
        {"knife, behind, idle lifts the hand", "bhw/kv_a_m9", "behind.kvc", true, true},
    };
    for (const Case& c : cases) {
        WeaponModelEntry e;
        e.name = c.what;
        e.folder = c.folder;
        e.b_file = "bhw/kv_a_m9/kv_b_m9.lma";
        e.gun_file = "bhw/kv_a_m9/kv_a_g_m9.lma";
        e.sound_file = std::string("bhw/kv_a_m9/") + c.sound;
        if (c.raised_idle) e.clips["idle"] = "bhw/kv_a_m9/kv_a_m_m9_idle.lma";
        auto model = build_view_model(*folder_, e, 1);
        ASSERT_TRUE(model) << c.what;
        EXPECT_EQ(model->muzzle.has_value(), c.muzzle) << c.what;
    }
}

TEST_F(ViewModel, ByModelKeyTriesEveryEntryOfThatName) {
    WeaponModelEntry broken = only("rifle", "missing.lma");
    const std::vector<WeaponModelEntry> entries = {only("other", "kv_a_g_two.lma"), broken, rifle()};
    std::string error;
    auto model = build_weapon_view_model(*folder_, entries, "RIFLE", &error);
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(model->pieces.size(), 2u);

    EXPECT_FALSE(build_weapon_view_model(*folder_, std::span(entries).first(2), "rifle", &error));
    EXPECT_EQ(error, "rifle: no readable pieces");
    EXPECT_FALSE(build_weapon_view_model(*folder_, entries, "ak74", &error));
    EXPECT_EQ(error, "ak74: no weapon folder of that name");
}

}  // namespace
}  // namespace kv
