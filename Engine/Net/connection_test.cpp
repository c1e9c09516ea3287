#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "Engine/Net/transport.h"
#include "Engine/Net/transport_test_util.h"

namespace eng::net {
namespace {

using testing::Chunk;
using testing::feed;
using testing::LossyLink;
using testing::make_data;
using testing::parse_data;

using Datagrams = std::vector<std::vector<uint8_t>>;

Datagrams build(Connection& c, double now) {
    Datagrams out;
    c.build_datagrams(now, out);
    return out;
}

std::vector<std::vector<uint8_t>> take_all(Connection& c) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> m;
    while (c.take_message(m)) out.push_back(m);
    return out;
}

std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> m(size);
    for (size_t i = 0; i < size; ++i) m[i] = uint8_t((i * 131 + seed * 7) >> 3);
    return m;
}

// Two connections joined by a lossy link each way, on a shared simulated clock.
struct Pair {
    std::unique_ptr<Connection> a = std::make_unique<Connection>(7, 0.0);
    std::unique_ptr<Connection> b = std::make_unique<Connection>(7, 0.0);
    LossyLink ab;
    LossyLink ba;
    double now = 0;
    Datagrams sent_by_a;

    explicit Pair(uint64_t seed) : ab(seed), ba(seed * 7919 + 1) {}

    void step(double dt) {
        now += dt;
        for (auto& d : build(*a, now)) {
            sent_by_a.push_back(d);
            ab.put(std::move(d), now);
        }
        for (auto& d : build(*b, now)) ba.put(std::move(d), now);
        ab.deliver(now, *b);
        ba.deliver(now, *a);
    }
};

