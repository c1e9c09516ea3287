// The host's protocol, driven without a socket so that any sender address can be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "Engine/Core/log.h"
#include "Engine/Net/host.h"
#include "Engine/Net/transport_test_util.h"

namespace eng::net {
namespace {

using testing::make_data;
using Datagrams = std::vector<std::vector<uint8_t>>;

constexpr uint32_t kVersion = 25;
const Address kRemote{0x0A000001, 40000};  // 10.0.0.1

std::vector<uint8_t> connect_datagram(uint32_t nonce, uint32_t version = kVersion) {
    std::vector<uint8_t> d(kMagic, kMagic + 4);
    d.push_back(kConnect);
    put(d, nonce);
    put(d, version);
    return d;
}

struct Sent {
    Address to;
    std::vector<uint8_t> data;
};

class HostTest : public ::testing::Test {
protected:
    void start(uint32_t max_peers) {
        host.start_unbound(max_peers, kVersion, [this](const Address& to, std::span<const uint8_t> d) {
            sent.push_back({to, std::vector<uint8_t>(d.begin(), d.end())});
        });
    }
    void SetUp() override { start(64); }

    std::vector<Event> take(const Address& from, const std::vector<uint8_t>& d) {
        std::vector<Event> out;
        host.take_datagram(from, d, now, out);
        return out;
    }
    std::vector<Event> poll() {
        std::vector<Event> out;
        host.poll(now, out);
        return out;
    }
    // The id of the accept the last datagram brought, 0 without one.
    uint32_t accepted_id() const {
        if (sent.size() != 1 || sent[0].data.size() != 13 || sent[0].data[4] != kAccept) return 0;
        Reader r(sent[0].data.data(), sent[0].data.size());
        r.position = 9;
        return r.read<uint32_t>();
    }
    // The client's first data datagram of a connection: a keep-alive before packet 0.
    static std::vector<uint8_t> proof(uint32_t id) { return make_data(id, 0xFFFF, 0xFFFF, 0, {}); }
    // Connects, proves the address with a first data datagram and returns the connection id.
    uint32_t join(const Address& from, uint32_t nonce, uint32_t* peer = nullptr) {
        sent.clear();
        EXPECT_TRUE(take(from, connect_datagram(nonce)).empty());
        const uint32_t id = accepted_id();
        EXPECT_NE(id, 0u);
        if (id == 0) return 0;
        const auto events = take(from, proof(id));
        EXPECT_EQ(events.size(), 1u);
        if (events.size() != 1 || events[0].kind != Event::connected) return 0;
        if (peer) *peer = events[0].peer;
        return id;
    }
    static std::string refusal(const std::vector<uint8_t>& d) {
        if (d.size() < 9 || d[4] != kRefuse) return "(not a refusal)";
        Reader r(d.data(), d.size());
        r.position = 9;
        return r.string(kReasonMax);
    }
    static std::string disconnect_reason(const std::vector<uint8_t>& d) {
        if (d.size() < 9 || d[4] != kDisconnect) return "(not a disconnect)";
        Reader r(d.data(), d.size());
        r.position = 9;
        return r.string(kReasonMax);
    }

    // Before the host: its destructor still says goodbye through the sink.
    std::vector<Sent> sent;
    Host host;
    double now = 100;
};

// A connect is answered but makes nothing: the peer comes with the first data datagram that
// carries the accept's id from the address it was given to, within 8 s.
TEST_F(HostTest, ConnectHandshake) {
    // 12 bytes: no answer.
    auto short_connect = connect_datagram(5);
    short_connect.pop_back();
    EXPECT_TRUE(take(kRemote, short_connect).empty());
    EXPECT_TRUE(sent.empty());

    // The same connect twice: two identical accepts, and no peer yet.
    EXPECT_TRUE(take(kRemote, connect_datagram(5)).empty());
    EXPECT_TRUE(take(kRemote, connect_datagram(5)).empty());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, sent[1].data);
    EXPECT_EQ(sent[0].data.size(), 13u);
    EXPECT_EQ(host.peer_count(), 0u);
    sent.pop_back();
    const uint32_t id = accepted_id();

