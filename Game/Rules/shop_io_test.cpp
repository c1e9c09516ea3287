/*
 * Checks that a shop survives being written and read back in both persistent forms, and how each
 * reader treats partial, malformed or out-of-range input. The two differ in their starting point:
 * shop.cfg text is read over the built-in shop, while JSON starts from an empty configuration.
 * Both leave the caller's configuration untouched on failure and normalize on success, so
 * comparisons need a normalized shop on the other side.
 */
#include "Game/Rules/shop_io.h"

#include <gtest/gtest.h>

#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

// A shop that departs from the defaults in as many ways as practical, so a member lost in writing
// or reading shows up as a difference.
ShopConfig busy_shop() {
    ShopConfig c = default_shop_config();
    // Quotes and comment marks inside the value must come back as text and not end it early.
    c.marquee = "Tonight: \"double\" SP # no comment // really";
    c.coin_price = 2500;
    c.gift_discount = 15;
    const uint16_t k2 = weapon_by_model("k2")->wire_number();
    // Covers both flags switched off, a ware without offers and one with the full four.
    c.entries = {
        {0, k2, true, false, {{7, 1800}, {0, 19000}}},
        {1, 3, false, true, {}},
        {2, 2001, true, true, {{30, 3500}}},
        {3, 9, true, true, {{1, 200}, {7, 1000}, {30, 4000}, {90, 9000}}},
    };
    ShopConfig::Capsule cap;
    cap.id = 1000;
    cap.name = "Server Capsule";
    cap.picture = "capsule_b_lb.bmp";
    cap.coins = 3;
    cap.listed = false;
    cap.prizes = {{0, k2, 7, 0, 0, 10}, {3, 0, 0, 1000, 3000, 30}, {4, 0, 0, 1, 1, 5}};
    c.capsules.push_back(cap);
    ShopConfig::Capsule bag;
    bag.id = 7;
    bag.name = "Rifleman's Duffle Bag";
    bag.picture = "dufflebag_a_lb.bmp";
    bag.price = 8000;
    bag.prizes = {{2, 7, 0, 0, 0, 20}};
    c.bags.push_back(bag);
    // Without this, the exact comparison in the JSON round trip could fail on a mere
    // normalization.
    c.normalize();
    return c;
}

TEST(ShopCfg, RoundTripsExactly) {
    // The empty ShopConfig is the hard case: its lists come back empty only because the writer
    // records their sizes, and a size of 0 clears the built-in capsules.
    for (const ShopConfig& c : {default_shop_config(), busy_shop(), ShopConfig{}}) {
        const std::string text = write_shop_cfg(c);
        ShopConfig back;
        std::string error;
        ASSERT_TRUE(read_shop_cfg(text, back, &error)) << error;
        ShopConfig normal = c;
        normal.normalize();
        EXPECT_EQ(back, normal);
        EXPECT_EQ(write_shop_cfg(back), write_shop_cfg(normal));
    }
}

TEST(ShopCfg, ReadsOverTheBuiltInCatalog) {
    ShopConfig c;
    std::string error;
    ASSERT_TRUE(read_shop_cfg("", c, &error));
    ShopConfig built_in = default_shop_config();
    built_in.normalize();
    EXPECT_EQ(c, built_in);

    // Each read begins again from the built-in shop, so nothing of the previous contents of c
    // carries over.
    ASSERT_TRUE(read_shop_cfg("coin_price = 500\n", c, &error));
    EXPECT_EQ(c.coin_price, 500u);
    EXPECT_EQ(c.capsules, built_in.capsules);  // lists the text does not carry stay built in

    // The count key alone empties the list. 400 is first held to the 255 its type allows, then
    // normalize brings it down to 90.
    ASSERT_TRUE(read_shop_cfg("capsules = 0\ncoin_price = 0\ngift_discount = 400\n", c, &error));
    EXPECT_TRUE(c.capsules.empty());
    EXPECT_EQ(c.coin_price, 1u);
    EXPECT_EQ(c.gift_discount, 90);

    // "junk" has no colon and "0:x" has no numeric price, so both pieces are skipped and the rest
    // kept. The item -5 is stored as 65536 - 5 = 0xFFFB.
    ASSERT_TRUE(read_shop_cfg("[prize]\nkind = 3\n[entry]\nkind = 0\nitem = -5\noffers = 7:100, junk, 0:x, 30:300\n",
                              c, &error));
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].item, 0xFFFB);
    EXPECT_EQ(c.entries[0].offers, (std::vector<ShopConfig::Offer>{{7, 100}, {30, 300}}));
    EXPECT_EQ(c.capsules, built_in.capsules);  // a prize before any capsule belongs to nothing
}

