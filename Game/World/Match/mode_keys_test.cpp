// The mode keys over whole input frames: the cannon's man, fire and leave, the horror items, the
// undead class choice and the powers; with the cannon prompt and the bounded list of balls.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Proto/match_to_server.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::build_ground;
using testing::hold;
using testing::WorldRig;

constexpr uint32_t kLeft = 37, kRight = 39, kDown = 40, kEnter = 13;

// A world from a MatchLoad, the local soldier (Ash, id 1) alive on the ground at the origin.
GameWorld& mode_world(WorldRig& rig, uint8_t mode) {
    GameWorld& w = rig.make();
    proto::MatchLoad load = arena_load(mode);
    test_access(w).take_roster(load, 0);
    build_ground(w);
    w.alive = 1;
    w.soldiers[1].alive = 1;
    test_access(w).place_local_soldier({0, 0, 0}, 30, -10);
    w.camera.yaw = 30;
    w.camera.pitch = -10;
    return w;
}

ModeEntry cannon(uint8_t index, uint32_t gunner, eng::Vec3 position = {100, 0, 0}, float timer = 0) {
    ModeEntry e;
    e.kind = ModeEntry::kCannon;
    e.index = index;
    e.value = gunner;
    e.position = position;
    e.seconds_left = timer;
    return e;
}

ModeSoldier undead(uint8_t kind, uint8_t rank, uint8_t flags = 0, uint8_t r = ModeRoleInfected) {
    ModeSoldier m;
    m.id = 1;
    m.role = r;
    m.undead_kind = kind;
    m.level = rank;
    m.effects = flags;
    return m;
}

// One frame as the world runs it: input, then the mode keys; the keys' edges end with it.
void frame(WorldRig& rig, GameWorld& w) {
    rig.now += 0.016;
    test_access(w).update_input(0.016f);
    test_access(w).update_mode_keys(rig.now);
    rig.app.window.input.end_frame();
}

void press_actions(WorldRig& rig, GameWorld& w, std::initializer_list<int> actions) {
    for (int a : actions) hold(rig, a, true);
    frame(rig, w);
    for (int a : actions) hold(rig, a, false);
}

void press_keys(WorldRig& rig, GameWorld& w, std::initializer_list<uint32_t> keys) {
    for (uint32_t k : keys) rig.app.window.input.set_key(k, true);
    frame(rig, w);
    for (uint32_t k : keys) rig.app.window.input.set_key(k, false);
}

template <class M>
std::vector<M> sent(WorldRig& rig) {
    std::vector<M> out;
    for (const auto& [bytes, reliable] : rig.sent) {
        M m;
        if (!bytes.empty() && bytes[0] == uint8_t(M::kCode) && proto::decode(bytes, m)) {
            EXPECT_TRUE(reliable);
            out.push_back(m);
        }
    }
    return out;
}

TEST(CannonKeys, ManFireAndLeave) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModePirate);
    // Two free cannons in reach: the first in the list is manned; one out of reach is not asked.
    const eng::Vec3 f = w.move_state.position;
    w.mode_entries = {cannon(4, 0, f + eng::Vec3{0, 0, 171}), cannon(2, 0, f + eng::Vec3{170, 0, 0}),
                      cannon(3, 0, f + eng::Vec3{0, 0, 100})};
    press_actions(rig, w, {InUse});
    auto uses = sent<proto::CannonUse>(rig);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].action, proto::CannonUse::Take);
    EXPECT_EQ(uses[0].cannon, 2);
    EXPECT_EQ(uses[0].aim, (eng::Vec3{}));
    EXPECT_FALSE(w.manning_cannon());

    // Manning a loaded one: fire goes out with the camera's aim; the world changes nothing.
    rig.sent.clear();
    w.mode_entries = {cannon(2, 1, {170, 0, 0}, 0.0f)};
    ASSERT_TRUE(w.manning_cannon());
    press_actions(rig, w, {InShoot});
    uses = sent<proto::CannonUse>(rig);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].action, proto::CannonUse::Fire);
    EXPECT_EQ(uses[0].cannon, 2);
    const eng::Vec3 aim = view_direction(radians(w.camera.yaw), radians(w.camera.pitch));
    EXPECT_NEAR(uses[0].aim.x, aim.x, 1e-5f);
    EXPECT_NEAR(uses[0].aim.y, aim.y, 1e-5f);
    EXPECT_NEAR(uses[0].aim.z, aim.z, 1e-5f);
    EXPECT_EQ(sent<proto::Shoot>(rig).size(), 0u) << "the gunner's fire key is the cannon's";

    // Still loading (0.01 s, or a timer that is no number): fire does nothing.
    for (float timer : {0.01f, std::nanf("")}) {
        rig.sent.clear();
        w.mode_entries = {cannon(2, 1, {170, 0, 0}, timer)};
        press_actions(rig, w, {InShoot});
        EXPECT_TRUE(sent<proto::CannonUse>(rig).empty()) << timer;
    }

    // Use and fire in one frame: only the leave.
    rig.sent.clear();
    w.mode_entries = {cannon(2, 1, {170, 0, 0}, 0.0f)};
    press_actions(rig, w, {InUse, InShoot});
    uses = sent<proto::CannonUse>(rig);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].action, proto::CannonUse::LetGo);
    EXPECT_EQ(uses[0].aim, (eng::Vec3{}));
}

