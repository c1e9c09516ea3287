/*
 * Tests the picture readers and the PNG writer on files built byte by byte in memory. Header
 * helpers fill in the fixed fields, each test appends pixel data, and the decoded result is
 * compared pixel by pixel as RGBA. Tables of damaged files check that a refusal sets an error text
 * and leaves no pixels behind. Most expected values can be worked out by hand from the bytes
 * beside them.
 */
#include "Engine/Core/image_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Pixel = std::array<int, 4>;

// Does no bounds check, so x and y must lie inside a decoded picture.
Pixel pixel(const eng::Image& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Little-endian, as TGA and DDS store their numbers; the buffer must already reach past the
// written bytes.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// An 18-byte header with no ID field and no colour map. In the descriptor, 0x20 means top-down,
// 0x10 right-to-left, and the low four bits count the alpha bits.
Bytes tga_header(int type, int width, int height, int depth, int descriptor) {
    Bytes b(18, 0);
    b[2] = uint8_t(type);
    put16(b, 12, uint32_t(width));
    put16(b, 14, uint32_t(height));
    b[16] = uint8_t(depth);
    b[17] = uint8_t(descriptor);
    return b;
}

// The 4-byte signature plus a 124-byte header, so pixel data starts at 128. Height is stored
// before width. A null fourcc leaves that field zero for uncompressed formats.
Bytes dds_header(int width, int height, int mips, uint32_t pf_flags, const char* fourcc, int bits,
                 uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    Bytes h(128, 0);
    std::memcpy(h.data(), "DDS ", 4);
    put32(h, 4, 124);
    put32(h, 12, uint32_t(height));
    put32(h, 16, uint32_t(width));
    put32(h, 28, uint32_t(mips));
    put32(h, 76, 32);
    put32(h, 80, pf_flags);
    if (fourcc) std::memcpy(&h[84], fourcc, 4);
    put32(h, 88, uint32_t(bits));
    put32(h, 92, r);
    put32(h, 96, g);
    put32(h, 100, b);
    put32(h, 104, a);
    return h;
}

TEST(Tga, PlainPicturesFollowTheirOrientation) {
    // 2 x 2, 24-bit BGR, stored bottom-up: the first stored row is the bottom one.
    Bytes bottom_up = tga_header(2, 2, 2, 24, 0);
    // The first triple, 0, 0, 255, is red in BGR order and belongs at the bottom left, (0, 1).
    for (int v : {0, 0, 255, 0, 255, 0, /*top:*/ 255, 0, 0, 255, 255, 255}) bottom_up.push_back(uint8_t(v));
    eng::Image image;
    std::string error;
    ASSERT_TRUE(eng::image::decode(bottom_up, image, &error)) << error;
    EXPECT_EQ(pixel(image, 0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel(image, 1, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixel(image, 0, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 1, 1), (Pixel{0, 255, 0, 255}));

    // Top-down and right-to-left grey with alpha (type 3, 16 bits), after an ID field.
    Bytes grey = tga_header(3, 2, 1, 16, 0x20 | 0x10 | 8);
    // Byte 0 is the length of the ID field, so the reader must skip "abc" before the first pixel.
    grey[0] = 3;
    grey.insert(grey.end(), {'a', 'b', 'c', 10, 20, 30, 40});
    ASSERT_TRUE(eng::image::decode_tga(grey, image, &error)) << error;
    // The pair 10, 20 is stored first but lands at x = 1 because the row runs right to left.
    EXPECT_EQ(pixel(image, 0, 0), (Pixel{30, 30, 30, 40}));
    EXPECT_EQ(pixel(image, 1, 0), (Pixel{10, 10, 10, 20}));
}

TEST(Tga, RunLengthPacketsMayCrossRows) {
    // 3 x 2 top-down, 32-bit: a run of 4 then a raw packet of 2.
    Bytes b = tga_header(10, 3, 2, 32, 0x28);
    // The top bit of a packet byte marks a run and the low seven bits hold the count less one:
    // 0x83 repeats one pixel 4 times, 0x01 precedes 2 raw pixels. The run fills row 0 and spills
    // into (0, 1).
    b.insert(b.end(), {0x83, 1, 2, 3, 4, 0x01, 10, 20, 30, 40, 50, 60, 70, 80});
    eng::Image image;
    std::string error;
    ASSERT_TRUE(eng::image::decode_tga(b, image, &error)) << error;
    EXPECT_EQ(pixel(image, 0, 1), (Pixel{3, 2, 1, 4}));
    EXPECT_EQ(pixel(image, 1, 1), (Pixel{30, 20, 10, 40}));
    EXPECT_EQ(pixel(image, 2, 1), (Pixel{70, 60, 50, 80}));

    // Grey runs (type 11); a run longer than the picture is cut at its end.
    Bytes g = tga_header(11, 2, 2, 8, 0x20);
    // 0xFF asks for 128 pixels where the picture has only 4.
    g.insert(g.end(), {0xFF, 99});
    ASSERT_TRUE(eng::image::decode_tga(g, image, &error)) << error;
    EXPECT_EQ(pixel(image, 1, 1), (Pixel{99, 99, 99, 255}));
}

TEST(Tga, BadFilesAreRefusedWithoutCrashing) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes plain = tga_header(2, 4, 4, 32, 0);
    // One byte short of the 64 that 4 x 4 pixels of 32 bits need.
    plain.resize(18 + 4 * 4 * 4 - 1);
    Bytes rle = tga_header(10, 300, 1, 24, 0);
    rle.insert(rle.end(), {0xFF, 1, 2, 3});  // 128 of 300 pixels
    Bytes raw_short = tga_header(10, 4, 1, 24, 0);
    // 0x03 announces 4 raw pixels, 12 bytes, but only 6 follow.
    raw_short.insert(raw_short.end(), {0x03, 1, 2, 3, 4, 5, 6});
    Bytes map_past_end = tga_header(2, 1, 1, 24, 0);
    map_past_end[1] = 1;
    // Claims 1000 map entries of 24 bits, 3000 bytes to skip in a file that ends at the header.
    put16(map_past_end, 5, 1000);
    map_past_end[7] = 24;
    const Case cases[] = {
        {"short header", Bytes(17, 0)},
        {"colour-mapped type", tga_header(1, 1, 1, 8, 0)},
        {"bad depth", tga_header(2, 1, 1, 8, 0)},
        {"zero width", tga_header(2, 0, 1, 24, 0)},
        {"truncated plain data", plain},
        {"runs stop early", rle},
        {"raw packet past the end", raw_short},
        {"colour map past the end", map_past_end},
    };
    for (const Case& c : cases) {
        eng::Image image;
        image.width = 7;
        std::string error;
        EXPECT_FALSE(eng::image::decode_tga(c.bytes, image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(image.empty() && image.pixels.empty()) << c.what;
    }
}

TEST(Dds, UncompressedMasksAndMipChain) {
    // 2 x 1, 32-bit BGRA with alpha, two levels.
    Bytes b = dds_header(2, 1, 2, 0x41, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8, /*level 1:*/ 9, 9, 9, 9});
    eng::image::DdsFile file;
    std::string error;
    ASSERT_TRUE(eng::image::parse_dds(b, file, &error)) << error;
    EXPECT_EQ(file.levels.size(), 2u);
    eng::Image image;
    ASSERT_TRUE(eng::image::decode(b, image, &error)) << error;
    EXPECT_EQ(pixel(image, 0, 0), (Pixel{3, 2, 1, 4}));
    EXPECT_EQ(pixel(image, 1, 0), (Pixel{7, 6, 5, 8}));

    // 24-bit RGB without an alpha flag, and 5:6:5 masks in a 32-bit word widened by scaling.
    Bytes rgb = dds_header(1, 1, 0, 0x40, nullptr, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    rgb.insert(rgb.end(), {10, 20, 30});
    ASSERT_TRUE(eng::image::decode(rgb, image, &error)) << error;
    EXPECT_EQ(pixel(image, 0, 0), (Pixel{10, 20, 30, 255}));
    Bytes wide = dds_header(1, 1, 1, 0x40, nullptr, 32, 0xF800, 0x07E0, 0x001F, 0);
    // Reads as 0x8410: red 16, green 32, blue 16. Scaled and rounded down, 16 * 255 / 31 gives 131
    // and 32 * 255 / 63 gives 129.
    wide.insert(wide.end(), {0x10, 0x84, 0, 0});
    ASSERT_TRUE(eng::image::decode(wide, image, &error)) << error;
    EXPECT_EQ(pixel(image, 0, 0), (Pixel{131, 129, 131, 255}));

    // Nine levels claimed, one and a half present: only the whole one is kept.
    Bytes chain = dds_header(8, 8, 9, 0x4, "DXT1", 0, 0, 0, 0, 0);
    // An 8 x 8 BC1 level is four blocks of 8 bytes, 32 in all; the next level needs 8 bytes and
    // gets 4.
    chain.resize(128 + 32 + 4);
    ASSERT_TRUE(eng::image::parse_dds(chain, file, &error)) << error;
    EXPECT_EQ(file.levels.size(), 1u);
    EXPECT_EQ(file.format, eng::TextureFormat::bc1);
}

TEST(Dds, BadFilesAreRefused) {
    Bytes level_missing = dds_header(4, 4, 1, 0x4, "DXT5", 0, 0, 0, 0, 0);
    // A 4 x 4 DXT5 level is a single 16-byte block, here one byte short.
    level_missing.resize(128 + 15);
    // Each side exceeds max_side, and the product of the two would wrap to 0 in 32 bits.
    Bytes huge = dds_header(65536, 65536, 1, 0x4, "DXT1", 0, 0, 0, 0, 0);
    Bytes no_masks = dds_header(1, 1, 1, 0x40, nullptr, 32, 0, 0, 0, 0);
    // Room for the one 4-byte pixel, so the data length is not what gets this file refused.
    no_masks.resize(132);
    const std::pair<const char*, Bytes> cases[] = {
        {"short", Bytes{'D', 'D', 'S', ' ', 0}},
        {"unknown fourcc", dds_header(4, 4, 1, 0x4, "ATI2", 0, 0, 0, 0, 0)},
        {"16-bit", dds_header(4, 4, 1, 0x40, nullptr, 16, 0xF800, 0x7E0, 0x1F, 0)},
        {"zero height", dds_header(4, 0, 1, 0x4, "DXT1", 0, 0, 0, 0, 0)},
        {"too large", huge},
        {"level 0 cut", level_missing},
        {"no colour masks", no_masks},
    };
    for (const auto& [what, bytes] : cases) {
        eng::Image image;
        std::string error;
        EXPECT_FALSE(eng::image::decode_dds(bytes, image, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_TRUE(image.pixels.empty()) << what;
    }
}

TEST(Png, EncodeDecodeRoundTripAndRefusals) {
    eng::Image image;
    image.width = 3;
    image.height = 2;
    // 3 x 2 pixels of 4 bytes make 24 values; the largest, 230, still fits a byte.
    for (int i = 0; i < 24; ++i) image.pixels.push_back(uint8_t(i * 10));
    std::vector<uint8_t> png = eng::image::encode_png(image);
    ASSERT_GT(png.size(), 8u);
    eng::Image back;
    std::string error;
    ASSERT_TRUE(eng::image::decode(png, back, &error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    // PNG is lossless, so the bytes must match exactly, alpha included.
    EXPECT_EQ(back.pixels, image.pixels);

    eng::Image wrong = image;
    wrong.pixels.pop_back();
    EXPECT_TRUE(eng::image::encode_png(wrong).empty());
    EXPECT_TRUE(eng::image::encode_png(eng::Image{}).empty());

    // A PNG signature with nothing usable behind it, and a GIF that stb could read but we do not.
    png.resize(30);
    EXPECT_FALSE(eng::image::decode(png, back, &error));
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(eng::image::decode_common(gif, back, &error));
}

}  // namespace