TEST(Connection, KeepAliveAndPingTimetable) {
    Connection c(0x11223345, 0.0);
    // The first datagram: head with sequence 0, no packet of the peer acknowledged, ping chunk.
    Datagrams first = build(c, 0.0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 19u);
    const auto head = parse_data(first[0]);
    EXPECT_EQ(head.id, 0x11223345u);
    EXPECT_EQ(head.sequence, 0);
    EXPECT_EQ(head.ack, 0xFFFF);
    EXPECT_EQ(head.ack_bits, 0u);
    ASSERT_EQ(head.chunks.size(), 1u);
    EXPECT_EQ(head.chunks[0].flags, kChunkPing);

    struct Step {
        double at;
        size_t size;  // 0: nothing sent
    };
    // Keep-alive every 0.1 s since the last datagram, the ping every 0.25 s.
    const Step steps[] = {{0.05, 0}, {0.1, 17}, {0.15, 0}, {0.2, 17}, {0.25, 19}, {0.3, 0},
                          {0.36, 17}, {0.5, 19}};
    uint16_t sequence = 1;
    for (const Step& s : steps) {
        Datagrams out = build(c, s.at);
        if (s.size == 0) {
            EXPECT_TRUE(out.empty()) << "at " << s.at;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << "at " << s.at;
        EXPECT_EQ(out[0].size(), s.size) << "at " << s.at;
        EXPECT_EQ(parse_data(out[0]).sequence, sequence++);
    }
}

// A spread connection idles on longer periods, by its share of half a period: no keep-alive
// before its period has passed since the last datagram, no ping before the ping's, and neither
// later than a build after that. Share 0 keeps the exact periods.
TEST(Connection, SpreadTimersLengthenThePeriodsByTheirShare) {
    const struct {
        double share, keep_alive, ping;
    } cases[] = {{0, 0.1, 0.25}, {0.4, 0.12, 0.3}, {1, 0.15, 0.375}, {7, 0.15, 0.375}, {-1, 0.1, 0.25}};
    constexpr double kStep = 0.001;
    for (const auto& k : cases) {
        Connection c(0x11223345, 0.0);
        c.spread_timers(k.share);
        double last_send = -1, last_ping = -1;
        size_t pings = 0;
        for (int step = 0; step <= 3000; ++step) {
            const double now = step * kStep;
            for (const auto& d : build(c, now)) {
                const bool ping = !parse_data(d).chunks.empty();
                if (last_send >= 0) {
                    const double gap = now - last_send;
                    EXPECT_LE(gap, k.keep_alive + kStep + 1e-9) << "share " << k.share << " at " << now;
                    if (!ping) {
                        EXPECT_GE(gap, k.keep_alive - 1e-9) << "share " << k.share << " at " << now;
                    }
                }
                if (ping) {
                    if (last_ping >= 0) {
                        EXPECT_GE(now - last_ping, k.ping - 1e-9) << "share " << k.share << " at " << now;
                        EXPECT_LE(now - last_ping, k.ping + kStep + 1e-9) << "share " << k.share << " at " << now;
                    }
                    last_ping = now;
                    ++pings;
                }
                last_send = now;
            }
        }
        EXPECT_GE(pings, size_t(3 / k.ping)) << "share " << k.share;
    }
}

// The acknowledgement of data waits its delay, lengthened by the share like the periods; a
// ping's goes at once whatever the share. latest_due gives half the delay more for data and
// nothing for a ping, and never lies before next_due.
TEST(Connection, SpreadTimersLengthenTheAcknowledgementDelay) {
    const struct {
        double share, ack_after;
    } cases[] = {{0, 0.015}, {0.4, 0.018}, {1, 0.0225}};
    constexpr double kStep = 0.0005;
    for (const auto& k : cases) {
        Connection c(0x11223345, 0.0);
        c.spread_timers(k.share);
        ASSERT_EQ(build(c, 0.0).size(), 1u);
        feed(c, make_data(0x11223345, 0, 0xFFFF, 0, {Chunk{0, 0, {1, 2, 3}}}), 0.05);
        ASSERT_EQ(take_all(c).size(), 1u);
        EXPECT_NEAR(c.latest_due(), 0.05 + 0.0225, 1e-9) << "share " << k.share;
        EXPECT_GE(c.latest_due(), c.next_due()) << "share " << k.share;
        double acked_at = -1;
        for (double now = 0.05; now < 0.09 && acked_at < 0; now += kStep) {
            if (!build(c, now).empty()) acked_at = now;
        }
        EXPECT_GE(acked_at, 0.05 + k.ack_after - 1e-9) << "share " << k.share;
        EXPECT_LE(acked_at, 0.05 + k.ack_after + kStep + 1e-9) << "share " << k.share;

        feed(c, make_data(0x11223345, 1, 0xFFFF, 0, {Chunk{kChunkPing, 0, {}}}), 0.095);
        EXPECT_EQ(c.latest_due(), 0.095) << "share " << k.share;
        EXPECT_EQ(build(c, 0.095).size(), 1u) << "share " << k.share;
    }
}

// The bytes on the wire, written out by hand from the datagram and chunk tables.
TEST(Connection, DataDatagramBytes) {
    Connection a(0xA1B2C3D4, 0.0);
    a.send(testing::bytes_of("abc"), true);
    a.send(testing::bytes_of("hi"), false);
    const std::vector<uint8_t> first = {
        'L', 'K', 'V', '1', 0x04,           // head, type 4
        0xD4, 0xC3, 0xB2, 0xA1,             // connection id
        0x00, 0x00,                         // packet sequence 0
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, // nothing of the peer acknowledged yet
        0x04, 0x00,                         // ping
        0x01, 0x00, 0x00, 0x03, 'a', 'b', 'c',  // last fragment, sequence 0
        0x00, 0x02, 'h', 'i',               // unreliable
    };
    EXPECT_EQ(build(a, 0.0), Datagrams{first});

    // Peer packets 5 and 7 taken (the first acknowledging packet 0): ack 7, bit 1 for packet 5.
    // A 1001-byte message goes as fragments 1 (more follows, length 1000 as varint E8 07) and 2.
    feed(a, make_data(0xA1B2C3D4, 5, 0, 0, {}), 0.1);
    feed(a, make_data(0xA1B2C3D4, 7, 0xFFFF, 0, {}), 0.1);
    std::vector<uint8_t> message(1001, 'm');
    message.back() = 'z';
    a.send(message, true);
    const Datagrams out = build(a, 0.3);
    ASSERT_EQ(out.size(), 1u);
    const std::vector<uint8_t>& d = out[0];
    ASSERT_EQ(d.size(), 17u + 2 + 5 + 1000 + 5);
    const std::vector<uint8_t> head = {'L', 'K', 'V', '1', 0x04, 0xD4, 0xC3, 0xB2, 0xA1,
                                       0x01, 0x00, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00,
                                       0x04, 0x00, 0x03, 0x01, 0x00, 0xE8, 0x07};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), d.begin()));
    EXPECT_TRUE(std::all_of(d.begin() + 24, d.begin() + 1024, [](uint8_t b) { return b == 'm'; }));
    const std::vector<uint8_t> tail = {0x01, 0x02, 0x00, 0x01, 'z'};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), d.begin() + 1024));
}

