// png_pixels FILE: a picture's pixels for scripts/tests/png_check.py, which decodes PNG rows in Python
// a hundred times more slowly. Writes "WIDTH HEIGHT\n" and then the RGBA8 rows, top-down, to
// standard output; exits 1 with the reason on standard error when the file cannot be read.
#include <cstdio>
#include <string>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_pixels FILE\n");
        return 2;
    }
    const auto bytes = eng::fs::read_file(argv[1]);
    if (!bytes) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    eng::Image picture;
    std::string error;
    if (!eng::image::decode_common(*bytes, picture, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::printf("%d %d\n", int(picture.width), int(picture.height));
    std::fflush(stdout);
    const size_t written = std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), stdout);
    return written == picture.pixels.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
