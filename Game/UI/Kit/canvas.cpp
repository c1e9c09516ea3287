/*
 * Keeps the mapping from canvas units to screen pixels, along with the fonts, art, clock and click
 * hook, all in the shared kit state. Changing the display rectangle or the fill mode recomputes
 * scale, offset and canvas size at once, and the getters and to_screen only read those stored
 * results. Fonts are looked up through fallback chains at each call.
 */
#include "Game/UI/Kit/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Game/UI/Kit/kit_state.h"

namespace lkv::ui {
namespace {

void recompute() {
    KitState::Canvas& c = kit().canvas;
    const CanvasRect& r = c.display;
    if (!c.fill) {
        // The smaller ratio keeps the whole canvas visible above the 0.25 floor. A 1000 x 900
        // display gives min(0.625, 1) = 0.625, so the canvas is 562.5 pixels high and the top
        // margin is floor(168.75) = 168.
        c.scale = std::max(std::min(r.width / kCanvasWidth, r.height / kCanvasHeight), 0.25f);
        // A scale a last bit above the exact ratio (1920 / 1600) must not move the canvas a
        // whole pixel left: the margin absorbs float rounding.
        c.offset = ImVec2(std::floor((r.width - kCanvasWidth * c.scale) * 0.5f + 1e-3f) + r.x,
                          std::floor((r.height - kCanvasHeight * c.scale) * 0.5f + 1e-3f) + r.y);
        c.width = kCanvasWidth;
        c.height = kCanvasHeight;
    } else {
        // Here the scale is chosen first and the canvas size follows from it: 2560 x 1080 gives
        // scale 1.2 and a width of 2133.33 units. Once the 0.25 floor applies, the width can drop
        // below 1100, as with 100 pixels giving 400 units.
        c.scale = std::max(std::min(r.width / 1100.0f, r.height / kCanvasHeight), 0.25f);
        c.width = r.width / c.scale;
        c.height = r.height / c.scale;
        c.offset = ImVec2(r.x, r.y);
    }
}

// Roles in the UI layer's order.
enum Role { regular, semibold, display, mono, heavy, classic, classic_bold, korean };

// Returns the first non-null font of the chain. Each Role is used as an index into the installed
// table, so the enum order must match the order of that table.
template <size_t N>
ImFont* first_of(const Role (&chain)[N]) {
    if (ImFont* const* fonts = kit().fonts) {
        for (Role role : chain) {
            if (fonts[role]) return fonts[role];
        }
    }
    return ImGui::GetFont();
}

}  // namespace

void fit_canvas(float window_width, float window_height, CanvasRect display) {
    if (display.width < 1 || display.height < 1) display = {0, 0, window_width, window_height};
    kit().canvas.display = display;
    recompute();
}

void set_fill_mode(bool on) {
    kit().canvas.fill = on;
    recompute();
}

bool fill_mode() { return kit().canvas.fill; }
CanvasRect canvas_rect() { return kit().canvas.display; }
float canvas_width() { return kit().canvas.width; }
float canvas_height() { return kit().canvas.height; }
float canvas_scale() { return kit().canvas.scale; }

ImVec2 to_screen(float x, float y) {
    const KitState::Canvas& c = kit().canvas;
    return ImVec2(c.offset.x + x * c.scale, c.offset.y + y * c.scale);
}

float scaled(float length) { return length * kit().canvas.scale; }

// Only the pointer is kept, so the caller's array must outlive its use here, and later changes to
// its entries show up in the getters.
void set_fonts(ImFont* const* fonts) { kit().fonts = fonts; }
ImFont* font_regular() { return first_of({regular}); }
ImFont* font_semibold() { return first_of({semibold, regular}); }
ImFont* font_display() { return first_of({display, semibold, regular}); }
ImFont* font_heavy() { return first_of({heavy, semibold, regular}); }
ImFont* font_dazudad() { return first_of({classic, regular}); }
ImFont* font_dazudad_bold() { return first_of({classic_bold, semibold, regular}); }
ImFont* font_korean() { return first_of({korean, regular}); }

void set_art(UiArt* art) { kit().art = art; }
UiArt* art() { return kit().art; }

void set_time(double seconds) { kit().time = seconds; }
double time() { return kit().time; }

void set_click_sound(std::function<void()> hook) { kit().click = std::move(hook); }

void play_click() {
    // Calling an empty std::function throws, so the hook is tested first.
    if (const std::function<void()>& click = kit().click) click();
}

}  // namespace lkv::ui
