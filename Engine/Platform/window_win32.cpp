// The Win32 game window: its class and procedure, the message pump, size and focus, keys and
// mouse into eng::Input, mouse look's cursor box. What the device and UI programs use; the
// clipboard, the IME rectangle and the display-mode list are not built here yet.
#include <windows.h>
#include <shobjidl.h>

#include <algorithm>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Core/unattended.h"
#include "Engine/Platform/window.h"

namespace eng {

namespace {

constexpr wchar_t kClassName[] = L"AlderbankEngineWindow";

// Windows calls this without an object, so the Window is found through the pointer that create()
// keeps in GWLP_USERDATA. While that slot is 0, which is before create() fills it and after the
// destructor clears it, messages get the system's default handling.
LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The messages sent while the window is made come before the object is known.
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return LRESULT(self->handle_message(hwnd, message, uint64_t(wparam), int64_t(lparam)));
}

// The input and focus messages a passive window leaves to the system.
bool passive_skips(UINT message) {
    switch (message) {
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_INPUT:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEWHEEL:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            return true;
        default:
            return false;
    }
}

// Centres on the primary screen. The clamp at 0 keeps the title bar reachable when the window is
// larger than the screen: 1936 wide on a 1920 screen would give -8 and becomes 0.
POINT centred(int outer_w, int outer_h) {
    POINT p;
    p.x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - outer_w) / 2);
    p.y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - outer_h) / 2);
    return p;
}

// When the query fails, width and height keep the values they had.
void read_client_size(HWND hwnd, int32_t& width, int32_t& height) {
    RECT r{};
    if (GetClientRect(hwnd, &r)) {
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
}

}  // namespace

// Has to run before the process makes a window, since Windows fixes the awareness from then on. It
// tries per-monitor version 2, then the first per-monitor mode, then plain system awareness.
void set_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // The newer call is looked up at run time because older Windows has no such export, and
    // linking to it directly would stop the program from loading there.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set_context =
        user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
               : nullptr;
    if (set_context && (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                        set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)))
        return;
    SetProcessDPIAware();
}

Window::~Window() {
    if (handle) {
        // With relative mode off, apply_cursor_state() takes its release branch, so the cursor box
        // is lifted and the cursor shown again. Both outlive the window, so they have to be undone
        // here.
        relative_mouse = false;
        apply_cursor_state();
        block_shortcut_keys(false);
        // Cleared before DestroyWindow, which sends messages synchronously: they then go to the
        // default procedure and not into an object that is being torn down.
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        DestroyWindow(handle);
        handle = nullptr;
    }
    message_hook = nullptr;
}

// Returns false only when the window itself can't be made. A failed class or raw input
// registration does not stop it.
bool Window::create(const WindowDesc& desc) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = module;
    wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));             // IDC_ARROW
    wc.lpszClassName = kClassName;
    // A second window in the process (a renderer retry) finds the class already there.
    RegisterClassExW(&wc);

    // desc gives the client size, but CreateWindowExW wants the outer size, so the frame and
    // caption are added first. AdjustWindowRect moves left and top below 0, hence the
    // subtractions.
    RECT r{0, 0, desc.width, desc.height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    const int outer_w = r.right - r.left, outer_h = r.bottom - r.top;
    const POINT at = centred(outer_w, outer_h);
    const std::wstring title(desc.title.begin(), desc.title.end());
    HWND hwnd = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, at.x, at.y, outer_w, outer_h,
                                nullptr, nullptr, module, this);
    if (!hwnd) return false;
    handle = hwnd;
    // Set before the pointer is stored, because handle_message() consults it from the first
    // message it receives.
    passive = desc.passive;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Raw input brings relative mouse motion that goes on even while the cursor is held in its
    // box. The flags stay 0, so the ordinary button and wheel messages still arrive as well. A
    // passive window does not register.
    if (!passive) {
        RAWINPUTDEVICE mouse{};
        mouse.usUsagePage = 1;
        mouse.usUsage = 2;
        mouse.hwndTarget = hwnd;
        RegisterRawInputDevices(&mouse, 1, sizeof(mouse));
    }
    // The size messages sent during creation went past handle_message(), so the size is read here.
    // Doing it before the window is shown also means that a WM_SIZE with the same size does not
    // raise resized.
    read_client_size(hwnd, width, height);
    // SW_SHOWNOACTIVATE shows a passive window without taking the focus from the one the user is
    // working in.
    ShowWindow(hwnd, passive ? SW_SHOWNOACTIVATE : SW_SHOW);
    UpdateWindow(hwnd);
    on_display = true;
    if (desc.mode != 0) set_mode(desc.mode, desc.width, desc.height);
    return true;
}

// Empties the queue without waiting and returns false once quit is set. The null window filter
// takes messages for every window of this thread, and thread messages such as WM_QUIT too.
bool Window::pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) quit = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return !quit;
}

