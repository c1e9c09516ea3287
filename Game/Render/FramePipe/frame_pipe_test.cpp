// The frame pipe on the recording device: sizes and samples, the targets each frame makes, the
// lights it keeps, the sky body and the finish's passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Render/test_device.h"
#include "Engine/Render/test_log.h"
#include "Game/Render/FramePipe/frame_pipe.h"
#include "Game/Render/World/camera.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using eng::TextureFormat;
using eng::test::Op;
using eng::test::RecordingDevice;

// A card that multisamples up to a limit and counts its resolves.
struct PipeDevice : RecordingDevice {
    // Set it before the pipe's init, which decides from it whether to build the multisampled depth
    // reader.
    int32_t most_samples = 4;
    int resolves = 0;
    // The format plays no part. A request of 0 comes back as 0, so the pipe has to raise it to 1
    // itself.
    int32_t max_samples(TextureFormat, int32_t requested) override { return std::min(requested, most_samples); }
    // Only counts; no pixels move, so tests can check how often a resolve happens but not what it
    // yields.
    void resolve(eng::Texture&, eng::Texture&) override { ++resolves; }
};

const float kClear[4] = {0.02f, 0.02f, 0.018f, 1};

// The window rectangle keeps its default; the test of the output rectangle fills it in afterwards.
FrameSettings settings(int32_t w, int32_t h, int32_t samples, bool fidelity,
                       FidelitySettings f = FidelitySettings{}) {
    FrameSettings s;
    s.width = w, s.height = h, s.samples = samples, s.fidelity = fidelity, s.settings = f;
    return s;
}

// The eye stands at height 100. Yaw 0 looks along +Z and yaw 90 along +X, so a point with a
// negative z is behind the default camera. The aspect matches the 320x180 pictures used by the
// light and sky tests.
Camera camera(float yaw = 0, float pitch = 0) {
    Camera c;
    c.eye = {0, 100, 0};
    c.yaw = yaw, c.pitch = pitch;
    c.fov = 80, c.near = 5, c.far = 20000;
    c.setup(16.0f / 9);
    return c;
}

// The pixel shader names of the draws, in order.
std::vector<std::string> passes(const RecordingDevice& d) {
    std::vector<std::string> out;
    // A draw with no program set still gets an entry, so the list keeps one name per draw and the
    // order stays comparable.
    for (const auto& draw : d.draws) out.push_back(draw.program ? draw.program->pixel : "?");
    return out;
}

