// A player's session signed in to the stand-in service on a real game server rents a weapon,
// buys one for good, mends and sells it, sends a gift, turns the service's and the server's
// capsules, opens a reward box and buys and opens a Duffle Bag; the service's ledger then holds
// each charge, payment and opening once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Game/Client/Session/session.h"
#include "Game/Packs/manifest.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_players_test.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

class ShopLedgerTest : public lkvs::testing::StubPlayersTest {
protected:
    ShopLedgerTest() : StubPlayersTest("shop_ledger") {}

    std::unique_ptr<lkv::Session> player(const std::string& name, uint32_t sp, uint32_t coins) {
        return new_player({.name = name, .sp = sp, .coins = coins});
    }

    // The first shop row that arrives, taken off its queue.
    lkv::ServiceResult shop_row(lkv::Session& s) {
        EXPECT_TRUE(run([&] { return !s.shop_results.empty(); }));
        if (s.shop_results.empty()) return {};
        lkv::ServiceResult row = s.shop_results.front();
        s.shop_results.pop_front();
        return row;
    }
    lkv::ServiceOutcome service_row(lkv::Session& s) {
        EXPECT_TRUE(run([&] { return !s.service_results.empty(); }));
        if (s.service_results.empty()) return {};
        lkv::ServiceOutcome row = s.service_results.front();
        s.service_results.pop_front();
        return row;
    }
    lkv::CapsuleResult capsule_row(lkv::Session& s) {
        EXPECT_TRUE(run([&] { return !s.capsule_results.empty(); }));
        if (s.capsule_results.empty()) return {};
        lkv::CapsuleResult row = s.capsule_results.front();
        s.capsule_results.pop_front();
        return row;
    }

};

TEST_F(ShopLedgerTest, EveryChargeAndOpeningIsInTheLedgerOnce) {
    std::vector<const lkv::WeaponDef*> guns;
    for (const lkv::WeaponDef* w : lkv::all_weapons()) {
        if (w->is_tradable() && w->sale && guns.size() < 2) guns.push_back(w);
    }
    ASSERT_EQ(guns.size(), 2u);
    lkv::ShopConfig::Capsule own;
    own.id = 1001;
    own.name = "Server box";
    own.coins = 2;
    // A server's capsule holds its own (pack) weapons.
    const int16_t prize_weapon = host.server->pack_registry().content()->weapons.front().number;
    own.prizes = {lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeWeapon, .item = uint16_t(prize_weapon), .days = 7,
                                         .weight = 1}};
    lkvs::testing::test_access(*host.server).web().shop.capsules = {own};

    auto ann = player("Ann", 900000, 20);
    auto bee = player("Bee", 0, 0);
    // A reward box to open (the stand-in keeps the box counts whatever day it is).
    Value rewards = Value::object();
    rewards["day"] = 0;
    rewards["signed"] = false;
    rewards["play"] = 0;
    rewards["quests"] = Value::array();
    rewards["all"] = false;
    rewards["week_at"] = 0;
    rewards["minutes"] = 0;
    Value boxes = Value::array();
    for (int i = 0; i < 10; ++i) boxes.push(i == 4 ? 1 : 0);
    rewards["boxes"] = std::move(boxes);
    Value edit = Value::object();
    edit["id"] = static_cast<unsigned long long>(ids["Ann"]);
    edit["rewards"] = std::move(rewards);
    stub.admin_json("POST", "/_stub/account", edit);
    join(*ann);
    join(*bee);
    ASSERT_TRUE(run([&] { return ann->server_shop.has_value() && ann->inventory_received; }));

    auto option_of = [&](const lkv::WeaponDef& w, bool for_good) {
        const lkv::SaleEntry sale = lkv::sale_of(ann->shop_config(), lkv::ShopWeapon, w.wire_number());
        for (size_t i = 0; i < sale.offers.size(); ++i) {
            if ((sale.offers[i].days == 0) == for_good) return uint8_t(i);
        }
        ADD_FAILURE() << "no offer";
        return uint8_t(0);
    };
    // Rented, then another bought for good, mended and sold back.
    ann->buy(lkv::ShopWeapon, guns[0]->wire_number(), option_of(*guns[0], false));
    EXPECT_TRUE(shop_row(*ann).ok);
    ann->buy(lkv::ShopWeapon, guns[1]->wire_number(), option_of(*guns[1], true));
    EXPECT_TRUE(shop_row(*ann).ok);
    // Worn down first: a gun at its best needs no mending.
    Value record =
        stub.admin_json("GET", "/_stub/state").get("accounts").get(std::to_string(ids["Ann"])).get("record").copy();
    record["weapons"][guns[1]->code]["dur"] = 50;
    Value worn = Value::object();
    worn["id"] = static_cast<unsigned long long>(ids["Ann"]);
    worn["record"] = std::move(record);
    stub.admin_json("POST", "/_stub/account", worn);
    ann->repair_weapon(guns[1]->number);
    const lkv::ServiceOutcome mended = service_row(*ann);
    EXPECT_TRUE(mended.ok) << mended.text;
    ann->sell_item(lkv::ShopWeapon, guns[1]->wire_number());
    const lkv::ServiceOutcome sold = service_row(*ann);
    EXPECT_TRUE(sold.ok) << sold.text;
    // A gift to Bee.
    ann->send_gift(lkv::ShopWeapon, guns[0]->wire_number(), 0, "Bee");
    EXPECT_TRUE(shop_row(*ann).ok);
    // The service's capsule and the server's.
    ann->turn_capsule(1);
    EXPECT_TRUE(capsule_row(*ann).ok);
    ann->turn_capsule(1001);
    const lkv::CapsuleResult server_turn = capsule_row(*ann);
    EXPECT_TRUE(server_turn.ok) << server_turn.text;
    // The box, and a bag bought and opened.
    ann->open_box(4);
    ASSERT_TRUE(run([&] { return ann->box_result.has_value(); }));
    EXPECT_TRUE(ann->box_result->ok) << ann->box_result->text;
    ann->buy_bag(1, 1);
    EXPECT_TRUE(service_row(*ann).ok);
    ann->open_bag(1);
    EXPECT_TRUE(capsule_row(*ann).ok);

    const double settle = eng::clock_seconds() + 1.0;
    run([&] { return eng::clock_seconds() > settle; });
    const Value ledger =
        stub.admin_json("GET", "/_stub/state").get("accounts").get(std::to_string(ids["Ann"])).get("ledger").copy();
    std::map<std::string, int> kinds;
    for (const Value& e : ledger.elements) ++kinds[e.get("kind").as_string()];
    const std::map<std::string, int> want = {{"ware", 2},    {"repair", 1},         {"sell", 1},     {"gift", 1},
                                             {"capsule", 1}, {"custom_capsule", 1}, {"box_open", 1}, {"bag", 1},
                                             {"bag_open", 1}};
    EXPECT_EQ(kinds, want);
}

}  // namespace
