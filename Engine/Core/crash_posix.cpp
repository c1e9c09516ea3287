// The crash report on POSIX: fatal signals are caught on an alternate stack, the report goes to
// the log through its lock-free crash path, then the signal is raised again with its default
// action so the process ends (and dumps core) exactly as it would have without us.
//
// Inside the handler only async-signal-safe calls are made: write(2) through the log, our own
// formatting into stack buffers, sigaction, raise. Two exceptions, accepted in practice:
// backtrace() (safe once primed: its first call loads libgcc_s, so install() makes that call) and
// dladdr() (takes the loader's lock, so a crash inside dlopen could hang the report).
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "Engine/Core/crash.h"
#include "Engine/Core/log.h"

// Set by the build in UTC ("%Y-%m-%d %H:%M UTC"); the fallback is only for builds outside CMake.
#ifndef LKV_BUILD_UTC
#define LKV_BUILD_UTC "0000-00-00 00:00 UTC"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define LKV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LKV_ASAN 1
#endif
#endif

namespace eng {
namespace {

constexpr size_t kMaxBuildId = 64;

size_t align_up(size_t value, size_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// Looks for the GNU build-id note in one PT_NOTE segment.
bool build_id_in_notes(const unsigned char* notes, size_t size, size_t alignment, std::string& hex) {
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t at = 0;
    while (size - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        memcpy(&header, notes + at, sizeof header);
        at += sizeof header;
        size_t name_size = align_up(header.n_namesz, alignment);
        if (name_size > size - at) return false;
        const unsigned char* name = notes + at;
        at += name_size;
        size_t desc_size = align_up(header.n_descsz, alignment);
        if (desc_size > size - at) return false;
        const unsigned char* desc = notes + at;
        at += desc_size;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && memcmp(name, "GNU", 4) == 0 &&
            header.n_descsz > 0 && header.n_descsz <= kMaxBuildId) {
            hex.clear();
            for (size_t i = 0; i < header.n_descsz; ++i) {
                hex += kDigits[desc[i] >> 4];
                hex += kDigits[desc[i] & 15];
            }
            return true;
        }
    }
    return false;
}

int find_build_id(dl_phdr_info* info, size_t, void* out) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        auto notes = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
        size_t alignment = segment.p_align == 8 ? 8 : 4;
        if (build_id_in_notes(notes, segment.p_memsz, alignment, *static_cast<std::string*>(out)))
            break;
    }
    return 1;  // the first object listed is the executable itself; stop there
}

}  // namespace

std::string build_text() {
    std::string id = "none";
    dl_iterate_phdr(find_build_id, &id);
    return std::string(LKV_BUILD_UTC) + ", pdb " + id;
}

}  // namespace eng

namespace eng::crash {
namespace {

[[maybe_unused]] constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};  // unused under AddressSanitizer
constexpr int kMaxFrames = 32;

char g_build[192];
// 0 idle, 1 a report is being written, 2 written.
std::atomic<int> g_state{0};

// printf's few conversions the report needs, into a fixed buffer that silently cuts.
class Text {
public:
    Text& str(const char* text, size_t max = sizeof(buffer_)) {
        for (size_t i = 0; text[i] && i < max; ++i) put(text[i]);
        return *this;
    }
    Text& hex(uint64_t value, int min_digits = 1) { return number(value, 16, min_digits); }
    Text& dec(uint64_t value, int min_digits = 1) { return number(value, 10, min_digits); }
    // As glibc's "%p".
    Text& pointer(const void* value) {
        if (!value) return str("(nil)");
        return str("0x").hex(reinterpret_cast<uintptr_t>(value));
    }
    const char* c_str() {
        buffer_[size_] = 0;
        return buffer_;
    }

private:
    void put(char c) {
        if (size_ + 1 < sizeof buffer_) buffer_[size_++] = c;
    }
    Text& number(uint64_t value, unsigned base, int min_digits) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value);
        while (count < min_digits && count < int(sizeof digits)) digits[count++] = '0';
        while (count) put(digits[--count]);
        return *this;
    }

    char buffer_[1024];
    size_t size_ = 0;
};

// The exception codes the same crash would carry on Windows, so reports read alike everywhere.
unsigned long exception_code(int signal, const siginfo_t* info) {
    switch (signal) {
        case SIGSEGV: return 0xC0000005;  // access violation
        case SIGBUS: return 0xC0000006;   // in-page error (a mapped file went away)
        case SIGILL: return 0xC000001D;   // illegal instruction
        case SIGABRT: return 0xC0000409;  // fast fail, what abort() raises there
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return 0xC0000094;  // integer divide by zero
                case FPE_INTOVF: return 0xC0000095;  // integer overflow
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                default: return 0xC0000090;  // float invalid operation
            }
        default: return 0xC0000001;
    }
}

