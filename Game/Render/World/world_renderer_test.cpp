// The world renderer's CPU side: camera, texture loader, frame constants, and on the recording
// device the upload, the level's passes, models, sprites and the soldiers' shadows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/Render/test_device.h"
#include "Engine/Render/test_log.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map.h"
#include "Game/Render/World/world_renderer.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

namespace fx = kv1::data::fixtures;
using eng::test::DrawRecord;
using eng::test::Op;
using eng::test::RecordingDevice;
using kv1::data::Kind;

// --- camera -----------------------------------------------------------------------------------

TEST(Camera, ViewsProjectionAndDepth) {
    // Yaw 0 looks along +z and yaw 90 along +x; positive pitch looks up. The two cases at a pitch
    // of 90 and -90 look along the up axis, where an ordinary cross product with up has no length.
    struct Case {
        float yaw, pitch;
        eng::Vec3 ahead;  // a point straight ahead
    } cases[] = {{0, 0, {0, 0, 1}}, {90, 0, {1, 0, 0}}, {0, 90, {0, 1, 0}}, {30, -90, {0, -1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        Camera cam;
        cam.eye = {10, 20, 30};
        cam.yaw = c.yaw;
        cam.pitch = c.pitch;
        cam.near = 10;
        cam.far = 1000;
        cam.setup(16.0f / 9);
        // Normalising a side vector of zero length would put NaN in the matrix, and the straight
        // up and straight down cases would show it here.
        for (float v : cam.view.m) EXPECT_TRUE(std::isfinite(v));
        // Straight ahead lands at the centre, on the near plane at depth 0, on the far at 1.
        float w = 0;
        // The distances 10 and 1000 are the near and far set above. Clip coordinates are divided
        // by w before they are compared.
        eng::Vec3 p = transform_point(cam.eye + c.ahead * 10, cam.view_proj, &w);
        EXPECT_NEAR(p.x / w, 0, 1e-5);
        EXPECT_NEAR(p.y / w, 0, 1e-5);
        EXPECT_NEAR(p.z / w, 0, 1e-5);
        p = transform_point(cam.eye + c.ahead * 1000, cam.view_proj, &w);
        EXPECT_NEAR(p.z / w, 1, 1e-5);
    }
    // At 16:9 the horizontal field of view is fov; at 4:3 narrower, the vertical one unchanged.
    Camera cam;
    cam.fov = 80;
    cam.setup(1.7777778f);
    // m[0] is one over the tangent of half the horizontal angle, so twice the arctangent of its
    // inverse, turned from radians to degrees, gives fov back: tan 40 is 0.839 and m[0] about
    // 1.192.
    EXPECT_NEAR(2 * std::atan(1 / cam.proj.m[0]) / 0.017453292f, 80, 1e-3);
    // Kept to show that a change of aspect leaves the vertical scale alone. It is about 2.119
    // here; at 4:3 the horizontal scale becomes 2.119 / 1.333 = 1.589, an angle of about 64
    // degrees.
    const float ys = cam.proj.m[5];
    cam.setup(4.0f / 3);
    EXPECT_LT(2 * std::atan(1 / cam.proj.m[0]) / 0.017453292f, 80);
    EXPECT_FLOAT_EQ(cam.proj.m[5], ys);
    // Looking along up falls back to the side made with (0, 0, 1).
    const kv::Mat4 v = Camera::look_at({0, 0, 0}, {0, 5, 0}, {0, 1, 0});
    // Elements 0, 4 and 8 hold the side axis, which must have length 1 even though the view
    // direction is parallel to up.
    EXPECT_FLOAT_EQ(v.m[0] * v.m[0] + v.m[4] * v.m[4] + v.m[8] * v.m[8], 1);
}

// --- texture loader ---------------------------------------------------------------------------

class Loader : public ::testing::Test {
public:
    // The archive has to be written before set_folder opens it, and the loader is given the folder
    // last. It holds one good picture, one all black and one that cannot be decoded.
    void SetUp() override {
        fx::FolderBuilder b;
        eng::Image red = fx::gradient(4, 4, 3, false);
        eng::Image black;
        black.width = black.height = 2;
        black.pixels = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        b.add_entry(Kind::area, "base.kvf", "tex/red.png", fx::png(red));
        b.add_entry(Kind::area, "base.kvf", "tex/black.png", fx::png(black));
        // Four bytes that are no PNG: the entry is found but decoding fails, which is another path
        // than a name that is not there.
        b.add_entry(Kind::area, "base.kvf", "tex/broken.png", {1, 2, 3, 4});
        b.add_entry(Kind::lobby, "base.kvf", "lobby.txt", {'x'});
        std::string error;
        ASSERT_TRUE(b.write(temp.path(), &error)) << error;
        ASSERT_TRUE(folder.set_folder(temp.path()));
        loader.init(&device, &folder);
    }
    // Members are destroyed in reverse, so the loader goes before the device and the folder it was
    // given pointers to.
    fx::TempFolder temp{"render_loader"};
    kv1::data::ClientFolder folder;
    RecordingDevice device;
    TextureLoader loader;
};

TEST_F(Loader, CachesByKeyTriesOnceAndWarnsOnce) {
    eng::test::LogCapture log;
    const auto* a = loader.load(Kind::area, std::nullopt, "tex/red.png");
    ASSERT_TRUE(a->texture);
    EXPECT_EQ(a->texture->desc.mips, 3);  // 4 x 4 down to 1 x 1
    EXPECT_EQ(loader.load(Kind::area, std::nullopt, "tex/red.png"), a);
    // The masked form has an alpha made from the colours, so it needs an entry of its own; sharing
    // one would change how the plain picture draws.
    EXPECT_NE(loader.load_masked(Kind::area, "tex/red.png"), a);  // another key
    // Taken after the good loads, so the later comparison shows that neither the missing nor the
    // broken picture made a texture.
    const int made = device.textures_made;
    const auto* gone = loader.load(Kind::area, std::nullopt, "tex/none.png");
    EXPECT_FALSE(gone->texture);
    // The same pointer comes back for a failed load too: the failure is cached, so the search is
    // not repeated and the warning is not logged again.
    EXPECT_EQ(loader.load(Kind::area, std::nullopt, "tex/none.png"), gone);
    const auto* broken = loader.load(Kind::area, std::nullopt, "tex/broken.png");
    EXPECT_FALSE(broken->texture);
    EXPECT_EQ(device.textures_made, made);
    const std::string text = log.text();
    // The first and last places found are equal when the line occurs once, but also when it is
    // absent, so the next check is needed as well.
    EXPECT_EQ(text.find("Texture tex/none.png: not found"), text.rfind("Texture tex/none.png: not found"));
    EXPECT_NE(text.find("Texture tex/none.png: not found"), std::string::npos);
    // The text searched for is 24 characters long, so at + 24 below is the first character of the
    // reason.
    const size_t at = text.find("Texture tex/broken.png: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text[at + 24], '\n');  // a reason, never an empty text
    // A cached key loads again with its file gone.
    std::filesystem::remove_all(temp.path());
    // With the directory gone only the cache can answer, and it must give back the very same
    // entry.
    EXPECT_EQ(loader.load(Kind::area, std::nullopt, "tex/red.png"), a);
    EXPECT_TRUE(a->texture);
}

TEST_F(Loader, MasksKeysAndTheCardRefusing) {
    const auto* mask = loader.load_masked(Kind::area, "tex/black.png");
    ASSERT_TRUE(mask->texture);
    // A masked picture counts as blended whatever its pixels are, here all black, and is neither
    // cut out nor wholly transparent, since draw_level would skip a transparent one.
    EXPECT_TRUE(mask->blended);
    EXPECT_FALSE(mask->cut_out || mask->transparent);
    // The wants fit a ramp of 5 for each step of brightness above 10, held to the pixel's own
    // alpha: 30 gives (30 - 10) * 5 = 100, 61 gives 255, and 200 with alpha 40 stays at 40.
    struct Keyed {
        uint8_t value, alpha, want;
    } keyed[] = {{9, 255, 0}, {10, 255, 0}, {30, 255, 100}, {61, 255, 255}, {18, 40, 40}, {200, 40, 40}};
    for (const Keyed& k : keyed) {
        EXPECT_EQ(TextureLoader::keyed_alpha(k.value, 0, 0, k.alpha), k.want) << int(k.value);
    }
    // The parts are joined by bars; without an archive the middle part is left out altogether, not
    // written as an empty one.
    EXPECT_EQ(TextureLoader::key(Kind::area, "mask", "a.png"), "area|mask|a.png");
    EXPECT_EQ(TextureLoader::key(Kind::force, {}, "b.png"), "force|b.png");
    // Refused by the card: no texture, a reason, the white stands in when drawn.
    eng::test::LogCapture log;
    // The earlier load of black.png was the masked one, so the plain key below is new and its
    // texture does get asked for. A cached key would never reach the refusal.
    device.refuse_texture = [](const eng::TextureDesc&) { return true; };
    EXPECT_FALSE(loader.load(Kind::area, std::nullopt, "tex/black.png")->texture);
    EXPECT_TRUE(log.has("Texture tex/black.png: the card refused it"));
    // Before init nothing loads and nothing is logged.
    TextureLoader idle;
    EXPECT_FALSE(idle.load(Kind::area, std::nullopt, "tex/red.png")->texture);
    EXPECT_FALSE(log.has("tex/red.png"));
}

// --- frame constants and the hour's grade -----------------------------------------------------

class Renderer : public ::testing::Test {
public:
    // The renderer is started without a client folder, so pictures named by a map are not found
    // and tests that need a texture borrow r.textures.white. The camera stands 150 above the
    // ground at the origin, looking along +z.
    void SetUp() override {
        ASSERT_TRUE(r.init(device));
        camera.eye = {0, 150, 0};
        camera.setup(16.0f / 9);
    }
    RecordingDevice device;
    WorldRenderer r;
    Camera camera;
};

TEST_F(Renderer, GradeTableAndNightExposure) {
    // Hour 1 is night and hour 0 is day. The grade comes on when the hour and the map disagree:
    // night on a day map, or day on a night map, which also sets day_grade. A night map at night
    // keeps its own look and sets night_on_night.
    struct Case {
        int hour;
        bool night_map;
        bool grade_on, day_grade, night_on_night;
    } cases[] = {{0, false, false, false, false},
                 {1, true, false, false, true},
                 {1, false, true, false, false},
                 {0, true, true, true, false}};
    for (const Case& c : cases) {
        r.set_time_of_day(c.hour, c.night_map, 0.67f);
        EXPECT_EQ(r.grade_on, c.grade_on);
        EXPECT_EQ(r.day_grade, c.day_grade);
        EXPECT_EQ(r.night_on_night, c.night_on_night);
    }
    // A brightness of 0.67 is neutral. Darker bakes are raised and brighter ones lowered, between
    // the ends 2 and 0.5, and a brightness of 0 or below gives 1, so a map without a usable value
    // is left as it is.
    struct Exposure {
        float brightness, want;
    } exposures[] = {{0.67f, 1}, {0.1f, 2}, {1.4f, 0.5345f}, {2.0f, 0.5f}, {0, 1}, {-1, 1}};
    for (const Exposure& e : exposures) {
        r.set_time_of_day(1, false, e.brightness);
        EXPECT_NEAR(r.grade.bake_exposure, e.want, 2e-3) << e.brightness;
    }
}

TEST_F(Renderer, FrameConstantsFogAndMoon) {
    WorldLighting light;
    // The length of 3 checks that the direction is normalised, and with no horizontal part it
    // gives no azimuth to place the moon by.
    light.sun_dir = {0, -3, 0};  // straight down: the moon's fixed azimuth
    light.sun_colour = {0.8f, 0.7f, 0.6f};
    r.set_time_of_day(0, false, 1);
    r.set_frame(camera, light, 12.5);
    // A reference, not a copy, so the checks after each later set_frame read the new values.
    const FrameConstants& f = r.frame;
    EXPECT_FLOAT_EQ(f.sun_dir[1], -1);
    EXPECT_FLOAT_EQ(f.camera_pos[3], 12.5f);
    EXPECT_FLOAT_EQ(f.grade_fill[3], 0);
    // The moon stands 48 degrees up; h scales the fixed azimuth (0.55, -0.62) to length 1. The
    // result is about (0.444, 0.743, -0.501).
    const float e = 48 * 0.017453292f, h = std::sqrt(0.55f * 0.55f + 0.62f * 0.62f);
    EXPECT_NEAR(f.moon_dir[0], 0.55f / h * std::cos(e), 1e-5);
    EXPECT_NEAR(f.moon_dir[1], std::sin(e), 1e-5);
    EXPECT_NEAR(f.moon_dir[2], -0.62f / h * std::cos(e), 1e-5);
    // A slanting sun: the moon over the side the light comes from.
    light.sun_dir = {1, -1, 0};
    r.set_frame(camera, light, 0);
    // The light travels towards +x, so it comes from -x and the moon's x is minus the cosine of 48
    // degrees, about -0.669.
    EXPECT_NEAR(f.moon_dir[0], -std::cos(e), 1e-5);
    // Under the grade: no map fog takes the grade's density; the map's own keeps its density.
    r.set_time_of_day(1, false, 0.67f);
    light.fog_density = 0;
    r.set_frame(camera, light, 0);
    EXPECT_FLOAT_EQ(f.fog_colour[3], 0.00005f);
    EXPECT_FLOAT_EQ(f.fog_colour[0], 0.035f);
    // The grade scales the sun's light as well: 0.8 becomes 0.384. The fog's colour is the grade's
    // in both fog cases; the density alone depends on the map.
    EXPECT_FLOAT_EQ(f.sun_colour[0], 0.8f * 0.48f);
    light.fog_density = 0.001f;
    r.set_frame(camera, light, 0);
    EXPECT_FLOAT_EQ(f.fog_colour[3], 0.001f);
    EXPECT_FLOAT_EQ(f.fog_colour[0], 0.035f);
    // This follows world_moon while the night grade is on, and the frame set after the flag is
    // cleared has 0 here.
    EXPECT_FLOAT_EQ(f.sky_extra[2], 1);
    r.world_moon = false;
    r.set_frame(camera, light, 0);
    EXPECT_FLOAT_EQ(f.sky_extra[2], 0);
    // The frame is uploaded whole and the queues emptied.
    EXPECT_EQ(static_cast<eng::test::RecBuffer*>(r.frame_buffer.get())->data.size(), 384u);
    EXPECT_TRUE(r.sprites.empty() && r.lines.empty());
}

TEST_F(Renderer, AnisotropyAndMissingEntries) {
    // An anisotropy of 1 selects filter 1, without anisotropic filtering. A request for 32 selects
    // filter 2 and is held to 16.
    r.set_anisotropy(1);
    auto* s = static_cast<eng::test::RecSampler*>(r.surface_sampler);
    EXPECT_EQ(s->desc.filter, 1);
    r.set_anisotropy(32);
    // Fetched again because set_anisotropy may point the renderer at another sampler; the earlier
    // s would then still describe the old one.
    s = static_cast<eng::test::RecSampler*>(r.surface_sampler);
    EXPECT_EQ(s->desc.filter, 2);
    EXPECT_EQ(s->desc.max_anisotropy, 16);

    // Losing the shader for the surface targets or for the shadows costs one feature and a log
    // line, and init still succeeds. Losing the sky's makes init fail.
    struct Case {
        const char* pixel;
        bool init_ok;
        const char* line;
        bool no_shadows;
    } cases[] = {
        {"ps_level_g", true, "World shaders: Fidelity's surface targets will not be written (", false},
        {"ps_shadow", true, "World shaders: soldiers will not cast shadows from the sun (", true},
        {"ps_sky", false, "World shaders: vs_sky/ps_sky refused", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        eng::test::LogCapture log;
        // Each case has its own device and renderer, so a refused program leaves the fixture's
        // renderer, already started, untouched.
        RecordingDevice d;
        d.refuse_program = [&](const char*, const char* ps) { return std::strcmp(ps, c.pixel) == 0; };
        WorldRenderer w;
        EXPECT_EQ(w.init(d), c.init_ok);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        EXPECT_EQ(w.no_sun_shadows, c.no_shadows);
    }
}

// --- level, sky and upload --------------------------------------------------------------------

// A code-built map: two batches (one lightmapped), a billboard pair, a morph piece, sky faces.
kv1::data::Map small_map() {
    kv1::data::Map m;
    // Two columns and four rows, 100 apart. The index list makes one quad from vertices 0 to 3 and
    // another from 4 to 7.
    for (int i = 0; i < 8; ++i) {
        kv1::data::MapVertex v;
        v.position = {float(i % 2) * 100, 0, float(i / 2) * 100};
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    auto material = [&](const char* name) {
        kv1::data::Material mat;
        mat.name = name;
        m.materials.push_back(mat);
    };
    material("a.png");
    material("b.png");
    m.textures = {"lm.png"};
    m.texture_handles = {std::nullopt};
    kv1::data::MapBatch b;
    b.material = 0;
    b.texture = 0;
    b.first = 0;
    b.count = 6;
    m.batches.push_back(b);
    b.material = 1;
    // b is reused, so the second batch keeps a count of 6 and changes its material, its start and
    // its lightmap, of which it has none.
    b.texture = kv1::data::no_texture;
    b.first = 6;
    m.batches.push_back(b);
    // One billboard on either side of a viewer standing between them, or one near and one far from
    // either end, so that the order by distance can be tested.
    for (float z : {100.0f, 900.0f}) {
        kv1::data::Billboard bb;
        bb.position = {0, 0, z};
        bb.width = 50;
        bb.height = 80;
        bb.fix_y = true;
        bb.material = 1;
        m.billboards.push_back(bb);
    }
    // One face is named, and its index 2 is what the later checks rely on; an empty name leaves a
    // face without an entry.
    m.sky = {"", "", "top.png", "", "", ""};
    return m;
}

// Drives the upload with no time to spend, to show that it still moves forward and where it ends.
TEST_F(Renderer, UploadStepsAndProgress) {
    kv1::data::Map map = small_map();
    LevelMesh mesh;
    r.begin_upload(map, mesh);
    EXPECT_FLOAT_EQ(r.upload_progress(), 0);
    // Budget 0 still takes one step per call: 2 materials + 1 lightmap + 6 sky faces.
    int calls = 1;
    while (!r.upload_step(0)) ++calls;
    EXPECT_EQ(calls, 9);
    EXPECT_TRUE(mesh.ready);
    EXPECT_FLOAT_EQ(r.upload_progress(), 1);
    // A further call after the end reports done again and does no harm to a caller that keeps
    // stepping.
    EXPECT_TRUE(r.upload_step(12));
    ASSERT_EQ(mesh.batches.size(), 2u);
    // The entry is set although its picture is missing. Whether the batch draws as lightmapped is
    // decided later from the entry's texture.
    ASSERT_TRUE(mesh.batches[0].lightmap);
    EXPECT_FALSE(mesh.batches[1].lightmap);
    EXPECT_TRUE(mesh.sky[2]);
    EXPECT_FALSE(mesh.sky[0]);
    EXPECT_EQ(mesh.billboards.size(), 2u);
}

TEST_F(Renderer, LevelPassesBillboardsAndMissingPictures) {
    kv1::data::Map map = small_map();
    LevelMesh mesh;
    r.begin_upload(map, mesh);
    while (!r.upload_step(12)) {
    }
    // Nothing here has a picture: every texture is white, unlit by lightmap.
    TextureLoader::Entry blended, cut, clear;
    auto white = r.textures.white.texture;
    // Entries made by hand, all on the white texture, give each batch the kind of surface wanted
    // without any picture files. They must outlive the draws, as the mesh holds their addresses.
    blended.texture = cut.texture = clear.texture = white;
    blended.blended = true;
    cut.cut_out = true;
    clear.transparent = true;
    mesh.batches[0].texture = &cut;
    mesh.batches[1].texture = &blended;
    // Billboard 1, at z 900, moves from the opaque pass to the see-through one, and blends by
    // adding.
    mesh.billboards[1].batch.additive = true;
    r.set_frame(camera, WorldLighting{}, 0);
    device.clear_log();
    r.draw_level(mesh, camera);
    struct Want {
        const char* what;
        bool indexed;
        uint32_t first, count;
        float alpha_test;
        eng::BlendState* blend;
        bool depth_write;
    };
    // Solid things come first and write depth, then see-through ones, which test it but do not
    // write it. The alpha test is 0.5 for a cut-out, 0.02 for a blended surface and -1 where
    // nothing is to be cut. A billboard is six vertices drawn without indices, so the second
    // starts at 6.
    const Want want[] = {
        {"cut-out batch, opaque pass", true, 0, 6, 0.5f, r.all_targets_blend, true},
        {"near billboard, opaque", false, 0, 6, -1, r.all_targets_blend, true},
        {"blended batch", true, 6, 6, 0.02f, r.alpha_blend, false},
        {"far additive billboard", false, 6, 6, -1, r.alpha_add_blend, false},
    };
    ASSERT_EQ(device.draws.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].what);
        const DrawRecord& d = device.draws[i];
        EXPECT_EQ(d.indexed, want[i].indexed);
        EXPECT_EQ(d.first, want[i].first);
        EXPECT_EQ(d.count, want[i].count);
        // The object constants begin with a matrix of 16 floats and a tint of 4, so 20 is the
        // lightmap flag and 21 the alpha test.
        EXPECT_FLOAT_EQ(d.slot1[16 + 4 + 1], want[i].alpha_test);
        EXPECT_EQ(d.blend, want[i].blend);
        EXPECT_EQ(d.depth->desc.write, want[i].depth_write ? 1 : 0);
        EXPECT_EQ(d.textures[0], white.get());
        EXPECT_EQ(d.textures[1], white.get());
        EXPECT_FLOAT_EQ(d.slot1[16 + 4], 0);  // the lightmap failed: not lightmapped
    }
    // Far to near whatever the map's order: turn the camera round and the far one is first.
    mesh.billboards[1].batch.additive = false;
    // From z 1000 the billboard at z 100 is 900 away and the one at z 900 only 100, so the order
    // is the reverse of what it was from the origin.
    camera.eye = {0, 150, 1000};
    camera.setup(1);
    device.clear_log();
    r.draw_level(mesh, camera);
    auto bb = device.draws_of("ps_level");
    // Four draws again: the cut-out batch, the two billboards, now both solid, and the blended
    // batch last.
    ASSERT_EQ(bb.size(), 4u);
    EXPECT_EQ(bb[1]->first, 0u);  // billboard 0 at z 100 is now the far one
    EXPECT_EQ(bb[2]->first, 6u);
    // A wholly transparent texture's batches are never drawn.
    mesh.batches[0].texture = &clear;
    device.clear_log();
    r.draw_level(mesh, camera);
    // The billboards are not indexed and one also starts at 0, so the test for indexed is needed
    // to single out the transparent batch.
    for (const DrawRecord& d : device.draws) EXPECT_FALSE(d.indexed && d.first == 0);
}

TEST_F(Renderer, AnimationFramesMorphsAndSky) {
    TextureLoader::Entry f0, f1, f2;
    LevelBatch b;
    b.frames = {&f0, &f1, &f2};
    b.frame_time = 0.1f;
    b.texture = &f0;
    kv1::data::Map map;
    LevelMesh mesh;
    // Even an empty map has to be stepped to its end before the mesh is drawn.
    r.begin_upload(map, mesh);
    while (!r.upload_step(12)) {
    }
    WorldLighting light;
    r.set_frame(camera, light, 0.35);
    // Frame 0 at 0.35 s with three frames of 0.1 s: 3 mod 3.
    LevelMorph morph;
    morph.batch.texture = &r.textures.white;
    // With one second for each frame, a time of 0.25 lies a quarter of the way from frame 0 to
    // frame 1: 0 + 0.25 * 10 = 2.5.
    morph.frame_time = 1;
    LevelVertex a, c;
    a.position = {0, 0, 0};
    c.position = {10, 0, 0};
    morph.vertex_frames = {{a, a, a}, {c, c, c}};
    mesh.morphs.push_back(morph);
    // The morph takes its time from the last set_frame, so this has to come before draw_level.
    r.set_frame(camera, light, 0.25);
    r.draw_level(mesh, camera);
    auto* moving = static_cast<eng::test::RecBuffer*>(r.moving_buffer.get());
    ASSERT_TRUE(moving);
    LevelVertex got;
    // The recorded buffer holds raw bytes, so the first vertex is copied out rather than read
    // through a cast pointer.
    std::memcpy(&got, moving->data.data(), sizeof got);
    EXPECT_FLOAT_EQ(got.position.x, 2.5f);  // blended a quarter of the way
    // Frame 1 now has four vertices to frame 0's three, so they no longer pair up and frame 0 is
    // shown as it is, with x at 0.
    mesh.morphs[0].vertex_frames[1].push_back(c);  // counts differ: snaps
    r.draw_level(mesh, camera);
    std::memcpy(&got, moving->data.data(), sizeof got);
    EXPECT_FLOAT_EQ(got.position.x, 0);
    // The capacity is well above the few vertices drawn here, so the second draw fits the buffer
    // that moving points to.
    EXPECT_GE(r.moving_capacity, 96u);
    // A map without sky pictures draws no sky.
    device.clear_log();
    r.draw_sky(mesh, camera);
    EXPECT_TRUE(device.draws.empty());
    TextureLoader::Entry top;
    top.texture = r.textures.white.texture;
    // Face 2 starts at vertex 12, as each face has six. Elements 12 to 14 of the matrix are its
    // translation, so slot1[13] being the eye's height shows that the sky box moves with the
    // camera.
    mesh.sky[2] = &top;
    r.draw_sky(mesh, camera);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].first, 12u);
    EXPECT_EQ(device.draws[0].stride, 20u);
    EXPECT_FLOAT_EQ(device.draws[0].slot1[0], 1000);
    EXPECT_FLOAT_EQ(device.draws[0].slot1[13], camera.eye.y);
}

// --- models -----------------------------------------------------------------------------------

kv::Model two_piece_model(int texture_of_second) {
    // Two triangles in two pieces, each with vertices and indices counted from 0, so a mesh
    // joining them has to shift the second piece's indices by 3. All the weight is on the first
    // bone.
    kv::Model m;
    for (int p = 0; p < 2; ++p) {
        kv::ModelPiece piece;
        piece.name = p ? "visor" : "body";
        piece.texture = p ? texture_of_second : 0;
        for (int i = 0; i < 3; ++i) {
            kv::SkinVertex v;
            v.position = {float(i), 0, 0};
            v.weights = {255, 0, 0, 0};
            piece.vertices.push_back(v);
        }
        piece.indices = {0, 1, 2};
        m.pieces.push_back(piece);
    }
    return m;
}

TEST_F(Renderer, ModelsBonesTintAndTheShadowPass) {
    kv::Model model = two_piece_model(7);  // the second piece's texture index is past the list
    ModelMeshHandle mesh = r.build_mesh(model);
    ASSERT_EQ(mesh->parts.size(), 2u);
    EXPECT_EQ(mesh->parts[1].first, 3u);
    EXPECT_EQ(mesh->parts[1].texture, &r.textures.white);
    // Not fixed to bones by itself: the draws below are skinned when matrices are passed and rigid
    // when the list is empty.
    EXPECT_FALSE(mesh->skinned);
    ASSERT_TRUE(r.upload_mesh(*mesh));
    auto* idx = static_cast<eng::test::RecBuffer*>(mesh->block->indices.get());
    uint32_t fourth = 0;
    // Byte 12 is the fourth index, at 4 bytes each, and so the first index of the second piece.
    std::memcpy(&fourth, idx->data.data() + 12, 4);
    EXPECT_EQ(fourth, 3u);  // the second piece's indices moved past the first's vertices

    // More matrices than the texture has room for; each carries its number in m[12], so the one
    // stored in a given place can be recognised.
    std::vector<kv::Mat4> bones(200);
    for (size_t i = 0; i < bones.size(); ++i) bones[i].m[12] = float(i);
    const float opaque[4] = {1, 1, 1, 1}, fading[4] = {1, 1, 1, 0.5f};
    r.set_frame(camera, WorldLighting{}, 0);
    device.clear_log();
    r.draw_model(*mesh, kv::Mat4{}, bones, opaque, 0, 0);
    auto* b = static_cast<eng::test::RecTexture*>(r.bones_texture.get());
    ASSERT_EQ(b->desc.format, eng::TextureFormat::rgba32f);
    // The texture takes 128 matrices of 64 bytes each, so bones 128 to 199 are left out and the
    // last one stored is number 127.
    ASSERT_EQ(b->pixels.size(), 128u * 64u);
    kv::Mat4 last;
    std::memcpy(&last, b->pixels.data() + 127 * 64, 64);
    EXPECT_FLOAT_EQ(last.m[12], 127);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_FLOAT_EQ(device.draws[0].slot1[23], 1);  // skinned
    // A shorter list must not leave the last draw's matrices behind: place 3, which held 3 in
    // m[12], now has to be the identity.
    bones.resize(3);
    r.draw_model(*mesh, kv::Mat4{}, bones, opaque, 0, 0);
    std::memcpy(&last, b->pixels.data() + 3 * 64, 64);
    EXPECT_EQ(last, kv::Mat4{});
    // Fading: solid parts blended, still writing depth.
    device.clear_log();
    r.draw_model(*mesh, kv::Mat4{}, {}, fading, 0.5f, 0.25f);
    ASSERT_EQ(device.draws.size(), 2u);
    // The tint's alpha below 1 is what turns a solid part to blending. Depth is still written,
    // unlike for a blended batch of the level.
    EXPECT_EQ(device.draws[0].blend, r.alpha_blend);
    EXPECT_EQ(device.draws[0].depth->desc.write, 1);
    EXPECT_FLOAT_EQ(device.draws[0].slot1[23], 0);
    // The last two arguments of draw_model arrive unchanged in elements 24 and 25.
    EXPECT_FLOAT_EQ(device.draws[0].slot1[24], 0.5f);
    EXPECT_FLOAT_EQ(device.draws[0].slot1[25], 0.25f);
    // In the shadow pass a blended part casts nothing.
    TextureLoader::Entry glass;
    glass.texture = r.textures.white.texture;
    glass.blended = true;
    // parts[0] stays on the solid white, so the one draw counted below is that part's.
    mesh->parts[1].texture = &glass;
    ASSERT_TRUE(r.begin_shadows({0, 0, 0}, 2600));
    device.clear_log();
    r.draw_model(*mesh, kv::Mat4{}, {}, opaque, 0, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].program->pixel, "ps_shadow");
    r.end_shadows();
    r.free_mesh(mesh);
    // free_mesh takes the handle itself and leaves it empty.
    EXPECT_FALSE(mesh);
}

