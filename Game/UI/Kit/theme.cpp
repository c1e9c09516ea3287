/*
 * Holds the colour tables and turns them into packed draw colours, a widget style and drawn names.
 * The tables are constants, so nothing here keeps state between calls. Float entries become 32-bit
 * values through Color::packed or fill the style's slots through vec, while name colours are
 * stored as bytes and skip the float path. A name is drawn as glow, shadow and text in that order,
 * so that later layers cover earlier ones.
 */
#include "Game/UI/Kit/theme.h"
#include "Game/Rules/sides.h"

#include <algorithm>

#include "Engine/UI/Style/style_tokens.h"
#include "Engine/UI/imgui_compat.h"

namespace lkv::ui {
namespace {

// Entries are known by position alone: team_color takes 13, 15 and 16, and apply_theme takes
// others by number. Moving an entry recolours those users without a compile error.
constexpr Color kPalette[kPaletteSize] = {
    {0.031f, 0.035f, 0.027f, 1.0f}, {0.118f, 0.118f, 0.110f, 0.86f}, {0.184f, 0.165f, 0.106f, 0.88f},
    {0.243f, 0.243f, 0.220f, 0.95f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.310f, 0.300f, 0.220f, 0.55f},
    {0.251f, 0.294f, 0.110f, 0.90f}, {0.300f, 0.300f, 0.230f, 0.45f}, {0.302f, 0.290f, 0.247f, 1.0f},
    {0.839f, 0.675f, 0.337f, 1.0f}, {0.953f, 0.827f, 0.557f, 1.0f}, {0.878f, 0.867f, 0.369f, 1.0f},
    {0.886f, 0.890f, 0.863f, 1.0f}, {0.588f, 0.588f, 0.550f, 1.0f}, {0.388f, 0.388f, 0.360f, 1.0f},
    {0.800f, 0.137f, 0.059f, 1.0f}, {0.169f, 0.263f, 0.827f, 1.0f}, {0.439f, 0.753f, 0.478f, 1.0f},
    {0.886f, 0.424f, 0.424f, 1.0f}, {0.941f, 0.745f, 0.275f, 1.0f}, {0.984f, 0.290f, 0.290f, 1.0f},
};

constexpr uint8_t kNameColours[8][3] = {
    {255, 210, 74}, {182, 242, 58}, {74, 226, 255}, {255, 138, 42},
    {255, 90, 200}, {255, 74, 58},  {176, 140, 255}, {255, 255, 255},
};

// Truncates instead of rounding: 0.5 gives 127.5 and so 127. Both ends are clamped first, since a
// larger or negative value would spill into the neighbouring bytes once shifted.
uint32_t channel(float c) { return c > 1 ? 255u : static_cast<uint32_t>(std::max(c, 0.0f) * 255); }

ImVec4 vec(const Color& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct ThemeColour {
    int colour;  // Tessel::StyleColor
    ImVec4 value;
};

}  // namespace

// The factor is applied before the clamp, so a product above 1 ends at 255 rather than wrapping.
uint32_t Color::packed(float alpha_factor) const {
    return channel(r) | channel(g) << 8 | channel(b) << 16 | channel(a * alpha_factor) << 24;
}

const Color* palette() { return kPalette; }

Color team_color(uint8_t side) { return kPalette[side == TeamRed ? 15 : side == TeamBlue ? 16 : 13]; }

uint32_t name_color(int index) {
    // The check must come before the table is read, because index 1 is row 0 and index 0 would
    // read in front of it.
    if (index < 1 || index > 8) return 0xffe6e6e6;
    const uint8_t* c = kNameColours[index - 1];
    // Rows are red, green, blue, and red goes to the low byte: row 0, {255, 210, 74}, becomes
    // 0xff4ad2ff.
    return 0xff000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

// Sets plain values and scales nothing, so applying it again changes nothing. Fields and colours
// not named here keep what the style already had.
void apply_theme(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(10, 10);
    style.WindowRounding = 0;
    style.WindowBorderSize = 1;
    style.ChildRounding = 0;
    style.PopupRounding = 2;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(8, 5);
    style.FrameRounding = 2;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(8, 6);
    style.ItemInnerSpacing = ImVec2(6, 4);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 2;
    style.GrabMinSize = 12;
    style.GrabRounding = 2;
    style.TabBorderSize = 0;

    using namespace Tessel;
    const Color* p = kPalette;
    const ThemeColour colours[] = {
        {StyleColor_Text, vec(p[12])},
        {StyleColor_TextDisabled, vec(p[14])},
        {StyleColor_WindowBg, {0.08f, 0.08f, 0.07f, 0.96f}},
        {StyleColor_ChildBg, {0, 0, 0, 0}},
        {StyleColor_PopupBg, {0.10f, 0.10f, 0.09f, 0.98f}},
        {StyleColor_Border, {0, 0, 0, 0.90f}},
        {StyleColor_BorderShadow, {0, 0, 0, 0}},
        {StyleColor_FrameBg, {0.05f, 0.05f, 0.045f, 0.95f}},
        {StyleColor_FrameBgHovered, {0.12f, 0.12f, 0.10f, 0.95f}},
        {StyleColor_FrameBgActive, {0.16f, 0.16f, 0.12f, 0.95f}},
        {StyleColor_TitleBg, vec(p[3])},
        {StyleColor_TitleBgActive, vec(p[3])},
        {StyleColor_TitleBgCollapsed, vec(p[3])},
        {StyleColor_MenuBarBg, vec(p[1])},
        {StyleColor_ScrollbarBg, {0.02f, 0.02f, 0.02f, 0.60f}},
        {StyleColor_ScrollbarGrab, {0.36f, 0.34f, 0.25f, 1.0f}},
        {StyleColor_ScrollbarGrabHovered, {0.50f, 0.46f, 0.30f, 1.0f}},
        {StyleColor_ScrollbarGrabActive, vec(p[9])},
        {StyleColor_CheckMark, vec(p[11])},
        {StyleColor_SliderGrab, vec(p[9])},
        {StyleColor_SliderGrabActive, vec(p[10])},
        {StyleColor_Button, {0.20f, 0.19f, 0.16f, 1.0f}},
        {StyleColor_ButtonHovered, {0.33f, 0.30f, 0.20f, 1.0f}},
        {StyleColor_ButtonActive, {0.45f, 0.39f, 0.22f, 1.0f}},
        {StyleColor_Header, vec(p[6])},
        {StyleColor_HeaderHovered, vec(p[7])},
        {StyleColor_HeaderActive, {0.33f, 0.38f, 0.14f, 1.0f}},
        {StyleColor_Separator, {0, 0, 0, 0.80f}},
        {StyleColor_TabHovered, {0.30f, 0.29f, 0.20f, 1.0f}},
        {StyleColor_Tab, {0.16f, 0.16f, 0.14f, 1.0f}},
        {StyleColor_TabSelected, vec(p[6])},
        {StyleColor_TableHeaderBg, vec(p[3])},
        {StyleColor_TableBorderStrong, {0, 0, 0, 1.0f}},
        {StyleColor_TableBorderLight, {0.20f, 0.20f, 0.17f, 0.60f}},
        {StyleColor_TableRowBg, {0, 0, 0, 0}},
        {StyleColor_TableRowBgAlt, {1, 1, 1, 0.025f}},
        {StyleColor_TextSelectedBg, {0.45f, 0.39f, 0.22f, 0.60f}},
        {StyleColor_NavCursor, vec(p[9])},
        {StyleColor_ModalWindowDimBg, {0, 0, 0, 0.55f}},
    };
    for (const ThemeColour& c : colours) {
        // Colours this library version lacks are left out.
        const int slot = eng::imgui_compat::style_colour_slot(c.colour);
        // A negative slot means there is no such colour, and must not be used as an array index.
        if (slot >= 0) style.Colors[slot] = c.value;
    }
}

void draw_name(ImDrawList* draw_list, ImFont* font, float pixel_size, ImVec2 position,
               std::string_view text, int index, uint32_t colour) {
    if (!draw_list || text.empty()) return;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const uint32_t alpha = colour >> 24;
    // The shadow has two thirds of the text's alpha: 255 gives 170 (0xaa), 153 gives 102 (0x66).
    const uint32_t shadow = (alpha * 2 / 3) << 24;
    // In this branch only the alpha of `colour` counts; red, green and blue come from the name
    // table.
    if (index >= 1 && index <= 8) {
        const uint32_t rgb = name_color(index) & 0x00ffffffu;
        // The glow's offset grows with the text but is at least one pixel: size 13 gives 1.17, and
        // sizes below about 11 give 1.
        const float c = std::max(0.09f * pixel_size, 1.0f);
        // A fixed-point product that maps alpha 0..255 to 0..60: 255 gives 60 (0x3c), 128 gives
        // 30. The largest product still fits 32 bits.
        const uint32_t glow = rgb | (((alpha * 3947760u) >> 24) & 0x3fu) << 24;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // The middle is left out because the text itself is drawn there afterwards.
                if (dx == 0 && dy == 0) continue;
                eng::imgui_compat::add_text(draw_list, font, pixel_size, ImVec2(position.x + dx * c, position.y + dy * c), glow,
                                   begin, end);
            }
        }
        eng::imgui_compat::add_text_shadowed(draw_list, font, pixel_size, position, shadow, rgb | alpha << 24, begin, end);
        return;
    }
    eng::imgui_compat::add_text_shadowed(draw_list, font, pixel_size, position, shadow, colour, begin, end);
}

}  // namespace lkv::ui
