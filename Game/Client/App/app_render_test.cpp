// What the App hands the frame pipe: picture size, samples, Fidelity and the window.
#include <gtest/gtest.h>

#include <limits>

#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"

namespace lkv {
namespace {

// The 6000 x 900 case shows that the sides are limited apart: 12000 is cut to 8192 while 1800
// passes unchanged.
TEST(AppFrameSettings, SizeSamplesFidelityAndWindow) {
    struct Case {
        const char* name;
        int32_t render[2];
        bool fidelity;
        float scale;
        int32_t antialiasing;
        int32_t want_w, want_h;
    } cases[] = {
        {"off ignores the scale", {1600, 900}, false, 2.0f, 4, 1600, 900},
        {"on at 1", {1600, 900}, true, 1.0f, 1, 1600, 900},
        {"halves away from zero", {15, 9}, true, 1.5f, 2, 23, 16},       // 22.5 -> 23, 13.5 -> 14 -> 16
        {"down to 16", {20, 20}, true, 0.5f, 1, 16, 16},
        {"up to 8192", {6000, 900}, true, 2.0f, 8, 8192, 1800},
        {"a NaN scale keeps the size", {640, 360}, true, std::numeric_limits<float>::quiet_NaN(), 1, 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.fidelity = c.fidelity;
        s.fidelity_settings.render_scale = c.scale;
        // A value carried through untouched in every case, with Fidelity off too, since the whole
        // settings block is copied whatever the flag says.
        s.fidelity_settings.vignette = 0.7f;
        s.antialiasing = c.antialiasing;
        const float rect[4] = {10, 20, 300, 200};
        const FrameSettings f = frame_settings_for(c.render, s, rect);
        EXPECT_EQ(f.width, c.want_w);
        EXPECT_EQ(f.height, c.want_h);
        EXPECT_EQ(f.samples, c.antialiasing);
        EXPECT_EQ(f.fidelity, c.fidelity);
        EXPECT_FLOAT_EQ(f.settings.vignette, 0.7f);
        // The first and last of the four values are checked, so a copy that stopped short would
        // show.
        EXPECT_FLOAT_EQ(f.window[0], 10);
        EXPECT_FLOAT_EQ(f.window[3], 200);
    }
}

TEST(AppFrameSettings, TheOptionsDialogsWorkingCopyWhileOpen) {
    App app{eng::DeviceKind::gles};
    // The saved settings and the working copy differ in this flag, so the result tells which of
    // the two was read.
    app.settings.fidelity = false;
    app.ui_state->settings_edit = app.settings;
    app.ui_state->settings_edit.fidelity = true;
    app.ui_state->settings_edit.fidelity_settings.glow = false;
    // With the dialog closed, the edited copy must not reach the picture, even though it already
    // holds other values.
    EXPECT_FALSE(app.frame_settings().fidelity);
    app.ui_state->options_open = true;
    const FrameSettings f = app.frame_settings();
    EXPECT_TRUE(f.fidelity);
    EXPECT_FALSE(f.settings.glow);
}

}  // namespace
}  // namespace lkv