TEST_F(Renderer, ShadowPassJoinsFollowingPartsThatCutNothingOut) {
    kv::Model model = two_piece_model(0);
    // A third piece like the first, so the parts start at indices 0, 3 and 6, and a join can be
    // told by its count.
    model.pieces.push_back(model.pieces[0]);
    ModelMeshHandle mesh = r.build_mesh(model);
    ASSERT_EQ(mesh->parts.size(), 3u);
    TextureLoader::Entry cut;
    cut.texture = r.textures.white.texture;
    cut.cut_out = true;
    const float opaque[4] = {1, 1, 1, 1};
    // Parts that cut nothing out need no picture in the depth pass, so neighbours go in one draw.
    // A cut-out part needs its own texture and an alpha test of 0.5. A hidden part breaks the run,
    // since one range from 0 to 9 would draw it too.
    struct Case {
        const char* name;
        int cut_part;       // -1 none
        bool second_hidden;
        std::vector<std::pair<uint32_t, uint32_t>> draws;  // first, count
        std::vector<float> alpha_tests;
    } cases[] = {
        {"all plain: one draw", -1, false, {{0, 9}}, {-1}},
        {"the middle one cut out", 1, false, {{0, 3}, {3, 3}, {6, 3}}, {-1, 0.5f, -1}},
        {"the last one cut out", 2, false, {{0, 6}, {6, 3}}, {-1, 0.5f}},
        {"a hidden one between: not following on", -1, true, {{0, 3}, {6, 3}}, {-1, -1}},
    };
    r.set_frame(camera, WorldLighting{}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets every part again for each case, so nothing carries over from the one before.
        for (size_t i = 0; i < 3; ++i) {
            mesh->parts[i].texture = int(i) == c.cut_part ? &cut : &r.textures.white;
            mesh->parts[i].hidden = i == 1 && c.second_hidden;
        }
        ASSERT_TRUE(r.begin_shadows({0, 0, 0}, 2600));
        device.clear_log();
        r.draw_model(*mesh, kv::Mat4{}, {}, opaque, 0, 0);
        r.end_shadows();
        ASSERT_EQ(device.draws.size(), c.draws.size());
        for (size_t i = 0; i < c.draws.size(); ++i) {
            EXPECT_EQ(device.draws[i].first, c.draws[i].first);
            EXPECT_EQ(device.draws[i].count, c.draws[i].second);
            EXPECT_FLOAT_EQ(device.draws[i].slot1[21], c.alpha_tests[i]);
        }
    }
    // Outside the shadow pass each part keeps its draw.
    for (auto& part : mesh->parts) part.texture = &r.textures.white, part.hidden = false;
    device.clear_log();
    // Here the parts' textures can differ and are seen, so three parts make three draws even
    // though all are white now.
    r.draw_model(*mesh, kv::Mat4{}, {}, opaque, 0, 0);
    EXPECT_EQ(device.draws.size(), 3u);
}

