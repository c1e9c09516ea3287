#include "Engine/UI/tessel_hooks.h"

// FlushDeferred: Motion/tween_store.cpp. UpdateStyleTransition and WatchStyleSheet:
// Style/style_transition.cpp, Style/style_sheet.cpp. RenderNotifications, RaiseNotifications and CommandPalette:
// Widgets/notifications.cpp, Widgets/command_palette.cpp.
