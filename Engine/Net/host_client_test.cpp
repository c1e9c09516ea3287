// Host and client on real 127.0.0.1 sockets, on a simulated clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Engine/Net/host.h"
#include "Engine/Net/transport_test_util.h"

namespace eng::net {
namespace {

// Runs a Host and a Client against each other over loopback UDP, and plays either side by hand
// from a bare socket where a test needs exact datagrams. The fixture owns both ends, a clock that
// moves only when a test moves it, and two event lists that polls append to, so a test clears them
// between stages. Pumping repeats a fixed round of polls and flushes until a condition on those
// lists holds. The last test leaves the fixture and runs on the real clock, because it measures
// round trips against arrival times.
constexpr uint32_t kVersion = 25;
constexpr uint32_t kLocal = 0x7F000001;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> m(size);
    // i * 7 alone repeats every 256 bytes, so i >> 8 shifts each block by one. With seed 3, byte 0
    // is 3 and byte 256 is 4, and a message put together with two such blocks swapped does not
    // compare equal.
    for (size_t i = 0; i < size; ++i) m[i] = uint8_t(i * 7 + seed + (i >> 8));
    return m;
}

// Copies the matching events in their order and leaves the list as it was, so callers can filter
// the same list again for another kind.
std::vector<Event> only(std::vector<Event>& events, int kind) {
    std::vector<Event> out;
    for (auto& e : events) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

// A bare socket that plays one side by hand.
struct RawPeer {
    UdpSocket socket;
    // Port 0 lets the system pick a free one; address() reads back which it was.
    RawPeer() { EXPECT_TRUE(socket.open(0, kLocal, false)); }
    Address address() const { return {kLocal, socket.local_port()}; }
    void send(const Address& to, const std::vector<uint8_t>& d) {
        // A failed ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(socket.send_to(to, d.data(), d.size()));
    }
    std::vector<std::vector<uint8_t>> receive_all() {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buffer[kReceiveBuffer];
        Address from;
        // Ends at the first negative result. An empty datagram gives 0 and is kept as an empty
        // entry.
        for (int n; (n = socket.receive(from, buffer, sizeof buffer)) >= 0;) {
            out.emplace_back(buffer, buffer + n);
        }
        return out;
    }
};

std::string reason_of(const std::vector<uint8_t>& d) {
    Reader r(d.data(), d.size());
    // The text follows 4 bytes of magic, 1 of type and 4 of nonce or connection id.
    r.position = 9;
    return r.string(kReasonMax);
}

// Lays out the handshake and goodbye datagrams: magic, type, a, then b and text when given. A
// connect carries nonce and version, an accept nonce and id, a refusal nonce and text, a goodbye
// id and text.
std::vector<uint8_t> datagram(uint8_t type, uint32_t a, std::optional<uint32_t> b,
                              std::optional<std::string> text = std::nullopt) {
    std::vector<uint8_t> d(kMagic, kMagic + 4);
    d.push_back(type);
    put(d, a);
    if (b) put(d, *b);
    if (text) put_string(d, *text);
    return d;
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override { start_host(8); }
    // Also restarts a running host, as the full-server test does to get a single slot. The port is
    // picked anew each time, so the server address has to be read again.
    void start_host(uint32_t max_peers) {
        ASSERT_TRUE(host.start(0, max_peers, kVersion, kLocal));
        server = {kLocal, host.local_port()};
    }
    // One pass of both owners' loops.
    void pass(double dt = 0.01, bool run_host = true) {
        // The client polls first and flushes last: what the host sends in this pass reaches the
        // client in the next one, and so does what the client flushes reach the host. With
        // run_host false the client runs on against a server that has gone quiet.
        now += dt;
        client.poll(now, client_events);
        if (run_host) {
            host.poll(now, host_events);
            host.flush(now);
        }
        client.flush(now);
    }
    template <class Done>
    bool pump(Done done, int passes = 500, double dt = 0.01) {
        // The condition is checked after each pass, never before the first. The defaults cover 500
        // * 0.01 = 5 simulated seconds, well inside the 12 seconds of silence that end a
        // connection.
        for (int i = 0; i < passes; ++i) {
            pass(dt);
            if (done()) return true;
        }
        return false;
    }
    uint32_t connect_client() {
        EXPECT_TRUE(client.connect(server, kVersion, now));
        // Both sides must agree: the client is connected once it has the accept, but the host
        // makes the peer only when data with the accepted id arrives. Call it with no older
        // connected event in host_events, or at(0) below returns that peer.
        EXPECT_TRUE(pump([&] {
            return client.state() == Client::connected && !only(host_events, Event::connected).empty();
        }));
        const uint32_t peer = only(host_events, Event::connected).at(0).peer;
        host_events.clear();
        client_events.clear();
        return peer;
    }

    Host host;
    Client client;
    Address server;
    // Simulated seconds, given to every poll and flush of the fixture's host and client unless a
    // test passes a time of its own.
    double now = 1000;
    std::vector<Event> host_events, client_events;
};

TEST_F(Loopback, ExchangeReliableAndUnreliableMessages) {
    ASSERT_TRUE(client.connect(server, kVersion, now));
    client.send(pattern(10, 1), true);   // waits for the accept
    client.send(pattern(10, 2), false);  // dropped: nothing unreliable leaves before the accept
    // The largest message a connection takes; one byte more ends it, as the oversize test below
    // shows.
    const auto big = pattern(65536, 3);
    ASSERT_TRUE(pump([&] { return !only(host_events, Event::message).empty(); }));
    const uint32_t peer = only(host_events, Event::connected).at(0).peer;
    ASSERT_EQ(only(client_events, Event::connected).size(), 1u);
    host_events.clear();

    client.send(big, true);
    for (uint8_t i = 0; i < 5; ++i) client.send(pattern(100, 10 + i), false);
    host.send(peer, big, true);
    host.send(peer, pattern(600, 20), false);
    ASSERT_TRUE(pump([&] {
        // Five unreliable messages and the big one.
        return only(host_events, Event::message).size() == 6 &&
               only(client_events, Event::message).size() == 2;
    }));
    auto at_host = only(host_events, Event::message);
    for (auto& e : at_host) EXPECT_EQ(e.peer, peer);
    EXPECT_EQ(at_host[0].data, pattern(100, 10));  // unreliable ones went in the first datagram
    int bigs = 0;
    // Counted rather than looked up by index, since the big message's place among the unreliable
    // ones is not fixed.
    for (auto& e : at_host) bigs += e.data == big;
    EXPECT_EQ(bigs, 1);
    auto at_client = only(client_events, Event::message);
    // The client's events carry peer 0; the host numbers its peers from 1.
    EXPECT_EQ(at_client[0].peer, 0u);
    EXPECT_TRUE((at_client[0].data == big && at_client[1].data == pattern(600, 20)) ||
                (at_client[1].data == big && at_client[0].data == pattern(600, 20)));
    // Everything acknowledged shortly after.
    ASSERT_TRUE(pump([&] { return host.pending_reliable(peer) == 0 && client.connection()->pending_reliable() == 0; }));
    EXPECT_NE(host.stats_of(peer), nullptr);
}

TEST_F(Loopback, RefusedForVersionAndWhenFull) {
    // One below kVersion, so the host answers with the refusal for an older game.
    ASSERT_TRUE(client.connect(server, 24, now));
    ASSERT_TRUE(pump([&] { return !client_events.empty(); }));
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].kind, Event::disconnected);
    EXPECT_EQ(client_events[0].reason, "Your game is older than this server's: update the game.");
    EXPECT_EQ(client.state(), Client::closed);
    // A refused connect never becomes a peer, so the host's owner hears nothing of it.
    EXPECT_TRUE(host_events.empty());

