// The UI library's SDL platform back end on the SDL window, and the queue its key, text and
// button events wait in until a frame takes them.
#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>

#include "Engine/Platform/window.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/imgui_compat_local.h"

namespace eng::imgui_compat {

namespace {
// SDL's buttons 1-5 are left, middle, right, X1, X2; the library's 0-4 left, right, middle, X1, X2.
constexpr int32_t kLibraryButton[] = {0, 2, 1, 3, 4};
}  // namespace

bool platform_init(Window& window, InputQueue& keys) {
    local::forget_pad();
    const bool started = ImGui_ImplSDL2_InitForOpenGL(window.handle, nullptr);
    local::set_platform(started, true);
    if (!started) return false;
    // Every event goes to both the library and the game (the window ignores the answer).
    window.message_hook = [&keys](const SDL_Event& e) { return platform_event(e, keys); };
    return true;
}

void platform_shutdown(Window& window, InputQueue& keys) {
    window.message_hook = nullptr;
    ImGui_ImplSDL2_Shutdown();
    keys.clear();
    local::set_platform(false, false);
}

int local::platform_letter_key(char upper) { return SDL_SCANCODE_A + (upper - 'A'); }

void InputQueue::push(const Change& change) {
    if (pending_.size() >= kMaxPending) {
        // Each key's last change, in the order of those changes: the state the keys end in.
        std::vector<Change> last;
        for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
            if (it->key == kText) continue;
            bool seen = std::any_of(last.begin(), last.end(), [&](const Change& c) { return c.key == it->key; });
            if (!seen) last.push_back(*it);
        }
        pending_.assign(last.rbegin(), last.rend());
    }
    pending_.push_back(change);
}

std::vector<InputQueue::Change> InputQueue::take_frame() {
    auto end = pending_.begin();
    std::vector<int32_t> typing;  // keys whose going down typed text in this frame
    bool typed_none = false;      // a key went down in this frame without text of its own after it
    bool may_type = false;        // the change before is a key going down, whose text may follow
    int32_t last_down = 0;
    bool keyboard = false, clicked = false;  // keys or text, a button, taken in this frame
    for (; end != pending_.end(); ++end) {
        const Change& c = *end;
        if (c.key <= kButton) {
            if (keyboard) break;
            bool flips_again = std::any_of(pending_.begin(), end, [&](const Change& before) {
                return before.key == c.key && before.down != c.down;
            });
            if (flips_again) break;
            clicked = true;
            continue;
        }
        if (clicked) break;
        keyboard = true;
        if (c.key == kText) {
            if (typed_none) break;
            if (may_type) typing.push_back(last_down);
            may_type = false;
            continue;
        }
        // A key that typed nothing flips once a frame, so that each of its changes is seen; the
        // text carries what a typing key did, so it may go down and up again within the frame. A
        // repeat (down again while down) changes nothing and needs no frame of its own either.
        const bool types = std::find(typing.begin(), typing.end(), c.key) != typing.end();
        bool flips_again = !types && std::any_of(pending_.begin(), end, [&](const Change& before) {
            return before.key == c.key && before.down != c.down;
        });
        if (flips_again) break;
        if (may_type) typed_none = true;
        // Modifiers type nothing themselves but belong to the text of the key they go with.
        may_type = c.down && !(c.key >= SDL_SCANCODE_LCTRL && c.key <= SDL_SCANCODE_RGUI);
        last_down = c.key;
    }
    std::vector<Change> frame(pending_.begin(), end);
    pending_.erase(pending_.begin(), end);
    return frame;
}

void InputQueue::clear() {
    pending_.clear();
    std::fill(std::begin(buttons_), std::end(buttons_), false);
}

bool platform_event(const SDL_Event& event, InputQueue& keys) {
    // This version does not track the pointer's source: fingers and the mouse events SDL makes
    // from them count as touch, the mouse's own events as mouse.
    switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: set_pointer_touch(true); break;
    case SDL_MOUSEMOTION:
        set_pointer_touch(event.motion.which == SDL_TOUCH_MOUSEID);
        keys.set_pointer(float(event.motion.x), float(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        set_pointer_touch(event.button.which == SDL_TOUCH_MOUSEID);
        if (event.button.button < 1 || event.button.button > 5) return true;
        keys.push({InputQueue::kButton - kLibraryButton[event.button.button - 1], event.type == SDL_MOUSEBUTTONDOWN,
                   uint16_t(SDL_GetModState()), {}, float(event.button.x), float(event.button.y)});
        return true;
    case SDL_MOUSEWHEEL: set_pointer_touch(event.wheel.which == SDL_TOUCH_MOUSEID); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        keys.push({event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.keysym.mod, {}});
        return true;
    case SDL_TEXTINPUT:
        keys.push({InputQueue::kText, false, 0, event.text.text});
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys.clear();
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) keys.forget_pointer();
        break;
    default: break;
    }
    return ImGui_ImplSDL2_ProcessEvent(&event);
}

void platform_new_frame(InputQueue& keys) {
    // With gamepad navigation on, this back end would open and read the first SDL controller
    // itself; the game's own pads (and the player's pad setting) are fed by set_pad instead.
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    // The pointer where the window's last motion event put it: the back end's global reading
    // can be stale (X without raw input, a window without the keyboard's focus, as a test run's
    // is), and a drag must be seen between its press and its release.
    float px = 0, py = 0;
    if (!io.WantSetMousePos && keys.pointer(px, py)) io.MousePos = ImVec2(px, py);
    // As the back end would have written them, but with the modifiers held at each change
    // rather than now: a change can be a frame or more late.
    // The back end read the buttons as they are now; the queue's state is the one to show.
    for (int32_t b = 0; b < InputQueue::kButtons; ++b) io.MouseDown[b] = keys.button_down(b);
    for (const InputQueue::Change& c : keys.take_frame()) {
        if (c.key == InputQueue::kText) {
            io.AddInputCharactersUTF8(c.text.c_str());
            continue;
        }
        if (c.key <= InputQueue::kButton) {
            const int32_t b = InputQueue::kButton - c.key;
            keys.set_button(b, c.down);
            io.MouseDown[b] = c.down;
            io.MousePos = ImVec2(c.x, c.y);
            continue;
        }
        if (c.key >= 0 && c.key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[c.key] = c.down;
        io.KeyShift = (c.mods & KMOD_SHIFT) != 0;
        io.KeyCtrl = (c.mods & KMOD_CTRL) != 0;
        io.KeyAlt = (c.mods & KMOD_ALT) != 0;
#ifdef _WIN32
        io.KeySuper = false;  // the Windows key belongs to the system
#else
        io.KeySuper = (c.mods & KMOD_GUI) != 0;
#endif
    }
}

}  // namespace eng::imgui_compat
