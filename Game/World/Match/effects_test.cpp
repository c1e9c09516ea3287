// The match's effects on a recording device: what the starters leave in the lists, what a frame
// queues on the world renderer, the caps, the shake of a burst and the smoke cloud's fading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/Render/test_device.h"
#include "Game/Data/Models/cartridge.h"
#include "Game/Rules/pack_registry.h"
#include "Game/World/Match/effects.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::WorldRig;

// Negative, so that `throwable` can turn each into a code with plain digits: -20 becomes
// "x:test:20". The 999 used further down is different on purpose, a number that no definition
// carries.
constexpr int16_t kFlash400 = -20, kGas = -21, kFrag400 = -22;

// Sets only the fields these tests depend on. `radius` matters for the shake: a flash of 400 is
// felt out to 1000 cm.
WeaponDef throwable(int16_t number, uint8_t kind, float radius) {
    WeaponDef w;
    w.number = number;
    w.code = "x:test:" + std::to_string(-number);
    w.pack = "test";
    w.weapon_class = ClassThrowing;
    w.grenade = kind;
    w.blast_radius = radius;
    w.fuse = 2;
    return w;
}

// A world on a floor at height 0 whose renderer runs on a recording device, with the effect art
// of the standard folder loaded and the eye 170 cm above the origin. Odd throwables come from a
// pack bound to the test's thread.
struct EffectRig {
    // The order of the members matters. The binding is built from the registry, and the device has
    // to outlive the world whose renderer was started on it. Members are destroyed from last to
    // first, so `rig` goes before `device`, and `binding` before `registry`.
    pack::Registry registry;
    pack::ThreadBinding binding{registry};
    eng::test::RecordingDevice device;
    WorldRig rig;
    GameWorld* w = nullptr;

    EffectRig() {
        pack::Registry::Set set;
        set.weapons = {throwable(kFrag400, GrenadeFrag, 400), throwable(kGas, GrenadeGas, 300),
                       throwable(kFlash400, GrenadeFlash, 400)};
        // The list is already ascending (-22, -21, -20); sorting keeps it so if the constants are
        // ever renumbered.
        std::sort(set.weapons.begin(), set.weapons.end(),
                  [](const WeaponDef& a, const WeaponDef& b) { return a.number < b.number; });
        registry.install(std::move(set));
        GameWorld& world = rig.make();
        testing::build_ground(world);
        // Done by hand here: renderer first, then its ready flag, then the art.
        // AWorldBecomingReadyLoadsTheArtAndTheCaseMeshes reaches the same state through `update`
        // instead.
        EXPECT_TRUE(world.renderer.init(device, &rig.app.client_folder));
        world.renderer_ready = 1;
        test_access(world).load_effect_art();
        world.camera.eye = {0, 170, 0};
        w = &world;
    }

    const TextureLoader::Entry* art(size_t slot) const { return w->effect_art[slot]; }
    // Queues one frame at the rig's present time and returns a copy, so two frames can be
    // compared. It does not call `update_effects`: a test that moves `rig.now` must do that itself
    // if it wants expired effects removed or puffs moved.
    std::vector<WorldRenderer::Sprite> drawn() {
        w->renderer.sprites.clear();
        test_access(*w).draw_effects(rig.now);
        return w->renderer.sprites;
    }
    // Counts the sprites whose picture lies in the `n` slots from `first` on. A sprite counts once
    // even when two of those slots hold the same entry.
    size_t count_of(const std::vector<WorldRenderer::Sprite>& sprites, size_t first, size_t n = 1) const {
        return size_t(std::count_if(sprites.begin(), sprites.end(), [&](const WorldRenderer::Sprite& s) {
            for (size_t i = 0; i < n; ++i)
                if (s.texture == art(first + i)) return true;
            return false;
        }));
    }
};

// Colours are packed with alpha in the top byte and red in the lowest: 0xEB1C1F22 is red 34, green
// 31, blue 28, alpha 235.
uint32_t alpha_of(uint32_t colour) { return colour >> 24; }

