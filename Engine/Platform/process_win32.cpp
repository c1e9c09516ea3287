// Starting programs with CreateProcessW. Arguments are quoted the way the C runtime's parser
// splits them again, so each reaches the new program as it stands.
#include <windows.h>

#include <string>

#include "Engine/Core/strings.h"
#include "Engine/Platform/process.h"

namespace eng {

namespace {

// A wchar_t holds 16 bits on Windows, so the UTF-16 units are copied one for one and a surrogate
// pair stays two units.
std::wstring wide(const std::string& s) {
    const std::u16string u = to_utf16(s);
    return std::wstring(u.begin(), u.end());
}

// Appends one argument. A plain one goes in as it is; an empty one needs its quotes, or it would
// vanish from the line.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    // Length of the backslash run not yet written: how many to write depends on the character
    // after the run.
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(2 * slashes, L'\\');
    line += L'"';
}

std::wstring command_line(const std::vector<std::string>& argv) {
    std::wstring line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) line += L' ';
        append_quoted(line, wide(argv[i]));
    }
    return line;
}

}  // namespace

std::filesystem::path exe_path() {
    std::wstring buffer(1040, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        // A result as long as the buffer means the path was cut, so the loop tries again with 2080
        // characters, then 4160.
        if (n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
        buffer.resize(buffer.size() * 2);
    }
}

bool start_process(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   int* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Not const: CreateProcessW may write into the command line it is given.
    std::wstring line = command_line(argv);
    const std::wstring application = wide(argv[0]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                                   &info);
    if (!ok) {
        if (error) *error = int(GetLastError());
        return false;
    }
    // Closing the handles does not end the program; it runs on by itself.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

// Blocks until the program ends, calling on_line on this thread, and returns its exit code, or -1
// when it could not be started.
int run_process_lines(const std::vector<std::string>& argv,
                      const std::function<void(const std::string& line)>& on_line) {
    if (argv.empty() || argv[0].empty()) return -1;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
    // Only the writing end goes to the child.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = command_line(argv);
    const std::wstring application = wide(argv[0]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL ok = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &info);
    // This copy must be closed before reading: while a writing end stays open here, ReadFile would
    // never see the end of the pipe.
    CloseHandle(write_end);
    if (!ok) {
        CloseHandle(read_end);
        return -1;
    }
    CloseHandle(info.hThread);
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        pending.append(buffer, n);
        // A line may be split over two reads, so the rest waits in pending: "ab\nc" and then "d\n"
        // give "ab" and "cd".
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string text = pending.substr(0, end);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (on_line) on_line(text);
            pending.erase(0, end + 1);
        }
    }
    // Output that ends without a newline still counts as a line.
    if (!pending.empty() && on_line) on_line(pending);
    CloseHandle(read_end);
    // Waiting comes after the pipe is drained; a program blocked on a full pipe would never end.
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    const bool exited = GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return exited ? int(code) : -1;
}

}  // namespace eng
