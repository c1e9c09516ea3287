// The clock on CLOCK_MONOTONIC; the sleep wakes 0.2 ms early on clock_nanosleep and spins the rest.
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "Engine/Core/clock.h"

namespace eng {
namespace {

constexpr int64_t kNanos = 1000000000;
// Woken this early by the system sleep, the rest is spun so the wake-up lands on time.
constexpr int64_t kSpinNanos = 200000;
// About 31 years: longer requests are clamped so the arithmetic cannot overflow.
constexpr double kLongestSleep = 1e9;

int64_t monotonic_nanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanos + now.tv_nsec;
}

// Fixes the origin on first use; the static's initialisation is thread-safe.
int64_t origin_nanos() {
    static const int64_t origin = monotonic_nanos();
    return origin;
}

inline void pause_hint() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

}  // namespace

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / double(kNanos);
}

double clock_seconds() {
    int64_t origin = origin_nanos();
    return double(monotonic_nanos() - origin) / double(kNanos);
}

void sleep_precise(double seconds) {
    if (!(seconds > 0)) return;  // also NaN
    origin_nanos();
    int64_t start = monotonic_nanos();
    int64_t wait = int64_t(std::ceil(std::fmin(seconds, kLongestSleep) * double(kNanos)));
    int64_t target = start + wait;
    if (wait > kSpinNanos) {
        int64_t wake = target - kSpinNanos;
        timespec due{time_t(wake / kNanos), long(wake % kNanos)};
        // Absolute, so a signal that interrupts the sleep does not stretch it.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
    }
    while (monotonic_nanos() < target) pause_hint();
}

// Linux timers already have sub-millisecond resolution.
void begin_timer_period() {}
void end_timer_period() {}

bool local_date(int64_t seconds, LocalDate& out) {
    const time_t t = time_t(seconds);
    if (int64_t(t) != seconds) return false;
    tm parts{};
    if (!localtime_r(&t, &parts)) return false;
    out = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
    return true;
}

}  // namespace eng
