/*
 * Draws a crosshair into an ImGui draw list as up to three parts: lines, then ring, then dot.
 * Lengths are scaled first and then rounded, so the line rectangles have whole-pixel edges, and
 * minimum sizes keep thin or tiny parts visible. The optional dark edge goes beneath the coloured
 * shape of each part.
 */
#include "Game/UI/Kit/crosshair.h"

#include <algorithm>
#include <cmath>

#include "Game/UI/Kit/canvas.h"

namespace lkv::ui {
namespace {

float round_px(float v) { return std::floor(v + 0.5f); }

// Clamping keeps an out-of-range component from spilling into the neighbouring bytes of the packed
// colour.
uint32_t channel(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

}  // namespace

float ui_scale() { return std::max(canvas_rect().height / 900.0f, 0.5f); }

void draw_crosshair(ImDrawList* list, ImVec2 centre, float s, const Crosshair& x, float spread,
                    float horizontal_factor) {
    if (!list) return;
    const uint32_t alpha = channel(x.a);
    const uint32_t main = channel(x.r) | channel(x.g) << 8 | channel(x.b) << 16 | alpha << 24;
    // Black with two thirds of the main alpha: 255 gives 170, and 100 gives 66 after integer
    // division.
    const uint32_t outline = (alpha * 170 / 255) << 24;
    const ImVec2 c(round_px(centre.x), round_px(centre.y));
    const float t = std::max(round_px(x.thickness * s), 1.0f);
    const float g = (x.gap + (x.opens_with_aim ? spread : 0.0f)) * s;

    if (x.lines) {
        // An odd thickness cannot be centred on whole pixels, so the extra pixel goes right and
        // down: 3 splits into 1 and 2.
        const float half = std::floor(t / 2), rest = t - half;
        const float len = std::max(round_px(x.length * s), 1.0f);
        const float gv = round_px(g), gh = round_px(g * horizontal_factor);
        ImVec2 rects[4][2] = {
            {{c.x + gh, c.y - half}, {c.x + gh + len, c.y + rest}},
            {{c.x - gh - len, c.y - half}, {c.x - gh, c.y + rest}},
            {{c.x - half, c.y + gv}, {c.x + rest, c.y + gv + len}},
            {{c.x - half, c.y - gv - len}, {c.x + rest, c.y - gv}},
        };
        const int count = x.upper_line ? 4 : 3;
        if (x.dark_edge) {
            // The outlines are all drawn before the first fill; with a small gap, one line's
            // outline could otherwise cover part of another line.
            for (int i = 0; i < count; ++i) {
                list->AddRectFilled(ImVec2(rects[i][0].x - 1, rects[i][0].y - 1),
                                    ImVec2(rects[i][1].x + 1, rects[i][1].y + 1), outline);
            }
        }
        for (int i = 0; i < count; ++i) list->AddRectFilled(rects[i][0], rects[i][1], main);
    }
    if (x.ring) {
        // A ring has one radius, so it uses the mean of the side and vertical gaps: gap 4 with
        // factor 1.5 gives 5 before ring_size is added.
        const float r = std::max((horizontal_factor + 1) * g * 0.5f + x.ring_size * s, 1.5f);
        if (!std::isfinite(r)) return;
        const int n = static_cast<int>(std::min(0.9f * r, 1e6f));
        // The segment count grows with the radius between 24 and 96: radius 1.5 gives n = 1 and 24
        // segments, radius 20 gives 18 + 16 = 34.
        const int segments = n >= 81 ? 96 : n < 8 ? 24 : n + 16;
        if (x.dark_edge) list->AddCircle(c, r, outline, segments, t + 2);
        list->AddCircle(c, r, main, segments, t);
    }
    if (x.dot) {
        const float r = std::max(x.dot_size * s, 1.0f);
        if (x.dark_edge) list->AddCircleFilled(c, r + 1, outline, 20);
        list->AddCircleFilled(c, r, main, 20);
    }
}

}  // namespace lkv::ui