    start_host(1);
    client_events.clear();
    connect_client();
    Client second;
    ASSERT_TRUE(second.connect(server, kVersion, now));
    std::vector<Event> second_events;
    // Only the second client and the host run here, for at most 0.5 s, so the first client's
    // silence does not free the slot. The host is never flushed: the refusal leaves from its poll.
    for (int i = 0; i < 50 && second_events.empty(); ++i) {
        second.poll(now += 0.01, second_events);
        host.poll(now, host_events);
    }
    ASSERT_EQ(second_events.size(), 1u);
    EXPECT_EQ(second_events[0].reason, "server is full");
}

TEST_F(Loopback, FloodingPeerIsDroppedAndTold) {
    RawPeer raw;
    raw.send(server, datagram(kConnect, 4242, kVersion));
    host.poll(now, host_events);
    const auto replies = raw.receive_all();
    ASSERT_EQ(replies.size(), 1u);
    Reader r(replies[0].data(), replies[0].size());
    r.position = 9;
    // The accept holds the connection id after magic, type and nonce. This is the id data
    // datagrams carry, not the peer number in events.
    const uint32_t id = r.read<uint32_t>();
    // 768 at one instant are allowed, the 769th is not. Batches keep the socket buffer small.
    uint16_t sequence = 0;
    // 8 * 96 = 768, exactly datagram_burst. The clock stands still, so the budget of 256 a second
    // gains nothing between batches.
    for (int batch = 0; batch < 8; ++batch) {
        for (int i = 0; i < 96; ++i) raw.send(server, testing::make_data(id, sequence++, 0xFFFF, 0, {}));
        host.poll(now, host_events);
        ASSERT_TRUE(only(host_events, Event::disconnected).empty());
    }
    raw.send(server, testing::make_data(id, sequence++, 0xFFFF, 0, {}));
    host.poll(now, host_events);
    auto dropped = only(host_events, Event::disconnected);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].reason, "flooding");
    const auto goodbyes = raw.receive_all();
    // The goodbye comes in three copies. The accept was read earlier and this test never flushes
    // the host, so nothing else is waiting on the socket.
    ASSERT_EQ(goodbyes.size(), 3u);
    for (const auto& d : goodbyes) {
        EXPECT_EQ(d[4], kDisconnect);
        EXPECT_EQ(reason_of(d), "flooding");
    }
}

