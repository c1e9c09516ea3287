#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Game/Client/Session/web_fixture.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

using eng::json::Value;
using testing::ReplyCase;
using testing::WebSessionFixture;
using Act = std::function<void(Session&)>;

// EXPECT and not ASSERT, as a function that returns a value cannot use the latter; the text is
// printed when it does not parse.
Value parse(std::string_view text) {
    Value v;
    EXPECT_TRUE(eng::json::parse(text, v)) << text;
    return v;
}

// A session on server 7 with that shop.
struct OnServer : WebSessionFixture {
    // Sets both things approve_then asks for, the server info and the state. The tier is a
    // parameter because tier 2 lets the server's shop stand in for the service's.
    // Session::OnServer is written in full, since the bare name here is this struct.
    explicit OnServer(uint8_t tier = 0) {
        proto::ServerInfo info;
        info.server_id = 7;
        info.tier = tier;
        s.server_info = info;
        s.state = Session::OnServer;
    }
};

// One call on the session and the one request it must cause. An empty request means that nothing
// goes to the account service; a message to the game server may still be sent and is not looked at
// here.
struct CallCase {
    const char* name;
    Act act;
    std::string request;  // "" for nothing sent
};

// Each case gets its own session, so no stamp, counter or waiting request passes from one to the
// next. The count is asserted before request(0) is read, because there may be none.
void expect_requests(const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        OnServer f;
        c.act(f.s);
        if (c.request.empty()) {
            EXPECT_TRUE(f.svc.sent.empty()) << f.last_request();
        } else {
            ASSERT_EQ(f.svc.sent.size(), 1u);
            EXPECT_EQ(f.request(0), c.request);
        }
    }
}

// A claim kind that has no word of its own, 7 here, goes out as "all".
TEST(Rewards, Requests) {
    expect_requests({
        {"state", [](Session& s) { s.request_rewards(); }, "GET /v1/rewards"},
        {"claim", [](Session& s) { s.claim_reward(proto::ClaimPlay, 2); }, R"(POST /v1/rewards/claim {"kind":"play","index":2})"},
        {"claim kind past the table", [](Session& s) { s.claim_reward(proto::ClaimKind(7), 0); },
         R"(POST /v1/rewards/claim {"kind":"all","index":0})"},
        {"box", [](Session& s) { s.open_box(4); }, R"(POST /v1/rewards/box {"box":4})"},
        {"staff load", [](Session& s) { s.staff_request_rewards(); }, "GET /v1/staff/rewards"},
    });
}

// The reader must take any JSON without failing: wrong types give the defaults, and numbers too
// large for a field stop at its highest value.
TEST(Rewards, StateReader) {
    // An array instead of an object gives the same state as no reply at all. A box number of 255
    // stands for no box.
    const RewardsState none = read_rewards_state(parse("[1,2]"));
    EXPECT_EQ(none, RewardsState{});
    EXPECT_EQ(none.all_quests_box, 255);

    // Each member tries one rule. 300 stops at 255 in an 8-bit field and 70000 at 65535 in a
    // 16-bit one, the long name is cut to 40, and the control characters in the banner are
    // dropped, leaving "ab".
    const RewardsState s = read_rewards_state(parse(R"({"play_claimed":300,"minutes":70000,
        "boxes":[1,2,3,4,5,6,7,8,9,70000,11,12],"play":[{"sp":5}],"week":[{"sp":1}],
        "events":[{"name":"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN","banner":"\u0001a\tb"}],
        "quests":[{"progress":3}]})"));
    EXPECT_EQ(s.play_claimed, 255);
    EXPECT_EQ(s.minutes, 65535);
    EXPECT_EQ(s.boxes[0], 1);
    EXPECT_EQ(s.boxes[9], 65535);
    // The checks from here on include members the JSON leaves out: the first play step has 60
    // minutes by default, a week step no box, and an event 100 percent.
    EXPECT_EQ(s.play[0].minutes, 60);
    EXPECT_EQ(s.week[0].box, 255);
    EXPECT_EQ(s.events[0].name.size(), 40u);
    EXPECT_EQ(s.events[0].banner, "ab");
    EXPECT_EQ(s.events[0].sp_pct, 100);
    // A quest without a target gets 1, so its progress of 3 already makes it done.
    EXPECT_EQ(s.quests[0].quest.target, 1);
    EXPECT_TRUE(s.quests[0].done());
    // A list shorter than the table fills the front and leaves the rest at 0.
    const RewardsState three = read_rewards_state(parse(R"({"boxes":[1,2,3]})"));
    EXPECT_EQ(three.boxes[2], 3);
    EXPECT_EQ(three.boxes[3], 0);
}

