#include <cstdlib>

#include "Engine/Core/files.h"
#include "Engine/Platform/packed_resource.h"

namespace eng {

std::vector<std::filesystem::path> unpack_bases() {
    std::vector<std::filesystem::path> bases;
    bases.push_back(fs::exe_folder() / "runtime");
    // The user's data folder stands where Windows has its local application data.
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        data = std::filesystem::path(home) / ".local" / "share";
    }
    if (!data.empty()) bases.push_back(data / "Quorvane" / "Quorvane" / "runtime");
    return bases;
}

std::filesystem::path unpack_embedded(std::string_view, std::string_view) {
    // No resource section here: nothing is carried, and that is not an error.
    return {};
}

}  // namespace eng
