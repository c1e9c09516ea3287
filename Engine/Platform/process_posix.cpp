#include "Engine/Platform/process.h"

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace eng {

std::filesystem::path exe_path() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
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
    for (const std::string& a : argv) list.push_back(const_cast<char*>(a.c_str()));
    list.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, list[0], &actions, nullptr, list.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = rc;
        return false;
    }
    return true;
}

}  // namespace eng