TEST(Rewards, Replies) {
    {
        WebSessionFixture f;
        f.s.now = 12;
        f.s.request_rewards();
        // The offset comes out as 100, the service's time less the fixture's local clock. The
        // stamp, 12, is the session's own time and has nothing to do with it.
        f.answer(200, R"({"now":1700000100})");
        ASSERT_TRUE(f.s.rewards.has_value());
        EXPECT_EQ(f.s.rewards_at, 12);
        EXPECT_EQ(f.s.web.clock_offset, 100);
        f.s.request_rewards();
        // A time of 0 counts as none, so the offset found before must stay.
        f.answer(200, R"({"now":0})");
        EXPECT_EQ(f.s.web.clock_offset, 100);
        f.s.request_rewards();
        // A server error must not throw away the rewards already held.
        f.answer(testing::kServerError);
        EXPECT_TRUE(f.s.rewards.has_value());
    }
    // A claim: the notice rule, then the account and a fresh state on success only.
    const std::pair<ReplyCase, int> claims[] = {
        {testing::kOkText, 1}, {testing::kNotOkText, 2}, {testing::kOkNoText, -1},
        {testing::kRefused, 2}, {testing::kNoAnswer, 2}, {testing::kNotJson, 2},
    };
    // The number beside each reply is the kind of the expected notice: 1 for success, 2 for a
    // warning, -1 for none.
    for (const auto& [reply, kind] : claims) {
        SCOPED_TRACE(reply.name);
        WebSessionFixture f;
        f.s.claim_reward(proto::ClaimSignIn, 0);
        f.answer(reply);
        ASSERT_EQ(f.s.notices.size(), kind < 0 ? 0u : 1u);
        if (kind >= 0) {
            EXPECT_EQ(f.s.notices[0].kind, kind);
        }
        // A status of 200 is not enough: a body that does not begin as a JSON object counts as a
        // failed reply, and after that no new state may be asked for.
        const bool ok = reply.status == 200 && std::string(reply.body)[0] == '{';
        // The refusal that comes as a good reply with "ok" false still asks for the rewards again;
        // only failed replies leave nothing waiting.
        EXPECT_EQ(f.waiting(), ok ? 1u : 0u);
        if (ok) {
            EXPECT_EQ(f.last_request(), "GET /v1/rewards");
        }
    }
}

// An item name the catalog lacks reads as 65535 and a negative amount as 0. The account in the
// reply is taken as well, which shows in the sp.
TEST(Rewards, Boxes) {
    WebSessionFixture f;
    f.s.open_box(3);
    f.answer(200, R"({"ok":true,"kind":4,"item":"no such gun","amount":-2,"text":"A gun!","me":{"id":7,"sp":55}})");
    ASSERT_TRUE(f.s.box_result.has_value());
    EXPECT_EQ(f.s.box_result->box, 3);
    EXPECT_TRUE(f.s.box_result->ok);
    EXPECT_EQ(f.s.box_result->item, 65535);
    EXPECT_EQ(f.s.box_result->amount, 0u);
    EXPECT_EQ(f.s.web.sp, 55u);
    EXPECT_EQ(f.last_request(), "GET /v1/rewards");

    // A failed opening still fills box_result, with the right box and the failure text, and asks
    // for no new rewards.
    WebSessionFixture down;
    down.s.open_box(9);
    down.answer(testing::kServerError);
    ASSERT_TRUE(down.s.box_result.has_value());
    EXPECT_FALSE(down.s.box_result->ok);
    EXPECT_EQ(down.s.box_result->box, 9);
    EXPECT_EQ(down.s.box_result->text, testing::kDown);
    EXPECT_EQ(down.waiting(), 0u);
}

// The two stamps matter here: the load happens at 3 and the save is answered at 9, but a reply
// without a config must not move the stamp.
TEST(Rewards, StaffLoadAndSave) {
    WebSessionFixture f;
    f.s.now = 3;
    f.s.staff_request_rewards();
    f.answer(200, R"({"config":{},"now":44})");
    ASSERT_TRUE(f.s.staff_rewards.has_value());
    EXPECT_EQ(f.s.staff_rewards->now, 44u);
    EXPECT_EQ(f.s.staff_rewards_at, 3);
    EXPECT_TRUE(f.s.staff_results.empty());

    f.s.staff_save_rewards(f.s.staff_rewards->config);
    EXPECT_TRUE(f.last_request().starts_with(R"(POST /v1/staff/rewards {"config":{)"));
    f.s.now = 9;
    f.answer(200, "{}");
    ASSERT_EQ(f.s.staff_results.size(), 1u);
    EXPECT_EQ(f.s.staff_results[0], (ServiceResult{true, "The rewards and events are saved, on every server."}));
    EXPECT_EQ(f.s.staff_rewards_at, 3);  // no config came back
    EXPECT_EQ(f.last_request(), "GET /v1/rewards");
    // Answers the rewards request that the save caused, so that only the staff request below is
    // waiting when the refusal comes.
    f.answer(200, "{}");

    f.s.staff_request_rewards();
    f.answer(testing::kRefused);
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{false, "Not now."}));
}