TEST(Effects, EveryPictureOfTheArtTableLoads) {
    EffectRig t;
    for (size_t i = 0; i < effect_slot::count; ++i) {
        // An assertion and not an expectation, because the next line dereferences the entry.
        ASSERT_NE(t.art(i), nullptr) << i;
        EXPECT_TRUE(t.art(i)->texture) << "slot " << i;
        // The impact dust is also the first of the step dusts.
        for (size_t j = 0; j < i; ++j)
            EXPECT_EQ(t.art(i) == t.art(j), i == effect_slot::step_dust && j == effect_slot::impact_dust) << i << ", " << j;
    }
    // Loading again keeps the entries, and adds the case meshes and the roster's sprays.
    GameWorld& w = *t.w;
    // The first load ran with no cartridge model set, so there was nothing to build the meshes
    // from.
    EXPECT_FALSE(w.case_meshes[0] || w.case_meshes[1]);
    auto shell = kv::load_cartridge(t.rig.app.client_folder, "cartridge_sg", nullptr);
    ASSERT_TRUE(shell);
    // Only the shotgun's model is supplied, so the second load must fill index 1 and leave index 0
    // empty.
    w.cartridge_sg = std::make_shared<kv::Model>(std::move(*shell));
    // Two soldiers, but one entry expected in `spray_art`: it is keyed by the spray's number, and
    // 0 means no spray.
    w.soldiers[4].spray = 3;
    w.soldiers[5].spray = 0;  // none
    const auto before = w.effect_art;
    test_access(w).load_effect_art();
    EXPECT_EQ(w.effect_art, before);
    EXPECT_FALSE(w.case_meshes[0]);
    ASSERT_TRUE(w.case_meshes[1]);
    const ModelMesh* mesh = w.case_meshes[1].get();
    ASSERT_EQ(w.spray_art.size(), 1u);
    EXPECT_TRUE(w.spray_art.at(3)->texture);
    // A third load must keep the mesh it finds; the pointer would differ if it were built again.
    test_access(w).load_effect_art();
    EXPECT_EQ(w.case_meshes[1].get(), mesh);
}

TEST(Effects, AWorldBecomingReadyLoadsTheArtAndTheCaseMeshes) {
    eng::test::RecordingDevice device;
    WorldRig rig;
    // Set before the world is loaded, as the world has to find a device while it is becoming
    // ready.
    rig.app.device = &device;
    proto::MatchLoad load = testing::arena_load();
    load.players[1].spray = 2;
    GameWorld& w = rig.loaded(load);
    // Bounded at 10000 frames, 160 s of game time, so a world that never becomes ready fails the
    // next assertion and does not hang the run.
    for (int i = 0; i < 10000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);
    for (size_t i = 0; i < effect_slot::count; ++i) EXPECT_TRUE(w.effect_art[i] && w.effect_art[i]->texture) << i;
    EXPECT_TRUE(w.case_meshes[0] && w.case_meshes[1]);
    ASSERT_TRUE(w.spray_art.contains(2));
    EXPECT_TRUE(w.spray_art.at(2)->texture);
}

TEST(Effects, TheMarkRingDropsTheOldestOfAnyKind) {
    EffectRig t;
    GameWorld& w = *t.w;
    test_access(w).spawn_blood({0, 100, 0}, {0, -1, 0}, false);  // the oldest: a blood mark on the floor
    ASSERT_EQ(w.marks.size(), 1u);
    EXPECT_NEAR(w.marks[0].point.y, 0, 1e-3);
    EXPECT_GE(w.marks[0].size, 50);
    EXPECT_LT(w.marks[0].size, 80);
    // One blood mark and 219 bullet marks fill the ring to exactly 220, so nothing has been
    // dropped yet. The x of each hit is its serial number, which later tells which marks are left.
    for (int i = 0; i < 219; ++i) test_access(w).bullet_impact({float(i), 50, 500}, {0, 0, -1}, 0, {0, 0, 1});
    EXPECT_EQ(w.marks.size(), 220u);
    EXPECT_NE(test_access(w).effects_report().find("219 bullet marks, 1 blood marks"), std::string::npos) << test_access(w).effects_report();
    // Pushes out the blood mark, the oldest entry, though it is of another kind. The front is then
    // the bullet mark with x 0 and the back the one with x 219.
    test_access(w).bullet_impact({219, 50, 500}, {0, 0, -1}, 0, {0, 0, 1});  // the 221st
    ASSERT_EQ(w.marks.size(), 220u);
    EXPECT_FLOAT_EQ(w.marks.front().point.x, 0);
    EXPECT_FLOAT_EQ(w.marks.back().point.x, 219);
    EXPECT_NE(test_access(w).effects_report().find("220 bullet marks, 0 blood marks"), std::string::npos) << test_access(w).effects_report();
    for (const Mark& m : w.marks) {
        EXPECT_GE(m.size, 7);
        EXPECT_LT(m.size, 10);
        EXPECT_EQ(m.colour, 0xEB1C1F22u);  // (34, 31, 28, 235)
    }
    // Oldest first, flat against the wall.
    const auto sprites = t.drawn();
    // The impacts left puffs as well, so the marks have to be picked out of the frame by their
    // flag.
    const size_t marks = size_t(std::count_if(sprites.begin(), sprites.end(), [](const auto& s) { return s.mark; }));
    EXPECT_EQ(marks, 220u);
    EXPECT_FLOAT_EQ(sprites[0].position.x, 0);
    // Drawn 0.4 cm off the wall along its normal, at z 499.6, so that the decal does not lie in
    // the same plane as the surface.
    EXPECT_NEAR(sprites[0].position.z, 500 - 0.4f, 1e-3);
}

