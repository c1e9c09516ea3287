#pragma once
// The one log of the process: "game.log", an optional coloured console, one mutex.
#include <string>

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
void close();

// "%02d:%02d:%02d [%s] %s\n": local time, the level's tag, the message cut to 2047 bytes.
void print(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For the crash handler, where taking the mutex could deadlock: both write an already formatted
// message (cut to 2047 bytes) or close the file with async-signal-safe calls only, and never
// touch the mutex. Each line still goes out in one write, so it does not mix with other lines.
void print_unlocked_for_crash(Level level, const char* message);
void close_unlocked_for_crash();

}  // namespace eng::log
