/*
 * Pins down the selling rules with tables of cases: what the catalog offers for a ware, how a
 * shop's own entries change that, and how prices, gifts, resale and wording come out. Catalog
 * expectations come first and later tests build on them, since sale_of lays a ShopConfig over
 * catalog_offers and set_entry stores an entry only where the two differ. The last two tests cover
 * normalize and the default shop, which must already be in normal form. The tests share no mutable
 * state, so their order does not matter.
 */
#include "Game/Rules/sale.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

using Offers = std::vector<ShopConfig::Offer>;

// Takes only models the weapon table holds: the lookup result is dereferenced at once.
uint16_t num(const char* model) { return weapon_by_model(model)->wire_number(); }

// Rentals cost 12, 35 and 70 percent of the price for 7, 30 and 90 days, rounded to whole
// hundreds, with an exact half going down and 100 as the floor. The 4000000000 row needs
// arithmetic wider than 32 bits, since 4000000000 * 12 does not fit.
TEST(Sale, RentalOffersInWholeHundreds) {
    struct Case {
        uint32_t price;
        Offers want;
    };
    const Case cases[] = {
        {20000, {{7, 2400}, {30, 7000}, {90, 14000}}},
        {1000, {{7, 100}, {30, 300}, {90, 700}}},    // 350 is a half: down
        {1250, {{7, 100}, {30, 400}, {90, 900}}},    // 150 down, 437.5 down, 875 up
        {100, {{7, 100}, {30, 100}, {90, 100}}},     // at least 100
        {0, {{7, 100}, {30, 100}, {90, 100}}},
        {4000000000u, {{7, 480000000}, {30, 1400000000}, {90, 2800000000u}}},
    };
    for (const Case& c : cases) EXPECT_EQ(rental_offers(c.price), c.want) << c.price;
}