// Reading clears the flag, so one or more size changes since the last call are reported once. A
// second caller in the same frame would see false.
bool Window::take_resized() {
    const bool was = resized;
    resized = false;
    return was;
}

// The return value goes straight back to Windows through window_procedure(). Cases that return
// without DefWindowProcW suppress the system's own reaction to that message.
int64_t Window::handle_message(Handle hwnd, uint32_t message, uint64_t wparam, int64_t lparam) {
    const WPARAM w = WPARAM(wparam);
    const LPARAM l = LPARAM(lparam);
    // This comes before the hook, so in a passive window the hook does not see input or focus
    // messages either.
    if (passive && passive_skips(message)) return DefWindowProcW(hwnd, message, w, l);
    // The hook has first refusal: when it returns nonzero, nothing below runs, so a key it takes
    // never reaches input, and a WM_SIZE it took would leave width and height as they were.
    if (message_hook && message_hook(hwnd, message, wparam, lparam)) return 1;
    switch (message) {
        case WM_SIZE: {
            minimised = w == SIZE_MINIMIZED;
            const int32_t nw = LOWORD(l), nh = HIWORD(l);
            // Minimising reports 0 by 0. That is ignored, so width and height keep the last usable
            // size, and restoring to that same size does not raise resized.
            if (nw != 0 && nh != 0 && (nw != width || nh != height)) {
                width = nw;
                height = nh;
                resized = true;
            }
            // The cursor box sits at the centre of the client area, so a new size needs a new box.
            apply_cursor_state();
            return 0;
        }
        // No quit message is posted, so destroying one window and making another does not end the
        // pump.
        case WM_DESTROY: return 0;
        case WM_ACTIVATE:
            focused = LOWORD(w) != WA_INACTIVE;
            // The key-up for a key still held goes to whichever window has the focus next. Without
            // this release the key would stay down in input.
            if (!focused) input.release_all();
            apply_cursor_state();
            return 0;
        case WM_SETFOCUS:
            focused = true;
            apply_cursor_state();
            return 0;
        case WM_KILLFOCUS:
            focused = false;
            input.release_all();
            apply_cursor_state();
            return 0;
        // Only the flag is set. The window stays alive until the destructor, so the caller can
        // still shut down what depends on it after pump() returns false.
        case WM_CLOSE: quit = true; return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            // These limits apply to the outer window while it is dragged, frame included, so the
            // client area can be somewhat smaller than 640 by 480.
            info->ptMinTrackSize.x = 640;
            info->ptMinTrackSize.y = 480;
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            const uint32_t vk = uint32_t(w);
            const bool extended = (l >> 24) & 1;
            // Shift, Ctrl and Alt are recorded twice: under the general code Windows sends and
            // under a left or right code worked out below.
            input.set_key(vk, down);
            if (vk == VK_SHIFT) {
                // The extended bit does not tell the two Shift keys apart, so the scan code in
                // bits 16 to 23 is mapped: 0x2A gives VK_LSHIFT and 0x36 gives VK_RSHIFT. A scan
                // code that maps to 0 counts as left.
                uint32_t sided = MapVirtualKeyW(UINT((l >> 16) & 0xFF), MAPVK_VSC_TO_VK_EX);
                input.set_key(sided ? sided : VK_LSHIFT, down);
            } else if (vk == VK_CONTROL) {
                input.set_key(extended ? VK_RCONTROL : VK_LCONTROL, down);
            } else if (vk == VK_MENU) {
                // System key messages are not passed on to DefWindowProcW, so Alt does not open
                // the window menu, and Alt+F4 has to be handled here.
                input.set_key(extended ? VK_RMENU : VK_LMENU, down);
            } else if (message == WM_SYSKEYDOWN && vk == VK_F4) {
                quit = true;
            }
            return 0;
        }
        case WM_INPUT: {
            UINT size = 0;
            HRAWINPUT raw = reinterpret_cast<HRAWINPUT>(l);
            // The first call only asks for the size. A packet larger than the buffer is skipped,
            // and the buffer is aligned to 8 because it is read as a RAWINPUT.
            GetRawInputData(raw, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER));
            alignas(8) uint8_t buffer[256];
            if (size > 0 && size <= sizeof(buffer) &&
                GetRawInputData(raw, RID_INPUT, buffer, &size, sizeof(RAWINPUTHEADER)) == size) {
                const auto* in = reinterpret_cast<const RAWINPUT*>(buffer);
                // Absolute devices report positions, which would be huge jumps if added as deltas.
                // Deltas are summed, since several packets can arrive in one pump.
                if (in->header.dwType == RIM_TYPEMOUSE && !(in->data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE)) {
                    input.mouse_dx += float(in->data.mouse.lLastX);
                    input.mouse_dy += float(in->data.mouse.lLastY);
                }
            }
            return DefWindowProcW(hwnd, message, w, l);
        }
        case WM_LBUTTONDOWN:
            input.set_mouse_button(0, true);
            // Capture makes the button-up arrive here even when the mouse has left the window, so
            // a drag can't leave the button stuck down.
            SetCapture(hwnd);
            return 0;
        case WM_LBUTTONUP:
            input.set_mouse_button(0, false);
            ReleaseCapture();
            return 0;
        case WM_RBUTTONDOWN: input.set_mouse_button(1, true); return 0;
        case WM_RBUTTONUP: input.set_mouse_button(1, false); return 0;
        case WM_MBUTTONDOWN: input.set_mouse_button(2, true); return 0;
        case WM_MBUTTONUP: input.set_mouse_button(2, false); return 0;
        // One notch is 120, so a delta of -240 adds -2. Finer wheels add fractions.
        case WM_MOUSEWHEEL: input.wheel += float(GET_WHEEL_DELTA_WPARAM(w)) / 120.0f; return 0;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            input.set_mouse_button(GET_XBUTTON_WPARAM(w) == XBUTTON1 ? 3 : 4, message == WM_XBUTTONDOWN);
            return 1;
        default: return DefWindowProcW(hwnd, message, w, l);
    }
}

