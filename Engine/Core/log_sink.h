#pragma once
// The platform's half of the log (log_posix.cpp, log_win32.cpp): the file, the console, the
// debugger channel and the local clock. log.cpp builds the lines and holds the mutex.
// Every function here except local_time is async-signal-safe, so the crash path can use them.
#include <cstddef>
#include <string>

#include "Engine/Core/log.h"

namespace eng::log::sink {

struct LocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Now, in local time, whole seconds.
LocalTime local_time();
// The same from a signal handler: uses the UTC offset seen by the last local_time call.
LocalTime local_time_for_crash();

// Replaces the open file; false leaves the log without one.
bool open_file(const std::string& path);
// The same for a file no other running copy may share: busy, with nothing opened or cut, while
// another process (or another open of it) holds the file.
enum class Claim { opened, busy, failed };
Claim claim_file(const std::string& path);
void close_file();
// Writes the whole line; nothing stays buffered in the process.
void write_file(const char* line, size_t size);
// Standard output, coloured by level when it is a terminal; console_opened caches that check.
void console_opened();
void write_console(Level level, const char* line, size_t size);
void write_debugger(const char* line, size_t size);

}  // namespace eng::log::sink
