// The window handle is SDL's window; EGL draws on the X11 window beneath it. Off-screen drawing
// uses Mesa's surfaceless platform, else the first EGL device.
#include "Engine/Render/gles_native.h"

#include <SDL.h>
#include <SDL_syswm.h>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace eng::gles {

namespace {

// Searches the space-separated list of extensions that belong to EGL itself rather than to a
// display. A hit counts only when a space or an end of the list stands on both sides, so a name
// that merely begins a longer one is passed over and the search goes on behind it. Without a list
// the answer is false.
bool client_extension(const char* name) {
    const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!list) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// The version numbers are written only on success, so a candidate that fails leaves the caller's
// values alone.
EGLDisplay initialised(EGLDisplay display, int32_t& major, int32_t& minor) {
    if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint ma = 0, mi = 0;
    if (!eglInitialize(display, &ma, &mi)) return EGL_NO_DISPLAY;
    major = ma;
    minor = mi;
    return display;
}

}  // namespace

uintptr_t native_window(void* window, std::string* error) {
    auto* sdl = static_cast<SDL_Window*>(window);
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the structure the caller was built with, so
    // it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info)) {
        if (error) *error = SDL_GetError();
        return 0;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return uintptr_t(info.info.x11.window);
#endif
    // Reached for a window of another system, such as Wayland, and for any window when SDL was
    // built without X11.
    if (error) *error = "not an X11 window";
    return 0;
}

// Candidates are tried in order and the first that initialises wins; the name is written only
// then.
void* headless_display(std::string& name, int32_t& major, int32_t& minor) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return nullptr;
    if (client_extension("EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = initialised(
            get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), major, minor);
        if (d != EGL_NO_DISPLAY) {
            name = "surfaceless";
            return d;
        }
    }
    auto query_devices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (query_devices && client_extension("EGL_EXT_platform_device")) {
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        // Asks for at most eight devices; count says how many entries were filled.
        if (query_devices(8, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay d = initialised(
                    get_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr), major, minor);
                if (d != EGL_NO_DISPLAY) {
                    name = "device";
                    return d;
                }
            }
        }
    }
    return nullptr;
}

// Setting these values also stops glibc from adjusting the thresholds by itself. With another C
// library the function does nothing.
void keep_freed_memory() {
#ifdef __GLIBC__
    // Fixed thresholds: blocks up to 32 MB come from the heap, and up to 256 MB of freed heap
    // stays in the process.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace eng::gles
