#pragma once
// Keyboard and mouse state of one frame. Codes: 0 nothing, 1-255 Windows virtual keys (kept as
// the key space on every platform, so bindings in settings files travel), 256-260 mouse buttons.
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

constexpr uint32_t kMouseButtonBase = 255;  // mouse button n (1-5) is code 255 + n

struct Input {
    uint8_t keys[256] = {};
    uint8_t previous_keys[256] = {};
    uint8_t mouse[5] = {};
    uint8_t previous_mouse[5] = {};
    uint8_t key_pressed[256] = {};
    uint8_t mouse_pressed[5] = {};
    float wheel = 0;
    float mouse_dx = 0;
    float mouse_dy = 0;

    void set_key(uint32_t code, bool down);
    void set_mouse_button(uint32_t button, bool down);
    // Current states only; what was pressed earlier in the frame still counts until end_frame.
    void release_all();
    void end_frame();

    bool held(uint32_t code) const;
    // Went down since the last end of frame, even when already released again.
    bool pressed(uint32_t code) const;
    uint32_t first_pressed() const;
};

std::string key_name(uint32_t code);
uint32_t key_code(std::string_view name);

}  // namespace eng
