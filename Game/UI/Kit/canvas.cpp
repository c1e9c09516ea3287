#include "Game/UI/Kit/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lkv::ui {
namespace {

struct Canvas {
    CanvasRect display{0, 0, kCanvasWidth, kCanvasHeight};
    float width = kCanvasWidth, height = kCanvasHeight;
    float scale = 1;
    ImVec2 offset{0, 0};
    bool fill = false;
};

Canvas g_canvas;
ImFont* const* g_fonts = nullptr;
UiArt* g_art = nullptr;
double g_time = 0;
std::function<void()> g_click;

void recompute() {
    Canvas& c = g_canvas;
    const CanvasRect& r = c.display;
    if (!c.fill) {
        c.scale = std::max(std::min(r.width / kCanvasWidth, r.height / kCanvasHeight), 0.25f);
        // A scale a last bit above the exact ratio (1920 / 1600) must not move the canvas a
        // whole pixel left: the margin absorbs float rounding.
        c.offset = ImVec2(std::floor((r.width - kCanvasWidth * c.scale) * 0.5f + 1e-3f) + r.x,
                          std::floor((r.height - kCanvasHeight * c.scale) * 0.5f + 1e-3f) + r.y);
        c.width = kCanvasWidth;
        c.height = kCanvasHeight;
    } else {
        c.scale = std::max(std::min(r.width / 1100.0f, r.height / kCanvasHeight), 0.25f);
        c.width = r.width / c.scale;
        c.height = r.height / c.scale;
        c.offset = ImVec2(r.x, r.y);
    }
}

// Roles in the UI layer's order.
enum Role { regular, semibold, display, mono, heavy, classic, classic_bold, korean };

template <size_t N>
ImFont* first_of(const Role (&chain)[N]) {
    if (g_fonts) {
        for (Role role : chain) {
            if (g_fonts[role]) return g_fonts[role];
        }
    }
    return ImGui::GetFont();
}

}  // namespace

void fit_canvas(float window_width, float window_height, CanvasRect display) {
    if (display.width < 1 || display.height < 1) display = {0, 0, window_width, window_height};
    g_canvas.display = display;
    recompute();
}

void set_fill_mode(bool on) {
    g_canvas.fill = on;
    recompute();
}

bool fill_mode() { return g_canvas.fill; }
CanvasRect canvas_rect() { return g_canvas.display; }
float canvas_width() { return g_canvas.width; }
float canvas_height() { return g_canvas.height; }
float canvas_scale() { return g_canvas.scale; }

ImVec2 to_screen(float x, float y) {
    return ImVec2(g_canvas.offset.x + x * g_canvas.scale, g_canvas.offset.y + y * g_canvas.scale);
}

float scaled(float length) { return length * g_canvas.scale; }

void set_fonts(ImFont* const* fonts) { g_fonts = fonts; }
ImFont* font_regular() { return first_of({regular}); }
ImFont* font_semibold() { return first_of({semibold, regular}); }
ImFont* font_display() { return first_of({display, semibold, regular}); }
ImFont* font_heavy() { return first_of({heavy, semibold, regular}); }
ImFont* font_dazudad() { return first_of({classic, regular}); }
ImFont* font_dazudad_bold() { return first_of({classic_bold, semibold, regular}); }
ImFont* font_korean() { return first_of({korean, regular}); }

void set_art(UiArt* art) { g_art = art; }
UiArt* art() { return g_art; }

void set_time(double seconds) { g_time = seconds; }
double time() { return g_time; }

void set_click_sound(std::function<void()> hook) { g_click = std::move(hook); }

void play_click() {
    if (g_click) g_click();
}

}  // namespace lkv::ui