TEST(Purchases, ApprovalBodies) {
    const ShopConfig& shop = WebSessionFixture().s.shop_config();
    // A weapon on sale in the built-in shop, and a bad option for it.
    uint16_t item = 0;
    SaleEntry sale;
    // Looks for the first weapon number that is for sale, so the test does not depend on one gun
    // staying in the shop. item is set inside the loop because n has already moved one further
    // when the loop ends.
    for (uint16_t n = 0; n < 400 && !sale.sold(); ++n) {
        sale = sale_of(shop, ShopWeapon, n);
        item = n;
    }
    ASSERT_TRUE(sale.sold());
    const ShopConfig::Offer offer = sale.offers[0];
    const std::string key = ware_key(ShopWeapon, item);
    // The members that approve_then adds after those of the caller; the amount and the currency
    // follow in each case.
    const std::string server = R"(,"server":7,"amount":)";
    // Covers the ware by kind and key, the gift with its receiver cleaned of the control byte and
    // cut, and the border between capsules: 1000 needs an approval in currency 1, while 999 is
    // turned at the service directly. An option equal to the number of offers is one too many and
    // sends nothing.
    expect_requests({
        {"buy", [=](Session& s) { s.buy(ShopWeapon, item, 0); },
         "POST /v1/approval {\"days\":" + std::to_string(offer.days) + R"(,"kind":"ware","ware":0,"item":")" + key + "\"" +
             server + std::to_string(offer.price) + R"(,"currency":0})"},
        {"gift to a name cleaned and cut", [=](Session& s) { s.send_gift(ShopWeapon, item, 0, "\x01" "Bee Beeeeeeeeeeeeeeeeeeeee"); },
         "POST /v1/approval {\"days\":" + std::to_string(offer.days) + R"(,"to":"Bee Beeeeeeeeeee","kind":"gift","ware":0,"item":")" +
             key + "\"" + server + std::to_string(shop.gift_price(offer.price)) + R"(,"currency":0})"},
        {"option past the offers", [=](Session& s) { s.buy(ShopWeapon, item, uint8_t(sale.offers.size())); }, ""},
        {"server capsule", [](Session& s) {
             ShopConfig mine = s.shop_config();
             ShopConfig::Capsule c;
             c.id = 1000;
             c.coins = 3;
             mine.capsules = {c};
             // The session's own shop is copied, changed and put in as the server's, which
             // shop_config() then gives to turn_capsule.
             s.server_shop = mine;
             s.turn_capsule(1000);
         },
         R"(POST /v1/approval {"kind":"custom_capsule","item":"capsule:1000","days":0,"server":7,"amount":3,"currency":1})"},
        {"service capsule 999", [](Session& s) { s.turn_capsule(999); }, R"(POST /v1/shop/capsule {"id":999})"},
    });
    // Without a server nothing is sent. The buy leaves its refusal in shop_results, while the
    // capsule's goes to capsule_results, so back() is the row of the buy.
    WebSessionFixture off;
    off.s.buy(ShopWeapon, item, 0);
    off.s.turn_capsule(1000);
    EXPECT_TRUE(off.svc.sent.empty());
    EXPECT_EQ(off.s.shop_results.back(), (ServiceResult{false, "You are not on a server."}));
    // Server info alone does not do: while the state is still Connected, a gift is refused in the
    // same words.
    OnServer connecting;
    connecting.s.state = Session::Connected;
    connecting.s.send_gift(ShopWeapon, item, 0, "Bee");
    EXPECT_EQ(connecting.s.shop_results.back(), (ServiceResult{false, "You are not on a server."}));
    OnServer f;
    f.s.buy(ShopWeapon, item, uint8_t(sale.offers.size()));
    EXPECT_EQ(f.s.shop_results.back(), (ServiceResult{false, "That is not for sale."}));
    // 1001 is in the server's range but not in its shop, so the answer is a local row with an
    // empty prize of weight 1.
    f.s.turn_capsule(1001);
    ASSERT_EQ(f.s.capsule_results.size(), 1u);
    EXPECT_EQ(f.s.capsule_results[0].text, "That capsule is not in the machine.");
    EXPECT_EQ(f.s.capsule_results[0].prize.weight, 1);
}

// Shows the edges of the discount. 95 percent off 1000 gives 100 and not 50, so the price does not
// fall below a tenth here. Half of 1 is still 1 and only a free ware stays free, while half of 999
// is rounded down to 499.
TEST(Purchases, GiftPriceAtDiscounts) {
    struct Case {
        uint8_t discount;
        uint32_t price, gift;
    };
    for (const Case& c : {Case{95, 1000, 100}, Case{50, 1, 1}, Case{50, 0, 0}, Case{0, 700, 700}, Case{50, 999, 499}}) {
        ShopConfig shop;
        shop.gift_discount = c.discount;
        EXPECT_EQ(shop.gift_price(c.price), c.gift) << int(c.discount) << " " << c.price;
    }
}

