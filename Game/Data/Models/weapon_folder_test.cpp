// The weapon models of the standard synthetic client folder: every weapon the catalog issues
// builds its view model and its carried model, and the folder's weapons cover every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Game/Data/Models/carried.h"
#include "Game/Data/Models/view_model.h"
#include "Game/Data/Models/weapon_models.h"
#include "Game/Rules/weapons.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/folder_weapon_models.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fx = kv1::data::fixtures;

// A class without a case of its own counts as a rifle, so these strings label weapons for the
// checks below and also feed the closing comparison of kinds.
std::string kind_of_class(uint8_t weapon_class) {
    switch (weapon_class) {
        case lkv::ClassThrowing: return "grenade";
        case lkv::ClassMelee: return "knife";
        case lkv::ClassSniper: return "sniper";
        case lkv::ClassMachineGun: return "machinegun";
        case lkv::ClassShotgun: return "shotgun";
        case lkv::ClassSmg: return "smg";
        case lkv::ClassPistol: return "pistol";
        default: return "rifle";
    }
}

// The bounds of the gun's pieces (cm).
Bounds gun_bounds(const Model& m) {
    // The box starts inside out, so the first vertex sets both corners. A model without gun pieces
    // returns it that way, with extents of about -2e30, so a caller that measures it needs a gun
    // piece.
    Bounds b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const ModelPiece& p : m.pieces) {
        // Searching back from position 0 matches only a prefix: "gun:Gun" is kept,
        // "hands:KV_B_hand_right_17" is skipped.
        if (p.name.rfind("gun:", 0) != 0) continue;
        for (const SkinVertex& v : p.vertices) {
            b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y), std::min(b.min.z, v.position.z)};
            b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y), std::max(b.max.z, v.position.z)};
        }
    }
    return b;
}

class StandardFolderWeapons : public ::testing::Test {
protected:
    // The folder is written once and shared by the suite's tests; the files must be on disk before
    // the client folder is pointed at them.
    static void SetUpTestSuite() {
        dir_ = new fx::TempFolder("standard_weapons");
        std::string error;
        ASSERT_TRUE(fx::standard_client_folder().write(dir_->path(), &error)) << error;
        folder_ = new kv1::data::ClientFolder;
        ASSERT_TRUE(folder_->set_folder(dir_->path()));
    }
    // Reverse order of creation: the client folder goes before the directory it was pointed at.
    // Deleting null does nothing, so this also holds if setup stopped before folder_ was made.
    static void TearDownTestSuite() {
        delete folder_;
        delete dir_;
    }
    static inline fx::TempFolder* dir_ = nullptr;
    static inline kv1::data::ClientFolder* folder_ = nullptr;
};

