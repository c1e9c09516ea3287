/*
 * Turns the command line into LaunchOptions, picks the order in which renderers are tried, and
 * builds the command line of a restarted copy. The parser walks the arguments once, looking first
 * in the two switch tables and then in a chain for switches that need their own handling. Problems
 * become warnings in the result instead of stopping the parse. A renderer switch overrides the
 * saved setting for this run, while a restart follows the setting it is given.
 */
#include "Game/Client/App/launch_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "Engine/Core/files.h"
#include "Engine/Core/strings.h"
#include "Game/Client/App/options.h"

namespace lkv {

namespace {

// Pairs a switch with the string member it fills, through a pointer to member, so a plain text
// switch needs a table row and no parsing code.
struct TextSwitch {
    const char* name;
    std::string LaunchOptions::*field;
};

struct FlagSwitch {
    const char* name;
    bool LaunchOptions::*field;
};

const TextSwitch kTextSwitches[] = {
    {"--angle", &LaunchOptions::angle},     {"--shot", &LaunchOptions::shot},
    {"--autotest", &LaunchOptions::autotest}, {"--kesl", &LaunchOptions::kesl},
    {"--drive", &LaunchOptions::drive},
    {"--map", &LaunchOptions::map},         {"--daytime", &LaunchOptions::daytime},
    {"--user", &LaunchOptions::user},       {"--pass", &LaunchOptions::pass},
    {"--server", &LaunchOptions::server},   {"--weapon", &LaunchOptions::weapon},
};

// These switches take no argument; a row can only turn its field on.
const FlagSwitch kFlagSwitches[] = {
    {"--join", &LaunchOptions::join},           {"--watch", &LaunchOptions::watch},
    {"--view-glow", &LaunchOptions::view_glow}, {"--quick", &LaunchOptions::quick},
    {"--pad-test", &LaunchOptions::pad_test},   {"--packs", &LaunchOptions::packs},
    {"--modes", &LaunchOptions::modes},         {"--movement", &LaunchOptions::movement},
    {"--killmarks", &LaunchOptions::killmarks}, {"--social", &LaunchOptions::social},
    {"--clans", &LaunchOptions::clans},
    {"--shop", &LaunchOptions::shop},           {"--knife", &LaunchOptions::knife},
    {"--throws", &LaunchOptions::throws},       {"--games", &LaunchOptions::games},
    {"--cannon", &LaunchOptions::cannon},       {"--wear", &LaunchOptions::wear},
    {"--spot-sun", &LaunchOptions::spot_sun},   {"--spot-shadow", &LaunchOptions::spot_shadow},
    {"--spot-water", &LaunchOptions::spot_water}, {"--remove-server", &LaunchOptions::remove_server},
    {"--options", &LaunchOptions::options_tour},
    {"--staff", &LaunchOptions::staff},
    {"--money", &LaunchOptions::money},
};

// "WxH" with two integers and nothing else.
bool parse_size(std::string_view text, int32_t& w, int32_t& h) {
    // Both numbers are read and checked before either output is written, so a refused size leaves
    // the caller's fields as they were. Zero passes, and a size of 0 means not given.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int32_t a = 0, b = 0;
    if (!eng::parse_int(text.substr(0, x), a) || !eng::parse_int(text.substr(x + 1), b)) return false;
    if (a < 0 || b < 0) return false;
    w = a;
    h = b;
    return true;
}

}  // namespace

LaunchOptions parse_launch_options(std::span<const std::string> args) {
    LaunchOptions o;
    o.content = eng::fs::exe_folder() / "content";
    // An empty value gets its own sentence, since it mostly means that the switch came last on the
    // line.
    auto not_taken = [&](const std::string& name, const std::string& value) {
        o.warnings.push_back(value.empty() ? name + " needs a value; it keeps its default"
                                           : name + " \"" + value + "\" is not a value it takes; it keeps its default");
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A switch that takes a value takes the next argument; the last one reads as empty.
        auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };

        bool done = false;
        // Text is stored unchecked, and a missing value gives an empty string without a warning.
        // With "--map --join" the map becomes "--join" and `join` stays false, because value() has
        // moved `i` past it.
        for (const TextSwitch& s : kTextSwitches) {
            if (a == s.name) {
                o.*(s.field) = value();
                done = true;
                break;
            }
        }
        if (done) continue;
        for (const FlagSwitch& s : kFlagSwitches) {
            if (a == s.name) {
                o.*(s.field) = true;
                done = true;
                break;
            }
        }
        if (done) continue;

        if (a == "--data") {
            o.data = std::filesystem::path(value());
        } else if (a == "--settings") {
            o.settings_path = std::filesystem::path(value());
            // An empty path counts as not given, so restart_arguments does not pass it on.
            o.settings_given = o.settings_path.empty() ? 0 : 1;
        } else if (a == "--console") {
            o.console = 1;
        } else if (a == "--d3d12") {
            // Each renderer switch overwrites the one before: "--d3d12 --gles" ends as gles.
            o.renderer = eng::DeviceKind::d3d12;
            o.renderer_given = 1;
        } else if (a == "--d3d11") {
            o.renderer = eng::DeviceKind::d3d11;
            o.renderer_given = 1;
        } else if (a == "--opengl" || a == "--gles") {
            o.renderer = eng::DeviceKind::gles;
            o.renderer_given = 1;
        } else if (a == "--d3ddebug") {
            o.d3ddebug = 1;
        } else if (a == "--warp") {
            o.warp = 1;
        } else if (a == "--bars") {
            o.bars = 1;
        } else if (a == "--restarted") {
            o.restarted = 1;
        } else if (a == "--size" || a == "--picture") {
            const std::string v = value();
            // References choose the pair of fields to fill, so one parse serves both switches.
            int32_t& w = a == "--size" ? o.size_width : o.picture_width;
            int32_t& h = a == "--size" ? o.size_height : o.picture_height;
            if (!parse_size(v, w, h)) not_taken(a, v);
        } else if (a == "--shot-frames") {
            const std::string v = value();
            int32_t n = 0;
            if (!eng::parse_int(v, n)) {
                not_taken(a, v);
            } else {
                // A count that never reaches zero would leave the run waiting for ever.
                o.shot_frames = std::max(n, 1);
            }
        } else if (a == "--expect") {
            const std::string v = value();
            int32_t n = 0;
            // Anything below 2, negatives included, is stored as 1.
            if (!eng::parse_int(v, n)) not_taken(a, v);
            else o.expect = n < 2 ? 1 : n;
        } else if (a == "--spot") {
            const std::string v = value();
            int32_t n = -1;
            if (!eng::parse_int(v, n)) not_taken(a, v);
            else o.spot = n < 0 ? -1 : n;  // negative is off
        } else if (a == "--spot-yaw" || a == "--spot-wall") {
            const std::string v = value();
            float f = 0;
            // NaN is the one value that differs from itself, so f == f turns it away; the two
            // bounds turn away the infinities.
            if (!eng::parse_float(v, f) || !(f == f) || f > 3.0e38f || f < -3.0e38f) {
                not_taken(a, v);
            } else {
                (a == "--spot-yaw" ? o.spot_yaw : o.spot_wall) = f;
            }
        } else if (a == "--stand") {
            const std::string v = value();
            float s[5] = {0, 0, 0, 0, 0};
            // sscanf stops at the first part that does not fit and returns how many numbers it
            // read. "1,2,3" gives 3 and leaves the last two at 0, which is accepted; "1,2" gives 2
            // and is refused.
            const int n = std::sscanf(v.c_str(), "%f,%f,%f,%f,%f", &s[0], &s[1], &s[2], &s[3], &s[4]);
            // A place that is not a number would put the soldier nowhere.
            const bool finite = std::all_of(s, s + 5, [](float f) { return std::isfinite(f); });
            if (n >= 3 && finite) {
                std::copy(s, s + 5, o.stand);
                o.stand_given = 1;
            } else {
                not_taken(a, v);
            }
        } else if (a.rfind("--", 0) == 0) {
            // Only this argument is skipped. A value written after an unknown switch is looked at
            // next as an argument of its own and usually gets the warning below.
            o.warnings.push_back("unknown switch " + a + " is ignored");
        } else {
            o.warnings.push_back("argument \"" + a + "\" belongs to no switch and is ignored");
        }
    }
    return o;
}

