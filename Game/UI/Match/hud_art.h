#pragma once
// Small helpers the pieces share: the world's clock, pictures of the menu library through the
// UI art (none when no art is installed), colours.
#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "Game/UI/Kit/draw.h"

namespace lkv {

class GameWorld;

namespace match_hud {

double world_clock(const GameWorld& world);
// A picture of the menu library; an empty one when it is missing or no art is installed.
ui::Image menu_picture(std::string_view name);
// Alpha factors held to 0..1 (NaN as 0) before they become bytes.
inline float unit_alpha(float a) { return a > 0 ? (a < 1 ? a : 1) : 0; }
inline uint32_t rgba(int r, int g, int b, float alpha_255) {
    return IM_COL32(r, g, b, int(255 * unit_alpha(alpha_255 / 255)));
}
// Palette entry i at an alpha factor.
uint32_t palette_colour(int index, float alpha);
uint32_t side_colour(uint8_t side, float alpha);
// A draw colour's alpha multiplied by the factor.
uint32_t with_alpha(uint32_t colour, float factor);

}  // namespace match_hud
}  // namespace lkv
