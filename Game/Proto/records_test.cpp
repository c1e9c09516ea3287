/*
 * Checks the wire form of the shared records, mostly inside the messages that carry them. Golden
 * cases pin exact bytes, so a moved or resized field shows up even when writer and reader change
 * together. Other tests alter or build bytes by hand to show which bad input is refused whole and
 * which is quietly put right. The last one ties the size constants to what the writers really
 * produce.
 */
#include "Game/Proto/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

// Mode and night are not 0 here, so a test can see them being reset. The first four flags
// alternate, so exchanging two neighbours among them would change the bytes.
lkv::RoomSettings odd_settings() {
    lkv::RoomSettings s;
    s.title = "T";
    s.password = "pw";
    s.mode = 3;
    s.map = "m";
    s.players = 8;
    s.target = 7;
    s.minutes = 10;
    s.third_person = true;
    s.observer_seats = false;
    s.join_in_progress = true;
    s.balance_teams = false;
    s.night = 1;
    s.bots = 2;
    s.bot_skill = 2;
    s.no_sniper = true;
    s.clan_room = true;
    s.red_clan = "R";
    s.blue_clan = "B";
    return s;
}

// The leading 09 is the message number, and the settings follow with each text behind its length.
// In the second case 02 7077 is the password, which CreateRoom does carry.
TEST(RoomSettingsWire, GoldenBytes) {
    run_all({
        golden("defaults", CreateRoom{},
               hex("09  0B 4C6574277320706C617921  00  00  07 6D697373696C65  10 05 03  00 01 01 01  00 00 01"
                   "  00 00  00 00")),
        golden("every field distinct", CreateRoom{odd_settings()},
               hex("09  01 54  02 7077  03  01 6D  08 07 0A  01 00 01 00  01 02 02  01 01  01 52  01 42")),
    });
}

TEST(RoomSettingsWire, BoundedBytesReadAsZeroWithoutRefusing) {
    const Bytes good = encode(CreateRoom{odd_settings()});
    // The message number takes one byte, the title \"T\" two and the password \"pw\" three, which
    // puts the mode at index 6.
    const size_t mode_at = 1 + 2 + 3;  // after the title and the password
    // From the mode at 6, skip the mode itself, two bytes of map, three single numbers and four
    // flags to reach night at index 16.
    const size_t night_at = mode_at + 1 + 2 + 3 + 4;
    // These two checks stop the test if the layout moves, before it patches some other byte.
    ASSERT_EQ(good[mode_at], 3);
    ASSERT_EQ(good[night_at], 1);
    // Each case replaces one byte and lists both results, so the untouched field must keep its 3
    // or 1. Mode 11 is the highest kept and 12 the first to become 0.
    struct Case {
        size_t at;
        uint8_t value;
        uint8_t mode, night;
    } cases[] = {
        {mode_at, 11, 11, 1}, {mode_at, 12, 0, 1}, {mode_at, 255, 0, 1},
        {night_at, 2, 3, 0},  {night_at, 200, 3, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        bytes[c.at] = c.value;
        CreateRoom back;
        ASSERT_TRUE(decode(bytes, back));
        EXPECT_EQ(back.settings.mode, c.mode);
        EXPECT_EQ(back.settings.night, c.night);
    }
}

// Tries both sides of the cap. The bytes for 25 layers are all there, so that refusal comes from
// the count and not from input running short.
TEST(ClanMarkWire, LayerCountCap) {
    for (size_t layers : {size_t{0}, size_t{1}, size_t{24}, size_t{25}}) {
        SCOPED_TRACE(layers);
        Bytes bytes = hex("01 02 03");
        eng::net::put_varint(bytes, layers);
        for (size_t i = 0; i < layers; ++i) {
            const Bytes layer = hex("05 0A 0B 20 21 6801 FF 80 00 40 11");  // turn 360 + 0x0001: taken as it comes
            bytes.insert(bytes.end(), layer.begin(), layer.end());
        }
        eng::net::Reader in(bytes.data(), bytes.size());
        Reader r(in);
        lkv::ClanMark mark;
        read(r, mark);
        if (layers <= 24) {
            ASSERT_TRUE(r.ok());
            // Nothing may be left over: 24 layers use 3 + 1 + 24 * 12 = 292 bytes.
            EXPECT_EQ(in.left(), 0u);
            ASSERT_EQ(mark.layers.size(), layers);
            if (layers > 0) {
                const lkv::EmblemLayer& l = mark.layers[0];
                EXPECT_EQ(l.shape, 5);
                EXPECT_EQ(l.x, 10);
                EXPECT_EQ(l.y, 11);
                EXPECT_EQ(l.width, 0x20);
                EXPECT_EQ(l.height, 0x21);
                // The low byte comes first: 68 01 is 0x168, or 360, and it is kept without being
                // reduced.
                EXPECT_EQ(l.rotation, 0x168);
                EXPECT_EQ(l.red, 0xFF);
                EXPECT_EQ(l.green, 0x80);
                EXPECT_EQ(l.blue, 0);
                EXPECT_EQ(l.alpha, 0x40);
                EXPECT_EQ(l.flags, 0x11);
            }
        } else {
            EXPECT_TRUE(r.rejected());
            // A refused list leaves no layers behind, not even the first 24.
            EXPECT_TRUE(mark.layers.empty());
        }
    }
}

// The bad value sits in the middle of three entries, so the good ones on either side do not save
// the message. The writer lets the value through; it is the reader that refuses it.
TEST(ChannelEntryWire, NonFiniteFloorRejectsTheWholeList) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ChannelList list;
        list.channels.resize(3);
        list.channels[1].min_kd = bad;
        EXPECT_FALSE(decodes<ChannelList>(encode(list)));
    }
}

