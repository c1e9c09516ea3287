#pragma once
#include <string>

namespace eng {

// "<build time> UTC, pdb <identity>": the time the build was configured, in UTC, and the hex of
// the executable's ELF build id, or "none" when it carries none.
std::string build_text();

}  // namespace eng

namespace eng::crash {

// Installs the fatal-signal handler (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) that writes the
// CRASH report to the log, closes it and lets the signal end the process. Call once, after the
// log is open, from the main thread: its alternate stack catches the main thread's stack
// overflows. Does nothing in AddressSanitizer builds, which report crashes themselves.
void install();

}  // namespace eng::crash
