// The wear series: its checks as tables, and its stages in headless frames (the staff edits, the
// loadout and room requests, the sale's expected SP, the ID card's pages and the shop edit that
// only the official server gets, sent back at the end or on an early one).
#include "Game/Autotest/tour_wear.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Autotest/tour_test_frames.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

// Tests the series on two levels. The plain tests run its check functions over tables in which a
// row typically breaks one condition. The frame tests enter a stage by number, put into the
// session what a reply would have left there, and call the tour at a chosen second; they then
// compare web requests, game messages, UI state, the fail count and the log. Stages wait with a
// strict greater-than, so call times sit just past a limit, or right on it to show that nothing
// happens yet. Reading the log closes it, so that comes last.
TEST(TourWear, ChecksPassOnlyOnWhatTheyMeasure) {
    struct Wear {
        uint8_t g, k, m;
        bool ok;
    };
    for (const Wear& r : {Wear{62, 14, 0, true}, Wear{100, 14, 0, false}, Wear{62, 15, 0, false}, Wear{62, 14, 100, false},
                          Wear{100, 100, 100, false}}) {
        // The conditions are cast to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(wear_setup_ok(r.g, r.k, r.m), r.ok) << int(r.g) << "/" << int(r.k) << "/" << int(r.m);
    }
    struct Mend {
        uint8_t condition;
        uint32_t sp;
        bool ok;
    };
    // A mend that cost nothing leaves SP at the 100,000 given: that is a failure too.
    for (const Mend& r : {Mend{100, 99999, true}, Mend{100, 100000, false}, Mend{100, 250000, false}, Mend{99, 50000, false},
                          Mend{14, 99000, false}, Mend{100, 0, true}}) {
        EXPECT_EQ(wear_mend_ok(r.condition, r.sp), r.ok) << int(r.condition) << " " << r.sp;
    }
    struct Sale {
        bool owned;
        uint32_t sp, expected;
        bool ok;
    };
    // The failing rows each break one half: the gun still owned with SP right, SP one too high,
    // and SP too low.
    for (const Sale& r : {Sale{false, 104000, 104000, true}, Sale{true, 104000, 104000, false}, Sale{false, 104001, 104000, false},
                          Sale{false, 97000, 104000, false}}) {
        EXPECT_EQ(wear_sold_ok(r.owned, r.sp, r.expected), r.ok) << r.owned << " " << r.sp;
    }
    EXPECT_STREQ(wear_bag_note(2, false), "");
    EXPECT_STREQ(wear_bag_note(1, true), "");
    EXPECT_STREQ(wear_bag_note(0, true), kFailMark);
    EXPECT_STREQ(wear_bag_note(0, false), " (only the official server's Game Masters put them up)");
}

TEST(TourWear, CardText) {
    bool ok = true;
    EXPECT_EQ(wear_card_text(std::nullopt, ok), "no card came");
    EXPECT_FALSE(ok);
    IdCard card;
    // Set to true again so that the false expected below must have been written by the call.
    ok = true;
    EXPECT_EQ(wear_card_text(card, ok), "no card came") << "the service knew nobody by that name";
    EXPECT_FALSE(ok);
    card.found = true;
    card.code_name = "Autotest";
    card.matches = 3;
    EXPECT_EQ(wear_card_text(card, ok), "Autotest: 3 games, the line \"\"");
    EXPECT_FALSE(ok) << "an empty line fails";
    card.message = "Autotest reporting for duty.";
    EXPECT_EQ(wear_card_text(card, ok), "Autotest: 3 games, the line \"Autotest reporting for duty.\"");
    // The call before left ok false, so this shows that success is written as well as failure.
    EXPECT_TRUE(ok);
}