TEST(Connection, LargeReliableMessageIsFragmentedAndJoinedInAnyOrder) {
    Connection a(1, 0), b(1, 0);
    const auto message = pattern(2500, 1);
    a.send(message, true);
    Datagrams out = build(a, 0);
    ASSERT_EQ(out.size(), 3u);
    std::vector<Chunk> fragments;
    for (const auto& d : out) {
        for (const Chunk& c : parse_data(d).chunks) {
            if (c.flags & kChunkReliable) fragments.push_back(c);
        }
    }
    ASSERT_EQ(fragments.size(), 3u);
    const size_t sizes[] = {1000, 1000, 500};
    const uint8_t flags[] = {0x03, 0x03, 0x01};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fragments[i].sequence, i);
        EXPECT_EQ(fragments[i].payload.size(), sizes[i]);
        EXPECT_EQ(fragments[i].flags, flags[i]);
    }
    feed(b, out[2], 0.01);
    feed(b, out[0], 0.01);
    EXPECT_TRUE(take_all(b).empty());
    feed(b, out[1], 0.01);
    const auto got = take_all(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], message);
}

TEST(Connection, UnreliableSizeLimitAndQueueCap) {
    Connection a(1, 0), b(1, 0);
    a.send(pattern(1100, 1), false);
    a.send(pattern(1101, 2), false);
    std::vector<uint8_t> flags;
    for (const auto& d : build(a, 0)) {
        for (const Chunk& c : parse_data(d).chunks) {
            if (!(c.flags & kChunkPing)) flags.push_back(c.flags);
        }
    }
    // The oversize one went reliably, in one fragment of 1000 and one of 101.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0x03, 0x01, 0x00}));

    Connection c(1, 0);
    for (uint32_t i = 0; i < 258; ++i) {
        std::vector<uint8_t> m(4);
        std::memcpy(m.data(), &i, 4);
        c.send(m, false);
    }
    for (const auto& d : build(c, 0)) feed(b, d, 0);
    const auto got = take_all(b);
    ASSERT_EQ(got.size(), 257u);
    uint32_t oldest = 0;
    std::memcpy(&oldest, got.front().data(), 4);
    EXPECT_EQ(oldest, 1u);
}

TEST(Connection, EmptyReliableMessageArrivesEmpty) {
    Connection a(1, 0), b(1, 0);
    a.send({}, true);
    for (const auto& d : build(a, 0)) feed(b, d, 0);
    const auto got = take_all(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].empty());
}

