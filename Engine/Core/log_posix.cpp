// The log's file and console on POSIX: raw descriptors, so the crash handler can write to them
// with write(2) alone. There is no debugger channel here.
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Engine/Core/log_sink.h"

namespace eng::log::sink {
namespace {

std::atomic<int> g_fd{-1};
std::atomic<bool> g_tty{false};
std::atomic<long> g_utc_offset{0};

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the line is lost; logging goes on
        data += n;
        size -= size_t(n);
    }
}

LocalTime from_seconds(long long seconds) {
    long long day = seconds % 86400;
    if (day < 0) day += 86400;
    return {int(day / 3600), int(day / 60 % 60), int(day % 60)};
}

}  // namespace

LocalTime local_time() {
    time_t now = time(nullptr);
    tm parts{};
    if (!localtime_r(&now, &parts)) return from_seconds(now);
    g_utc_offset.store(parts.tm_gmtoff, std::memory_order_relaxed);
    return {parts.tm_hour, parts.tm_min, parts.tm_sec};
}

LocalTime local_time_for_crash() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return from_seconds(now.tv_sec + g_utc_offset.load(std::memory_order_relaxed));
}

bool open_file(const std::string& path) {
    close_file();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    g_fd.store(fd);
    return true;
}

Claim claim_file(const std::string& path) {
    close_file();
    // Not truncated on opening: the lock must be ours before a byte of the file is cut.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return Claim::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Claim::busy : Claim::failed;
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return Claim::failed;
    }
    g_fd.store(fd);
    return Claim::opened;
}

void close_file() {
    int fd = g_fd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void write_file(const char* line, size_t size) {
    int fd = g_fd.load();
    if (fd >= 0) write_all(fd, line, size);
}

void console_opened() {
    g_tty.store(isatty(STDOUT_FILENO) == 1);
}

void write_console(Level level, const char* line, size_t size) {
    if (!g_tty.load()) {
        write_all(STDOUT_FILENO, line, size);
        return;
    }
    // Colour, the line without its break, reset, break: one write, so lines never interleave.
    const char* colour = level == debug ? "\x1b[36m"    // cyan
                         : level == warn ? "\x1b[93m"   // bright yellow
                         : level == error ? "\x1b[91m"  // bright red
                                          : "\x1b[0m";  // the terminal's own grey
    static constexpr char kReset[] = "\x1b[0m\n";
    char out[2200];  // a line is at most 2065 bytes
    size_t colour_size = strlen(colour);
    size_t text = size > 0 && line[size - 1] == '\n' ? size - 1 : size;
    if (colour_size + text + sizeof kReset > sizeof out) text = sizeof out - colour_size - sizeof kReset;
    memcpy(out, colour, colour_size);
    memcpy(out + colour_size, line, text);
    memcpy(out + colour_size + text, kReset, sizeof kReset - 1);
    write_all(STDOUT_FILENO, out, colour_size + text + sizeof kReset - 1);
}

void write_debugger(const char*, size_t) {}

}  // namespace eng::log::sink
