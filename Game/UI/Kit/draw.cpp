/*
 * Turns canvas-unit requests into ImGui draw calls and small windows, scaling positions and sizes
 * through to_screen and canvas_scale. The drawing helpers are immediate: the caller repeats them
 * each frame, and what must outlive a frame sits in the kit state (first-seen times, the edit
 * record) or in the Tessel animation store. Timed effects read the kit clock and ask for a redraw
 * while they still move, so an idle screen need not keep drawing. Widgets such as button take
 * ImGui's item state first and paint over the item's rectangle afterwards. Areas must be closed
 * with end_area, and the timers need a current kit context.
 */
#include "Game/UI/Kit/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/spinners.h"
#include "Engine/UI/Widgets/utf8_cut.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Rules/angles.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/tour_sink.h"

namespace lkv::ui {
namespace {

namespace compat = eng::imgui_compat;

bool screen_keyboard_available() { return false; }
void close_screen_keyboard() {}

// Fast start, slow finish: 0 gives 0, 0.5 gives 0.875 and 1 gives 1. It does not clamp, so t must
// already lie in 0..1.
float cubic_out(float t) { return (t - 1) * (t - 1) * (t - 1) + 1; }

// A null list means the current window's list, so callers that pass null must be between Begin and
// End of the window they want to draw in.
ImDrawList* list_or_window(ImDrawList* list) { return list ? list : ImGui::GetWindowDrawList(); }

// One style's colours at rest. The order is label, bottom, top, and the table below is filled by
// position, so reordering the fields would silently swap the gradient ends.
struct ButtonRow {
    Color label, bottom, top;
};

// The index is the ButtonStyle value, so rows and enum must stay in step. The table is static,
// which keeps the returned reference valid after the call.
const ButtonRow& button_row(int style) {
    static const ButtonRow rows[] = {
        {{0.886f, 0.89f, 0.863f, 1}, {0.10f, 0.10f, 0.08f, 1.0f}, {0.24f, 0.23f, 0.19f, 1.0f}},
        {{0.953f, 0.827f, 0.557f, 1}, {0.24f, 0.19f, 0.08f, 1.0f}, {0.47f, 0.38f, 0.17f, 1.0f}},
        {{0.886f, 0.89f, 0.863f, 1}, {0.22f, 0.05f, 0.04f, 1.0f}, {0.45f, 0.13f, 0.10f, 1.0f}},
        {{0.886f, 0.89f, 0.863f, 1}, {0.0f, 0.0f, 0.0f, 0.45f}, {0.0f, 0.0f, 0.0f, 0.25f}},
        {{0.886f, 0.89f, 0.863f, 1}, {0.28f, 0.05f, 0.02f, 1.0f}, {0.55f, 0.12f, 0.06f, 1.0f}},
        {{0.886f, 0.89f, 0.863f, 1}, {0.05f, 0.08f, 0.28f, 1.0f}, {0.13f, 0.20f, 0.55f, 1.0f}},
    };
    // A style outside 1..5, negative ones included, falls back to row 0 instead of reading past
    // the table.
    return rows[style >= 1 && style <= 5 ? style : 0];
}

float toward(float from, float to, float amount) { return from + (to - from) * amount; }

// Packs red into the low byte and alpha into the high one. Only alpha is clamped; r, g and b must
// be 0..255 or they spill into the neighbouring channels.
uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(std::clamp(a, 0, 255)) << 24;
}

}  // namespace

// ---- Text ----

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
    return compat::text_size(font, size * canvas_scale(), text.data(), text.data() + text.size());
}