TEST(Connection, DuplicateDatagramChangesNothing) {
    Connection a(1, 0), b(1, 5.0);
    a.send(testing::bytes_of("once"), true);
    Datagrams out = build(a, 0);
    feed(b, out[0], 1.0);
    feed(b, out[0], 2.0);
    EXPECT_EQ(take_all(b).size(), 1u);
    EXPECT_EQ(b.stats().datagrams_received, 1u);
    EXPECT_EQ(b.last_receive(), 1.0);
}

TEST(Connection, ReceiveWindowOfPacketSequences) {
    // Each case: sequences fed in order; whether the last one is taken; the ack bits the
    // receiver then sends.
    struct Case {
        const char* name;
        std::vector<uint16_t> sequences;
        bool last_taken;
        uint16_t ack;
        uint32_t bits;
    };
    const Case cases[] = {
        {"33 older is ignored", {100, 67}, false, 100, 0},
        {"32 older is taken", {100, 68}, true, 100, 0x80000000u},
        {"32 older twice", {100, 68, 68}, false, 100, 0x80000000u},
        {"jump of 32 keeps only bit 31", {100, 99, 132}, true, 132, 0x80000000u},
        {"jump of 40 clears all", {100, 99, 140}, true, 140, 0},
        {"jump of 1", {100, 101}, true, 101, 1},
        {"wraps", {65535, 0}, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection b(1, 0);
        uint32_t taken = 0;
        for (uint16_t s : c.sequences) {
            const uint32_t before = b.stats().datagrams_received;
            feed(b, make_data(1, s, 0xFFFF, 0, {}), 0.0);
            taken = b.stats().datagrams_received - before;
        }
        EXPECT_EQ(taken == 1, c.last_taken);
        const auto reply = parse_data(build(b, 0.0).at(0));
        EXPECT_EQ(reply.ack, c.ack);
        EXPECT_EQ(reply.ack_bits, c.bits);
    }
}

TEST(Connection, MessageSizeLimit) {
    for (size_t size : {size_t(65536), size_t(65537)}) {
        SCOPED_TRACE(size);
        Pair p(size);
        p.a->send(pattern(size, 3), true);
        for (int i = 0; i < 20; ++i) p.step(0.01);
        const auto got = take_all(*p.b);
        if (size == 65536) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], pattern(size, 3));
            EXPECT_FALSE(p.b->failed());
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(p.b->failure(), "message too large");
        }
    }
}

TEST(Connection, FragmentWindow) {
    auto fragment = [](uint16_t sequence, std::string_view text) {
        return Chunk{kChunkReliable, sequence, testing::bytes_of(text)};
    };
    Connection b(1, 0);
    uint16_t packet = 0;
    auto send = [&](std::vector<Chunk> chunks) { feed(b, make_data(1, packet++, 0xFFFF, 0, chunks), 0); };
    send({fragment(1023, "last in window"), fragment(1024, "beyond")});
    send({fragment(2, "first copy"), fragment(2, "second copy")});
    send({fragment(0, "zero")});
    send({fragment(0, "zero again"), fragment(1, "one")});
    auto got = take_all(b);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], testing::bytes_of("zero"));
    EXPECT_EQ(got[1], testing::bytes_of("one"));
    EXPECT_EQ(got[2], testing::bytes_of("first copy"));
    for (uint16_t s = 3; s < 1023; ++s) send({fragment(s, "x")});
    got = take_all(b);
    ASSERT_EQ(got.size(), 1021u);
    EXPECT_EQ(got.back(), testing::bytes_of("last in window"));
    // 1024 was dropped when it came too early; sent now, it is in the window.
    send({fragment(1024, "now")});
    got = take_all(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], testing::bytes_of("now"));
}

TEST(Connection, FloodingFailsAndGoesDeaf) {
    Connection b(1, 0);
    std::vector<Chunk> empties(1000, Chunk{0, 0, {}});
    for (uint16_t s = 0; s < 5; ++s) feed(b, make_data(1, s, 0xFFFF, 0, empties), 0);
    EXPECT_EQ(b.failure(), "flooding");
    const uint32_t received = b.stats().datagrams_received;
    feed(b, make_data(1, 9, 0xFFFF, 0, empties), 1);
    EXPECT_EQ(b.stats().datagrams_received, received);
}