TEST(Effects, ImpactsAndBloodFollowTheirSwitches) {
    EffectRig t;
    GameWorld& w = *t.w;
    Settings& settings = t.rig.app.settings;
    test_access(w).bullet_impact({0, 50, 500}, {0, 0, -1}, 0, {0, 0, 1});
    EXPECT_EQ(w.marks.size(), 1u);
    ASSERT_EQ(w.puffs.size(), 2u);
    EXPECT_EQ(w.puffs[0].picture, t.art(effect_slot::impact_dust));
    EXPECT_EQ(w.puffs[1].picture, t.art(effect_slot::impact_smoke));
    // Dust and smoke of one impact share a single random rotation.
    EXPECT_FLOAT_EQ(w.puffs[1].rotation, w.puffs[0].rotation);
    // The puffs start 2 cm out from the wall along its normal: 500 - 2.
    EXPECT_FLOAT_EQ(w.puffs[0].position.z, 498);

    // The switches are independent: without marks the impact still adds its two puffs, taking the
    // count from 2 to 4.
    settings.bullet_marks = false;
    test_access(w).bullet_impact({0, 50, 500}, {0, 0, -1}, 0, {0, 0, 1});
    EXPECT_EQ(w.marks.size(), 1u);
    EXPECT_EQ(w.puffs.size(), 4u);
    // This one switch holds back both puffs, the smoke as well as the dust.
    settings.impact_dust = false;
    test_access(w).bullet_impact({0, 50, 500}, {0, 0, -1}, 0, {0, 0, 1});
    EXPECT_EQ(w.puffs.size(), 4u);

    // Blood: a horizontal spray with no wall in reach marks the floor under it, 40 cm on.
    w.puffs.clear();
    w.marks.clear();
    test_access(w).spawn_blood({0, 100, 0}, {2, 0, 0}, true);
    ASSERT_EQ(w.puffs.size(), 2u);
    EXPECT_EQ(w.puffs[0].picture, t.art(effect_slot::blood_puff));
    // The two puffs move differently: the first flies along the spray at 60 cm/s, the second sinks
    // at 40 cm/s.
    EXPECT_FLOAT_EQ(w.puffs[0].velocity.x, 60);
    EXPECT_FLOAT_EQ(w.puffs[1].velocity.y, -40);
    ASSERT_EQ(w.marks.size(), 1u);
    EXPECT_FLOAT_EQ(w.marks[0].point.x, 40);
    EXPECT_GE(w.marks[0].size, 40);
    EXPECT_LT(w.marks[0].size, 65);
    // Too high above the floor for either ray: no mark; without the tree none either.
    test_access(w).spawn_blood({0, 400, 0}, {1, 0, 0}, false);
    EXPECT_EQ(w.marks.size(), 1u);
    settings.blood = false;
    test_access(w).spawn_blood({0, 100, 0}, {0, -1, 0}, true);
    EXPECT_EQ(w.marks.size(), 1u);
    // Still the two puffs of the first spray. The call with `false` as its last argument added
    // none, and with blood switched off not even `true` brings any.
    EXPECT_EQ(w.puffs.size(), 2u);

    // The tour's blood: the eye looks down at the floor.
    settings.blood = true;
    // Along the soldier's view, not the camera's, which follows only on the next frame.
    w.camera.pitch = 30;
    // Negative pitch looks down. From an eye 170 cm up, 60 degrees down meets the floor about 196
    // cm away.
    w.pitch = -60;
    EXPECT_TRUE(w.put_blood_ahead());
    EXPECT_EQ(w.marks.size(), 2u);
    EXPECT_EQ(w.puffs.size(), 4u);
    // The reverse of the case above: the camera looks at the floor and the soldier at the sky, so
    // using the camera's pitch by mistake would return true.
    w.camera.pitch = -60;
    w.pitch = 30;
    EXPECT_FALSE(w.put_blood_ahead());
    // Without the collision tree a ray has nothing to hit. The pitch is set back to looking down
    // so that the missing tree is the only reason left for failing.
    w.collision.reset();
    w.pitch = -60;
    EXPECT_FALSE(w.put_blood_ahead());
    test_access(w).spawn_blood({0, 100, 0}, {0, -1, 0}, false);
    EXPECT_EQ(w.marks.size(), 2u);
}

