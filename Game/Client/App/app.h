#pragma once
// The client application: one object that owns, for one attempt with one renderer, everything
// the running game needs, runs its start-up, its frame loop and its screens, and is destroyed
// before the next renderer is tried. Main thread only, except the start-up loader's members.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Core/file_task.h"
#include "Engine/Platform/mixer.h"
#include "Engine/Platform/pads.h"
#include "Engine/Platform/window.h"
#include "Engine/Render/device.h"
#include "Engine/UI/ui_layer.h"
#include "Game/Client/App/launch_options.h"
#include "Game/Client/App/match_world.h"
#include "Game/Client/App/pack_mount.h"
#include "Game/Client/App/playback.h"
#include "Game/Client/App/settings.h"
#include "Game/Client/App/sound_player.h"
#include "Game/Client/App/stand_in_pages.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Client/Session/session.h"
#include "Game/Data/Archives/clan_marks.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/lobby_text.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/ModelStage/model_stage.h"
#include "Game/Trust/web_trust.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkvs {
class Server;
struct ServerOptions;
}  // namespace lkvs

namespace lkv {

inline constexpr const char* kProductTitle = "Quorvane Brackenfall Dazudad";
// The web service's own address; --kesl or the setting `kesl` take its place.
inline constexpr const char* kBuiltInKesl = "https://kesl.quorvane.example/api/kv-kesl/";

enum class Screen : int32_t {
    boot = 0,
    servers = 1,
    codename = 2,
    channels = 3,
    lobby = 4,
    room = 5,
    shop = 6,
    loading = 7,
    match = 8,
    result = 9,
    replay = 10,
    recordings = 11,
};

// The screens of a match: its loading, the match, its result and a recording played back. They
// take the whole window (no menu frame, no lobby music); the match world's picture lies under
// those of them whose world is ready.
constexpr bool is_match_screen(Screen screen) {
    return screen == Screen::loading || screen == Screen::match || screen == Screen::result ||
           screen == Screen::replay;
}

// "boot" .. "recordings"; "?" for any other value.
const char* screen_name(int32_t screen);
inline const char* screen_name(Screen screen) { return screen_name(int32_t(screen)); }

// One stage of the start-up loader: the status text the boot page shows and the progress stored
// after it. The last stage is "Ready" at 1.
struct LoaderStage {
    const char* text;
    float progress;
};
inline constexpr LoaderStage kLoaderStages[] = {
    {"Opening the lobby archives", 0.05f},
    {"Reading the interface", 0.15f},
    {"Opening the map archives", 0.45f},
    {"Listing the maps", 0.6f},
    {"Reading the map notes", 0.7f},
    {"Opening the weapon and force archives", 0.8f},
    {"Opening the menu archives", 0.92f},
    {"Tuning the radio", 0.96f},
    {"Ready", 1.0f},
};

// The notice shown in the lobby, from the text of "Notice.txt": "*VERSION" lines dropped, a
// trailing "endl" cut, every line ended by a line feed.
std::string build_notice_text(std::string_view text);

// A saved server of the settings as a server-list entry, added by the user: "host[:port]" split
// as eng::net::split_host_port splits it (the game port when none is written); none when the
// port is not one of 1..65535.
std::optional<ServerEntry> server_entry_from_saved(const SavedServer& saved);
inline constexpr const char* kNoUsablePort =
    "That address has no usable port: write host, or host:port with a port from 1 to 65535.";

// The welcome text of the server on This PC.
inline constexpr const char* kThisPcMotd =
    "You are playing on your own PC. Friends on your network can join you here. Nothing played "
    "here counts toward your rank, record or SP.";
// Why a This PC start stopped when the web service gave no server id.
inline constexpr const char* kThisPcNoId = "Quorvane gave this PC no server id.";

// The frame pipe's record of one frame: the render size (times the render scale, halves away from
// zero, 16..8192, with Fidelity on), the antialiasing samples, the Fidelity switch and settings
// of `settings`, and the display rectangle as the window.
FrameSettings frame_settings_for(const int32_t render_size[2], const Settings& settings,
                                 const float display_rect[4]);

// The root of the content cache: "Quorvane" in LOCALAPPDATA when that holds 1..259 characters,
// else "Quorvane" in the user's data folder, else "cache" beside the program.
std::filesystem::path cache_root();

class App;

// The pad the tour holds: the pads report it as a connected "Test controller" once handed over.
struct TestPadState {
    uint32_t buttons = 0;  // the pad's button bits (4096 A, 8192 B, 16 Start, 1 d-pad up ...)
    float lx = 0, ly = 0;  // -1..1, y up
    float rx = 0, ry = 0;
    float lt = 0, rt = 0;  // 0..1, above 0.5 held
    uint8_t active = 1;
};

// The left stick that steers a pointer at (px, py) toward (tx, ty), screen pixels with y down:
// the unit direction (stick y up) scaled by d / 160 within 0.06..1, or centred within 2.5 pixels.
// Returns the distance d.
float steer_stick(float px, float py, float tx, float ty, float& lx, float& ly);

// The screen layers above the App, each with a slot for what it keeps while the App lives.
enum class ScreenLayer : uint8_t { lobby, match, shop, social, replay, options, staff, autotest };
inline constexpr size_t kScreenLayerCount = 8;
// A screen layer's state: made by the layer's installer, held by the screen table, gone with the
// App (so nothing one App's screens kept is taken by the next, after a renderer restart).
struct ScreenLayerState {
    virtual ~ScreenLayerState() = default;
};

// What the layers above the App put into it: the page of each screen, the modal windows over it,
// each layer's state and the match world's maker. The program's installers fill this table
// before the App runs; until then every page is a placeholder and no match world can be made.
using ScreenFunction = void (*)(App&);
// A modal window that knows for itself whether it is up: draws when it is and says so.
using ModalFunction = bool (*)(App&);
// One modal window of the screen table. It is up while its UiState flag is set and its open
// test says so (either left null: no condition); a plain window's draw is then called, a modal
// function draws when it is up and says whether it drew.
struct ScreenEntry {
    int32_t rank = 0;  // its place in the group, lowest first (ranks go in tens)
    bool UiState::*flag = nullptr;
    bool (*open)(const App&) = nullptr;
    ScreenFunction draw = nullptr;
    ModalFunction modal = nullptr;
    // Called at the start of the group's walk each frame, with whether the group's rule lets it
    // show: for what a window does beside being drawn (a key that opens it, a screen that closes it).
    void (*step)(App&, bool shown) = nullptr;
};
// The groups of modal windows, in the order they draw.
enum class ModalGroup : uint8_t {
    options,  // the options windows: at most one
    staff,    // on a server only
    dialogs,  // the report and vote dialogs and the vote banner, each for itself
    social,   // the windows of the menu bar's screens: at most one
    prompts,  // a box being opened, else an invitation: at most one
    travel,   // the switch-server dialog, on the screens past sign-in
};
inline constexpr size_t kModalGroupCount = 6;
struct ScreenGroup {
    bool exclusive = false;  // at most one window: the walk ends at the first one drawn
    bool on_server = false;  // only while the session is on a server
    uint32_t screens = ~0u;  // a bit per lkv::Screen it shows on
    std::vector<ScreenEntry> entries;  // by rank
};

struct ScreenTable {
    std::array<ScreenFunction, 12> pages{};  // by lkv::Screen