    // The id proves only the address it was given to, and only for a while.
    EXPECT_TRUE(take(Address{kRemote.ip, uint16_t(kRemote.port + 1)}, proof(id)).empty());
    EXPECT_TRUE(take(Address{kRemote.ip + 1, kRemote.port}, proof(id)).empty());
    EXPECT_TRUE(take(kRemote, proof(id ^ 0x100)).empty());
    auto head_only = proof(id);
    head_only.pop_back();
    EXPECT_TRUE(take(kRemote, head_only).empty());
    now += 8;
    EXPECT_TRUE(take(kRemote, proof(id)).empty());
    EXPECT_EQ(host.peer_count(), 0u);
    now -= 1;
    const auto first = take(kRemote, proof(id));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, Event::connected);
    EXPECT_EQ(host.peer_count(), 1u);
    EXPECT_EQ(host.address_of(first[0].peer), kRemote);
    EXPECT_EQ(host.stats_of(first[0].peer)->datagrams_received, 1u);

    // A new nonce from the same address, in the same second: another id, and the peer stays.
    sent.clear();
    EXPECT_TRUE(take(kRemote, connect_datagram(9)).empty());
    const uint32_t second_id = accepted_id();
    EXPECT_NE(second_id, 0u);
    EXPECT_NE(second_id, id);
    EXPECT_EQ(host.peer_count(), 1u);
    // Once the new connection proves the address, it replaces the peer, in this order.
    auto again = take(kRemote, proof(second_id));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].kind, Event::disconnected);
    EXPECT_EQ(again[0].peer, first[0].peer);
    EXPECT_EQ(again[0].reason, "reconnected");
    EXPECT_EQ(again[1].kind, Event::connected);
    EXPECT_GT(again[1].peer, first[0].peer);
    EXPECT_EQ(host.peer_count(), 1u);
    // The old id is no one's now.
    EXPECT_TRUE(take(kRemote, make_data(id, 0, 0xFFFF, 0, {{0, 0, {1}}})).empty());
}

// A forged connect in a player's name (his address and port, a new nonce) is answered to him and
// changes nothing: he plays on, and no event comes.
TEST_F(HostTest, ForgedConnectLeavesTheLivePeerAlone) {
    uint32_t peer = 0;
    Connection client(join(kRemote, 1, &peer), now);
    size_t answers = 0;
    std::vector<uint8_t> message;
    std::vector<Event> lost;
    for (int tick = 0; tick < 600; ++tick) {  // 20 s at 30 ticks a second
        now += 1.0 / 30;
        std::vector<Event> events;
        if (tick % 30 == 0) host.take_datagram(kRemote, connect_datagram(1000 + uint32_t(tick)), now, events);
        client.send({1}, true);
        Datagrams from_client;
        client.build_datagrams(now, from_client);
        for (const auto& d : from_client) host.take_datagram(kRemote, d, now, events);
        host.poll(now, events);
        for (const Event& e : events) {
            if (e.kind == Event::message) host.send(e.peer, {2}, true);
            if (e.kind != Event::message) lost.push_back(e);
        }
        sent.clear();
        host.flush(now);
        for (const Sent& d : sent) {
            if (d.data[4] == kData) testing::feed(client, d.data, now);
        }
        while (client.take_message(message)) ++answers;
    }
    EXPECT_TRUE(lost.empty()) << lost[0].reason;
    EXPECT_EQ(host.peer_count(), 1u);
    EXPECT_EQ(host.address_of(peer), kRemote);
    EXPECT_GE(answers, 590u);
}

