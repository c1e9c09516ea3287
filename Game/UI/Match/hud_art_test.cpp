// The HUD art of the synthetic client folder as the HUD reads it: the kill-effect table loads
// from the file (not the built-in set) and the scope pictures of both kinds give their holes.
#include <gtest/gtest.h>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/texture.h"
#include "Game/UI/Match/hud_logic.h"
#include "Game/UI/Match/kill_effects.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/hud_art.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

TEST(HudArt, TheSyntheticFolderHoldsTheTableAndBothKindsOfScope) {
    kv1::data::fixtures::TempFolder dir("hudart");
    kv1::data::fixtures::FolderBuilder b = kv1::data::fixtures::openable_folder();
    kv1::data::fixtures::add_hud_art(b);
    std::string error;
    ASSERT_TRUE(b.write(dir.path(), &error)) << error;
    kv1::data::ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));

    KillEffectTable table;
    table.load(folder);
    ASSERT_EQ(table.effects.size(), 4u);
    const KillEffect* head = table.find("HEADSHOT");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->sound, 3);
    EXPECT_EQ(table.picture(head->image_index)->frames.size(), 5u);
    EXPECT_EQ(table.picture(head->image_index)->fade_start, 7);
    EXPECT_EQ(table.picture(head->text_index)->frames, std::vector<std::string>{"inf/killeffect/text_headshot.tga"});
    EXPECT_EQ(table.find("KNIFEKILL")->text_index, -1);
    EXPECT_EQ(table.find("WALLSHOT"), nullptr);  // the built-in caption and emblem stand in

    struct Scope {
        const char* name;
        bool framed;
        float hole_width;
    };
    // A dot sight has no hole: it is drawn small, alone.
    for (const Scope s : {Scope{"scope2.bmp", true, 88.0f / 160}, Scope{"scope_sniper", true, 140.0f / 200},
                          Scope{"scope_aug", true, 80.0f / 128}, Scope{"dot_red.png", false, 1}}) {
        const auto bytes = folder.read(kv1::data::Kind::effect, std::string("scope/") + s.name);
        ASSERT_TRUE(bytes) << s.name;
        eng::Image picture;
        ASSERT_TRUE(kv1::data::decode_image(*bytes, picture, &error)) << s.name << ": " << error;
        const match_hud::ScopeShape shape = match_hud::shape_scope(picture, s.name);
        EXPECT_EQ(shape.framed, s.framed) << s.name;
        EXPECT_NEAR(shape.hole_width, s.hole_width, 1e-4) << s.name;
        EXPECT_EQ(shape.dot, std::string_view(s.name).starts_with("dot_")) << s.name;
        // A scope's centre is see-through, whichever kind the file was; a dot sight is a dot.
        const size_t centre = size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2);
        if (!shape.dot) {
            EXPECT_LT(picture.pixels[centre * 4 + 3], 128) << s.name;
        }
    }
}

}  // namespace
}  // namespace lkv