// Unlike the other drawing helpers, a null list draws nothing here instead of falling back to the
// window. The end pointer goes along with the text, so the view needs no terminating zero.
void draw_text(ImDrawList* draw_list, ImFont* font, float size, float x, float y, uint32_t colour,
               std::string_view text, int align, bool shadow) {
    if (!draw_list) return;
    const float pixels = size * canvas_scale();
    const char* begin = text.data();
    const char* end = begin + text.size();
    ImVec2 p = to_screen(x, y);
    if (align == 1 || align == 2) {
        const float w = compat::text_size(font, pixels, begin, end).x;
        // p is already in pixels, and so is w. A text 60 pixels wide at x 400 starts at 370 when
        // centred and at 340 when right-aligned.
        p.x -= align == 1 ? w * 0.5f : w;
    }
    if (shadow) {
        const float s = canvas_scale();
        // The shadow is black at three quarters of the text's own alpha, so it fades together with
        // the text. The text is added after it to lie on top.
        const uint32_t alpha = (colour >> 24) * 3 / 4;
        compat::add_text(draw_list, font, pixels, ImVec2(p.x + s, p.y + s), alpha << 24, begin, end);
    }
    compat::add_text(draw_list, font, pixels, p, colour, begin, end);
}

// ---- Timers ----

float ease_to(const char* name, float target, float duration) {
    Tessel::TweenStyle style;
    style.Duration = duration;
    style.Ease = Tessel::CubicOut;
    // The id comes from ImGui's current id stack, so the same name in two windows runs two
    // separate animations, and moving a call to another window starts a new one.
    return Tessel::Animate(ImGui::GetID(name), target, style);
}

// Looking a key up also starts its timer: a missing key is stored with the current clock, and
// later calls return that same value until forget_timers removes it.
double first_seen(const std::string& key) {
    std::map<std::string, double, std::less<>>& seen = kit().first_seen;
    auto it = seen.find(key);
    if (it == seen.end()) it = seen.emplace(key, time()).first;
    return it->second;
}

float entrance(const std::string& key, float distance, float duration, float delay) {
    const double first = first_seen(key);
    // The delay counts from the first call, not from when the element becomes visible. Until it
    // has passed t is negative, and the clamp holds the full distance. The 0.01 floor avoids
    // dividing by zero.
    float t = static_cast<float>((time() - first - delay) / std::max(duration, 0.01f));
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 1) Tessel::RequestRedraw();
    // With distance 40 and half the duration gone, cubic_out gives 0.875, so 5 units remain. Once
    // t reaches 1 the result is 0 and no more redraws are requested.
    return (1 - cubic_out(t)) * distance;
}

// Swings between floor and 1, frequency times a second: with floor 0.4 the sine's middle gives
// 0.7. It never settles, so each call requests another redraw.
float pulse(float frequency, float floor) {
    const float now = static_cast<float>(time());
    const float p = 0.5f + 0.5f * std::sin(2 * kPi * frequency * now);
    Tessel::RequestRedraw();
    return floor + (1 - floor) * p;
}

void forget_timers(std::string_view prefix) {
    std::map<std::string, double, std::less<>>& seen = kit().first_seen;
    // The map is sorted, so keys sharing the prefix are neighbours: start at the first candidate
    // and stop at the first mismatch. An empty prefix clears the whole map. "lobby" also matches
    // "lobby2.x", so end the prefix with a separator where that matters.
    for (auto it = seen.lower_bound(prefix); it != seen.end();) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        it = seen.erase(it);
    }
}

// ---- Backdrop and images ----

void draw_backdrop(const Image& image, float darkness) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const CanvasRect r = canvas_rect();
    const ImVec2 p0(r.x, r.y), p1(r.x + r.width, r.y + r.height);
    // The opaque base goes in first, so a missing texture or a see-through picture still leaves a
    // solid background.
    list->AddRectFilled(p0, p1, 0xff060807);
    const float aspect = image.width / std::max(image.height, 1.0f);
    if (image.texture && aspect > 0) {
        float w = r.width, h = r.height;
        // Scales the picture to cover the canvas, keeping its proportions and letting the longer
        // side overflow. A square picture on a 1600 x 900 canvas becomes 1600 x 1600 and starts
        // 350 above the top; the clip rectangle cuts the excess.
        if (r.height > r.width / aspect) {
            w = r.height * aspect;
        } else {
            h = r.width / aspect;
        }
        const ImVec2 q0(r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f);
        list->PushClipRect(p0, p1, true);
        list->AddImage(texture_id(image.texture), q0, ImVec2(q0.x + w, q0.y + h));
        list->PopClipRect();
    }
    if (darkness > 0) {
        list->AddRectFilled(p0, p1, uint32_t(std::min(darkness, 1.0f) * 255) << 24);
    }
}

