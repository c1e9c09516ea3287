/*
 * Checks motion loading from archive bytes to finished tracks. Most tests write small motion and
 * rate files into a temporary client folder, open it, load a motion against a hand-made skeleton
 * and compare times, length and keys. Tests of key sampling call build_motion directly on parts
 * held in memory, and the mask test needs only bones. Nearly all of them share one walking part
 * that lasts 20 file units, so an expected length is 20 divided by the rate in force.
 */
#include "Game/Data/Models/motions.h"

#include <gtest/gtest.h>

#include <thread>

#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using Part = ModelFile::MotionPart;

// The magic is chosen apart from the entry name, so a test can store a file of one kind under any
// extension.
fx::Bytes motion_file(const std::vector<Part>& parts, fx::ModelMagic magic = fx::ModelMagic::lma) {
    ModelFile f;
    f.motion_parts = parts;
    return fx::write_model_file(f, fx::ModelLayout{magic, true, 1});
}

// The count written is that of the records, so these files are always well formed in that respect.
fx::Bytes rates_file(const std::vector<std::pair<std::string, float>>& records) {
    return fx::motion_rates_file(int32_t(records.size()), records);
}

// A folder of force-archive entries.
struct Folder {
    // Declared before the folder object, so it is destroyed after it and the directory outlives
    // its user.
    fx::TempFolder dir{"motions"};
    kv1::data::ClientFolder folder;

    // The checks are EXPECT because a fatal gtest assertion returns from its function, which a
    // constructor does not allow.
    explicit Folder(const std::vector<std::pair<std::string, fx::Bytes>>& entries) {
        fx::FolderBuilder builder;
        // A client folder needs an area and a lobby archive to open; their content plays no part
        // in these tests.
        builder.add_entry(Kind::area, "a.kvf", "area.txt", {1});
        builder.add_entry(Kind::lobby, "l.kvf", "lobby.txt", {1});
        for (const auto& [name, bytes] : entries) builder.add_entry(Kind::force, "f.kvf", name, bytes);
        std::string error;
        EXPECT_TRUE(builder.write(dir.path(), &error)) << error;
        EXPECT_TRUE(folder.set_folder(dir.path()));
    }
};

// A bone's index is its place in the list and parents are given by index, -1 for a root.
std::vector<Bone> skeleton(const std::vector<std::pair<std::string, int32_t>>& named) {
    std::vector<Bone> bones;
    for (const auto& [name, parent] : named) {
        Bone b;
        b.name = name;
        b.parent = parent;
        bones.push_back(b);
    }
    return bones;
}

// Position keys at 0, 10, 20 along file x; rotation keys at 0 and 20.
Part walking_part(std::string name) {
    // The steps are uneven, 2 then 4, so a key sampled at a wrong time shows up in its value. The
    // rotation times coincide with position times and add nothing to the time line, which stays 0,
    // 10, 20.
    Part p;
    p.name = std::move(name);
    p.position_times = {0, 10, 20};
    p.positions = {{0, 0, 0}, {2, 0, 0}, {6, 0, 0}};
    p.rotation_times = {0, 20};
    p.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    return p;
}

TEST(Motions, RateDividesTheTimesButKeysAreSampledAtTheFileTimes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, float>> rates;  // of "motion/total_motion.kvm"
        std::vector<float> times;
    };
    // The first case also has a capital in the listed name, which must still match the lowered
    // request.
    const std::vector<Case> cases = {
        {"rate 10", {{"motion\\Walk.lma", 10}}, {0, 1, 2}},
        {"rate at most 0.01 counts as 1", {{"motion\\walk.lma", 0.005f}}, {0, 10, 20}},
        {"unlisted motion has rate 1", {{"motion\\run.lma", 10}}, {0, 10, 20}},
    };
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    for (const Case& c : cases) {
        Folder f({{"motion\\total_motion.kvm", rates_file(c.rates)},
                  {"motion\\walk.lma", motion_file({walking_part("Bip01")})}});
        // Asked for in capitals: both the rate lookup and the file path must use the lowered name.
        auto anim = load_motion(f.folder, bones, "WALK");
        ASSERT_TRUE(anim) << c.what;
        EXPECT_EQ(anim->name, "walk") << c.what;
        EXPECT_EQ(anim->times, c.times) << c.what;
        EXPECT_EQ(anim->length, c.times.back()) << c.what;
        ASSERT_EQ(anim->tracks.size(), 1u) << c.what;
        // file x becomes our z, at half the units: 0, 2, 6 -> 0, 1, 3 whatever the rate.
        const std::vector<float>& k = anim->tracks[0].keys;
        // Three times with seven floats each; the part moves, so the track is not cut down to one
        // key.
        ASSERT_EQ(k.size(), 21u) << c.what;
        // Index 2 is the z of the first key, and 2 + 7 and 2 + 14 are the z of the next two.
        EXPECT_FLOAT_EQ(k[2], 0) << c.what;
        EXPECT_FLOAT_EQ(k[9], 1) << c.what;
        EXPECT_FLOAT_EQ(k[16], 3) << c.what;
    }
}

