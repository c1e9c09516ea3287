/*
 * Checks the weapon listing, the kind lookup and the scale against archives built for the purpose.
 * The listing test works on key names alone, while the scale tests write model files holding a gun
 * of chosen length, so that the expected factor is 94.3 divided by that length. Since a folder
 * keeps the first factor measured for it, each new length is tried on a new ClientFolder.
 */
#include "Game/Data/Models/weapon_models.h"

#include <gtest/gtest.h>

#include <thread>

#include "Game/Data/Models/models_test_folder.h"
#include "Tools/fixtures/model_writer.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;

// The folder is opened once for the whole suite, so tests must leave it unchanged.
class WeaponList : public testing::SuiteFolder {
protected:
    static void SetUpTestSuite() {
        fx::FolderBuilder b;
        // Keys go in with backslashes while the expectations use "/", so the listing is checked on
        // the keys as the archive layer presents them.
        for (const char* key : {
                 // A complete folder, with a second idle clip later in key order and an ignored
                 // option sound set.
                 "bhw\\kv_a_ak74\\kv_a_g_ak74.lma", "bhw\\kv_a_ak74\\kv_a_hand_rifle.lma",
                 "bhw\\kv_a_ak74\\kv_b_ak74.lma", "bhw\\kv_a_ak74\\kv_a_m_ak74_idle.lma",
                 "bhw\\kv_a_ak74\\kv_a_m_ak74_reload_01.lma", "bhw\\kv_a_ak74\\kv_m_ak74_reload_02.lma",
                 "bhw\\kv_a_ak74\\kv_a_m_ak74_wdraw.lma", "bhw\\kv_a_ak74\\kv_a_m_ak74_x_idle.lma",
                 "bhw\\kv_a_ak74\\kv_a_m_ak74_nothing.lma", "bhw\\kv_a_ak74\\kv_a_ak74.kvc",
                 "bhw\\kv_a_ak74\\kv_a_ak74_opt.kvc", "bhw\\kv_a_ak74\\kv_a_ak74.kvm",
                 "bhw\\kv_a_ak74\\kv_a_o_mag.lma", "bhw\\kv_a_ak74\\sub\\kv_a_g_x.lma",
                 // A variant without a gun names the AK's sound set.
                 "bhw\\kv_a_gold_ak74\\gold.dds", "bhw\\kv_a_gold_ak74\\kv_a_ak74.kvc",
                 // The gun by the folder's own name, only the plain hands, the first sound set.
                 "bhw\\kv_a_knife\\kv_a_knife.lma", "bhw\\kv_a_knife\\kv_a_hand.lma",
                 "bhw\\kv_a_knife\\kv_a_blade.kvc", "bhw\\kv_a_knife\\kv_a_edge.kvc",
                 // No gun, no borrowing: dropped.
                 "bhw\\kv_a_bare\\kv_a_hand_x.lma",
                 "bhw\\kv_a_texture\\kv_a_g_shared.lma",
                 "x\\mypack\\bhw\\kv_a_ak74\\kv_a_a_ak74.lma", "x\\mypack\\other\\kv_a_g_y.lma"}) {
            // One byte is content enough, since list_weapon_models opens none of the files.
            b.add_entry(Kind::weapon, "w.kvf", key, {1});
        }
        open_folder("weapon_list", b);
    }
};

