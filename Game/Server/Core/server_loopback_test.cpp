// A real server on its own thread and a scripted client over UDP on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Game/Server/Core/loopback_client.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;

// Runs the whole join over real sockets and real time: the client answers each server message with
// the next step until GamesState arrives, then both sides shut down. The test has no fixture, so
// it installs and drops the ticket key itself.
TEST(ServerLoopback, AScriptedClientJoinsARunningServer) {
    install_ticket_key();
    kv1::data::fixtures::TempFolder folder("lkvs-loop");
    ServerOptions o = loopback_options(folder.path(), kServerId, server_key());
    o.name = "Loopback";

    auto server = std::make_unique<Server>();
    // Set before the thread starts; called on the server thread only.
    server->set_web_responder([](std::string_view, std::string_view path, const Value& body) {
        // Requests other than the profile get status 200 with no JSON filled in, which is enough
        // for the server to carry on.
        KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") reply.json = make_profile(body.get("account").as_uint(), "Rook", 5000, 7, 2);
        return reply;
    });
    std::string error;
    ASSERT_TRUE(server->run(o, &error)) << error;
    EXPECT_TRUE(server->run(o, &error));  // already running: nothing more
    // Read once run has returned; the client needs this port to connect.
    ASSERT_NE(server->port(), 0);

    TestTicket t;
    // Ticket times come from the system clock, as the server here runs in real time, and leave the
    // join 120 seconds.
    const int64_t wall = system_wall();
    t.issued = wall;
    t.expiry = wall + 120;
    const std::string ticket = mint_ticket(t);

    eng::net::Client client;
    ASSERT_TRUE(client.connect({0x7F000001, server->port()}, lkv::proto::kProtocolVersion, eng::clock_seconds()));
    std::vector<Msg> after_ready;
    std::vector<eng::net::Event> events;
    bool got_info = false, got_manifest = false, closed = false;
    std::string manifest_id;
    // A hang guard only: the exchange takes a few ticks.
    const double give_up = eng::clock_seconds() + 30;
    // Ends on the last message of the joined sequence, on a disconnect, or when the guard time is
    // up. The checks after the loop then tell which parts arrived.
    while (eng::clock_seconds() < give_up && !closed &&
           (after_ready.empty() || after_ready.back() != Msg::GamesState)) {
        const double now = eng::clock_seconds();
        events.clear();
        client.poll(now, events);
        for (const eng::net::Event& e : events) {
            if (e.kind == eng::net::Event::connected) {
                client.send(hello_bytes(), true);
            } else if (e.kind == eng::net::Event::disconnected) {
                closed = true;
                // Recorded without leaving the test, so the later checks still run and show how
                // far the join got.
                ADD_FAILURE() << "disconnected: " << e.reason;
            } else if (!e.data.empty()) {
                const Msg code = Msg(e.data[0]);
                if (code == Msg::ServerInfo) {
                    lkv::proto::ServerInfo info;
                    ASSERT_TRUE(lkv::proto::decode(e.data, info));
                    EXPECT_EQ(info.name, "Loopback");
                    // Kept because Ready must name the manifest this server announced.
                    manifest_id = info.manifest_id;
                    got_info = true;
                    // Join waits for ServerInfo, since the server takes it from a greeted peer and
                    // ignores it before that.
                    client.send(join_bytes(ticket), true);
                } else if (code == Msg::ManifestPart) {
                    got_manifest = true;
                    client.send(ready_bytes(manifest_id), true);
                } else if (code == Msg::Refused) {
                    lkv::proto::Refused r;
                    ASSERT_TRUE(lkv::proto::decode(e.data, r));
                    ADD_FAILURE() << "refused: " << r.reason;
                } else if (got_manifest) {
                    // Reached only after a ManifestPart, so ServerInfo and the manifest stay out
                    // of the compared sequence.
                    after_ready.push_back(code);
                }
            }
        }
        // Flushed after the events are handled, so an answer queued in this pass need not wait for
        // the next one.
        client.flush(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(got_info);
    EXPECT_TRUE(got_manifest);
    EXPECT_EQ(after_ready, (std::vector<Msg>{Msg::Welcome, Msg::ShopState, Msg::Profile, Msg::Inventory,
                                             Msg::ChannelList, Msg::GamesState}));

    client.disconnect("done");
    server->stop();
    // Stopping must clear both the running state and the port, so a caller cannot go on using a
    // port that is closed.
    EXPECT_FALSE(server->running());
    EXPECT_EQ(server->port(), 0);
    server->stop();  // twice: nothing more
    EXPECT_TRUE(std::filesystem::exists(folder / "channels.cfg"));
    drop_ticket_key();
}

}  // namespace

namespace {

TEST(ServerLoopback, ATakenPortFailsTheStartWithItsSentence) {
    kv1::data::fixtures::TempFolder folder("lkvs-port");
    lkvs::ServerOptions o = lkvs::testing::loopback_options(folder.path(), 0, {});
    // There is no id or key in these options, and a start without an identity is refused unless
    // this is off.
    o.identity_required = false;
    lkvs::Server first;
    std::string error;
    ASSERT_TRUE(first.run(o, &error)) << error;
    // Takes the port the first server really has, while that server still holds it, so the second
    // cannot open it.
    o.port = first.port();
    lkvs::Server second;
    EXPECT_FALSE(second.run(o, &error));
    EXPECT_EQ(error, "Cannot open UDP port " + std::to_string(o.port) + " (another server running?)");
    // A failed run must leave the object as if it had not been started.
    EXPECT_FALSE(second.running());
    EXPECT_EQ(second.port(), 0);
}

}  // namespace
