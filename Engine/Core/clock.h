#pragma once
#include <cstdint>

namespace eng {

// A wall time (seconds since 1970) as the local calendar shows it.
struct LocalDate {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
};
// False when the system cannot convert it (then `out` is untouched).
bool local_date(int64_t seconds, LocalDate& out);

// Seconds since the first call (monotonic, sub-microsecond).
double clock_seconds();
// CPU time the calling thread has used, in seconds (for measuring, not for timing).
double thread_cpu_seconds();
// Returns once at least that many seconds have passed on clock_seconds().
void sleep_precise(double seconds);
// The 1 ms system timer resolution for the program's lifetime (no-ops where the system has none).
void begin_timer_period();
void end_timer_period();

}  // namespace eng