// A server capsule whose approval fails must end as one capsule row that is not ok, whether the
// service refused, did not answer or found the player signed out.
TEST(Purchases, RefusedApprovalsBecomeRows) {
    for (const ReplyCase& reply : {testing::kRefused, testing::kNoAnswer, testing::kSignedOut}) {
        SCOPED_TRACE(reply.name);
        OnServer f;
        ShopConfig mine = f.s.shop_config();
        ShopConfig::Capsule c;
        c.id = 1000;
        mine.capsules = {c};
        f.s.server_shop = mine;
        f.s.turn_capsule(1000);
        f.answer(reply);
        ASSERT_EQ(f.s.capsule_results.size(), 1u);
        EXPECT_FALSE(f.s.capsule_results[0].ok);
        // The expected text is made by sending the same reply through the client's own adapter, so
        // the test checks that the text is passed on whole and does not repeat the wording. Status
        // 0 means no answer and needs an error text beside it.
        EXPECT_EQ(f.s.capsule_results[0].text, KsReply::failure_text(KeslClient::adapt([&] {
                      eng::net::HttpResponse r;
                      r.status = reply.status;
                      r.body = reply.body;
                      if (reply.status == 0) r.error = "x";
                      return r;
                  }())));
    }
}

TEST(ShopServices, Requests) {
    const WeaponDef& first = weapons()[0];
    // An empty request has two meanings here: the unknown weapon 30000 is refused locally, and
    // pack part 0xC000 goes to the game server. The gift id 4000000000 is above the largest signed
    // 32-bit number and must not turn negative.
    expect_requests({
        {"repair", [&](Session& s) { s.repair_weapon(first.number); }, R"(POST /v1/shop/repair {"weapon":")" + first.code + "\"}"},
        {"repair unknown", [](Session& s) { s.repair_weapon(30000); }, ""},
        {"sell", [](Session& s) { s.sell_item(ShopPart, 12); }, R"(POST /v1/shop/sell {"ware":2,"item":"12"})"},
        {"spray", [](Session& s) { s.set_spray(4); }, R"(POST /v1/spray {"id":4})"},
        {"coins", [](Session& s) { s.buy_coins(50); }, R"(POST /v1/shop/coins {"n":50})"},
        {"horror", [](Session& s) { s.shop_horror(2, 3); }, R"(POST /v1/shop/horror {"item":2,"n":3})"},
        {"crate", [](Session& s) { s.buy_crate(7); }, R"(POST /v1/shop/crate {"days":7})"},
        {"bag buy", [](Session& s) { s.buy_bag(3, 2); }, R"(POST /v1/shop/bag/buy {"id":3,"n":2})"},
        {"bag open", [](Session& s) { s.open_bag(3); }, R"(POST /v1/shop/bag/open {"id":3})"},
        {"gift open", [](Session& s) { s.open_gift(4000000000u); }, R"(POST /v1/gift/open {"id":4000000000})"},
        {"equip", [](Session& s) { s.equip_item(12); }, R"(POST /v1/item/equip {"item":12})"},
        {"equip a pack part", [](Session& s) { s.equip_item(0xC000); }, ""},
        {"use", [](Session& s) { s.use_item(9, 255, "\x01raw"); }, "POST /v1/item/use {\"item\":9,\"value\":255,\"text\":\"\\u0001raw\"}"},
        {"recharge", [](Session& s) { s.recharge_sp(); }, "POST /v1/recharge {}"},
        {"loadout", [&](Session& s) {
             Loadout l;
             // One slot for each way of writing a weapon: a built-in gun as its code, an empty
             // slot as "", and both the pack weapon -5 and the unknown 30000 as null. Force 200 is
             // past the built-in ones and is left out, while force 3 in the next case is sent.
             l.weapons = {uint16_t(first.number), Loadout::kEmpty, uint16_t(-5), 30000, Loadout::kEmpty, Loadout::kEmpty};
             s.set_loadout(200, l);
         },
         R"(POST /v1/loadout {"weapons":[")" + first.code + R"(","",null,null,"",""]})"},
        {"loadout with a built-in force", [](Session& s) { s.set_loadout(3, Loadout{}); },
         R"(POST /v1/loadout {"force":3,"weapons":["","","","","",""]})"},
    });
}