// Connects from a thousand addresses that never answer, against a server with room for eight:
// no slot is taken, nothing is logged, and a player who comes after them gets in.
TEST_F(HostTest, ForgedConnectsTakeNoSlot) {
    start(8);
    uint32_t players[2] = {};
    join(Address{0x0A000101, 1}, 1, &players[0]);
    join(Address{0x0A000102, 1}, 1, &players[1]);
    const std::string log_path = ::testing::TempDir() + "forged_connects.log";
    eng::log::open(log_path, false);
    sent.clear();
    for (uint32_t i = 0; i < 1000; ++i) {
        EXPECT_TRUE(take(Address{0xC0000000 + i, uint16_t(1000 + i)}, connect_datagram(i)).empty());
        if (i % 50 == 0) now += 0.15;
    }
    poll();
    eng::log::close();
    EXPECT_EQ(sent.size(), 1000u);  // their accepts
    EXPECT_EQ(host.peer_count(), 2u);
    std::ifstream log(log_path);
    const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines, "");
    std::remove(log_path.c_str());

    uint32_t late = 0;
    EXPECT_NE(join(Address{0x0A000103, 1}, 1, &late), 0u);
    EXPECT_NE(late, 0u);
    EXPECT_EQ(host.peer_count(), 3u);
}

// Accept, refusal and goodbye as bytes, written out by hand from the datagram table.
TEST_F(HostTest, HandshakeAndGoodbyeBytes) {
    const std::vector<uint8_t> connect = {'L', 'K', 'V', '1', 0x01, 0x78, 0x56, 0x34, 0x12,
                                          0x19, 0x00, 0x00, 0x00};
    EXPECT_TRUE(take(kRemote, connect).empty());
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> accept = sent[0].data;
    const auto events = take(kRemote, proof(accepted_id()));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(accept.size(), 13u);
    const std::vector<uint8_t> accept_head = {'L', 'K', 'V', '1', 0x02, 0x78, 0x56, 0x34, 0x12};
    EXPECT_TRUE(std::equal(accept_head.begin(), accept_head.end(), accept.begin()));
    EXPECT_EQ(accept[9] & 1, 1);  // connection ids are never 0

    sent.clear();
    host.kick(events[0].peer, "Bye");
    ASSERT_EQ(sent.size(), 3u);
    std::vector<uint8_t> goodbye = {'L', 'K', 'V', '1', 0x05};
    goodbye.insert(goodbye.end(), accept.begin() + 9, accept.end());
    goodbye.insert(goodbye.end(), {3, 'B', 'y', 'e'});
    for (const Sent& s : sent) EXPECT_EQ(s.data, goodbye);

    start(0);
    sent.clear();
    take(kRemote, connect);
    std::vector<uint8_t> refuse = {'L', 'K', 'V', '1', 0x03, 0x78, 0x56, 0x34, 0x12, 14};
    for (char ch : std::string_view("server is full")) refuse.push_back(uint8_t(ch));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, refuse);
}

