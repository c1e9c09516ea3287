// Soldier animation on a synthetic "Bip01" skeleton with clips made to measure: the legs clip by
// stance and motion, the upper-body clip by weapon and action, melee swings, burst restarts,
// death clips, the bone twist and the turns of the composed pose, and clocks that stay finite
// whatever a snapshot says. Odd weapons come from a pack registry bound to the test's thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "Game/Data/Models/motions.h"
#include "Game/Rules/pack_registry.h"
#include "Game/World/Match/animation.h"
#include "Game/World/Match/animation_test_support.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using testing::add_clip;
using testing::bip01_skeleton;
using testing::WorldRig;

constexpr int16_t kRifle = -2, kSemi = -3, kPistol = -4, kKnife = -5, kShark = -6, kGrip0 = -7, kGrip12 = -8,
                  kGrip8 = -9, kCodedMachete = -10;
constexpr uint16_t kNone = 0xFFFF;
constexpr float kDt = 0.1f;

uint16_t wire(int16_t number) { return uint16_t(number); }

struct OddWeapons {
    pack::Registry registry;
    pack::ThreadBinding binding{registry};
    OddWeapons() {
        auto make = [](int16_t number, uint8_t weapon_class, uint8_t grip, const char* model) {
            WeaponDef w;
            w.number = number;
            w.code = std::string("x:test:") + model;
            w.model = model;
            w.title = model;
            w.weapon_class = weapon_class;
            w.grip = grip;
            return w;
        };
        pack::Registry::Set set;
        set.weapons.push_back(make(kCodedMachete, ClassMelee, 3, ""));
        set.weapons.back().code = "machete";
        set.weapons.push_back(make(kGrip8, ClassRifle, 8, "grip_eight"));
        set.weapons.push_back(make(kGrip12, ClassRifle, 12, "grip_twelve"));
        set.weapons.push_back(make(kGrip0, ClassRifle, 0, "grip_zero"));
        set.weapons.push_back(make(kShark, ClassMelee, 3, "shark_m10"));
        set.weapons.push_back(make(kKnife, ClassMelee, 3, "odd_knife"));
        set.weapons.push_back(make(kPistol, ClassPistol, 2, "odd_pistol"));
        set.weapons.back().draw = 0.1f;  // under the 0.2 s floor
        set.weapons.push_back(make(kSemi, ClassRifle, 1, "odd_semi"));
        set.weapons.back().automatic = false;
        set.weapons.push_back(make(kRifle, ClassRifle, 1, "odd_rifle"));
        set.weapons.back().reload = 1.5f;
        registry.install(std::move(set));
    }
};

// One soldier of look "look" on the synthetic skeleton, with every clip the posing chooses
// between for grip codes "02" and "05" and for melee, unless a test takes some away.
struct Stage {
    OddWeapons weapons;
    WorldRig rig;
    GameWorld& w;
    std::shared_ptr<kv::Model> body = bip01_skeleton();
    GameWorld::Soldier* s = nullptr;

    Stage() : w(rig.make()) {
        s = &w.soldiers[7];
        s->id = 7;
        s->name = "Fern";
        s->alive = 1;
        s->body = body;
        s->look_key = "look";
        s->action_flags = StAlive | StOnGround;
        for (auto [name, length] : {std::pair{"l_us", 2.0f}, {"l_ds", 2.0f}, {"l_ud", 0.5f}, {"l_urf_01", 10.0f},
                                    {"l_urb_01", 10.0f}, {"l_uwf_01", 10.0f}, {"l_dwf_01", 10.0f}, {"l_uj_00", 0.4f},
                                    {"l_uj_01", 1.0f}, {"u_02_wait", 2.0f}, {"u_02_take", 1.0f}, {"u_02_shoot00", 0.5f},
                                    {"u_02_shoot00_stop", 0.3f}, {"u_02_reload", 3.0f}, {"u_05_wait", 2.0f},
                                    {"u_05_take", 1.0f}, {"u_01_wait", 2.0f}, {"u_01_take", 0.8f},
                                    {"u_01_shoot00", 2.0f}, {"u_01_shoot01", 0.3f}, {"u_01_take_shark_m10", 0.6f},
                                    {"u_01_shoot_shark_m10", 0.7f}, {"u_01_wait_shark_m10", 2.0f}})
            clip(name, length);
        for (int i = 0; i <= 6; ++i) clip("a_ud_0" + std::to_string(i), 1.5f);
        for (int i = 0; i <= 2; ++i) clip("a_dd_0" + std::to_string(i), 1.5f);
    }
    void clip(const std::string& name, float length, float swing = 0) { add_clip(w, *body, "look", name, length, swing); }
    void drop(const std::string& name) { w.motions.erase(name + "|look"); }
    void frame(float dt = kDt) {
        rig.now += dt;
        test_access(w).animate_soldiers(*s, dt);
    }
    void frame_at(double now, float dt = kDt) {
        rig.now = now;
        test_access(w).animate_soldiers(*s, dt);
    }
    // A frame in which a shot of his is registered.
    void shot_frame(float dt = kDt) {
        rig.now += dt;
        attack();
        test_access(w).animate_soldiers(*s, dt);
    }
    // As the dispatcher and the local fire code keep them.
    void attack() {
        if (rig.now - s->attack_time > 0.35) s->burst_time = rig.now;
        s->attack_time = rig.now;
        s->attack_count += 1;
    }
    eng::Vec3 bone_at(const char* name) const { return s->model_pose[body->bone_index(name)].translation(); }
};

