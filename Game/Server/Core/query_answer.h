#pragma once
// Out-of-band queries on the game port: "QKVQ" datagrams get a 256-byte "QKVA" answer about the
// server, so clients and reach checks see it without a connection; "QKVA" datagrams are answers to
// this server's own reach probes. Server thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Engine/Net/udp.h"

namespace lkvs {

constexpr size_t kQueryAnswerSize = 256;
// Answers per source address in one window of the server clock.
constexpr uint32_t kQueryAnswersPerWindow = 5;
constexpr double kQueryWindowSeconds = 1.0;

// What an answer tells; the views only need to live through the call.
struct QueryFacts {
    uint32_t players = 0;        // joined peers that have a soldier
    uint32_t slots = 0;
    uint8_t min_rank = 0;
    uint64_t pack_bytes = 0;     // total size of the server's packs
    bool has_password = false;
    std::string_view map;        // the map of the room with the most seats, empty without rooms
    std::string_view name;
    std::string_view manifest_id;
};

struct ReachProbe {
    uint64_t token = 0;
    eng::net::Address address;
    bool answered = false;
};

// The 8 bytes a reach probe sends at offsets 4-11 of its query for a token, and whether an
// answer's echo of them belongs to that token. Only this server's own probes pass the check.
uint64_t reach_probe_value(uint64_t token);
bool reach_probe_matches(uint64_t token, uint64_t echoed);

// Whether a reach probe may go to the IPv4 address (host order). The service names the targets, so
// this network, the private, loopback, link-local and multicast ranges and the broadcast address
// are refused: a wrong or hostile job list cannot turn Official servers on their own networks.
bool reach_target_allowed(uint32_t ip);

// The answer for a query whose bytes 4-11 are `asked` (little-endian).
std::array<uint8_t, kQueryAnswerSize> build_query_answer(uint64_t asked, const QueryFacts& facts);

class QueryAnswerer {
public:
    // `key` keys the address hash, so that nobody outside can aim forged addresses at the count
    // of an address they want to silence.
    explicit QueryAnswerer(uint64_t key = 0);

    // One raw datagram from the transport. True when `answer` holds a datagram to send back to
    // `from`; a "QKVA" marks the matching probes answered. `now` is the server clock. `facts` is
    // asked only for a query that will be answered: a flood of anything else costs no walk over
    // the server's rooms and peers.
    bool take(const eng::net::Address& from, std::span<const uint8_t> datagram, double now,
              std::span<ReachProbe> probes, const std::function<QueryFacts()>& facts,
              std::vector<uint8_t>& answer);

private:
    bool admit(uint32_t ip, double now);

    // Answers counted in the window, by address, in a fixed table whatever the number of
    // addresses: two rows of counts, each address at one slot of each row by its keyed hash, its
    // count the smaller of the two. Another address sharing a slot can only raise a count, so no
    // address gets more than its answers; a flood of forged sources raises few slots past the
    // limit in both rows, so honest askers keep being answered.
    static constexpr size_t kSlotBits = 16;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    using Row = std::array<uint8_t, kSlots>;
    uint64_t key_ = 0;
    double window_start_ = 0;
    bool window_open_ = false;
    std::unique_ptr<std::array<Row, 2>> counts_;
};

}  // namespace lkvs
