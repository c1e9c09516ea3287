#include "Engine/Core/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Engine/Core/log_sink.h"

namespace eng::log {
namespace {

constexpr size_t kMessageMax = 2047;
// "hh:mm:ss [error] " + message + "\n"
constexpr size_t kPrefixMax = 17;
constexpr size_t kLineMax = kPrefixMax + kMessageMax + 1;

constinit std::mutex g_mutex;
// Read without the mutex by the crash path, hence atomic.
std::atomic<bool> g_console{false};

const char* tag(Level level) {
    switch (level) {
        case debug: return "debug";
        case info: return "info ";
        case warn: return "warn ";
        case error: return "error";
        default: return "?";
    }
}

void put_two_digits(char* out, int value) {
    if (value < 0 || value > 99) value = 0;
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
}

// Hand-made rather than snprintf so that the crash path stays async-signal-safe.
size_t build_line(char* out, const sink::LocalTime& t, Level level, const char* message,
                  size_t size) {
    size_t n = 0;
    put_two_digits(out + n, t.hour);
    out[n + 2] = ':';
    put_two_digits(out + n + 3, t.minute);
    out[n + 5] = ':';
    put_two_digits(out + n + 6, t.second);
    n += 8;
    out[n++] = ' ';
    out[n++] = '[';
    const char* name = tag(level);
    size_t name_size = strlen(name);
    memcpy(out + n, name, name_size);
    n += name_size;
    out[n++] = ']';
    out[n++] = ' ';
    if (size > kMessageMax) size = kMessageMax;
    memcpy(out + n, message, size);
    n += size;
    out[n++] = '\n';
    return n;
}

}  // namespace

void open(const std::string& path, bool console) {
    std::lock_guard lock(g_mutex);
    sink::close_file();
    if (!path.empty()) sink::open_file(path);
    if (console) sink::console_opened();
    g_console.store(console);
    // Prime the offset the crash path uses for its local time.
    sink::local_time();
}

void close() {
    std::lock_guard lock(g_mutex);
    sink::close_file();
}

void print(Level level, const char* format, ...) {
    char message[kMessageMax + 1];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    size_t size = written < 0 ? 0 : size_t(written) < kMessageMax ? size_t(written) : kMessageMax;

    char line[kLineMax];
    size_t line_size = build_line(line, sink::local_time(), level, message, size);

    std::lock_guard lock(g_mutex);
    sink::write_file(line, line_size);
    if (g_console.load()) sink::write_console(level, line, line_size);
    sink::write_debugger(line, line_size);
}

void print_unlocked_for_crash(Level level, const char* message) {
    char line[kLineMax];
    size_t size = message ? strnlen(message, kMessageMax) : 0;
    size_t line_size = build_line(line, sink::local_time_for_crash(), level,
                                  message ? message : "", size);
    sink::write_file(line, line_size);
    if (g_console.load()) sink::write_console(level, line, line_size);
    sink::write_debugger(line, line_size);
}

void close_unlocked_for_crash() {
    sink::close_file();
}

}  // namespace eng::log
