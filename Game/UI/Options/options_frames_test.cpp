// The Options dialog in headless frames: an App without a window, clicks and keys played into the
// UI library and the platform's keyboard state, and what comes out: the game messages the send
// observer sees, the notices, the settings file and the mixer's volume.
#include <gtest/gtest.h>

#include <imgui.h>

#include <filesystem>
#include <functional>

#include "Engine/Core/files.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/open_options.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Options/options_screens.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::fixtures::TempFolder;

// A match world that is only there: the App holds one while a match or a recording is loaded.
struct StandingWorld : MatchWorldBase {
    // Together these answers describe a world that has finished loading without failing. Nothing
    // advances, so frames can be drawn over it for as long as a test likes.
    void update(float) override {}
    float progress() const override { return 1; }
    std::string step_text() const override { return {}; }
    bool is_ready() const override { return true; }
    bool has_failed() const override { return false; }
};

// Holds an App with no window and plays input into it frame by frame. Clicks aim at the spots the
// pages record while drawing, so a control must have been drawn in the latest frame before it can
// be clicked by name. What comes out is gathered in sent, notices and the temporary folder, and
// tests compare those with what they expect.
class OptionsFrames : public ::testing::Test {
public:
    OptionsFrames() : folder("optionsframes") {
        // A fixed canvas of 800 x 600, which the test that clicks the touch overlay by plain
        // coordinates depends on.
        ui::fit_canvas(800, 600, {});
        ui::set_time(0);
        app.loader_done = true;
        app.autotest_on = true;  // the pages say where their controls lie
        app.test_mode = true;
        install_options_screens(app);
        // The credits window: closes when the test says so.
        app.screens.add(ModalGroup::options, {.rank = 20, .flag = &UiState::credits_open,
                                              .draw = [](App& a) { a.pages.tour_tries += 1; }});
        app.sounds.link(&app.mixer, nullptr);
        testing::join_test_server(app, sent);
        // The profile is encoded and dispatched as bytes, so the session takes it in through its
        // message handling instead of having fields set by hand.
        proto::Profile me;
        me.code_name = "Ann";
        app.session.dispatch(proto::encode(me));
        app.go(Screen::servers);
        // Each notice is kept as the number of its kind, a space and its text. That is why the
        // expected strings start with 1 for a save and 2 for the failed write.
        ui::set_toast_handler([this](ui::Toast kind, const std::string& text) {
            notices.push_back(std::to_string(int(kind)) + " " + text);
        });
        // Points saving at the temporary folder, where the tests read the file back or check that
        // it is absent.
        app.options.settings_given = true;
        app.options.settings_path = folder.path() / "settings.cfg";
        app.settings_file = app.options.settings_path;
        // Drops whatever joining and entering the lobby sent, so a test sees just its own
        // messages.
        sent.clear();
    }
    ~OptionsFrames() override {
        // The handler holds a pointer to this fixture, so it has to go before the fixture does.
        ui::set_toast_handler(nullptr);
        ui::forget_timers("");
    }

    void frame() {
        // Input set before the call is still there while the App draws; end_frame closes it
        // afterwards. The other order would end a key press before a page had looked at it.
        testing::draw_frame(frames, app);
        app.window.input.end_frame();
    }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Spots from earlier frames stay in the map, so finding the name is not enough. The frame
    // number must be the current one, which is how tests can tell that a control has gone.
    bool drawn(const std::string& name) const {
        auto it = ui::tour_spots().find(name);
        return it != ui::tour_spots().end() && it->second.frame == app.frame_count;
    }
    // The click draws frames of its own through the callback, so counters and timers move on
    // during it.
    void click_at(ImVec2 p) { testing::click_with(frames, p, [this] { frame(); }); }
    // A failed assertion here leaves this function and not the test that called it; the name in
    // the message tells which control was not on screen.
    void click(const std::string& name) {
        ASSERT_TRUE(drawn(name)) << name;
        // Copied, because the frames drawn during the click record spots again.
        const auto s = ui::tour_spots()[name];
        click_at(ImVec2(s.x, s.y));
    }
    // A key as the window gives it to both: the platform's state and the UI library.
    void press_key(uint32_t code, int imgui_key) {
        // The key is down for one frame and up for the next. An imgui_key of -1 leaves the UI
        // library out, so the key shows in the platform's state alone.
        app.window.input.set_key(code, true);
        if (imgui_key >= 0) frames.press(imgui_key);
        frame();
        app.window.input.set_key(code, false);
        frames.release_keys();
        frame();
    }
    std::vector<proto::Msg> codes() const { return testing::sent_codes(sent); }
    void open(int32_t tab, int32_t page) {
        open_options(app, tab, page);
        // Gives the dialog time to be drawn, so its controls have spots before the first click.
        frames_for(3);
    }

