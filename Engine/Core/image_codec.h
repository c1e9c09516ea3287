#pragma once
// Picture files to and from eng::Image: our own TGA and DDS readers, stb_image for PNG, JPEG
// and BMP, stb_image_write for PNG. Every reader checks sizes before it allocates.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/Core/texture_format.h"

namespace eng::image {

// Larger pictures are refused before anything is allocated.
constexpr int64_t max_side = 16384;
constexpr int64_t max_pixels = int64_t(64) << 20;  // 256 MiB as RGBA8
bool size_allowed(int64_t width, int64_t height);

// DDS (first level), PNG, JPEG and BMP by their signatures, otherwise TGA. On failure the
// picture is left empty and the error text says why.
bool decode(std::span<const uint8_t> bytes, Image& out, std::string* error);
bool decode_tga(std::span<const uint8_t> bytes, Image& out, std::string* error);
bool decode_dds(std::span<const uint8_t> bytes, Image& out, std::string* error);
// PNG, JPEG and BMP only (the signature is checked first).
bool decode_common(std::span<const uint8_t> bytes, Image& out, std::string* error);

// PNG file bytes; empty when the picture is empty or its pixel buffer has the wrong size.
std::vector<uint8_t> encode_png(const Image& picture);

// A parsed DDS file: its pixel format and the levels that lie wholly inside the file.
struct DdsLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t row_pitch = 0;
    std::span<const uint8_t> bytes;  // points into the parsed file
};
struct DdsFile {
    // BC1, BC2 or BC3; uncompressed files (laid out by the bits and masks below) decode to rgba8.
    TextureFormat format = TextureFormat::rgba8;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;          // 24 or 32 when uncompressed
    uint32_t masks[4] = {0, 0, 0, 0};     // red, green, blue, alpha (alpha 0: opaque)
    std::vector<DdsLevel> levels;         // at least one on success
};
bool parse_dds(std::span<const uint8_t> bytes, DdsFile& out, std::string* error);
// Decodes one level of a parsed file into RGBA8.
bool decode_dds_level(const DdsFile& file, size_t level, Image& out, std::string* error);

}  // namespace eng::image
