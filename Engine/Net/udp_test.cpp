/*
 * Checks the endpoint text parsing, the resolver and UdpSocket with real sockets on 127.0.0.1.
 * Sockets are opened on port 0 and asked for the port they got, so the tests need no fixed port to
 * be free. Nothing waits between a send and the receive that follows: the tests rely on loopback
 * delivering at once, since receive does not block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Net/udp.h"

namespace eng::net {
namespace {

constexpr uint32_t kLocal = 0x7F000001;

TEST(Udp, SplitHostAndPort) {
    // `host` and `port` are compared only where `ok` is true; what a failed split leaves in them
    // is not tested.
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    // 27240 is the default port passed below, so it shows up where the text has no colon. Reading
    // a port stops at the first non-digit ("80x" is 80) and accepts a leading blank and plus sign.
    // The twenty nines do not fit 64 bits and must fail, not wrap round to some valid port.
    const Case cases[] = {
        {"  example-host:27015\t", true, "example-host", 27015},
        {"example-host", true, "example-host", 27240},
        {":5000", true, "127.0.0.1", 5000},
        {" \t ", true, "127.0.0.1", 27240},
        {"host:80x", true, "host", 80},
        {"host: +81", true, "host", 81},
        {"::1", true, ":", 1},  // IPv6 is not understood: split at the last colon
        {"host:0", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:", false, "", 0},
        {"host:-5", false, "", 0},
        {"host:99999999999999999999", false, "", 0},
    };
    for (const Case& c : cases) {
        // Names the text of the failing case, which the loop would otherwise hide.
        SCOPED_TRACE(c.text);
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(split_host_port(c.text, 27240, host, port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(Udp, Resolve) {
    EXPECT_EQ(resolve("127.0.0.1:5000", 1), (Address{kLocal, 5000}));
    // Empty text is valid: both the host and the port fall back to their defaults.
    EXPECT_EQ(resolve("", 27240), (Address{kLocal, 27240}));
    EXPECT_EQ(resolve("10.1.2.3", 9), (Address{0x0A010203, 9}));
    // The split succeeds here with host ":" and port 1; it is the lookup of that host that fails.
    EXPECT_EQ(resolve("::1", 27240), std::nullopt);
    EXPECT_EQ(resolve("host:70000", 27240), std::nullopt);
    // The top-level name "invalid" is reserved and never exists, so this lookup fails on any
    // network.
    EXPECT_EQ(resolve("no-such-host.invalid:5", 1), std::nullopt);
    EXPECT_EQ(to_string(Address{kLocal, 27240}), "127.0.0.1:27240");
}

TEST(Udp, OpenBindsAndReopens) {
    UdpSocket a;
    ASSERT_TRUE(a.open(0, kLocal, false));
    const uint16_t first = a.local_port();
    EXPECT_NE(first, 0);
    // Opening again closes the first socket, so its port is free again.
    ASSERT_TRUE(a.open(0, kLocal, false));
    UdpSocket b;
    // Binding the exact port the first socket had shows that it was really closed.
    EXPECT_TRUE(b.open(first, kLocal, false));
    // A port in use cannot be bound twice.
    UdpSocket c;
    EXPECT_FALSE(c.open(b.local_port(), kLocal, false));
    EXPECT_FALSE(c.is_open());
    EXPECT_EQ(c.local_port(), 0);
    b.close();
    EXPECT_EQ(b.local_port(), 0);
    // Sending on a closed socket reports false.
    EXPECT_FALSE(b.send_to(Address{kLocal, first}, "x", 1));
}

TEST(Udp, OversizeDatagramsAreSkipped) {
    UdpSocket a, b;
    ASSERT_TRUE(a.open(0, kLocal, false));
    ASSERT_TRUE(b.open(0, kLocal, false));
    const Address to{kLocal, b.local_port()};
    // 3000 bytes exceed the 2048-byte buffer below, 10 do not. The big one goes first, so receive
    // has to pass over it to return the small one.
    std::vector<uint8_t> big(3000, 1), small(10, 2);
    ASSERT_TRUE(a.send_to(to, big.data(), big.size()));
    ASSERT_TRUE(a.send_to(to, small.data(), small.size()));
    uint8_t buffer[2048];
    Address from;
    EXPECT_EQ(b.receive(from, buffer, sizeof buffer), 10);
    EXPECT_EQ(from, (Address{kLocal, a.local_port()}));
    EXPECT_EQ(buffer[0], 2);
    // Nothing is left over: the tail of the big datagram does not turn up as a datagram of its
    // own.
    EXPECT_EQ(b.receive(from, buffer, sizeof buffer), -1);
}

TEST(Udp, RelayWrapping) {
    UdpSocket socket, relay;
    ASSERT_TRUE(socket.open(0, kLocal, false));
    ASSERT_TRUE(relay.open(0, kLocal, false));
    // An ip in 1..0xFFFFFF with port 1 stands for a relay peer, here number 5.
    const Address peer{0x000005, 1};
    // No relay endpoint: nothing is sent.
    EXPECT_FALSE(socket.send_to(peer, "hi", 2));

    const Address relay_address{kLocal, relay.local_port()};
    socket.set_relay(relay_address);
    // One byte over kRelayPayloadMax. It must not reach the relay, whose first receive below
    // expects the "hi".
    std::vector<uint8_t> too_big(2049, 0);
    EXPECT_FALSE(socket.send_to(peer, too_big.data(), too_big.size()));
    ASSERT_TRUE(socket.send_to(Address{0x123456, 1}, "hi", 2));
    uint8_t buffer[2048];
    Address from;
    // 8 bytes of head and 2 of payload.
    ASSERT_EQ(relay.receive(from, buffer, sizeof buffer), 10);
    const uint8_t expected[] = {'Q', 'W', 'N', 'Y', 0, 0x12, 0x34, 0x56, 'h', 'i'};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);

    // Wrapped datagrams from the relay endpoint come out as the peer behind it.
    const Address socket_address{kLocal, socket.local_port()};
    // The top byte of the peer number, 0xEE, is to be ignored: the sender must come out as peer 7.
    // Of the 11 bytes, 3 are left after the head.
    const uint8_t wrapped[] = {'Q', 'W', 'N', 'Y', 0xEE, 0, 0, 7, 'o', 'k', '!'};
    ASSERT_TRUE(relay.send_to(socket_address, wrapped, sizeof wrapped));
    ASSERT_EQ(socket.receive(from, buffer, sizeof buffer), 3);
    EXPECT_EQ(from, (Address{7, 1}));
    EXPECT_EQ(std::memcmp(buffer, "ok!", 3), 0);
    // The same bytes from anyone else are an ordinary datagram.
    UdpSocket other;
    ASSERT_TRUE(other.open(0, kLocal, false));
    ASSERT_TRUE(other.send_to(socket_address, wrapped, sizeof wrapped));
    // All 11 bytes arrive, head included, because the sender is not the relay endpoint.
    ASSERT_EQ(socket.receive(from, buffer, sizeof buffer), int(sizeof wrapped));
    EXPECT_EQ(from.port, other.local_port());
    // Closing forgets the relay.
    socket.close();
    EXPECT_EQ(socket.relay(), Address{});
}

TEST(Udp, RandomSeedsDiffer) {
    EXPECT_NE(random_seed(), random_seed());
}

}  // namespace
}  // namespace eng::net
