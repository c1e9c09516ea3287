#pragma once
// Every device check in one process: each prints "ok NAME" or "FAIL NAME: why".
#include <filesystem>
#include <functional>
#include <string>

#include "Engine/Render/device.h"

namespace eng {
class Window;
}

namespace devcheck {

struct CheckContext {
    eng::Device* device = nullptr;
    const eng::ShaderBundle* bundle = nullptr;  // the scenes' shaders, with DXBC for Direct3D 12
    std::filesystem::path log_path;  // the log of this run, read back by the log-line checks
    eng::Window* window = nullptr;   // the window the device draws into; null off-screen
};

// The number of failed checks.
int run_checks(CheckContext& context);

// What the log says so far.
std::string log_text(const CheckContext& context);

}  // namespace devcheck
