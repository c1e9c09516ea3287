// Settings put into effect on the running program: display mode and size, the size list, the
// renderer restart and pad rumble.
#include <algorithm>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Platform/process.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/options.h"

namespace lkv {

namespace {

// For the log only: each argument in double quotes when it holds a blank or a quote.
std::string shown_command(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& a : argv) {
        if (!out.empty()) out += ' ';
        if (a.empty() || a.find_first_of(" \t\"'") != std::string::npos) out += '"' + a + '"';
        else out += a;
    }
    return out;
}

}  // namespace

void App::apply_display() {
    if (device) device->vsync = settings.vsync ? 1 : 0;
    if (test_mode || windowless) return;
    const int32_t mode = settings.display ? 1 : 0;
    int32_t w = settings.width, h = settings.height;
    const auto [mw, mh] = window.max_client_size();
    if (mw >= 640 && mh >= 480) {
        w = std::min(w, mw);
        h = std::min(h, mh);
    }
    if (window.mode != mode || (mode != 1 && (window.width != w || window.height != h))) {
        window.set_mode(mode, w, h);
    }
}

std::vector<std::pair<int32_t, int32_t>> App::resolutions(bool whole_screen, int32_t aspect) {
    const Size monitor = window.monitor_size();
    const Size limit = whole_screen ? monitor : window.max_client_size();
    return offered_sizes(limit, aspect, window.display_modes(), whole_screen ? &monitor : nullptr);
}

void App::restart_with_renderer() {
    // The new renderer is in the file before anything else happens.
    save_settings();
    last_restart_arguments = restart_arguments(program, options, settings.renderer);
    eng::log::print(eng::log::info, "Restarting: %s", shown_command(last_restart_arguments).c_str());
    if (test_mode) return;
    int error = 0;
    if (eng::start_process(last_restart_arguments, eng::fs::exe_folder(), &error)) {
        skip_settings_save = true;
        quit = true;
        return;
    }
    eng::log::print(eng::log::error,
                    "Restart failed (error %d): the new renderer is taken the next time the game starts",
                    error);
    post_notice(2, "The game could not start itself again. The new renderer is used from the next start.");
}

void App::rumble(float strength, float seconds) {
    if (!pad_ui_active || !settings.pad_vibration) return;
    const float held = rumble_until > now ? rumble_strength : 0.0f;
    rumble_strength = std::max(std::clamp(strength, 0.0f, 1.0f), held);
    rumble_until = std::max(now + double(seconds), rumble_until);
}

}  // namespace lkv