TEST(Sale, CatalogOffers) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t item;
        Offers want;
    };
    // A ware that cannot be bought gives an empty list, and so does a number outside the tables,
    // such as force 300 or spray 17. The force's price is read from the table, so repricing it
    // there keeps this row valid, while the weapon, part and spray prices are literals that must
    // be changed along with their tables.
    const Case cases[] = {
        {"a rifle: rentals then for good", ShopWeapon, num("k2"), {{7, 2400}, {30, 7000}, {90, 14000}, {0, 20000}}},
        {"a grenade: for good only", ShopWeapon, num("m84"), {{0, 2000}}},
        {"the issued rifle", ShopWeapon, num("m4a1"), {}},
        {"a hidden weapon", ShopWeapon, num("m134"), {}},
        {"a capsule-only weapon", ShopWeapon, capsule_weapons().front(), {}},
        {"no weapon", ShopWeapon, 0xFFFF, {}},
        {"the free force", ShopForce, 0, {}},
        {"a force", ShopForce, 1, {{0, forces()[1].price}}},
        {"no force", ShopForce, 300, {}},
        {"a part", ShopPart, 2001, {{7, 1500}, {30, 4000}, {0, 12000}}},
        {"a part never sold", ShopPart, 2011, {}},
        {"a spray", ShopSpray, 16, {{1, 300}, {7, 1500}, {30, 5000}}},
        {"no spray 0", ShopSpray, 0, {}},
        {"no spray 17", ShopSpray, 17, {}},
        {"no such kind", 4, 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(catalog_offers(c.kind, c.item), c.want) << c.what;
}

TEST(Sale, SaleEntriesLayTheConfigurationOverTheCatalog) {
    const uint16_t k2 = num("k2");
    const Offers catalog = catalog_offers(ShopWeapon, k2);
    struct Case {
        const char* what;
        std::vector<ShopConfig::Entry> entries;
        uint8_t kind;
        uint16_t item;
        bool known, listed, giftable;
        Offers offers;
    };
    // The flag known speaks of the catalog alone, so part 0xC005 can be listed through its entry
    // and still be unknown. Empty offers in an entry fall back to the catalog's, but a listed
    // entry with empty offers counts as not listed. An entry must match in kind as well as number,
    // because the kinds number their wares separately.
    const Case cases[] = {
        {"no entry", {}, ShopWeapon, k2, true, true, true, catalog},
        {"unlisted, catalog offers kept", {{ShopWeapon, k2, false, false, {}}}, ShopWeapon, k2, true, false, false, catalog},
        {"own offers", {{ShopWeapon, k2, true, true, {{3, 999}}}}, ShopWeapon, k2, true, true, true, {{3, 999}}},
        {"listed without offers is not listed", {{ShopWeapon, k2, true, true, {}}}, ShopWeapon, k2, true, false, true, catalog},
        {"another kind's entry", {{ShopPart, k2, false, false, {}}}, ShopWeapon, k2, true, true, true, catalog},
        {"a ware only the configuration sells", {{ShopPart, 0xC005, true, true, {{0, 700}}}}, ShopPart, 0xC005, false, true, true, {{0, 700}}},
        {"unknown and unconfigured", {}, ShopPart, 0xC005, false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShopConfig config;
        // Assigned directly because set_entry would refuse the 0xC005 entry, whose ware has no
        // catalog offers.
        config.entries = c.entries;
        const SaleEntry s = sale_of(config, c.kind, c.item);
        EXPECT_EQ(s.known, c.known);
        EXPECT_EQ(s.listed, c.listed);
        EXPECT_EQ(s.giftable, c.giftable);
        EXPECT_EQ(s.offers, c.offers);
    }
}

TEST(Sale, Prices) {
    SaleEntry s;
    EXPECT_EQ(cheapest_offer(s), nullptr);
    s.offers = {{7, 500}, {30, 300}, {90, 300}, {0, 900}};
    ASSERT_NE(cheapest_offer(s), nullptr);
    // Compares addresses, not prices: the result points into s.offers, and a tie at 300 must give
    // the 30-day offer, not the 90-day one.
    EXPECT_EQ(cheapest_offer(s), &s.offers[1]);  // the first of equals

    ShopConfig config;
    EXPECT_EQ(for_good_price(config, ShopWeapon, num("k2")), 20000u);
    EXPECT_EQ(for_good_price(config, ShopPart, 1001), 10000u);  // no 0-day offer: the part's price
    EXPECT_EQ(for_good_price(config, ShopSpray, 3), 0u);
    EXPECT_EQ(for_good_price(config, ShopForce, 999), 0u);
    // The entry's own 0-day offer now takes the place of the catalog's 20000.
    config.entries = {{ShopWeapon, num("k2"), true, true, {{7, 100}, {0, 15000}}}};
    EXPECT_EQ(for_good_price(config, ShopWeapon, num("k2")), 15000u);

    struct Back {
        uint32_t price, condition, want;
    };
    // Resale pays 30 percent of the price, scaled by a condition that counts as at most 100, with
    // fractions dropped: 999 at 33 gives 98.9, so 98. 16777217 is 2^24 + 1, which a 32-bit float
    // cannot hold; worked from 16777216 the answer would be 5033164. The last row would overflow
    // if multiplied in 32 bits.
    const Back backs[] = {{10000, 100, 3000}, {10000, 50, 1500}, {10000, 250, 3000}, {0, 100, 0}, {999, 33, 98}, {10000, 0, 0},
                          {16777217, 100, 5033165}, {4294967295u, 100, 1288490188}};
    for (const Back& b : backs) EXPECT_EQ(sell_back_price(b.price, b.condition), b.want) << b.price << " " << b.condition;

    struct Gift {
        uint8_t discount;
        uint32_t price, want;
    };
    // Discounts above 90 count as 90, so 100 and 255 both leave 100 of 1000. Fractions are dropped
    // (749.25 becomes 749), a price above zero never falls below 1, and a free ware stays free.
    const Gift gifts[] = {{0, 1000, 1000}, {25, 999, 749}, {90, 1000, 100}, {100, 1000, 100}, {255, 1000, 100},
                          {50, 1, 1}, {50, 0, 0}, {10, 4000000000u, 3600000000u}};
    for (const Gift& g : gifts) {
        ShopConfig c;
        // normalize is left out on purpose here, so the limit of 90 has to come from gift_price
        // itself.
        c.gift_discount = g.discount;
        EXPECT_EQ(c.gift_price(g.price), g.want) << int(g.discount) << " " << g.price;
    }
}

TEST(Sale, SetEntryKeepsOnlyWhatDiffersFromTheCatalog) {
    const uint16_t k2 = num("k2");
    const Offers catalog = catalog_offers(ShopWeapon, k2);
    ShopConfig c;
    c.set_entry(ShopWeapon, k2, true, catalog, true);
    EXPECT_TRUE(c.entries.empty());
    // The same offers with listed turned off do differ from the catalog, so an entry is stored.
    c.set_entry(ShopWeapon, k2, false, catalog, true);
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_FALSE(c.entries[0].listed);
    // Five offers are cut to the limit of four.
    c.set_entry(ShopWeapon, k2, true, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, false);
    ASSERT_EQ(c.entries.size(), 1u);  // the earlier entry is replaced
    EXPECT_EQ(c.entries[0].offers.size(), 4u);
    // Going back to the catalog's terms removes the stored entry instead of keeping a redundant
    // one.
    c.set_entry(ShopWeapon, k2, true, catalog, true);
    EXPECT_TRUE(c.entries.empty());
    c.set_entry(ShopWeapon, num("m4a1"), false, {}, true);  // the catalog does not sell it
    EXPECT_TRUE(c.entries.empty());
}

TEST(Sale, WareWords) {
    struct Case {
        uint8_t kind;
        uint16_t item;
        const char* name;
        const char* key;
    };
    // A weapon's key is its code, and an unknown weapon has none. The other kinds use the decimal
    // number as key, even where the number or the kind itself is unknown and the name is therefore
    // empty.
    const Case cases[] = {
        {ShopWeapon, num("k2"), "K2", "A011"},
        {ShopWeapon, 0xFFFF, "", ""},
        {ShopForce, 2, "Mulan", "2"},
        {ShopPart, 1010, "Code Name Change", "1010"},
        {ShopSpray, 16, "Question Mark", "16"},
        {ShopSpray, 17, "", "17"},
        {5, 1, "", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ware_name(c.kind, c.item), c.name) << int(c.kind) << " " << c.item;
        EXPECT_EQ(ware_key(c.kind, c.item), c.key) << int(c.kind) << " " << c.item;
        EXPECT_EQ(ware_code(c.kind, c.item), c.key);
    }
    struct Duration {
        uint8_t kind;
        uint16_t item, days;
        const char* want;
    };
    // Part 1010 reads "One use" despite its 30 days, so the item can override the day count.
    const Duration durations[] = {
        {ShopPart, 1010, 30, "One use"}, {ShopPart, 1001, 0, "For good"}, {ShopWeapon, 0, 1, "1 day"},
        {ShopWeapon, 0, 30, "30 days"}, {ShopSpray, 1, 0, "For good"},
    };
    for (const Duration& d : durations) EXPECT_EQ(duration_text(d.kind, d.item, d.days), d.want);

    using P = ShopConfig::Prize;
    struct Words {
        P prize;
        const char* want;
    };
    // The members are kind, item, days, lo, hi and weight. SP and coins show a range only when hi
    // is above lo: 3 with a hi of 0 reads "3 coins".
    const Words words[] = {
        {{P{0, num("k2"), 30, 0, 0, 1}}, "K2 for 30 days"},
        {{P{0, num("k2"), 0, 0, 0, 1}}, "K2 for good"},
        {{P{0, num("k2"), 1, 0, 0, 1}}, "K2 for 1 day"},
        {{P{1, 1001, 7, 0, 0, 1}}, "a boost"},
        {{P{2, 3, 7, 0, 0, 1}}, "a spray"},
        {{P{3, 0, 0, 500, 500, 1}}, "500 SP"},
        {{P{3, 0, 0, 100, 300, 1}}, "100 - 300 SP"},
        {{P{4, 0, 0, 1, 1, 1}}, "1 coin"},
        {{P{4, 0, 0, 3, 0, 1}}, "3 coins"},
        {{P{4, 0, 0, 2, 5, 1}}, "2 - 5 coins"},
    };
    for (const Words& w : words) EXPECT_EQ(describe_capsule_prize(w.prize), w.want);
}

TEST(Sale, ShopNormalizeKeepsEveryLimit) {
    ShopConfig c;
    c.marquee = std::string(300, 'm');
    c.coin_price = 0;
    c.gift_discount = 95;
    // 1030 entries, one of them of a bad kind, leave 1029, still above the limit of 1024. Bad
    // entries must go before the cut, or only 1023 would remain.
    for (int i = 0; i < 1030; ++i) c.entries.push_back({ShopWeapon, static_cast<uint16_t>(i), true, true, {}});
    c.entries[0].kind = 4;
    c.entries[1].offers = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    ShopConfig::Capsule cap;
    cap.id = 1500;
    cap.coins = 0;
    cap.price = 77;
    // A weapon number not in the table and a prize kind out of range, then 21 valid prizes
    // counting those added below.
    cap.prizes = {{0, 0xFFFF, 0, 0, 0, 1}, {5, 0, 0, 0, 0, 1}, {3, 0, 0, 10, 20, 1}};
    for (int i = 0; i < 20; ++i) cap.prizes.push_back({4, 0, 0, 1, 2, 1});
    c.capsules = {cap, cap, cap};
    c.capsules[1].id = 0;
    c.capsules[2].coins = 30;
    // Makes 37 capsules, nearly all with the id 1500, so renumbering has to find a run of free
    // ids: the 32 that remain end up as 1500 to 1531.
    for (int i = 0; i < 34; ++i) c.capsules.push_back(cap);
    ShopConfig::Capsule bag;
    bag.id = 4;
    bag.price = 0;
    c.bags = {bag, bag};
    c.bags[1].price = 20000000;
    c.bags[1].name = "  ";
    c.normalize();

    EXPECT_EQ(c.marquee.size(), 240u);
    EXPECT_EQ(c.coin_price, 1u);
    EXPECT_EQ(c.gift_discount, 90);
    EXPECT_EQ(c.entries.size(), 1024u);
    EXPECT_EQ(c.entries[0].item, 1);  // the kind-4 entry went
    EXPECT_EQ(c.entries[0].offers.size(), 4u);
    ASSERT_EQ(c.capsules.size(), 32u);
    EXPECT_EQ(c.capsules[0].id, 1500);
    EXPECT_EQ(c.capsules[1].id, 1501);  // zero: the next free above the largest
    EXPECT_EQ(c.capsules[2].id, 1502);  // a repeat likewise
    EXPECT_EQ(c.capsules[0].name, "Capsule");
    EXPECT_EQ(c.capsules[0].coins, 1);
    EXPECT_EQ(c.capsules[2].coins, 20);
    EXPECT_EQ(c.capsules[0].price, 0u);
    EXPECT_EQ(c.capsules[0].prizes.size(), 16u);  // the two bad prizes dropped, then 16 kept
    EXPECT_EQ(c.capsules[0].prizes[0].kind, 3);
    ASSERT_EQ(c.bags.size(), 2u);
    EXPECT_EQ(c.bags[0].id, 4);
    EXPECT_EQ(c.bags[1].id, 5);
    EXPECT_EQ(c.bags[0].price, 1u);
    EXPECT_EQ(c.bags[1].price, 10000000u);
    EXPECT_EQ(c.bags[1].name, "Duffle Bag");
    EXPECT_EQ(c.bags[0].picture, "dufflebag_a_lb.bmp");
    std::vector<uint16_t> ids;
    for (const auto& k : c.capsules) ids.push_back(k.id);
    // Sorting puts equal ids side by side, so finding no adjacent pair proves them unique.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    // Normalizing twice must equal normalizing once, since a saved shop is normalized again when
    // it is read.
    const ShopConfig copy = c;
    c.normalize();
    EXPECT_EQ(c, copy);
    EXPECT_NE(c.find_capsule(1501), nullptr);
    EXPECT_EQ(c.find_capsule(4), nullptr);  // bags are not capsules
    c.clear();
    EXPECT_EQ(c, ShopConfig{});
}

TEST(Sale, DefaultShop) {
    const ShopConfig c = default_shop_config();
    EXPECT_TRUE(c.entries.empty());
    EXPECT_EQ(c.marquee, default_marquee());
    EXPECT_NE(c.marquee.find("Quorvane"), std::string::npos);
    EXPECT_EQ(c.coin_price, 3000u);
    EXPECT_FALSE(c.capsules.empty());
    // The built-in shop must survive normalize unchanged, which fails if one of its prizes names
    // an item missing from the tables or the prizes outgrow their limit.
    ShopConfig n = c;
    n.normalize();
    EXPECT_EQ(n, c);
}

}  // namespace
}  // namespace lkv
