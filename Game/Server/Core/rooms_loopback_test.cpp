// A real server on its own thread: two scripted clients over UDP on 127.0.0.1 meet in a channel,
// one makes a room and the other joins it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;
namespace pr = lkv::proto;

int64_t system_wall() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Joins the server on its own and keeps every message that comes after the join.
struct LoopClient {
    eng::net::Client net;
    std::string ticket;
    std::string manifest_id;
    bool joined = false;
    std::vector<std::vector<uint8_t>> messages;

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
        net.flush(now);
    }
    template <class T>
    std::optional<T> last() const {
        std::optional<T> out;
        for (const auto& m : messages) {
            T v;
            if (m[0] == uint8_t(T::kCode) && pr::decode(m, v)) out = v;
        }
        return out;
    }
    template <class T>
    void send(const T& message) {
        net.send(pr::encode(message), true);
    }
};

TEST(RoomsLoopback, TwoClientsMeetInARoom) {
    install_ticket_key();
    kv1::data::fixtures::TempFolder folder("lkvs-rooms-loop");
    ServerOptions o = loopback_options(folder.path(), kServerId, server_key());
    o.name = "Loopback";

    auto server = std::make_unique<Server>();
    server->link().set_responder([](std::string_view, std::string_view path, const Value& body) {
        KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") {
            const uint64_t account = body.get("account").as_uint();
            reply.json = make_profile(account, account == 51 ? "Anna" : "Boris");
        }
        return reply;
    });
    std::string error;
    ASSERT_TRUE(server->run(o, &error)) << error;

    LoopClient a, b;
    const int64_t wall = system_wall();
    for (auto [client, account, name] : {std::tuple{&a, 51, "Anna"}, std::tuple{&b, 52, "Boris"}}) {
        TestTicket t;
        t.account = uint64_t(account);
        t.code_name = name;
        t.issued = wall;
        t.expiry = wall + 120;
        client->ticket = mint_ticket(t);
        ASSERT_TRUE(client->net.connect({0x7F000001, server->port()}, lkv::proto::kProtocolVersion,
                                        eng::clock_seconds()));
    }
    // Hang guard only: each step takes a few ticks.
    auto pump_until = [&](const std::function<bool()>& done) {
        const double give_up = eng::clock_seconds() + 30;
        while (!done() && eng::clock_seconds() < give_up) {
            a.pump(eng::clock_seconds());
            b.pump(eng::clock_seconds());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pump_until([&] { return a.last<pr::ChannelList>() && b.last<pr::ChannelList>(); }));

    // The first free channel of the list both may enter.
    uint8_t channel = 0;
    const pr::ChannelList list = *a.last<pr::ChannelList>();
    for (const auto& c : list.channels) {
        if (c.may_enter && c.kind == 5) {
            channel = c.id;
            break;
        }
    }
    ASSERT_NE(channel, 0);
    a.send(pr::JoinChannel{channel});
    ASSERT_TRUE(pump_until([&] { return a.last<pr::LobbyState>().has_value(); }));
    pr::CreateRoom create;
    create.settings.title = "Loop room";
    create.settings.mode = 2;
    a.send(create);
    ASSERT_TRUE(pump_until([&] { return a.last<pr::RoomState>().has_value(); }));
    const uint16_t room = a.last<pr::RoomState>()->room;

    b.send(pr::JoinChannel{channel});
    ASSERT_TRUE(pump_until([&] { return b.last<pr::LobbyState>().has_value(); }));
    const auto lobby = *b.last<pr::LobbyState>();
    ASSERT_EQ(lobby.rooms.size(), 1u);
    EXPECT_EQ(lobby.rooms[0].room, room);
    EXPECT_EQ(lobby.rooms[0].title, "Loop room");
    EXPECT_EQ(lobby.rooms[0].host, "Anna");

    pr::JoinRoom join;
    join.room = room;
    b.send(join);
    auto two_seats = [](const LoopClient& c) {
        const auto s = c.last<pr::RoomState>();
        return s && s->seats.size() == 2;
    };
    ASSERT_TRUE(pump_until([&] { return two_seats(a) && two_seats(b); }));
    const auto state = *b.last<pr::RoomState>();
    EXPECT_EQ(state.seats[0].code_name, "Anna");
    EXPECT_TRUE(state.seats[0].host);
    EXPECT_EQ(state.seats[1].code_name, "Boris");
    EXPECT_FALSE(state.seats[1].host);

    a.net.disconnect("done");
    b.net.disconnect("done");
    server->stop();
    drop_ticket_key();
}

}  // namespace