TEST(Motions, EarlierRateFilesWin) {
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    const fx::Bytes walk = motion_file({walking_part("Bip01")});
    struct Case {
        const char* what;
        const char* motion;
        float length;
    };
    // Each name shared by two files has a different rate in each, and the three motions hold the
    // same bytes, so the length alone tells which rate was used: 20 / 2 = 10, 20 / 4 = 5 and 20 /
    // 5 = 4.
    Folder f({{"motion\\total_motion.kvm", rates_file({{"walk.lma", 2}})},
              {"motion\\kv_game_motion.kvm", rates_file({{"walk.lma", 4}, {"run.lma", 4}})},
              {"motion\\kv_lobby_motion.kvm", rates_file({{"run.lma", 5}, {"wave.lma", 5}})},
              {"motion\\walk.lma", walk}, {"motion\\run.lma", walk}, {"motion\\wave.lma", walk}});
    for (Case c : {Case{"total before game", "walk", 10}, Case{"game before lobby", "run", 5},
                   Case{"lobby alone", "wave", 4}}) {
        auto anim = load_motion(f.folder, bones, c.motion);
        ASSERT_TRUE(anim) << c.what;
        EXPECT_FLOAT_EQ(anim->length, c.length) << c.what;
    }
    // The merged table holds one entry per name, with the 4 for walk and the 5 for run dropped.
    EXPECT_EQ(motion_rates(f.folder), (MotionRates{{"walk", 2}, {"run", 4}, {"wave", 5}}));
}

// The table is read once for each folder: two folders in one process, used in turn, each keep
// their own rates, and a folder object pointed at another folder reads that one's.
TEST(Motions, EachFolderReadsItsOwnRateTable) {
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    const fx::Bytes walk = motion_file({walking_part("Bip01")});
    Folder slow({{"motion\\total_motion.kvm", rates_file({{"walk.lma", 2}})}, {"motion\\walk.lma", walk}});
    Folder fast({{"motion\\total_motion.kvm", rates_file({{"walk.lma", 20}})}, {"motion\\walk.lma", walk}});
    auto length_in = [&](const kv1::data::ClientFolder& folder) {
        auto anim = load_motion(folder, bones, "walk");
        // A failed load gives -1, which no expected length equals.
        return anim ? anim->length : -1.0f;
    };
    // The second round is answered from tables already read; a single table for the whole process
    // would give one folder the other's rate. The lengths are 20 / 2 = 10 and 20 / 20 = 1.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FLOAT_EQ(length_in(slow.folder), 10) << round;
        EXPECT_FLOAT_EQ(length_in(fast.folder), 1) << round;
    }
    EXPECT_EQ(motion_rates(slow.folder), (MotionRates{{"walk", 2}}));
    EXPECT_EQ(motion_rates(fast.folder), (MotionRates{{"walk", 20}}));

    // The same folder object now points at the other directory, so its old rate of 2 must be gone
    // and the next load must find 20.
    ASSERT_TRUE(slow.folder.set_folder(fast.dir.path()));
    EXPECT_TRUE(motion_rates(slow.folder).empty()) << "a new folder starts without a table";
    EXPECT_FLOAT_EQ(length_in(slow.folder), 1);
}

TEST(Motions, LoaderThreadsReadTheTableOnceAndAgree) {
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    Folder f({{"motion\\total_motion.kvm", rates_file({{"walk.lma", 4}})},
              {"motion\\walk.lma", motion_file({walking_part("Bip01")})}});
    // Sized before any thread starts, so each thread writes its own element and needs no lock. A
    // load that fails leaves its -1.
    std::vector<float> lengths(6, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < lengths.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            auto anim = load_motion(f.folder, bones, "walk");
            if (anim) lengths[i] = anim->length;
        });
    }
    // The results are compared only after all threads have been joined, on the test's own thread.
    for (std::thread& t : threads) t.join();
    for (float length : lengths) EXPECT_FLOAT_EQ(length, 5);
}

