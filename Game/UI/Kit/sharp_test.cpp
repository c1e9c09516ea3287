// The sharp interface painter: its table, states, the tab alpha rule, the caption's shrink, the
// alias names, and how draw_sprite hands sprites to it.
#include "Game/UI/Kit/sharp.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/UI/Icons/icons.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/kit_test_support.h"
#include "Game/UI/Kit/page_test_support.h"

namespace lkv::ui {
namespace {

class Sharp : public ::testing::Test {
protected:
    ScopedKitContext kit;
    Sharp() { set_sharp_ui(true); }
    // Vertices of that exact colour drawn by `draw` on a fresh list.
    template <class Draw>
    int vertices_of(uint32_t colour, Draw&& draw) {
        auto list = test::fresh_list();
        draw(list.get());
        int n = 0;
        for (const ImDrawVert& v : list->VtxBuffer) n += v.col == colour;
        return n;
    }
    test::PageFrames f;
};

TEST_F(Sharp, TableLookUps) {
    const SharpSprite* start = find_sharp("start_1");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->kind, SharpKind::Button);
    EXPECT_STREQ(start->caption, "Start");
    EXPECT_EQ(start->icon, Tessel::IconId_Play);
    ASSERT_NE(find_sharp("g_left_1"), nullptr);
    EXPECT_EQ(find_sharp("g_left_1")->color, 0xff327662u);
    EXPECT_EQ(find_sharp("state_play_1")->kind, SharpKind::Badge);
    EXPECT_STREQ(find_sharp("servertab_biscuit_1")->caption, "PC Caf\xc3\xa9");
    // Exact and case-sensitive.
    EXPECT_EQ(find_sharp("START_1"), nullptr);
    EXPECT_EQ(find_sharp("item_bottom_1"), nullptr);
    EXPECT_EQ(find_sharp("list_selected_1"), nullptr);
    for (const char* n : {"char_shop_1", "capsule_coin_charge_btn", "chattab_custom2_1", "enchant_btn_s_details",
                          "X_1", "RadioButton", "macro_text", "clan_notice_title", "state_wait_1"}) {
        EXPECT_NE(find_sharp(n), nullptr) << n;
    }
}

TEST_F(Sharp, StatesBordersAndTheSwitch) {
    f.frame([&] {
        const ImVec2 a(10, 10), b(110, 34);
        // start_1 as frame 2 of 4: the accent border; with 1 frame always state 0.
        EXPECT_GT(vertices_of(0xff50e4ca, [&](ImDrawList* l) { draw_sharp_sprite(l, "start_1", 2, 4, a, b, 0xffffffff, 1); }), 0);
        EXPECT_EQ(vertices_of(0xff50e4ca, [&](ImDrawList* l) { draw_sharp_sprite(l, "start_1", 2, 1, a, b, 0xffffffff, 1); }), 0);
        EXPECT_GT(vertices_of(0xff5e6462, [&](ImDrawList* l) { draw_sharp_sprite(l, "start_1", 2, 1, a, b, 0xffffffff, 1); }), 0);
        // Tabs in frame 1: full tint is selected (accent), alpha 0.8 or less only hovered.
        EXPECT_GT(vertices_of(0xff50e4ca, [&](ImDrawList* l) { draw_sharp_sprite(l, "tab_weapon_1", 1, 2, a, b, 0xffffffff, 1); }), 0);
        EXPECT_EQ(vertices_of(0xff50e4ca, [&](ImDrawList* l) { draw_sharp_sprite(l, "tab_weapon_1", 1, 2, a, b, 0xccffffff, 1); }), 0);
        EXPECT_GT(vertices_of(0xffd6dede, [&](ImDrawList* l) { draw_sharp_sprite(l, "tab_weapon_1", 1, 2, a, b, 0xccffffff, 1); }), 0);
        // The toggle's alternative caption: "Block\nInvites" has one letter fewer than "Accept\nInvites".
        const int accept = vertices_of(0xff5ef6d9, [&](ImDrawList* l) { draw_sharp_sprite(l, "no_invitation_1", 0, 2, a, b, 0xffffffff, 1); });
        const int block = vertices_of(0xffc6caca, [&](ImDrawList* l) { draw_sharp_sprite(l, "no_invitation_1", 1, 2, a, b, 0xffffffff, 1); });
        EXPECT_EQ(accept - block, 4);
        // Not in the table, or the switch off: false, and nothing drawn.
        auto list = test::fresh_list();
        EXPECT_FALSE(draw_sharp_sprite(list.get(), "item_bottom_1", 0, 3, a, b, 0xffffffff, 1));
        EXPECT_FALSE(draw_sharp_sprite(nullptr, "start_1", 0, 4, a, b, 0xffffffff, 1));
        set_sharp_ui(false);
        EXPECT_FALSE(draw_sharp_sprite(list.get(), "start_1", 0, 4, a, b, 0xffffffff, 1));
        EXPECT_EQ(list->VtxBuffer.Size, 0);
    });
}

TEST_F(Sharp, CaptionShrinksTo62Percent) {
    f.frame([&] {
        auto glyph_height = [&](float box_width, const char* caption) {
            auto list = test::fresh_list();
            sharp_caption(list.get(), ImVec2(0, 0), ImVec2(box_width, 40), 1, caption, -1, 0xffffffff, 12);
            float h = 0;
            const auto q = test::quads(*list);
            for (const auto& g : q) {
                if (g.colour == 0xffffffff) h = std::max(h, g.max.y - g.min.y);
            }
            return h;
        };
        const float full = glyph_height(400, "W");
        const float squeezed = glyph_height(4, "Wide caption");
        ASSERT_GT(full, 0);
        EXPECT_NEAR(squeezed / full, 0.62f, 0.08f);
        // Spaced width: the letters plus 0.042 x size between each two.
        ImFont* font = font_korean();
        const float one = spaced_text_width(font, 20, "A");
        EXPECT_NEAR(spaced_text_width(font, 20, "AA"), 2 * one + 0.042f * 20, 1e-3f);
        EXPECT_FLOAT_EQ(spaced_text_width(font, 20, ""), 0);
        // A lead byte at the end of the text never reads past it.
        EXPECT_GE(spaced_text_width(font, 20, std::string_view("A\xe2", 2)), one);
    });
}

TEST_F(Sharp, AliasesAndDrawSprite) {
    EXPECT_EQ(resolve_sprite_name("ready"), "ready_1");
    EXPECT_EQ(resolve_sprite_name("friend_off"), "friend_on_off_1");
    EXPECT_EQ(resolve_sprite_name("start_1"), "start_1");
    set_art(nullptr);
    EXPECT_EQ(resolve_sprite_name("ready"), "ready");
    set_art(&test::PageArt::get().art);
    f.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const size_t before = test::sheet_images(*list).size();
        draw_sprite(list, "start_1", 0, 4, 0, 0, 100, 24);  // a vector face instead of the bitmap
        draw_sprite(list, "btn_one", 0, 1, 0, 30, 100, 54);  // no face: the bitmap
        draw_sprite(list, "ready", 0, 3, 0, 60, 100, 84);    // through the alias to ready_1's face
        EXPECT_EQ(test::sheet_images(*list).size(), before + 1);
        set_sharp_ui(false);
        draw_sprite(list, "ready", 0, 3, 0, 60, 100, 84);
        const auto all = test::sheet_images(*list);
        ASSERT_EQ(all.size(), before + 2);
        EXPECT_EQ(test::frame_of(all.back(), "ready_1", 3), 0);
    });
}

}  // namespace
}  // namespace lkv::ui