// A reliable message in the very first packet, which is lost: the peer's datagrams sent before
// it took any data must not acknowledge that packet, or the message would never be resent.
TEST(Connection, LostFirstPacketIsResent) {
    Pair p(42);
    p.a->send(testing::bytes_of("hello"), true);
    p.ab.drop = 1.0;
    p.step(0.0);  // A's packet 0 (the message and a ping) is lost; B's packet 0 reaches A
    p.ab.drop = 0.0;
    for (int i = 0; i < 60; ++i) p.step(0.01);
    const auto got = take_all(*p.b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], testing::bytes_of("hello"));
    EXPECT_EQ(p.a->pending_reliable(), 0u);
    EXPECT_GE(p.a->stats().fragments_resent, 1u);
}

TEST(Connection, RoundTripTimeAndResendInterval) {
    struct Case {
        double one_way;
        double interval;
    };
    // rtt 0.2 gives 1.5 x 0.2 + 0.03; 0.01 is raised to the 0.06 floor; 1.0 is cut to 1.0.
    for (const Case c : {Case{0.1, 0.33}, Case{0.005, 0.06}, Case{0.5, 1.0}}) {
        SCOPED_TRACE(c.one_way);
        const double dt = 0.001;
        Pair p(7);
        p.ab.delay = p.ba.delay = c.one_way;
        // The first acknowledged ping sets the round-trip time to its sample at once.
        while (p.a->stats().rtt == 0.1f || p.now < 0.001) p.step(dt);
        EXPECT_NEAR(p.a->stats().rtt, 2 * c.one_way, 2 * dt + 1e-6);
        EXPECT_NEAR(p.a->resend_interval(), c.interval, 3 * dt + 1e-6);

        // Cut A's way out and watch one fragment go out again and again.
        p.ab.drop = 1.0;
        const double interval = p.a->resend_interval();
        p.sent_by_a.clear();
        p.a->send(testing::bytes_of("again"), true);
        std::vector<double> sent_at;
        const double end = p.now + 3.5 * interval;
        while (p.now < end) {
            const size_t before = p.sent_by_a.size();
            p.step(dt);
            for (size_t i = before; i < p.sent_by_a.size(); ++i) {
                for (const Chunk& ch : parse_data(p.sent_by_a[i]).chunks) {
                    if (ch.flags & kChunkReliable) sent_at.push_back(p.now);
                }
            }
        }
        ASSERT_EQ(sent_at.size(), 4u);
        for (size_t i = 1; i < sent_at.size(); ++i) {
            EXPECT_NEAR(sent_at[i] - sent_at[i - 1], interval, dt + 1e-6);
        }
        EXPECT_EQ(p.a->stats().fragments_resent, 3u);
    }
}

TEST(Connection, AckOfOverwrittenSlotDoesNothing) {
    Connection a(1, 0);
    a.send(testing::bytes_of("m"), true);
    double now = 0;
    build(a, now);  // packet 0 carries the fragment
    for (int i = 0; i < 1024; ++i) build(a, now += 0.125);
    ASSERT_EQ(a.stats().datagrams_sent, 1025u);
    feed(a, make_data(1, 0, 0, 0, {}), now);
    EXPECT_EQ(a.pending_reliable(), 1u);

    Connection fresh(1, 0);
    fresh.send(testing::bytes_of("m"), true);
    build(fresh, 0);
    feed(fresh, make_data(1, 0, 0, 0, {}), 0.05);
    EXPECT_EQ(fresh.pending_reliable(), 0u);
}

