/*
 * Turns finger contacts into a movement stick, view turning and button states, draws those
 * controls, and lets the player rearrange them. TouchControls::layout computes places from the
 * defaults and the settings, and both play and the editor use it. Each update matches fingers to
 * remembered contacts by id; a contact keeps the role it got when the finger went down. The
 * results are then read through down, pressed and draw, so update has to run first. Presses and
 * look movement last one update, while contacts and toggles carry over. The editor writes places
 * as fractions of the view into the settings, where layout finds them again.
 */
#include "Game/World/Match/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Platform/window.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/options.h"
#include "Game/Client/App/settings.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"

namespace lkv {

namespace compat = eng::imgui_compat;

// Rows are found by button index, so their order must match the constants and kDefaults below.
// Both FIRE rows share action 7, so either button answers for it. MENU and CHAT share an action
// too, and are told apart by menu_pressed and chat_pressed.
const std::array<TouchControlLabel, kTouchButtonCount> touch_control_labels = {{
    {"FIRE", 7, TouchHold},
    {"FIRE", 7, TouchHold},
    {"AIM", 8, TouchHold},
    {"JUMP", 4, TouchHold},
    {"CROUCH", 5, TouchToggle},
    {"RELOAD", 9, TouchHold},
    {"SWAP", 20, TouchHold},
    {"USE", 22, TouchHold},
    {"MENU", kTouchMenuAction, TouchPress},
    {"CHAT", kTouchMenuAction, TouchPress},
    {"SCORE", 16, TouchToggle},
}};

namespace {

// Indices into the labels, the defaults and the layout alike; moving a row means changing these as
// well.
constexpr int kFire = 0, kLeftFire = 1, kAim = 2, kCrouch = 4, kMenu = 8, kChat = 9;

// Where each control sits by default: an anchor across (0 left, 1 centre, 2 right) and down
// (0 top, 2 bottom), an offset in units of the scale, and the base radius.
struct DefaultPlace {
    uint8_t across, down;
    float dx, dy, radius;
};
// One row for each button in label order, then the stick. In a 1920 by 1080 view at size 1 the
// first row puts its centre at 1705, 780 with radius 100.
constexpr DefaultPlace kDefaults[kTouchButtonCount + 1] = {
    {2, 2, -215, -300, 100}, {0, 2, 230, -520, 62},  {2, 2, -400, -165, 58}, {2, 2, -95, -470, 60},
    {2, 2, -85, -120, 55},   {2, 2, -420, -340, 55}, {2, 2, -290, -520, 52}, {2, 2, -470, -520, 48},
    {1, 0, -320, 48, 36},    {1, 0, 410, 48, 36},    {1, 0, 320, 48, 36},    {0, 2, 260, -250, 120},
};

// std::clamp doesn't bring a NaN into range, so settings and view sizes go through this before
// they are clamped.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Alpha runs from 0 to 255 here, not 0 to 1; a value that isn't finite becomes fully transparent.
uint32_t colour(int r, int g, int b, float alpha) {
    const int a = std::clamp(int(std::lround(finite_or(alpha, 0))), 0, 255);
    return IM_COL32(r, g, b, a);
}

// The floor of 0.2 keeps the controls faintly visible at the lowest setting.
float opacity_of(const Settings& settings) { return std::clamp(finite_or(settings.touch_opacity, 1), 0.2f, 1.0f); }

// The editor's Smaller and Bigger buttons stop at these same limits.
float size_factor(float factor) { return std::clamp(finite_or(factor, 1), 0.5f, 2.0f); }

float distance(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

// Text centred on a point, in pixels.
void centred_text(ImDrawList* list, float pixels, float x, float y, uint32_t col, const char* text) {
    ImFont* font = ui::font_semibold();
    const char* end = text + std::strlen(text);
    const ImVec2 size = compat::text_size(font, pixels, text, end);
    compat::add_text(list, font, pixels, ImVec2(x - size.x * 0.5f, y - size.y * 0.5f), col, text, end);
}

// The stick: its disc at the base, outline, inner ring and knob. state: 0 idle, 1 walking, 2 running.
void draw_stick(ImDrawList* list, float bx, float by, float kx, float ky, float r, float s, float a, bool floating,
                int state) {
    const ImVec2 base(bx, by);
    list->AddCircleFilled(base, r, colour(10, 12, 12, (floating ? 150 : 75) * a), 0);
    list->AddCircle(base, r, colour(221, 219, 207, 210 * a), 0, 2.5f * s);
    list->AddCircle(base, 0.6f * r, colour(221, 219, 207, 70 * a), 0, 1.5f * s);
    // The knob tells the state by colour: pale when walking, green when running, and faint when
    // idle.
    const uint32_t knob = state == 1   ? colour(221, 219, 207, 210 * a)
                          : state == 2 ? colour(170, 220, 70, 190 * a)
                                       : colour(221, 219, 207, 70 * a);
    list->AddCircleFilled(ImVec2(kx, ky), 0.42f * r, knob, 0);
}

}  // namespace

// Only the height counts, so a wider view doesn't enlarge the controls. A height of 720 at size
// 1.2 gives 0.8.
float touch_scale(float view_height, const Settings& settings) {
    const float size = std::clamp(finite_or(settings.touch_size, 1), 0.7f, 1.4f);
    return std::max(finite_or(view_height, 1), 1.0f) / 1080.0f * size;
}

// Room for ten fingers up front; more would still be taken, at the cost of an allocation.
TouchControls::TouchControls() { contacts.reserve(10); }

// Works from its arguments alone, which lets the editor call it without a TouchControls. Results
// are in the view's pixels, its corner included.
TouchLayout TouchControls::layout(const TouchView& view, const Settings& settings, bool show_aim, bool editor) {
    const float w = std::max(finite_or(view.width, 1), 1.0f), h = std::max(finite_or(view.height, 1), 1.0f);
    const float left = finite_or(view.x, 0), top = finite_or(view.y, 0);
    const float s = touch_scale(h, settings);
    TouchLayout out{};
    for (size_t i = 0; i < out.size(); ++i) {
        const DefaultPlace& d = kDefaults[i];
        const TouchPlace& place = settings.touch_layout[i];
        TouchControl& c = out[i];
        // A saved place counts only if both fractions are finite and not negative; otherwise the
        // default anchor is used. A fraction of 0.25 in a view 1920 wide lies 480 pixels from its
        // left edge.
        if (std::isfinite(place.x) && std::isfinite(place.y) && place.x >= 0 && place.y >= 0) {
            c.x = left + std::min(place.x, 1.0f) * w;
            c.y = top + std::min(place.y, 1.0f) * h;
        } else {
            // Offsets grow with the same scale as the radii, so the default spacing keeps its
            // proportions in views of other heights.
            c.x = (d.across == 0 ? left : d.across == 1 ? left + w * 0.5f : left + w) + d.dx * s;
            c.y = (d.down == 0 ? top : top + h) + d.dy * s;
        }
        c.radius = d.radius * s * size_factor(place.scale);
        c.visible = true;
    }
    // The editor shows the aim button even when play would hide it. The left fire button follows
    // its setting in both, so it has to be switched on before it can be moved.
    out[kAim].visible = show_aim || editor;
    out[kLeftFire].visible = settings.touch_left_fire;
    return out;
}

// Forgets every finger. One still on the glass isn't taken up again until it is lifted and put
// down, since update makes contacts only from touches that have just begun.
void TouchControls::release_all(bool keep_toggles) {
    contacts.clear();
    button_down.fill(0);
    if (!keep_toggles) button_toggled.fill(0);
    stick.floating = stick.active = stick.walk = false;
    stick.forward = stick.side = 0;
}

// The order matters: place the controls, clear what lasts one update, leave early if touch is off
// or play isn't live, drop lifted fingers, take moves and new touches, and work out the stick
// last.
void TouchControls::update(const eng::Window& window, const Settings& settings, const TouchFlags& flags) {
    const TouchView view{0, 0, float(std::max(window.width, 1)), float(std::max(window.height, 1))};
    controls = layout(view, settings, flags.scoped, false);
    scale = touch_scale(view.height, settings);
    const TouchControl& stick_circle = controls[kTouchStick];
    const float r = stick_circle.radius;
    // While a finger holds the stick, its base stays where that finger set it; otherwise it
    // returns to its place in the layout.
    if (!stick.floating) {
        stick.base_x = stick.knob_x = stick_circle.x;
        stick.base_y = stick.knob_y = stick_circle.y;
    }

    // Cleared before the early returns, so those report no press or turning left from the update
    // before.
    button_pressed.fill(0);
    look_dx = look_dy = 0;
    menu_pressed = chat_pressed = false;
    // The crouch toggle doesn't outlast the soldier's life; the other toggles are left alone.
    if (!flags.alive) button_toggled[kCrouch] = 0;

    if (!settings.touch_controls) {
        release_all(true);
        in_use = false;
        return;
    }
    // Unlike the other two releases this one clears the toggles and doesn't return, so a touch
    // that begins in this same update can bring the controls back into use.
    if (flags.activity && in_use) {
        release_all(false);
        in_use = false;
    }
    // The fingers are let go but in_use stays as it was, so the controls can still be drawn.
    if (!flags.live) {
        release_all(true);
        return;
    }

    const std::vector<eng::TouchPoint>& points = window.touches;
    std::erase_if(contacts, [&](const TouchContact& c) {
        const bool present =
            std::any_of(points.begin(), points.end(), [&](const eng::TouchPoint& t) { return t.id == c.id; });
        // The contact is the record of which button the finger held, so the button must be let go
        // before the contact is erased.
        if (!present && c.kind == TouchContact::button) button_down[size_t(c.button_index)] = 0;
        return !present;
    });

    for (const eng::TouchPoint& t : points) {
        // A touch with a bad coordinate is skipped for this update only: its id is still present,
        // so its contact was kept above.
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.press_x) || !std::isfinite(t.press_y))
            continue;
        auto it = std::find_if(contacts.begin(), contacts.end(), [&](const TouchContact& c) { return c.id == t.id; });
        if (it != contacts.end()) {
            // The finger on the main fire button turns the view as well, so the player can aim
            // while firing. The left fire button doesn't. Movement is summed over the fingers in
            // pixels and turned into degrees further down.
            if (it->kind == TouchContact::look || (it->kind == TouchContact::button && it->button_index == kFire)) {
                look_dx += t.x - it->last_x;
                look_dy += t.y - it->last_y;
            }
            it->last_x = t.x;
            it->last_y = t.y;
            continue;
        }
        if (!t.began) continue;
        in_use = true;
        TouchContact c;
        c.id = t.id;
        c.last_x = t.x;
        c.last_y = t.y;
        for (int i = 0; i < kTouchButtonCount; ++i) {
            const TouchControl& b = controls[size_t(i)];
            // The press area reaches 15 percent past the drawn edge: a radius of 100 takes presses
            // up to 115 away. The point of first contact is tested, so a finger that slid at once
            // still hits. Where areas overlap, the lower index wins.
            if (!b.visible || distance(t.press_x, t.press_y, b.x, b.y) > 1.15f * b.radius) continue;
            c.kind = TouchContact::button;
            c.button_index = i;
            button_down[size_t(i)] = 1;
            button_pressed[size_t(i)] = 1;
            // Each press flips the toggle, and down goes on reporting it after the finger has
            // left, until the next press.
            if (touch_control_labels[size_t(i)].behaviour == TouchToggle) button_toggled[size_t(i)] ^= 1;
            if (i == kMenu) menu_pressed = true;
            if (i == kChat) chat_pressed = true;
            break;
        }
        if (c.kind != TouchContact::button) {
            const bool has_stick = std::any_of(contacts.begin(), contacts.end(),
                                               [](const TouchContact& k) { return k.kind == TouchContact::stick; });
            // The stick's zone lies on whichever half its layout place is. In a view 1920 wide a
            // stick on the left takes presses left of 864, one on the right those beyond 1056.
            const bool stick_left = stick_circle.x < view.width * 0.5f;
            const bool across = stick_left ? t.press_x < view.width * 0.45f : t.press_x > view.width * 0.55f;
            // The zone starts at the higher of two lines. With the default stick at 1080 high they
            // are 650 and about 302, so presses below 302 count.
            const bool below = t.press_y > std::min(stick_circle.y - 1.5f * r, view.height * 0.28f);
            // One stick at a time: a second finger in the zone turns the view instead.
            if (!has_stick && across && below) {
                c.kind = TouchContact::stick;
                // The base stays far enough inside the edges for the whole stick to show.
                const float margin = r + 12.0f * scale;
                auto keep = [&](float v, float size) {
                    // std::clamp needs its low bound no higher than its high one, so a view too
                    // small for both margins gets its middle. With r 120 and scale 1 the margin is
                    // 132, and a press at 50 puts the base at 132.
                    return margin * 2 >= size ? size * 0.5f : std::clamp(v, margin, size - margin);
                };
                c.base_x = keep(t.press_x, view.width);
                c.base_y = keep(t.press_y, view.height);
            } else {
                c.kind = TouchContact::look;
            }
        }
        contacts.push_back(c);
    }