TEST(Effects, StepsThrowUpTheirMaterialsParticles) {
    struct Case {
        uint8_t material;
        bool big;
        size_t count;
        int slot;  // of the first particle; -1 any step dust
        float life, start, end;
    };
    // A big step multiplies both sizes by 1.7 and leaves the life alone: snow goes from 8 and 32
    // to 13.6 and 54.4, with 0.7 s either way. It also throws more particles, 4 for 2 on snow and
    // 7 for 5 on water. Materials 1 and 5 throw none.
    const Case cases[] = {
        {0, false, 2, -1, 0.75f, 10, 44},
        {2, true, 5, int(effect_slot::grass), 0.45f, 7 * 1.7f, 11 * 1.7f},
        {3, false, 5, int(effect_slot::water_splash), 0.4f, 16, 54},
        {3, true, 7, int(effect_slot::water_splash), 0.4f, 16 * 1.7f, 54 * 1.7f},
        {6, true, 4, int(effect_slot::snow), 0.7f, 13.6f, 54.4f},
        {6, false, 2, int(effect_slot::snow), 0.7f, 8, 32},
        {7, false, 2, -1, 0.4f, 8, 26},
        {12, true, 4, -1, 0.85f, 12 * 1.7f, 52 * 1.7f},
        {1, false, 0, 0, 0, 0, 0},
        {5, true, 0, 0, 0, 0, 0},
    };
    EffectRig t;
    GameWorld& w = *t.w;
    const eng::Vec3 at{100, 0, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.material) * 10 + c.big);
        // Labels a failure with the material and the size in one number: 61 is material 6, big.
        w.puffs.clear();
        test_access(w).step_effect(at, c.material, c.big);
        ASSERT_EQ(w.puffs.size(), c.count);
        // Nothing to look at for a material without particles; reading the first puff would run
        // past the empty list.
        if (!c.count) continue;
        const Puff& first = w.puffs[0];
        if (c.slot >= 0) {
            EXPECT_EQ(first.picture, t.art(size_t(c.slot)));
        } else {
            // The picture of the dust is chosen at random, so each of the three neighbouring slots
            // from `step_dust` on is accepted.
            const auto* dust = t.w->effect_art.begin() + effect_slot::step_dust;
            EXPECT_NE(std::find(dust, dust + 3, first.picture), dust + 3);
        }
        EXPECT_FLOAT_EQ(first.life, c.life);
        EXPECT_NEAR(first.start_size, c.start, 1e-4);
        EXPECT_NEAR(first.end_size, c.end, 1e-4);
        for (const Puff& p : w.puffs) {
            EXPECT_LE(std::fabs(p.position.x - at.x), 7);
            EXPECT_LE(std::fabs(p.position.z - at.z), 7);
            EXPECT_GT(p.position.y, 0);
            EXPECT_EQ(p.alpha, 1);
        }
    }
    // A snow landing throws each flake up at 18..40 cm/s times 1.7, out at 15..40 times 1.7.
    w.puffs.clear();
    test_access(w).step_effect(at, 6, true);
    for (const Puff& p : w.puffs) {
        // In numbers, 30.6 to 68 cm/s upwards and 25.5 to 68 outwards. The small margins allow for
        // float rounding.
        EXPECT_GE(p.velocity.y, 18 * 1.7f - 1e-3f);
        EXPECT_LT(p.velocity.y, 40 * 1.7f);
        const float out = std::hypot(p.velocity.x, p.velocity.z);
        EXPECT_GE(out, 15 * 1.7f - 1e-3f);
        EXPECT_LT(out, 40 * 1.7f + 1e-3f);
    }
    // The splash rises straight up.
    w.puffs.clear();
    test_access(w).step_effect(at, 3, false);
    EXPECT_FLOAT_EQ(w.puffs[0].velocity.x, 0);
    EXPECT_FLOAT_EQ(w.puffs[0].velocity.y, 45);

    // Far from the eye, or switched off: nothing, and not counted.
    const auto seen = w.footsteps_seen;
    w.puffs.clear();
    // Level with the eye, so the distance is exactly 4001 cm, with no share from the height.
    test_access(w).step_effect({4001, 170, 0}, 0, false);
    // `at` is only about 221 cm from the eye, so here the switch alone can be what stops the step.
    t.rig.app.settings.step_effects = false;
    test_access(w).step_effect(at, 0, false);
    EXPECT_TRUE(w.puffs.empty());
    EXPECT_EQ(w.footsteps_seen, seen);
}

TEST(Effects, TheStatsLineCountsFootstepsByMaterial) {
    EffectRig t;
    GameWorld& w = *t.w;
    EXPECT_EQ(test_access(w).effects_report(),
              "0 cases, 0 bullet marks, 0 blood marks, 0 puffs, 0 blasts, 0 grenades in the air, 0 smokes; "
              "footsteps seen: none");
    // Metal throws no particles, yet the step is counted: the counter follows the steps within
    // reach, not the puffs they make.
    test_access(w).step_effect({0, 0, 0}, 1, false);
    EXPECT_TRUE(w.puffs.empty());
    EXPECT_TRUE(test_access(w).effects_report().ends_with("0 puffs, 0 blasts, 0 grenades in the air, 0 smokes; footsteps seen: Metal 1"))
        << test_access(w).effects_report();
    test_access(w).step_effect({0, 0, 0}, 12, false);
    test_access(w).step_effect({0, 0, 0}, 1, true);
    test_access(w).step_effect({0, 0, 0}, 40, false);  // no such material: neither drawn nor counted
    // Both puffs come from the one step on sand; the two on metal added only to their count.
    EXPECT_TRUE(test_access(w).effects_report().ends_with("2 puffs, 0 blasts, 0 grenades in the air, 0 smokes; "
                                           "footsteps seen: Metal 2, Sand 1"))
        << test_access(w).effects_report();
}