    // The modal windows, drawn after the page group by group (in lkv::ModalGroup's order), each
    // group's windows by rank. The App sets each group's rule; the layers add their windows.
    std::array<ScreenGroup, kModalGroupCount> groups{};
    // Adds a window to a group, after the windows of its rank or below.
    void add(ModalGroup group, const ScreenEntry& entry);
    // Whether a window that opens on that UiState flag was added.
    bool has_window(bool UiState::*flag) const;
    // Once a frame with the session's events: keeps finished matches and completed downloads.
    ScreenFunction session_step = nullptr;
    // Makes the match world (null: this program has none, and no match starts).
    MatchWorldMaker make_world = nullptr;
    // The tour's call, once a frame of an --autotest run after the screens and their modals
    // (null: this program has no tour).
    ScreenFunction tour = nullptr;
    // The stand-in of a player, once a frame of a --drive run (null: this program has none).
    ScreenFunction drive = nullptr;
    // By lkv::ScreenLayer; empty until that layer's installer runs.
    std::array<std::unique_ptr<ScreenLayerState>, kScreenLayerCount> layer_states;

    // The installed state of `layer`, of the type its installer made.
    template <class T>
    T& layer_state(ScreenLayer layer) {
        return static_cast<T&>(*layer_states[size_t(layer)]);
    }
};
// Placeholders for every screen, the modal groups' rules and no modal windows.
ScreenTable placeholder_screens();

class App {
public:
    explicit App(eng::DeviceKind kind);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // 0 after a normal end, 3 when the device did not start, 1 for any other start-up failure.
    int run(const LaunchOptions& options);

