// The frame's lights and the lamps' coronas, headless: a world on a flat floor, a frame pipe whose
// Fidelity switches the test sets, the queued lights and sprites inspected.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Engine/Render/test_device.h"
#include "Game/Data/Maps/map.h"
#include "Game/World/Match/lamps.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using kv1::data::LightShape;
using testing::WorldRig;

// Runs draw_lamps on a small world and inspects what it queued. LampRig puts an empty map, a frame
// pipe with its switches on and a corona texture in place; a test then adds lamps, blasts or
// soldiers and calls frame. That empties the pipe's lights and the renderer's sprites before
// drawing, so what is read afterwards belongs to that one frame. The world's own counts and its
// corona picture carry over from frame to frame.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr double kNow = 100;

// The defaults give a lamp that has a corona, since 60 is under 90, and whose reach works out at
// 20 x 1.5 + 60 = 90 and is raised to 260.
LightShape plain_lamp(const eng::Vec3& at, float size = 60, uint32_t colour = kWhite, float minor = 20) {
    LightShape l;
    l.position = at;
    l.direction = {0, -1, 0};
    l.length = size;
    l.width = minor;
    l.kind = 0;
    l.colour = colour;
    return l;
}

LightShape beam_lamp(const eng::Vec3& at, const eng::Vec3& direction, float size = 200, uint32_t colour = kWhite) {
    LightShape l = plain_lamp(at, size, colour, 100);
    l.direction = direction;
    l.kind = 1;
    return l;
}

const WeaponDef* first_of_class(uint8_t weapon_class) {
    for (const WeaponDef& w : weapons())
        if (w.weapon_class == weapon_class) return &w;
    return nullptr;
}

// The eye 170 cm above the origin, looking along +z; Fidelity on with lights and coronas.
struct LampRig {
    WorldRig rig;
    // Bound to the world that rig makes, so rig has to be declared before it.
    GameWorld& w = rig.make();
    FramePipe* pipe = nullptr;

    explicit LampRig(float wall_z = 0) {
        testing::build_ground(w, wall_z);
        w.map = std::make_unique<kv1::data::Map>();
        w.camera.eye = {0, 170, 0};
        w.camera.setup(16.0f / 9);
        rig.app.frame_pipe = std::make_unique<FramePipe>();
        // The app owns the pipe; this pointer is good only until a test resets the app's.
        pipe = rig.app.frame_pipe.get();
        pipe->frame.fidelity = true;
        pipe->finishing_ready = true;
        pipe->surfaces_bound = true;
        pipe->frame.settings.lights = true;
        pipe->frame.settings.coronas = true;
        // Only the texture's presence and identity matter to these tests.
        pipe->corona = std::make_shared<eng::test::RecTexture>();
    }
    // One frame: the pipe's list and the sprite queue start empty, as after begin and a flush.
    void frame(double now = kNow) {
        pipe->lights.clear();
        w.renderer.sprites.clear();
        test_access(w).draw_lamps(now);
    }
    const std::vector<FramePipe::Light>& lights() const { return pipe->lights; }
    const std::vector<WorldRenderer::Sprite>& sprites() const { return w.renderer.sprites; }
};

