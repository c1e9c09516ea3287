/*
 * Checks the byte form of the lobby messages: values must survive encoding and decoding, chosen
 * messages must match fixed bytes, and input of the wrong length or with too many items must be
 * refused. The round_trip and golden calls build lists of checks that run_all takes in one go,
 * while the tests of limits call encode and decode directly. The builders at the top fill rooms
 * and users to known wire sizes, and the full-lobby test does its sums with those sizes. A change
 * to a field of either record therefore has to be carried into these numbers too.
 */
#include "Game/Proto/lobby.h"

#include <gtest/gtest.h>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

// Every text at its cap: 145 bytes on the wire.
RoomSummary long_room(uint16_t n) {
    // The texts take 32 + 32 + 16 + 24 + 24 = 128 bytes and five length bytes; the remaining
    // fields add 12, which gives 145. That excludes the code byte a RoomSummary has when sent
    // alone.
    RoomSummary s = counted_room();
    s.room = n;
    s.title = std::string(32, 't');
    s.map = std::string(32, 'm');
    s.host = std::string(16, 'h');
    s.red_clan = std::string(24, 'r');
    s.blue_clan = std::string(24, 'b');
    return s;
}

// 54 bytes on the wire.
LobbyUser long_user(uint32_t n) {
    // The sum is 4 for the peer, 1 + 16 for the name, 4 for the xp, 2 for the next number, 1 + 24
    // for the clan and 2 single bytes, 54 in all.
    return LobbyUser{n, std::string(16, 'u'), 123456, 7, std::string(24, 'c'), 1, 2};
}

// Puts a seat with long lists before a default seat. If the reader took too many or too few bytes
// from the first, the second would come out wrong.
RoomState full_room_state() {
    RoomState state;
    state.room = 12;
    state.settings.title = "Room";
    state.settings.mode = 6;
    state.playing = 2;
    RoomState::Seat seat = counted_seat();
    seat.code_name = "[BOT] Hard 1";
    seat.clan_mark.layers.resize(24);
    seat.parts = std::vector<uint16_t>(32, 0xC000);
    state.seats = {seat, RoomState::Seat{}};
    return state;
}

// Pairs full values with empty ones. A round trip cannot notice a mistake that writer and reader
// share, such as the same wrong byte order on both sides; the golden tests below cover that.
TEST(LobbyMessages, RoundTrips) {
    ChannelInfo channel;
    channel.id = 64;
    channel.name = std::string(48, 'n');
    channel.entry_text = "Below Sergeant";
    // The text of these ids alone is 64 * 32 = 2,048 bytes, so one channel can be far larger than
    // a room or user record.
    channel.maps = std::vector<std::string>(64, std::string(32, 'x'));
    channel.min_kd = 10;
    ChannelList list;
    list.server_name = "Hill";
    list.channels = {channel, ChannelInfo{}};
    list.revision = 17;
    list.may_edit = true;
    lkv::GamesConfig games;
    games.modes_off = 0x0FFF;
    // 256 ids of 32 bytes are exactly kMaxMapsOff and kMapIdBytes, so this list must come back
    // uncut.
    games.maps_off = std::vector<std::string>(256, std::string(32, 'q'));
    LobbyState lobby;
    lobby.rooms = {long_room(1), RoomSummary{}};
    lobby.users = {long_user(5), LobbyUser{}};
    run_all({
        round_trip("ListChannels", ListChannels{}),
        round_trip("LeaveChannel", LeaveChannel{}),
        round_trip("QuickJoin", QuickJoin{}),
        round_trip("LeaveRoom", LeaveRoom{}),
        round_trip("StartMatch", StartMatch{}),
        round_trip("JoinChannel", JoinChannel{9}),
        round_trip("Chat", Chat{ChatWhisper, "Friend", std::string(120, 'w')}),
        round_trip("CreateRoom", CreateRoom{}),
        round_trip("JoinRoom", JoinRoom{65535, "pw", true}),
        round_trip("ChangeRoom", ChangeRoom{}),
        round_trip("SetTeam", SetTeam{3}),
        round_trip("SetReady", SetReady{true}),
        round_trip("KickPlayer", KickPlayer{0x01020304}),
        round_trip("ChannelEdit", ChannelEdit{ChannelEdit::Move, channel, -1}),
        round_trip("MotdEdit", MotdEdit{std::string(512, 'd')}),
        round_trip("GamesEdit", GamesEdit{games}),
        round_trip("GamesEdit empty", GamesEdit{}),
        round_trip("ChannelList", list),
        round_trip("ChannelList empty", ChannelList{}),
        round_trip("ChannelJoined", ChannelJoined{3, "Clan War"}),
        round_trip("LobbyState", lobby),
        round_trip("LobbyState empty", LobbyState{}),
        round_trip("LobbyState one empty user", LobbyState{{}, {LobbyUser{}}}),
        round_trip("RoomSummary", long_room(9)),
        round_trip("RoomRemoved", RoomRemoved{300}),
        round_trip("LobbyUser", long_user(3)),
        round_trip("LobbyUserLeft", LobbyUserLeft{77}),
        round_trip("ChatLine", ChatLine{ChatGlobal, "Rook", 2, std::string(160, 'l'), "", "Owls", 4}),
        round_trip("RoomState", full_room_state()),
        round_trip("RoomState one empty seat", RoomState{0, {}, 0, {RoomState::Seat{}}}),
        round_trip("RoomLeft", RoomLeft{"The host removed you from the room."}),
        round_trip("GamesState", GamesState{games, true}),
    });
}