    // --- frame and screens ---
    void frame();
    void go(Screen screen);
    void update_render_size();
    void pad_to_ui();
    void draw_screen();
    // Reads the frame back now; the picture is written a little later, off this thread, and its
    // log line comes once the file is there. False when the frame could not be read back.
    bool save_screenshot(const std::filesystem::path& path);
    // False when "settings.cfg" could not be written (logged); a tour or screenshot run without
    // --settings writes nothing and says true.
    bool save_settings();
    std::vector<ServerEntry> server_list() const;
    // A notice (kind 0 information, 1 success, 2 warning, 3 error): a chat line on the channels
    // and lobby screens, a notification elsewhere.
    // A secret notice is only a passing notification: never a chat line, never written to a log.
    void post_notice(int kind, const std::string& text, bool secret = false);
    // Opens the ID card window on a code name (nothing for an empty one), drops any card shown and
    // asks the web service for that soldier's.
    void open_id_card(const std::string& code_name);

    // --- sign-in, This PC and joining ---
    // Signs in (or makes an account) with the sign-in form's name and password.
    void sign_in(bool create);
    // Joins a server of the list; the password is the server's own. Not signed in: opens the
    // sign-in form and does nothing else.
    void join_server(const ServerEntry& entry, const std::string& password);
    void switch_server(const ServerEntry& entry);
    // A server the player added (already in the settings) joins the list and is asked its state.
    // False, adding nothing, for an address with no usable port.
    bool add_saved_server(const SavedServer& saved);
    // Forgets a server the player added, known by its address (names need not be unique): it
    // leaves the list and the settings, which are saved.
    void remove_saved_server(ServerEntry entry);
    // Connects to the running This PC server, or asks the web service for its id and starts it.
    void start_local();
    // The web service's answer to the This PC request, with the key made for it.
    void take_local_reply(const KsReply& reply, const ServerKey& identity);
    // The This PC server's options for the key and the id the web service gave.
    lkvs::ServerOptions local_server_options(const ServerKey& identity) const;
    // Where This PC keeps its files ("thispc") and its recordings, under the cache root.
    static std::filesystem::path local_server_folder();
    static std::filesystem::path local_recordings_folder();
    // A progress notice that stays until ended; its id, 0 when none could be shown.
    int32_t start_progress(const std::string& text);
    // Ends the progress notice in `id` with the text (success or failure) and sets `id` to 0;
    // without one, posts the text as a notice of its own.
    void end_progress(int32_t& id, bool ok, const std::string& text);

    // --- the interface kit (app_ui_kit.cpp) ---
    // Makes the App's kit context current (as the App's constructor does) and gives it the fonts,
    // art and click sound; the uninstall makes no context current (when the App's is).
    void install_ui_kit();
    void uninstall_ui_kit();
    void ui_kit_frame_start();
    void ui_kit_frame_end();
    void ui_kit_screen_changed();

    // --- start-up loader ---
    static void load_startup_data(App& app);
    std::string loader_status();

