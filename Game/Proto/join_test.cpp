/*
 * Guards the join messages' wire format: round trips with edge values, golden bytes, exact lengths
 * for two fixed-size messages, and the caps on sentences and lists. full_profile and
 * full_inventory supply filled values for the round trips, while counted_profile from the test
 * support feeds the golden Profile. A golden test that fails means the bytes themselves have
 * changed, so both ends would have to change with them.
 */
#include "Game/Proto/join.h"

#include <gtest/gtest.h>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

// Edge values over the counted profile: empty weapon slots, a count past 32 bits, two layers.
Profile full_profile() {
    Profile p = counted_profile();
    p.code_name = "Rook";
    p.loadout.weapons = {1, 2, 3, 0xFFFF, 0xFFFE, 0xFFFF};
    p.clan = "Owls";
    p.clan_mark.layers.resize(2);
    // 359 needs two bytes, as 255 is the most one holds.
    p.clan_mark.layers[1].rotation = 359;
    // 1 << 40 does not fit in 32 bits, so a counter narrowed on the way would come back as 0.
    p.shots = 1ull << 40;
    return p;
}

// Each list gets at least one entry, and terms come both with an end and held for good, so the
// three nested entry forms are all exercised: Held, WeaponTerm and Gift.
Inventory full_inventory() {
    Inventory inv;
    inv.weapons = {1, 2, 0xFFF0};
    inv.forces = {0, 1, 0xFFFE};
    inv.items = {{0xC001, kForGood, 0}, {30, 3600, 5}};
    inv.equipped = {30};
    inv.weapon_terms = {{2, 86400, 73}, {0xFFF0, kForGood, 100}};
    inv.force_terms = {{1, 60, 0}};
    inv.sprays = {{4, kForGood, 0}};
    inv.spray = 4;
    inv.coins = -5;
    inv.gifts = {{77, 2, 30, 7, "Friend"}};
    // Seven different numbers, so swapped entries would show.
    inv.horror = {1, 2, 3, 4, 5, 6, 7};
    inv.bags = {{1001, kForGood, 3}};
    return inv;
}

TEST(JoinMessages, RoundTrips) {
    ServerInfo info;
    info.server_id = 42;
    info.name = "Hill";
    // Exactly at the cap, and too long for a one-byte length.
    info.motd = std::string(512, 'm');
    info.tier = 2;
    info.no_progress = true;
    info.min_rank = 3;
    info.max_rank = 255;
    info.min_kd = 1.25f;
    info.manifest_id = std::string(64, 'f');
    info.pack_bytes = 0xFFFFFFFF;
    info.players = 7;
    info.slots = 0xFFFF;
    MatchRewards rewards;
    rewards.lines.resize(24);
    // The last of the 24 lines carries a number with its top bit set, so a dropped line or a lost
    // high bit shows in the comparison.
    rewards.lines[23].soldier = 0x80000001;
    run_all({
        round_trip("Hello", Hello{}),
        round_trip("Hello other", Hello{24, 3, 0xFFFFFFFF, 0}),
        round_trip("ServerInfo", info),
        round_trip("ServerInfo empty", ServerInfo{}),
        round_trip("Join", Join{std::string(4096, 't'), "pass"}),
        round_trip("Ready", Ready{"abc"}),
        round_trip("Ready empty", Ready{}),
        round_trip("Welcome", Welcome{5, "Hill", "Hi"}),
        round_trip("Refused", Refused{"Your game is older than this server's: update the game."}),
        round_trip("Notice", Notice{2, "No."}),
        round_trip("Refresh", Refresh{0xDEADBEEF}),
        round_trip("Profile", full_profile()),
        round_trip("Profile empty", Profile{}),
        round_trip("Inventory", full_inventory()),
        round_trip("Inventory empty", Inventory{}),
        round_trip("Inventory one bag", with<Inventory>([](Inventory& m) { m.bags.resize(1); })),
        round_trip("MatchRewards", rewards),
        round_trip("MatchRewards text only",
                   MatchRewards{{}, "Quorvane services are down: this match is kept and counted as soon as they are back."}),
    });
}

