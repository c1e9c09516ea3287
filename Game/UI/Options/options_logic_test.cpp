// The Options dialog's rules as tables: tab defaults, OK's copy, the Fidelity count, the
// Resolution row, the frame limit, the captures, the presets and the restart question's lines.
#include <gtest/gtest.h>

#include "Engine/Platform/input.h"
#include "Game/UI/Options/options_logic.h"

namespace lkv {
namespace {

// A record with every member the pages show moved off its default.
Settings changed_everywhere() {
    // Starts from the defaults and moves members of every tab, so a test can see from one record
    // both what a reset changed and what it left alone.
    Settings s;
    s.renderer = 3;
    s.display = true;
    s.width = 1280;
    s.fov = 100;
    s.max_fps = 60;
    s.fidelity = true;
    s.fidelity_found = true;
    s.fidelity_settings.glow = false;
    s.master_volume = 0.3f;
    s.crosshair.r = 1;
    s.viewmodel_fov = 70;
    s.bindings[0] = 'K';
    s.sensitivity = 3;
    s.pad_bindings[4] = 1;
    s.touch_layout[2].x = 0.5f;
    s.touch_size = 1.3f;
    s.macros[9] = "gg";
    s.global_chat = false;
    s.remember = false;
    s.room_invites = false;
    // From here on come members that no page shows. They are set so that the tests can tell
    // whether a reset or OK touches them.
    s.account = "ann";
    s.servers = {{"Attic", "10.0.0.2"}};
    s.last_server = "10.0.0.2";
    s.recent = {7};
    s.favourites = {9};
    s.kesl = "https://x.example/";
    s.data = "/games/sw";
    s.cache_mb = 7;
    return s;
}

TEST(OptionsTabDefaults, EachTabResetsItsOwnMembersOnly) {
    const Settings d;
    // Kept const and copied into each block below, so one tab's reset cannot hide what the next
    // one does.
    const Settings before = changed_everywhere();
    {
        Settings s = before;
        reset_tab_defaults(s, kMacroTab);
        for (const std::string& m : s.macros) EXPECT_TRUE(m.empty());
        EXPECT_TRUE(s.global_chat);
        // Nothing of the other tabs, nor what no tab shows.
        EXPECT_EQ(s.fov, 100);
        EXPECT_EQ(s.bindings[0], uint32_t('K'));
        // Exact comparison of floats is fine here: the value was assigned from the same literal
        // and nothing computed with it.
        EXPECT_EQ(s.touch_size, 1.3f);
        EXPECT_FALSE(s.remember);
        EXPECT_FALSE(s.room_invites);
        EXPECT_EQ(s.account, "ann");
    }
    {
        Settings s = before;
        reset_tab_defaults(s, kSystemTab);
        // Compared with a fresh Settings rather than with literals, so the test follows when a
        // built-in default changes.
        EXPECT_EQ(s.renderer, d.renderer);
        EXPECT_EQ(s.display, d.display);
        EXPECT_EQ(s.fov, d.fov);
        EXPECT_EQ(s.max_fps, d.max_fps);
        EXPECT_FALSE(s.fidelity);
        EXPECT_TRUE(s.fidelity_found);  // the page stays offered
        EXPECT_TRUE(s.fidelity_settings.glow);
        EXPECT_EQ(s.master_volume, d.master_volume);
        EXPECT_EQ(s.crosshair.r, d.crosshair.r);
        EXPECT_EQ(s.viewmodel_fov, d.viewmodel_fov);
        // One member each from the Controls and macro tabs, and one that no tab resets, show that
        // the System branch stays within its own tab.
        EXPECT_EQ(s.bindings[0], uint32_t('K'));
        EXPECT_EQ(s.macros[9], "gg");
        EXPECT_FALSE(s.remember);
    }
    {
        Settings s = before;
        reset_tab_defaults(s, kControlsTab);
        EXPECT_EQ(s.bindings, d.bindings);
        EXPECT_EQ(s.pad_bindings, d.pad_bindings);
        EXPECT_EQ(s.sensitivity, d.sensitivity);
        // An x of -1 is the built-in value of a touch layout entry; the record had moved it to
        // 0.5.
        EXPECT_EQ(s.touch_layout[2].x, -1.0f);
        EXPECT_EQ(s.touch_size, d.touch_size);
        EXPECT_EQ(s.fov, 100);
        EXPECT_EQ(s.macros[9], "gg");
    }
}

TEST(OptionsOk, CopiesWhatThePagesEditAndKeepsWhatTheAppWrote) {
    const Settings edited = changed_everywhere();
    // Starts at the defaults, so the edited values found after the copy can only have come from
    // the working copy.
    Settings app;
    // A join that finished while the dialog was open wrote these.
    app.account = "bob";
    app.servers = {{"Other", "10.0.0.9"}};
    app.last_server = "10.0.0.9";
    app.recent = {42, 7};
    app.favourites = {1};
    app.kesl = "https://y.example/";
    app.data = "/elsewhere";
    app.cache_mb = 64;
    copy_edited_members(app, edited);
    // From here to the fidelity_found check are members that must follow the working copy, among
    // them remember and room_invites, which no tab's defaults reset.
    EXPECT_EQ(app.renderer, 3);
    EXPECT_EQ(app.fov, 100);
    EXPECT_FALSE(app.fidelity_settings.glow);
    EXPECT_EQ(app.bindings[0], uint32_t('K'));
    EXPECT_EQ(app.touch_layout[2].x, 0.5f);
    EXPECT_EQ(app.macros[9], "gg");
    EXPECT_FALSE(app.global_chat);
    EXPECT_FALSE(app.remember);
    EXPECT_FALSE(app.room_invites);
    EXPECT_TRUE(app.fidelity_found);
    // These must still hold what the app wrote, though the working copy had other values for each,
    // such as "ann" for the account.
    EXPECT_EQ(app.account, "bob");
    // An ASSERT, because the next line reads entry 0 and must not run on an empty list.
    ASSERT_EQ(app.servers.size(), 1u);
    EXPECT_EQ(app.servers[0].name, "Other");
    EXPECT_EQ(app.last_server, "10.0.0.9");
    EXPECT_EQ(app.recent, (std::vector<uint64_t>{42, 7}));
    EXPECT_EQ(app.favourites, (std::vector<uint64_t>{1}));
    EXPECT_EQ(app.kesl, "https://y.example/");
    EXPECT_EQ(app.data, "/elsewhere");
    EXPECT_EQ(app.cache_mb, 64);

    // Found by the unlock while the copy still said no: it stays found.
    Settings found;
    found.fidelity_found = true;
    // The second argument is a plain default record, in which fidelity_found is false.
    copy_edited_members(found, Settings{});
    EXPECT_TRUE(found.fidelity_found);
}

TEST(OptionsFidelityUnlock, TheSeventhClickUnlocksAndFoundStopsCounting) {
    int32_t clicks = 0;
    // Six clicks take the counter from 0 to 6 and each answers false; the next one finds 6 and
    // answers true.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(fidelity_click(clicks, false)) << i;
    EXPECT_EQ(clicks, 6);
    EXPECT_TRUE(fidelity_click(clicks, false));
    int32_t later = 3;
    // With Fidelity already found, a click neither unlocks nor counts, so a counter at 3 stays at
    // 3.
    EXPECT_FALSE(fidelity_click(later, true));
    EXPECT_EQ(later, 3);
    Settings s;
    EXPECT_EQ(system_page_count(s), 5);
    // Five pages make 4 the last index. Once found is set, 5 becomes valid and is no longer pulled
    // back.
    EXPECT_EQ(clamp_system_page(5, s), 4);
    s.fidelity_found = true;
    EXPECT_EQ(clamp_system_page(5, s), 5);
    EXPECT_EQ(clamp_system_page(-3, s), 0);
    EXPECT_EQ(clamp_controls_page(9), 3);
}

TEST(OptionsResolution, StepsFromListedAndUnlistedSizes) {
    // Two entries share the width 1280 on purpose: a step left from the unlisted 1366 must give
    // the second of them, since the scan keeps the last match.
    const std::vector<Size> list = {{1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080}};
    struct Case {
        Size from;
        int step;
        Size to;
    } cases[] = {
        {{1366, 768}, -1, {1280, 1024}},  // the last not wider, in list order
        {{1366, 768}, +1, {1600, 900}},
        {{1600, 900}, +1, {1920, 1080}},
        {{1920, 1080}, +1, {1280, 720}},  // wraps
        {{1280, 720}, -1, {1920, 1080}},
        {{640, 480}, -1, {1280, 720}},    // none narrower: the first
        {{4000, 2000}, +1, {1920, 1080}},  // none wider: the last
    };
    for (const Case& c : cases) {
        // The message names the starting width and the step, which is enough to find the failing
        // row.
        EXPECT_EQ(step_size(list, c.from, c.step), c.to) << c.from.first << " " << c.step;
    }
    // With nothing offered, a step gives back the size it was given, and the row is disabled.
    EXPECT_EQ(step_size({}, {1366, 768}, 1), (Size{1366, 768}));
    EXPECT_FALSE(resolution_enabled({}, {1366, 768}));
    // One entry that is already chosen leaves no step to take; in the next check the current size
    // is not in the list, so the row is enabled.
    EXPECT_FALSE(resolution_enabled({{1600, 900}}, {1600, 900}));
    EXPECT_TRUE(resolution_enabled({{1600, 900}}, {1366, 768}));
    EXPECT_TRUE(resolution_enabled(list, {1600, 900}));
}

TEST(OptionsResolution, WholeScreenListsTheMonitorOnceAsItsOwn) {
    const Size monitor{1920, 1080};
    const std::vector<Size> offered =
        offered_sizes_for({{1280, 720}, {1600, 900}, {1920, 1080}}, true, monitor);
    // 1920 x 1080 is gone from its old place and stands in front as (0, 0), so the screen's size
    // appears once.
    EXPECT_EQ(offered, (std::vector<Size>{{0, 0}, {1280, 720}, {1600, 900}}));
    // The stored size is (0, 0), so the numbers in the text have to come from the monitor.
    EXPECT_EQ(size_text(offered[0], monitor), "This screen's (1920 x 1080)");
    EXPECT_EQ(size_text({1600, 900}, monitor), "1600 x 900");
    // In a window the list comes back as it was, with no (0, 0) added.
    EXPECT_EQ(offered_sizes_for({{1600, 900}}, false, monitor), (std::vector<Size>{{1600, 900}}));
    // An empty list in whole-screen mode still offers the screen's own size.
    EXPECT_EQ(offered_sizes_for({}, true, {0, 0}), (std::vector<Size>{{0, 0}}));

    // Fitting: an offered size stays; whole screen with "Any" takes the screen's own size, with a
    // shape the last offered; a window the last not wider.
    EXPECT_EQ(fitted_size(offered, {1600, 900}, true, 0), (Size{1600, 900}));
    // An unlisted size with aspect 0 takes the front entry; aspect 4 in the next check takes the
    // back one, 1600 x 900.
    EXPECT_EQ(fitted_size(offered, {1366, 768}, true, 0), (Size{0, 0}));
    EXPECT_EQ(fitted_size(offered, {1366, 768}, true, 4), (Size{1600, 900}));
    // A shape is picked but the screen's own size is the sole entry, so the front is used.
    EXPECT_EQ(fitted_size({{0, 0}}, {1366, 768}, true, 4), (Size{0, 0}));
    // 1280 is not wider than 1500 and 1600 is, so the window shrinks to 1280 x 720. In the next
    // check nothing is narrow enough for 800, and the first entry is used.
    EXPECT_EQ(fitted_size({{1280, 720}, {1600, 900}}, {1500, 800}, false, 0), (Size{1280, 720}));
    EXPECT_EQ(fitted_size({{1280, 720}}, {800, 600}, false, 0), (Size{1280, 720}));
    EXPECT_EQ(fitted_size({}, {800, 600}, false, 0), (Size{800, 600}));
}

TEST(OptionsFrameLimit, RoundsIntoItsRange) {
    // Rounds to the nearest whole number: 143.6 goes up to 144, 143.4 down to 143.
    EXPECT_EQ(frame_limit_of(143.6f), 144);
    EXPECT_EQ(frame_limit_of(143.4f), 143);
    EXPECT_EQ(frame_limit_of(10), 30);
    // A billion still fits a 32-bit long, so lround is defined here on each platform and the clamp
    // brings it to 360.
    EXPECT_EQ(frame_limit_of(1e9f), 360);
    // NaN cannot be rounded, so the fixed 144 comes back.
    EXPECT_EQ(frame_limit_of(std::nanf("")), 144);
}

// The keyboard as the platform layer fills it: sided modifiers come with their unsided code.
struct Keys {
    // Builds an input for one frame. The methods return the object itself, so a table row can
    // chain its presses in one expression.
    eng::Input input;
    Keys& press(uint32_t code) {
        input.set_key(code, true);
        return *this;
    }
    Keys& tap(uint32_t code) {  // down and up within the frame
        // The release must not erase the press: a key that went down and up within the frame still
        // has to bind.
        input.set_key(code, true);
        input.set_key(code, false);
        return *this;
    }
    // Sends the unsided code 16 first and then the sided one, so the capture has to prefer the
    // sided code over the plain one.
    Keys& shift(uint32_t sided) { return press(16).press(sided); }
};

TEST(OptionsKeyCapture, WhatEachPressGives) {
    // One row is one frame: the keys that went down, the seconds the capture has run, and the
    // expected answer. Most rows use 1 s, well past the 0.2 s delay; the "too soon" row uses 0.1.
    struct Case {
        const char* what;
        Keys keys;
        double elapsed;
        CaptureStep::Kind kind;
        uint32_t code;
    };
    Case cases[] = {
        {"nothing", Keys{}, 1, CaptureStep::waiting, 0},
        {"a letter", Keys{}.press('K'), 1, CaptureStep::bound, 'K'},
        {"a tap within one frame", Keys{}.tap('K'), 1, CaptureStep::bound, 'K'},
        {"escape keeps", Keys{}.press(27).press('K'), 1, CaptureStep::cancelled, 0},
        {"backspace clears", Keys{}.press(8), 1, CaptureStep::bound, 0},
        {"left shift alone", Keys{}.shift(160), 1, CaptureStep::bound, 160},
        {"right shift alone", Keys{}.shift(161), 1, CaptureStep::bound, 161},
        {"right ctrl", Keys{}.press(17).press(163), 1, CaptureStep::bound, 163},
        {"right alt over the rest", Keys{}.press(18).press(165).shift(160).press(164), 1, CaptureStep::bound, 165},
        {"shift wins over a letter", Keys{}.shift(160).press('K'), 1, CaptureStep::bound, 160},
        {"unsided shift waits", Keys{}.press(16), 1, CaptureStep::waiting, 0},
        {"too soon", Keys{}.press('K'), 0.1, CaptureStep::waiting, 0},
    };
    for (Case& c : cases) {
        const CaptureStep step = key_capture_step(c.keys.input, c.elapsed);
        // Kind and code are both checked, because a bound code of 0 clears the key while waiting
        // and cancelled also carry 0.
        EXPECT_EQ(step.kind, c.kind) << c.what;
        EXPECT_EQ(step.code, c.code) << c.what;
    }
    // A mouse button counts after the keys; the click that started the capture is a frame gone.
    Keys mouse;
    // Mouse button 1 is reported by first_pressed as code 257, so mouse buttons share the bindings
    // array with the keys.
    mouse.input.set_mouse_button(1, true);
    EXPECT_EQ(key_capture_step(mouse.input, 1).code, 257u);
    Keys clicked;
    clicked.input.set_mouse_button(0, true);
    clicked.input.set_mouse_button(0, false);
    // Ending the frame drops the press, so the click that opened the capture is not seen by it and
    // the answer is waiting, even at 1 s.
    clicked.input.end_frame();
    EXPECT_EQ(key_capture_step(clicked.input, 1).kind, CaptureStep::waiting);
}

TEST(OptionsKeyCapture, BindingMovesTheKeyExceptBetweenLastWeaponAndDrop) {
    // Indexes into the bindings. kLast and kDrop must match the pair named in options_logic.cpp;
    // the other two are ordinary actions.
    constexpr int32_t kLast = 10, kDrop = 24, kUse = 22, kReload = 9;
    std::array<uint32_t, kInputActionCount> b = Settings{}.bindings;
    // The case needs the pair to share F in the defaults, so these stop the test if the defaults
    // change.
    ASSERT_EQ(b[kLast], uint32_t('F'));
    ASSERT_EQ(b[kDrop], uint32_t('F'));
    // Binding F again to one of the pair leaves the other's F in place.
    bind_key(b, kLast, 'F');
    EXPECT_EQ(b[kDrop], uint32_t('F'));
    // A third action is outside the pair, so F is taken from both of them.
    bind_key(b, kUse, 'F');
    EXPECT_EQ(b[kUse], uint32_t('F'));
    EXPECT_EQ(b[kLast], 0u);
    EXPECT_EQ(b[kDrop], 0u);
    ASSERT_EQ(b[kReload], uint32_t('R'));
    bind_key(b, kReload, 'F');  // another action's key moves
    EXPECT_EQ(b[kReload], uint32_t('F'));
    EXPECT_EQ(b[kUse], 0u);
    // A code of 0 must skip the clearing loop and empty just this action.
    bind_key(b, kReload, 0);  // clearing touches nothing else
    EXPECT_EQ(b[kReload], 0u);
    const auto before = b;
    // 99 is outside the array, so the call must return without writing; the whole array is
    // compared to show it.
    bind_key(b, 99, 'Q');
    EXPECT_EQ(b, before);
}

TEST(OptionsPadCapture, EndsByItselfAndNeverTakesMenu) {
    // The PadInputs values in a row stand in the order escape, backspace, connected, first pressed
    // bit.
    struct Case {
        const char* what;
        PadInputs in;
        double elapsed;
        CaptureStep::Kind kind;
        uint32_t bit;
    };
    const Case cases[] = {
        {"a button", {false, false, true, 4096}, 1, CaptureStep::bound, 4096},
        {"menu waits", {false, false, true, 16}, 1, CaptureStep::waiting, 0},
        {"too soon", {false, false, true, 4096}, 0.1, CaptureStep::waiting, 0},
        {"after 6 s", {false, false, true, 0}, 6.01, CaptureStep::cancelled, 0},
        {"at 6 s still waits", {false, false, true, 0}, 6.0, CaptureStep::waiting, 0},
        {"escape", {true, false, true, 4096}, 1, CaptureStep::cancelled, 0},
        {"pad gone", {false, false, false, 4096}, 1, CaptureStep::cancelled, 0},
        {"backspace clears", {false, true, true, 0}, 0.05, CaptureStep::bound, 0},
    };
    for (const Case& c : cases) {
        // The rows show the order of the checks: Escape and a lost pad cancel although 4096 is
        // down, and Backspace clears at 0.05 s, before the delay has passed.
        const CaptureStep step = pad_capture_step(c.in, c.elapsed);
        EXPECT_EQ(step.kind, c.kind) << c.what;
        EXPECT_EQ(step.code, c.bit) << c.what;
    }
    std::array<uint32_t, kInputActionCount> b = Settings{}.pad_bindings;
    // Button 4096 moves to action 22, so action 4, which held it, must end at 0.
    bind_pad(b, 22, 4096);  // A, Jump's
    EXPECT_EQ(b[22], 4096u);
    EXPECT_EQ(b[4], 0u);
}

TEST(OptionsCrosshair, PresetsStepAndTheShapeStaysVisible) {
    Crosshair c;
    // With the three parts off there is nothing to see, so tidying has to switch the dot on.
    c.lines = c.dot = c.ring = false;
    tidy_crosshair(c);
    EXPECT_TRUE(c.dot);
    // Not whole numbers, as a dragged slider can leave them: 7.6 rounds to 8 and 2.4 to 2.
    c.length = 7.6f;
    c.gap = 2.4f;
    tidy_crosshair(c);
    EXPECT_EQ(c.length, 8.0f);
    EXPECT_EQ(c.gap, 2.0f);

    Crosshair own;
    own.length = 12;
    own.r = 1, own.g = 2, own.b = 3, own.a = 99;
    // The steps below start from "Your own", so this shape must match no preset.
    ASSERT_EQ(own.shape(), -1);
    // From -1 a step right gives preset 0, and a step left gives the last one, 6.
    const Crosshair right = apply_crosshair_shape(own, step_crosshair_preset(own.shape(), +1));
    EXPECT_EQ(right.shape(), 0);
    EXPECT_STREQ(crosshair_shape_name(right.shape()), "Dazudad");
    const Crosshair left = apply_crosshair_shape(own, step_crosshair_preset(own.shape(), -1));
    EXPECT_STREQ(crosshair_shape_name(left.shape()), "Fine");
    // Colour and opacity are not part of a shape, so the player's values stay after a preset is
    // applied.
    EXPECT_EQ(left.r, 1);
    EXPECT_EQ(left.a, 99);
    // Both ends wrap: 6 + 1 goes to 0, and 0 - 1 to 6.
    EXPECT_EQ(step_crosshair_preset(6, +1), 0);
    EXPECT_EQ(step_crosshair_preset(0, -1), 6);
    // Each preset, once applied, must be recognised as itself. If shape() gave another number, the
    // next step would start from the wrong place.
    for (int32_t p = 0; p < kCrosshairShapeCount; ++p) {
        EXPECT_EQ(apply_crosshair_shape(own, p).shape(), p) << p;
    }
}

TEST(OptionsLooks, CleanKeepsExposureSmoothingAndScale) {
    FidelitySettings f;
    // These four are the members that apply_look must carry over.
    f.exposure = 1.6f;
    f.dither = false;
    f.smooth_edges = false;
    f.render_scale = 0.75f;
    f.coronas = f.reflections = f.water = f.clouds = true;
    // The looks below are stepped from an unnamed mix, so left gives the last look, 3, and right
    // gives 0.
    ASSERT_EQ(f.preset(), -1);
    EXPECT_EQ(step_look(f.preset(), -1), 3);
    EXPECT_EQ(step_look(f.preset(), +1), 0);
    const FidelitySettings clean = apply_look(f, 3);
    // The look is still recognised as 3 although exposure, dither, smooth edges and render scale
    // came from the old settings, so those four do not stop a match.
    EXPECT_EQ(clean.preset(), 3);
    EXPECT_EQ(clean.exposure, 1.6f);
    EXPECT_FALSE(clean.dither);
    EXPECT_FALSE(clean.smooth_edges);
    EXPECT_EQ(clean.render_scale, 0.75f);
    // The four effects were on before, so finding them off shows that the preset's values replaced
    // them.
    EXPECT_FALSE(clean.coronas || clean.reflections || clean.water || clean.clouds);
    // 0.7 is 0.03 from 0.67 and 0.05 from 0.75, so the nearer 67% is shown. 9.0 lies past the end
    // and takes the last step.
    EXPECT_STREQ(kRenderScaleTexts[size_t(render_scale_index(0.7f))], "67%");
    EXPECT_STREQ(kRenderScaleTexts[size_t(render_scale_index(1.0f))], "100%");
    EXPECT_STREQ(kRenderScaleTexts[size_t(render_scale_index(9.0f))], "200%");
    // NaN is nearer to nothing, so the starting index of 100% stays.
    EXPECT_STREQ(kRenderScaleTexts[size_t(render_scale_index(std::nanf("")))], "100%");
}

TEST(OptionsRestartQuestion, AutomaticShowsTwoLines) {
    const std::vector<std::string> automatic = restart_lines(0);
    // Stops here if a line is missing, before the entries are read by index.
    ASSERT_EQ(automatic.size(), 2u);
    EXPECT_EQ(automatic[0], "Automatic is used from the next time the game starts.");
    EXPECT_EQ(automatic[1], "Restart now? You will sign in again afterwards.");
    const std::vector<std::string> gl = restart_lines(3);
    ASSERT_EQ(gl.size(), 3u);
    EXPECT_EQ(gl[0], "OpenGL is used from the next time the game starts.");
    EXPECT_EQ(gl[2], "If this card cannot run it, the game falls back to one it can.");
    // 7 is above the range that gets the fall-back line, so two lines remain.
    EXPECT_EQ(restart_lines(7).size(), 2u);
}

}  // namespace
}  // namespace lkv
