// The crash report on Windows: an unhandled-exception filter that writes the exception's code
// and address, the faulting thread's stack as DbgHelp names it, closes the log and lets the
// system end the process.
#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Engine/Core/crash.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"

#ifndef LKV_BUILD_UTC
// Stands in only when the build does not define the macro, and must stay a string literal because
// build_text() passes it to std::string's constructor.
#define LKV_BUILD_UTC "0000-00-00 00:00 UTC"
#endif

namespace eng {

std::string build_text() { return std::string(LKV_BUILD_UTC) + ", pdb none"; }

}  // namespace eng

namespace eng::crash {
namespace {

constexpr int kMaxFrames = 32;

void log_line(const char* format, ...) ENG_PRINTF_FORMAT(1, 2);
// Formats into a fixed buffer on the stack, so a long symbol or path cannot overrun it: vsnprintf
// cuts the text at 1023 characters and still ends it with a null.
void log_line(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log::print_unlocked_for_crash(log::error, line);
}

// Each lookup may fail on its own and leaves its fallback in place: "?" for a name, the raw
// address for the offset. With a module loaded at 0x7ff600000000, address 0x7ff600001234 is logged
// as +0x1234, which stays comparable between runs that load the module elsewhere.
void log_frame(HANDLE process, int number, DWORD64 address) {
    char module_path[261] = "?";
    const char* module = "?";
    DWORD64 offset = address;
    const DWORD64 base = SymGetModuleBase64(process, address);
    // On Windows a loaded module's base address is also its HMODULE, so the base found by DbgHelp
    // can be passed straight to GetModuleFileNameA.
    if (base && GetModuleFileNameA(reinterpret_cast<HMODULE>(base), module_path, sizeof module_path)) {
        const char* slash = std::strrchr(module_path, '\\');
        module = slash ? slash + 1 : module_path;
        offset = address - base;
    }
    // SYMBOL_INFO ends in a one-character Name array and DbgHelp writes the rest of the name past
    // the struct. The 512 extra bytes hold it, MaxNameLen must stay within them, and alignas is
    // needed because a plain char array has no such alignment.
    alignas(SYMBOL_INFO) char symbol_bytes[sizeof(SYMBOL_INFO) + 512] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbol_bytes);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 511;
    DWORD64 displacement = 0;
    const char* name = SymFromAddr(process, address, &displacement, symbol) ? symbol->Name : "?";
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD column = 0;
    const bool has_line = SymGetLineFromAddr64(process, address, &column, &line) && line.FileName;
    log_line("  #%02d %s+0x%llx  %s%s%s:%lu", number, module,
             static_cast<unsigned long long>(offset), name, has_line ? "  " : "",
             has_line ? line.FileName : "", has_line ? static_cast<unsigned long>(line.LineNumber) : 0ul);
}

// Must run on the faulting thread, since the walk names GetCurrentThread(). If DbgHelp cannot
// start, no frames are logged, but on_exception has already written the exception line.
void log_stack(const CONTEXT& faulting) {
    HANDLE process = GetCurrentProcess();
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    if (!SymInitialize(process, nullptr, TRUE)) return;
    // StackWalk64 updates the context as it unwinds, so it works on a copy and the system's record
    // stays intact.
    CONTEXT context = faulting;
    STACKFRAME64 frame{};
    // The walk starts from the registers at the fault, not from this handler's own frames. Rip,
    // Rbp and Rsp tie this code to x64, as does the machine type given below.
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    // The bound also ends a walk that a damaged stack would keep going; otherwise it stops when
    // unwinding fails or the program counter is zero.
    for (int number = 0; number < kMaxFrames; ++number) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, GetCurrentThread(), &frame, &context,
                         nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0) {
            break;
        }
        log_frame(process, number, frame.AddrPC.Offset);
    }
    SymCleanup(process);
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
    log_line("CRASH: exception 0x%08lx at %p (build %s)",
             r ? static_cast<unsigned long>(r->ExceptionCode) : 0ul, r ? r->ExceptionAddress : nullptr,
             build_text().c_str());
    // The parameter count is checked before the array is read. For an access violation the first
    // entry tells the kind of access and the second the address that was touched.
    if (r && r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2) {
        log_line("  %s address %p", r->ExceptionInformation[0] ? "writing" : "reading",
                 reinterpret_cast<void*>(r->ExceptionInformation[1]));
    }
    if (info && info->ContextRecord) log_stack(*info->ContextRecord);
    // Comes last because log_line still needs the log during the stack walk.
    log::close_unlocked_for_crash();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install() {
    static std::atomic<bool> installed{false};
    // exchange returns the previous value, so even with concurrent callers just one gets false and
    // registers the filter. Later calls leave alone whatever filter is set by then.
    if (installed.exchange(true)) return;
    SetUnhandledExceptionFilter(on_exception);
}

}  // namespace eng::crash
