// Spent cases, grenades in flight and sprays: who throws cases and how they fly, bounce, rest,
// fade and are capped; grenade spin; sprays placed, replaced, capped and drawn; the tour's
// throwing helpers. Drawing is read from the recording device and the renderer's queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/Render/test_device.h"
#include "Game/Data/Models/cartridge.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Kit/notice.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::WorldRig;

const WeaponDef* first_of_class(uint8_t weapon_class) {
    for (const WeaponDef& w : weapons())
        if (w.weapon_class == weapon_class) return &w;
    return nullptr;
}

float r_of(std::mt19937& g) { return float(g() >> 8) * (1.0f / 16777216.0f); }

// A world on the flat floor (and a wall when asked) whose renderer runs on the recording device,
// with both case meshes built.
class CaseRig {
public:
    eng::test::RecordingDevice device;
    WorldRig rig;
    GameWorld* w = nullptr;

    explicit CaseRig(float wall_z = 0) {
        w = &testing::standing_world(rig, wall_z);
        EXPECT_TRUE(w->renderer.init(device, &rig.app.client_folder));
        w->renderer_ready = 1;
        for (auto [name, out] : {std::pair{"cartridge", &w->cartridge}, std::pair{"cartridge_sg", &w->cartridge_sg}}) {
            std::string why;
            auto model = kv::load_cartridge(rig.app.client_folder, name, &why);
            EXPECT_TRUE(model) << why;
            if (model) *out = std::make_shared<kv::Model>(std::move(*model));
        }
        test_access(*w).build_case_meshes();
        w->camera.eye = {0, 150, 0};
        w->renderer.set_frame(w->camera, WorldLighting{}, 0);
    }

    void spawn(int weapon, eng::Vec3 point = {0, 100, 0}) {
        test_access(*w).spawn_case(point, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, weapon);
    }
    // The draws of one call, each with its world matrix and tint as uploaded.
    template <typename F>
    std::vector<eng::test::DrawRecord> draws_of(F&& draw) {
        device.clear_log();
        draw();
        return device.draws;
    }
};

eng::Vec3 apply(const float* m, const eng::Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}
float column_length(const float* m, int c) {
    return std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
}

