// Draws a named world scene off-screen and writes it as a PNG.
//   world_shot --scene NAME --out FILE.png [--width W --height H] [--check]
//   world_shot --scene map --data FOLDER --map ID --eye X,Y,Z --yaw D --pitch D [--night]
//              [--sun-shadows] --out FILE.png
//   world_shot --scene fidelity [--fidelity off|subtle|rich|cinematic|clean] [--samples 1|2|4|8]
//              [--water] --out FILE.png
//   world_shot --scene stage --data FOLDER --force N [--parts A,B] [--angle D] --out FILE.png
//   world_shot --list
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "shot.h"

namespace {

// Returns the exit code so that main can leave with return usage(). Bad values exit with 2 as
// well, while a scene that fails exits with 1.
int usage() {
    std::fprintf(stderr,
                 "usage: world_shot --scene NAME --out FILE.png [--width W --height H] [--check]\n"
                 "       world_shot --scene map --data FOLDER --map ID --eye X,Y,Z --yaw D --pitch D\n"
                 "                  [--night] [--sun-shadows] --out FILE.png\n"
                 "       world_shot --scene fidelity [--fidelity off|subtle|rich|cinematic|clean]\n"
                 "                  [--samples 1|2|4|8] [--water] --out FILE.png\n"
                 "       world_shot --scene stage --data FOLDER --force N [--parts A,B] [--angle D]\n"
                 "                  --out FILE.png\n"
                 "       world_shot --list\n");
    return 2;
}

// Both ends are allowed: 16 and 8192 pass, 15 does not. out may already hold the refused number
// when this returns false, so the caller has to stop there.
bool size_arg(const char* text, int32_t& out) { return eng::parse_int(text, out) && out >= 16 && out <= 8192; }

bool angle_arg(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    // end == text means no number was read, and a character left at end means something follows
    // it: "90" passes, "90deg" stops at the d and fails. A NaN fails too, as both comparisons with
    // it are false.
    return end != text && !*end && out >= -360 && out <= 360;
}

bool parts_arg(const char* text, std::vector<uint16_t>& out) {
    out.clear();
    for (std::string_view item : eng::split(text, ',')) {
        int32_t n = 0;
        // The range is tested while the number is still 32 bits wide; after the cast 65536 would
        // have become part 0. In "3,70000" the 3 is already stored when the second item fails, so
        // out is of use only when the result is true.
        if (!eng::parse_int(item, n) || n < 0 || n > 65535) return false;
        out.push_back(uint16_t(n));
    }
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    world_shot::Options o;
    // An option that takes a value moves i past it with ++i, so the value is not read as the next
    // option. One that stands last without its value matches no branch and ends in usage(). When
    // an option is repeated, the later value wins.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--scene") == 0 && has_value) {
            o.scene = argv[++i];
        } else if (std::strcmp(a, "--out") == 0 && has_value) {
            o.out = argv[++i];
        } else if ((std::strcmp(a, "--width") == 0 || std::strcmp(a, "--height") == 0) && has_value) {
            // a[2] is the first letter after the dashes, enough to tell --width from --height in
            // this branch.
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
            // Tells an eye given as 0,0,0 from none given; the map scene refuses to start without
            // one.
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
        } else if (std::strcmp(a, "--fidelity") == 0 && has_value) {
            o.fidelity = argv[++i];
            const char* names[] = {"off", "subtle", "rich", "cinematic", "clean"};
            // Checked here because the fidelity scene compares the name with its presets and draws
            // with none when nothing matches, so a misspelt preset would pass for off. The
            // comparison is by text, since o.fidelity is a string and not a pointer.
            if (std::none_of(std::begin(names), std::end(names), [&](const char* n) { return o.fidelity == n; })) {
                std::fprintf(stderr, "--fidelity wants off, subtle, rich, cinematic or clean\n");
                return 2;
            }
        } else if (std::strcmp(a, "--samples") == 0 && has_value) {
            // A text that is no number stops at the first test, so o.samples is compared only
            // after a successful parse.
            if (!eng::parse_int(argv[++i], o.samples) ||
                (o.samples != 1 && o.samples != 2 && o.samples != 4 && o.samples != 8)) {
                std::fprintf(stderr, "--samples wants 1, 2, 4 or 8\n");
                return 2;
            }
        } else if (std::strcmp(a, "--water") == 0) {
            o.water = true;
        } else if (std::strcmp(a, "--force") == 0 && has_value) {
            // 0 and 255 are both accepted, so the number fits in one byte.
            if (!eng::parse_int(argv[++i], o.force) || o.force < 0 || o.force > 255) {
                std::fprintf(stderr, "--force wants 0 to 255\n");
                return 2;
            }
        } else if (std::strcmp(a, "--parts") == 0 && has_value) {
            if (!parts_arg(argv[++i], o.parts)) {
                std::fprintf(stderr, "--parts wants part numbers, 0 to 65535, separated by commas\n");
                return 2;
            }
        } else if (std::strcmp(a, "--angle") == 0 && has_value) {
            if (!angle_arg(argv[++i], o.angle)) {
                std::fprintf(stderr, "--angle wants degrees, -360 to 360\n");
                return 2;
            }
        } else if (std::strcmp(a, "--check") == 0) {
            o.check = true;
        } else if (std::strcmp(a, "--list") == 0) {
            // Acts as soon as it is reached: a bad option before it still ends the program with 2,
            // and whatever follows it is not looked at.
            for (const world_shot::Scene& s : world_shot::all_scenes()) std::printf("%-8s %s\n", s.name, s.about);
            return 0;
        } else {
            return usage();
        }
    }
    // A scene is needed in every case, but the output file may be left out with --check, where the
    // findings count and not the picture.
    if (o.scene.empty() || (o.out.empty() && !o.check)) return usage();
    eng::log::open("", true);
    eng::Image picture;
    std::string error;
    // On failure the reason comes back in error and the exit code is 1, which lets a script tell
    // it from the 2 of a wrong command line.
    if (!world_shot::run(o, picture, &error)) {
        std::fprintf(stderr, "world_shot: %s\n", error.c_str());
        return 1;
    }
    // The size comes from the picture itself and not from the options, so it shows what was drawn
    // even when no width or height was given.
    std::printf("%s: %dx%d, scene %s\n", o.out.empty() ? "(not written)" : o.out.string().c_str(), picture.width,
                picture.height, o.scene.c_str());
    return 0;
}