    // --- settings put into effect ---
    void apply_display();
    std::vector<std::pair<int32_t, int32_t>> resolutions(bool whole_screen, int32_t aspect);
    void restart_with_renderer();
    void rumble(float strength, float seconds);
    // This frame's picture settings: the Options dialog's working copy while it is open.
    FrameSettings frame_settings() const;
    // Makes the menus' model stage; when its loader cannot start, logs one line and goes without.
    void make_model_stage();

    // --- rewards and capsules (app_shop.cpp) ---
    // Opens the REWARDS window on that tab (a negative tab keeps the last) and asks for a fresh
    // rewards state.
    void open_rewards(int tab);
    // Starts a turn of the capsule picked in the capsule machine; false, nothing changed, when it
    // is not in the machine, a turn is shaking or the coins are short.
    bool turn_capsule();
    // The web service's fixed roll for its capsule draws (-1 a random one); sent only to a web
    // service on this machine, and its reply not read.
    void set_dev_shop_roll(int32_t n);

    // --- members ---
    std::unique_ptr<eng::Device> device_holder;
    eng::Device* device = nullptr;
    eng::Window window;
    eng::UiLayer ui_layer;
    eng::audio::Mixer mixer;
    eng::Pads pads;
    bool pad_ui_active = false;
    bool pad_a_down = false, pad_x_down = false, pad_b_down = false, pad_start_down = false;
    float pad_pointer[2] = {-1, -1};
    double rumble_until = -1.0;
    float rumble_strength = 0;
    float rumble_sent = 0;
    int32_t render_size[2] = {1600, 900};
    float display_rect[4] = {0, 0, 0, 0};  // x, y, width, height in window pixels
    bool test_mode = false;
    bool skip_settings_save = false;
    bool autotest_on = false;
    bool autotest_done = false;  // the tour reached its end (a --shot run then takes its picture)
    int exit_status = 0;         // what a run that ends normally exits with (2: a tour's check failed)
    SoundPlayer sounds;
    Settings settings;
    // Where the settings are read and written: --settings when given, else beside the program.
    std::filesystem::path settings_file = default_settings_path();
    Session session;
    kv1::data::ClientFolder client_folder;
    kv1::data::ClanMarks clan_marks;
    std::unique_ptr<UiState> ui_state;
    std::unique_ptr<lkvs::Server> local_server;
    uint64_t local_server_id = 0;
    bool local_server_starting = false;
    uint16_t local_server_port = proto::kGamePort;  // the first port This PC tries
    LaunchOptions options;
    bool device_failed = false;
    bool windowless = false;  // a test run without a display draws off-screen
    Screen screen = Screen::boot;
    double screen_since = 0;
    double now = 0;
    double last_frame = 0;
    double last_frame_length = 0;  // seconds from the frame before the last to the last
    float dt = 0;
    // A frame begins at `clock` (seconds): now, dt and the last frame's time move on. Returns the
    // seconds a replay plays this frame: the frame's whole time, where dt stops at a tenth of a
    // second for the world's steps, so slow frames still play a recording at its speed; only a
    // stall is held to a second.
    double begin_frame_clock(double clock);
    float fps = 0;
    int32_t frame_count = 0;
    bool quit = false;

    std::thread loader;
    std::atomic<bool> loader_done{false};
    std::atomic<float> loader_progress{0.0f};
    std::mutex loader_mutex;
    std::string status_text = "Starting";
    // The interface atlases and named pictures; its uploaded flag tells that the sheets are ready.
    ui::UiArt ui_art;
    // The kit's state while this App draws.
    ui::KitContext ui_kit;
    std::vector<kv1::data::MapName> map_names;
    std::vector<kv1::data::MapEntry> maps;
    std::string notice_text;
    bool leave_requested = false;
    ServerEntry joining;
    std::string screenshot_name;
    std::filesystem::path screenshot_path;  // a picture of this frame to that path (the tour's)
    int32_t shot_countdown = -1;
    // Encodes and writes the pictures read back from the device, in order, off the main thread
    // (a picture cost a frame of over a second on a slow machine); made at the first picture, and
    // finishes every picture handed over before the App is gone.
    std::unique_ptr<eng::fs::FileTask> picture_writer;
    // Frame costs on the server list (main thread's CPU time and wall time, the frame limiter's
    // sleep left out), logged when the loop ends.
    double list_frame_cpu = 0, list_present_cpu = 0, list_frame_wall = 0;
    int32_t list_frames = 0;

