/*
 * Pins down the wire format by feeding hand-built bytes and encoder output through the readers and
 * comparing exact results. The early tests take one rule at a time: angle wrapping, list and text
 * caps, non-finite floats, cuts by the writer, refusal without side effects, and list budgets. The
 * later ones walk the whole code range and the message table. There a default record of each
 * listed message type is encoded, and its length and its tolerance of one extra byte are compared
 * with the table row.
 */
#include "Game/Proto/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

// One step is 360/65536 degrees, so 179.99 is about 32766.2 steps and rounds to 0x7FFE, while
// 179.999 is about 32767.8 and rounds to 0x8000, which reads back as -180.
TEST(Angle16, WrapsRoundsAndDecodes) {
    const float half_step = 180.0f / 65536.0f;  // exactly half of one 16-bit step
    struct Case {
        float degrees;
        uint16_t value;
        float decoded;
    } cases[] = {
        {0, 0x0000, 0},
        {90, 0x4000, 90},
        {-90, 0xC000, -90},
        {180, 0x8000, -180},  // 180 goes out as -180
        {-180, 0x8000, -180},
        {540, 0x8000, -180},
        {360, 0x0000, 0},
        {-450, 0xC000, -90},
        {179.99f, 0x7FFE, 179.989013671875f},
        {179.999f, 0x8000, -180},  // rounds up into the wrap
        {half_step, 0x0001, 360.0f / 65536.0f},        // halves go away from zero...
        {-half_step, 0xFFFF, -360.0f / 65536.0f},      // ...on both sides
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(Angle16::encode(c.degrees), c.value);
        EXPECT_FLOAT_EQ(Angle16::decode(c.value), c.decoded);
    }
    // Every value decodes into [-180, 180) and encodes back to itself.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const float d = Angle16::decode(static_cast<uint16_t>(v));
        // ASSERT ends the test at the first bad value, where EXPECT could report up to 65536
        // failures.
        ASSERT_GE(d, -180.0f);
        ASSERT_LT(d, 180.0f);
        ASSERT_EQ(Angle16::encode(d), v);
    }
}

// The pairs sit on both limits: 250 items need exactly the 500 bytes present and 251 need 502. For
// 1025 items 2050 bytes would do and 4000 are there, so only the cap can refuse them.
TEST(Reader, ListCountIsCheckedBeforeAnythingIsRead) {
    struct Case {
        uint64_t count;
        size_t bytes_after;
        bool taken;
    } cases[] = {
        {1000, 500, false},   // under the cap, but the bytes left cannot hold 1000 uint16
        {250, 500, true},
        {1025, 4000, false},  // over the cap
        {1024, 2048, true},
        {251, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Bytes bytes;
        eng::net::put_varint(bytes, c.count);
        const size_t count_size = bytes.size();
        // The added bytes are zeros and serve as the list items; only their number matters here.
        bytes.resize(bytes.size() + c.bytes_after);
        eng::net::Reader in(bytes.data(), bytes.size());
        Reader r(in);
        std::vector<uint16_t> list;
        r.read_u16_list(list, 1024);
        EXPECT_EQ(r.ok(), c.taken);
        if (c.taken) {
            EXPECT_EQ(list.size(), c.count);
        } else {
            EXPECT_TRUE(list.empty());
            // A capacity of zero shows that the refused count never led to an allocation, which an
            // empty list alone would not prove.
            EXPECT_EQ(list.capacity(), 0u);
            EXPECT_EQ(in.position, count_size);  // no item was read
        }
    }
}

TEST(Reader, StringCapAndNonFiniteFloats) {
    // Ready carries one string capped at 64: 64 bytes are taken, 65 refused though present.
    EXPECT_TRUE(decodes<Ready>(cat({hex("A7"), str(std::string(64, 'a'))})));
    EXPECT_FALSE(decodes<Ready>(cat({hex("A7"), str(std::string(65, 'a'))})));
    // A length past the bytes left.
    EXPECT_FALSE(decodes<Ready>(hex("A7 05 61 62")));

    // The Writer puts floats out unchecked, so the bad value does reach the decoder and the
    // refusal comes from the reading side.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        ServerInfo info;
        info.min_kd = bad;
        EXPECT_FALSE(decodes<ServerInfo>(encode(info)));
    }
    // The same record with a finite value is taken, so the refusals above are due to the float and
    // not to the rest of the record.
    ServerInfo fine;
    fine.min_kd = 1.5f;
    EXPECT_TRUE(decodes<ServerInfo>(encode(fine)));
}

