// The log's file and console on Windows: raw handles, so the crash filter can write to them
// with WriteFile alone; every line also goes to the debugger channel.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "Engine/Core/log_sink.h"
#include "Engine/Core/strings.h"

namespace eng::log::sink {
namespace {

std::atomic<HANDLE> g_file{INVALID_HANDLE_VALUE};

void write_all(HANDLE h, const char* data, size_t size) {
    while (size > 0) {
        DWORD put = 0;
        DWORD ask = size < 0x10000000u ? DWORD(size) : 0x10000000u;
        if (!WriteFile(h, data, ask, &put, nullptr) || put == 0) return;  // the line is lost
        data += put;
        size -= put;
    }
}

}  // namespace

LocalTime local_time() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wHour, t.wMinute, t.wSecond};
}

LocalTime local_time_for_crash() { return local_time(); }

bool open_file(const std::string& path) {
    close_file();
    std::u16string wide = to_utf16(path);
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    g_file.store(h);
    return true;
}

Claim claim_file(const std::string& path) {
    close_file();
    std::u16string wide = to_utf16(path);
    // No write sharing: a second copy's open fails with a sharing violation before it truncates.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Claim::busy : Claim::failed;
    }
    g_file.store(h);
    return Claim::opened;
}

void close_file() {
    HANDLE h = g_file.exchange(INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void write_file(const char* line, size_t size) {
    HANDLE h = g_file.load();
    if (h != INVALID_HANDLE_VALUE) write_all(h, line, size);
}

void console_opened() {}

void write_console(Level, const char* line, size_t size) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE) write_all(out, line, size);
}

void write_debugger(const char* line, size_t size) {
    char text[2100];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, line, n);
    text[n] = 0;
    OutputDebugStringA(text);
}

}  // namespace eng::log::sink