TEST(SoldierAnimation, GripCodesAndMeleeNames) {
    OddWeapons weapons;
    struct Case {
        int16_t weapon;
        const char* code;
        const char* take;  // melee table's take name, null when none
    };
    for (const Case c : {Case{kRifle, "02", nullptr}, Case{kPistol, "05", nullptr}, Case{kGrip0, "05", nullptr},
                         Case{kGrip12, "05", nullptr}, Case{kGrip8, "13", nullptr}, Case{kKnife, "01", nullptr},
                         Case{kShark, "01", "shark_m10"}, Case{kCodedMachete, "01", "shark_m10"}, Case{-1, "05", nullptr}}) {
        const WeaponDef* def = weapon_by_number(c.weapon);
        EXPECT_STREQ(grip_code(def), c.code) << c.weapon;
        const MeleeClips* names = def && def->weapon_class == ClassMelee ? melee_clips(*def) : nullptr;
        EXPECT_EQ(names ? std::string(names->take) : "", c.take ? c.take : "") << c.weapon;
    }
    EXPECT_STREQ(melee_clips(*weapon_by_number(kCodedMachete))->swing, "jungle_machete");
    // Every grip of 1 to 11 has its own code.
    std::set<std::string> codes;
    for (uint8_t grip = 1; grip <= 11; ++grip) {
        WeaponDef def;
        def.grip = grip;
        codes.insert(grip_code(&def));
    }
    EXPECT_EQ(codes.size(), 11u);
}

TEST(SoldierAnimation, ClipNamesFallBackAlongTheirLists) {
    Stage st;
    EXPECT_EQ(test_access(st.w).clip_if_present("u_02_", "take", "look"), "u_02_take");
    EXPECT_EQ(test_access(st.w).clip_if_present("u_02_", "reload00", "look"), "");
    EXPECT_EQ(test_access(st.w).clip_if_present("u_02_", "take", "other look"), "");
    EXPECT_EQ(test_access(st.w).first_clip_of("u_02_", {"reload00", "reload", "take"}, "look"), "u_02_reload");
    EXPECT_EQ(test_access(st.w).first_clip_of("u_02_", {"shoot", "shoot01"}, "look"), "");
    EXPECT_NE(st.w.find_clip("l_us", "look"), nullptr);
    EXPECT_EQ(st.w.find_clip("l_us", "loo"), nullptr);
    // A name past any clip's length finds nothing rather than a cut-off name.
    EXPECT_EQ(test_access(st.w).clip_if_present("u_02_", std::string(80, 'x'), "look"), "");
}

TEST(SoldierAnimation, LegsClipByStanceAndMotion) {
    struct Case {
        const char* what;
        uint16_t flags;
        eng::Vec3 velocity;
        float yaw;
        const char* clip;
        float rate;      // the clock's change over the first frame, from its start
        float leg_yaw;   // once the legs have turned (540 degrees a second)
    };
    const Case cases[] = {
        {"standing still", StOnGround, {0, 0, 0}, 0, "l_us", 1, 0},
        {"barely moving", StOnGround, {10, 0, 10}, 0, "l_us", 1, 0},
        {"walking straight backward", StOnGround, {0, 0, -100}, 0, "l_uwf_01", -100 / 115.0f, 0},
        {"running straight backward", StOnGround, {0, 0, -300}, 0, "l_urb_01", 300 / 285.0f, 0},
        {"strafing right", StOnGround, {300, 0, 0}, 0, "l_urf_01", 300 / 385.0f, 70},
        {"strafing left", StOnGround, {-300, 0, 0}, 0, "l_urf_01", 300 / 385.0f, -70},
        {"running forward, aim turned", StOnGround, {300, 0, 0}, 90, "l_urf_01", 300 / 385.0f, 0},
        {"running back and to the side", StOnGround, {200, 0, -200}, 0, "l_urb_01", std::sqrt(80000.0f) / 285, -45},
        {"95 degrees off the aim: still forward", StOnGround, {298.858f, 0, -26.147f}, 0, "l_urf_01", 300 / 385.0f, 70},
        {"105 degrees off the aim: backward", StOnGround, {289.778f, 0, -77.646f}, 0, "l_urb_01", 300 / 285.0f, -70},
        {"slow forward", StOnGround, {0, 0, 200}, 0, "l_uwf_01", 200 / 115.0f, 0},
        {"fast but walking", StOnGround | StWalking, {0, 0, 400}, 0, "l_uwf_01", 400 / 115.0f, 0},
        {"walking backward fast", StOnGround | StWalking, {0, 0, -400}, 0, "l_uwf_01", -400 / 115.0f, 0},
        {"crouch walking backward", StOnGround | StCrouched, {0, 0, -100}, 0, "l_dwf_01", -100 / 80.0f, 0},
        {"crouch walking sideways", StOnGround | StCrouched, {-100, 0, 0}, 0, "l_dwf_01", 100 / 80.0f, -70},
        {"climbing", StLadder, {0, 100, 0}, 0, "l_uwf_01", 100 / 115.0f, 0},
        {"climbing down", StLadder, {0, -100, 0}, 0, "l_uwf_01", -100 / 115.0f, 0},
        {"still on a ladder", StLadder, {300, 10, 0}, 0, "l_us", 1, 0},
        {"ladder and ground", StLadder | StOnGround, {0, 100, 0}, 0, "l_uwf_01", 100 / 115.0f, 0},
    };
    for (const Case& c : cases) {
        Stage st;
        st.s->action_flags = c.flags;
        st.s->velocity = c.velocity;
        st.s->yaw = c.yaw;
        st.frame();
        EXPECT_EQ(st.s->leg_clip, c.clip) << c.what;
        const float length = st.w.find_clip(c.clip, "look")->length;
        EXPECT_NEAR(st.s->leg_time, (c.rate < 0 ? length : 0) + c.rate * kDt, 1e-4f) << c.what;
        st.frame();
        st.frame();
        EXPECT_NEAR(st.s->leg_yaw, c.leg_yaw, 1e-3f) << c.what;
        EXPECT_EQ(st.s->leg_clip, c.clip) << c.what;
    }
}