TEST(Writer, CutsToCapsInBytes) {
    Bytes out;
    Writer w(out);
    w.string("\xC3\xA9t\xC3\xA9", 1);  // cut inside the first character
    w.string("abc", 10);
    w.bytes(Bytes{1, 2, 3}, 2);
    w.write_u16_list({1, 2, 3}, 2);
    // Each group is a count followed by its items. The uint16 items 1 and 2 go out low byte first,
    // as 0100 and 0200.
    EXPECT_EQ(out, hex("01 C3  03 61 62 63  02 01 02  02 0100 0200"));

    // The writer has to cut at no more than the reader's cap, or a long notice would be refused
    // whole instead of arriving shortened.
    const Bytes notice = encode_notice(0, std::string(400, 'x'));
    Notice back;
    ASSERT_TRUE(decode(notice, back));
    EXPECT_EQ(back.text, std::string(300, 'x'));
}

TEST(Decode, RefusalLeavesTheRecordAlone) {
    Notice n;
    n.kind = 3;
    n.text = "kept";
    // The text claims five bytes and one is left. The record keeps its old values because decode
    // fills a local value and moves it out only after every check has passed.
    EXPECT_FALSE(decode(hex("43 01 05 61"), n));
    EXPECT_EQ(n.kind, 3);
    EXPECT_EQ(n.text, "kept");
    EXPECT_FALSE(decode(Bytes{}, n));
}

TEST(ListPieces, KeepsTheLeadingItemsThatFit) {
    const std::vector<std::string> items(200, std::string(9, 'n'));  // 10 bytes each on the wire
    const ListPieces p = make_pieces(items, 150, [](Writer& w, const std::string& s) { w.string(s, 32); });
    // The cap of 150 applies before any budget, so the last 50 of the 200 items are never written.
    EXPECT_EQ(p.count(), 150u);
    EXPECT_EQ(p.fitting(10000), 150u);
    EXPECT_EQ(p.fitting(1 + 100), 10u);   // one count byte, ten items
    EXPECT_EQ(p.fitting(2 + 1280), 128u);  // from 128 on the count takes two bytes
    // With 1280 bytes, 127 items take 1 + 1270 and fit, while 128 would take 2 + 1280.
    EXPECT_EQ(p.fitting(1 + 1279), 127u);
    EXPECT_EQ(p.fitting(0), 0u);
}

TEST(MsgNames, EveryNamedCodeAndTheGaps) {
    EXPECT_STREQ(msg_name(1), "Hello");
    EXPECT_STREQ(msg_name(Msg::StaffShopSave), "StaffShopSave");
    EXPECT_STREQ(msg_name(124), "GamesState");
    EXPECT_STREQ(msg_name(172), "GamesEdit");
    int named = 0;
    for (int c = 0; c < 256; ++c) {
        const bool has_name = std::string(msg_name(static_cast<uint8_t>(c))) != "?";
        named += has_name;
        const bool in_use = (c >= 1 && c <= 62) || (c >= 64 && c <= 124) || (c >= 160 && c <= 172);
        EXPECT_EQ(has_name, in_use) << c;
    }
    // The three ranges hold 62, 61 and 13 codes, which makes 136.
    EXPECT_EQ(named, 136);
}

struct Sent {
    size_t size;
    bool longer_taken;  // the encoding with one zero byte more
};

