/*
 * Pins down the shop messages in four ways: values survive a round trip, the exact bytes stay
 * fixed, lists over their limits are cut by the writer and refused by the reader, and Equip
 * accepts only the server's own parts. The round trips and the limit test share one shop filled up
 * to most of its limits. A round trip alone would miss a change made to both directions at once,
 * and the golden bytes catch that.
 */
#include "Game/Proto/shop.h"

#include <gtest/gtest.h>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

// Offers, marquee, capsules, names, pictures and prizes stand exactly at their limits, so one more
// of any would go over. The entries stay far below their 1024.
lkv::ShopConfig full_shop() {
    lkv::ShopConfig shop;
    lkv::ShopConfig::Entry e;
    e.kind = lkv::ShopPart;
    e.item = 0xC003;
    e.listed = false;
    e.giftable = true;
    e.offers = {{1, 100}, {7, 500}, {30, 1500}, {0, 9000}};
    // The default entry beside the full one covers an entry without offers in the same list.
    shop.entries = {e, lkv::ShopConfig::Entry{}};
    shop.marquee = std::string(240, 'q');
    shop.coin_price = 3000;
    lkv::ShopConfig::Capsule c;
    c.id = 1000;
    c.name = std::string(40, 'n');
    c.picture = std::string(64, 'p');
    c.coins = 20;
    c.listed = false;
    c.prizes = std::vector<lkv::ShopConfig::Prize>(16, {lkv::ShopConfig::PrizeSp, 0, 0, 100, 900, 5});
    c.price = 77;
    shop.capsules = std::vector<lkv::ShopConfig::Capsule>(32, c);
    shop.gift_discount = 90;
    // A full bag followed by a default one checks that the reader finds the next record after long
    // strings and after empty ones.
    shop.bags = {c, lkv::ShopConfig::Capsule{}};
    return shop;
}

TEST(ShopMessages, RoundTrips) {
    // Uses the top of the 16-bit weight, 65535, so a narrower field would show.
    lkv::ShopConfig::Prize prize{lkv::ShopConfig::PrizeWeapon, 0xFFF0, 30, 1, 2, 65535};
    run_all({
        round_trip("SetLoadout", SetLoadout{0xFE, lkv::default_loadout()}),
        round_trip("Buy", Buy{lkv::ShopSpray, 16, 2, std::string(40, 'a'), 4000000000u}),
        round_trip("Equip", Equip{2, 0xC000}),
        round_trip("Request", Request{RequestTurnCapsule, 1000, 2, 3, "approval"}),
        round_trip("StaffShopSave", StaffShopSave{full_shop()}),
        round_trip("SendGift", SendGift{0, 5, 1, "Friend", "ok", 99}),
        round_trip("ShopResult", ShopResult{1, std::string(160, 'r')}),
        round_trip("ShopState", ShopState{full_shop()}),
        round_trip("ShopState empty", ShopState{lkv::ShopConfig{}}),
        round_trip("ShopState one empty bag", with<ShopState>([](ShopState& m) { m.shop.bags.resize(1); })),
        round_trip("ServiceResult", ServiceResult{RequestSell, true, 0xFFF0, "Sold."}),
        round_trip("CapsuleResult", CapsuleResult{1001, true, prize, "You got it."}),
    });
}