TEST(Motions, OnlyTheLmaOfAMotionNameIsRead) {
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    // A file with a node but no motion parts: it exists and parses, yet must not count as a
    // motion.
    ModelFile nodes_only;
    nodes_only.nodes = {{"Bip01", "", {}, {}, {1, 1, 1}}};
    // The .fxa holds a complete walking part, so only its extension can make the load fail. The
    // third file stops after five bytes.
    Folder f({{"motion\\a.fxa", motion_file({walking_part("Bip01")}, fx::ModelMagic::fxa)},
              {"motion\\b.lma", fx::write_model_file(nodes_only, fx::ModelLayout{fx::ModelMagic::lma, true, 1})},
              {"motion\\c.lma", {'L', 'M', 'A', ' ', 1}}});
    EXPECT_FALSE(load_motion(f.folder, bones, "a")) << "no other extension";
    EXPECT_FALSE(load_motion(f.folder, bones, "b")) << "no motion parts";
    EXPECT_FALSE(load_motion(f.folder, bones, "c")) << "does not parse";
    EXPECT_FALSE(load_motion(f.folder, bones, "missing"));
}

TEST(Motions, SetMotionsTryFxmThenLmaAndAreNamedByTheClip) {
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    Part fxm_part = walking_part("Bip01");
    // The .fxm lasts 40 and the .lma 20.
    fxm_part.position_times = {0, 5, 40};  // tells the two files apart by length
    const fx::Bytes fxm = motion_file({fxm_part}, fx::ModelMagic::fxm);
    const fx::Bytes lma = motion_file({walking_part("Bip01")});
    // No motion parts, so the load must pass over it and go on to the .lma.
    const fx::Bytes empty = fx::write_model_file(ModelFile{}, fx::ModelLayout{fx::ModelMagic::fxm, true, 1});
    // The set name appears twice, as directory and as prefix of the file; the request below uses
    // capitals that must be lowered to reach it.
    const std::string key = "motion\\zombie\\zombie_u_01_wait";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, fx::Bytes>> entries;
        float length;  // negative: no animation
    };
    const std::vector<Case> cases = {
        {"fxm first", {{key + ".lma", lma}, {key + ".fxm", fxm}}, 40},
        {"lma when no fxm", {{key + ".lma", lma}}, 20},
        {"lma when the fxm has no motion", {{key + ".fxm", empty}, {key + ".lma", lma}}, 20},
        {"fxa is not tried", {{key + ".fxa", lma}}, -1},
        {"neither", {}, -1},
    };
    for (const Case& c : cases) {
        Folder f(c.entries);
        auto anim = load_set_motion(f.folder, bones, "Zombie", "U_01_Wait");
        if (c.length < 0) {
            EXPECT_FALSE(anim) << c.what;
            continue;
        }
        ASSERT_TRUE(anim) << c.what;
        EXPECT_EQ(anim->name, "u_01_wait") << c.what;
        EXPECT_FLOAT_EQ(anim->length, c.length) << c.what;
    }
    // The rate table does not apply to set motions.
    Folder f({{"motion\\total_motion.kvm", rates_file({{"zombie_u_01_wait.lma", 10}})}, {key + ".lma", lma}});
    // The table lists this very file's stem with rate 10, so applying it would give 2 instead of
    // 20.
    auto anim = load_set_motion(f.folder, bones, "zombie", "u_01_wait");
    ASSERT_TRUE(anim);
    EXPECT_FLOAT_EQ(anim->length, 20);
}

TEST(Motions, TracksFollowBonesByteForByte) {
    // The middle bone differs from its part only in the case of its first letter, which is enough
    // to leave that part without a track.
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}, {"bip01 spine", 0}, {"Bip01 Head", 1}});
    Part spine = walking_part("Bip01 Spine");
    spine.position_times = {0, 30};  // an unmatched part's times still count
    spine.positions = {{0, 0, 0}, {1, 0, 0}};
    Part head_a = walking_part("Bip01 Head");
    Part head_b = walking_part("Bip01 Head");
    head_b.positions = {{0, 8, 0}, {0, 8, 0}, {0, 8, 0}};
    ModelAnimation anim = build_motion(ModelFile{{}, {}, {}, {spine, head_a, head_b}}, bones, "m", 1);
    // The 30 comes only from the unmatched spine part.
    EXPECT_EQ(anim.times, (std::vector<float>{0, 10, 20, 30}));
    ASSERT_EQ(anim.tracks.size(), 2u) << "no track for a name that differs in case";
    EXPECT_EQ(anim.tracks[0].bone, 2u);
    EXPECT_EQ(anim.tracks[1].bone, 2u) << "two parts on one bone give two tracks";
    // Four times with seven floats each; at 30, past its last key, the head holds its last
    // position.
    EXPECT_EQ(anim.tracks[0].keys.size(), 28u);
    EXPECT_EQ(anim.tracks[1].keys, (std::vector<float>{0, 4, 0, 0, 0, 0, 1})) << "a still part keeps one key";
}