    TempFolder folder;
    // Declared before app, so it is built first and outlives it when the fixture is taken down.
    Tessel::test::HeadlessFrames frames;
    App app{eng::DeviceKind::gles};
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> notices;
};

// Runs a table of cases on one fixture. Each case acts, then checks, and the loop at the end
// resets the shared state in between, so a case must not count on what an earlier one left behind.
// Anything new that a case changes outside the settings, the UI state and the world needs its own
// reset in that loop.
TEST_F(OptionsFrames, WhatEachClickOrKeyDoes) {
    const std::filesystem::path file = folder.path() / "settings.cfg";
    struct Case {
        const char* what;
        std::function<void(OptionsFrames&)> act;
        std::function<void(OptionsFrames&)> check;
    };
    const Case cases[] = {
        {"OK sends the chat choice and writes the file once",
         [](OptionsFrames& t) {
             t.open(0, 0);
             // Edits the working copy directly instead of moving a slider; OK has to carry it into
             // app.settings.
             t.app.ui_state->settings_edit.fov = 99;
             t.app.ui_state->settings_edit.global_chat = false;
             t.frame();
             t.click("OK");
         },
         [&](OptionsFrames& t) {
             EXPECT_FALSE(t.app.ui_state->options_open);
             EXPECT_EQ(t.app.settings.fov, 99);
             // Exactly one message: the field of view stays on this machine, and the chat choice
             // is what the server hears about.
             EXPECT_EQ(t.codes(), (std::vector<proto::Msg>{proto::Msg::ChatPrefs}));
             proto::ChatPrefs prefs;
             ASSERT_TRUE(proto::decode(t.sent.back(), prefs));
             EXPECT_FALSE(prefs.global_chat);
             EXPECT_EQ(t.notices, (std::vector<std::string>{"1 Options saved."}));
             const std::optional<std::string> text = eng::fs::read_text(file);
             ASSERT_TRUE(text);
             EXPECT_NE(text->find("fov = 99"), std::string::npos);
             // With the file deleted, five more frames would bring it back if the dialog were
             // still saving.
             std::filesystem::remove(file);
             t.frames_for(5);
             EXPECT_FALSE(std::filesystem::exists(file));
         }},
        {"Cancel after moving the volume puts the App's volume back",
         [](OptionsFrames& t) {
             t.open(0, 2);
             t.app.ui_state->settings_edit.master_volume = 0.2f;
             t.frame();
             EXPECT_FLOAT_EQ(t.app.mixer.master_volume(), 0.2f);  // heard at once
             t.click("Cancel");
         },
         [&](OptionsFrames& t) {
             EXPECT_FALSE(t.app.ui_state->options_open);
             // The volume was tried out on the mixer alone. The setting never left 1, and Cancel
             // has to bring the mixer back to it.
             EXPECT_FLOAT_EQ(t.app.settings.master_volume, 1.0f);
             EXPECT_FLOAT_EQ(t.app.mixer.master_volume(), 1.0f);
             EXPECT_TRUE(t.sent.empty());
             EXPECT_TRUE(t.notices.empty());
             EXPECT_FALSE(std::filesystem::exists(file));
         }},
        {"Credits keep the edits and the dialog comes back on its tab and page",
         [](OptionsFrames& t) {
             t.open(1, 3);
             t.app.ui_state->settings_edit.fov = 77;
             t.frame();
             t.click("Credits");
             EXPECT_TRUE(t.app.ui_state->credits_open);
             EXPECT_TRUE(t.app.ui_state->options_open);
             t.frame();
             EXPECT_FALSE(t.drawn("OK"));  // the credits have the screen
             t.app.ui_state->credits_open = false;
             t.frames_for(2);
         },
         [](OptionsFrames& t) {
             EXPECT_TRUE(t.drawn("OK"));
             EXPECT_EQ(t.app.ui_state->options_tab, 1);
             EXPECT_EQ(t.app.ui_state->controls_page, 3);
             EXPECT_EQ(t.app.ui_state->settings_edit.fov, 77);
             // 80 is the value from fresh settings: the edit of 77 is still waiting in the working
             // copy, and opening the credits did not apply it.
             EXPECT_EQ(t.app.settings.fov, 80);
         }},
        {"Escape during a capture cancels it and the dialog stays",
         [](OptionsFrames& t) {
             t.open(1, 0);
             t.click("key:Reload");
             // 9 is the place of Reload in the bindings array, the same index the checks below
             // read.
             EXPECT_EQ(t.app.ui_state->key_capture, 9);
             t.frames_for(20);
             // 27 is Escape in the platform's codes. It goes to the UI library as well, so the
             // dialog has two ways to hear it and must close on neither.
             t.press_key(27, ImGuiKey_Escape);
         },
         [](OptionsFrames& t) {
             EXPECT_EQ(t.app.ui_state->key_capture, -1);
             EXPECT_TRUE(t.app.ui_state->options_open);
             EXPECT_TRUE(t.drawn("OK"));
             EXPECT_EQ(t.app.ui_state->settings_edit.bindings[9], uint32_t('R'));
         }},
        {"Escape held on after it cancelled a capture does not close the dialog",
         [](OptionsFrames& t) {
             t.open(1, 0);
             t.click("key:Reload");
             t.frames_for(20);
             // The first frame with the key down ends the capture. The frames that follow are the
             // real test, since Escape is still held and no capture is left to absorb it.
             t.app.window.input.set_key(27, true);
             // Held for a second: the UI library repeats the key meanwhile.
             for (int i = 0; i < 60; ++i) {
                 t.frames.press(ImGuiKey_Escape);
                 t.frame();
             }
             t.app.window.input.set_key(27, false);
             t.frames.release_keys();
             t.frames_for(2);
         },
         [](OptionsFrames& t) {
             EXPECT_EQ(t.app.ui_state->key_capture, -1);
             EXPECT_TRUE(t.app.ui_state->options_open);
         }},
        {"a key pressed during a capture binds it; Backspace then clears it",
         [](OptionsFrames& t) {
             t.open(1, 0);
             t.click("key:Reload");
             t.frames_for(20);
             // The UI library is not told about this key, so the binding shows that the capture
             // reads the platform's keyboard state.
             t.press_key('K', -1);
             EXPECT_EQ(t.app.ui_state->settings_edit.bindings[9], uint32_t('K'));
             t.click("key:Reload");
             t.frames_for(20);
             t.press_key(8, ImGuiKey_Backspace);
         },
         [](OptionsFrames& t) {
             EXPECT_EQ(t.app.ui_state->key_capture, -1);
             // 0 stands for no key bound.
             EXPECT_EQ(t.app.ui_state->settings_edit.bindings[9], 0u);
             EXPECT_TRUE(t.app.ui_state->options_open);
         }},
        {"OK with another renderer outside a match asks and posts nothing",
         [](OptionsFrames& t) {
             t.open(0, 0);
             t.app.ui_state->settings_edit.renderer = 3;
             t.frame();
             t.click("OK");
             t.frames_for(2);
         },
         [](OptionsFrames& t) {
             EXPECT_TRUE(t.app.ui_state->renderer_restart_open);
             EXPECT_TRUE(t.drawn("Later"));
             // The notice waits for the answer to the question, while the new renderer is already
             // in the settings.
             EXPECT_TRUE(t.notices.empty());
             EXPECT_EQ(t.app.settings.renderer, 3);
         }},
        {"OK with another renderer in a match says it is used from the next start",
         [](OptionsFrames& t) {
             // With a world present, OK skips the restart question and puts the news into the
             // notice instead. The loop's reset removes this world before the next case.
             t.app.world = std::make_unique<StandingWorld>();
             t.open(0, 0);
             t.app.ui_state->settings_edit.renderer = 2;
             t.frame();
             t.click("OK");
             t.frames_for(2);
         },
         [](OptionsFrames& t) {
             EXPECT_FALSE(t.app.ui_state->renderer_restart_open);
             EXPECT_EQ(t.notices,
                       (std::vector<std::string>{"1 Options saved. The new renderer is used from the next start."}));
         }},
        {"Later posts its notice",
         [](OptionsFrames& t) {
             t.app.settings.renderer = 1;
             // Opens the question directly, without going through OK, so the notice checked below
             // can come only from the Later button.
             t.app.ui_state->renderer_restart_open = true;
             t.frames_for(2);
             t.click("Later");
         },
         [](OptionsFrames& t) {
             EXPECT_FALSE(t.app.ui_state->renderer_restart_open);
             EXPECT_EQ(t.notices,
                       (std::vector<std::string>{"1 Options saved. The new renderer is used from the next start."}));
             EXPECT_TRUE(t.app.last_restart_arguments.empty());
         }},
        {"the question's close box posts nothing",
         [](OptionsFrames& t) {
             t.app.ui_state->renderer_restart_open = true;
             t.frames_for(2);
             // The close box is clicked by its place on the page; page_point turns page
             // coordinates into those of the canvas.
             t.click_at(ui::page_point(708, 302));
             t.frames_for(2);
         },
         [](OptionsFrames& t) {
             EXPECT_FALSE(t.app.ui_state->renderer_restart_open);
             EXPECT_TRUE(t.notices.empty());
             EXPECT_TRUE(t.app.last_restart_arguments.empty());
         }},
        {"Restart now starts from the argument list (none in a test run)",
         [](OptionsFrames& t) {
             // Known values for the program and the data folder, so the start of the argument list
             // can be compared word for word.
             t.app.program = "/opt/lkv/lkv";
             t.app.options.data = "/games/sw";
             t.app.settings.renderer = 0;
             t.app.ui_state->renderer_restart_open = true;
             t.frames_for(2);
             t.click("Restart now");
         },
         [](OptionsFrames& t) {
             EXPECT_FALSE(t.app.ui_state->renderer_restart_open);
             const std::vector<std::string>& argv = t.app.last_restart_arguments;
             ASSERT_GE(argv.size(), 4u);
             EXPECT_EQ(argv[0], "/opt/lkv/lkv");
             EXPECT_EQ(argv[1], "--data");
             EXPECT_EQ(argv[2], "/games/sw");
             EXPECT_EQ(argv[3], "--restarted");
             EXPECT_EQ(std::count(argv.begin(), argv.end(), "--settings"), 1);
             // A renderer switch must not be handed on: the list is checked for all three,
             // whatever else it holds.
             for (const std::string& a : argv) EXPECT_TRUE(a != "--opengl" && a != "--d3d12" && a != "--d3d11") << a;
             EXPECT_FALSE(t.app.quit);
         }},
        {"the frame limit stays put under vertical sync and moves in whole frames without it",
         [](OptionsFrames& t) {
             t.open(0, 0);
             t.app.ui_state->settings_edit.vsync = true;
             t.frame();
             t.click("Frame limit");
             // The same click is made twice. Under vertical sync it must leave the limit at 144,
             // and once sync is off it must move it.
             EXPECT_EQ(t.app.ui_state->settings_edit.max_fps, 144);
             t.app.ui_state->settings_edit.vsync = false;
             t.frame();
             t.click("Frame limit");
         },
         [](OptionsFrames& t) {
             const int32_t fps = t.app.ui_state->settings_edit.max_fps;
             EXPECT_NE(fps, 144);
             // The result depends on where the spot lies along the bar, so the test asks for a
             // value strictly between 30 and 360 and not for an exact one.
             EXPECT_GT(fps, 30);
             EXPECT_LT(fps, 360);
         }},
        {"the Fidelity count starts again on another sub-tab and on opening",
         [](OptionsFrames& t) {
             t.open(0, 1);
             for (int i = 0; i < 3; ++i) t.click("Graphics header");
             EXPECT_EQ(t.app.ui_state->fidelity_clicks, 3);
             t.click("page:Sound");
             t.click("page:Graphics");
             EXPECT_EQ(t.app.ui_state->fidelity_clicks, 0);
             // Three clicks came before the sub-tab change. Had they still counted, the fourth of
             // these six would have been the seventh and unlocked the page.
             for (int i = 0; i < 6; ++i) t.click("Graphics header");
             t.click("Cancel");
             t.open(0, 1);
             t.click("Graphics header");
         },
         [](OptionsFrames& t) {
             // Six clicks, a Cancel and a reopening, then one click: a count of 1 shows that
             // opening started it again, where 7 would have unlocked Fidelity.
             EXPECT_EQ(t.app.ui_state->fidelity_clicks, 1);
             EXPECT_EQ(t.app.ui_state->system_page, 1);
             EXPECT_FALSE(t.app.settings.fidelity_found);
         }},
        {"the seventh click on the Graphics header unlocks Fidelity and saves at once",
         [](OptionsFrames& t) {
             t.open(0, 1);
             for (int i = 0; i < 6; ++i) t.click("Graphics header");
             EXPECT_EQ(t.app.ui_state->system_page, 1);
             EXPECT_FALSE(t.app.settings.fidelity_found);
             t.click("Graphics header");
             t.frame();
             // Cancel throws away the working copy, yet the unlock must last, because it was
             // written to the settings and the file on the seventh click.
             t.click("Cancel");
         },
         [&](OptionsFrames& t) {
             // The unlock also moves the dialog from page 1, Graphics, to page 5, Fidelity.
             EXPECT_EQ(t.app.ui_state->system_page, 5);
             EXPECT_TRUE(t.app.settings.fidelity_found);
             EXPECT_FALSE(t.app.settings.fidelity);  // the switch itself waited for OK
             EXPECT_EQ(t.notices, (std::vector<std::string>{"1 Fidelity. You found it."}));
             const std::optional<std::string> text = eng::fs::read_text(file);
             ASSERT_TRUE(text);
             EXPECT_NE(text->find("fidelity_found = true"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case from a fresh start.
        app.settings = Settings{};
        *app.ui_state = UiState{};
        app.world.reset();
        app.last_restart_arguments.clear();
        std::filesystem::remove(file);
        // These frames let the App settle on the reset state. The lists are emptied after them, so
        // anything sent or posted while settling is not counted against the case.
        frames_for(3);
        sent.clear();
        notices.clear();
        // The mixer keeps its own volume, which resetting the settings does not touch.
        app.mixer.set_master_volume(1);
        c.act(*this);
        // A fatal assertion inside a case leaves that lambda alone, so the remaining cases still
        // run.
        c.check(*this);
    }
}

TEST_F(OptionsFrames, TheTouchOverlayEditsTheWorkingCopyAndGivesTheDialogBack) {
    open(1, 1);
    app.ui_state->touch_editor_open = true;
    frames_for(3);
    // The dialog is still open underneath, but while the overlay is up it is not drawn.
    EXPECT_FALSE(drawn("OK"));
    // "Done", the last of the overlay's five buttons in the middle of the 800 x 600 view.
    click_at(ImVec2(504, 300));
    EXPECT_FALSE(app.ui_state->touch_editor_open);
    frames_for(2);
    EXPECT_TRUE(app.ui_state->options_open);
    EXPECT_TRUE(drawn("OK"));
    // The Options dialog returns on the Controller page it was opened on.
    EXPECT_EQ(app.ui_state->controls_page, 1);
}

// The folder holds a child, so it cannot be cleared away with a plain remove to make room for the
// file.
TEST_F(OptionsFrames, OkWarnsWhenTheFileCannotBeWritten) {
    // A folder where the file should be: the write fails.
    std::filesystem::create_directories(folder.path() / "settings.cfg" / "x");
    open(0, 0);
    app.ui_state->settings_edit.fov = 101;
    frame();
    click("OK");
    EXPECT_FALSE(app.ui_state->options_open);
    EXPECT_EQ(app.settings.fov, 101);  // in use all the same
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "2 Options in use, but settings.cfg could not be written: they last until the game ends."}));
}

TEST_F(OptionsFrames, EveryPageDrawsFromOddStoredValues) {
    // The odd values go into app.settings before the dialog is opened, so they arrive the way
    // stored ones do, not as edits.
    Settings& s = app.settings;
    s.aspect = 99;
    s.shadows = -4;
    s.radio_voice = 12;
    s.fidelity_found = false;
    s.crosshair.length = 13.0f;  // no preset
    s.fidelity_settings.render_scale = 0.7f;
    s.fidelity_found = true;
    for (int32_t page = 0; page < 6; ++page) {
        open(0, page);
        // Page 5 can be reached here because fidelity_found is set. The check shows that none of
        // the six pages was swapped for another.
        EXPECT_EQ(app.ui_state->system_page, page);
    }
    for (int32_t page = 0; page < 4; ++page) open(1, page);
    open(2, 0);
    EXPECT_TRUE(drawn("macro:0"));
    app.settings.fidelity_found = false;
    open(0, 5);
    // With Fidelity not yet found, asking for page 5 ends on page 4, the last page that is open to
    // the player.
    EXPECT_EQ(app.ui_state->system_page, 4);
}

}  // namespace
}  // namespace lkv
