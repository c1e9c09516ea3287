#include "Engine/UI/tessel_hooks.h"

// FlushDeferred: Motion/tween_store.cpp; UpdateStyleTransition and WatchStyleSheet:
// Style/style_transition.cpp, Style/style_sheet.cpp.

namespace Tessel {

void RenderNotifications() {}
void CommandPalette() {}

}  // namespace Tessel