TEST(SoldierAnimation, LegsTurnAtMost540DegreesASecond) {
    Stage st;
    st.s->velocity = {300, 0, 0};
    st.frame(0.05f);
    EXPECT_NEAR(st.s->leg_yaw, 27, 1e-3f);
    st.frame(0.05f);
    EXPECT_NEAR(st.s->leg_yaw, 54, 1e-3f);
    st.frame(0.05f);
    EXPECT_NEAR(st.s->leg_yaw, 70, 1e-3f);
    // Stopping turns them back the same way.
    st.s->velocity = {};
    st.frame(0.1f);
    EXPECT_NEAR(st.s->leg_yaw, 16, 1e-3f);
    EXPECT_EQ(st.s->leg_clip, "l_us");
}

TEST(SoldierAnimation, CrouchTransitionPlaysBothWays) {
    Stage st;
    st.frame();
    EXPECT_EQ(st.s->leg_clip, "l_us");
    st.s->action_flags |= StCrouched;
    st.frame();
    EXPECT_EQ(st.s->leg_clip, "l_ud");
    EXPECT_FLOAT_EQ(st.s->leg_time, 0);
    st.frame();
    EXPECT_NEAR(st.s->leg_time, 0.1f, 1e-5f);
    for (int i = 0; i < 5; ++i) st.frame();
    EXPECT_EQ(st.s->leg_clip, "l_ds");
    // Standing up plays the transition backward from its end.
    st.s->action_flags &= uint16_t(~StCrouched);
    st.frame();
    EXPECT_EQ(st.s->leg_clip, "l_ud");
    EXPECT_NEAR(st.s->leg_time, 0.5f, 1e-5f);
    st.frame();
    EXPECT_NEAR(st.s->leg_time, 0.4f, 1e-5f);

    // A look without the transition goes straight from standing to crouching.
    Stage plain;
    plain.drop("l_ud");
    plain.frame();
    plain.s->action_flags |= StCrouched;
    plain.frame();
    EXPECT_EQ(plain.s->leg_clip, "l_ds");
}

TEST(SoldierAnimation, JumpStartsItsClockAndFallingDoesNot) {
    Stage st;
    st.frame();
    st.s->action_flags = 0;  // off the ground, rising
    st.s->velocity = {0, 300, 0};
    st.frame();
    EXPECT_EQ(st.s->jump_time, st.rig.now);
    EXPECT_EQ(st.s->leg_clip, "l_uj_00");
    EXPECT_FLOAT_EQ(st.s->leg_time, 0);
    st.s->velocity = {0, 150, 0};  // still airborne: the clock runs on
    for (int i = 0; i < 3; ++i) st.frame();
    EXPECT_EQ(st.s->leg_clip, "l_uj_00");
    EXPECT_NEAR(st.s->leg_time, 0.3f, 1e-5f);
    st.frame();
    st.frame();
    EXPECT_EQ(st.s->leg_clip, "l_uj_01");
    EXPECT_NEAR(st.s->leg_time, 0.1f, 1e-5f);

    // Walking off a ledge: the old jump clock puts him straight into the fall, held at its end.
    Stage ledge;
    ledge.frame();
    ledge.s->action_flags = 0;
    ledge.s->velocity = {0, 100, 0};
    ledge.frame();
    EXPECT_EQ(ledge.s->jump_time, -10);
    EXPECT_EQ(ledge.s->leg_clip, "l_uj_01");
    EXPECT_FLOAT_EQ(ledge.s->leg_time, 1.0f);

    // Without a start clip the fall is timed from the jump itself.
    Stage no_start;
    no_start.drop("l_uj_00");
    no_start.frame();
    no_start.s->action_flags = 0;
    no_start.s->velocity = {0, 300, 0};
    no_start.frame();
    no_start.frame();
    EXPECT_EQ(no_start.s->leg_clip, "l_uj_01");
    EXPECT_NEAR(no_start.s->leg_time, 0.1f, 1e-5f);
}

