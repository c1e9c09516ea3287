/*
 * Drives the query answerer with hand-built datagrams and a made-up clock, so no socket or real
 * time is involved. query() builds the bytes a peer would send, facts_of() supplies what the
 * server would tell, and at() and text_at() take the answer apart again by offset. The tests cover
 * the byte layout, the size and magic checks, the count per address and window, the matching of
 * probe echoes and the refused address ranges. Tests about counting keep one answerer through all
 * their steps, because the count is the state they examine.
 */
#include "Game/Server/Core/query_answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

using eng::net::Address;

// The filler is non-zero so that stray bytes would show. Both the magic and the little-endian
// value are clipped to `size`, which lets a test build datagrams too short to hold them, down to
// 11 bytes or fewer.
std::vector<uint8_t> query(uint64_t value, size_t size = 256, const char* magic = "QKVQ") {
    std::vector<uint8_t> q(size, 0xEE);
    std::memcpy(q.data(), magic, std::min<size_t>(4, size));
    for (size_t i = 0; i < 8 && 4 + i < size; ++i) q[4 + i] = static_cast<uint8_t>(value >> (8 * i));
    return q;
}

// Copies instead of casting the pointer, because fields are packed without padding: the pack size,
// for one, starts at the odd offset 25.
template <typename T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// Reads a one-byte-length string at `offset` and moves past it.
std::string text_at(const std::vector<uint8_t>& bytes, size_t& offset) {
    const size_t n = bytes[offset];
    std::string s(reinterpret_cast<const char*>(bytes.data() + offset + 1), n);
    offset += 1 + n;
    return s;
}

// The closure holds its own copy of the facts, but the string views inside still point at the
// caller's text, which must outlive the call to take().
std::function<lkvs::QueryFacts()> facts_of(const lkvs::QueryFacts& facts) {
    return [facts] { return facts; };
}

