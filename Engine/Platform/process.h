#pragma once
// Starting another program, and where this one lives.
#include <filesystem>
#include <string>
#include <vector>

namespace eng {

// The running program's own file.
std::filesystem::path exe_path();

// Starts argv[0] with these arguments, each handed over as it stands (no shell, no quoting), in
// the folder given (the current one when empty), with this process's environment. Does not wait
// for it. False with the system's error number when it could not be started.
bool start_process(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   int* error);

}  // namespace eng