TEST(SoldierAnimation, TakeOnlyOnASwitchBetweenTwoWeapons) {
    Stage st;
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_05_wait");  // no weapon record
    // The first weapon after spawn comes without a take clip.
    st.s->held_weapon = wire(kRifle);
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_02_wait");
    // A switch takes the new weapon for max(draw, 0.2) seconds, the clip fitted to that time.
    st.s->held_weapon = wire(kPistol);
    st.frame();
    EXPECT_EQ(st.s->switch_time, st.rig.now);
    EXPECT_EQ(st.s->upper_clip, "u_05_take");
    EXPECT_NEAR(st.s->upper_time, 1.0f / 0.2f * kDt, 1e-4f);
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_05_take");
    st.frame(0.11f);
    EXPECT_EQ(st.s->upper_clip, "u_05_wait");
    // Back to the rifle: its draw of 0.55 s.
    st.s->held_weapon = wire(kRifle);
    for (int i = 0; i < 6; ++i) st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_02_take");
    const double rifle_switch = st.s->switch_time;
    st.frame(0.06f);
    EXPECT_EQ(st.s->upper_clip, "u_02_wait");
    // Putting it away is no switch either.
    st.s->held_weapon = kNone;
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_05_wait");
    EXPECT_EQ(st.s->switch_time, rifle_switch);
}

TEST(SoldierAnimation, UpperBodyByWhatTheGunDoes) {
    struct Case {
        const char* what;
        int16_t weapon;
        uint16_t flags;
        double since_attack;  // seconds since the last attack, before the frame
        const char* clip;
        float time;  // after the frame, restarted in it
    };
    const Case cases[] = {
        {"idle", kRifle, 0, 100, "u_02_wait", kDt},
        {"firing an automatic loops", kRifle, StFiring, 100, "u_02_shoot00", kDt},
        {"just fired", kSemi, 0, 0.05, "u_02_shoot00", kDt},
        {"stopping", kSemi, 0, 0.3, "u_02_shoot00_stop", kDt},
        {"stopped", kSemi, 0, 0.55, "u_02_wait", kDt},
        {"reloading at the weapon's pace", kRifle, StReloading, 100, "u_02_reload", 3.0f / 1.5f * kDt},
        {"reloading while firing", kRifle, StReloading | StFiring, 100, "u_02_reload", 3.0f / 1.5f * kDt},
        {"no clips for the grip", kGrip8, StFiring, 100, "u_04_wait", kDt},
        {"firing without a weapon record", -1, StFiring, 100, "u_05_wait", kDt},
    };
    for (const Case& c : cases) {
        Stage st;
        st.s->held_weapon = wire(c.weapon);
        st.s->last_held_weapon = wire(c.weapon);
        st.s->action_flags |= c.flags;
        st.s->attack_time = st.rig.now + kDt - c.since_attack;
        st.frame();
        EXPECT_EQ(st.s->upper_clip, c.clip) << c.what;
        EXPECT_NEAR(st.s->upper_time, c.time, 1e-4f) << c.what;
    }

    // An automatic's shoot clip loops, a semi-automatic's holds at its end.
    for (const int16_t weapon : {kRifle, kSemi}) {
        Stage st;
        st.s->held_weapon = st.s->last_held_weapon = wire(weapon);
        st.s->action_flags |= StFiring;
        for (int i = 0; i < 7; ++i) st.frame();
        EXPECT_EQ(st.s->upper_clip, "u_02_shoot00");
        EXPECT_NEAR(st.s->upper_time, weapon == kRifle ? 0.2f : 0.5f, 1e-4f) << weapon;
    }
    // Without "reload" either, a reloading gun falls through to what it would do otherwise.
    Stage st;
    st.drop("u_02_reload");
    st.s->held_weapon = st.s->last_held_weapon = wire(kRifle);
    st.s->action_flags |= StReloading;
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_02_wait");
}

