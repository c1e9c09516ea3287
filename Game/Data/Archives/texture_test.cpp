/*
 * Checks picture decoding, texture preparation and colour keys against pictures made in memory or
 * written to a temporary client folder. Small helpers build flat RGBA8 images and patch single
 * pixels, so each expectation can be worked out by hand. The decoding test goes through a real
 * folder on disk, while the others call the texture functions directly. Inputs sit on or one step
 * beside a limit wherever a limit is under test, so changing a threshold or the rounding in the
 * code means reworking the numbers here.
 */
#include "Game/Data/Archives/texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv1::data {
namespace {

// The list must hold exactly four values, one pixel; another length would shift every offset that
// at() computes.
eng::Image solid(int w, int h, std::initializer_list<uint8_t> rgba) {
    eng::Image image;
    image.width = w;
    image.height = h;
    for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), rgba);
    return image;
}

// Rows are top-down with four bytes a pixel, so in a 5-wide image (4, 1) starts at byte (1 * 5 +
// 4) * 4 = 36. There is no bounds check, and the pointer lasts only until the pixel vector
// reallocates.
uint8_t* at(eng::Image& image, int x, int y) { return &image.pixels[(size_t(y) * image.width + x) * 4]; }

void set(eng::Image& image, int x, int y, std::initializer_list<uint8_t> rgba) {
    std::copy(rgba.begin(), rgba.end(), at(image, x, y));
}

TEST(Pictures, EveryFormatOfTheStandardFolderDecodes) {
    fixtures::TempFolder dir("pictures");
    std::string error;
    ASSERT_TRUE(fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));
    for (const auto& desc : fixtures::standard_pictures()) {
        SCOPED_TRACE(std::string(desc.name) + " as " + desc.format);
        auto bytes = folder.read(desc.kind, desc.name);
        ASSERT_TRUE(bytes);
        eng::Image image;
        ASSERT_TRUE(decode_image(*bytes, image, &error)) << error;
        eng::Image want = fixtures::picture_expected(desc);
        ASSERT_EQ(image.width, want.width);
        ASSERT_EQ(image.height, want.height);
        // Lossless formats must match byte for byte; lossy ones cannot, so they are held to a mean
        // error instead.
        if (!fixtures::picture_is_lossy(desc)) {
            EXPECT_EQ(image.pixels, want.pixels);
        } else {
            long total = 0;
            // Both operands are widened to int first, so the difference keeps its sign until
            // abs(). Alpha bytes count in the mean like the colour bytes.
            for (size_t i = 0; i < want.pixels.size(); ++i) total += std::abs(int(image.pixels[i]) - int(want.pixels[i]));
            EXPECT_LT(double(total) / double(want.pixels.size()), 6.0);
        }
    }
}