TEST(Cases, WhoThrowsThem) {
    CaseRig r;
    ASSERT_TRUE(r.w->case_meshes[0] && r.w->case_meshes[1]);
    pack::Registry registry;
    pack::ThreadBinding bind(registry);
    pack::Registry::Set set;
    WeaponDef pistol = *first_of_class(ClassPistol);
    pistol.number = -2;
    pistol.code = "x:test:pistol";
    pistol.pack = "test";
    pistol.magazine = 0;
    set.weapons.push_back(pistol);
    registry.install(std::move(set));

    struct Case {
        const char* name;
        int weapon;
        int kind;  // -1 none
    } cases[] = {
        {"rifle", first_of_class(ClassRifle)->number, 0},
        {"pistol", first_of_class(ClassPistol)->number, 0},
        {"shotgun", first_of_class(ClassShotgun)->number, 1},
        {"knife", first_of_class(ClassMelee)->number, -1},
        {"grenade", first_of_class(ClassThrowing)->number, -1},
        {"pack pistol with a magazine of 0", -2, -1},
        {"not in the catalog", 9999, -1},
        {"none", 0xFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.w->cases.clear();
        r.spawn(c.weapon);
        if (c.kind < 0) {
            EXPECT_TRUE(r.w->cases.empty());
        } else {
            ASSERT_EQ(r.w->cases.size(), 1u);
            EXPECT_EQ(r.w->cases[0].kind, c.kind);
        }
    }

    // The setting off, or the kind's mesh missing, throws nothing.
    r.w->cases.clear();
    r.rig.app.settings.spent_cases = false;
    r.spawn(first_of_class(ClassRifle)->number);
    EXPECT_TRUE(r.w->cases.empty());
    r.rig.app.settings.spent_cases = true;
    r.w->case_meshes[1].reset();
    r.spawn(first_of_class(ClassShotgun)->number);
    EXPECT_TRUE(r.w->cases.empty());
    r.spawn(first_of_class(ClassRifle)->number);
    EXPECT_EQ(r.w->cases.size(), 1u);
}

// The effects' numbers are the world's own: each new world throws its first case alike, whatever
// the worlds before it in the process threw.
TEST(Cases, EachWorldDrawsItsOwnEffectsNumbers) {
    std::vector<SpentCase> firsts;
    for (int world = 0; world < 3; ++world) {
        CaseRig r;
        for (int shot = 0; shot <= world; ++shot) r.spawn(first_of_class(ClassRifle)->number);
        ASSERT_EQ(r.w->cases.size(), size_t(world + 1));
        firsts.push_back(r.w->cases[0]);
    }
    for (const SpentCase& c : firsts) {
        EXPECT_EQ(c.velocity, firsts[0].velocity);
        EXPECT_EQ(c.tilt_speed, firsts[0].tilt_speed);
        EXPECT_EQ(c.yaw_speed, firsts[0].yaw_speed);
    }
}

TEST(Cases, ThrownToTheRightOfTheShooter) {
    CaseRig r;
    const float a = 0.4f;
    const eng::Vec3 right{std::cos(a), 0, -std::sin(a)}, up{0, 1, 0}, forward{std::sin(a), 0, std::cos(a)};
    const eng::Vec3 carried{30, -5, 12};
    std::mt19937 g = r.w->effects_random;
    test_access(*r.w).spawn_case({5, 120, 7}, right, up, forward, carried, first_of_class(ClassRifle)->number);
    ASSERT_EQ(r.w->cases.size(), 1u);
    const SpentCase& c = r.w->cases[0];

    const float side = 150 + r_of(g) * 80, lift = 140 + r_of(g) * 80, back = 10 + r_of(g) * 40;
    const eng::Vec3 v = right * side + up * lift - forward * back + carried;
    EXPECT_FLOAT_EQ(c.velocity.x, v.x);
    EXPECT_FLOAT_EQ(c.velocity.y, v.y);
    EXPECT_FLOAT_EQ(c.velocity.z, v.z);
    EXPECT_FLOAT_EQ(c.yaw, std::atan2(right.x, right.z));
    EXPECT_FLOAT_EQ(c.tilt, r_of(g) * 0.6f - 0.3f);
    const float spin = 14 + r_of(g) * 12;
    EXPECT_FLOAT_EQ(c.tilt_speed, (g() & 1) ? spin : -spin);
    EXPECT_FLOAT_EQ(c.yaw_speed, r_of(g) * 16 - 8);
    EXPECT_EQ(c.birth, r.rig.now);
    EXPECT_EQ(c.resting, 0);
    EXPECT_EQ(c.reserved, -10);
    EXPECT_EQ(c.position.y, 120);
}

TEST(Cases, ShotsThrowThem) {
    CaseRig r;
    GameWorld& w = *r.w;
    const WeaponDef* rifle = first_of_class(ClassRifle);
    GameWorld::Soldier& other = w.soldiers[2];
    other.id = 2;
    other.yaw = 90;  // right is (0, 0, -1)
    other.case_point = {400, 150, 0};
    other.case_point_valid = 1;
    other.drawn_time = r.rig.now - 0.1;
    auto shot_fx = [&] { w.on_message(proto::encode(proto::ShotFx{2, rifle->number, {400, 150, 0}, {400, 150, 900}})); };
    shot_fx();
    ASSERT_EQ(w.cases.size(), 1u);
    EXPECT_EQ(w.cases[0].position, other.case_point);
    EXPECT_LT(w.cases[0].velocity.z, -149);
    EXPECT_GT(w.cases[0].velocity.y, 139);

    // Not drawn lately (out of sight), or no case point: no case.
    other.drawn_time = r.rig.now - 0.3;
    shot_fx();
    other.drawn_time = r.rig.now;
    other.case_point_valid = 0;
    shot_fx();
    EXPECT_EQ(w.cases.size(), 1u);

    // A far-away shooter firing on and on never grows the list past its cap.
    other.case_point_valid = 1;
    other.case_point = {3e38f, 3e38f, -3e38f};
    for (int i = 0; i < 150; ++i) shot_fx();
    EXPECT_EQ(w.cases.size(), 96u);

    // The local shot throws from the first-person weapon's case point.
    w.cases.clear();
    w.slot_weapons = default_loadout().weapons;
    w.slot = 0;
    w.magazine[0] = 30;
    w.case_point = {10, 140, 20};
    w.case_point_valid = 1;
    w.fire();
    ASSERT_EQ(w.cases.size(), 1u);
    EXPECT_EQ(w.cases[0].position, w.case_point);
}

TEST(Cases, AReadyWorldBuildsBothMeshesAndStepsCasesEachFrame) {
    WorldRig rig;
    if (!rig.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
    GameWorld& w = rig.loaded(testing::arena_load());
    for (int i = 0; i < 10000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);
    ASSERT_TRUE(w.case_meshes[0] && w.case_meshes[1]);
    test_access(w).spawn_case({0, 9000, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, first_of_class(ClassShotgun)->number);
    const WeaponDef* frag = testing::grenade_of_kind(GrenadeFrag);
    w.grenades.push_back(Grenade{{0, 9000, 0}, {0, 0, 1000}, 3, frag->wire_number()});
    ASSERT_EQ(w.cases.size(), 1u);
    const eng::Vec3 before = w.cases[0].position;
    rig.now += 0.016;
    w.update(0.016f);
    ASSERT_EQ(w.cases.size(), 1u);
    EXPECT_GT(w.cases[0].position.x, before.x);
    EXPECT_NEAR(w.grenades.at(0).spin, 12 * 0.016f, 1e-3);
}

// Floor y = 0 from the rig; a slope whose normal has y = 0.5 for the second case.
void build_slope(GameWorld& w) {
    const float k = std::sqrt(3.0f);  // y = -k z: the normal (0, 0.5, 0.866)
    std::vector<eng::Vec3> v = {{-3000, k * 3000, -3000}, {-3000, -k * 3000, 3000}, {3000, -k * 3000, 3000},
                                {3000, k * 3000, -3000}};
    std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
    w.collision = std::make_unique<eng::Bvh>();
    w.collision->build(v, idx, std::vector<uint8_t>(2, 0));
}

TEST(Cases, RestOnFlatGroundButSlideOnASteepSlope) {
    const int rifle = first_of_class(ClassRifle)->number;
    {
        SCOPED_TRACE("flat");
        CaseRig r;
        r.spawn(rifle, {0, 40, 0});
        SpentCase& c = r.w->cases[0];
        int frames = 0;
        for (; frames < 300 && !c.resting; ++frames) test_access(*r.w).step_cases(1.0f / 60, r.rig.now);
        ASSERT_EQ(c.resting, 1) << frames;
        EXPECT_GT(frames, 10);  // it bounced first
        EXPECT_EQ(c.tilt, 0);
        EXPECT_NEAR(c.position.y, 0.6f, 1e-3);
        EXPECT_LT(eng::length(c.velocity), 60);
        const SpentCase before = c;
        for (int i = 0; i < 30; ++i) test_access(*r.w).step_cases(1.0f / 60, r.rig.now);
        EXPECT_EQ(c.position, before.position);
        EXPECT_EQ(c.yaw, before.yaw);
    }
    {
        SCOPED_TRACE("slope");
        CaseRig r;
        build_slope(*r.w);
        r.spawn(rifle, {0, 40, 0});
        SpentCase& c = r.w->cases[0];
        const eng::Vec3 n{0, 0.5f, std::sqrt(0.75f)};
        int hits = 0;
        for (int i = 0; i < 300; ++i) {
            const eng::Vec3 v = c.velocity;
            test_access(*r.w).step_cases(1.0f / 60, r.rig.now);
            hits += eng::length(c.velocity) < eng::length(v) * 0.5f;
            ASSERT_EQ(c.resting, 0) << i;
            ASSERT_GT(eng::dot(c.position, n), 0.0f) << "fell through at " << i;
        }
        EXPECT_GT(hits, 20);             // it keeps bouncing
        EXPECT_LT(c.position.y, -10.0f);  // and sliding down
    }
}

TEST(Cases, CappedAgedAndFaded) {
    CaseRig r;
    const int rifle = first_of_class(ClassRifle)->number;
    for (int i = 0; i < 96; ++i) {
        r.rig.now = 100 + i * 0.01;
        r.spawn(rifle);
    }
    ASSERT_EQ(r.w->cases.size(), 96u);
    EXPECT_EQ(r.w->cases.front().birth, 100);
    r.rig.now = 101;
    r.spawn(rifle);  // the 97th pushes out the oldest at once
    ASSERT_EQ(r.w->cases.size(), 96u);
    EXPECT_DOUBLE_EQ(r.w->cases.front().birth, 100.01);
    EXPECT_EQ(r.w->cases.back().birth, 101);

    // Far away but finite shooters never grow the list; numbers that overflow are dropped.
    for (int i = 0; i < 200; ++i) r.spawn(rifle, {1e30f, -1e30f, 3e38f});
    test_access(*r.w).spawn_case({0, 100, 0}, {3e38f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3e38f, 0, 0}, rifle);
    EXPECT_EQ(r.w->cases.size(), 96u);
    test_access(*r.w).step_cases(0.5f, 101);
    EXPECT_LE(r.w->cases.size(), 96u);
    for (const SpentCase& c : r.w->cases) EXPECT_TRUE(std::isfinite(c.position.x + c.position.y + c.position.z));

    // Six seconds of life; opaque for five, fading in the sixth.
    r.w->cases.clear();
    for (double birth : {100.0, 102.0, 104.5}) {
        r.rig.now = birth;
        r.spawn(rifle, {0, 500, 0});
    }
    r.w->cases[2].tilt = 0.5f;
    r.w->cases[2].yaw = 1.0f;
    r.spawn(rifle, {0, 600, 0});  // of the same age: drawn with the one before
    // The synthetic case has one piece: each run of cases of one fade is a draw of the copies,
    // identity for the world, each case's place in its bone.
    ASSERT_TRUE(r.w->case_copies[0]);
    const auto draws = r.draws_of([&] { test_access(*r.w).draw_cases(107.5); });
    const uint32_t one = r.w->case_meshes[0]->parts[0].count;
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_FLOAT_EQ(draws[0].slot1[19], 0);      // 7.5 s old
    EXPECT_FLOAT_EQ(draws[1].slot1[19], 0.5f);  // 5.5 s
    EXPECT_FLOAT_EQ(draws[2].slot1[19], 1);
    EXPECT_EQ(draws[0].count, one);
    EXPECT_EQ(draws[2].count, 2 * one);
    EXPECT_EQ(draws[2].first, draws[0].first);
    for (const auto& d : draws) {
        EXPECT_FLOAT_EQ(d.slot1[23], 1);  // placed by its bones
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(d.slot1[i], kv::Mat4{}.m[i]);
    }
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(draws[2].slot1[16 + i], 1);
    auto* bones = static_cast<const eng::test::RecTexture*>(draws[2].textures[4]);
    ASSERT_TRUE(bones);
    ASSERT_GE(bones->pixels.size(), 2u * 64u);
    float second[16];
    std::memcpy(second, bones->pixels.data() + 64, sizeof second);
    EXPECT_EQ(apply(second, {0, 0, 0}), r.w->cases[3].position);
    // Scale 0.2, tilted about X, turned about Y, at the case.
    float m[16];
    std::memcpy(m, bones->pixels.data(), sizeof m);
    EXPECT_NEAR(column_length(m, 0), 0.2f, 1e-5);
    EXPECT_NEAR(column_length(m, 2), 0.2f, 1e-5);
    const eng::Vec3 at = apply(m, {0, 0, 0});
    EXPECT_EQ(at, r.w->cases[2].position);
    const eng::Vec3 x = apply(m, {5, 0, 0}) - at;  // X turns by the yaw only
    EXPECT_NEAR(x.x, std::cos(1.0f), 1e-5);
    EXPECT_NEAR(x.z, -std::sin(1.0f), 1e-5);
    const eng::Vec3 y = apply(m, {0, 5, 0}) - at;  // Y leans by the tilt
    EXPECT_NEAR(y.y, std::cos(0.5f), 1e-4);

    test_access(*r.w).step_cases(0.01f, 107.9);
    ASSERT_EQ(r.w->cases.size(), 3u);
    test_access(*r.w).step_cases(0.01f, 110.6);
    EXPECT_TRUE(r.w->cases.empty());
}

TEST(Cases, GrenadesSpinUpToTheCapAndDrawTheirCarriedModel) {
    CaseRig r;
    const WeaponDef* frag = testing::grenade_of_kind(GrenadeFrag);
    struct Case {
        float speed;
        float rate;  // rad/s
    } cases[] = {{0, 0}, {500, 6}, {1000, 12}, {2000, 14}, {1e30f, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        r.w->grenades.assign(1, Grenade{{0, 200, 0}, {0, 0, c.speed}, 3, frag->wire_number()});
        test_access(*r.w).step_cases(0.25f, r.rig.now);
        test_access(*r.w).step_cases(0.25f, r.rig.now);
        EXPECT_NEAR(r.w->grenades[0].spin, c.rate * 0.5f, 1e-4);
    }

    const GameWorld::CarriedEntry* entry = test_access(*r.w).carried_model(frag->number);
    ASSERT_TRUE(entry);
    Grenade thrown{{10, 200, 30}, {}, 3, frag->wire_number()};
    thrown.spin = 0.7f;
    r.w->grenades = {thrown, Grenade{{0, 0, 0}, {}, 3, 0xFFFF}};  // the second has no model
    const auto draws = r.draws_of([&] { test_access(*r.w).draw_grenades(r.rig.now); });
    ASSERT_EQ(draws.size(), entry->mesh->parts.size());
    const float* m = draws[0].slot1;
    const eng::Vec3 centre = apply(m, entry->centre);
    EXPECT_NEAR(centre.x, 10, 1e-3);
    EXPECT_NEAR(centre.y, 200, 1e-3);
    EXPECT_NEAR(centre.z, 30, 1e-3);
    EXPECT_NEAR(column_length(m, 1), entry->scale, 1e-5);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m[16 + i], 1);
    // The spin about X comes first: the model's X axis turns only by 0.6 x spin about Y.
    const eng::Vec3 x = apply(m, entry->centre + eng::Vec3{1, 0, 0}) - centre;
    EXPECT_NEAR(x.x, entry->scale * std::cos(0.42f), 1e-4);
    EXPECT_NEAR(x.y, 0, 1e-4);
}

// --- sprays ---------------------------------------------------------------------------------

void spray_fx(GameWorld& w, uint32_t soldier, int16_t number, eng::Vec3 point) {
    w.on_message(proto::encode(proto::SprayFx{soldier, number, point, {0, 0, -1}}));
}

TEST(Sprays, ReplacedCappedAndDrawnMirrored) {
    CaseRig r;
    spray_fx(*r.w, 2, 3, {0, 100, 50});
    spray_fx(*r.w, 3, 4, {0, 100, 60});
    spray_fx(*r.w, 2, 5, {0, 100, 70});  // his second replaces his first
    spray_fx(*r.w, 3, 999, {0, 100, 80});  // no such spray: nothing
    ASSERT_EQ(r.w->sprays.size(), 2u);
    EXPECT_EQ(r.w->sprays[0].soldier, 3u);
    EXPECT_EQ(r.w->sprays[1].soldier, 2u);
    EXPECT_EQ(r.w->sprays[1].number, 5);
    EXPECT_EQ(r.w->spray_art.size(), 3u);  // catalog pictures only, by number
    for (const auto& [number, entry] : r.w->spray_art) {
        ASSERT_TRUE(entry && entry->texture) << number;
        EXPECT_TRUE(spray_by_number(number));
    }

    r.w->renderer.sprites.clear();
    test_access(*r.w).draw_sprays(r.rig.now);
    ASSERT_EQ(r.w->renderer.sprites.size(), 2u);
    const WorldRenderer::Sprite& s = r.w->renderer.sprites[1];
    EXPECT_TRUE(s.mark);
    EXPECT_EQ(s.texture, r.w->spray_art[5]);
    EXPECT_EQ(s.size, 90);
    EXPECT_EQ(s.colour, 0xEBFFFFFFu);
    EXPECT_EQ(s.rotation, 0);
    const float mirrored[4] = {1, 0, 0, 1};
    EXPECT_EQ(std::memcmp(s.uv, mirrored, sizeof mirrored), 0);
    EXPECT_NEAR(s.position.z, 70 - 0.4f, 1e-4);

    // A spray whose picture is not loaded is kept but not drawn.
    r.w->spray_art.erase(4);
    r.w->renderer.sprites.clear();
    test_access(*r.w).draw_sprays(r.rig.now);
    EXPECT_EQ(r.w->renderer.sprites.size(), 1u);

    // The 65th spray in the world removes the oldest, far away or not.
    for (uint32_t id = 100; id < 165; ++id) spray_fx(*r.w, id, 1, {3e38f, -3e38f, float(id)});
    ASSERT_EQ(r.w->sprays.size(), 64u);
    EXPECT_EQ(r.w->sprays.front().soldier, 101u);
    EXPECT_EQ(r.w->sprays.back().soldier, 164u);
}

TEST(Sprays, SprayFxBytes) {
    const std::vector<uint8_t> good = proto::encode(proto::SprayFx{7, 2, {1, 2, 3}, {0, 0, 1}});
    ASSERT_EQ(good.size(), 31u);  // code, sprayer, number, point, normal
    auto with_float = [&](size_t at, float v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    auto with_number = [&](int16_t n) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + 5, &n, 2);
        return b;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool placed;
    } cases[] = {
        {"whole", good, true},
        {"a byte short", {good.begin(), good.end() - 1}, false},
        {"a byte over", longer, false},
        {"point not a number", with_float(7, std::nanf("")), false},
        {"normal infinite", with_float(19, INFINITY), false},
        {"spray 0", with_number(0), false},
        {"spray 17", with_number(17), false},
        {"spray -1", with_number(-1), false},
        {"spray 16", with_number(16), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseRig r;
        r.w->on_message(c.bytes);
        EXPECT_EQ(r.w->sprays.size(), c.placed ? 1u : 0u);
        EXPECT_EQ(r.w->spray_art.size(), c.placed ? 1u : 0u);
        if (!c.placed) continue;
        EXPECT_EQ(r.w->sprays[0].soldier, 7u);
        EXPECT_EQ(r.w->sprays[0].point, (eng::Vec3{1, 2, 3}));
    }
}

// The local soldier carrying spray 3, alive, looking at a wall 100 cm ahead.
struct SprayRig : CaseRig {
    explicit SprayRig(float wall_z = 100) : CaseRig(wall_z) {
        w->soldiers[1].spray = 3;
        w->camera.eye = {0, 150, 0};
        w->camera.yaw = 0;
        w->camera.pitch = 0;
        ui::set_toast_handler([this](ui::Toast kind, const std::string& text) { toasts.emplace_back(kind, text); });
    }
    ~SprayRig() { ui::set_toast_handler(nullptr); }
    std::vector<proto::Spray> sent() const {
        std::vector<proto::Spray> out;
        for (const auto& [m, reliable] : rig.sent) {
            if (m.empty() || m[0] != uint8_t(proto::Msg::Spray)) continue;
            EXPECT_TRUE(reliable);
            EXPECT_EQ(m.size(), 25u);
            proto::Spray s;
            EXPECT_TRUE(proto::decode(m, s));
            out.push_back(s);
        }
        return out;
    }
    std::vector<std::pair<ui::Toast, std::string>> toasts;
};

TEST(Sprays, OncePerLife) {
    SprayRig r;
    ASSERT_TRUE(test_access(*r.w).use_spray());
    EXPECT_FALSE(test_access(*r.w).use_spray());  // the second in one life places nothing
    auto sent = r.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].point.z, 100, 1e-3);
    EXPECT_NEAR(sent[0].point.y, 150, 1e-3);
    EXPECT_EQ(sent[0].normal, (eng::Vec3{0, 0, -1}));
    // The bytes: the code, then point and normal as little-endian floats.
    const std::vector<uint8_t>& bytes = r.rig.sent.back().first;
    float z = 0;
    std::memcpy(&z, bytes.data() + 1 + 8, 4);
    EXPECT_EQ(z, sent[0].point.z);
    EXPECT_TRUE(r.w->sprays.empty());  // the server's SprayFx puts it up

    proto::Spawn spawn;
    spawn.id = 1;
    spawn.loadout = default_loadout();
    test_access(*r.w).spawn_local(spawn);
    r.w->camera.eye = {0, 150, 0};
    EXPECT_TRUE(test_access(*r.w).use_spray());  // a new life, a new spray
    EXPECT_EQ(r.sent().size(), 2u);
    EXPECT_TRUE(r.toasts.empty());
}

TEST(Sprays, Refusals) {
    {
        SCOPED_TRACE("no wall within 180 cm");
        SprayRig r(300);
        EXPECT_FALSE(test_access(*r.w).use_spray());
        EXPECT_EQ(r.w->sprayed, 0);
        EXPECT_TRUE(r.sent().empty());
        EXPECT_TRUE(r.toasts.empty());
    }
    {
        SCOPED_TRACE("no collision");
        SprayRig r;
        r.w->collision.reset();
        EXPECT_FALSE(test_access(*r.w).use_spray());
        EXPECT_TRUE(r.toasts.empty());
    }
    {
        SCOPED_TRACE("dead");
        SprayRig r;
        r.w->alive = 0;
        EXPECT_FALSE(test_access(*r.w).use_spray());
        EXPECT_TRUE(r.sent().empty());
        EXPECT_TRUE(r.toasts.empty());
    }
    for (uint16_t number : {0, 17}) {
        SCOPED_TRACE(number);
        SprayRig r;
        r.w->soldiers[1].spray = number;
        EXPECT_FALSE(test_access(*r.w).use_spray());
        EXPECT_TRUE(r.sent().empty());
        ASSERT_EQ(r.toasts.size(), 1u);
        EXPECT_EQ(r.toasts[0].first, ui::Toast::info);
        EXPECT_EQ(r.toasts[0].second,
                  "You carry no spray: the Item Shop sells them (Inventory, Spray item, to carry one).");
        r.w->playback = 1;  // a recording tells nobody
        EXPECT_FALSE(test_access(*r.w).use_spray());
        EXPECT_EQ(r.toasts.size(), 1u);
    }
}

TEST(Sprays, ARecordingPutsItUpAtOnce) {
    SprayRig r;
    r.w->playback = 1;
    spray_fx(*r.w, 1, 4, {0, 100, 90});  // an earlier one of his from the recording
    ASSERT_TRUE(test_access(*r.w).use_spray());
    EXPECT_TRUE(r.rig.sent.empty());
    ASSERT_EQ(r.w->sprays.size(), 1u);
    const WallSpray& s = r.w->sprays[0];
    EXPECT_EQ(s.number, 3);
    EXPECT_EQ(s.soldier, 1u);
    EXPECT_EQ(s.time, r.rig.now);
    EXPECT_NEAR(s.point.z, 100, 1e-3);
    ASSERT_TRUE(r.w->spray_art.contains(3));
    r.w->renderer.sprites.clear();
    test_access(*r.w).draw_sprays(r.rig.now);
    EXPECT_EQ(r.w->renderer.sprites.size(), 1u);
}

// --- the tour's throwing helpers ---------------------------------------------------------------

TEST(Throwables, TestThrowTakesUpTheFirstThrowableWithARound) {
    CaseRig r;
    GameWorld& w = *r.w;
    EXPECT_FALSE(w.test_throw());  // nothing in the slots
    w.slot_weapons = default_loadout().weapons;
    w.slot = 0;
    const uint32_t grenade_slot = 3;
    ASSERT_EQ(w.weapon_in_slot(grenade_slot)->weapon_class, ClassThrowing);
    w.magazine[grenade_slot] = w.reserve[grenade_slot] = 0;
    EXPECT_FALSE(w.test_throw()) << "a throwable without a round is not taken up";
    EXPECT_EQ(w.slot, 0u);

    w.magazine[grenade_slot] = 1;
    // Taken up while a throw is pending and the trigger is held: the hold starts afresh.
    w.throw_time = r.rig.now + 5;
    w.fp_clip = "throw";
    w.fp_time = 0.3f;
    w.scripted_input.fire = 1;
    ASSERT_TRUE(w.test_throw());
    EXPECT_EQ(w.slot, grenade_slot);
    EXPECT_EQ(w.holding_grenade, 1);
    EXPECT_EQ(w.throw_time, -1);
    EXPECT_EQ(w.fp_clip, "hold");
    EXPECT_EQ(w.fp_time, 0);
    EXPECT_EQ(w.scripted_input.fire, 0);
    EXPECT_EQ(w.fire_wait, 0);
    EXPECT_EQ(w.busy_left, 0);
    EXPECT_EQ(w.reload_left, 0);

    // Fire is let go: the world throws it within the throw clip's delay and tells the server.
    r.rig.sent.clear();
    for (int i = 0; i < 60 && w.grenades.empty(); ++i) {
        r.rig.now += 1.0 / 60;
        test_access(w).update_weapons(1.0f / 60);
    }
    ASSERT_EQ(w.grenades.size(), 1u);
    EXPECT_EQ(w.grenades[0].weapon, w.slot_weapons[grenade_slot]);
    EXPECT_FALSE(r.rig.sent.empty());
}

TEST(Throwables, TestGrenadeOfAKindAlongTheView) {
    CaseRig r;
    GameWorld& w = *r.w;
    w.yaw = 90;
    w.pitch = 0;
    const eng::Vec3 eye = eye_position(w.move_params, w.move_state);
    // The default kit carries a frag; flash-bang and smoke come from the catalog's models.
    w.slot_weapons = default_loadout().weapons;
    struct Case {
        uint8_t kind;
        bool thrown;
    } cases[] = {{GrenadeFrag, true}, {GrenadeFlash, true}, {GrenadeSmoke, true}, {GrenadeGas, false}, {GrenadeNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        w.grenades.clear();
        EXPECT_EQ(w.throw_test_grenade(c.kind), c.thrown);
        ASSERT_EQ(w.grenades.size(), c.thrown ? 1u : 0u);
        if (!c.thrown) continue;
        const Grenade& g = w.grenades[0];
        const WeaponDef* def = weapon_by_number(g.weapon);
        ASSERT_TRUE(def);
        EXPECT_EQ(def->grenade, c.kind);
        if (c.kind == GrenadeFrag) {
            EXPECT_EQ(g.weapon, w.slot_weapons[3]) << "the carried one first";
        }
        EXPECT_NEAR(g.position.x, eye.x + 55, 1e-3);
        EXPECT_NEAR(g.position.y, eye.y, 1e-3);
        EXPECT_NEAR(g.velocity.x, 700, 1e-3);
        EXPECT_NEAR(g.velocity.y, 200, 1e-3);
        EXPECT_EQ(g.fuse, def->fuse);
        EXPECT_EQ(g.own, 0);
    }
    EXPECT_TRUE(r.rig.sent.empty());  // the server hears of none of it

    // A loadout without one and no carried models (no renderer): nothing is thrown.
    WorldRig bare;
    GameWorld& plain = testing::standing_world(bare);
    EXPECT_FALSE(plain.throw_test_grenade(GrenadeSmoke));
}

}  // namespace
}  // namespace lkv