// A sprite without a texture draws nothing, whereas draw_image puts a dark rectangle in its place.
void draw_image_raw(ImDrawList* draw_list, const SpriteRef& sprite, float x, float y, float w, float h,
                    uint32_t colour) {
    if (!sprite.texture) return;
    list_or_window(draw_list)->AddImage(texture_id(sprite.texture), to_screen(x, y), to_screen(x + w, y + h),
                                        sprite.uv0, sprite.uv1, colour);
}

void draw_image(ImDrawList* draw_list, const Image& image, float x, float y, float w, float h, uint32_t colour,
                bool crop) {
    ImDrawList* list = list_or_window(draw_list);
    const ImVec2 p0 = to_screen(x, y), p1 = to_screen(x + w, y + h);
    if (!image.texture) {
        list->AddRectFilled(p0, p1, 0xff0a0c0c);
        return;
    }
    ImVec2 uv0(0, 0), uv1(1, 1);
    // Cropping trims the texture coordinates, not the rectangle, so the target is filled without
    // distortion. A square picture in a 100 x 50 target has pa 1 and ra 2, so v runs from 0.25 to
    // 0.75. Without crop the picture is stretched.
    if (crop) {
        const float pa = image.width / std::max(image.height, 1.0f);
        const float ra = w / std::max(h, 1.0f);
        if (pa > ra) {
            uv0.x = (1 - ra / pa) / 2;
            uv1.x = 1 - uv0.x;
        } else if (ra > pa) {
            uv0.y = (1 - pa / ra) / 2;
            uv1.y = 1 - uv0.y;
        }
    }
    list->AddImage(texture_id(image.texture), p0, p1, uv0, uv1, colour);
}

// ---- Panel and areas ----

void draw_panel(ImDrawList* draw_list, float x, float y, float w, float h, const char* title, bool highlight) {
    ImDrawList* list = list_or_window(draw_list);
    const float s = canvas_scale();
    const ImVec2 p0 = to_screen(x, y), p1 = to_screen(x + w, y + h);
    // The drop shadow lies 4 units right and 5 down and must be added before the body, which
    // covers most of it. The two outlines after the body are offset by one pixel whatever the
    // canvas scale, so they stay thin.
    list->AddRectFilled(ImVec2(p0.x + 4 * s, p0.y + 5 * s), ImVec2(p1.x + 4 * s, p1.y + 5 * s), 0x5a000000);
    list->AddRectFilled(p0, p1, highlight ? 0xe01b2a2e : 0xdb1c1e1e);
    list->AddRect(ImVec2(p0.x - 1, p0.y - 1), ImVec2(p1.x + 1, p1.y + 1), 0xff000000, 0, 0, 1);
    list->AddRect(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), 0x8c384c4f, 0, 0, 1);
    // A null title leaves out the whole header strip, 28 units high; an empty string still draws
    // the strip and its marker.
    if (!title) return;
    const ImVec2 b = to_screen(x + w, y + 28);
    list->AddRectFilledMultiColor(p0, b, 0xf2383d3d, 0xf2383d3d, 0xf0181c1c, 0xf0181c1c);
    list->AddLine(ImVec2(p0.x, b.y), ImVec2(b.x, b.y), 0xff000000, 1);
    list->AddLine(ImVec2(p0.x, b.y + 1), ImVec2(b.x, b.y + 1), 0x5955acd5, 1);
    list->AddRectFilled(to_screen(x + 8, y + 9), to_screen(x + 12, y + 19), 0xff55acd5);
    const ImVec2 t = to_screen(x + 20, y + 5);
    const float pixels = 17 * s;
    const char* end = title + std::strlen(title);
    compat::add_text(list, font_display(), pixels, ImVec2(t.x + s, t.y + s), 0xbf000000, title, end);
    compat::add_text(list, font_display(), pixels, t, 0xff8ed2f3, title, end);
}