TEST(CannonKeys, OnlyAliveInPirateModeAndWithTheKeyboard) {
    WorldRig rig;
    for (int c = 0; c < 4; ++c) {
        GameWorld& w = mode_world(rig, c == 0 ? ModeTeamDeathmatch : ModePirate);
        w.mode_entries = {cannon(1, 0)};
        if (c == 1) w.alive = 0;
        if (c == 2) w.chat_open = 1;
        if (c == 3) w.replaying = 1;
        rig.sent.clear();
        press_actions(rig, w, {InUse});
        EXPECT_TRUE(sent<proto::CannonUse>(rig).empty()) << c;
    }
}

TEST(CannonPrompt, TextsByStateAndBindings) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModePirate);
    auto& bindings = rig.app.settings.bindings;
    const eng::Vec3 f = w.move_state.position;
    bindings[InUse] = 'E';
    bindings[InShoot] = 0;
    struct Case {
        std::vector<ModeEntry> entries;
        uint32_t use_key;
        const char* want;
    };
    const Case cases[] = {
        {{cannon(0, 1, {}, 0)}, 'E', "Fire: fire        E: leave the cannon"},
        {{cannon(0, 1, {}, 0.01f)}, 'E', "Loading...  0.0 s        E: leave the cannon"},
        {{cannon(0, 1, {}, 3.26f)}, 'E', "Loading...  3.3 s        E: leave the cannon"},
        {{cannon(0, 1, {}, 1e30f)}, 'E', "Loading...  359999.0 s        E: leave the cannon"},
        {{cannon(0, 0, f + eng::Vec3{0, 0, 170})}, 0, "Use: man the cannon"},
        {{cannon(0, 0, f + eng::Vec3{0, 0, 170.5f})}, 'E', ""},
        {{cannon(0, 2, f + eng::Vec3{0, 0, 10})}, 'E', ""},
    };
    for (const Case& c : cases) {
        w.mode_entries = c.entries;
        bindings[InUse] = c.use_key;
        EXPECT_EQ(w.cannon_prompt().text, c.want);
    }
    w.mode_entries = {cannon(0, 0, {0, 0, 10})};
    w.alive = 0;
    EXPECT_EQ(w.cannon_prompt().text, "");
}

TEST(CannonBalls, TenSecondsEachAndACapAgainstAFlood) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModePirate);
    proto::CannonFx fx;
    fx.soldier = 2;
    fx.velocity = {0, 0, 1000};
    test_access(w).apply_cannon_fx(fx, 100.0);
    test_access(w).apply_cannon_fx(fx, 100.5);
    w.prune_cannon_balls(110.0);
    EXPECT_EQ(w.cannon_balls.size(), 2u) << "10.0 s old is still in flight";
    w.prune_cannon_balls(110.01);
    ASSERT_EQ(w.cannon_balls.size(), 1u);
    EXPECT_EQ(w.cannon_balls[0].time, 100.5);

    // A hostile server's flood, all in one instant: the newest stay, never more than the cap.
    for (int i = 0; i < 20000; ++i) test_access(w).apply_cannon_fx(fx, 200.0 + i * 1e-6);
    EXPECT_EQ(w.cannon_balls.size(), GameWorld::kMaxCannonBalls);
    EXPECT_NEAR(w.cannon_balls.back().time, 200.0 + 19999 * 1e-6, 1e-9);
    // Ten minutes later one more shot leaves one ball; a ball that is no number never lands.
    test_access(w).apply_cannon_fx(fx, 800.0);
    EXPECT_EQ(w.cannon_balls.size(), 1u);
    fx.velocity = {std::nanf(""), 0, 0};
    test_access(w).apply_cannon_fx(fx, 800.0);
    EXPECT_EQ(w.cannon_balls.size(), 1u);

    rig.now = 801.25;
    EXPECT_EQ(w.cannon_ball_report().rfind("1.25 s old at (0 ", 0), 0u) << w.cannon_ball_report();
    w.cannon_balls.clear();
    EXPECT_EQ(w.cannon_ball_report(), "no ball");
}