TEST_F(StandardFolderWeapons, EveryCatalogWeaponBuildsItsViewModel) {
    const std::vector<WeaponModelEntry> entries = list_weapon_models(*folder_);
    EXPECT_FLOAT_EQ(weapon_model_scale(*folder_), 94.3f / fx::reference_gun_length);

    std::set<std::string> kinds;
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        std::string error;
        auto model = build_weapon_view_model(*folder_, entries, w.model, &error);
        ASSERT_TRUE(model) << w.code << ": " << error;
        // What the catalog says the weapon is, not what its name suggests: the M84 is a
        // grenade, the Glock 23 a pistol.
        const std::string kind = kind_of_class(w.weapon_class);
        kinds.insert(kind);
        // Names the weapon in every failure up to the end of this turn of the loop.
        SCOPED_TRACE(w.model + " (" + kind + ")");

        EXPECT_NE(model->bone_index("KV_B_hand_right_17"), no_bone);
        EXPECT_EQ(model->pieces.size(), 3u) << "two forearms and the gun";
        for (const ModelTexture& t : model->textures) EXPECT_TRUE(t.entry) << "texture " << t.key;
        for (const char* place : {"Camera01", "grip"}) EXPECT_TRUE(model->find_point(place)) << place;
        // Muzzle and flame point must agree with this flag both ways: present on guns, absent on
        // knives and grenades.
        const bool fires = kind != "knife" && kind != "grenade";
        EXPECT_EQ(model->muzzle.has_value(), fires);
        EXPECT_EQ(model->find_point("flame") != nullptr, fires);
        // A gun reaches well ahead of the hands; a thrown weapon is a small thing in the hand.
        const Bounds gun = gun_bounds(*model);
        // The longest side of an axis-aligned box, whichever way the gun points. A gun lying
        // diagonally measures short: 30 along one axis and 40 along another give 40, not 50.
        const float length = std::max({gun.max.x - gun.min.x, gun.max.y - gun.min.y, gun.max.z - gun.min.z});
        // Knives and pistols match neither branch and have no length limit.
        if (kind == "grenade") {
            EXPECT_LT(length, 15.0f);
        } else if (kind != "knife" && kind != "pistol") {
            EXPECT_GT(length, 30.0f);
        }
        // A knife has neither "shoot" nor "throw", so its third name repeats "draw".
        for (const char* clip : {"idle", "draw", fires ? "shoot" : kind == "grenade" ? "throw" : "draw"}) {
            const ModelAnimation* a = model->find_animation(clip);
            ASSERT_TRUE(a) << clip;
            // Key times are divided by the clip's motion rate: a last key at frame 20 with rate 10
            // gives a length of 2, while an undivided 20 would break the upper limit.
            EXPECT_GT(a->length, 0.1f) << "frames became seconds";
            EXPECT_LE(a->length, 2.0f);
        }
        // Posing the clips keeps every matrix finite.
        std::vector<Mat4> locals, world, skin;
        // Each step feeds the next: local poses, then world poses, then skin matrices. The three
        // vectors are reused from clip to clip.
        for (const ModelAnimation& a : model->animations) {
            model->sample_pose(a, a.length / 2, true, locals);
            model->world_pose(locals, world);
            model->skin_matrices(world, skin);
            for (const Mat4& m : skin)
                for (float f : m.m) ASSERT_TRUE(std::isfinite(f)) << a.name;
        }
    }
    // Equality works both ways: a kind no catalog weapon has fails, and so does an unexpected one.
    EXPECT_EQ(kinds, (std::set<std::string>{"grenade", "knife", "sniper", "machinegun", "shotgun", "smg", "pistol",
                                            "rifle"}));
}

TEST_F(StandardFolderWeapons, AVariantFolderBorrowsItsGun) {
    const std::vector<WeaponModelEntry> entries = list_weapon_models(*folder_);
    // Points into entries, which must stay alive and unchanged while it is used; if names repeat,
    // the last match wins.
    const WeaponModelEntry* variant = nullptr;
    for (const WeaponModelEntry& e : entries)
        if (e.name == fx::borrowing_view_model) variant = &e;
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->borrowed_from, fx::borrowed_view_model);
    // Only the gun is borrowed; the hands still come from the variant's own folder. The closing
    // slash keeps a longer folder name with the same beginning from matching.
    EXPECT_NE(variant->hands_file.find(std::string("kv_a_") + fx::borrowing_view_model + "/"), std::string::npos);
}

TEST_F(StandardFolderWeapons, EveryCarriedKeyBuildsWithItsHandPlace) {
    for (const std::string& key : fx::catalog_carried_models()) {
        std::string error;
        auto carried = build_carried_model(*folder_, key, &error);
        ASSERT_TRUE(carried) << error;
        EXPECT_TRUE(carried->model.find_point("flame")) << key;
        EXPECT_TRUE(carried->model.find_point("cartridge")) << key;
        // Stops here on a wrong count, because the next line indexes the first texture.
        ASSERT_EQ(carried->model.textures.size(), 1u);
        EXPECT_TRUE(carried->model.textures[0].entry) << key;
        // A default matrix here would mean the hand place left no mark on the offset.
        EXPECT_NE(carried->hand_offset, Mat4{}) << key;
    }
    // Checks only that each catalog weapon names a carried model; the loop above builds the keys
    // from the fixture's own list.
    for (const lkv::WeaponDef& w : lkv::weapons()) EXPECT_FALSE(w.carried.empty()) << w.code;
}

}  // namespace
}  // namespace kv