// Each reply must leave exactly one row that carries the op of the call. A missing "ok" reads as
// false, and -1 is the weapon when the reply names none; the first case names one by its code and
// gets its number.
TEST(ShopServices, ServiceRows) {
    struct Case {
        ReplyCase reply;
        ServiceOutcome row;
    };
    const int16_t gun = weapon_by_wrd_code(weapons()[0].code);
    const std::string with_weapon = R"({"ok":true,"text":"Mended.","weapon":")" + weapons()[0].code + "\"}";
    const Case cases[] = {
        {{"ok", 200, with_weapon.c_str()}, {proto::RequestBuyCoins, true, gun, "Mended."}},
        {{"no ok", 200, R"({"text":"Hm."})"}, {proto::RequestBuyCoins, false, -1, "Hm."}},
        {testing::kRefused, {proto::RequestBuyCoins, false, -1, "Not now."}},
        {testing::kNoAnswer, {proto::RequestBuyCoins, false, -1, testing::kUnreachable}},
        {testing::kNotJson, {proto::RequestBuyCoins, false, -1, testing::kDown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.name);
        WebSessionFixture f;
        f.s.buy_coins(1);
        f.answer(c.reply);
        ASSERT_EQ(f.s.service_results.size(), 1u);
        EXPECT_EQ(f.s.service_results[0], c.row);
    }
    // Repairs refused before anything is sent still leave rows, each with the weapon that was
    // asked for.
    WebSessionFixture f;
    f.s.repair_weapon(30000);
    f.s.repair_weapon(-5);
    ASSERT_EQ(f.s.service_results.size(), 2u);
    EXPECT_EQ(f.s.service_results[0], (ServiceOutcome{proto::RequestRepair, false, 30000, "You do not own that weapon."}));
    EXPECT_EQ(f.s.service_results[1].weapon, -5);
}

TEST(ShopServices, CapsuleRows) {
    // Numbers too large stop at 255 and 65535, a name that is no item reads as 65535, and a prize
    // without a weight gets 1.
    const CapsuleResult r = read_capsule_result(parse(R"({"ok":true,"prize":{"kind":300,"days":70000,"item":"no gun"}})"), 5);
    EXPECT_EQ(r.prize.kind, 255);
    EXPECT_EQ(r.prize.days, 65535);
    EXPECT_EQ(r.prize.item, 65535);
    EXPECT_EQ(r.prize.weight, 1);
    const CapsuleResult gun = read_capsule_result(parse(R"({"prize":{"item":")" + weapons()[0].code + "\"}}"), 5);
    EXPECT_EQ(gun.prize.item, uint16_t(weapons()[0].number));

    // Bags share the capsules' handler, so a failed opening is a capsule row with the bag's id.
    WebSessionFixture f;
    f.s.open_bag(2);
    f.answer(testing::kServerError);
    ASSERT_EQ(f.s.capsule_results.size(), 1u);
    EXPECT_EQ(f.s.capsule_results[0].capsule, 2);
    EXPECT_EQ(f.s.capsule_results[0].text, testing::kDown);
}

// Wares a pack added belong to the joined server: bought by key, sold back and mended there.
TEST(ShopServices, PackWaresGoByTheirKeys) {
    // The registry is bound to this thread, and the binding comes second so that it ends before
    // the registry does. Everything below that looks up a weapon by number or key goes through it.
    pack::Registry registry;
    pack::ThreadBinding bind(registry);
    pack::Registry::Set set;
    // Starts from a built-in gun, so the fields not named here hold usable values, then gives it a
    // negative number and a pack key. Price, hidden and capsule_only are set so that the gun is
    // for sale whatever the copied one was.
    WeaponDef gun = weapons()[1];
    gun.number = -5;
    gun.code = "x:p:gun";
    gun.pack = "p";
    gun.price = 900;
    gun.hidden = false;
    gun.capsule_only = false;
    set.weapons.push_back(gun);
    registry.install(std::move(set));
    // Shop items are unsigned, so weapon -5 travels as 65531. The sale is asserted first, as the
    // buy below would otherwise send nothing for another reason.
    const uint16_t item = uint16_t(int16_t(-5));
    ASSERT_TRUE(sale_of(WebSessionFixture().s.shop_config(), ShopWeapon, item).sold());

    // The key makes the approval a "custom" one without a "ware" number, and the gun's price of
    // 900 leads to a first offer of 7 days for 100. Selling goes to the game server and mending is
    // refused, so neither reaches the service.
    expect_requests({
        {"buy", [=](Session& s) { s.buy(ShopWeapon, item, 0); },
         R"(POST /v1/approval {"days":7,"kind":"custom","item":"x:p:gun","server":7,"amount":100,"currency":0})"},
        {"sell back", [=](Session& s) { s.sell_item(ShopWeapon, item); }, ""},
        {"mend", [](Session& s) { s.repair_weapon(-5); }, ""},
    });
    WebSessionFixture f;
    f.s.repair_weapon(-5);
    ASSERT_EQ(f.s.service_results.size(), 1u);
    EXPECT_EQ(f.s.service_results[0].text, "Quorvane mends only its own guns: this server's are its own.");
}

