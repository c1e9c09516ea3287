// The model checks over packs made with the fixture writers and laid out over the synthetic
// client folder: each bound of a character, each reason a gun or a map is refused, and the
// messages they give.
#include "Game/Packs/model_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Packs/layout.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::pack {
namespace {

namespace fs = std::filesystem;
namespace fx = kv1::data::fixtures;
using Bytes = std::vector<uint8_t>;

// The standard synthetic folder, except that the last soldier clip moves only a bone that
// skeletons of 22 bones or more have ("Bip01 Extra20"), so a smaller one plays eight of nine.
class ModelChecks : public ::testing::Test {
protected:
    // The base folder is written once and shared by every test here. A test changes only what its
    // own client mounts over it, so anything added to this folder has to suit all the cases.
    static void SetUpTestSuite() {
        base_ = new fx::TempFolder("model_checks");
        fx::FolderBuilder b = fx::standard_client_folder();
        kv::ModelFile tail;
        kv::ModelFile::MotionPart part;
        part.name = "Bip01 Extra20";
        part.rotation_times = {0, 30};
        // One rotation for each time in rotation_times. 0.258819 and 0.9659258 are the sine and
        // cosine of 15 degrees, so the bone turns 30 degrees about Y between the two keys.
        part.rotations = {{0, 0, 0, 1}, {0, 0.258819f, 0, 0.9659258f}};
        tail.motion_parts = {part};
        b.add_entry(kv1::data::Kind::force, "zz_motion.kvf", "motion/l_uj_01.lma", fx::write_model_file(tail));
        std::string error;
        ASSERT_TRUE(b.write(base_->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(client.set_folder(base_->path()));
        laid = make_layout_folder(&error);
        ASSERT_FALSE(laid.empty()) << error;
    }
    // The client is given an empty path before the folder goes, so it is not left pointing at
    // files that are being deleted.
    void TearDown() override {
        client.set_pack_folder({});
        remove_tree(laid);
    }

    // Lays the pack out and mounts it; the checks then see its files like base files.
    void mount(const fx::PackContents& contents) {
        std::vector<LoadedPack> packs(1);
        // The parsed pack holds no file bytes, so they are kept beside it for lay_out. Only the
        // container and its hashes are checked here, not the content rules of load_and_check,
        // which is why a test can mount a file of junk.
        packs[0].bytes = fx::write_pack(contents);
        ASSERT_TRUE(Pack::parse(packs[0].bytes, packs[0].pack, &error, true)) << error;
        // A failed ASSERT leaves only mount, not the test that called it. The cases after it would
        // then run against whatever was mounted before, so read the first failure first.
        ASSERT_TRUE(lay_out(laid, packs, &error)) << error;
        client.set_pack_folder(laid);
    }

    // Turns the answer into one string to compare: empty for a pass, else the message. The error
    // starts as "stale" so that a refusal which writes nothing shows up as that word and not as an
    // old message.
    std::string check(const Registry::Set& set) {
        error = "stale";
        return check_models(client, set, &error) ? "" : error;
    }

    // A pointer, so that the folder is made and removed with the suite and not during the
    // program's static setup.
    static fx::TempFolder* base_;
    kv1::data::ClientFolder client;
    fs::path laid;
    std::string error;
};
fx::TempFolder* ModelChecks::base_ = nullptr;

// The library is the number stored in a table row, such as 2 for Force. The list is taken by value
// so that its bytes can be moved into the pack.
void add_files(fx::PackContents& pack, uint8_t library, std::vector<std::pair<std::string, Bytes>> files) {
    for (auto& [key, bytes] : files) pack.files.push_back({library, key, std::move(bytes), {}, {}, false});
}

// A set holding nothing but this force, so any refusal is about its model and has "x:tst:hero" in
// front.
Registry::Set one_force(const std::string& model) {
    Registry::Set set;
    ForceDef force;
    force.number = 128;
    force.code = "x:tst:hero";
    force.model = model;
    set.forces.push_back(force);
    return set;
}

TEST_F(ModelChecks, CharacterBounds) {
    struct Case {
        const char* what;
        fx::CharacterShape shape;
        std::string message;  // after the force's code; empty: passes
    };
    // Each shape gives folder, bones, height and width; the loop fills in the folder. Heights of
    // 150 and 200 and widths of 30 and 220 still pass. The halves are printed as the even
    // neighbour: 200.5 as 200, 29.5 as 30 and 220.5 as 220, so a message can show a size that
    // would have passed.
    const Case cases[] = {
        {"smallest", {"", 30, 150, 30}, ""},
        {"largest", {"", 30, 200, 220}, ""},
        {"128 bones", {"", 128, 180, 60}, ""},
        {"129 bones", {"", 129, 180, 60}, ": its skeleton has more than 128 bones, or none"},
        // Sizes are printed without decimals, so 149.9 reads as 150.
        {"too short", {"", 30, 149.9f, 60},
         ": 150 cm tall and 60 wide: much bigger or smaller than every soldier's hitboxes (PK-6)"},
        {"too tall", {"", 30, 200.5f, 60},
         ": 200 cm tall and 60 wide: much bigger or smaller than every soldier's hitboxes (PK-6)"},
        {"too narrow", {"", 30, 180, 29.5f},
         ": 180 cm tall and 30 wide: much bigger or smaller than every soldier's hitboxes (PK-6)"},
        {"too wide", {"", 30, 180, 220.5f},
         ": 180 cm tall and 220 wide: much bigger or smaller than every soldier's hitboxes (PK-6)"},
        {"eight clips of nine", {"", 21, 180, 60},
         ": its skeleton cannot play every clip the animation code plays (§11.5)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::PackContents pack;
        pack.id = "tst";
        fx::CharacterShape shape = c.shape;
        // Each case gets a folder of its own, kv_c_hero0 to kv_c_hero8, because all of them are
        // laid out in the same place and must not meet an earlier case's model.
        shape.folder = "x/tst/kv_c_hero" + std::to_string(n++);
        add_files(pack, 2, fx::character_files(shape));
        mount(pack);
        EXPECT_EQ(check(one_force(shape.folder)), c.message.empty() ? "" : "x:tst:hero" + c.message);

        CharacterModelInfo info;
        // Asked for the refused shapes too. The one with 129 bones must still be built and report
        // 129, which shows that the limits are applied by check_models and not here.
        ASSERT_TRUE(check_character_model(client, shape.folder, info, &error)) << error;
        EXPECT_EQ(info.bones, shape.bones);
        // The tolerance has to stay well under 0.1 cm, the distance by which the 149.9 case misses
        // its bound.
        EXPECT_NEAR(info.height, shape.height, 0.01f);
        EXPECT_NEAR(info.width, shape.width, 0.01f);
        EXPECT_EQ(info.clips.size(), shape.bones >= 22 ? 9u : 8u);
    }
}

TEST_F(ModelChecks, CharacterMeasuredWithItsClips) {
    fx::PackContents pack;
    pack.id = "tst";
    add_files(pack, 2, fx::character_files({"x/tst/kv_c_hero", 21, 180, 60}));
    mount(pack);
    CharacterModelInfo info;
    // Looked up in any case; the clips it can play in the order they are looked for.
    ASSERT_TRUE(check_character_model(client, "X/Tst/KV_C_Hero", info, &error)) << error;
    // With 21 bones the skeleton lacks "Bip01 Extra20", the one bone the last clip moves, so the
    // first eight names are expected.
    EXPECT_EQ(info.clips, std::vector<std::string>(soldier_clips().begin(), soldier_clips().end() - 1));

    struct Case {
        const char* model;
        std::string message;
    };
    const Case refused[] = {
        {"x/tst/kv_c_nobody", "no character's pieces are in x/tst/kv_c_nobody (a rig kv_c_<name>_bone and its pieces)"},
        {"x/tst/kv_c_broken", "x/tst/kv_c_broken: no readable pieces"},
    };
    fx::PackContents broken = pack;
    // The folder exists and its file is named like a body piece, but the 40 bytes are no model.
    // That reaches the "no readable pieces" refusal, while kv_c_nobody has no files at all.
    broken.files.push_back({2, "x/tst/kv_c_broken/kv_c_broken_body.lma", Bytes(40, 7), {}, {}, false});
    mount(broken);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.model);
        // A value no model here has, so the zero expected below proves that a refusal clears the
        // result of an earlier call.
        info.bones = 99;
        EXPECT_FALSE(check_character_model(client, c.model, info, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(info.bones, 0u);
        EXPECT_EQ(check(one_force(c.model)), "x:tst:hero: " + c.message);
    }
}

TEST_F(ModelChecks, GunsAndMaps) {
    fx::PackContents pack = fx::demo_pack_contents();
    // A folder with hands but no gun, and one whose gun file is not a model.
    const std::string hands = "x/demo/bhw/kv_a_carbine/kv_a_hand_carbine.lma";
    Bytes hand_bytes;
    for (const auto& f : pack.files)
        if (f.key == hands) hand_bytes = f.bytes;
    // The hands are a real model copied from the carbine, so the missing gun is the only thing
    // wrong with this folder.
    pack.files.push_back({1, "x/demo/bhw/kv_a_nogun/kv_a_hand_nogun.lma", hand_bytes, {}, {}, false});
    pack.files.push_back({1, "x/demo/bhw/kv_a_bad/kv_a_g_bad.lma", Bytes(40, 7), {}, {}, false});
    // A map without its world script, and one whose map file lies beside its folder.
    for (auto f : std::vector<fx::PackEntry>(pack.files)) {
        // The loop walks a copy because push_back may move the entries of pack.files. Leaving out
        // the .xml gives the new map everything the dock has except its world script.
        if (!f.key.starts_with("x/demo/ground/kv_m_dock/") || f.key.ends_with(".xml")) continue;
        // Replaces every "dock" in the key, in the folder and in the file name alike. It ends
        // because "pier" does not bring the searched word back.
        for (size_t at; (at = f.key.find("dock")) != std::string::npos;) f.key.replace(at, 4, "pier");
        pack.files.push_back(f);
    }
    pack.files.push_back({0, "x/demo/ground/kv_m_quay.map", Bytes(8, 1), {}, {}, false});
    mount(pack);

    auto weapon = [](const std::string& model) {
        Registry::Set set;
        WeaponDef w;
        w.number = -0x8000;
        w.code = "x:demo:gun";
        w.model = model;
        set.weapons.push_back(w);
        return set;
    };
    auto map = [](const std::string& name, const std::string& folder) {
        Registry::Set set;
        MapDef m;
        m.id = "x-demo-" + name;
        m.pack = "demo";
        m.folder = folder;
        set.maps.push_back(m);
        return set;
    };
    struct Case {
        const char* what;
        Registry::Set set;
        std::string message;
    };
    // The base gun passes although no such gun exists, since only pack guns are built. A folder
    // without a gun and a folder that is missing share one message. For maps, the pier has its map
    // file and fails on the script, while the quay and "none" fail earlier, on the map itself.
    const Case cases[] = {
        {"pack gun", weapon("x/demo/bhw/kv_a_carbine"), ""},
        {"base gun, not looked up", weapon("no_such_base_gun"), ""},
        {"no gun", weapon("x/demo/bhw/kv_a_nogun"),
         "x:demo:gun: its folder holds no gun (kv_a_g_<name>.lma, its rig and hands)"},
        {"no folder", weapon("x/demo/bhw/kv_a_missing"),
         "x:demo:gun: its folder holds no gun (kv_a_g_<name>.lma, its rig and hands)"},
        {"bad gun", weapon("x/demo/bhw/kv_a_bad"),
         "x:demo:gun: its model cannot be read: x/demo/bhw/kv_a_bad: no readable pieces"},
        {"map", map("dock", "x/demo/ground/kv_m_dock"), ""},
        {"no script", map("pier", "x/demo/ground/kv_m_pier"),
         "x-demo-pier: it has no world script (kv_m_<name>.xml): nothing could be played on it"},
        {"outside its folder", map("quay", "x/demo/ground/kv_m_quay"), "x-demo-quay: its map is not among its pack's files"},
        {"no map", map("none", "x/demo/ground/kv_m_none"), "x-demo-none: its map is not among its pack's files"},
        {"nothing", Registry::Set{}, ""},
    };
    // One mount serves all the cases, as check_models changes nothing. The empty set passes
    // because there is nothing in it to refuse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.set), c.message);
    }
}

}  // namespace
}  // namespace lkv::pack
