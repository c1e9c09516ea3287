// Draws a named world scene off-screen and writes it as a PNG.
//   world_shot --scene NAME --out FILE.png [--width W --height H] [--check]
//   world_shot --scene map --data FOLDER --map ID --eye X,Y,Z --yaw D --pitch D [--night]
//              [--sun-shadows] --out FILE.png
//   world_shot --list
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "shot.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: world_shot --scene NAME --out FILE.png [--width W --height H] [--check]\n"
                 "       world_shot --scene map --data FOLDER --map ID --eye X,Y,Z --yaw D --pitch D\n"
                 "                  [--night] [--sun-shadows] --out FILE.png\n"
                 "       world_shot --list\n");
    return 2;
}

bool size_arg(const char* text, int32_t& out) { return eng::parse_int(text, out) && out >= 16 && out <= 8192; }

bool angle_arg(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && !*end && out >= -360 && out <= 360;
}

}  // namespace

int main(int argc, char** argv) {
    world_shot::Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--scene") == 0 && has_value) {
            o.scene = argv[++i];
        } else if (std::strcmp(a, "--out") == 0 && has_value) {
            o.out = argv[++i];
        } else if ((std::strcmp(a, "--width") == 0 || std::strcmp(a, "--height") == 0) && has_value) {
            if (!size_arg(argv[++i], a[2] == 'w' ? o.width : o.height)) {
                std::fprintf(stderr, "%s wants 16 to 8192\n", a);
                return 2;
            }
        } else if (std::strcmp(a, "--data") == 0 && has_value) {
            o.data = argv[++i];
        } else if (std::strcmp(a, "--map") == 0 && has_value) {
            o.map = argv[++i];
        } else if (std::strcmp(a, "--eye") == 0 && has_value) {
            if (!world_shot::parse_point(argv[++i], o.eye)) {
                std::fprintf(stderr, "--eye wants X,Y,Z (cm)\n");
                return 2;
            }
            o.has_eye = true;
        } else if ((std::strcmp(a, "--yaw") == 0 || std::strcmp(a, "--pitch") == 0) && has_value) {
            if (!angle_arg(argv[++i], a[2] == 'y' ? o.yaw : o.pitch)) {
                std::fprintf(stderr, "%s wants degrees, -360 to 360\n", a);
                return 2;
            }
        } else if (std::strcmp(a, "--night") == 0) {
            o.night = true;
        } else if (std::strcmp(a, "--sun-shadows") == 0) {
            o.sun_shadows = true;
        } else if (std::strcmp(a, "--check") == 0) {
            o.check = true;
        } else if (std::strcmp(a, "--list") == 0) {
            for (const world_shot::Scene& s : world_shot::all_scenes()) std::printf("%-8s %s\n", s.name, s.about);
            return 0;
        } else {
            return usage();
        }
    }
    if (o.scene.empty() || (o.out.empty() && !o.check)) return usage();
    eng::log::open("", true);
    eng::Image picture;
    std::string error;
    if (!world_shot::run(o, picture, &error)) {
        std::fprintf(stderr, "world_shot: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, scene %s\n", o.out.empty() ? "(not written)" : o.out.string().c_str(), picture.width,
                picture.height, o.scene.c_str());
    return 0;
}
