/*
 * Owns the game's SDL window and turns SDL events into state that the game reads: keys, mouse,
 * touches, size, focus and quit. pump() runs once per round: it ages the touches and then sends
 * each waiting event through handle_event. Changes of focus, size, mode or mouse wish end in
 * apply_cursor_state, which works out afresh whether the mouse is captured. create() takes a
 * reference on SDL's video subsystem that the destructor gives back, while the display queries
 * hold one of their own and so work without a window. A passive window drops input events and
 * never captures the mouse.
 */
#include "Engine/Platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Core/unattended.h"

namespace eng {

namespace {

// Holds the video subsystem for a query made while no window exists (SDL counts the references).
class VideoRef {
public:
    VideoRef() : ok_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~VideoRef() {
        // Only a successful init is paired with a quit; an extra quit would take away a reference
        // that someone else holds.
        if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// False for the drivers that show nothing. An unknown or empty name counts as drawing, so
// start_video does not wait when SDL names no driver.
bool draws_somewhere(std::string_view driver) { return driver != "offscreen" && driver != "dummy" && driver != "evdev"; }

// The video subsystem, waiting up to two seconds for a named display that did not answer at once:
// SDL otherwise settles for a driver that draws nowhere, and the game would end without a window
// on a desktop whose X server was briefly slow to take a client.
bool start_video() {
    // Eight tries have seven waits between them: 7 x 250 ms = 1.75 s, besides the time the tries
    // take.
    constexpr int kTries = 8;
    constexpr uint32_t kWaitMs = 250;
    for (int tried = 1;; ++tried) {
        // An outright failure is not tried again; the wait is for an init that succeeds with a
        // driver that draws nowhere.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        const char* current = SDL_GetCurrentVideoDriver();
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // The last try accepts whatever driver SDL chose. On true the reference is kept, and the
        // caller must give it back.
        if (tried == kTries ||
            !display_worth_waiting_for(current ? current : "", x, wayland, std::getenv("SDL_VIDEODRIVER"))) {
            return true;
        }
        // Said once, not on every try. One of the two names is set here, or
        // display_worth_waiting_for would have been false, so wayland is not null when x is unset
        // or empty.
        if (tried == 1)
            log::print(log::warn, "Window: the display %s did not answer; trying again", x && *x ? x : wayland);
        // The subsystem must be given up first: a second init would just add a reference to the
        // driver already running and look for no other.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Delay(kWaitMs);
    }
}

// The events that a passive window ignores. Focus changes are among them, so such a window never
// marks itself focused from an event; resizing, minimising and closing still get through.
bool is_input_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            return true;
        case SDL_WINDOWEVENT:
            return e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                   e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                   e.window.event == SDL_WINDOWEVENT_TAKE_FOCUS;
        default:
            return false;
    }
}

// Falls back to display 0 without a window or when SDL cannot tell, so the result can be passed
// straight to the display queries.
int display_of(SDL_Window* handle) {
    if (!handle) return 0;
    int index = SDL_GetWindowDisplayIndex(handle);
    return index < 0 ? 0 : index;
}

// Frame sizes of the window manager's decoration; zeros when it will not say (no manager).
void frame_of(SDL_Window* handle, int& top, int& left, int& bottom, int& right) {
    top = left = bottom = right = 0;
    // Failure clears the four again, so callers can do sums with them without a check.
    if (handle && SDL_GetWindowBordersSize(handle, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
}

}  // namespace

// Maps a physical key position to a virtual key number, or 0 for a key that has none. Runs that
// are in the same order on both sides are mapped by offset: F5 is 112 + 4 = 116. Left and right
// modifiers get separate numbers here; handle_event adds the common ones.
uint32_t virtual_key_from_scancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    // Stops at 9 because SDL puts the 0 key after 9, while the character '0' comes before '1'; the
    // switch handles 0. The keypad below is split the same way.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
    // A range of its own, as SDL's F13 does not follow directly on F12.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 124 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_RETURN: return 13;
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_SPACE: return 32;
        case SDL_SCANCODE_MINUS: return 189;
        case SDL_SCANCODE_EQUALS: return 187;
        case SDL_SCANCODE_LEFTBRACKET: return 219;
        case SDL_SCANCODE_RIGHTBRACKET: return 221;
        case SDL_SCANCODE_BACKSLASH: return 220;
        case SDL_SCANCODE_NONUSHASH: return 220;  // the same physical key position
        case SDL_SCANCODE_SEMICOLON: return 186;
        case SDL_SCANCODE_APOSTROPHE: return 222;
        case SDL_SCANCODE_GRAVE: return 192;
        case SDL_SCANCODE_COMMA: return 188;
        case SDL_SCANCODE_PERIOD: return 190;
        case SDL_SCANCODE_SLASH: return 191;
        case SDL_SCANCODE_CAPSLOCK: return 20;
        case SDL_SCANCODE_PRINTSCREEN: return 44;
        case SDL_SCANCODE_SCROLLLOCK: return 145;
        case SDL_SCANCODE_PAUSE: return 19;
        case SDL_SCANCODE_INSERT: return 45;
        case SDL_SCANCODE_HOME: return 36;
        case SDL_SCANCODE_PAGEUP: return 33;
        case SDL_SCANCODE_DELETE: return 46;
        case SDL_SCANCODE_END: return 35;
        case SDL_SCANCODE_PAGEDOWN: return 34;
        case SDL_SCANCODE_RIGHT: return 39;
        case SDL_SCANCODE_LEFT: return 37;
        case SDL_SCANCODE_DOWN: return 40;
        case SDL_SCANCODE_UP: return 38;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
        case SDL_SCANCODE_KP_DIVIDE: return 111;
        case SDL_SCANCODE_KP_MULTIPLY: return 106;
        case SDL_SCANCODE_KP_MINUS: return 109;
        case SDL_SCANCODE_KP_PLUS: return 107;
        // The same number as Return, so the game cannot tell the two keys apart.
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_KP_0: return 96;
        case SDL_SCANCODE_KP_PERIOD: return 110;
        case SDL_SCANCODE_NONUSBACKSLASH: return 226;
        case SDL_SCANCODE_APPLICATION: return 93;
        case SDL_SCANCODE_LANG1: return 21;  // Hangul / Kana
        case SDL_SCANCODE_LANG2: return 25;  // Hanja
        case SDL_SCANCODE_LCTRL: return 162;
        case SDL_SCANCODE_LSHIFT: return 160;
        case SDL_SCANCODE_LALT: return 164;
        case SDL_SCANCODE_LGUI: return 91;
        case SDL_SCANCODE_RCTRL: return 163;
        case SDL_SCANCODE_RSHIFT: return 161;
        case SDL_SCANCODE_RALT: return 165;
        case SDL_SCANCODE_RGUI: return 92;
        default: return 0;
    }
}

void set_dpi_awareness() {}

Window::~Window() {
    if (handle) {
        // The mouse is released and the cursor shown while the window still exists;
        // apply_cursor_state makes no SDL calls once handle is null.
        relative_mouse = false;
        apply_cursor_state();
        block_shortcut_keys(false);
        SDL_DestroyWindow(handle);
        handle = nullptr;
        // Gives back the reference kept since create(), after the window that depends on it is
        // gone.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    message_hook = nullptr;
}

// True when SDL ended with a driver that draws nowhere although the environment names a display
// and nobody asked for a certain driver. "offscreen" with DISPLAY set to ":0" is worth a wait;
// "x11" is not, nor is "offscreen" when SDL_VIDEODRIVER is set. The settings come in as arguments,
// so the rule itself reads no environment.
bool display_worth_waiting_for(std::string_view driver, const char* x_display, const char* wayland_display,
                               const char* asked_driver) {
    // A variable set to an empty string counts as unset.
    const auto named = [](const char* v) { return v && *v; };
    return !draws_somewhere(driver) && (named(x_display) || named(wayland_display)) && !named(asked_driver);
}

// Makes the window and shows it. A second call while a window exists returns false and leaves that
// window alone. A failure keeps neither a window nor a video reference.
bool Window::create(const WindowDesc& desc) {
    if (handle) return false;
    if (!start_video()) return false;
    passive = desc.passive;
    // SDL reads this hint when a window is shown, so it is set before SDL_ShowWindow. It holds for
    // the whole process, hence the explicit "0" for a normal window.
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, passive ? "1" : "0");
    std::string title = to_utf8(desc.title);
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                     SDL_WINDOWPOS_CENTERED_DISPLAY(0), std::max(desc.width, 1),
                                     std::max(desc.height, 1),
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!w) {
        // Gives back the reference that start_video took, since the destructor does so only when
        // there is a handle.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    handle = w;
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    on_display = draws_somewhere(driver);
    if (!on_display) log::print(log::info, "Window: no display; the %s video driver draws nowhere", driver.data());
    // Read back, because the window may not get the size that was asked for.
    SDL_GetWindowSize(handle, &width, &height);
    SDL_ShowWindow(handle);
    // The frame cannot be dragged below 640 x 480 outer pixels.
    int top, left, bottom, right;
    frame_of(handle, top, left, bottom, right);
    // SDL's minimum is for the client area, so the frame is taken off: with borders of 8, 8 and 8
    // and a title of 30, it is 624 x 442.
    SDL_SetWindowMinimumSize(handle, std::max(640 - left - right, 1),
                             std::max(480 - top - bottom, 1));
    // The window just made is already in mode 0 with the wanted size, so only another mode needs
    // the call.
    if (desc.mode != 0) set_mode(desc.mode, desc.width, desc.height);
    return true;
}

// Ends the previous round: fingers lifted in it are dropped and the rest are no longer new. A
// lifted finger thus stays in the list until the next pump(), and a quick tap can show began and
// released together.
void Window::roll_touches() {
    std::erase_if(touches, [](const TouchPoint& t) { return t.released != 0; });
    for (TouchPoint& t : touches) t.began = 0;
}

bool Window::pump() {
    // Must come before the polling, or touches that start in this round would lose their began
    // mark at once.
    roll_touches();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    // False once quit is set. Nothing here clears it, so later calls return false too.
    return !quit;
}

// Reports a size change once; reading it clears the flag.
bool Window::take_resized() {
    bool r = resized;
    resized = false;
    return r;
}

void Window::handle_event(const SDL_Event& e) {
    // Comes before the hook, so the hook does not see input meant for a passive window either.
    if (passive && is_input_event(e)) return;
    // The hook runs before the state below is updated, and it also gets events of other windows.
    if (message_hook) message_hook(e);
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT: {
            if (handle && e.window.windowID != SDL_GetWindowID(handle)) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: {
                    int32_t w = e.window.data1, h = e.window.data2;
                    // A zero size is ignored, so width and height keep the last usable values. SDL
                    // may send both events for one change; the second finds the size already
                    // stored and does not raise resized again.
                    if (w != 0 && h != 0 && (w != width || h != height)) {
                        width = w;
                        height = h;
                        resized = true;
                    }
                    apply_cursor_state();
                    break;
                }
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised = true;
                    apply_cursor_state();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised = false;
                    apply_cursor_state();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focused = true;
                    apply_cursor_state();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    focused = false;
                    // Keys let go while another window has the focus send no event here, so they
                    // would stay down.
                    input.release_all();
                    // Later motion or lift events of these fingers find no entry and are ignored.
                    touches.clear();
                    apply_cursor_state();
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    quit = true;  // the window stays until the owner ends
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            int sc = e.key.keysym.scancode;
            SDL_Keycode sym = e.key.keysym.sym;
            // Letters follow the layout, as the virtual keys do; everything else its position.
            uint32_t vk = (sym >= 'a' && sym <= 'z') ? static_cast<uint32_t>(sym - 'a' + 'A')
                                                     : virtual_key_from_scancode(sc);
            // A modifier is reported under two numbers: left shift sets the common 16 here and its
            // own 160 below.
            switch (sc) {
                case SDL_SCANCODE_LSHIFT:
                case SDL_SCANCODE_RSHIFT:
                    input.set_key(16, down);
                    break;
                case SDL_SCANCODE_LCTRL:
                case SDL_SCANCODE_RCTRL:
                    input.set_key(17, down);
                    break;
                case SDL_SCANCODE_LALT:
                case SDL_SCANCODE_RALT:
                    input.set_key(18, down);
                    break;
                default:
                    break;
            }
            if (vk != 0) input.set_key(vk, down);
            // The key has already reached the input state by now; Alt+F4 also asks to quit.
            if (down && sc == SDL_SCANCODE_F4 && (e.key.keysym.mod & KMOD_ALT)) quit = true;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also makes mouse events out of touches. They are dropped here and under motion,
            // since the finger events report the same touch.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: input.set_mouse_button(0, down); break;
                case SDL_BUTTON_RIGHT: input.set_mouse_button(1, down); break;
                case SDL_BUTTON_MIDDLE: input.set_mouse_button(2, down); break;
                case SDL_BUTTON_X1: input.set_mouse_button(3, down); break;
                case SDL_BUTTON_X2: input.set_mouse_button(4, down); break;
                default: break;
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            float y = e.wheel.preciseY;
            // With reversed scrolling SDL gives the opposite sign; turning it back gives one
            // meaning to up and down.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            input.wheel += y;
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // Added up, since several motion events can arrive in one pump().
            input.mouse_dx += static_cast<float>(e.motion.xrel);
            input.mouse_dy += static_cast<float>(e.motion.yrel);
            break;
        case SDL_FINGERDOWN: {
            TouchPoint t;
            t.id = static_cast<int32_t>(e.tfinger.fingerId);
            // Finger positions come as fractions of the window: 0.5 in a width of 1280 is 640.
            // press_x and press_y keep the starting point while x and y move.
            t.x = t.press_x = e.tfinger.x * static_cast<float>(width);
            t.y = t.press_y = e.tfinger.y * static_cast<float>(height);
            t.began = 1;
            touches.push_back(t);
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int32_t id = static_cast<int32_t>(e.tfinger.fingerId);
            for (TouchPoint& t : touches) {
                // Lifted fingers are passed over, as they stay in the list until the next round
                // and a new finger may carry the same id.
                if (t.id != id || t.released) continue;
                t.x = e.tfinger.x * static_cast<float>(width);
                t.y = e.tfinger.y * static_cast<float>(height);
                if (e.type == SDL_FINGERUP) t.released = 1;
                break;
            }
            break;
        }
        default:
            break;
    }
}

// Mode 1 is a borderless window over the whole display and ignores w and h. Any other value gives
// a framed window with a client area of w x h, at least 1 x 1.
void Window::set_mode(int32_t new_mode, int32_t w, int32_t h) {
    if (!handle) return;
    int top, left, bottom, right;
    frame_of(handle, top, left, bottom, right);
    if (new_mode == 1) {
        // Saved only when leaving the framed mode; a repeated call with mode 1 would otherwise
        // store the borderless rectangle.
        if (mode == 0) {
            int x, y, cw, ch;
            SDL_GetWindowPosition(handle, &x, &y);
            SDL_GetWindowSize(handle, &cw, &ch);
            // The outer edges, frame included. A client area of 800 x 600 at 108, 130 with borders
            // of 8 and a title of 30 is saved as 100, 100, 916, 738.
            saved_rect[0] = x - left;
            saved_rect[1] = y - top;
            saved_rect[2] = x + cw + right;
            saved_rect[3] = y + ch + bottom;
        }
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display_of(handle), &bounds) == 0) {
            SDL_SetWindowBordered(handle, SDL_FALSE);
            SDL_SetWindowPosition(handle, bounds.x, bounds.y);
            SDL_SetWindowSize(handle, bounds.w, bounds.h);
            SDL_RaiseWindow(handle);
        }
        mode = 1;
    } else {
        SDL_SetWindowBordered(handle, SDL_TRUE);
        SDL_SetWindowSize(handle, std::max(w, 1), std::max(h, 1));
        // A right edge of 0 is taken to mean that no place was saved, and the window is centred.
        // Otherwise only the position comes from saved_rect; the size is the one passed in.
        if (saved_rect[2] != 0) {
            SDL_SetWindowPosition(handle, std::max(saved_rect[0], 0) + left,
                                  std::max(saved_rect[1], 0) + top);
        } else {
            SDL_SetWindowPosition(handle, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(0));
        }
        mode = 0;
    }
    SDL_GetWindowSize(handle, &width, &height);
    // Set even when the size is the same, so the owner hears of every mode change through
    // take_resized().
    resized = true;
    apply_cursor_state();
}

