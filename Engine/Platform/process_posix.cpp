/*
 * Finds the program's own file and starts others with posix_spawn, either leaving them to run or
 * reading their output through a pipe until it ends. Both ways refuse an empty command and pass
 * each argument as its own string, so no shell ever splits or expands it.
 */
#include "Engine/Platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace eng {

std::filesystem::path exe_path() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path tells the caller that the link couldn't be read.
    return ec ? std::filesystem::path() : p;
}

bool start_process(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   int* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = EINVAL;
        return false;
    }
    std::vector<char*> list;
    list.reserve(argv.size() + 1);
    // The pointers borrow from argv, which outlives the spawn call; the list must end in null.
    for (const std::string& a : argv) list.push_back(const_cast<char*>(a.c_str()));
    list.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child, so this process keeps its own.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, list[0], &actions, nullptr, list.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns its error number instead of setting errno.
        if (error) *error = rc;
        return false;
    }
    return true;
}

int run_process_lines(const std::vector<std::string>& argv,
                      const std::function<void(const std::string& line)>& on_line) {
    if (argv.empty() || argv[0].empty()) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<char*> list;
    for (const std::string& a : argv) list.push_back(const_cast<char*>(a.c_str()));
    list.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, list[0], &actions, nullptr, list.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the write end; if ours stayed open, read would never see the
    // end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        // Hands over whole lines and keeps the rest: "ab\ncd" yields "ab", and "cd" waits for its
        // newline or the end.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            if (on_line) on_line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // The last line may lack a newline.
    if (!pending.empty() && on_line) on_line(pending);
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading, since a child blocked on a full pipe would never exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace eng
