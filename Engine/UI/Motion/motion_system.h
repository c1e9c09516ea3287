#pragma once
// What the operating system says about animation and power; polled by the tween store's upkeep.

namespace Tessel {

// True when the user switched interface animation off; false when unknown.
bool SystemPrefersReducedMotion();
// True when the machine runs on battery; false when unknown.
bool SystemOnBattery();

}  // namespace Tessel
