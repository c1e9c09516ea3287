/*
 * Pins the option lookups to literal values, so a reordered table or a changed clamp shows up as a
 * failing expectation. The table lookups are tried with known indexes and with ones outside the
 * table. The crosshair and fidelity tests also go the other way: they take a numbered row and ask
 * the resulting settings which row they match, where -1 means none. The size list is checked first
 * by its properties and then against one complete expected list. The tests share no state.
 */
#include "Game/Client/App/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <string>

namespace {

TEST(Options, RendererNamesAndNumbering) {
    EXPECT_STREQ(lkv::renderer_name(1), "DirectX 12");
    EXPECT_STREQ(lkv::renderer_name(2), "DirectX 11");
    EXPECT_STREQ(lkv::renderer_name(3), "OpenGL");
    for (int r : {0, 4, -1}) EXPECT_STREQ(lkv::renderer_name(r), "Automatic") << r;
    // The position in both arrays is the settings' number, so the loop from 0 to 4 takes in one
    // value below the named renderers and one above them.
    const int32_t kinds[] = {0, 2, 1, 3, 0};
    const char* switches[] = {"", "--d3d12", "--d3d11", "--opengl", ""};
    for (int r = 0; r <= 4; ++r) {
        EXPECT_EQ(lkv::device_kind_of_renderer(r), kinds[r]) << r;
        EXPECT_EQ(lkv::renderer_switch(r), switches[r]) << r;
    }
}

TEST(Options, AspectOf) {
    struct Case {
        int32_t w, h, want;
    };
    // The match has some tolerance: 1366 x 768 is 1.779 rather than 1.778 and still counts as row
    // 4, and 2560 x 1080 (2.37), 3440 x 1440 (2.39) and 3840 x 1600 (2.4) all count as row 5. 1500
    // x 1000 is 1.5, near no row, so it gives 0, as does a zero or negative side.
    const Case cases[] = {{1920, 1080, 4}, {1280, 1024, 2}, {1680, 1050, 3}, {2560, 1080, 5},
                          {1366, 768, 4},  {1920, 1200, 3}, {0, 1080, 0},    {1920, -5, 0},
                          {3840, 1600, 5}, {1500, 1000, 0}, {1024, 768, 1},  {3440, 1440, 5}};
    for (const Case& c : cases) EXPECT_EQ(lkv::aspect_of(c.w, c.h), c.want) << c.w << "x" << c.h;
    EXPECT_STREQ(lkv::aspect_row(0).label, "Any");
    EXPECT_STREQ(lkv::aspect_row(-3).key, "auto");
    EXPECT_STREQ(lkv::aspect_row(99).key, "21:9");
}

TEST(Options, CrosshairShapes) {
    lkv::Crosshair base;
    base.r = 1;
    base.a = 77;
    base.dark_edge = false;
    // A round trip for each shape: applying row i must be recognised as i again, while colour,
    // alpha and the dark edge keep the values set on the base.
    for (int32_t i = 0; i < lkv::kCrosshairShapeCount; ++i) {
        const lkv::Crosshair c = lkv::apply_crosshair_shape(base, i);
        EXPECT_EQ(c.shape(), i) << lkv::crosshair_shape_name(i);
        EXPECT_EQ(c.r, 1);
        EXPECT_EQ(c.a, 77);
        EXPECT_FALSE(c.dark_edge);
    }
    EXPECT_EQ(lkv::Crosshair{}.shape(), 0);  // the default is the first shape
    // A changed length does not stop shape 4 from being recognised, but a changed thickness or an
    // added ring does stop shape 0.
    lkv::Crosshair dot = lkv::apply_crosshair_shape(base, 4);
    dot.length = 20;
    EXPECT_EQ(dot.shape(), 4);
    lkv::Crosshair thick = lkv::apply_crosshair_shape(base, 0);
    thick.thickness = 3;
    EXPECT_EQ(thick.shape(), -1);
    lkv::Crosshair lines_and_ring = lkv::apply_crosshair_shape(base, 0);
    lines_and_ring.ring = true;
    EXPECT_EQ(lines_and_ring.shape(), -1);
    EXPECT_STREQ(lkv::crosshair_shape_name(-1), "Dazudad");
    EXPECT_STREQ(lkv::crosshair_shape_name(70), "Fine");
    EXPECT_STREQ(lkv::crosshair_colour(0).name, "Green");
    // Only red, alpha and the dark edge were changed on the base, so its green is still the
    // default and must agree with the first colour.
    EXPECT_EQ(lkv::crosshair_colour(0).g, base.g);
    EXPECT_STREQ(lkv::crosshair_colour(8).name, "Blue");
}

TEST(Options, FidelityPresets) {
    EXPECT_STREQ(lkv::fidelity_preset_name(-5), "Subtle");
    EXPECT_STREQ(lkv::fidelity_preset_name(7), "Clean");
    for (int32_t i = 0; i < lkv::kFidelityPresetCount; ++i) {
        EXPECT_EQ(lkv::fidelity_preset(i).preset(), i) << i;
    }
    lkv::FidelitySettings f;
    EXPECT_EQ(f.preset(), 0);
    // Exposure is not part of what makes a preset: changing it keeps preset 0, while switching
    // water on leaves no preset that matches.
    f.exposure = 1.5f;
    EXPECT_EQ(f.preset(), 0);
    f.water = true;
    EXPECT_EQ(f.preset(), -1);
    lkv::FidelitySettings a, b;
    // NaN is unequal to itself, so two settings holding the same NaN must differ and match no
    // preset. A bytewise comparison would break this.
    a.vignette = std::nanf("");
    b.vignette = std::nanf("");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.preset(), -1);
    EXPECT_EQ(lkv::fidelity_preset(3).shade, 0);
    EXPECT_FLOAT_EQ(lkv::fidelity_preset(2).vignette, 0.35f);
}

