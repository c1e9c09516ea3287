/*
 * Turns one raw datagram into either a 256-byte reply or a mark on a reach probe. take() sorts it
 * by its first 4 bytes: a full-size query must pass the per-address count in admit() before its
 * facts are gathered and packed, while an answer is compared with the open probes. The number a
 * probe sends and the check on its echo share the same two constants, so both sides must change
 * together. The counts and the window's start live in the QueryAnswerer and carry over from call
 * to call.
 */
#include "Game/Server/Core/query_answer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Engine/Core/bytes.h"
#include "Game/Proto/msg.h"

namespace lkvs {

namespace {

constexpr uint64_t kProbeMultiplier = 0x9E3779B1u;
constexpr uint64_t kProbeCheck = 0x5A17u;
// A 64-bit mix (the finaliser of SplitMix64): every bit of the keyed address moves every slot bit.
uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Builds the value byte by byte, lowest first, so the result does not depend on the host's byte
// order. The caller must have checked that 8 bytes exist from `at`; take() does so with its
// 12-byte minimum.
uint64_t read_u64(std::span<const uint8_t> data, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v |= uint64_t(data[at + i]) << (8 * i);
    return v;
}

void put_cut(std::vector<uint8_t>& out, std::string_view text, size_t limit) {
    eng::net::put_string(out, text.substr(0, limit));
}

}  // namespace

uint64_t reach_probe_value(uint64_t token) { return (token * kProbeMultiplier) ^ kProbeCheck; }

bool reach_probe_matches(uint64_t token, uint64_t echoed) {
    return ((token * kProbeMultiplier) ^ echoed) == kProbeCheck;
}

bool reach_target_allowed(uint32_t ip) {
    struct Range {
        uint32_t base;
        int bits;
    };
    static constexpr Range kRefused[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x7F000000, 8},  {0xA9FE0000, 16},
        {0xAC100000, 12}, {0xC0A80000, 16}, {0xE0000000, 4},  {0xFFFFFFFF, 32},
    };
    for (const Range& r : kRefused) {
        // `bits` must stay within 1 to 32, since a shift by 32 is undefined. For 0xAC1FFFFF and 12
        // bits the mask is 0xFFF00000, which leaves 0xAC100000 and refuses the address.
        const uint32_t mask = ~uint32_t(0) << (32 - r.bits);
        if ((ip & mask) == r.base) return false;
    }
    return true;
}

std::array<uint8_t, kQueryAnswerSize> build_query_answer(uint64_t asked, const QueryFacts& facts) {
    std::vector<uint8_t> out;
    out.reserve(kQueryAnswerSize);
    out.insert(out.end(), {'Q', 'K', 'V', 'A'});
    eng::net::put<uint64_t>(out, asked);
    eng::net::put<uint32_t>(out, lkv::proto::kProtocolVersion);
    eng::net::put<uint32_t>(out, 1);
    eng::net::put<uint16_t>(out, static_cast<uint16_t>(std::min<uint32_t>(facts.players, 0xFFFF)));
    eng::net::put<uint16_t>(out, static_cast<uint16_t>(std::min<uint32_t>(facts.slots, 0xFFFF)));
    eng::net::put<uint8_t>(out, facts.min_rank);
    eng::net::put<uint32_t>(out, static_cast<uint32_t>(std::min<uint64_t>(facts.pack_bytes, 0xFFFFFFFFu)));
    eng::net::put<uint8_t>(out, facts.has_password ? 1 : 0);
    put_cut(out, facts.map, 32);
    put_cut(out, facts.name, 48);
    put_cut(out, facts.manifest_id, 64);
    // The fixed fields fill 30 bytes and the three cut strings at most 33 + 49 + 65 with their
    // length bytes, so at most 177 of the 256 are used and the rest stay zero.
    std::array<uint8_t, kQueryAnswerSize> answer{};
    std::memcpy(answer.data(), out.data(), std::min(out.size(), answer.size()));
    return answer;
}

QueryAnswerer::QueryAnswerer(uint64_t key) : key_(key), counts_(std::make_unique<std::array<Row, 2>>()) {}

bool QueryAnswerer::admit(uint32_t ip, double now) {
    std::array<Row, 2>& rows = *counts_;
    // Written as a negated comparison so that a clock value that is not a number opens a new
    // window instead of freezing the old one.
    if (!window_open_ || !(now - window_start_ <= kQueryWindowSeconds)) {
        for (Row& row : rows) row.fill(0);
        window_start_ = now;
        window_open_ = true;
    }
    // The low 16 bits of the hash pick the slot in the first row and bits 32 to 47 the slot in the
    // second.
    const uint64_t h = mix(ip ^ key_);
    uint8_t& first = rows[0][h & (kSlots - 1)];
    uint8_t& second = rows[1][(h >> 32) & (kSlots - 1)];
    const uint8_t count = std::min(first, second);
    // Checked before the counts move, so a slot stops at the limit and its single byte cannot wrap
    // back to zero.
    if (count >= kQueryAnswersPerWindow) return false;
    // Only the slots at the address's count move: a shared slot already above it is not raised
    // further, so the flood's counts grow no faster than they must.
    if (first == count) ++first;
    if (second == count) ++second;
    return true;
}

bool QueryAnswerer::take(const eng::net::Address& from, std::span<const uint8_t> datagram, double now,
                         std::span<ReachProbe> probes, const std::function<QueryFacts()>& facts,
                         std::vector<uint8_t>& answer) {
    answer.clear();
    if (datagram.size() < 12) return false;
    const std::string_view magic(reinterpret_cast<const char*>(datagram.data()), 4);
    const uint64_t echoed = read_u64(datagram, 4);
    if (magic == "QKVQ") {
        // Never answer with more bytes than were asked with: no traffic to multiply.
        if (datagram.size() < kQueryAnswerSize || !admit(from.ip, now)) return false;
        const std::array<uint8_t, kQueryAnswerSize> built = build_query_answer(echoed, facts());
        answer.assign(built.begin(), built.end());
        return true;
    }
    if (magic == "QKVA") {
        for (ReachProbe& p : probes) {
            if (!p.answered && p.address == from && reach_probe_matches(p.token, echoed)) p.answered = true;
        }
    }
    return false;
}

}  // namespace lkvs
