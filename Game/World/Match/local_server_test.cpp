// The local player against a match on the made-up host: walking, jumping and turning send
// Input the server takes as possible moves, and shots at an enemy standing where the client sees
// him are judged hits.
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Rules/maths.h"
#include "Game/Server/Match/match_test_support.h"
#include "Game/World/Match/server_rig_support.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using lkvs::Match;
using lkvs::testing::MatchRig;

TEST(LocalPlayerOnServer, MovesAreAcceptedAndShotsHit) {
    constexpr uint32_t kMe = 11, kHim = 12;
    testing::WorldRig client;
    if (!client.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";

    MatchRig rig(1, 50, 1);  // Team Deathmatch on the arena
    rig.h.maps().insert("arena", lkvs::make_server_map(kv1::data::fixtures::arena_map()));
    rig.room->settings.players = 2;
    rig.seat(kMe, 1011, "Me", 0, 0);
    rig.seat(kHim, 1012, "Him", 1, 0);
    rig.make();
    rig.begin();
    rig.dispatch(kHim, proto::encode(proto::LoadDone{}));

    const auto loads = rig.decoded<proto::MatchLoad>(kMe);
    ASSERT_EQ(loads.size(), 1u);
    GameWorld& w = client.make();
    w.clock_source = [&rig] { return rig.now; };
    w.sender = [&rig](std::vector<uint8_t> bytes, bool) { rig.dispatch(kMe, bytes); };
    w.set_up_match(loads[0], 0);

    testing::MatchFeed deliver(rig, kMe, client);
    ASSERT_TRUE(testing::load_until_ready(w)) << w.load_step_text();

    // A frame of both sides: the server at 120 Hz, the world at 60 Hz; the enemy's client reports
    // him standing where the server put him.
    uint32_t his_counter = 0;
    eng::Vec3 his_place;
    auto play = [&] {
        if (rig.match() && rig.match()->players.contains(kHim) && rig.match()->players.at(kHim).alive) {
            proto::Input in;
            in.counter = his_counter += 2;
            in.position = his_place;
            in.flags = proto::Input::kAlive | proto::Input::kOnGround;
            rig.dispatch(kHim, proto::encode(in));
        }
        rig.tick(1.0 / 120);
        rig.tick(1.0 / 120);
        deliver();
        w.update(1.0f / 60);
        client.app.window.input.end_frame();
    };
    for (int i = 0; i < 120 && !w.alive; ++i) play();
    ASSERT_EQ(w.alive, 1);
    ASSERT_TRUE(rig.match());

    // Two seconds of walking, turning and jumping.
    testing::hold(client, InGo, true);
    w.scripted_input.turn_rate = 90;
    const eng::Vec3 start = w.move_state.position;
    for (int i = 0; i < 120; ++i) {
        testing::hold(client, InJump, i % 40 < 3);
        play();
    }
    testing::hold(client, InGo, false);
    testing::hold(client, InJump, false);
    w.scripted_input.turn_rate = 0;
    for (int i = 0; i < 30; ++i) play();
    EXPECT_GT(eng::length(w.move_state.position - start), 100);

    // The enemy comes to stand 6 m away in the open, on the floor.
    for (int k = 0; k < 16; ++k) {
        const float a = float(k) * 0.3926991f;
        const eng::Vec3 eye = w.camera.eye;
        const eng::Vec3 there = eye + eng::Vec3{std::sin(a), 0, std::cos(a)} * 600.0f;
        eng::Bvh::Hit hit;
        w.collision->ray_cast(hit, eye, there);
        if (hit.fraction < 1) continue;
        his_place = ground_probe(static_cast<const BodySize&>(w.move_params), *w.collision, there - eng::Vec3{0, 160, 0});
        break;
    }
    for (int i = 0; i < 30; ++i) play();
    ASSERT_LT(eng::length(w.soldiers.at(kHim).position - his_place), 5);

    // Turn to the enemy as he is drawn, by mouse, and fire a few single shots at his chest.
    ASSERT_TRUE(w.soldiers.contains(kHim));
    uint32_t shots = 0;
    for (int i = 0; i < 240 && shots < 6 && rig.match(); ++i) {
        const GameWorld::Soldier& him = w.soldiers.at(kHim);
        if (!him.alive) break;
        const eng::Vec3 d = him.position + eng::Vec3{0, 120, 0} - w.camera.eye;
        const float want_yaw = float(std::atan2(d.x, d.z) / 0.017453292);
        const float want_pitch = float(std::atan2(d.y, std::hypot(d.x, d.z)) / 0.017453292);
        float turn = std::fmod(want_yaw - w.yaw + 540.0f, 360.0f) - 180.0f;
        client.app.window.input.mouse_dx = turn / (0.066f * client.app.settings.sensitivity);
        client.app.window.input.mouse_dy = (w.pitch - want_pitch) / (0.066f * client.app.settings.sensitivity);
        testing::hold(client, InShoot, i % 8 == 7);
        const uint32_t before = w.shots_fired;
        play();
        shots += w.shots_fired - before;
    }
    for (int i = 0; i < 30 && rig.match(); ++i) play();
    ASSERT_TRUE(rig.match());
    const Match::Player& me = rig.match()->players.at(kMe);
    EXPECT_EQ(me.impossible_moves, 0u);
    EXPECT_LT(eng::length(me.pos - w.move_state.position), 50);  // the server took the reported moves
    EXPECT_GT(shots, 0u);
    EXPECT_GE(me.shots, shots);
    EXPECT_GT(me.hits, 0u) << w.last_shot_text;
}

}  // namespace
}  // namespace lkv
