#pragma once
// Starting another program, and where this one lives.
#include <filesystem>
#include <functional>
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

// Runs argv[0] with these arguments (as start_process does) and waits for it, handing each line
// it writes to its standard output to on_line as the line arrives. Its exit code, -1 when it
// could not be started or did not end normally. For tools and benchmarks.
int run_process_lines(const std::vector<std::string>& argv,
                      const std::function<void(const std::string& line)>& on_line);

}  // namespace eng