TEST(Effects, BurstsByGrenadeKind) {
    struct Case {
        int16_t weapon;
        size_t blasts, smokes, puffs, marks;
        bool shakes;
    };
    const WeaponDef* m18 = testing::grenade_of_kind(GrenadeSmoke);
    ASSERT_NE(m18, nullptr);
    const Case cases[] = {
        {kFrag400, 1, 0, 10, 1, true},
        {kFlash400, 1, 0, 0, 0, true},
        {m18->number, 0, 1, 0, 0, false},
        {kGas, 0, 1, 0, 0, false},  // a kind-4 grenade is smoke too: no blast, shake, rumble or scorch
        {999, 1, 0, 10, 1, true},   // not in the catalog: an explosion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        // A fresh rig for each case, so that shake, rumble and lists start empty and show this
        // burst alone.
        EffectRig t;
        GameWorld& w = *t.w;
        t.rig.app.pad_ui_active = true;
        // About 197 cm from the eye, well inside the reach of each burst that shakes.
        test_access(w).grenade_burst({100, 0, 0}, c.weapon);
        EXPECT_EQ(w.blasts.size(), c.blasts);
        EXPECT_EQ(w.smokes.size(), c.smokes);
        EXPECT_EQ(w.puffs.size(), c.puffs);
        EXPECT_EQ(w.marks.size(), c.marks);
        EXPECT_EQ(w.shake > 0, c.shakes);
        EXPECT_EQ(t.rig.app.rumble_strength > 0, c.shakes);
        if (c.smokes) {
            EXPECT_DOUBLE_EQ(w.smokes[0].start, t.rig.now);
            EXPECT_DOUBLE_EQ(w.smokes[0].end, t.rig.now + 16);
        }
        if (c.marks) {
            EXPECT_EQ(w.marks[0].picture, t.art(effect_slot::scorch));
            EXPECT_NEAR(w.marks[0].point.y, 0, 1e-3);
        }
        for (const Puff& p : w.puffs) {
            EXPECT_GE(p.birth, t.rig.now);
            // The ten smoke puffs are born at scattered moments within 0.08 s of the burst, and
            // all start 25 cm above it.
            EXPECT_LT(p.birth, t.rig.now + 0.08);
            EXPECT_FLOAT_EQ(p.position.y, 25);
        }
    }
}

TEST(Effects, ShakeFallsWithDistanceFromTheEye) {
    EffectRig t;
    GameWorld& w = *t.w;
    t.rig.app.pad_ui_active = true;
    // A flash with a blast radius of 400 reaches 1000 cm: 600 cm away gives 0.4 x 0.4.
    test_access(w).grenade_burst(w.camera.eye + eng::Vec3{600, 0, 0}, kFlash400);
    EXPECT_NEAR(w.shake, 0.16f, 1e-5);
    EXPECT_NEAR(t.rig.app.rumble_strength, 0.16f, 1e-5);
    EXPECT_TRUE(w.puffs.empty());
    EXPECT_EQ(w.blasts[0].explosion, 0);
    // An unknown weapon's reach is 1200 cm: 1300 cm away does not shake.
    w.shake = 0;
    t.rig.app.rumble_strength = 0;
    t.rig.app.rumble_until = -1;
    // 1 - 1300 / 1200 is below zero and has to end as no shake, not as a negative one. At 900 cm
    // the same sum gives the 0.25 expected below.
    test_access(w).grenade_burst(w.camera.eye + eng::Vec3{0, 0, 1300}, 999);
    EXPECT_EQ(w.shake, 0);
    EXPECT_EQ(t.rig.app.rumble_strength, 0);
    test_access(w).grenade_burst(w.camera.eye + eng::Vec3{0, 0, 900}, 999);
    EXPECT_NEAR(w.shake, 0.25f, 1e-5);
    // A recording shakes the view but not the pad; the shake wears off at 1.6 a second.
    w.replaying = 1;
    t.rig.app.rumble_strength = 0;
    t.rig.app.rumble_until = -1;
    // The shake still holds 0.25 from the burst before, and the result is 0.5, not 0.75: bursts do
    // not add up.
    test_access(w).grenade_burst(w.camera.eye + eng::Vec3{0, 0, 600}, 999);
    EXPECT_NEAR(w.shake, 0.5f, 1e-5);
    EXPECT_EQ(t.rig.app.rumble_strength, 0);
    // 0.5 - 1.6 x 0.25 leaves 0.1. A second step of the same length would go to -0.3 and must stop
    // at 0.
    test_access(w).update_effects(0.25f, t.rig.now);
    EXPECT_NEAR(w.shake, 0.1f, 1e-5);
    test_access(w).update_effects(0.25f, t.rig.now);
    EXPECT_EQ(w.shake, 0);
}

