#include "Engine/Core/bc.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;

Pixel at(const uint8_t* rgba, int i) {
    return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
}

// Indices 0, 1, 2, 3 across every row.
constexpr uint8_t kRamp[4] = {0xE4, 0xE4, 0xE4, 0xE4};

TEST(BcBlock, PalettesByModeAndForcedFourColours) {
    struct Case {
        uint16_t c0, c1;
        bool four;
        Pixel e0, e1, e2, e3;
    };
    const Case cases[] = {
        // red over blue: four colours, thirds rounded up
        {0xF800, 0x001F, false, {255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}},
        // blue under red: three colours, a half and transparent black
        {0x001F, 0xF800, false, {0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}},
        // the same block with four colours forced (BC2/BC3 colour blocks)
        {0x001F, 0xF800, true, {0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}},
        // equal colours count as three-colour mode
        {0x07E0, 0x07E0, false, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}},
        // widening scales (16/31 -> 131, 32/63 -> 129), bit replication would give 132 and 130
        {0x8410, 0x0000, false, {131, 129, 131, 255}, {0, 0, 0, 255}, {87, 86, 87, 255}, {44, 43, 44, 255}},
    };
    for (const Case& c : cases) {
        uint8_t block[8] = {uint8_t(c.c0), uint8_t(c.c0 >> 8), uint8_t(c.c1), uint8_t(c.c1 >> 8),
                            kRamp[0], kRamp[1], kRamp[2], kRamp[3]};
        uint8_t rgba[64];
        eng::decode_bc_block(block, c.four, rgba);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(testing::Message() << "c0 " << c.c0 << " c1 " << c.c1 << " row " << row);
            EXPECT_EQ(at(rgba, row * 4 + 0), c.e0);
            EXPECT_EQ(at(rgba, row * 4 + 1), c.e1);
            EXPECT_EQ(at(rgba, row * 4 + 2), c.e2);
            EXPECT_EQ(at(rgba, row * 4 + 3), c.e3);
        }
    }
}

TEST(BcBlock, IndicesTakeTwoBitsPerPixelLowFirst) {
    // pixel 5 -> index 1, pixel 15 -> index 3, everything else 0
    uint32_t bits = (1u << 10) | (3u << 30);
    uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, uint8_t(bits), uint8_t(bits >> 8),
                        uint8_t(bits >> 16), uint8_t(bits >> 24)};
    uint8_t rgba[64];
    eng::decode_bc_block(block, false, rgba);
    EXPECT_EQ(at(rgba, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(rgba, 5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(rgba, 15), (Pixel{85, 0, 170, 255}));
    EXPECT_EQ(at(rgba, 14), (Pixel{255, 0, 0, 255}));
}

TEST(BcAlpha, ExplicitAndInterpolated) {
    uint8_t rgba[64] = {};
    const uint8_t bc2[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    eng::decode_bc_alpha(eng::TextureFormat::bc2, bc2, rgba);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgba[4 * i + 3], i * 17) << i;

    // indices 0..7 twice: 0xFAC688 is octal 76543210
    const uint8_t eight[8] = {255, 0, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    eng::decode_bc_alpha(eng::TextureFormat::bc3, eight, rgba);
    const int want8[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgba[4 * i + 3], want8[i % 8]) << i;

    const uint8_t six[8] = {0, 255, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    eng::decode_bc_alpha(eng::TextureFormat::bc3, six, rgba);
    const int want6[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgba[4 * i + 3], want6[i % 8]) << i;
}

TEST(BcLevel, ClipsPartialBlocksAndHonoursRowPitch) {
    // 5 x 6 pixels: 2 x 2 blocks; a pitch of 24 bytes leaves 8 unused bytes per block row.
    const size_t pitch = 24;
    std::vector<uint8_t> data(pitch * 2, 0xEE);
    auto put = [&](size_t row, size_t column, uint16_t colour) {
        uint8_t* b = &data[row * pitch + column * 8];
        b[0] = uint8_t(colour);
        b[1] = uint8_t(colour >> 8);
        b[2] = b[3] = 0;
        b[4] = b[5] = b[6] = b[7] = 0;  // every pixel takes c0
    };
    put(0, 0, 0xF800);
    put(0, 1, 0x07E0);
    put(1, 0, 0x001F);
    put(1, 1, 0xFFFF);
    std::vector<uint8_t> rgba(5 * 6 * 4, 1);
    ASSERT_TRUE(eng::decode_bc_level(eng::TextureFormat::bc1, std::span(data).first(pitch + 16), 5, 6, pitch, rgba.data()));
    auto pixel = [&](int x, int y) { return at(rgba.data(), y * 5 + x); };
    EXPECT_EQ(pixel(3, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(4, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(0, 5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel(4, 5), (Pixel{255, 255, 255, 255}));

    // One byte short of the last block, and a pitch below one block row: refused.
    EXPECT_FALSE(eng::decode_bc_level(eng::TextureFormat::bc1, std::span(data).first(pitch + 15), 5, 6, pitch, rgba.data()));
    EXPECT_FALSE(eng::decode_bc_level(eng::TextureFormat::bc1, data, 5, 6, 15, rgba.data()));
    EXPECT_EQ(eng::bc_level_bytes(eng::TextureFormat::bc3, 1, 1), 16u);
    EXPECT_EQ(eng::bc_level_bytes(eng::TextureFormat::bc1, 9, 5), 3u * 2u * 8u);
}

TEST(BcLevel, OnlyBlockFormatsHaveBlocks) {
    // Every format value, and one past the list: a format without blocks has no block size
    // and is refused, so no caller decodes an uncompressed level as blocks.
    std::vector<uint8_t> data(64, 0);
    std::vector<uint8_t> rgba(4 * 4 * 4, 1);
    const size_t block_bytes[] = {0, 0, 0, 0, 0, 0, 0, 8, 16, 16, 0, 0, 0};
    for (int value = 0; value <= 12; ++value) {
        const auto format = eng::TextureFormat(value);
        const size_t block = block_bytes[value];
        EXPECT_EQ(eng::is_bc(format), block != 0) << value;
        EXPECT_EQ(eng::bc_block_bytes(format), block) << value;
        EXPECT_EQ(eng::bc_level_bytes(format, 8, 4), 2 * block) << value;
        EXPECT_EQ(eng::decode_bc_level(format, data, 4, 4, 16, rgba.data()), block != 0) << value;
    }
}

}  // namespace
