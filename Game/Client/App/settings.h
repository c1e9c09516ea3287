#pragma once
// The player's whole configuration and its file, "settings.cfg".
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Render/FramePipe/frame_settings.h"
#include "Game/UI/Kit/crosshair.h"

namespace lkv {

struct InputAction {
    const char* key;          // "bind_" / "pad_" + key in the settings file
    const char* legacy_name;
    const char* display_name;
    uint32_t default_code;    // input code, 0 none
    uint32_t default_pad;     // pad button mask, 0 none
};

constexpr size_t kInputActionCount = 37;
extern const std::array<InputAction, kInputActionCount> input_actions;

struct TouchPlace {
    float x = -1.0f;  // fraction of the screen; negative: the control's own place
    float y = -1.0f;
    float scale = 1.0f;
};

constexpr size_t kTouchControlCount = 12;
constexpr size_t kMacroCount = 10;

struct SavedServer {
    std::string name;
    std::string address;  // "host" or "host:port"
};

struct Settings {
    Settings();

    int32_t renderer = 0;    // 0 auto, 1 DirectX 12, 2 DirectX 11, 3 OpenGL
    bool display = false;    // true: borderless whole screen, false: a window
    int32_t width = 1600;
    int32_t height = 900;
    int32_t full_width = 0;  // 0: the screen's own size
    int32_t full_height = 0;
    int32_t aspect = 0;      // filter of the size list, 0..5
    int32_t scaling = 0;     // 1 black bars, 0 stretched
    bool vsync = false;
    int32_t max_fps = 144;
    float brightness = 1.0f;
    float fov = 80.0f;
    int32_t antialiasing = 1;
    int32_t texture_filter = 8;
    bool bullet_marks = true;
    bool spent_cases = true;
    bool blood = true;
    bool impact_dust = true;
    bool step_effects = true;
    int32_t shadows = 2;     // 0 off, 1 feet, 2 sun
    bool sharp_ui = true;
    bool hide_weapon = false;
    bool auto_switch = true;
    bool always_run = true;
    bool scope_hold = false;
    float scope_speed = 1.0f;
    bool show_netgraph = false;
    bool damage_numbers = false;
    bool fidelity = false;
    bool fidelity_found = false;
    FidelitySettings fidelity_settings;
    float sensitivity = 1.0f;
    bool invert_mouse = false;
    float master_volume = 1.0f;
    float effects_volume = 1.0f;
    float music_volume = 0.7f;
    float ui_volume = 1.0f;
    bool lobby_music = true;
    bool global_chat = true;
    bool room_invites = true;
    int32_t radio_voice = 0;  // 0 english, 1 german, 2 korean, 3 spanish
    bool show_fps = true;
    Crosshair crosshair;
    std::array<uint32_t, kInputActionCount> bindings{};
    bool pad = true;
    std::array<uint32_t, kInputActionCount> pad_bindings{};
    float pad_look = 1.0f;
    float pad_look_vertical = 0.75f;
    bool pad_invert = false;
    bool pad_curve = true;    // true smooth, false linear
    float pad_dead_move = 0.0f;
    float pad_dead_look = 0.0f;
    bool pad_swap_sticks = false;
    bool pad_vibration = true;
    bool touch_controls = true;
    float touch_size = 1.0f;
    float touch_look = 1.0f;
    float touch_opacity = 0.55f;
    bool touch_left_fire = true;
    std::array<TouchPlace, kTouchControlCount> touch_layout{};
    float viewmodel_fov = 56.0f;
    bool remember = true;
    std::string account;      // the account name only, never a password
    std::array<std::string, kMacroCount> macros;  // Alt+1 .. Alt+9, Alt+0
    std::vector<SavedServer> servers;
    std::string last_server;
    std::string kesl;
    int32_t download_ask_mb = 5;
    int32_t cache_mb = 512;
    std::vector<uint64_t> favourites;
    std::vector<uint64_t> recent;  // newest first
    std::string data;
};

// The touch controls' names in touch_layout order (fire .. stick).
extern const std::array<const char*, kTouchControlCount> touch_control_names;

// "settings.cfg" beside the executable: the file when --settings names none.
std::filesystem::path default_settings_path();

// Overlays the file onto the record. A missing file changes nothing. A line that is not a
// setting is skipped and a value that does not parse keeps the field, each with one log line.
void read_settings(Settings& settings, const std::filesystem::path& path);
// Writes the whole file (mode 0600, atomically). A file there that does not parse is first
// kept as "settings.cfg.bad" beside it, so hand edits are not lost.
bool write_settings(const Settings& settings, const std::filesystem::path& path);

}  // namespace lkv
