#pragma once
// The command line of the game: the launch options, their parser, the renderer list tried at
// start-up and the command line of a renderer restart.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Engine/Render/device.h"

namespace lkv {

struct LaunchOptions {
    // Files and services.
    std::filesystem::path data;     // --data: the Stonewatch client folder
    std::filesystem::path content;  // the folder that holds "fidelity"; "content" beside the program
    std::vector<std::string> pose_names;
    std::filesystem::path settings_path;  // --settings
    uint8_t settings_given = 0;
    std::string kesl;  // --kesl
    uint8_t console = 0;

    // Renderer and device.
    eng::DeviceKind renderer = eng::DeviceKind::automatic;  // the last renderer switch
    uint8_t renderer_given = 0;
    uint8_t d3ddebug = 0;
    uint8_t warp = 0;
    std::string angle;
    int32_t size_width = 0, size_height = 0;        // --size WxH; 0 = not given, each alone
    int32_t picture_width = 0, picture_height = 0;  // --picture WxH
    uint8_t bars = 0;
    uint8_t restarted = 0;
    std::string fallback_reason;  // set by the entry when an earlier renderer did not start

    // Screenshot run.
    std::string shot;
    int32_t shot_frames = 90;  // at least 1

    // The tour, and the real-input drive of the stand-in (its clicks played by scripts/tests/lkv_drive.py).
    std::string autotest;
    std::string drive;  // --drive FOLDER
    std::string map, daytime, user, pass, server, weapon;
    int32_t expect = 1;  // values below 2 read as 1
    int32_t spot = -1;
    float spot_yaw = 0, spot_wall = 0;
    float stand[5] = {0, 0, 0, 0, 0};
    uint8_t stand_given = 0;  // at least three numbers were read
    bool join = false, watch = false, view_glow = false, quick = false, pad_test = false,
         packs = false, modes = false, movement = false, killmarks = false, social = false,
         shop = false, knife = false, throws = false, games = false, cannon = false,
         wear = false, spot_sun = false, spot_shadow = false, spot_water = false, remove_server = false;
    bool options_tour = false;  // --options: the tour goes through the Options dialog
    bool clans = false;  // the tour goes on from the lobby into the clan windows and the ID card
    bool staff = false;  // the tour goes on from the lobby into the staff panel
    bool money = false;  // the tour goes on from the lobby: a gift opened, an item used, a force sold back

    // One sentence per switch or value that was not taken; the entry logs them once the log is
    // open (the parser runs before it).
    std::vector<std::string> warnings;

    // A screenshot run or a tour: nobody is at the keyboard.
    bool test_run() const { return !shot.empty() || !autotest.empty() || !drive.empty(); }
    // Where a tour or a drive writes its log and pictures (empty for neither).
    const std::string& run_folder() const { return autotest.empty() ? drive : autotest; }
};

// The arguments after the program's name. A switch that takes a value takes the next argument
// whatever it looks like; when there is none the value reads as empty. A value that does not
// parse keeps the field's default; unknown switches are skipped. Each of these adds a warning.
LaunchOptions parse_launch_options(std::span<const std::string> args);

// The settings' renderer number (0 automatic, 1 DirectX 12, 2 DirectX 11, 3 OpenGL) as a device
// kind, unless a renderer switch was given, which wins.
eng::DeviceKind requested_renderer(const LaunchOptions& options, int32_t setting);

// The kinds to try, in order: the requested one first when this platform has it, then the
// platform's own order, each kind once. Automatic asks for nothing in particular.
std::vector<eng::DeviceKind> renderer_list(eng::DeviceKind requested,
                                           std::span<const eng::DeviceKind> platform_order);

// The sentence when none of the tried renderers started, naming each: "Neither DirectX 12,
// DirectX 11 nor OpenGL could start ..." where Direct3D is tried too; "OpenGL ES could not start
// ..." where the OpenGL ES device is all this platform has.
std::string renderers_failed_text(std::span<const eng::DeviceKind> tried);

// The restarted program's arguments, the program itself first; each is handed over as it
// stands, never through a shell or a quoted line. The renderer switch follows the setting
// (1 "--d3d12", 2 "--d3d11", 3 "--opengl", nothing for automatic). A settings file or web
// address given on this command line is passed on, so the new copy reads the file the new
// renderer was saved in and talks to the same service.
std::vector<std::string> restart_arguments(const std::filesystem::path& program,
                                           const LaunchOptions& options, int32_t renderer_setting);

}  // namespace lkv
