/*
 * Draws the kit's modal dialog and routes short notices to the player. A modal's fade runs on a
 * kit timer: reset_modal forgets it and opens the popup, and the next begin_modal starts it again
 * and derives size, position and alpha from the time passed. Notices are formatted and cut once in
 * notify, then go to the handler in the current kit context or, without one, to the toolkit's
 * notifications. A progress notice skips the handler, but its outcome goes through notify.
 */
#include "Game/UI/Kit/notice.h"

#include <imgui.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/Widgets/utf8_cut.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/kit_state.h"

namespace lkv::ui {
namespace {

// Bytes of text without the terminating zero, so the buffer in notify is one byte larger.
constexpr size_t kNoticeBytes = 511;

std::string modal_key(const char* id) { return std::string("modal.") + (id ? id : ""); }

// The close box at the right end of a modal's title bar (the window has no title bar of its own);
// true when it was clicked.
bool close_box(ImDrawList* list, ImVec2 window_pos, ImVec2 window_size, float s) {
    // The layout cursor is put back after the button, so the dialog's content starts where it
    // would without a close box.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    const ImVec2 p0(window_pos.x + window_size.x - 27 * s, window_pos.y + 3 * s);
    const ImVec2 p1(p0.x + 22 * s, p0.y + 22 * s);
    ImGui::SetCursorScreenPos(p0);
    const bool clicked = ImGui::InvisibleButton("##modal.close", ImVec2(p1.x - p0.x, p1.y - p0.y));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos(back);
    list->PushClipRectFullScreen();
    if (hovered) list->AddRectFilled(p0, p1, 0x40ffffff);
    const float inset = 6 * s;
    const uint32_t colour = hovered ? 0xffffffff : 0xffb4bcbc;
    list->AddLine(ImVec2(p0.x + inset, p0.y + inset), ImVec2(p1.x - inset, p1.y - inset), colour, 2 * s);
    list->AddLine(ImVec2(p1.x - inset, p0.y + inset), ImVec2(p0.x + inset, p1.y - inset), colour, 2 * s);
    list->PopClipRect();
    return clicked;
}

}  // namespace

void reset_modal(const char* id) {
    // Order within the frame matters: with the timer gone, the following begin_modal gets the
    // current time as its start and the fade begins at 0.
    forget_timers(modal_key(id));
    ImGui::OpenPopup(id);
}

bool begin_modal(const char* id, const char* title, float w, float h, bool* open) {
    const double start = first_seen(modal_key(id));
    float t = std::clamp(static_cast<float>((time() - start) / 0.22), 0.0f, 1.0f);
    if (t < 1) Tessel::RequestRedraw();
    // Cubic ease-out: t = 0 gives 0, t = 0.5 gives 0.875 and t = 1 gives 1. The size thus grows
    // from 94% to 100%, quickly at first, while the window rises 12 canvas units to its place.
    const float e = (t - 1) * (t - 1) * (t - 1) + 1;
    const float g = 0.94f + 0.06f * e;
    const float s = canvas_scale();
    const CanvasRect r = canvas_rect();
    const ImVec2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f + (1 - e) * 12 * s);
    const ImVec2 size(w * s * g, h * s * g);
    ImGui::SetNextWindowPos(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0, 0));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.25f + 0.75f * e);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16 * s, 40 * s));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    const int flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                      ImGuiWindowFlags_NoSavedSettings;
    const bool shown = ImGui::BeginPopupModal(id, open, flags);
    // Popped whether or not the popup is shown, to match the pushes above. The content that
    // follows is therefore laid out with the caller's own padding and alpha.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (shown) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 pos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
        const ImVec2 origin = to_screen(0, 0);
        list->PushClipRectFullScreen();
        // draw_panel takes canvas units, so the window's pixels are taken back through the canvas
        // origin and scale. Using the window's real size keeps the panel in step with the fade.
        draw_panel(list, (pos.x - origin.x) / s, (pos.y - origin.y) / s, wsize.x / s, wsize.y / s, title, false);
        list->PopClipRect();
        // A modal that can be closed shows its close box; Escape closes it too, once no field
        // holds the keyboard (the first Escape lets go of a field).
        if (open) {
            const bool clicked = close_box(list, pos, wsize, s);
            const bool escape = eng::imgui_compat::nav_key_pressed(eng::imgui_compat::NavKey::escape, false) &&
                                !ImGui::IsAnyItemActive();
            if (clicked || escape) {
                *open = false;
                ImGui::CloseCurrentPopup();
            }
        }
    }
    // Still true in the frame that closes the dialog: the caller draws its content once more and
    // must call end_modal.
    return shown;
}

void end_modal() { ImGui::EndPopup(); }

void set_toast_handler(std::function<void(Toast, const std::string&)> handler) {
    kit().toast_handler = std::move(handler);
}

void notify(Toast kind, const char* format, ...) {
    std::string text;
    char buffer[kNoticeBytes + 1];
    const char* pattern = format ? format : "";
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    // A formatting error drops the notice without telling anyone.
    if (n < 0) return;
    if (static_cast<size_t>(n) <= kNoticeBytes) {
        text.assign(buffer, static_cast<size_t>(n));
    } else {
        // Formatted again whole, so the cut can see which character the last byte belongs to.
        text.resize(static_cast<size_t>(n) + 1);
        // The first pass used up the argument list, so it is started again. A null format cannot
        // get here, since its empty pattern gives n = 0.
        va_start(args, format);
        std::vsnprintf(text.data(), text.size(), format, args);
        va_end(args);
        text.resize(Tessel::Utf8CutLength(text.data(), static_cast<size_t>(n), kNoticeBytes));
    }
    if (const auto& handler = kit().toast_handler) {
        handler(kind, text);
        return;
    }
    int toolkit_kind = Tessel::NotificationKind_Info;
    switch (kind) {
        case Toast::success: toolkit_kind = Tessel::NotificationKind_Success; break;
        case Toast::warning: toolkit_kind = Tessel::NotificationKind_Warning; break;
        case Toast::error: toolkit_kind = Tessel::NotificationKind_Error; break;
        default: break;
    }
    // The finished text goes through "%s", so a percent sign in it is not formatted a second time.
    Tessel::Notify(toolkit_kind, kind == Toast::error ? 6000.0f : 4000.0f, "%s", text.c_str());
}

int notify_progress(const std::string& text) {
    const int id = Tessel::Notify(Tessel::NotificationKind_Info, 60000.0f, "%s", text.c_str());
    Tessel::SetNotificationProgress(id, 0);
    return id;
}

void finish_progress(int id, bool ok, const std::string& text) {
    // The progress notice is dismissed even when a handler is set, because notify_progress put it
    // in the toolkit in either case.
    Tessel::DismissNotification(id);
    notify(ok ? Toast::success : Toast::error, "%s", text.c_str());
}

}  // namespace lkv::ui
