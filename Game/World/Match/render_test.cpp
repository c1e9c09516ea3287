// The match render pass on the recording device: which bodies, flashes and shadows a frame
// queues, the tracers' timeline, the first-person pass and the order of the world's passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/Render/test_device.h"
#include "Game/Rules/angles.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using lkv::testing::arena_load;
using lkv::testing::WorldRig;
using Sprite = WorldRenderer::Sprite;

// Each test sets up one moment of a small match by writing straight into the world's fields, then
// runs a single draw step and checks what came out. Most steps are reached through test_access and
// judged by the sprites they leave in the renderer's queue. The first-person and whole-frame tests
// read the device's log of draws instead, because those passes flush their sprites themselves. The
// fixture loads the world, places the soldiers and gives the renderer its camera before a test
// body runs. Queue and log both accumulate, so they are emptied before each measured step.
constexpr size_t kBlobArt = 30;

// Takes the first match in table order and gives null when the class has no weapon, so callers
// assert the pointer before reading its number.
const WeaponDef* weapon_of_class(uint8_t weapon_class) {
    for (const WeaponDef& w : weapons())
        if (w.weapon_class == weapon_class) return &w;
    return nullptr;
}

// A loaded arena world drawn by the recording device. Soldiers stand on the open floor (y = 0).
class RenderPass : public ::testing::Test {
public:
    eng::test::RecordingDevice device{640, 360};
    WorldRig rig;
    GameWorld* w = nullptr;

    // A failed ASSERT here makes gtest skip the test body, so the tests may use the world, its
    // collision and the sprite pictures without checking them again.
    void SetUp() override {
        rig.app.device = &device;
        rig.app.render_size[0] = 640;
        rig.app.render_size[1] = 360;
        w = &rig.loaded(arena_load());
        // Loading advances only as update is called. The bound turns a load that never finishes
        // into a failed assertion rather than a hang.
        for (int i = 0; i < 10000 && !w->ready; ++i) w->update(0.016f);
        ASSERT_TRUE(w->ready);
        ASSERT_TRUE(w->renderer_ready);
        ASSERT_TRUE(w->collision);
        for (size_t i = 0; i < w->sprite_art.size(); ++i) ASSERT_TRUE(w->sprite_art[i] && w->sprite_art[i]->texture) << i;
        // The blob picture belongs to the effect art; any loaded picture serves here.
        w->effect_art[kBlobArt] = w->sprite_art[5];
        float x = 300;
        // The soldiers stand at x = 300, 450, 600, so no two share a spot and a blob's x tells
        // whose it is. The fresh snapshot time matters to the dead, whose blobs depend on its age.
        for (auto& [id, s] : w->soldiers) {
            s.alive = 1;
            s.position = {x, 0, 400};
            s.last_snapshot_time = rig.now;
            x += 150;
        }
        w->alive = 1;
        w->camera.eye = {0, 170, -600};
        w->camera.setup(16.0f / 9);
        // The draw steps are called without render(), so the renderer must get its frame here,
        // after setup() has worked out the camera's matrices.
        w->renderer.set_frame(w->camera, w->lighting, rig.now);
    }
    GameWorld::Soldier& soldier(uint32_t id) { return w->soldiers.at(id); }
    // Returns a copy, so a result kept by a test survives the next clear_queue().
    std::vector<Sprite> queued() const { return w->renderer.sprites; }
    void clear_queue() { w->renderer.sprites.clear(); }
};

