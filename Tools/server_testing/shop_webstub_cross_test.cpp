// Two players' sessions signed in to the stand-in service join a real game server serving the
// fixture packs, downloading them on the way; one buys the pack's weapon through the service's
// approval, gives it to the other, turns the server's capsule and sells the weapon back, and the
// service's ledger holds each charge once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"
#include "Game/Packs/manifest.h"
#include "Game/Rules/sale.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_players_test.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

class ShopStubTest : public lkvs::testing::StubPlayersTest {
protected:
    ShopStubTest() : StubPlayersTest("shop_stub") {}

    // A session signed in to the stand-in as a new account; its packs go into this test's registry.
    std::unique_ptr<lkv::Session> player(const std::string& name, uint32_t sp, uint32_t coins) {
        return new_player({.name = name, .sp = sp, .coins = coins});
    }

    static bool noticed(const lkv::Session& s, const std::string& start) {
        for (const lkv::proto::Notice& n : s.notices)
            if (n.text.starts_with(start)) return true;
        return false;
    }

    Value account_state(const std::string& name) {
        return stub.admin_json("GET", "/_stub/state").get("accounts").get(std::to_string(ids[name])).copy();
    }

};

TEST_F(ShopStubTest, BuyGiftTurnAndSellBackThePackWeaponEachChargedOnce) {
    // The server's own capsule of the pack's weapon, with a roll that draws its second prize.
    const int16_t prize_weapon = host.server->pack_registry().content()->weapons.front().number;
    lkv::ShopConfig::Capsule capsule;
    capsule.id = 1001;
    capsule.name = "Demo box";
    capsule.coins = 3;
    for (uint16_t days : {7, 30}) {
        capsule.prizes.push_back(lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeWeapon,
                                                        .item = uint16_t(prize_weapon), .days = days, .weight = 1});
    }
    lkvs::testing::test_access(*host.server).web().shop.capsules = {capsule};
    host.server->set_fixed_roll(900);

    auto ann = player("Ann", 100000, 50);
    auto bee = player("Bee", 0, 0);
    join(*ann);
    join(*bee);
    ASSERT_FALSE(client_packs.empty());
    EXPECT_EQ(client_packs.text(), host.server->packs().manifest_id());
    const lkv::WeaponDef gun = client_packs.content()->weapons.front();
    const uint16_t number = uint16_t(gun.number);
    ASSERT_TRUE(run([&] { return ann->server_shop.has_value() && ann->inventory_received; }));
    const lkv::SaleEntry sale = lkv::sale_of(ann->shop_config(), lkv::ShopWeapon, number);
    ASSERT_TRUE(sale.sold());
    const auto for_good = std::find_if(sale.offers.begin(), sale.offers.end(),
                                       [](const lkv::ShopConfig::Offer& o) { return o.days == 0; });
    ASSERT_NE(for_good, sale.offers.end());
    const uint32_t price = for_good->price;
    const uint32_t gift_price = ann->shop_config().gift_price(sale.offers[0].price);

    // Bought for good (what sells back): the service's approval, Buy, an ok ShopResult and the
    // weapon in the Inventory.
    ann->inventory_received = false;
    ann->buy(lkv::ShopWeapon, number, uint8_t(for_good - sale.offers.begin()));
    ASSERT_TRUE(run([&] { return !ann->shop_results.empty(); }));
    EXPECT_TRUE(ann->shop_results.front().ok) << ann->shop_results.front().text;
    ann->shop_results.clear();
    ASSERT_TRUE(run([&] {
        return ann->inventory_received && std::count(ann->owned_weapons.begin(), ann->owned_weapons.end(), number);
    }));

    // Given to Bee, who is told on this server.
    ann->send_gift(lkv::ShopWeapon, number, 0, "Bee");
    ASSERT_TRUE(run([&] { return !ann->shop_results.empty(); }));
    EXPECT_TRUE(ann->shop_results.front().ok) << ann->shop_results.front().text;
    ASSERT_TRUE(run([&] { return noticed(*bee, "You received a gift on this server: "); }));
    const lkvs::Soldier* bee_here = host.server->accounts().find(ids["Bee"]);
    ASSERT_NE(bee_here, nullptr);
    ASSERT_EQ(bee_here->custom.size(), 1u);
    EXPECT_EQ(bee_here->custom[0].key, gun.code);

    // The server's capsule, paid in coins.
    ASSERT_NE(ann->shop_config().find_capsule(1001), nullptr);
    ann->turn_capsule(1001);
    ASSERT_TRUE(run([&] { return !ann->capsule_results.empty(); }));
    EXPECT_TRUE(ann->capsule_results.front().ok) << ann->capsule_results.front().text;
    EXPECT_EQ(ann->capsule_results.front().prize, capsule.prizes[1]);

    // Sold back for the service's share of what it charged: the player's line, and the weapon gone
    // from the Inventory.
    ann->inventory_received = false;
    ann->sell_item(lkv::ShopWeapon, number);
    ASSERT_TRUE(run([&] { return !ann->service_results.empty(); }));
    const lkv::ServiceOutcome sold = ann->service_results.front();
    EXPECT_TRUE(sold.ok) << sold.text;
    EXPECT_TRUE(sold.text.starts_with("Sold for ") && sold.text.ends_with(" SP.")) << sold.text;
    ASSERT_TRUE(run([&] { return ann->inventory_received; }));
    EXPECT_EQ(std::count(ann->owned_weapons.begin(), ann->owned_weapons.end(), number), 0);

    // Let the sessions and the server run a little more: nothing is charged again.
    const double settle = eng::clock_seconds() + 1.0;
    run([&] { return eng::clock_seconds() > settle; });
    const Value ledger = account_state("Ann").get("ledger").copy();
    ASSERT_EQ(ledger.size(), 4u);
    struct Charge {
        const char* kind;
        int64_t amount;
        int currency;
    } const want[] = {{"custom", -int64_t(price), 0},
                      {"custom_gift", -int64_t(gift_price), 0},
                      {"custom_capsule", -3, 1},
                      {"sellback", 0, 0}};
    std::set<std::string> requests;
    for (size_t i = 0; i < 4; ++i) {
        const Value& e = ledger.at(i);
        EXPECT_EQ(e.get("kind").as_string(), want[i].kind) << i;
        if (want[i].amount != 0) {
            EXPECT_EQ(e.get("amount").as_int(), want[i].amount) << i;
        }
        EXPECT_EQ(e.get("currency").as_int(), want[i].currency) << i;
        requests.insert(e.get("request").as_string());
    }
    EXPECT_EQ(requests.size(), 4u);
    const int64_t paid = ledger.at(3).get("amount").as_int();
    EXPECT_EQ(paid, int64_t(price) * 3 / 10);
    EXPECT_EQ(sold.text, "Sold for " + eng::with_thousands(uint64_t(paid)) + " SP.");
    EXPECT_EQ(account_state("Ann").get("coins").as_int(), 47);
    EXPECT_EQ(account_state("Ann").get("sp").as_int(), 100000 - int64_t(price) - gift_price + paid);
    EXPECT_EQ(account_state("Bee").get("ledger").size(), 0u);
}

}  // namespace
