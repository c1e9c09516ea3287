// Event handling of the window, fed with SDL events directly: no display needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/unattended.h"
#include "Engine/Platform/window.h"

namespace eng {
namespace {

// Feeds hand-built SDL events to handle_event on a Window that was never created, then checks the
// state they leave: held and pressed codes, focus, size, touch points and quit. The builders fill
// only the fields a test varies and leave the rest zero. Codes are Windows virtual keys, with the
// mouse buttons at 256 to 260. A frame passes where a test calls pump, for touches, or
// input.end_frame, for pressed codes. The last tests call free functions and need no Window.
SDL_Event key(bool down, SDL_Scancode sc, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// For a size change, d1 is the new width and d2 the new height; the other window events here leave
// both at 0.
SDL_Event window_event(SDL_WindowEventID id, int d1 = 0, int d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}

SDL_Event button(bool down, Uint8 which) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, which the window scales to
// client pixels: x 0.1 at width 1000 becomes 100.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// One modifier key holds two codes: left Ctrl sets 162 and the generic 17, so a binding to either
// one sees it.
TEST(WindowEvents, ModifiersHoldGenericAndSidedCodes) {
    Window w;
    w.handle_event(key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL));
    EXPECT_TRUE(w.input.held(17));
    EXPECT_TRUE(w.input.held(162));
    w.handle_event(key(true, SDL_SCANCODE_RALT, SDLK_RALT));
    EXPECT_TRUE(w.input.held(18));
    EXPECT_TRUE(w.input.held(165));
    EXPECT_FALSE(w.input.held(164));
    w.handle_event(key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT));
    EXPECT_TRUE(w.input.held(16));
    EXPECT_TRUE(w.input.held(161));
    w.handle_event(key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL));
    // No other Ctrl key is down, so letting go of the left one clears the generic code too.
    EXPECT_FALSE(w.input.held(17));
    EXPECT_FALSE(w.input.held(162));
}

TEST(WindowEvents, ASidedTapWithinOneFrameStillCounts) {
    // A key capture reads what went down this frame, so a modifier tapped between two frames must
    // leave its sided code pressed (and not held).
    const std::pair<SDL_Scancode, uint32_t> sided[] = {{SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161},
                                                       {SDL_SCANCODE_LCTRL, 162},  {SDL_SCANCODE_RCTRL, 163},
                                                       {SDL_SCANCODE_LALT, 164},   {SDL_SCANCODE_RALT, 165}};
    for (auto [sc, code] : sided) {
        // A new window for each key, since a code pressed in an earlier round would break the
        // check on the other sides.
        Window w;
        w.handle_event(key(true, sc));
        w.handle_event(key(false, sc));
        // Pressed records that the key went down during the frame and outlives the release; held
        // follows the key's present state. Only end_frame clears pressed.
        EXPECT_TRUE(w.input.pressed(code)) << code;
        EXPECT_FALSE(w.input.held(code)) << code;
        for (auto [other_sc, other] : sided) {
            if (other != code) {
                EXPECT_FALSE(w.input.pressed(other)) << code << " " << other;
            }
        }
        w.input.end_frame();
        EXPECT_FALSE(w.input.pressed(code)) << code;
    }
    Window w;
    w.handle_event(button(true, SDL_BUTTON_X2));
    w.handle_event(button(false, SDL_BUTTON_X2));
    EXPECT_TRUE(w.input.pressed(260));
    // The same rule for a mouse button: X2 is down and up again before the frame ends, yet a
    // capture still gets 260.
    EXPECT_EQ(w.input.first_pressed(), 260u);
}

TEST(WindowEvents, LettersFollowTheLayoutOtherKeysTheirPosition) {
    Window w;
    // An AZERTY "A" sits where US keyboards have "Q".
    w.handle_event(key(true, SDL_SCANCODE_Q, SDLK_a));
    EXPECT_TRUE(w.input.held('A'));
    EXPECT_FALSE(w.input.held('Q'));
    w.handle_event(key(true, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE));
    EXPECT_TRUE(w.input.held(192));
}

TEST(WindowEvents, EveryNamedKeyHasAScancode) {
    // The binding names must all be reachable from a keyboard.
    std::set<uint32_t> reachable;
    // Scancodes without a virtual key add 0 to the set, which does no harm because the loop below
    // starts at 1.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) reachable.insert(virtual_key_from_scancode(sc));
    reachable.insert({16, 17, 18});  // recorded beside the sided codes
    for (uint32_t code = 1; code < 256; ++code) {
        std::string name = key_name(code);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Any code that key_name names otherwise must come from some scancode; naming
        // another key without mapping it fails here.
        if (name.rfind("KEY", 0) == 0) continue;
        EXPECT_TRUE(reachable.count(code)) << name;
    }
}

