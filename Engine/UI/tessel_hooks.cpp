#include "Engine/UI/tessel_hooks.h"

namespace Tessel {

void UpdateStyleTransition() {}
void WatchStyleSheet(float) {}

}  // namespace Tessel