TEST(TourWear, TheBagPutUp) {
    const WearGuns guns = wear_guns();
    ASSERT_TRUE(guns.all());
    const auto bag = wear_bag(guns);
    ASSERT_TRUE(bag);
    EXPECT_EQ(bag->id, 0);
    EXPECT_EQ(bag->name, "Rifleman's Duffle Bag");
    EXPECT_EQ(bag->picture, "dufflebag_a_lb.bmp");
    EXPECT_TRUE(bag->listed);
    EXPECT_EQ(bag->price, 8000u);
    using P = ShopConfig::Prize;
    // The fields run kind, item, days, lo, hi, weight. The 7 is days in the first row and the item
    // in the spray's, which pins down how the shared table column is split.
    const std::vector<P> prizes = {
        {ShopConfig::PrizeWeapon, guns.g36c->wire_number(), 7, 0, 0, 10},
        {ShopConfig::PrizeWeapon, guns.k2->wire_number(), 30, 0, 0, 4},
        {ShopConfig::PrizeSpray, 7, 0, 0, 0, 20},
        {ShopConfig::PrizeSp, 0, 0, 1000, 3000, 30},
    };
    EXPECT_EQ(bag->prizes, prizes);
    // Without guns no bag is made, not one with fewer prizes.
    EXPECT_FALSE(wear_bag(WearGuns{}));
}

TEST(TourWear, OfficialOnlyWithTheListedEntry) {
    struct Row {
        bool info;
        uint8_t joined_tier;
        bool listed;
        uint8_t listed_tier;
        bool official;
    };
    // Only the first row has both tiers at 2 under a shared id. The last one is refused on the
    // joined tier alone, although its list entry says 2.
    const Row rows[] = {
        {true, 2, true, 2, true},
        {false, 0, true, 2, false},  // not joined
        {true, 2, false, 0, false},  // the list does not hold it
        {true, 2, true, 1, false},   // the service says otherwise
        {true, 1, true, 2, false},
    };
    for (const Row& r : rows) {
        Session s;
        if (r.info) {
            s.server_info.emplace();
            // The id must not be 0, since the search passes over entries with id 0 and the first
            // row would then fail.
            s.server_info->server_id = 44;
            s.server_info->tier = r.joined_tier;
        }
        if (r.listed) {
            ServerEntry e;
            e.id = 44;
            e.tier = r.listed_tier;
            s.servers.push_back(e);
        }
        EXPECT_EQ(wear_official_server(s), r.official) << r.info << r.joined_tier << r.listed << r.listed_tier;
    }
}

class TourWearFrames : public TourFrames {
protected:
    // Fills in by hand what a signed-in session would hold. SP starts at exactly kWearSp, so a
    // test that leaves it alone presents a mend that cost nothing.
    TourWearFrames() : guns(wear_guns()) {
        app.session.web.account_id = 77;
        app.session.profile.emplace();
        app.session.profile->code_name = "Autotest";
        app.session.profile->sp = kWearSp;
        app.session.profile->loadout = default_loadout();
        app.session.server_shop = ShopConfig{};
        // A marker for the shop before any edit: a save that carries it, with no discount and no
        // bags, is the original going back.
        app.session.server_shop->marquee = "as found";
    }
    // Ownership and condition are kept in separate lists, and the stages read both, so a gun has
    // to be added to each. Calling this twice for one gun leaves two entries.
    void own(const WeaponDef* gun, uint8_t condition) {
        app.session.owned_weapons.push_back(gun->wire_number());
        app.session.weapon_terms.push_back({gun->wire_number(), proto::kForGood, condition});
    }
    // Fills in both halves that the official check compares, the joined server and its list entry,
    // under the same id.
    void official() {
        app.session.server_info.emplace();
        app.session.server_info->server_id = 9;
        app.session.server_info->tier = 2;
        ServerEntry e;
        e.id = 9;
        e.tier = 2;
        app.session.servers.push_back(e);
    }
    // Shop saves travel as game messages, unlike the staff edits, which are web requests; they are
    // therefore looked for in sent and not in the fake service.
    std::vector<proto::StaffShopSave> shop_saves() const {
        std::vector<proto::StaffShopSave> out;
        for (const auto& m : sent) {
            proto::StaffShopSave save;
            // The first byte names the message, so other kinds are dropped before decoding is
            // tried.
            if (proto::Msg(m.at(0)) == proto::Msg::StaffShopSave && proto::decode(m, save)) out.push_back(save);
        }
        return out;
    }
    // Stages 1111 to 1114: the edit made, the capsules page, then saved or dropped.
    void edit_the_shop() {
        // An ASSERT in here returns from this helper only. The test is marked as failed, but the
        // caller carries on with its next line.
        enter(1111);
        call_at(1.1);
        ASSERT_EQ(app.autotest_stage, 1112);
        // Two calls for two stages: 1112 is due after 1.2 s and 1113 after 0.8 s, each counted
        // from its own start.
        call_at(1.3);
        call_at(0.9);
        ASSERT_EQ(app.autotest_stage, 1114);
        call_at(0.9);
        ASSERT_EQ(app.autotest_stage, 1115);
    }
    // Bodies come back in the order sent, which lets a test check the order of requests as well as
    // their content.
    std::vector<std::string> bodies_to(std::string_view path) const {
        std::vector<std::string> out;
        for (const auto& s : service.sent)
            if (s.request.url.find(path) != std::string::npos) out.push_back(s.request.body);
        return out;
    }
    WearGuns guns;
};

