#pragma once
// The frame hooks of the system's own UI additions (animation, notifications, style sheets,
// command palette). Empty until those additions are built.

namespace Tessel {

void FlushDeferred();
void UpdateStyleTransition();
void WatchStyleSheet(float transition_ms);
void RenderNotifications();
void RaiseNotifications();
void CommandPalette();

}  // namespace Tessel
