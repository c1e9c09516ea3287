#pragma once
// What the OpenGL ES back end needs of the platform: the native window under a window handle,
// and an EGL display for drawing without any window system.
#include <cstdint>
#include <string>

namespace eng::gles {

// The native window id under the platform's window handle; 0, with the reason, when there is
// none that EGL can draw on.
uintptr_t native_window(void* window, std::string* error);

// An initialised EGL display that needs no window system, and its name ("surfaceless",
// "device"); null when the system has none.
void* headless_display(std::string& name, int32_t& major, int32_t& minor);

}  // namespace eng::gles
