// The OpenGL ES device on a headless EGL surface (no X server): what is drawn is read back and
// compared pixel by pixel.
#include "Engine/Render/device_gles.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Engine/Core/bc.h"
#include "Engine/Render/gles_api.h"
#include "Engine/Render/test_bundle.h"
#include "Engine/Render/test_drivers.h"
#include "Engine/Render/test_log.h"

namespace eng {
namespace {

using test::kBundle;
using test::ObjConstants;

// Draws small scenes through the GLES device on an off-screen surface, reads the back buffer into
// an Image and compares single pixels with colours worked out by hand. The fixture opens a fresh
// device for each test and holds the constant buffer and plain states the draws share. A typical
// test points window at the back buffer, begins a frame, sets state, draws, then calls read and
// compares through pixel and near. Helpers at the top encode floats and compressed blocks into
// upload bytes. Other tests look at the device's counters, caches and log instead of colours.
struct Rgba {
    int r, g, b, a;
};

// gtest needs this to print a colour; near uses it to put both the read and the wanted value into
// its failure message.
std::ostream& operator<<(std::ostream& o, const Rgba& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Four bytes per pixel, rows packed without padding, row 0 at the top. Nothing checks the range,
// so x and y must lie inside the image. In a 16 wide image, pixel (3, 2) starts at byte (2 * 16 +
// 3) * 4 = 140.
Rgba pixel(const Image& image, int x, int y) {
    const uint8_t* p = image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 1) {
    // Each channel is compared on its own. The default tolerance of 1 absorbs rounding: 0.5 * 255
    // = 127.5 may come back as 127 or 128.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    // Returning a result object instead of a bool lets EXPECT_TRUE show both colours when it
    // fails.
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

// Converts by moving bit fields: the exponent is rebased from bias 127 to bias 15 and the mantissa
// is cut from 23 to 10 bits without rounding. For 0.75 the exponent field 126 becomes 14 and the
// top mantissa bit stays, giving 0x3A00. Values too small or too large for a normal half are not
// handled.
uint16_t half(float f) {
    // Exact for the values used here (0, powers of two and small sums of them).
    if (f == 0) return 0;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint32_t exponent = ((bits >> 23) & 0xFF) - 127 + 15;
    return uint16_t((bits >> 16 & 0x8000) | exponent << 10 | (bits >> 13 & 0x3FF));
}

// 11- and 10-bit floats without sign: exponent 5 bits, mantissa 6 or 5 bits.
uint32_t small_float(float f, int mantissa_bits) {
    // Zero does occur: the tests encode 1 - v, and the last v is 1.
    if (f == 0) return 0;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint32_t exponent = ((bits >> 23) & 0xFF) - 127 + 15;
    // The sign bit is masked away, so the input must not be negative. For 0.75 the rebased
    // exponent is 14: with 6 mantissa bits the result is 0x3A0, with 5 bits 0x1D0.
    return exponent << mantissa_bits | (bits & 0x7FFFFF) >> (23 - mantissa_bits);
}

// Each test gets its own instance, so no GL state carries over from one test to the next. Tests
// that draw to the back buffer through window must first set window.texture, as it starts out
// null.
class GlesDevice : public ::testing::Test {
public:
    // When open skips here, gtest does not run the test body, so tests may use device without
    // checking it.
    void SetUp() override { open(); }

    // Also called from a test body to start over with other options. There the skip only leaves
    // this function, so the caller has to check whether device is null. Pointers taken from the
    // earlier device, such as window.texture, must be fetched again.
    void open(bool no_dxt = false, int32_t w = 16, int32_t h = 16) {
        // The old device goes before the new one is created, so two are not alive at once.
        device.reset();
        device = std::make_unique<DeviceGLES>();
        DeviceOptions options;
        options.force_no_dxt = no_dxt ? 1 : 0;
        if (!device->init(nullptr, w, h, options)) {
            // A null device is the sign of a skipped open that callers test for.
            device.reset();
            GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
        }
        test::keep_drivers_loaded();
        // Created without data and as dynamic, because set_obj rewrites it before draws.
        constants = device->create_buffer(BufferKind::constant, nullptr, sizeof(ObjConstants), true);
        point = device->create_sampler(SamplerDesc{0, 1, 0, 0});
        no_depth = device->create_depth_state(DepthDesc{0, 0});
        no_cull = device->create_raster_state(RasterDesc{0, 0, 0, 0});
    }

    // Textures, buffers and programs local to a test body are already gone at this point. The
    // shared constant buffer follows while its device still exists, and the device goes last.
    // After a skip both pointers may be null, which reset accepts.
    void TearDown() override {
        constants.reset();
        device.reset();
    }

    // Fails the test with the build error but still returns, as gtest's ASSERT macros cannot be
    // used in a function that returns a value. Callers that need the program assert on the result
    // themselves.
    std::shared_ptr<Program> program(const char* vs, const char* ps,
                                     std::span<const VertexAttrib> attributes = {}) {
        std::string error;
        auto p = device->create_program(kBundle, vs, ps, attributes, &error);
        EXPECT_TRUE(p) << vs << "/" << ps << ": " << error;
        return p;
    }

    // Update and binding go together, so a test can change the constants between two draws with
    // one call. The test shaders read them from slot 1. A default ObjConstants draws white.
    void set_obj(const ObjConstants& c) {
        device->update_buffer(*constants, &c, sizeof c);
        device->set_constants(1, constants.get());
    }

    // Draws the texture point-sampled over the viewport's rectangle of the back buffer.
    void show(Texture* texture, Program* show_program, Viewport where) {
        // The targets change first: a texture just rendered to is then no longer bound as a target
        // by the time it is drawn with. This call also leaves its own viewport, program and states
        // set, so a test that goes on drawing elsewhere must set those again.
        device->set_targets(std::span<const TargetRef>(&window, 1), TargetRef{});
        device->set_viewport(where);
        device->set_program(show_program);
        device->set_depth_state(no_depth);
        device->set_raster_state(no_cull);
        device->set_texture(0, texture);
        // The showing shaders take their texture from slot 0 but their sampler from slot 2.
        device->set_sampler(2, point);
        // No vertex buffer is set: vs_full is built without attributes, and three vertices are
        // enough for it to fill the viewport.
        device->draw(Topology::triangle_list, 3, 0);
    }

    // A failed read marks the test as failed without stopping it, since the function has to return
    // an image.
    Image read() {
        Image image;
        EXPECT_TRUE(device->read_back(image));
        return image;
    }

    // Declared before constants, so members are also destroyed in the right order: the buffer
    // first, then its device.
    std::unique_ptr<DeviceGLES> device;
    std::shared_ptr<Buffer> constants;
    // The three state pointers are not owned here. They belong to the device that made them and
    // are fetched anew by each open.
    Sampler* point = nullptr;
    DepthState* no_depth = nullptr;
    RasterState* no_cull = nullptr;
    // A plain reference that does not keep the back buffer alive; the second field is the layer.
    TargetRef window{nullptr, 0};
    const float black[4] = {0, 0, 0, 1};
};

TEST_F(GlesDevice, StartsHeadlessWithWhatTheCardOffers) {
    EXPECT_TRUE(device->headless());
    EXPECT_EQ(device->kind(), DeviceKind::gles);
    // Width 16 comes from the defaults of open.
    EXPECT_EQ(device->width, 16);
    EXPECT_FALSE(device->gpu_name.empty());
    EXPECT_GE(device->context_major(), 3);
    EXPECT_EQ(device->back_buffer()->desc.width, 16);
    EXPECT_EQ(device->depth_buffer()->desc.format, TextureFormat::d24s8);
    EXPECT_FALSE(device->create_timer(4));
    // Left uninitialised on purpose: the call is expected to report failure, and the values are
    // not read.
    uint64_t usage, budget;
    EXPECT_FALSE(device->video_memory(usage, budget));
    // resize: no zero sizes; the off-screen surface follows.
    EXPECT_FALSE(device->resize(0, 600));
    // The refused resize must leave the old size in place, not a half applied one.
    EXPECT_EQ(device->width, 16);
    EXPECT_TRUE(device->resize(20, 10));
    // A frame is begun after the resize, so the image read back comes from the new surface.
    device->begin_frame(black);
    EXPECT_EQ(read().width, 20);
    EXPECT_EQ(device->back_buffer()->desc.height, 10);
}

// GL counts window rows from the bottom while the engine counts from the top. Pixels on both sides
// of the edge between rows 3 and 4 show whether the viewport and the read back agree on that.
TEST_F(GlesDevice, ClearAndReadBackKeepRowZeroAtTheTop) {
    // No set_targets follows in this test; begin_frame alone directs the drawing to the back
    // buffer.
    window.texture = device->back_buffer();
    const float red[4] = {1, 0, 0, 0.2f};
    device->begin_frame(red);
    auto p = program("vs_full", "ps_solid");
    ASSERT_TRUE(p);
    ObjConstants c;
    c.tint[0] = 0;
    c.tint[1] = 1;
    c.tint[2] = 0;
    set_obj(c);
    // The viewport counts from the top: the top four rows turn green.
    device->set_viewport({0, 0, 16, 4});
    device->set_program(p.get());
    device->set_depth_state(no_depth);
    device->draw(Topology::triangle_list, 3, 0);
    Image image = read();
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    EXPECT_TRUE(near(pixel(image, 0, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(image, 15, 3), {0, 255, 0, 255}));
    // Alpha is forced to 255 though the clear wrote 0.2.
    EXPECT_TRUE(near(pixel(image, 0, 4), {255, 0, 0, 255}));
    // The far corner still holds the clear colour, so the draw stayed inside its viewport.
    EXPECT_TRUE(near(pixel(image, 15, 15), {255, 0, 0, 255}));
}

// Draws into a corner of a texture, then copies the texture one to one to the back buffer. The
// corner is 8 wide and 4 high, so a picture flipped vertically, mirrored or with its axes swapped
// gives other pixels than those checked.
TEST_F(GlesDevice, OffscreenTargetsKeepTheSameOrientation) {
    window.texture = device->back_buffer();
    TextureDesc d;
    d.width = d.height = 16;
    d.render_target = 1;
    auto target = device->create_texture(d, {});
    ASSERT_TRUE(target);
    auto solid = program("vs_full", "ps_solid");
    auto shown = program("vs_full", "ps_show");
    ASSERT_TRUE(solid && shown);

    device->begin_frame(black);
    TargetRef t{target.get(), 0};
    // An empty TargetRef as the second argument means no depth target.
    device->set_targets(std::span<const TargetRef>(&t, 1), TargetRef{});
    const float blue[4] = {0, 0, 1, 1};
    device->clear_colour(t, blue);
    device->set_viewport({0, 0, 8, 4});  // top-left corner of the texture
    set_obj(ObjConstants{});  // white
    device->set_program(solid.get());
    device->set_depth_state(no_depth);
    device->draw(Topology::triangle_list, 3, 0);

    show(target.get(), shown.get(), {0, 0, 16, 16});
    Image image = read();
    EXPECT_TRUE(near(pixel(image, 0, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(image, 7, 3), {255, 255, 255, 255}));
    // Pixel (8, 0) is the first one right of the white corner and (0, 4) the first one below it,
    // so together they fix both edges.
    EXPECT_TRUE(near(pixel(image, 8, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(image, 0, 4), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(image, 15, 15), {0, 0, 255, 255}));
}

// Every format uploads 2x2 texels and comes back through a point-sampled draw.
TEST_F(GlesDevice, EveryTextureFormatUploadsAndSamples) {
    window.texture = device->back_buffer();
    auto shown = program("vs_full", "ps_show");
    ASSERT_TRUE(shown);
    const float v[4] = {0.25f, 0.5f, 0.75f, 1.0f};  // texel (x, y) at index y * 2 + x
    // The values of v scaled to 0-255 and rounded: 0.25 * 255 = 63.75 gives 64, 0.75 * 255 =
    // 191.25 gives 191.
    const int q[4] = {64, 128, 191, 255};

    // There are four texels in each case, so bytes.size() / 4 is the texel size; the upload loop
    // derives its row pitch from that.
    struct Case {
        TextureFormat format;
        std::vector<uint8_t> bytes;  // 2x2 texels, tight rows
        int channels;                // how many channels carry the value
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b;
        for (int i = 0; i < 4; ++i) {
            uint8_t x = uint8_t(q[i]);
            // Green runs against red and blue, which exposes swapped channels as well as swapped
            // texels.
            b.insert(b.end(), {x, uint8_t(255 - x), x, 255});
        }
        cases.push_back({TextureFormat::rgba8, b, 4});
        b.clear();
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(q[i]));
        cases.push_back({TextureFormat::r8, b, 1});
    }
    // Packs n half floats per texel, low byte first: v in red and blue, 1 - v in green, 1 in
    // alpha. Texel 0 with four channels is 0.25, 0.75, 0.25, 1. These values are exact as halves,
    // so no error comes from the encoding.
    auto halves = [&](int n) {
        std::vector<uint8_t> b;
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < n; ++c) {
                uint16_t h = half(c == 3 ? 1.0f : c == 1 ? 1.0f - v[i] + 0.0f : v[i]);
                b.push_back(uint8_t(h));
                b.push_back(uint8_t(h >> 8));
            }
        }
        return b;
    };
    cases.push_back({TextureFormat::r16f, halves(1), 1});
    cases.push_back({TextureFormat::rg16f, halves(2), 2});
    cases.push_back({TextureFormat::rgba16f, halves(4), 4});
    {
        std::vector<uint8_t> b(16);
        for (int i = 0; i < 4; ++i) {
            // Red takes bits 0-10, green bits 11-21 and blue bits 22-31; blue has one mantissa bit
            // less. For texel 0 the fields are 0x340, 0x3A0 and 0x1A0.
            uint32_t packed = small_float(v[i], 6) | small_float(1.0f - v[i], 6) << 11 |
                              small_float(v[i], 5) << 22;
            std::memcpy(b.data() + 4 * i, &packed, 4);
        }
        cases.push_back({TextureFormat::r11g11b10f, b, 3});
        // The buffer is reused, as push_back has stored a copy for the case before. The same raw
        // floats then serve both the colour and the depth format.
        for (int i = 0; i < 4; ++i) std::memcpy(b.data() + 4 * i, &v[i], 4);
        cases.push_back({TextureFormat::r32f, b, 1});
        cases.push_back({TextureFormat::d32f, b, 1});
        for (int i = 0; i < 4; ++i) {
            // Depth fills the upper 24 bits and the stencil byte below stays 0. For 0.5 this is
            // 8388607.5 + 0.5 = 0x800000, shifted to 0x80000000. The sum is done in double because
            // a float has too few mantissa bits to hold the half at this size.
            uint32_t packed = uint32_t(double(v[i]) * 0xFFFFFF + 0.5) << 8;
            std::memcpy(b.data() + 4 * i, &packed, 4);
        }
        cases.push_back({TextureFormat::d24s8, b, 1});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        TextureDesc d;
        d.format = c.format;
        d.width = d.height = 2;
        // Two texels per row: 16 bytes for rgba16f, but only 2 for r8. That is less than GL's
        // default row alignment of 4, so an upload that ignored the pitch would read the second r8
        // row from the wrong place.
        uint32_t pitch = 2 * uint32_t(c.bytes.size() / 4);
        SubresourceData data{c.bytes.data(), pitch};
        auto texture = device->create_texture(d, std::span<const SubresourceData>(&data, 1));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->desc.format, c.format);
        EXPECT_EQ(texture->bytes, texture_bytes(d));
        device->begin_frame(black);
        // A viewport of 2 x 2 gives each texel one pixel.
        show(texture.get(), shown.get(), {0, 0, 2, 2});
        Image image = read();
        for (int i = 0; i < 4; ++i) {
            Rgba got = pixel(image, i % 2, i / 2);
            // Channels the format lacks read as 0, and alpha comes back as 255.
            Rgba want{q[i], c.channels > 1 ? 255 - q[i] : 0, c.channels > 2 ? q[i] : 0, 255};
            if (c.format == TextureFormat::rgba8) want = {q[i], 255 - q[i], q[i], 255};
            // Tolerance 2 because 1 - 0.5 reads back as about 128 while 255 - 128 is 127, and the
            // card may round as well.
            EXPECT_TRUE(near(got, want, 2)) << "texel " << i;
        }
    }
}

// Two blocks side by side: BC1 in four-colour mode (c0 > c1) and in three-colour mode with its
// transparent entry; BC2 and BC3 carry the same colour blocks (always four colours there) with
// explicit and interpolated alpha.
struct BcFixture {
    // Two blocks each: BC1 has 8 bytes per block, so 16 in all; BC2 and BC3 put 8 bytes of alpha
    // before each colour block, so 32.
    std::vector<uint8_t> bc1, bc2, bc3;
    // Expected texels in row 0: pixels 0-3 of block 0, then pixels 0-3 of block 1.
    Rgba bc1_row[8], bc2_row[8], bc3_row[8];
};

// Builds the block bytes next to the texels they must decode to. Row 0 uses each of the four
// palette entries once, so a single row covers the whole palette of a block.
BcFixture bc_fixture() {
    BcFixture f;
    // Indices of row 0: 0, 1, 2, 3 (bits 0-7 = 0b11100100 = 0xE4); other rows 0.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};   // c0 red, c1 blue
    // Endpoints are 5:6:5 colours stored low byte first: 0x001F is blue and 0xF800 is red. The
    // order of the two numbers selects the BC1 mode, so swapping the endpoints is enough to get
    // three colours.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};  // c0 blue < c1 red
    f.bc1.insert(f.bc1.end(), four, four + 8);
    f.bc1.insert(f.bc1.end(), three, three + 8);
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Entries 2 and 3 lie a third of the way from each end: (2 * 255 + 0) / 3 = 170 and (255 + 2 *
    // 0) / 3 = 85.
    const Rgba four_row[4] = {red, blue, {170, 0, 85, 255}, {85, 0, 170, 255}};
    // In three-colour mode entry 2 is the midpoint, 255 / 2 rounded down to 127, and entry 3 is
    // black with alpha 0.
    const Rgba three_row[4] = {blue, red, {127, 0, 127, 255}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        f.bc1_row[i] = four_row[i];
        f.bc1_row[4 + i] = three_row[i];
    }
    // BC3 alpha: a0 = 255 > a1 = 0, row 0 indices 0, 1, 2, 7: 255, 0, (6*255+3)/7 = 219,
    // (1*255+3)/7 = 36. Colour forced to four colours, so entry 3 of the second block is opaque.
    const uint8_t alpha[8] = {255, 0, 0x88, 0x0E, 0, 0, 0, 0};
    // The index bytes 0x88, 0x0E form 0x0E88, read three bits at a time from the low end: 0, 1, 2,
    // 7.
    const int alphas[4] = {255, 0, 219, 36};
    for (const uint8_t* colour : {four, three}) {
        // The alpha half must come first in each 16-byte block, with the colour half behind it.
        f.bc3.insert(f.bc3.end(), alpha, alpha + 8);
        f.bc3.insert(f.bc3.end(), colour, colour + 8);
    }
    // The second block with four colours: entry 2 is nearer to c0, here blue, so the two mixed
    // colours trade places compared with the first block.
    const Rgba three_forced[4] = {blue, red, {85, 0, 170, 255}, {170, 0, 85, 255}};
    for (int i = 0; i < 4; ++i) {
        f.bc3_row[i] = four_row[i];
        f.bc3_row[4 + i] = three_forced[i];
        f.bc3_row[i].a = f.bc3_row[4 + i].a = alphas[i];
    }
    // BC2: explicit 4-bit alpha, pixel 2k in the low nibble of byte k: 0, 15, 8, 3 (x 17).
    const uint8_t explicit_alpha[8] = {0xF0, 0x38, 0, 0, 0, 0, 0, 0};
    // Multiplying by 17 = 255 / 15 stretches 4 bits over the full range: 15 gives 255, 8 gives
    // 136, 3 gives 51.
    const int alphas2[4] = {0, 255, 136, 51};
    for (const uint8_t* colour : {four, three}) {
        f.bc2.insert(f.bc2.end(), explicit_alpha, explicit_alpha + 8);
        f.bc2.insert(f.bc2.end(), colour, colour + 8);
    }
    for (int i = 0; i < 4; ++i) {
        f.bc2_row[i] = four_row[i];
        f.bc2_row[4 + i] = three_forced[i];
        f.bc2_row[i].a = f.bc2_row[4 + i].a = alphas2[i];
    }
    return f;
}

// Uploads the three formats and compares row 0, with decoded telling whether the device is
// expected to unpack the blocks itself. The caller must have set window.texture. An ASSERT failing
// in here ends this function, not the calling test.
void check_bc(GlesDevice& t, bool decoded) {
    BcFixture f = bc_fixture();
    auto shown = t.program("vs_full", "ps_show");
    auto alpha = t.program("vs_full", "ps_show_alpha");
    ASSERT_TRUE(shown && alpha);
    // The rows are held as pointers into f, which therefore has to outlive the loop.
    for (auto [format, bytes, row] :
         {std::tuple{TextureFormat::bc1, &f.bc1, f.bc1_row},
          std::tuple{TextureFormat::bc2, &f.bc2, f.bc2_row},
          std::tuple{TextureFormat::bc3, &f.bc3, f.bc3_row}}) {
        SCOPED_TRACE(int(format));
        TextureDesc d;
        d.format = format;
        d.width = 8;
        d.height = 4;
        // The texture is one block high, so the pitch of a block row equals the whole size: 16
        // bytes for BC1, 32 for the other two.
        SubresourceData data{bytes->data(), uint32_t(bytes->size())};
        auto texture = t.device->create_texture(d, std::span<const SubresourceData>(&data, 1));
        ASSERT_TRUE(texture);
        // A decoded texture reports the format it really has, not the one asked for.
        EXPECT_EQ(texture->desc.format, decoded ? TextureFormat::rgba8 : format);
        const int tolerance = decoded ? 0 : 3;  // the card may round its palette differently
        // Two passes are needed since the read back forces alpha to 255: the second shader writes
        // the texture's alpha into the colour channels, where it can be compared.
        for (bool a : {false, true}) {
            t.device->begin_frame(t.black);
            t.show(texture.get(), a ? alpha.get() : shown.get(), {0, 0, 8, 4});
            Image image = t.read();
            for (int x = 0; x < 8; ++x) {
                Rgba want = row[x];
                // The transparent BC1 entry expects black in both passes, as its colour and its
                // alpha are 0.
                want = a ? Rgba{want.a, want.a, want.a, 255} : Rgba{want.r, want.g, want.b, 255};
                EXPECT_TRUE(near(pixel(image, x, 0), want, tolerance)) << "x " << x << " alpha " << a;
            }
        }
    }
}

TEST_F(GlesDevice, BcTexturesOnTheCard) {
    window.texture = device->back_buffer();
    // A card without DXT would decode on the CPU, which the next test covers by force.
    if (!device->dxt()) GTEST_SKIP() << "no DXT on this card";
    check_bc(*this, false);
}

TEST_F(GlesDevice, BcTexturesDecodedWithoutDxt) {
    open(true);
    if (!device) return;  // skipped
    // Set only after open, because the back buffer of the device made in SetUp no longer exists.
    window.texture = device->back_buffer();
    ASSERT_FALSE(device->dxt());
    check_bc(*this, true);

    // A 5 x 3 texture with two levels: block 1's first column lands in column 4; the 2 x 1 and
    // its level decode one block each.
    BcFixture f = bc_fixture();
    TextureDesc d;
    d.format = TextureFormat::bc1;
    // 5 x 3 rounds up to two blocks by one, so the same 16 bytes serve as level 0. The decoder has
    // to cut the surplus columns and the fourth row.
    d.width = 5;
    d.height = 3;
    d.mips = 2;
    // Both endpoints are 0x001F and the indices are 0, so the colour does not depend on the mode.
    const uint8_t level1[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};  // all blue
    SubresourceData data[2] = {{f.bc1.data(), 16}, {level1, 8}};
    auto texture = device->create_texture(d, data);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->desc.format, TextureFormat::rgba8);
    auto shown = program("vs_full", "ps_show");
    device->begin_frame(black);
    show(texture.get(), shown.get(), {0, 0, 5, 3});
    Image image = read();
    // Column 4 is index 0 of the second block, blue. Had the decoder packed blocks without regard
    // to the cropped width, another texel would be here.
    EXPECT_TRUE(near(pixel(image, 4, 0), f.bc1_row[4], 0));
    EXPECT_TRUE(near(pixel(image, 3, 0), {85, 0, 170, 255}, 0));
    // Row 2 has index 0 throughout, so it shows c0 of the first block.
    EXPECT_TRUE(near(pixel(image, 0, 2), {255, 0, 0, 255}, 0));
}

TEST_F(GlesDevice, TextureDataMustMatchLayersAndMips) {
    uint8_t pixels[4 * 4] = {};
    SubresourceData one{pixels, 8};
    TextureDesc d;
    d.width = d.height = 2;
    d.mips = 2;
    // With data given, there must be one entry per layer and mip level: two are needed here, so
    // one is refused instead of leaving a level unfilled.
    EXPECT_FALSE(device->create_texture(d, std::span<const SubresourceData>(&one, 1)));
    d.mips = 1;
    d.width = 0;  // made 1 wide
    auto t = device->create_texture(d, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->desc.width, 0);  // the description stays as given
    // The size follows the width actually made: 1 x 2 texels of 4 bytes.
    EXPECT_EQ(t->bytes, 8u);
}

// Gives each face its own colour, overwrites one of them by rendering, then samples all six by
// direction. Both the upload order and the choice of face for a target are tested this way.
TEST_F(GlesDevice, CubeLayersUploadAndRenderPerFace) {
    window.texture = device->back_buffer();
    auto cube_program = program("vs_full", "ps_cube");
    ASSERT_TRUE(cube_program);
    uint8_t faces[6][4];
    SubresourceData data[6];
    for (int i = 0; i < 6; ++i) {
        // Red rises and green falls by 40 per face: face 2 is (80, 175, 7). The largest value, 40
        // * 5 = 200, still fits a byte.
        faces[i][0] = uint8_t(40 * i);
        faces[i][1] = uint8_t(255 - 40 * i);
        faces[i][2] = 7;
        faces[i][3] = 255;
        data[i] = {faces[i], 4};
    }
    TextureDesc d;
    d.kind = TextureKind::cube;
    d.layers = 1;  // a cube has 6 whatever this says
    d.render_target = 1;
    // One entry is refused even though layers says 1, because a cube needs data for six.
    EXPECT_FALSE(device->create_texture(d, std::span<const SubresourceData>(data, 1)));
    auto cube = device->create_texture(d, data);
    ASSERT_TRUE(cube);

    // Face 3 (-Y) is drawn over through its own framebuffer.
    TargetRef face{cube.get(), 3};
    device->set_targets(std::span<const TargetRef>(&face, 1), TargetRef{});
    const float white[4] = {1, 1, 1, 1};
    // The clear comes after the upload, so white can only be on face 3 if the render target picked
    // that layer.
    device->clear_colour(face, white);

    device->begin_frame(black);
    // In GL's face order, +X, -X, +Y, -Y, +Z, -Z, so direction i hits the centre of face i.
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    device->set_program(cube_program.get());
    device->set_depth_state(no_depth);
    device->set_texture(1, cube.get());
    device->set_sampler(2, point);
    for (int i = 0; i < 6; ++i) {
        ObjConstants c;
        std::memcpy(c.offset, dirs[i], sizeof dirs[i]);
        set_obj(c);
        // A viewport of one pixel per face puts the result for face i at (i, 0).
        device->set_viewport({float(i), 0, 1, 1});
        device->draw(Topology::triangle_list, 3, 0);
    }
    Image image = read();
    for (int i = 0; i < 6; ++i) {
        // The uploaded colour of face 3, (120, 135, 7), must be gone, and its neighbours must be
        // untouched.
        Rgba want = i == 3 ? Rgba{255, 255, 255, 255} : Rgba{faces[i][0], faces[i][1], 7, 255};
        EXPECT_TRUE(near(pixel(image, i, 0), want, 0)) << "face " << i;
    }
}

TEST_F(GlesDevice, MultisampleResolve) {
    window.texture = device->back_buffer();
    ASSERT_EQ(device->max_samples(TextureFormat::rgba8, 1), 1);
    // The answer may be lower than the 4 asked for, so the texture uses the returned count.
    int32_t samples = device->max_samples(TextureFormat::rgba8, 4);
    if (samples < 2) GTEST_SKIP() << "no multisampling";
    TextureDesc d;
    d.width = d.height = 8;
    d.render_target = 1;
    d.samples = samples;
    auto ms = device->create_texture(d, {});
    // The same description makes the resolve destination, equal in size and format but with one
    // sample.
    d.samples = 1;
    auto single = device->create_texture(d, {});
    ASSERT_TRUE(ms && single);
    auto solid = program("vs_quad", "ps_solid", std::array{VertexAttrib{VertexSemantic::position, VertexFormat::float3, 0, 0}});
    auto shown = program("vs_full", "ps_show");
    ASSERT_TRUE(solid && shown);
    // A triangle over the upper-left half: pixels on the diagonal are partly covered.
    const float tri[9] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f};
    // Kept in a local until after the draw, since the device is handed only a plain pointer to it.
    auto vb = device->create_buffer(BufferKind::vertex, tri, sizeof tri, false);

    TargetRef t{ms.get(), 0};
    device->set_targets(std::span<const TargetRef>(&t, 1), TargetRef{});
    device->set_viewport({0, 0, 8, 8});
    const float red[4] = {1, 0, 0, 1};
    device->clear_colour(t, red);
    ObjConstants c;
    c.tint[0] = 0;
    c.tint[2] = 0;
    set_obj(c);  // green
    device->set_program(solid.get());
    device->set_depth_state(no_depth);
    device->set_raster_state(no_cull);
    device->set_vertex_buffer(vb.get(), 12);
    device->draw(Topology::triangle_list, 3, 0);
    // The resolve has to come before sampling: ps_show reads the single-sample texture.
    device->resolve(*single, *ms);
    // Until targets are set again, draws do nothing.
    device->draw(Topology::triangle_list, 3, 0);

    // Brings back a valid target after the resolve left none bound.
    device->begin_frame(black);
    show(single.get(), shown.get(), {0, 0, 8, 8});
    Image image = read();
    EXPECT_TRUE(near(pixel(image, 0, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(image, 7, 7), {255, 0, 0, 255}));
    int blended = 0;
    for (int i = 0; i < 8; ++i) {
        // Walks the triangle's edge from the top right pixel (7, 0) to the bottom left one (0, 7).
        Rgba p = pixel(image, 7 - i, i);
        // Both colours present means the samples were averaged: with one of four covered, a pixel
        // is about (191, 64, 0). Which pixels blend depends on the card's sample positions, so one
        // is enough.
        if (p.r > 20 && p.g > 20) ++blended;
    }
    EXPECT_GT(blended, 0) << "no partly covered pixel on the edge";
}

// Framebuffers are cached per combination of attachments. Releasing a texture must remove each one
// that uses it, or a later texture could meet a stale entry.
TEST_F(GlesDevice, ReleasingATextureDropsItsFramebuffers) {
    window.texture = device->back_buffer();
    TextureDesc d;
    d.width = d.height = 4;
    d.render_target = 1;
    TextureDesc dd = d;
    dd.format = TextureFormat::d24s8;
    auto colour = device->create_texture(d, {});
    auto depth = device->create_texture(dd, {});
    auto other = device->create_texture(d, {});
    ASSERT_TRUE(colour && depth && other);
    TargetRef c{colour.get(), 0}, z{depth.get(), 0}, o{other.get(), 0};
    device->set_targets(std::span<const TargetRef>(&c, 1), z);
    device->set_targets(std::span<const TargetRef>(&o, 1), z);
    device->set_targets(std::span<const TargetRef>(&c, 1), z);  // cached: no third one
    // The two entries are colour with depth and other with depth.
    EXPECT_EQ(device->framebuffer_count(), 2u);

    auto solid = program("vs_full", "ps_solid");
    colour.reset();  // it was attached to the bound framebuffer
    EXPECT_EQ(device->framebuffer_count(), 1u);
    // The bound framebuffer is gone: a draw does nothing until targets are set again.
    device->set_program(solid.get());
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    depth.reset();
    // The entry left over used the same depth texture, so releasing that empties the cache
    // although other is still alive.
    EXPECT_EQ(device->framebuffer_count(), 0u);
    device->set_targets(std::span<const TargetRef>(&o, 1), TargetRef{});
    EXPECT_EQ(device->framebuffer_count(), 1u);
}

// The device keeps plain pointers to what is set, not shares. The test drops the last owner while
// a binding is in place and checks that the device forgets the object.
TEST_F(GlesDevice, ResourcesReleasedWhileBoundAreNotUsedAgain) {
    window.texture = device->back_buffer();
    auto shown = program("vs_full", "ps_show");
    const uint8_t white[4] = {255, 255, 255, 255};
    TextureDesc d;
    SubresourceData data{white, 4};
    auto texture = device->create_texture(d, std::span<const SubresourceData>(&data, 1));
    device->begin_frame(black);
    show(texture.get(), shown.get(), {0, 0, 16, 16});
    EXPECT_TRUE(near(pixel(read(), 3, 3), {255, 255, 255, 255}));
    // Released while still set for sampling: the next draw samples no texture.
    texture.reset();
    device->begin_frame(black);
    device->set_targets(std::span<const TargetRef>(&window, 1), TargetRef{});
    device->set_viewport({0, 0, 16, 16});
    device->draw(Topology::triangle_list, 3, 0);
    // White here would mean the old texture was still being sampled.
    EXPECT_TRUE(near(pixel(read(), 3, 3), {0, 0, 0, 255}));
    // A program released while set: draws do nothing.
    shown.reset();
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Equal descriptions give the same pointer, so callers can create states freely and compare them
// by address.
TEST_F(GlesDevice, StateObjectsAreCachedByDescription) {
    BlendDesc b;
    EXPECT_EQ(device->create_blend_state(b), device->create_blend_state(b));
    BlendDesc b2 = b;
    b2.alpha_to_coverage = 1;
    EXPECT_NE(device->create_blend_state(b), device->create_blend_state(b2));
    RasterDesc r{2, 0, 1.5f, 0};
    EXPECT_EQ(device->create_raster_state(r), device->create_raster_state(r));
    r.slope_bias = std::numeric_limits<float>::quiet_NaN();
    // NaN is not equal to itself, so a comparison by value does not find the earlier entry and a
    // new object is made. Comparing the bytes would have found it.
    EXPECT_NE(device->create_raster_state(r), device->create_raster_state(r));
    EXPECT_EQ(device->create_depth_state({1, 0}), device->create_depth_state({1, 0}));
    EXPECT_NE(device->create_depth_state({1, 0}), device->create_depth_state({1, 1}));
    SamplerDesc s{2, 2, 8, 0};
    EXPECT_EQ(device->create_sampler(s), device->create_sampler(s));
    // The fixture's sampler was created in open from the same description.
    EXPECT_EQ(device->create_sampler(SamplerDesc{0, 1, 0, 0}), point);
}

TEST_F(GlesDevice, ColourTargetsBeyondFourAreDropped) {
    TextureDesc d;
    d.width = d.height = 4;
    d.render_target = 1;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<TargetRef> refs;
    for (int i = 0; i < 5; ++i) {
        textures.push_back(device->create_texture(d, {}));
        refs.push_back({textures.back().get(), 0});
    }
    device->set_targets(refs, TargetRef{});
    EXPECT_EQ(device->colour_target_count, 4);
    // The first four keep their places and the fifth is cut from the end.
    EXPECT_EQ(device->colour_targets[3].texture, textures[3].get());
}

// Past the slots every back end takes, a binding is dropped (never folded onto a slot in
// range: 5, 16 and 10 would land on the constants, texture and sampler drawn with) and logged
// once per kind; the last slot of each kind still binds.
TEST_F(GlesDevice, BindingsPastThePortableSlotsAreDroppedAndLoggedOnce) {
    // Starts before the first bad binding so that the message, given once per kind, is not missed.
    test::LogCapture log;
    window.texture = device->back_buffer();
    auto solid = program("vs_full", "ps_solid");
    ASSERT_TRUE(solid);
    device->begin_frame(black);
    device->set_program(solid.get());
    device->set_depth_state(no_depth);
    ObjConstants c;
    c.tint[0] = 1, c.tint[1] = 0.5f, c.tint[2] = 0;
    set_obj(c);
    ObjConstants other;
    // Blue, unlike the orange set above: if slot 5 wrapped to slot 1 (5 modulo 4), the draw would
    // turn blue.
    other.tint[0] = 0, other.tint[1] = 0, other.tint[2] = 1;
    auto other_buffer = device->create_buffer(BufferKind::constant, &other, sizeof other, false);
    TextureDesc d;
    auto texture = device->create_texture(d, {});
    // Three kinds in two rounds give six dropped bindings but three log lines.
    for (int twice = 0; twice < 2; ++twice) {
        device->set_constants(kConstantSlots + 1, other_buffer.get());
        device->set_texture(kTextureSlots, texture.get());
        device->set_sampler(kSamplerSlots + 2, point);
    }
    // Slots 3, 15 and 7 are in range, so these add nothing to the count and do not disturb the
    // slots drawn with.
    device->set_constants(kConstantSlots - 1, other_buffer.get());
    device->set_texture(kTextureSlots - 1, texture.get());
    device->set_sampler(kSamplerSlots - 1, point);
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_TRUE(near(pixel(read(), 8, 8), {255, 128, 0, 255}));
    EXPECT_EQ(device->dropped_bindings.count, 6u);
    const std::string text = log.text();
    size_t lines = 0;
    // Continues one character after each match, so repeated messages are counted one by one.
    for (size_t at = text.find("was dropped"); at != std::string::npos; at = text.find("was dropped", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << text;
    const char* const expected[] = {
        "OpenGL: a constant buffer bound to slot 5 was dropped (slots 0-3 work on every device)",
        "OpenGL: a texture bound to slot 16 was dropped (slots 0-15 work on every device)",
        "OpenGL: a sampler bound to slot 10 was dropped (slots 0-7 work on every device)"};
    for (const char* line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(GlesDevice, ProgramFromTheBundle) {
    window.texture = device->back_buffer();
    // in_var_TEXCOORD0 is missing: the device takes in_var_TEXCOORD.
    const VertexAttrib layout[] = {
        {VertexSemantic::position, VertexFormat::float3, 0, 0},
        {VertexSemantic::texcoord, VertexFormat::float2, 12, 0},
        {VertexSemantic::normal, VertexFormat::float3, 0, 0},  // not in the shader: skipped
    };
    auto p = program("vs_quad", "ps_tint", layout);
    ASSERT_TRUE(p);
    auto* gl = static_cast<ProgramGL*>(p.get());
    // Three attributes were described, but the shader has no normal, so two remain.
    EXPECT_EQ(gl->attributes.size(), 2u);
    ASSERT_EQ(gl->units.size(), 1u);
    EXPECT_EQ(gl->units[0].texture_register, 0);
    EXPECT_EQ(gl->units[0].sampler_register, 0);
    EXPECT_GE(gl->flip_location, 0);

    // Textured quad: texture at register 0, sampler 0, constants at block register 1.
    const uint8_t texels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                  {255, 255, 255, 255}};
    TextureDesc d;
    d.width = d.height = 2;
    SubresourceData data{texels, 8};
    auto texture = device->create_texture(d, std::span<const SubresourceData>(&data, 1));
    // Each vertex is three position floats and two texture coordinates: 20 bytes, with the
    // coordinates at offset 12 as the layout says.
    const float quad[] = {-1, 1, 0.5f, 0, 0,  1, 1, 0.5f, 1, 0,  -1, -1, 0.5f, 0, 1,
                          1, -1, 0.5f, 1, 1};
    auto vb = device->create_buffer(BufferKind::vertex, quad, sizeof quad, false);
    // Two triangles that share the edge between vertices 1 and 2.
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    auto ib = device->create_buffer(BufferKind::index, indices, sizeof indices, false);
    device->begin_frame(black);
    ObjConstants c;
    // Halves blue only: the blue texel becomes (0, 0, 128) and the white one (255, 255, 128),
    // while red and green stay as they are. This shows that texture and constants both reached the
    // shader.
    c.tint[2] = 0.5f;
    set_obj(c);
    device->set_program(p.get());
    device->set_depth_state(no_depth);
    device->set_raster_state(no_cull);
    device->set_texture(0, texture.get());
    // This shader's sampler is register 0, not the 2 that show uses.
    device->set_sampler(0, point);
    device->set_vertex_buffer(vb.get(), 20);
    device->set_index_buffer(ib.get());
    device->draw_indexed(Topology::triangle_list, 6, 0);
    Image image = read();
    EXPECT_TRUE(near(pixel(image, 0, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(image, 15, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(image, 0, 15), {0, 0, 128, 255}));
    EXPECT_TRUE(near(pixel(image, 15, 15), {255, 255, 128, 255}));
}

TEST_F(GlesDevice, CombinedSamplersTakeUnitsInTheOrderGlReports) {
    window.texture = device->back_buffer();
    auto p = program("vs_full", "ps_two");
    ASSERT_TRUE(p);
    auto* gl = static_cast<ProgramGL*>(p.get());
    ASSERT_EQ(gl->units.size(), 2u);
    // Unit k is the k-th combined sampler in GL's order of active uniforms.
    std::vector<std::pair<int32_t, int32_t>> in_gl_order;
    GLint count = 0;
    glGetProgramiv(gl->name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char uniform[64] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        // GL ends the name with a zero within the size given, so it can be compared as a string.
        glGetActiveUniform(gl->name, GLuint(i), sizeof uniform, &length, &size, &type, uniform);
        if (std::string(uniform) == "SPIRV_Cross_CombinedT0Lin") in_gl_order.push_back({2, 1});
        if (std::string(uniform) == "SPIRV_Cross_CombinedTSamp") in_gl_order.push_back({3, 0});
    }
    ASSERT_EQ(in_gl_order.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(gl->units[k].texture_register, in_gl_order[k].first);
        EXPECT_EQ(gl->units[k].sampler_register, in_gl_order[k].second);
    }
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    TextureDesc d;
    SubresourceData r{red, 4}, g{green, 4};
    auto t0 = device->create_texture(d, std::span<const SubresourceData>(&r, 1));
    auto t = device->create_texture(d, std::span<const SubresourceData>(&g, 1));
    device->begin_frame(black);
    device->set_program(p.get());
    device->set_depth_state(no_depth);
    // The textures sit in registers 2 and 3 and the samplers in 1 and 0, so taking register
    // numbers for unit numbers would pair them wrongly.
    device->set_texture(2, t0.get());  // T0
    device->set_texture(3, t.get());   // T
    device->set_sampler(1, point);
    device->set_sampler(0, point);
    device->draw(Topology::triangle_list, 3, 0);
    // Yellow is red from one texture plus green from the other, so both units were filled.
    EXPECT_TRUE(near(pixel(read(), 5, 5), {255, 255, 0, 255}));

    // A texture that is also a bound target is sampled as none.
    TextureDesc rt;
    rt.render_target = 1;
    auto target = device->create_texture(rt, {});
    TargetRef tr{target.get(), 0};
    // Sampling a texture while drawing into it is undefined in GL, so the device must leave it
    // out.
    device->set_targets(std::span<const TargetRef>(&tr, 1), TargetRef{});
    device->set_viewport({0, 0, 1, 1});
    device->set_texture(2, target.get());
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlesDevice, VertexStageFollowsA310PixelStage) {
    // Two stages of different versions do not link: the 300 stage is lifted to 310.
    auto p = program("vs_full", "ps_310");
    EXPECT_TRUE(p);
}

TEST_F(GlesDevice, ProgramFailuresNameTheirCause) {
    test::LogCapture log;
    std::string error;
    EXPECT_FALSE(device->create_program(kBundle, "vs_full", "ps_missing", {}, &error));
    // This text is the engine's own and can be compared whole; a compiler message differs between
    // drivers, so for ps_broken only the unknown name is looked for.
    EXPECT_EQ(error, "no GLSL for test ps_missing");
    EXPECT_TRUE(log.has("Shader no GLSL for test ps_missing"));
    EXPECT_FALSE(device->create_program(kBundle, "vs_full", "ps_broken", {}, &error));
    EXPECT_NE(error.find("no_such_thing"), std::string::npos) << error;
    EXPECT_TRUE(log.has("Shader test ps_broken: "));
}

// Draws quads at several depths into one target without clearing in between, so each step relies
// on the depth left by the one before.
TEST_F(GlesDevice, DepthTestAndDepthWrites) {
    window.texture = device->back_buffer();
    const VertexAttrib layout[] = {{VertexSemantic::position, VertexFormat::float3, 0, 0}};
    auto solid = program("vs_quad", "ps_solid", layout);
    auto shown = program("vs_full", "ps_show");
    ASSERT_TRUE(solid && shown);
    TextureDesc d;
    d.width = d.height = 4;
    d.render_target = 1;
    auto colour = device->create_texture(d, {});
    d.format = TextureFormat::d24s8;
    auto depth = device->create_texture(d, {});
    // The corners are in strip order with z = 0; the offset in the constants moves the quad to its
    // depth.
    const float quad[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
    auto vb = device->create_buffer(BufferKind::vertex, quad, sizeof quad, false);

    TargetRef c{colour.get(), 0}, z{depth.get(), 0};
    device->set_targets(std::span<const TargetRef>(&c, 1), z);
    device->set_viewport({0, 0, 4, 4});
    device->clear_colour(c, black);
    device->clear_depth(z, 1.0f);
    device->set_program(solid.get());
    device->set_raster_state(no_cull);
    device->set_vertex_buffer(vb.get(), 12);
    // Sets constants and depth state itself, so check need not restore those. The rest of the
    // state must still be in place from the setup or from check.
    auto quad_at = [&](float z_value, float r, float g, float b, DepthState* state) {
        ObjConstants o;
        o.offset[2] = z_value;
        o.tint[0] = r;
        o.tint[1] = g;
        o.tint[2] = b;
        set_obj(o);
        device->set_depth_state(state);
        device->draw(Topology::triangle_strip, 4, 0);
    };
    DepthState* test_write = device->create_depth_state({1, 1});
    // GL writes no depth while its depth test is disabled. To write without testing, the device
    // has to keep the test on and let it pass each time.
    DepthState* always = device->create_depth_state({0, 1});
    quad_at(0.5f, 0, 1, 0, test_write);  // green at 0.5
    quad_at(0.7f, 1, 0, 0, test_write);  // behind: hidden
    // Looks at the colour target through the back buffer, then puts back the targets, viewport,
    // program and vertex buffer that show replaced. The depth contents survive, as nothing clears
    // them.
    auto check = [&](Rgba want) {
        show(colour.get(), shown.get(), {0, 0, 4, 4});
        EXPECT_TRUE(near(pixel(read(), 1, 1), want));
        TargetRef cc{colour.get(), 0};
        device->set_targets(std::span<const TargetRef>(&cc, 1), z);
        device->set_viewport({0, 0, 4, 4});
        device->set_program(solid.get());
        device->set_vertex_buffer(vb.get(), 12);
    };
    check({0, 255, 0, 255});
    quad_at(0.9f, 0, 0, 1, always);  // test off, writes on: always passes and writes 0.9
    check({0, 0, 255, 255});
    quad_at(0.95f, 1, 0, 0, test_write);  // behind 0.9
    check({0, 0, 255, 255});
    // This proves that 0.9 was stored: 0.85 is nearer than 0.9, but would have been hidden behind
    // the 0.5 written first.
    quad_at(0.85f, 1, 1, 1, test_write);
    check({255, 255, 255, 255});
}

// Constants are copied into a ring of three segments, and head is the byte offset within the
// current one. The test fills a segment exactly, steps into the next and then follows the ring
// across presents.
TEST_F(GlesDevice, UniformRingSegments) {
    if (!device->has_ring()) GTEST_SKIP() << "no EXT_buffer_storage";
    window.texture = device->back_buffer();
    auto solid = program("vs_full", "ps_solid");
    ASSERT_TRUE(solid);
    // A 64 KB constant buffer rewritten for every draw: 128 fill a segment, the 129th moves on.
    std::vector<float> big(16384, 0.0f);
    auto buffer = device->create_buffer(BufferKind::constant, nullptr, big.size() * 4, true);
    device->begin_frame(black);
    device->set_program(solid.get());
    device->set_depth_state(no_depth);
    // One pixel is enough and keeps the 130 draws cheap.
    device->set_viewport({0, 0, 1, 1});
    device->set_constants(1, buffer.get());
    const int32_t start = device->ring_segment();
    for (int i = 0; i < 128; ++i) {
        // A new value each time, because unchanged bytes would not be uploaded again. Floats 4 to
        // 7 are the tint, behind the four floats of the offset.
        big[4] = float(i) / 255.0f;  // tint.r
        big[7] = 1;
        device->update_buffer(*buffer, big.data(), big.size() * 4);
        device->draw(Topology::triangle_list, 3, 0);
    }
    // An exact fit must not move on early: the segment changes when an upload no longer fits, not
    // when the last one has filled it.
    EXPECT_EQ(device->ring_segment(), start);
    EXPECT_EQ(device->ring_head(), 128u * 65536u);
    // Unchanged since its upload in this frame: bound again without a copy.
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_EQ(device->ring_head(), 128u * 65536u);
    big[4] = 1.0f;
    big[5] = 0.5f;
    device->update_buffer(*buffer, big.data(), big.size() * 4);
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_EQ(device->ring_segment(), (start + 1) % 3);
    // The head restarts at 0 in the new segment and then counts the one upload.
    EXPECT_EQ(device->ring_head(), 65536u);
    EXPECT_TRUE(near(pixel(read(), 0, 0), {255, 128, 0, 255}));
    const uint64_t frame = device->frame_counter();
    device->present();
    // Each present moves to the next segment, even when the current one is mostly empty.
    EXPECT_EQ(device->ring_segment(), (start + 2) % 3);
    EXPECT_EQ(device->frame_counter(), frame + 1);
    // Three presents later the ring is back where it was, each time after the card finished.
    device->present();
    device->present();
    // From start + 2, two more presents give start + 4, which is start + 1 modulo 3.
    EXPECT_EQ(device->ring_segment(), (start + 1) % 3);
    EXPECT_FALSE(device->lost);
}

TEST_F(GlesDevice, TheSameConstantsAgainKeepTheirUploadAndBinding) {
    if (!device->has_ring()) GTEST_SKIP() << "no EXT_buffer_storage";
    window.texture = device->back_buffer();
    auto solid = program("vs_full", "ps_solid");
    ASSERT_TRUE(solid);
    device->begin_frame(black);
    device->set_program(solid.get());
    device->set_depth_state(no_depth);
    ObjConstants c;
    c.tint[0] = 1, c.tint[1] = 0.5f, c.tint[2] = 0;
    set_obj(c);
    device->draw(Topology::triangle_list, 3, 0);
    // Taken after the first draw, so the later checks compare against one upload and one binding.
    const uint64_t head = device->ring_head(), bindings = device->applied_counts.uniforms;
    // Written again with the same bytes, draw after draw: nothing is copied or bound anew.
    for (int i = 0; i < 3; ++i) {
        // set_obj both writes and binds, so the device has to notice by itself that neither
        // changes anything.
        set_obj(c);
        device->draw(Topology::triangle_list, 3, 0);
    }
    EXPECT_EQ(device->ring_head(), head);
    EXPECT_EQ(device->applied_counts.uniforms, bindings);
    EXPECT_TRUE(near(pixel(read(), 8, 8), {255, 128, 0, 255}));
    // Other bytes: a new upload, bound once, and drawn with.
    c.tint[2] = 1;
    set_obj(c);
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_GT(device->ring_head(), head);
    // One more, not two: writing and setting the buffer anew leads to a single binding at the
    // draw.
    EXPECT_EQ(device->applied_counts.uniforms, bindings + 1);
    EXPECT_TRUE(near(pixel(read(), 8, 8), {255, 128, 255, 255}));
    // The next frame's ring segment gets the unchanged bytes again before they are drawn with.
    device->present();
    device->begin_frame(black);
    set_obj(c);
    device->draw(Topology::triangle_list, 3, 0);
    // The head started the new segment at 0, so a value above it means the bytes were copied even
    // though they equal the last ones. The program and depth state are still set from the frame
    // before.
    EXPECT_GT(device->ring_head(), 0u);
    EXPECT_TRUE(near(pixel(read(), 8, 8), {255, 128, 255, 255}));
}

TEST_F(GlesDevice, DrawsAfterTheUiNeedTargetsAgain) {
    window.texture = device->back_buffer();
    auto solid = program("vs_full", "ps_solid");
    device->begin_frame(black);
    set_obj(ObjConstants{});
    device->set_program(solid.get());
    device->ui_render();  // the UI back end set its own state: every binding is forgotten
    device->draw(Topology::triangle_list, 3, 0);
    // Still the clear colour: the draw had no target and was dropped.
    EXPECT_TRUE(near(pixel(read(), 8, 8), {0, 0, 0, 255}));
    // Setting the targets is enough. Program and constants set before the UI are still known to
    // the device and are applied again.
    device->set_targets(std::span<const TargetRef>(&window, 1), TargetRef{});
    device->draw(Topology::triangle_list, 3, 0);
    EXPECT_TRUE(near(pixel(read(), 8, 8), {255, 255, 255, 255}));
}

// A UI list past the 16-bit index range: the last shape, beyond 65,536 vertices, is drawn where
// it lies (its indices do not wrap onto the first shapes).
TEST_F(GlesDevice, TheUiDrawsListsPastSixtyFiveThousandVertices) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(16, 16);
    // Without a file name ImGui neither loads nor saves window settings, so the test does not
    // depend on the working directory.
    io.IniFilename = nullptr;
    ASSERT_TRUE(device->ui_init());
    device->ui_new_frame();
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // Four vertices per rectangle make 68000, past the 65536 that 16 bits can address. They lie
    // outside the 16 x 16 display and are black, so they leave no mark.
    for (int i = 0; i < 17000; ++i) list->AddRectFilled(ImVec2(100, 100), ImVec2(101, 101), 0xff000000u);
    // Its vertices start at 68000. Wrapped to 16 bits that would be 2464, inside the black
    // rectangles off the screen, and the pixel checked would stay black.
    list->AddRectFilled(ImVec2(0, 0), ImVec2(16, 16), 0xffffffffu);
    ImGui::Render();
    window.texture = device->back_buffer();
    device->begin_frame(black);
    device->ui_render();
    EXPECT_TRUE(near(pixel(read(), 8, 8), {255, 255, 255, 255}));
    // The back end shuts down first, as it needs the ImGui context that is destroyed next.
    device->ui_shutdown();
    ImGui::DestroyContext(context);
}

TEST_F(GlesDevice, UpdateBufferCopiesNoMoreThanItHolds) {
    auto b = device->create_buffer(BufferKind::vertex, nullptr, 8, true);
    const uint8_t big[32] = {};
    // GL reports an error when a write goes past the end of a buffer, so no error means that the
    // 32 bytes were cut to 8.
    device->update_buffer(*b, big, sizeof big);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    auto c = device->create_buffer(BufferKind::constant, nullptr, 16, true);
    // The same rule for constant buffers, whose contents take the ring's path where the card has
    // one.
    device->update_buffer(*c, big, sizeof big);
    EXPECT_EQ(b->size, 8u);
    EXPECT_EQ(c->size, 16u);
}

TEST_F(GlesDevice, UpdateTextureRewritesPlain2dTexturesOnly) {
    window.texture = device->back_buffer();
    auto shown = program("vs_full", "ps_show");
    TextureDesc d;
    d.width = d.height = 2;
    d.dynamic = 1;
    auto texture = device->create_texture(d, {});
    // Rows 12 bytes apart, wider than the 8 bytes of a row.
    const uint8_t pixels[24] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                                0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9};
    // The second row starts at byte 12. If the pitch were ignored it would start at byte 8, and
    // the padding value 9 would show up in pixel (0, 1).
    device->update_texture(*texture, pixels, 12);
    device->begin_frame(black);
    show(texture.get(), shown.get(), {0, 0, 2, 2});
    Image image = read();
    EXPECT_TRUE(near(pixel(image, 1, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(image, 0, 1), {0, 0, 255, 255}));

    d.kind = TextureKind::cube;
    auto cube = device->create_texture(d, {});
    // A cube is left unchanged and must not cause a GL error.
    device->update_texture(*cube, pixels, 12);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace eng