TEST(HorrorItemKeys, RowsBySideAndCounts) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror);
    auto& counts = rig.app.session.horror_items;
    counts = {1, 2, 0, 0, 0, 0, 0};
    // A human with Rescue Kits: item_1 is row 1; item_2 (no Silver Bullets) sends nothing.
    press_actions(rig, w, {InItem1, InItem2});
    auto used = sent<proto::UseHorrorItem>(rig);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].item, 1);

    // An undead: item_1 is Blood Sucking (row 4), sent only when he owns some.
    w.mode_soldiers = {undead(1, 0)};
    rig.sent.clear();
    press_actions(rig, w, {InItem1});
    EXPECT_TRUE(sent<proto::UseHorrorItem>(rig).empty());
    counts[4] = 3;
    counts[6] = 1;
    press_actions(rig, w, {InItem1, InItem3});
    used = sent<proto::UseHorrorItem>(rig);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0].item, 4);
    EXPECT_EQ(used[1].item, 6);

    // Not in the other modes, and never while dead.
    rig.sent.clear();
    w.alive = 0;
    press_actions(rig, w, {InItem1});
    GameWorld& other = mode_world(rig, ModePirate);
    (void)other;
    press_actions(rig, *rig.world, {InItem1});
    EXPECT_TRUE(sent<proto::UseHorrorItem>(rig).empty());
}

TEST(UndeadKeys, TheChoiceHonoursTheRank) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror2);
    w.mode_soldiers = {undead(0, 1, 0x40)};
    // On Driller (needs rank 2) at rank 1: Down sends nothing.
    w.undead_choice = 1;
    press_keys(rig, w, {kDown});
    EXPECT_TRUE(sent<proto::PickClass>(rig).empty());
    EXPECT_EQ(w.undead_chosen, 0);
    // Left then Down: Boss.
    press_keys(rig, w, {kLeft});
    EXPECT_EQ(w.undead_choice, 0);
    press_keys(rig, w, {kDown});
    auto picks = sent<proto::PickClass>(rig);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].kind, 3);
    EXPECT_EQ(w.undead_chosen, 1);
    // Chosen: the keys do nothing more until a new offer.
    press_keys(rig, w, {kRight, kEnter});
    EXPECT_EQ(w.undead_choice, 0);
    EXPECT_EQ(sent<proto::PickClass>(rig).size(), 1u);
}

TEST(UndeadKeys, KeysOfOneFrameInTheirOrder) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror2);
    w.mode_soldiers = {undead(0, 9, 0x40)};
    struct Case {
        int32_t from;
        std::vector<uint32_t> keys;
        int32_t want;
    };
    const Case cases[] = {
        {0, {'4', kLeft}, 3}, {0, {kLeft}, 3}, {3, {kRight}, 0}, {2, {kLeft, kRight}, 2}, {1, {'1', '3'}, 2}, {0, {'5'}, 0},
    };
    for (const Case& c : cases) {
        w.undead_choice = c.from;
        for (uint32_t k : c.keys) rig.app.window.input.set_key(k, true);
        frame(rig, w);
        for (uint32_t k : c.keys) rig.app.window.input.set_key(k, false);
        EXPECT_EQ(w.undead_choice, c.want) << c.from;
    }
    EXPECT_TRUE(sent<proto::PickClass>(rig).empty());
    // The tour's pick sends whatever the rank.
    w.mode_soldiers = {undead(0, 0, 0x40)};
    w.pick_class(4);
    EXPECT_EQ(w.undead_choice, 1);
    ASSERT_EQ(sent<proto::PickClass>(rig).size(), 1u);
    EXPECT_EQ(sent<proto::PickClass>(rig)[0].kind, 4);
}

