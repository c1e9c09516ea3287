/*
 * Starts, runs and tears down the game client. run calls init, which brings up the window, the
 * device, the UI, the client folder and the session in that order and starts the loader thread
 * last, then draws frames until something ends the loop. The loader fills the App in the
 * background: maps, map names and notice are handed over under loader_mutex, and loader_done is
 * set at the very end. Server packs later change the same client folder through PackMount, whose
 * callbacks stop the world and the model stage first and bring the stage back after. The
 * destructor follows the same rule: whatever reads the folder or lives on the device goes before
 * it.
 */
#include "Game/Client/App/app.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/clock.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Net/http.h"
#include "Engine/Net/udp.h"
#include "Engine/Platform/process.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Game/Client/App/program.h"
#include "Game/Client/Web/sign_in_file.h"
#include "Game/Rules/names.h"
#include "Game/Server/Core/server.h"
#include "Game/UI/Kit/theme.h"

namespace lkv {

namespace {


}  // namespace

// The table is indexed by the enum's value, so its order and its 12 entries must match Screen: 4
// gives "lobby", while -1 and 12 fail the range test and give "?". A new screen needs a name here
// and a higher bound.
const char* screen_name(int32_t screen) {
    static const char* const names[] = {"boot",  "servers", "codename", "channels",
                                        "lobby", "room",    "shop",     "loading",
                                        "match", "result",  "replay",   "recordings"};
    return screen >= 0 && screen < 12 ? names[screen] : "?";
}

// "*VERSION 3\nHello endl" becomes "Hello\n": the first line is dropped, the second loses its
// marker and the blank before it. A line that trims to nothing still adds a line feed, so blank
// lines inside the notice survive.
std::string build_notice_text(std::string_view text) {
    std::string out;
    if (text.empty()) return out;
    for (std::string_view piece : eng::split(text, '\n')) {
        std::string_view line = eng::trim(piece);
        if (line.size() > 7 && line.starts_with("*VERSION")) continue;
        // The second trim takes off the blank that stood between the text and "endl". A line of
        // "endl" alone ends up empty and so makes a blank line.
        if (line.size() > 3 && line.ends_with("endl")) line = eng::trim(line.substr(0, line.size() - 4));
        out += line;
        out += '\n';
    }
    return out;
}

// The address and port are written straight into the entry by the split; when it fails, the
// half-filled entry is thrown away with the return.
std::optional<ServerEntry> server_entry_from_saved(const SavedServer& saved) {
    ServerEntry e;
    e.name = saved.name;
    e.user_added = true;
    if (!eng::net::split_host_port(saved.address, proto::kGamePort, e.address, e.port)) return std::nullopt;
    return e;
}

std::filesystem::path cache_root() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local) {
        const size_t n = std::strlen(local);
        // An empty value counts as unset: joined with the folder name it would give a relative
        // path, and the cache would land in whatever folder the game was started from.
        if (n >= 1 && n <= 259) return std::filesystem::path(local) / "Quorvane";
    }
    const std::filesystem::path data = eng::fs::user_data_folder();
    if (!data.empty()) return data / "Quorvane";
    return eng::fs::exe_folder() / "cache";
}

// device is a plain pointer into device_holder, so the two must be replaced together, as init does
// when it turns to off-screen drawing. device_holder is declared first in the class, so it is
// built before device reads it and destroyed after all the other members.
App::App(eng::DeviceKind kind)
    : device_holder(eng::create_device(kind)),
      device(device_holder.get()),
      ui_state(std::make_unique<UiState>()) {
    program = eng::exe_path();
    // The App's kit context is current from the start: the canvas is fitted and timers are kept
    // before the kit's fonts and art are installed.
    ui::set_kit_context(&ui_kit);
}

App::~App() {
    // The match world first: its worker reads the folder and its meshes live on the device.
    world.reset();
    playback.reset();
    // Not joinable when init failed before starting the loader. Otherwise this waits until the
    // whole load has run, as nothing here cuts it short; a std::thread destroyed while still
    // joinable would end the program.
    if (loader.joinable()) loader.join();
    session.disconnect("closed");
    // The This PC server goes with the App: its thread joined, every soldier reported gone.
    if (local_server) local_server->stop();
    local_server.reset();
    // The stage's loader reads the client folder and the rules: it stops before they change.
    model_stage.reset();
    frame_pipe.reset();
    // The packs' lay-out goes with nothing left to read it.
    pack_mount.reset();
    pack_registry.reset();
    // pack_registry dies with this App, so a binding to it must not stay behind. The address test
    // leaves the binding alone when another registry has taken its place.
    if (&pack::registry() == &pack_registry) pack::bind_registry(nullptr);
    client_folder.set_pack_folder({});
    uninstall_ui_kit();
    // An init that returned early may never have started the UI layer. It was set up on the
    // device, so it shuts down before the device does.
    if (ui_layer.started) ui_layer.shutdown();
    if (device) device->shutdown();
}

