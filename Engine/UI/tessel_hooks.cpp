#include "Engine/UI/tessel_hooks.h"

// UpdateStyleTransition and WatchStyleSheet: Style/style_transition.cpp, Style/style_sheet.cpp.

namespace Tessel {

void FlushDeferred() {}
void RenderNotifications() {}
void CommandPalette() {}

}  // namespace Tessel
