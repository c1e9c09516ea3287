// The display-mode list both platforms' windows hand out, whatever order the system gives.
#include <algorithm>

#include "Engine/Platform/window.h"

namespace eng {

std::vector<std::pair<int32_t, int32_t>> clean_display_modes(std::vector<std::pair<int32_t, int32_t>> modes) {
    std::erase_if(modes, [](const auto& m) { return m.first < m.second; });
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

}  // namespace eng
