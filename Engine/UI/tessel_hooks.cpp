#include "Engine/UI/tessel_hooks.h"

namespace Tessel {

void FlushDeferred() {}
void UpdateStyleTransition() {}
void WatchStyleSheet(float) {}
void RenderNotifications() {}
void CommandPalette() {}

}  // namespace Tessel