TEST_F(Renderer, CopiesMeshDrawsOneCopyForEachBone) {
    kv::Model model = two_piece_model(0);
    model.pieces.resize(1);
    // The copies are laid out in one buffer, each tied to a bone of its own, so many placements of
    // a small model can go in a single draw.
    ModelMeshHandle mesh = r.build_mesh(model, 3);
    ASSERT_EQ(mesh->copies, 3u);
    ASSERT_EQ(mesh->parts.size(), 1u);
    EXPECT_EQ(mesh->parts[0].count, 3u);  // one copy's
    // Such a mesh is skinned whatever is passed, because the bone matrix is what places each copy.
    EXPECT_TRUE(mesh->skinned);
    ASSERT_TRUE(r.upload_mesh(*mesh));
    auto* vertices = static_cast<eng::test::RecBuffer*>(mesh->block->vertices.get());
    auto* indices = static_cast<eng::test::RecBuffer*>(mesh->block->indices.get());
    ASSERT_EQ(vertices->data.size(), 9 * sizeof(kv::SkinVertex));
    ASSERT_EQ(indices->data.size(), 9 * 4u);
    // Vertex i is vertex i % 3 of the source in copy i / 3: number 4 is source vertex 1 tied to
    // bone 1. The full weight on the first bone makes the others, set to 255, count for nothing.
    for (uint32_t i = 0; i < 9; ++i) {
        kv::SkinVertex v;
        std::memcpy(&v, vertices->data.data() + i * sizeof v, sizeof v);
        uint32_t index = 0;
        std::memcpy(&index, indices->data.data() + i * 4, 4);
        EXPECT_EQ(index, i);
        EXPECT_EQ(v.position, model.pieces[0].vertices[i % 3].position);
        EXPECT_EQ(v.bones, (std::array<uint8_t, 4>{uint8_t(i / 3), 255, 255, 255}));
        EXPECT_EQ(v.weights, (std::array<uint8_t, 4>{255, 0, 0, 0}));
    }
    // No more copies than kMaxBones.
    EXPECT_EQ(r.build_mesh(model, 1000)->copies, uint32_t(kMaxBones));

    const float opaque[4] = {1, 1, 1, 1};
    // The matrices passed as bones are here the places of the copies. Two places for a mesh of
    // three copies draw 2 * 3 = 6 indices.
    std::vector<kv::Mat4> places(2);
    places[1].m[12] = 50;
    r.set_frame(camera, WorldLighting{}, 0);
    device.clear_log();
    r.draw_model(*mesh, kv::Mat4{}, places, opaque, 0, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].count, 6u);  // two copies
    EXPECT_FLOAT_EQ(device.draws[0].slot1[23], 1);
    auto* bones = static_cast<const eng::test::RecTexture*>(device.draws[0].textures[4]);
    ASSERT_TRUE(bones);
    float second[16];
    // The second matrix starts 64 bytes in, and its m[12] is the x of the second place.
    std::memcpy(second, bones->pixels.data() + 64, sizeof second);
    EXPECT_FLOAT_EQ(second[12], 50);
    // More places than copies go in draws of as many as the mesh has, in their order; none
    // draw nothing.
    places.resize(5);
    // Five places go as three and then two, so place 3 is the first matrix of the second draw and
    // is read from the start of its texture.
    places[3].m[12] = 70;
    device.clear_log();
    r.draw_model(*mesh, kv::Mat4{}, places, opaque, 0, 0);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].count, 9u);
    EXPECT_EQ(device.draws[1].count, 6u);
    bones = static_cast<const eng::test::RecTexture*>(device.draws[1].textures[4]);
    ASSERT_TRUE(bones);
    std::memcpy(second, bones->pixels.data(), sizeof second);
    EXPECT_FLOAT_EQ(second[12], 70);
    device.clear_log();
    // An empty list means no copies at all here, while a mesh without copies is drawn once,
    // unskinned.
    r.draw_model(*mesh, kv::Mat4{}, {}, opaque, 0, 0);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(Renderer, ModelsShareOneVertexAndIndexBuffer) {
    kv::Model first = two_piece_model(0), second = two_piece_model(0);
    // A height of 5 marks the second model's vertices, so they can be told from the first's in the
    // shared buffer.
    for (kv::ModelPiece& piece : second.pieces)
        for (kv::SkinVertex& v : piece.vertices) v.position.y = 5;
    ModelMeshHandle a = r.build_mesh(first);
    const float opaque[4] = {1, 1, 1, 1};
    r.set_frame(camera, WorldLighting{}, 0);
    // Drawing makes the block's buffers, so the second mesh below joins a block that is already on
    // the device.
    r.draw_model(*a, kv::Mat4{}, {}, opaque, 0, 0);
    // A mesh made after the block was drawn joins it; the next draw makes its buffers again.
    ModelMeshHandle b = r.build_mesh(second);
    ASSERT_EQ(b->block, a->block);
    ASSERT_EQ(b->parts.size(), 2u);
    // The first mesh has two parts of three indices, so the second starts at 6 and its own second
    // part at 9.
    EXPECT_EQ(b->parts[0].first, 6u);
    EXPECT_EQ(b->parts[1].first, 9u);
    device.clear_log();
    r.draw_model(*a, kv::Mat4{}, {}, opaque, 0, 0);
    r.draw_model(*b, kv::Mat4{}, {}, opaque, 0, 0);
    ASSERT_EQ(device.draws.size(), 4u);
    const eng::test::RecBuffer* vertices = device.draws[0].vertices;
    ASSERT_TRUE(vertices);
    // One vertex buffer in all four draws shows that a was moved to the remade buffer as well and
    // does not go on with the old one.
    for (const eng::test::DrawRecord& d : device.draws) EXPECT_EQ(d.vertices, vertices);
    EXPECT_EQ(device.draws[3].first, 9u);
    ASSERT_EQ(vertices->data.size(), 12u * sizeof(kv::SkinVertex));
    kv::SkinVertex seventh;
    // The seventh vertex is the first of the second mesh, after the six of the first.
    std::memcpy(&seventh, vertices->data.data() + 6 * sizeof seventh, sizeof seventh);
    EXPECT_FLOAT_EQ(seventh.position.y, 5);
    auto* indices = static_cast<eng::test::RecBuffer*>(b->block->indices.get());
    ASSERT_EQ(indices->data.size(), 12u * 4u);
    uint32_t tenth = 0;
    // Index 0 within its piece, moved by 3 for the piece before it and by 6 for the first mesh,
    // gives 9.
    std::memcpy(&tenth, indices->data.data() + 9 * 4, 4);
    EXPECT_EQ(tenth, 9u);  // the second mesh's second piece, past both pieces of the first
    for (const eng::test::Call& c : device.calls) {
        if (c.op != eng::test::Op::set_index_buffer) continue;
        // Every index buffer bound since the log was cleared has to be the remade one, for both
        // meshes.
        EXPECT_EQ(c.object, indices);
    }
    // The block lives while a mesh in it does; a model without vertices has none.
    std::weak_ptr<ModelBlock> block = a->block;
    // The weak pointer does not keep the block alive, so what is seen below is the meshes' own
    // hold on it: freeing a leaves it to b.
    r.free_mesh(a);
    EXPECT_FALSE(block.expired());
    r.free_mesh(b);
    EXPECT_TRUE(block.expired());
    ModelMeshHandle empty = r.build_mesh(kv::Model{});
    EXPECT_FALSE(empty->block);
    EXPECT_FALSE(r.upload_mesh(*empty));
}

