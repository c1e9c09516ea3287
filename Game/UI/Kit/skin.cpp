/*
 * Builds the kit's immediate-mode controls: a modal window, buttons, radios, steppers, sliders,
 * scrolling lists, tile and card grids, and a list box laid out by a parsed page. A control takes
 * a rectangle in page units, asks for its hit region first, then paints from the hover and press
 * state it got back, and returns this frame's result for the caller to act on. Selections belong
 * to the caller, while scroll offsets persist between frames in kit() under the control's id.
 * Window contents go between a begin_window that returned true and end_window. Lists clamp their
 * scroll before drawing rows and run their scroll arrows last, so an arrow click shows on the next
 * frame.
 */
#include "Game/UI/Kit/skin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_index.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"

namespace lkv::ui {
namespace {

namespace compat = eng::imgui_compat;

// Colours are in ImGui's default packing, alpha in the top byte, then blue, green and red, so this
// one is red ca, green e4, blue 50.
constexpr uint32_t kAccent = 0xff50e4ca;
// Black at alpha 0x82, about half opaque, laid over a control that has already been drawn to show
// it as disabled.
constexpr uint32_t kVeil = 0x82000000;
// Page units kept free at the right edge of a list. Hit regions and row clips stop short of it, so
// a click on the scroll arrows does not also pick a row.
constexpr float kScrollWidth = 19;

// Returns a reference into the table. A later call may clear the table, so use the reference
// within the current widget call and do not store it.
float& node_scroll(KitState::NodeScrollTable& table, const Page& page, int id) {
    // Pages made and dropped at new addresses must not grow the table without end.
    if (table.size() > 4096) table.clear();
    // The key holds the page's address, which a new page can reuse after an old one is gone; the
    // generation check that follows tells the two apart.
    KitState::NodeScroll& entry = table[{&page, id}];
    // On a generation mismatch the remembered offset belongs to other content, so the list starts
    // again at the top.
    if (entry.generation != page.generation) entry = KitState::NodeScroll{page.generation, 0};
    return entry.scroll;
}

ImDrawList* window_list() { return ImGui::GetWindowDrawList(); }

// Text is measured in screen pixels at the vertical scale, then divided by the horizontal scale to
// give page units, plus 4 of slack. For example, 60 pixels at a horizontal scale of 1.5 give 44.
float caption_width(std::string_view caption) {
    if (caption.empty()) return 0;
    const float w = compat::text_size(font_dazudad_bold(), 12 * page_scale_y(), caption.data(),
                                      caption.data() + caption.size()).x;
    return w / page_scale_x() + 4;
}

void hint_if(bool hovered, const char* hint) {
    if (hovered) set_hint(hint);
}

// The common frame of the three lists: box, hovered hit region, wheel.
struct ListFrame {
    bool hovered = false;
    bool clicked = false;
    bool double_click = false;
};
// The double click comes from ImGui's mouse state plus hover, not from the region's click result,
// so callers still have to check that a row lies under the mouse.
ListFrame list_frame(const char* label, int id, float l, float t, float r, float b) {
    shade(l, t, r, b);
    ListFrame f;
    f.clicked = region_at(label, id, l, t + 1, r - kScrollWidth, b - 1, &f.hovered, nullptr);
    f.double_click = f.hovered && ImGui::IsMouseDoubleClicked(0);
    return f;
}

// The self-comparison is false for NaN, which std::clamp would let through and which must not
// reach the casts to int. The maximum must not be negative; callers take it through std::max with
// 0.
void clamp_scroll(float& scroll, float maximum) { scroll = std::clamp(scroll == scroll ? scroll : 0.0f, 0.0f, maximum); }

// A float holds whole numbers exactly up to 2^24, so row arithmetic on the scroll offset stays
// exact below this cap. Negative counts become 0.
int int_count(int count) { return std::clamp(count, 0, 1 << 24); }

}  // namespace

// ---- Window and buttons ----

int button_frame(int frames, bool enabled, bool hovered, bool active) {
    // Frames run idle, hovered, pressed, and a shorter sprite falls back to its last frame: a
    // press gives 2 with three or four frames, 1 with two, and 0 with one or none. Disabled wins
    // over the mouse state.
    if (!enabled) return 0;
    if (hovered && active) return std::max(std::min(frames, 3) - 1, 0);
    if (hovered) return std::max(std::min(frames, 2) - 1, 0);
    return 0;
}

// Call end_window only after a true result. On false the style variables are already popped and
// ImGui has no popup to end.
bool begin_window(const char* name, float left, float top, float right, float bottom, const char* title, bool* open) {
    // Read and cleared in one step, before the early return, so the request covers just this call
    // even if the window is not shown.
    const bool ignore_escape = std::exchange(kit().ignore_escape, false);
    set_page_space_from_canvas();
    // The popup is opened on demand, so calling this again after a close opens it anew. The caller
    // must stop calling once *open turns false.
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    // The ImGui window covers the whole display without a background; the visible frame is painted
    // by hand inside it at the rectangle passed.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    // These two matter only while the window begins and are popped right after it on both paths.
    // The ItemSpacing pushed later stays until end_window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const int flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
    const bool shown = ImGui::BeginPopupModal(name, nullptr, flags);
    ImGui::PopStyleVar(2);
    if (!shown) return false;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));

    ImDrawList* list = window_list();
    // Painting order matters from here: the shadow, offset by 4 and 5 units, must lie under the
    // body, and the title gradient, borders and caption go over it.
    list->AddRectFilled(page_point(left + 4, top + 5), page_point(right + 4, bottom + 5), 0x78000000);
    list->AddRectFilled(page_point(left, top), page_point(right, bottom), 0xf8191b1b);
    list->AddRectFilledMultiColor(page_point(left, top), page_point(right, top + 24), 0xff3c4242, 0xff3c4242,
                                  0xff232626, 0xff232626);
    // Drawn at alpha 0x5a, about a third, so the gradient underneath still shows through.
    draw_sprite(list, "title_box_1", 0, 1, left, top, right, top + 24, 0x5affffff);
    frame_line(list, left, top, right, bottom, 0xff4e5050);
    frame_line(list, left + 1, top + 1, right - 1, bottom - 1, 0xff000000);
    list->AddLine(page_point(left + 1, top + 24), page_point(right - 1, top + 24), 0xff4e5050, 1);
    list->AddRectFilled(page_point(left + 9, top + 8), page_point(left + 13, top + 16), kAccent);
    if (title) draw_label(list, left + 17, top, right - 30, top + 24, title, 0xffe8ecec, 0, true, 12, true, false);

    // The id is reserved for the close button; a sprite_button in the same window must not use it
    // too, as both would share label and id.
    const bool close_clicked = sprite_button(-7001, "X_1", right - 24, top + 1, right - 3, top + 23, true, "Close", 3);
    // An active item, such as a text field being edited, keeps Escape for itself, so the key does
    // not close the window from under it.
    const bool escape = !ignore_escape && compat::nav_key_pressed(compat::NavKey::escape, true) &&
                        !ImGui::IsAnyItemActive();
    if (close_clicked || escape) {
        // A null pointer is allowed, but then the caller gets no sign here that the window was
        // closed.
        if (open) *open = false;
        ImGui::CloseCurrentPopup();
    }
    // Still true in the frame that closes the window: the popup scope is open, so the contents are
    // drawn once more and end_window must run.
    return true;
}

