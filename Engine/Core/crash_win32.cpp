// The crash report on Windows: an unhandled-exception filter that writes the exception's code
// and address to the log, closes it and lets the system end the process.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "Engine/Core/crash.h"
#include "Engine/Core/log.h"

#ifndef LKV_BUILD_UTC
#define LKV_BUILD_UTC "0000-00-00 00:00 UTC"
#endif

namespace eng {

std::string build_text() { return std::string(LKV_BUILD_UTC) + ", pdb none"; }

}  // namespace eng

namespace eng::crash {
namespace {

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
    char line[160];
    const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
    std::snprintf(line, sizeof line, "CRASH: exception 0x%08lx at %p",
                  r ? static_cast<unsigned long>(r->ExceptionCode) : 0ul,
                  r ? r->ExceptionAddress : nullptr);
    log::print_unlocked_for_crash(log::error, line);
    log::close_unlocked_for_crash();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    SetUnhandledExceptionFilter(on_exception);
}

}  // namespace eng::crash