    const float look = std::clamp(finite_or(settings.touch_look, 1), 0.3f, 3.0f);
    // A swipe over the full height turns 140.4 degrees at look 1, whatever the resolution. At 1080
    // high that is 0.13 degrees a pixel, so 100 pixels turn 13.
    const float degrees = 140.4f / view.height * look;
    look_dx *= degrees;
    look_dy *= degrees;
    if (!std::isfinite(look_dx) || !std::isfinite(look_dy)) look_dx = look_dy = 0;

    // Built afresh from the stick's contact each time, so lifting that finger leaves no movement
    // behind.
    stick.floating = stick.active = stick.walk = false;
    stick.forward = stick.side = 0;
    for (const TouchContact& c : contacts) {
        if (c.kind != TouchContact::stick) continue;
        stick.floating = true;
        stick.base_x = c.base_x;
        stick.base_y = c.base_y;
        const float dx = c.last_x - c.base_x, dy = c.last_y - c.base_y;
        const float d = std::hypot(dx, dy);
        // Holds the knob on the rim when the finger goes further: with r 120 and the finger 180
        // away, k is two thirds. The ratio below still uses the finger's real distance.
        const float k = d > r && d > 0 ? r / d : 1.0f;
        stick.knob_x = c.base_x + dx * k;
        stick.knob_y = c.base_y + dy * k;
        const float ratio = d / std::max(r, 1.0f);
        // With r 120 the first 14.4 pixels do nothing, up to 72 is walking and beyond that
        // running. Forward and side form a unit vector, so distance chooses only between walk and
        // run. Screen y grows downwards, hence the minus.
        if (ratio > 0.12f) {
            stick.active = true;
            stick.walk = ratio < 0.6f;
            stick.forward = -dy / d;
            stick.side = dx / d;
        }
        break;
    }
}

