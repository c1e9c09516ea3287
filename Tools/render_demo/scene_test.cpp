// Runs the demonstration and checks the key pixels of the PNG it wrote.
#include "scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Render/device.h"
#include "Engine/Render/test_drivers.h"

namespace demo {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb at(const eng::Image& image, Point p) {
    const uint8_t* q = image.pixels.data() + (size_t(p.y) * size_t(image.width) + size_t(p.x)) * 4;
    return {q[0], q[1], q[2]};
}

bool near(Rgb got, const uint8_t want[3], int tolerance) {
    return std::abs(got.r - want[0]) <= tolerance && std::abs(got.g - want[1]) <= tolerance &&
           std::abs(got.b - want[2]) <= tolerance;
}

::testing::AssertionResult is(Rgb got, std::initializer_list<const uint8_t*> any, int tolerance) {
    for (const uint8_t* want : any) {
        if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ")";
}

void run_and_check(Options options) {
    {
        // The drivers the demo's device loads stay loaded (see keep_drivers_loaded).
        auto device = eng::create_device(eng::DeviceKind::gles);
        if (device->init(nullptr, 64, 64, eng::DeviceOptions{})) eng::test::keep_drivers_loaded();
    }
    options.out = std::filesystem::temp_directory_path() /
                  ("render_demo_" + std::to_string(::getpid()) + ".png");
    // The window cannot be smaller than 640 x 480.
    options.width = 800;
    options.height = 480;
    Result result;
    std::string error;
    if (!run(options, result, &error)) {
        if (error == "the device did not start") GTEST_SKIP() << "no OpenGL ES 3 here";
        FAIL() << error;
    }
    auto png = eng::fs::read_file(options.out);
    std::filesystem::remove(options.out);
    ASSERT_TRUE(png);
    eng::Image image;
    ASSERT_TRUE(eng::image::decode(*png, image, &error)) << error;
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(image.pixels, result.picture.pixels);

    EXPECT_TRUE(is(at(image, result.clear_at), {kClear}, 1));
    // Depth: left of the crossing the textured triangle is in front, right of it the solid one.
    const int bc = result.decoded_bc ? 1 : 3;  // the card may widen 5:6:5 by bit replication
    EXPECT_TRUE(is(at(image, result.textured_at), {kCheckerA, kCheckerB}, bc));
    EXPECT_TRUE(is(at(image, result.far_textured_at), {kCheckerA, kCheckerB}, bc));
    EXPECT_TRUE(is(at(image, result.solid_at), {kSolid}, 1));
    // The UI window's focused title bar in the dark style: (0.16, 0.29, 0.48).
    const uint8_t title[3] = {41, 74, 122};
    EXPECT_TRUE(is(at(image, result.title_at), {title}, 2));
    // The Korean line has glyphs drawn, in the font that carries Hangul.
    EXPECT_TRUE(result.hangul);
    int lit = 0;
    const int32_t* r = result.korean_line;
    ASSERT_GT(r[2], 0);
    for (int32_t y = r[1]; y < r[1] + r[3]; ++y) {
        for (int32_t x = r[0]; x < r[0] + r[2]; ++x) {
            Rgb p = at(image, {x, y});
            if (p.r > 180 && p.g > 180 && p.b > 180) ++lit;
        }
    }
    EXPECT_GT(lit, 100);
}

TEST(RenderDemo, OffScreen) { run_and_check(Options{}); }

TEST(RenderDemo, OffScreenWithBcDecoded) {
    Options options;
    options.no_dxt = true;
    run_and_check(options);
}

TEST(RenderDemo, DisplayWindow) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (run under xvfb-run)";
    Options options;
    options.window = true;
    run_and_check(options);
}

}  // namespace
}  // namespace demo