// Fixes the layout itself. The code byte comes first, numbers go low byte first (0x0A0B0C0D
// becomes 0D 0C 0B 0A), and a text is its length followed by its bytes ("hi" becomes 02 68 69).
TEST(LobbyMessages, GoldenBytes) {
    lkv::GamesConfig games;
    // Bits 0 and 11 lie in different bytes, so the mask must appear as 01 08 and a swapped pair
    // would show.
    games.modes_off = 0x0801;
    games.maps_off = {"a", "bc"};
    run_all({
        golden("ListChannels", ListChannels{}, hex("05")),
        golden("JoinChannel", JoinChannel{5}, hex("06 05")),
        golden("SetTeam", SetTeam{1}, hex("0E 01")),
        golden("SetReady", SetReady{true}, hex("0F 01")),
        golden("KickPlayer", KickPlayer{0x0A0B0C0D}, hex("11 0D0C0B0A")),
        golden("RoomRemoved", RoomRemoved{0x0102}, hex("48 0201")),
        golden("LobbyUserLeft", LobbyUserLeft{0x11223344}, hex("4A 44332211")),
        golden("Chat", Chat{ChatTeam, "", "hi"}, hex("08 03 00 02 6869")),
        golden("JoinRoom", JoinRoom{0x0203, "p", true}, hex("0A 0302 01 70 01")),
        golden("ChatLine", ChatLine{7, "S", 1, "t", "", "C", 2}, hex("4B 07 01 53 01 01 74 00 01 43 02")),
        golden("RoomSummary", counted_room(), hex("47 0201 01 54 04 01 6D 01 48 05 08 02 01 00 01 01 00 01 01 52 00")),
        golden("LobbyUser", LobbyUser{0x10, "N", -1, 3, "C", 1, 2}, hex("49 10000000 01 4E FFFFFFFF 0300 01 43 01 02")),
        golden("GamesState", GamesState{games, true}, hex("7C 0108 02 01 61 02 6263 01")),
        golden("ChannelJoined", ChannelJoined{3, "War"}, hex("45 03 03 576172")),
        golden("RoomLeft", RoomLeft{""}, hex("4D 00")),
        golden("MotdEdit", MotdEdit{"M"}, hex("AB 01 4D")),
        golden("ChannelEdit", ChannelEdit{ChannelEdit::Move, ChannelInfo{}, -1},
               hex("AA 02  00 00 00 00 0000 0000 00 00 4A 00000000 0000 00 00 00  FFFFFFFF")),
    });
}