TEST(Effects, AnExplosionsFramesEndAt1_3sAndItsRecordAt1_4s) {
    EffectRig t;
    GameWorld& w = *t.w;
    // From 0, so that the ages below are exact.
    t.rig.now = 0;
    const double start = t.rig.now;
    test_access(w).grenade_burst({0, 0, 2000}, kFrag400);
    // Drops the explosion's smoke and scorch mark, so that the frames below hold the blast's own
    // sprites alone.
    w.puffs.clear();
    w.marks.clear();
    struct Step {
        double age;
        int frame;  // -1 none
        size_t flashes, fireballs;
    };
    // A frame lasts 0.1 s, so the age times ten, rounded down, is its index: 0.55 gives 5 and 1.29
    // gives 12, the last of thirteen. From 1.3 s the record is still kept but draws nothing.
    const Step steps[] = {{0, 0, 1, 1}, {0.15, 1, 1, 1}, {0.55, 5, 0, 1}, {1.29, 12, 0, 0}, {1.3, -1, 0, 0}, {1.39, -1, 0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.age);
        t.rig.now = start + s.age;
        // A step of zero seconds: blasts expire by comparing their start with the clock, not by
        // adding up steps.
        test_access(w).update_effects(0, t.rig.now);
        ASSERT_EQ(w.blasts.size(), 1u);
        const auto sprites = t.drawn();
        const size_t frames = t.count_of(sprites, effect_slot::explosion_frames, effect_slot::explosion_frame_count);
        EXPECT_EQ(frames, s.frame < 0 ? 0u : 1u);
        EXPECT_EQ(t.count_of(sprites, effect_slot::burst_flash), s.flashes);
        EXPECT_EQ(t.count_of(sprites, effect_slot::fireball), s.fireballs);
        for (const auto& sprite : sprites) {
            if (s.frame >= 0 && sprite.texture == t.art(effect_slot::explosion_frames + size_t(s.frame))) {
                EXPECT_FLOAT_EQ(sprite.aspect, 2);
                EXPECT_TRUE(sprite.alpha);
                // At 0.55 s, for example, the size is 244 and the centre 207.4 cm above the burst,
                // so the picture rises as it grows.
                EXPECT_NEAR(sprite.size, 200 + 80 * s.age, 1e-3);
                EXPECT_NEAR(sprite.position.y, sprite.size * 0.85f, 1e-3);
            }
            if (sprite.texture == t.art(effect_slot::burst_flash)) {
                // The flash is added to the picture behind it, while the frames of the explosion
                // are painted over it by alpha.
                EXPECT_FALSE(sprite.alpha);
            }
        }
    }
    t.rig.now = start + 1.41;
    test_access(w).update_effects(0, t.rig.now);
    EXPECT_TRUE(w.blasts.empty());
}

TEST(Effects, PuffsGrowFadeAndGoAtTheEndOfTheirLife) {
    EffectRig t;
    GameWorld& w = *t.w;
    test_access(w).bullet_impact({0, 50, 500}, {0, 0, -1}, 0, {0, 0, 1});
    ASSERT_EQ(w.puffs.size(), 2u);
    // A copy, because the update below changes the entry in the list.
    const Puff dust = w.puffs[0];
    auto sprites = t.drawn();
    ASSERT_EQ(sprites.size(), 3u);  // the mark and two puffs
    EXPECT_FLOAT_EQ(sprites[1].size, 6);
    EXPECT_EQ(alpha_of(sprites[1].colour), 220u);
    EXPECT_EQ(sprites[1].colour & 0xFFFFFFu, dust.colour & 0xFFFFFFu);
    // Half its life on: size 6 + 20 x 0.75, alpha 220 x 0.75.
    t.rig.now += 0.225;
    test_access(w).update_effects(0.225f, t.rig.now);
    sprites = t.drawn();
    ASSERT_EQ(sprites.size(), 3u);
    // Growth and fading both stand at 0.75 halfway through the life; a straight line would give
    // 0.5 for each, so size 16 and alpha 110.
    EXPECT_NEAR(sprites[1].size, 21, 1e-3);
    EXPECT_EQ(alpha_of(sprites[1].colour), 165u);
    // The puff moves by its old speed first, 30 x 0.225 = 6.75 cm, and is slowed afterwards to
    // 15.15 cm/s. Slowing first would carry it only about 3.4 cm.
    EXPECT_NEAR(w.puffs[0].position.z, dust.position.z - 30 * 0.225f, 1e-3);
    EXPECT_NEAR(w.puffs[0].velocity.z, -30 * (1 - 2.2f * 0.225f), 1e-3);
    // The dust goes after 0.45 s, the smoke after 1.1 s.
    t.rig.now += 0.25;
    test_access(w).update_effects(0.25f, t.rig.now);
    ASSERT_EQ(w.puffs.size(), 1u);
    EXPECT_EQ(w.puffs[0].picture, t.art(effect_slot::impact_smoke));
    t.rig.now += 0.7;
    test_access(w).update_effects(0.7f, t.rig.now);
    EXPECT_TRUE(w.puffs.empty());

    // The explosion's smoke waits for its birth: neither moved nor drawn before.
    test_access(w).grenade_burst({0, 0, 2000}, kFrag400);
    // Births are random within 0.08 s, so the number still waiting is counted here and not fixed.
    const auto born_later = std::count_if(w.puffs.begin(), w.puffs.end(), [&](const Puff& p) { return p.birth > t.rig.now; });
    ASSERT_GT(born_later, 0);
    const auto before = w.puffs;
    // The clock stays where it was, so no further puff is born in this step. Whether a puff moves
    // depends on its birth against the clock, not on the length of the step.
    test_access(w).update_effects(0.02f, t.rig.now);
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].birth > t.rig.now) {
            EXPECT_EQ(w.puffs[i].position, before[i].position);
        } else {
            EXPECT_NE(w.puffs[i].position, before[i].position);
        }
    }
    EXPECT_EQ(t.count_of(t.drawn(), effect_slot::impact_smoke), size_t(10 - born_later));
}