TEST(ShopServices, LocalChangesAndTheThrowableRule) {
    WebSessionFixture f;
    // The part is in the list twice, to show that taking it off removes both copies; putting it on
    // again then adds it at the end.
    f.s.worn = {12, 30, 12};
    f.s.equip_item(12);
    EXPECT_EQ(f.s.worn, (std::vector<uint16_t>{30}));
    f.s.equip_item(12);
    EXPECT_EQ(f.s.worn, (std::vector<uint16_t>{30, 12}));
    // Both toggles are answered here, one refused and one taken, and only the refusal may make a
    // notice.
    f.answer(200, R"({"ok":false,"text":"Not yours."})");
    f.answer(200, R"({"ok":true})");
    ASSERT_EQ(f.s.notices.size(), 1u);
    EXPECT_EQ(f.s.notices[0].text, "Not yours.");
    // A part of a pack is the game server's matter: the list of worn parts stays as it was.
    f.s.equip_item(0xC001);
    EXPECT_EQ(f.s.worn, (std::vector<uint16_t>{30, 12}));

    f.s.set_spray(9);
    EXPECT_EQ(f.s.spray, 9);
    f.answer(testing::kRefused);
    EXPECT_EQ(f.s.spray, 9);  // a refusal does not put the old one back

    // The profile holds the loadout at once; a reply whose account dropped the second and third
    // throwables says so once.
    Loadout asked;
    asked.weapons = {1, 2, 3, 40, 41, 42};
    f.s.set_loadout(2, asked);
    ASSERT_TRUE(f.s.profile.has_value());
    EXPECT_EQ(f.s.profile->loadout, asked);
    // Plays the part of a service that kept only the first throwable. The reply below carries no
    // account, so this edited profile is what the check finds: 41 and 42 are both gone, yet one
    // row is expected.
    f.s.profile->loadout.weapons = {1, 2, 3, 40, Loadout::kEmpty, Loadout::kEmpty};
    f.answer(200, R"({"ok":true})");
    ASSERT_EQ(f.s.shop_results.size(), 1u);
    EXPECT_EQ(f.s.shop_results[0].text, "The account service kept only one throwable: it needs its update to carry three.");
    f.s.set_loadout(2, asked);
    // Without an answer nothing is known about what was kept, so the number of rows must not grow.
    f.answer(testing::kNoAnswer);
    EXPECT_EQ(f.s.shop_results.size(), 1u);
}

TEST(ShopServices, ServiceShopOnceAMinuteAndTheMachine) {
    WebSessionFixture f;
    int asked = 0;
    // Half-second steps up to 124.5, with the requests counted at each step. None of them is
    // answered, so the limit rests on the time of asking alone.
    for (double t = 0; t < 125; t += 0.5) {
        f.s.now = t;
        const size_t before = f.svc.sent.size();
        f.s.refresh_ks_shop();
        asked += int(f.svc.sent.size() - before);
    }
    EXPECT_EQ(asked, 3);  // at 0, 60 and 120
    // A session that is not signed in asks for nothing.
    WebSessionFixture out(false);
    out.s.refresh_ks_shop();
    EXPECT_TRUE(out.svc.sent.empty());

    // At tier 2 and with no service shop yet, the server's capsules are listed whatever their ids,
    // and its bags are found too.
    OnServer official(2);
    ShopConfig mine;
    ShopConfig::Capsule low, high, bag;
    low.id = 20;
    high.id = 1003;
    bag.id = 4;
    mine.capsules = {low, high};
    mine.bags = {bag};
    official.s.server_shop = mine;
    ASSERT_EQ(official.s.capsule_list().size(), 2u);  // the official server stands in for the service
    EXPECT_NE(official.s.find_bag(4), nullptr);
    // The same shop at tier 0: only the capsule in the server's range is left, and the bags are
    // none.
    OnServer plain;
    plain.s.server_shop = mine;
    ASSERT_EQ(plain.s.capsule_list().size(), 1u);
    EXPECT_EQ(plain.s.capsule_list()[0]->id, 1003);
    EXPECT_TRUE(plain.s.bag_list().empty());
    ShopConfig service;
    ShopConfig::Capsule s5, s1500;
    s5.id = 5;
    s1500.id = 1500;
    // 1500 lies in the server's range, so the service may not offer it. 5 comes before 1003
    // because the service's capsules are listed first.
    service.capsules = {s1500, s5};
    plain.s.ks_shop = service;
    const std::vector<const ShopConfig::Capsule*> machine = plain.s.capsule_list();
    ASSERT_EQ(machine.size(), 2u);
    EXPECT_EQ(machine[0]->id, 5);
    EXPECT_EQ(machine[1]->id, 1003);
}