// Opens a bare window that covers exactly the given canvas rectangle. As ImGui requires End after
// Begin whatever it returned, call end_area even when this gives false.
bool begin_area(const char* id, float x, float y, float w, float h, int extra_flags) {
    // Position and size are set on each call, so the window follows a change of canvas fit instead
    // of keeping its old place.
    ImGui::SetNextWindowPos(to_screen(x, y), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(scaled(w), scaled(h)), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const int flags = extra_flags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                      ImGuiWindowFlags_NoBringToFrontOnFocus;
    const bool visible = ImGui::Begin(id, nullptr, flags);
    // Begin has already taken the padding and border, so popping here keeps them from leaking into
    // child windows and popups opened inside the area.
    ImGui::PopStyleVar(2);
    if (ImGui::IsWindowAppearing()) compat::hide_nav_cursor();
    return visible;
}

void end_area() { ImGui::End(); }

// ---- Buttons ----

void draw_button_face(ImDrawList* list, ImVec2 p0, ImVec2 p1, const char* label, float h, int style, float k,
                      bool held, bool enabled) {
    const float s = canvas_scale();
    const ButtonRow& row = button_row(style);
    const float a = enabled ? 1.0f : 0.45f;
    Color top = row.top, bottom = row.bottom;
    const float m = 0.35f * k;
    // Hover moves only the top colour, at most 35% of the way to a light gold, so the styles stay
    // distinct under the pointer.
    top = {toward(top.r, 0.62f, m), toward(top.g, 0.52f, m), toward(top.b, 0.28f, m), toward(top.a, 1.0f, m)};
    const uint32_t t = top.packed(a), b = bottom.packed(a);
    // Holding swaps the gradient ends, which makes the face look pressed in; the label also drops
    // one pixel below.
    if (held) {
        list->AddRectFilledMultiColor(p0, p1, b, b, t, t);
    } else {
        list->AddRectFilledMultiColor(p0, p1, t, t, b, b);
    }
    list->AddRect(p0, p1, rgba(5, 5, 5, int(a * 255)), 0, 0, 1);
    // The inner outline brightens with hover. Its alpha factor is squared: about 0.30 at rest and
    // 1 at full hover, before a dims it for a disabled button.
    const Color inner{0.31f + 0.529f * k, 0.30f + 0.375f * k, 0.22f + 0.117f * k,
                      a * (0.55f + 0.45f * k) * (0.55f + 0.45f * k)};
    list->AddRect(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), inner.packed(), 0, 0, 1);

    // The part from "##" on only makes the id unique.
    const char* hashes = std::strstr(label, "##");
    const char* end = hashes ? hashes : label + std::strlen(label);
    // A label that is empty or starts with "##" gives a face without text.
    if (end == label) return;
    // The text follows the button's height up to 17 units: a height of 30 gives 14.4, and from
    // about 35.4 on the cap holds.
    const float pixels = std::min(0.48f * h, 17.0f) * s;
    ImFont* font = font_semibold();
    const ImVec2 size = compat::text_size(font, pixels, label, end);
    ImVec2 p((p0.x + p1.x - size.x) * 0.5f, (p0.y + p1.y - size.y) * 0.5f + (held ? 1.0f : 0.0f));
    const float lk = 0.6f * k;
    const Color text{toward(row.label.r, 0.953f, lk), toward(row.label.g, 0.827f, lk),
                     toward(row.label.b, 0.557f, lk), a};
    compat::add_text_shadowed(list, font, pixels, p, uint32_t(200 * a) << 24, text.packed(), label, end);
}