void expect_vec(const eng::Vec3& got, const eng::Vec3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// At 2999 cm a lamp still lights, but its corona has faded below the 0.02 limit. At 2900 it is
// left with (1 - 2900/3000) x 0.7 = 0.023, just enough. The NaN lamp must fail the range check and
// not slip through it.
TEST(Lamps, NearMeansWithin30MetresAndAtMostSixBehind) {
    struct Case {
        const char* name;
        eng::Vec3 at;
        bool near;
        bool corona;  // faded out toward 30 m
    };
    const Case cases[] = {
        {"2999 cm ahead", {0, 170, 2999}, true, false},
        {"3001 cm ahead", {0, 170, 3001}, false, false},
        {"500 cm behind", {0, 170, -500}, true, true},
        {"700 cm behind", {0, 170, -700}, false, false},
        {"2999 cm aside", {2999, 170, 0}, true, false},
        {"2900 cm aside", {2900, 170, 0}, true, true},
        {"not a number", {std::nanf(""), 170, 1000}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LampRig r;
        r.w.map->light_shapes = {plain_lamp(c.at)};
        r.frame();
        EXPECT_EQ(r.w.lamps_near, c.near ? 1u : 0u);
        EXPECT_EQ(r.w.lamps_in_sight, c.near ? 1u : 0u);
        ASSERT_EQ(r.lights().size(), c.near ? 1u : 0u);
        EXPECT_EQ(r.sprites().size(), c.corona ? 1u : 0u);
        // The lamps left out have no light to look at, and indexing the empty list would be
        // invalid.
        if (!c.near) continue;
        // A plain lamp lights from where it stands, its reach held to 260..600.
        expect_vec(r.lights()[0].position, c.at);
        EXPECT_FLOAT_EQ(r.lights()[0].reach, 260);
        EXPECT_FLOAT_EQ(r.lights()[0].pool, 0.3f);
    }
}

// The lamp's colour has blue in its low byte, the sprite's has red there. Dim orange scales to (1,
// 0.5, 0.25), which as cut-off bytes is 255, 127, 63, or 0x3F7FFF. Black takes the same warm white
// as the near-white lamps.
TEST(Lamps, ColoursAreScaledToTheirBrightestAndNearWhiteIsWarm) {
    struct Case {
        const char* name;
        uint32_t colour;  // blue in the low byte
        eng::Vec3 light;
        uint32_t corona_rgb;  // red in the low byte
    };
    const Case cases[] = {
        {"full white", 0xFFFFFFFFu, {1.0f, 0.93f, 0.78f}, 0xC6EDFFu},
        {"pure red", 0x00FF0000u, {1, 0, 0}, 0x0000FFu},
        {"dim orange", 0x00804020u, {1, 0.5f, 0.25f}, 0x3F7FFFu},
        {"pale grey, all above 0.85", 0x00F0E8E0u, {1.0f, 0.93f, 0.78f}, 0xC6EDFFu},
        {"black", 0x00000000u, {1.0f, 0.93f, 0.78f}, 0xC6EDFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LampRig r;
        r.w.map->light_shapes = {plain_lamp({0, 170, 1000}, 60, c.colour)};
        r.frame();
        ASSERT_EQ(r.lights().size(), 1u);
        expect_vec(r.lights()[0].colour, c.light);
        ASSERT_EQ(r.sprites().size(), 1u);
        // The top byte holds the fade with distance, which another test checks.
        EXPECT_EQ(r.sprites()[0].colour & 0xFFFFFFu, c.corona_rgb);
    }
}

// The light and the corona of one lamp sit at different places: a plain lamp's light at the lamp
// itself, its corona 12 cm nearer the eye, and a beam's light well down its length.
TEST(Lamps, CoronaSitsTowardTheEyeAndFadesWithDistance) {
    LampRig r;
    r.w.map->light_shapes = {plain_lamp({0, 170, 1000})};
    r.frame();
    ASSERT_EQ(r.sprites().size(), 1u);
    const WorldRenderer::Sprite& s = r.sprites()[0];
    EXPECT_EQ(s.texture, &r.w.corona_entry);
    EXPECT_EQ(s.texture->texture, r.pipe->corona);
    EXPECT_FALSE(s.alpha);  // added
    expect_vec(s.position, {0, 170, 988});
    EXPECT_NEAR(s.size, (1000.0f / 1500 + 1) * 55, 1e-3f);
    EXPECT_EQ(s.colour >> 24, 109u);  // (1 - 1/3) x 0.7 x 235
    EXPECT_EQ(r.w.coronas_drawn, 1u);

    // A beam shines brightest at the eye; turned away it shows no corona but still lights.
    r.w.map->light_shapes = {beam_lamp({0, 170, 1000}, {0, 0, -1})};
    r.frame();
    ASSERT_EQ(r.sprites().size(), 1u);
    expect_vec(r.sprites()[0].position, {0, 170, 974});  // 14 cm down the beam, 12 toward the eye
    // The distance is measured to the lamp itself, 1000 cm, not to the shifted sprite, so only the
    // base size of 85 differs from a plain lamp's 55.
    EXPECT_NEAR(r.sprites()[0].size, (1000.0f / 1500 + 1) * 85, 1e-2f);
    EXPECT_EQ(r.sprites()[0].colour >> 24, 156u);  // full strength, (1 - 1/3) x 235
    ASSERT_EQ(r.lights().size(), 1u);
    expect_vec(r.lights()[0].position, {0, 170, 910});  // 0.45 of its size down the beam
    EXPECT_FLOAT_EQ(r.lights()[0].reach, 260);          // 0.7 x 200, held to 260
    expect_vec(r.lights()[0].colour, eng::Vec3{1.0f, 0.93f, 0.78f} * 1.2f);
    EXPECT_FLOAT_EQ(r.lights()[0].pool, 0.35f);

    // Pointing away from the eye, the beam's strength is -1.3 + 0.2, held to 0. Its reach of 0.7 x
    // 1200 = 840 meets the upper limit of 700.
    r.w.map->light_shapes = {beam_lamp({0, 170, 1000}, {0, 0, 1}, 1200)};
    r.frame();
    EXPECT_TRUE(r.sprites().empty());
    ASSERT_EQ(r.lights().size(), 1u);
    EXPECT_FLOAT_EQ(r.lights()[0].reach, 700);
}

TEST(Lamps, PlainLampsOfSize90HaveNoCoronaButStillLight) {
    struct Case {
        float size, minor;
        bool corona;
        float reach;
    };
    const Case cases[] = {{89.9f, 10, true, 260}, {90, 200, false, 390}, {500, 200, false, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        LampRig r;
        r.w.map->light_shapes = {plain_lamp({0, 170, 1000}, c.size, kWhite, c.minor)};
        r.frame();
        EXPECT_EQ(r.sprites().size(), c.corona ? 1u : 0u);
        EXPECT_EQ(r.w.coronas_drawn, c.corona ? 1u : 0u);
        ASSERT_EQ(r.lights().size(), 1u);
        EXPECT_FLOAT_EQ(r.lights()[0].reach, c.reach);
    }
}

// The lamp at 1000 lies behind the wall and the one at 400 before it. Nearness is counted before
// the sight test, so the hidden one appears in the first count only.
TEST(Lamps, HiddenLampsCountAsNearButNotInSight) {
    LampRig r(500);  // a wall across z = 500, 10 m high
    r.w.map->light_shapes = {plain_lamp({0, 170, 1000}), plain_lamp({0, 170, 400})};
    r.frame();
    EXPECT_EQ(r.w.lamps_near, 2u);
    EXPECT_EQ(r.w.lamps_in_sight, 1u);
    ASSERT_EQ(r.lights().size(), 1u);
    expect_vec(r.lights()[0].position, {0, 170, 400});
    EXPECT_EQ(r.sprites().size(), 1u);
    // Pins the report's full wording together with the counts of the frame just drawn.
    EXPECT_EQ(test_access(r.w).lamps_report(), "2 lamps (0 beams); last frame 2 near, 1 in sight, 1 coronas, corona art loaded");
}

// A flash lives 0.3 s and an explosion 0.6 s; each is tried partway through and just after its
// end. The light hangs 45 cm above the blast's position.
TEST(Lamps, BlastsLightForTheirLife) {
    struct Case {
        const char* name;
        uint8_t explosion;
        double age;
        float reach;  // 0: no light
        eng::Vec3 colour;
    };
    // An explosion of 0.3 s has half its life left, so the colour's factor is 3.6 x 0.5 x 0.707 =
    // 1.27. The flash at 0.1 s has two thirds left and fades evenly, to 2.67 in each channel.
    const float c = 3.6f * 0.5f * std::sqrt(0.5f);
    const float k = float(1 - 0.1 / 0.3);
    const Case cases[] = {
        {"flash, 0.1 s", 0, 0.1, 1500, {4 * k, 4 * k, 4 * k}},
        {"flash, 0.301 s", 0, 0.301, 0, {}},
        {"explosion, 0.3 s", 1, 0.3, 950, {c, 0.6f * c, 0.26f * c}},
        {"explosion, 0.601 s", 1, 0.601, 0, {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        LampRig r;
        r.w.blasts.push_back({{100, 0, 800}, kNow - t.age, t.explosion});
        r.frame();
        ASSERT_EQ(r.lights().size(), t.reach > 0 ? 1u : 0u);
        if (t.reach == 0) continue;
        expect_vec(r.lights()[0].position, {100, 45, 800});
        EXPECT_FLOAT_EQ(r.lights()[0].reach, t.reach);
        expect_vec(r.lights()[0].colour, t.colour, 1e-4f);
        EXPECT_FLOAT_EQ(r.lights()[0].pool, 1);
    }
    // Behind a wall a blast gives no light.
    LampRig walled(500);
    // Age 0 is a blast at its strongest, so only the wall can take its light away.
    walled.w.blasts.push_back({{0, 0, 800}, kNow, 1});
    walled.frame();
    EXPECT_TRUE(walled.lights().empty());
}

TEST(Lamps, MuzzleLightsFollowTheShots) {
    const WeaponDef* rifle = first_of_class(ClassRifle);
    const WeaponDef* knife = first_of_class(ClassMelee);
    // Both pointers are used below, so the test stops here if the weapon table lacks either class.
    ASSERT_TRUE(rifle && knife);
    LampRig r;
    GameWorld& w = r.w;
    w.local_id = 1;
    // The muzzle's x is the id times 100, so a light's position tells whose shot made it.
    auto soldier = [&](uint32_t id, const WeaponDef* weapon, double attacked, double drawn) {
        GameWorld::Soldier& s = w.soldiers[id];
        s.id = id;
        s.alive = 1;
        s.held_weapon = weapon->wire_number();
        s.attack_time = kNow - attacked;
        s.drawn_time = kNow - drawn;
        s.muzzle_point = {float(id) * 100, 150, 600};
        s.muzzle_dir = {0, 0, -1};
    };
    // His attack and drawing are ten seconds old, so in first person his light can come only from
    // last_shot_time.
    soldier(1, rifle, 10, 10);
    w.last_shot_time = kNow - 0.05;
    soldier(2, rifle, 0.03, 0.1);   // shooting, drawn: lit
    soldier(3, knife, 0.03, 0.1);   // a knife makes no flash
    soldier(4, rifle, 0.03, 0.3);   // not drawn lately
    soldier(5, rifle, 0.07, 0.1);   // the flash is over
    w.blasts.push_back({{0, 0, 900}, kNow, 0});
    w.map->light_shapes = {plain_lamp({0, 170, 1500})};
    r.frame();
    // Muzzles first, then blasts, then lamps.
    ASSERT_EQ(r.lights().size(), 4u);
    // From the eye at (0, 170, 0), 70 cm forward and 8 down.
    expect_vec(r.lights()[0].position, {0, 162, 70});  // the local flash before the eye
    EXPECT_FLOAT_EQ(r.lights()[0].reach, 520);
    expect_vec(r.lights()[0].colour, {2.6f, 1.924f, 1.092f});
    // 8 cm along the barrel from z = 600. The x of 200 shows that this is soldier 2.
    expect_vec(r.lights()[1].position, {200, 150, 592});
    EXPECT_FLOAT_EQ(r.lights()[2].reach, 1500);
    expect_vec(r.lights()[3].position, {0, 170, 1500});

    // In third person the local soldier's light comes from his drawn muzzle and his attack time.
    w.third_person = 1;
    // Both times must be fresh now: last_shot_time no longer counts, and without a recent drawing
    // his muzzle point would be passed over.
    w.soldiers[1].attack_time = kNow - 0.01;
    w.soldiers[1].drawn_time = kNow - 0.01;
    r.frame();
    ASSERT_GE(r.lights().size(), 1u);
    expect_vec(r.lights()[0].position, {100, 150, 592});
    // The dead shed no light.
    w.soldiers[1].alive = 0;
    w.soldiers[2].alive = 0;
    r.frame();
    // What remains is the blast and the lamp; the knife, the undrawn soldier and the finished
    // flash still add nothing.
    EXPECT_EQ(r.lights().size(), 2u);
}

// The 25 lamps stand in a row from x = -1200 to 1200. The outermost are 2332 cm from the eye, so
// all count as near and only the cap leaves one out.
TEST(Lamps, TheListHoldsAtMost24AndKeepsTheStrongest) {
    LampRig r;
    for (int i = 0; i < 25; ++i) r.w.map->light_shapes.push_back(plain_lamp({float(i - 12) * 100, 170, 2000}));
    r.frame();
    EXPECT_EQ(r.w.lamps_near, 25u);
    EXPECT_EQ(r.lights().size(), kFrameLightCap);
    // A 26th lamp right before the eye takes the place of the weakest.
    r.w.map->light_shapes.push_back(plain_lamp({0, 170, 300}));
    r.frame();
    ASSERT_EQ(r.lights().size(), kFrameLightCap);
    bool near_one = false;
    for (const FramePipe::Light& l : r.lights()) near_one = near_one || l.position.z == 300;
    EXPECT_TRUE(near_one);
    // Blasts far away, made from messages, never grow the list either.
    for (int i = 0; i < 200; ++i) r.w.blasts.push_back({{1e7f, 0, float(i)}, kNow, 1});
    r.frame();
    EXPECT_EQ(r.lights().size(), kFrameLightCap);
}

TEST(Lamps, SwitchesDecideWhatIsMade) {
    struct Case {
        const char* name;
        bool fidelity, finishing, surfaces, lights, coronas, art;
        size_t want_lights, want_sprites;
        // False where draw_lamps returns before it resets the counts.
        bool counted;
    };
    const Case cases[] = {
        {"all on", true, true, true, true, true, true, 1, 1, true},
        {"coronas without lights", true, true, true, false, true, true, 0, 1, true},
        {"no surface targets", true, true, false, true, true, true, 0, 1, true},
        {"lights without coronas", true, true, true, true, false, true, 1, 0, true},
        {"no corona picture yet", true, true, true, true, true, false, 1, 0, true},
        {"neither", true, true, true, false, false, true, 0, 0, false},
        {"Fidelity off", false, true, true, true, true, true, 0, 0, false},
        {"finishing not ready", true, false, true, true, true, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LampRig r;
        r.w.map->light_shapes = {plain_lamp({0, 170, 1000})};
        // A value this scene can't produce, so finding 7 afterwards proves that the counts were
        // left alone.
        r.w.lamps_near = 7;  // a former frame's count
        r.pipe->frame.fidelity = c.fidelity;
        r.pipe->finishing_ready = c.finishing;
        r.pipe->surfaces_bound = c.surfaces;
        r.pipe->frame.settings.lights = c.lights;
        r.pipe->frame.settings.coronas = c.coronas;
        // Taken away before the first frame; once the world has a picture, resetting the pipe's
        // would change nothing.
        if (!c.art) r.pipe->corona.reset();
        r.frame();
        EXPECT_EQ(r.lights().size(), c.want_lights);
        EXPECT_EQ(r.sprites().size(), c.want_sprites);
        EXPECT_EQ(r.w.lamps_near, c.counted ? 1u : 7u);
        // The world takes the picture once Fidelity and finishing are both on, even if lights and
        // coronas are then both off. With either missing, the report says MISSING although the
        // pipe has a picture.
        EXPECT_EQ(test_access(r.w).lamps_report().ends_with(c.art ? "loaded" : "MISSING"), c.fidelity && c.finishing);
    }
}

// The second frame finds another texture in the pipe, yet the sprite must still show the first.
// The copy in taken is made before the swap to compare against.
TEST(Lamps, TheCoronaPictureIsKeptOnceTaken) {
    LampRig r;
    r.w.map->light_shapes = {plain_lamp({0, 170, 1000})};
    r.frame();
    const auto taken = r.pipe->corona;
    r.pipe->corona = std::make_shared<eng::test::RecTexture>();
    r.frame();
    ASSERT_EQ(r.sprites().size(), 1u);
    EXPECT_EQ(r.sprites()[0].texture->texture, taken);
}

TEST(Lamps, StatsWithoutAMap) {
    LampRig r;
    r.w.map.reset();
    r.frame();
    // The report gives this text for a missing map before it looks at any count.
    EXPECT_EQ(test_access(r.w).lamps_report(), "no level");
    EXPECT_TRUE(r.sprites().empty());
    // No frame pipe at all: nothing happens.
    r.rig.app.frame_pipe.reset();
    // Called directly because frame would go through the rig's pipe pointer, which is no longer
    // valid after the reset.
    test_access(r.w).draw_lamps(kNow);
}

}  // namespace
}  // namespace lkv