TEST(UndeadKeys, PowersOffCooldownOnTheirSlotsKeys) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror2);
    // A Hunter: slot 0 Super Jump (weapon_2), slot 1 Snatch (weapon_3).
    w.mode_soldiers = {undead(6, 2)};
    w.mode_state.power_waits = {3.2f, 0, 0, 0, 0};
    press_actions(rig, w, {InWeapon2});
    EXPECT_TRUE(sent<proto::UseSkill>(rig).empty()) << "3.2 s of cooldown left";
    press_actions(rig, w, {InWeapon3, InWeapon4, InReload});
    auto skills = sent<proto::UseSkill>(rig);
    ASSERT_EQ(skills.size(), 1u);
    EXPECT_EQ(skills[0].power, 9);
    const eng::Vec3 aim = view_direction(radians(w.camera.yaw), radians(w.camera.pitch));
    EXPECT_NEAR(skills[0].aim.x, aim.x, 1e-5f);
    EXPECT_NEAR(skills[0].aim.z, aim.z, 1e-5f);
    w.mode_state.power_waits[0] = 0;
    rig.sent.clear();
    press_actions(rig, w, {InWeapon2});
    ASSERT_EQ(sent<proto::UseSkill>(rig).size(), 1u);
    EXPECT_EQ(sent<proto::UseSkill>(rig)[0].power, 2);
    // A human (kind 0) and a soldier with the choice open use no powers.
    rig.sent.clear();
    w.mode_soldiers = {undead(0, 2)};
    press_actions(rig, w, {InWeapon2});
    w.mode_soldiers = {undead(6, 2, 0x40)};
    press_actions(rig, w, {InWeapon2});
    EXPECT_TRUE(sent<proto::UseSkill>(rig).empty());
}

TEST(UndeadHud, Titles) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror2);
    EXPECT_EQ(w.undead_title(undead(6, 3)), "Hunter   rank 3");
    EXPECT_EQ(w.undead_title(undead(6, 3, 0, ModeRoleHostUndead)), "Host Zombie");
    EXPECT_EQ(w.undead_title(undead(200, 1)), "Hunter   rank 1");
    GameWorld& h = mode_world(rig, ModeHorror);
    EXPECT_EQ(h.undead_title(undead(1, 3)), "Zombie");
    EXPECT_EQ(h.undead_title(undead(1, 3, 0, ModeRoleHostUndead)), "Host Zombie");
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The ship of the standard folder in Pirate Mode: the cannon and ball models come with it, its
// floorplan is made, and once ready the first drawn frame builds both meshes.
TEST(PirateShip, LoadsItsCannonsAndDrawsThem) {
    WorldRig rig;
    proto::MatchLoad load = arena_load(ModePirate);
    load.settings.map = "pirateship";
    GameWorld& w = rig.loaded(load);
    ASSERT_FALSE(w.load_failed.load()) << w.load_step_text();
    EXPECT_TRUE(w.cannon_model);
    EXPECT_TRUE(w.cannon_ball_model);
    ASSERT_FALSE(w.floorplan.empty());
    EXPECT_EQ(w.floorplan.picture.width, 512);
    EXPECT_EQ(pirate_ship_points("pirateship").size(), 6u);

    if (!rig.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
    for (int i = 0; i < 10000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);
    for (uint8_t i = 0; i < 6; ++i) w.mode_entries.push_back(cannon(i, 0, pirate_ship_points("pirateship")[i].position));
    test_access(w).draw_cannons(rig.now);
    EXPECT_TRUE(w.cannon_mesh);
    EXPECT_TRUE(w.cannon_ball_mesh);
    EXPECT_FALSE(w.cannon_palette.empty());
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The tour's placements: the first open spot around the entry, facing it; a wall closes the
// spots behind it.
TEST(TourPlacement, NearAModeEntryAndNearAnUndead) {
    WorldRig rig;
    GameWorld& w = rig.make();
    test_access(w).take_roster(arena_load(ModePirate), 0);
    build_ground(w, 1200);
    w.alive = 1;
    EXPECT_FALSE(w.stand_at_objective(ModeEntry::kCannon)) << "no entry of the type";
    w.mode_entries = {cannon(0, 0, {0, 0, 1000})};
    ASSERT_TRUE(w.stand_at_objective(ModeEntry::kCannon));
    // Straight ahead (+z) and 45 degrees right cross the wall at z = 1200: 90 degrees right, 450 cm.
    EXPECT_NEAR(w.move_state.position.x, 450, 1);
    EXPECT_NEAR(w.move_state.position.z, 1000, 1);
    EXPECT_NEAR(w.yaw, -90, 0.5f);
    EXPECT_LT(w.pitch, 0) << "the eye looks down at the entry's foot";

    EXPECT_FALSE(w.stand_near_undead());
    ModeSoldier undead;
    undead.id = 2;
    undead.role = ModeRoleInfected;
    w.mode_soldiers = {undead};
    w.soldiers[2].alive = 1;
    w.soldiers[2].position = {-2000, 0, 0};
    w.soldiers[2].yaw = 90;
    ASSERT_TRUE(w.stand_near_undead());
    EXPECT_NEAR(w.move_state.position.x, -2000 + 320, 1);
    EXPECT_NEAR(w.move_state.position.z, 0, 1);
    EXPECT_NEAR(std::abs(w.yaw), 90, 0.5f);
}

}  // namespace
}  // namespace lkv
