// The canvas mapping, the font chains and the kit's hooks.
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"

#include <gtest/gtest.h>

#include "Engine/UI/Widgets/widget_test_frames.h"

namespace lkv::ui {
namespace {

// Puts back fit mode and a 1600 x 900 display. The tests declare it after the kit context, so it
// is destroyed first and its calls still run inside that context.
struct CanvasGuard {
    ~CanvasGuard() {
        set_fill_mode(false);
        fit_canvas(1600, 900, {});
    }
};

TEST(Canvas, FitAndFillFollowTheWindow) {
    ScopedKitContext kit;
    CanvasGuard guard;
    struct Case {
        float w, h;
        bool fill;
        float scale, width, height, ox, oy;
    };
    // The offsets are half the leftover space: 2560 - 1600 * 1.2 = 640 leaves 320 on the left. For
    // 100 x 50 at scale 0.25 the canvas covers 400 x 225 pixels, so the offsets are -150 and
    // floor(-87.5) = -88.
    const Case cases[] = {
        {1600, 900, false, 1, 1600, 900, 0, 0},
        {1600, 900, true, 1, 1600, 900, 0, 0},
        {1920, 1080, false, 1.2f, 1600, 900, 0, 0},
        {1920, 1080, true, 1.2f, 1600, 900, 0, 0},
        {2560, 1080, false, 1.2f, 1600, 900, 320, 0},
        {2560, 1080, true, 1.2f, 2133.33f, 900, 0, 0},
        {1000, 900, false, 0.625f, 1600, 900, 0, 168},
        {1000, 900, true, 1000.0f / 1100, 1100, 990, 0, 0},
        // The scale stops at 0.25: the canvas reaches past a tiny window.
        {100, 50, false, 0.25f, 1600, 900, -150, -88},
        {100, 50, true, 0.25f, 400, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.fill ? " fill" : " fit"));
        // This recomputes with the previous case's rectangle; fit_canvas then replaces it, so the
        // checks see only the current case.
        set_fill_mode(c.fill);
        fit_canvas(c.w, c.h, {});
        EXPECT_EQ(fill_mode(), c.fill);
        EXPECT_NEAR(canvas_scale(), c.scale, 1e-4);
        EXPECT_NEAR(canvas_width(), c.width, 0.01);
        EXPECT_NEAR(canvas_height(), c.height, 0.01);
        const ImVec2 origin = to_screen(0, 0);
        EXPECT_FLOAT_EQ(origin.x, c.ox);
        EXPECT_FLOAT_EQ(origin.y, c.oy);
        const ImVec2 corner = to_screen(10, 20);
        EXPECT_NEAR(corner.x, c.ox + 10 * c.scale, 1e-3);
        EXPECT_NEAR(corner.y, c.oy + 20 * c.scale, 1e-3);
        EXPECT_NEAR(scaled(100), 100 * c.scale, 1e-3);
    }
}

TEST(Canvas, LetterboxRectangleAndItsZeroForm) {
    ScopedKitContext kit;
    CanvasGuard guard;
    // The display rectangle, not the larger window, decides the result: its size gives scale 1 and
    // its corner becomes the canvas origin.
    fit_canvas(2000, 1000, {100, 50, 1600, 900});
    EXPECT_FLOAT_EQ(canvas_scale(), 1);
    EXPECT_FLOAT_EQ(to_screen(0, 0).x, 100);
    EXPECT_FLOAT_EQ(to_screen(0, 0).y, 50);
    // Zero is the whole window only in fit_canvas; fill mode takes the stored rectangle as it is.
    fit_canvas(800, 450, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(canvas_rect().width, 800);
    EXPECT_FLOAT_EQ(canvas_scale(), 0.5f);
    // One side below a pixel discards the whole rectangle, so the height of 300 is dropped as
    // well.
    fit_canvas(800, 450, {0, 0, 0.5f, 300});
    EXPECT_FLOAT_EQ(canvas_rect().width, 800);  // below 1 pixel wide: replaced
    set_fill_mode(true);
    EXPECT_FLOAT_EQ(canvas_rect().width, 800);
    // Fill mode takes min(800 / 1100, 450 / 900), so the height decides and the scale stays 0.5.
    EXPECT_FLOAT_EQ(canvas_scale(), 0.5f);
}

TEST(Canvas, FontChainsFallBackByRole) {
    ScopedKitContext kit;
    Tessel::test::HeadlessFrames frames;
    ImFont* current = ImGui::GetFont();
    set_fonts(nullptr);
    for (ImFont* f : {font_regular(), font_semibold(), font_display(), font_heavy(), font_dazudad(),
                      font_dazudad_bold(), font_korean()}) {
        EXPECT_EQ(f, current);
    }
    // Distinct non-null pointers stand for the eight fonts; only their identity matters here.
    alignas(ImFont) static unsigned char storage[8][sizeof(ImFont)];
    ImFont* fonts[8];
    for (int i = 0; i < 8; ++i) fonts[i] = reinterpret_cast<ImFont*>(storage[i]);
    set_fonts(fonts);
    EXPECT_EQ(font_dazudad(), fonts[5]);
    EXPECT_EQ(font_korean(), fonts[7]);
    // The kit reads this same array, so clearing entries takes effect without another set_fonts
    // call.
    fonts[2] = nullptr;  // display
    fonts[1] = nullptr;  // semibold
    // The display chain tries semibold next, which is null too, and so ends at regular.
    EXPECT_EQ(font_display(), fonts[0]);
    EXPECT_EQ(font_semibold(), fonts[0]);
    EXPECT_EQ(font_heavy(), fonts[4]);
    fonts[6] = nullptr;
    // Semibold was cleared above, so the bold classic chain also runs through to regular.
    EXPECT_EQ(font_dazudad_bold(), fonts[0]);
    // With each entry null but the table still installed, the getters must reach the library's
    // current font, as they do with no table at all.
    for (ImFont*& f : fonts) f = nullptr;
    EXPECT_EQ(font_regular(), current);
    // The array is local to this test, so the kit must let go of it before it goes out of scope.
    set_fonts(nullptr);
}

TEST(Canvas, HooksAreEmptyUntilInstalled) {
    ScopedKitContext kit;
    play_click();  // nothing installed: nothing happens
    EXPECT_EQ(art(), nullptr);
    int clicks = 0;
    set_click_sound([&] { ++clicks; });
    play_click();
    play_click();
    EXPECT_EQ(clicks, 2);
    // Assigning nullptr empties the std::function, so the next play_click is silent and the count
    // stays at 2. It also drops the hook's reference to the local counter.
    set_click_sound(nullptr);
    play_click();
    EXPECT_EQ(clicks, 2);
    set_time(12.5);
    EXPECT_DOUBLE_EQ(time(), 12.5);
    set_time(0);
}

}  // namespace
}  // namespace lkv::ui
