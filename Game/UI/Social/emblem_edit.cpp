/*
 * Turns pointer positions, wheel steps and button presses into changes to an EmblemMaker's layer
 * list and its selected index. The list runs from bottom to top. start_drag picks the drag mode
 * and stores it with the selection and, for a move, the grab offset; the caller then hands the
 * selected layer to apply_turn, apply_size or apply_move while the drag runs. Functions that work
 * on the selection clamp it first, so a stale index never reaches the list.
 */
#include "Game/UI/Social/emblem_edit.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/UI/Social/emblem_renderer.h"

namespace lkv::maker {
namespace {

constexpr float kEditPi = 3.14159265358979323846f;

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
// The negated test sends NaN to 2 as well. 2.4 gives 2, 2.5 rounds to 3, and 360 gives 250, which
// still fits the byte.
uint8_t size_value(float v) {
    const float r = std::round(v);
    if (!(r >= 3)) return 2;
    return uint8_t(std::min(r, 250.0f));
}
uint8_t design_value(float v) {
    const float r = std::round(v);
    if (!(r >= 0)) return 0;
    return uint8_t(std::min(r, 200.0f));
}
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void corners(const EmblemLayer& l, ImVec2 out[4]) {
    out[0] = EmblemRenderer::to_design(l, -1, -1);
    out[1] = EmblemRenderer::to_design(l, 1, -1);
    out[2] = EmblemRenderer::to_design(l, 1, 1);
    out[3] = EmblemRenderer::to_design(l, -1, 1);
}

// The lower bound of 1 on the distance keeps the division finite for a layer without height. A
// layer 40 high centred at y 150 has its top edge at 130 and its ring at 114.
ImVec2 ring_handle(const EmblemLayer& l) {
    const ImVec2 t = EmblemRenderer::to_design(l, 0, -1);
    const ImVec2 c(float(l.x), float(l.y));
    const float d = std::max(distance(t, c), 1.0f);
    return ImVec2(t.x + 16 * (t.x - c.x) / d, t.y + 16 * (t.y - c.y) / d);
}

void clamp_selection(EmblemMaker& m) {
    // With no layers the upper bound is -1 as well, so the result is -1.
    const int32_t count = int32_t(m.mark.layers.size());
    m.selected = std::clamp(m.selected, int32_t(-1), count - 1);
}

int start_drag(EmblemMaker& m, ImVec2 p) {
    clamp_selection(m);
    if (m.selected >= 0) {
        const EmblemLayer& l = m.mark.layers[size_t(m.selected)];
        // Ring and corners are tried before the layers because they may lie over another layer's
        // box, which would otherwise take the click.
        if (distance(p, ring_handle(l)) <= 8) return m.drag = 3;
        ImVec2 c[4];
        corners(l, c);
        for (const ImVec2& corner : c) {
            if (distance(p, corner) <= 7) return m.drag = 2;
        }
    }
    for (int i = int(m.mark.layers.size()) - 1; i >= 0; --i) {
        const EmblemLayer& l = m.mark.layers[size_t(i)];
        if (!EmblemRenderer::hits(l, p.x, p.y)) continue;
        m.selected = i;
        // Centre minus pointer; apply_move adds it back, so the layer does not jump to put its
        // centre under the pointer.
        m.grab[0] = float(l.x) - p.x;
        m.grab[1] = float(l.y) - p.y;
        return m.drag = 1;
    }
    m.selected = -1;
    return m.drag = 0;
}

void apply_turn(EmblemLayer& l, ImVec2 p, bool snap) {
    // y grows downward, so atan2 gives -90 for straight up and the added 90 makes that 0. A
    // pointer to the left gives 180 + 90 = 270.
    float angle = std::atan2(p.y - float(l.y), p.x - float(l.x)) * 180 / kEditPi + 90;
    if (snap) angle = std::round(angle / 15) * 15;
    const long turned = std::lround(angle);
    // Brings negative angles into 0..359 before the unsigned cast: -14 becomes 346.
    l.rotation = uint16_t(((turned % 360) + 360) % 360);
}

void apply_size(EmblemLayer& l, ImVec2 p, bool keep_ratio) {
    const float t = float(l.rotation) * kEditPi / 180;
    const float dx = p.x - float(l.x), dy = p.y - float(l.y);
    // The offset is projected onto the layer's own axes, then doubled because the centre stays put
    // and the pointer marks only half the side.
    float w = std::fabs(dx * std::cos(t) + dy * std::sin(t)) * 2;
    float h = std::fabs(dy * std::cos(t) - dx * std::sin(t)) * 2;
    if (keep_ratio && l.height != 0) {
        const float r = float(l.width) / float(l.height);
        // The side that is larger for the ratio leads and the other follows. At 2:1, a raw 120 by
        // 100 has ratio 1.2, so the height leads and the width becomes 200.
        if (w / std::max(1.0f, h) > r) {
            h = r > 0 ? w / r : h;
        } else {
            w = h * r;
        }
    }
    l.width = size_value(w);
    l.height = size_value(h);
}

void apply_move(EmblemLayer& l, const float grab[2], ImVec2 p) {
    l.x = design_value(grab[0] + p.x);
    l.y = design_value(grab[1] + p.y);
}

void wheel_turn(EmblemLayer& l, float wheel) {
    // Five degrees a notch, cut toward zero, so a wheel value under 0.2 turns nothing.
    const long step = long(std::trunc(wheel * 5));
    l.rotation = uint16_t(((step + long(l.rotation) + 720) % 360 + 360) % 360);
}

void nudge(EmblemLayer& l, int dx, int dy) {
    l.x = uint8_t(std::clamp(int(l.x) + dx, 0, 200));
    l.y = uint8_t(std::clamp(int(l.y) + dy, 0, 200));
}

void remove_selected(EmblemMaker& m) {
    clamp_selection(m);
    if (m.selected < 0) return;
    m.mark.layers.erase(m.mark.layers.begin() + m.selected);
    // The index now names the layer that was above. If the top one went, it steps down: 2 of 3
    // becomes 1, and 0 of 1 becomes -1.
    m.selected = std::min(m.selected, int32_t(m.mark.layers.size()) - 1);
}

bool copy_selected(EmblemMaker& m) {
    clamp_selection(m);
    if (m.selected < 0 || m.mark.layers.size() >= Emblem::kMaxLayers) return false;
    EmblemLayer copy = m.mark.layers[size_t(m.selected)];
    copy.x = copy.x >= 190 ? 200 : uint8_t(copy.x + 10);
    copy.y = copy.y >= 190 ? 200 : uint8_t(copy.y + 10);
    m.mark.layers.insert(m.mark.layers.begin() + m.selected + 1, copy);
    m.selected += 1;
    return true;
}

bool add_shape(EmblemMaker& m, uint8_t shape) {
    clamp_selection(m);
    if (m.mark.layers.size() >= Emblem::kMaxLayers) return false;
    EmblemLayer l;
    l.shape = shape;
    l.x = l.y = 100;
    l.width = l.height = 90;
    l.rotation = 0;
    if (m.selected >= 0) {
        const EmblemLayer& s = m.mark.layers[size_t(m.selected)];
        l.red = s.red;
        l.green = s.green;
        l.blue = s.blue;
    } else {
        l.red = l.green = l.blue = 255;
    }
    l.alpha = 255;
    l.flags = 0;
    m.mark.layers.push_back(l);
    m.selected = int32_t(m.mark.layers.size()) - 1;
    return true;
}

bool restack(EmblemMaker& m, int direction) {
    clamp_selection(m);
    const int other = m.selected + direction;
    // The selection needs its own test: -1 raised by 1 gives 0, which would pass as a valid
    // neighbour.
    if (m.selected < 0 || other < 0 || other >= int(m.mark.layers.size())) return false;
    std::swap(m.mark.layers[size_t(m.selected)], m.mark.layers[size_t(other)]);
    m.selected = other;
    return true;
}

bool parse_colour_code(std::string_view text, uint32_t* rgb) {
    std::string_view t = eng::trim(text);
    if (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 6) return false;
    uint32_t value = 0;
    for (char c : t) {
        const int d = hex_digit(c);
        if (d < 0) return false;
        value = value << 4 | uint32_t(d);
    }
    // Written only on success, so a failed parse leaves the caller's value alone; rgb may be null
    // for a mere check.
    if (rgb) *rgb = value;
    return true;
}

uint32_t rgb_of(const EmblemLayer& l) { return uint32_t(l.red) << 16 | uint32_t(l.green) << 8 | l.blue; }

void set_rgb(EmblemLayer& l, uint32_t rgb) {
    l.red = uint8_t(rgb >> 16);
    l.green = uint8_t(rgb >> 8);
    l.blue = uint8_t(rgb);
}

}  // namespace lkv::maker
