#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "Game/Client/App/app.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::fixtures::TempFolder;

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
    EXPECT_STREQ(screen_name(12), "?");
    EXPECT_STREQ(screen_name(-1), "?");
}

TEST(SavedServers, AddressSplit) {
    struct Case {
        const char* address;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"play.example.net", "play.example.net", 27240},
        {"play.example.net:27300", "play.example.net", 27300},
        {"host:", "host", 27240},
        {":27300", "", 27300},
        {"host:99999", "host", 65535},
        {"host:0", "host", 1},
        {"fe80::1:27250", "fe80::1", 27250},
        {"host:port", "host", 27240},
    };
    for (const Case& c : cases) {
        const ServerEntry e = server_entry_from_saved(SavedServer{"Mine", c.address});
        EXPECT_EQ(e.address, c.host) << c.address;
        EXPECT_EQ(e.port, c.port) << c.address;
        EXPECT_TRUE(e.user_added);
        EXPECT_EQ(e.name, "Mine");
    }
}

TEST(CacheRoot, LocalAppDataRule) {
    const char* old = std::getenv("LOCALAPPDATA");
    const std::string saved = old ? old : "";
    setenv("LOCALAPPDATA", "/tmp/lad", 1);
    EXPECT_EQ(cache_root(), std::filesystem::path("/tmp/lad/Quorvane"));
    setenv("LOCALAPPDATA", std::string(260, 'a').c_str(), 1);
    EXPECT_NE(cache_root(), std::filesystem::path(std::string(260, 'a')) / "Quorvane");
    if (old) setenv("LOCALAPPDATA", saved.c_str(), 1);
    else unsetenv("LOCALAPPDATA");
}

class AppTest : public ::testing::Test {
protected:
    App app{eng::DeviceKind::gles};
};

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

TEST_F(AppTest, RumbleKeepsTheStrongestAndTheLatestEnd) {
    app.pad_ui_active = true;
    app.settings.pad_vibration = true;
    app.now = 10;
    app.rumble(0.8f, 1.0f);
    app.now = 10.5;
    app.rumble(0.3f, 2.0f);
    EXPECT_FLOAT_EQ(app.rumble_strength, 0.8f);
    EXPECT_DOUBLE_EQ(app.rumble_until, 12.5);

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
    app.window.width = 1800;
    app.window.height = 900;
    app.dt = 0.1f;

    pad.buttons = 0x10 | 0x1000;  // START and A
    pad.lx = 1.0f;
    app.pads.set_test_state(&pad);
    app.pad_to_ui();
    EXPECT_TRUE(app.pad_ui_active);
    EXPECT_TRUE(app.window.input.held(27));
    EXPECT_TRUE(app.window.input.held(eng::kMouseButtonBase + 1));
    // Full right for 0.1 s at a 900-pixel window: 150 pixels from the centre.
    EXPECT_FLOAT_EQ(app.ui_layer.synthetic_pointer[0], 900.0f + 150.0f);
    EXPECT_FLOAT_EQ(app.ui_layer.synthetic_pointer[1], 450.0f);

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
}

TEST_F(AppTest, DisplayChangesInATestRunTakeOnlyVsync) {
    app.test_mode = true;
    app.window.width = 1280;
    app.window.height = 720;
    app.device->vsync = 0;
    app.settings.vsync = true;
    app.settings.width = 1920;
    app.settings.height = 1080;
    app.settings.display = true;
    app.apply_display();
    EXPECT_EQ(app.device->vsync, 1);
    EXPECT_EQ(app.window.width, 1280);
    EXPECT_EQ(app.window.mode, 0);
}

TEST_F(AppTest, RestartInATestRunOnlyLogsTheArguments) {
    app.test_mode = true;
    app.options.data = "/games/Stone watch";
    app.settings.renderer = 3;
    app.program = "/opt/q/lkv";
    app.restart_with_renderer();
    EXPECT_EQ(app.last_restart_arguments,
              (std::vector<std::string>{"/opt/q/lkv", "--data", "/games/Stone watch", "--restarted", "--opengl"}));
    EXPECT_FALSE(app.quit);
    EXPECT_FALSE(app.skip_settings_save);
}

TEST_F(AppTest, LoaderShowsItsStagesInOrderAndHandsOverTheFolder) {
    TempFolder folder("app_loader");
    std::string error;
    ASSERT_TRUE(kv1::data::fixtures::standard_client_folder().write(folder.path(), &error)) << error;
    ASSERT_TRUE(app.client_folder.set_folder(folder.path()));
    EXPECT_EQ(app.loader_status(), "Starting");

    app.loader = std::thread(&App::load_startup_data, std::ref(app));
    std::vector<std::string> seen;
    float last_progress = 0;
    for (;;) {
        const bool done = app.loader_done.load();
        const float progress = app.loader_progress.load();
        EXPECT_GE(progress, last_progress);
        last_progress = progress;
        std::string status = app.loader_status();
        if (status != "Starting" && (seen.empty() || seen.back() != status)) seen.push_back(status);
        if (done) break;
        std::this_thread::yield();
    }
    app.loader.join();
    // Every text seen is one of the stages, in the stages' order, ending on "Ready".
    size_t at = 0;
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
    for (const auto& m : app.maps) EXPECT_TRUE(m.has_script) << m.id;
}

TEST(LoaderStages, ProgressRisesToOne) {
    float last = 0;
    for (const LoaderStage& s : kLoaderStages) {
        EXPECT_GT(s.progress, last) << s.text;
        last = s.progress;
    }
    EXPECT_STREQ(std::end(kLoaderStages)[-1].text, "Ready");
    EXPECT_FLOAT_EQ(last, 1.0f);
}

}  // namespace
}  // namespace lkv