TEST_F(TourWearFrames, SetUpThenTheKitThenTheWearLine) {
    ASSERT_TRUE(guns.all());
    enter(1100);
    // The first call after enter is the fresh one, and at 0.1 s the set-up is the only part of the
    // stage that is due.
    call_at(0.1);
    const std::vector<std::string> edits = bodies_to("/v1/staff/edit");
    // The whole list is compared, so a missing, extra or reordered edit fails. The account goes as
    // text and the values as numbers.
    const std::vector<std::string> want = {
        R"({"account":"77","field":"sp","value":100000,"text":""})",
        R"({"account":"77","field":"grant_weapon","value":0,"text":")" + guns.g36c->code + "\"}",
        R"({"account":"77","field":"grant_weapon","value":0,"text":")" + guns.k2->code + "\"}",
        R"({"account":"77","field":"grant_weapon","value":0,"text":")" + guns.mp5->code + "\"}",
        R"({"account":"77","field":"durability","value":62,"text":")" + guns.g36c->code + "\"}",
        R"({"account":"77","field":"durability","value":14,"text":")" + guns.k2->code + "\"}",
        R"({"account":"77","field":"durability","value":0,"text":")" + guns.mp5->code + "\"}",
    };
    EXPECT_EQ(edits, want);

    // One slow frame steps over the whole window: the kit and the shop still come, once.
    call_at(1.4);
    EXPECT_EQ(app.session.profile->loadout[Loadout::Primary], guns.k2->wire_number());
    EXPECT_EQ(app.ui_state->shop_page, 2);
    EXPECT_EQ(app.ui_state->inventory_tab, 1);
    EXPECT_EQ(app.ui_state->picked, guns.k2->wire_number());
    EXPECT_EQ(app.ui_state->shop_return, int32_t(Screen::lobby));
    EXPECT_EQ(requests_to("/v1/loadout"), 1u);
    // Still beyond the window, and the loadout count stays at 1: the step does not repeat on later
    // frames.
    call_at(1.5);
    EXPECT_EQ(requests_to("/v1/loadout"), 1u);
    EXPECT_EQ(bodies_to("/v1/staff/edit").size(), want.size()) << "the set-up is sent once";

    // Added only now, as if the grants had just arrived; the stage has been running without them
    // since 0.1 s.
    own(guns.g36c, 62);
    own(guns.k2, 14);
    own(guns.mp5, 0);
    // Exactly 3 s is not yet past the limit, so the stage holds; the call at 3.05 s reads the wear
    // and moves on.
    call_at(3.0);
    EXPECT_EQ(app.autotest_stage, 1100);
    call_at(3.05);
    EXPECT_EQ(app.autotest_stage, 1101);
    EXPECT_EQ(app.autotest_shot, "W00_inventory_wear");
    EXPECT_EQ(app.ui_state->deal_ware, guns.k2->wire_number());
    EXPECT_EQ(app.ui_state->deal_sell, 0);
    EXPECT_EQ(run().fails, 0);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: wear: the G36C 62%, the K2 14%, the MP5 0%; the issued M4A1 100% and the knife 100% (they never wear)"),
              std::string::npos)
        << log;
}

TEST_F(TourWearFrames, GunsThatNeverWoreFailTheLine) {
    own(guns.g36c, 100);
    own(guns.k2, 14);
    own(guns.mp5, 0);
    enter(1100);
    // A single late call does it all: it is fresh, so the edits go out, and it is past 3 s, so the
    // wear is read from what own put in.
    call_at(3.1);
    // A failed check is counted but does not stop the series, so the stage still moves on.
    EXPECT_EQ(app.autotest_stage, 1101);
    EXPECT_EQ(run().fails, 1);
    EXPECT_NE(log_text().find("the G36C 100%, the K2 14%, the MP5 0%  <-- FAILED;"), std::string::npos);
}