// The file position 2, 4, 6 is expected as -3, 2, 1: our x is minus half the file z, y is half the
// file y and z is half the file x.
TEST(Motions, KeysChangeAxesAndStillTracksKeepOneKey) {
    const std::vector<Bone> bones = skeleton({{"Bip01", -1}});
    auto part = [](std::vector<float> times, std::vector<eng::Vec3> positions, std::vector<ModelFile::Quat> rotations) {
        Part p;
        p.name = "Bip01";
        // The rest position equals the first key used in the cases below, so they can share
        // expected values.
        p.position = {2, 4, 6};
        p.rotation = {0, 0, 0.6f, 0.8f};
        p.position_times = times;
        p.positions = std::move(positions);
        // Without rotations the times stay empty too, and the rest rotation is used for every key.
        if (!rotations.empty()) p.rotation_times = times;
        p.rotations = std::move(rotations);
        return p;
    };
    // The limit applies after halving: an offset of 1e-5 in the file becomes 5e-6 and counts as
    // still.
    std::vector<eng::Vec3> near_still(10, {2, 4, 6});
    for (size_t i = 1; i < near_still.size(); ++i) near_still[i].y += 1e-5f;  // 5e-6 once halved
    std::vector<eng::Vec3> moving = near_still;
    // About 1.1e-4 from the first key, 5.5e-5 once halved and so over the limit. It sits in the
    // last key, so the comparison has to run to the end; all 10 keys then stay, 70 floats.
    moving[9].y += 1e-4f;
    std::vector<float> ten_times;
    for (int i = 0; i < 10; ++i) ten_times.push_back(float(i));
    struct Case {
        const char* what;
        Part part;
        std::vector<float> times;
        size_t keys;
        std::vector<float> first_key;
    };
    // In the second case a rotation of length 0 must come out as the identity, not as NaN.
    const std::vector<Case> cases = {
        {"no keys: time 0 and the rest transform", part({}, {}, {}), {0}, 7, {-3, 2, 1, -0.6f, 0, 0, 0.8f}},
        {"one position key, rotation of length 0", part({5}, {{2, 4, 6}}, {{0, 0, 0, 0}}), {5}, 7, {-3, 2, 1, 0, 0, 0, 1}},
        {"keys within 1e-5 of the first", part(ten_times, near_still, {}), ten_times, 7, {-3, 2, 1, -0.6f, 0, 0, 0.8f}},
        {"one key beyond 1e-5", part(ten_times, moving, {}), ten_times, 70, {-3, 2, 1, -0.6f, 0, 0, 0.8f}},
    };
    for (const Case& c : cases) {
        ModelAnimation anim = build_motion(ModelFile{{}, {}, {}, {c.part}}, bones, "m", 1);
        EXPECT_EQ(anim.times, c.times) << c.what;
        ASSERT_EQ(anim.tracks.size(), 1u) << c.what;
        ASSERT_EQ(anim.tracks[0].keys.size(), c.keys) << c.what;
        for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(anim.tracks[0].keys[i], c.first_key[i], 1e-6f) << c.what << " " << i;
    }
}

TEST(Motions, UpperBodyIsEverythingFromASpineDown) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> bones;
        std::vector<bool> mask;
    };
    // In the first case the head is marked through the neck, while the right thigh, listed after
    // them, hangs from the pelvis and stays clear. In the third, bone 0 names a spine as its
    // parent, but at index 2, after itself, so it is not marked.
    const std::vector<Case> cases = {
        {"spine as bone 3",
         {{"Bip01", -1}, {"Bip01 Pelvis", 0}, {"Bip01 L Thigh", 1}, {"Bip01 Spine", 1}, {"Bip01 Neck", 3},
          {"Bip01 Head", 4}, {"Bip01 R Thigh", 1}},
         {false, false, false, true, true, true, false}},
        {"any case, own name", {{"root", -1}, {"upperSPINEx", 0}, {"leg", 0}}, {false, true, false}},
        {"parent after its child is ignored", {{"a", 2}, {"b", -1}, {"spine", -1}}, {false, false, true}},
        {"no bones", {}, {}},
    };
    // This overload forwards to the one that fills a given mask, so both are exercised.
    for (const Case& c : cases) EXPECT_EQ(upper_body_mask(skeleton(c.bones)), c.mask) << c.what;
}

}  // namespace
}  // namespace kv
