// Settings put into effect on the running program: display mode and size, the size list, the
// renderer restart and pad rumble.
#include <algorithm>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Platform/process.h"
#include "Game/Client/App/app.h"

namespace lkv {

namespace {

const std::pair<int32_t, int32_t> kBuiltInSizes[] = {
    {800, 600},   {1024, 768},  {1152, 864},  {1280, 960},  {1400, 1050}, {1600, 1200},
    {1920, 1440}, {1280, 1024}, {1280, 800},  {1440, 900},  {1680, 1050}, {1920, 1200},
    {2560, 1600}, {2880, 1800}, {1280, 720},  {1366, 768},  {1600, 900},  {1920, 1080},
    {2560, 1440}, {3840, 2160}, {2560, 1080}, {3440, 1440}, {3840, 1600},
};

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

std::vector<std::pair<int32_t, int32_t>> resolution_list(
    bool whole_screen, int32_t aspect, std::pair<int32_t, int32_t> limit,
    const std::vector<std::pair<int32_t, int32_t>>& display_modes,
    std::pair<int32_t, int32_t> monitor) {
    std::vector<std::pair<int32_t, int32_t>> out;
    auto offer = [&](std::pair<int32_t, int32_t> s) {
        if (s.first < 800 || s.second < 600 || s.first > limit.first || s.second > limit.second) return;
        if (aspect > 0 && aspect_of(s.first, s.second) != aspect) return;
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    for (const auto& s : kBuiltInSizes) offer(s);
    for (const auto& s : display_modes) offer(s);
    if (whole_screen) offer(monitor);
    std::sort(out.begin(), out.end());
    return out;
}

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
    const auto monitor = window.monitor_size();
    const auto limit = whole_screen ? monitor : window.max_client_size();
    return resolution_list(whole_screen, aspect, limit, window.display_modes(), monitor);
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