TEST(Staff, Requests) {
    // Covers the words as well as the bodies: a global chat mute goes out as "mute", an op past
    // the table as "unmute", and a field without a word sends nothing. The two server ops show one
    // value giving both "tier" and "on".
    expect_requests({
        {"find", [](Session& s) { s.global_staff_find("be"); }, R"(POST /v1/staff/find {"q":"be"})"},
        {"ban", [](Session& s) { s.global_staff_action("12", proto::StaffBan, 2592000, "cheat", 0); },
         R"(POST /v1/staff/action {"account":"12","op":"ban","seconds":2592000,"reason":"cheat","role":0})"},
        {"global chat", [](Session& s) { s.global_staff_action("12", proto::StaffGlobalChatMute, 60, "", 0); },
         R"(POST /v1/staff/action {"account":"12","op":"mute","seconds":60,"reason":"","role":0})"},
        {"op past the table", [](Session& s) { s.global_staff_action("1", proto::StaffOp(200), 0, "", 0); },
         R"(POST /v1/staff/action {"account":"1","op":"unmute","seconds":0,"reason":"","role":0})"},
        {"edit sp", [](Session& s) { s.global_staff_edit("12", proto::FieldSp, 500, ""); },
         R"(POST /v1/staff/edit {"account":"12","field":"sp","value":500,"text":""})"},
        {"edit a field without a word", [](Session& s) { s.global_staff_edit("12", proto::AccountField(14), 1, ""); }, ""},
        {"password", [](Session& s) { s.global_staff_reset_password("12", "mail"); },
         R"(POST /v1/staff/password {"account":"12","checked":"mail"})"},
        {"servers", [](Session& s) { s.global_staff_servers(); }, "GET /v1/staff/servers"},
        {"server op 0", [](Session& s) { s.global_staff_server(3, "keep_open", "r", 0); },
         R"(POST /v1/staff/server {"server":3,"op":"keep_open","reason":"r","tier":0,"on":false})"},
        {"server op 1", [](Session& s) { s.global_staff_server(3, "tier", "", 1); },
         R"(POST /v1/staff/server {"server":3,"op":"tier","reason":"","tier":1,"on":true})"},
        {"command", [](Session& s) { s.global_staff_command(3, "broadcast", "hi", 0, 0); },
         R"(POST /v1/staff/server {"server":3,"op":"command","cmd":"broadcast","text":"hi","account":0,"room":0})"},
    });
}

// Names typed by staff are looked up only for fields that take an item, and without regard to case
// for the part code tried here.
TEST(Staff, ItemNumbers) {
    const PartDef& part = parts()[0];
    const ForceDef& force = forces()[1];
    const WeaponDef& gun = weapons()[0];
    std::string lower = part.code;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Parts and forces come back as their number and weapons as their code. Text without a match
    // is returned as it was, and so is the part's code when the field is a name.
    EXPECT_EQ(staff_item_number(proto::FieldGrantItem, lower), std::to_string(part.number));
    EXPECT_EQ(staff_item_number(proto::FieldRevokeForce, force.name), std::to_string(force.number));
    EXPECT_EQ(staff_item_number(proto::FieldGrantWeapon, gun.model), gun.code);
    EXPECT_EQ(staff_item_number(proto::FieldDurability, "no such thing"), "no such thing");
    EXPECT_EQ(staff_item_number(proto::FieldCodeName, lower), lower);
}

TEST(Staff, Replies) {
    WebSessionFixture f;
    f.s.global_staff_find("a");
    // Role 300 stops at 255, a ban time of -9 becomes -1 and 70000 items become 65535. Weapons and
    // forces are counts, taken from the size of the array or object. A single match leaves no row.
    f.answer(200, R"({"results":[{"id":5,"username":"ann","code_name":"Ann","global_role":300,"banned_until":-9,
        "weapons":[1,2],"forces":{"a":1},"items":70000,"stats":{"kills":4}}]})");
    ASSERT_TRUE(f.s.staff_account.has_value());
    EXPECT_EQ(f.s.staff_account->label, "#5 ann");
    EXPECT_EQ(f.s.staff_account->role, 255);
    EXPECT_EQ(f.s.staff_account->banned_until, -1);
    EXPECT_EQ(f.s.staff_account->weapons, 2);
    EXPECT_EQ(f.s.staff_account->forces, 1);
    EXPECT_EQ(f.s.staff_account->items, 65535);
    EXPECT_EQ(f.s.staff_account->kills, 4u);
    EXPECT_TRUE(f.s.staff_results.empty());

    f.s.global_staff_find("a");
    // The first of several becomes the card; it has no username, so its label ends after the
    // number. The second has no code name and is listed by its username.
    f.answer(200, R"({"results":[{"id":1,"code_name":"Ann"},{"id":2,"username":"bob"},{"id":3,"code_name":"Cy"}]})");
    EXPECT_EQ(f.s.staff_account->label, "#1 ");
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{true, "3 accounts start so: Ann, bob, Cy"}));

    // No match must clear the card left by the search before.
    f.s.global_staff_find("zz");
    f.answer(200, R"({"results":[]})");
    EXPECT_FALSE(f.s.staff_account.has_value());
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{false, "No account by that name."}));

    f.s.global_staff_servers();
    f.answer(200, R"({"servers":[{"id":1,"tier":2,"reachable":0,"address":"h","port":5},{"reachable":1}]})");
    ASSERT_TRUE(f.s.staff_servers.has_value());
    EXPECT_TRUE((*f.s.staff_servers)[0].reachable);
    // The host and the port are joined into one text; a server that gives neither still reads as
    // ":0".
    EXPECT_EQ((*f.s.staff_servers)[0].address, "h:5");
    EXPECT_TRUE((*f.s.staff_servers)[1].reachable);
    EXPECT_EQ((*f.s.staff_servers)[1].address, ":0");

    f.s.staff_results.clear();
    // An empty reply is a success without a text, so the row says "Done.", and the list of servers
    // is asked for again. That request is answered before the command is sent, so the next answer
    // belongs to the command.
    f.s.global_staff_server(1, "close", "", 0);
    f.answer(200, "{}");
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{true, "Done."}));
    EXPECT_EQ(f.last_request(), "GET /v1/staff/servers");
    f.answer(testing::kRefused);
    f.s.global_staff_command(1, "unlist", "", 0, 0);
    f.answer(200, "{}");
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{true, "Sent."}));

    // The third member marks the row as secret. It is set only for the row that holds the
    // password; a refusal is an ordinary row.
    f.s.global_staff_reset_password("5", "asked");
    f.answer(200, R"({"text":"Reset.","temporary_password":"Zq7-secret"})");
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{true, "Reset. Temporary password: Zq7-secret", true}));
    f.s.global_staff_reset_password("5", "asked");
    f.answer(testing::kRefused);
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{false, "Not now."}));

    f.s.global_staff_action("5", proto::StaffKick, 0, "", 0);
    // The card in the reply replaces the staff account, which shows in the new label.
    f.answer(200, R"({"text":"Kicked.","card":{"id":5,"username":"ann2"}})");
    EXPECT_EQ(f.s.staff_results.back(), (ServiceResult{true, "Kicked."}));
    EXPECT_EQ(f.s.staff_account->label, "#5 ann2");
}