// Stores the wish and applies it as far as the focus allows. The wish outlives a loss of focus, so
// the mouse is captured again when the focus returns.
void Window::set_relative_mouse(bool on) {
    if (on == relative_mouse) return;
    relative_mouse = on;
    apply_cursor_state();
}

// Derives capture, cursor and the shortcut flag from relative_mouse, focused, passive and handle.
// It keeps no history but cursor_hidden, so it can be called after any change, also when nothing
// changed.
void Window::apply_cursor_state() {
    bool want_hidden = false;
    if (relative_mouse && focused && handle) {
        block_shortcut_keys(!passive);
        if (passive) {
            SDL_SetRelativeMouseMode(SDL_FALSE);
        } else {
            // Relative mode hides the cursor and holds it at the client centre; the game reads
            // only the motion.
            if (!SDL_GetRelativeMouseMode()) SDL_WarpMouseInWindow(handle, width / 2, height / 2);
            // The warp above is done only on entering relative mode; calls made while it is on
            // leave the mouse alone.
            SDL_SetRelativeMouseMode(SDL_TRUE);
            want_hidden = true;
        }
    } else {
        block_shortcut_keys(false);
        if (handle) SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    // SDL is called only when the wanted state differs from the last one.
    if (want_hidden != cursor_hidden) {
        cursor_hidden = want_hidden;
        if (handle) SDL_ShowCursor(cursor_hidden ? SDL_DISABLE : SDL_ENABLE);
    }
}

void Window::block_shortcut_keys(bool block) { shortcut_keys_blocked = block; }

void Window::hide() {
    if (!handle) return;
    // Capture is dropped before the window goes, or the mouse could stay held by a window nobody
    // sees. The window itself lives on until the destructor.
    relative_mouse = false;
    apply_cursor_state();
    SDL_HideWindow(handle);
}

// Size of the display the window is on, or of display 0 without a window. The bounds of display 0
// are the second choice, and zeros mean that nothing could be read.
std::pair<int32_t, int32_t> Window::monitor_size() const {
    VideoRef video;
    if (!video.ok()) return {0, 0};
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(display_of(handle), &m) == 0) return {m.w, m.h};
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0) return {r.w, r.h};
    return {0, 0};
}

