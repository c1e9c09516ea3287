/*
 * Merges an XInput-style source and the Sony HID pads into one set of public fields, refreshed by
 * each poll. A poll saves the old buttons, then either copies the simulated state or reads both
 * sources and picks one of them. The family chosen stays in the object and steers the next choice,
 * the rumble target and the labels. Since first_pressed compares the last two polls, it should be
 * asked once after each poll. The free functions at the end translate button bits to names and
 * labels through a single table.
 */
#include "Engine/Platform/pads.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"

namespace eng {

namespace {

// name is the fixed code that pad_button_code looks up; xbox and sony are the labels shown to the
// player.
struct ButtonInfo {
    uint32_t bit;
    const char* name;
    const char* xbox;
    const char* sony;
};

// Codes must be upper case, because pad_button_code raises its argument to upper case and compares
// exactly. The null label is the button the two Sony families name differently; pad_button_label
// handles it before reading the sony column.
constexpr ButtonInfo kButtons[] = {
    {0x1, "DPAD_UP", "D-Pad Up", "D-Pad Up"},
    {0x2, "DPAD_DOWN", "D-Pad Down", "D-Pad Down"},
    {0x4, "DPAD_LEFT", "D-Pad Left", "D-Pad Left"},
    {0x8, "DPAD_RIGHT", "D-Pad Right", "D-Pad Right"},
    {0x10, "START", "Menu", "Options"},
    {0x20, "BACK", "View", nullptr},
    {0x40, "LS", "Left Stick", "L3"},
    {0x80, "RS", "Right Stick", "R3"},
    {0x100, "LB", "LB", "L1"},
    {0x200, "RB", "RB", "R1"},
    {0x1000, "A", "A", "Cross"},
    {0x2000, "B", "B", "Circle"},
    {0x4000, "X", "X", "Square"},
    {0x8000, "Y", "Y", "Triangle"},
    {0x10000, "LT", "LT", "L2"},
    {0x20000, "RT", "RT", "R2"},
};

const ButtonInfo* find_button(uint32_t bit) {
    for (const ButtonInfo& b : kButtons) {
        if (b.bit == bit) return &b;
    }
    return nullptr;
}

enum Source { kNone, kXInput, kSony };

// Decides whether a pad is being touched, so that stick or trigger values up to 0.3 can't take the
// role of source from another pad.
bool in_use(uint32_t buttons, const PadState& s) {
    return buttons != 0 || std::fabs(s.lx) > 0.3f || std::fabs(s.ly) > 0.3f ||
           std::fabs(s.rx) > 0.3f || std::fabs(s.ry) > 0.3f || s.lt > 0.3f || s.rt > 0.3f;
}

const char* family_log_name(int32_t family) {
    switch (family) {
        case kPadFamilyXbox: return "Xbox (XInput) pad";
        case kPadFamilyDualShock4: return "DualShock 4";
        default: return "DualSense";
    }
}

const char* family_pad_name(int32_t family) {
    switch (family) {
        case kPadFamilyXbox: return "Xbox controller";
        case kPadFamilyDualShock4: return "DualShock 4";
        case kPadFamilyDualSense: return "DualSense";
        default: return "";
    }
}

}  // namespace

// Rescales what lies beyond the dead zone to 0..1, so motion starts from zero at its edge instead
// of jumping. With a dead zone of 7849, -20000 gives -(12151 / 24918), about -0.488. The min is
// needed for -32768, whose size is one more than 32767.
float xinput_stick(int16_t value, int dead_zone) {
    int v = value;
    int a = std::abs(v);
    if (a < dead_zone) return 0.0f;
    float m = std::min(1.0f, static_cast<float>(a - dead_zone) / static_cast<float>(32767 - dead_zone));
    return v < 0 ? -m : m;
}

// Unlike the sticks, the value is not rescaled past the threshold: 30 gives 0, while 31 gives
// 31/255, about 0.12.
float xinput_trigger(uint8_t value) {
    return value <= 30 ? 0.0f : static_cast<float>(value) / 255.0f;
}

Pads::Pads() : Pads(make_xinput_source(), nullptr) {
    // The scanner thread starts only once SDL is up: SDL's first start may fork a helper (the
    // session bus's autolaunch) whose child calls malloc, and a thread holding an allocator lock
    // at that fork (ASan's allocator is not fork-safe) leaves the child, and SDL waiting for it,
    // stuck for good. Made as two arguments of one call, their order was the compiler's choice.
    hid = std::make_unique<HidPads>(true);
}

Pads::Pads(std::unique_ptr<XInputSource> xinput, std::unique_ptr<HidPads> hid_pads)
    : hid(std::move(hid_pads)), xinput_(std::move(xinput)) {
    simulated_state.family = kPadFamilyXbox;
}

Pads::~Pads() {
    // The HID side is stopped and freed first, while xinput_ is still alive; left to member order,
    // xinput_ would go before it.
    if (hid) hid->stop();
    hid.reset();
}

// The state is copied, so the caller's may go away afterwards. Null returns to the real pads at
// the next poll.
void Pads::set_test_state(const PadState* state) {
    if (state) {
        simulated = true;
        simulated_state = *state;
    } else {
        simulated = false;
    }
}

void Pads::poll() {
    // Must come before buttons is overwritten: first_pressed and active both rest on this pair.
    previous_buttons = buttons;
    if (simulated) {
        const PadState& s = simulated_state;
        connected = true;
        family = s.family;
        name = "Test controller";
        buttons = s.buttons;
        if (s.lt > 0.5f) buttons |= kPadLeftTrigger;
        if (s.rt > 0.5f) buttons |= kPadRightTrigger;
        lx = s.lx;
        ly = s.ly;
        rx = s.rx;
        ry = s.ry;
        lt = s.lt;
        rt = s.rt;
        // Here the motions are summed against 0.2, not tested one by one against 0.3 as in in_use.
        active = buttons != previous_buttons ||
                 std::fabs(lx) + std::fabs(ly) + std::fabs(rx) + std::fabs(ry) + lt + rt > 0.2f;
        return;
    }

    XInputGamepad pad;
    if (xinput_slot < 0 && xinput_) {
        // Probing four users is limited to one poll in 61: a probe sets 60, the next 60 polls see
        // 60 down to 1, and the one after sees 0. The count only runs while no slot is held, so
        // after a pad is lost the search resumes with the wait left over from its last probe.
        int before = rescan_countdown--;
        if (before <= 0) {
            rescan_countdown = 60;
            for (int user = 0; user < 4; ++user) {
                if (xinput_->get_state(user, pad)) {
                    xinput_slot = user;
                    log::print(log::info, "Pad: XInput pad %d", user);
                    break;
                }
            }
        }
    }
    bool x_ok = false;
    PadState x;
    if (xinput_slot >= 0) {
        if (xinput_ && xinput_->get_state(xinput_slot, pad)) {
            x_ok = true;
            x.lx = xinput_stick(pad.lx, kLeftStickDeadZone);
            x.ly = xinput_stick(pad.ly, kLeftStickDeadZone);
            x.rx = xinput_stick(pad.rx, kRightStickDeadZone);
            x.ry = xinput_stick(pad.ry, kRightStickDeadZone);
            x.lt = xinput_trigger(pad.left_trigger);
            x.rt = xinput_trigger(pad.right_trigger);
            // Drops 0x400 and 0x800, which have no entry in kButtons, so they can't surface in
            // first_pressed as nameless buttons.
            x.buttons = pad.buttons & ~0xC00u;
            if (x.lt > 0.5f) x.buttons |= kPadLeftTrigger;
            if (x.rt > 0.5f) x.buttons |= kPadRightTrigger;
        } else {
            // One failed read gives the slot up; a Sony pad can still be chosen in this same poll.
            xinput_slot = -1;
        }
    }

    std::optional<std::pair<int32_t, PadState>> sony;
    if (hid) sony = hid->freshest();

    bool sony_used = sony && in_use(sony->second.buttons, sony->second);
    bool x_used = x_ok && in_use(x.buttons, x);
    int32_t source = kPadFamilyNone;
    const PadState* from = nullptr;
    // A pad in use beats an idle one, and Sony wins if both are in use. With both idle, the Xbox
    // pad stays only if it was already the source; otherwise the Sony pad is taken, and an idle
    // Xbox pad comes last.
    if (sony_used) {
        source = sony->first;
        from = &sony->second;
    } else if (x_used) {
        source = kPadFamilyXbox;
        from = &x;
    } else if (x_ok && family == kPadFamilyXbox) {
        source = kPadFamilyXbox;
        from = &x;
    } else if (sony) {
        source = sony->first;
        from = &sony->second;
    } else if (x_ok) {
        source = kPadFamilyXbox;
        from = &x;
    }

    if (source != kPadFamilyNone && source != family) {
        log::print(log::info, "Pad: reading the %s", family_log_name(source));
    }
    connected = source != kPadFamilyNone;
    family = source;
    name = family_pad_name(source);
    // With no pad everything reads as released, so a button held while unplugging doesn't stay
    // down.
    if (!from) {
        buttons = 0;
        lx = ly = rx = ry = lt = rt = 0;
        active = false;
        return;
    }
    buttons = from->buttons;
    lx = from->lx;
    ly = from->ly;
    rx = from->rx;
    ry = from->ry;
    lt = from->lt;
    rt = from->rt;
    // The comparison makes the poll in which a button is released count as active too.
    active = buttons != previous_buttons || in_use(buttons, *from);
}

uint32_t Pads::first_pressed() const {
    // The lowest new bit wins when several go down together: going from 0x1000 to 0x3001 gives
    // 0x1, not 0x2000. The right trigger is the highest bit there is.
    for (uint32_t bit = 1; bit <= kPadRightTrigger; bit <<= 1) {
        if ((buttons & bit) && !(previous_buttons & bit)) return bit;
    }
    return 0;
}

void Pads::rumble(float left, float right) {
    if (!simulated) {
        // An XInput pad is sent the speeds on every call. HID pads get a report only when a side
        // moved by more than 0.01 since the previous call, whose values are stored at the end even
        // if nothing was sent.
        if (family == kPadFamilyXbox && xinput_slot >= 0 && xinput_) {
            auto speed = [](float v) {
                // 0.5 becomes 32767, as the fraction is cut off; values outside 0..1 are clamped
                // first, since they wouldn't fit 16 bits.
                return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
            };
            xinput_->set_state(xinput_slot, speed(left), speed(right));
        } else if (std::fabs(left - last_rumble_left) > 0.01f ||
                   std::fabs(right - last_rumble_right) > 0.01f) {
            if (hid) hid->rumble_all(left, right);
        }
    }
    last_rumble_left = left;
    last_rumble_right = right;
}

std::string pad_button_name(uint32_t bit) {
    const ButtonInfo* b = find_button(bit);
    return b ? b->name : "";
}

uint32_t pad_button_code(std::string_view name) {
    std::string upper = to_upper(name);
    for (const ButtonInfo& b : kButtons) {
        if (upper == b.name) return b.bit;
    }
    return 0;
}

std::string pad_button_label(uint32_t bit, int32_t family) {
    const ButtonInfo* b = find_button(bit);
    if (!b) return "-";
    bool sony = family == kPadFamilyDualShock4 || family == kPadFamilyDualSense;
    // Any family that isn't Sony, including none at all, gets the Xbox labels.
    if (!sony) return b->xbox;
    if (bit == 0x20) return family == kPadFamilyDualSense ? "Create" : "Share";
    return b->sony;
}

}  // namespace eng