// --- sprites ----------------------------------------------------------------------------------

TEST_F(Renderer, SpriteQueueRunsAndShapes) {
    const TextureLoader::Entry* white = &r.textures.white;
    // An entry whose texture never loaded.
    TextureLoader::Entry none;
    r.set_frame(camera, WorldLighting{}, 0);
    // Four calls that must queue nothing: a size of 0, an entry without a texture, a mark whose
    // normal has no direction, and a ribbon too short to have one.
    r.add_sprite(white, {0, 0, 100}, 0, ~0u, 0, nullptr, false, 1);
    r.add_sprite(&none, {0, 0, 100}, 10, ~0u, 0, nullptr, false, 1);
    r.add_mark(white, {0, 0, 100}, {0, 0, 0}, 10, ~0u, 0, nullptr);
    r.add_line(white, {0, 0, 0}, {0, 0, 0.001f}, 10, ~0u, nullptr);
    EXPECT_TRUE(r.sprites.empty());

    r.add_sprite(white, {0, 0, 100}, 10, ~0u, 0, nullptr, false, 1);
    r.add_mark(white, {0, 0, 100}, {0, 2, 0}, 10, ~0u, 0, nullptr);  // on a floor
    // The ribbon runs straight away from the eye, so the view direction gives no sideways
    // direction to widen it by and another has to be chosen.
    r.add_line(white, camera.eye + eng::Vec3{0, 0, 10}, camera.eye + eng::Vec3{0, 0, 500}, 4, ~0u, nullptr);
    ASSERT_EQ(r.sprites.size(), 3u);
    // The mark is lifted 0.4 off its surface, although the normal given is 2 long, so the normal
    // is normalised before the lift is applied.
    EXPECT_FLOAT_EQ(r.sprites[1].position.y, 0.4f);
    device.clear_log();
    r.flush_sprites(camera);
    // The painted run first, then the added one (the sprite and the end-on ribbon).
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].program->pixel, "ps_sprite_alpha");
    EXPECT_EQ(device.draws[0].count, 6u);
    EXPECT_EQ(device.draws[1].program->pixel, "ps_sprite");
    EXPECT_EQ(device.draws[1].first, 6u);
    EXPECT_EQ(device.draws[1].count, 12u);
    EXPECT_EQ(device.draws[1].blend, r.additive_blend);
    EXPECT_EQ(r.sprite_capacity, 1536u);
    auto* vb = static_cast<eng::test::RecBuffer*>(r.sprite_buffer.get());
    // Mirrors the sprite vertex in the buffer: position, texture coordinates and a packed colour,
    // 24 bytes. Three quads of six vertices make the 18.
    struct V {
        float p[3], uv[2];
        uint32_t c;
    } v[18];
    std::memcpy(v, vb->data.data(), sizeof v);
    // Flushing sorts the quads, so the mark, queued second, has vertices 0 to 5, the sprite 6 to
    // 11 and the ribbon 12 to 17.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(v[i].p[1], 0.4f);  // the mark lies flat
    for (const V& x : v) {
        for (float f : x.p) EXPECT_TRUE(std::isfinite(f));  // the ribbon seen end-on still has a side
    }
    // Two corners of the ribbon at different heights show that it kept some width.
    EXPECT_NE(v[12].p[1], v[14].p[1]);
    EXPECT_TRUE(r.sprites.empty());

    r.lines.push_back({{0, 0, 0}, ~0u});
    r.lines.push_back({{1, 0, 0}, ~0u});
    // Drawing the lines empties their queue, just as flushing empties the sprites'.
    r.draw_lines();
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(r.line_capacity, 1024u);
}

