#include "Engine/Core/log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/log_sink.h"

namespace eng::log {
namespace {

constexpr size_t kMessageMax = 2047;
// "hh:mm:ss [error] " + message + "\n"
constexpr size_t kPrefixMax = 17;
constexpr size_t kLineMax = kPrefixMax + kMessageMax + 1;

constexpr size_t kMaxKinds = 256;

// Lines of one format in the current window.
struct Kind {
    const char* format = nullptr;
    Level level = info;
    uint32_t written = 0;
    uint64_t left_out = 0;
    std::string last;  // the last message left out
};

// What the mutex guards beside the sink: the file's path and size for rotation, the limits, and
// the current window's kinds of lines.
struct State {
    std::string path;
    bool file_open = false;
    bool own = false;  // claimed by open_own: no other copy writes it
    uint64_t file_bytes = 0;
    Limits limits;
    bool window_open = false;
    double window_start = 0;
    std::vector<Kind> kinds;
};

// Constant-initialised where the library allows it (winpthreads' mutex is not constexpr).
#ifdef _WIN32
std::mutex g_mutex;
#else
constinit std::mutex g_mutex;
#endif
// Read without the mutex by the crash path, hence atomic.
std::atomic<bool> g_console{false};
State g_state;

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

// The functions below run under the mutex.

void rotate() {
    State& s = g_state;
    sink::close_file();
    std::error_code ec;
    const auto numbered = [&](int n) { return s.path + "." + std::to_string(n); };
    if (s.limits.kept_files <= 0) {
        std::filesystem::remove(s.path, ec);
    } else {
        std::filesystem::remove(numbered(s.limits.kept_files), ec);
        for (int n = s.limits.kept_files - 1; n >= 1; --n) std::filesystem::rename(numbered(n), numbered(n + 1), ec);
        std::filesystem::rename(s.path, numbered(1), ec);
    }
    s.file_open = s.own ? sink::claim_file(s.path) == sink::Claim::opened : sink::open_file(s.path);
    s.file_bytes = 0;
}

// Every line reaches the channels here.
void emit(Level level, const char* line, size_t size) {
    State& s = g_state;
    if (s.file_open && s.limits.rotate_bytes > 0 && s.file_bytes > 0 &&
        s.file_bytes + size > s.limits.rotate_bytes) {
        rotate();
    }
    if (s.file_open) {
        sink::write_file(line, size);
        s.file_bytes += size;
    }
    if (g_console.load()) sink::write_console(level, line, size);
    sink::write_debugger(line, size);
}

// Ends the window: one line for each kind that left lines out.
void write_left_out() {
    State& s = g_state;
    for (const Kind& kind : s.kinds) {
        if (kind.left_out == 0) continue;
        char message[kMessageMax + 1];
        const int written = snprintf(message, sizeof message, "%llu more lines of this kind left out in %.0f s; the last: %s",
                                     static_cast<unsigned long long>(kind.left_out), s.limits.window_seconds,
                                     kind.last.c_str());
        const size_t size = written < 0 ? 0 : std::min(size_t(written), kMessageMax);
        char line[kLineMax];
        emit(kind.level, line, build_line(line, sink::local_time(), kind.level, message, size));
    }
    s.kinds.clear();
}

// False when the line is only counted.
bool take_line(Level level, const char* format, const char* message, size_t size) {
    State& s = g_state;
    if (s.limits.lines_per_kind == 0) return true;
    const double now = s.limits.clock ? s.limits.clock() : eng::clock_seconds();
    if (!s.window_open) {
        s.window_open = true;
        s.window_start = now;
    } else if (now - s.window_start >= s.limits.window_seconds) {
        write_left_out();
        s.window_start = now;
    }
    auto it = std::find_if(s.kinds.begin(), s.kinds.end(), [format](const Kind& k) { return k.format == format; });
    if (it == s.kinds.end()) {
        // Formats are the program's own literals; a table that fills anyway stops counting.
        if (s.kinds.size() >= kMaxKinds) return true;
        it = s.kinds.insert(s.kinds.end(), Kind{format, level, 0, 0, {}});
    }
    if (it->written < s.limits.lines_per_kind) {
        ++it->written;
        return true;
    }
    ++it->left_out;
    it->level = level;
    it->last.assign(message, size);
    return false;
}

// Under the mutex: the file is already set (or not) in the state.
void opened(bool console) {
    g_state.file_bytes = 0;
    if (console) sink::console_opened();
    g_console.store(console);
    // Prime the offset the crash path uses for its local time.
    sink::local_time();
}

}  // namespace

void open(const std::string& path, bool console) {
    std::lock_guard lock(g_mutex);
    write_left_out();
    sink::close_file();
    g_state.path = path;
    g_state.own = false;
    g_state.file_open = !path.empty() && sink::open_file(path);
    opened(console);
}

std::string open_own(const std::string& path, bool console) {
    std::lock_guard lock(g_mutex);
    write_left_out();
    sink::close_file();
    g_state.file_open = false;
    g_state.own = true;
    const std::filesystem::path base(path);
    for (int n = 1; n <= 9 && !path.empty(); ++n) {
        std::filesystem::path candidate = base;
        if (n > 1) candidate.replace_filename(base.stem().string() + "-" + std::to_string(n) + base.extension().string());
        const sink::Claim claim = sink::claim_file(candidate.string());
        if (claim == sink::Claim::failed) break;
        if (claim == sink::Claim::opened) {
            g_state.path = candidate.string();
            g_state.file_open = true;
            break;
        }
    }
    if (!g_state.file_open) g_state.path.clear();
    opened(console);
    return g_state.path;
}

void close() {
    std::lock_guard lock(g_mutex);
    write_left_out();
    sink::close_file();
    g_state.file_open = false;
}

void set_limits(Limits limits) {
    std::lock_guard lock(g_mutex);
    write_left_out();
    g_state.limits = std::move(limits);
    g_state.window_open = false;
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
    if (take_line(level, format, message, size)) emit(level, line, line_size);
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