// The body whose eyes the camera is in is left out of the colour pass, or it would fill the view.
// The local body is drawn only in unscoped third person while alive and not replaying; the rows
// change one condition at a time around that.
TEST_F(RenderPass, BodiesOfTheColourPassAndTheEyesTheCameraIsIn) {
    struct Case {
        const char* name;
        // A dead player sees through the spectated soldier's eyes with live_mode 0 and chases him
        // with 1. A recording ignores live_mode and spectated_id: there watch_mode 0 with followed
        // picks the eyes. The row with spectated 3 and followed 2 expects 2, which tells the two
        // sources apart.
        uint8_t alive, third_person, scoped, replaying, live_mode, watch_mode;
        uint32_t spectated, followed;
        uint32_t eyes;
        bool local_drawn, two_drawn;
    } cases[] = {
        {"first person", 1, 0, 0, 0, 0, 1, 0, 0, 0, false, true},
        {"third person", 1, 1, 0, 0, 0, 1, 0, 0, 0, true, true},
        {"scoped in third person", 1, 1, 1, 0, 0, 1, 0, 0, 0, false, true},
        {"alive, a spectated id left over", 1, 0, 0, 0, 0, 1, 2, 0, 0, false, true},
        {"dead, in the eyes of 2", 0, 0, 0, 0, 0, 1, 2, 0, 2, false, false},
        {"dead, chasing 2", 0, 0, 0, 0, 1, 1, 2, 0, 0, false, true},
        {"recording in the eyes of 2", 1, 0, 0, 1, 1, 0, 3, 2, 2, false, false},
        {"recording chasing 2", 1, 0, 0, 1, 0, 1, 2, 2, 0, false, true},
        {"recording in free flight", 1, 0, 0, 1, 0, 2, 2, 2, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every input is written for every row, so no row depends on what the one before it left
        // behind.
        w->alive = c.alive;
        w->third_person = c.third_person;
        w->scoped = c.scoped;
        w->replaying = c.replaying;
        w->watch_camera.live_mode = c.live_mode;
        w->watch_camera.mode = c.watch_mode;
        w->spectated_id = c.spectated;
        w->watch_camera.followed = c.followed;
        EXPECT_EQ(w->eyes_soldier(), c.eyes);
        EXPECT_EQ(test_access(*w).body_in_colour_pass(w->local_id), c.local_drawn);
        EXPECT_EQ(test_access(*w).body_in_colour_pass(2), c.two_drawn);
        // No row puts the camera in the eyes of 3, so his body has to be drawn in all of them.
        EXPECT_TRUE(test_access(*w).body_in_colour_pass(3) || c.eyes == 3);
        EXPECT_TRUE(test_access(*w).body_in_colour_pass(0));  // an id 0 is always drawn
    }
}

TEST_F(RenderPass, MuzzleFlashesOfTheOtherSoldiers) {
    const WeaponDef* rifle = weapon_of_class(ClassRifle);
    const WeaponDef* knife = weapon_of_class(ClassMelee);
    const WeaponDef* grenade = weapon_of_class(ClassThrowing);
    ASSERT_TRUE(rifle && knife && grenade);
    struct Case {
        const char* name;
        uint32_t id;
        int16_t weapon;
        double attacked_ago, drawn_ago;
        uint8_t alive = 1, third_person = 0, scoped = 0;
        bool flash;
    } cases[] = {
        {"a rifle just fired", 2, rifle->number, 0.03, 0.1, 1, 0, 0, true},
        {"a knife", 2, knife->number, 0.03, 0.1, 1, 0, 0, false},
        {"a grenade", 2, grenade->number, 0.03, 0.1, 1, 0, 0, false},
        {"no weapon", 2, -1, 0.03, 0.1, 1, 0, 0, false},
        {"fired 0.07 s ago", 2, rifle->number, 0.07, 0.1, 1, 0, 0, false},
        {"not drawn for 0.3 s", 2, rifle->number, 0.03, 0.3, 1, 0, 0, false},
        {"dead", 2, rifle->number, 0.03, 0.1, 0, 0, 0, false},
        {"the local soldier in first person", 1, rifle->number, 0.03, 0.1, 1, 0, 0, false},
        {"the local soldier in third person", 1, rifle->number, 0.03, 0.1, 1, 1, 0, true},
        {"the local soldier scoped in third person", 1, rifle->number, 0.03, 0.1, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ages everyone's last shot and last drawing first, so that only the row's soldier can add
        // a sprite and the count of one or none is his.
        for (auto& [id, s] : w->soldiers) s.attack_time = s.drawn_time = -10;
        GameWorld::Soldier& s = soldier(c.id);
        // The row's -1 becomes 65535 in the unsigned field, a number that stands for empty hands.
        s.held_weapon = uint16_t(c.weapon);
        s.alive = c.alive;
        s.attack_time = rig.now - c.attacked_ago;
        s.drawn_time = rig.now - c.drawn_ago;
        s.muzzle_point = {10, 150, 20};
        s.muzzle_dir = {0, 0, 1};
        w->third_person = c.third_person;
        w->scoped = c.scoped;
        clear_queue();
        test_access(*w).draw_muzzle_flashes(rig.now);
        const auto q = queued();
        ASSERT_EQ(q.size(), c.flash ? 1u : 0u);
        if (!c.flash) continue;
        EXPECT_EQ(q[0].texture, w->sprite_art[4]);
        EXPECT_FALSE(q[0].alpha);  // added
        EXPECT_FLOAT_EQ(q[0].size, 34);
        EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);
        // The muzzle lies at z = 20 and points along +z, so 20 + 6 x 1 = 26.
        EXPECT_FLOAT_EQ(q[0].position.z, 26);  // six ahead of the muzzle
        EXPECT_GE(q[0].rotation, 0);
        EXPECT_LT(q[0].rotation, 6.28f);
    }
    // The rotation comes from the shot generator, not the effects'.
    soldier(2).held_weapon = uint16_t(rifle->number);
    soldier(2).alive = 1;
    soldier(2).attack_time = soldier(2).drawn_time = rig.now;
    // The last row left the local soldier freshly fired too. First person keeps him out, so the
    // one flash below belongs to soldier 2.
    w->third_person = 0;
    const std::mt19937 effects_before = w->effects_random;
    // Copied before the draw, the generator yields the same next number as the world's own will.
    // The world's copy moves on by itself.
    std::mt19937 expected = w->shot_random;
    clear_queue();
    test_access(*w).draw_muzzle_flashes(rig.now);
    ASSERT_EQ(queued().size(), 1u);
    // Dropping the low 8 bits leaves 24, which a float holds exactly. Divided by 2^24 the fraction
    // runs from 0 to just under 1, so the angle stays below 6.28.
    EXPECT_FLOAT_EQ(queued()[0].rotation, float(uint32_t(expected()) >> 8) * (1.0f / 16777216.0f) * 6.28f);
    EXPECT_TRUE(effects_before == w->effects_random);
}

// The head starts 91 cm along the path, flies at 16000 cm/s and stops at the end point; the tail
// follows 260 cm behind it but never before the start. At 4.5 / 16000 s the head is at 91 + 4.5 =
// 95.5. At 0.02 s it would be at 91 + 320 = 411 but is held at 100, and 100 - 260 leaves the tail
// at 0.
TEST_F(RenderPass, ATracerOneMetreLong) {
    w->tracers.clear();
    Tracer t;
    t.start = {0, 100, 0};
    t.end = {0, 100, 100};
    t.time = rig.now;
    w->tracers.push_back(t);
    struct Step {
        double age;
        float tail, head;  // cm along the path; head < 0: nothing drawn
    } steps[] = {{0, 0, 91}, {4.5 / 16000, 0, 95.5f}, {9.0 / 16000, 0, 100}, {0.02, 0, 100}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.age);
        clear_queue();
        test_access(*w).draw_tracers(rig.now + s.age);
        const auto q = queued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_TRUE(q[0].ribbon);
        EXPECT_EQ(q[0].texture, w->sprite_art[5]);
        EXPECT_FLOAT_EQ(q[0].size, 4);
        EXPECT_NEAR(q[0].position.z, s.tail, 1e-3);
        EXPECT_NEAR(q[0].second.z, s.head, 1e-3);
    }
    // The update loop drops it once its age passes 360 / 16000 s.
    rig.now += 359.0 / 16000;
    // The age comes from the rig's clock, not from the step passed in: 0.016 s is 256 / 16000,
    // which on top of 359 would already have dropped the tracer. The limit of 360 equals the 100
    // cm path plus the 260 cm streak.
    w->update(0.016f);
    EXPECT_EQ(w->tracers.size(), 1u);
    rig.now += 2.0 / 16000;
    w->update(0.016f);
    EXPECT_TRUE(w->tracers.empty());

    // A long tracer trails a streak of at most 260 cm.
    t.end = {0, 100, 5000};
    // The clock has moved since the tracer was made, so it is stamped again to start at age 0.
    t.time = rig.now;
    w->tracers = {t};
    clear_queue();
    test_access(*w).draw_tracers(rig.now + 0.1);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_NEAR(queued()[0].second.z - queued()[0].position.z, 260, 1e-2);
    // After 0.1 s the head is at 91 + 1600 = 1691, still short of 5000, and the tail at 1691 - 260
    // = 1431.
    EXPECT_NEAR(queued()[0].second.z, 1691, 1e-2);
    // Shorter than a centimetre, or without its picture: nothing.
    t.end = {0, 100, 0.5f};
    w->tracers = {t};
    clear_queue();
    test_access(*w).draw_tracers(rig.now);
    EXPECT_TRUE(queued().empty());
}

