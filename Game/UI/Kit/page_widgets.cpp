/*
 * Draws the live parts of a page screen in immediate mode: one call per control per frame places
 * the hit area, reads the mouse, paints over the page's picture and returns the result. The node
 * functions look a control up in the page tree and give up early when it is not usable; pointer
 * hits in the buttons, tabs, bars and combo go through region_at. The caller owns the values
 * (text, choice, current tab), while the kit state carries the hint target and the keyboard's edit
 * box from frame to frame. Edit boxes take a cheap idle path first and fall back to the library's
 * field when it declines.
 */
#include "Game/UI/Kit/page_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/UI/Widgets/utf8_cut.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/sharp.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkv::ui {
namespace {

namespace compat = eng::imgui_compat;

// Black at alpha 0x78, about 47 percent, laid over a disabled button or tab so its picture still
// shows through.
constexpr uint32_t kVeil = 0x78000000;

ImDrawList* window_list() { return ImGui::GetWindowDrawList(); }

// What an edit box's callback is told (called each frame the box has the keyboard).
struct EditCall {
    // Compared with the refocused box's ID, so that the callback moves the cursor only for the box
    // that asked for it.
    ImGuiID id = 0;
    // The text set from outside since the last frame (the library, while the box has the
    // keyboard, shows its own copy): it takes the place of what the box holds.
    bool replace = false;
    std::string replacement;
};

// Runs inside the InputTextWithHint call of edit_box, so the EditCall on that function's stack is
// still alive. Edits go through DeleteChars and InsertChars because the library must learn that
// its own copy changed.
int edit_callback(ImGuiInputTextCallbackData* data) {
    const EditCall& call = *static_cast<const EditCall*>(data->UserData);
    KitState& state = kit();
    if (call.replace) {
        data->DeleteChars(0, data->BufTextLen);
        // The replacement was already cut to the box's limit, and the old text is gone by now, so
        // it fits the library's buffer.
        data->InsertChars(0, call.replacement.data(), call.replacement.data() + call.replacement.size());
    }
    // A box given the keyboard back after Enter: the library selects all it holds when it takes
    // the keyboard by request; the cursor goes to the end instead, after what was kept (a
    // whisper's name).
    if (call.replace || state.refocused_edit == call.id) {
        // Cleared so that this happens once; otherwise the cursor would be forced to the end in
        // each later frame and could not be moved.
        state.refocused_edit = 0;
        data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
    }
    return 0;
}

// As PageNode::str_prop, without copying: a view into the node, which outlives the frame.
std::string_view prop_text(const PageNode& node, std::string_view key) {
    // Only the first value of a property is used; a missing key or an empty list gives an empty
    // view.
    const auto it = node.props.find(key);
    if (it == node.props.end() || it->second.empty()) return {};
    const std::string_view v = it->second.front();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// Callers test the returned node before they read the rectangle, which they leave uninitialised
// until this call.
const PageNode* usable(const PageNode& root, int id, const char* type, float& l, float& t, float& r, float& b) {
    return root.find_usable(id, type, l, t, r, b);
}

// A sprite frame cut to the first fraction of its width.
void part_sprite(const SpriteRef& ref, float l, float t, float r, float b, float fraction, uint32_t tint) {
    // Picture and rectangle are cut by the same fraction, so the sprite is cropped, not squeezed.
    // With u from 0.5 to 0.9 and fraction 0.25, u ends at 0.6 and a 200 wide rectangle is drawn 50
    // wide.
    const ImVec2 uv1(ref.uv0.x + (ref.uv1.x - ref.uv0.x) * fraction, ref.uv1.y);
    window_list()->AddImage(texture_id(ref.texture), page_point(l, t), page_point(l + (r - l) * fraction, b), ref.uv0,
                            uv1, tint);
}

// Not-a-number fails the comparison with itself and becomes 0; std::clamp alone would let it
// through into the vertices.
float clamp01(float f) { return f == f ? std::clamp(f, 0.0f, 1.0f) : 0.0f; }

}  // namespace

// Page units are turned into pixels here, so callers work in page coordinates. The integer scope
// lets many controls share one text ID, and a click is reported on release over the same
// rectangle.
bool region_at(const char* text_id, int id, float left, float top, float right, float bottom, bool* hovered,
               bool* held) {
    ImGui::SetCursorScreenPos(page_point(left, top));
    ImGui::PushID(id);
    const bool clicked = ImGui::InvisibleButton(
        text_id, ImVec2(std::max(page_dx(right - left), 1.0f), std::max(page_dy(bottom - top), 1.0f)));
    // These queries speak of the last item submitted, so they must directly follow the button.
    if (hovered) *hovered = ImGui::IsItemHovered();
    if (held) *held = ImGui::IsItemActive();
    note_widget(text_id, id);
    ImGui::PopID();
    return clicked;
}

bool region(int id, float left, float top, float right, float bottom, bool* hovered) {
    return region_at("##region", id, left, top, right, bottom, hovered, nullptr);
}

void set_hint(const char* text) {
    if (!text || !*text) return;
    if (std::string* target = kit().hint_target) {
        target->assign(text);
    } else {
        // The text goes in as an argument, not as the format, so a percent sign in a hint is shown
        // as it is.
        ImGui::SetTooltip("%s", text);
    }
}

// Only the pointer is kept: the string must outlive its use as target, and passing null brings
// tooltips back.
void set_hint_target(std::string* target) { kit().hint_target = target; }

// The hit area is laid even when the button is disabled, so its hint still appears; only the hover
// frames, the sound and the returned click depend on enabled.
bool node_button(const PageNode& root, int id, bool enabled, const char* sprite_name, const char* hint, bool chosen) {
    float l, t, r, b;
    const PageNode* node = usable(root, id, "BUTTON", l, t, r, b);
    if (!node) return false;
    bool hovered = false, held = false;
    const bool clicked = region_at("##button", id, l, t, r, b, &hovered, &held);
    // At rest the page's picture shows frame 0: the sprite is looked up only to draw another.
    if (sprite_name || (hovered && enabled) || chosen) {
        const std::string_view name = sprite_name ? std::string_view(sprite_name) : prop_text(*node, "UNITTEX");
        const int n = sprite_frames(name, b - t);
        int frame = 0;
        if (hovered && held && enabled) {
            // The pressed frame is the third, or the last when there are fewer: 4 frames give 2, 2
            // frames give 1 and a single frame gives 0.
            frame = std::min(n - 1, 2);
        } else if (hovered && enabled) {
            frame = n != 1 ? 1 : 0;
        }
        // Comes after the hover choice and replaces it, so a chosen button looks pressed wherever
        // the pointer is, even when disabled.
        if (chosen) frame = std::min(n - 1, 2);
        // Frame 0 is skipped only for the page's own sprite, which the resting picture already
        // shows; a sprite named by the caller has to be drawn at rest too.
        if (sprite_name || frame != 0) draw_sprite(window_list(), name, frame, n, l, t, r, b);
    }
    if (!enabled) fill(l, t, r, b, kVeil);
    if (hovered) set_hint(hint);
    const bool result = clicked && enabled;
    if (result) play_click();
    return result;
}

void draw_text_tab(ImDrawList* list, float left, float top, float right, float bottom, std::string_view caption,
                   bool chosen, bool hovered) {
    if (!list) return;
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    // The sharp style paints the whole tab itself, from pixel corners; the rest of this function
    // is the classic look.
    if (sharp_ui()) {
        sharp_text_tab(list, p0, p1, page_scale_y(), caption, chosen, hovered);
        return;
    }
    list->AddRectFilledMultiColor(p0, p1, 0xff26363a, 0xff26363a, 0xff2f4446, 0xff2f4446);
    // Chosen wins over hovered. The hover outline is the chosen colour at about half alpha, and
    // one pixel-step thinner.
    const uint32_t outline = chosen ? 0xff50e4ca : hovered ? 0x8250e4ca : 0xff3e4543;
    frame_line(list, left, top, right, bottom, outline, chosen ? 2.0f : 1.0f);
    draw_label(list, left, top, right, bottom, caption, chosen ? 0xff5ef6d9 : hovered ? 0xffe2e8e8 : 0xffc6caca, 1,
               true, 13, true, false);
}

// Returns the clicked tab even when it is already the current one; the caller stores the choice
// and passes it back as current_tab.
int node_tabs(const PageNode& root, int id, int current_tab, const std::function<bool(int)>& enabled,
              std::span<const std::string> captions) {
    const PageNode* control = root.find(id, "TABCTRL");
    if (!control) control = root.find(id, "BTNTABCTRL");
    if (!control) return -1;
    ImDrawList* list = window_list();
    ImGui::PushID(id);
    int result = -1;
    // Counts usable tabs only, since the skip below comes before the increment: a tab without a
    // usable rectangle takes no caption.
    size_t k = 0;
    for (const PageNode& child : control->children) {
        float l, t, r, b;
        if ((child.type != "BUTTONTAB" && child.type != "TAB") || !usable_rect(child, l, t, r, b)) continue;
        const int tab = child.id();
        const bool on = !enabled || enabled(tab);
        bool hovered = false, held = false;
        // The region call stands first in the condition so that a disabled tab still gets its hit
        // area and hover state.
        if (region_at("##tab", tab, l, t, r, b, &hovered, &held) && on) result = tab;
        const bool chosen = tab == current_tab;
        if (k < captions.size() && !captions[k].empty()) {
            draw_text_tab(list, l, t, r, b, captions[k], chosen, hovered && on);
        } else if (chosen || (hovered && on)) {  // else the page's picture shows it
            const std::string_view name = prop_text(child, "UNITTEX");
            const int n = sprite_frames(name, b - t);
            int frame = -1;
            if (chosen) {
                // A chosen tab shows the last frame of its sprite; with a single frame there is
                // nothing different to draw, so -1 leaves the page's picture.
                frame = n > 1 ? n - 1 : -1;
            } else if (hovered && held && on) {
                frame = std::min(n - 1, 2);
            } else if (hovered && on && n != 1) {
                frame = 1;
            }
            // With two frames, frame 1 serves both hovered and chosen, so the hovered one is drawn
            // at alpha 0x96 (150 of 255) to tell them apart.
            const uint32_t tint = n == 2 && !chosen ? 0x96ffffff : 0xffffffff;
            if (frame > 0) draw_sprite(list, name, frame, n, l, t, r, b, tint);
        }
        if (!on) fill(l, t, r, b, kVeil);
        ++k;
    }
    ImGui::PopID();
    // Clicking the current tab is silent, though its ID is still returned.
    if (result >= 0 && result != current_tab) play_click();
    return result;
}

// Keeps no state: the return value says only that it was clicked, and the caller flips the flag it
// passes as on.
bool node_toggle(const PageNode& root, int id, bool on) {
    float l, t, r, b;
    const PageNode* node = usable(root, id, "TAB", l, t, r, b);
    if (!node) return false;
    bool hovered = false;
    const bool clicked = region_at("##toggle", id, l, t, r, b, &hovered, nullptr);
    if (on) {
        const std::string_view name = prop_text(*node, "UNITTEX");
        const int n = sprite_frames(name, b - t);
        // The "on" picture is frame 1, or frame 0 when the sprite has just one.
        draw_sprite(window_list(), name, n == 1 ? 0 : 1, n, l, t, r, b);
    }
    if (hovered) fill(l, t, r, b, 0x12ffffff);
    if (clicked) play_click();
    return clicked;
}

// Two buttons at the ends of the bar, centred on its height, with the caption between them. It
// reports a step of -1 or 1 and leaves the value, its range and any wrapping to the caller.
int node_horizbar(const PageNode& root, int id, std::string_view caption, bool enabled) {
    float l, t, r, b;
    const PageNode* node = usable(root, id, "HORIZBAR", l, t, r, b);
    if (!node) return 0;
    const float w = float(node->int_prop("BTN_WIDTH", 14)), h = float(node->int_prop("BTN_HEIGHT", 16));
    const float m = (t + b) / 2;
    int result = 0;
    for (int side = 0; side < 2; ++side) {
        // For a bar from 100 to 300 with buttons 14 wide, the left one covers 100 to 114 and the
        // right one 286 to 300.
        const float x0 = side == 0 ? l : r - w, x1 = side == 0 ? l + w : r;
        bool hovered = false, held = false;
        // Both buttons use the same integer ID, so the differing text IDs are what keeps them
        // separate items.
        const bool clicked = region_at(side == 0 ? "##left" : "##right", id, x0, m - h / 2, x1, m + h / 2, &hovered, &held);
        if (enabled && hovered) {  // else the page's picture shows it
            const std::string_view name = prop_text(*node, side == 0 ? "LEFTUT" : "RIGHTUT");
            const int n = sprite_frames(name, h);
            const int frame = held ? std::min(n - 1, 2) : n != 1 ? 1 : 0;
            if (frame > 0) draw_sprite(window_list(), name, frame, n, x0, m - h / 2, x1, m + h / 2);
        }
        if (enabled && clicked) result = side == 0 ? -1 : 1;
    }
    draw_label(window_list(), l + w, t, r - w, b, caption, enabled ? 0xffffffff : 0xff929696, 1, true, 12, true, false);
    if (result != 0) play_click();
    return result;
}

// The bar is a sprite cropped from the right, with the fraction held to 0..1: 1.5 draws it full
// and -1 draws it with no width.
void node_valuebar(const PageNode& root, int id, float fraction, uint32_t tint) {
    float l, t, r, b;
    const PageNode* node = usable(root, id, "VALUEBAR", l, t, r, b);
    const UiArt* a = art();
    if (!node || !a) return;
    const SpriteRef ref = a->sprite(prop_text(*node, "BARUT"), 0, 1);
    if (!ref.texture) return;
    part_sprite(ref, l, t, r, b, clamp01(fraction), tint);
}

void draw_durability(float left, float top, float right, float bottom, float fraction, uint32_t tint) {
    const UiArt* a = art();
    if (!a) return;
    const SpriteRef back = a->sprite("value_bottom_1", 0, 1);
    if (back.texture) {
        part_sprite(back, left, top, right, bottom, 1, 0xffffffff);
    } else {
        // Without the background sprite a dark rectangle stands in, so the empty part of the bar
        // stays visible.
        fill(left, top, right, bottom, 0xc8000000);
    }
    const float f = clamp01(fraction);
    // An empty bar, or one whose fraction is not a number, shows the background alone.
    if (f <= 0) return;
    const SpriteRef bar = a->sprite("durability_bar_1", 0, 1);
    if (bar.texture) part_sprite(bar, left, top, right, bottom, f, tint);
}

void node_image(const PageNode& root, int id, const Image& picture, bool fit) {
    float l, t, r, b;
    if (!usable(root, id, "IMAGE", l, t, r, b)) return;
    image(picture, l, t, r, b, 0xffffffff, fit);
}

// ---- Edit box, combo box and log ----

namespace {

// A box nobody is typing into, pointing at or moving to, drawn as the library draws it idle
// without its editing machinery (a page of sixty boxes costs what their texts cost); false when
// the library's own field must be drawn. Keeps of the text what that field would keep.
bool idle_edit(int id, ImVec2 p0, ImVec2 p1, std::string& text, size_t cut, int limit, const char* hint, bool enabled,
               ImVec2 padding, uint32_t text_colour) {
    ImGui::SetCursorScreenPos(p0);
    ImGui::SetNextItemWidth(std::max(p1.x - p0.x, 1.0f));
    ImGui::PushID(id);
    if (!enabled) ImGui::BeginDisabled();
    const KitState& state = kit();
    // Must be taken under the same PushID scope as in edit_box, or it would not equal the IDs
    // stored in the kit state.
    const ImGuiID edit_id = ImGui::GetID("##edit");
    // The library's field reads its text up to the first zero byte, so the idle drawing stops
    // there too.
    const size_t shown = size_t(std::find(text.data(), text.data() + cut, '\0') - text.data());
    // A box that has the keyboard, or is about to get it back after Enter, is refused before the
    // idle drawing is tried, so it reaches the real field.
    const bool idle = state.active_edit != edit_id && state.refocused_edit != edit_id &&
                      compat::idle_text_field("##edit", hint ? hint : "", text.data(), text.data() + shown, padding,
                                              text_colour, 0u, edit_id);
    if (idle) note_widget("##edit", id);
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
    // The text is trimmed only when the idle path was taken; otherwise edit_box still needs it
    // whole and writes the result itself.
    if (idle) text.resize(Tessel::Utf8CutLength(text.data(), shown, size_t(limit)));
    return idle;
}

}  // namespace

// The text is copied to a buffer, edited there by the library and written back in each frame.
// Inside, the order matters: typed characters are rescued first, then an outside change is
// detected, then the field runs, and last the kit state is updated for the next frame.
bool edit_box(int id, float left, float top, float right, float bottom, std::string& text, int limit, const char* hint,
              bool password, bool enabled, uint32_t background, uint32_t text_colour) {
    ImDrawList* list = window_list();
    const ImVec2 p0 = page_point(left, top), p1 = page_point(right, bottom);
    list->AddRectFilled(p0, p1, background);
    frame_line(list, left, top, right, bottom, 0xff4e5050);

    limit = std::clamp(limit, 1, kEditBoxMostBytes);
    const size_t n = Tessel::Utf8CutLength(text.data(), text.size(), size_t(limit));
    const float sx = page_scale_x(), sy = page_scale_y();
    // Centres a 12 unit font in the box: one 20 units high gets 4 above and below. A box lower
    // than the font gets 0, not a negative padding.
    const ImVec2 padding(4 * sx, std::max(((bottom - top) * sy - 12 * sy) / 2, 0.0f));
    compat::push_font_pixels(font_dazudad_bold(), 12 * sy);
    // Passwords skip the idle path, which would draw the text unmasked.
    if (!password && idle_edit(id, p0, p1, text, n, limit, hint, enabled, padding, text_colour)) {
        compat::pop_font_pixels();
        if (!enabled) list->AddRectFilled(p0, p1, 0x6e000000);
        return false;
    }
    // Sized to what the box's field allows: a message of the day takes 512 bytes.
    std::vector<char> storage(size_t(limit) + 1, 0);
    char* buffer = storage.data();
    // At most limit bytes are copied into limit + 1 zeroed ones, so the text stays
    // zero-terminated.
    std::memcpy(buffer, text.data(), n);

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    // The library's resting background is made transparent because the box's own was already
    // painted above.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0x0affffffu);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0x0effffffu);
    ImGui::PushStyleColor(ImGuiCol_Text, text_colour);
    ImGui::SetCursorScreenPos(p0);
    ImGui::SetNextItemWidth(std::max(p1.x - p0.x, 1.0f));
    ImGui::PushID(id);
    if (!enabled) ImGui::BeginDisabled();
    const int flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways |
                      (password ? ImGuiInputTextFlags_Password : 0);
    KitState& state = kit();
    EditCall call;
    // Asked for inside the PushID scope, so it equals the ID the field gets below; the callback
    // and the kit state both compare against it.
    call.id = ImGui::GetID("##edit");
    // In the frame after Enter the box is not yet taking keys: what was typed goes after what it
    // kept, instead of being lost.
    if (enabled && state.refocused_edit == call.id && state.refocused_frame + 1 == ImGui::GetFrameCount()) {
        const std::string typed = compat::take_typed_text();
        if (!typed.empty()) {
            const std::string joined = std::string(buffer) + typed;
            // Kept and new text are cut together, so characters beyond the limit are dropped
            // whole. With limit 10, 8 kept and 5 typed ASCII bytes give 10.
            const size_t m = Tessel::Utf8CutLength(joined.data(), joined.size(), size_t(limit));
            std::memcpy(buffer, joined.data(), m);
            buffer[m] = 0;
        }
    }
    // The stored text is what the box held at the end of its last frame. A difference means that
    // the caller, or the rescue of typed text above, changed it, and the library's copy must be
    // replaced.
    if (state.active_edit == call.id && state.active_edit_text != buffer) {
        call.replace = true;
        call.replacement = buffer;
    }
    const bool enter = ImGui::InputTextWithHint("##edit", hint ? hint : "", buffer, size_t(limit) + 1, flags,
                                                edit_callback, &call);
    note_widget("##edit", id);
    // Enter lets go of the keyboard; the box takes it back in the next frame, so the next line can
    // be typed without another click.
    if (enter && enabled) {
        // An offset of -1 means the item just submitted, so no other item may come between the
        // field and this call.
        ImGui::SetKeyboardFocusHere(-1);
        state.refocused_edit = call.id;
        state.refocused_frame = ImGui::GetFrameCount();
    }
    const bool active = ImGui::IsItemActive();
    track_edit(buffer, limit);
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    compat::pop_font_pixels();
    if (!enabled) list->AddRectFilled(p0, p1, 0x6e000000);
    // The library writes whole characters, but keep the cut on a boundary whatever it leaves.
    buffer[Tessel::Utf8CutLength(buffer, std::strlen(buffer), size_t(limit))] = 0;
    text.assign(buffer);
    // Remembered after the final cut, so an unchanged text compares equal in the next frame and
    // triggers no replacement.
    if (active) {
        state.active_edit = call.id;
        state.active_edit_text = text;
    } else if (state.active_edit == call.id) {
        // Only the box that owned the keyboard gives it up; other inactive boxes drawn in the same
        // frame must leave the entry alone.
        state.active_edit = 0;
    }
    return enter && enabled;
}

// Takes colours and limit from the page's control. A missing FONTCOLOR means white, a missing
// BACKCOLOR a translucent black, and a missing LIMITTEXT 64 bytes.
bool node_edit(const PageNode& root, int id, std::string& text, const char* hint, bool password) {
    float l, t, r, b;
    const PageNode* node = usable(root, id, "EDIT", l, t, r, b);
    if (!node) return false;
    bool found = false;
    uint32_t colour = node->color("FONTCOLOR", &found);
    if (!found) colour = 0xffffffff;
    uint32_t back = node->color("BACKCOLOR", &found);
    if (!found) back = 0xaa000000;
    // A page's own limit holds at most 250 bytes, as the pages were made for.
    const int limit = std::clamp(node->int_prop("LIMITTEXT", 64), 1, 250);
    return edit_box(id, l, t, r, b, text, limit, hint, password, true, back, colour);
}

// The box, the popup and the pick are handled in one call, which has to be repeated every frame
// while the list is open.
bool node_combo(const PageNode& root, int id, int& choice, std::span<const std::string> items) {
    float l, t, r, b;
    const PageNode* node = usable(root, id, "COMBOBOX", l, t, r, b);
    if (!node || items.empty()) return false;
    const int count = int(std::min<size_t>(items.size(), 100000));
    // Written back to the caller at once, without any click: choice 9 with three items becomes 2.
    choice = std::clamp(choice, 0, count - 1);
    ImDrawList* list = window_list();
    const float h = b - t;
    list->AddRectFilled(page_point(l, t), page_point(r, b), 0xeb141616);
    frame_line(list, l, t, r, b, 0xff4e5050);
    const bool up = node->str_prop("STYLE") == "up";
    draw_sprite(list, up ? "scroll_up_button_1" : "scroll_down_button_1", 0, 2, r - h, t + 2, r - 2, b - 2);
    draw_label(list, l + 2, t, r - h, b, items[size_t(choice)], 0xffc4c8c8, 0, true, 12, true, false);

    bool result = false;
    ImGui::PushID(id);
    if (region_at("##combo", 0, l, t, r, b)) {
        play_click();
        // Opened under the same ID scope in which BeginPopup looks for it; the name alone would
        // not match elsewhere.
        ImGui::OpenPopup("##combo_popup");
    }
    // A list that would pass the window's edge opens the other way; with room on neither side it
    // is held inside the window.
    const float list_h = 20.0f * float(count);
    // The window's edges in page units, to compare with the control's rectangle. For a 600 pixel
    // high display with origin 0 and scale 0.78125 they are 0 and 768.
    const float window_top = -page_origin().y / page_scale_y();
    const float window_bottom = (ImGui::GetIO().DisplaySize.y - page_origin().y) / page_scale_y();
    const bool fits_below = b + list_h <= window_bottom, fits_above = t - list_h >= window_top;
    float y0 = up ? t - list_h : b;
    // Turns the list only when the preferred side lacks room and the other has it. A box from 700
    // to 720 with five rows would reach 820, past 768, so the list starts at 700 - 100 = 600.
    if (up ? !fits_above && fits_below : !fits_below && fits_above) {
        y0 = up ? b : t - list_h;
    } else if (!fits_below && !fits_above) {
        // The inner max keeps the clamp's bounds in order when the list is taller than the window:
        // 40 rows need 800 of 768 units, so the upper bound is 0, not -32, and the list starts at
        // the top.
        y0 = std::clamp(y0, window_top, std::max(window_top, window_bottom - list_h));
    }
    ImGui::SetNextWindowPos(page_point(l, y0));
    ImGui::SetNextWindowSize(ImVec2(page_dx(r - l), page_dy(20.0f * float(count))));
    // With no padding the popup's corner is the first row's corner, so rows placed by page
    // coordinates fill it exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, 0xf5101212u);
    if (ImGui::BeginPopup("##combo_popup", ImGuiWindowFlags_NoMove)) {
        ImDrawList* popup = window_list();
        for (int i = 0; i < count; ++i) {
            // Rows are 20 units high: with y0 at 300, row 4 covers 380 to 400.
            const float rt = y0 + 20.0f * float(i), rb = rt + 20;
            bool hovered = false;
            if (region_at("##item", i, l, rt, r, rb, &hovered)) {
                choice = i;
                play_click();
                ImGui::CloseCurrentPopup();
                result = true;
            }
            if (hovered) popup->AddRectFilled(page_point(l, rt), page_point(r, rb), 0x18ffffff);
            draw_label(popup, l + 2, rt, r, rb, items[size_t(i)], i == choice ? 0xff5edde0 : 0xffe6e6e6, 0, true, 12,
                       true, false);
        }
        frame_line(popup, l, y0, r, y0 + 20.0f * float(count), 0xff4e5050);
        ImGui::EndPopup();
    }
    // Outside the popup's block, since the styles and the ID were pushed whether or not it was
    // open.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopID();
    return result;
}

// Draws the whole list of lines into a scrolling child window over the control; the lines stay the
// caller's, and the scroll position lives in the library under this ID.
void node_log(const PageNode& root, int id, std::span<const LogLine> lines) {
    float l, t, r, b;
    if (!usable(root, id, "TEXT", l, t, r, b)) return;
    const ImVec2 p0 = page_point(l, t), p1 = page_point(r, b);
    window_list()->AddRectFilled(p0, p1, 0xa5000000);
    ImGui::SetCursorScreenPos(p0);
    ImGui::PushID(id);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3 * page_scale_x(), 2 * page_scale_y()));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 10 * page_scale_x());
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0xc80c0e0eu);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, 0xff565c5cu);
    if (ImGui::BeginChild("##log", ImVec2(p1.x - p0.x, p1.y - p0.y), false, ImGuiWindowFlags_NoBackground)) {
        compat::push_font_pixels(font_dazudad_bold(), 12 * page_scale_y());
        // Zero wraps at the right edge of the child's content, so long lines break there instead
        // of running out of the box.
        ImGui::PushTextWrapPos(0.0f);
        for (const LogLine& line : lines) {
            // The classic font has Latin glyphs only: a line with others (Korean notices, names)
            // takes the Korean font, which has both.
            const bool wide = std::any_of(line.text.begin(), line.text.end(),
                                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (wide) compat::push_font_pixels(font_korean(), 12 * page_scale_y());
            ImGui::PushStyleColor(ImGuiCol_Text, line.color);
            // Given by its two ends and not as a format, so percent signs in a message are plain
            // text.
            ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
            ImGui::PopStyleColor();
            if (wide) compat::pop_font_pixels();
        }
        ImGui::PopTextWrapPos();
        compat::pop_font_pixels();
        // Follows new lines only from within 4 pixels of the bottom: with a maximum of 300, a
        // scroll of 297 jumps to the end and 280 stays. The maximum comes from the content
        // measured earlier, so a line added in this frame does not itself break the following.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4) ImGui::SetScrollHereY(1.0f);
    }
    // EndChild is due even when BeginChild returned false, unlike EndPopup, so it stands outside
    // the block.
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
    ImGui::PopID();
}

}  // namespace lkv::ui