TEST_F(HostTest, Refusals) {
    struct Case {
        uint32_t max_peers;
        uint32_t version;
        const char* reason;
    };
    const Case cases[] = {
        {4, 24, "Your game is older than this server's: update the game."},
        {4, 26,
         "This server is out of date (your game is newer): it cannot be joined until its owner "
         "updates it."},
        {0, kVersion, "server is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        start(c.max_peers);
        sent.clear();
        EXPECT_TRUE(take(kRemote, connect_datagram(77, c.version)).empty());
        ASSERT_EQ(sent.size(), 1u);
        Reader r(sent[0].data.data(), sent[0].data.size());
        r.position = 5;
        EXPECT_EQ(r.read<uint32_t>(), 77u);
        EXPECT_EQ(refusal(sent[0].data), c.reason);
    }

    start(2);
    join(Address{0x0A000001, 1}, 1);
    join(Address{0x0A000002, 1}, 1);
    sent.clear();
    take(Address{0x0A000003, 1}, connect_datagram(1));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(refusal(sent[0].data), "server is full");
}

TEST_F(HostTest, PerAddressLimits) {
    // 16 at once from one address; the 17th is refused.
    for (uint16_t port = 1; port <= 16; ++port) ASSERT_NE(join(Address{kRemote.ip, port}, 1), 0u);
    sent.clear();
    take(Address{kRemote.ip, 17}, connect_datagram(1));
    EXPECT_EQ(refusal(sent.at(0).data), "too many connections from your address");

    // 30 accepted in a minute, even if they all left, and the next waits for the oldest to age.
    const Address other{0x0A000002, 1};
    const double start = now;
    for (int i = 0; i < 30; ++i) {
        const uint32_t id = join(other, uint32_t(i + 1));
        take(other, make_disconnect(id, ""));
        now += 1;
    }
    sent.clear();
    take(other, connect_datagram(99));
    EXPECT_EQ(refusal(sent.at(0).data), "connecting too often: wait a minute and try again");
    // Refused attempts do not count: at start + 60 s the oldest has aged out.
    now = start + 60;
    EXPECT_NE(join(other, 100), 0u);

    // The loopback address skips both limits unless asked.
    for (uint16_t port = 1; port <= 40; ++port) {
        ASSERT_NE(join(Address{0x7F000001, port}, 1), 0u) << port;
    }
}

TEST_F(HostTest, DatagramAndMessageBudgets) {
    uint32_t peer = 0;
    const uint32_t id = join(kRemote, 3, &peer);
    // 768 datagrams in one instant, the first data datagram of the join among them, are within
    // the burst.
    for (uint16_t s = 0; s < 767; ++s) {
        auto events = take(kRemote, make_data(id, s, 0xFFFF, 0, {}));
        ASSERT_TRUE(events.empty()) << s;
    }
    // A second later 256 more have been earned.
    now += 1;
    for (uint16_t s = 768; s < 768 + 256; ++s) ASSERT_TRUE(take(kRemote, make_data(id, s, 0xFFFF, 0, {})).empty());
    sent.clear();
    auto events = take(kRemote, make_data(id, 2000, 0xFFFF, 0, {testing::Chunk{0, 0, {1}}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::disconnected);
    EXPECT_EQ(events[0].reason, "flooding");
    ASSERT_EQ(sent.size(), 3u);
    for (const Sent& s : sent) EXPECT_EQ(disconnect_reason(s.data), "flooding");
    EXPECT_EQ(host.peer_count(), 0u);

    // Messages: 768 in one datagram pass, the next one does not, and is not delivered.
    const uint32_t id2 = join(kRemote, 4, &peer);
    std::vector<testing::Chunk> many(768, testing::Chunk{0, 0, {}});
    events = take(kRemote, make_data(id2, 0, 0xFFFF, 0, many));
    EXPECT_EQ(events.size(), 768u);
    events = take(kRemote, make_data(id2, 1, 0xFFFF, 0, {testing::Chunk{0, 0, {}}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, "flooding");
}

// A peer that never sends its first fragment and sends the rest of the window: chunks larger
// than a fragment are refused whole, and full ones are held only up to the host's cap, past which
// the peer is dropped for flooding.
TEST_F(HostTest, OutOfOrderFragmentsAreBounded) {
    host.datagram_burst = 4096;
    uint32_t peer = 0;
    const uint32_t id = join(kRemote, 1, &peer);
    for (uint16_t s = 1; s < 1024; ++s) {
        const auto events = take(kRemote, make_data(id, s, 0xFFFF, 0, {{kChunkReliable, s, std::vector<uint8_t>(2000, 1)}}));
        ASSERT_TRUE(events.empty()) << s;
    }
    EXPECT_EQ(host.address_of(peer), kRemote);

    const Address other{kRemote.ip, uint16_t(kRemote.port + 1)};
    const uint32_t id2 = join(other, 2, &peer);
    const size_t held_at_most = host.early_bytes_max / kFragmentMax;
    for (uint16_t s = 1; s <= held_at_most; ++s) {
        ASSERT_TRUE(take(other, make_data(id2, s, 0xFFFF, 0, {{kChunkReliable, s, std::vector<uint8_t>(kFragmentMax, 1)}})).empty());
    }
    const uint16_t next = uint16_t(held_at_most + 1);
    const auto events = take(other, make_data(id2, next, 0xFFFF, 0, {{kChunkReliable, next, std::vector<uint8_t>(kFragmentMax, 1)}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].peer, peer);
    EXPECT_EQ(events[0].reason, "flooding");
}

TEST_F(HostTest, DisconnectsTimeoutsKickAndStop) {
    uint32_t a = 0, b = 0, c = 0;
    const Address addr_a{0x0A000001, 1}, addr_b{0x0A000002, 1}, addr_c{0x0A000003, 1};
    const uint32_t id_a = join(addr_a, 1, &a);
    join(addr_b, 1, &b);
    join(addr_c, 1, &c);

    // Wrong id: ignored. Empty reason: "left", and the event waits for the end of the poll.
    EXPECT_TRUE(take(addr_a, make_disconnect(id_a ^ 2, "x")).empty());
    EXPECT_TRUE(take(addr_a, make_disconnect(id_a, "")).empty());
    auto events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].peer, a);
    EXPECT_EQ(events[0].reason, "left");

    // Kick: three goodbyes at once, the event at the next poll.
    sent.clear();
    host.kick(b, "Bye now.");
    ASSERT_EQ(sent.size(), 3u);
    for (const Sent& s : sent) {
        EXPECT_EQ(s.to, addr_b);
        EXPECT_EQ(disconnect_reason(s.data), "Bye now.");
    }
    events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, "Bye now.");

    // Silence: more than 12 s, nothing sent.
    sent.clear();
    now += 12;
    EXPECT_TRUE(poll().empty());
    now += 0.01;
    events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].peer, c);
    EXPECT_EQ(events[0].reason, "timed out");
    EXPECT_TRUE(sent.empty());

    // Stop: three goodbyes per peer, no events, addresses forgotten.
    uint32_t d = 0;
    join(addr_a, 2, &d);
    sent.clear();
    host.stop();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(disconnect_reason(sent[0].data), "server shutting down");
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(host.address_of(d), Address{});
    EXPECT_EQ(host.stats_of(d), nullptr);
}

// Two peers ask for a 30 KB answer ten times a second. The one that acknowledges keeps getting
// answers; the one that never does is dropped once its oldest answer has waited the patience with
// its backlog past the cap, and what is held for it never grows past what that time brings.
TEST_F(HostTest, PeerThatNeverAcknowledgesIsDropped) {
    const Address quiet{0x0A000001, 1}, good{0x0A000002, 1};
    uint32_t quiet_peer = 0, good_peer = 0;
    const uint32_t quiet_id = join(quiet, 1, &quiet_peer);
    Connection client(join(good, 2, &good_peer), now);

    uint16_t quiet_sequence = 0, quiet_fragment = 0;
    size_t answers = 0, most_held = 0;
    double first_answer = -1, dropped_at = -1;
    std::vector<Event> dropped;
    std::vector<uint8_t> message;
    for (int tick = 0; tick < 600; ++tick) {  // 20 s at 30 ticks a second
        now += 1.0 / 30;
        std::vector<Event> events;
        if (tick % 3 == 0) {
            client.send({1}, true);
            host.take_datagram(quiet, make_data(quiet_id, quiet_sequence++, 0xFFFF, 0,
                                                {{kChunkReliable, quiet_fragment++, {1}}}),
                               now, events);
        }
        Datagrams from_client;
        client.build_datagrams(now, from_client);
        for (const auto& d : from_client) host.take_datagram(good, d, now, events);
        host.poll(now, events);
        for (const Event& e : events) {
            if (e.kind == Event::message) host.send(e.peer, std::vector<uint8_t>(30000, 7), true);
            if (e.kind == Event::message && e.peer == quiet_peer && first_answer < 0) first_answer = now;
            if (e.kind == Event::disconnected) dropped.push_back(e);
        }
        most_held = std::max(most_held, host.pending_reliable(quiet_peer));
        sent.clear();
        host.flush(now);
        if (dropped_at < 0 && host.address_of(quiet_peer) == Address{}) dropped_at = now;
        for (const Sent& d : sent) {
            if (d.to == good && d.data[4] == kData) testing::feed(client, d.data, now);
        }
        while (client.take_message(message)) ++answers;
    }
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].peer, quiet_peer);
    EXPECT_EQ(dropped[0].reason, "not acknowledging");
    EXPECT_NEAR(dropped_at - first_answer, Connection::kAckPatience, 1.0 / 30);
    EXPECT_LE(most_held, size_t(Connection::kAckPatience * 10 + 1) * 30);
    EXPECT_EQ(host.peer_count(), 1u);
    EXPECT_EQ(host.address_of(good_peer), good);
    EXPECT_FALSE(client.failed());
    EXPECT_GE(answers, 195u);
    EXPECT_LT(host.pending_reliable(good_peer), 64u);
}