TEST_F(Loopback, SilenceEndsConnectionsOnBothSides) {
    // The host gives up on a client that stopped talking.
    const uint32_t peer = connect_client();
    host.poll(now, host_events);  // the client's last datagram
    const double silent_since = now;
    // Exactly 12 seconds of silence still keeps the peer; the limit has to be passed.
    host.poll(silent_since + 12.0, host_events);
    EXPECT_TRUE(host_events.empty());
    host.poll(silent_since + 12.02, host_events);
    ASSERT_EQ(host_events.size(), 1u);
    EXPECT_EQ(host_events[0].peer, peer);
    EXPECT_EQ(host_events[0].reason, "timed out");

    // The client gives up on a server that stopped talking.
    host_events.clear();
    connect_client();
    const double last = now;
    while (now < last + 12.5 && client_events.empty()) pass(0.1, false);
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].reason, "lost connection to server");
    // The client's limit is also 12 seconds. Steps of 0.1 s up to 12.5 leave a few polls in which
    // to notice it.
    EXPECT_GT(now - last, 12.0);
    EXPECT_EQ(client.state(), Client::closed);
}

TEST_F(Loopback, ConnectToSilentAddressGivesUpAfterSixSeconds) {
    RawPeer silent;
    ASSERT_TRUE(client.connect(silent.address(), kVersion, now));
    const double start = now;
    size_t connects = 0;
    while (client_events.empty()) {
        client.poll(now, client_events);
        for (const auto& d : silent.receive_all()) {
            EXPECT_EQ(d.size(), kConnectSize);
            EXPECT_EQ(d[4], kConnect);
            ++connects;
        }
        // A sixteenth of a second is exact in binary, so four steps make exactly the 0.25 s
        // between connects and rounding cannot shift the count of 6.0 / 0.25 + 1 = 25.
        now += 0.0625;
    }
    EXPECT_EQ(connects, 25u);  // at 0, 0.25, ... 6.0 s
    EXPECT_EQ(client_events[0].reason, "no response from server");
    EXPECT_GT(now - start, 6.0);
    // The clock has moved one step past the poll that gave up: giving up at 6.0625 reads 6.125
    // here.
    EXPECT_LT(now - start, 6.2);
}

