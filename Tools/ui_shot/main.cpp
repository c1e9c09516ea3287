// Renders a named UI scene off-screen and writes it as a PNG.
//   ui_shot --scene NAME --out FILE.png [--width W --height H]
//   ui_shot --list
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "shot.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: ui_shot --scene NAME --out FILE.png [--width W --height H]\n"
                         "       ui_shot --list\n");
    return 2;
}

// Both ends of the range count: 16 and 8192 pass, 15 and 8193 do not. A refused number may already
// be in out, so a caller has to stop on false, as main does by returning 2.
bool size_arg(const char* text, int32_t& out) {
    return eng::parse_int(text, out) && out >= 16 && out <= 8192;
}

}  // namespace

int main(int argc, char** argv) {
    ui_shot::Options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that takes a value matches only when another argument follows, so a trailing
        // --out falls through to usage(). The next argument is taken as it stands: after --scene,
        // even --list is read as a scene name.
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--scene") == 0 && has_value) {
            options.scene = argv[++i];
        } else if (std::strcmp(a, "--out") == 0 && has_value) {
            options.out = argv[++i];
        } else if (std::strcmp(a, "--width") == 0 && has_value) {
            if (!size_arg(argv[++i], options.width)) {
                std::fprintf(stderr, "--width wants 16 to 8192\n");
                return 2;
            }
        } else if (std::strcmp(a, "--height") == 0 && has_value) {
            if (!size_arg(argv[++i], options.height)) {
                std::fprintf(stderr, "--height wants 16 to 8192\n");
                return 2;
            }
        } else if (std::strcmp(a, "--list") == 0) {
            // Acts as soon as the loop reaches it, whatever valid options came before, and leaves
            // the rest of the line unread.
            for (const ui_shot::Scene& s : ui_shot::all_scenes()) {
                std::printf("%-12s %s\n", s.name, s.about);
            }
            return 0;
        } else {
            return usage();
        }
    }
    // Width and height may be left out; the scene and the file may not.
    if (options.scene.empty() || options.out.empty()) return usage();
    eng::log::open("", true);
    ui_shot::Stage stage;
    eng::Image picture;
    std::string error;
    if (!ui_shot::run(options, stage, picture, &error)) {
        std::fprintf(stderr, "ui_shot: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, scene %s\n", options.out.string().c_str(), picture.width,
                picture.height, options.scene.c_str());
    return 0;
}