const void* instruction_address(const void* context) {
    auto uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

bool is_write_fault(const void* context) {
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code is set for writes.
    auto uc = static_cast<const ucontext_t*>(context);
    return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
    return false;  // not known here; reported as reading
#endif
}

const char* after_last_slash(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void report(int signal, const siginfo_t* info, const void* context) {
    const void* at = instruction_address(context);
    {
        Text line;
        line.str("CRASH: exception 0x").hex(exception_code(signal, info), 8).str(" at ").pointer(at);
        line.str(" (build ").str(g_build).str(")");
        log::print_unlocked_for_crash(log::error, line.c_str());
    }
    // Only a fault raised by the kernel carries an address; kill(2) and raise(3) do not.
    if (signal == SIGSEGV && info->si_code > 0) {
        Text line;
        line.str("  ").str(is_write_fault(context) ? "writing" : "reading").str(" address ");
        line.pointer(info->si_addr);
        log::print_unlocked_for_crash(log::error, line.c_str());
    }

    // The capture starts inside this handler; the report starts at the faulting instruction,
    // which the unwinder lists right after the signal trampoline.
    void* frames[kMaxFrames + 16];
    int count = backtrace(frames, int(sizeof frames / sizeof frames[0]));
    int first = 0;
    for (int i = 0; at && i < count; ++i) {
        if (frames[i] == at) {
            first = i;
            break;
        }
    }
    for (int i = first, number = 0; i < count && number < kMaxFrames && frames[i]; ++i, ++number) {
        uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        // Frames past the first hold return addresses, which for a call that never returns
        // (abort, a throw) point just past the caller's end: look up the call instruction.
        uintptr_t lookup = i > first && address > 0 ? address - 1 : address;
        Dl_info where{};
        bool known = dladdr(reinterpret_cast<void*>(lookup), &where) != 0 && where.dli_fname &&
                     where.dli_fname[0];
        Text line;
        line.str("  #").dec(unsigned(number), 2).str(" ");
        line.str(known ? after_last_slash(where.dli_fname) : "?", 260);
        line.str("+0x").hex(known ? address - reinterpret_cast<uintptr_t>(where.dli_fbase) : address);
        // No line information here: nothing between the symbol and ":", and line 0.
        line.str("  ").str(known && where.dli_sname ? where.dli_sname : "?", 511).str(":0");
        log::print_unlocked_for_crash(log::error, line.c_str());
    }
    log::close_unlocked_for_crash();
}

[[maybe_unused]] void on_signal(int signal, siginfo_t* info, void* context) {
    int idle = 0;
    if (g_state.compare_exchange_strong(idle, 1)) {
        report(signal, info, context);
        g_state.store(2);
    } else {
        // Another thread is reporting: give it a moment to finish before this one ends the process.
        for (int i = 0; i < 100 && g_state.load() == 1; ++i) {
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
}

}  // namespace

void install() {
#if !defined(LKV_ASAN)  // else AddressSanitizer owns these signals and reports better
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;

    std::string text = build_text();
    size_t size = text.size() < sizeof g_build - 1 ? text.size() : sizeof g_build - 1;
    memcpy(g_build, text.data(), size);
    g_build[size] = 0;

    // First calls may allocate or load libraries: make them now, not inside the handler.
    void* frames[4];
    backtrace(frames, 4);
    Dl_info where{};
    dladdr(reinterpret_cast<void*>(&install), &where);

    // A stack overflow leaves no stack to run the handler on. The alternate stack belongs to the
    // installing thread (the main thread); other threads run the handler on their own stacks.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        size_t size_wanted = 64 * 1024;
#ifdef _SC_SIGSTKSZ
        long system_size = sysconf(_SC_SIGSTKSZ);
        if (system_size > 0 && size_t(system_size) * 4 > size_wanted) size_wanted = size_t(system_size) * 4;
#endif
        static char* kept = new char[size_wanted];  // for the life of the process
        stack_t alternate{};
        alternate.ss_sp = kept;
        alternate.ss_size = size_wanted;
        sigaltstack(&alternate, nullptr);
    }

    struct sigaction action {};
    action.sa_sigaction = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a fault inside the handler itself ends the process instead of looping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
#endif
}

}  // namespace eng::crash
