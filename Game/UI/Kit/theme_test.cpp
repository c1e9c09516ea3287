// Palette packing, side and name colours, the theme and the name writer.
#include "Game/UI/Kit/theme.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Engine/UI/Widgets/widget_test_frames.h"

namespace lkv::ui {
namespace {

TEST(Theme, PackingClampsAndTruncates) {
    // Red 1.2 clamps to 0xff, green -0.5 to 0, and blue 0.5 truncates to 0x7f. Alpha is 1.0 * 0.5,
    // so 0x7f as well.
    EXPECT_EQ((Color{1.2f, -0.5f, 0.5f, 1.0f}.packed(0.5f)), 0x7f7f00ffu);
    EXPECT_EQ((Color{1, 1, 1, 1}.packed()), 0xffffffffu);
    EXPECT_EQ((Color{0, 0, 0, 0}.packed()), 0u);
    // 0.839, 0.675 and 0.337 times 255 truncate to 213, 172 and 85: 0xd5, 0xac and 0x55.
    EXPECT_EQ(palette()[9].packed(), 0xff55acd5u);
}

TEST(Theme, SideAndNameColours) {
    auto same = [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    EXPECT_TRUE(same(team_color(0), palette()[15]));
    EXPECT_TRUE(same(team_color(1), palette()[16]));
    EXPECT_TRUE(same(team_color(2), palette()[13]));
    EXPECT_TRUE(same(team_color(255), palette()[13]));
    // 0 and 9 lie just outside the range on either side, 1 and 8 just inside.
    const std::pair<int, uint32_t> names[] = {
        {0, 0xffe6e6e6}, {9, 0xffe6e6e6}, {-1, 0xffe6e6e6}, {1, 0xff4ad2ff}, {3, 0xffffe24a}, {8, 0xffffffff},
    };
    for (auto [index, colour] : names) EXPECT_EQ(name_color(index), colour) << index;
}

TEST(Theme, AppliedTwiceGivesTheSameStyle) {
    ImGuiStyle a, b;
    apply_theme(a);
    // The second pass starts from a themed style, so a setting computed from its own old value
    // would show up as a difference.
    b = a;
    apply_theme(b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.FramePadding.x, 8);
    EXPECT_EQ(a.ScrollbarSize, 12);
    EXPECT_EQ(a.PopupRounding, 2);
    EXPECT_FLOAT_EQ(a.Colors[ImGuiCol_Text].x, 0.886f);
    EXPECT_FLOAT_EQ(a.Colors[ImGuiCol_ModalWindowDimBg].w, 0.55f);
    // The theme names this colour NavCursor; finding entry 9's red here shows that the slot lookup
    // maps it.
    EXPECT_FLOAT_EQ(a.Colors[ImGuiCol_NavHighlight].x, 0.839f);
    ImGuiStyle untouched;
    // PlotLines is not in the theme's table, so it must keep the library's default.
    EXPECT_EQ(std::memcmp(&a.Colors[ImGuiCol_PlotLines], &untouched.Colors[ImGuiCol_PlotLines], sizeof(ImVec4)), 0);
}

TEST(Theme, NamesOfColourOneToEightGlow) {
    Tessel::test::HeadlessFrames frames;
    frames.begin();
    auto colours_of = [](int index, uint32_t colour) {
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        draw_name(&list, ImGui::GetFont(), 13, ImVec2(10, 10), "I", index, colour);
        std::vector<uint32_t> out;
        // A glyph is a quad of four vertices with one colour, so a step of four yields one colour
        // per drawn copy of "I", in drawing order.
        for (int i = 0; i < list.VtxBuffer.Size; i += 4) out.push_back(list.VtxBuffer[i].col);
        return out;
    };
    const auto glow = colours_of(1, 0xffffffff);
    ASSERT_EQ(glow.size(), 10u);  // eight glow copies, shadow, text
    for (int i = 0; i < 8; ++i) EXPECT_EQ(glow[i], 0x3c4ad2ffu);
    EXPECT_EQ(glow[8], 0xaa000000u);
    EXPECT_EQ(glow[9], 0xff4ad2ffu);
    const auto plain = colours_of(0, 0x99123456);
    ASSERT_EQ(plain.size(), 2u);
    // Index 0 has no glow: alpha 0x99 (153) gives shadow 102 (0x66), and the text keeps the
    // caller's colour whole.
    EXPECT_EQ(plain[0], 0x66000000u);
    EXPECT_EQ(plain[1], 0x99123456u);
    frames.end();
}

}  // namespace
}  // namespace lkv::ui
