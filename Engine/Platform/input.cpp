/*
 * Keeps the keyboard and mouse state of a frame and translates between key codes and names. Key
 * and button events update the current state and latch each press; pressed combines that latch
 * with a comparison against the previous frame. end_frame must run after the frame's input has
 * been read, because it makes the current state the previous one and clears the latches, wheel and
 * motion. key_name and key_code share one table, then fall back to single characters and to KEY
 * with a number.
 */
#include "Engine/Platform/input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/strings.h"

namespace eng {

namespace {

struct KeyName {
    const char* name;
    uint32_t code;
};

// Names must be in upper case, because key_code converts only its argument before comparing.
// Letters and digits are left out since their codes equal their characters.
constexpr KeyName kKeyNames[] = {
    {"MOUSE1", 256},    {"MOUSE2", 257},   {"MOUSE3", 258},   {"MOUSE4", 259},
    {"MOUSE5", 260},    {"SPACE", 32},     {"LCTRL", 162},    {"CTRL", 17},
    {"LSHIFT", 160},    {"SHIFT", 16},     {"LALT", 164},     {"TAB", 9},
    {"ENTER", 13},      {"ESCAPE", 27},    {"BACKSPACE", 8},  {"UP", 38},
    {"DOWN", 40},       {"LEFT", 37},      {"RIGHT", 39},     {"F1", 112},
    {"F2", 113},        {"F3", 114},       {"F4", 115},       {"F5", 116},
    {"F6", 117},        {"F7", 118},       {"F8", 119},       {"F9", 120},
    {"F10", 121},       {"F11", 122},      {"F12", 123},      {"CAPSLOCK", 20},
    {"GRAVE", 192},     {"RSHIFT", 161},   {"RCTRL", 163},    {"RALT", 165},
    {"ALT", 18},        {"INSERT", 45},    {"DELETE", 46},    {"HOME", 36},
    {"END", 35},        {"PGUP", 33},      {"PGDN", 34},      {"NUM0", 96},
    {"NUM1", 97},       {"NUM2", 98},      {"NUM3", 99},      {"NUM4", 100},
    {"NUM5", 101},      {"NUM6", 102},     {"NUM7", 103},     {"NUM8", 104},
    {"NUM9", 105},      {"NUMSTAR", 106},  {"NUMPLUS", 107},  {"NUMMINUS", 109},
    {"NUMDOT", 110},    {"NUMSLASH", 111}, {"SEMICOLON", 186}, {"EQUALS", 187},
    {"COMMA", 188},     {"MINUS", 189},    {"PERIOD", 190},   {"SLASH", 191},
    {"LBRACKET", 219},  {"BACKSLASH", 220}, {"RBRACKET", 221}, {"APOSTROPHE", 222},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 68);

}  // namespace

void Input::set_key(uint32_t code, bool down) {
    if (code >= 256) return;
    // Only a change from up to down sets the latch, so key repeat does not count as a new press.
    if (down && !keys[code]) key_pressed[code] = 1;
    keys[code] = down ? 1 : 0;
}

void Input::set_mouse_button(uint32_t button, bool down) {
    if (button > 4) return;
    if (down && !mouse[button]) mouse_pressed[button] = 1;
    mouse[button] = down ? 1 : 0;
}

void Input::release_all() {
    std::memset(keys, 0, sizeof(keys));
    std::memset(mouse, 0, sizeof(mouse));
}

void Input::end_frame() {
    std::memcpy(previous_keys, keys, sizeof(keys));
    std::memcpy(previous_mouse, mouse, sizeof(mouse));
    std::memset(key_pressed, 0, sizeof(key_pressed));
    std::memset(mouse_pressed, 0, sizeof(mouse_pressed));
    wheel = 0;
    mouse_dx = 0;
    mouse_dy = 0;
}

bool Input::held(uint32_t code) const {
    if (code < 256) return keys[code] != 0;
    if (code <= kMouseButtonBase + 5) return mouse[code - 256] != 0;
    return false;
}

bool Input::pressed(uint32_t code) const {
    // The latch also catches a key that was held, released and pressed again within one frame,
    // where both states read down and the comparison sees nothing.
    if (code < 256) return (keys[code] && !previous_keys[code]) || key_pressed[code];
    if (code <= kMouseButtonBase + 5) {
        uint32_t b = code - 256;
        return (mouse[b] && !previous_mouse[b]) || mouse_pressed[b];
    }
    return false;
}

uint32_t Input::first_pressed() const {
    for (uint32_t code = 1; code <= kMouseButtonBase + 5; ++code) {
        if (pressed(code)) return code;
    }
    return 0;
}

std::string key_name(uint32_t code) {
    for (const KeyName& k : kKeyNames) {
        if (k.code == code) return k.name;
    }
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        return std::string(1, static_cast<char>(code));
    }
    return "KEY" + std::to_string(code);
}

uint32_t key_code(std::string_view name) {
    std::string upper = to_upper(name);
    for (const KeyName& k : kKeyNames) {
        if (upper == k.name) return k.code;
    }
    if (upper.size() == 1) {
        char c = upper[0];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<uint8_t>(c);
        return 0;
    }
    if (upper.size() >= 3 && upper.compare(0, 3, "KEY") == 0) {
        // Leading blanks and a sign are allowed; reading stops at the first non-digit.
        std::string rest = upper.substr(3);
        // Without digits this gives 0, so KEY alone is code 0. Large numbers are clamped to 32
        // bits, and negative ones wrap: KEY-1 becomes 4294967295, which held and pressed report as
        // not down.
        long long v = std::strtoll(rest.c_str(), nullptr, 10);
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    return 0;
}

}  // namespace eng
