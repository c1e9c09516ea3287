/*
 * Expands BC1, BC2 and BC3 texture blocks of 4 x 4 pixels into RGBA8. The level decoder checks the
 * sizes, walks the blocks row by row and decodes each into a 64-byte scratch buffer. From there it
 * copies only the pixels that lie inside the image. The size helpers round up to whole blocks in
 * the same way as the level decoder.
 */
#include "Engine/Core/bc.h"

#include <algorithm>
#include <cstring>

namespace eng {

namespace {

struct Rgb {
    uint32_t r, g, b;
};

// Widened by scaling, not by bit replication: floor(v * 255 / max).
Rgb expand565(uint32_t c) {
    return {((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

}  // namespace

void decode_bc_block(const uint8_t* block, bool four_colours, uint8_t* rgba) {
    uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    Rgb a = expand565(c0), b = expand565(c1);
    uint8_t palette[4][4] = {
        {uint8_t(a.r), uint8_t(a.g), uint8_t(a.b), 255},
        {uint8_t(b.r), uint8_t(b.g), uint8_t(b.b), 255},
        {},
        {},
    };
    if (c1 < c0 || four_colours) {
        // Adding 1 before dividing rounds to the nearest value: channels of 255 and 0 give 511 / 3
        // = 170 here and 256 / 3 = 85 for the other third.
        palette[2][0] = uint8_t((2 * a.r + b.r + 1) / 3);
        palette[2][1] = uint8_t((2 * a.g + b.g + 1) / 3);
        palette[2][2] = uint8_t((2 * a.b + b.b + 1) / 3);
        palette[2][3] = 255;
        palette[3][0] = uint8_t((a.r + 2 * b.r + 1) / 3);
        palette[3][1] = uint8_t((a.g + 2 * b.g + 1) / 3);
        palette[3][2] = uint8_t((a.b + 2 * b.b + 1) / 3);
        palette[3][3] = 255;
    } else {
        palette[2][0] = uint8_t((a.r + b.r) / 2);
        palette[2][1] = uint8_t((a.g + b.g) / 2);
        palette[2][2] = uint8_t((a.b + b.b) / 2);
        palette[2][3] = 255;
        // entry 3 stays transparent black
    }
    uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                    uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, palette[(bits >> (2 * i)) & 3], 4);
}

void decode_bc_alpha(TextureFormat format, const uint8_t* block, uint8_t* rgba) {
    if (format == TextureFormat::bc2) {
        for (int k = 0; k < 8; ++k) {
            // Each byte holds two pixels, low nibble first; times 17 spreads 0..15 over 0..255
            // exactly, so 15 becomes 255.
            rgba[4 * (2 * k) + 3] = uint8_t((block[k] & 15) * 17);
            rgba[4 * (2 * k + 1) + 3] = uint8_t((block[k] >> 4) * 17);
        }
    } else if (format == TextureFormat::bc3) {
        uint32_t a0 = block[0], a1 = block[1];
        uint8_t palette[8];
        palette[0] = uint8_t(a0);
        palette[1] = uint8_t(a1);
        // The order of the endpoints picks the palette: six blends if the first is greater,
        // otherwise four blends plus fixed 0 and 255. With 255 and 0, the first blend is (6 * 255
        // + 3) / 7 = 219.
        if (a0 > a1) {
            for (uint32_t i = 1; i <= 6; ++i) palette[1 + i] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
        } else {
            for (uint32_t i = 1; i <= 4; ++i) palette[1 + i] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
            palette[6] = 0;
            palette[7] = 255;
        }
        uint64_t bits = 0;
        // The 16 three-bit indices fill 48 bits and cross byte borders, so the six bytes are
        // joined before shifting.
        for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = palette[(bits >> (3 * i)) & 7];
    }
}

size_t bc_block_bytes(TextureFormat format) {
    if (!is_bc(format)) return 0;
    return format == TextureFormat::bc1 ? 8 : 16;
}

size_t bc_row_pitch(TextureFormat format, uint32_t width) {
    return std::max<size_t>(1, (size_t(width) + 3) / 4) * bc_block_bytes(format);
}

size_t bc_level_bytes(TextureFormat format, uint32_t width, uint32_t height) {
    return bc_row_pitch(format, width) * std::max<size_t>(1, (size_t(height) + 3) / 4);
}

bool decode_bc_level(TextureFormat format, std::span<const uint8_t> data, uint32_t width,
                     uint32_t height, size_t row_pitch, uint8_t* rgba) {
    if (!is_bc(format)) return false;
    // Must come before the size check: with zero rows, rows - 1 would wrap round.
    if (width == 0 || height == 0) return true;
    size_t block = bc_block_bytes(format);
    size_t columns = std::max<size_t>(1, (size_t(width) + 3) / 4);
    size_t rows = (size_t(height) + 3) / 4;
    if (row_pitch < columns * block) return false;
    // The last block row only needs its own blocks, not a whole pitch.
    if (data.size() < (rows - 1) * row_pitch + columns * block) return false;
    uint8_t pixels[64];
    for (size_t r = 0; r < rows; ++r) {
        const uint8_t* row = data.data() + r * row_pitch;
        for (size_t c = 0; c < columns; ++c) {
            const uint8_t* b = row + c * block;
            if (format == TextureFormat::bc1) {
                decode_bc_block(b, false, pixels);
            } else {
                // The colour half lies second in the block but is decoded first, since it writes
                // all four channels and would overwrite the alpha.
                decode_bc_block(b + 8, true, pixels);
                decode_bc_alpha(format, b, pixels);
            }
            for (size_t y = 0; y < 4; ++y) {
                size_t py = r * 4 + y;
                if (py >= height) break;
                size_t px = c * 4;
                // Clips the right edge: at width 5 the second column starts at pixel 4 and copies
                // one pixel.
                size_t n = std::min<size_t>(4, width - px);
                std::memcpy(rgba + (py * width + px) * 4, pixels + y * 16, n * 4);
            }
        }
    }
    return true;
}

}  // namespace eng