// Returns a copy made under the lock, because the loader thread replaces the string between
// stages.
std::string App::loader_status() {
    std::lock_guard<std::mutex> lock(loader_mutex);
    return status_text;
}

// Built afresh on each call with This PC at index 0, so session.servers[i] stands at i + 1 and a
// selected_server of 0 means This PC. Keep that order: the selection is stored as an index into
// this list.
std::vector<ServerEntry> App::server_list() const {
    std::vector<ServerEntry> list;
    ServerEntry local;
    local.name = "This PC (play and host here)";
    local.address = "127.0.0.1";
    // A running server tells the port it really has; before that, the entry shows the first port
    // that would be tried.
    local.port = local_server ? local_server->port() : local_server_port;
    local.this_pc = true;
    local.id = local_server_id;
    if (local_server) local.hosting = "running";
    list.push_back(std::move(local));
    list.insert(list.end(), session.servers.begin(), session.servers.end());
    return list;
}

// Each early return leaves a partly built App, which the destructor copes with by testing what
// exists. Only a device failure sets device_failed, which run turns into exit status 3; the other
// failures give 1.
bool App::init(const LaunchOptions& o) {
    options = o;
    // Must come before read_settings, and the same path is then used for saving.
    if (options.settings_given) settings_file = options.settings_path;
    read_settings(settings, settings_file);
    test_mode = options.test_run();

    // The window.
    eng::WindowDesc desc;
    desc.title = eng::to_utf16(kProductTitle);
    desc.width = options.size_width > 0 ? options.size_width : settings.width;
    desc.height = options.size_height > 0 ? options.size_height : settings.height;
    desc.mode = settings.display && !test_mode ? 1 : 0;
    // A screenshot run takes no input; a tour's input is played into the window by its driver.
    // A tour acts through the App and the UI layer: its window takes no real input and opens
    // without the focus. A drive's clicks are real X events, so its window takes them.
    desc.passive = test_mode && options.drive.empty();
    if (!window.create(desc)) {
        if (!test_mode) {
            tell_start_failure("The game's window could not be opened: is a display running?\n"
                               "See game.log for details.");
            return false;
        }
        // A screenshot run without a display draws off-screen at the asked size.
        eng::log::print(eng::log::info, "No window here: drawing off-screen");
        windowless = true;
        // The window was not created, so its size is filled in by hand: the device is started with
        // window.width and window.height below.
        window.width = desc.width;
        window.height = desc.height;
    } else if (!test_mode && !window.on_display) {
        tell_start_failure("There is no display to open the game's window on.\n"
                           "Start the game in a desktop session. See game.log for details.");
        return false;
    } else if (!test_mode) {
        const auto [mw, mh] = window.max_client_size();
        // Each side is limited on its own, so the shape may change: a 1920x1080 window where
        // 1366x700 fits becomes 1366x700. A reported maximum below 640x480 is ignored and the
        // window keeps its size.
        if (mw >= 640 && mh >= 480 && (window.width > mw || window.height > mh)) {
            window.set_mode(window.mode, std::min(window.width, mw), std::min(window.height, mh));
        }
    }

    // The device.
    eng::DeviceOptions device_options;
    device_options.vsync = settings.vsync ? 1 : 0;
    device_options.debug = options.d3ddebug;
    device_options.warp = options.warp;
    // The pointer reaches into the App's own copy of the options, so it stays valid through both
    // attempts to start the device.
    device_options.angle_backend = options.angle.empty() ? nullptr : options.angle.c_str();
    bool started = device && device->init(window.handle, window.width, window.height, device_options);
    if (!started && device && test_mode && !windowless) {
        // A window the device cannot draw on (no X display): a test run draws off-screen.
        eng::log::print(eng::log::info, "The window cannot be drawn on: drawing off-screen");
        // The kind is read while the old device still exists. A fresh device is made for the
        // second attempt, and the plain pointer must be set again because the old object is gone
        // once device_holder is assigned.
        const eng::DeviceKind kind = device->kind();
        device->shutdown();
        device_holder = eng::create_device(kind);
        device = device_holder.get();
        windowless = true;
        started = device->init(nullptr, window.width, window.height, device_options);
    }
    if (!started) {
        device_failed = true;
        return false;
    }
    eng::log::print(eng::log::info, "Renderer: %s on %s", eng::renderer_name(device->kind()),
                    device->gpu_name.c_str());
    auto monitor = windowless ? std::pair<int32_t, int32_t>{device->width, device->height}
                              : window.monitor_size();
    eng::log::print(eng::log::info, "Screen: %dx%d; the window is %dx%d (%s)", monitor.first,
                    monitor.second, window.width, window.height,
                    window.mode == 1 ? "the whole screen" : "windowed");
    frame_pipe = std::make_unique<FramePipe>();
    // A failure here is not fatal: the menus still run, and frame_pipe_ok keeps the match view
    // from being drawn.
    frame_pipe_ok = frame_pipe->init(*device);
    if (!frame_pipe_ok) {
        eng::log::print(eng::log::error, "The frame's targets could not be set up: the match will not draw");
    } else {
        frame_pipe->load_sky_bodies(options.content);
    }

    if (!ui_layer.init(window, *device, ui::apply_theme)) return false;
    Tessel::SetNotificationPosition(2);
    Tessel::SetMaxNotifications(6);
    install_ui_kit();
    if (test_mode) {
        // Still pictures: the UI's motions land at once whatever the clock does.
        ui_layer.fixed_frame_time = 1.0f / 60;
    }

    if (!test_mode && !mixer.start_output()) {
        eng::log::print(eng::log::info, "Audio: no output device; the game runs silent");
    }

    if (!client_folder.set_folder(options.data)) {
        eng::log::print(eng::log::error, "The Stonewatch client folder %s was refused",
                        options.data.string().c_str());
        tell_start_failure("The Stonewatch client data could not be opened.\nSee game.log for details.",
                           windowless ? nullptr : &window);
        return false;
    }
    sounds.link(&mixer, &client_folder);
    sounds.apply_volumes(settings);
    session.send_chat_prefs(settings.global_chat, settings.room_invites);
    session.set_room_invites(settings.room_invites);

    // The command line wins over the setting, and the setting over the built-in address. An
    // address the session refuses is only logged, and the start goes on.
    std::string kesl = !options.kesl.empty() ? options.kesl
                       : !settings.kesl.empty() ? settings.kesl
                                                : std::string(kBuiltInKesl);
    eng::net::set_user_agent(eng::format("Quorvane/%u (%s)", 1u, platform_name(3)));
    if (!session.set_ks_address(kesl, sign_in_path(test_mode))) {
        eng::log::print(eng::log::warn, "Session: the web address %s was refused", kesl.c_str());
    }
    // A test run gets a folder of its own, so it neither fills nor depends on the player's cache.
    session.cache_folder = test_mode ? eng::fs::exe_folder() / "content-cache-test" : cache_root() / "content";
    // Megabytes to bytes. A negative setting counts as 0, since as an unsigned number it would
    // become enormous, and the value is widened before multiplying: 4096 gives 4294967296, which
    // no longer fits in 32 bits.
    session.cache_limit = uint64_t(std::max(settings.cache_mb, 0)) * 1048576u;
    session.ask_threshold = uint64_t(std::max(settings.download_ask_mb, 0)) * 1048576u;
    // The frame runs on eng::clock_seconds: what the server sent is taken at the time it came,
    // not when a slow frame got round to reading it.
    session.connection.arrival_times = true;
    pack::bind_registry(&pack_registry);
    PackMountHost mount_host;
    mount_host.folder = &client_folder;
    mount_host.registry = &pack_registry;
    mount_host.generation = &content_generation;
    // Handed over as calls, not values, so the mount sees the folder and the loader's state as
    // they are when it asks.
    mount_host.cache_folder = [this] { return session.cache_folder; };
    mount_host.loader_done = [this] { return loader_done.load(); };
    // The match world and the model stage read content from their own threads: both go before
    // the registry or the folder changes, and the stage is made again after.
    mount_host.stop_readers = [this] {
        drop_world();
        model_stage.reset();
    };
    mount_host.content_changed = [this] {
        sounds.clear();
        rebuild_map_list();
    };
    mount_host.start_readers = [this] { make_model_stage(); };
    pack_mount = std::make_unique<PackMount>(std::move(mount_host));
    session.packs_callback = [this](const std::vector<std::filesystem::path>& paths, const eng::json::Value& manifest,
                                    const std::string& id, std::string* error) {
        return mount_packs(paths, manifest, id, error);
    };
    // Must run before the last server is looked up below, since server_list takes its entries from
    // session.servers.
    for (const SavedServer& saved : settings.servers) {
        if (std::optional<ServerEntry> entry = server_entry_from_saved(saved)) {
            session.servers.push_back(std::move(*entry));
        } else {
            eng::log::print(eng::log::warn, "Servers: the saved address %s has no port of 1 to 65535; it is not listed",
                            saved.address.c_str());
        }
    }
    session.ks_status();
    if (settings.remember && !test_mode) session.ks_resume(settings.account);

    autotest_on = !options.run_folder().empty();
    ui_layer.test_input_on = !options.autotest.empty();
    make_model_stage();

    ui_state->signin_user = settings.account;
    ui_state->selected_server = 0;
    if (!settings.last_server.empty()) {
        const std::vector<ServerEntry> list = server_list();
        // Matched by name, and the loop does not stop at a match, so among equal names the last
        // one is selected. With no match the selection stays at 0, This PC.
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name == settings.last_server) ui_state->selected_server = int32_t(i);
        }
    }

    // Started last, so no failed start leaves a thread running and the folder is already open when
    // the loader reads it. std::ref is needed because a thread copies its arguments and an App
    // cannot be copied.
    loader = std::thread(&App::load_startup_data, std::ref(*this));
    return true;
}

