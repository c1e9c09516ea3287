#pragma once
// Helpers shared by the transport tests: reading and writing data datagrams by hand, and an
// in-memory link that drops, duplicates and reorders them from a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Engine/Net/transport.h"

namespace eng::net::testing {

struct Chunk {
    uint8_t flags = 0;
    uint16_t sequence = 0;
    std::vector<uint8_t> payload;
};

struct DataDatagram {
    uint32_t id = 0;
    uint16_t sequence = 0;
    uint16_t ack = 0;
    uint32_t ack_bits = 0;
    std::vector<Chunk> chunks;
};

inline DataDatagram parse_data(const std::vector<uint8_t>& d) {
    DataDatagram out;
    EXPECT_GE(d.size(), kDataHeadSize);
    EXPECT_TRUE(has_magic(d.data(), d.size()));
    EXPECT_EQ(d[4], kData);
    Reader r(d.data(), d.size());
    r.position = 5;
    out.id = r.read<uint32_t>();
    out.sequence = r.read<uint16_t>();
    out.ack = r.read<uint16_t>();
    out.ack_bits = r.read<uint32_t>();
    while (r.left() > 0 && !r.failed) {
        Chunk c;
        c.flags = r.read<uint8_t>();
        if (c.flags & kChunkReliable) c.sequence = r.read<uint16_t>();
        const uint64_t n = r.varint();
        if (r.failed || n > r.left()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        c.payload.assign(r.data + r.position, r.data + r.position + n);
        r.position += n;
        out.chunks.push_back(std::move(c));
    }
    return out;
}

inline std::vector<uint8_t> make_data(uint32_t id, uint16_t sequence, uint16_t ack, uint32_t bits,
                                      const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> d(kMagic, kMagic + 4);
    d.push_back(kData);
    put(d, id);
    put(d, sequence);
    put(d, ack);
    put(d, bits);
    for (const Chunk& c : chunks) {
        d.push_back(c.flags);
        if (c.flags & kChunkReliable) put(d, c.sequence);
        put_varint(d, c.payload.size());
        d.insert(d.end(), c.payload.begin(), c.payload.end());
    }
    return d;
}

// What a host or client does with a data datagram after checking its head and id.
inline void feed(Connection& c, const std::vector<uint8_t>& d, double now) {
    ASSERT_GE(d.size(), 9u);
    Reader r(d.data(), d.size());
    r.position = 9;
    c.receive(r, d.size(), now);
}

inline std::vector<uint8_t> bytes_of(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A uniform number in [0, 1) from the generator's top 53 bits.
inline double unit_random(std::mt19937_64& rng) { return double(rng() >> 11) * (1.0 / 9007199254740992.0); }

// Datagrams on their way, handed over in arrival order (at a tie, in the order they were sent).
class InFlight {
public:
    void add(double arrive, std::vector<uint8_t> d) { flight_.push_back({arrive, order_++, std::move(d)}); }
    // Hands every datagram due by `due` to the receiver, at its clock's now.
    void deliver(double due, Connection& to, double now) {
        std::stable_sort(flight_.begin(), flight_.end(), [](const Flight& a, const Flight& b) {
            return a.arrive < b.arrive || (a.arrive == b.arrive && a.order < b.order);
        });
        size_t i = 0;
        for (; i < flight_.size() && flight_[i].arrive <= due; ++i) feed(to, flight_[i].data, now);
        flight_.erase(flight_.begin(), flight_.begin() + ptrdiff_t(i));
    }
    bool empty() const { return flight_.empty(); }

private:
    struct Flight {
        double arrive;
        uint64_t order;
        std::vector<uint8_t> data;
    };
    std::vector<Flight> flight_;
    uint64_t order_ = 0;
};

// One direction of a link. Deterministic for a given seed: the random numbers come from
// mt19937_64, whose sequence the standard fixes.
class LossyLink {
public:
    double drop = 0;
    double duplicate = 0;
    double delay = 0;   // every datagram
    double jitter = 0;  // plus up to this much, so datagrams overtake each other

    explicit LossyLink(uint64_t seed) : rng_(seed) {}

    void put(std::vector<uint8_t> d, double now) {
        ++offered_;
        if (unit_random(rng_) < drop) return;
        const int copies = unit_random(rng_) < duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) flight_.add(now + delay + unit_random(rng_) * jitter, d);
    }
    // Hands every datagram due by now to the receiver, in arrival order.
    void deliver(double now, Connection& to) { flight_.deliver(now, to, now); }
    size_t offered() const { return offered_; }
    bool idle() const { return flight_.empty(); }

private:
    std::mt19937_64 rng_;
    InFlight flight_;
    size_t offered_ = 0;
};

}  // namespace eng::net::testing