// Numbers travel with the low byte first: item 0x0102 is 02 01, and 500, which is 0x01F4, is F4 01
// 00 00. Strings and lists start with their length, so "M" is 01 4D.
TEST(ShopMessages, GoldenBytes) {
    lkv::ShopConfig shop;
    shop.entries = {{lkv::ShopWeapon, 0x0102, true, false, {{7, 500}}}};
    shop.marquee = "M";
    shop.coin_price = 10;
    // One prize with a different number in each field, so two swapped fields would change the
    // bytes.
    shop.capsules = {{1000, "C", "P", 2, true, {{lkv::ShopConfig::PrizeCoins, 3, 4, 5, 6, 7}}, 8}};
    shop.gift_discount = 9;
    // Without bags the message still ends in a count of 00, right after the discount 09.
    shop.bags = {};
    run_all({
        golden("SetLoadout", SetLoadout{3, {{1, 2, 3, 4, 0xFFFF, 0xFFFE}}}, hex("10 03 0100 0200 0300 0400 FFFF FEFF")),
        golden("Equip", Equip{2, 0xC001}, hex("1A 02 01C0")),
        golden("Buy", Buy{1, 0x0203, 2, "ap", 0x0A0B0C0D}, hex("19 01 0302 02 02 6170 0D0C0B0A")),
        golden("SendGift", SendGift{2, 5, 0, "F", "a", 100}, hex("A3 02 0500 00 01 46 01 61 64000000")),
        golden("Request", Request{7, 0xC001, 2, 0x01020304, ""}, hex("3C 07 01C0 0200 04030201 00")),
        golden("ShopResult", ShopResult{1, "ok"}, hex("5B 01 02 6F6B")),
        golden("ServiceResult", ServiceResult{5, true, 3, ""}, hex("6F 05 01 0300 00")),
        golden("CapsuleResult", CapsuleResult{1000, false, {1, 2, 3, 4, 5, 6}, "x"},
               hex("70 E803 00 01 0200 0300 04000000 05000000 0600 01 78")),
        golden("ShopState", ShopState{shop},
               hex("6E  01 00 0201 01 01 0700 F4010000 00  01 4D  0A000000"
                   "  01 E803 01 43 01 50 02 01 01 04 0300 0400 05000000 06000000 0700 08000000"
                   "  09  00")),
    });
}

TEST(ShopMessages, CapsOnTheShopRecord) {
    lkv::ShopConfig shop = full_shop();
    // One capsule over the limit of 32; the next line makes five offers where four are allowed.
    shop.capsules.resize(33, shop.capsules[0]);
    shop.entries[0].offers.resize(5);
    // The writer keeps the caps...
    ShopState back;
    // The writer shortens the lists instead of failing, so the message still decodes.
    ASSERT_TRUE(decode(encode(ShopState{shop}), back));
    EXPECT_EQ(back.shop.capsules.size(), 32u);
    EXPECT_EQ(back.shop.entries[0].offers.size(), 4u);

    // ...and the reader refuses what goes over them.
    const auto over = [](size_t entries_offers, size_t capsules) {
        // Written field by field, because encoding a ShopState would cut the lists before the
        // reader could see too many. The steps must follow the shop's field list exactly.
        Bytes out = {static_cast<uint8_t>(Msg::ShopState)};
        Writer w(out);
        // One entry: kind 0, item 1, listed, then the offers and, after them, the giftable flag.
        w.varint(1);
        w.u8(0);
        w.u16(1);
        w.u8(1);
        w.varint(entries_offers);
        for (size_t i = 0; i < entries_offers; ++i) {
            w.u16(1);
            w.u32(10);
        }
        w.flag(true);
        w.string("", 240);
        w.u32(1);
        w.varint(capsules);
        for (size_t i = 0; i < capsules; ++i) {
            w.u16(1000);
            w.string("", 40);
            w.string("", 64);
            w.u8(1);
            w.flag(true);
            // No prizes, so each capsule stays small.
            w.varint(0);
            w.u32(0);
        }
        // Gift discount 0 and then no bags, which closes the record.
        w.u8(0);
        w.varint(0);
        return out;
    };
    // Both lists exactly at their limits must pass. That proves the handmade layout right, so the
    // two refusals below can only come from the one item too many.
    EXPECT_TRUE(decodes<ShopState>(over(4, 32)));
    EXPECT_FALSE(decodes<ShopState>(over(5, 32)));
    EXPECT_FALSE(decodes<ShopState>(over(4, 33)));
}

// The cases sit on both sides of each bound: 0xC000 passes and 0xBFFF does not, and kinds 1 and 3
// fail around the only valid kind, 2.
TEST(ShopMessages, EquipTakesOnlyTheServersOwnParts) {
    struct Case {
        Equip equip;
        bool acceptable;
    } cases[] = {
        {{2, 0xC000}, true},
        {{2, 0xFFFF}, true},
        {{2, 0xBFFF}, false},
        {{1, 0xC000}, false},
        {{3, 0xC000}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.equip.acceptable(), c.acceptable) << int(c.equip.kind) << " " << c.equip.item;
    }
    // The item is the acceptable 0xC000, so it is the extra byte that gets this refused; the next
    // message is one byte short.
    EXPECT_FALSE(decodes<Equip>(hex("1A 02 00C0 00")));
    EXPECT_FALSE(decodes<Equip>(hex("1A 02 00")));
}

}  // namespace
