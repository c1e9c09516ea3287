// Draws the render demonstration and writes it as a PNG.
//   render_demo [--out file.png] [--size WxH] [--window] [--no-dxt] [--scale S]
// Without --window it draws off-screen (no display needed); with it, into an X window (also
// under xvfb-run).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Core/log.h"
#include "scene.h"

// Returns 2 for a bad command line, 1 when demo::run fails and 0 once the PNG is written. Options
// not given keep the defaults of demo::Options, and a repeated option keeps its last value.
int main(int argc, char** argv) {
    demo::Options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that needs a value but stands last on the line matches no branch below and
        // ends in the usage text.
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--out") == 0 && has_value) {
            options.out = argv[++i];
        } else if (std::strcmp(a, "--size") == 0 && has_value) {
            int w = 0, h = 0;
            // Both numbers must parse and lie within 64 to 8192, ends included: 800x480 passes, a
            // plain 800 yields one number instead of two, and 32x480 is too narrow.
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 8192 ||
                h > 8192) {
                std::fprintf(stderr, "--size wants WxH between 64 and 8192\n");
                return 2;
            }
            options.width = w;
            options.height = h;
        } else if (std::strcmp(a, "--window") == 0) {
            options.window = true;
        } else if (std::strcmp(a, "--no-dxt") == 0) {
            options.no_dxt = true;
        } else if (std::strcmp(a, "--scale") == 0 && has_value) {
            options.ui_scale = std::strtof(argv[++i], nullptr);
        } else {
            std::fprintf(stderr,
                         "usage: render_demo [--out file.png] [--size WxH] [--window] [--no-dxt] "
                         "[--scale S]\n");
            return 2;
        }
    }
    eng::log::open("", true);
    demo::Result result;
    std::string error;
    if (!demo::run(options, result, &error)) {
        std::fprintf(stderr, "render_demo: %s\n", error.c_str());
        return 1;
    }
    // The size comes from the picture read back, not from the options.
    std::printf("%s: %dx%d on %s (BC1 %s, Hangul %s)\n", options.out.string().c_str(),
                result.picture.width, result.picture.height, result.gpu.c_str(),
                result.decoded_bc ? "decoded" : "on the card", result.hangul ? "yes" : "no");
    return 0;
}
