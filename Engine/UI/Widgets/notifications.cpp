/*
 * Keeps a list of timed messages in the current UI context and draws it as a stack of small ImGui
 * windows in one corner. Posting appends a record and dismisses the oldest live ones beyond the
 * limit; a dismissed or expired record stays in the array until its fade reaches 0.
 * RenderNotifications, once a frame, ages the records, removes the faded ones and draws the rest.
 * Drawing writes height, hover and close clicks back into the records, and the next frame's ageing
 * and stacking read them. RaiseNotifications finds the same windows again by name, so both must
 * build the name alike.
 */
#include "Engine/UI/Widgets/notifications.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/utf8_cut.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/tessel_hooks.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {

namespace {

using NotificationState = ToolkitState::Notices;

// The notices of the current context; null without a context.
NotificationState* notices() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->notices : nullptr;
}

// Id 0 means no notice and is never looked up. The pointer is good only until a record is removed,
// since remove_at shifts the later ones down. An id whose record is gone gives null, which turns
// the callers' updates into no-ops.
Notification* find(int id) {
    NotificationState* found = id != 0 ? notices() : nullptr;
    if (!found) return nullptr;
    NotificationState& s = *found;
    for (int i = 0; i < s.count; ++i)
        if (s.items[i].Id == id) return &s.items[i];
    return nullptr;
}

// A notice that has reached its duration exactly (3000 of 3000 ms) is no longer live. Records that
// are not live can still be in the array, fading out.
bool live(const Notification& n) { return !n.Dismissed && n.ElapsedMs < n.DurationMs; }

// Multiplying by an odd number is one-to-one over 32 bits, so two ids never share a visibility
// key. The differing last constant keeps a notice's fade and its spring apart.
ImGuiID visibility_key(int id) { return (ImGuiID(id) * 0x9E3779B1u) ^ 0x4E4F5401u; }
ImGuiID spring_key(int id) { return (ImGuiID(id) * 0x9E3779B1u) ^ 0x4E4F5402u; }

// Fading in takes 0.18 s and fading out 0.26 s. The start value of 0 makes a new notice fade in
// instead of appearing at full strength.
TweenStyle visibility_style(bool visible) {
    TweenStyle style;
    style.Duration = visible ? 0.18f : 0.26f;
    style.Ease = CubicOut;
    style.HasFrom = true;
    style.From[0] = 0;
    return style;
}

// Both loops of RenderNotifications ask for this under the same key; the target follows live(), so
// dismissal and timeout start the same fade.
float visibility(const Notification& n) {
    bool visible = live(n);
    return AnimateVisibility(visibility_key(n.Id), visible, visibility_style(visible));
}

// Closes the gap and keeps the records oldest first: with 5 records, removing index 1 moves 3. The
// index must be below count. Afterwards a reference to items[index] names the next record.
void remove_at(NotificationState& s, int index) {
    std::memmove(&s.items[index], &s.items[index + 1], sizeof(Notification) * size_t(s.count - index - 1));
    --s.count;
}

ImU32 with_alpha(ImU32 rgb, float alpha) {
    float a = std::clamp(alpha, 0.0f, 1.0f);
    return (rgb & 0x00FFFFFFu) | (ImU32(a * 255.0f + 0.5f) << 24);
}

}  // namespace

int Notify(int kind, float duration_ms, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int id = NotifyV(kind, duration_ms, format, args);
    va_end(args);
    return id;
}