// The host builds a peer's datagrams only when something is due, yet sends exactly what building
// every peer at every flush sends: each peer's datagrams match a mirror connection built at every
// flush, through keep-alives, pings, acknowledgements, messages and losses in both directions.
TEST_F(HostTest, IdlePeersAreVisitedOnlyWhenDueAndSendTheSameDatagrams) {
    struct Mirror {
        Address address;
        uint32_t peer = 0;
        std::unique_ptr<Connection> near;    // what the host's connection should be
        std::unique_ptr<Connection> remote;  // the client at the other end
    };
    std::vector<Mirror> peers;
    std::mt19937 rng(5);
    const auto key = [](const Address& a) { return uint64_t(a.ip) << 16 | a.port; };
    for (uint32_t i = 0; i < 24; ++i) {
        Mirror m;
        m.address = Address{0x0A000100 + i, uint16_t(1000 + i)};
        const uint32_t id = join(m.address, 100 + i, &m.peer);
        m.near = std::make_unique<Connection>(id, now);
        testing::feed(*m.near, proof(id), now);
        m.remote = std::make_unique<Connection>(id, now);
        peers.push_back(std::move(m));
        now += 0.003;
    }
    std::vector<std::vector<uint8_t>> built;
    for (int tick = 0; tick < 1900; ++tick) {  // about 16 s at 120 a second
        now += 1.0 / 120;
        // Traffic for a few peers now and then; most stay idle for long stretches.
        for (Mirror& m : peers) {
            if (m.peer % 3 != 0 || rng() % 40 != 0) continue;
            std::vector<uint8_t> msg(1 + rng() % 1500, uint8_t(rng()));
            const bool reliable = rng() % 2 == 0;
            host.send(m.peer, msg, reliable);
            m.near->send(msg, reliable);
        }
        // Clients answer what reached them (a tenth is lost each way) and send now and then.
        for (Mirror& m : peers) {
            if (m.peer % 4 == 1 && tick > 300) continue;  // these fall silent and time out
            if (rng() % 8 == 0) m.remote->send(std::vector<uint8_t>(20, 7), rng() % 2 == 0);
            built.clear();
            m.remote->build_datagrams(now, built);
            for (const auto& d : built) {
                if (rng() % 10 == 0) continue;
                std::vector<Event> events;
                host.take_datagram(m.address, d, now, events);
                Reader r(d.data(), d.size());
                r.position = 9;
                m.near->receive(r, d.size(), now);
            }
        }
        std::vector<Event> events;
        host.poll(now, events);
        sent.clear();
        host.flush(now);
        std::map<uint64_t, std::vector<std::vector<uint8_t>>> by_peer;
        for (const Sent& s : sent) by_peer[key(s.to)].push_back(s.data);
        for (Mirror& m : peers) {
            if (host.address_of(m.peer) == Address{}) continue;
            built.clear();
            m.near->build_datagrams(now, built);
            ASSERT_EQ(by_peer[key(m.address)], built) << "peer " << m.peer << " at tick " << tick;
            for (const auto& d : built) {
                if (rng() % 10 == 0) continue;
                Reader r(d.data(), d.size());
                r.position = 9;
                m.remote->receive(r, d.size(), now);
            }
        }
    }
    // The silent ones timed out on time; the others are still there.
    for (const Mirror& m : peers) EXPECT_EQ(host.address_of(m.peer) == Address{}, m.peer % 4 == 1) << m.peer;
}