TEST(Pictures, LoadTextureKeepsCompressedLevelsOrMakesMips) {
    const std::pair<int, eng::TextureFormat> kinds[] = {
        {1, eng::TextureFormat::bc1}, {2, eng::TextureFormat::bc2}, {3, eng::TextureFormat::bc3}};
    for (auto [kind, format] : kinds) {
        eng::Image source = fixtures::block_exact(12, 8, uint32_t(kind), kind != 1);
        auto file = fixtures::dds(source, kind, true);
        PreparedTexture t;
        std::string error;
        ASSERT_TRUE(load_texture(file, true, t, &error)) << error;
        EXPECT_EQ(t.format, format);
        EXPECT_EQ(t.width, 12u);
        EXPECT_EQ(t.height, 8u);
        // Each side halves rounding down but stops at 1, so 3x2 is followed by 1x1.
        ASSERT_EQ(t.levels.size(), 4u);  // 12x8, 6x4, 3x2, 1x1
        // A 4x4 block takes 8 bytes in BC1 and 16 in BC2 and BC3. 12x8 texels are 3 x 2 blocks, so
        // level 0 is 48 or 96 bytes.
        size_t block = kind == 1 ? 8 : 16;
        EXPECT_EQ(t.levels[0].size(), 3 * 2 * block);
        // A 1x1 level still occupies one whole block.
        EXPECT_EQ(t.levels[3].size(), block);
        EXPECT_EQ(t.blended, kind != 1);  // alphas in steps of 17: most are partial

        // Not kept: decoded to RGBA8 with levels of its own.
        ASSERT_TRUE(load_texture(file, false, t, &error)) << error;
        EXPECT_EQ(t.format, eng::TextureFormat::rgba8);
        EXPECT_EQ(t.levels.size(), 4u);
        EXPECT_EQ(t.levels[0].size(), 12u * 8 * 4);
    }
    // Asking to keep compressed data has no effect on a PNG: it still ends up with mip levels made
    // from the decoded pixels.
    auto png = fixtures::png(solid(5, 3, {1, 2, 3, 255}));
    PreparedTexture t;
    std::string error;
    ASSERT_TRUE(load_texture(png, true, t, &error));
    EXPECT_EQ(t.levels.size(), 3u);  // 5x3, 2x1, 1x1
    // The bytes carry the DDS mark but end long before a full header. The PNG's three levels are
    // still in t at this point, so the last check shows that a failed load also clears the output.
    const std::vector<uint8_t> junk = {'D', 'D', 'S', ' ', 1, 2, 3};
    EXPECT_FALSE(load_texture(junk, true, t, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(t.levels.empty());
}

TEST(Pictures, MipLevelsAreMeansOfTwoByTwoBlocks) {
    eng::Image image = solid(3, 2, {0, 0, 0, 255});
    // These go into the red channel row by row: 10, 20, 99 above 30, 41, 200. Halving a width of 3
    // gives 1, so the third column, 99 and 200, has no part in the mean.
    const uint8_t values[6] = {10, 20, 99, 30, 41, 200};
    for (int i = 0; i < 6; ++i) image.pixels[size_t(i) * 4] = values[i];
    PreparedTexture t = prepare_texture(image, true);
    ASSERT_EQ(t.levels.size(), 2u);  // 3x2 then 1x1
    EXPECT_EQ(t.levels[1].size(), 4u);
    // Adding 2 before the division rounds to nearest: 103 / 4 gives 25.
    EXPECT_EQ(t.levels[1][0], (10 + 20 + 30 + 41 + 2) / 4);
    EXPECT_EQ(t.levels[1][3], 255);
    EXPECT_EQ(prepare_texture(image, false).levels.size(), 1u);
    // An empty picture yields no levels at all, not a single level of size 0.
    EXPECT_TRUE(prepare_texture(eng::Image{}, true).levels.empty());
}

TEST(Pictures, AlphaCensus) {
    struct Case {
        // The three counts of a case must add up to 16, the number of texels in the image below.
        int transparent, partial, opaque;
        bool t, b, c;
    };
    const Case cases[] = {
        {16, 0, 0, true, false, false},   // nothing to draw
        {0, 0, 16, false, false, false},  // opaque
        {8, 0, 8, false, false, true},    // alpha test
        {7, 2, 7, false, false, true},    // 2 of 16 partial: exactly one in eight
        {7, 3, 6, false, true, false},    // more than one in eight: blended
        {0, 16, 0, false, true, false},
        {0, 1, 15, false, false, true},   // partial counts as see-through for the cut-out
    };
    for (const Case& c : cases) {
        eng::Image image = solid(16, 1, {9, 9, 9, 0});
        int i = 0;
        // The alphas are the outermost values of each class: 5 is the highest transparent one, 249
        // and 6 are the two ends of partial, and 250 is the lowest opaque one.
        for (int k = 0; k < c.transparent; ++k) image.pixels[size_t(i++) * 4 + 3] = 5;
        for (int k = 0; k < c.partial; ++k) image.pixels[size_t(i++) * 4 + 3] = k % 2 ? 6 : 249;
        for (int k = 0; k < c.opaque; ++k) image.pixels[size_t(i++) * 4 + 3] = 250;
        PreparedTexture t = prepare_texture(image, false);
        SCOPED_TRACE(testing::Message() << c.transparent << "/" << c.partial << "/" << c.opaque);
        EXPECT_EQ(t.transparent, c.t);
        EXPECT_EQ(t.blended, c.b);
        EXPECT_EQ(t.cut_out, c.c);
    }
}

TEST(ColourKeys, PlainKeyUsesTheToleranceOnEveryChannel) {
    // With key (0, 0, 255) and tolerance 12, pixel 1 is off by 12 on all three channels and still
    // matches, since the differences are not added up. Pixels 2 and 3 miss by 13 on one channel,
    // which is enough to keep them.
    eng::Image image = solid(4, 1, {0, 0, 255, 255});
    set(image, 1, 0, {12, 12, 243, 255});
    set(image, 2, 0, {13, 0, 255, 255});
    set(image, 3, 0, {0, 0, 242, 200});
    apply_colour_key(image, 0, 0, 255, 12);
    EXPECT_EQ(at(image, 0, 0)[3], 0);
    EXPECT_EQ(at(image, 1, 0)[3], 0);
    EXPECT_EQ(at(image, 2, 0)[3], 255);
    // An unkeyed pixel keeps the alpha it had; it is not raised to 255.
    EXPECT_EQ(at(image, 3, 0)[3], 200);
    EXPECT_EQ(at(image, 1, 0)[2], 243);  // colours stay
}

TEST(ColourKeys, FloodKeyReachesOnlyFromTheBorder) {
    // 5 x 5: blue border ring, a red ring inside, a blue centre the border cannot reach.
    eng::Image image = solid(5, 5, {0, 0, 255, 255});
    // The loops fill the whole 3 x 3 middle. The centre is then set 5 away from the key's blue, so
    // it matches the key, and (3, 1) gets its own colour so that the source of a mean can be told
    // apart.
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) set(image, x, y, {200, 40, 0, 255});
    set(image, 2, 2, {0, 0, 250, 255});
    set(image, 3, 1, {100, 80, 0, 255});
    flood_colour_key(image, 0, 0, 255, 12);

    // Its colour is within tolerance, so only the lack of a keyed path to the border keeps it
    // opaque.
    EXPECT_EQ(at(image, 2, 2)[3], 255);  // enclosed: kept
    EXPECT_EQ(at(image, 2, 2)[2], 250);
    EXPECT_EQ(at(image, 0, 0)[3], 0);    // corner: no unkeyed neighbour, colour unchanged
    EXPECT_EQ(at(image, 0, 0)[2], 255);
    const uint8_t* edge = at(image, 2, 0);  // one unkeyed neighbour below
    EXPECT_EQ(edge[0], 200);
    EXPECT_EQ(edge[1], 40);
    EXPECT_EQ(edge[2], 0);
    EXPECT_EQ(edge[3], 0);
    const uint8_t* beside = at(image, 4, 1);  // its only unkeyed neighbour is (3, 1)
    EXPECT_EQ(beside[0], 100);
    EXPECT_EQ(beside[1], 80);
    EXPECT_EQ(at(image, 1, 1)[3], 255);

    // Every pixel keyed: all transparent, nothing to average from.
    eng::Image all = solid(3, 3, {0, 0, 255, 255});
    // Tolerance 0 still matches pixels equal to the key.
    flood_colour_key(all, 0, 0, 255, 0);
    for (size_t i = 3; i < all.pixels.size(); i += 4) EXPECT_EQ(all.pixels[i], 0);
}

}  // namespace
}  // namespace kv1::data
