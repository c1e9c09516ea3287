/*
 * Pins the invitation messages' wire format from three sides: values that must survive encoding
 * and decoding, exact bytes for known values, and wrong lengths that must be refused. The first
 * two tests hand their cases to run_all as one list.
 */
#include "Game/Proto/invite.h"

#include <gtest/gtest.h>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

TEST(InviteMessages, RoundTrips) {
    run_all({
        round_trip("ChatPrefs", ChatPrefs{false, true}),
        round_trip("RoomInvite", RoomInvite{std::string(16, 'c')}),
        round_trip("RoomInviteAnswer", RoomInviteAnswer{12, true}),
        round_trip("RoomInvited", RoomInvited{12, "Rook", std::string(32, 't'), 6, "missile", 3, 16, 64,
                                              std::string(48, 'n'), true}),
        round_trip("RoomInvited empty", RoomInvited{}),
    });
}

// The message code comes first, 16-bit numbers are little-endian (room 0x0C is 0C 00) and a string
// has its length before it, so "Ab" is 02 41 62.
TEST(InviteMessages, GoldenBytes) {
    run_all({
        golden("ChatPrefs", ChatPrefs{true, false}, hex("37 01 00")),
        golden("RoomInvite", RoomInvite{"Ab"}, hex("3A 02 4162")),
        golden("RoomInviteAnswer", RoomInviteAnswer{0x0C, true}, hex("3B 0C00 01")),
        golden("RoomInvited", RoomInvited{0x0C, "I", "T", 2, "m", 3, 8, 5, "C", true},
               hex("6D 0C00 01 49 01 54 02 01 6D 03 08 05 01 43 01")),
    });
}

// A ChatPrefs is 3 bytes and a RoomInviteAnswer 4, code included; one byte fewer or more must
// fail.
TEST(InviteMessages, ExactLengthsAndFlags) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool taken;
    } cases[] = {
        {"ChatPrefs of 2 bytes", hex("37 01"), false},
        {"ChatPrefs of 4 bytes", hex("37 01 01 00"), false},
        {"RoomInviteAnswer of 3 bytes", hex("3B 0C00"), false},
        {"RoomInviteAnswer of 5 bytes", hex("3B 0C00 01 00"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool taken = c.bytes[0] == 0x37 ? decodes<ChatPrefs>(c.bytes) : decodes<RoomInviteAnswer>(c.bytes);
        EXPECT_EQ(taken, c.taken);
    }
    RoomInviteAnswer answer;
    ASSERT_TRUE(decode(hex("3B 0C00 05"), answer));  // any non-zero byte accepts
    EXPECT_TRUE(answer.accept);
    ChatPrefs prefs;
    // 0x80 has its lowest bit clear, so a reader that tested just that bit would fail here.
    ASSERT_TRUE(decode(hex("37 00 80"), prefs));
    EXPECT_FALSE(prefs.global_chat);
    EXPECT_TRUE(prefs.room_invites);
}

}  // namespace
