#pragma once
// The player's crosshair design and its drawing, in the match HUD and in the options' preview.
#include <imgui.h>

#include <cstdint>

namespace lkv {

// The setting "crosshair". upper_line adds the line above the centre, ring draws a circle
// grown by ring_size, dark_edge outlines every part, opens_with_aim widens the gap with the
// weapon's spread.
struct Crosshair {
    bool lines = true;
    bool upper_line = true;
    float length = 9.0f;
    float thickness = 2.0f;
    float gap = 3.0f;
    bool dot = false;
    float dot_size = 1.8f;
    bool ring = false;
    float ring_size = 4.0f;
    bool dark_edge = true;
    bool opens_with_aim = true;
    int32_t r = 120;
    int32_t g = 255;
    int32_t b = 90;
    int32_t a = 230;

    // Index 0..6 of the matching shape of the options, -1 when none matches (defined with the
    // shape table, in the options).
    int32_t shape() const;
};

namespace ui {

// max(display height / 900, 0.5): the scale of HUD-like drawing outside the canvas functions.
float ui_scale();
// At a centre in screen pixels, snapped to whole pixels. spread: extra gap in the record's units
// (with opens_with_aim); horizontal_factor stretches the gap of the left and right lines.
void draw_crosshair(ImDrawList* draw_list, ImVec2 centre, float scale, const Crosshair& crosshair, float spread,
                    float horizontal_factor = 1.0f);

}  // namespace ui
}  // namespace lkv
