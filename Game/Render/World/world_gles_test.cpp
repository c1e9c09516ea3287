// The world shader set on the OpenGL ES device, headless (EGL, llvmpipe): every program links, the
// bundle has the layout the device relies on, the matrix convention holds end to end, and the
// level's formulas match CPU copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Render/device_gles.h"
#include "Engine/Render/test_drivers.h"
#include "Game/Render/Shaders/bundles.h"
#include "Game/Render/World/world_renderer.h"
#include "Game/UI/Kit/texture.h"

namespace lkv {
namespace {

struct Rgb {
    float r, g, b;
};

float luma(Rgb c) { return c.r * 0.299f + c.g * 0.587f + c.b * 0.114f; }
float smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb mul(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

// CPU copies of the shaders' GradeBaked and Finish, read from the frame constants.
Rgb grade_baked(const FrameConstants& f, Rgb light) {
    if (f.grade_fill[3] < 0.5f) return light;
    light = scale(light, f.grade_misc[2]);
    const float t = smooth(f.grade_sun[3], f.grade_shade[3], luma(light));
    const Rgb ink = mix({f.grade_shade[0], f.grade_shade[1], f.grade_shade[2]},
                        {f.grade_sun[0], f.grade_sun[1], f.grade_sun[2]}, t);
    const Rgb l = mul(light, ink);
    return {l.r + f.grade_fill[0], l.g + f.grade_fill[1], l.b + f.grade_fill[2]};
}

Rgb finish(const FrameConstants& f, Rgb c, float distance) {
    c = scale(c, f.ambient[3]);
    const float s = f.params[1] * (f.grade_fill[3] >= 0.5f ? f.grade_misc[1] : 1.0f);
    const float l = luma(c);
    c = mix({l, l, l}, c, s);
    c = {std::pow(std::max(c.r, 0.0f), f.params[2]), std::pow(std::max(c.g, 0.0f), f.params[2]),
         std::pow(std::max(c.b, 0.0f), f.params[2])};
    if (f.fog_colour[3] > 0) {
        const float d = distance * f.fog_colour[3];
        c = mix(c, {f.fog_colour[0], f.fog_colour[1], f.fog_colour[2]}, std::clamp(1 - std::exp(-d * d), 0.0f, 1.0f));
    }
    return c;
}


// CPU copies of the cloud layer's noise: hash21 takes the lattice point through a signed integer.
float hash21(float x, float y) {
    const uint32_t qx = uint32_t(int32_t(std::floor(x))), qy = uint32_t(int32_t(std::floor(y)));
    uint32_t h = (qx * 1597334673u) ^ (qy * 3812015801u);
    h *= 1597334673u;
    return float(h) * (1.0f / 4294967295.0f);
}

float vnoise(float x, float y) {
    const float ix = std::floor(x), iy = std::floor(y), fx = x - ix, fy = y - iy;
    const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const float a = hash21(ix, iy), b = hash21(ix + 1, iy), c = hash21(ix, iy + 1), d = hash21(ix + 1, iy + 1);
    const float ab = a + (b - a) * ux, cd = c + (d - c) * ux;
    return ab + (cd - ab) * uy;
}

float fbm(float x, float y) {
    float sum = 0, amplitude = 0.5f;
    for (int i = 0; i < 5; ++i) {
        sum += vnoise(x, y) * amplitude;
        x = x * 2.03f + 17.1f, y = y * 2.03f + 17.1f;
        amplitude *= 0.5f;
    }
    return sum;
}

// Clouds over c along the unit direction d, without the hour's grade.
Rgb clouds(const FrameConstants& f, Rgb c, eng::Vec3 d) {
    if (f.fid_sky[0] <= 0 || d.y <= 0.08f) return c;
    const float t = f.camera_pos[3] * 0.004f;
    const float ux = d.x / (d.y + 0.12f) * 0.55f + t, uy = d.z / (d.y + 0.12f) * 0.55f + 0.35f * t;
    const float n = fbm(ux * 1.6f, uy * 1.6f);
    const float cover = smooth(1 - f.fid_sky[0] - 0.05f, 1 - f.fid_sky[0] + 0.35f, n);
    const float s = std::clamp(-(d.x * f.sun_dir[0] + d.y * f.sun_dir[1] + d.z * f.sun_dir[2]), 0.0f, 1.0f);
    Rgb lit{std::clamp(f.ambient[0] * 0.75f + f.sun_colour[0] * 0.6f, 0.0f, 1.0f),
            std::clamp(f.ambient[1] * 0.75f + f.sun_colour[1] * 0.6f, 0.0f, 1.0f),
            std::clamp(f.ambient[2] * 0.75f + f.sun_colour[2] * 0.6f, 0.0f, 1.0f)};
    const Rgb body = scale(lit, (0.5f + 0.5f * n) * (0.75f + 0.9f * std::pow(s, 6.0f)));
    return mix(c, body, cover * std::clamp((d.y - 0.08f) * 5, 0.0f, 1.0f) * 0.9f);
}

// The octahedral packing of a unit normal into 0..1.
std::array<float, 2> pack_normal(eng::Vec3 n) {
    n = n * (1.0f / (std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z)));
    float ox = n.x, oy = n.z;
    if (n.y < 0) {
        ox = (1 - std::fabs(n.z)) * (n.x >= 0 ? 1 : -1);
        oy = (1 - std::fabs(n.x)) * (n.z >= 0 ? 1 : -1);
    }
    return {ox * 0.5f + 0.5f, oy * 0.5f + 0.5f};
}

class WorldGles : public ::testing::Test {
public:
    void SetUp() override {
        device = std::make_unique<eng::DeviceGLES>();
        eng::DeviceOptions options;
        options.vsync = 0;
        if (!device->init(nullptr, 64, 64, options)) {
            device.reset();
            GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
        }
        eng::test::keep_drivers_loaded();
        ASSERT_TRUE(renderer.init(*device));
        camera.eye = {0, 0, 0};
        camera.fov = 90;
        camera.near = 1;
        camera.far = 10000;
        camera.setup(1.0f);
    }
    void TearDown() override {
        entries.clear();
        mesh.clear();
    }

