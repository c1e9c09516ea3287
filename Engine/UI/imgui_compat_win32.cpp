// The UI library's Win32 platform back end on the game window, as shipped: it reads the window's
// messages through the message hook and writes the library's io state itself (keys as virtual
// keys, buttons, wheel, characters); the pointer and the display size it reads each frame.
#include <windows.h>
#include <imgui.h>
#include <imgui_impl_win32.h>

#include "Engine/Platform/window.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/imgui_compat_local.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

namespace eng::imgui_compat {

bool platform_init(Window& window, InputQueue&) {
    local::forget_pad();
    const bool started = ImGui_ImplWin32_Init(window.handle);
    local::set_platform(started, false);
    if (!started) return false;
    // The handler answers non-zero only for what it took whole (the cursor shape): the window
    // then skips the message; keys and buttons still reach the game.
    window.message_hook = [](HWND hwnd, uint32_t message, uint64_t wparam, int64_t lparam) {
        return ImGui_ImplWin32_WndProcHandler(hwnd, message, WPARAM(wparam), LPARAM(lparam)) != 0;
    };
    return true;
}

void platform_shutdown(Window& window, InputQueue& keys) {
    window.message_hook = nullptr;
    ImGui_ImplWin32_Shutdown();
    keys.forget_pointer();
    local::set_platform(false, false);
}

void platform_new_frame(InputQueue&) {
    // The back end polls XInput for gamepad navigation when it is on; the game's pads come
    // through set_pad instead.
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplWin32_NewFrame();
}

int local::platform_letter_key(char upper) { return int(upper); }

}  // namespace eng::imgui_compat