TEST(ShopCfg, UnparsableTextLeavesTheConfigurationAlone) {
    ShopConfig c = busy_shop();
    const ShopConfig before = c;
    std::string error;
    // An unclosed section header, and below it a key without a value, both fail in parsing, before
    // anything is assigned.
    EXPECT_FALSE(read_shop_cfg("[entry\nkind = 1\n", c, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(read_shop_cfg("marquee\n", c, &error));
    EXPECT_EQ(c, before);
}

TEST(ShopJson, RoundTripsExactly) {
    for (const ShopConfig& c : {default_shop_config(), busy_shop()}) {
        const std::string text = shop_to_json(c).dump();
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(text, v));
        ShopConfig back;
        std::string error;
        ASSERT_TRUE(shop_from_json(v, back, &error)) << error;
        EXPECT_EQ(back, c);
        EXPECT_EQ(shop_to_json(back).dump(), text);
    }
    // Pack weapons are written as the negative numbers they are.
    ShopConfig c;
    // 0xFFFB is 65531, or -5 as a signed 16-bit number; the entry's kind 0, a weapon, is what
    // selects the signed form.
    c.entries = {{0, 0xFFFB, true, true, {{0, 10}}}};
    EXPECT_NE(shop_to_json(c).dump().find("\"item\":-5"), std::string::npos);
}

TEST(ShopJson, RefusesWrongKindsWithAReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // The reason names the innermost member at fault, not the path to it. A null weight is refused
    // as a wrong kind, whereas a missing one would take its default.
    const Case cases[] = {
        {"[]", "The shop is not a JSON object."},
        {"\"shop\"", "The shop is not a JSON object."},
        {"{\"coin_price\":\"cheap\"}", "\"coin_price\" is not a number."},
        {"{\"marquee\":5}", "\"marquee\" is not a text."},
        {"{\"entries\":{}}", "\"entries\" is not a list."},
        {"{\"entries\":[5]}", "\"entries\" holds something other than objects."},
        {"{\"entries\":[{\"listed\":\"yes\"}]}", "\"listed\" is not true or false."},
        {"{\"entries\":[{\"offers\":[{\"days\":\"7\"}]}]}", "\"days\" is not a number."},
        {"{\"capsules\":[{\"prizes\":[{\"weight\":null}]}]}", "\"weight\" is not a number."},
        {"{\"bags\":[[]]}", "\"bags\" holds something other than objects."},
    };
    for (const Case& c : cases) {
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(c.json, v)) << c.json;
        // Starts from a filled shop, so a partial write before the failure would be noticed.
        ShopConfig config = busy_shop();
        const ShopConfig before = config;
        std::string error;
        EXPECT_FALSE(shop_from_json(v, config, &error)) << c.json;
        EXPECT_EQ(error, c.reason) << c.json;
        EXPECT_EQ(config, before) << c.json;
    }
}

TEST(ShopJson, MissingMembersTakeDefaultsAndNumbersAreHeld) {
    eng::json::Value v;
    ASSERT_TRUE(eng::json::parse(
        "{\"coin_price\":-7,\"gift_discount\":1e12,\"entries\":[{\"item\":70000,\"offers\":[{\"days\":99999,\"price\":1.9}]}]}", v));
    ShopConfig c;
    // Too large numbers stop at the top of their type (70000 becomes 0xFFFF) and fractions are
    // dropped (1.9 becomes 1). The missing capsules list stays empty, where shop.cfg would keep
    // the built-in one.
    ASSERT_TRUE(shop_from_json(v, c));
    EXPECT_EQ(c.coin_price, 3000u);  // a negative number takes the default
    EXPECT_EQ(c.gift_discount, 90);
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].item, 0xFFFF);
    EXPECT_TRUE(c.entries[0].listed);
    EXPECT_EQ(c.entries[0].offers[0].days, 0xFFFF);
    EXPECT_EQ(c.entries[0].offers[0].price, 1u);
    EXPECT_TRUE(c.capsules.empty());
}

}  // namespace
}  // namespace lkv