TEST(Connection, LossRatioFollowsTheLink) {
    Pair p(99);
    p.ab.drop = 0.25;
    p.ab.delay = p.ba.delay = 0.03;
    for (int step = 0; step < 120 * 6; ++step) {
        p.a->send(std::vector<uint8_t>(30, 'u'), false);
        p.step(1.0 / 120);
        std::vector<uint8_t> m;
        while (p.b->take_message(m)) {
        }
    }
    EXPECT_NEAR(p.a->stats().loss, 0.25, 0.06);
    EXPECT_EQ(p.b->stats().loss, 0.0f);
}

// One direction of a link in steps of 5 ms: a datagram sent at step k arrives at step k + 1, or
// 3 to 14 steps later when delayed; 10 % are dropped and 5 % duplicated.
class StepLink {
public:
    explicit StepLink(uint64_t seed) : rng_(seed) {}

    void put(std::vector<uint8_t> d, uint64_t step) {
        if (testing::unit_random(rng_) < 0.10) return;
        const int copies = testing::unit_random(rng_) < 0.05 ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            uint64_t at = step + 1;
            if (testing::unit_random(rng_) < 0.05) at += 3 + rng_() % 12;
            flight_.add(double(at), d);
        }
    }
    void deliver(uint64_t step, Connection& to, double now) { flight_.deliver(double(step), to, now); }

private:
    std::mt19937_64 rng_;
    testing::InFlight flight_;
};

// 18 reliable messages of 60,000 bytes queued at once: 1,080 fragments, more than the window.
// Over 8 s of a lossy link, in lockstep on an exact clock, the sender resends and sends exactly
// what the plain rules give for this link (worked out by a straightforward implementation of
// them, datagram for datagram), the burst arrives whole and in order, and the sender, whose
// backlog stays over its cap for a while, is never taken for a peer that does not acknowledge.
TEST(Connection, BurstBeyondTheWindowOverALossyLink) {
    struct Case {
        uint64_t seed;
        uint32_t resent;
        uint64_t bytes_sent;
        uint32_t datagrams_sent;
    };
    for (const Case& c : {Case{1, 3119, 4293314, 4309}, Case{2, 3621, 4806341, 4810}}) {
        SCOPED_TRACE(c.seed);
        Connection a(0x11, 0.0), b(0x22, 0.0);
        StepLink ab(c.seed), ba(c.seed ^ 0x9E3779B97F4A7C15ull);
        for (int m = 0; m < 18; ++m) a.send(pattern(60000, uint32_t(m)), true);
        ASSERT_EQ(a.pending_reliable(), 1080u);
        ASSERT_GT(a.backlog_bytes(), Connection::kBacklogBytesMax);
        std::vector<std::vector<uint8_t>> got;
        Datagrams out;
        for (uint64_t step = 0; step <= 1600; ++step) {
            const double now = double(step) * 0.005;
            ab.deliver(step, b, now);
            ba.deliver(step, a, now);
            for (auto& m : take_all(b)) got.push_back(std::move(m));
            for (Connection* from : {&a, &b}) {
                out.clear();
                from->build_datagrams(now, out);
                for (auto& d : out) (from == &a ? ab : ba).put(std::move(d), step);
            }
        }
        EXPECT_EQ(a.failure(), "");
        EXPECT_EQ(b.failure(), "");
        ASSERT_EQ(got.size(), 18u);
        for (uint32_t m = 0; m < 18; ++m) EXPECT_EQ(got[m], pattern(60000, m)) << m;
        EXPECT_EQ(a.pending_reliable(), 0u);
        EXPECT_EQ(a.stats().fragments_resent, c.resent);
        EXPECT_EQ(a.stats().bytes_sent, c.bytes_sent);
        EXPECT_EQ(a.stats().datagrams_sent, c.datagrams_sent);
    }
}