// Runs of one texture come in the order their first quad was queued, whatever the textures'
// addresses: what blends over what does not follow the heap.
TEST_F(Renderer, SpriteRunsKeepTheQueuedOrderOfTheirTextures) {
    // Two entries on one texture: runs are told apart by the entry's address, so the order of the
    // array gives a lower and a higher one.
    TextureLoader::Entry art[2];
    for (TextureLoader::Entry& e : art) e.texture = r.textures.white.texture;
    // With 0 the entry queued first has the higher address, with 1 the lower. Sorting by address
    // would get one of the two rounds wrong.
    for (int lower_first : {0, 1}) {
        const TextureLoader::Entry* first = &art[1 - lower_first];
        const TextureLoader::Entry* second = &art[lower_first];
        r.set_frame(camera, WorldLighting{}, 0);
        r.add_sprite(first, {0, 0, 100}, 10, ~0u, 0, nullptr, true, 1);
        r.add_sprite(second, {0, 0, 100}, 10, ~0u, 0, nullptr, true, 1);
        // Queued as first, second, first: the third quad joins the first's run, so the draws hold
        // 12 and then 6 vertices.
        r.add_sprite(first, {0, 0, 100}, 10, ~0u, 0, nullptr, true, 1);
        device.clear_log();
        r.flush_sprites(camera);
        ASSERT_EQ(device.draws.size(), 2u) << lower_first;
        EXPECT_EQ(device.draws[0].count, 12u) << lower_first;  // both quads of the first texture
        EXPECT_EQ(device.draws[1].first, 12u) << lower_first;
    }
}