TEST_F(TourWearFrames, TheMendOfferSaysTheGunsRealCondition) {
    // The line reads the K2 as it is: worn and priced passes; never worn (free to mend) fails.
    struct Row {
        uint8_t condition;
        int fails;
    };
    for (const Row& r : {Row{14, 0}, Row{100, 1}}) {
        // Both lists are emptied because own appends; otherwise the second row would leave the K2
        // listed at 14 and at 100.
        app.session.owned_weapons.clear();
        app.session.weapon_terms.clear();
        own(guns.k2, r.condition);
        // The fail count adds up over the run, so each row is judged by how much it grew.
        const int32_t before = run().fails;
        enter(1101);
        call_at(0.9);
        EXPECT_EQ(app.autotest_stage, 1102);
        EXPECT_EQ(run().fails - before, r.fails) << int(r.condition);
    }
    const std::string log = log_text();
    const size_t worn = log.find("mending the K2 from 14% costs SP ");
    ASSERT_NE(worn, std::string::npos) << log;
    // The text searched for is 33 characters long, so the comparison starts at the first digit of
    // the price.
    EXPECT_NE(log.compare(worn + 33, 2, "0\n"), 0) << "a worn gun's mend has a price";
    EXPECT_NE(log.find("mending the K2 from 100% costs SP 0  <-- FAILED"), std::string::npos) << log;
}

TEST_F(TourWearFrames, AFreeMendFails) {
    // The condition is already what a mend would give, so the failure can come only from SP, still
    // at the 100,000 of the fixture.
    own(guns.k2, 100);
    enter(1102);
    call_at(1.3);
    EXPECT_EQ(app.autotest_stage, 1103);
    EXPECT_EQ(app.ui_state->deal_ware, guns.g36c->wire_number());
    EXPECT_EQ(app.ui_state->deal_sell, 1);
    EXPECT_EQ(run().fails, 1);
    EXPECT_NE(log_text().find("autotest: wear: mended: the K2 is at 100%, SP 100000  <-- FAILED"), std::string::npos);
}

TEST_F(TourWearFrames, TheSaleIsCheckedAgainstItsPrice) {
    own(guns.g36c, 62);
    app.session.owned_weapons.push_back(guns.k2->wire_number());  // another primary: it may be sold
    // Asked of the session by the same call the stage makes, so the test holds whatever the gun's
    // price is.
    const uint32_t price = app.session.sell_back_price(ShopWeapon, guns.g36c->wire_number());
    // At a price of 0 the expected SP would equal the starting SP, and the check could not tell a
    // sale from none.
    ASSERT_GT(price, 0u);
    enter(1103);
    call_at(0.9);
    EXPECT_EQ(app.autotest_stage, 1104);
    EXPECT_EQ(app.autotest_shot, "W02_sell_dialog");
    EXPECT_EQ(app.ui_state->deal_ware, -1);
    EXPECT_EQ(run().wear.expected_sp, kWearSp + price);
    EXPECT_EQ(requests_to("/v1/shop/sell"), 1u);

    // Still owned: fails even with the SP right; then gone and paid: passes.
    app.session.profile->sp = kWearSp + price;
    call_at(1.3);
    EXPECT_EQ(run().fails, 1);
    EXPECT_EQ(app.ui_state->slot_tab, 3);
    // Leaves the K2 alone in the list, as a completed sale of the G36C would.
    app.session.owned_weapons = {guns.k2->wire_number()};
    // The call above has already moved on to 1105, so the stage is entered again to judge the
    // second case.
    enter(1104);
    call_at(1.3);
    // Still the one failure from before, so the second pass added none.
    EXPECT_EQ(run().fails, 1);
    const std::string log = log_text();
    EXPECT_NE(log.find("the G36C at 62% sells for SP " + std::to_string(price)), std::string::npos) << log;
    // The line break right after the number shows that no fail mark follows it.
    EXPECT_NE(log.find("sold: SP " + std::to_string(kWearSp + price) + "\n"), std::string::npos) << log;
}