// Submits an invisible item for input and then paints the face over its rectangle. The whole
// label, "##" tail included, is the id, so two buttons with equal labels in one window need
// different tails.
bool button(const char* label, float w, float h, int style, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const float s = canvas_scale();
    // ImGui asserts on a zero-sized invisible button, hence the minimum of one pixel each way.
    const bool clicked = ImGui::InvisibleButton(label, ImVec2(std::max(w * s, 1.0f), std::max(h * s, 1.0f)));
    // These queries refer to the last submitted item, so they must come before any other widget is
    // added.
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    const ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
    note_widget(label, 0);
    if (!enabled) ImGui::EndDisabled();

    Tessel::TweenStyle tween;
    tween.Duration = 0.12f;
    tween.Ease = Tessel::CubicOut;
    // The hover amount eases over 0.12 s under the button's id. A disabled button has target 0, so
    // one disabled under the pointer fades out instead of jumping.
    const float k = Tessel::Animate(ImGui::GetID(label), enabled && hovered ? 1.0f : 0.0f, tween);
    draw_button_face(ImGui::GetWindowDrawList(), p0, p1, label, h, style, k, held, enabled);
    const bool result = clicked && enabled;
    if (result) play_click();
    return result;
}

// Gives the button a window of its own. The area has no padding, so the button fills it from
// corner to corner; id names the window and label the item inside.
bool button_at(const char* id, const char* label, float x, float y, float w, float h, int style, bool enabled) {
    begin_area(id, x, y, w, h);
    const bool clicked = button(label, w, h, style, enabled);
    end_area();
    return clicked;
}

// ---- Text field ----

bool text_field(const char* id, const char* hint, std::string& value, float width, bool password, int extra_flags,
                int max_bytes) {
    // The limit stays at 255 or below because the buffer holds 256 bytes with the terminating
    // zero. With a limit of 10 and three-byte characters, 9 bytes are kept.
    const size_t most = size_t(std::clamp(max_bytes, 1, 255));
    char buffer[256];
    const size_t n = Tessel::Utf8CutLength(value.data(), value.size(), most);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    ImGui::SetNextItemWidth(width * canvas_scale());
    const int flags = extra_flags | (password ? ImGuiInputTextFlags_Password : 0);
    const bool result = ImGui::InputTextWithHint(id, hint, buffer, most + 1, flags);
    // A limit lowered while typing: the library keeps its own copy, so cut what it handed back.
    buffer[Tessel::Utf8CutLength(buffer, std::strlen(buffer), most)] = 0;
    track_edit(buffer, int(most));
    // The value is written back on each call, edited or not, so a string over the limit is
    // shortened the first time the field is shown. The return value is ImGui's own and depends on
    // extra_flags.
    value.assign(buffer);
    return result;
}

void track_edit(char* buffer, int max_length) {
    (void)buffer;
    (void)max_length;
    if (!screen_keyboard_available()) return;
}

void end_edit_frame() {
    KitState::EditRecord& edit = kit().edit;
    // An id of 0 means there is no record. Otherwise the record lasts until two frames have
    // passed: one stamped at frame 100 survives frame 101 and is reset at 102.
    if (edit.id == 0 || ImGui::GetFrameCount() - edit.frame < 2) return;
    if (!edit.delivered) close_screen_keyboard();
    edit = KitState::EditRecord();
}

const char* this_pc() { return "this PC"; }

// ---- Other widgets ----

void scroll_text(ImDrawList* draw_list, std::string_view text, float x, float y, float w, float size) {
    ImDrawList* list = list_or_window(draw_list);
    const float s = canvas_scale();
    ImFont* font = font_semibold();
    const float pixels = size * s;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const float tw = compat::text_size(font, pixels, begin, end).x;
    // One pass covers the width plus the text, so the text enters at the right edge and has fully
    // left on the left before it wraps. At scale 1, width 300 and text 100 give 400 pixels, about
    // 5.7 s at 70 units a second.
    const float run = w * s + tw;
    // A zero run would make fmod return NaN, so the offset stays 0 then.
    const float offset = run > 0 ? std::fmod(s * 70 * static_cast<float>(time()), run) : 0;
    const ImVec2 c0 = to_screen(x, y), c1 = to_screen(x + w, y + 1.4f * size);
    list->PushClipRect(c0, c1, true);
    compat::add_text(list, font, pixels, ImVec2(c1.x - offset, c0.y), 0xff4949fa, begin, end);
    list->PopClipRect();
    Tessel::RequestRedraw();
}