TEST(SoldierAnimation, MeleeSwings) {
    // A knife outside the table alternates its grip's two swings with the attack count; the long
    // one is sped up to last 1 s, the short one is not slowed down.
    Stage st;
    st.s->held_weapon = st.s->last_held_weapon = wire(kKnife);
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_01_wait");
    st.attack();  // count 1: odd
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_01_shoot00");
    EXPECT_NEAR(st.s->upper_time, 2.0f * kDt, 1e-4f);
    for (int i = 0; i < 8; ++i) st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_01_shoot00");
    st.frame(0.2f);
    EXPECT_EQ(st.s->upper_clip, "u_01_wait");
    st.attack();  // count 2: even
    st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_01_shoot01");
    EXPECT_NEAR(st.s->upper_time, kDt, 1e-4f);
    for (int i = 0; i < 3; ++i) st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_01_wait");

    // A weapon of the table has its own take, swing and wait.
    Stage shark;
    shark.s->held_weapon = shark.s->last_held_weapon = wire(kKnife);
    shark.frame();
    shark.s->held_weapon = wire(kShark);
    shark.frame();
    EXPECT_EQ(shark.s->upper_clip, "u_01_take_shark_m10");
    EXPECT_NEAR(shark.s->upper_time, 0.6f / 0.55f * kDt, 1e-4f);
    for (int i = 0; i < 6; ++i) shark.frame();
    EXPECT_EQ(shark.s->upper_clip, "u_01_wait_shark_m10");
    shark.attack();
    shark.frame();
    EXPECT_EQ(shark.s->upper_clip, "u_01_shoot_shark_m10");
    EXPECT_NEAR(shark.s->upper_time, kDt, 1e-4f);

    // Without its own swing clip, a table weapon swings like any knife; without the grip's two
    // swings, "shoot" serves.
    Stage plain;
    plain.drop("u_01_shoot_shark_m10");
    plain.drop("u_01_shoot00");
    plain.clip("u_01_shoot", 0.4f);
    plain.s->held_weapon = plain.s->last_held_weapon = wire(kShark);
    plain.attack();
    plain.frame();
    EXPECT_EQ(plain.s->upper_clip, "u_01_shoot");
    plain.attack();
    plain.frame();
    EXPECT_EQ(plain.s->upper_clip, "u_01_shoot01");

    // The undead swing at the clip's own pace.
    Stage undead;
    undead.s->look_key = "undead:ghoul";
    add_clip(undead.w, *undead.body, "undead:ghoul", "u_01_shoot00", 2.0f);
    undead.s->held_weapon = undead.s->last_held_weapon = wire(kKnife);
    undead.attack();
    undead.frame();
    EXPECT_EQ(undead.s->upper_clip, "u_01_shoot00");
    EXPECT_NEAR(undead.s->upper_time, kDt, 1e-4f);
}

TEST(SoldierAnimation, ANewBurstReplaysTheShot) {
    // A shoot clip that plays once, held while the trigger is down.
    Stage st;
    st.s->held_weapon = st.s->last_held_weapon = wire(kSemi);
    st.s->action_flags |= StFiring;
    for (int i = 0; i < 4; ++i) st.frame();
    EXPECT_EQ(st.s->upper_clip, "u_02_shoot00");
    EXPECT_NEAR(st.s->upper_time, 0.4f, 1e-4f);
    // A shot after a pause restarts it in the frame it is registered in.
    st.shot_frame();
    EXPECT_NEAR(st.s->upper_time, kDt, 1e-4f);
    st.frame(0.05f);
    EXPECT_NEAR(st.s->upper_time, 0.15f, 1e-4f);
    // A second shot within 0.35 s of the first carries on.
    st.shot_frame(0.05f);
    EXPECT_NEAR(st.s->upper_time, 0.2f, 1e-4f);
    st.frame();
    EXPECT_NEAR(st.s->upper_time, 0.3f, 1e-4f);
    // The stop clip is never replayed by a burst, nor a looping shoot clip.
    Stage looping;
    looping.s->held_weapon = looping.s->last_held_weapon = wire(kRifle);
    looping.s->action_flags |= StFiring;
    for (int i = 0; i < 3; ++i) looping.frame();
    looping.shot_frame();
    EXPECT_NEAR(looping.s->upper_time, 0.4f, 1e-4f);
    Stage stopping;
    stopping.s->held_weapon = stopping.s->last_held_weapon = wire(kSemi);
    stopping.shot_frame();
    stopping.frame();
    stopping.frame(0.15f);
    EXPECT_EQ(stopping.s->upper_clip, "u_02_shoot00_stop");
    EXPECT_NEAR(stopping.s->upper_time, 0.15f, 1e-4f);
    stopping.s->burst_time = stopping.rig.now + kDt;
    stopping.frame();
    EXPECT_NEAR(stopping.s->upper_time, 0.25f, 1e-4f);
}