// Soft sprites: painted, facing the eye and with the scene's depth given, they draw with the
// soft program, their fade in the object constants and the depth in slot 4; anything else, or
// no depth, draws as before.
TEST_F(Renderer, SoftSpritesFadeAgainstTheSceneDepth) {
    const TextureLoader::Entry* white = &r.textures.white;
    const eng::Texture* depth = r.textures.white.texture.get();  // any texture stands for the depth
    r.set_frame(camera, WorldLighting{}, 0);
    // A lambda because the same four are queued twice, once for a flush with the depth and once
    // for one without; a flush leaves the queue empty.
    auto queue = [&] {
        r.add_sprite(white, {0, 0, 100}, 10, ~0u, 0, nullptr, true, 1, 40);   // soft smoke
        r.add_sprite(white, {5, 0, 100}, 10, ~0u, 0, nullptr, true, 1, 0);    // hard smoke
        r.add_mark(white, {0, 0, 100}, {0, 1, 0}, 10, ~0u, 0, nullptr);       // a mark: never soft
        r.add_sprite(white, {0, 5, 100}, 10, ~0u, 0, nullptr, false, 1, 40);  // added: never soft
    };
    queue();
    EXPECT_TRUE(r.wants_scene_depth());
    // The sprite was queued with a fade of 40, but an added one has it set to 0 at once, so it can
    // never ask for the depth.
    EXPECT_FLOAT_EQ(r.sprites[3].soft, 0);
    r.scene_depth = const_cast<eng::Texture*>(depth);
    device.clear_log();
    r.flush_sprites(camera);
    // Cleared by hand, so the second flush below really runs without a depth texture.
    r.scene_depth = nullptr;
    // The soft one alone, then the hard smoke and the mark in one painted run, then the added.
    ASSERT_EQ(device.draws.size(), 3u);
    EXPECT_EQ(device.draws[0].program->pixel, "ps_sprite_soft");
    EXPECT_EQ(device.draws[0].count, 6u);
    // Slot 4 is also where models have their bones, so the texture found there depends on the
    // program that draws.
    EXPECT_EQ(device.draws[0].textures[4], depth);
    EXPECT_FLOAT_EQ(device.draws[0].slot1[24], 40);  // Extra.x
    EXPECT_EQ(device.draws[0].blend, r.alpha_blend);
    EXPECT_EQ(device.draws[1].program->pixel, "ps_sprite_alpha");
    EXPECT_EQ(device.draws[1].count, 12u);
    EXPECT_EQ(device.draws[2].program->pixel, "ps_sprite");
    EXPECT_FALSE(r.wants_scene_depth());

    // Without the scene's depth the soft one joins the painted run.
    queue();
    device.clear_log();
    r.flush_sprites(camera);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].program->pixel, "ps_sprite_alpha");
    // Both smoke sprites and the mark, three quads of six, now share the painted run.
    EXPECT_EQ(device.draws[0].count, 18u);
    EXPECT_EQ(device.draws[0].textures[4], nullptr) << "the last flush let the depth go";
}