// A burst of connections: each gets its accept at once; their first datagrams start at most 64
// a flush, so all have them within a few ticks, well inside a keep-alive.
TEST_F(HostTest, ABurstOfConnectionsStartsOverAFewFlushes) {
    start(512);
    const auto key = [](const Address& a) { return uint64_t(a.ip) << 16 | a.port; };
    std::vector<Event> events;
    for (uint32_t i = 0; i < 200; ++i) {
        const Address from{0x7F000001, uint16_t(2000 + i)};
        sent.clear();
        host.take_datagram(from, connect_datagram(i + 1), now, events);
        host.take_datagram(from, proof(accepted_id()), now, events);
    }
    ASSERT_EQ(events.size(), 200u);
    std::set<uint64_t> started;
    for (int flush = 0; flush < 4; ++flush) {
        sent.clear();
        now += 1.0 / 120;
        host.flush(now);
        std::set<uint64_t> now_started;
        for (const Sent& s : sent) now_started.insert(key(s.to));
        EXPECT_LE(now_started.size(), 64u);
        started.insert(now_started.begin(), now_started.end());
    }
    EXPECT_EQ(started.size(), 200u);
}

// Peers that joined in one instant and then idle: on the exact periods they stay in step, every
// keep-alive and ping of all of them in the same flushes. Spread, each flush has only a few of
// them, and each peer is still heard from within its longest period.
TEST_F(HostTest, SpreadTimersTakePeersThatJoinedTogetherOutOfStep) {
    constexpr uint32_t kPeers = 48;
    constexpr double kTick = 1.0 / 120;
    const auto key = [](const Address& a) { return uint64_t(a.ip) << 16 | a.port; };
    for (const bool spread : {false, true}) {
        start(64);
        host.spread_timers = spread;
        for (uint32_t i = 0; i < kPeers; ++i) join(Address{0x0A000200 + i, uint16_t(3000 + i)}, 500 + i);
        std::map<uint64_t, double> last_heard;
        size_t busiest = 0;
        for (int tick = 1; tick <= 360; ++tick) {  // 3 s
            now += kTick;
            sent.clear();
            host.flush(now);
            for (const Sent& d : sent) {
                const auto it = last_heard.find(key(d.to));
                if (it != last_heard.end()) {
                    EXPECT_LT(now - it->second, 0.15 + kTick) << "spread " << spread;
                }
                last_heard[key(d.to)] = now;
            }
            if (tick > 120) busiest = std::max(busiest, sent.size());
        }
        EXPECT_EQ(last_heard.size(), size_t(kPeers));
        if (spread) {
            EXPECT_LE(busiest, size_t(kPeers / 2)) << "spread";
        } else {
            EXPECT_EQ(busiest, size_t(kPeers));
        }
    }
}