// True while any button of this action is held by a finger or toggled on, so the action doesn't
// end when a toggle's finger lifts.
bool TouchControls::down(int action) const {
    for (size_t i = 0; i < touch_control_labels.size(); ++i) {
        if (touch_control_labels[i].action == action && (button_down[i] || button_toggled[i])) return true;
    }
    return false;
}

// Ignores the toggle state: a toggle button reports a press both when it goes on and when it goes
// off.
bool TouchControls::pressed(int action) const {
    for (size_t i = 0; i < touch_control_labels.size(); ++i) {
        if (touch_control_labels[i].action == action && button_pressed[i]) return true;
    }
    return false;
}

// Takes all it needs as arguments, so the editor can draw its own layout through it.
void TouchControls::draw_control(ImDrawList* list, const TouchControl& control, int index, float s, float a,
                                 bool lit) {
    if (!list || index < 0 || index >= kTouchButtonCount) return;
    const ImVec2 centre(control.x, control.y);
    const float r = control.radius;
    // Fire buttons are known by their label text, so changing that label also changes their ring
    // and text size.
    const bool fire = std::strcmp(touch_control_labels[size_t(index)].label, "FIRE") == 0;
    list->AddCircleFilled(centre, r, lit ? colour(170, 220, 70, 190 * a) : colour(10, 12, 12, 150 * a), 0);
    list->AddCircle(centre, r, colour(221, 219, 207, 210 * a), 0, (fire ? 3.0f : 2.0f) * s);
    // Text follows the radius within limits set by the scale. At scale 1 a fire button of radius
    // 100 gets 30 pixels, another button of radius 55 gets 17.6.
    const float pixels = fire ? std::min(0.3f * r, 40 * s) : std::min(std::max(0.32f * r, 12 * s), 26 * s);
    centred_text(list, pixels, control.x, control.y, lit ? IM_COL32(10, 12, 6, 255) : colour(240, 238, 228, 255 * a),
                 touch_control_labels[size_t(index)].label);
}