TEST(Effects, ASmokeCloudKeepsItsShapeAndFadesInItsLastThreeSeconds) {
    EffectRig t;
    GameWorld& w = *t.w;
    const WeaponDef* m18 = testing::grenade_of_kind(GrenadeSmoke);
    ASSERT_NE(m18, nullptr);
    const double start = t.rig.now;
    test_access(w).grenade_burst({0, 0, 800}, m18->number);
    struct Step {
        double age;
        uint32_t alpha;
        float size;
    };
    // Full alpha is 0.9 x 255 cut down to 229. The fade covers the last 3 of 16 seconds, so at
    // 14.5 s half is left: 114.75, cut to 114. The cloud starts at 0.575 of its full size of 300
    // and grows to it.
    const Step steps[] = {{0, 229, 0.575f * 300}, {1.5, 229, 0.75f * 300}, {10, 229, 300}, {13, 229, 300},
                          {14.5, 114, 300}, {16, 0, 300}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.age);
        t.rig.now = start + s.age;
        const auto sprites = t.drawn();
        // All 18 sprites are queued even at 16 s, when their alpha is 0: drawing does not drop a
        // finished cloud, and no update runs in this test.
        ASSERT_EQ(sprites.size(), 18u);
        for (const auto& sprite : sprites) {
            EXPECT_EQ(sprite.texture, t.art(effect_slot::smoke_cloud));
            EXPECT_EQ(alpha_of(sprite.colour), s.alpha);
            EXPECT_EQ(sprite.colour & 0xFFFFFFu, 0xC8CDCDu);
            EXPECT_NEAR(sprite.size, s.size, 1e-3);
            EXPECT_TRUE(sprite.alpha);
            EXPECT_LE(std::hypot(sprite.position.x, sprite.position.z - 800), 260.01f);
        }
        // The same frame again gives the same cloud.
        const auto again = t.drawn();
        for (size_t i = 0; i < sprites.size(); ++i) EXPECT_EQ(again[i].position, sprites[i].position);
    }
}

TEST(Effects, TheSmokeSeedKeepsTheLow32BitsOfTheStartInMilliseconds) {
    EXPECT_EQ(smoke_seed(100.5), 100500u);
    EXPECT_EQ(smoke_seed(2147483.0), 2147483000u);  // past 2^31 ms: 24.8 days of the App clock
    // 5000000250 does not fit in 32 bits; what remains after taking off 2^32 is 705032954.
    EXPECT_EQ(smoke_seed(5000000.25), uint32_t(5000000250ull));
    // A negative start wraps round, here to 4294966296.
    EXPECT_EQ(smoke_seed(-1.0), uint32_t(-1000));
    // Far beyond any integer type. Converting such a double directly is undefined in C++, so the
    // function has to give a fixed answer, 0.
    EXPECT_EQ(smoke_seed(1e300), 0u);
    // A cloud started after 25 days draws as any other.
    EffectRig t;
    // 2.2e9 ms, more than a signed 32-bit count can hold. The 13 s added below reach the last
    // moment before the fade, hence full alpha.
    t.rig.now = 2200000.0;
    test_access(*t.w).grenade_burst({0, 0, 800}, testing::grenade_of_kind(GrenadeSmoke)->number);
    t.rig.now += 13;
    const auto sprites = t.drawn();
    ASSERT_EQ(sprites.size(), 18u);
    EXPECT_EQ(alpha_of(sprites[0].colour), 229u);
}