// Returns the new notice's id, or 0 without a context. The record is built first, then room is
// made for it, then it goes to the end of the array, which keeps the order oldest first.
int NotifyV(int kind, float duration_ms, const char* format, va_list args) {
    NotificationState* found = notices();
    if (!found) return 0;
    NotificationState& s = *found;
    int id = int(s.next_id);
    // On wrap-around 0 is skipped, because find() and the callers take it as no notice.
    if (++s.next_id == 0) s.next_id = 1;

    Notification n;
    n.Id = id;
    n.Kind = kind;
    // Zero, negative and NaN durations all fail the comparison and become 3 seconds.
    n.DurationMs = duration_ms > 0 ? duration_ms : 3000.0f;
    // One byte past the record's text shows whether the cut falls inside a character.
    char text[sizeof(n.Text) + 1];
    int written = format ? std::vsnprintf(text, sizeof(text), format, args) : 0;
    // vsnprintf returns the length the whole text would have had, which can exceed the buffer, or
    // a negative number on failure, which leaves the text empty. For 300 letters, 300 becomes 256
    // here and 255 after the cut, so the terminator always fits.
    size_t length = written > 0 ? std::min(size_t(written), sizeof(text) - 1) : 0;
    length = Utf8CutLength(text, length, sizeof(n.Text) - 1);
    std::memcpy(n.Text, text, length);
    n.Text[length] = 0;

    int alive = 0;
    for (int i = 0; i < s.count; ++i) alive += live(s.items[i]) ? 1 : 0;
    // Stops once one place is free for the new notice: with a maximum of 6 and 6 live, the oldest
    // is dismissed and 5 remain. Dismissed records are only marked, so that they can fade.
    for (int i = 0; i < s.count && alive >= s.max_shown; ++i) {
        if (!live(s.items[i])) continue;
        s.items[i].Dismissed = true;
        --alive;
    }
    // A full array drops its oldest record at once, without a fade, whatever its state.
    if (s.count == kMaxNotificationRecords) remove_at(s, 0);
    s.items[s.count++] = n;
    return id;
}

void DismissNotification(int id) {
    if (Notification* n = find(id)) n->Dismissed = true;
}

void SetNotificationProgress(int id, float fraction) {
    // Stored as given: drawing clamps it to at most 1, and a negative value means no bar.
    if (Notification* n = find(id)) n->Progress = fraction;
}

void ClearNotifications() {
    // The id counter runs on, so an id from before the clear does not match a later notice.
    if (NotificationState* s = notices()) s->count = 0;
}

void SetNotificationPosition(int code) {
    // Any code is accepted; one that RenderNotifications does not recognise ends up at the bottom
    // right.
    if (NotificationState* s = notices()) s->position = code;
}

void SetMaxNotifications(int n) {
    // NotifyV is what applies the limit, so lowering it dismisses nothing until the next post.
    if (NotificationState* s = notices()) s->max_shown = std::clamp(n, 1, kMaxNotificationRecords);
}

int GetNotificationCount() {
    const NotificationState* s = notices();
    return s ? s->count : 0;
}

// The count and index include notices that are fading out. The pointer goes stale once records are
// removed.
const Notification* GetNotification(int index) {
    const NotificationState* s = notices();
    return s && index >= 0 && index < s->count ? &s->items[index] : nullptr;
}

// The alpha passed in replaces the colour's own, and the global style alpha is not applied, so a
// caller that fades must pass the fade itself.
ImU32 NotificationColor(int kind, float alpha) {
    switch (kind) {
    case NotificationKind_Info: return with_alpha(IM_COL32(0x42, 0x85, 0xF4, 0), alpha);
    case NotificationKind_Success: return with_alpha(IM_COL32(0x34, 0xA8, 0x53, 0), alpha);
    case NotificationKind_Warning: return with_alpha(IM_COL32(0xFB, 0xBC, 0x04, 0), alpha);
    case NotificationKind_Error: return with_alpha(IM_COL32(0xEA, 0x43, 0x35, 0), alpha);
    default: {
        ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
        c.w = std::clamp(alpha, 0.0f, 1.0f);
        return ImGui::ColorConvertFloat4ToU32(c);
    }
    }
}

