#pragma once
// Out-of-band queries on the game port: "QKVQ" datagrams get a 256-byte "QKVA" answer about the
// server, so clients and reach checks see it without a connection; "QKVA" datagrams are answers to
// this server's own reach probes. Server thread only.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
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
    // One raw datagram from the transport. True when `answer` holds a datagram to send back to
    // `from`; a "QKVA" marks the matching probes answered. `now` is the server clock.
    bool take(const eng::net::Address& from, std::span<const uint8_t> datagram, double now,
              const QueryFacts& facts, std::span<ReachProbe> probes, std::vector<uint8_t>& answer);

private:
    struct IpHash {
        size_t operator()(uint32_t ip) const;  // FNV-1a over the four bytes
    };

    bool admit(uint32_t ip, double now);

    double window_start_ = 0;
    bool window_open_ = false;
    std::unordered_map<uint32_t, uint32_t, IpHash> query_counts_;
};

}  // namespace lkvs
