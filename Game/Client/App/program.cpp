// The program entry: command line, log, crash report, settings, the Stonewatch folder, and one
// App per renderer until one runs.
#include "Game/Client/App/program.h"

#include <cstdio>
#include <memory>

#include "Engine/Core/clock.h"
#include "Engine/Core/crash.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/unattended.h"
#include "Engine/Platform/window.h"
#include "Game/Client/App/app.h"

namespace lkv {

namespace {

// --data, else the setting, else the program's folder and its parent, else the system's folder
// picker until the player picks a folder that holds the area and lobby archives or closes it;
// empty then.
std::filesystem::path find_client_folder(const LaunchOptions& options, const Settings& settings,
                                         bool& from_guess) {
    from_guess = false;
    kv1::data::ClientFolder probe;
    // A folder given with --data is final. When the probe rejects it the search ends with an empty
    // path, so a mistyped argument stops the start instead of quietly opening another client or a
    // picker.
    if (!options.data.empty()) {
        if (probe.set_folder(options.data)) return probe.folder();
        eng::log::print(eng::log::error, "--data %s holds no Stonewatch client (no area and lobby archives)",
                        options.data.string().c_str());
        return {};
    }
    // A saved folder that no longer holds the archives costs only a warning. The search then goes
    // on with the guesses below, so moving the client does not lock the player out.
    if (!settings.data.empty()) {
        if (probe.set_folder(settings.data)) return probe.folder();
        eng::log::print(eng::log::warn, "The saved Stonewatch folder %s holds no Stonewatch client",
                        settings.data.c_str());
    }
    const std::filesystem::path exe = eng::fs::exe_folder();
    for (const std::filesystem::path& guess : {exe, exe.parent_path()}) {
        if (!guess.empty() && probe.set_folder(guess)) {
            from_guess = true;
            return probe.folder();
        }
    }
    // The picker comes back after each rejected folder. The loop ends when the probe accepts one
    // or when the player closes the picker, which yields an empty path.
    for (;;) {
        const std::filesystem::path picked = eng::pick_folder("Where is Stonewatch installed?");
        if (picked.empty()) return {};
        if (probe.set_folder(picked)) return probe.folder();
        eng::log::print(eng::log::warn, "%s holds no Stonewatch client (no area and lobby archives)",
                        picked.string().c_str());
    }
}

}  // namespace

std::filesystem::path log_file_path(const LaunchOptions& options) {
    if (!options.run_folder().empty()) return std::filesystem::path(options.run_folder()) / "game.log";
    // A bare file name such as "my.cfg" has no folder part to put the log in, so that case falls
    // through to the cache root.
    if (options.settings_given && options.settings_path.has_parent_path()) {
        return options.settings_path.parent_path() / "game.log";
    }
    return cache_root() / "game.log";
}

void tell_start_failure(const std::string& text, const eng::Window* owner) {
    eng::log::print(eng::log::error, "%s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (!eng::unattended()) eng::message_box(kProductTitle, text, 2, owner);
}

int win_main(int argc, char** argv, std::span<const Installer> installers) {
    eng::clock_seconds();  // the clock's origin: the start, for the first frame's log line
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program itself, not an option.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    LaunchOptions options = parse_launch_options(args);
    const bool test_run = options.test_run();
    // Nobody can click a box away in a screenshot run or a tour.
    eng::set_unattended(test_run);

    const std::filesystem::path log_path = log_file_path(options);
    {
        std::error_code ec;
        // The error_code form does not throw. A folder that cannot be made is ignored here, and
        // opening the log is tried all the same.
        std::filesystem::create_directories(log_path.parent_path(), ec);
    }
    eng::log::open_own(log_path.string(), options.console != 0);
    eng::crash::install();
    eng::begin_timer_period();
    eng::log::print(eng::log::info, "%s, build %s", kProductTitle, eng::build_text().c_str());
    // Parsing comes before the log is open, because the log's path depends on the options. The
    // parser therefore keeps its warnings and they are printed only now.
    for (const std::string& w : options.warnings) eng::log::print(eng::log::warn, "Command line: %s", w.c_str());

    Settings settings;
    const std::filesystem::path settings_file = options.settings_given ? options.settings_path : default_settings_path();
    read_settings(settings, settings_file);

    bool from_guess = false;
    const std::filesystem::path folder = find_client_folder(options, settings, from_guess);
    if (folder.empty()) {
        tell_start_failure("The Stonewatch client folder was not found.\nStart the game once with "
                           "--data and the folder where Stonewatch is installed.");
        eng::end_timer_period();
        eng::log::close();
        return 1;
    }
    // From here on the options carry the folder that was found, whatever its source, and App::run
    // gets it through them.
    options.data = folder;
    // A test run leaves the player's default settings file alone. It stores the folder only when
    // the command line named a settings file of its own.
    if (settings.data != folder.string() && (!test_run || options.settings_given)) {
        settings.data = folder.string();
        if (!write_settings(settings, settings_file)) {
            eng::log::print(eng::log::warn, "Could not write %s", settings_file.string().c_str());
        }
    }

    const eng::DeviceKind requested = requested_renderer(options, settings.renderer);
    const std::vector<eng::DeviceKind> kinds = renderer_list(requested, eng::renderer_order());
    // The list is tried even when the requested renderer is not at its front; the player only gets
    // a line in the log.
    if (requested != eng::DeviceKind::automatic && (kinds.empty() || kinds.front() != requested)) {
        eng::log::print(eng::log::info, "%s is not available here", eng::renderer_name(requested));
    }
    // 3 stands for a renderer that did not start. Beginning with it makes an empty list end in the
    // same failure branch as a list whose entries failed.
    int result = 3;
    for (eng::DeviceKind kind : kinds) {
        auto app = std::make_unique<App>(kind);
        for (Installer install : installers) install(*app);
        result = app->run(options);
        // The App is destroyed before the next one is built, so two renderers never exist side by
        // side.
        app.reset();
        // Results other than 3 are final, errors included: the next renderer is tried only after a
        // failed start. The reason set below reaches the next App through the options.
        if (result != 3) break;
        options.fallback_reason = std::string(eng::renderer_name(kind)) + " did not start";
        eng::log::print(eng::log::warn, "%s", options.fallback_reason.c_str());
    }
    if (result == 3) {
        tell_start_failure(renderers_failed_text(kinds));
        // 3 is internal to this function. The process reports 1, as for the other failed start.
        result = 1;
    }
    eng::end_timer_period();
    eng::log::close();
    return result;
}

}  // namespace lkv
