/*
 * Tests the device layer's rules without drawing on a real back end: renderer names, texture
 * memory estimates, comparison of state descriptions, the slot limits of the recording device, the
 * device factory and the fatal error box. The texture tests work from tables of descriptions and
 * expected byte counts. The factory and fatal box tests each set the unattended flag themselves,
 * so neither relies on the other having run first.
 */
#include "Engine/Render/device.h"

#include <gtest/gtest.h>

#include <limits>

#include "Engine/Core/bc.h"
#include "Engine/Render/test_device.h"
#include "Engine/Render/test_log.h"

namespace eng {
namespace {

// The values 0, 4 and 255 all read "Automatic", so a kind that names no renderer still gives a
// printable string.
TEST(DeviceRecords, RendererNames) {
    EXPECT_STREQ(renderer_name(DeviceKind::d3d11), "DirectX 11");
    EXPECT_STREQ(renderer_name(DeviceKind::d3d12), "DirectX 12");
    EXPECT_STREQ(renderer_name(DeviceKind::gles), "OpenGL");
    for (int k : {0, 4, 255}) EXPECT_STREQ(renderer_name(DeviceKind(k)), "Automatic") << k;
}

// The second group all expects 4, including the block format bc1 and the value 200, which lies
// past the twelve formats walked further down; 4 is thus also the answer for an unknown format.
TEST(DeviceRecords, BytesPerPixel) {
    EXPECT_EQ(bytes_per_pixel(TextureFormat::r8), 1u);
    EXPECT_EQ(bytes_per_pixel(TextureFormat::r16f), 2u);
    EXPECT_EQ(bytes_per_pixel(TextureFormat::rgba16f), 8u);
    for (auto f : {TextureFormat::r11g11b10f, TextureFormat::r32f, TextureFormat::bc1,
                   TextureFormat::d32f, TextureFormat(200)}) {
        EXPECT_EQ(bytes_per_pixel(f), 4u) << int(f);
    }
}

// The estimate is pixels of all levels times bytes per pixel, layers and samples. Nine levels of
// 256 x 256 hold 87,381 pixels, which at 4 bytes make 349,524; a cube counts six faces, so 64 x 64
// x 8 x 6 is 196,608. Zeros everywhere count as one pixel, one layer, one level and one sample.
// For bc1 the levels of 16, 4 and 1 pixels at half a byte come to 10.5, and the fraction is
// dropped.
TEST(DeviceRecords, TextureBytes) {
    struct Case {
        TextureKind kind;
        TextureFormat format;
        int32_t w, h, layers, mips, samples;
        uint64_t bytes;
    } cases[] = {
        {TextureKind::tex2d, TextureFormat::rgba8, 256, 256, 1, 1, 1, 262144},
        {TextureKind::tex2d, TextureFormat::rgba8, 256, 256, 1, 9, 1, 349524},
        {TextureKind::cube, TextureFormat::rgba16f, 64, 64, 1, 1, 1, 196608},
        {TextureKind::tex2d, TextureFormat::rgba8, 0, 0, 0, 0, 0, 4},
        {TextureKind::tex2d, TextureFormat::bc1, 4, 4, 1, 3, 1, 10},
        {TextureKind::array2d, TextureFormat::r8, 8, 2, 3, 2, 1, (16 + 4) * 3},
        {TextureKind::tex2d, TextureFormat::rgba8, 4, 4, 1, 1, 4, 256},
        // Levels past 1x1 keep counting one pixel each.
        {TextureKind::tex2d, TextureFormat::r8, 2, 2, 1, 1000, 1, 4 + 1 + 998},
    };
    for (const Case& c : cases) {
        TextureDesc d;
        d.kind = c.kind;
        d.format = c.format;
        d.width = c.w;
        d.height = c.h;
        d.layers = c.layers;
        d.mips = c.mips;
        d.samples = c.samples;
        EXPECT_EQ(texture_bytes(d), c.bytes) << c.w << "x" << c.h << " format " << int(c.format);
    }
}

TEST(DeviceRecords, EstimatePerPixelOfEveryFormat) {
    // The estimate column of the format list: a 4 x 4 level is 16 pixels.
    const double per_pixel[] = {4, 1, 2, 4, 8, 4, 4, 0.5, 1, 1, 4, 4};
    // The format's numeric value is the index into the table, so the table must follow the order
    // of the enum. Value 7, for example, takes 0.5 and expects 8 bytes.
    for (int value = 0; value < 12; ++value) {
        TextureDesc d;
        d.format = TextureFormat(value);
        d.width = d.height = 4;
        EXPECT_EQ(texture_bytes(d), uint64_t(16 * per_pixel[value])) << value;
        // A block level's estimate is its bytes, as uploaded.
        if (is_bc(d.format)) {
            EXPECT_EQ(texture_bytes(d), bc_level_bytes(d.format, 4, 4)) << value;
        }
    }
}

TEST(DeviceRecords, DescriptionsCompareFieldByField) {
    BlendDesc a, b;
    EXPECT_EQ(a, b);
    b.alpha_to_coverage = 1;
    EXPECT_NE(a, b);
    RasterDesc r;
    // NaN is not equal to itself, so a description holding one differs even from itself. A
    // bytewise comparison would call the two equal.
    r.slope_bias = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(r, r);
}

// The recording device keeps the slots every back end takes, so a game test that binds past
// them sees the binding dropped as on every device: not in the draw's state, not in the log
// the benchmarks replay.
TEST(DeviceRecords, TheRecordingDeviceDropsBindingsPastThePortableSlots) {
    test::LogCapture log;
    test::RecordingDevice device;
    test::RecBuffer buffer;
    test::RecTexture texture;
    Sampler* sampler = device.create_sampler(SamplerDesc{});
    struct Case {
        SlotKind kind;
        uint32_t slot;
        bool kept;
    };
    const Case cases[] = {
        {SlotKind::constants, 0, true},         {SlotKind::constants, kConstantSlots - 1, true},
        {SlotKind::constants, kConstantSlots, false}, {SlotKind::texture, kTextureSlots - 1, true},
        {SlotKind::texture, 0xFFFFFFFFu, false},      {SlotKind::texture, kTextureSlots, false},
        {SlotKind::sampler, kSamplerSlots - 1, true}, {SlotKind::sampler, kSamplerSlots, false},
        {SlotKind::sampler, kSamplerSlots + 8, false},
    };
    uint64_t dropped = 0;
    for (const Case& c : cases) {
        // Emptying the log each time makes calls.size() count this binding alone, while the
        // dropped count runs on over all cases and ends at 5.
        device.clear_log();
        switch (c.kind) {
            case SlotKind::constants: device.set_constants(c.slot, &buffer); break;
            case SlotKind::texture: device.set_texture(c.slot, &texture); break;
            case SlotKind::sampler: device.set_sampler(c.slot, sampler); break;
        }
        dropped += c.kept ? 0 : 1;
        EXPECT_EQ(device.calls.size(), c.kept ? 1u : 0u) << int(c.kind) << " " << c.slot;
        EXPECT_EQ(device.dropped_bindings.count, dropped) << int(c.kind) << " " << c.slot;
    }
    device.draw(Topology::triangle_list, 3, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    // The buffer bound in the first case is still there: clearing the log does not undo bindings,
    // and the later dropped one did not replace it.
    EXPECT_EQ(device.draws[0].constants[0], &buffer);
    EXPECT_EQ(device.draws[0].samplers[0], nullptr);  // slot 8 + 8 did not fold onto 0
    // The order of the cases matters here: the texture slot 0xFFFFFFFF comes before kTextureSlots,
    // so it is the one that gets the log line.
    const std::string text = log.text();
    EXPECT_NE(text.find("constant buffer bound to slot 4 was dropped"), std::string::npos) << text;
    EXPECT_NE(text.find("texture bound to slot 4294967295 was dropped"), std::string::npos) << text;
    EXPECT_EQ(text.find("texture bound to slot 16"), std::string::npos) << text;  // only the first of a kind
    EXPECT_NE(text.find("sampler bound to slot 8 was dropped"), std::string::npos) << text;
}

// Creating a DirectX device succeeds and it reports the kind asked for; the refusal comes only
// from init. A caller therefore has to test init's result, not just the pointer.
TEST(DeviceFactory, DirectXKindsRefuseToStartSoTheListReachesOpenGl) {
    set_unattended(true);
    for (DeviceKind k : {DeviceKind::d3d11, DeviceKind::d3d12}) {
        auto device = create_device(k);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->kind(), k);
        EXPECT_FALSE(device->init(nullptr, 640, 480, DeviceOptions{}));
    }
    // No Direct3D 12 here: automatic falls to Direct3D 11.
    EXPECT_EQ(create_device(DeviceKind::automatic)->kind(), DeviceKind::d3d11);
    EXPECT_EQ(create_device(DeviceKind::gles)->kind(), DeviceKind::gles);
}

// The flag has to be set before the call, or a box could open and hold the test until somebody
// closes it. The log capture also has to exist by then to receive the line.
TEST(DeviceFactory, FatalBoxInAnUnattendedRunLogsAndReturns) {
    test::LogCapture log;
    set_unattended(true);
    fatal_box("Quorvane Brackenfall Dazudad",
              "The graphics driver stopped responding, so the game has to close.", nullptr);
    EXPECT_TRUE(log.has("[error] Quorvane Brackenfall Dazudad: The graphics driver stopped responding"))
        << log.text();
}

}  // namespace
}  // namespace eng
