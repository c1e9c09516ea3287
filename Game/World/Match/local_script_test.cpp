// Ten seconds of scripted play on the arena from a fixed match seed: walking, turning, jumping,
// crouching, an automatic rifle and a shotgun fired at two soldiers and a grenade thrown send
// the same Input, Shoot and Throw bytes on every run.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::Bytes;
using testing::hold;
using testing::WorldRig;

const WeaponDef* first_of_class(uint8_t weapon_class, bool automatic) {
    for (const WeaponDef& w : weapons())
        if (w.weapon_class == weapon_class && w.automatic == automatic) return &w;
    return nullptr;
}

struct ScriptRun {
    std::vector<Bytes> sent;
    uint32_t inputs = 0, shots = 0, throws = 0, claims = 0;
    float walked = 0;
};

ScriptRun scripted_run() {
    const WeaponDef* rifle = first_of_class(ClassRifle, true);
    const WeaponDef* shotgun = first_of_class(ClassShotgun, false);
    const WeaponDef* frag = testing::grenade_of_kind(GrenadeFrag);
    EXPECT_TRUE(rifle && shotgun && frag);
    ScriptRun run;
    if (!rifle || !shotgun || !frag) return run;

    WorldRig rig;
    GameWorld& w = rig.loaded(testing::arena_load(2));  // Single Battle: everybody may be claimed
    w.ready = 1;
    proto::Spawn spawn;
    spawn.id = 1;
    spawn.team = 0;
    spawn.health = 100;
    spawn.loadout = default_loadout();
    spawn.loadout.weapons[0] = rifle->wire_number();
    spawn.loadout.weapons[3] = frag->wire_number();
    w.on_message(proto::encode(spawn));
    EXPECT_EQ(w.alive, 1);
    const eng::Vec3 start = w.move_state.position;
    const float y = float(w.yaw * 0.017453292);
    const eng::Vec3 ahead{std::sin(y), 0, std::cos(y)}, side{std::cos(y), 0, -std::sin(y)};
    // The two soldiers stand 4 and 5.5 m ahead of where the firing starts, short of the wall there.
    auto place_targets = [&] {
        const eng::Vec3 at = w.move_state.position;
        for (uint32_t id : {2u, 3u}) {
            GameWorld::Soldier& s = w.soldiers[id];
            s.alive = 1;
            s.position = id == 2 ? at + ahead * 400.0f : at + ahead * 550.0f + side * 30.0f;
            s.action_flags = StAlive | StOnGround;
        }
    };

    const int frames = 600;
    for (int f = 0; f < frames; ++f) {
        const float t = float(f) / 60.0f;
        hold(rig, InGo, t >= 0.5f && t < 2.5f);
        hold(rig, InJump, t >= 1.0f && t < 1.05f);
        hold(rig, InKnee, t >= 3.0f && t < 4.0f);
        w.scripted_input.turn_rate = t >= 2.5f && t < 3.0f ? 60.0f : t >= 3.0f && t < 3.5f ? -60.0f : 0.0f;
        if (f == 230) place_targets();
        if (f == 360) {
            w.slot_weapons[0] = shotgun->wire_number();
            w.magazine[0] = shotgun->magazine;
            w.reserve[0] = shotgun->reserve;
            w.fire_wait = 0;
        }
        if (f == 480) test_access(w).select_slot(3);
        const bool rifle_fire = t >= 4.0f && t < 6.0f;
        const bool shotgun_fire = t >= 6.2f && t < 8.0f && f % 30 < 3;
        const bool grenade = t >= 8.5f && t < 9.0f;
        hold(rig, InShoot, rifle_fire || shotgun_fire || grenade);
        rig.now += 1.0 / 60;
        w.update(1.0f / 60);
        rig.app.window.input.end_frame();
    }
    for (const auto& [m, reliable] : rig.sent) {
        if (m.empty()) continue;
        const auto code = proto::Msg(m[0]);
        if (code != proto::Msg::Input && code != proto::Msg::Shoot && code != proto::Msg::Throw) continue;
        run.sent.push_back(m);
        run.inputs += code == proto::Msg::Input;
        run.throws += code == proto::Msg::Throw;
        if (code == proto::Msg::Shoot) {
            proto::Shoot s;
            EXPECT_TRUE(proto::decode(m, s));
            run.shots += s.weapon != frag->number;
            run.claims += uint32_t(s.claims.size());
        }
    }
    run.walked = eng::length(w.move_state.position - start);
    return run;
}

TEST(LocalScript, TheSameScriptSendsTheSameBytes) {
    const ScriptRun first = scripted_run();
    const ScriptRun second = scripted_run();
    // At most 30 a second, never two within 1/30 s: at an even 60 frames a second that is every
    // second or third frame.
    EXPECT_GE(first.inputs, 195u);
    EXPECT_LE(first.inputs, 301u);
    EXPECT_GT(first.shots, 10u);
    EXPECT_EQ(first.throws, 1u);
    EXPECT_GT(first.walked, 300);
    EXPECT_GT(first.claims, 0u);
    EXPECT_EQ(first.sent, second.sent);
}

}  // namespace
}  // namespace lkv
