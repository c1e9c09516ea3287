// A real server on its own thread: two scripted clients over UDP on 127.0.0.1 meet in a channel,
// one makes a room and the other joins it.
#include <gtest/gtest.h>

#include <functional>

#include "Game/Server/Core/loopback_client.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
namespace pr = lkv::proto;

// Walks two network clients through one path: connect, receive the channel list, join a channel,
// make a room, join it. Each step sends one message and then pumps both clients until the expected
// kind of reply has arrived, since the server answers from its own thread. The room number in a's
// RoomState is compared with the lobby b receives and then used for b's join, so both clients must
// agree on it.
TEST(RoomsLoopback, TwoClientsMeetInARoom) {
    install_ticket_key();
    kv1::data::fixtures::TempFolder folder("lkvs-rooms-loop");
    ServerOptions o = loopback_options(folder.path(), kServerId, server_key());
    o.name = "Loopback";

    auto server = std::make_unique<Server>();
    server->set_web_responder(profile_responder({{51, "Anna"}, {52, "Boris"}}));
    std::string error;
    ASSERT_TRUE(server->run(o, &error)) << error;

    LoopClient a, b;
    ASSERT_TRUE(a.connect(*server, 51, "Anna"));
    ASSERT_TRUE(b.connect(*server, 52, "Boris"));
    // Hang guard only: each step takes a few ticks.
    auto pump = [&](const std::function<bool()>& done) { return pump_until({&a, &b}, done, 30); };
    ASSERT_TRUE(pump([&] { return a.last<pr::ChannelList>() && b.last<pr::ChannelList>(); }));

    const uint8_t channel = first_free_channel(*a.last<pr::ChannelList>());
    // Zero is no usable channel number, so the test ends here rather than joining with it.
    ASSERT_NE(channel, 0);
    a.send(pr::JoinChannel{channel});
    ASSERT_TRUE(pump([&] { return a.last<pr::LobbyState>().has_value(); }));
    pr::CreateRoom create;
    create.settings.title = "Loop room";
    create.settings.mode = 2;
    a.send(create);
    ASSERT_TRUE(pump([&] { return a.last<pr::RoomState>().has_value(); }));
    const uint16_t room = a.last<pr::RoomState>()->room;

    // b enters only after a's room exists, so the first LobbyState b gets already lists it.
    b.send(pr::JoinChannel{channel});
    ASSERT_TRUE(pump([&] { return b.last<pr::LobbyState>().has_value(); }));
    const auto lobby = *b.last<pr::LobbyState>();
    ASSERT_EQ(lobby.rooms.size(), 1u);
    EXPECT_EQ(lobby.rooms[0].room, room);
    EXPECT_EQ(lobby.rooms[0].title, "Loop room");
    EXPECT_EQ(lobby.rooms[0].host, "Anna");

    pr::JoinRoom join;
    join.room = room;
    b.send(join);
    // The seat count has to be checked: a already holds a RoomState with one seat from making the
    // room, so waiting for has_value() would end at once.
    auto two_seats = [](const LoopClient& c) {
        const auto s = c.last<pr::RoomState>();
        return s && s->seats.size() == 2;
    };
    ASSERT_TRUE(pump([&] { return two_seats(a) && two_seats(b); }));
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