TEST_F(WeaponList, FoldersBecomeEntriesByTheirFileNames) {
    const std::vector<WeaponModelEntry> list = list_weapon_models(*folder_);
    std::vector<std::string> names;
    for (const WeaponModelEntry& e : list) names.push_back(e.name);
    // The order is that of the folder keys, with "x/" after "bhw/". Left out are kv_a_bare, which
    // has neither a gun nor a sound set, the texture folder, the nested "sub" folder and the
    // pack's files outside "bhw/".
    EXPECT_EQ(names, (std::vector<std::string>{"ak74", "gold_ak74", "knife", "x/mypack/bhw/kv_a_ak74"}));
    // Ends the test on a wrong count, because the code below indexes up to list[3].
    ASSERT_EQ(list.size(), 4u);

    const WeaponModelEntry& ak = list[0];
    EXPECT_EQ(ak.folder, "bhw/kv_a_ak74");
    EXPECT_EQ(ak.gun_file, "bhw/kv_a_ak74/kv_a_g_ak74.lma");
    EXPECT_EQ(ak.hands_file, "bhw/kv_a_ak74/kv_a_hand_rifle.lma");
    EXPECT_EQ(ak.b_file, "bhw/kv_a_ak74/kv_b_ak74.lma");
    EXPECT_EQ(ak.motion_set_file, "bhw/kv_a_ak74/kv_a_ak74.kvm");
    // The "_opt" set in the same folder must not replace this one.
    EXPECT_EQ(ak.sound_file, "bhw/kv_a_ak74/kv_a_ak74.kvc");
    EXPECT_EQ(ak.sound_name, "ak74");
    EXPECT_EQ(ak.borrowed_from, "");
    // "wdraw" is never "draw"; the first idle in key order wins; a name that ends in no clip
    // adds none.
    EXPECT_EQ(ak.clips, (std::map<std::string, std::string>{
                            {"idle", "bhw/kv_a_ak74/kv_a_m_ak74_idle.lma"},
                            {"reload_01", "bhw/kv_a_ak74/kv_a_m_ak74_reload_01.lma"},
                            {"reload_02", "bhw/kv_a_ak74/kv_m_ak74_reload_02.lma"},
                            {"wdraw", "bhw/kv_a_ak74/kv_a_m_ak74_wdraw.lma"}}));

    const WeaponModelEntry& gold = list[1];
    EXPECT_EQ(gold.folder, "bhw/kv_a_gold_ak74");
    // The sound set is called "ak74" and the folder "gold_ak74"; this difference, together with
    // the lack of a gun, starts the borrowing.
    EXPECT_EQ(gold.borrowed_from, "ak74");
    // The pack's folder is also named "ak74" while guns are lent, so equal files show that the
    // base folder was the lender.
    EXPECT_EQ(gold.gun_file, ak.gun_file);
    EXPECT_EQ(gold.b_file, ak.b_file);
    EXPECT_EQ(gold.clips, ak.clips);
    EXPECT_EQ(gold.motion_set_file, ak.motion_set_file);
    EXPECT_EQ(gold.hands_file, "") << "hands are never borrowed";
    // The sound set stays the folder's own, since it is what names the lender.
    EXPECT_EQ(gold.sound_file, "bhw/kv_a_gold_ak74/kv_a_ak74.kvc");

    const WeaponModelEntry& knife = list[2];
    EXPECT_EQ(knife.gun_file, "bhw/kv_a_knife/kv_a_knife.lma");
    // No "kv_a_hand_" file exists here, so the plain hands fill hands_file, and their own field
    // keeps the key too.
    EXPECT_EQ(knife.hands_file, "bhw/kv_a_knife/kv_a_hand.lma");
    EXPECT_EQ(knife.plain_hands_file, "bhw/kv_a_knife/kv_a_hand.lma");
    // Neither sound set bears the folder's name, so the first in key order is kept and "edge" is
    // ignored. The knife has its own gun, so a foreign sound name starts no borrowing.
    EXPECT_EQ(knife.sound_name, "blade");

    const WeaponModelEntry& pack = list[3];
    EXPECT_EQ(pack.folder, "x/mypack/bhw/kv_a_ak74");
    // The prefix "kv_a_a_" marks a gun just as "kv_a_g_" does.
    EXPECT_EQ(pack.gun_file, "x/mypack/bhw/kv_a_ak74/kv_a_a_ak74.lma");
}

TEST(WeaponKind, FirstWholeWordKeywordInTableOrder) {
    // Near misses stand beside hits: in "mp5k", "handgun" and "glock23" the word goes on after the
    // keyword, so they end as rifles, while the "." in "mp5.mp5k" closes the word. "xm9 m9" passes
    // only if the search continues after its first, rejected hit.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"kv_a_m9", "knife"},           {"kv_a_mp5k", "rifle"},        {"kv_a_m9_beretta", "pistol"},
        {"kv_a_gold_awp", "sniper"},    {"KV_A_MP5", "smg"},           {"kv_a_m67", "grenade"},
        {"kv_a_m249-para", "machinegun"}, {"kv_a_spas12", "shotgun"},  {"kv_a_mp5.mp5k", "smg"},
        {"kv_a_xm9 m9", "knife"},       {"kv_a_sv_98", "sniper"},      {"", "rifle"},
        {"hand", "knife"},              {"kv_a_handgun", "rifle"},     {"kv_a_glock23", "rifle"},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(weapon_kind_of(name), kind) << name;
}

// A reference gun spanning twice `half` file units along x (half as much along y), placed on a
// turned bone.
fx::Bytes reference_gun(float half) {
    ModelFile f;
    // Shifts move both ends of the gun alike, and this turn carries axes onto axes, so the longest
    // side of the box stays 2 * half.
    f.nodes = {{"Root", "", {5, 0, 0}, {0, 0.7071068f, 0, 0.7071068f}, {1, 1, 1}}, {"Gun", "Root", {1, 2, 3}, {}, {1, 1, 1}}};
    ModelFile::Submesh s;
    // The ends at -half and half set the length; the third point, at half / 2, keeps the height
    // below it.
    s.vertices = {{{-half, 0, 0}, {}, {}, 0}, {{half, 0, 0}, {}, {}, 0}, {{0, half / 2, 0}, {}, {}, 0}};
    s.indices = {0, 1, 2};
    ModelFile::Mesh m;
    m.node = 1;
    m.vertex_count = 3;
    m.submeshes = {s};
    // A mesh on a node outside the list counts for nothing.
    ModelFile::Mesh stray = m;
    stray.node = 7;
    // If this mesh were counted, a half of 100 would stretch the gun from -100 to 1000 and the
    // factor would drop to 94.3 / 1100.
    stray.submeshes[0].vertices[1].position.x = half * 10;
    f.meshes = {m, stray};
    return fx::write_model_file(f);
}

