// fuzz_image_tga: the TGA reader must refuse or decode any bytes without touching memory it
// does not own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Engine/Core/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::Image image;
    std::string error;
    if (eng::image::decode_tga(std::span<const uint8_t>(data, size), image, &error)) {
        if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) __builtin_trap();
    }
    return 0;
}