// A tracer's start is corrected on its first draw only. A shooter drawn lately gives his muzzle
// point, an unknown shooter leaves the start alone, and the player's own tracer takes the
// first-person muzzle. Clearing shooter and local afterwards marks the start as settled, which is
// why later draws leave it be.
TEST_F(RenderPass, TracerStartsMoveToTheDrawnMuzzleOnce) {
    Tracer from_two;
    from_two.start = {0, 160, 0};
    from_two.end = {0, 160, 2000};
    from_two.time = rig.now;
    from_two.shooter = 2;
    Tracer from_gone = from_two;
    from_gone.shooter = 99;
    Tracer own = from_two;
    own.shooter = 0;
    own.local = 1;
    w->tracers = {from_two, from_gone, own};
    soldier(2).drawn_time = rig.now - 0.1;
    soldier(2).muzzle_point = {5, 150, 30};
    w->fp_muzzle_valid = 1;
    w->fp_muzzle_world = {-4, 160, 12};
    // The barrel as the view model holds it: the muzzle's point seen through the view model's own
    // field of view, as animate_view_model places it.
    rig.app.settings.viewmodel_fov = 60;
    // The ratio of the two views' half-height tangents; dividing by the aspect turns the camera's
    // horizontal tangent into a vertical one. With a camera fov of 90 degrees, for example, s =
    // 0.5625 / 0.5774, about 0.974.
    const float s = std::tan(radians(w->camera.fov) * 0.5f) / 1.7777778f / std::tan(radians(60.0f) * 0.5f);
    // Only x and y are scaled, in view space, so the barrel shifts on the screen and keeps its
    // depth. The result goes back to world space because fp_flame_pos is a world point.
    eng::Vec3 barrel = transform_point(w->fp_muzzle_world, w->camera.view);
    barrel.x /= s;
    barrel.y /= s;
    w->fp_flame_pos = transform_point(barrel, w->camera.view.inverse());
    // A value no measured gap can have, so the check near 0 shows that the draw really wrote it.
    w->tracer_gap_px = -1;
    test_access(*w).draw_tracers(rig.now);
    EXPECT_EQ(w->tracers[0].start, (eng::Vec3{5, 150, 30}));
    EXPECT_EQ(w->tracers[1].start, (eng::Vec3{0, 160, 0}));
    EXPECT_EQ(w->tracers[2].start, (eng::Vec3{-4, 160, 12}));
    // The counters cover other soldiers' tracers only: soldier 2's counts as snapped and the
    // unknown shooter's as unsnapped, while the player's own enters neither.
    EXPECT_EQ(w->tracers_snapped, 1u);
    EXPECT_EQ(w->tracers_unsnapped, 1u);
    EXPECT_NEAR(w->tracer_gap_px, 0, 0.05f);
    for (const Tracer& t : w->tracers) EXPECT_TRUE(t.shooter == 0 && t.local == 0);
    // Later frames keep those starts even when the soldier moves on.
    soldier(2).muzzle_point = {500, 150, 30};
    // The muzzle is now almost 500 cm away, so a second correction would show at once in the start
    // and in the counter.
    test_access(*w).draw_tracers(rig.now + 0.01);
    EXPECT_EQ(w->tracers[0].start, (eng::Vec3{5, 150, 30}));
    EXPECT_EQ(w->tracers_snapped, 1u);
    // In third person the local tracer starts at the body's muzzle when it was drawn lately.
    own.time = rig.now;
    w->tracers = {own};
    w->third_person = 1;
    soldier(w->local_id).drawn_time = rig.now;
    soldier(w->local_id).muzzle_point = {7, 140, 7};
    test_access(*w).draw_tracers(rig.now);
    EXPECT_EQ(w->tracers[0].start, (eng::Vec3{7, 140, 7}));
    // In first person a start away from where the view model shows its barrel is a gap.
    w->third_person = 0;
    // Without the division by s the flame point projects to another pixel than the tracer's start,
    // and the distance between the two is the gap.
    w->fp_flame_pos = w->fp_muzzle_world;
    w->tracers = {own};
    test_access(*w).draw_tracers(rig.now);
    EXPECT_GT(w->tracer_gap_px, 1.0f);
}