class WeaponScale : public ::testing::Test {
protected:
    // Writes the entries to a fresh folder, opens it and returns its factor. The builder is taken
    // by value, so the entries added here do not reach the caller's. The ASSERT macros need a
    // function returning void, hence EXPECT: after a failure the measurement still runs.
    static float scale_of(const char* tag, fx::FolderBuilder b) {
        kv1::data::fixtures::TempFolder dir(tag);
        b.add_entry(Kind::area, "a.kvf", "area.txt", {1});
        b.add_entry(Kind::lobby, "l.kvf", "lobby.txt", {1});
        std::string error;
        EXPECT_TRUE(b.write(dir.path(), &error)) << error;
        kv1::data::ClientFolder folder;
        EXPECT_TRUE(folder.set_folder(dir.path()));
        return weapon_model_scale(folder);
    }
};

TEST_F(WeaponScale, ReferenceRifleLengthOrTheFallback) {
    struct Case {
        const char* what;
        fx::Bytes bytes;  // empty: no reference gun
        float scale;
    };
    // A half of 0.25 gives a gun 0.5 units long, below the limit of 1. With 3e38 the length
    // overflows to infinity, and 94.3 divided by that is 0.
    const std::vector<Case> cases = {
        {"measured", reference_gun(100), 94.3f / 200},
        {"missing", {}, 0.233f},
        {"damaged", {1, 2, 3}, 0.233f},
        {"shorter than a unit", reference_gun(0.25f), 0.233f},
        // So long that the factor would round to 0, which would read as never measured.
        {"too long for a float", reference_gun(3e38f), 0.233f},
    };
    for (const Case& c : cases) {
        fx::FolderBuilder b;
        // Another weapon's gun is present in each case; measuring it by mistake would give 94.3 /
        // 100 = 0.943, which no case expects.
        b.add_entry(Kind::weapon, "w.kvf", "bhw\\kv_a_other\\kv_a_g_x.lma", reference_gun(50));
        if (!c.bytes.empty()) b.add_entry(Kind::weapon, "w.kvf", "bhw\\kv_a_ak74\\kv_a_g_ak74.lma", c.bytes);
        EXPECT_FLOAT_EQ(scale_of("weapon_scale", std::move(b)), c.scale) << c.what;
    }
}

TEST_F(WeaponScale, MeasuredOncePerFolderWhileOtherThreadsWait) {
    auto write = [](const fx::TempFolder& dir, float half) {
        fx::FolderBuilder b;
        b.add_entry(Kind::weapon, "w.kvf", "bhw\\kv_a_ak74\\kv_a_g_ak74.lma", reference_gun(half));
        b.add_entry(Kind::area, "a.kvf", "area.txt", {1});
        b.add_entry(Kind::lobby, "l.kvf", "lobby.txt", {1});
        return b.write(dir.path(), nullptr);
    };
    kv1::data::fixtures::TempFolder dir("weapon_scale_threads"), other_dir("weapon_scale_other");
    // Lengths of 100 and 200 units give 0.943 and 0.4715, so a result shows which folder it came
    // from.
    ASSERT_TRUE(write(dir, 50));
    ASSERT_TRUE(write(other_dir, 100));
    kv1::data::ClientFolder folder, other;
    ASSERT_TRUE(folder.set_folder(dir.path()));
    ASSERT_TRUE(other.set_folder(other_dir.path()));

    // Sized before the threads start, so each can write its own element without a lock.
    std::vector<float> seen(6, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is copied because the loop goes on changing it while threads run. Even ones
        // ask folder and odd ones other, so three threads meet at each cache.
        threads.emplace_back([&, i] { seen[i] = weapon_model_scale(i % 2 ? other : folder); });
    }
    // Joining first makes the threads' writes visible to the checks below.
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_FLOAT_EQ(seen[i], i % 2 ? 0.4715f : 0.943f) << i;

    // A folder without the reference gun in the same process gets the fallback, not another's.
    EXPECT_FLOAT_EQ(scale_of("weapon_scale_none", fx::FolderBuilder{}), 0.233f);
}

}  // namespace
}  // namespace kv