void spinner_at(const char* id, float cx, float cy, float radius, const ImVec4& colour) {
    const float r = radius * canvas_scale();
    const ImVec2 c = to_screen(cx, cy);
    // The window is 2 pixels larger than the circle on each side, and the matching padding below
    // puts the spinner's corner at c minus r, which centres it on the given point.
    ImGui::SetNextWindowPos(ImVec2(c.x - r - 2, c.y - r - 2), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(2 * r + 4, 2 * r + 4), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // Without mouse, focus and navigation input the spinner can lie over other widgets without
    // taking their clicks or the keyboard focus.
    const int flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                      ImGuiWindowFlags_NoNavFocus;
    const bool shown = ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar(2);
    if (shown) {
        const Color packed{std::clamp(colour.x, 0.0f, 1.0f), std::clamp(colour.y, 0.0f, 1.0f),
                           std::clamp(colour.z, 0.0f, 1.0f), std::clamp(colour.w, 0.0f, 1.0f)};
        // The fixed inner id does not clash between spinners, because ImGui seeds ids with the
        // window and each id passed in names its own window. The line is at least 2 pixels thick,
        // so small spinners stay visible.
        Tessel::Spinner("##spin", r, std::max(0.16f * r, 2.0f), packed.packed(), 1.2f);
    }
    ImGui::End();
}

void draw_progress(ImDrawList* draw_list, float fraction, float x, float y, float w, float h, const char* caption) {
    ImDrawList* list = list_or_window(draw_list);
    const float s = canvas_scale();
    const ImVec2 p0 = to_screen(x, y), p1 = to_screen(x + w, y + h);
    const float f = std::clamp(fraction, 0.0f, 1.0f);  // NaN stays NaN: treat it as empty
    // NaN is the one value unequal to itself, so this test turns it into an empty bar.
    const float fill = (p1.x - p0.x) * (f == f ? f : 0.0f);
    list->AddRectFilled(p0, p1, 0xe6050606);
    if (fill > 0) {
        list->AddRectFilledMultiColor(p0, ImVec2(p0.x + fill, p1.y), 0xff8ed2f3, 0xff55acd5, 0xff366a83, 0xff366a83);
    }
    // The sheen crosses the filled part 0.8 times a second, one pass in 1.25 s.
    const float phase = std::fmod(static_cast<float>(time()) * 0.8f, 1.0f);
    if (fill > 20 * s) {
        const float right = p0.x + fill * phase;
        // The band trails 30 units behind its front edge but is cut at the bar's start. At scale 1
        // with 100 filled, phase 0.1 gives a band from 0 to 10 and phase 0.5 one from 20 to 50.
        const float left = std::max(right - 30 * s, p0.x);
        if (right > left) list->AddRectFilledMultiColor(ImVec2(left, p0.y), ImVec2(right, p1.y), 0, 0x46ffffff, 0x46ffffff, 0);
    }
    list->AddRect(ImVec2(p0.x - 1, p0.y - 1), ImVec2(p1.x + 1, p1.y + 1), 0xff000000, 0, 0, 1);
    list->AddRect(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), 0x8c384c4f, 0, 0, 1);
    if (caption) {
        ImFont* font = font_semibold();
        const float pixels = 13 * s;
        const char* end = caption + std::strlen(caption);
        const float tw = compat::text_size(font, pixels, caption, end).x;
        // The caption hangs 6 units below the bar, outside the given height, so the caller must
        // leave room for it.
        const ImVec2 t((p0.x + p1.x - tw) * 0.5f, p1.y + 6 * s);
        compat::add_text(list, font, pixels, ImVec2(t.x + s, t.y + s), 0xbf000000, caption, end);
        compat::add_text(list, font, pixels, t, 0xffdce2e1, caption, end);
    }
    Tessel::RequestRedraw();
}

}  // namespace lkv::ui