// Every way out of the loop reaches the same ending, so even after a lost device the pads are
// stilled, the window is hidden and the settings are saved unless skip_settings_save is set.
int App::run(const LaunchOptions& o) {
    if (!init(o)) return device_failed ? 3 : 1;
    // Set after init, so the time the start took is not counted into the first frame.
    last_frame = eng::clock_seconds();
    now = last_frame;
    screen_since = now;
    if (!options.fallback_reason.empty()) {
        post_notice(2, eng::format("%s; drawing with %s instead.", options.fallback_reason.c_str(),
                                   eng::renderer_name(device->kind())));
    } else if (options.restarted) {
        post_notice(1, eng::format("Now drawing with %s.", eng::renderer_name(device->kind())));
    }
    while (!quit) {
        if (!windowless && !window.pump()) break;
        // Tested before frame, so nothing more is drawn on a device that is gone.
        if (device->lost) {
            eng::fatal_box(kProductTitle,
                           "The graphics driver stopped responding, so the game has to close.",
                           window.handle);
            break;
        }
        // No frame runs while minimised, but the session is still pumped and flushed about 20
        // times a second, so the server keeps hearing from the client. The sleep keeps this loop
        // from taking a whole core.
        if (window.minimised && !windowless) {
            eng::sleep_precise(0.05);
            session.pump(eng::clock_seconds());
            session.flush(eng::clock_seconds());
            continue;
        }
        frame();
        if (frame_count == 1) {
            eng::log::print(eng::log::info, "Frame: the first frame is presented %.1f ms after the start",
                            eng::clock_seconds() * 1000.0);
            // The first screen's time counts from when it can be seen: on a slow machine the first
            // frame alone can take longer than the boot screen is meant to show.
            screen_since = eng::clock_seconds();
        }
        // The picture waits until the loader is done, the interface sheets are uploaded, the boot
        // screen is left and a tour, if one runs, has ended.
        if (!options.shot.empty() && loader_done && ui_art.uploaded && screen != Screen::boot &&
            (!autotest_on || autotest_done)) {
            // -1 means the count has not begun. With shot_frames at 3 the count goes 2, 1, 0 and
            // the third ready frame is saved; with 0 the first one is.
            if (shot_countdown < 0) shot_countdown = options.shot_frames;
            shot_countdown -= 1;
            if (shot_countdown <= 0) {
                save_screenshot(options.shot);
                quit = true;
                break;
            }
        }
    }
    // The sums are in seconds and are averaged into milliseconds: 0.5 s of CPU over 200 frames
    // prints 2.50. The test also keeps the division from a count of zero.
    if (list_frames > 0) {
        eng::log::print(eng::log::info,
                        "Frame: %d frames on the server list, each %.2f ms of main-thread CPU "
                        "(%.2f ms of it in the present) and %.2f ms in all",
                        list_frames, list_frame_cpu * 1000.0 / list_frames,
                        list_present_cpu * 1000.0 / list_frames, list_frame_wall * 1000.0 / list_frames);
    }
    pads.rumble(0, 0);
    if (!windowless) window.hide();
    if (!skip_settings_save) save_settings();
    return exit_status;
}

