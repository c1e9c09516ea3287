// fuzz_image_dds: the DDS reader, every level it keeps decoded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Engine/Core/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::image::DdsFile file;
    std::string error;
    std::span<const uint8_t> bytes(data, size);
    if (!eng::image::parse_dds(bytes, file, &error)) return 0;
    for (size_t i = 0; i < file.levels.size(); ++i) {
        eng::Image image;
        if (!eng::image::decode_dds_level(file, i, image, &error)) __builtin_trap();
        if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) __builtin_trap();
    }
    return 0;
}
