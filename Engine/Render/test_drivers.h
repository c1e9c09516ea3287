#pragma once
// Test helper for the leak checker of sanitizer builds: once a device has started, the graphics
// drivers loaded for it are kept loaded. EGL unloads them at eglTerminate, and memory that the
// drivers still reach from their own globals would then be reported as leaked.
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace eng::test {

inline void keep_drivers_loaded() {
#if defined(__linux__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) {
                // Only libraries already loaded; NODELETE keeps them for the life of the process.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace eng::test