// A backlog past its cap fails the connection only once the oldest fragment has waited the
// whole patience unacknowledged; a backlog below the caps is held for as long as it takes.
TEST(Connection, NotAcknowledgingOnlyAfterThePatienceRunsOut) {
    for (const size_t messages : {size_t(40), size_t(1025)}) {
        SCOPED_TRACE(messages);
        Connection a(1, 0);
        for (size_t m = 0; m < messages; ++m) a.send(std::vector<uint8_t>(1000, 'x'), true);
        const bool over = a.backlog_messages() > Connection::kBacklogMessagesMax;
        double now = 0.5;  // the first fragments go out now
        double failed_at = -1;
        for (; now < 30 && failed_at < 0; now += 0.005) {
            build(a, now);
            if (a.failed()) failed_at = now;
        }
        if (over) {
            EXPECT_EQ(a.failure(), "not acknowledging");
            EXPECT_NEAR(failed_at, 0.5 + Connection::kAckPatience, 0.006);
        } else {
            EXPECT_FALSE(a.failed());
        }
    }
}

// A connection that failed on what it received still sends what it is given and what it holds.
TEST(Connection, FailedConnectionStillSendsItsQueue) {
    Connection b(1, 0);
    b.send(testing::bytes_of("queued before"), true);
    std::vector<Chunk> too_large;
    for (uint16_t s = 0; s < 66; ++s) too_large.push_back({kChunkReliable | kChunkMore, s, std::vector<uint8_t>(1000, 'x')});
    for (uint16_t s = 0; s < 66; ++s) feed(b, make_data(1, s, 0xFFFF, 0, {too_large[s]}), 0);
    feed(b, make_data(1, 66, 0xFFFF, 0, {Chunk{kChunkReliable, 66, {}}}), 0);
    ASSERT_EQ(b.failure(), "message too large");
    b.send(testing::bytes_of("sent after"), true);
    b.send(testing::bytes_of("unreliable after"), false);
    std::vector<std::vector<uint8_t>> payloads;
    for (const auto& d : build(b, 0.01)) {
        for (const Chunk& c : parse_data(d).chunks) {
            if (!(c.flags & kChunkPing)) payloads.push_back(c.payload);
        }
    }
    const std::vector<std::vector<uint8_t>> expected = {testing::bytes_of("queued before"), testing::bytes_of("sent after"),
                                                        testing::bytes_of("unreliable after")};
    EXPECT_EQ(payloads, expected);
}

// Fragments held while an earlier one is missing: a chunk larger than a fragment is refused
// whole, what is held is counted and let go as the gap fills, and past the cap the connection
// fails with "flooding" and holds nothing.
TEST(Connection, EarlyFragmentsAreBoundedAndCounted) {
    Connection b(1, 0, 5000);
    uint16_t packet = 0;
    auto send = [&](uint16_t sequence, size_t size, uint8_t flags = kChunkReliable) {
        feed(b, make_data(1, packet++, 0xFFFF, 0, {Chunk{flags, sequence, std::vector<uint8_t>(size, 'e')}}), 0);
    };
    send(1, kFragmentMax + 1);
    EXPECT_EQ(b.early_bytes(), 0u);
    send(1, kFragmentMax);
    send(2, 10);
    EXPECT_EQ(b.early_bytes(), kFragmentMax + 10);
    send(0, kFragmentMax + 1);  // refused: the gap stays
    EXPECT_EQ(b.early_bytes(), kFragmentMax + 10);
    send(0, 5);
    EXPECT_EQ(b.early_bytes(), 0u);
    EXPECT_EQ(take_all(b).size(), 3u);
    EXPECT_FALSE(b.failed());

    for (uint16_t s = 4; s < 9; ++s) send(s, kFragmentMax);  // 3 is missing: 5,000 bytes held
    EXPECT_EQ(b.early_bytes(), 5000u);
    EXPECT_FALSE(b.failed());
    send(9, 1);
    EXPECT_EQ(b.failure(), "flooding");
    EXPECT_EQ(b.early_bytes(), 0u);
}

// Both ways at once over a link that drops 20%, duplicates 10% and reorders: every reliable
// message arrives once and in order, unreliable ones at most once and are never sent twice.
class LossySoak : public ::testing::TestWithParam<uint64_t> {};

