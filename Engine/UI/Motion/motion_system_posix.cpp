#include "Engine/UI/Motion/motion_system.h"

namespace Tessel {

// The desktops have no common switch for interface animation; the setting stays the user's.
bool SystemPrefersReducedMotion() { return false; }

// Nothing reads the power state yet; without a portable query it reads as mains power.
bool SystemOnBattery() { return false; }

}  // namespace Tessel
