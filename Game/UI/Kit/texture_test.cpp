// Prepared pictures into device textures: description and row pitch of every level.
#include "Game/UI/Kit/texture.h"

#include <gtest/gtest.h>

#include "Engine/Render/test_device.h"

namespace lkv::ui {
namespace {

using eng::TextureFormat;

// Each level is filled with its own index, so the buffers differ by content and address though not
// by size. Zero levels gives an empty list, which the null cases below use.
kv1::data::PreparedTexture prepared(TextureFormat format, uint32_t w, uint32_t h, int levels) {
    kv1::data::PreparedTexture p;
    p.format = format;
    p.width = w;
    p.height = h;
    // Room for any level of the cases (the fake device copies level 0 of RGBA8 textures).
    for (int i = 0; i < levels; ++i) p.levels.emplace_back(4096, uint8_t(i));
    return p;
}

TEST(MakeTexture, EveryLevelGetsThePitchOfItsFormat) {
    struct Case {
        TextureFormat format;
        uint32_t width;
        int levels;
        std::vector<uint32_t> pitches;
    };
    // For rgba8 a pitch is the level's width times 4: width 5 halves to 2 and 1, giving 20, 8 and
    // 4. BC formats round up to whole blocks of 8 bytes (bc1) or 16: bc3 at width 13 has 4 blocks,
    // so 64, then widths 6, 3 and 1 give 32, 16 and 16.
    const Case cases[] = {
        {TextureFormat::rgba8, 64, 7, {256, 128, 64, 32, 16, 8, 4}},
        {TextureFormat::rgba8, 5, 3, {20, 8, 4}},
        {TextureFormat::bc1, 64, 7, {128, 64, 32, 16, 8, 8, 8}},  // at least one block a row
        {TextureFormat::bc1, 6, 2, {16, 8}},
        {TextureFormat::bc2, 16, 5, {64, 32, 16, 16, 16}},
        {TextureFormat::bc3, 13, 4, {64, 32, 16, 16}},
        // Formats preparation never yields upload as RGBA8.
        {TextureFormat::r16f, 8, 1, {32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // A new device for each case, so the count of one below speaks of this upload alone.
        eng::test::RecordingDevice device;
        auto p = prepared(c.format, c.width, 4, c.levels);
        auto texture = make_texture(&device, p);
        ASSERT_TRUE(texture);
        ASSERT_EQ(device.textures.size(), 1u);
        const auto& call = device.textures[0];
        EXPECT_EQ(call.desc.kind, eng::TextureKind::tex2d);
        // An r16f texel has 2 bytes, but the fallback counts 4, hence 8 * 4 = 32 in the table.
        EXPECT_EQ(call.desc.format, eng::is_bc(c.format) ? c.format : TextureFormat::rgba8);
        EXPECT_EQ(call.desc.width, int32_t(c.width));
        EXPECT_EQ(call.desc.height, 4);
        EXPECT_EQ(call.desc.layers, 1);
        EXPECT_EQ(call.desc.mips, c.levels);
        EXPECT_EQ(call.desc.samples, 1);
        EXPECT_EQ(call.desc.render_target, 0);
        EXPECT_EQ(call.desc.dynamic, 0);
        ASSERT_EQ(call.levels.size(), c.pitches.size());
        for (size_t i = 0; i < c.pitches.size(); ++i) {
            EXPECT_EQ(call.levels[i].row_pitch, c.pitches[i]) << "level " << i;
            // Equal addresses show that the device is given the prepared bytes themselves, not a
            // copy.
            EXPECT_EQ(call.levels[i].data, p.levels[i].data());
        }
    }
}

TEST(MakeTexture, NothingToUploadOrNoDeviceGivesNull) {
    eng::test::RecordingDevice device;
    EXPECT_FALSE(make_texture(&device, prepared(TextureFormat::rgba8, 4, 4, 0)));
    EXPECT_FALSE(make_texture(&device, prepared(TextureFormat::rgba8, 0, 4, 1)));
    EXPECT_FALSE(make_texture(&device, prepared(TextureFormat::rgba8, 4, 0, 1)));
    // The device records what it is asked for, so an empty list shows these three were turned down
    // before reaching it.
    EXPECT_TRUE(device.textures.empty());
    EXPECT_FALSE(make_texture(nullptr, prepared(TextureFormat::rgba8, 4, 4, 1)));
    device.refuse_texture = [](const eng::TextureDesc&) { return true; };
    EXPECT_FALSE(make_texture(&device, prepared(TextureFormat::rgba8, 4, 4, 1)));
    // The refused request is still recorded: the null came from the device's answer, not from an
    // earlier check.
    EXPECT_EQ(device.textures.size(), 1u);
}

}  // namespace
}  // namespace lkv::ui