TEST(QueryAnswer, Layout) {
    const std::string long_name(60, 'n');
    const std::string long_map(40, 'm');
    const std::string long_manifest(70, 'x');
    struct Case {
        const char* what;
        lkvs::QueryFacts facts;
        uint16_t players, slots;
        uint32_t packs;
        std::string map, name, manifest;
    };
    // The last case goes over each limit at once: 70000 players and 100000 slots become 65535, the
    // pack size becomes 0xFFFFFFFF, and names of 40, 60 and 70 characters are cut to 32, 48 and
    // 64.
    const Case cases[] = {
        {"plain", {12, 64, 3, 123456, true, "town", "My server", "abc"}, 12, 64, 123456, "town", "My server", "abc"},
        {"no rooms", {0, 16, 0, 0, false, "", "S", ""}, 0, 16, 0, "", "S", ""},
        {"cut",
         {70000, 100000, 74, 5'000'000'000ull, false, long_map, long_name, long_manifest},
         65535, 65535, 0xFFFFFFFFu, long_map.substr(0, 32), long_name.substr(0, 48), long_manifest.substr(0, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh answerer for each case keeps the count per address out of this test.
        lkvs::QueryAnswerer answerer;
        std::vector<uint8_t> answer;
        ASSERT_TRUE(answerer.take({0x0A000001, 5000}, query(0x1122334455667788ull), 0, {}, facts_of(c.facts), answer));
        ASSERT_EQ(answer.size(), 256u);
        EXPECT_EQ(std::string(answer.begin(), answer.begin() + 4), "QKVA");
        EXPECT_EQ(at<uint64_t>(answer, 4), 0x1122334455667788ull);
        // The protocol version is a literal here, so raising kProtocolVersion makes this line fail
        // until it is raised too.
        EXPECT_EQ(at<uint32_t>(answer, 12), 25u);
        EXPECT_EQ(at<uint32_t>(answer, 16), 1u);
        EXPECT_EQ(at<uint16_t>(answer, 20), c.players);
        EXPECT_EQ(at<uint16_t>(answer, 22), c.slots);
        EXPECT_EQ(answer[24], c.facts.min_rank);
        EXPECT_EQ(at<uint32_t>(answer, 25), c.packs);
        EXPECT_EQ(answer[29], c.facts.has_password ? 1 : 0);
        // The strings follow the 30 fixed bytes back to back, so each one's place depends on the
        // lengths before it. In the plain case they take 5, 10 and 4 bytes and end at offset 49,
        // after which only zeros may follow.
        size_t offset = 30;
        EXPECT_EQ(text_at(answer, offset), c.map);
        EXPECT_EQ(text_at(answer, offset), c.name);
        EXPECT_EQ(text_at(answer, offset), c.manifest);
        for (size_t i = offset; i < answer.size(); ++i) ASSERT_EQ(answer[i], 0) << i;
    }
}

TEST(QueryAnswer, OnlyFullSizeQueriesAreAnswered) {
    const lkvs::QueryFacts facts{1, 8, 0, 0, false, "", "S", ""};
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool answered;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"11 bytes", query(1, 11), false},
        {"255 bytes", query(1, 255), false},
        {"256 bytes", query(1, 256), true},
        {"1200 bytes", query(1, 1200), true},
        {"other magic", query(1, 256, "QKVX"), false},
        {"an answer", query(1, 256, "QKVA"), false},
        {"lower case", query(1, 256, "qkvq"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkvs::QueryAnswerer answerer;
        // Starts with leftover bytes to show that take() empties the answer even when it refuses
        // the datagram.
        std::vector<uint8_t> answer{1, 2, 3};
        EXPECT_EQ(answerer.take({0x0A000001, 5000}, c.datagram, 0, {}, facts_of(facts), answer), c.answered);
        EXPECT_EQ(answer.size(), c.answered ? 256u : 0u);
    }
}

TEST(QueryAnswer, FiveAnswersPerAddressAndWindow) {
    const lkvs::QueryFacts facts{1, 8, 0, 0, false, "", "S", ""};
    const Address a{0x0A000001, 5000};
    const Address a_other_port{0x0A000001, 5001};
    const Address b{0x0A000002, 5000};
    lkvs::QueryAnswerer answerer;
    std::vector<uint8_t> answer;
    // Size and magic are right in each ask, so a refusal here can come only from the count.
    auto ask = [&](const Address& from, double now) { return answerer.take(from, query(7), now, {}, facts_of(facts), answer); };

    // Steps of a made-up server clock: who asks, when, and whether an answer goes back.
    struct Step {
        const Address* from;
        double now;
        bool answered;
    };
    // The window opens at 10.0 with the first query, not at a whole second of the clock, and the
    // next one opens at 11.01. From there five more answers go to the first address, the last at
    // 11.8, and the ask at 11.9 is refused.
    const Step steps[] = {
        {&a, 10.0, true},  {&a, 10.1, true},  {&a, 10.2, true}, {&a, 10.3, true},
        {&a, 10.4, true},  {&a, 10.5, false},  // the sixth within the window
        {&a_other_port, 10.6, false},          // counted by address, not by port
        {&b, 10.7, true},                      // another address has its own count
        {&a, 11.0, false},                     // exactly 1 s since the window began: still the same window
        {&a, 11.01, true},                     // the window turned
        {&a, 11.5, true},  {&a, 11.6, true},  {&a, 11.7, true}, {&a, 11.8, true}, {&a, 11.9, false},
        {&b, 11.9, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ask(*steps[i].from, steps[i].now), steps[i].answered);
    }
}

TEST(QueryAnswer, AFloodOfForgedSourcesLeavesHonestAskersAnsweredAndTheLimitWhole) {
    const lkvs::QueryFacts facts{};
    // The key is fixed, as is the seed of the forged addresses, so the same slots collide in every
    // run and the counts below do not vary.
    lkvs::QueryAnswerer answerer(0x5EEDF00Dull);
    std::vector<uint8_t> answer;
    const std::vector<uint8_t> q = query(7);
    // A second of 100,000 forged sources, each asking once, with 1,000 honest askers among them
    // asking once each and one asking ten times.
    std::mt19937 forged(3);
    const Address repeater{0x08080808, 27000};
    size_t honest_answered = 0, repeater_answered = 0;
    for (uint32_t i = 0; i < 100000; ++i) {
        // Steps of 10 microseconds put the last query at 50.99999, so the whole flood falls into
        // the one window that opened at 50.0.
        const double now = 50.0 + i * 1e-5;
        answerer.take({uint32_t(forged()), 1}, q, now, {}, facts_of(facts), answer);
        // i / 100 runs from 0 to 999, giving 1,000 different honest addresses spread evenly
        // through the flood.
        if (i % 100 == 0) honest_answered += answerer.take({0x0B000000 + i / 100, 2}, q, now, {}, facts_of(facts), answer);
        // Hit ten times, at i = 0, 10000 and so on up to 90000.
        if (i % 10000 == 0) repeater_answered += answerer.take(repeater, q, now, {}, facts_of(facts), answer);
    }
    // Not all 1,000 are demanded: an asker is refused when other addresses have brought its slots
    // in both rows to the limit, which a few may meet by chance.
    EXPECT_GE(honest_answered, 995u);
    EXPECT_EQ(repeater_answered, lkvs::kQueryAnswersPerWindow);  // the flood never lifts an address's limit
    // The next window answers the repeater again.
    EXPECT_TRUE(answerer.take(repeater, q, 51.5, {}, facts_of(facts), answer));
}

TEST(QueryAnswer, WhatIsToldIsGatheredOnlyForAQueryThatIsAnswered) {
    const lkvs::QueryFacts facts{1, 8, 0, 0, false, "", "S", ""};
    lkvs::QueryAnswerer answerer;
    std::vector<uint8_t> answer;
    size_t gathered = 0;
    // Stands where the server's walk over rooms and peers would be, and counts how often it is
    // asked for.
    const auto counted = [&] {
        ++gathered;
        return facts;
    };
    const Address from{0x0A000001, 5000};
    // Junk, short queries, answers and queries past the limit: nothing gathered.
    answerer.take(from, std::vector<uint8_t>(40, 0xAB), 0, {}, counted, answer);
    answerer.take(from, query(1, 100), 0, {}, counted, answer);
    answerer.take(from, query(1, 256, "QKVA"), 0, {}, counted, answer);
    EXPECT_EQ(gathered, 0u);
    // The short query above did not use up an answer, because size is checked before the count. Of
    // these eight the first five are therefore answered and the last three are refused without
    // gathering.
    for (uint32_t i = 0; i < 8; ++i) answerer.take(from, query(1), 0, {}, counted, answer);
    EXPECT_EQ(gathered, lkvs::kQueryAnswersPerWindow);
}

TEST(QueryAnswer, ProbeAnswersMarkOnlyTheirOwnProbe) {
    const lkvs::QueryFacts facts{};
    const uint64_t token = 0xDEADBEEF12345678ull;
    EXPECT_TRUE(lkvs::reach_probe_matches(token, lkvs::reach_probe_value(token)));
    // An echo of the bare token must fail: the probe sends the derived value, so that is what has
    // to come back.
    EXPECT_FALSE(lkvs::reach_probe_matches(token, token));
    EXPECT_FALSE(lkvs::reach_probe_matches(token + 1, lkvs::reach_probe_value(token)));

    const Address probed{0xC0A80001, 27240};
    struct Case {
        const char* what;
        Address from;
        uint64_t echoed;
        const char* magic;
        size_t size;
        bool marked;
    };
    // Each refused case changes one thing from the first: the port, the address, the echo, the
    // magic or the length. Twelve bytes are enough, being 4 of magic and 8 of echo; eleven cut the
    // echo short.
    const Case cases[] = {
        {"its answer", probed, lkvs::reach_probe_value(token), "QKVA", 256, true},
        {"short but whole echo", probed, lkvs::reach_probe_value(token), "QKVA", 12, true},
        {"other port", {probed.ip, 27241}, lkvs::reach_probe_value(token), "QKVA", 256, false},
        {"other address", {probed.ip + 1, 27240}, lkvs::reach_probe_value(token), "QKVA", 256, false},
        {"other token", probed, lkvs::reach_probe_value(token + 1), "QKVA", 256, false},
        {"raw token", probed, token, "QKVA", 256, false},
        {"a query", probed, lkvs::reach_probe_value(token), "QKVQ", 256, false},
        {"too short", probed, lkvs::reach_probe_value(token), "QKVA", 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second probe waits on the same address with another token, so it shows that an
        // answer is tied to its token and not merely to where it came from.
        std::vector<lkvs::ReachProbe> probes = {{token, probed, false}, {token + 7, probed, false}};
        lkvs::QueryAnswerer answerer;
        std::vector<uint8_t> answer;
        // A query is answered even when it carries a valid echo, yet marks no probe; a probe's
        // answer is never answered in turn.
        EXPECT_EQ(answerer.take(c.from, query(c.echoed, c.size, c.magic), 0, probes, facts_of(facts), answer),
                  std::string(c.magic) == "QKVQ");
        EXPECT_EQ(probes[0].answered, c.marked);
        EXPECT_FALSE(probes[1].answered);
    }
}

TEST(QueryAnswer, ReachTargetsOutsideThePublicRangesAreRefused) {
    // Each refused range's first and last address, and the addresses just outside it.
    const struct {
        uint32_t ip;
        bool allowed;
    } cases[] = {
        {0x00000000, false}, {0x00FFFFFF, false}, {0x01000000, true},   // 0.0.0.0/8
        {0x09FFFFFF, true},  {0x0A000000, false}, {0x0AFFFFFF, false}, {0x0B000000, true},  // 10/8
        {0x7EFFFFFF, true},  {0x7F000000, false}, {0x7FFFFFFF, false}, {0x80000000, true},  // 127/8
        {0xA9FDFFFF, true},  {0xA9FE0000, false}, {0xA9FEFFFF, false}, {0xA9FF0000, true},  // 169.254/16
        {0xAC0FFFFF, true},  {0xAC100000, false}, {0xAC1FFFFF, false}, {0xAC200000, true},  // 172.16/12
        {0xC0A7FFFF, true},  {0xC0A80000, false}, {0xC0A8FFFF, false}, {0xC0A90000, true},  // 192.168/16
        {0xDFFFFFFF, true},  {0xE0000000, false}, {0xEFFFFFFF, false}, {0xF0000000, true},  // 224/4
        {0xFFFFFFFE, true},  {0xFFFFFFFF, false},                                            // broadcast
        {0xC6336407, true},  {0x08080808, true},
    };
    // Prints the address in hex on failure, in the form the table uses.
    for (const auto& c : cases) EXPECT_EQ(lkvs::reach_target_allowed(c.ip), c.allowed) << std::hex << c.ip;
}

}  // namespace