// All measures scale with the size. At 16 the radius is 7.04 and the stroke 1.92, so the circle's
// outer edge lands on the box at 8 from the centre. Below a size of 10 the stroke stays at 1.2.
// Unknown kinds draw nothing.
void DrawNotificationIcon(ImDrawList* dl, int kind, ImVec2 top_left, float size, ImU32 color) {
    if (!dl) return;
    ImVec2 m(top_left.x + size * 0.5f, top_left.y + size * 0.5f);
    float r = 0.44f * size;
    float t = std::max(0.12f * size, 1.2f);
    float dot = 0.7f * t;
    switch (kind) {
    case NotificationKind_Info:
        dl->AddCircle(m, r, color, 0, t);
        dl->AddLine(ImVec2(m.x, m.y - 0.05f * r), ImVec2(m.x, m.y + 0.5f * r), color, t);
        dl->AddCircleFilled(ImVec2(m.x, m.y - 0.42f * r), dot, color);
        break;
    case NotificationKind_Success: {
        dl->AddCircle(m, r, color, 0, t);
        ImVec2 check[3] = {ImVec2(m.x - 0.45f * r, m.y + 0.02f * r), ImVec2(m.x - 0.12f * r, m.y + 0.35f * r),
                           ImVec2(m.x + 0.48f * r, m.y - 0.32f * r)};
        dl->AddPolyline(check, 3, color, ImDrawFlags_None, t);
        break;
    }
    case NotificationKind_Warning:
        dl->AddTriangle(ImVec2(m.x, m.y - r), ImVec2(m.x + 1.05f * r, m.y + 0.85f * r),
                        ImVec2(m.x - 1.05f * r, m.y + 0.85f * r), color, t);
        dl->AddLine(ImVec2(m.x, m.y - 0.35f * r), ImVec2(m.x, m.y + 0.25f * r), color, t);
        dl->AddCircleFilled(ImVec2(m.x, m.y + 0.55f * r), dot, color);
        break;
    case NotificationKind_Error: {
        float k = 0.38f * r;
        dl->AddCircle(m, r, color, 0, t);
        dl->AddLine(ImVec2(m.x - k, m.y - k), ImVec2(m.x + k, m.y + k), color, t);
        dl->AddLine(ImVec2(m.x + k, m.y - k), ImVec2(m.x - k, m.y + k), color, t);
        break;
    }
    default: break;
    }
}

void RaiseNotifications() {
    const NotificationState* found = notices();
    if (!found) return;
    const NotificationState& s = *found;
    // Goes from newest to oldest, the order in which RenderNotifications submits the windows, so
    // the oldest is raised last.
    for (int i = s.count - 1; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof(name), "##notify_%d", s.items[i].Id);
        eng::imgui_compat::bring_to_front(name);
    }
}