// Undoes begin_window in reverse. The ItemSpacing was pushed inside the popup, so it has to be
// popped before the popup ends.
void end_window() {
    ImGui::PopStyleVar();
    ImGui::EndPopup();
}

// Acts on the popup being built, so call it between begin_window and end_window.
void close_window() { ImGui::CloseCurrentPopup(); }
// The next begin_window call uses this up, whichever window it is for, so set it right before the
// one meant.
void flag_next_window() { kit().ignore_escape = true; }

// The hit region also runs for a disabled button, so its hint still appears; only the result and
// the click sound are held back. A null sprite name leaves a clickable area without a picture.
bool sprite_button(int id, const char* sprite_name, float left, float top, float right, float bottom, bool enabled,
                   const char* hint, int frames) {
    bool hovered = false, active = false;
    const bool clicked = region_at("##kit", id, left, top, right, bottom, &hovered, &active);
    if (sprite_name) {
        draw_sprite(window_list(), sprite_name, button_frame(frames, enabled, hovered, active), frames, left, top, right,
                    bottom, 0xffffffff);
    }
    if (!enabled) fill(left, top, right, bottom, kVeil);
    hint_if(hovered, hint);
    const bool result = clicked && enabled;
    if (result) play_click();
    return result;
}

bool text_button(int id, float left, float top, float right, float bottom, std::string_view text, bool enabled,
                 const char* hint) {
    bool hovered = false, active = false;
    const bool clicked = region_at("##text", id, left, top, right, bottom, &hovered, &active);
    // While pressed, the top edge moves down one unit as feedback; the hit region stays where it
    // was.
    draw_text_tab(window_list(), left, top + (hovered && active ? 1.0f : 0.0f), right, bottom, text, false,
                  hovered && enabled);
    if (!enabled) fill(left, top, right, bottom, kVeil);
    hint_if(hovered, hint);
    const bool result = clicked && enabled;
    if (result) play_click();
    return result;
}

bool tab_text(int id, float left, float top, float right, float bottom, std::string_view text, bool selected) {
    bool hovered = false;
    const bool clicked = region_at("##tabtext", id, left, top, right, bottom, &hovered, nullptr);
    draw_text_tab(window_list(), left, top, right, bottom, text, selected, hovered);
    // A click on the tab already chosen makes no sound but is still returned as true, so callers
    // must tolerate choosing the same tab again.
    if (clicked && !selected) play_click();
    return clicked;
}