// --- soldiers' shadows ------------------------------------------------------------------------

TEST_F(Renderer, ShadowStrengthLogsAndRefusals) {
    eng::test::LogCapture log;
    WorldLighting light;
    light.sun_colour = {0.1f, 0.05f, 0.1f};  // L = 0.07
    // Three frames with the same weak light must log the reason once and not once a frame.
    for (int i = 0; i < 3; ++i) {
        r.set_frame(camera, light, 0);
        EXPECT_FALSE(r.begin_shadows({0, 0, 0}, 2600));
    }
    const std::string none = "Soldiers' shadows: the sun's light 0.07, so none cast (the shade under the feet stays)";
    std::string text = log.text();
    EXPECT_NE(text.find(none), std::string::npos);
    EXPECT_EQ(text.find(none), text.rfind(none));

    // The night grade on a day map casts at 0.30; a night map at night casts nothing.
    light.sun_colour = {0.8f, 0.8f, 0.8f};
    r.set_time_of_day(1, false, 0.67f);
    r.set_frame(camera, light, 0);
    // Uses the fixture's renderer after its refusals above: too weak a light is judged anew in
    // each frame, unlike a refused depth map.
    EXPECT_TRUE(r.begin_shadows({0, 0, 0}, 2600));
    EXPECT_TRUE(log.has("so cast at 0.30"));
    r.end_shadows();
    EXPECT_FLOAT_EQ(r.frame.shadow_p[0], 0.3f);
    // end_shadows puts the back buffer in place again, so what is drawn next does not go to the
    // shadow map.
    EXPECT_EQ(device.colour_targets[0].texture, device.back_buffer());
    r.set_time_of_day(1, true, 0.67f);
    // The new hour takes effect on the shadows through set_frame, which also sets the strength
    // left by the last pass back to 0.
    r.set_frame(camera, light, 0);
    EXPECT_FALSE(r.begin_shadows({0, 0, 0}, 2600));
    r.end_shadows();  // no pass open: nothing changes
    EXPECT_FLOAT_EQ(r.frame.shadow_p[0], 0);

    // A refused depth map is never asked for again.
    RecordingDevice d;
    // Refuses by width, so the small textures that init makes still succeed and the shadow map
    // alone fails.
    d.refuse_texture = [](const eng::TextureDesc& t) { return t.width == 2048; };
    WorldRenderer w;
    ASSERT_TRUE(w.init(d));
    w.set_frame(camera, light, 0);
    EXPECT_FALSE(w.begin_shadows({0, 0, 0}, 2600));
    EXPECT_TRUE(log.has("Soldiers' shadows: no 2048 x 2048 depth map on this card; the shade under the feet stays"));
    EXPECT_FALSE(w.begin_shadows({0, 0, 0}, 2600));
    // Two calls to begin_shadows and one refusal: no_sun_shadows stops the second before it
    // reaches the device.
    EXPECT_EQ(d.textures_refused, 1);
    EXPECT_TRUE(w.no_sun_shadows);
}

