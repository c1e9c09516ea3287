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

// Keeps memory the process frees for its next use instead of handing it back to the system. A
// software driver allocates each frame's command memory (a state copy of some 33 KB a draw) and
// frees it after the frame; with the C library's sliding thresholds that memory went back to
// the system and was faulted in again, page by page, every frame.
void keep_freed_memory();

}  // namespace eng::gles