void bullet(float x, float y, float right, std::string_view text) {
    ImDrawList* list = window_list();
    // The dot sits on the middle line of a row 16 units high, the same height the rule is drawn
    // at.
    const ImVec2 c = page_point(x + 5, y + 8);
    list->AddCircleFilled(c, 3.5f * page_scale_y(), kAccent);
    list->AddCircle(c, 4.5f * page_scale_y(), 0xdc000000, 0, 1);
    draw_label(list, x + 11, y, right, y + 16, text, kAccent, 0, true, 12, true, false);
    // The rule starts 4 units after the caption. With x 10 and a caption width of 44 that is 10 +
    // 11 + 44 + 4 = 69; a start at or past the right edge draws no line.
    const float start = text.empty() ? x + 15 : x + 11 + caption_width(text) + 4;
    if (start < right) list->AddLine(page_point(start, y + 8), page_point(right, y + 8), 0xff4e5050, 1);
}

void shade(float left, float top, float right, float bottom) {
    ImDrawList* list = window_list();
    list->AddRectFilled(page_point(left, top), page_point(right, bottom), 0xa5000000);
    frame_line(list, left, top, right, bottom, 0xff4e5050);
}

// ---- Input widgets ----

bool radio(int id, float x, float y, std::string_view caption, bool selected, bool enabled, const char* hint) {
    // The region spans the button and its caption, so a click on the words counts too.
    const float w = caption_width(caption) + 21;
    bool hovered = false;
    const bool clicked = region_at("##radio", id, x, y, x + w, y + 18, &hovered, nullptr);
    ImDrawList* list = window_list();
    draw_sprite(list, "radio_btn_1", selected ? 1 : 0, 2, x, y, x + 18, y + 18, enabled ? 0xffffffff : 0x6effffff);
    const uint32_t colour = !enabled ? 0xff7a8080 : selected ? kAccent : hovered ? 0xffffffff : 0xffc8cece;
    draw_label(list, x + 19, y, x + w + 8, y + 18, caption, colour, 0, true, 12, false, false);
    hint_if(hovered, hint);
    // True also when this radio is already selected. The caller owns the choice and clears the
    // others by passing selected as false.
    const bool result = clicked && enabled;
    if (result) play_click();
    return result;
}

bool checkbox(int id, float x, float y, std::string_view caption, bool* value, bool enabled, const char* hint) {
    const float w = caption_width(caption) + 18;
    bool hovered = false;
    const bool clicked = region_at("##check", id, x, y, x + w, y + 18, &hovered, nullptr);
    ImDrawList* list = window_list();
    // A null value draws as unchecked, and a click on it changes nothing.
    const bool on = value && *value;
    // The 13-unit box is centred in the 18-unit row, with 2.5 units above and below.
    draw_sprite(list, "checkbox", on ? 1 : 0, 2, x, y + 2.5f, x + 13, y + 15.5f, enabled ? 0xffffffff : 0x6effffff);
    if (hovered && enabled) frame_line(list, x - 1, y + 1.5f, x + 14, y + 16.5f, kAccent);
    const uint32_t colour = !enabled ? 0xff7a8080 : hovered ? 0xffffffff : 0xffc8cece;
    draw_label(list, x + 16, y, x + w + 8, y + 18, caption, colour, 0, true, 12, false, false);
    hint_if(hovered, hint);
    // Leaves before the flip and the sound, so true means the value really changed.
    if (!(clicked && enabled && value)) return false;
    *value = !*value;
    play_click();
    return true;
}

// Returns -1, 0 or 1 and keeps no value: the caller applies the step, handles the ends of its
// range and passes the new text.
int stepper(int id, float left, float top, float right, float bottom, std::string_view text, bool enabled) {
    ImDrawList* list = window_list();
    draw_sprite(list, "bg_gray_1", 0, 1, left, top, right, bottom, 0xffffffff);
    const float cy = (top + bottom) / 2;
    int result = 0;
    for (int side = 0; side < 2; ++side) {
        const float x0 = side == 0 ? left + 1 : right - 14, x1 = side == 0 ? left + 14 : right - 1;
        bool hovered = false, active = false;
        const bool clicked = region_at(side == 0 ? "##left" : "##right", id, x0, cy - 8, x1, cy + 8, &hovered, &active);
        const int frame = !enabled ? 0 : hovered && active ? 2 : hovered ? 1 : 0;
        draw_sprite(list, side == 0 ? "m_left_1" : "m_right_1", frame, 3, x0, cy - 8, x1, cy + 8,
                    enabled ? 0xffffffff : 0x46ffffff);
        // The right arrow is handled second, so its result would stand if both reported a click in
        // one frame.
        if (clicked && enabled && (side == 1 || result == 0)) result = side == 0 ? -1 : 1;
    }
    draw_label(list, left + 13, top, right - 13, bottom, text, enabled ? 0xffffffff : 0xff929696, 1, true, 12, true,
               false);
    if (result != 0) play_click();
    return result;
}