// Fields appear in wire order with numbers little-endian: 2.0f is 0x40000000, so 00 00 00 40, and
// coins of -1 are FF FF FF FF. An empty list or string is a lone 00. In the Inventory bytes the
// first 5A is the message code and the second is the weapon condition, 90.
TEST(JoinMessages, GoldenBytes) {
    Inventory inv;
    inv.weapons = {5};
    inv.items = {{0xC001, kForGood, 2}};
    inv.weapon_terms = {{5, 60, 90}};
    inv.spray = 3;
    inv.coins = -1;
    inv.gifts = {{9, 1, 2, 7, "F"}};
    inv.horror = {1, 0, 0, 0, 0, 0, 7};
    run_all({
        golden("Hello", Hello{}, hex("01 19000000 00 01000000 07000000")),
        golden("Refresh", Refresh{0x01020304}, hex("A8 04030201")),
        golden("Notice", Notice{2, "No."}, hex("43 02 03 4E6F2E")),
        golden("Join", Join{"tk", ""}, hex("A6 02 746B 00")),
        golden("Welcome", Welcome{0x0A, "S", "M"}, hex("40 0A000000 01 53 01 4D")),
        golden("ServerInfo", ServerInfo{1, "S", "", 2, true, 3, 255, 2.0f, "id", 0x10, 1, 4, 16},
               hex("78 0100000000000000 01 53 00 02 01 03 FF 00000040 02 6964 10000000 01000000 0400 1000")),
        golden("Inventory", inv,
               hex("5A  01 0500  00  01 01C0 FFFFFFFF 0200  00  01 0500 3C000000 5A  00  00  0300 FFFFFFFF"
                   "  01 09000000 01 0200 0700 01 46  0100 0000 0000 0000 0000 0000 0700  00")),
    });
}

// Neighbouring fields of one width hold different values, so two of them cannot trade places
// unnoticed. The account shows the byte order: 08 07 06 05 04 03 02 01 stands for
// 0x0102030405060708.
TEST(JoinMessages, ProfileGoldenBytes) {
    run_all({golden("Profile", counted_profile(),
                    hex("42 0807060504030201 01 52"
                        " 01000000 02000000 03000000 04000000 05000000 06000000 07000000 08000000"
                        " 09 0100 0200 0300 0400 0500 0600 64 01 43"
                        " 02 03 04 01 05 06 07 08 09 0A01 0B 0C 0D 0E 0F"
                        " 10 11 12 13 14000000 15000000 16000000 17000000 18000000 19000000"
                        " 1A00000000000000 1B00000000000000 1C 1D 1E000000"))});
}

TEST(JoinMessages, FixedLengthsAreExact) {
    const Bytes hello = encode(Hello{});
    ASSERT_EQ(hello.size(), 14u);
    const Bytes refresh = encode(Refresh{7});
    // One code byte and 4 for the revision.
    ASSERT_EQ(refresh.size(), 5u);
    struct Case {
        const char* name;
        Bytes bytes;
        bool taken;
    } cases[] = {
        {"Hello 13", Bytes(hello.begin(), hello.end() - 1), false},
        {"Hello 14", hello, true},
        {"Hello 15", cat({hello, hex("00")}), false},
        {"Refresh 4", Bytes(refresh.begin(), refresh.end() - 1), false},
        {"Refresh 5", refresh, true},
        {"Refresh 6", cat({refresh, hex("00")}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first byte is the message code, and 1 is Hello's; the other cases are Refresh.
        if (c.bytes[0] == 1) {
            EXPECT_EQ(decodes<Hello>(c.bytes), c.taken);
        } else {
            EXPECT_EQ(decodes<Refresh>(c.bytes), c.taken);
        }
    }
}

// A cut sentence must still decode: the length in front has to give the cut size, 200 for 250
// bytes put in, and not the size before the cut.
TEST(JoinMessages, SentencesAreCutToTheirCaps) {
    Refused r;
    ASSERT_TRUE(decode(encode_refused(std::string(250, 'r')), r));
    EXPECT_EQ(r.reason.size(), 200u);
    Notice n;
    ASSERT_TRUE(decode(encode_notice(1, std::string(400, 'n')), n));
    EXPECT_EQ(n.kind, 1);
    EXPECT_EQ(n.text.size(), 300u);
    // The shortcut and the struct path must give the same bytes, code included.
    EXPECT_EQ(encode_notice(2, "No."), encode(Notice{2, "No."}));
}

// Both lists start one entry over their cap: 31 gifts against 30 and 65 forces against 64.
TEST(JoinMessages, InventoryListCapsAreEnforced) {
    Inventory too_many_gifts;
    too_many_gifts.gifts.resize(31);
    Inventory too_many_forces;
    too_many_forces.forces.resize(65);
    // The writer cuts to the cap, and the reader takes exactly what the writer sent.
    Inventory back;
    ASSERT_TRUE(decode(encode(too_many_gifts), back));
    EXPECT_EQ(back.gifts.size(), 30u);
    ASSERT_TRUE(decode(encode(too_many_forces), back));
    EXPECT_EQ(back.forces.size(), 64u);
    // A count one over the cap is refused: forces come right after an empty weapon list.
    Bytes bytes = hex("5A 00 41");
    bytes.resize(bytes.size() + 65 * 2 + 64, 0);
    EXPECT_FALSE(decodes<Inventory>(bytes));
}

}  // namespace