TEST_F(Loopback, KickStopAndReconnect) {
    uint32_t peer = connect_client();
    host.kick(peer, "You were kicked.");
    // The client polls before the host in a pass and still gets the reason, so kick sends its
    // goodbye without waiting for a flush. The host's own event comes with its poll.
    pass();
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].reason, "You were kicked.");
    ASSERT_EQ(host_events.size(), 1u);
    EXPECT_EQ(host_events[0].reason, "You were kicked.");
    host_events.clear();
    client_events.clear();

    // A client that reconnects keeps its port; the server sees the old peer go first.
    peer = connect_client();
    const uint16_t port = client.local_port();
    // Connecting while still connected ends the old connection with "reconnecting" and keeps the
    // socket, so the new connect comes from an address that has a live peer.
    ASSERT_TRUE(client.connect(server, kVersion, now));
    EXPECT_EQ(client.local_port(), port);
    ASSERT_TRUE(pump([&] { return !only(host_events, Event::connected).empty(); }));
    // Within one poll the goodbye's event comes after the new peer's.
    auto gone = only(host_events, Event::disconnected);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].peer, peer);
    EXPECT_EQ(gone[0].reason, "reconnecting");
    const uint32_t new_peer = only(host_events, Event::connected).at(0).peer;
    EXPECT_NE(new_peer, peer);
    client.send(pattern(20, 5), true);
    ASSERT_TRUE(pump([&] { return !only(host_events, Event::message).empty(); }));
    EXPECT_EQ(only(host_events, Event::message)[0].peer, new_peer);

    client_events.clear();
    host_events.clear();
    host.stop();
    // The goodbye was sent inside stop, so the client needs only its own poll to read it.
    pass(0.01, false);
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].reason, "server shutting down");
    EXPECT_TRUE(host_events.empty());
}

// A message over 65,536 bytes breaks the receiving connection: whichever side receives it ends
// the connection at once with "message too large" and tells the other.
TEST_F(Loopback, OversizeMessageEndsTheConnectionAtOnce) {
    for (bool from_host : {true, false}) {
        SCOPED_TRACE(from_host ? "host sends" : "client sends");
        host_events.clear();
        client_events.clear();
        const uint32_t peer = connect_client();
        if (from_host) {
            host.send(peer, pattern(65537, 1), true);
        } else {
            client.send(pattern(65537, 1), true);
        }
        const double start = now;
        ASSERT_TRUE(pump([&] {
            return !only(client_events, Event::disconnected).empty() &&
                   !only(host_events, Event::disconnected).empty();
        }));
        // Far below the 12 second limit, so the connection ended by the goodbye and not by
        // silence.
        EXPECT_LT(now - start, 0.5);
        EXPECT_EQ(only(client_events, Event::disconnected)[0].reason, "message too large");
        EXPECT_EQ(only(host_events, Event::disconnected)[0].reason, "message too large");
        EXPECT_EQ(client.state(), Client::closed);
    }
}