// Mode 1 is a borderless window over the whole monitor and ignores w and h. Any other value is a
// framed window whose client area is w by h.
void Window::set_mode(int32_t new_mode, int32_t w, int32_t h) {
    if (!handle) return;
    if (new_mode == 1) {
        // Saved only on the way out of windowed mode. A second call with mode 1 would otherwise
        // store the borderless rectangle over the windowed position.
        if (mode == 0) {
            RECT r{};
            if (GetWindowRect(handle, &r)) {
                saved_rect[0] = r.left;
                saved_rect[1] = r.top;
                saved_rect[2] = r.right;
                saved_rect[3] = r.bottom;
            }
        }
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &info);
        SetWindowLongPtrW(handle, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        const RECT& m = info.rcMonitor;
        // SWP_FRAMECHANGED makes Windows recompute the frame after the style change. Without it
        // the old border could remain in effect.
        SetWindowPos(handle, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(handle, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        RECT r{0, 0, w, h};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        const int outer_w = r.right - r.left, outer_h = r.bottom - r.top;
        POINT at = centred(outer_w, outer_h);
        // A nonzero right edge marks that a position was saved. Only the left and top corner is
        // reused; the size comes from w and h.
        if (saved_rect[2] != 0) {
            at.x = std::max(0, int(saved_rect[0]));
            at.y = std::max(0, int(saved_rect[1]));
        }
        SetWindowPos(handle, HWND_NOTOPMOST, at.x, at.y, outer_w, outer_h, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    mode = new_mode == 1 ? 1 : 0;
    read_client_size(handle, width, height);
    // Raised even when the size came out the same, so take_resized() reports each mode switch.
    resized = true;
    apply_cursor_state();
}

void Window::set_relative_mouse(bool on) {
    if (on == relative_mouse) return;
    relative_mouse = on;
    apply_cursor_state();
}

// Brings the system cursor in line with relative_mouse, focused and passive. It can be called
// repeatedly, and whatever changes one of these has to call it afterwards.
void Window::apply_cursor_state() {
    bool hide_cursor = false;
    if (relative_mouse && focused && handle) {
        block_shortcut_keys(!passive);
        if (passive) {
            ClipCursor(nullptr);
        } else {
            RECT r{};
            GetClientRect(handle, &r);
            // ClipCursor works in screen coordinates. A 1280 by 720 client area at (100, 100) has
            // its centre at (740, 460), so the box runs from 736 to 744 and from 456 to 464.
            POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
            ClientToScreen(handle, &corners[0]);
            ClientToScreen(handle, &corners[1]);
            const LONG cx = (corners[0].x + corners[1].x) / 2, cy = (corners[0].y + corners[1].y) / 2;
            const RECT box{cx - 4, cy - 4, cx + 4, cy + 4};
            ClipCursor(&box);
            SetCursorPos(cx, cy);
            hide_cursor = true;
        }
    } else {
        block_shortcut_keys(false);
        ClipCursor(nullptr);
    }
    // ShowCursor keeps a counter and not a flag. Calling it only on a change keeps hides and shows
    // paired; repeated hides would need as many shows to undo.
    if (hide_cursor != cursor_hidden) {
        cursor_hidden = hide_cursor;
        ShowCursor(hide_cursor ? FALSE : TRUE);
    }
}

// The accessibility hot keys are not switched off yet: only the wanted state is kept.
void Window::block_shortcut_keys(bool block) { shortcut_keys_blocked = block; }

void Window::hide() {
    if (!handle) return;
    relative_mouse = false;
    apply_cursor_state();
    ClipCursor(nullptr);
    ShowWindow(handle, SW_HIDE);
}

std::vector<std::pair<int32_t, int32_t>> Window::display_modes() const {
    // The modes of the monitor the window is on.
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    // If the monitor can't be identified, the null device name below makes Windows list the
    // current display's modes.
    const bool found = handle && GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
    std::vector<std::pair<int32_t, int32_t>> modes;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsW(found ? monitor.szDevice : nullptr, i, &mode); ++i) {
        // Only width and height are kept, so modes that differ just in refresh rate or depth give
        // equal pairs. The raw list goes through clean_display_modes() before it is returned.
        modes.emplace_back(int32_t(mode.dmPelsWidth), int32_t(mode.dmPelsHeight));
    }
    return clean_display_modes(std::move(modes));
}

std::pair<int32_t, int32_t> Window::monitor_size() const {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = handle ? MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // If the monitor can't be queried, the size of the primary screen stands in.
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
}

// The largest client area a framed window can have without covering the taskbar. With a work area
// of 1920 by 1040 and a frame adding 16 by 39, the result is 1904 by 1001.
std::pair<int32_t, int32_t> Window::max_client_size() const {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = handle ? MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return monitor_size();
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const RECT& work = info.rcWork;
    return {(work.right - work.left) - (frame.right - frame.left), (work.bottom - work.top) - (frame.bottom - frame.top)};
}

// x and y are written even when the cursor is outside the client area, where the result is false.
// They stay untouched only when there is no window or a system call fails.
bool Window::cursor_pos(float& x, float& y) const {
    if (!handle) return false;
    POINT p;
    if (!GetCursorPos(&p) || !ScreenToClient(handle, &p)) return false;
    const float fx = float(p.x), fy = float(p.y);
    x = fx;
    y = fy;
    return fx >= 0 && fx < float(width) && fy >= 0 && fy < float(height);
}

// Does nothing without the focus, so the cursor is not pulled away from another program.
void Window::set_cursor_pos(float x, float y) {
    if (!handle || passive || !focused) return;
    POINT p;
    // The inner max keeps the upper bound at 0 or more for a width of 0, since std::clamp needs
    // its low bound not to exceed its high one.
    p.x = LONG(std::clamp(x, 0.0f, float(std::max(width, 1) - 1)));
    p.y = LONG(std::clamp(y, 0.0f, float(std::max(height, 1) - 1)));
    if (ClientToScreen(handle, &p)) SetCursorPos(p.x, p.y);
}

void message_box(const std::string& title, const std::string& text, int kind, const Window* parent) {
    // A modal box would wait for a click that nobody is there to give, so unattended runs log the
    // text and go on.
    if (unattended()) {
        log::print(kind == 2 ? log::error : kind == 1 ? log::warn : log::info, "%s: %s", title.c_str(), text.c_str());
        return;
    }
    const std::u16string t = to_utf16(title), m = to_utf16(text);
    const UINT icon = kind == 2 ? MB_ICONERROR : kind == 1 ? MB_ICONWARNING : MB_ICONINFORMATION;
    // wchar_t is 16 bits wide on Windows, so the UTF-16 text can be passed as it is. t and m have
    // to live until the box closes.
    MessageBoxW(parent ? parent->handle : nullptr, reinterpret_cast<const wchar_t*>(m.c_str()),
                reinterpret_cast<const wchar_t*>(t.c_str()), MB_OK | icon);
}

// Blocks until the user is done. An empty path means cancelled, failed or unattended.
std::filesystem::path pick_folder(const std::string& title) {
    if (unattended()) return {};
    // Each successful CoInitializeEx needs its own CoUninitialize, also when COM was already
    // running in this mode. If the thread uses another mode the call fails and must not be
    // balanced, but the dialog is still tried.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::filesystem::path chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&dialog)))) {
        const std::u16string t = to_utf16(title);
        FILEOPENDIALOGOPTIONS flags = 0;
        dialog->GetOptions(&flags);
        // The dialog's default options are read first and added to. FOS_FORCEFILESYSTEM limits the
        // choice to items that have a real path, which SIGDN_FILESYSPATH below needs.
        dialog->SetOptions(flags | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(reinterpret_cast<const wchar_t*>(t.c_str()));
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) chosen = path;
            // The shell allocates the string and the caller frees it, after chosen has taken its
            // copy. Null is accepted.
            CoTaskMemFree(path);
            item->Release();
        }
        // Released before CoUninitialize, since COM objects must not be used once COM is shut down
        // on the thread.
        dialog->Release();
    }
    if (com) CoUninitialize();
    return chosen;
}

}  // namespace eng