// Nothing shows until a new touch has set in_use. Toggled buttons stay lit with no finger on them.
void TouchControls::draw(ImDrawList* list, const Settings& settings) const {
    if (!list || !in_use) return;
    const float a = opacity_of(settings);
    const float r = controls[kTouchStick].radius;
    const int state = !stick.active ? 0 : stick.walk ? 1 : 2;
    draw_stick(list, stick.base_x, stick.base_y, stick.knob_x, stick.knob_y, r, scale, a, stick.floating, state);
    for (int i = 0; i < kTouchButtonCount; ++i) {
        if (!controls[size_t(i)].visible) continue;
        draw_control(list, controls[size_t(i)], i, scale, a, button_down[size_t(i)] || button_toggled[size_t(i)]);
    }
}

// Call it each frame while the editor is open; it returns false on Done or Escape. Changes go
// straight into the given settings, so closing doesn't undo them. The selection is clamped first
// because it indexes the saved places.
bool TouchLayoutEditor::draw(Settings& edited, const TouchView& view, int32_t& selected) {
    selected = std::clamp<int32_t>(selected, 0, kTouchStick);
    const float vx = finite_or(view.x, 0), vy = finite_or(view.y, 0);
    const float w = std::max(finite_or(view.width, 1), 1.0f), h = std::max(finite_or(view.height, 1), 1.0f);
    const float s = touch_scale(h, edited);
    bool open = true;

    // One window over the view takes the pointer from the pages beneath; the controls are drawn
    // under its buttons.
    ImGui::SetNextWindowPos(ImVec2(vx, vy), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Always);
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##touch_layout", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(2);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The buttons must run first, since they can change the layout drawn this frame. Two channels
    // let them come first in the code and still end up on top.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);

    // The row of buttons in the middle of the view, the selected control's size above it.
    const float bw = ui::scaled(96), bh = ui::scaled(34), gap = ui::scaled(8);
    const float row_x = vx + (w - (5 * bw + 4 * gap)) * 0.5f, row_y = vy + (h - bh) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(row_x, row_y));
    // A reference into the settings, so a click changes the layout computed further down in the
    // same frame.
    TouchPlace& chosen = edited.touch_layout[size_t(selected)];
    const float factor = size_factor(chosen.scale);
    // Rounding to tenths keeps repeated steps on round values: 1.0 goes to 0.9, then 0.8, and
    // stops at 0.5.
    if (ui::button("Smaller", 96, 34)) chosen.scale = std::max(std::round((factor - 0.1f) * 10) / 10, 0.5f);
    ImGui::SameLine(0, gap);
    if (ui::button("Bigger", 96, 34)) chosen.scale = std::min(std::round((factor + 0.1f) * 10) / 10, 2.0f);
    ImGui::SameLine(0, gap);
    if (ui::button("Reset", 96, 34)) chosen = TouchPlace{};
    ImGui::SameLine(0, gap);
    if (ui::button("Reset all", 96, 34)) edited.touch_layout.fill(TouchPlace{});
    ImGui::SameLine(0, gap);
    if (ui::button("Done", 96, 34)) open = false;
    if (compat::nav_key_pressed(compat::NavKey::escape, true)) open = false;

    char caption[96];
    std::snprintf(caption, sizeof caption, "%s: %d%%", touch_control_label(uint32_t(selected)),
                  int(std::lround(size_factor(chosen.scale) * 100)));
    ImFont* font = ui::font_semibold();
    const float title_px = ui::scaled(15);
    const ImVec2 title = compat::text_size(font, title_px, caption, caption + std::strlen(caption));
    compat::add_text(list, font, title_px, ImVec2(vx + (w - title.x) * 0.5f, row_y - ui::scaled(8) - title.y),
                     IM_COL32(236, 214, 132, 255), caption, caption + std::strlen(caption));
    static constexpr char kHint[] = "Drag a control to move it. Pick one, then make it smaller or bigger.";
    const float hint_px = ui::scaled(12);
    const ImVec2 hint = compat::text_size(font, hint_px, kHint, kHint + sizeof kHint - 1);
    compat::add_text(list, font, hint_px, ImVec2(vx + (w - hint.x) * 0.5f, row_y + bh + ui::scaled(10)),
                     IM_COL32(221, 219, 207, 220), kHint, kHint + sizeof kHint - 1);

    // Picking and dragging.
    const TouchView area{vx, vy, w, h};
    TouchLayout controls = TouchControls::layout(area, edited, true, true);
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    // The hover test keeps a click on the row of buttons from also picking a control that lies
    // beneath it.
    if (ImGui::IsMouseClicked(0) && !ImGui::IsAnyItemHovered()) {
        // Runs backwards so that, where buttons overlap, the one drawn on top is picked. The stick
        // is tried before them all.
        for (int i = kTouchStick; i >= 0; --i) {
            const TouchControl& c = controls[size_t(i)];
            if (!c.visible || distance(pointer.x, pointer.y, c.x, c.y) > 1.1f * c.radius) continue;
            selected = dragged = i;
            // Remembers where the control was grabbed, so its centre doesn't jump to the pointer
            // when the drag begins.
            offset_x = c.x - pointer.x;
            offset_y = c.y - pointer.y;
            break;
        }
    }
    // Checked before the move, so the frame in which the button is released no longer shifts the
    // control.
    if (dragged >= 0 && !ImGui::IsMouseDown(0)) dragged = -1;
    if (dragged >= 0) {
        TouchControl& c = controls[size_t(dragged)];
        // A control wider than the view leaves no valid range, and is centred instead.
        auto keep = [](float v, float lo, float hi) { return lo > hi ? (lo + hi) * 0.5f : std::clamp(v, lo, hi); };
        const float cx = keep(pointer.x + offset_x, vx + c.radius, vx + w - c.radius);
        const float cy = keep(pointer.y + offset_y, vy + c.radius, vy + h - c.radius);
        if (std::isfinite(cx) && std::isfinite(cy)) {
            TouchPlace& place = edited.touch_layout[size_t(dragged)];
            // Stored as a fraction, the reverse of what layout does, so the place carries over to
            // views of other sizes.
            place.x = std::clamp((cx - vx) / w, 0.0f, 1.0f);
            place.y = std::clamp((cy - vy) / h, 0.0f, 1.0f);
            // The layout was computed before the drag, so the control is moved here too and is
            // drawn at its new place in this frame.
            c.x = cx;
            c.y = cy;
        }
    }

    // The veil, the grid of thirds and the controls, under the buttons.
    list->ChannelsSetCurrent(0);
    list->AddRectFilled(ImVec2(vx, vy), ImVec2(vx + w, vy + h), IM_COL32(0, 0, 0, 110));
    const uint32_t grid = IM_COL32(221, 219, 207, 30);
    for (int k = 1; k <= 2; ++k) {
        const float gx = vx + w * float(k) / 3, gy = vy + h * float(k) / 3;
        list->AddLine(ImVec2(gx, vy), ImVec2(gx, vy + h), grid, 1);
        list->AddLine(ImVec2(vx, gy), ImVec2(vx + w, gy), grid, 1);
    }
    // At least 0.8 here, whatever the setting, so that faint controls can still be seen while they
    // are arranged.
    const float a = std::min(std::max(opacity_of(edited), 0.8f), 1.0f);
    const TouchControl& stick = controls[kTouchStick];
    draw_stick(list, stick.x, stick.y, stick.x, stick.y, stick.radius, s, a, false, 0);
    centred_text(list, 16 * s, stick.x, stick.y + 0.55f * stick.radius, colour(240, 238, 228, 255 * a), "STICK");
    for (int i = 0; i < kTouchButtonCount; ++i) {
        if (controls[size_t(i)].visible) TouchControls::draw_control(list, controls[size_t(i)], i, s, a, i == dragged);
    }
    const TouchControl& mark = controls[size_t(selected)];
    list->AddCircle(ImVec2(mark.x, mark.y), mark.radius + 5 * s, IM_COL32(236, 214, 132, 255), 0, 3 * s);
    // Joins the channels in number order, which puts the veil and controls beneath the buttons and
    // captions drawn earlier.
    list->ChannelsMerge();
    ImGui::End();
    return open;
}

}  // namespace lkv