TEST_P(LossySoak, ReliableOnceInOrderUnreliableAtMostOnce) {
    Pair p(GetParam());
    for (LossyLink* l : {&p.ab, &p.ba}) {
        l->drop = 0.2;
        l->duplicate = 0.1;
        l->delay = 0.02;
        l->jitter = 0.06;
    }
    std::vector<size_t> sizes = {0, 1, 999, 1000, 1001, 2500, 65536, 5, 64000, 3};
    std::mt19937_64 rng(GetParam());
    for (int i = 0; i < 30; ++i) sizes.push_back(size_t(rng() % 20000));
    std::vector<std::vector<uint8_t>> sent_ab, sent_ba;
    for (size_t i = 0; i < sizes.size(); ++i) {
        auto m = pattern(sizes[i], uint32_t(i));
        if (!m.empty()) m[0] = 'R';
        sent_ab.push_back(m);
        if (i % 3 == 0) sent_ba.push_back(pattern(sizes[i] / 2 + 1, uint32_t(i + 99)));
    }
    for (auto& m : sent_ba) m[0] = 'R';

    std::vector<std::vector<uint8_t>> got_ab, got_ba;
    std::map<uint32_t, int> unreliable_seen;
    uint32_t unreliable_next = 0;
    size_t next_ab = 0, next_ba = 0;
    for (int step = 0; step < 120 * 60; ++step) {
        if (step % 4 == 0 && next_ab < sent_ab.size()) p.a->send(sent_ab[next_ab++], true);
        if (step % 9 == 0 && next_ba < sent_ba.size()) p.b->send(sent_ba[next_ba++], true);
        std::vector<uint8_t> u(40, 'U');
        std::memcpy(u.data() + 1, &unreliable_next, 4);
        ++unreliable_next;
        p.a->send(u, false);
        p.step(1.0 / 120);
        for (auto& m : take_all(*p.b)) {
            if (!m.empty() && m[0] == 'U') {
                uint32_t id = 0;
                std::memcpy(&id, m.data() + 1, 4);
                ++unreliable_seen[id];
            } else {
                got_ab.push_back(std::move(m));
            }
        }
        for (auto& m : take_all(*p.a)) got_ba.push_back(std::move(m));
        if (got_ab.size() == sent_ab.size() && got_ba.size() == sent_ba.size() &&
            next_ab == sent_ab.size() && p.a->pending_reliable() == 0 &&
            p.b->pending_reliable() == 0) {
            break;
        }
    }
    EXPECT_FALSE(p.a->failed());
    EXPECT_FALSE(p.b->failed());
    ASSERT_EQ(got_ab.size(), sent_ab.size());
    for (size_t i = 0; i < sent_ab.size(); ++i) EXPECT_EQ(got_ab[i], sent_ab[i]) << i;
    EXPECT_EQ(got_ba, sent_ba);
    EXPECT_GT(p.a->stats().fragments_resent, 0u);

    for (const auto& [id, count] : unreliable_seen) EXPECT_EQ(count, 1) << id;
    EXPECT_GT(unreliable_seen.size(), unreliable_next / 2);
    std::map<uint32_t, int> on_wire;
    for (const auto& d : p.sent_by_a) {
        for (const Chunk& c : parse_data(d).chunks) {
            if (c.flags == 0 && c.payload.size() == 40) {
                uint32_t id = 0;
                std::memcpy(&id, c.payload.data() + 1, 4);
                ++on_wire[id];
            }
        }
    }
    for (const auto& [id, count] : on_wire) ASSERT_EQ(count, 1) << "unreliable " << id << " resent";
}

INSTANTIATE_TEST_SUITE_P(Seeds, LossySoak, ::testing::Values(1u, 2u, 3u, 1234567u));

}  // namespace
}  // namespace eng::net