// Settings come between the room number and the playing byte, followed by the seat count and the
// seats. The negative xp of -2 must appear as FE FF FF FF.
TEST(LobbyMessages, RoomStateGoldenBytes) {
    RoomState state;
    state.room = 0x0102;
    state.settings.title = "R";
    state.settings.map = "m";
    state.playing = 2;
    state.seats = {counted_seat()};
    run_all({golden("one seat", state,
                    hex("4C 0201"
                        "  01 52 00 00 01 6D 10 05 03 00 01 01 01 00 00 01 00 00 00 00"
                        "  02 01"
                        "  01000080 01 42 FEFFFFFF 01 02 03 01 04 0100 0200 0300 0400 0500 0600 2301 01 43"
                        "  05 06 07 01 08 09 0A 0B 0C 0201 0D 0E 0F 10 11  12 13  02 01C0 0500"))});
}

TEST(LobbyMessages, AcceptanceCases) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool taken;
        uint8_t side;  // for SetTeam
    } cases[] = {
        {"SetTeam side 9 is an observer seat", hex("0E 09"), true, 3},
        {"SetTeam side 2", hex("0E 02"), true, 2},
        {"SetTeam of 3 bytes", hex("0E 01 00"), false, 0},
        {"SetTeam of 1 byte", hex("0E"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTeam t;
        EXPECT_EQ(decode(c.bytes, t), c.taken);
        // The side means something only after an accepted decode; for a refused message the case
        // holds just a filler 0.
        if (c.taken) {
            EXPECT_EQ(t.side, c.side);
        }
    }
    // Code-only messages ignore what follows the code.
    EXPECT_TRUE(decodes<LeaveRoom>(hex("0C FF 00 12")));
    EXPECT_TRUE(decodes<StartMatch>(hex("12 01")));
    // The code must still match: LeaveRoom is 0C, so 0B is refused although the message has no
    // fields.
    EXPECT_FALSE(decodes<LeaveRoom>(hex("0B")));
    // Exact lengths.
    EXPECT_FALSE(decodes<KickPlayer>(hex("11 01020304 05")));
    EXPECT_FALSE(decodes<RoomRemoved>(hex("48 01")));
    EXPECT_FALSE(decodes<LobbyUserLeft>(hex("4A 010203")));
    // A missing flag byte is a refusal and must not be read as false.
    EXPECT_FALSE(decodes<SetReady>(hex("0F")));
}

// Fault mended: the maps switched off were written without a cap, so more than 256 made the
// client drop GamesState whole.
TEST(LobbyMessages, GamesMapListIsCutToTheReadersCap) {
    lkv::GamesConfig games;
    // Numbered ids show which entries survive the cut: m0 to m255 stay in order and m256 to m299
    // go.
    for (int i = 0; i < 300; ++i) games.maps_off.push_back("m" + std::to_string(i));
    GamesState back;
    ASSERT_TRUE(decode(encode(GamesState{games, true}), back));
    ASSERT_EQ(back.games.maps_off.size(), 256u);
    EXPECT_EQ(back.games.maps_off[255], "m255");
    // may_edit follows the list on the wire, so it arrives intact only if the written count agrees
    // with the ids actually written.
    EXPECT_TRUE(back.may_edit);
    GamesEdit edit;
    ASSERT_TRUE(decode(encode(GamesEdit{games}), edit));
    EXPECT_EQ(edit.games.maps_off.size(), 256u);

    // 300 ids as the old writer sent them are dropped by the client.
    Bytes bytes = hex("7C 0000");
    // The message is put together by hand because encode would cut the list to 256.
    eng::net::put_varint(bytes, 300);
    for (int i = 0; i < 300; ++i) {
        const Bytes s = str("m");
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // The closing may_edit byte makes the message complete, which leaves the count of 300 as the
    // reason for refusal.
    bytes.push_back(1);
    EXPECT_FALSE(decodes<GamesState>(bytes));
}

// Fault mended: a full lobby passed the transport's 65,536-byte limit for one reliable message,
// which breaks the receiver's connection.
TEST(LobbyMessages, FullLobbyStaysWithinOneMessage) {
    LobbyState full;
    // 512 rooms of 145 bytes need 74,240 bytes, so the rooms alone pass the limit before a user is
    // added.
    for (uint16_t i = 0; i < 512; ++i) full.rooms.push_back(long_room(i));
    for (uint32_t i = 0; i < 1024; ++i) full.users.push_back(long_user(i));

    const Bytes bytes = encode(full);
    EXPECT_LE(bytes.size(), kMaxReliableMessage);
    LobbyState back;
    ASSERT_TRUE(decode(bytes, back));
    ASSERT_LT(back.rooms.size(), 512u);
    // 451 rooms take 65,395 bytes and 452 would take 65,540, so the count must fall between these
    // wide bounds.
    ASSERT_GT(back.rooms.size(), 400u);
    // Rooms come first and only as many as fit: one more would pass the limit.
    const size_t room_bytes = 145;
    // A few users may still fit in a gap too small for a room. Their 54 bytes each are taken off
    // first, leaving the size with rooms alone, to which one more room is added.
    EXPECT_GT(bytes.size() + room_bytes - 54 * back.users.size(), kMaxReliableMessage);
    for (size_t i = 0; i < back.rooms.size(); ++i) EXPECT_EQ(back.rooms[i].room, i);
    // Peers and room numbers equal their index, so this proves that the front of each list was
    // kept in order.
    for (size_t i = 0; i < back.users.size(); ++i) EXPECT_EQ(back.users[i].peer, i);

    // A lobby that fits loses nothing.
    LobbyState small;
    // 100 * 145 + 900 * 54 = 63,100 bytes, close to the limit but below it.
    small.rooms.assign(full.rooms.begin(), full.rooms.begin() + 100);
    small.users.assign(full.users.begin(), full.users.begin() + 900);
    ASSERT_TRUE(decode(encode(small), back));
    // back still holds the cut lobby from above, so this also fails if decoding adds to old lists
    // instead of replacing them.
    EXPECT_EQ(back, small);

    // Rooms that fit leave the rest to users.
    LobbyState many_users;
    // 10 * 145 + 1,024 * 54 = 56,746 bytes, so the full user list fits once the rooms are few.
    many_users.rooms.assign(full.rooms.begin(), full.rooms.begin() + 10);
    many_users.users = full.users;
    const Bytes users_bytes = encode(many_users);
    EXPECT_LE(users_bytes.size(), kMaxReliableMessage);
    ASSERT_TRUE(decode(users_bytes, back));
    EXPECT_EQ(back.rooms.size(), 10u);
    EXPECT_EQ(back.users.size(), 1024u);
}

TEST(LobbyMessages, ChannelListOfStaffStaysWithinOneMessage) {
    ChannelList list;
    list.may_edit = true;
    list.revision = 5;
    // The map ids alone come to 64 * 64 * 32 = 131,072 bytes, twice the limit, so the writer has
    // to stop early.
    for (int i = 0; i < 64; ++i) {
        ChannelInfo c;
        c.id = static_cast<uint8_t>(i + 1);
        c.maps = std::vector<std::string>(64, std::string(32, 'z'));
        list.channels.push_back(c);
    }
    const Bytes bytes = encode(list);
    EXPECT_LE(bytes.size(), kMaxReliableMessage);
    ChannelList back;
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_LT(back.channels.size(), 64u);
    // At 2,048 bytes of ids per channel fewer than 32 can fit; the lower bound catches a writer
    // that gives up much too soon.
    EXPECT_GT(back.channels.size(), 25u);
    // Cutting the channels must leave the fields outside the list unharmed.
    EXPECT_EQ(back.revision, 5);
    EXPECT_TRUE(back.may_edit);
}

}  // namespace