// Works in two passes: the first ages and removes records, the second places and draws the rest.
// Removing during the drawing pass would shift records under it.
void RenderNotifications() {
    NotificationState* found = notices();
    if (!found) return;
    NotificationState& s = *found;
    int frame = ImGui::GetFrameCount();
    // A second call in the same frame would age the notices twice. A call with an empty list uses
    // up the frame too, so a notice posted after it waits for the next one.
    if (s.last_frame == frame) return;
    s.last_frame = frame;
    if (s.count == 0) return;

    const ImGuiStyle& style = ImGui::GetStyle();
    float font = ImGui::GetFontSize();
    // One layout unit is a pixel at a 13-pixel font, so a 26-pixel font doubles every distance.
    float u = font / 13.0f;
    // The timeout runs on the raw frame time: a slowed animation clock must not keep notices up.
    float dt = ImGui::GetIO().DeltaTime * 1000.0f;

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    bool left = s.position == NotificationPosition_BottomLeft || s.position == NotificationPosition_TopLeft;
    bool top = s.position == NotificationPosition_TopRight || s.position == NotificationPosition_TopLeft;
    // The pivot puts the window's own corner on the anchor, so a notice grows away from the screen
    // edge. In an 800 by 600 work area at u = 1 the bottom right anchor is (780, 580).
    ImVec2 anchor(left ? vp->WorkPos.x + 20 * u : vp->WorkPos.x + vp->WorkSize.x - 20 * u,
                  top ? vp->WorkPos.y + 20 * u : vp->WorkPos.y + vp->WorkSize.y - 20 * u);
    ImVec2 pivot(left ? 0.0f : 1.0f, top ? 0.0f : 1.0f);
    float slide_sign = left ? -1.0f : 1.0f;

    for (int i = 0; i < s.count;) {
        Notification& n = s.items[i];
        // Hovered comes from the previous frame's drawing. A dismissed notice ages even under the
        // pointer.
        if (!n.Hovered || n.Dismissed) n.ElapsedMs += dt;
        float a = visibility(n);
        // A new notice also starts at 0 visibility, but it is live and therefore stays. Both
        // animations are forgotten before remove_at, because afterwards n is the next record; for
        // the same reason i is not advanced.
        if (!live(n) && a <= 0) {
            ForgetAnimation(visibility_key(n.Id));
            ForgetAnimation(spring_key(n.Id));
            remove_at(s, i);
            continue;
        }
        ++i;
    }

    bool reduced = IsMotionReduced();
    float y = 0;
    // The newest notice takes the place at the corner, and y adds up the room used by the ones
    // before.
    for (int i = s.count - 1; i >= 0; --i) {
        Notification& n = s.items[i];
        float a = visibility(n);
        SpringStyle spring;
        spring.Stiffness = 380;
        spring.Damping = 34;
        spring.Mass = 1;
        spring.RestThreshold = 0.001f;
        float offset = AnimateSpring(spring_key(n.Id), y, spring);
        // A notice not yet measured is counted as two lines high.
        float h = n.Height > 0 ? n.Height : 2 * ImGui::GetTextLineHeightWithSpacing();
        // The room taken shrinks with the fade, so the stack has closed up by the time the record
        // is removed. With a height of 34 and u = 1 it falls from 40 to 0.
        y += Ease(QuadOut, a) * (6 * u + h);
        float slide = reduced ? 0.0f : (1 - a) * 28 * u * slide_sign;

        ImGui::SetNextWindowPos(ImVec2(anchor.x + slide, top ? anchor.y + offset : anchor.y - offset),
                                ImGuiCond_Always, pivot);
        // The background's alpha as a style colour, so the fade's global alpha scales it too
        // (a window's own background alpha ignores it).
        ImVec4 background = style.Colors[ImGuiCol_WindowBg];
        background.w = 0.94f;
        ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
        ImGui::SetNextWindowSizeConstraints(ImVec2(260 * u, 0), ImVec2(400 * u, FLT_MAX));
        // style refers to ImGui's live style, so this reads the alpha in force outside the notice.
        // It is popped again before the next notice, otherwise the fades would multiply.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, a * style.Alpha);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6 * u);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
        // The icon starts at 13u and is 1.25 font sizes wide, which leaves 9u between it and the
        // text.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22 * u + 1.25f * font, 9 * u));
        char name[32];
        std::snprintf(name, sizeof(name), "##notify_%d", n.Id);
        const ImGuiWindowFlags flags =
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
            ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
        bool shown = ImGui::Begin(name, nullptr, flags);
        // Rounding and border belong to the frame only. The alpha stays pushed until the window
        // ends so that the text fades with its window.
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
        if (shown) {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            ImVec2 p = ImGui::GetWindowPos();
            ImVec2 size = ImGui::GetWindowSize();
            ImU32 c = NotificationColor(n.Kind, a);
            n.Height = size.y;
            // The flag keeps the hover while some item is active, such as the close button being
            // held down.
            n.Hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);

            // The strip, icon, close button and time line sit in the padding, which the window
            // clips away from its contents: they draw (and the button hit-tests) unclipped.
            ImGui::PushClipRect(p, ImVec2(p.x + size.x, p.y + size.y), false);
            dl->AddRectFilled(p, ImVec2(p.x + 4 * u, p.y + size.y), c, 6 * u, ImDrawFlags_RoundCornersLeft);
            DrawNotificationIcon(dl, n.Kind, ImVec2(p.x + 13 * u, p.y + 8 * u), 1.25f * font, c);

            // The button is placed out of the normal flow, so the cursor is put back for the text
            // to start at its usual place.
            ImVec2 cursor = ImGui::GetCursorPos();
            ImVec2 box(p.x + size.x - 19 * u, p.y + 5 * u);
            float side = 14 * u;
            ImGui::SetCursorScreenPos(box);
            ImGui::PushID(n.Id);
            // The time line below already disappears in this frame; the fade starts in the next
            // one.
            if (ImGui::InvisibleButton("##close", ImVec2(side, side))) n.Dismissed = true;
            bool over = ImGui::IsItemHovered();
            ImGui::PopID();
            if (over) dl->AddRectFilled(box, ImVec2(box.x + side, box.y + side),
                                        ImGui::GetColorU32(ImGuiCol_ButtonHovered), 3 * u);
            ImU32 cross = ImGui::GetColorU32(over ? ImGuiCol_Text : ImGuiCol_TextDisabled);
            float in = 3.5f * u;
            dl->AddLine(ImVec2(box.x + in, box.y + in), ImVec2(box.x + side - in, box.y + side - in), cross, 1.5f * u);
            dl->AddLine(ImVec2(box.x + side - in, box.y + in), ImVec2(box.x + in, box.y + side - in), cross, 1.5f * u);
            ImGui::PopClipRect();
            ImGui::SetCursorPos(cursor);

            // The button begins 19u from the right edge, so wrapping at 28u keeps the text clear
            // of it.
            ImGui::PushTextWrapPos(size.x - 28 * u);
            // The stored text is already formatted, so percent signs in it must be shown as they
            // are.
            ImGui::TextUnformatted(n.Text);
            ImGui::PopTextWrapPos();

            if (n.Progress >= 0) {
                ImGui::Spacing();
                ImVec2 at = ImGui::GetCursorScreenPos();
                float width = ImGui::GetContentRegionAvail().x;
                float bar = 4 * u;
                dl->AddRectFilled(at, ImVec2(at.x + width, at.y + bar), ImGui::GetColorU32(ImGuiCol_FrameBg), 2 * u);
                float f = std::clamp(n.Progress, 0.0f, 1.0f);
                if (f > 0) dl->AddRectFilled(at, ImVec2(at.x + width * f, at.y + bar), c, 2 * u);
                // Shapes in a draw list take no room in the layout; this reserves it, so that the
                // auto-sized window includes the bar.
                ImGui::Dummy(ImVec2(width, bar));
            }

            if (!n.Dismissed && n.DurationMs > 0) {
                // The share of time left: 750 of 3000 ms gone leaves 0.75 of the line, which
                // shrinks toward the strip.
                float f = std::clamp(1 - n.ElapsedMs / n.DurationMs, 0.0f, 1.0f);
                float x0 = p.x + 7 * u, x1 = p.x + size.x - 6 * u;
                float ly = p.y + size.y - 1.5f * u;
                ImGui::PushClipRect(p, ImVec2(p.x + size.x, p.y + size.y), false);
                dl->AddLine(ImVec2(x0, ly), ImVec2(x0 + (x1 - x0) * f, ly),
                            NotificationColor(n.Kind, n.Hovered ? a * 0.8f : a * 0.45f), 2 * u);
                ImGui::PopClipRect();
                // While the pointer holds the notice its line stands still, so no redraw is
                // requested for it.
                if (!n.Hovered) RequestRedraw();
            }
        }
        // ImGui requires End for every Begin, also when Begin returned false.
        ImGui::End();
        ImGui::PopStyleVar(2);
    }
}

}  // namespace Tessel
