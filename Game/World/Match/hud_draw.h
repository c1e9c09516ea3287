#pragma once
// The mode HUD's small drawing steps in canvas units over the kit: shapes on a draw list,
// pictures of the menu library, palette colours. Main thread only.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "Game/Data/Archives/basics.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkv::hud {

enum PaletteEntry : int {
    Gold = 9,
    Sand = 10,
    Lemon = 11,
    Light = 12,
    Grey = 13,
    Red = 15,
    Blue = 16,
    Green = 17,
    Rose = 18,
    Amber = 19,
};

inline uint32_t colour(PaletteEntry entry, float alpha = 1) { return ui::palette()[entry].packed(alpha); }
inline uint32_t side_colour(uint8_t side) { return ui::team_color(side).packed(); }
// The colour with its alpha replaced.
inline uint32_t with_alpha(uint32_t c, float alpha) {
    return (c & 0x00ffffffu) | (uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24);
}

// A picture of the menu library; no texture when it is missing or the art is not up.
inline ui::Image picture(std::string_view path) {
    ui::UiArt* art = ui::art();
    if (!art || path.empty()) return {};
    return art->image(kv1::data::Kind::menu, path);
}
// Its width at a height, from its aspect.
inline float width_at(const ui::Image& image, float height) { return height * image.width / std::max(image.height, 1.0f); }
// Centred on x, top at y; false when there is no picture.
inline bool picture_at(ImDrawList* list, const ui::Image& image, float x, float y, float height,
                       uint32_t tint = 0xffffffffu) {
    if (!image.texture) return false;
    const float w = width_at(image, height);
    ui::draw_image(list, image, x - w / 2, y, w, height, tint);
    return true;
}

inline void text(ImDrawList* list, ImFont* font, float size, float x, float y, uint32_t c, std::string_view s,
                 int align = 1) {
    ui::draw_text(list, font, size, x, y, c, s, align, true);
}

inline void rect(ImDrawList* list, float x0, float y0, float x1, float y1, uint32_t c, float rounding = 0) {
    list->AddRectFilled(ui::to_screen(x0, y0), ui::to_screen(x1, y1), c, ui::scaled(rounding));
}
inline void frame(ImDrawList* list, float x0, float y0, float x1, float y1, uint32_t c, float rounding, float width) {
    list->AddRect(ui::to_screen(x0, y0), ui::to_screen(x1, y1), c, ui::scaled(rounding), 0, ui::scaled(width));
}
inline void disc(ImDrawList* list, float x, float y, float r, uint32_t c, int segments) {
    list->AddCircleFilled(ui::to_screen(x, y), ui::scaled(r), c, segments);
}
inline void ring(ImDrawList* list, float x, float y, float r, uint32_t c, int segments, float width) {
    list->AddCircle(ui::to_screen(x, y), ui::scaled(r), c, segments, ui::scaled(width));
}

}  // namespace lkv::hud