// Largest client area that fits the display beside taskbars, with the frame taken off: 1920 x 1040
// usable, side borders of 8, a title of 30 and a bottom of 8 leave 1904 x 1002.
std::pair<int32_t, int32_t> Window::max_client_size() const {
    VideoRef video;
    SDL_Rect r;
    if (!video.ok() || SDL_GetDisplayUsableBounds(display_of(handle), &r) != 0) {
        // Without usable bounds the whole monitor is given, which may be zeros.
        return monitor_size();
    }
    int top, left, bottom, right;
    frame_of(handle, top, left, bottom, right);
    return {std::max(r.w - left - right, 1), std::max(r.h - top - bottom, 1)};
}

std::vector<std::pair<int32_t, int32_t>> Window::display_modes() const {
    VideoRef video;
    std::vector<std::pair<int32_t, int32_t>> modes;
    if (!video.ok()) return modes;
    int display = display_of(handle);
    int n = SDL_GetNumDisplayModes(display);
    // SDL gives a negative count on failure, so the loop does not run and the list stays empty.
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) break;
        // SDL lists a size again for each refresh rate, so the raw list can hold repeats.
        modes.emplace_back(m.w, m.h);
    }
    return clean_display_modes(std::move(modes));
}

// Works from desktop coordinates, so x and y are also filled in when the cursor is outside the
// window. The result tells whether it is inside: in a width of 800, 799 is and 800 is not. Without
// a window x and y are left untouched.
bool Window::cursor_pos(float& x, float& y) const {
    if (!handle) return false;
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(handle, &wx, &wy);
    float fx = static_cast<float>(gx - wx), fy = static_cast<float>(gy - wy);
    x = fx;
    y = fy;
    return fx >= 0 && fx < static_cast<float>(width) && fy >= 0 && fy < static_cast<float>(height);
}