TEST(SoldierAnimation, DeathClipChosenOncePerDeath) {
    auto expected = [](uint32_t id, uint16_t deaths, double now, bool crouched) {
        const uint32_t h = (id * 0x9E3779B1u) ^ (uint32_t(deaths) * 0x9E37u) ^ uint32_t(int64_t(now * 7.0));
        char name[16];
        std::snprintf(name, sizeof name, crouched ? "a_dd_%02u" : "a_ud_%02u", crouched ? h % 3 : h % 7);
        return std::string(name);
    };
    std::set<std::string> seen;
    for (uint16_t deaths = 0; deaths < 12; ++deaths) {
        for (const bool crouched : {false, true}) {
            Stage st;
            st.s->deaths = deaths;
            st.s->action_flags = uint16_t(StOnGround | (crouched ? StCrouched : 0));
            st.s->alive = 0;
            st.frame_at(200.5);
            EXPECT_EQ(st.s->death_clip, expected(7, deaths, 200.5, crouched));
            EXPECT_EQ(st.s->death_clip_time, 200.5);
            seen.insert(st.s->death_clip);
            // Kept while he lies there, whatever his flags say.
            st.s->action_flags = StOnGround;
            st.frame_at(201.5);
            EXPECT_EQ(st.s->death_clip, expected(7, deaths, 200.5, crouched));
            EXPECT_EQ(st.s->death_clip_time, 200.5);
        }
    }
    EXPECT_GT(seen.size(), 4u);

    // Two deaths at the same count in the same seventh of a second pick the same clip.
    Stage st;
    st.s->alive = 0;
    st.frame_at(100.0);
    const std::string first = st.s->death_clip;
    st.s->alive = 1;
    st.frame_at(100.1);
    EXPECT_EQ(st.s->death_clip, "");
    st.s->alive = 0;
    st.frame_at(100.12);
    EXPECT_EQ(st.s->death_clip, first);
    EXPECT_EQ(st.s->death_clip_time, 100.12);

    // A look without the chosen clip falls back to the first standing death.
    Stage bare;
    for (int i = 0; i <= 6; ++i) bare.drop("a_ud_0" + std::to_string(i));
    bare.s->alive = 0;
    bare.frame();
    EXPECT_EQ(bare.s->death_clip, "a_ud_00");
    EXPECT_EQ(bare.s->skin.size(), bare.body->bones.size());
}