TEST(Options, NamesClampTheirIndex) {
    EXPECT_STREQ(lkv::radio_voice_name(2), "Korean");
    EXPECT_STREQ(lkv::radio_voice_code(-1), "eng");
    EXPECT_STREQ(lkv::radio_voice_code(9), "spa");
    EXPECT_STREQ(lkv::shadows_key(0), "off");
    EXPECT_STREQ(lkv::shadows_key(1), "feet");
    // A negative number does not fall back to the entry for 0 here: 0 gives "off" and -1 gives
    // "sun".
    EXPECT_STREQ(lkv::shadows_key(-1), "sun");
    EXPECT_STREQ(lkv::touch_control_label(1), "Second Fire");
    // The index is unsigned, so -1 arrives as 4294967295 and is clamped to the last label, not the
    // first.
    EXPECT_STREQ(lkv::touch_control_label(static_cast<uint32_t>(-1)), "The stick");
    EXPECT_STREQ(lkv::input_action(0).key, "go");
    EXPECT_STREQ(lkv::input_action(99).key, "item_3");
    EXPECT_STREQ(lkv::input_action(-1).legacy_name, "GO");
}

TEST(Options, OfferedSizes) {
    // Windowed with a framed limit of 1904 x 1001: built-in and mode sizes that fit, once each.
    const std::vector<lkv::Size> modes = {{1600, 900}, {1024, 576}, {1920, 1080}, {1800, 1000}};
    std::vector<lkv::Size> got = lkv::offered_sizes({1904, 1001}, 0, modes, nullptr);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    // The list is sorted, so equal sizes would be neighbours. 1600 x 900 is both built in and
    // among the modes, which makes it the duplicate to catch.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_NE(got[i - 1], got[i]);
    auto has = [&](lkv::Size s) { return std::find(got.begin(), got.end(), s) != got.end(); };
    EXPECT_TRUE(has({1600, 900}));
    EXPECT_TRUE(has({1800, 1000}));
    // Each of these fails one bound: 1280 x 1024 is taller than 1001, 1024 x 576 is lower than
    // 600, and 1920 x 1080 is wider than 1904.
    EXPECT_FALSE(has({1280, 1024}));
    EXPECT_FALSE(has({1024, 576}));
    EXPECT_FALSE(has({1920, 1080}));
    for (lkv::Size s : got) {
        EXPECT_GE(s.first, 800);
        EXPECT_GE(s.second, 600);
        EXPECT_LE(s.first, 1904);
        EXPECT_LE(s.second, 1001);
    }

    // Whole screen, 16:9 only, on a 2560 x 1440 monitor: the monitor size is offered too.
    const lkv::Size monitor{2560, 1440};
    // 2048 x 1152 comes only from the modes passed in, so the exact list also fixes which built-in
    // sizes count as shape 4.
    got = lkv::offered_sizes(monitor, 4, {{2048, 1152}}, &monitor);
    const std::vector<lkv::Size> want = {{1280, 720},  {1366, 768},  {1600, 900},
                                         {1920, 1080}, {2048, 1152}, {2560, 1440}};
    EXPECT_EQ(got, want);
}

}  // namespace
