/*
 * Asks Windows for the animation and battery state; a failed query, or an unknown power line,
 * reads as false.
 */
#include "Engine/UI/Motion/motion_system.h"

#include <windows.h>

namespace Tessel {

bool SystemPrefersReducedMotion() {
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return false;
    return !enabled;
}

bool SystemOnBattery() {
    SYSTEM_POWER_STATUS status{};
    return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
}

}  // namespace Tessel
