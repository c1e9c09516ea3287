// Xbox-style pads through XInput 1.4.
#include <windows.h>
#include <xinput.h>

#include "Engine/Platform/pads.h"

namespace eng {

namespace {

// Keeps no state: the system numbers the users, and buttons, ranges and axis directions already
// match XInputGamepad, so fields are copied unconverted.
class SystemXInputSource final : public XInputSource {
public:
    bool get_state(int user, XInputGamepad& out) override {
        // Checked before the cast, which would turn a negative user into a huge number.
        if (user < 0 || user > 3) return false;
        XINPUT_STATE state{};
        // An empty slot fails here, leaving out untouched.
        if (XInputGetState(DWORD(user), &state) != ERROR_SUCCESS) return false;
        const XINPUT_GAMEPAD& g = state.Gamepad;
        out.buttons = g.wButtons;
        out.left_trigger = g.bLeftTrigger;
        out.right_trigger = g.bRightTrigger;
        out.lx = g.sThumbLX;
        out.ly = g.sThumbLY;
        out.rx = g.sThumbRX;
        out.ry = g.sThumbRY;
        return true;
    }

    void set_state(int user, uint16_t left, uint16_t right) override {
        if (user < 0 || user > 3) return;
        // The first field is the left, low-frequency motor.
        XINPUT_VIBRATION vibration{left, right};
        XInputSetState(DWORD(user), &vibration);
    }
};

}  // namespace

std::unique_ptr<XInputSource> make_xinput_source() { return std::make_unique<SystemXInputSource>(); }

}  // namespace eng
