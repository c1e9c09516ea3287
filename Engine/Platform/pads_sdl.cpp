// Xbox-style pads through SDL's game controller API, presented as XInput's gamepad record.
#include <SDL.h>

#include <algorithm>

#include "Engine/Platform/pads.h"

namespace eng {

namespace {

constexpr uint16_t kSonyVendor = 0x054C;

struct ButtonMap {
    SDL_GameControllerButton button;
    uint16_t bit;
};

constexpr ButtonMap kButtonMap[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x2},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x4},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x8},
    {SDL_CONTROLLER_BUTTON_START, 0x10},        {SDL_CONTROLLER_BUTTON_BACK, 0x20},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x40},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x80},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x200},
    {SDL_CONTROLLER_BUTTON_A, 0x1000},          {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x4000},          {SDL_CONTROLLER_BUTTON_Y, 0x8000},
};

// SDL's y axes grow downwards, XInput's upwards.
int16_t up_positive(Sint16 v) { return static_cast<int16_t>(std::clamp(-static_cast<int>(v), -32768, 32767)); }

// Negative readings count as released. Adding 16383, half the divisor, rounds to the nearest step:
// 16384 gives 128 and 32767 gives 255.
uint8_t trigger_byte(Sint16 v) {
    int t = std::clamp(static_cast<int>(v), 0, 32767);
    return static_cast<uint8_t>((t * 255 + 16383) / 32767);
}

// Each of the four user numbers owns at most one opened controller and keeps it until it is
// detached. A number says nothing about SDL's device order: whichever user is asked first takes
// the first free pad.
class SdlXInputSource final : public XInputSource {
public:
    SdlXInputSource() {
        // Sony pads are ours over hidraw: SDL must not open them through its own HID drivers.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The hints come first because SDL consults them while the subsystem starts. If the start
        // fails, ok_ stays false and every user reads as having no pad.
        ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    ~SdlXInputSource() override {
        // Controllers are closed while the subsystem still runs. It is then released only if our
        // start succeeded, since SDL counts starts and stops.
        for (SDL_GameController*& c : users_) {
            if (c) SDL_GameControllerClose(c);
            c = nullptr;
        }
        if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    bool get_state(int user, XInputGamepad& out) override {
        if (!ok_ || user < 0 || user > 3) return false;
        // Refreshes SDL's view of the pads, so readings don't depend on anyone pumping its event
        // queue.
        SDL_GameControllerUpdate();
        SDL_GameController*& c = users_[user];
        // A detached pad fails this call even if another is waiting, so the caller notices the
        // loss; the next call for this user may open a new one.
        if (c && !SDL_GameControllerGetAttached(c)) {
            SDL_GameControllerClose(c);
            c = nullptr;
            return false;
        }
        if (!c) c = open_next();
        if (!c) return false;
        // Filled on the side and copied at the end, so out is untouched whenever false is
        // returned.
        XInputGamepad g;
        for (const ButtonMap& m : kButtonMap) {
            if (SDL_GameControllerGetButton(c, m.button)) g.buttons |= m.bit;
        }
        g.lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        g.ly = up_positive(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        g.rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        g.ry = up_positive(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        g.left_trigger = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        g.right_trigger = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        out = g;
        return true;
    }

    void set_state(int user, uint16_t left, uint16_t right) override {
        // Never opens a pad: a user that get_state hasn't filled is ignored.
        if (!ok_ || user < 0 || user > 3 || !users_[user]) return;
        // XInput's motors run until told otherwise; SDL's stop after a duration, so take the
        // longest it allows.
        SDL_GameControllerRumble(users_[user], left, right, 0xFFFF);
    }

private:
    // Finds the first game controller that no user holds. Device indices shift as pads come and
    // go, so held pads are recognised by instance id, which stays with one connection.
    SDL_GameController* open_next() {
        int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            if (!SDL_IsGameController(i)) continue;
            // Otherwise a Sony pad would be read twice, here and by HidPads.
            if (SDL_JoystickGetDeviceVendor(i) == kSonyVendor) continue;
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            bool taken = false;
            for (SDL_GameController* other : users_) {
                if (other && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(other)) == id) {
                    taken = true;
                }
            }
            if (taken) continue;
            // A device that fails to open is passed over in favour of the next one.
            if (SDL_GameController* c = SDL_GameControllerOpen(i)) return c;
        }
        return nullptr;
    }

    bool ok_ = false;
    SDL_GameController* users_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace

std::unique_ptr<XInputSource> make_xinput_source() { return std::make_unique<SdlXInputSource>(); }

}  // namespace eng