// Runs on the loader thread. The map list, names and notice are read into locals without the lock,
// so the main thread can go on reading the status text while slow archive work is under way.
void App::load_startup_data(App& app) {
    size_t stage = 0;
    // Announces the stage about to begin, not the one finished. The text needs the lock because it
    // is a string, while the progress is atomic. There is no bounds check: the nine calls below
    // must match the nine entries of kLoaderStages in number and order.
    auto next = [&]() {
        const LoaderStage& s = kLoaderStages[stage++];
        {
            std::lock_guard<std::mutex> lock(app.loader_mutex);
            app.status_text = s.text;
        }
        app.loader_progress.exchange(s.progress);
    };
    using kv1::data::Kind;
    next();  // lobby archives
    app.client_folder.library(Kind::lobby);
    next();  // interface
    app.ui_art.load_atlases(app.client_folder);
    next();  // map archives
    app.client_folder.library(Kind::area);
    next();  // maps
    std::vector<kv1::data::MapEntry> maps = kv1::data::list_maps(app.client_folder);
    // The same filter stands in rebuild_map_list. Change both together, or the list would follow
    // another rule once packs are mounted.
    std::erase_if(maps, [](const kv1::data::MapEntry& m) { return !m.has_script; });
    next();  // map notes
    std::vector<kv1::data::MapName> names = kv1::data::read_map_names(app.client_folder);
    // A missing notice file is treated as an empty text, which gives an empty notice.
    std::string notice =
        build_notice_text(kv1::data::read_lobby_text(app.client_folder, "Notice.txt").value_or(""));
    next();  // weapon and force archives
    app.client_folder.library(Kind::weapon);
    app.client_folder.library(Kind::force);
    next();  // menu archives
    app.client_folder.library(Kind::menu);
    next();  // radio
    app.sounds.load_menu_set();
    app.clan_marks.load(app.client_folder);
    {
        // Held only for three moves, so a reader of the lists waits very briefly.
        std::lock_guard<std::mutex> lock(app.loader_mutex);
        app.maps = std::move(maps);
        app.map_names = std::move(names);
        app.notice_text = std::move(notice);
    }
    next();  // ready
    // Must stay the last step: whoever sees true may rely on all the loads above being complete,
    // including clan_marks, which is filled without the lock. PackMount asks for this flag through
    // loader_done.
    app.loader_done.exchange(true);
}

bool App::mount_packs(const std::vector<std::filesystem::path>& paths, const eng::json::Value& manifest,
                      const std::string& manifest_id, std::string* error) {
    // An App that never started (a test's) has nothing to mount into.
    if (!pack_mount) {
        refuse_packs("The game has not started.", error);
        return false;
    }
    return pack_mount->mount(paths, manifest, manifest_id, error);
}

// To be called only after init has made pack_mount; unlike mount_packs, it does not test for one.
void App::unmount_packs() { pack_mount->unmount(); }

// refuse belongs to the PackMount class and needs no object, so mount_packs can use this while
// pack_mount is still null.
void App::refuse_packs(std::string reason, std::string* error) { PackMount::refuse(std::move(reason), error); }

// The folder is read before the lock is taken, and only the swap happens under it. The whole list
// is replaced, so references and indexes into the old maps no longer hold; map_names and
// notice_text stay as the loader left them.
void App::rebuild_map_list() {
    std::vector<kv1::data::MapEntry> listed = kv1::data::list_maps(client_folder);
    std::erase_if(listed, [](const kv1::data::MapEntry& m) { return !m.has_script; });
    std::lock_guard<std::mutex> lock(loader_mutex);
    maps = std::move(listed);
}

}  // namespace lkv