TEST(WindowEvents, CloseAndAltF4SetQuitAndKeepTheWindowState) {
    Window a;
    a.handle_event(window_event(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(a.quit);
    EXPECT_FALSE(a.pump());

    Window b;
    b.handle_event(key(true, SDL_SCANCODE_F4, SDLK_F4));
    EXPECT_FALSE(b.quit);
    // Alt is read from the event's modifier field: no Alt key-down was sent to this window.
    b.handle_event(key(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT));
    EXPECT_TRUE(b.quit);
}

TEST(WindowEvents, SizesAndMinimising) {
    Window w;
    // The window was never created, so the test supplies the starting size. A size event that
    // repeats it must not count as a resize.
    w.width = 800;
    w.height = 600;
    w.handle_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    EXPECT_FALSE(w.take_resized());
    w.handle_event(window_event(SDL_WINDOWEVENT_MINIMIZED));
    // A size of 0 by 0 while minimised must neither replace the stored 800 by 600 nor raise the
    // resize flag.
    w.handle_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0));
    EXPECT_TRUE(w.minimised);
    EXPECT_EQ(w.width, 800);
    EXPECT_FALSE(w.take_resized());
    w.handle_event(window_event(SDL_WINDOWEVENT_RESTORED));
    w.handle_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768));
    EXPECT_FALSE(w.minimised);
    EXPECT_EQ(w.width, 1024);
    EXPECT_EQ(w.height, 768);
    EXPECT_TRUE(w.take_resized());
    // take_resized clears the flag as it answers, so one change is reported once.
    EXPECT_FALSE(w.take_resized());
}