TEST_F(Renderer, SunCameraUpTexelSnapAndLowSun) {
    WorldLighting light;
    light.sun_dir = {0, -1, 0};  // overhead: up is (0, 0, 1)
    r.set_frame(camera, light, 0);
    ASSERT_TRUE(r.begin_shadows({100, 0, 100}, 2600));
    EXPECT_EQ(device.depth_target.texture, r.shadow_map.get());
    EXPECT_FLOAT_EQ(device.viewport.width, 2048);
    // The square is 2 * 2600 = 5200 units wide over 2048 texels, about 2.54 each. The centres 100,
    // 101 and 104 lie at 39.4, 39.8 and 41.0 texels, so the first two share a whole texel and the
    // third does not. Without the snap, shadow edges would crawl as the camera moves.
    const kv::Mat4 first = r.sun_view_proj;
    r.end_shadows();
    // Less than a texel (2.54 cm) further: the square stays.
    ASSERT_TRUE(r.begin_shadows({101, 0, 100}, 2600));
    EXPECT_EQ(r.sun_view_proj, first);
    r.end_shadows();
    // A texel and more: it moves.
    ASSERT_TRUE(r.begin_shadows({104, 0, 100}, 2600));
    EXPECT_NE(r.sun_view_proj, first);
    r.end_shadows();
    // A sun at the horizon is lifted to a slope of -0.2: the centre still lands in the square.
    light.sun_dir = {1, 0, 0};
    // The sun's camera is made from the frame's light, so set_frame has to come before the next
    // begin_shadows.
    r.set_frame(camera, light, 0);
    ASSERT_TRUE(r.begin_shadows({0, 0, 0}, 2600));
    float w = 1;
    const eng::Vec3 p = transform_point({0, 0, 0}, r.sun_view_proj, &w);
    // The sun's projection is orthographic, so the point is compared without dividing by w. The
    // small tolerance leaves room for the snap, as one texel is 2 / 2048, about 0.001, in these
    // units.
    EXPECT_LT(std::fabs(p.x), 0.01f);
    EXPECT_GT(p.z, 0);
    EXPECT_LT(p.z, 1);
    r.end_shadows();
    EXPECT_FLOAT_EQ(r.frame.shadow_p[1], 1.0f / 2048);
    // Written as 3 over a depth range of 3 * 2600 + 400 = 8200 units, about 0.00037, so it follows
    // the radius passed to begin_shadows.
    EXPECT_FLOAT_EQ(r.frame.shadow_p[2], 3.0f / (3 * 2600 + 400));
    // Opening and closing a pass draws nothing by itself.
    EXPECT_EQ(device.draws.size(), 0u);
}

}  // namespace
}  // namespace lkv