TEST(SoldierAnimation, TwistBoneTurnsAboutTheBonesOwnOrigin) {
    // A root, a bone 100 cm up and its child 10 cm along +X; the turned bone's parent may be
    // turned itself: the twist is in model space all the same.
    struct Case {
        float parent_turn;  // the parent's own rest turn about the up axis, degrees
        float yaw, pitch;
        eng::Vec3 child;  // model-space position of the child afterwards
    };
    for (const Case c : {Case{0, 90, 0, {0, 100, -10}}, Case{0, 0, 90, {0, 110, 0}}, Case{0, 90, 90, {0, 100, -10}},
                         Case{0, -90, 0, {0, 100, 10}}, Case{0, 180, 0, {-10, 100, 0}}, Case{90, 90, 0, {-10, 100, 0}},
                         Case{0, 0, -30, {8.660254f, 95, 0}}}) {
        kv::Model model;
        const float half = c.parent_turn * 0.0087266462f;
        model.bones.push_back({"root", -1, kv::Mat4::trs({0, 0, 0}, {0, std::sin(half), 0, std::cos(half)}, {1, 1, 1}), {}});
        model.bones.push_back({"bone", 0, kv::Mat4::trs({0, 100, 0}, {}, {1, 1, 1}), {}});
        model.bones.push_back({"child", 1, kv::Mat4::trs({10, 0, 0}, {}, {1, 1, 1}), {}});
        std::vector<kv::Mat4> pose, model_pose;
        for (const kv::Bone& b : model.bones) pose.push_back(b.local);
        // Without the parent's turn the child starts at (10, 100, 0).
        twist_bone(model, pose, model_pose, 1, c.yaw, c.pitch);
        model.world_pose(pose, model_pose);
        const eng::Vec3 origin = model_pose[1].translation();
        EXPECT_NEAR(origin.y, 100, 1e-3f) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(eng::length(origin - eng::Vec3{0, 100, 0}), 0, 1e-3f) << c.yaw;
        // With the parent turned, the child starts at (0, 100, -10) and the twist turns it on.
        const eng::Vec3 child = model_pose[2].translation();
        EXPECT_NEAR(child.x, c.child.x, 1e-3f) << c.parent_turn << " " << c.yaw << " " << c.pitch;
        EXPECT_NEAR(child.y, c.child.y, 1e-3f) << c.parent_turn << " " << c.yaw << " " << c.pitch;
        EXPECT_NEAR(child.z, c.child.z, 1e-3f) << c.parent_turn << " " << c.yaw << " " << c.pitch;
    }
    // Bones it cannot turn are left alone.
    std::shared_ptr<kv::Model> body = bip01_skeleton();
    std::vector<kv::Mat4> pose, model_pose;
    for (const kv::Bone& b : body->bones) pose.push_back(b.local);
    const std::vector<kv::Mat4> before = pose;
    for (const int32_t bone : {-1, int32_t(body->bones.size()), 1000}) twist_bone(*body, pose, model_pose, bone, 45, 10);
    twist_bone(*body, pose, model_pose, 2, std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(pose, before);
    std::vector<kv::Mat4> short_pose(2);
    twist_bone(*body, short_pose, model_pose, 5, 45, 0);
    EXPECT_EQ(short_pose, std::vector<kv::Mat4>(2));
}

// The direction a bone's model-space X axis points.
eng::Vec3 x_axis(const kv::Mat4& m) {
    const eng::Vec3 v{m.m[0], m.m[1], m.m[2]};
    return v * (1 / eng::length(v));
}

TEST(SoldierAnimation, LegsTurnTowardTheTravelAndTheSpineBackToTheAim) {
    Stage st;
    st.s->velocity = {300, 0, 0};
    for (int i = 0; i < 3; ++i) st.frame();
    ASSERT_NEAR(st.s->leg_yaw, 70, 1e-3f);
    // The legs hang off the turned root: the left hip (rest (0, 95, -10)) swings round the up
    // axis by 70 degrees.
    const float a = 70 * 0.017453292f;
    const eng::Vec3 hip = st.bone_at("Bip01 L Thigh");
    EXPECT_NEAR(hip.x, -10 * std::sin(a), 1e-3f);
    EXPECT_NEAR(hip.z, -10 * std::cos(a), 1e-3f);
    // The three spine bones take the turn back between them: the head and hands face the aim.
    const kv::Mat4& head = st.s->model_pose[st.body->bone_index("Bip01 Head")];
    EXPECT_NEAR(x_axis(head).x, 1, 1e-4f);
    EXPECT_NEAR(head.translation().x, 0, 1e-3f);
    EXPECT_NEAR(head.translation().z, 0, 1e-3f);
    const eng::Vec3 hand = st.bone_at("Bip01 R Hand");
    EXPECT_NEAR(hand.z, 20, 1e-3f);
    EXPECT_NEAR(hand.x, 0, 1e-3f);

    // The pitch bends the spine by 0.3, 0.3 and 0.4 of it: the head leans the whole pitch.
    Stage aim;
    aim.s->pitch = 40;
    aim.frame();
    EXPECT_NEAR(x_axis(aim.s->model_pose[aim.body->bone_index("Bip01 Head")]).y, std::sin(40 * 0.017453292f), 1e-4f);
    EXPECT_NEAR(x_axis(aim.s->model_pose[aim.body->bone_index("Bip01 Spine")]).y, std::sin(12 * 0.017453292f), 1e-4f);
    EXPECT_NEAR(x_axis(aim.s->model_pose[aim.body->bone_index("Bip01 Spine1")]).y, std::sin(24 * 0.017453292f), 1e-4f);
    // ... and no further than 60 degrees.
    aim.s->pitch = -89;
    aim.frame();
    EXPECT_NEAR(x_axis(aim.s->model_pose[aim.body->bone_index("Bip01 Head")]).y, -std::sin(60 * 0.017453292f), 1e-4f);
    // The skin follows the pose.
    for (size_t i = 0; i < aim.body->bones.size(); ++i) {
        const kv::Mat4 expected = aim.s->model_pose[i] * aim.body->bones[i].inverse_bind;
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(aim.s->skin[i].m[k], expected.m[k], 1e-3f);
    }

    // A skeleton without the named bones skips their turns.
    Stage bare;
    for (kv::Bone& b : bare.body->bones) b.name = "node";
    bare.s->velocity = {300, 0, 0};
    bare.s->pitch = 30;
    bare.frame();
    std::vector<kv::Mat4> rest;
    bare.body->world_pose({}, rest);
    EXPECT_EQ(bare.s->model_pose, rest);
}

TEST(SoldierAnimation, HalvesPlayTheirOwnClipsAndTheHeadGrows) {
    Stage st;
    st.clip("l_us", 2.0f, 0.6f);
    st.clip("u_05_wait", 2.0f, 0.6f);
    st.frame();
    // Each half shows its own clip: sampled alone, each clip agrees with the pose on its half.
    std::vector<bool> upper = kv::upper_body_mask(st.body->bones);
    std::vector<kv::Mat4> legs_only, upper_only;
    st.body->sample_pose(*st.w.find_clip("l_us", "look"), st.s->leg_time, true, legs_only);
    st.body->sample_pose(*st.w.find_clip("u_05_wait", "look"), st.s->upper_time, true, upper_only);
    size_t upper_bones = 0;
    for (size_t i = 0; i < st.body->bones.size(); ++i) {
        EXPECT_EQ(st.s->pose[i], upper[i] ? upper_only[i] : legs_only[i]) << st.body->bones[i].name;
        upper_bones += upper[i];
    }
    EXPECT_GT(upper_bones, 5u);
    EXPECT_LT(upper_bones, st.body->bones.size() - 5);

    // A big head: its axes 1.8 times as long as the plain one's, its place on the neck kept.
    Stage captain;
    captain.clip("l_us", 2.0f, 0.6f);
    captain.clip("u_05_wait", 2.0f, 0.6f);
    captain.s->big_head = 1;
    captain.frame();
    const uint32_t head = st.body->bone_index("Bip01 Head");
    const kv::Mat4& plain = st.s->pose[head];
    const kv::Mat4& big = captain.s->pose[head];
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(big.m[i], plain.m[i] * 1.8f, 1e-5f) << i;
    for (int i = 12; i < 16; ++i) EXPECT_NEAR(big.m[i], plain.m[i], 1e-5f) << i;
}

TEST(SoldierAnimation, WildSnapshotValuesKeepClocksFinite) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float big = std::numeric_limits<float>::max();
    struct Case {
        eng::Vec3 velocity;
        float yaw, pitch;
        uint16_t flags;
        float dt;
    };
    const Case cases[] = {
        {{big, big, big}, 0, 0, StOnGround, kDt},
        {{-big, 0, big}, 179, 89, StOnGround | StCrouched, kDt},
        {{0, big, 0}, 0, 0, StLadder, kDt},
        {{0, -big, 0}, 0, 0, 0, kDt},
        {{3e20f, 0, -3e20f}, 1e30f, -1e30f, StOnGround | StWalking, kDt},
        {{nan, nan, nan}, nan, nan, StOnGround, kDt},
        {{inf, -inf, inf}, inf, -inf, StOnGround, kDt},
        {{300, 0, 0}, 0, 0, StOnGround | StFiring | StReloading, 1e30f},
        {{300, 0, 0}, 0, 0, StOnGround, nan},
    };
    for (const Case& c : cases) {
        for (const int16_t weapon : {kRifle, kKnife}) {
            Stage st;
            st.clip("l_urf_01", 0.8f, 0.6f);
            st.s->held_weapon = st.s->last_held_weapon = wire(weapon);
            st.s->velocity = c.velocity;
            st.s->yaw = c.yaw;
            st.s->pitch = c.pitch;
            st.s->action_flags = c.flags;
            for (int i = 0; i < 20; ++i) {
                if (i % 5 == 0) st.attack();
                st.frame(c.dt);
            }
            EXPECT_TRUE(std::isfinite(st.s->leg_time)) << c.velocity.x;
            EXPECT_TRUE(std::isfinite(st.s->upper_time)) << c.velocity.x;
            EXPECT_TRUE(std::isfinite(st.s->leg_yaw)) << c.velocity.x;
            EXPECT_LE(std::fabs(st.s->leg_yaw), 70);
            for (const kv::Mat4& m : st.s->skin)
                for (float v : m.m) ASSERT_TRUE(std::isfinite(v)) << c.velocity.x << " " << c.yaw;
        }
    }
}

