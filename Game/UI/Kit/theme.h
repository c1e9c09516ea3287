#pragma once
// The client's colours: the fixed palette, side colours, name colours and the theme of the UI
// library's standard widgets.
#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace lkv::ui {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    // A draw colour (red in the low byte) with the alpha multiplied by the factor.
    uint32_t packed(float alpha_factor = 1.0f) const;
};

// The theme's text colours (draw colours, red in the low byte), brightest first: values and
// names, soft captions, labels, the middle grey, secondary text, and the faintest (what is out
// of reach or waiting).
constexpr uint32_t kTextBright = 0xffe8ecec;
constexpr uint32_t kTextSoft = 0xffc8cece;
constexpr uint32_t kTextLabel = 0xffc2c8c8;
constexpr uint32_t kTextMid = 0xff98a0a0;
constexpr uint32_t kTextDim = 0xff848c8c;
constexpr uint32_t kTextFaint = 0xff7a8080;

constexpr int kPaletteSize = 21;
const Color* palette();
// Side 0 red, side 1 blue, any other grey.
Color team_color(uint8_t side);
// Index 1..8 of the name colours; any other index is light grey. Always opaque.
uint32_t name_color(int index);
// The style callback of the UI layer: sizes for scale 1 and the colour table.
void apply_theme(ImGuiStyle& style);
// A player name at a pixel position and pixel size: names of colour 1..8 glow; colour's alpha rules.
void draw_name(ImDrawList* draw_list, ImFont* font, float pixel_size, ImVec2 position,
               std::string_view text, int index, uint32_t colour);

}  // namespace lkv::ui