// The extra zero byte tells the body kinds apart: a code-only message ignores it, and the others
// must refuse it as a leftover.
template <class T>
Sent sent_by_default() {
    Bytes bytes = encode(T{});
    const size_t size = bytes.size();
    bytes.push_back(0);
    return {size, decodes<T>(bytes)};
}

// The argument is there only so that its type list can be deduced; the fold then encodes one
// default record per type.
template <class... T>
std::map<Msg, Sent> sent_by_code(MessageList<T...>) {
    std::map<Msg, Sent> sent;
    ((sent[T::kCode] = sent_by_default<T>()), ...);
    return sent;
}

// A row's size drifting from its record's field list shows here: the decoder would then refuse
// every message its own encoder writes.
TEST(MessageTable, SizesAreWhatTheEncodersSend) {
    const std::map<Msg, Sent> sent = sent_by_code(AllMessages{});
    for (const MsgInfo& m : kMessages) {
        SCOPED_TRACE(m.name);
        const auto it = sent.find(m.code);
        if (m.body == Body::NoMessage) {
            // A row that is only a name must have no record type in the list.
            EXPECT_TRUE(it == sent.end());
            continue;
        }
        // This has to be an ASSERT, because the iterator is dereferenced below.
        ASSERT_TRUE(it != sent.end());
        switch (m.body) {
        case Body::Fixed:
            EXPECT_EQ(it->second.size, m.size);
            EXPECT_FALSE(it->second.longer_taken);
            break;
        case Body::CodeOnly:
            EXPECT_EQ(it->second.size, 1u);
            EXPECT_TRUE(it->second.longer_taken);
            break;
        default:
            // A body of varying length has no size to compare, so the test asks only that
            // something follows the code byte.
            EXPECT_GT(it->second.size, 1u);
            EXPECT_FALSE(it->second.longer_taken);
        }
    }
}

TEST(MessageTable, DirectionsChannelsAndLookUps) {
    // The counter is an int because a uint8_t would wrap to 0 after 255 and never end the loop.
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        const MsgInfo* m = message_info(code);
        const bool to_server = (c >= 1 && c <= 62) || (c >= 160 && c <= 172);
        const bool to_client = c >= 64 && c <= 124;
        ASSERT_EQ(m != nullptr, to_server || to_client) << c;
        EXPECT_EQ(from_client(code), to_server) << c;
        if (!m) continue;
        EXPECT_EQ(static_cast<int>(m->code), c);
        EXPECT_STREQ(m->name, msg_name(code));
        EXPECT_EQ(m->dir, to_server ? Dir::ToServer : Dir::ToClient) << c;
        const bool unreliable = m->code == Msg::Input || m->code == Msg::Snapshot || m->code == Msg::ShotFx;
        EXPECT_EQ(m->channel, unreliable ? Channel::Unreliable : Channel::Reliable) << m->name;
    }
    struct Case {
        uint8_t code;
        Dir dir;
        bool travels;
    } cases[] = {
        {1, Dir::ToServer, true},     // Hello
        {1, Dir::ToClient, false},    // the wrong way
        {2, Dir::ToServer, false},    // Login: a name, no message
        {92, Dir::ToClient, false},   // ClanState: likewise
        {64, Dir::ToClient, true},    // Welcome
        {172, Dir::ToServer, true},   // GamesEdit
        {0, Dir::ToServer, false},    // unnamed codes
        {63, Dir::ToClient, false},
        {125, Dir::ToClient, false},
        {173, Dir::ToServer, false},
        {255, Dir::ToServer, false},
    };
    for (const Case& c : cases) EXPECT_EQ(travels(c.code, c.dir), c.travels) << int(c.code);
    // Table sizes include the code byte: Refresh has four bytes after it and RoomRemoved two.
    EXPECT_EQ(message_info(Msg::Refresh)->size, 5u);
    EXPECT_EQ(message_info(Msg::RoomRemoved)->size, 3u);
}

}  // namespace
