// The post bundle on the OpenGL ES device, headless (EGL, llvmpipe): every program links, the
// card's multisampling is what the picture gets, and a card that caps samples or refuses a
// target format loses that part of Fidelity and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_drivers.h"
#include "Engine/Render/test_log.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/Shaders/bundles.h"
#include "Game/Render/World/camera.h"

namespace lkv {
namespace {

// The OpenGL ES device with a lower sample limit and formats it will not make.
class LimitedGles : public eng::DeviceGLES {
public:
    // The default of 8 equals the most the tests ask for, so it lowers nothing until a case sets
    // it.
    int32_t cap = 8;
    // Empty means nothing is refused. Calling an empty std::function throws, so create_texture
    // tests it first.
    std::function<bool(const eng::TextureDesc&)> refuse;

    int32_t max_samples(eng::TextureFormat format, int32_t requested) override {
        // The real device is asked first, so the cap can only lower its answer: a card with 4 and
        // a cap of 8 still gives 4.
        return std::min(eng::DeviceGLES::max_samples(format, requested), cap);
    }
    std::shared_ptr<eng::Texture> create_texture(const eng::TextureDesc& desc,
                                                 std::span<const eng::SubresourceData> initial) override {
        if (refuse && refuse(desc)) return nullptr;
        return eng::DeviceGLES::create_texture(desc, initial);
    }
};

TEST(PostBundle, EntriesBindingsAndVersions) {
    EXPECT_STREQ(post_bundle.name, "post");
    EXPECT_STREQ(post_bundle.gl_bindings, "t:T0=0,T1=1,T2=2,DepthMS=4;s:Lin=0,Pnt=1;b:type_Post=0");
    EXPECT_EQ(post_bundle.dxil_count, 0u);
    ASSERT_EQ(post_bundle.glsl_count, 19u);
    for (const char* name : FramePipe::shader_names) {
        SCOPED_TRACE(name);
        // Stays null when no entry has the name, and the ASSERT below then stops the test before
        // it is dereferenced.
        const eng::GlslEntry* found = nullptr;
        for (uint64_t i = 0; i < post_bundle.glsl_count; ++i) {
            if (std::strcmp(post_bundle.glsl[i].name, name) == 0) found = &post_bundle.glsl[i];
        }
        ASSERT_NE(found, nullptr);
        // Reading a multisampled texture in a shader needs GLSL ES 3.10; the other programs keep
        // to 3.00.
        const bool ms = std::strcmp(name, "ps_linearize_ms") == 0;
        EXPECT_EQ(found->version, ms ? 310 : 300);
        // Both version lines are 15 characters long, so the comparison covers that line and
        // ignores the shader text after it.
        EXPECT_EQ(std::strncmp(found->text, ms ? "#version 310 es" : "#version 300 es", 15), 0);
    }
}

class FramePipeGles : public ::testing::Test {
public:
    void SetUp() override {
        device = std::make_unique<LimitedGles>();
        eng::DeviceOptions options;
        options.vsync = 0;
        if (!device->init(nullptr, 64, 64, options)) {
            // A skipped SetUp still runs TearDown, so the device that failed to start is dropped
            // here to keep shutdown from being called on it.
            device.reset();
            GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
        }
        eng::test::keep_drivers_loaded();
    }
    void TearDown() override {
        // The pipe holds textures and programs made by the device, so it has to go while the
        // device is still up.
        pipe.reset();
        if (device) device->shutdown();
    }
    // One frame of nothing but the clear, out to the back buffer; the middle pixel.
    std::array<uint8_t, 3> frame(const FrameSettings& s) {
        const float black[4] = {0, 0, 0, 1};
        device->begin_frame(black);
        const float clear[4] = {0.2f, 0.4f, 0.6f, 1};
        pipe->begin(s, clear);
        pipe->after_world(camera, FrameSun{});
        pipe->finish();
        eng::Image out;
        // Read before present, because the back buffer's contents are not guaranteed after a swap.
        EXPECT_TRUE(device->read_back(out));
        device->present();
        if (out.empty()) return {0, 0, 0};
        // Four bytes a pixel, rows packed: at 64x64 this is (32 * 64 + 32) * 4 = byte 8320.
        const uint8_t* p = &out.pixels[(size_t(out.height / 2) * size_t(out.width) + size_t(out.width / 2)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Each call replaces the pipe, so what an earlier one gave up on does not carry over. The cap
    // and refusals must be set before the call, since init already asks for the sample limit. The
    // aspect of 1 suits the square 64x64 picture.
    void start() {
        pipe = std::make_unique<FramePipe>();
        ASSERT_TRUE(pipe->init(*device));
        camera.fov = 80;
        camera.near = 5;
        camera.far = 10000;
        camera.setup(1);
    }

    std::unique_ptr<LimitedGles> device;
    std::unique_ptr<FramePipe> pipe;
    Camera camera;
};

TEST_F(FramePipeGles, EveryProgramLinksAndTheCardsSamples) {
    start();
    EXPECT_TRUE(pipe->finishing_ready);
    EXPECT_TRUE(pipe->lights_ready);
    const int32_t most = device->max_samples(eng::TextureFormat::rgba8, 8);
    // The multisampled depth reader exists only where the card gives two samples or more.
    EXPECT_EQ(pipe->programs[FramePipe::linearize_ms] != nullptr, most >= 2);
    std::printf("the card multisamples RGBA8 up to %d\n", most);
    FrameSettings s;
    s.width = 64, s.height = 64, s.samples = 8, s.fidelity = true;
    const auto c = frame(s);
    EXPECT_EQ(pipe->samples, most);
    // Fidelity's grade moves the clear colour a little; it still comes out.
    EXPECT_NEAR(c[2], 153, 25);
    // The clear is about 51, 102, 153 in bytes, so blue above red shows the channels were neither
    // swapped nor flattened.
    EXPECT_GT(c[2], c[0]);
}

TEST_F(FramePipeGles, CappedAndRefusingCards) {
    // Rows that test only the cap refuse bc1 and expect to lose nothing. A samples value of 0
    // means the count is left unchecked, because with a cap of 8 it depends on the machine's own
    // limit.
    struct Case {
        const char* name;
        int32_t cap;
        eng::TextureFormat refused;
        bool finishing, lights;
        int32_t samples;
        const char* line;
    } cases[] = {
        {"two samples at most", 2, eng::TextureFormat::bc1, true, true, 2, "2 samples a pixel"},
        {"no multisampling", 1, eng::TextureFormat::bc1, true, true, 1, "1 sample a pixel"},
        {"no R11G11B10F", 8, eng::TextureFormat::r11g11b10f, false, true, 0,
         "Frame: the card would not make Fidelity's targets; it is off"},
        {"no R32F", 1, eng::TextureFormat::r32f, false, true, 1,
         "Frame: the card would not make Fidelity's targets; it is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::test::LogCapture log;
        device->cap = c.cap;
        device->refuse = [&](const eng::TextureDesc& d) { return d.format == c.refused; };
        start();
        FrameSettings s;
        s.width = 64, s.height = 64, s.samples = 4, s.fidelity = true;
        const auto px = frame(s);
        // The second frame runs after the refusal has been met, so the path with the part already
        // off is exercised too.
        frame(s);
        EXPECT_EQ(pipe->finishing_ready, c.finishing);
        EXPECT_EQ(pipe->lights_ready, c.lights);
        if (c.samples) {
            EXPECT_EQ(pipe->samples, c.samples);
        }
        EXPECT_EQ(pipe->resolved.texture != nullptr, pipe->samples >= 2);
        if (c.cap == 1) {
            EXPECT_EQ(pipe->programs[FramePipe::linearize_ms], nullptr);
        }
        EXPECT_TRUE(log.has(c.line));
        // The picture goes out whatever was lost.
        EXPECT_GT(px[2], 100);
        EXPECT_GT(px[2], px[0]);
        // The callback captures this iteration's row by reference, so it must not outlive the
        // loop.
        device->refuse = nullptr;
    }
}

}  // namespace
}  // namespace lkv