// Setting 0 draws no blobs and 1 draws them at full strength. Setting 2 draws them fainter while
// the shadow map is there, and at full strength again when the map could not be drawn, so soldiers
// keep some shadow.
TEST_F(RenderPass, BlobShadowsByTheShadowSettingAndTheDead) {
    struct Case {
        const char* name;
        int32_t shadows;
        bool map_drawn;
        uint32_t alpha;  // of a soldier standing on the floor; 0 none
    } cases[] = {{"off", 0, false, 0}, {"feet", 1, false, 158}, {"sun, the map drawn", 2, true, 76},
                 {"sun, the map declined", 2, false, 158}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.app.settings.shadows = c.shadows;
        clear_queue();
        test_access(*w).draw_blob_shadows(rig.now, c.map_drawn);
        const auto q = queued();
        ASSERT_EQ(q.size(), c.alpha ? w->soldiers.size() : 0u);
        for (const Sprite& s : q) {
            EXPECT_TRUE(s.mark);
            // The blob is black and its strength sits in the top byte: 158 gives 0x9E000000.
            EXPECT_EQ(s.colour, c.alpha << 24);
            EXPECT_FLOAT_EQ(s.size, 72);
            EXPECT_NEAR(s.position.y, 0, 0.5);  // lifted off the floor a little
            EXPECT_NEAR(s.second.y, 1, 1e-5);
        }
    }
    rig.app.settings.shadows = 1;
    // Raised 100 cm: half faded; out of reach above 200 cm.
    soldier(2).position.y = 100;
    // The blob fades with height over 200 cm. At 199 cm the factor is 0.005 and 0.005 x 158.1 =
    // 0.79, less than one step of alpha, so soldier 3 gets none and two blobs remain of three.
    soldier(3).position.y = 199;
    clear_queue();
    test_access(*w).draw_blob_shadows(rig.now, false);
    auto q = queued();
    ASSERT_EQ(q.size(), 2u);
    // At 100 cm the factor is 1 - 100 / 200 = 0.5, and 79.05 is cut to 79. The size shrinks less
    // than the strength: (0.225 + 0.55) x 72 = 55.8.
    EXPECT_EQ(q[1].colour, uint32_t(0.5f * 158.1f) << 24);
    EXPECT_FLOAT_EQ(q[1].size, (0.5f * 0.45f + 0.55f) * 72);
    soldier(2).position.y = soldier(3).position.y = 0;

    // The dead: a bigger blob; another soldier's goes after 5 s without a snapshot, the local
    // soldier keeps his.
    for (auto& [id, s] : w->soldiers) {
        s.alive = 0;
        s.last_snapshot_time = rig.now - 5.1;
    }
    clear_queue();
    test_access(*w).draw_blob_shadows(rig.now, false);
    q = queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].size, 120);
    EXPECT_NEAR(q[0].position.x, soldier(w->local_id).position.x, 1e-3);
    // 4.9 s and the 5.1 s above sit on either side of the limit. Only soldier 2 comes back, beside
    // the local one; soldier 3 is still too old.
    soldier(2).last_snapshot_time = rig.now - 4.9;
    clear_queue();
    test_access(*w).draw_blob_shadows(rig.now, false);
    EXPECT_EQ(queued().size(), 2u);

    // Hidden, without a body, or without the picture: none.
    for (auto& [id, s] : w->soldiers) s.alive = 1;
    soldier(2).hidden = 1;
    soldier(3).body.reset();
    clear_queue();
    test_access(*w).draw_blob_shadows(rig.now, false);
    EXPECT_EQ(queued().size(), 1u);
    w->effect_art[kBlobArt] = nullptr;
    clear_queue();
    test_access(*w).draw_blob_shadows(rig.now, false);
    EXPECT_TRUE(queued().empty());
}