TEST_F(TourWearFrames, TheRoomRequestAndItsTimeOut) {
    app.options.map = "satellite";
    enter(1105);
    call_at(0.9);
    EXPECT_EQ(app.autotest_stage, 1106);
    EXPECT_EQ(app.session.profile->loadout[Loadout::Primary], guns.mp5->wire_number());
    EXPECT_EQ(app.ui_state->slot_tab, 0);
    proto::CreateRoom made;
    ASSERT_FALSE(sent.empty());
    // The room request must be the last message sent; the kit change before it goes to the web
    // service and does not appear here.
    ASSERT_TRUE(proto::decode(sent.back(), made));
    EXPECT_EQ(made.settings.title, "Autotest wear");
    EXPECT_EQ(made.settings.mode, 1);
    EXPECT_EQ(made.settings.map, "satellite");
    EXPECT_EQ(made.settings.bots, 0);
    EXPECT_EQ(made.settings.players, 16);
    EXPECT_EQ(made.settings.night, is_night_map("satellite") ? 1 : 0);
    // No reply puts the App in a room, so the stage can only time out: 10.0 s is still within the
    // limit and 10.1 s is past it.
    call_at(10.0);
    EXPECT_FALSE(app.quit);
    call_at(10.1);
    EXPECT_TRUE(app.quit);
    EXPECT_NE(log_text().find("[error] autotest: wear: the room never opened  <-- FAILED"), std::string::npos);
}

TEST_F(TourWearFrames, TheCardsPagesThenTheHorrorShop) {
    // Stage 1108 leaves the room only if there is one, so the LeaveRoom expected further down
    // depends on this.
    app.session.room_state.emplace();
    app.screen = Screen::room;
    enter(1107);
    // The MP5 was given no terms and reads as 100%, so the room's Repair line passes and the fail
    // count can still be 0 at the end.
    call_at(1.3);
    EXPECT_EQ(app.autotest_stage, 1108);
    EXPECT_TRUE(app.ui_state->id_card_open);
    EXPECT_EQ(app.ui_state->id_card_name, "Autotest");
    EXPECT_EQ(requests_to("/v1/card"), 1u);

    IdCard card;
    card.found = true;
    card.code_name = "Autotest";
    card.matches = 12;
    card.message = "Autotest reporting for duty.";
    // Placed by hand as the service's answer; the phases read it from the session at 1.6 s.
    app.session.id_card = card;
    call_at(0.1);  // the stage's first call sets the pages back
    call_at(1.6);
    EXPECT_EQ(app.autotest_shot, "W07_id_card_record");
    EXPECT_EQ(app.ui_state->id_card_tab, 1);
    // Just short of the 3.5 s limit, so the page must not turn yet.
    call_at(3.4);
    EXPECT_EQ(app.ui_state->id_card_tab, 1);
    call_at(3.6);
    EXPECT_EQ(app.ui_state->id_card_tab, 2);
    // Forgets earlier messages so that the list below holds only what the last page sends.
    sent.clear();
    call_at(4.4);
    EXPECT_EQ(app.autotest_stage, 1109);
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::LeaveRoom});
    EXPECT_EQ(bodies_to("/v1/shop/horror"), (std::vector<std::string>{R"({"item":0,"n":2})", R"({"item":2,"n":1})"}));

    // The shop waits for the lobby, then the Horror page opens on its own clock.
    call_at(2.0);
    // The time is up, but the room is still held and the screen is not the lobby, so the shop page
    // is untouched.
    EXPECT_EQ(app.ui_state->shop_page, 0);
    app.session.room_state.reset();
    app.screen = Screen::lobby;
    call_at(2.1);
    EXPECT_TRUE(run().wear.horror_shop);
    EXPECT_EQ(app.ui_state->item_shop_tab, 2);
    EXPECT_EQ(app.ui_state->shop_page, 3);
    app.screen = Screen::shop;
    // Only Rebirth is given. The Silver Bullet count stays 0, and the line still passes.
    app.session.horror_items[0] = 2;
    call_at(1.6);
    EXPECT_EQ(app.autotest_stage, 1110);
    EXPECT_EQ(app.ui_state->item_shop_tab, 3);
    EXPECT_EQ(app.ui_state->picked_part, 7);
    EXPECT_EQ(run().fails, 0);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: card: Autotest: 12 games, the line \"Autotest reporting for duty.\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Horror items carried: 2 Rebirth, 0 Silver Bullet\n"), std::string::npos) << log;
}

