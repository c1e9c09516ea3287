#pragma once
// The one merged game pad: an Xbox-style pad (read as XInput's state) or a Sony pad over HID,
// whichever the player touched last.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Platform/hid_pads.h"
#include "Engine/Platform/pad_state.h"

namespace eng {

// XInput's gamepad record: sticks int16 with y up, triggers 0-255.
struct XInputGamepad {
    uint16_t buttons = 0;
    uint8_t left_trigger = 0, right_trigger = 0;
    int16_t lx = 0, ly = 0, rx = 0, ry = 0;
};

// Where XInput-style pads come from: users 0-3 as XInput numbers them.
class XInputSource {
public:
    virtual ~XInputSource() = default;
    virtual bool get_state(int user, XInputGamepad& out) = 0;
    // Motor speeds 0-65535, left the low-frequency one.
    virtual void set_state(int user, uint16_t left, uint16_t right) = 0;
};

// The system's XInput pads (on Linux SDL's game controllers, Sony pads skipped: HidPads reads
// those).
std::unique_ptr<XInputSource> make_xinput_source();

// The per-axis dead zone and trigger threshold of an XInput reading.
float xinput_stick(int16_t value, int dead_zone);
float xinput_trigger(uint8_t value);
constexpr int kLeftStickDeadZone = 7849;
constexpr int kRightStickDeadZone = 8689;

class Pads {
public:
    std::unique_ptr<HidPads> hid;
    bool connected = false;
    int32_t family = 0;
    std::string name;
    int32_t xinput_slot = -1;
    uint32_t buttons = 0;
    uint32_t previous_buttons = 0;
    float lx = 0, ly = 0, rx = 0, ry = 0;
    float lt = 0, rt = 0;
    bool active = false;
    int32_t rescan_countdown = 0;
    float last_rumble_left = 0, last_rumble_right = 0;
    bool simulated = false;
    PadState simulated_state;

    Pads();
    // For tests and tools: the pads come from these sources.
    Pads(std::unique_ptr<XInputSource> xinput, std::unique_ptr<HidPads> hid_pads);
    ~Pads();
    Pads(const Pads&) = delete;
    Pads& operator=(const Pads&) = delete;

    void poll();
    void set_test_state(const PadState* state);
    uint32_t first_pressed() const;
    void rumble(float left, float right);

private:
    std::unique_ptr<XInputSource> xinput_;
};

std::string pad_button_name(uint32_t bit);
uint32_t pad_button_code(std::string_view name);
std::string pad_button_label(uint32_t bit, int32_t family);

}  // namespace eng
