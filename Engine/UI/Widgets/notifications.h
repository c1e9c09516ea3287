#pragma once
// Short messages stacked in a corner of the main viewport: they fade and slide in, hold while the
// pointer rests on them, fade out when their time is up or they are dismissed, and the stack
// closes up with a spring. The notices and their settings belong to the current UI context (a new
// context has none; without a context nothing is kept and Notify returns 0). UI thread only.
#include <imgui.h>

#include <cstdarg>

#include "Engine/Core/strings.h"

namespace Tessel {

enum NotificationKind : int {
    NotificationKind_None = 0,
    NotificationKind_Info = 1,
    NotificationKind_Success = 2,
    NotificationKind_Warning = 3,
    NotificationKind_Error = 4,
};

enum NotificationPosition : int {
    NotificationPosition_BottomRight = 0,
    NotificationPosition_BottomLeft = 1,
    NotificationPosition_TopRight = 2,
    NotificationPosition_TopLeft = 3,
};

struct Notification {
    int Id = 0;
    int Kind = 0;
    char Text[256] = {};
    float ElapsedMs = 0;
    float DurationMs = 0;
    float Progress = -1;
    float Height = 0;
    bool Dismissed = false;
    bool Hovered = false;
};

constexpr int kMaxNotificationRecords = 64;

// Text from players or data files goes through "%s", never as the format.
int Notify(int kind, float duration_ms, const char* format, ...) ENG_PRINTF_FORMAT(3, 4);
int NotifyV(int kind, float duration_ms, const char* format, va_list args) ENG_PRINTF_FORMAT(3, 0);
void DismissNotification(int id);
void SetNotificationProgress(int id, float fraction);
void ClearNotifications();
void SetNotificationPosition(int code);
void SetMaxNotifications(int n);
void RenderNotifications();
// Puts the notices in front of every window, also one brought to the front this frame (a
// window made or clicked after the notices were drawn): call between ImGui::EndFrame and
// ImGui::Render.
void RaiseNotifications();
ImU32 NotificationColor(int kind, float alpha);
void DrawNotificationIcon(ImDrawList* draw_list, int kind, ImVec2 top_left, float size, ImU32 color);

// The stored records, oldest first (for the kit's progress notice and for tests).
int GetNotificationCount();
const Notification* GetNotification(int index);

}  // namespace Tessel