// The loss figure has a period of its own, and a peer whose figure comes due before anything else
// is built for with nothing to send. Peers that joined in one instant: on the exact periods the
// host builds for all of them in the same flushes; spread, their figures drift apart as well as
// their keep-alives and pings, and no flush builds for more than half of them.
TEST_F(HostTest, SpreadTimersTakeLossFiguresOutOfStep) {
    constexpr uint32_t kPeers = 48;
    for (const bool spread : {false, true}) {
        start(64);
        host.spread_timers = spread;
        for (uint32_t i = 0; i < kPeers; ++i) join(Address{0x0A000300 + i, uint16_t(4000 + i)}, 700 + i);
        size_t busiest = 0;
        for (int tick = 1; tick <= 480; ++tick) {  // 4 s
            now += 1.0 / 120;
            host.flush(now);
            if (tick > 240) busiest = std::max(busiest, host.built_last_flush());
        }
        if (spread) {
            EXPECT_LE(busiest, size_t(kPeers / 2)) << "spread";
        } else {
            EXPECT_EQ(busiest, size_t(kPeers));
        }
    }
}

// A hundred idle peers that joined together, and a hundred more sent a message every third
// tick. Spread, a flush of messages leaves the idle peers' keep-alives that can wait for the
// flushes between; none waits past its longest period, and a ping is answered in the flush
// after it whatever the load.
TEST_F(HostTest, SpreadTimersLeaveWhatCanWaitForFlushesWithRoom) {
    constexpr uint32_t kEach = 100;
    constexpr double kTick = 1.0 / 120;
    start(256);
    host.spread_timers = true;
    struct Joined {
        Address address;
        uint32_t id = 0, peer = 0;
        uint16_t sequence = 0;
    };
    std::vector<Joined> idle(kEach), busy(kEach);
    for (uint32_t i = 0; i < 2 * kEach; ++i) {
        Joined& j = i < kEach ? idle[i] : busy[i - kEach];
        j.address = Address{0x0A000400 + i, uint16_t(5000 + i)};
        j.id = join(j.address, 900 + i, &j.peer);
    }
    const auto key = [](const Address& a) { return uint64_t(a.ip) << 16 | a.port; };
    std::set<uint64_t> idle_keys;
    for (const Joined& j : idle) idle_keys.insert(key(j.address));
    std::map<uint64_t, double> last_heard;
    size_t most_idle_in_busy = 0, busy_flushes = 0;
    for (int tick = 1; tick <= 360; ++tick) {  // 3 s
        now += kTick;
        const bool messages = tick % 3 == 0;
        if (messages) {
            for (const Joined& j : busy) host.send(j.peer, {1, 2, 3}, false);
        }
        // Two idle peers ping in each tick, in turn.
        std::set<uint64_t> pinged;
        for (int k = 0; k < 2; ++k) {
            Joined& j = idle[size_t(tick * 2 + k) % kEach];
            take(j.address, make_data(j.id, j.sequence++, 0xFFFF, 0, {testing::Chunk{kChunkPing, 0, {}}}));
            pinged.insert(key(j.address));
        }
        sent.clear();
        host.flush(now);
        size_t idle_sent = 0;
        for (const Sent& d : sent) {
            const auto it = last_heard.find(key(d.to));
            if (it != last_heard.end()) {
                EXPECT_LT(now - it->second, 0.15 + kTick) << "tick " << tick;
            }
            last_heard[key(d.to)] = now;
            pinged.erase(key(d.to));
            if (idle_keys.count(key(d.to))) ++idle_sent;
        }
        EXPECT_TRUE(pinged.empty()) << "tick " << tick;
        if (messages && tick > 60) {
            ++busy_flushes;
            most_idle_in_busy = std::max(most_idle_in_busy, idle_sent);
        }
    }
    EXPECT_EQ(last_heard.size(), size_t(2 * kEach));
    EXPECT_GT(busy_flushes, 0u);
    // Built as they come due, a flush of messages has up to 18 of the idle peers' datagrams;
    // left for the flushes between, only the pings' answers and keep-alives at their last moment.
    EXPECT_LE(most_idle_in_busy, size_t(12));
}

