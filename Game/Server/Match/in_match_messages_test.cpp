/*
 * Checks that in-match messages are accepted only when they read whole, and that each id has the
 * expected gate. The local read_in_match and in_match_gate ask Match::routes() and the record
 * decoders, so no match has to run and no handler is called. The tests encode sound records and
 * then spoil single bytes or floats at fixed offsets. A change to the order or size of a record's
 * fields therefore means changing those offsets too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/match.h"

namespace lkvs {
namespace {

namespace proto = lkv::proto;

// A failed ASSERT_LE leaves only this helper, with nothing written, and the calling test goes on.
// The copy goes through memcpy because the offset need not be aligned for a float.
void put_float(std::vector<uint8_t>& bytes, size_t at, float v) {
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(bytes.data() + at, &v, 4);
}

using InMatch = proto::MessageList<proto::LoadDone, proto::Input, proto::Shoot, proto::Throw, proto::Radio,
                                   proto::LeaveMatch, proto::UseSkill, proto::PickClass, proto::Spray,
                                   proto::DropWeapon, proto::PickUpWeapon, proto::UseHorrorItem, proto::CannonUse>;

template <class T>
bool decodes(std::span<const uint8_t> bytes) {
    T record;
    return proto::decode(bytes, record);
}

// The route is asked first, so an id without one is refused even if its bytes would decode. The
// fold then compares the id with each type's kCode and decodes only as the type that matches,
// stopping at the first success.
template <class... T>
bool reads(proto::MessageList<T...>, std::span<const uint8_t> bytes) {
    if (bytes.empty() || !Match::routes().gate(bytes[0])) return false;
    return ((bytes[0] == static_cast<uint8_t>(T::kCode) && decodes<T>(bytes)) || ...);
}

// Whether the match's routes take the message to a handler: a route for its id, and a record
// that reads whole.
bool read_in_match(std::span<const uint8_t> bytes) { return reads(InMatch{}, bytes); }

const Match::Gate* in_match_gate(uint8_t id) { return Match::routes().gate(id); }

// The claims are identical, so only their number changes the message. The tests use it at 0 and
// 16, the accepted ends, and spoil the count byte to go past them.
proto::Shoot shoot_with(size_t claims) {
    proto::Shoot s;
    s.weapon = 0;
    s.origin = {0, 164, 0};
    s.aim = {0, 0, 1};
    s.end = {0, 164, 1000};
    for (size_t i = 0; i < claims; ++i) s.claims.push_back({7, 2, {0, 100, 900}, 0});
    return s;
}

// Every in-match message: a sound copy is read, and each way of spoiling it is refused whole.
TEST(InMatchMessages, DecoderTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t float_at;  // offset of a float field to spoil; 0 for none
        bool fixed;       // a byte more or less is refused
    };
    proto::Input input;
    input.position = {10, 0, 20};
    input.velocity = {300, 0, 0};
    // float_at counts from the id byte. Input's 5 is the id and a four-byte counter, Shoot's 7
    // adds a two-byte weapon, and Spray's 1 is the first byte after the id.
    const Case cases[] = {
        {"LoadDone", proto::encode(proto::LoadDone{}), 0, false},
        {"Input", proto::encode(input), 5, true},
        {"Shoot", proto::encode(shoot_with(2)), 7, true},
        {"Throw", proto::encode(proto::Throw{15, {0, 100, 0}, {0, 300, 600}}), 3, true},
        {"Radio", proto::encode(proto::Radio{1, 2}), 0, true},
        {"LeaveMatch", proto::encode(proto::LeaveMatch{}), 0, false},
        {"UseSkill", proto::encode(proto::UseSkill{3, {0, 0, 1}}), 2, true},
        {"PickClass", proto::encode(proto::PickClass{4}), 0, true},
        {"Spray", proto::encode(proto::Spray{{0, 100, 50}, {0, 0, -1}}), 1, true},
        {"DropWeapon", proto::encode(proto::DropWeapon{1, 30, 90}), 0, true},
        {"PickUpWeapon", proto::encode(proto::PickUpWeapon{1, 2, 3, 4}), 0, true},
        {"UseHorrorItem", proto::encode(proto::UseHorrorItem{2}), 0, true},
        {"CannonUse", proto::encode(proto::CannonUse{2, 1, {0, 0, 1}}), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = read_in_match(c.bytes);
        // Fatal on purpose: a sound copy that reads is also not empty, which the index and the cut
        // by one byte below rely on.
        ASSERT_TRUE(read);
        ASSERT_TRUE(in_match_gate(c.bytes[0]));
        if (c.fixed) {
            std::vector<uint8_t> shorter(c.bytes.begin(), c.bytes.end() - 1);
            EXPECT_FALSE(read_in_match(shorter)) << "one byte short";
            std::vector<uint8_t> longer = c.bytes;
            longer.push_back(0);
            EXPECT_FALSE(read_in_match(longer)) << "one byte over";
        } else {
            // Messages without fields take any tail.
            std::vector<uint8_t> longer = c.bytes;
            longer.push_back(0);
            EXPECT_TRUE(read_in_match(longer));
        }
        if (c.float_at) {
            for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()}) {
                // A new copy for each bad value, so every refusal comes from that one float alone.
                std::vector<uint8_t> spoiled = c.bytes;
                put_float(spoiled, c.float_at, bad);
                EXPECT_FALSE(read_in_match(spoiled)) << bad;
            }
        }
    }
}

TEST(InMatchMessages, RefusedRecords) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The 36 is origin, aim and end, three vectors of three four-byte floats. That puts the claim
    // count at offset 43 and the first claim's point at 49.
    std::vector<uint8_t> nan_claim = proto::encode(shoot_with(1));
    // id, counter, weapon, origin, aim, end, count: the claim's point follows victim and zone.
    put_float(nan_claim, 1 + 4 + 2 + 36 + 1 + 4 + 1, std::numeric_limits<float>::quiet_NaN());
    std::vector<uint8_t> too_many = proto::encode(shoot_with(16));
    too_many[1 + 4 + 2 + 36] = 17;  // the count says 17, with 16 claims' bytes behind it
    std::vector<uint8_t> count_over_bytes = proto::encode(shoot_with(2));
    // Two claims were written, so the decoder would have to read a third past the end of the
    // bytes.
    count_over_bytes[1 + 4 + 2 + 36] = 3;
    const Case cases[] = {
        {"a claim's point not finite", nan_claim},
        {"17 claims", too_many},
        {"more claims than bytes", count_over_bytes},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(read_in_match(c.bytes));
    }
    // The accepted ends of the ranges. They show that the refusals above come from the spoiled
    // bytes and not from the rest of the record.
    EXPECT_TRUE(read_in_match(proto::encode(shoot_with(16))));
    EXPECT_TRUE(read_in_match(proto::encode(shoot_with(0))));
    const uint8_t last_line = static_cast<uint8_t>(lkv::radio_page_size(0) - 1);
    EXPECT_TRUE(read_in_match(proto::encode(proto::Radio{0, last_line})));
}

TEST(InMatchMessages, IgnoredIds) {
    for (int id : {0, 18, 25, 40, 50, 53, 60, 62, 78, 159, 162, 163, 166, 255}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(in_match_gate(static_cast<uint8_t>(id)));
        // Eight bytes that all hold the id, so the message is not refused merely for being empty.
        const std::vector<uint8_t> bytes(8, static_cast<uint8_t>(id));
        EXPECT_FALSE(read_in_match(bytes));
    }
}

// The expected gates are written out by hand rather than taken from the routes. A deliberate
// change to a gate has to be made here as well.
TEST(InMatchMessages, Gates) {
    struct Case {
        proto::Msg id;
        bool alive, playing, human;
    };
    const Case cases[] = {
        {proto::Msg::LoadDone, false, false, false},   {proto::Msg::Input, false, false, false},
        {proto::Msg::Shoot, false, true, false},       {proto::Msg::Throw, true, false, false},
        {proto::Msg::Radio, false, false, false},      {proto::Msg::LeaveMatch, false, false, false},
        {proto::Msg::UseSkill, true, true, false},     {proto::Msg::PickClass, false, false, false},
        {proto::Msg::Spray, true, true, false},        {proto::Msg::DropWeapon, true, true, true},
        {proto::Msg::PickUpWeapon, true, true, true},  {proto::Msg::UseHorrorItem, true, true, false},
        {proto::Msg::CannonUse, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const Match::Gate* g = in_match_gate(static_cast<uint8_t>(c.id));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->alive, c.alive);
        EXPECT_EQ(g->playing, c.playing);
        EXPECT_EQ(g->human, c.human);
    }
}

// Angles travel as signed 16-bit steps of 180/32768 degrees, low byte first. 0x8000 reads as
// -32768 and gives -180, while 0x7FFF is 32767 steps, about 179.9945, so +180 itself is never
// reached.
TEST(InMatchMessages, Angles) {
    proto::Input input;
    std::vector<uint8_t> bytes = proto::encode(input);
    // id, counter, position, velocity: then yaw and pitch.
    const size_t yaw_at = 1 + 4 + 12 + 12;
    bytes[yaw_at] = 0x00;
    bytes[yaw_at + 1] = 0x80;  // 32768
    proto::Input read;
    ASSERT_TRUE(read_in_match(bytes) && proto::decode(bytes, read));
    EXPECT_FLOAT_EQ(read.yaw, -180);
    bytes[yaw_at] = 0xFF;
    bytes[yaw_at + 1] = 0x7F;  // 32767
    ASSERT_TRUE(read_in_match(bytes) && proto::decode(bytes, read));
    EXPECT_NEAR(read.yaw, 179.9945, 1e-3);
}

}  // namespace
}  // namespace lkvs