// The client's handshake against a server played by hand.
TEST_F(Loopback, ClientIgnoresStrayAnswers) {
    RawPeer fake;
    ASSERT_TRUE(client.connect(fake.address(), kVersion, now));
    const Address client_address{kLocal, client.local_port()};
    client.poll(now, client_events);
    const auto connects = fake.receive_all();
    ASSERT_EQ(connects.size(), 1u);
    Reader r(connects[0].data(), connects[0].size());
    // Past the magic and the type; the nonce comes first, then the version.
    r.position = 5;
    const uint32_t nonce = r.read<uint32_t>();
    EXPECT_EQ(r.read<uint32_t>(), kVersion);

    // Flipping one bit of the nonce is enough to make the answer belong to no current attempt.
    fake.send(client_address, datagram(kAccept, nonce ^ 2, 0x51u));  // an earlier attempt's
    RawPeer stranger;
    stranger.send(client_address, datagram(kAccept, nonce, 0x53u));  // another address
    client.poll(now += 0.01, client_events);
    EXPECT_EQ(client.state(), Client::connecting);
    fake.send(client_address, datagram(kAccept, nonce, 0x55u));
    fake.send(client_address, datagram(kAccept, nonce, 0x57u));  // second accept: ignored
    fake.send(client_address, datagram(kRefuse, nonce, std::nullopt, "no"));  // too late
    // Carries the id of the second accept, so it would end the connection had that accept replaced
    // the first.
    fake.send(client_address, datagram(kDisconnect, 0x57u, std::nullopt, "wrong id"));
    client.poll(now += 0.01, client_events);
    // One poll read all four datagrams, and only the first accept made an event.
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].kind, Event::connected);
    EXPECT_EQ(client.connection()->id(), 0x55u);
    // With no text in the goodbye the client supplies a reason of its own.
    fake.send(client_address, datagram(kDisconnect, 0x55u, std::nullopt, ""));
    client.poll(now += 0.01, client_events);
    ASSERT_EQ(client_events.size(), 2u);
    EXPECT_EQ(client_events[1].reason, "disconnected by server");

    // A refusal with an empty reason.
    client_events.clear();
    ASSERT_TRUE(client.connect(fake.address(), kVersion, now));
    client.poll(now, client_events);
    const auto again = fake.receive_all();
    ASSERT_EQ(again.size(), 1u);
    Reader r2(again[0].data(), again[0].size());
    r2.position = 5;
    const uint32_t nonce2 = r2.read<uint32_t>();
    // Every attempt needs a new nonce, or a late answer to the last one could settle this one.
    EXPECT_NE(nonce2, nonce);
    fake.send({kLocal, client.local_port()}, datagram(kRefuse, nonce2, std::nullopt, ""));
    client.poll(now += 0.01, client_events);
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].reason, "connection refused");

    // Disconnect makes no event.
    client_events.clear();
    ASSERT_TRUE(client.connect(fake.address(), kVersion, now));
    client.disconnect("closed");
    client.poll(now += 1, client_events);
    EXPECT_TRUE(client_events.empty());
    EXPECT_EQ(client.state(), Client::closed);
}

}  // namespace
}  // namespace eng::net

namespace eng::net {
namespace {

// A client whose owner runs on eng::clock_seconds and reads its socket half a second after the
// host's answers came (a slow frame): stamped with their arrival, those answers leave that wait
// out of the round trip; taken at the poll, they count it in.
TEST(LoopbackArrivals, AReadingLateByAFrameKeepsItsWaitOutOfTheRoundTrip) {
    constexpr double kLate = 0.5;
    for (const bool stamped : {false, true}) {
        SCOPED_TRACE(stamped ? "arrival times" : "poll times");
        Host host;
        ASSERT_TRUE(host.start(0, 2, kVersion, kLocal));
        Client client;
        client.arrival_times = stamped;
        // Real time rather than the fixture's clock, so that the client's times and the arrival
        // stamps can be compared.
        ASSERT_TRUE(client.connect({kLocal, host.local_port()}, kVersion, eng::clock_seconds()));
        std::vector<Event> events;
        const double begun = eng::clock_seconds();
        // Pings go out every quarter second: a few seconds of passes take several samples.
        while (eng::clock_seconds() - begun < 1.5) {
            const double sent = eng::clock_seconds();
            client.flush(sent);
            host.poll(sent, events);
            host.flush(sent);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The client is told it is half a second later than it is, which stands in for the
            // slow frame without sleeping through it. The next flush goes back to the real time.
            client.poll(eng::clock_seconds() + kLate, events);
        }
        // Stops here if the handshake never finished, since the next line reads through the
        // pointer.
        ASSERT_NE(client.connection(), nullptr);
        const float rtt = client.connection()->stats().rtt;
        if (stamped) {
            EXPECT_LT(rtt, kLate / 2);
        } else {
            // Counted in, the wait makes a sample a little over 0.5 s, and left out only some
            // milliseconds remain. The bounds of 0.4 and 0.25 keep the two cases apart with room
            // for a slow machine.
            EXPECT_GT(rtt, kLate * 0.8);
        }
    }
}

}  // namespace
}  // namespace eng::net