TEST(WindowEvents, LosingFocusReleasesEverything) {
    Window w;
    w.handle_event(key(true, SDL_SCANCODE_W, SDLK_w));
    w.handle_event(button(true, SDL_BUTTON_LEFT));
    w.handle_event(finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
    // The key-up and button-up may go to another window once focus is gone, so whatever is down
    // has to be let go here or it would stay held.
    w.handle_event(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(w.focused);
    EXPECT_FALSE(w.input.held('W'));
    EXPECT_FALSE(w.input.held(256));
    // Touch points go at once on focus loss, without the extra frame a lifted finger gets.
    EXPECT_TRUE(w.touches.empty());
    w.handle_event(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(w.focused);
}

TEST(WindowEvents, MouseButtonsWheelAndMotion) {
    Window w;
    const std::pair<Uint8, uint32_t> buttons[] = {{SDL_BUTTON_LEFT, 256}, {SDL_BUTTON_RIGHT, 257},
                                                  {SDL_BUTTON_MIDDLE, 258}, {SDL_BUTTON_X1, 259},
                                                  {SDL_BUTTON_X2, 260}};
    for (auto [b, code] : buttons) {
        w.handle_event(button(true, b));
        EXPECT_TRUE(w.input.held(code)) << code;
        w.handle_event(button(false, b));
        EXPECT_FALSE(w.input.held(code)) << code;
    }
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.5f;
    w.handle_event(wheel);
    // A flipped wheel reports the opposite sign, so its 1.0 is subtracted: 1.5 - 1.0 leaves 0.5
    // for the frame.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    wheel.wheel.preciseY = 1.0f;
    w.handle_event(wheel);
    EXPECT_FLOAT_EQ(w.input.wheel, 0.5f);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    w.handle_event(motion);
    w.handle_event(motion);
    // Motion adds up over the events of a frame: 3 + 3 gives 6 and -2 - 2 gives -4.
    EXPECT_EQ(w.input.mouse_dx, 6);
    EXPECT_EQ(w.input.mouse_dy, -4);
}

TEST(WindowEvents, PassiveWindowRecordsNoInputButSeesQuit) {
    Window w;
    w.passive = true;
    int hooked = 0;
    w.message_hook = [&](const SDL_Event&) {
        ++hooked;
        return true;
    };
    w.handle_event(key(true, SDL_SCANCODE_A, SDLK_a));
    w.handle_event(button(true, SDL_BUTTON_LEFT));
    w.handle_event(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
    w.handle_event(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    // A passive window drops key, button, finger and focus events before the hook, so the UI does
    // not see them either. The close event further down does reach the hook, which brings the
    // count to 1.
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(w.input.first_pressed(), 0u);
    EXPECT_TRUE(w.touches.empty());
    EXPECT_TRUE(w.focused);
    w.handle_event(window_event(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(hooked, 1);
    EXPECT_TRUE(w.quit);
}

TEST(WindowEvents, HookSeesEventsAndTheGameStillGetsThem) {
    Window w;
    std::vector<Uint32> seen;
    w.message_hook = [&](const SDL_Event& e) {
        seen.push_back(e.type);
        return true;  // the UI claims it; the game must still see it
    };
    w.handle_event(key(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(w.input.held(27));
}

TEST(WindowEvents, TouchPointsFollowFingersAndLeaveAfterTheirFrame) {
    Window w;
    // Finger fractions are scaled by this size, so without it every point would land at 0.
    w.width = 1000;
    w.height = 500;
    w.handle_event(finger(SDL_FINGERDOWN, 1, 0.1f, 0.2f));
    w.handle_event(finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f));
    ASSERT_EQ(w.touches.size(), 2u);
    EXPECT_EQ(w.touches[0].id, 1);
    EXPECT_TRUE(w.touches[0].began);
    EXPECT_FLOAT_EQ(w.touches[0].press_x, 100.0f);
    w.pump();  // next frame: began flags clear
    EXPECT_FALSE(w.touches[0].began);
    w.handle_event(finger(SDL_FINGERMOTION, 1, 0.3f, 0.4f));
    w.handle_event(finger(SDL_FINGERUP, 2, 0.6f, 0.6f));
    // 0.3 of 1000 is 300 and 0.4 of 500 is 200; the press position stays at 100, so a drag can be
    // measured from where it began.
    EXPECT_FLOAT_EQ(w.touches[0].x, 300.0f);
    EXPECT_FLOAT_EQ(w.touches[0].y, 200.0f);
    EXPECT_FLOAT_EQ(w.touches[0].press_x, 100.0f);
    ASSERT_EQ(w.touches.size(), 2u);  // still there in the frame it was lifted
    EXPECT_TRUE(w.touches[1].released);
    w.pump();
    ASSERT_EQ(w.touches.size(), 1u);
    EXPECT_EQ(w.touches[0].id, 1);
}

// The request is remembered, but without a window handle there is nothing to capture, so the
// cursor and the shortcut keys are left alone.
TEST(WindowEvents, RelativeMouseWithoutAWindowNeverHidesTheCursor) {
    Window w;
    w.set_relative_mouse(true);
    EXPECT_TRUE(w.relative_mouse);
    EXPECT_FALSE(w.cursor_hidden);
    EXPECT_FALSE(w.shortcut_keys_blocked);
}

TEST(DisplayModes, KeepLandscapeModesOnceSorted) {
    // Seven modes go in and five come out: 1080 by 1920 is taller than wide and the second 1920 by
    // 1080 is a repeat. The square 600 by 600 stays, and the two modes of width 1280 are ordered
    // by height.
    auto modes = clean_display_modes(
        {{1920, 1080}, {800, 600}, {1080, 1920}, {1920, 1080}, {1280, 1024}, {1280, 720}, {600, 600}});
    std::vector<std::pair<int32_t, int32_t>> want = {
        {600, 600}, {800, 600}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    EXPECT_EQ(modes, want);
}

// A start that found only a driver drawing nowhere waits for a display only when one is named
// and no driver was asked for (a test's dummy driver, a forced offscreen run start at once).
TEST(WindowStart, WaitsForANamedDisplayOnly) {
    struct Row {
        const char *driver, *x, *wayland, *asked;
        bool waits;
    };
    // An empty string counts as not set: an empty asked driver still allows the wait, as in the
    // evdev row, while empty display names give nothing to wait for.
    const Row rows[] = {
        {"offscreen", ":0", nullptr, nullptr, true}, {"dummy", nullptr, "wayland-0", nullptr, true},
        {"evdev", ":1", "", "", true},               {"x11", ":0", nullptr, nullptr, false},
        {"wayland", nullptr, "wayland-0", nullptr, false}, {"offscreen", nullptr, nullptr, nullptr, false},
        {"offscreen", "", "", nullptr, false},        {"dummy", ":0", nullptr, "dummy", false},
        {"offscreen", ":0", nullptr, "offscreen", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(display_worth_waiting_for(r.driver, r.x, r.wayland, r.asked), r.waits)
            << r.driver << " " << (r.x ? r.x : "-") << " " << (r.wayland ? r.wayland : "-") << " "
            << (r.asked ? r.asked : "-");
}

// An unattended run has nobody to click the box away: the text goes to the log and the call
// returns (under a display the box would otherwise wait for ever).
TEST(MessageBox, UnattendedRunLogsInsteadOfWaiting) {
    // The process id in the name keeps test runs going on at the same time from sharing one log.
    const auto path = std::filesystem::temp_directory_path() /
                      ("window_box_" + std::to_string(::getpid()) + ".log");
    log::open(path.string(), false);
    set_unattended(true);
    message_box("Quorvane Brackenfall Dazudad", "The Stonewatch client data could not be opened.", 2);
    message_box("Title", "Only a warning.", 1);
    // The flag outlives this test, so it is put back for whatever runs next in the process.
    set_unattended(false);
    // Closed before reading, so that the written lines are in the file.
    log::close();
    // A log that cannot be read becomes empty text, and the searches below then fail as ordinary
    // checks.
    const std::string text = fs::read_text(path).value_or("");
    std::filesystem::remove(path);
    EXPECT_NE(text.find("[error] Quorvane Brackenfall Dazudad: The Stonewatch client data could not be opened."),
              std::string::npos) << text;
    // Kind 1 is logged as a warning, its tag padded to the width of the error tag.
    EXPECT_NE(text.find("[warn ] Title: Only a warning."), std::string::npos) << text;
}

}  // namespace
}  // namespace eng