TEST_F(HostTest, ForeignAndMalformedDatagrams) {
    std::vector<std::vector<uint8_t>> raw;
    host.raw_handler = [&](const Address&, std::span<const uint8_t> d) { raw.emplace_back(d.begin(), d.end()); };
    std::vector<uint8_t> query(300, 7);
    std::memcpy(query.data(), "QKVQ", 4);
    take(kRemote, query);
    take(kRemote, {'Q', 'K', 'V'});
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], query);

    const uint32_t id = join(kRemote, 1);
    sent.clear();
    const std::vector<std::vector<uint8_t>> junk = {
        {'L', 'K', 'V', '1'},
        {'L', 'K', 'V', '1', kData, 1, 2, 3},           // short data
        {'L', 'K', 'V', '1', kDisconnect, 1, 2, 3},     // short disconnect
        make_data(id ^ 4, 0, 0, 0, {}),                 // another connection's id
        {'L', 'K', 'V', '1', 9, 0, 0, 0, 0, 0, 0, 0, 0},  // unknown type
        {'L', 'K', 'V', '1', kAccept, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& d : junk) EXPECT_TRUE(take(kRemote, d).empty());
    // Data from an address that never connected.
    EXPECT_TRUE(take(Address{0x0A0000FF, 9}, make_data(id, 0, 0, 0, {{0, 0, {1}}})).empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(host.peer_count(), 1u);
    EXPECT_EQ(host.stats_of(1)->datagrams_received, 1u);  // the join's
}

}  // namespace
}  // namespace eng::net