    void begin() {
        const float black[4] = {0, 0, 0, 1};
        device->begin_frame(black);
        eng::TargetRef back{device->back_buffer(), 0};
        device->set_targets(std::span<const eng::TargetRef>(&back, 1), {device->depth_buffer(), 0});
        device->set_viewport({0, 0, 64, 64});
        device->clear_colour(back, black);
        device->clear_depth({device->depth_buffer(), 0}, 1);
    }

    std::array<int, 4> pixel(int x, int y) {
        if (image.pixels.empty()) {
            EXPECT_TRUE(device->read_back(image));
        }
        const uint8_t* p = image.pixels.data() + (size_t(y) * 64 + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // A 1 x 1 texture entry of one colour.
    const TextureLoader::Entry* solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        eng::Image one;
        one.width = one.height = 1;
        one.pixels = {r, g, b, a};
        const auto prepared = kv1::data::prepare_texture(one, false);
        auto e = std::make_unique<TextureLoader::Entry>();
        e->texture = ui::make_texture(device.get(), prepared);
        e->cut_out = prepared.cut_out;
        e->blended = prepared.blended;
        e->transparent = prepared.transparent;
        entries.push_back(std::move(e));
        return entries.back().get();
    }

    // A level of one quad filling the view at z = 100, with its lightmap uvs in 0..1.
    void one_quad_level(const TextureLoader::Entry* texture, const TextureLoader::Entry* lightmap) {
        std::vector<LevelVertex> v(4);
        const float corners[4][2] = {{-200, 200}, {200, 200}, {200, -200}, {-200, -200}};
        for (int i = 0; i < 4; ++i) {
            v[size_t(i)].position = {corners[i][0], corners[i][1], 100};
            v[size_t(i)].normal = {0, 0, -1};
            v[size_t(i)].uv2[0] = i == 1 || i == 2 ? 1.0f : 0.0f;
            v[size_t(i)].uv2[1] = i >= 2 ? 1.0f : 0.0f;
        }
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        mesh.clear();
        mesh.vertices = device->create_buffer(eng::BufferKind::vertex, v.data(), v.size() * sizeof v[0], false);
        mesh.indices = device->create_buffer(eng::BufferKind::index, idx, sizeof idx, false);
        LevelBatch b;
        b.count = 6;
        b.texture = texture;
        b.lightmap = lightmap;
        mesh.batches.push_back(b);
        mesh.ready = true;
    }

    std::unique_ptr<eng::DeviceGLES> device;
    WorldRenderer renderer;
    Camera camera;
    LevelMesh mesh;
    eng::Image image;
    std::vector<std::unique_ptr<TextureLoader::Entry>> entries;
};

bool near(std::array<int, 4> got, Rgb want, int tolerance = 2) {
    const int w[3] = {int(std::lround(std::clamp(want.r, 0.0f, 1.0f) * 255)),
                      int(std::lround(std::clamp(want.g, 0.0f, 1.0f) * 255)),
                      int(std::lround(std::clamp(want.b, 0.0f, 1.0f) * 255))};
    const bool ok = std::abs(got[0] - w[0]) <= tolerance && std::abs(got[1] - w[1]) <= tolerance &&
                    std::abs(got[2] - w[2]) <= tolerance;
    if (!ok) {
        ADD_FAILURE() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << w[0] << ", "
                      << w[1] << ", " << w[2] << ")";
    }
    return ok;
}

TEST(WorldBundle, EntriesBindingsAndNoDxil) {
    const eng::ShaderBundle& b = world_bundle;
    EXPECT_STREQ(b.name, "world");
    ASSERT_EQ(b.glsl_count, 15u);
    const char* names[15] = {"ps_level", "ps_level_g", "ps_lines", "ps_model", "ps_model_g",
                             "ps_shadow", "ps_sky", "ps_sprite", "ps_sprite_alpha", "vs_level",
                             "vs_lines", "vs_model", "vs_shadow", "vs_sky", "vs_sprite"};
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_STREQ(b.glsl[i].name, names[i]);
        EXPECT_EQ(b.glsl[i].version, 300);
        EXPECT_EQ(std::strncmp(b.glsl[i].text, "#version 300 es\n", 16), 0) << names[i];
        EXPECT_NE(std::strstr(b.glsl[i].text, "uniform highp vec4 dev_Flip;"), nullptr) << names[i];
        if (names[i][0] == 'p') {
            EXPECT_NE(std::strstr(b.glsl[i].text, "precision highp float;"), nullptr) << names[i];
        }
    }
    EXPECT_STREQ(b.gl_bindings,
                 "t:Tex=0,Lightmap=1,SkyTop=2,ShadowMap=3,BoneTex=4;s:Samp=0,LmSamp=1,ShadowSamp=2;"
                 "b:type_Frame=0,type_Object=1");
    EXPECT_EQ(b.dxil_count, 0u);
    EXPECT_NE(std::strstr(b.hlsl, "float4 ps_level("), nullptr);
}

TEST_F(WorldGles, EveryProgramLinksAndMissingEntriesSayWhich) {
    EXPECT_TRUE(renderer.level_g_program);
    EXPECT_TRUE(renderer.model_g_program);
    EXPECT_TRUE(renderer.shadow_program);
    EXPECT_FALSE(renderer.no_sun_shadows);
    // One vertex entry, two independent programs.
    EXPECT_TRUE(renderer.sprite_program && renderer.sprite_alpha_program);
    EXPECT_NE(renderer.sprite_program, renderer.sprite_alpha_program);
    std::string error;
    EXPECT_FALSE(device->create_program(world_bundle, "vs_level", "ps_nowhere", {}, &error));
    EXPECT_EQ(error, "no GLSL for world ps_nowhere");
}

// Row vectors, row-major floats, Y up, +X to the right of an eye looking along +Z; depth 0..1
// turned to OpenGL's range and the picture the right way up.
TEST_F(WorldGles, MatrixConventionPixelProbe) {
    const TextureLoader::Entry* white = solid(255, 255, 255);
    begin();
    renderer.set_frame(camera, WorldLighting{}, 0);
    renderer.add_sprite(white, {30, 0, 100}, 20, 0xFF0000FFu, 0, nullptr, false, 1);   // red, right
    renderer.add_sprite(white, {0, 30, 100}, 20, 0xFF00FF00u, 0, nullptr, false, 1);   // green, up
    renderer.add_sprite(white, {0, 0, -100}, 300, 0xFFFF0000u, 0, nullptr, false, 1);  // behind: unseen
    renderer.flush_sprites(camera);
    // The field of view is a 16:9 picture's: on a square one both scales are 1.7777778, so 30 cm
    // off the axis at 100 cm is 0.533 of the half picture, 17 pixels.
    EXPECT_TRUE(near(pixel(49, 32), {1, 0, 0}));
    EXPECT_TRUE(near(pixel(15, 32), {0, 0, 0}));
    EXPECT_TRUE(near(pixel(32, 15), {0, 1, 0}));
    EXPECT_TRUE(near(pixel(32, 49), {0, 0, 0}));
    EXPECT_TRUE(near(pixel(32, 32), {0, 0, 0}));

    // World x ViewProj: a model moved down by its world matrix (translation in floats 12..14)
    // draws low.
    kv::Model box;
    kv::ModelPiece piece;
    const float q[4][2] = {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
    for (auto& c : q) {
        kv::SkinVertex v;
        v.position = {c[0], c[1], 0};
        v.normal = {0, 0, -1};
        v.weights = {255, 0, 0, 0};
        piece.vertices.push_back(v);
    }
    piece.indices = {0, 1, 2, 0, 2, 3};
    box.pieces.push_back(piece);
    ModelMeshHandle m = renderer.build_mesh(box);
    kv::Mat4 world;
    world.m[12] = 0, world.m[13] = -30, world.m[14] = 100;
    image = {};
    begin();
    WorldLighting light;
    light.ambient = {1, 1, 1};
    light.sun_colour = {0, 0, 0};
    renderer.set_frame(camera, light, 0);
    const float tint[4] = {1, 1, 1, 1};
    renderer.draw_model(*m, world, {}, tint, 0, 0);
    EXPECT_GT(pixel(32, 49)[0], 200);
    EXPECT_TRUE(near(pixel(32, 15), {0, 0, 0}));
    renderer.free_mesh(m);
}

// The skinning matrices as the vertex stage loads them, a bone a row of texels: bone 3 turns a
// flat bar upright (x to y) and moves it right, so its rows must arrive as rows; a vertex on a
// bone past the 128 the texture holds stays where it is.
TEST_F(WorldGles, SkinningReadsEachBonesRowsAndLeavesBonesPastTheTable) {
    kv::Model model;
    kv::ModelPiece piece;
    auto quad = [&](float x0, float y0, float x1, float y1, uint8_t bone) {
        const uint32_t first = uint32_t(piece.vertices.size());
        const float c[4][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        for (auto& p : c) {
            kv::SkinVertex v;
            v.position = {p[0], p[1], 0};
            v.normal = {0, 0, -1};
            v.bones = {bone, 0, 0, 0};
            v.weights = {255, 0, 0, 0};
            piece.vertices.push_back(v);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) piece.indices.push_back(first + i);
    };
    quad(-10, -2, 10, 2, 3);     // the bar, flat, on bone 3
    quad(-34, -4, -26, 4, 200);  // a square left of the centre, on no bone the table has
    model.pieces.push_back(piece);
    ModelMeshHandle m = renderer.build_mesh(model);
    std::vector<kv::Mat4> bones(5);
    const float upright[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 30, 0, 0, 1};
    std::memcpy(bones[3].m, upright, sizeof upright);
    kv::Mat4 world;
    world.m[14] = 100;
    begin();
    WorldLighting light;
    light.ambient = {1, 1, 1};
    light.sun_colour = {0, 0, 0};
    renderer.set_frame(camera, light, 0);
    const float tint[4] = {1, 1, 1, 1};
    renderer.draw_model(*m, world, bones, tint, 0, 0);
    // 30 cm right at 100 cm is 17 pixels right of the centre; 8 cm is 4.5 pixels.
    EXPECT_GT(pixel(49, 28)[0], 200);        // upright: 8 cm above the bar's middle
    EXPECT_GT(pixel(49, 36)[0], 200);        // and 8 cm below
    EXPECT_TRUE(near(pixel(54, 32), {0, 0, 0}));  // not lying flat
    EXPECT_GT(pixel(15, 32)[0], 200);        // the square past the table, in its own place
    EXPECT_TRUE(near(pixel(32, 32), {0, 0, 0}));
    renderer.free_mesh(m);
}

TEST_F(WorldGles, LevelFormulasMatchTheirCpuCopies) {
    const auto* base = solid(200, 120, 60);
    const auto* lightmap = solid(100, 90, 40);
    one_quad_level(base, lightmap);
    const Rgb texel{200 / 255.0f, 120 / 255.0f, 60 / 255.0f};
    const Rgb baked{100 / 255.0f * 2, 90 / 255.0f * 2, 40 / 255.0f * 2};
    struct Case {
        const char* what;
        int hour;
        bool night_map;
        float brightness;
        float exposure;
        float fog;
    } cases[] = {
        {"map as baked", 0, false, 0, 1, 0},
        {"exposure and fog", 0, false, 0, 1.3f, 0.004f},
        {"night grade on a day map", 1, false, 0.3f, 1, 0},
        {"day grade on a night map", 0, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer.set_time_of_day(c.hour, c.night_map, c.brightness);
        WorldLighting light;
        light.exposure = c.exposure;
        light.fog_density = c.fog;
        image = {};
        begin();
        renderer.set_frame(camera, light, 0);
        renderer.draw_level(mesh, camera);
        // The quad is 100 cm ahead; at the centre the distance is 100. No soldiers' shadow this
        // frame (strength 0): SoldierShadow is exactly 1.
        const Rgb want = finish(renderer.frame, mul(texel, grade_baked(renderer.frame, baked)), 100.0f);
        EXPECT_TRUE(near(pixel(32, 32), want));
    }
}

TEST_F(WorldGles, AlphaTestDiscardsAndMinusOneDisables) {
    // A cut-out texture: its four corner texels transparent, the rest opaque. Every vertex has
    // uv (0, 0), where linear filtering meets the four corners (wrapping): alpha 0 there.
    eng::Image pic;
    pic.width = pic.height = 4;
    pic.pixels.assign(64, 255);
    for (int i : {0, 3, 12, 15}) pic.pixels[size_t(i) * 4 + 3] = 0;
    auto e = std::make_unique<TextureLoader::Entry>();
    const auto prepared = kv1::data::prepare_texture(pic, false);
    e->texture = ui::make_texture(device.get(), prepared);
    e->cut_out = prepared.cut_out;
    ASSERT_TRUE(e->cut_out);
    one_quad_level(e.get(), nullptr);
    renderer.set_anisotropy(0);
    WorldLighting light;
    light.ambient = {1, 1, 1};
    light.sun_colour = {0, 0, 0};
    begin();
    renderer.set_frame(camera, light, 0);
    renderer.draw_level(mesh, camera);
    EXPECT_TRUE(near(pixel(32, 32), {0, 0, 0}));  // discarded at 0.5
    e->cut_out = false;                           // test off (-1): drawn
    image = {};
    begin();
    renderer.set_frame(camera, light, 0);
    renderer.draw_level(mesh, camera);
    EXPECT_GT(pixel(32, 32)[0], 200);
    mesh.clear();
}


// The direction through a pixel's centre of a camera set up for a square picture.
eng::Vec3 ray(const Camera& cam, int px, int py, int size) {
    const float x = (float(px) + 0.5f) / float(size) * 2 - 1, y = 1 - (float(py) + 0.5f) / float(size) * 2;
    const float* m = cam.view.m;
    const eng::Vec3 r{m[0], m[4], m[8]}, u{m[1], m[5], m[9]}, f{m[2], m[6], m[10]};
    return eng::normalize(r * (x / cam.proj.m[0]) + u * (y / cam.proj.m[5]) + f);
}

// The cloud layer's noise on negative lattice points, and the moon only where the frame asks.
TEST_F(WorldGles, SkyCloudsHashAcrossZeroAndMoonGating) {
    const auto* face = solid(60, 90, 140);
    for (auto& s : mesh.sky) s = face;
    const Rgb box{60 / 255.0f, 90 / 255.0f, 140 / 255.0f};
    camera.yaw = -135;  // d.x and d.z negative: the first octave's cells lie below zero
    camera.pitch = 30;
    camera.setup(1);
    renderer.clouds = true;
    WorldLighting light;
    light.sun_dir = {0.5f, -0.6f, 0.4f};
    begin();
    renderer.set_frame(camera, light, 0);
    renderer.draw_sky(mesh, camera);
    // Every pixel against the CPU copy; the cloud must cover some of them well, or the probe
    // would show nothing of the noise.
    float most = 0;
    int off = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const eng::Vec3 d = ray(camera, x, y, 64);
            Rgb c = clouds(renderer.frame, box, d);
            most = std::max(most, std::fabs(c.r - box.r) + std::fabs(c.g - box.g) + std::fabs(c.b - box.b));
            const float l = luma(c);
            c = mix({l, l, l}, c, renderer.frame.params[1]);
            const auto got = pixel(x, y);
            const int w[3] = {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
            off += std::abs(got[0] - w[0]) > 2 || std::abs(got[1] - w[1]) > 2 || std::abs(got[2] - w[2]) > 2;
        }
    }
    EXPECT_GT(most, 0.3f);
    EXPECT_LE(off, 8) << "pixels off their CPU copy by more than 2/255";  // cell edges may round apart
    // The moon: under the night grade, looking at it, it is there with world_moon and gone without.
    renderer.clouds = false;
    renderer.set_time_of_day(1, false, 0.67f);
    renderer.set_frame(camera, light, 0);
    const eng::Vec3 moon{renderer.frame.moon_dir[0], renderer.frame.moon_dir[1], renderer.frame.moon_dir[2]};
    camera.yaw = std::atan2(moon.x, moon.z) / 0.017453292f;
    camera.pitch = std::asin(moon.y) / 0.017453292f;
    camera.setup(1);
    std::array<int, 4> with_moon, without;
    for (bool on : {true, false}) {
        renderer.world_moon = on;
        image = {};
        begin();
        renderer.set_frame(camera, light, 0);
        renderer.draw_sky(mesh, camera);
        (on ? with_moon : without) = pixel(32, 32);
    }
    EXPECT_GT(with_moon[2], without[2] + 100);
    EXPECT_GT(with_moon[0], without[0] + 100);
}

// ps_level_g's second target: the octahedral normal, shine and roughness; its first target is
// what ps_level writes; with no soldiers' shadow (strength 0) the result is exactly unshadowed.
TEST_F(WorldGles, SurfaceTargetsPackTheNormal) {
    const auto* base = solid(200, 120, 60);
    one_quad_level(base, nullptr);
    mesh.batches[0].shine = 0.25f;
    mesh.batches[0].roughness = 1;  // the copy below multiplies by it
    eng::TextureDesc desc;
    desc.width = desc.height = 64;
    desc.render_target = 1;
    std::shared_ptr<eng::Texture> targets[3];
    for (auto& t : targets) t = device->create_texture(desc, {});
    eng::TargetRef refs[3] = {{targets[0].get(), 0}, {targets[1].get(), 0}, {targets[2].get(), 0}};
    const struct {
        float yaw, pitch;
    } views[] = {{0, 0}, {20, -30}, {-40, 25}};
    for (const auto& v : views) {
        SCOPED_TRACE(::testing::Message() << "yaw " << v.yaw << " pitch " << v.pitch);
        camera.yaw = v.yaw;
        camera.pitch = v.pitch;
        camera.setup(1);
        const float black[4] = {0, 0, 0, 0};
        device->begin_frame(black);
        device->set_targets(refs, {device->depth_buffer(), 0});
        device->set_viewport({0, 0, 64, 64});
        for (auto& r : refs) device->clear_colour(r, black);
        device->clear_depth({device->depth_buffer(), 0}, 1);
        renderer.surface_targets = true;
        WorldLighting light;
        renderer.set_frame(camera, light, 0);
        renderer.draw_level(mesh, camera);
        renderer.surface_targets = false;
        // Copy target 1 onto the back buffer with an added sprite: t.rgb x t.a onto black.
        eng::TargetRef back{device->back_buffer(), 0};
        device->set_targets(std::span<const eng::TargetRef>(&back, 1), {});
        device->clear_colour(back, black);
        device->prepare_for_sampling(*targets[1]);
        TextureLoader::Entry surf;
        surf.texture = targets[1];
        Camera flat;
        flat.fov = 90;
        flat.setup(1);
        renderer.set_frame(flat, light, 0);
        renderer.add_sprite(&surf, {0, 0, 10}, 100, 0xFFFFFFFFu, 0, nullptr, false, 1);
        renderer.flush_sprites(flat);
        image = {};
        // The quad faces -Z, modelled facing both ways: the normal turns toward the eye.
        const auto packed = pack_normal({0, 0, -1});
        EXPECT_TRUE(near(pixel(32, 32), {packed[0], packed[1], 0.25f}));
    }
}


// Stars only under a frame that asks for them, and only above 0.06 of elevation.
TEST_F(WorldGles, StarsOnlyAboveTheHorizonStrip) {
    const auto* face = solid(30, 30, 40);
    for (auto& s : mesh.sky) s = face;
    renderer.set_time_of_day(1, false, 0.67f);
    renderer.world_moon = false;
    WorldLighting light;
    auto render = [&](float pitch, float stars) {
        camera.pitch = pitch;
        camera.setup(1);
        renderer.grade.stars = stars;
        image = {};
        begin();
        renderer.set_frame(camera, light, 0);
        renderer.draw_sky(mesh, camera);
        pixel(0, 0);
        return image;
    };
    auto differing = [](const eng::Image& a, const eng::Image& b) {
        int n = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) n += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 3;
        return n;
    };
    // Looking up: some pixels are stars. Looking down (every ray below 0.06): none.
    EXPECT_GT(differing(render(55, 1), render(55, 0)), 0);
    EXPECT_EQ(differing(render(-50, 1), render(-50, 0)), 0);
}

}  // namespace
}  // namespace lkv