    // The match view's frame pipeline (drawn only when frame_pipe_ok) and the menus' soldiers
    // (none when its loader could not start).
    std::unique_ptr<FramePipe> frame_pipe;
    bool frame_pipe_ok = false;
    std::unique_ptr<ModelStage> model_stage;

    // The page of each screen and the modal windows (filled by the screens' layers).
    ScreenTable screens = placeholder_screens();
    // The drive's state and where pages drew the controls it clicks.
    StandInPages pages;
    // The match world (at most one), made by the table's maker; the layers above the world reach
    // it as the concrete world through lkv::match_world. The generation is bumped
    // whenever packs are mounted or unmounted: what was read of the content is read again.
    std::unique_ptr<MatchWorldBase> world;
    std::atomic<uint32_t> content_generation{0};
    // The App's own pack registry, bound to the main thread and the threads the App starts; a
    // This PC server keeps its own. The mount of a server's packs over it and the client folder.
    pack::Registry pack_registry;
    std::unique_ptr<PackMount> pack_mount;
    bool mount_packs(const std::vector<std::filesystem::path>& paths, const eng::json::Value& manifest,
                     const std::string& manifest_id, std::string* error);
    void unmount_packs();
    void refuse_packs(std::string reason, std::string* error);
    // The maps of the client folder, pack maps included while mounted, into the map list.
    void rebuild_map_list();
    // A new world from the session's MatchLoad, in place of the old one; the loading screen.
    void start_match_load();
    void drop_world();
    // Leaves the match: LeaveMatch to the server while one runs, then the world goes on the next
    // frame (to the room, the lobby or the server list).
    void leave_match();
    // The frame's end of a leave asked for: the world goes, then the room, lobby or server list.
    void take_leave();

    // --- a recording watched (playback.cpp) ---
    // Takes a whole recording file; true when the replay screen was entered. Every refusal is a
    // notice, and leaves the screen, the world and the playback as they were.
    bool watch_recording(std::vector<uint8_t> file);
    // On the replay screen with a ready world: the clock moves on by `seconds` of the frame at
    // the playback's speed and the world takes every message up to it.
    void play_replay(double seconds);
    // To a time in milliseconds: backwards resets the world and feeds again from the start.
    void seek_replay(double milliseconds);
    // Back to where the recording was watched from (the server list off a server).
    void stop_replay();
    Playback playback;
    bool watching = false;


    // --- the tour's hold on the App (main thread only) ---
    int32_t autotest_stage = 0;
    double autotest_stage_since = 0.0;  // App clock when the stage began
    bool autotest_stage_new = true;     // set on entering a stage, read and cleared by each call
    std::string autotest_shot;          // the picture to take at the end of this frame
    bool autotest_code_name_sent = false;
    bool autotest_role_asked = false;
    // The UI pointer in a tour (screen pixels; below -1e37: no pointer) and the simulated pad.
    float test_pointer[2] = {-3.0e38f, -3.0e38f};
    TestPadState test_pad;
    // Asks for a picture of this frame under the name (the last request of a frame wins).
    void request_shot(const std::string& name) { autotest_shot = name; }
    // Steers the pointer toward a page point with the simulated pad's left stick, handing the pad
    // over; true once the pointer is within 2.5 pixels of it.
    bool steer_test_pointer(float page_x, float page_y);
    // The simulated pad handed to the pads (inactive: no pad).
    void hand_test_pad();

    // Renderer restart: this program's file, and the arguments of the last restart asked for.
    std::filesystem::path program;
    std::vector<std::string> last_restart_arguments;

private:
    bool init(const LaunchOptions& options);
    void handle_session_events();
};

}  // namespace lkv