bool trackbar(int id, float left, float top, float right, float bottom, float* value, float minimum, float maximum,
              const char* value_format, bool enabled) {
    float dummy = minimum;
    // With a null value the control works on a local starting at the minimum, so it draws normally
    // and nothing is kept.
    float& v = value ? *value : dummy;
    const float before = v;
    // A value format reserves 46 units at the right for the number, and the track ends before
    // them.
    const float tr = value_format ? right - 46 : right;
    // The inset is half the 10-unit knob, which keeps the knob within the control at both ends.
    // From 0 to 156 with a format, the track runs from 5 to 105.
    const float x0 = left + 5, x1 = tr - 5, cy = (top + bottom) / 2;

    ImGui::SetCursorScreenPos(page_point(left, top));
    ImGui::PushID(id);
    // Disabling goes around the button so that it reports neither hover nor press; the later
    // EndDisabled tests the same flag to keep the pair balanced.
    if (!enabled) ImGui::BeginDisabled();
    // ImGui does not accept an invisible button of zero size, so a collapsed rectangle still gets
    // one pixel each way.
    ImGui::InvisibleButton("##track", ImVec2(std::max(page_dx(tr - left), 1.0f), std::max(page_dy(bottom - top), 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) play_click();
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();

    // std::clamp needs its bounds in order, so they are sorted in case the range is passed
    // reversed.
    const float lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
    if (active && x1 > x0) {
        // The position is absolute, so a press jumps the value to the mouse, and dragging past an
        // end holds that end. On a track from 5 to 105, mouse 30 gives 0.25, or 50 in a range of 0
        // to 200.
        const float t = std::clamp((mouse_in_page().x - x0) / (x1 - x0), 0.0f, 1.0f);
        v = minimum + (maximum - minimum) * t;
    } else if (hovered && enabled && mouse_wheel() != 0) {
        // One wheel notch moves a twentieth of the range, such as 10 in 0 to 200.
        v = std::clamp(v + (maximum - minimum) * mouse_wheel() / 20, lo, hi);
    }
    // An empty range would divide by zero, so the knob then rests at the left; the next line does
    // the same for a NaN value.
    const float f = maximum > minimum ? std::clamp((v - minimum) / (maximum - minimum), 0.0f, 1.0f) : 0.0f;
    const float k = x0 + (x1 - x0) * (f == f ? f : 0.0f);

    ImDrawList* list = window_list();
    list->AddRectFilled(page_point(x0, cy - 2), page_point(x1, cy + 2), 0xff050606);
    list->AddRectFilled(page_point(x0, cy - 2), page_point(k, cy + 2), enabled ? 0xff3aac96 : 0xff565a5a);
    frame_line(list, x0 - 1, cy - 3, x1 + 1, cy + 3, 0xff4e5050);
    const uint32_t tint = !enabled ? 0x6effffff : hovered || active ? 0xffffffff : 0xffdce1e1;
    draw_sprite(list, "trackbar", 0, 1, k - 5, cy - 8.5f, k + 5, cy + 8.5f, tint);
    if (value_format) {
        char text[32];
        // The format must take exactly one double. Longer text is cut at 31 characters.
        std::snprintf(text, sizeof text, value_format, double(v));
        draw_label(list, right - 46, top, right, bottom, text, enabled ? 0xffc8cece : 0xff7a8080, 2, true, 12, true,
                   false);
    }
    return v != before;
}

// The last argument intersects with the clip already in force, so a nested clip can only shrink
// the area. Pair it with pop_clip in the same window.
void push_clip(float left, float top, float right, float bottom) {
    window_list()->PushClipRect(page_point(left, top), page_point(right, bottom), true);
}

void pop_clip() { window_list()->PopClipRect(); }

// With the origin at (100, 50) and both scales 2, a mouse at (140, 90) gives (20, 20).
ImVec2 mouse_in_page() {
    const ImVec2 m = ImGui::GetIO().MousePos;
    const ImVec2 o = page_origin();
    return ImVec2((m.x - o.x) / page_scale_x(), (m.y - o.y) / page_scale_y());
}

float mouse_wheel() { return ImGui::GetIO().MouseWheel; }

// ---- Lists and grids ----

int pick_list(int id, float left, float top, float right, float bottom, std::span<const std::string> items,
              int current, bool* double_clicked) {
    const int count = int(std::min<size_t>(items.size(), 1 << 24));
    // The state hangs on the id alone, so two lists with the same id share their scrolling.
    KitState::PickState& st = kit().pick[id];
    // Whole rows that fit: a height of 110 gives 108 / 18 = 6. At least 1 keeps the later
    // arithmetic usable in a tiny box.
    const int v = std::max(int((bottom - top - 2) / 18), 1);
    const float maximum = float(std::max(count - v, 0));
    // The list scrolls to the current item only when that item changes; doing so every frame would
    // stop the user from scrolling away from it.
    if (current != st.last_current) {
        if (current >= 0) {
            if (st.scroll > float(current)) st.scroll = float(current);
            // Puts the item on the last whole row: with 6 rows visible and item 10 chosen, the
            // scroll becomes 5 and rows 5 to 10 show.
            if (float(current) >= st.scroll + float(v)) st.scroll = float(current - v + 1);
        }
        st.last_current = current;
    }
    const ListFrame f = list_frame("##pick", id, left, top, right, bottom);
    // Applied before the row lookup, so the hovered row matches what is drawn in this frame.
    if (f.hovered) st.scroll -= 3 * mouse_wheel();
    clamp_scroll(st.scroll, maximum);
    const int first = int(st.scroll);
    int hovered = -1;
    if (f.hovered) {
        // Rows are drawn from the whole part of the scroll, so the lookup adds the same number.
        // With top 0, mouse 40 and first row 3, floor(39 / 18) + 3 gives row 5.
        const int row = int(std::floor((mouse_in_page().y - (top + 1)) / 18)) + first;
        if (row >= 0 && row < count) hovered = row;
    }
    int result = -1;
    if (f.clicked && hovered >= 0) {
        play_click();
        result = hovered;
        // Noting the click here keeps the list from jumping when the caller passes this row back
        // as current, for instance after a click on the half-visible bottom row.
        st.last_current = hovered;
    }
    // Set to true but not reset here, so the caller must start with false.
    if (f.double_click && hovered >= 0 && double_clicked) *double_clicked = true;

    push_clip(left + 1, top + 1, right - kScrollWidth, bottom - 1);
    ImDrawList* list = window_list();
    // One row beyond the whole ones is drawn to fill a partial row at the bottom; the clip cuts
    // off the rest.
    for (int i = first; i < count && i <= first + v; ++i) {
        const float y0 = top + 1 + 18.0f * float(i - first);
        uint32_t colour = 0xffc8cece;
        if (i == current) {
            draw_sprite(list, "list_selected_1", 0, 1, left + 1, y0, right - kScrollWidth, y0 + 18);
            colour = 0xffffffff;
        } else if (i == hovered) {
            list->AddRectFilled(page_point(left + 1, y0), page_point(right - kScrollWidth, y0 + 18), 0x10ffffff);
        }
        draw_label(list, left + 4, y0, right - 21, y0 + 18, items[size_t(i)], colour, 0, true, 12, true, false);
    }
    pop_clip();
    scroll_buttons(id, right - kScrollWidth, top, right, bottom, &st.scroll, maximum, v, count);
    return result;
}

int row_list(int id, float left, float top, float right, float bottom, int count, float row_height, int selected,
             const RowFn& row) {
    count = int_count(count);
    // A NaN height or one below 1 becomes 1, since the height is divided by below.
    const float h = std::max(row_height == row_height ? row_height : 1.0f, 1.0f);
    // This reference is used again after the row callbacks, so a callback must not remove the
    // entry.
    float& scroll = kit().rows[id];
    const int v = std::max(int((bottom - top - 2) / h), 1);
    const float maximum = float(std::max(count - v, 0));
    const ListFrame f = list_frame("##rows", id, left, top, right, bottom);
    if (f.hovered) scroll -= 3 * mouse_wheel();
    clamp_scroll(scroll, maximum);
    const int first = int(scroll);
    int hovered = -1;
    if (f.hovered) {
        const int r = int(std::floor((mouse_in_page().y - (top + 1)) / h)) + first;
        if (r >= 0 && r < count) hovered = r;
    }
    int result = -1;
    if (f.clicked && hovered >= 0) {
        play_click();
        result = hovered;
    }
    push_clip(left + 1, top + 1, right - kScrollWidth, bottom - 1);
    ImDrawList* list = window_list();
    for (int i = first; i < count && i <= first + v; ++i) {
        const float y0 = top + 1 + h * float(i - first);
        if (i == selected) {
            draw_sprite(list, "list_selected_1", 0, 1, left + 1, y0, right - kScrollWidth, y0 + h);
        } else if (i == hovered) {
            list->AddRectFilled(page_point(left + 1, y0), page_point(right - kScrollWidth, y0 + h), 0x10ffffff);
        }
        // The callback may be empty. It paints over the row's background, inside the clip, and
        // gets the full rectangle even for a row that is partly cut off.
        if (row) row(i, left + 1, y0, right - kScrollWidth, y0 + h, i == hovered, i == selected);
    }
    pop_clip();
    scroll_buttons(id, right - kScrollWidth, top, right, bottom, &scroll, maximum, v, count);
    return result;
}

int tiles(int id, float left, float top, float right, float bottom, int count, float tile_size, int selected,
          const TileFn& tile) {
    count = int_count(count);
    const float s = std::max(tile_size == tile_size ? tile_size : 1.0f, 1.0f);
    // The pitch is the tile plus a gap of 4.
    const float cell = s + 4;
    float& scroll = kit().tiles[id];
    // A width of 300 with tiles of 46 gives (300 - 19 - 4) / 50 = 5 columns.
    const int c = std::max(int((right - kScrollWidth - left - 4) / cell), 1);
    // Rounded up, so 11 tiles in 5 columns take 3 rows.
    const int rows = (count + c - 1) / c;
    const int v = std::max(int((bottom - top - 4) / cell), 1);
    const float maximum = float(std::max(rows - v, 0));
    const ListFrame f = list_frame("##tiles", id, left, top, right, bottom);
    // The scroll counts rows of tiles here, one per notch.
    if (f.hovered) scroll -= mouse_wheel();
    clamp_scroll(scroll, maximum);
    const int first_row = int(scroll);
    int hovered = -1;
    if (f.hovered) {
        const ImVec2 m = mouse_in_page();
        const float x = m.x - (left + 4), y = m.y - (top + 4);
        // Casting to int truncates toward zero, so without this test a mouse in the left or top
        // margin would land on the first column or row.
        if (x >= 0 && y >= 0) {
            const int col = int(x / cell), r = int(y / cell) + first_row;
            const int index = col + r * c;
            // The column test rejects the spare strip at the right, which would otherwise count as
            // the next row's first tile. The remainders reject the gaps: with tile 46 and pitch
            // 50, x = 97 leaves 47 and hits nothing.
            if (col < c && index < count && std::fmod(x, cell) < s && std::fmod(y, cell) < s) hovered = index;
        }
    }
    int result = -1;
    if (f.clicked && hovered >= 0) {
        play_click();
        result = hovered;
    }
    push_clip(left + 1, top + 1, right - kScrollWidth, bottom - 1);
    ImDrawList* list = window_list();
    const int64_t end = std::min<int64_t>(int64_t(first_row + v + 1) * c, count);
    for (int64_t i = int64_t(first_row) * c; i < end; ++i) {
        const float x0 = left + 4 + float(i % c) * cell;
        const float y0 = top + 4 + float(i / c - first_row) * cell;
        list->AddRectFilled(page_point(x0, y0), page_point(x0 + s, y0 + s), 0xff252828);
        // Runs after the tile's backdrop and before the frames, so the selection border stays on
        // top of what the callback paints.
        if (tile) tile(int(i), x0, y0, x0 + s, y0 + s);
        if (i == selected) {
            frame_line(list, x0, y0, x0 + s, y0 + s, kAccent);
            frame_line(list, x0 - 1, y0 - 1, x0 + s + 1, y0 + s + 1, kAccent);
        } else if (i == hovered) {
            frame_line(list, x0 - 1, y0 - 1, x0 + s + 1, y0 + s + 1, 0xc8e8ecec);
        }
    }
    pop_clip();
    // The total is in rows, not tiles, to match the unit of the scroll and its maximum.
    scroll_buttons(id, right - kScrollWidth, top, right, bottom, &scroll, maximum, v, rows);
    return result;
}

// Scroll, maximum, visible and total must share one unit, and an arrow click moves by 1 of it. The
// thumb only shows the position; it has no hit region of its own.
void scroll_buttons(int id, float left, float top, float right, float bottom, float* scroll, float maximum, int visible,
                    int total) {
    float dummy = 0;
    float& s = scroll ? *scroll : dummy;
    ImDrawList* list = window_list();
    list->AddRectFilled(page_point(left, top), page_point(right, bottom), 0xc80c0e0e);
    bool up_hovered = false, down_hovered = false;
    if (region_at("##up", id, left, top, right, top + 20, &up_hovered)) s = std::max(s - 1, 0.0f);
    if (region_at("##down", id, left, bottom - 20, right, bottom, &down_hovered)) s = std::min(s + 1, maximum);
    draw_sprite(list, "scroll_up_button_1", up_hovered ? 1 : 0, 2, left, top, right, top + 20);
    draw_sprite(list, "scroll_down_button_1", down_hovered ? 1 : 0, 2, left, bottom - 20, right, bottom);
    // When everything fits there is no thumb, which also keeps the divisions below away from zero.
    if (maximum > 0 && total > 0) {
        const float t = (bottom - 22) - (top + 22);
        // For a column from 0 to 144 the travel is 100; 5 of 20 rows visible gives a thumb of 25,
        // and scroll 6 of 15 puts it at 22 + 0.4 * 75 = 52.
        const float m = std::max(float(visible) * t / float(total), 12.0f);
        const float y = top + 22 + s / maximum * (t - m);
        list->AddRectFilled(page_point(left + 5, y), page_point(right - 5, y + m), 0xff565c5c);
    }
}

// ---- Card grid ----

int node_cards(const Page& page, int id, int count, int selected, const std::function<void(const Card&)>& card) {
    float l, t, r, b;
    // An unusable node gives the same -1 as a frame without a click.
    if (!page.find_usable(id, "BTNON3BTNCTRL", l, t, r, b)) return -1;
    count = std::min(int_count(count), 1 << 20);
    ImDrawList* list = window_list();
    list->AddRectFilled(page_point(l, t), page_point(r, b), 0xa5000000);
    const float v = b - t - 2;
    // Three cards to a row with a pitch of 152, so 7 cards take 3 rows, or 456. Scrolling in this
    // grid is in page units, not rows.
    const float content = float((count + 2) / 3) * 152;
    const float o = content - v;
    const float maximum = std::max(o, 0.0f);
    float& scroll = node_scroll(kit().cards, page, id);
    const ImVec2 m = mouse_in_page();
    // Tested against the rectangle rather than a hit region, because the cards have regions of
    // their own and the wheel must work over them too. A notch moves half a row.
    if (ImGui::IsWindowHovered() && m.x >= l && m.x < r && m.y >= t && m.y < b) scroll -= 76 * mouse_wheel();
    clamp_scroll(scroll, maximum);

    int result = -1;
    push_clip(l, t, r, b);
    for (int i = 0; i < count; ++i) {
        const float y0 = float(i / 3) * 152 + t + 2 - scroll, y1 = y0 + 144;
        // Cards wholly outside the view get no hit region and no callback.
        if (y1 < t || y0 > b) continue;
        const float x0 = float(i % 3) * 213 + l + 2, x1 = x0 + 203;
        bool hovered = false;
        // The region is cut to the visible grid, so the hidden part of a card takes no clicks. The
        // id is formed in unsigned arithmetic, which wraps instead of overflowing: node 5, card 7
        // gives 5007.
        const bool clicked = region_at("##card", int(unsigned(id) * 1000u + unsigned(i)), x0, std::max(t, y0), x1, std::min(b, y1), &hovered);
        // Lets items placed later on top of the card, such as a card_button from the callback,
        // receive the mouse.
        compat::allow_overlap_last_item();
        if (clicked) {
            play_click();
            result = i;
        }
        draw_sprite(list, "item_bottom_1", i == selected ? 2 : hovered ? 1 : 0, 3, x0, y0, x1, y1);
        if (card) card(Card{x0, y0, x1, y1, i, hovered, i == selected});
    }
    pop_clip();

    // The scroll column lies outside the node's rectangle, from 3 to 22 units past its right edge,
    // so the page needs room there.
    list->AddRectFilled(page_point(r + 3, t), page_point(r + 22, b), 0xc80c0e0e);
    bool up_hovered = false, down_hovered = false;
    // The arrows move a full row of cards.
    if (region_at("##gridup", id, r + 3, t, r + 22, t + 20, &up_hovered)) scroll = std::max(scroll - 152, 0.0f);
    if (region_at("##griddown", id, r + 3, b - 20, r + 22, b, &down_hovered)) scroll = std::min(scroll + 152, maximum);
    draw_sprite(list, "scroll_up_button_1", up_hovered ? 1 : 0, 2, r + 3, t, r + 22, t + 20);
    draw_sprite(list, "scroll_down_button_1", down_hovered ? 1 : 0, 2, r + 3, b - 20, r + 22, b);
    if (o > 0) {
        const float travel = (b - 22) - (t + 22);
        // v + o is the content height, so the thumb shows the visible share. For a node 306 high
        // with 12 cards, v and o are both 304, the travel is 262 and the thumb 131.
        const float len = std::max(v * travel / (v + o), 14.0f);
        const float y = t + 22 + scroll / o * (travel - len);
        list->AddRectFilled(page_point(r + 8, y), page_point(r + 17, y + len), 0xff565c5c);
    }
    return result;
}

bool card_button(int id, const char* sprite_name, float x, float y, bool enabled, const char* hint) {
    bool hovered = false, active = false;
    const bool clicked = region_at("##cardbtn", id, x, y, x + 43, y + 23, &hovered, &active);
    if (sprite_name) {
        draw_sprite(window_list(), sprite_name, button_frame(3, enabled, hovered, active), 3, x, y, x + 43, y + 23);
    }
    if (!enabled) fill(x, y, x + 43, y + 23, kVeil);
    hint_if(hovered, hint);
    const bool result = clicked && enabled;
    if (result) play_click();
    return result;
}

// ---- List box ----

ListPick node_listbox(const Page& page, int id, std::span<const ListRow> rows, int selected_key,
                      std::span<const std::string> titles) {
    ListPick pick;
    float l, t, r, b;
    const PageNode* node = page.find_usable(id, "LISTBOX", l, t, r, b);
    if (!node) return pick;
    // The parsed page's layout; read here only for a tree without an index.
    const PageIndex::ListLayout* layout = nullptr;
    // Declared out here because the layout pointer may refer to it until the function ends.
    PageIndex::ListLayout unindexed;
    if (page.index) {
        const PageIndex::Found* found = page.index->entry(id, "LISTBOX");
        // A negative list number means the index stores no layout for this entry, and it is then
        // worked out from the node.
        if (found && found->list >= 0) layout = &page.index->lists[size_t(found->list)];
    }
    if (!layout) {
        unindexed = list_layout(*node);
        layout = &unindexed;
    }
    const auto& columns = layout->columns;
    const float lr = layout->scroll_column ? r - kScrollWidth : r;
    // The last column takes what the others leave.
    float last_width = 0;
    if (!columns.empty()) {
        float others = 0;
        for (size_t i = 0; i + 1 < columns.size(); ++i) others += columns[i].width;
        // Never narrower than its own width: with 300 units and columns of 80, 120 and 60, the
        // last one grows to 100.
        last_width = std::max(columns.back().width, lr - l - others);
    }
    // Titles and cells both take their widths from here, which keeps them aligned.
    const auto width_of = [&](size_t i) { return i + 1 == columns.size() ? last_width : columns[i].width; };
    const int count = int(std::min<size_t>(rows.size(), 1 << 24));
    ImDrawList* list = window_list();
    list->AddRectFilled(page_point(l, t), page_point(r, b), 0xa5000000);
    const float tb = layout->title_bar ? 23.0f : 0.0f;
    if (tb > 0) {
        list->AddRectFilled(page_point(l, t), page_point(r, t + 23), 0xeb202222);
        float x = l;
        for (size_t i = 0; i < columns.size(); ++i) {
            const float w = width_of(i);
            // Titles passed in replace the page's by position; columns beyond them keep their own.
            const std::string& title = i < titles.size() ? titles[i] : columns[i].title;
            draw_label(list, x, t, std::min(lr, x + w), t + 23, title, 0xffffffff, 1, true, 12, true, false);
            if (i + 1 < columns.size()) list->AddLine(page_point(x + w, t + 18), page_point(x + w, t + 5), 0xff5c6060, 1);
            x += w;
        }
    }
    const int v = std::max(int((b - t - tb) / 21), 1);
    const float maximum = float(std::max(count - v, 0));
    float& scroll = node_scroll(kit().listboxes, page, id);
    bool hovered = false;
    const bool clicked = region_at("##rows", id, l, t + tb, lr, b, &hovered);
    int under = -1;
    if (hovered) {
        // The row is looked up with the offset from before this frame's wheel step, so this has to
        // stay ahead of the scroll change.
        const int row = int(std::floor((mouse_in_page().y - (t + tb)) / 21)) + int(std::max(scroll, 0.0f));
        if (row >= 0 && row < count) under = row;
        scroll -= 3 * mouse_wheel();
        clamp_scroll(scroll, maximum);
    }
    // Needed without hover as well, since the row count may have shrunk since the last frame.
    clamp_scroll(scroll, maximum);
    if (under >= 0) {
        // The key is filled in on mere hover, so callers must test the click flags before acting
        // on it.
        pick.key = rows[size_t(under)].key;
        pick.clicked = clicked;
        pick.double_clicked = ImGui::IsMouseDoubleClicked(0);
    }
    // Also true over the empty space below the rows, where the key keeps its default.
    pick.right_clicked = hovered && ImGui::IsMouseClicked(1);

    push_clip(l, t + tb, lr, b);
    const int first = int(scroll);
    for (int i = first; i < count && i <= first + v; ++i) {
        const ListRow& row = rows[size_t(i)];
        const float y0 = t + tb + 21.0f * float(i - first);
        // Selection goes by key, not position, so it follows a row when the rows are reordered;
        // rows with equal keys light up together.
        if (row.key == selected_key) {
            draw_sprite(list, "list_selected_1", 0, 1, l, y0, lr, y0 + 21);
        } else if (i == under) {
            list->AddRectFilled(page_point(l, y0), page_point(lr, y0 + 21), 0x10ffffff);
        }
        float x = l;
        // Stops at the shorter of the two, so a row may have fewer or more cells than there are
        // columns.
        for (size_t c = 0; c < columns.size() && c < row.cells.size(); ++c) {
            const ListCell& cell = row.cells[c];
            const float wd = width_of(c);
            // An icon without text is centred: in a 60-unit column it starts at x + 22. With text
            // it sits at the left and the text begins at x + 20.
            const float icon = cell.text.empty() ? x + (wd - 16) / 2 : x + 3;
            bool drew_icon = false;
            // A cell's image wins over its sprite and is drawn whole, while the sprite uses the
            // cell's texture coordinates.
            if (cell.image) {
                list->AddImage(cell.image, page_point(icon, y0 + 2.5f), page_point(icon + 16, y0 + 18.5f));
                drew_icon = true;
            } else if (cell.sprite) {
                list->AddImage(cell.sprite, page_point(icon, y0 + 2.5f), page_point(icon + 16, y0 + 18.5f), cell.uv_min,
                               cell.uv_max);
                drew_icon = true;
            }
            draw_label(list, drew_icon ? x + 20 : x + 2, y0, x + wd - 2, y0 + 21, cell.text, cell.color, cell.align,
                       cell.bold, 12, true, false);
            x += wd;
        }
    }
    pop_clip();

    // The same column as the lists': over the full height, the title bar included.
    if (layout->scroll_column) scroll_buttons(id, r - kScrollWidth, t, r, b, &scroll, maximum, v, count);
    return pick;
}

}  // namespace lkv::ui
