/*
 * Checks the App's start-up, display, pad and join behaviour by setting its public fields, calling
 * one step and reading the state left behind. Plain tests cover the free functions, and AppTest
 * gives each test a new App. JoinTest adds a scripted web service: a join puts its request into
 * service.sent, service.answer supplies the reply, and session.client.pump() delivers it, after
 * which the test reads ui_state, session and the newest notice. Tests that change LOCALAPPDATA put
 * it back, because the environment is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "Engine/Core/files.h"
#include "Engine/Net/udp.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/program.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Server/Core/server.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::fixtures::TempFolder;

// The expected texts fit one rule: split at line breaks, drop lines starting with *VERSION, trim
// the rest, drop a closing "endl" and end each line with one break. A break at the end of the
// input leaves an empty last line, so "Welcome endl\r\n" gives two breaks while "b endl" gives
// one.
TEST(NoticeText, Lines) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},  // an empty or missing file leaves the notice empty
        {"*VERSION 2.1\nHello", "Hello\n"},
        {"*VERSION", ""},
        {"*VERSIONS of the past", ""},
        {"Welcome endl\r\n", "Welcome\n\n"},
        {"endl\n\nlast", "\n\nlast\n"},
        {"  spaced  \r\n\r\nend", "spaced\n\nend\n"},
        {"a\n*VERSION 1\nb endl", "a\nb\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(build_notice_text(c.in), c.out) << c.in;
}

TEST(ScreenNames, EveryScreenAndOthers) {
    EXPECT_STREQ(screen_name(Screen::boot), "boot");
    EXPECT_STREQ(screen_name(Screen::servers), "servers");
    EXPECT_STREQ(screen_name(Screen::recordings), "recordings");
    // A number that names no screen, above or below the range, must give "?" and not a null
    // pointer or a read outside the names.
    EXPECT_STREQ(screen_name(12), "?");
    EXPECT_STREQ(screen_name(-1), "?");
}

TEST(SavedServers, AddressSplit) {
    // Split as the connection splits it: a port the connection would refuse lists nothing.
    struct Case {
        const char* address;
        const char* host;  // nullptr: refused
        uint16_t port;
    };
    const Case cases[] = {
        {"play.example.net", "play.example.net", proto::kGamePort},
        {" play.example.net:27300 ", "play.example.net", 27300},
        {":27300", "127.0.0.1", 27300},
        {"fe80::1:27250", "fe80::1", 27250},
        {"host:", nullptr, 0},
        {"host:99999", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:port", nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::optional<ServerEntry> e = server_entry_from_saved(SavedServer{"Mine", c.address});
        std::string host;
        uint16_t port = 0;
        // The connection's own splitter is asked about the same text, so the list and the
        // connection cannot come to disagree on which addresses are valid.
        EXPECT_EQ(e.has_value(), eng::net::split_host_port(c.address, proto::kGamePort, host, port)) << c.address;
        // Fatal on purpose: past this line and the next, both e and c.host are known to be set, so
        // the checks below may use them.
        ASSERT_EQ(e.has_value(), c.host != nullptr) << c.address;
        if (!e) continue;
        EXPECT_EQ(e->address, c.host) << c.address;
        EXPECT_EQ(e->port, c.port) << c.address;
        EXPECT_TRUE(e->user_added);
        EXPECT_EQ(e->name, "Mine");
    }
}

TEST(CacheRoot, LocalAppDataRule) {
    const char* old = std::getenv("LOCALAPPDATA");
    // Copied at once, because a later setenv may change or free the text that getenv's pointer
    // refers to.
    const std::string saved = old ? old : "";
    setenv("LOCALAPPDATA", "/tmp/lad", 1);
    EXPECT_EQ(cache_root(), std::filesystem::path("/tmp/lad/Quorvane"));
    // A value of 260 characters must not be taken as the root, while the short one above is.
    setenv("LOCALAPPDATA", std::string(260, 'a').c_str(), 1);
    EXPECT_NE(cache_root(), std::filesystem::path(std::string(260, 'a')) / "Quorvane");
    // A variable that was not set is removed again, since leaving it empty would be a different
    // state for later tests.
    if (old) setenv("LOCALAPPDATA", saved.c_str(), 1);
    else unsetenv("LOCALAPPDATA");
}

TEST(CacheRoot, TheLogGoesToThePlayersFolderNotTheProgramsFolder) {
    const char* old = std::getenv("LOCALAPPDATA");
    const std::string saved = old ? old : "";
    setenv("LOCALAPPDATA", "/tmp/lad", 1);
    LaunchOptions plain;
    LaunchOptions with_settings;
    with_settings.settings_path = "/home/p/games/settings.cfg";
    with_settings.settings_given = 1;
    // This copy keeps the settings path and adds the drive folder, so its case shows which of the
    // two wins: the drive folder, then the folder of the given settings file, then the cache root.
    LaunchOptions tour = with_settings;
    tour.drive = "/tmp/run";
    const struct {
        const LaunchOptions* options;
        const char* log;
    } cases[] = {
        {&plain, "/tmp/lad/Quorvane/game.log"},
        {&with_settings, "/home/p/games/game.log"},
        {&tour, "/tmp/run/game.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(log_file_path(*c.options), std::filesystem::path(c.log)) << c.log;
    EXPECT_NE(log_file_path(plain).parent_path(), eng::fs::exe_folder());
    if (old) setenv("LOCALAPPDATA", saved.c_str(), 1);
    else unsetenv("LOCALAPPDATA");
}

// The test framework builds a new fixture object for each test, so no fields set on one App carry
// over to the next test.
class AppTest : public ::testing::Test {
protected:
    App app{eng::DeviceKind::gles};
};

// The modal groups: a group's windows draw by rank whatever the order they were added in, an
// "at most one" group stops at the first drawn, and a group's screens and server rules hide it
// (its steps told so).
TEST_F(AppTest, ModalGroupsDrawByRankAndRule) {
    // Without pages, draw_screen adds nothing of a screen's own to status_text, which leaves only
    // the letters of the modal groups.
    app.screens.pages = {};
    ScreenTable& t = app.screens;
    // Added first but ranked 20, so the touch editor at rank 10 must come before it when both
    // flags are set.
    t.add(ModalGroup::options, {.rank = 20, .flag = &UiState::credits_open, .draw = [](App& a) { a.status_text += "c"; }});
    t.add(ModalGroup::options, {.rank = 10, .flag = &UiState::touch_editor_open, .draw = [](App& a) { a.status_text += "t"; }});
    t.add(ModalGroup::staff, {.flag = &UiState::staff_open, .draw = [](App& a) { a.status_text += "s"; }});
    // These two share a rank and must keep the order in which they were added, giving "12"; having
    // no flag, they draw in every case.
    t.add(ModalGroup::dialogs, {.rank = 10, .draw = [](App& a) { a.status_text += "1"; }});
    t.add(ModalGroup::dialogs, {.rank = 10, .draw = [](App& a) { a.status_text += "2"; }});
    // The step runs even when the group is hidden and is told so: "+" on the lobby, "-" in a
    // match, where "i" is then missing although id_card_open is set.
    t.add(ModalGroup::social, {.flag = &UiState::id_card_open, .draw = [](App& a) { a.status_text += "i"; },
                               .step = [](App& a, bool shown) { a.status_text += shown ? "+" : "-"; }});
    t.add(ModalGroup::prompts, {.rank = 20, .modal = [](App& a) { a.status_text += "p"; return true; }});
    // Added last but ranked first, so "q" comes before "p"; returning false lets the next prompt
    // have its turn.
    t.add(ModalGroup::prompts, {.rank = 10, .modal = [](App& a) { a.status_text += "q"; return false; }});
    struct Case {
        Screen screen;
        bool credits, touch, staff;
        const char* drawn;
    };
    // In the first case the options group draws "t" and stops, the dialogs give "12", the social
    // step and window give "+i", and the prompts give "qp".
    const Case cases[] = {
        {Screen::lobby, true, true, false, "t12+iqp"},     // touch before credits, only one of them
        {Screen::lobby, true, false, true, "c12+iqp"},     // the staff panel needs a server
        {Screen::match, false, false, false, "12-qp"},     // the social group only on menu screens
    };
    for (const Case& c : cases) {
        app.screen = c.screen;
        // Each window appends to this text, so it must be empty before each draw.
        app.status_text.clear();
        app.ui_state->credits_open = c.credits;
        app.ui_state->touch_editor_open = c.touch;
        app.ui_state->staff_open = c.staff;
        app.ui_state->id_card_open = true;
        app.draw_screen();
        EXPECT_EQ(app.status_text, c.drawn) << c.drawn;
    }
    EXPECT_TRUE(t.has_window(&UiState::staff_open));
    EXPECT_FALSE(t.has_window(&UiState::report_open));
}

// The picture keeps its own 1280 x 720 pixels and only its place in the window is scaled: the
// smaller of 1920/1280 = 1.5 and 1200/720 = 1.67 gives 1920 x 1080, and the 120 rows left over
// make bars of 60 above and below.
TEST_F(AppTest, PictureWithBarsIsLetterboxed) {
    app.window.width = 1920;
    app.window.height = 1200;
    app.options.picture_width = 1280;
    app.options.picture_height = 720;
    app.options.bars = 1;
    app.update_render_size();
    EXPECT_EQ(app.render_size[0], 1280);
    EXPECT_EQ(app.render_size[1], 720);
    EXPECT_FLOAT_EQ(app.display_rect[0], 0);
    EXPECT_FLOAT_EQ(app.display_rect[1], 60);
    EXPECT_FLOAT_EQ(app.display_rect[2], 1920);
    EXPECT_FLOAT_EQ(app.display_rect[3], 1080);

    // Tiny windows still make a picture of at least 320 x 200.
    app.options = LaunchOptions{};
    app.window.width = 100;
    app.window.height = 50;
    app.update_render_size();
    EXPECT_EQ(app.render_size[0], 320);
    EXPECT_EQ(app.render_size[1], 200);
}

// The two values are kept apart: the second call is weaker, so 0.8 stays, but it ends at 10.5 + 2
// = 12.5, later than the first call's 11.
TEST_F(AppTest, RumbleKeepsTheStrongestAndTheLatestEnd) {
    app.pad_ui_active = true;
    app.settings.pad_vibration = true;
    app.now = 10;
    app.rumble(0.8f, 1.0f);
    app.now = 10.5;
    app.rumble(0.3f, 2.0f);
    EXPECT_FLOAT_EQ(app.rumble_strength, 0.8f);
    EXPECT_DOUBLE_EQ(app.rumble_until, 12.5);

    // With the setting off, or with the pad not in use as further below, a call that is both
    // stronger and longer must leave both values alone.
    app.settings.pad_vibration = false;
    app.rumble(1.0f, 10.0f);
    EXPECT_FLOAT_EQ(app.rumble_strength, 0.8f);
    app.settings.pad_vibration = true;
    app.pad_ui_active = false;
    app.rumble(1.0f, 10.0f);
    EXPECT_DOUBLE_EQ(app.rumble_until, 12.5);
}

TEST_F(AppTest, PadButtonsActAsEscapeAndMouseButtons) {
    eng::PadState pad;
    app.pads.set_test_state(&pad);
    app.settings.pad = true;
    app.autotest_on = true;  // the pointer is the UI layer's synthetic one, from the window centre
    // The sizes set the numbers expected below: the centre is at 900, 450, and the pointer's speed
    // is measured against the height of 900.
    app.window.width = 1800;
    app.window.height = 900;
    app.dt = 0.1f;

    pad.buttons = 0x10 | 0x1000;  // START and A
    pad.lx = 1.0f;
    app.pads.set_test_state(&pad);
    app.pad_to_ui();
    EXPECT_TRUE(app.pad_ui_active);
    // START arrives as key 27, Escape, and A as the first mouse button, through the same input
    // state that the keyboard and mouse use.
    EXPECT_TRUE(app.window.input.held(27));
    EXPECT_TRUE(app.window.input.held(eng::kMouseButtonBase + 1));
    // Full right for 0.1 s at a 900-pixel window: 150 pixels from the centre.
    EXPECT_FLOAT_EQ(app.ui_layer.synthetic_pointer[0], 900.0f + 150.0f);
    EXPECT_FLOAT_EQ(app.ui_layer.synthetic_pointer[1], 450.0f);
    // The UI library gets the pad at its next frame.
    ASSERT_TRUE(app.ui_layer.pad);
    EXPECT_EQ(app.ui_layer.pad->buttons, 0x10u | 0x1000u);

    // Letting go must be passed on as well; otherwise Escape and the mouse button would stay held
    // after the pad's buttons are up.
    pad.buttons = 0;
    pad.lx = 0;
    app.pads.set_test_state(&pad);
    app.pad_to_ui();
    EXPECT_FALSE(app.window.input.held(27));
    EXPECT_FALSE(app.window.input.held(eng::kMouseButtonBase + 1));

    // While the options wait for a pad button, START and A do nothing here.
    app.ui_state->pad_capture = 3;
    pad.buttons = 0x10 | 0x1000;
    app.pads.set_test_state(&pad);
    app.pad_to_ui();
    EXPECT_FALSE(app.window.input.held(27));
    EXPECT_FALSE(app.window.input.held(eng::kMouseButtonBase + 1));
    EXPECT_FALSE(app.ui_layer.pad);  // nor does the UI library see the pad

    // The pad setting off: neither the game's input nor the UI library hears the pad.
    app.ui_state->pad_capture = -1;
    // The pad still reports START and A, and the capture above is over, so only this setting can
    // be what keeps them out.
    app.settings.pad = false;
    app.pad_to_ui();
    EXPECT_FALSE(app.window.input.held(27));
    EXPECT_FALSE(app.ui_layer.pad);
}

TEST_F(AppTest, DisplayChangesInATestRunTakeOnlyVsync) {
    app.test_mode = true;
    app.window.width = 1280;
    app.window.height = 720;
    // Starts opposite to the setting, so the 1 checked below can only come from apply_display.
    app.device->vsync = 0;
    app.settings.vsync = true;
    app.settings.width = 1920;
    app.settings.height = 1080;
    app.settings.display = true;
    app.apply_display();
    EXPECT_EQ(app.device->vsync, 1);
    // The new size and mode in the settings must not reach the window, which stays at 1280 wide in
    // mode 0.
    EXPECT_EQ(app.window.width, 1280);
    EXPECT_EQ(app.window.mode, 0);
}

TEST_F(AppTest, RestartInATestRunOnlyLogsTheArguments) {
    app.test_mode = true;
    // The space in the path shows that each argument stays one element of the list, with no
    // quoting or splitting.
    app.options.data = "/games/Stone watch";
    app.settings.renderer = 3;
    app.program = "/opt/q/lkv";
    app.restart_with_renderer();
    EXPECT_EQ(app.last_restart_arguments,
              (std::vector<std::string>{"/opt/q/lkv", "--data", "/games/Stone watch", "--restarted", "--opengl"}));
    // The run goes on and its settings are still saved at the end, since no new process has taken
    // its place.
    EXPECT_FALSE(app.quit);
    EXPECT_FALSE(app.skip_settings_save);
}

TEST_F(AppTest, LoaderShowsItsStagesInOrderAndHandsOverTheFolder) {
    TempFolder folder("app_loader");
    std::string error;
    ASSERT_TRUE(kv1::data::fixtures::standard_client_folder().write(folder.path(), &error)) << error;
    ASSERT_TRUE(app.client_folder.set_folder(folder.path()));
    EXPECT_EQ(app.loader_status(), "Starting");

    // The loading runs on its own thread while this one polls, as a frame loop would; std::ref
    // passes the App itself, which cannot be copied into the thread's arguments without losing the
    // shared state.
    app.loader = std::thread(&App::load_startup_data, std::ref(app));
    std::vector<std::string> seen;
    float last_progress = 0;
    for (;;) {
        // Read before the progress and the text, so the pass that sees true still records what the
        // loader left last. Read after them, it could end the loop with "Ready" never seen.
        const bool done = app.loader_done.load();
        const float progress = app.loader_progress.load();
        EXPECT_GE(progress, last_progress);
        last_progress = progress;
        std::string status = app.loader_status();
        // Repeats are dropped because many passes can fall within one stage, and "Starting" is
        // left out because it is the text from before the first stage.
        if (status != "Starting" && (seen.empty() || seen.back() != status)) seen.push_back(status);
        if (done) break;
        std::this_thread::yield();
    }
    // The thread must have ended before the plain fields below, such as notice_text and maps, are
    // read; they have no lock of their own here.
    app.loader.join();
    // Every text seen is one of the stages, in the stages' order, ending on "Ready".
    size_t at = 0;
    // The polling may miss short stages, so the index skips forward over them but never goes back.
    // A text from an earlier stage, or an unknown one, runs the index to the end and fails.
    for (const std::string& s : seen) {
        while (at < std::size(kLoaderStages) && s != kLoaderStages[at].text) ++at;
        EXPECT_LT(at, std::size(kLoaderStages)) << "unexpected or out-of-order text: " << s;
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "Ready");
    EXPECT_FLOAT_EQ(app.loader_progress.load(), 1.0f);

    EXPECT_EQ(app.notice_text, build_notice_text(kv1::data::fixtures::standard_notice()));
    EXPECT_EQ(app.notice_text.find("*VERSION"), std::string::npos);
    EXPECT_NE(app.notice_text.find("Welcome to the test server.\n"), std::string::npos);
    EXPECT_EQ(app.map_names.size(), kv1::data::fixtures::standard_map_names().size());
    EXPECT_FALSE(app.maps.empty());
    // Every listed map must have had its script found in the written folder, so an entry made from
    // a name alone would fail here.
    for (const auto& m : app.maps) EXPECT_TRUE(m.has_script) << m.id;
}

// Joining and This PC, with the web service scripted and the cache root in a temporary folder.
class JoinTest : public ::testing::Test {
protected:
    // Prepares a signed-in player without any request: the cache root goes to the temporary
    // folder, the client gets a local base address and the scripted transport, and the sign-in
    // flag and token are set by hand.
    void SetUp() override {
        const char* old = std::getenv("LOCALAPPDATA");
        had_local = old != nullptr;
        if (old) saved_local = old;
        setenv("LOCALAPPDATA", root.path().c_str(), 1);
        ASSERT_TRUE(app.session.client.set_base("http://127.0.0.1:9/"));
        service.install(app.session.client);
        app.session.web.signed_in = true;
        app.session.client.set_token("0123456789abcdef0123456789abcdef");
        // This PC must stand first in the server list; the fatal check stops a test from joining
        // some other entry in its place.
        this_pc = app.server_list().front();
        ASSERT_TRUE(this_pc.this_pc);
    }
    void TearDown() override {
        if (had_local) setenv("LOCALAPPDATA", saved_local.c_str(), 1);
        else unsetenv("LOCALAPPDATA");
    }
    // Counts by the end of the address, so other requests the session may send do not disturb the
    // number.
    size_t thispc_requests() const {
        size_t n = 0;
        for (const auto& sent : service.sent) n += sent.request.url.ends_with("/v1/thispc") ? 1 : 0;
        return n;
    }
    // The newest notice's text.
    static std::string last_notice() {
        // Notices are appended, so the newest has the highest index; with none shown the answer is
        // an empty string and no index is read.
        const int n = Tessel::GetNotificationCount();
        return n > 0 ? Tessel::GetNotification(n - 1)->Text : "";
    }

    Tessel::test::HeadlessFrames ui;  // the UI context the notices live in, past the App
    TempFolder root{"app_join"};
    bool had_local = false;
    std::string saved_local;
    // Before the App: the session sends its last request into it while the App goes.
    lkv::testing::FakeService service;
    // Members are destroyed in reverse order, so the App goes before the service, the temporary
    // folder and the UI context that it uses. Moving it above them would leave it using destroyed
    // objects.
    App app{eng::DeviceKind::gles};
    ServerEntry this_pc;
};

TEST_F(JoinTest, NotSignedInOpensTheSignInFormAndSendsNothing) {
    app.session.web.signed_in = false;
    ServerEntry listed;
    listed.name = "Listed";
    listed.address = "127.0.0.1";
    // Both an ordinary server and This PC are tried, because they take different paths once the
    // player is signed in; the sign-in check must come before either.
    for (const ServerEntry& e : {listed, this_pc}) {
        app.join_server(e, "");
        EXPECT_TRUE(app.ui_state->signin_open);
        EXPECT_FALSE(app.ui_state->join_busy);
        EXPECT_EQ(app.ui_state->join_progress, 0);
        EXPECT_TRUE(app.joining.name.empty());
        EXPECT_EQ(app.session.state, Session::Idle);
    }
    EXPECT_TRUE(service.sent.empty());
}

TEST_F(JoinTest, JoinStateAndSwitchingServers) {
    ServerEntry a;
    a.name = "Alpha";
    a.id = 11;
    a.address = "127.0.0.1";
    a.port = 27301;
    ServerEntry b = a;
    b.name = "Bravo";
    b.id = 12;
    b.port = 27302;

    // A known clock value, so the start time stored by the join can be compared exactly.
    app.now = 5;
    app.join_server(a, "secret");
    EXPECT_EQ(app.joining.name, "Alpha");
    EXPECT_TRUE(app.ui_state->join_busy);
    EXPECT_DOUBLE_EQ(app.ui_state->join_started, 5);
    EXPECT_EQ(app.session.state, Session::Connecting);
    EXPECT_EQ(app.session.server_address, "127.0.0.1:27301");
    EXPECT_EQ(app.session.listed_id, 11u);
    const int32_t first_notice = app.ui_state->join_progress;
    // Zero means that no progress notice is open, which is why failed joins are checked for 0
    // further down.
    EXPECT_NE(first_notice, 0);
    EXPECT_EQ(last_notice(), "Joining Alpha...");

    // A second join while the first is connecting ends the first notice as cancelled.
    app.screen = Screen::room;
    app.now = 7;
    app.switch_server(b);
    EXPECT_EQ(app.screen, Screen::servers);
    EXPECT_EQ(app.joining.name, "Bravo");
    EXPECT_EQ(app.session.server_address, "127.0.0.1:27302");
    EXPECT_EQ(app.session.listed_id, 12u);
    // Alpha was joined with "secret"; that password must not be carried on to Bravo.
    EXPECT_TRUE(app.session.server_password.empty());
    EXPECT_DOUBLE_EQ(app.ui_state->join_started, 7);
    EXPECT_NE(app.ui_state->join_progress, first_notice);
    // Every notice is searched, because the newest one already belongs to Bravo and the cancelled
    // one lies somewhere before it.
    bool cancelled = false;
    for (int i = 0; i < Tessel::GetNotificationCount(); ++i) {
        cancelled |= std::string(Tessel::GetNotification(i)->Text) == "Cancelled.";
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(last_notice(), "Joining Bravo...");

    // A host name is looked up on a worker: the join waits for it without holding the frame,
    // then fails with the session's sentence when there is no such host.
    ServerEntry nowhere = a;
    nowhere.address = "no such host.invalid";
    app.join_server(nowhere, "");
    EXPECT_TRUE(app.ui_state->join_busy);
    EXPECT_EQ(app.session.state, Session::Connecting);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a hang guard
    while (app.session.state == Session::Connecting && std::chrono::steady_clock::now() < give_up) {
        // The state is moved on by pump, so without this call the loop would run until the 20
        // seconds are over.
        app.session.pump(app.now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(app.session.state, Session::Failed);
    EXPECT_EQ(app.session.join_error, kJoinNoAddress);
    EXPECT_TRUE(app.session.join_failed_event);

    // A numeric address that cannot be taken still ends at once.
    ServerEntry bad = a;
    bad.address = "1.2.3";
    bad.port = 0;
    app.join_server(bad, "");
    // The failure shows as soon as join_server returns, with no pump between, unlike the host name
    // above, which needs a lookup.
    EXPECT_FALSE(app.ui_state->join_busy);
    EXPECT_EQ(app.ui_state->join_progress, 0);
    EXPECT_EQ(app.ui_state->form_error, kJoinNoAddress);
    EXPECT_EQ(last_notice(), kJoinNoAddress);
}

TEST_F(JoinTest, SavedServerJoinsTheList) {
    const size_t before = app.session.servers.size();
    // 70000 does not fit a port's range, so the entry is refused whole and the list keeps its
    // size.
    EXPECT_FALSE(app.add_saved_server(SavedServer{"Bad", "127.0.0.1:70000"}));
    EXPECT_EQ(app.session.servers.size(), before);
    EXPECT_TRUE(app.add_saved_server(SavedServer{"Mine", "127.0.0.1:27555"}));
    ASSERT_EQ(app.session.servers.size(), before + 1);
    const ServerEntry& e = app.session.servers.back();
    EXPECT_EQ(e.name, "Mine");
    EXPECT_EQ(e.address_text(), "127.0.0.1:27555");
    EXPECT_TRUE(e.user_added);
    EXPECT_EQ(app.server_list().back().name, "Mine");
}

// Removing an added server goes by its address: an entry of the same name at another address
// stays, and what the player removed is gone from the settings he starts with next time.
TEST_F(JoinTest, RemovedServerLeavesListAndSettingsByAddress) {
    app.settings_file = root / "settings.cfg";
    app.settings.servers = {{"Mine", "127.0.0.1:27555"}, {"Mine", "127.0.0.2"}};
    for (const SavedServer& s : app.settings.servers) app.add_saved_server(s);
    // The first of the two entries just added, the one at port 27555; the other has the same name,
    // so a removal by name would take the wrong count.
    const ServerEntry mine = app.session.servers[app.session.servers.size() - 2];
    app.remove_saved_server(mine);
    ASSERT_EQ(app.settings.servers.size(), 1u);
    EXPECT_EQ(app.settings.servers[0].address, "127.0.0.2");
    Settings next;
    // Read back from the file into fresh settings, which shows that the removal was written out
    // and did not only change the App's memory.
    read_settings(next, app.settings_file);
    ASSERT_EQ(next.servers.size(), 1u);
    EXPECT_EQ(next.servers[0].address, "127.0.0.2");
    size_t added = 0;
    for (const ServerEntry& e : app.session.servers) added += e.user_added ? 1 : 0;
    EXPECT_EQ(added, 1u);
}

TEST_F(JoinTest, ThisPcAnswerWithoutAServerIdStartsNothing) {
    struct Case {
        int32_t status;
        const char* body;
        const char* shown;  // "" = the no-id sentence
    };
    const std::string no_id = std::string("Could not start a server on this PC: ") + kThisPcNoId;
    // A reply of 200 is not enough: a missing, zero, negative, text or null id all count as none.
    // Only the refusal with 403 shows the service's own sentence.
    const Case cases[] = {
        {200, "{}", ""},
        {200, R"({"server_id": 0})", ""},
        {200, R"({"server_id": -4})", ""},
        {200, R"({"server_id": "17"})", ""},
        {200, R"({"server_id": null})", ""},
        {403, R"({"error": "Registration is closed.", "code": "closed"})", "Registration is closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Emptied for each case, so the count of one request below belongs to this case alone.
        service.sent.clear();
        app.join_server(this_pc, "");
        EXPECT_TRUE(app.local_server_starting);
        // A second join while the request is out sends nothing more.
        app.join_server(this_pc, "");
        ASSERT_EQ(thispc_requests(), 1u);
        const eng::net::HttpRequest& request = service.sent.back().request;
        EXPECT_EQ(request.method, "POST");
        eng::json::Value body;
        ASSERT_TRUE(eng::json::parse(request.body, body));
        const std::string pubkey = body.get("pubkey").as_string();
        // The key travels as 64 lowercase hex digits, which is 32 bytes.
        EXPECT_EQ(pubkey.size(), 64u);
        EXPECT_EQ(pubkey.find_first_not_of("0123456789abcdef"), std::string::npos);

        service.answer(c.status, c.body);
        // The reply takes effect only here, so everything checked above it is the state while the
        // request is still out.
        app.session.client.pump();
        EXPECT_FALSE(app.local_server_starting);
        EXPECT_EQ(app.local_server, nullptr);
        EXPECT_EQ(app.local_server_id, 0u);
        EXPECT_FALSE(app.ui_state->join_busy);
        EXPECT_EQ(app.ui_state->join_progress, 0);
        const std::string expected = c.shown[0] ? std::string(c.shown) : no_id;
        EXPECT_EQ(app.ui_state->form_error, expected);
        EXPECT_EQ(last_notice(), expected);
        // The App is back where it began, which also lets the next case join again on the same
        // App.
        EXPECT_EQ(app.session.state, Session::Idle);
    }
}

TEST_F(JoinTest, ThisPcTakesAnyFreePortWhenItsOwnIsTakenAndIsReused) {
    eng::net::UdpSocket holder;
    // Port 0 lets the system choose a free port, and the open socket keeps it taken for the whole
    // test.
    ASSERT_TRUE(holder.open(0, 0, false));
    app.local_server_port = holder.local_port();

    app.join_server(this_pc, "");
    service.answer(200, R"({"server_id": 41})");
    app.session.client.pump();
    ASSERT_NE(app.local_server, nullptr) << app.ui_state->form_error;
    EXPECT_EQ(app.local_server_id, 41u);
    const uint16_t port = app.local_server->port();
    EXPECT_NE(port, 0);
    // The server could not have the held port, so it must have moved to another one, and the join
    // must follow it there.
    EXPECT_NE(port, holder.local_port());
    EXPECT_EQ(app.session.state, Session::Connecting);
    EXPECT_EQ(app.session.server_address, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(app.session.listed_id, 41u);
    EXPECT_TRUE(std::filesystem::is_directory(root / "Quorvane" / "thispc"));
    // The list entry is built from the running server, so it now carries the real port and the id
    // from the reply.
    const ServerEntry listed = app.server_list().front();
    EXPECT_EQ(listed.port, port);
    EXPECT_EQ(listed.id, 41u);
    EXPECT_FALSE(listed.hosting.empty());

    // Joining This PC again asks the web service nothing and connects at once.
    const size_t sent = service.sent.size();
    app.join_server(this_pc, "");
    EXPECT_EQ(service.sent.size(), sent);
    EXPECT_FALSE(app.local_server_starting);
    EXPECT_EQ(app.session.state, Session::Connecting);
    EXPECT_EQ(app.session.server_address, "127.0.0.1:" + std::to_string(port));

    // The options the server got.
    const lkvs::ServerOptions o = app.local_server_options(ServerKey::generate());
    // These are built afresh from the App's present state: the id comes from the reply and the
    // service address from the client's base, while the recordings lie beside the thispc folder,
    // not in it.
    EXPECT_EQ(o.name, "This PC");
    EXPECT_EQ(o.motd, kThisPcMotd);
    EXPECT_FALSE(o.listed);
    EXPECT_TRUE(o.no_progress);
    EXPECT_FALSE(o.test_run);
    EXPECT_EQ(o.service_address, "http://127.0.0.1:9/");
    EXPECT_EQ(o.server_id, 41u);
    EXPECT_EQ(o.accounts_dir, root / "Quorvane" / "thispc" / "accounts");
    EXPECT_EQ(o.channels_file, root / "Quorvane" / "thispc" / "channels.cfg");
    EXPECT_EQ(o.shop_file, root / "Quorvane" / "thispc" / "shop.cfg");
    EXPECT_EQ(o.staff_file, root / "Quorvane" / "thispc" / "staff.cfg");
    EXPECT_EQ(o.recordings_dir, root / "Quorvane" / "recordings");
}

TEST_F(JoinTest, AnotherJoinWhileThisPcStartsIsKept) {
    // Any free port will do, so the test cannot fail because a fixed one is in use.
    app.local_server_port = 0;
    app.join_server(this_pc, "");
    ServerEntry other;
    other.name = "Other";
    other.id = 7;
    other.address = "127.0.0.1";
    other.port = 27303;
    // Made while the request for This PC is still out, so the late reply finds another join under
    // way and must start the server without taking over the session.
    app.join_server(other, "");
    service.answer(200, R"({"server_id": 42})");
    app.session.client.pump();
    // This PC runs for later joins; the player's join of the other server goes on.
    ASSERT_NE(app.local_server, nullptr);
    EXPECT_EQ(app.session.server_address, "127.0.0.1:27303");
    EXPECT_EQ(app.session.listed_id, 7u);
    EXPECT_TRUE(app.ui_state->join_busy);
    EXPECT_EQ(app.joining.name, "Other");
    EXPECT_EQ(last_notice(), "Your own server is running on this PC.");
}

TEST(LoaderStages, ProgressRisesToOne) {
    float last = 0;
    for (const LoaderStage& s : kLoaderStages) {
        // Strictly greater, starting from 0, so the first stage must already show some progress
        // and no two stages may share a value.
        EXPECT_GT(s.progress, last) << s.text;
        last = s.progress;
    }
    EXPECT_STREQ(std::end(kLoaderStages)[-1].text, "Ready");
    EXPECT_FLOAT_EQ(last, 1.0f);
}

}  // namespace
}  // namespace lkv
