// A real server on its own thread plays a short match with two scripted clients over UDP on
// 127.0.0.1: a room, the load, a round of Team Battle to one round won, and the recording left
// on disk with its side file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "Engine/Core/clock.h"
#include "Engine/Core/files.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/loopback_client.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"
#include "Game/Server/World/arena_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;
namespace pr = lkv::proto;

// Once in a match, sends its Input now and then from a fixed place.
struct Player : LoopClient {
    std::optional<eng::Vec3> stand_at;  // set once the match has begun
    float yaw = 0;
    uint32_t counter = 0;
    double next_input = 0;

    void before_flush(double now) override {
        if (!stand_at || now < next_input) return;
        next_input = now + 1.0 / 30;
        pr::Input in;
        in.counter = ++counter;
        in.position = *stand_at;
        in.yaw = yaw;
        in.flags = pr::Input::kAlive | pr::Input::kOnGround;
        net.send(pr::encode(in), false);
    }
};

TEST(MatchLoopback, AShortMatchIsPlayedRecordedAndClosed) {
    install_ticket_key();
    kv1::data::fixtures::TempFolder folder("lkvs-match-loop");
    ServerOptions o = loopback_options(folder.path(), kServerId, server_key());
    o.name = "Loopback";

    auto server = std::make_unique<Server>();
    server->set_web_responder(profile_responder({{61, "Vera"}, {62, "Gleb"}}));
    // The synthetic arena stands in for a map of the client folder.
    server->insert_map("arena", arena_server_map());
    std::string error;
    ASSERT_TRUE(server->run(o, &error)) << error;

    Player red, blue;
    ASSERT_TRUE(red.connect(*server, 61, "Vera"));
    ASSERT_TRUE(blue.connect(*server, 62, "Gleb"));
    // Hang guard only: a round won and its 5 s pause take well under this.
    auto pump = [&](const std::function<bool()>& done) { return pump_until({&red, &blue}, done, 60); };
    ASSERT_TRUE(pump([&] { return red.last<pr::ChannelList>() && blue.last<pr::ChannelList>(); }));

    const uint8_t channel = first_free_channel(*red.last<pr::ChannelList>());
    ASSERT_NE(channel, 0);
    red.send(pr::JoinChannel{channel});
    blue.send(pr::JoinChannel{channel});
    ASSERT_TRUE(pump([&] { return red.last<pr::LobbyState>() && blue.last<pr::LobbyState>(); }));

    // Team Battle to one round: the first side wiped out loses the match.
    pr::CreateRoom create;
    create.settings.title = "Loop match";
    create.settings.mode = lkv::ModeTeamBattle;
    create.settings.map = "arena";
    create.settings.target = 1;
    red.send(create);
    ASSERT_TRUE(pump([&] { return red.last<pr::RoomState>().has_value(); }));
    pr::JoinRoom join;
    join.room = red.last<pr::RoomState>()->room;
    blue.send(join);
    ASSERT_TRUE(pump([&] {
        const auto s = blue.last<pr::RoomState>();
        return s && s->seats.size() == 2;
    }));
    blue.send(pr::SetTeam{1});
    blue.send(pr::SetReady{true});
    ASSERT_TRUE(pump([&] {
        const auto s = red.last<pr::RoomState>();
        return s && s->seats.size() == 2 && s->seats[1].team == 1 && s->seats[1].ready == 1;
    }));
    red.send(pr::StartMatch{});
    ASSERT_TRUE(pump([&] { return red.last<pr::MatchLoad>() && blue.last<pr::MatchLoad>(); }));
    const pr::MatchLoad load = *red.last<pr::MatchLoad>();
    EXPECT_EQ(load.settings.map, "arena");
    ASSERT_EQ(load.players.size(), 2u);
    const uint32_t red_id = load.own_id, blue_id = blue.last<pr::MatchLoad>()->own_id;
    ASSERT_NE(red_id, blue_id);
    uint16_t gun = lkv::Loadout::kEmpty;
    for (const auto& p : load.players) {
        if (p.id == red_id) gun = p.loadout[lkv::Loadout::Primary];
    }
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(gun);
    ASSERT_NE(weapon, nullptr);

    red.send(pr::LoadDone{});
    blue.send(pr::LoadDone{});
    ASSERT_TRUE(pump([&] { return red.count(Msg::MatchBegin) && blue.count(Msg::MatchBegin); }));
    // Facing each other across open floor, in plain sight and in reach.
    red.stand_at = eng::Vec3{-1500, 0.3f, -250};
    blue.stand_at = eng::Vec3{-1500, 0.3f, 250};
    blue.yaw = 180;
    ASSERT_TRUE(pump([&] { return red.count(Msg::Snapshot) >= 10 && blue.count(Msg::Snapshot) >= 10; }));

    // Red fires at blue's chest at the weapon's rate until blue falls (the first shots may land
    // inside his spawn protection).
    const double interval = std::max(0.2, 60.0 / std::max(1.0f, weapon->rpm));
    double next_shot = 0;
    pr::Shoot shot;
    shot.weapon = int16_t(gun);
    shot.origin = *red.stand_at + eng::Vec3{0, 160, 0};
    shot.end = *blue.stand_at + eng::Vec3{0, 120, 0};
    shot.aim = eng::normalize(shot.end - shot.origin);
    pr::HitClaim claim;
    claim.victim = blue_id;
    claim.zone = 2;
    claim.point = shot.end;
    shot.claims = {claim};
    ASSERT_TRUE(pump([&] {
        if (eng::clock_seconds() >= next_shot) {
            next_shot = eng::clock_seconds() + interval;
            shot.counter = ++red.counter;
            red.send(shot);
        }
        return red.count(Msg::Kill) > 0;
    }));
    const pr::Kill kill = *red.last<pr::Kill>();
    EXPECT_EQ(kill.killer, red_id);
    EXPECT_EQ(kill.victim, blue_id);

    ASSERT_TRUE(pump([&] { return red.count(Msg::MatchOver) && blue.count(Msg::MatchOver); }));
    red.stand_at.reset();
    blue.stand_at.reset();
    const pr::MatchOver over = *red.last<pr::MatchOver>();
    EXPECT_EQ(over.winner, 0);
    EXPECT_NE(over.match_id, 0u);
    EXPECT_EQ(blue.last<pr::MatchOver>()->match_id, over.match_id);

    // In order: the load, the start, the snapshots, the round's end, the match's end.
    for (const Player* p : {&red, &blue}) {
        EXPECT_LT(p->first(Msg::MatchLoad), p->first(Msg::MatchBegin));
        EXPECT_LT(p->first(Msg::MatchBegin), p->first(Msg::Snapshot));
        EXPECT_LT(p->first(Msg::Snapshot), p->first(Msg::RoundEnd));
        EXPECT_LT(p->first(Msg::RoundEnd), p->first(Msg::MatchOver));
    }
    // Each side's snapshots hold both soldiers; the enemy's health shows only as 100 or 0.
    bool saw_both = false;
    for (const auto& s : red.all<pr::Snapshot>()) {
        if (s.items.size() != 2) continue;
        saw_both = true;
        for (const auto& item : s.items) {
            if (item.id == blue_id) {
                EXPECT_TRUE(item.health == 100 || item.health == 0);
            }
        }
    }
    EXPECT_TRUE(saw_both);

    // The recording and its side file are left behind once the match has closed them.
    const auto recording = server->recording_path(over.match_id);
    const auto info = recording.parent_path() / (std::to_string(over.match_id) + ".info");
    auto names_the_map = [&] {
        const auto text = eng::fs::read_file(info);
        return text && std::string(text->begin(), text->end()).find("arena") != std::string::npos;
    };
    ASSERT_TRUE(pump([&] { return std::filesystem::exists(recording) && names_the_map(); }));
    EXPECT_GT(std::filesystem::file_size(recording), 0u);

    red.net.disconnect("done");
    blue.net.disconnect("done");
    server->stop();
    drop_ticket_key();
}

}  // namespace
