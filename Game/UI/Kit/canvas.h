#pragma once
// The 1600 x 900 virtual canvas every menu, dialog and HUD piece is laid out on, the kit's fonts
// by role, its clock, the click-sound hook and the slot of the shared UI art. Main thread only.
#include <imgui.h>

#include <functional>

namespace lkv::ui {

class UiArt;

struct CanvasRect {
    float x = 0, y = 0, width = 0, height = 0;
};

constexpr float kCanvasWidth = 1600;
constexpr float kCanvasHeight = 900;

// Once per frame with the window's client size and the letterboxed render area (all zero: the
// whole window).
void fit_canvas(float window_width, float window_height, CanvasRect display);
// Fill mode stretches the canvas to the display's aspect (at least 1100 units across).
void set_fill_mode(bool on);
bool fill_mode();
CanvasRect canvas_rect();
float canvas_width();
float canvas_height();
float canvas_scale();
ImVec2 to_screen(float x, float y);
float scaled(float length);

// The UI layer's eight fonts: regular, semibold, display, mono, heavy, classic, classic bold,
// Korean (any may be null). The getters fall back along their role chain, then to the library's
// current font.
void set_fonts(ImFont* const* fonts);
ImFont* font_regular();
ImFont* font_semibold();
ImFont* font_display();
ImFont* font_heavy();
ImFont* font_dazudad();
ImFont* font_dazudad_bold();
ImFont* font_korean();

void set_art(UiArt* art);
UiArt* art();

void set_time(double seconds);
double time();

void set_click_sound(std::function<void()> hook);
void play_click();

}  // namespace lkv::ui
