#pragma once
#include <cstdint>

namespace eng {

// One pad's snapshot. Buttons are XInput's bits plus 0x10000 (left trigger) and 0x20000 (right).
struct PadState {
    uint32_t buttons = 0;
    float lx = 0, ly = 0;  // -1..1, x right, y up
    float rx = 0, ry = 0;
    float lt = 0, rt = 0;  // 0..1
    int32_t family = 0;    // simulated states only: 1 Xbox, 2 DualShock 4, 3 DualSense
};
static_assert(sizeof(PadState) == 32);

constexpr uint32_t kPadLeftTrigger = 0x10000;
constexpr uint32_t kPadRightTrigger = 0x20000;

}  // namespace eng
