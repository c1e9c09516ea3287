#pragma once
// The pixel formats of textures, one list for the whole program: picture decoders and texture
// preparation produce these values and the render device uploads them as they stand.
#include <cstdint>

namespace eng {

enum class TextureFormat : uint8_t {
    rgba8 = 0,
    r8 = 1,
    r16f = 2,
    rg16f = 3,
    rgba16f = 4,
    r11g11b10f = 5,
    r32f = 6,
    bc1 = 7,
    bc2 = 8,
    bc3 = 9,
    d24s8 = 10,
    d32f = 11,
    rgba32f = 12,
};

// Stored as 4 x 4 blocks: 8 bytes each for BC1, 16 for BC2 and BC3 (see bc.h).
constexpr bool is_bc(TextureFormat format) {
    return format == TextureFormat::bc1 || format == TextureFormat::bc2 || format == TextureFormat::bc3;
}

}  // namespace eng
