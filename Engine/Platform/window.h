#pragma once
// The client's one top-level window (Win32 on Windows, SDL2 elsewhere): size, focus, the
// whole-screen mode, mouse look, keyboard and mouse state in the Windows virtual-key space, touch
// points, clipboard, IME rectangle.
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Platform/input.h"

#ifdef _WIN32
struct HWND__;
#else
struct SDL_Window;
union SDL_Event;
#endif

namespace eng {

struct WindowDesc {
    std::u16string title;
    int32_t width = 1280;
    int32_t height = 720;
    int32_t mode = 0;      // 1: borderless over the whole monitor; anything else windowed
    bool passive = false;  // screenshot and tour runs: no user input, shown without activation
};

struct TouchPoint {
    int32_t id = 0;
    float x = 0, y = 0;              // client pixels
    float press_x = 0, press_y = 0;  // where the finger went down
    uint8_t began = 0;               // went down in this frame
    uint8_t released = 0;            // lifted in this frame; the point leaves at the next pump
};

class Window {
public:
#ifdef _WIN32
    using Handle = HWND__*;
    // Sees every message before the game (handle, message, wparam, lparam); true: the message is
    // the UI library's, and the window answers 1 without handling it.
    std::function<bool(Handle, uint32_t, uint64_t, int64_t)> message_hook;
#else
    using Handle = SDL_Window*;
    // Sees every event before the game. Its answer does not withhold the event: the UI library's
    // SDL handler claims most input, and the game must still see keys and buttons.
    std::function<bool(const SDL_Event&)> message_hook;
#endif
    bool shortcut_keys_blocked = false;
    Handle handle = nullptr;
    int32_t width = 0, height = 0;
    bool focused = true;
    bool minimised = false;
    bool resized = false;
    bool quit = false;
    bool relative_mouse = false;
    bool cursor_hidden = false;
    bool passive = false;
    // The window shows on a display; false when the only video driver that started draws nowhere
    // (no display is running: SDL falls back to its off-screen driver).
    bool on_display = false;
    int32_t mode = 0;
    int32_t saved_rect[4] = {0, 0, 0, 0};  // outer left, top, right, bottom; right 0: none saved
    Input input;
    std::vector<TouchPoint> touches;  // in the order the fingers went down

    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool create(const WindowDesc& desc);
    // Handles every waiting event; returns false once quit is set.
    bool pump();
    bool take_resized();
    void set_mode(int32_t mode, int32_t width, int32_t height);
    void set_relative_mouse(bool on);
    void hide();
    std::pair<int32_t, int32_t> monitor_size() const;
    std::pair<int32_t, int32_t> max_client_size() const;
    std::vector<std::pair<int32_t, int32_t>> display_modes() const;
    bool cursor_pos(float& x, float& y) const;
    void set_cursor_pos(float x, float y);
    // The accessibility hot keys have no counterpart here; only the wanted state is kept.
    void block_shortcut_keys(bool block);

    std::string clipboard() const;
    void set_clipboard(const std::string& text);
    // Where the IME candidate window goes, in client pixels.
    void set_ime_rect(int32_t x, int32_t y, int32_t w, int32_t h);

#ifdef _WIN32
    // One message as the window procedure hands it on; its result is the procedure's.
    int64_t handle_message(Handle window, uint32_t message, uint64_t wparam, int64_t lparam);
#else
    // One event as the pump hands it on; public so that tests can feed events without a display.
    void handle_event(const SDL_Event& event);
#endif

private:
    void apply_cursor_state();
    void roll_touches();
};

// Windows: per-monitor DPI awareness (version 2, else version 1, else the system-wide call).
// Nothing to do elsewhere.
void set_dpi_awareness();

// Keeps the modes with width >= height, without repeats, sorted by width then height.
std::vector<std::pair<int32_t, int32_t>> clean_display_modes(
    std::vector<std::pair<int32_t, int32_t>> modes);

#ifndef _WIN32
// SDL scancode to Windows virtual key (0 when it has none). Modifiers give their sided codes.
uint32_t virtual_key_from_scancode(int scancode);
// Whether a window start whose only video driver draws nowhere should wait and try again: the
// environment names an X or Wayland display and asks for no driver by name (null: not set).
bool display_worth_waiting_for(std::string_view driver, const char* x_display, const char* wayland_display,
                               const char* asked_driver);
#endif

// 0 information, 1 warning, 2 error. parent may be null. In an unattended run only logs.
void message_box(const std::string& title, const std::string& text, int kind,
                 const Window* parent = nullptr);

// The system's folder picker with that title; the chosen folder, or empty when the player closed
// it or the system has none (the SDL build: the folder is named on the command line there). In an
// unattended run it does not open.
std::filesystem::path pick_folder(const std::string& title);

}  // namespace eng