// This pass draws its flash at once, so the checks count logged draws by shader program and not
// queued sprites.
TEST_F(RenderPass, FirstPersonWeaponFlashAndHideWeapon) {
    const uint16_t held = w->slot_weapons[w->slot];
    // contains() comes first because operator[] would insert an empty model for a missing weapon.
    ASSERT_TRUE(w->fp_models.contains(held) && w->fp_models[held].mesh);
    w->fp_flame_pos = {0, 160, -560};
    w->fp_flame_dir = {0, 0, 1};
    w->last_shot_time = rig.now - 0.02;
    w->flash_variant = 1;
    auto model_draws = [&] {
        size_t n = 0;
        for (const auto& d : device.draws) n += d.program == w->renderer.model_program.get();
        return n;
    };
    auto sprite_draws = [&] {
        size_t n = 0;
        for (const auto& d : device.draws) n += d.program == w->renderer.sprite_program.get();
        return n;
    };
    // The flash needs the weapon drawn as well as a recent shot: 0.02 s still flashes and 0.06 s
    // does not. An unposed, scoped or hidden weapon takes its flash away with it.
    struct Case {
        const char* name;
        bool posed;
        uint8_t scoped;
        bool hide;
        double shot_ago;
        bool model, flash;
    } cases[] = {
        {"posed, just fired", true, 0, false, 0.02, true, true},
        {"posed, fired 0.06 s ago", true, 0, false, 0.06, true, false},
        {"not posed", false, 0, false, 0.02, false, false},
        {"scoped", true, 1, false, 0.02, false, false},
        {"hide_weapon", true, 0, true, 0.02, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->scoped = c.scoped;
        rig.app.settings.hide_weapon = c.hide;
        w->last_shot_time = rig.now - c.shot_ago;
        clear_queue();
        device.clear_log();
        test_access(*w).draw_first_person(rig.now, c.posed);
        EXPECT_EQ(model_draws() > 0, c.model);
        EXPECT_EQ(sprite_draws() > 0, c.flash);
    }
    // The flash: the variant's picture and the side strip, drawn after the weapon.
    rig.app.settings.hide_weapon = false;
    w->scoped = 0;
    w->last_shot_time = rig.now;
    device.clear_log();
    test_access(*w).draw_first_person(rig.now, true);
    int model_at = -1;
    std::vector<const eng::Texture*> flash_textures;
    for (size_t i = 0; i < device.draws.size(); ++i) {
        const auto& d = device.draws[i];
        if (d.program == w->renderer.model_program.get() && model_at < 0) model_at = int(i);
        if (d.program == w->renderer.sprite_program.get()) {
            EXPECT_GT(int(i), model_at);
            flash_textures.push_back(d.textures[0]);
        }
    }
    auto drew = [&](size_t art) {
        return std::find(flash_textures.begin(), flash_textures.end(), w->sprite_art[art]->texture.get()) !=
               flash_textures.end();
    };
    // flash_variant is 1, so picture 1 is drawn and picture 0 is not; picture 3 is the side strip.
    EXPECT_TRUE(drew(1));
    EXPECT_TRUE(drew(3));
    EXPECT_FALSE(drew(0));
    // hide_weapon never hides the tracers.
    rig.app.settings.hide_weapon = true;
    // With shooter and local both zero the start is already settled, so the tracer needs no muzzle
    // from the hidden weapon.
    w->tracers = {Tracer{{0, 100, 0}, {0, 100, 1000}, rig.now, 0, 0}};
    clear_queue();
    test_access(*w).draw_tracers(rig.now);
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(RenderPass, FrameOrderSkyLevelMarksEffectsFirstPerson) {
    // Blob shadows make sure the frame has marks on the floor, and with this setting no shadow map
    // is drawn, as shadows_drawn confirms below.
    rig.app.settings.shadows = 1;
    w->tracers = {Tracer{{0, 150, -500}, {0, 150, 1500}, rig.now, 0, 0}};
    device.clear_log();
    w->render(rig.now);
    // Gives the index of the program's first draw in the log, or -1 when it drew nothing. Indexes
    // follow the order of submission, so comparing them compares the passes.
    auto first_of = [&](const std::shared_ptr<eng::Program>& p) {
        for (size_t i = 0; i < device.draws.size(); ++i)
            if (device.draws[i].program == p.get()) return int(i);
        return -1;
    };
    const int sky = first_of(w->renderer.sky_program), level = first_of(w->renderer.level_program),
              sprites = first_of(w->renderer.sprite_program);
    ASSERT_GE(level, 0);
    ASSERT_GE(sprites, 0);  // the blobs and the tracer
    // The arena has no sky pictures; a sky, when drawn, comes first.
    if (sky >= 0) {
        EXPECT_LT(sky, level);
    }
    EXPECT_LT(level, sprites);
    EXPECT_EQ(w->shadows_drawn, 0);
    // The frame must leave the queue empty, or its sprites would be drawn again in the next one.
    EXPECT_TRUE(w->renderer.sprites.empty());
    EXPECT_FALSE(w->renderer.surface_targets);
    // The exposure follows the brightness setting.
    rig.app.settings.brightness = 1.4f;
    w->render(rig.now);
    EXPECT_FLOAT_EQ(w->lighting.exposure, 1.4f);
    // Nothing before the world is ready.
    device.clear_log();
    w->ready = 0;
    w->render(rig.now);
    EXPECT_TRUE(device.draws.empty());
    w->ready = 1;
}

// A smoke cloud in view: the frame pipe makes the scene's depth after the opaque world and the
// cloud's sprites fade against it; a frame without smoke makes none.
TEST_F(RenderPass, SmokeFadesAgainstTheScenesDepth) {
    rig.app.frame_pipe = std::make_unique<FramePipe>();
    ASSERT_TRUE(rig.app.frame_pipe->init(device));
    rig.app.frame_pipe_ok = true;
    w->effect_art[effect_slot::smoke_cloud] = w->sprite_art[5];
    const float clear[4] = {0, 0, 0, 1};
    // Runs a whole frame in the order the pipe needs, begin, render, finish, and returns the pixel
    // shader of each draw in submission order, the pipe's own passes included.
    auto frame = [&] {
        device.clear_log();
        FrameSettings f;
        f.width = 640, f.height = 360, f.samples = 1;
        rig.app.frame_pipe->begin(f, clear);
        w->render(rig.now);
        rig.app.frame_pipe->finish();
        std::vector<std::string> pixels;
        for (const auto& d : device.draws) pixels.push_back(d.program ? d.program->pixel : "?");
        return pixels;
    };
    // A name that is not found gives the list's length, so a missing level pass fails the
    // comparison below just as a late one would.
    auto index = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) - list.begin();
    };
    const std::vector<std::string> clear_air = frame();
    EXPECT_EQ(std::count(clear_air.begin(), clear_air.end(), "ps_linearize"), 0);
    EXPECT_EQ(std::count(clear_air.begin(), clear_air.end(), "ps_sprite_soft"), 0);

    // The two times lie ten seconds ahead of now and five behind it, so the cloud is in the middle
    // of its life when the frame is drawn.
    w->smokes.push_back(SmokeCloud{{0, 0, 400}, rig.now + 10, rig.now - 5});
    const std::vector<std::string> smoke = frame();
    EXPECT_EQ(std::count(smoke.begin(), smoke.end(), "ps_linearize"), 1);
    EXPECT_EQ(std::count(smoke.begin(), smoke.end(), "ps_sprite_soft"), 1) << "the cloud's puffs in one run";
    EXPECT_LT(index(smoke, "ps_level"), index(smoke, "ps_linearize"));
    EXPECT_LT(index(smoke, "ps_linearize"), index(smoke, "ps_sprite_soft"));
    EXPECT_EQ(w->renderer.scene_depth, nullptr) << "the first-person pass draws hard";
}