// Each kind of request takes its words from a part of one shared table. One word from each part is
// checked, so a word added or removed without moving the borders shows up here.
TEST(RequestWords, OneTableSliced) {
    EXPECT_STREQ(proto::friend_op_name(proto::FriendAdd), "add");
    EXPECT_STREQ(proto::mail_op_name(proto::MailRead), "read");
    EXPECT_STREQ(proto::clan_op_name(proto::ClanPromote), "promote");
    EXPECT_STREQ(proto::claim_kind_name(proto::ClaimSignIn), "sign_in");
    EXPECT_STREQ(proto::staff_op_name(proto::StaffKick), "kick");
    EXPECT_STREQ(proto::account_field_name(proto::FieldCodeName), "code_name");
    EXPECT_STREQ(proto::account_field_name(proto::FieldDurability), "durability");
    // Null and not an empty word: this is what global_staff_edit tests before it sends anything.
    EXPECT_EQ(proto::account_field_name(14), nullptr);
    // The durability field's word must be the last of the table, so nothing can be added behind it
    // unnoticed.
    EXPECT_EQ(proto::request_words.back(), proto::account_field_name(proto::FieldDurability));
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The kit bar reads how the loadout requests stand: waiting, taken, or refused with its text;
// a refusal is also told.
TEST(ShopServices, LoadoutAnswersAreKept) {
    // The refusal is the text expected in loadout_refusal and in the notice. A reply without "ok"
    // or a text counts as taken, and one refused without a text gets the session's own words.
    struct Case {
        testing::ReplyCase reply;
        const char* refusal;  // "" when taken
    } cases[] = {
        {testing::kOkNoText, ""},
        {testing::kNotOkText, "Not that."},
        {testing::kRefused, "Not now."},
        {{"refused without text", 200, R"({"ok":false})"}, "Your kit was not saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.name);
        testing::WebSessionFixture f;
        // Two saves are sent before any answer, to see the counter go from 2 to 1 to 0. The first
        // is accepted, and the second gets the reply of the case.
        f.s.set_loadout(0, default_loadout());
        f.s.set_loadout(0, default_loadout());
        EXPECT_EQ(f.s.loadout_waiting, 2u);
        f.answer(testing::kOkNoText);
        EXPECT_EQ(f.s.loadout_waiting, 1u);
        f.answer(c.reply);
        EXPECT_EQ(f.s.loadout_waiting, 0u);
        EXPECT_EQ(f.s.loadout_refusal, c.refusal);
        // A refusal must also be the latest notice, of the warning kind 2 and with the same text.
        if (*c.refusal) {
            ASSERT_FALSE(f.s.notices.empty());
            EXPECT_EQ(f.s.notices.back().kind, 2);
            EXPECT_EQ(f.s.notices.back().text, c.refusal);
        }
    }
}

TEST(ShopServices, RunningEventBanners) {
    Session s;
    // A session that has no rewards yet gives an empty text.
    EXPECT_EQ(running_event_banners(s), "");
    s.rewards.emplace();
    RewardsState::EventRow a, b, c;
    a.running = true;
    a.banner = "Snow";
    b.banner = "Not yet";  // not running
    c.running = true;      // no banner
    RewardsState::EventRow d = a;
    d.banner = "Pumpkins";
    // The two events passed over stand between the two that count, so a gap wrongly added for them
    // would show in the result.
    s.rewards->events = {a, b, c, d};
    EXPECT_EQ(running_event_banners(s), "Snow     Pumpkins");
}

}  // namespace
}  // namespace lkv