TEST_F(TourWearFrames, ElsewhereTheShopIsNeitherEditedNorSaved) {
    edit_the_shop();
    // The edit was made in the local copy all the same, so this shows that it stayed there.
    EXPECT_TRUE(shop_saves().empty());
    EXPECT_FALSE(run().shop_to_restore);
    EXPECT_FALSE(app.ui_state->staff_open);
    EXPECT_FALSE(app.ui_state->shop_edit.present);
    call_at(1.6);  // no bags from the service either
    EXPECT_EQ(app.autotest_stage, 1116);
    call_at(1.6);
    call_at(1.6);
    EXPECT_EQ(app.autotest_stage, 1118);
    EXPECT_TRUE(shop_saves().empty());
    // With no bags on sale, both the sale line and the empty Gift tab count as passes here.
    EXPECT_EQ(run().fails, 0);
    EXPECT_NE(log_text().find("0 Duffle Bag(s) on sale from Kesl (only the official server's Game Masters put them up)"),
              std::string::npos);
}

TEST_F(TourWearFrames, OnTheOfficialServerTheEditGoesAndComesBack) {
    official();
    edit_the_shop();
    const auto saves = shop_saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].shop.gift_discount, 20);
    ASSERT_EQ(saves[0].shop.bags.size(), 1u);
    EXPECT_EQ(saves[0].shop.bags[0].name, "Rifleman's Duffle Bag");
    // The kept copy dates from before the edit: it has the marker and a discount of 0, while the
    // save that went out has 20.
    ASSERT_TRUE(run().shop_to_restore);
    EXPECT_EQ(run().shop_to_restore->marquee, "as found");
    EXPECT_EQ(run().shop_to_restore->gift_discount, 0);

    // The official server sells its own bags: one bought twice, then opened from the Gift tab.
    app.session.server_shop->bags = saves[0].shop.bags;
    call_at(1.6);
    // Two bags are asked for in one request with n at 2, not in two requests.
    EXPECT_EQ(bodies_to("/v1/shop/bag/buy"), std::vector<std::string>{R"({"id":0,"n":2})"});
    EXPECT_EQ(app.ui_state->inventory_tab, 3);
    call_at(1.6);
    // This is the empty Gift tab's failing case: the service has a bag on sale, but the account
    // holds none.
    EXPECT_EQ(run().fails, 1) << "bags on sale, and none waiting";
    app.session.bags.push_back({0, proto::kForGood, 2});
    // The failed pass went on to 1117, so stage 1116 is entered afresh now that two bags are
    // waiting.
    enter(1116);
    call_at(1.6);
    EXPECT_EQ(run().fails, 1);
    EXPECT_EQ(requests_to("/v1/shop/bag/open"), 1u);
    call_at(1.6);
    EXPECT_EQ(app.autotest_shot, "W18_duffle_bag_opened");
    const auto back = shop_saves();
    // The first save is the edit and the second the original. The count includes both because sent
    // was not cleared.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].shop.marquee, "as found");
    EXPECT_EQ(back[1].shop.gift_discount, 0);
    EXPECT_TRUE(back[1].shop.bags.empty());
    EXPECT_FALSE(run().shop_to_restore);
    call_at(1.3);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(shop_saves().size(), 2u) << "the end sends nothing more";
}

TEST_F(TourWearFrames, AnEarlyEndStillPutsTheShopBack) {
    official();
    edit_the_shop();
    ASSERT_EQ(shop_saves().size(), 1u);
    // A later "never" ends the run before the series sends the shop back itself.
    enter(1106);
    // Stage 1106 itself only sets quit at its time-out, so the second save seen below comes from
    // the tour around it, within this same call.
    call_at(10.5);
    EXPECT_TRUE(app.quit);
    const auto saves = shop_saves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].shop.marquee, "as found");
    EXPECT_EQ(saves[1].shop.gift_discount, 0);
    EXPECT_TRUE(saves[1].shop.bags.empty());
    // Cleared after sending, which keeps a further frame from saving the shop again.
    EXPECT_FALSE(run().shop_to_restore);
}

}  // namespace
}  // namespace lkv