// sun_dir is the way the light travels and need not have unit length: (0, -2, 0) gives a light
// direction of (0, -1, 0) and a body direction of the opposite sign. A zero vector stays zero
// rather than being divided by its length.
TEST_F(RenderPass, TheFramesSunAndMoon) {
    w->lighting.sun_dir = {0, -2, 0};
    FrameSun sun = test_access(*w).frame_sun();
    EXPECT_EQ(sun.body_dir, (eng::Vec3{0, 1, 0}));
    EXPECT_EQ(sun.light_dir, (eng::Vec3{0, -1, 0}));
    EXPECT_FALSE(sun.moon);
    w->lighting.sun_dir = {0, 0, 0};
    EXPECT_EQ(test_access(*w).frame_sun().body_dir, (eng::Vec3{0, 0, 0}));
    // A night room under the hour's grade looks toward the moon.
    w->room.night = 1;
    // The moon takes over with a night room, the grade on and no day grade. sun_dir is still zero
    // here, so the directions can only come from moon_dir, which points toward the moon and is
    // negated for the light.
    w->renderer.grade_on = true;
    w->renderer.day_grade = false;
    w->renderer.frame.moon_dir[0] = 0.6f;
    w->renderer.frame.moon_dir[1] = 0.8f;
    w->renderer.frame.moon_dir[2] = 0;
    sun = test_access(*w).frame_sun();
    EXPECT_TRUE(sun.moon);
    EXPECT_EQ(sun.body_dir, (eng::Vec3{0.6f, 0.8f, 0}));
    EXPECT_EQ(sun.light_dir, (eng::Vec3{-0.6f, -0.8f, 0}));
}

}  // namespace
}  // namespace lkv
