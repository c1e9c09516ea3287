// Motion of the library's own windows and widgets, reached from outside the library: frame hooks
// for window fades, and wrappers of the stock widgets that ease their colours from the previous
// frame's hovered and active ids.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Motion/window_motion.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {
namespace compat = eng::imgui_compat;

namespace {

using WindowMotion = ToolkitState::WindowAppear;

// Exact comparison is meant here: a colour at rest is a copy of the same style entry, so no
// tolerance is needed, and the slightest real difference counts as a change.
bool same(const ImVec4& a, const ImVec4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Works on finished draw lists at render start: it finds how far a newly shown root window is into
// its opening and hands ApplyWindowAppear an alpha and a vertical offset. The appearing map holds
// an entry just while a window waits for its first visible frame or is fading.
void window_appear_pass(ImGuiContext*) {
    ToolkitState* state = CurrentToolkitState();
    if (!state) return;
    const MotionSettings& m = state->motion.settings;
    std::vector<compat::DrawnWindow>& windows = state->motion.windows.drawn;
    compat::drawn_root_windows(windows);
    const double time = compat::library_time();
    const float dt = ImGui::GetIO().DeltaTime;
    auto& motions = state->motion.windows.appearing;
    for (const compat::DrawnWindow& w : windows) {
        bool may = m.AnimateWindows && m.DurationScale > 0 && m.WindowOpenDuration > 0;
        auto it = motions.find(w.id);
        // A window may appear while still hidden. Its start is then put off through pending,
        // because a clock started now would use up part of the fade before anything can be seen.
        if (w.appearing && may) {
            if (!w.visible) {
                motions[w.id].pending = true;
                continue;
            }
            // The start is set back by one frame so that the first visible frame already shows
            // some progress. With a 0.12 s fade, a 0.03 s frame and a time scale of 1, t begins at
            // 0.25 rather than at 0, which would draw nothing.
            motions[w.id] = WindowMotion{time - dt, false};
        } else if (it != motions.end() && it->second.pending && w.visible) {
            // If fades were switched off while the window was waiting, the negative time fails the
            // test below, so the entry is erased and the window is drawn opaque.
            it->second = WindowMotion{may ? time - dt : -1, false};
        }
        // Looked up again because the branches above may have inserted an entry since the first
        // find.
        it = motions.find(w.id);
        if (it == motions.end() || !w.visible) continue;
        WindowMotion& wm = it->second;
        float d = ScaledDurationEssential(m.WindowOpenDuration);
        // A zero duration gives t = 1 and ends the fade at once, without a division by zero.
        float t = d > 0 ? float(time - wm.appear_time) * std::max(m.TimeScale, 0.0f) / d : 1;
        if (wm.appear_time >= 0 && t < 1) {
            float a = Ease(CubicOut, t);
            // The offset is negative, so the window starts above its place and comes down.
            // Truncation keeps it on whole pixels, which keeps text sharp: a distance of 4 at a =
            // 0.5 gives -2.
            float offset = (w.slides && !IsMotionReduced()) ? std::trunc(-m.PopupSlideDistance * (1 - a)) : 0;
            ApplyWindowAppear(w.window, a, offset);
            RequestRedraw();
        } else {
            // Once the entry is gone, the window's vertices are left untouched on later frames.
            motions.erase(it);
        }
    }
}

}  // namespace

// Different seeds turn one widget id into separate keys, so its colour, press and toggle tweens do
// not overwrite one another. The bytes are taken lowest first by shifting, which makes the result
// independent of the host's byte order.
ImGuiID MotionKey(ImGuiID id, ImU32 seed) {
    // The library's hash of the 4-byte id: CRC-32 from the complement of the seed.
    const unsigned char b[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    ImU32 crc = ~seed;
    for (unsigned char byte : b) {
        crc ^= byte;
        // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Returns the colour to draw now on the way to target. An id of 0 cannot own a tween, so it gets
// the target directly, as does any id when colour motion is off or durations are scaled to zero.
ImVec4 AnimateWidgetColor(ImGuiID id, const ImVec4& target, const ImVec4& rest) {
    const MotionSettings& m = GetMotionSettings();
    if (id == 0 || !m.AnimateColors || m.DurationScale <= 0) return target;
    // The rest test comes first, so a widget going back to its resting colour uses the rest
    // duration even if it is still the active one, for instance when held with the pointer moved
    // off it.
    float d = same(target, rest)            ? m.RestDuration
              : id == compat::active_id() ? m.PressDuration
                                          : m.HoverInDuration;
    return AnimateColor(MotionKey(id, kSeedColor), target, rest, ScaledDurationEssential(d));
}

ImU32 GetColorU32Animated(ImGuiID id, int color_index, int rest_index, float alpha) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // An invalid colour index yields 0, which is fully transparent. An invalid rest index falls
    // back to the colour itself, so target and rest are equal and the rest duration applies.
    if (color_index < 0 || color_index >= ImGuiCol_COUNT) return 0;
    if (rest_index < 0 || rest_index >= ImGuiCol_COUNT) rest_index = color_index;
    ImVec4 c = AnimateWidgetColor(id, style.Colors[color_index], style.Colors[rest_index]);
    // Alpha is applied after the easing, so a caller that changes it from frame to frame does not
    // disturb the tween's target.
    c.w *= alpha;
    return ImGui::GetColorU32(c);  // times the style's global alpha
}

ImU32 GetColorAnimated(ImGuiID id, const ImVec4& color, const ImVec4& rest) {
    return ImGui::GetColorU32(AnimateWidgetColor(id, color, rest));
}

// Eases between 0 and 1 as value flips. The last value is remembered in the window's storage under
// the tween's own key, with -1 for a toggle not met before, so this must be called inside the
// window that owns the widget.
float AnimateToggle(ImGuiID id, bool value, float duration, ImU32 seed) {
    const float target = value ? 1.0f : 0.0f;
    ImGuiStorage* state = compat::window_state();
    // Written as a negated comparison so that a NaN duration also returns the target. The storage
    // is not touched on this path.
    if (!(duration > 0) || !state) return target;
    const ImGuiID key = MotionKey(id, seed);
    int* stored = state->GetIntRef(key, -1);
    // On first sight the toggle takes its state without motion, so a box that is already checked
    // when its window opens does not animate.
    if (*stored < 0) {
        *stored = value ? 1 : 0;
        return target;
    }
    float start = target;
    if (*stored != (value ? 1 : 0)) {
        *stored = value ? 1 : 0;
        // The start is the opposite end: turning on runs from 0 to 1, turning off from 1 to 0. If
        // a flip comes while the tween is still running, the motion carries on from the current
        // fraction.
        start = 1 - target;
    }
    return AnimateTransient(key, target, start, duration, CubicOut);
}

// Draws the first part of a check mark, measured along its length: fraction 0 draws nothing and 1
// or more draws it whole. pos is the top left corner of a square with side sz.
void RenderCheckMarkPartial(ImDrawList* dl, ImVec2 pos, ImU32 col, float sz, float fraction) {
    if (!dl || !(fraction > 0)) return;
    fraction = std::min(fraction, 1.0f);
    const float thickness = std::max(sz / 5.0f, 1.0f);
    // The stroke has width, so the path is inset to keep it within the square. For sz = 15 the
    // thickness is 3, sz becomes 13.5 and third 4.5; the short stroke then spans 4.5 pixels across
    // and the long one 9.
    sz -= thickness * 0.5f;
    pos.x += thickness * 0.25f;
    pos.y += thickness * 0.25f;
    const float third = sz / 3.0f;
    const float bx = pos.x + third, by = pos.y + sz - third * 0.5f;
    const ImVec2 p0(bx - third, by - third), p1(bx, by), p2(bx + third * 2, by - third * 2);
    // The short stroke is a third of the length, the long one two thirds.
    dl->PathLineTo(p0);
    if (fraction <= 1.0f / 3) {
        float f = fraction * 3;
        dl->PathLineTo(ImVec2(p0.x + (p1.x - p0.x) * f, p0.y + (p1.y - p0.y) * f));
    } else {
        // Rescales the remaining two thirds to 0..1: a fraction of 2/3 gives f = 0.5, half of the
        // long stroke.
        float f = (fraction - 1.0f / 3) * 1.5f;
        dl->PathLineTo(p1);
        dl->PathLineTo(ImVec2(p1.x + (p2.x - p1.x) * f, p1.y + (p2.y - p1.y) * f));
    }
    dl->PathStroke(col, 0, thickness);
}

// Multiplies alpha into the vertices in place, so it must run once per frame on a freshly built
// list; a second pass would darken the fade further.
void ApplyWindowAppear(ImGuiWindow* window, float alpha, float offset) {
    ImDrawList* dl = compat::window_draw_list(window);
    if (!dl) return;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    for (ImDrawVert& v : dl->VtxBuffer) {
        ImU32 a = (v.col >> IM_COL32_A_SHIFT) & 0xFF;
        ImU32 na = ImU32(std::lround(float(a) * alpha));
        v.col = (v.col & ~IM_COL32_A_MASK) | (na << IM_COL32_A_SHIFT);
        v.pos.y += offset;
    }
    // The clip rectangles hold min x, min y, max x, max y. Their vertical edges have to move with
    // the vertices, or the shifted window would be cut off at its old top.
    if (offset != 0) {
        for (ImDrawCmd& cmd : dl->CmdBuffer) {
            cmd.ClipRect.y += offset;
            cmd.ClipRect.w += offset;
        }
    }
    // Child windows draw into lists of their own, so they are handled recursively; otherwise their
    // contents would show at full strength inside a fading parent.
    std::vector<ImGuiWindow*> children;
    compat::drawn_child_windows(window, children);
    for (ImGuiWindow* child : children) ApplyWindowAppear(child, alpha, offset);
}

void InstallMotionHooks(ImGuiContext* context) {
    using compat::ContextHook;
    compat::add_context_hook(context, ContextHook::new_frame_start, window_motion::NewFrameStart);
    // Registered ahead of the window motions' hook for the same moment, so that the tweens' new
    // frame comes before the window motions of that frame.
    compat::add_context_hook(context, ContextHook::new_frame_end,
                             [](ImGuiContext*) { AnimationNewFrame(); });
    compat::add_context_hook(context, ContextHook::new_frame_end, window_motion::NewFrameEnd);
    compat::add_context_hook(context, ContextHook::end_frame_end, window_motion::EndFrameEnd);
    // The glide is drawn into its window before the appear fade takes that window's alpha.
    compat::add_context_hook(context, ContextHook::render_start, window_motion::RenderStart);
    compat::add_context_hook(context, ContextHook::render_start, window_appear_pass);
    compat::add_context_hook(context, ContextHook::render_end, window_motion::RenderEnd);
}

namespace {

// Pushes the three colours of a widget, all eased toward the stock pick from last frame's state.
// A second colour of the same widget passes its own key.
void push_eased(ImGuiID id, int rest, int hovered, int active, ImGuiID key = 0) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The widget has not been submitted yet, so this frame's hover is still unknown and the ids of
    // the previous frame stand in for it.
    const bool hot = compat::previous_hovered_id() == id;
    const bool held = compat::previous_active_id() == id;
    const int pick = (held && hot) ? active : hot ? hovered : rest;
    const ImVec4 c = AnimateWidgetColor(key ? key : id, style.Colors[pick], style.Colors[rest]);
    // The same colour goes into all three slots, so whichever one the library picks by its own
    // state shows the eased colour. The caller must pop three colours for each call.
    ImGui::PushStyleColor(rest, c);
    ImGui::PushStyleColor(hovered, c);
    ImGui::PushStyleColor(active, c);
}

// Tells whether the widget just submitted really added an item. pos must be the cursor position
// taken before the call: if the library skipped the widget, the last item is an earlier one with
// another corner.
bool item_added_at(const ImVec2& pos) {
    ImVec2 min, max;
    return compat::last_item_rect(min, max) && min.x == pos.x && min.y == pos.y &&
           ImGui::IsItemVisible();
}

}  // namespace

bool Button(const char* label, const ImVec2& size) {
    const ImGuiID id = ImGui::GetID(label);
    push_eased(id, ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Vertices from this index on belong to the button, so the press effect can scale them without
    // touching what was drawn before.
    const int first = dl->VtxBuffer.Size;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleColor(3);

    const MotionSettings& m = GetMotionSettings();
    // The colours are popped by now, so leaving early keeps the style stack balanced.
    if (!m.AnimateColors || !(m.PressScale < 1) || IsMotionReduced() || !item_added_at(pos)) {
        return clicked;
    }
    const bool pressed = ImGui::IsItemActive() && ImGui::IsItemHovered();
    const float amount =
        AnimateTransient(MotionKey(id, kSeedPress), pressed ? 1.0f : 0.0f, 0.0f,
                         ScaledDuration(pressed ? m.PressDuration : m.RestDuration), CubicOut);
    if (amount > 0) {
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        const ImVec2 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
        // With a press scale of 0.96 and amount at 0.5, s is 0.98. The vertices move toward the
        // centre of the item while its hit rectangle keeps its size, so the shrinking cannot push
        // the pointer off the button.
        const float s = 1 - (1 - m.PressScale) * amount;
        for (int i = first; i < dl->VtxBuffer.Size; ++i) {
            ImDrawVert& v = dl->VtxBuffer[i];
            v.pos.x = c.x + (v.pos.x - c.x) * s;
            v.pos.y = c.y + (v.pos.y - c.y) * s;
        }
    }
    return clicked;
}

bool Checkbox(const char* label, bool* value) {
    if (!value) return false;
    const ImGuiID id = ImGui::GetID(label);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    push_eased(id, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive);
    // Copied before the push below, which overwrites this style entry with a transparent version
    // to hide the library's own mark.
    ImVec4 mark = ImGui::GetStyle().Colors[ImGuiCol_CheckMark];
    ImGui::PushStyleColor(ImGuiCol_CheckMark, ImVec4(mark.x, mark.y, mark.z, 0));
    const bool changed = ImGui::Checkbox(label, value);
    ImGui::PopStyleColor(4);
    if (!item_added_at(pos)) return changed;

    const MotionSettings& m = GetMotionSettings();
    // Runs after the library's checkbox, so a click made this frame is already in value and the
    // motion starts without a frame's delay.
    const float r = m.AnimateToggles ? AnimateToggle(id, *value, ScaledDurationEssential(m.ToggleDuration), kSeedCheck)
                                     : (*value ? 1.0f : 0.0f);
    if (r <= 0) return changed;
    const float square = ImGui::GetFrameHeight();
    // Leaves a margin of a sixth of the box: a frame height of 19 gives a pad of 3 and a mark 13
    // pixels wide.
    const float pad = std::max(1.0f, std::trunc(square / 6));
    const ImVec2 at(pos.x + pad, pos.y + pad);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (r >= 1) {
        // Turning on draws the stroke progressively. Turning off, or reduced motion in either
        // direction, keeps the whole shape and changes its alpha instead.
        RenderCheckMarkPartial(dl, at, ImGui::GetColorU32(mark), square - pad * 2, 1);
    } else if (!*value || IsMotionReduced()) {
        RenderCheckMarkPartial(dl, at, ImGui::GetColorU32(ImVec4(mark.x, mark.y, mark.z, mark.w * r)),
                               square - pad * 2, 1);
    } else {
        RenderCheckMarkPartial(dl, at, ImGui::GetColorU32(mark), square - pad * 2, r);
    }
    return changed;
}

bool RadioButton(const char* label, bool active) {
    const ImGuiID id = ImGui::GetID(label);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    push_eased(id, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive);
    // Taken by value before the library's dot is hidden, as the push replaces the style entry.
    ImVec4 mark = ImGui::GetStyle().Colors[ImGuiCol_CheckMark];
    ImGui::PushStyleColor(ImGuiCol_CheckMark, ImVec4(mark.x, mark.y, mark.z, 0));
    const bool pressed = ImGui::RadioButton(label, active);
    ImGui::PopStyleColor(4);
    if (!item_added_at(pos)) return pressed;

    const MotionSettings& m = GetMotionSettings();
    // The motion follows the active argument, not the click, so it starts once the caller passes
    // the new choice.
    const float r = m.AnimateToggles ? AnimateToggle(id, active, ScaledDurationEssential(m.ToggleDuration), kSeedRadio)
                                     : (active ? 1.0f : 0.0f);
    if (r <= 0) return pressed;
    const float square = ImGui::GetFrameHeight();
    const float radius = (square - 1) * 0.5f;
    const float pad = std::max(1.0f, std::trunc(square / 6));
    const ImVec2 centre(pos.x + square * 0.5f, pos.y + square * 0.5f);
    float alpha = 1, size = 1;
    if (r < 1) {
        alpha = r;
        // The dot grows from 35 percent to full size as it fades in: r = 0.5 gives 0.675. Reduced
        // motion keeps the fade and drops the growth.
        size = IsMotionReduced() ? 1 : 0.35f + 0.65f * r;
    }
    ImGui::GetWindowDrawList()->AddCircleFilled(
        centre, (radius - pad) * size, ImGui::GetColorU32(ImVec4(mark.x, mark.y, mark.z, mark.w * alpha)), 16);
    return pressed;
}

bool Selectable(const char* label, bool selected, int flags, const ImVec2& size) {
    const ImGuiID id = ImGui::GetID(label);
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool hot = compat::previous_hovered_id() == id;
    const bool held = compat::previous_active_id() == id;
    const int pick = (held && hot) ? ImGuiCol_HeaderActive : hot ? ImGuiCol_HeaderHovered : ImGuiCol_Header;
    // An unselected row rests transparent: the library draws no background for it.
    ImVec4 rest = style.Colors[ImGuiCol_Header];
    // Just the alpha is cleared. Keeping the header's red, green and blue lets the background fade
    // in without passing through a darker tint.
    if (!selected) rest.w = 0;
    const ImVec4 c = AnimateWidgetColor(id, (hot || selected) ? style.Colors[pick] : rest, rest);
    ImGui::PushStyleColor(ImGuiCol_Header, c);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, c);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, c);
    const bool pressed = ImGui::Selectable(label, selected, flags, size);
    ImGui::PopStyleColor(3);
    return pressed;
}

bool BeginCombo(const char* label, const char* preview, int flags) {
    const ImGuiID id = ImGui::GetID(label);
    push_eased(id, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive);
    // The arrow is a second colour of the same widget: its own key keeps the two tweens apart.
    push_eased(id, ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, MotionKey(id, kSeedColor));
    const bool open = ImGui::BeginCombo(label, preview, flags);
    // Popped straight after the header whether or not the popup opened, so the popup's contents
    // drawn by the caller have the normal style.
    ImGui::PopStyleColor(6);
    return open;
}

bool Combo(const char* label, int* current, const char* const items[], int count,
           int popup_max_height_in_items) {
    // Bad arguments are refused before anything is pushed, so the style stack needs no unwinding.
    if (!current || !items || count < 0) return false;
    const ImGuiID id = ImGui::GetID(label);
    push_eased(id, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive);
    push_eased(id, ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, MotionKey(id, kSeedColor));
    // The popup rows are drawn inside this call while the six colours are still pushed. Rows use
    // the header colours, which are not among them.
    const bool changed = ImGui::Combo(label, current, items, count, popup_max_height_in_items);
    ImGui::PopStyleColor(6);
    return changed;
}

constexpr float kTurn = 6.28318530718f;

void RenderTabOverline(ImDrawList* dl, ImGuiID tab_bar_id, PendingOverline& o, float thickness) {
    if (!o.Pending) return;
    // Cleared before the draw list check, so a request is used up even when there is nowhere to
    // draw it.
    o.Pending = false;
    if (!dl) return;
    const MotionSettings& m = GetMotionSettings();
    TweenStyle style;
    style.Duration = m.TabSlideDuration;
    style.Ease = CubicOut;
    // The left and right edges are eased together as one pair, so the line slides and changes
    // width at once. The vertical position is taken directly from the request.
    const ImVec2 x = AnimateVec2(MotionKey(tab_bar_id, kSeedOverline), ImVec2(o.Rect.x, o.Rect.z), style);
    const float x0 = x.x, x1 = x.y, y0 = o.Rect.y, y1 = o.Rect.w;
    dl->PushClipRect(ImVec2(o.Clip.x, o.Clip.y), ImVec2(o.Clip.z, o.Clip.w), true);
    // Limited to half the current width so that the two corner arcs cannot overlap while the line
    // is narrow.
    const float r = std::min((x1 - x0) * 0.5f, ImGui::GetStyle().TabRounding);
    if (r > 0) {
        // Angles run clockwise on screen, with 9/12 of a turn pointing straight up. The left arc
        // covers the 60 degrees before that and the right arc the 60 after, and the stroke joins
        // them along the top.
        dl->PathArcTo(ImVec2(x0 + r, y0 + r), r, kTurn * 7 / 12, kTurn * 9 / 12);
        dl->PathArcTo(ImVec2(x1 - r, y1 + r), r, kTurn * 9 / 12, kTurn * 11 / 12);
        dl->PathStroke(o.Color, 0, thickness);
    } else {
        // AddLine adds half a pixel to both ends; subtracting it here puts the line exactly on the
        // given coordinates.
        dl->AddLine(ImVec2(x0 - 0.5f, y0 - 0.5f), ImVec2(x1 - 0.5f, y1 - 0.5f), o.Color, thickness);
    }
    dl->PopClipRect();
}

}  // namespace Tessel