void Window::set_cursor_pos(float x, float y) {
    // The cursor is shared by the desktop, so a window without the focus must not move it.
    if (!handle || passive || !focused) return;
    // The inner max keeps the limit at 0 or more, as std::clamp needs a range that is not
    // reversed.
    float max_x = static_cast<float>(std::max(width, 1) - 1);
    float max_y = static_cast<float>(std::max(height, 1) - 1);
    x = std::clamp(x, 0.0f, max_x);
    y = std::clamp(y, 0.0f, max_y);
    SDL_WarpMouseInWindow(handle, static_cast<int>(x), static_cast<int>(y));
}

std::string Window::clipboard() const {
    if (!handle) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string out = text;
    // SDL hands over the text and expects it back through SDL_free, so it is copied first.
    SDL_free(text);
    return out;
}

void Window::set_clipboard(const std::string& text) {
    if (handle) SDL_SetClipboardText(text.c_str());
}

// Tells SDL where the text is being typed, so that an input method can place its window beside it.
void Window::set_ime_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!handle) return;
    SDL_Rect r{x, y, w, h};
    SDL_SetTextInputRect(&r);
}

// kind 2 is an error, 1 a warning, and any other value plain information. An unattended run writes
// to the log instead, because a box would wait for a click that never comes. parent may be null.
void message_box(const std::string& title, const std::string& text, int kind,
                 const Window* parent) {
    if (unattended()) {
        log::print(kind == 2 ? log::error : kind == 1 ? log::warn : log::info, "%s: %s",
                   title.c_str(), text.c_str());
        return;
    }
    Uint32 flags = kind == 2   ? SDL_MESSAGEBOX_ERROR
                   : kind == 1 ? SDL_MESSAGEBOX_WARNING
                               : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), parent ? parent->handle : nullptr);
}

std::filesystem::path pick_folder(const std::string&) { return {}; }

}  // namespace eng
