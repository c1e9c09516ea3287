// The shop series in headless calls: the server's shop saved edited and put back however the
// run ends, the room it asks for, the rental's check, the standing bot's retries and the match
// wait's limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Autotest/tour_test_frames.h"
#include "Game/Proto/shop.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Replay/replay.h"

namespace lkv {
namespace {

// Plays single stages of the shop series without a window and checks what they leave behind. enter
// picks a stage and call_at runs it at a given second of its clock; the first call after enter is
// the one that resets the stage's state. Results are read from the app and its session, from the
// messages in sent, from the web requests in service.sent and from the log. Stages are entered
// directly, so each test first sets up what the earlier ones would have left. The text here
// repeats the line the series saves, and both must change together.
constexpr const char* kEditedLine = "Autotest: the Game Master's own line, panning along the bottom.";

// Stands in for a signed-in player whose server has sent nothing yet: server_shop stays empty
// until a test fills it.
class ShopSeries : public TourFrames {
protected:
    ShopSeries() {
        install_replay_screens(app);  // the recordings the series counts
        app.session.web.signed_in = true;
        app.session.web.account_id = 42;
    }
    // The server's own shop, unlike the built-in one.
    static ShopConfig servers_shop() {
        // The line and the coin price differ from the built-in shop, so a saved shop shows by
        // these two which one it came from.
        ShopConfig shop = default_shop_config();
        shop.marquee = "The server's own line.";
        shop.coin_price = 1234;
        shop.normalize();
        return shop;
    }
    // The shops the session sent with StaffShopSave, in order.
    std::vector<ShopConfig> shops_saved() const {
        std::vector<ShopConfig> out;
        for (const auto& m : sent) {
            proto::StaffShopSave save;
            // The first byte tells the message's kind and is tested before decoding, so other
            // messages are passed over.
            if (proto::Msg(m.at(0)) == proto::Msg::StaffShopSave && proto::decode(m, save)) out.push_back(save.shop);
        }
        return out;
    }
    std::string body_of(std::string_view path) const {
        // The first request whose address contains the path; later ones to the same path are not
        // seen, and none at all gives an empty body.
        for (const auto& s : service.sent)
            if (s.request.url.find(path) != std::string::npos) return s.request.body;
        return {};
    }
};

TEST(ShopSeriesWare, TheFollowedM4A1) {
    const WeaponDef* m4 = shop_series_weapon();
    ASSERT_NE(m4, nullptr);
    EXPECT_EQ(m4->model, "m4a1");
    EXPECT_FALSE(m4->capsule_only);
    EXPECT_TRUE(m4->variant.empty());
    // The last such row of the catalog.
    bool after = false;
    for (const WeaponDef& w : weapons()) {
        // Compares addresses, not contents, so it also proves that the pointer leads into the
        // catalog and not to a copy.
        if (&w == m4) {
            after = true;
        } else if (after) {
            EXPECT_FALSE(w.model == "m4a1" && !w.capsule_only && w.variant.empty()) << w.code;
        }
    }
}

TEST_F(ShopSeries, TheEditIsSavedThenTheSavedShopPutBack) {
    const ShopConfig original = servers_shop();
    // Set before the first call, so that the very first frame of stage 1000 can take its copy.
    app.session.server_shop = original;
    enter(1000);
    call_at(0);
    ASSERT_TRUE(run().shop_to_restore);
    EXPECT_EQ(run().shop_to_restore->marquee, original.marquee);
    EXPECT_EQ(app.screen, Screen::shop);
    EXPECT_EQ(requests_to("/v1/staff/edit"), 2u) << "SP, then the M4A1 taken away";
    EXPECT_NE(body_of("/v1/dev/settings").find("\"dev_shop_roll\""), std::string::npos);

    // The editor's copy: the K2 for good at its price, the Game Master's line; saved whole.
    const WeaponDef* k2 = weapon_by_code("A011");
    ASSERT_NE(k2, nullptr);
    // Jumps over the buying: the editor stages need only the session's shop, which is still the
    // original.
    enter(1013);
    call_at(1.3);
    EXPECT_EQ(app.autotest_shot, "P16_staff_shop_catalog");
    EXPECT_TRUE(app.ui_state->shop_edit.present && app.ui_state->shop_edit.dirty);
    enter(1016);
    // Stage 1016 needs two calls: past 1 s it takes the picture, and past 1.4 s, on a later call,
    // it saves. Nothing may be sent between the two.
    call_at(1.1);
    EXPECT_EQ(app.autotest_shot, "P19_staff_shop_line");
    EXPECT_TRUE(shops_saved().empty());
    call_at(1.5);
    ASSERT_EQ(shops_saved().size(), 1u);
    const ShopConfig edited = shops_saved().front();
    EXPECT_EQ(edited.marquee, kEditedLine);
    // The price was not edited, so finding 1234 shows that the copy was made from the server's
    // shop and not from the built-in one.
    EXPECT_EQ(edited.coin_price, original.coin_price);
    const SaleEntry k2_sale = sale_of(edited, ShopWeapon, k2->wire_number());
    ASSERT_EQ(k2_sale.offers.size(), 1u);
    EXPECT_EQ(k2_sale.offers.front(), (ShopConfig::Offer{0, k2->price}));
    EXPECT_EQ(app.autotest_stage, 1017);
    EXPECT_FALSE(app.ui_state->staff_open);
    EXPECT_EQ(app.screen, Screen::lobby);

    // Watched half way: the saved shop goes back, once; the end sends nothing more.
    app.session.server_shop = edited;
    enter(1027);
    call_at(0);
    // Set after the first call, which clears it. It skips the playback, for which there is no
    // recording here.
    run().shop.sought = true;
    call_at(2.1);
    ASSERT_EQ(shops_saved().size(), 2u);
    EXPECT_EQ(shops_saved().back().marquee, original.marquee);
    EXPECT_EQ(shops_saved().back().coin_price, original.coin_price);
    // With the copy gone, the end of the run has nothing left to send, which the unchanged count
    // of 2 confirms below.
    EXPECT_FALSE(run().shop_to_restore);
    EXPECT_EQ(app.autotest_stage, 1028);
    call_at(1.6);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(shops_saved().size(), 2u);
    // There is no world, so 0 sprays are counted and the mark follows; match 0 is the selection
    // nobody changed.
    EXPECT_NE(log_text().find("autotest: shop: watching match 0 half way: 0 spray(s) on the walls in it  <-- FAILED"),
              std::string::npos);
}

TEST_F(ShopSeries, ARunEndedEarlyPutsTheSavedShopBack) {
    struct Row {
        int32_t stage;
        double t;
        const char* line;
    };
    // One row for each way to end early: a stage that gives up by itself, here past its 8 s, and
    // one without a limit, which the watchdog stops.
    const Row rows[] = {
        {1002, 8.1, "[error] autotest: shop: the rental never arrived  <-- FAILED"},
        {1018, 41, "[error] autotest: stuck at stage 1018 on lobby"},
    };
    for (const Row& r : rows) {
        sent.clear();
        // A new run for each row, or the second would start with the first one's state and copy.
        run() = TourRun{};
        app.quit = false;
        app.screen = Screen::lobby;
        app.session.server_shop = servers_shop();
        enter(1000);
        call_at(0);
        // Stage 1000 has switched to the shop, while the watchdog's line names the screen it was
        // stuck on.
        app.screen = Screen::lobby;
        // Changes the session's shop after the copy was taken. The old line coming back shows that
        // the copy is separate.
        app.session.server_shop->marquee = kEditedLine;  // the edit the run made
        enter(r.stage);
        call_at(r.t);
        EXPECT_TRUE(app.quit) << r.stage;
        ASSERT_EQ(shops_saved().size(), 1u) << r.stage;
        EXPECT_EQ(shops_saved().front().marquee, "The server's own line.") << r.stage;
        EXPECT_FALSE(run().shop_to_restore);
    }
    // The log gathers both rows, so it is read once at the end.
    const std::string log = log_text();
    for (const Row& r : rows) EXPECT_NE(log.find(r.line), std::string::npos) << r.line;
    EXPECT_NE(log.find("autotest: the server's shop put back as the run found it"), std::string::npos);
}

TEST_F(ShopSeries, TheBuiltInShopIsNeverTakenForTheServers) {
    // No ShopState came: nothing to put back, and the built-in shop never overwrites the server's.
    app.screen = Screen::shop;
    enter(1000);
    call_at(0);
    // Still within the 10 s, so the stage keeps waiting with no copy taken.
    call_at(5);
    EXPECT_FALSE(run().shop_to_restore);
    call_at(10.1);
    EXPECT_TRUE(app.quit);
    // Ending the run must send nothing when no copy was taken.
    EXPECT_TRUE(shops_saved().empty());
    EXPECT_NE(log_text().find("[error] autotest: shop: no shop or no SP from the server  <-- FAILED"),
              std::string::npos);
}

TEST_F(ShopSeries, TheShopShowsOnceRichAndTheServersShopCame) {
    const WeaponDef* m4 = shop_series_weapon();
    ASSERT_NE(m4, nullptr);
    enter(1000);
    call_at(0);
    EXPECT_EQ(app.ui_state->picked, int32_t(m4->wire_number()));
    EXPECT_EQ(app.ui_state->shop_return, int32_t(Screen::lobby));
    // The account now passes the SP test and 2 s passes the clock's, so the missing shop is all
    // that holds the stage.
    app.session.web.sp = 5000000;
    call_at(2);
    EXPECT_EQ(app.autotest_stage, 1000) << "the server's shop has not come";
    app.session.server_shop = servers_shop();
    // One call does both: the copy is taken at the top of the stage, then the same call finds
    // everything ready and moves on.
    call_at(2.1);
    EXPECT_EQ(app.autotest_shot, "P00_weapon_shop");
    EXPECT_EQ(app.ui_state->buy_ware, int32_t(m4->wire_number()));
    EXPECT_EQ(app.ui_state->buy_option, 0);
    EXPECT_EQ(app.autotest_stage, 1001);
    EXPECT_TRUE(run().shop_to_restore) << "taken as soon as it came";
}

TEST_F(ShopSeries, TheRoomRequest) {
    struct Row {
        const char* map;  // --map
        const char* key;
        uint8_t night;
    };
    // No map given falls back to crossroad by day; a night map also has to set the room's night
    // flag.
    const Row rows[] = {{"", "crossroad", 0}, {"missile_night", "missile_night", 1}};
    for (const Row& r : rows) {
        sent.clear();
        app.options.map = r.map;
        enter(1017);
        // Just short of the 2.5 s, so no room may be asked for yet.
        call_at(2.4);
        EXPECT_TRUE(sent.empty());
        call_at(2.6);
        EXPECT_EQ(app.autotest_shot, "P20_lobby_line");
        EXPECT_TRUE(app.ui_state->keep_recordings);
        EXPECT_EQ(app.autotest_stage, 1018);
        // The room is the one message this stage sends, so the last message is also the first.
        ASSERT_EQ(sent.size(), 1u);
        proto::CreateRoom made;
        ASSERT_TRUE(proto::decode(sent.back(), made));
        EXPECT_EQ(made.settings.title, "Autotest shop");
        EXPECT_EQ(made.settings.mode, 1);
        EXPECT_EQ(made.settings.map, r.key);
        EXPECT_EQ(made.settings.target, 100);
        EXPECT_EQ(made.settings.minutes, 1);
        EXPECT_EQ(made.settings.bots, 1);
        EXPECT_EQ(made.settings.bot_skill, 1);
        EXPECT_EQ(made.settings.night, r.night) << r.map;
    }
    // The built-in shop has neither the line nor a one-offer K2: one line, both marks.
    EXPECT_EQ(run().fails, 2);
    EXPECT_NE(log_text().find("autotest: shop: saved: the line reads \""), std::string::npos);
}

TEST_F(ShopSeries, TheRentalMustBeAWeek) {
    const WeaponDef* m4 = shop_series_weapon();
    ASSERT_NE(m4, nullptr);
    struct Row {
        uint32_t seconds;
        bool fails;
        const char* text;
    };
    // The two ends of the window and the first second beyond each. The text rounds up to whole
    // days, so 604801 s reads as 8 days while 518401 s still reads as 7.
    const Row rows[] = {
        {604800, false, "rented: 7 days left"}, {518401, false, "rented: 7 days left"},
        {518400, true, "rented: 6 days left  <-- FAILED (not 7 days)"},
        {604801, true, "rented: 8 days left  <-- FAILED (not 7 days)"},
        {0xFFFFFFFFu, true, "rented: For good  <-- FAILED (not 7 days)"},
    };
    Session& s = app.session;
    s.owned_weapons = {m4->wire_number()};
    for (const Row& r : rows) {
        s.weapon_terms = {proto::Inventory::WeaponTerm{m4->wire_number(), r.seconds, 100}};
        // The time left is counted from this moment. An older stamp would take seconds off and
        // push 518401 below the window.
        s.inventory_wall_at = s.service_now();
        enter(1002);
        call_at(1.1);
        EXPECT_EQ(app.autotest_stage, 1002) << "waits 1.2 s";
        // The count runs on through the rows, so a row's own failure shows only as a rise during
        // its call.
        const int32_t before = run().fails;
        call_at(1.3);
        EXPECT_EQ(app.autotest_stage, 1003);
        EXPECT_EQ(app.autotest_shot, "P02_inventory_rented");
        EXPECT_EQ(run().fails > before, r.fails) << r.seconds;
    }
    const std::string log = log_text();
    for (const Row& r : rows) EXPECT_NE(log.find(std::string("autotest: shop: ") + r.text), std::string::npos) << r.text;
}

TEST_F(ShopSeries, TheBoughtSprayIsCarriedOnceItArrives) {
    Session& s = app.session;
    enter(1010);
    // Past the 1.2 s minimum but well short of the 8 s, so only the missing spray can hold the
    // stage.
    call_at(2.0);
    EXPECT_EQ(app.autotest_stage, 1010) << "waits for the spray to arrive";
    // Seven days in seconds, which the log then shows as "7 days left".
    s.owned_sprays = {OwnedItem{3, 7 * 86400, 0}};
    s.inventory_wall_at = s.service_now();
    call_at(2.1);
    EXPECT_EQ(app.autotest_stage, 1011);
    EXPECT_EQ(s.spray, 3);
    EXPECT_EQ(requests_to("/v1/spray"), 1u) << "carried the way the inventory carries it";
    EXPECT_EQ(requests_to("/v1/shop/coins"), 1u);
    EXPECT_EQ(run().fails, 0);
    // It never arrives: the complaint after the wait, and on.
    s.owned_sprays.clear();
    s.spray = 0;
    // Entering again restarts the clock with the spray gone, and 8.1 s is just past the wait.
    enter(1010);
    call_at(8.1);
    EXPECT_EQ(app.autotest_stage, 1011);
    EXPECT_EQ(run().fails, 1);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: shop: carrying spray 3 (7 days left)\n"), std::string::npos);
    EXPECT_NE(log.find("autotest: shop: carrying spray 0 (not owned)  <-- FAILED (Spray 03 expected)"),
              std::string::npos);
}

TEST_F(ShopSeries, AMissIsTriedAgainThriceThenReported) {
    GameWorld& w = with_world();
    w.local_id = 1;
    w.alive = 1;
    GameWorld::Soldier& bot = w.soldiers[7];
    bot.id = 7;
    bot.name = "Bot";
    bot.alive = 1;
    bot.position = eng::Vec3{0, 0, 400};
    // Dead for the first call, so it is out of sight and bot_seen stays -1; its 400 cm lie well
    // within the 700.
    bot.alive = 0;
    enter(1030);
    call_at(0);
    bot.alive = 1;  // lined up
    call_at(0.5);  // the lineup asked of a server that is not this PC's: the complaint
    EXPECT_EQ(run().fails, 1);
    double at = 0.5;
    // With the bot seen from 0.5 s, the first burst waits at 0.7 (0.2 s in sight), fires at 1.2
    // (0.7 s) and is judged at 1.25. That miss sets the sighting to 0.95, so 1.45 is again too
    // early, at 0.5 s, and 1.95 fires.
    for (int burst = 0; burst < 4; ++burst) {
        // Not yet 0.6 s (0.3 s after a miss) in sight: no burst.
        call_at(at += 0.2);
        EXPECT_EQ(w.scripted_input.fire, 0) << burst;
        call_at(at += 0.5);
        EXPECT_EQ(w.scripted_input.fire, 1) << burst;
        // No world runs here, so the test plays its part: the counter passes the baseline and the
        // text says the round hit nobody.
        w.shots_fired += 1;
        w.last_shot_text = "nobody; the map 900 cm off";
        call_at(at += 0.05);
        EXPECT_EQ(w.scripted_input.fire, 0);
        // Three misses keep the stage, the fourth leaves it: the retries are spent and the result
        // goes to the reports.
        EXPECT_EQ(app.autotest_stage, burst < 3 ? 1030 : 1031) << burst;
    }
    EXPECT_EQ(run().shop.retries, 3);
    // Out of sight the burst waits; past 14 s the complaint, and on.
    enter(1030);
    call_at(0);
    // Dead again, so no burst starts and only the 14 s limit can end the stage.
    w.soldiers[7].alive = 0;
    call_at(14.1);
    EXPECT_EQ(app.autotest_stage, 1031);
    app.world.reset();
    EXPECT_NE(log_text().find("[error] autotest: shop: the bot never came into sight  <-- FAILED"), std::string::npos);
}

TEST_F(ShopSeries, ASoldierShotDownBeforeTheSprayIsStoodUpAgain) {
    GameWorld& w = with_world();
    app.screen = Screen::match;
    w.alive = 0;
    enter(1020);
    // Late enough for the spray, yet being dead is tested first and sends the stage back without a
    // failure.
    call_at(1.6);
    EXPECT_EQ(app.autotest_stage, 1019);
    EXPECT_EQ(run().fails, 0);
    call_at(3.1);
    EXPECT_EQ(app.autotest_stage, 1019) << "still dead";
    w.alive = 1;
    // The same second as before: life alone makes the difference.
    call_at(3.1);
    EXPECT_EQ(app.autotest_stage, 1020);
    app.world.reset();
}

TEST_F(ShopSeries, TheMatchWaitHoldsTheWatchdogOffThenGivesUp) {
    app.screen = Screen::match;
    app.dt = 0.5f;
    enter(1024);
    // 240 calls of 0.5 s sum to exactly 120, and the limit must be passed, not reached; the next
    // call makes it 120.5.
    for (int i = 0; i < 240; ++i) call_at(1.0);
    EXPECT_FALSE(app.quit) << "120 s is not yet over the limit";
    call_at(1.0);
    EXPECT_TRUE(app.quit);
    const std::string log = log_text();
    EXPECT_NE(log.find("[error] autotest: shop: the match's recording was never kept  <-- FAILED"), std::string::npos);
    // The run ended by the stage's own limit: holding the clock back kept the watchdog quiet for
    // the whole wait.
    EXPECT_EQ(log.find("stuck at stage"), std::string::npos);
}

TEST_F(ShopSeries, TheDevRollGoesOnlyToThisMachine) {
    app.set_dev_shop_roll(-1);
    EXPECT_EQ(requests_to("/v1/dev/settings"), 1u);
    EXPECT_NE(body_of("/v1/dev/settings").find("-1"), std::string::npos);
    // With the service's address no longer this machine, the second roll must be dropped, so the
    // count stays at 1.
    base("https://kesl.example.org/");
    app.set_dev_shop_roll(0);
    EXPECT_EQ(requests_to("/v1/dev/settings"), 1u) << "nothing more for a service elsewhere";
}

}  // namespace
}  // namespace lkv
