// A real server on its own thread plays a short match with two scripted clients over UDP on
// 127.0.0.1: a room, the load, a round of Team Battle to one round won, and the recording left
// on disk with its side file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Core/files.h"
#include "Engine/Net/client.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;
namespace pr = lkv::proto;

int64_t system_wall() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Joins the server on its own, keeps every message after the join, and once in a match sends
// its Input now and then from a fixed place.
struct Player {
    eng::net::Client net;
    std::string ticket;
    std::string manifest_id;
    bool joined = false;
    std::vector<std::vector<uint8_t>> messages;
    std::optional<eng::Vec3> stand_at;  // set once the match has begun
    float yaw = 0;
    uint32_t counter = 0;
    double next_input = 0;

    void pump(double now) {
        std::vector<eng::net::Event> events;
        net.poll(now, events);
        for (const eng::net::Event& e : events) {
            if (e.kind == eng::net::Event::connected) {
                net.send(hello_bytes(), true);
            } else if (e.kind == eng::net::Event::disconnected) {
                ADD_FAILURE() << "disconnected: " << e.reason;
            } else if (!e.data.empty()) {
                const Msg code = Msg(e.data[0]);
                if (code == Msg::ServerInfo) {
                    pr::ServerInfo info;
                    if (pr::decode(e.data, info)) manifest_id = info.manifest_id;
                    net.send(join_bytes(ticket), true);
                } else if (code == Msg::ManifestPart && !joined) {
                    net.send(ready_bytes(manifest_id), true);
                } else if (code == Msg::Welcome) {
                    joined = true;
                }
                if (joined) messages.push_back(e.data);
            }
        }
        if (stand_at && now >= next_input) {
            next_input = now + 1.0 / 30;
            pr::Input in;
            in.counter = ++counter;
            in.position = *stand_at;
            in.yaw = yaw;
            in.flags = pr::Input::kAlive | pr::Input::kOnGround;
            net.send(pr::encode(in), false);
        }
        net.flush(now);
    }
    size_t count(Msg code) const {
        size_t n = 0;
        for (const auto& m : messages) n += m[0] == uint8_t(code);
        return n;
    }
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& m : messages) {
            T v;
            if (m[0] == uint8_t(T::kCode) && pr::decode(m, v)) out.push_back(v);
        }
        return out;
    }
    template <class T>
    std::optional<T> last() const {
        auto v = all<T>();
        if (v.empty()) return std::nullopt;
        return v.back();
    }
    // Where in the stream the first message of that code came, or the stream's length.
    size_t first(Msg code) const {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i][0] == uint8_t(code)) return i;
        return messages.size();
    }
    template <class T>
    void send(const T& message) {
        net.send(pr::encode(message), true);
    }
};

TEST(MatchLoopback, AShortMatchIsPlayedRecordedAndClosed) {
    install_ticket_key();
    kv1::data::fixtures::TempFolder folder("lkvs-match-loop");
    ServerOptions o = loopback_options(folder.path(), kServerId, server_key());
    o.name = "Loopback";

    auto server = std::make_unique<Server>();
    server->link().set_responder([](std::string_view, std::string_view path, const Value& body) {
        KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") {
            const uint64_t account = body.get("account").as_uint();
            reply.json = make_profile(account, account == 61 ? "Vera" : "Gleb");
        }
        return reply;
    });
    // The synthetic arena stands in for a map of the client folder.
    server->maps().insert("arena", arena_server_map());
    std::string error;
    ASSERT_TRUE(server->run(o, &error)) << error;

    Player red, blue;
    const int64_t wall = system_wall();
    for (auto [client, account, name] : {std::tuple{&red, 61, "Vera"}, std::tuple{&blue, 62, "Gleb"}}) {
        TestTicket t;
        t.account = uint64_t(account);
        t.code_name = name;
        t.issued = wall;
        t.expiry = wall + 120;
        client->ticket = mint_ticket(t);
        ASSERT_TRUE(client->net.connect({0x7F000001, server->port()}, lkv::proto::kProtocolVersion,
                                        eng::clock_seconds()));
    }
    // Hang guard only: a round won and its 5 s pause take well under this.
    auto pump_until = [&](const std::function<bool()>& done) {
        const double give_up = eng::clock_seconds() + 60;
        while (!done() && eng::clock_seconds() < give_up) {
            red.pump(eng::clock_seconds());
            blue.pump(eng::clock_seconds());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pump_until([&] { return red.last<pr::ChannelList>() && blue.last<pr::ChannelList>(); }));

    uint8_t channel = 0;
    const pr::ChannelList list = *red.last<pr::ChannelList>();
    for (const auto& c : list.channels) {
        if (c.may_enter && c.kind == 5) {
            channel = c.id;
            break;
        }
    }
    ASSERT_NE(channel, 0);
    red.send(pr::JoinChannel{channel});
    blue.send(pr::JoinChannel{channel});
    ASSERT_TRUE(pump_until([&] { return red.last<pr::LobbyState>() && blue.last<pr::LobbyState>(); }));

    // Team Battle to one round: the first side wiped out loses the match.
    pr::CreateRoom create;
    create.settings.title = "Loop match";
    create.settings.mode = lkv::ModeTeamBattle;
    create.settings.map = "arena";
    create.settings.target = 1;
    red.send(create);
    ASSERT_TRUE(pump_until([&] { return red.last<pr::RoomState>().has_value(); }));
    pr::JoinRoom join;
    join.room = red.last<pr::RoomState>()->room;
    blue.send(join);
    ASSERT_TRUE(pump_until([&] {
        const auto s = blue.last<pr::RoomState>();
        return s && s->seats.size() == 2;
    }));
    blue.send(pr::SetTeam{1});
    blue.send(pr::SetReady{true});
    ASSERT_TRUE(pump_until([&] {
        const auto s = red.last<pr::RoomState>();
        return s && s->seats.size() == 2 && s->seats[1].team == 1 && s->seats[1].ready == 1;
    }));
    red.send(pr::StartMatch{});
    ASSERT_TRUE(pump_until([&] { return red.last<pr::MatchLoad>() && blue.last<pr::MatchLoad>(); }));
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
    ASSERT_TRUE(pump_until([&] { return red.count(Msg::MatchBegin) && blue.count(Msg::MatchBegin); }));
    // Facing each other across open floor, in plain sight and in reach.
    red.stand_at = eng::Vec3{-1500, 0.3f, -250};
    blue.stand_at = eng::Vec3{-1500, 0.3f, 250};
    blue.yaw = 180;
    ASSERT_TRUE(pump_until([&] { return red.count(Msg::Snapshot) >= 10 && blue.count(Msg::Snapshot) >= 10; }));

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
    ASSERT_TRUE(pump_until([&] {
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

    ASSERT_TRUE(pump_until([&] { return red.count(Msg::MatchOver) && blue.count(Msg::MatchOver); }));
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
    ASSERT_TRUE(pump_until([&] { return std::filesystem::exists(recording) && names_the_map(); }));
    EXPECT_GT(std::filesystem::file_size(recording), 0u);

    red.net.disconnect("done");
    blue.net.disconnect("done");
    server->stop();
    drop_ticket_key();
}

}  // namespace
