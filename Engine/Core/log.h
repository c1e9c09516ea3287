#pragma once
// The one log of the process: "game.log", an optional coloured console, one mutex.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Core/strings.h"

namespace eng::log {

// 0 debug, 1 info, 2 warn, 3 error; other values print the tag "?".
using Level = int;
constexpr Level debug = 0;
constexpr Level info = 1;
constexpr Level warn = 2;
constexpr Level error = 3;

// Closes the open file, then opens (truncating) the path when it is not empty. Failure leaves
// the log without a file, silently.
void open(const std::string& path, bool console);
// The same for a log only this running copy writes: the path when no other copy holds it, else
// "<stem>-2<ext>", "<stem>-3<ext>" ... up to 9; the file taken is truncated. Returns the path
// opened, empty when none could be.
std::string open_own(const std::string& path, bool console);
// Writes the counts of lines left out (see Limits), then closes the file.
void close();

// What a long-running program asks of its log so that it cannot fill the disk. The defaults keep
// every line in one file.
struct Limits {
    // Before a line would take the file past this many bytes, the file becomes "<path>.1" (older
    // ones move up to "<path>.<kept_files>"; the oldest goes) and a new one is begun. 0: the file
    // grows without bound.
    uint64_t rotate_bytes = 0;
    int kept_files = 1;
    // Lines of one kind (one format) past this many in a window are counted instead of written;
    // the first line after the window writes, for each kind that left lines out, how many and
    // the last of them. 0: every line is written.
    uint32_t lines_per_kind = 0;
    double window_seconds = 60;
    // The windows' clock in seconds (called under the log's lock: it must not log); empty:
    // eng::clock_seconds.
    std::function<double()> clock;
};
// Counts already kept are written first, then a new window begins.
void set_limits(Limits limits);

// "%02d:%02d:%02d [%s] %s\n": local time, the level's tag, the message cut to 2047 bytes.
void print(Level level, const char* format, ...) ENG_PRINTF_FORMAT(2, 3);

// For the crash handler, where taking the mutex could deadlock: both write an already formatted
// message (cut to 2047 bytes) or close the file with async-signal-safe calls only, and never
// touch the mutex. Each line still goes out in one write, so it does not mix with other lines.
void print_unlocked_for_crash(Level level, const char* message);
void close_unlocked_for_crash();

}  // namespace eng::log
