#pragma once

namespace eng {

// Seconds since the first call (monotonic, sub-microsecond).
double clock_seconds();
// CPU time the calling thread has used, in seconds: for measuring work, not for timing.
double thread_cpu_seconds();
// Returns once at least that many seconds have passed on clock_seconds().
void sleep_precise(double seconds);
// The 1 ms system timer resolution for the program's lifetime (no-ops where the system has none).
void begin_timer_period();
void end_timer_period();

}  // namespace eng
