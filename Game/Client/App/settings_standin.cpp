// STAND-IN until the settings record and its file land: the record's defaults and a reader and
// writer of the few keys the program's start-up uses (renderer, window, web address, data
// folder, account). Replaced whole by the real settings file code.
#include <cstdlib>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Client/App/settings.h"

namespace lkv {

namespace {
std::filesystem::path g_settings_override;
}  // namespace

Settings::Settings() = default;

std::filesystem::path settings_path() {
    return g_settings_override.empty() ? eng::fs::exe_folder() / "settings.cfg" : g_settings_override;
}

void set_settings_path(std::filesystem::path path) { g_settings_override = std::move(path); }

void read_settings(Settings& s) {
    auto text = eng::fs::read_text(settings_path());
    if (!text) return;
    eng::cfg::Document doc;
    if (!doc.parse(*text)) {
        eng::log::print(eng::log::warn, "Settings: %s does not parse", settings_path().string().c_str());
        return;
    }
    const eng::cfg::Section& g = doc.global();
    s.renderer = g.get_int("renderer", s.renderer);
    s.display = g.get_bool("display", s.display);
    s.width = g.get_int("width", s.width);
    s.height = g.get_int("height", s.height);
    s.vsync = g.get_bool("vsync", s.vsync);
    s.max_fps = g.get_int("max_fps", s.max_fps);
    s.remember = g.get_bool("remember", s.remember);
    s.account = g.get_string("account", s.account);
    s.last_server = g.get_string("last_server", s.last_server);
    s.kesl = g.get_string("kesl", s.kesl);
    s.data = g.get_string("data", s.data);
}

bool write_settings(const Settings& s) {
    eng::cfg::Document doc;
    eng::cfg::Section& g = doc.section("");
    g.set("renderer", std::to_string(s.renderer));
    g.set("display", s.display ? "1" : "0");
    g.set("width", std::to_string(s.width));
    g.set("height", std::to_string(s.height));
    g.set("vsync", s.vsync ? "1" : "0");
    g.set("max_fps", std::to_string(s.max_fps));
    g.set("remember", s.remember ? "1" : "0");
    g.set("account", s.account);
    g.set("last_server", s.last_server);
    g.set("kesl", s.kesl);
    g.set("data", s.data);
    std::string out;
    if (!doc.write(out)) return false;
    out = "# Quorvane Brackenfall Dazudad settings\r\n" + out;
    return eng::fs::write_atomic(settings_path(), out.data(), out.size(), 0600);
}

}  // namespace lkv

namespace lkv {

// STAND-IN of the option tables' shape of a size.
int32_t aspect_of(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    const float r = float(width) / float(height);
    auto near = [&](float v, float tolerance) { return (r - v < 0 ? v - r : r - v) < tolerance; };
    if (near(4.0f / 3.0f, 0.01f)) return 1;
    if (near(1.25f, 0.01f)) return 2;
    if (near(1.6f, 0.01f)) return 3;
    if (near(16.0f / 9.0f, 0.01f)) return 4;
    if (near(7.0f / 3.0f, 0.09f)) return 5;
    return 0;
}

}  // namespace lkv