TEST(Effects, FarAwayFloodsStayWithinTheCaps) {
    EffectRig t;
    GameWorld& w = *t.w;
    const WeaponDef* m18 = testing::grenade_of_kind(GrenadeSmoke);
    for (int i = 0; i < 1000; ++i) {
        // Squaring 3e37 overflows a float to infinity, so distances to the eye do too. The z tells
        // the rounds apart.
        const eng::Vec3 far{3e37f, -3e37f, float(i)};
        test_access(w).bullet_impact(far, {0, 1, 0}, 0, {0, 0, 1});
        test_access(w).spawn_blood(far, {0, -1, 0}, true);
        // Over 1000 rounds this makes 250 explosions against a cap of 64, and 125 smoke clouds
        // against a cap of 32.
        if (i % 4 == 0) test_access(w).grenade_burst(far, kFrag400);
        if (i % 8 == 0) test_access(w).grenade_burst(far, m18->number);
        ASSERT_LE(w.marks.size(), kMaxMarks);
        ASSERT_LE(w.puffs.size(), kMaxPuffs);
        ASSERT_LE(w.blasts.size(), kMaxBlasts);
        ASSERT_LE(w.smokes.size(), kMaxSmokes);
    }
    EXPECT_EQ(w.puffs.size(), kMaxPuffs);
    EXPECT_EQ(w.blasts.size(), kMaxBlasts);
    EXPECT_EQ(w.smokes.size(), kMaxSmokes);
    // The newest stay.
    EXPECT_FLOAT_EQ(w.marks.back().point.z, 999);
    const auto sprites = t.drawn();
    // A blast draws at most three sprites (frame, flash and fireball) and a cloud 18, which bounds
    // the frame at 220 + 400 + 192 + 576 = 1388.
    EXPECT_LE(sprites.size(), kMaxMarks + kMaxPuffs + 3 * kMaxBlasts + 18 * kMaxSmokes);
    // Points that are not numbers start nothing.
    const size_t marks = w.marks.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    w.marks.clear();
    w.puffs.clear();
    w.blasts.clear();
    // The bad number sits in x, then y, then z over the first three calls, so a check of one
    // coordinate alone would not pass.
    test_access(w).bullet_impact({nan, 0, 0}, {0, 1, 0}, 0, {0, 0, 1});
    test_access(w).spawn_blood({0, nan, 0}, {0, -1, 0}, true);
    test_access(w).grenade_burst({0, 0, nan}, kFrag400);
    test_access(w).step_effect({nan, 0, 0}, 0, true);
    EXPECT_TRUE(w.marks.empty() && w.puffs.empty() && w.blasts.empty());
    EXPECT_EQ(marks, kMaxMarks);
}

// Real pixels (EGL, llvmpipe): a cloud in front of a black picture greys it over most of the
// view while it is thick, and has all but gone a moment before its end.
TEST(Effects, ASmokeCloudGreysThePictureUntilItFades) {
    WorldRig rig;
    // Needs a real graphics context; a machine without one skips the test and does not fail it.
    if (!rig.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
    GameWorld& w = rig.make();
    ASSERT_TRUE(w.renderer.init(*rig.app.device, &rig.app.client_folder));
    w.renderer_ready = 1;
    test_access(w).load_effect_art();
    w.camera.eye = {0, 170, 0};
    w.camera.fov = 90;
    w.camera.near = 5;
    w.camera.far = 10000;
    w.camera.setup(1.0f);
    const double start = rig.now;
    test_access(w).grenade_burst({0, 0, 700}, testing::grenade_of_kind(GrenadeSmoke)->number);
    // Renders one frame at the given age of the cloud and returns the share of the 64 x 64 pixels
    // whose first channel is above 40. The background is black, so whatever is lit comes from the
    // smoke.
    auto grey = [&](double age) {
        rig.now = start + age;
        eng::Device& device = *rig.app.device;
        const float black[4] = {0, 0, 0, 1};
        device.begin_frame(black);
        eng::TargetRef back{device.back_buffer(), 0};
        device.set_targets(std::span<const eng::TargetRef>(&back, 1), {device.depth_buffer(), 0});
        device.set_viewport({0, 0, 64, 64});
        device.clear_colour(back, black);
        device.clear_depth({device.depth_buffer(), 0}, 1);
        w.renderer.set_frame(w.camera, w.lighting, rig.now);
        test_access(w).draw_effects(rig.now);
        // `draw_effects` only queues sprites; they reach the target here, so this must come before
        // the read-back.
        w.renderer.flush_sprites(w.camera);
        eng::Image image;
        EXPECT_TRUE(device.read_back(image));
        int lit = 0;
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) lit += image.pixels[i] > 40;
        return float(lit) / float(64 * 64);
    };
    EXPECT_GT(grey(10), 0.3f);
    // With 0.05 s left the alpha of each sprite is down to 3 of 255.
    EXPECT_LT(grey(15.95), 0.02f);
}

}  // namespace
}  // namespace lkv