TEST(SoldierAnimation, StandardFolderBodiesPose) {
    WorldRig rig;
    GameWorld& w = rig.loaded(testing::arena_load());
    ASSERT_FALSE(w.body_models.empty());
    for (auto& [id, s] : w.soldiers) {
        auto it = w.body_models.find(s.look_key);
        ASSERT_NE(it, w.body_models.end()) << s.look_key;
        s.body = it->second;
        s.alive = 1;
        s.held_weapon = s.last_held_weapon = s.weapons[0];
        s.velocity = {300, 0, 0};
        s.pitch = 20;
        s.action_flags = StAlive | StOnGround;
        for (int i = 0; i < 3; ++i) {
            rig.now += kDt;
            test_access(w).animate_soldiers(s, kDt);
        }
        EXPECT_EQ(s.leg_clip, "l_urf_01");
        EXPECT_NE(w.find_clip(s.leg_clip, s.look_key), nullptr) << s.look_key;
        EXPECT_NE(w.find_clip(s.upper_clip, s.look_key), nullptr) << s.upper_clip;
        EXPECT_NEAR(s.leg_yaw, 70, 1e-3f);
        ASSERT_EQ(s.skin.size(), s.body->bones.size());
        // The root, which no clip moves, is turned 70 degrees about the up axis.
        const uint32_t root = s.body->bone_index("Bip01");
        ASSERT_NE(root, kv::no_bone);
        const kv::Mat4 turn = s.model_pose[root] * s.body->bones[root].local.inverse();
        EXPECT_NEAR(turn.m[0], std::cos(70 * 0.017453292f), 1e-4f);
        EXPECT_NEAR(turn.m[2], -std::sin(70 * 0.017453292f), 1e-4f);
        EXPECT_NEAR(turn.m[5], 1, 1e-4f);
    }
}

TEST(SoldierAnimation, TourLine) {
    Stage st;
    EXPECT_EQ(test_access(st.w).remote_report(), "nobody");
    st.w.probe_target = 7;
    st.w.move_state.position = {0, 0, 0};
    st.s->position = {300, 0, 400};
    st.s->velocity = {300, 0, 0};
    st.s->held_weapon = st.s->last_held_weapon = wire(kRifle);
    st.s->history.resize(3);
    for (int i = 0; i < 3; ++i) st.frame();
    st.s->drawn_time = st.rig.now - 0.1;
    EXPECT_EQ(test_access(st.w).remote_report(), "Fern plays l_urf_01 + u_02_wait at 300 cm/s, legs 70 degrees off his aim, "
                                      "odd_rifle in hand (drawn), 3 snapshots buffered, 500 cm away");
    st.s->drawn_time = st.rig.now - 0.3;
    st.s->held_weapon = kNone;
    EXPECT_NE(test_access(st.w).remote_report().find("nothing in hand (NOT drawn)"), std::string::npos);
}

}  // namespace
}  // namespace lkv