// Fault mended: the maps of a channel entry were written in full, so a receiver that enforces
// its cap of 64 dropped the whole ChannelList.
TEST(ChannelEntryWire, MapListIsCutToTheReadersCap) {
    ChannelList list;
    list.may_edit = true;
    ChannelInfo c;
    c.id = 1;
    // Six more than the cap, numbered so that the check on map63 shows the first 64 were kept in
    // order.
    for (int i = 0; i < 70; ++i) c.maps.push_back("map" + std::to_string(i));
    list.channels.push_back(c);
    ChannelList back;
    ASSERT_TRUE(decode(encode(list), back));
    ASSERT_EQ(back.channels.size(), 1u);
    ASSERT_EQ(back.channels[0].maps.size(), 64u);
    EXPECT_EQ(back.channels[0].maps[63], "map63");
    // This flag comes after the channels on the wire, so reading it correctly shows the reader was
    // still in step after the shortened list.
    EXPECT_TRUE(back.may_edit);

    // Seventy maps as the old writer sent them are refused whole.
    Bytes bytes = hex("44 00 01");
    // The 19 bytes of an entry with empty texts, up to but not including its map count; 4A is the
    // default highest rank, 74.
    Bytes entry = hex("01 00 00 00 0000 0000 00 00 4A 00000000 0000 00 00");
    eng::net::put_varint(entry, 70);
    for (int i = 0; i < 70; ++i) {
        const Bytes s = str("m");
        entry.insert(entry.end(), s.begin(), s.end());
    }
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    const Bytes tail = hex("00000000 01");
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    EXPECT_FALSE(decodes<ChannelList>(bytes));
    // Three bytes of message head and 19 of entry come first, so index 22 holds the count. A count
    // of 64 passes the cap, but the six strings left over are then taken for the revision and the
    // flag, with bytes still remaining at the end.
    bytes[3 + 20 - 1] = 64;  // the same entry with a count of 64 and six strings too many
    EXPECT_FALSE(decodes<ChannelList>(bytes));
}

// Numbers go low byte first: 300 is 2C01, 0.5 is 0000003F and the revision -2 is FEFFFFFF.
TEST(ChannelEntryWire, GoldenBytes) {
    ChannelInfo c;
    c.id = 7;
    c.name = "Free";
    c.kind = 5;
    c.entry_text = "Free";
    c.players = 3;
    c.capacity = 300;
    c.may_enter = true;
    c.min_rank = 1;
    c.max_rank = 74;
    c.min_kd = 0.5f;
    c.modes = 0x0003;
    c.hidden = false;
    c.order = 2;
    c.maps = {"a"};
    ChannelList list;
    list.server_name = "S";
    list.channels = {c};
    list.revision = -2;
    list.may_edit = true;
    run_all({golden("one channel", list,
                    hex("44 01 53  01  07 04 46726565 05 04 46726565 0300 2C01 01 01 4A 0000003F 0300 00 02 01 01 61"
                        "  FEFFFFFF 01"))});
}

TEST(RoomStateWire, PasswordNeverGoesOut) {
    RoomState state;
    state.room = 4;
    state.settings = odd_settings();
    state.settings.password = "secret";
    const Bytes bytes = encode(state);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("secret"), std::end("secret") - 1), bytes.end());
    RoomState back;
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_TRUE(back.settings.password.empty());
    // With the password put back, comparing the whole settings shows that it was the only field
    // lost.
    back.settings.password = "secret";
    EXPECT_EQ(back.settings, state.settings);
}

// The number fields count up from 1 to 11 in wire order, with spare at 0, so two exchanged fields
// would show.
TEST(RewardLineWire, GoldenBytes) {
    RewardLine l;
    l.soldier = 1;
    l.xp = 2;
    l.sp = 3;
    l.ranked_up = true;
    l.bags = 4;
    l.dropped = 5;
    l.sp_pct = 6;
    l.xp_pct = 7;
    l.won = true;
    l.special = 8;
    l.set = 9;
    l.clan_points = 10;
    l.spare = 0;
    l.xp_capped = true;
    l.levels_left = 11;
    run_all({golden("one line", MatchRewards{{l}, ""},
                    hex("7B 01  01000000 02000000 03000000 01 04 05 0600 0700 01 0800 09 0A00 00 01 0B  00"))});
    const Bytes bytes = encode(MatchRewards{{l}, ""});
    // Message number, line count, one 28-byte line and the length of the empty text: 31 bytes.
    EXPECT_EQ(bytes.size(), 1 + 1 + RewardLine::kBytes + 1);
    EXPECT_EQ(RewardLine{}.dropped, 255);
    EXPECT_EQ(RewardLine{}.levels_left, 25);
}

TEST(SharedRecords, SmallestEntriesMatchTheirStatedMinimum) {
    // Writes a bare record with no message around it, so the size has no message number or count
    // in it.
    const auto size_of = [](auto&& item) {
        Bytes out;
        Writer w(out);
        write(w, item);
        return out.size();
    };
    EXPECT_EQ(size_of(ChannelInfo{}), kChannelInfoMinBytes);
    EXPECT_EQ(size_of(RoomSummary{}), kRoomSummaryMinBytes);
    EXPECT_EQ(size_of(LobbyUser{}), kLobbyUserMinBytes);
    // Reward lines and loadouts hold no texts or lists, so for these two the default's size is the
    // size of any value.
    EXPECT_EQ(size_of(RewardLine{}), RewardLine::kBytes);
    EXPECT_EQ(size_of(lkv::Loadout{}), Loadout::kBytes);
}

}  // namespace