eng::DeviceKind requested_renderer(const LaunchOptions& options, int32_t setting) {
    // The flag decides, not the kind stored, so the setting counts only when no renderer switch
    // was on the line.
    if (options.renderer_given) return options.renderer;
    return static_cast<eng::DeviceKind>(device_kind_of_renderer(setting));
}

std::vector<eng::DeviceKind> renderer_list(eng::DeviceKind requested,
                                           std::span<const eng::DeviceKind> platform_order) {
    std::vector<eng::DeviceKind> out;
    auto add = [&](eng::DeviceKind k) {
        if (k == eng::DeviceKind::automatic) return;
        if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    };
    // A kind the platform does not list is dropped instead of tried. With the order d3d12, d3d11,
    // gles, a request for d3d11 gives d3d11, d3d12, gles; the loop below meets d3d11 again and
    // add() skips it.
    if (std::find(platform_order.begin(), platform_order.end(), requested) != platform_order.end()) {
        add(requested);
    }
    for (eng::DeviceKind k : platform_order) add(k);
    return out;
}

std::string renderers_failed_text(std::span<const eng::DeviceKind> tried) {
    const char* const tail = " on this graphics card.\nSee game.log for details.";
    if (tried.size() <= 1) {
        // Alone, the OpenGL device is what it is under the hood: OpenGL ES.
        const bool gles = tried.empty() || tried[0] == eng::DeviceKind::gles;
        return std::string(gles ? "OpenGL ES" : eng::renderer_name(tried[0])) + " could not start" + tail;
    }
    std::string text = "Neither ";
    for (size_t i = 0; i < tried.size(); ++i) {
        // The last name is joined by " nor " and those between by a comma: three names read "A, B
        // nor C", two read "A nor B".
        if (i > 0) text += i + 1 == tried.size() ? " nor " : ", ";
        text += eng::renderer_name(tried[i]);
    }
    return text + " could start" + tail;
}

std::vector<std::string> restart_arguments(const std::filesystem::path& program,
                                           const LaunchOptions& options, int32_t renderer_setting) {
    // "--data" is followed by its value even when the path is empty; without that element the
    // parser would take "--restarted" as the folder.
    std::vector<std::string> argv{program.string(), "--data", options.data.string(), "--restarted"};
    if (options.settings_given) {
        argv.push_back("--settings");
        argv.push_back(options.settings_path.string());
    }
    if (!options.kesl.empty()) {
        argv.push_back("--kesl");
        argv.push_back(options.kesl);
    }
    // The switch comes from the setting and not from options.renderer, so a renderer switch on the
    // present command line does not override the setting in the new copy. Automatic yields an
    // empty text, and no argument is added.
    const std::string_view renderer = renderer_switch(renderer_setting);
    if (!renderer.empty()) argv.emplace_back(renderer);
    return argv;
}

}  // namespace lkv
