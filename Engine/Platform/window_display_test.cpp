// The window against a real X display (xvfb-run in CI). Without a display every test skips.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Engine/Platform/window.h"

namespace eng {
namespace {

// Each test opens a real Window through create and checks it against the running display. The
// fixture starts SDL's video subsystem first and skips the test when DISPLAY is unset or empty or
// video fails to start, so a body can count on a working driver. Events reach the window either
// through SDL's queue, drained by pump, or straight through handle_event. Windows are locals of
// the test body, so they are destroyed before TearDown releases the subsystem.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
        // Set only after a successful init: GoogleTest runs TearDown even when SetUp skipped, and
        // SDL counts subsystem users, so a quit needs its matching init.
        video_ = true;
    }
    void TearDown() override {
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    static WindowDesc desc(bool passive = false) {
        WindowDesc d;
        d.title = u"Quorvane test window";
        d.width = 800;
        d.height = 600;
        d.passive = passive;
        return d;
    }

private:
    bool video_ = false;
};

TEST_F(DisplayTest, OpensPumpsAndClosesOnAPushedQuit) {
    Window w;
    ASSERT_TRUE(w.create(desc()));
    ASSERT_NE(w.handle, nullptr);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(w.pump());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_PushEvent returns 1 when the event is queued and 0 when a filter drops it.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(w.pump());
    EXPECT_FALSE(w.pump());  // quit stays set
    EXPECT_NE(w.handle, nullptr);  // the window is still there until its owner ends
    w.hide();
}

TEST_F(DisplayTest, PushedKeysReachTheInputAndTheHook) {
    Window w;
    ASSERT_TRUE(w.create(desc()));
    int hooked = 0;
    w.message_hook = [&](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN) ++hooked;
        // The hook claims the key, yet the checks below want it both counted here and held in the
        // input after one pump.
        return true;
    };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(w.handle);
    key.key.keysym.scancode = SDL_SCANCODE_SPACE;
    key.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    EXPECT_TRUE(w.pump());
    EXPECT_TRUE(w.input.held(32));
    EXPECT_EQ(hooked, 1);
}

TEST_F(DisplayTest, WholeScreenAndBackRestoresTheClientSize) {
    Window w;
    ASSERT_TRUE(w.create(desc()));
    auto [mw, mh] = w.monitor_size();
    ASSERT_GT(mw, 0);
    // Clears a flag that creation may have left, so the next true answer comes from set_mode.
    w.take_resized();
    w.set_mode(1, 800, 600);
    EXPECT_EQ(w.mode, 1);
    EXPECT_TRUE(w.take_resized());
    EXPECT_NE(w.saved_rect[2], 0);
    // In mode 1 the monitor decides the size; the 800 by 600 passed in does not.
    EXPECT_EQ(w.width, mw);
    EXPECT_EQ(w.height, mh);
    // The size given here wins over the earlier 800 by 600 window.
    w.set_mode(0, 700, 500);
    EXPECT_EQ(w.mode, 0);
    EXPECT_EQ(w.width, 700);
    EXPECT_EQ(w.height, 500);
    EXPECT_TRUE(w.take_resized());
    w.pump();
}

TEST_F(DisplayTest, QueriesAndServices) {
    Window w;
    auto before = w.monitor_size();  // asked before the window exists, as start-up does
    EXPECT_GT(before.first, 0);
    ASSERT_TRUE(w.create(desc()));
    EXPECT_EQ(w.monitor_size(), before);
    auto most = w.max_client_size();
    EXPECT_GT(most.first, 0);
    EXPECT_LE(most.first, before.first);
    auto modes = w.display_modes();
    ASSERT_FALSE(modes.empty());
    for (auto [mw, mh] : modes) EXPECT_GE(mw, mh);
    w.set_clipboard("clip text");
    EXPECT_EQ(w.clipboard(), "clip text");
    w.set_ime_rect(10, 10, 100, 20);
    float x = -1, y = -1;
    w.cursor_pos(x, y);  // answers without failing; the pointer may be anywhere
    w.set_cursor_pos(5000, -20);  // clamped into the client area
}

TEST_F(DisplayTest, RelativeMouseHidesTheCursorOnlyWhenActive) {
    Window w;
    ASSERT_TRUE(w.create(desc()));
    // Set by hand, because a test display need not give a new window the focus.
    w.focused = true;
    w.set_relative_mouse(true);
    EXPECT_TRUE(w.cursor_hidden);
    EXPECT_TRUE(w.shortcut_keys_blocked);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = SDL_GetWindowID(w.handle);
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    w.handle_event(lost);
    EXPECT_FALSE(w.cursor_hidden);
    EXPECT_FALSE(w.shortcut_keys_blocked);
    lost.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    // Losing focus kept the relative-mouse request, so regaining it hides the cursor again without
    // another set_relative_mouse call.
    w.handle_event(lost);
    EXPECT_TRUE(w.cursor_hidden);
    w.set_relative_mouse(false);
    EXPECT_FALSE(w.cursor_hidden);

    Window passive;
    ASSERT_TRUE(passive.create(desc(true)));
    passive.set_relative_mouse(true);
    EXPECT_FALSE(passive.cursor_hidden);
}

}  // namespace
}  // namespace eng