TEST(FramePipe, PictureSizeAndSamplesAreClamped) {
    // Each side is held to 16..8192 on its own, without keeping the shape: 9000x20000 becomes
    // 8192x8192. Samples are held between 1 and the card's limit, so 0 becomes 1, and 16 on a card
    // with 8 becomes 8.
    struct Case {
        int32_t w, h, samples, card_most;
        int32_t want_w, want_h, want_samples;
        const char* line;
    } cases[] = {
        {10, 10, 1, 8, 16, 16, 1, "Frame: the picture is 16x16, 1 sample a pixel"},
        {9000, 20000, 1, 8, 8192, 8192, 1, "Frame: the picture is 8192x8192, 1 sample a pixel"},
        {320, 180, 0, 8, 320, 180, 1, "Frame: the picture is 320x180, 1 sample a pixel"},
        {320, 180, 16, 8, 320, 180, 8, "Frame: the picture is 320x180, 8 samples a pixel"},
        {320, 180, 8, 4, 320, 180, 4, "Frame: the picture is 320x180, 4 samples a pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        eng::test::LogCapture log;
        // Declared before the pipe, so it is destroyed after it and outlives the textures and
        // programs the pipe holds.
        PipeDevice d;
        d.most_samples = c.card_most;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        pipe.begin(settings(c.w, c.h, c.samples, false), kClear);
        EXPECT_EQ(pipe.frame.width, c.want_w);
        EXPECT_EQ(pipe.frame.height, c.want_h);
        EXPECT_EQ(pipe.picture.width, c.want_w);
        EXPECT_EQ(pipe.samples, c.want_samples);
        // The texture itself must carry the clamped count, not just the pipe's own number.
        EXPECT_EQ(pipe.picture.texture->desc.samples, c.want_samples);
        EXPECT_EQ(pipe.depth.texture->desc.format, TextureFormat::d24s8);
        EXPECT_EQ(pipe.resolved.texture != nullptr, c.want_samples >= 2);
        EXPECT_TRUE(log.has(c.line));
        pipe.finish();
    }
}

TEST(FramePipe, ProgramsAndTheCardsThatRefuseThem) {
    {  // Without multisampling there is no multisampled depth reader.
        PipeDevice d;
        d.most_samples = 1;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        EXPECT_TRUE(pipe.finishing_ready);
        EXPECT_TRUE(pipe.lights_ready);
        EXPECT_EQ(pipe.programs[FramePipe::linearize_ms], nullptr);
        // Four samples are asked for, the card gives one, and with one sample there is nothing to
        // resolve.
        pipe.begin(settings(64, 64, 4, true), kClear);
        EXPECT_EQ(pipe.resolved.texture, nullptr);
    }
    {
        PipeDevice d;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        EXPECT_NE(pipe.programs[FramePipe::linearize_ms], nullptr);
    }
    // The losses nest. Without the copy nothing can reach the screen, so init fails. Without a
    // finishing shader Fidelity goes, its lights included, but init succeeds. Without a light
    // shader only the lights go.
    struct Case {
        const char* refused;
        bool init, finishing, lights;
        const char* line;
    } cases[] = {
        {"ps_copy", false, false, false, "Frame: the output shader did not compile"},
        {"ps_fxaa", true, false, false, "Frame: the finishing shaders did not compile"},
        {"ps_ssr", true, true, false, "Frame: Fidelity's light shaders did not compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        eng::test::LogCapture log;
        PipeDevice d;
        // Matching on the pixel shader's name makes exactly one kind of program fail, so the flags
        // below show what depends on it.
        d.refuse_program = [&](const char*, const char* pixel) { return std::strcmp(pixel, c.refused) == 0; };
        FramePipe pipe;
        EXPECT_EQ(pipe.init(d), c.init);
        EXPECT_EQ(pipe.finishing_ready, c.finishing);
        EXPECT_EQ(pipe.lights_ready, c.lights);
        EXPECT_TRUE(log.has(c.line));
    }
}

TEST(FramePipe, TargetsEachFrameMakes) {
    // The row that uses this expects no surface targets, so all three settings that could call for
    // them are turned off together.
    FidelitySettings plain;
    plain.lights = false, plain.reflections = false, plain.water = false;
    // The defaults are enough for the pipe to make the surface targets, as the two lit rows
    // expect.
    FidelitySettings lit;
    struct Case {
        const char* name;
        bool fidelity;
        FidelitySettings f;
        int32_t samples;
        int32_t bound;  // colour targets bound for the world
        bool finish_targets, surfaces, copy, resolved_surfaces;
    } cases[] = {
        {"off", false, lit, 1, 1, false, false, false, false},
        {"no lights, reflections or water", true, plain, 1, 1, true, false, false, false},
        {"lights, one sample", true, lit, 1, 3, true, true, true, false},
        {"lights, four samples", true, lit, 4, 3, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeDevice d;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        d.clear_log();
        pipe.begin(settings(200, 100, c.samples, c.fidelity, c.f), kClear);
        // With the surface targets in use the world draws into three colour targets, the picture
        // in slot 0 and two more; otherwise into the picture alone.
        EXPECT_EQ(d.colour_target_count, c.bound);
        EXPECT_EQ(d.colour_targets[0].texture, pipe.picture.texture.get());
        EXPECT_EQ(d.depth_target.texture, pipe.depth.texture.get());
        EXPECT_EQ(pipe.surfaces_bound, c.surfaces);
        EXPECT_EQ(pipe.finish_a.texture != nullptr, c.finish_targets);
        EXPECT_EQ(pipe.surface.texture != nullptr, c.surfaces);
        // Only the single-sampled lit row gets a separate copy of the picture; with four samples
        // the expected row has none and relies on resolved targets instead.
        EXPECT_EQ(pipe.picture_copy.texture != nullptr, c.copy);
        if (c.surfaces) {
            // With one sample there is nothing to resolve, so surface_resolved is expected to be
            // the very same texture as surface. With four it must be one of its own.
            EXPECT_EQ(pipe.surface_resolved.texture != pipe.surface.texture, c.resolved_surfaces);
            // Reflections are made at half the picture's width: 200 / 2 = 100.
            EXPECT_EQ(pipe.reflections_target.width, 100);
        }
        if (c.finish_targets) {
            EXPECT_EQ(pipe.shade.width, 100);
            EXPECT_EQ(pipe.shade.height, 50);
            // Index 4 is the fifth halving, each rounded down: 100, 50, 25, 12, 6.
            EXPECT_EQ(pipe.glow[4].width, 6);  // 200 >> 5
            EXPECT_EQ(pipe.glow[4].texture->desc.format, TextureFormat::r11g11b10f);
            EXPECT_EQ(pipe.linear_depth.texture->desc.format, TextureFormat::r32f);
        }
        pipe.finish();
    }
}

TEST(FramePipe, RenderScaleChangeRemakesThePicture) {
    PipeDevice d;
    FramePipe pipe;
    ASSERT_TRUE(pipe.init(d));
    pipe.begin(settings(200, 100, 1, true), kClear);
    pipe.finish();
    // A plain pointer kept only for comparing addresses. The pipe owns the texture, so it must not
    // be read once the size changes below.
    const eng::Texture* first = pipe.finish_a.texture.get();
    ASSERT_NE(first, nullptr);
    // The same frame again keeps everything.
    pipe.begin(settings(200, 100, 1, true), kClear);
    pipe.finish();
    EXPECT_EQ(pipe.finish_a.texture.get(), first);
    // A new size without Fidelity releases its targets...
    pipe.begin(settings(300, 150, 1, false), kClear);
    pipe.finish();
    EXPECT_EQ(pipe.picture.width, 300);
    EXPECT_EQ(pipe.finish_a.texture, nullptr);
    EXPECT_EQ(pipe.surface.texture, nullptr);
    // ...which come back at that size on the next Fidelity frame.
    pipe.begin(settings(300, 150, 1, true), kClear);
    EXPECT_EQ(pipe.finish_a.width, 300);
    EXPECT_EQ(pipe.shade.width, 150);
    pipe.finish();
}

// The two rows refuse different formats because they guard different parts. Losing r11g11b10f
// turns Fidelity's finish off but leaves lights_ready set; losing rgba8 at the surface targets
// turns off the lights and keeps the finish.
TEST(FramePipe, RefusedFidelityTargetsAreWarnedOnceAndNeverTriedAgain) {
    struct Case {
        TextureFormat refused;
        const char* line;
        bool finishing, lights;
    } cases[] = {
        {TextureFormat::r11g11b10f, "Frame: the card would not make Fidelity's targets; it is off", false, true},
        {TextureFormat::rgba8, "Frame: the card would not make Fidelity's surface targets; its lights are off",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        eng::test::LogCapture log;
        PipeDevice d;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        // The picture, and Fidelity's own targets, are made before the card starts refusing.
        FidelitySettings unlit;
        unlit.lights = false;
        // Fidelity is on in this first frame only for the rgba8 row, so that its finish targets
        // exist already and the surface targets are what remains to be refused. In the other row
        // it stays off, so its targets are first asked for while the card refuses.
        pipe.begin(settings(64, 64, 1, c.refused == TextureFormat::rgba8, unlit), kClear);
        pipe.finish();
        bool refuse = true;
        // Holds the flag by reference, so clearing it later ends the refusals without installing
        // another callback.
        d.refuse_texture = [&](const eng::TextureDesc& t) { return refuse && t.format == c.refused; };
        // Three frames, so that a pipe which tried or warned again each frame would be caught.
        for (int frame = 0; frame < 3; ++frame) {
            pipe.begin(settings(64, 64, 1, true), kClear);
            pipe.after_world(camera(), FrameSun{});
            pipe.finish();
        }
        const int refused = d.textures_refused;
        EXPECT_GT(refused, 0);
        EXPECT_EQ(pipe.finishing_ready, c.finishing);
        EXPECT_EQ(pipe.lights_ready, c.lights);
        // False in both rows: lights_ready alone does not bind the surfaces, since in the first
        // row it is still true while the finish is off.
        EXPECT_EQ(pipe.surfaces_bound, false);
        const std::string text = log.text();
        EXPECT_EQ(text.find(c.line), text.rfind(c.line));  // once
        // A card that would now make them still is not asked.
        refuse = false;
        d.clear_log();
        pipe.begin(settings(64, 64, 1, true), kClear);
        pipe.finish();
        // The picture already exists at 64x64, so any texture made here would be a new attempt at
        // the refused ones.
        EXPECT_EQ(d.count(Op::create_texture), 0u);
        // The picture still goes out.
        EXPECT_EQ(passes(d).back(), "ps_copy");
    }
}

TEST(FramePipe, ScreenRectOfASphere) {
    PipeDevice d;
    FramePipe pipe;
    ASSERT_TRUE(pipe.init(d));
    // The rectangle is worked out in the picture's pixels, so a frame must have set its size to
    // 200x100 first.
    pipe.begin(settings(200, 100, 1, false), kClear);
    // Centres are in view space, with z ahead of the eye. In the third row the nearest point is
    // 900 away and 100 / 900 = 0.111 of each half size: 100 ± 11.1 across and 50 ± 5.6 down.
    // Rounded outward to whole pixels that is 88..112 by 44..56, so 24x12 at (88, 44).
    struct Case {
        eng::Vec3 centre;
        float radius;
        bool covers;
        eng::Viewport viewport;
    } cases[] = {
        {{0, 0, 5}, 100, true, {0, 0, 200, 100}},       // the eye inside: the whole picture
        {{0, 0, 108}, 100, true, {0, 0, 200, 100}},     // nearest point 8 cm away: still whole
        {{0, 0, 1000}, 100, true, {88, 44, 24, 12}},    // a small sphere straight ahead
        {{5000, 0, 1000}, 100, false, {}},              // far off to the right
        {{0, -5000, 1000}, 100, false, {}},             // far below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.centre.x << "," << c.centre.y << "," << c.centre.z);
        EXPECT_EQ(pipe.screen_rect(c.centre, c.radius, 1.0f, 1.0f), c.covers);
        // A sphere off the picture has no rectangle, so the row gives none to compare.
        if (!c.covers) continue;
        EXPECT_FLOAT_EQ(d.viewport.x, c.viewport.x);
        EXPECT_FLOAT_EQ(d.viewport.y, c.viewport.y);
        EXPECT_FLOAT_EQ(d.viewport.width, c.viewport.width);
        EXPECT_FLOAT_EQ(d.viewport.height, c.viewport.height);
        // The shader gets the same rectangle as fractions of the picture: 88 / 200 = 0.44 for the
        // left edge, 12 / 100 = 0.12 for the height.
        EXPECT_FLOAT_EQ(pipe.post_constants.rect[0], c.viewport.x / 200);
        EXPECT_FLOAT_EQ(pipe.post_constants.rect[3], c.viewport.height / 100);
    }
    pipe.finish();
}

// The light colours of the ps_light draws, in drawing order.
std::vector<float> drawn_light_reds(const RecordingDevice& d, const FramePipe& pipe) {
    std::vector<float> out;
    const void* light_program = pipe.programs[FramePipe::light].get();
    const void* program = nullptr;
    // The pipe reuses one constant buffer, so by the end only the last values remain in it.
    // Replaying the log and keeping the newest upload gives each draw the constants it actually
    // ran with.
    PostConstants last{};
    for (const auto& c : d.calls) {
        if (c.op == Op::set_program) program = c.object;
        // Other buffers can be updated in between; only uploads to the pipe's own constants count.
        if (c.op == Op::update_buffer && c.object == pipe.post.get()) {
            std::memcpy(&last, d.bytes.data() + c.bytes_at, sizeof last);
        }
        // The program in force is tracked from the set calls, so draws made by the other passes
        // are left out.
        if (c.op == Op::draw && program == light_program) out.push_back(last.light_col[0]);
    }
    return out;
}

TEST(FramePipe, TheTwentyFourLightsOfHighestPriority) {
    PipeDevice d;
    FramePipe pipe;
    ASSERT_TRUE(pipe.init(d));
    pipe.begin(settings(320, 180, 1, true), kClear);
    // 30 lights ahead, equally far and wide: the brightest 24 are drawn, brightest first.
    for (int i = 0; i < 30; ++i) {
        FramePipe::Light l;
        l.position = {float(i - 15) * 20, 100, 800};
        l.reach = 150;
        l.colour = {0.1f + 0.01f * float(i), 0.05f, 0.05f};
        pipe.lights.push_back(l);
    }
    FramePipe::Light tiny;  // a reach of 1 is ignored
    tiny.position = {0, 100, 300};
    tiny.reach = 1;
    // Far brighter than the others: if its reach did not rule it out, it would come first in the
    // drawn list.
    tiny.colour = {50, 50, 50};
    pipe.lights.push_back(tiny);
    FramePipe::Light behind = tiny;  // wholly behind the eye
    behind.position = {0, 100, -500};
    // A reach of 200 around z = -500 ends at -300, still behind the eye. It keeps the colour
    // copied from the tiny light, so it too would rank first if it were not dropped.
    behind.reach = 200;
    pipe.lights.push_back(behind);
    d.clear_log();
    pipe.after_world(camera(), FrameSun{});
    EXPECT_EQ(pipe.lights_drawn, 24);
    EXPECT_EQ(pipe.lights_most, 24);
    const std::vector<float> reds = drawn_light_reds(d, pipe);
    ASSERT_EQ(reds.size(), 24u);
    // Brightest first: index 0 is light 29 with a red of 0.39, index 23 is light 6 with 0.16.
    // Lights 0 to 5 fall out.
    for (size_t i = 0; i < reds.size(); ++i) EXPECT_NEAR(reds[i], 0.1f + 0.01f * float(29 - i), 1e-5) << i;
    pipe.finish();
    // The next frame starts with no lights; the most stays.
    pipe.begin(settings(320, 180, 1, true), kClear);
    EXPECT_TRUE(pipe.lights.empty());
    EXPECT_EQ(pipe.lights_drawn, 0);
    // lights_drawn belongs to one frame and is reset by begin, while lights_most is a high-water
    // mark that survives it.
    EXPECT_EQ(pipe.lights_most, 24);
    pipe.finish();
}

TEST(FramePipe, NormalsTurnIntoViewSpace) {
    PipeDevice d;
    FramePipe pipe;
    ASSERT_TRUE(pipe.init(d));
    pipe.begin(settings(320, 180, 1, true), kClear);
    // Looking along +X, a wall facing the eye (-X) faces straight back at it; the floor faces up.
    const Camera c = camera(90, 0);
    pipe.after_world(c, FrameSun{});
    const PostConstants& k = pipe.post_constants;
    // Three dot products with the camera's right, up and forward axes, as the shader constants
    // hold them. For the wall only -1 * cam_f[0] matters to z, and cam_f is +X here, which gives
    // -1.
    auto turn = [&](eng::Vec3 n) {
        return eng::Vec3{n.x * k.cam_r[0] + n.y * k.cam_r[1] + n.z * k.cam_r[2],
                         n.x * k.cam_u[0] + n.y * k.cam_u[1] + n.z * k.cam_u[2],
                         n.x * k.cam_f[0] + n.y * k.cam_f[1] + n.z * k.cam_f[2]};
    };
    const eng::Vec3 wall = turn({-1, 0, 0}), floor = turn({0, 1, 0}), side = turn({0, 0, 1});
    EXPECT_NEAR(wall.z, -1, 1e-5);
    EXPECT_NEAR(floor.y, 1, 1e-5);
    // The wall lies along the picture's horizontal; only that is checked here, not whether it
    // points left or right.
    EXPECT_NEAR(std::fabs(side.x), 1, 1e-5);
    // The same as turning the direction by the view matrix itself.
    const eng::Vec3 p{0, 0, 0};
    // Transforming two points and subtracting cancels the view matrix's translation, which is not
    // zero with the eye at height 100. What is left is the pure rotation of the direction.
    const eng::Vec3 a = transform_point(p, c.view), b = transform_point(eng::Vec3{-1, 0, 0}, c.view);
    EXPECT_NEAR((b - a).z, wall.z, 1e-5);
    pipe.finish();
}

// The results fit 24 cells to a cycle of about 29.53 days, held to 3..20. Day 2 gives 1.6 and is
// raised to 3, day 15 gives 12.2 and so cell 12, day 28 gives 22.8 and is lowered to 20.
TEST(FramePipe, MoonCells) {
    const double new_moon = 10962.76;
    EXPECT_EQ(FramePipe::moon_cell(new_moon + 2), 3);   // clamped up
    EXPECT_EQ(FramePipe::moon_cell(new_moon + 15), 12);
    EXPECT_EQ(FramePipe::moon_cell(new_moon + 28), 20);  // clamped down
    // One whole cycle earlier, so the day count from the reference is negative, about -14.5. It
    // has to wrap to 15 and give the same cell 12; left negative, it would clamp to 3.
    EXPECT_EQ(FramePipe::moon_cell(new_moon - 29.530588853 + 15), 12);  // before the reference
}

TEST(FramePipe, SkyBodyOverheadBehindAndTheMoonsCell) {
    FidelitySettings f;
    f.shafts = true;
    struct Case {
        const char* name;
        float pitch;
        eng::Vec3 body;
        bool moon;
        bool drawn;
        // The expected shaft_weight: full with the body ahead, nothing with it behind.
        float weight;
    } cases[] = {
        {"sun overhead", 90, {0, 1, 0}, false, true, 1},
        {"sun behind", 0, {0, 0.2f, -1}, false, false, 0},
        {"moon ahead", 0, {0, 0.1f, 1}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeDevice d;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        // A fixed clock makes the moon's cell repeatable: 15 days after the new moon is cell 12.
        pipe.clock_days = [] { return 10962.76 + 15; };
        pipe.begin(settings(320, 180, 1, true, f), kClear);
        d.clear_log();
        FrameSun sun;
        sun.body_dir = c.body;
        sun.moon = c.moon;
        // Pitch 90 points the camera straight up, which is what puts the overhead sun in the
        // middle of the view.
        pipe.after_world(camera(0, c.pitch), sun);
        EXPECT_EQ(d.draws_of("ps_sky_body").size(), c.drawn ? 1u : 0u);
        EXPECT_NEAR(pipe.shaft_weight, c.weight, 1e-4);
        const PostConstants& k = pipe.post_constants;
        if (c.pitch == 90) {
            // A body on the world's vertical axis leaves that axis no direction across the disc,
            // so a fixed (1, 0) is expected in place of a vector of zero length.
            EXPECT_FLOAT_EQ(k.sun_up[0], 1);
            EXPECT_FLOAT_EQ(k.sun_up[1], 0);
        }
        if (c.moon) {
            // The picture is laid out as 4 columns by 6 rows, so 12 % 4 = 0 gives u = 0, and row
            // 12 / 4 = 3 gives v = 3 / 6 = 0.5.
            EXPECT_FLOAT_EQ(k.body_uv[0], 0.0f);  // cell 12: column 0, row 3
            EXPECT_FLOAT_EQ(k.body_uv[1], 0.5f);
            EXPECT_FLOAT_EQ(k.body_col[3], 0.0f);  // no moon picture: a disc
        }
        pipe.finish();
    }
}

TEST(FramePipe, MultisampledWithoutTheDepthReaderSkipsTheDepthPasses) {
    PipeDevice d;
    // Only the multisampled depth reader is refused. Init must still succeed with finishing_ready
    // set, as a single-sampled picture does not need that program.
    d.refuse_program = [](const char*, const char* pixel) { return std::strcmp(pixel, "ps_linearize_ms") == 0; };
    FramePipe pipe;
    ASSERT_TRUE(pipe.init(d));
    EXPECT_TRUE(pipe.finishing_ready);
    FidelitySettings f;
    f.shafts = true, f.reflections = true;
    pipe.begin(settings(320, 180, 4, true, f), kClear);
    FramePipe::Light l;
    // In front of the eye and with a wide enough reach, so it would be drawn if there were a
    // linear depth to light from.
    l.position = {0, 100, 300};
    l.reach = 200;
    l.colour = {1, 1, 1};
    pipe.lights.push_back(l);
    FrameSun sun;
    sun.body_dir = {0, 0.1f, 1};
    d.clear_log();
    pipe.after_world(camera(), sun);
    // No linear depth: no contact shadow, lights, reflections or sky body...
    EXPECT_TRUE(d.draws.empty());
    EXPECT_FALSE(pipe.depth_ready);
    EXPECT_EQ(pipe.lights_drawn, 0);
    // ...and no shafts, though the sun is ahead.
    d.clear_log();
    pipe.finish();
    const auto list = passes(d);
    EXPECT_EQ(std::count(list.begin(), list.end(), "ps_shaft_mask"), 0);
    // The finish itself does not depend on depth and must still run, once.
    EXPECT_EQ(std::count(list.begin(), list.end(), "ps_final"), 1);
}

// The effects' scene depth: Fidelity's linear depth when after_world made it, else one linearize
// pass a frame made on demand; none outside a frame, nor on a multisampled picture the card
// cannot read the depth of, nor once the card refused the target.
TEST(FramePipe, SceneDepthForTheEffects) {
    struct Case {
        const char* what;
        int32_t samples;
        bool fidelity;
        bool refuse_ms, refuse_r32f;
        size_t passes;  // linearize passes scene_depth draws
        bool given;
    } cases[] = {
        {"Fidelity off", 1, false, false, false, 1, true},
        {"Fidelity off, four samples", 4, false, false, false, 1, true},
        {"four samples without the depth reader", 4, false, true, false, 0, false},
        {"a card without the target", 1, false, false, true, 0, false},
        {"Fidelity made it", 1, true, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeDevice d;
        // Copied to a local so that the callback holds its own value and not a reference to the
        // row.
        const bool refuse_ms = c.refuse_ms;
        d.refuse_program = [refuse_ms](const char*, const char* pixel) {
            return refuse_ms && std::strcmp(pixel, "ps_linearize_ms") == 0;
        };
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        EXPECT_EQ(pipe.scene_depth(camera()), nullptr) << "outside a frame";
        pipe.begin(settings(320, 180, c.samples, c.fidelity), kClear);
        // Installed after begin, so the picture's own targets are made normally and only the
        // request for the linear depth meets the refusal.
        if (c.refuse_r32f) d.refuse_texture = [](const eng::TextureDesc& t) { return t.format == TextureFormat::r32f; };
        pipe.after_world(camera(), FrameSun{});
        // Cleared after after_world, so the count covers only what scene_depth draws itself. With
        // Fidelity on, the depth is already there and the count must be 0.
        d.clear_log();
        eng::Texture* depth = pipe.scene_depth(camera());
        EXPECT_EQ(depth != nullptr, c.given);
        if (depth) {
            EXPECT_EQ(depth, pipe.linear_depth.texture.get());
        }
        EXPECT_EQ(d.draws.size(), c.passes);
        // Asked again in the same frame: no second pass.
        d.clear_log();
        // In the refused rows this also shows that a second request returns null again without a
        // draw.
        EXPECT_EQ(pipe.scene_depth(camera()), depth);
        EXPECT_TRUE(d.draws.empty());
        pipe.finish();
        // The next frame makes it afresh, unless the card refused it for good.
        pipe.begin(settings(320, 180, c.samples, false), kClear);
        d.clear_log();
        EXPECT_EQ(pipe.scene_depth(camera()) != nullptr, c.given);
        pipe.finish();
    }
}

TEST(FramePipe, FinishPasses) {
    // With glow and shafts off, the pass list shows just the final pass, the smoothing and the
    // copy.
    FidelitySettings dull;
    dull.glow = false, dull.shafts = false;
    FidelitySettings rough = dull;
    rough.smooth_edges = false;
    struct Case {
        const char* name;
        bool fidelity;
        FidelitySettings f;
        int32_t samples;
        std::vector<std::string> passes;
        int resolves;
    } cases[] = {
        {"off, one sample", false, FidelitySettings{}, 1, {"ps_copy"}, 0},
        {"off, four samples", false, FidelitySettings{}, 4, {"ps_copy"}, 1},
        {"glow and shafts off", true, dull, 1, {"ps_final", "ps_fxaa", "ps_copy"}, 0},
        {"no smoothing", true, rough, 1, {"ps_final", "ps_copy"}, 0},
        {"glow", true, FidelitySettings{}, 1,
         {"ps_prefilter", "ps_down", "ps_down", "ps_down", "ps_down", "ps_up", "ps_up", "ps_up", "ps_up",
          "ps_final", "ps_fxaa", "ps_copy"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeDevice d;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        FrameSettings s = settings(200, 100, c.samples, c.fidelity, c.f);
        pipe.begin(s, kClear);
        d.clear_log();
        // Reset after begin, so only the resolves made by finish are counted.
        d.resolves = 0;
        pipe.finish();
        EXPECT_EQ(passes(d), c.passes);
        EXPECT_EQ(d.resolves, c.resolves);
        EXPECT_FALSE(pipe.in_frame);
        // The last draw is the copy to the back buffer, so its first texture shows which target
        // was taken as the finished picture.
        const auto* out = d.draws.back().textures[0];
        if (!c.fidelity) {
            // A multisampled picture cannot be sampled as an ordinary texture, so the copy must
            // read the resolved one.
            EXPECT_EQ(out, c.samples > 1 ? pipe.resolved.texture.get() : pipe.picture.texture.get());
        } else {
            // The final pass writes finish_a and the smoothing reads it into finish_b. Without
            // smoothing the copy takes finish_a directly.
            EXPECT_EQ(out, c.f.smooth_edges ? pipe.finish_b.texture.get() : pipe.finish_a.texture.get());
        }
        // Glow or shafts off: their first target is cleared so the finish adds nothing.
        size_t clears = 0;
        for (const auto& call : d.calls) {
            if (call.op == Op::clear_colour &&
                (call.object == pipe.glow[0].texture.get() || call.object == pipe.shafts_a.texture.get())) {
                ++clears;
            }
        }
        // With glow on, only the shafts' target is cleared, as after_world was not called and no
        // shafts are drawn. With glow off both are cleared, and without Fidelity neither.
        EXPECT_EQ(clears, c.fidelity ? (c.f.glow ? 1u : 2u) : 0u);
        // Nothing happens outside a frame.
        d.clear_log();
        // Calling finish a second time, or after_world with no begin before it, must do nothing,
        // since in_frame is already false.
        pipe.finish();
        pipe.after_world(camera(), FrameSun{});
        EXPECT_TRUE(d.draws.empty());
    }
}

TEST(FramePipe, OutputGoesToTheWindowRectangle) {
    // Fractions are cut, not rounded: 10.6 becomes 10 and 640.9 becomes 640. Width and height fall
    // back to the 800x600 back buffer separately, and the offset is kept, so the last row starts
    // at x = 50 and is still 800 wide.
    struct Case {
        float window[4];
        eng::Viewport viewport;
    } cases[] = {
        {{10.6f, 20.2f, 640.9f, 360.5f}, {10, 20, 640, 360}},
        {{0, 0, 0, 0}, {0, 0, 800, 600}},     // zero: the whole back buffer
        {{50, 0, 0, 300}, {50, 0, 800, 300}},  // zero width: the back buffer's width
    };
    for (const Case& c : cases) {
        PipeDevice d;
        FramePipe pipe;
        ASSERT_TRUE(pipe.init(d));
        FrameSettings s = settings(320, 180, 1, true);
        std::copy(c.window, c.window + 4, s.window);
        pipe.begin(s, kClear);
        d.clear_log();
        pipe.finish();
        // The viewport of the copy is the last but one set.
        std::vector<eng::Viewport> viewports;
        for (const auto& call : d.calls) {
            if (call.op == Op::set_viewport) viewports.push_back({call.f[0], call.f[1], call.f[2], call.f[3]});
        }
        // Needed before the index below: with fewer than two entries, size() - 2 would wrap round
        // to a huge number.
        ASSERT_GE(viewports.size(), 2u);
        const eng::Viewport v = viewports[viewports.size() - 2];
        EXPECT_FLOAT_EQ(v.x, c.viewport.x);
        EXPECT_FLOAT_EQ(v.y, c.viewport.y);
        EXPECT_FLOAT_EQ(v.width, c.viewport.width);
        EXPECT_FLOAT_EQ(v.height, c.viewport.height);
        // After finish the back buffer stays bound with no depth target, so whatever is drawn next
        // lands on the window.
        EXPECT_EQ(d.colour_targets[0].texture, d.back_buffer());
        EXPECT_EQ(d.depth_target.texture, nullptr);
        // The copy sharpens by the Fidelity setting.
        EXPECT_FLOAT_EQ(pipe.post_constants.grade[3], s.settings.sharpen);
    }
}

TEST(FramePipe, SkyBodyPictures) {
    kv1::data::fixtures::TempFolder folder("frame_pipe");
    std::filesystem::create_directories(folder.path() / "fidelity");
    eng::Image moon;
    // 8x12 divides evenly into the moon's 4 columns by 6 rows, two pixels square to a cell.
    moon.width = 8, moon.height = 12;
    moon.pixels.assign(8 * 12 * 4, 200);
    const std::vector<uint8_t> png = eng::image::encode_png(moon);
    ASSERT_TRUE(eng::fs::write_atomic(folder.path() / "fidelity" / "moon.png", png));
    // Five bytes that are no PNG: the file is found but cannot be decoded, a different failure
    // from the absent file tested further down.
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(eng::fs::write_atomic(folder.path() / "fidelity" / "corona.png", junk, sizeof junk));
    eng::test::LogCapture log;
    PipeDevice d;
    FramePipe pipe;
    ASSERT_TRUE(pipe.init(d));
    pipe.load_sky_bodies(folder.path());
    // A bad corona leaves only its own slot empty; the moon beside it must still load.
    EXPECT_EQ(pipe.corona, nullptr);
    ASSERT_NE(pipe.moon, nullptr);
    // More than one level shows that the mip chain was built from the single picture in the file.
    EXPECT_GT(pipe.moon->desc.mips, 1);
    EXPECT_TRUE(log.has("Frame: corona.png: "));
    // A folder without them: each is missing, once.
    pipe.load_sky_bodies(folder.path() / "nowhere");
    // The moon from the first load must not linger: loading again replaces both slots, even when
    // the new folder has nothing to put in them.
    EXPECT_EQ(pipe.moon, nullptr);
    EXPECT_TRUE(log.has("Frame: moon.png: not found (Fidelity's sky goes without it)"));
    // A card that refuses the picture leaves the slot empty.
    d.refuse_texture = [](const eng::TextureDesc&) { return true; };
    // The file is good again here, so only the refused texture can be what leaves the slot null.
    pipe.load_sky_bodies(folder.path());
    EXPECT_EQ(pipe.moon, nullptr);
}

}  // namespace
}  // namespace lkv
