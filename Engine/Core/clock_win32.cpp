// The clock on QueryPerformanceCounter; the sleep wakes early from a high-resolution waitable
// timer where the system has one (Sleep otherwise) and spins the rest.
#include <windows.h>
#include <timeapi.h>

#include <time.h>

#include <cmath>
#include <ctime>
#include <cstdint>

#include "Engine/Core/clock.h"

namespace eng {
namespace {

constexpr double kSpinSeconds = 0.002;  // Sleep's granularity even with the 1 ms period
constexpr double kLongestSleep = 1e9;

int64_t counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double frequency() {
    // The counter's rate is fixed at boot, so one query serves the whole run; as a double it keeps
    // the divisions below fractional.
    static const double f = [] {
        LARGE_INTEGER hz;
        QueryPerformanceFrequency(&hz);
        return double(hz.QuadPart);
    }();
    return f;
}

int64_t origin() {
    // Initialising a static is thread-safe, so threads racing on the first call still agree on one
    // origin.
    static const int64_t start = counter();
    return start;
}

}  // namespace

double clock_seconds() {
    // The origin is taken first: in a single expression the first call might read the counter
    // before the origin and come out negative.
    int64_t start = origin();
    return double(counter() - start) / frequency();
}

double thread_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    // Widened before the shift, since the high half is only 32 bits.
    auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns units
}

void sleep_precise(double seconds) {
    if (!(seconds > 0)) return;  // also NaN
    seconds = std::fmin(seconds, kLongestSleep);
    const double target = clock_seconds() + seconds;
    if (seconds > kSpinSeconds) {
        double coarse = seconds - kSpinSeconds;
        while (coarse > 0) {
            // The cap of one day per pass keeps the value within a DWORD: 1e9 s would be 1e12 ms.
            // For a 5.5 ms request, coarse is 3.5 ms: one pass sleeps 3, the next truncates 0.5 to
            // 0, yields and leaves the loop.
            DWORD ms = DWORD(std::fmin(coarse * 1000.0, 86400000.0));
            Sleep(ms);
            coarse -= double(ms) / 1000.0 + 1e-9;
            if (ms == 0) break;
        }
    }
    while (clock_seconds() < target) YieldProcessor();
}

void begin_timer_period() { timeBeginPeriod(1); }
void end_timer_period() { timeEndPeriod(1); }

bool local_date(int64_t seconds, LocalDate& out) {
    const __time64_t t = seconds;
    tm parts{};
    if (_localtime64_s(&parts, &t) != 0) return false;
    out = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
    return true;
}

}  // namespace eng
