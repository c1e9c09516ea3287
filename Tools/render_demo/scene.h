#pragma once
// The render demonstration: a textured triangle and a solid one crossing it in depth, drawn
// multisampled into an off-screen target with a depth buffer, resolved and copied to the back
// buffer, then a UI window with a line in each UI font (Latin and Korean). The picture is read
// back and written as a PNG.
#include <cstdint>
#include <filesystem>
#include <string>

#include "Engine/Core/image.h"

namespace demo {

struct Options {
    std::filesystem::path out = "render_demo.png";
    int32_t width = 800;
    int32_t height = 480;
    bool window = false;   // draw into an X window (needs a display); else off-screen
    bool no_dxt = false;   // decode BC textures on the CPU
    float ui_scale = 1.0f;
    int32_t frames = 3;
};

struct Point {
    int32_t x = 0, y = 0;
};

// Where the picture's key pixels are, for a check.
struct Result {
    eng::Image picture;
    std::string gpu;
    Point clear_at;          // background only
    Point textured_at;       // the textured triangle, in front of the solid one
    Point far_textured_at;   // the textured triangle where nothing crosses it
    Point solid_at;          // the solid triangle, in front of the textured one
    Point title_at;          // the UI window's title bar
    int32_t korean_line[4] = {0, 0, 0, 0};  // x, y, width, height of the Korean line
    bool hangul = false;     // the Korean font carries Hangul glyphs
    bool decoded_bc = false; // the texture was BC1 decoded on the CPU
};

// Colours the check compares with.
inline constexpr uint8_t kClear[3] = {24, 28, 36};
inline constexpr uint8_t kSolid[3] = {240, 140, 20};
inline constexpr uint8_t kCheckerA[3] = {230, 230, 230};
inline constexpr uint8_t kCheckerB[3] = {0, 141, 148};  // exact in 5:6:5

bool run(const Options& options, Result& result, std::string* error);

}  // namespace demo
