// The shop's pages in headless frames: an App without a window, the session put in state by the
// server's own messages and a fake web service, clicks played into the UI library, and what goes
// out: the web requests the fake service sees and the game messages the send observer sees.
#include <gtest/gtest.h>

#include <imgui.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Shop/shop.h"
#include "Game/UI/Shop/shop_logic.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/shop_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::fixtures::TempFolder;

// Tests the shop by clicking in it and checking what leaves the program. The ShopFrames fixture
// builds an App on a shared folder of fixture pages, feeds it a profile, a shop and an inventory
// as encoded server messages, and records web requests, game messages and toasts. A table of click
// cases then checks that one action makes one request, and the longer tests follow approvals,
// refusals, empty pages and the capsule animation over several frames. Clicks are given in page
// units, so they depend on the layout of the pages and dialogs.
const std::filesystem::path& page_folder() {
    static TempFolder folder("shopframes");
    // Both statics are set up on the first call only, so all tests in the process share one
    // written folder. The result is checked again on each call, so every test that needs a missing
    // folder reports it.
    static const bool written = [] {
        std::string error;
        return kv1::data::fixtures::write_lobby_folder(folder.path(), &error, kv1::data::fixtures::add_shop_pages);
    }();
    EXPECT_TRUE(written);
    return folder.path();
}

// Finds the first weapon that can be traded, has a sale and belongs to class tab 0. The weapon
// table must hold one, because the result is dereferenced. The reference points at the table's own
// entry, which index_in relies on.
const WeaponDef& shop_rifle() {
    static const WeaponDef* w = [] {
        for (const WeaponDef* x : all_weapons()) {
            if (x->is_tradable() && x->sale && weapon_in_class_tab(*x, 0)) return x;
        }
        return static_cast<const WeaponDef*>(nullptr);
    }();
    return *w;
}

// Capsules and bags share this type: the bags in the fixture are made here too and differ by id
// and name, one of them also by its price.
ShopConfig::Capsule capsule(uint16_t id, const char* name) {
    ShopConfig::Capsule c;
    c.id = id;
    c.name = name;
    c.picture = "capsule_a_lb.bmp";
    c.coins = 2;
    c.prizes = {{ShopConfig::PrizeSp, 0, 0, 100, 100, 3}, {ShopConfig::PrizeCoins, 0, 0, 1, 1, 1}};
    return c;
}

// Every test starts on the shop screen, signed in and connected, with known goods and empty
// records. The constructor's order matters: the screens are installed and the fake service is in
// place before any message is dispatched, and the records are cleared after the last one.
class ShopFrames : public ::testing::Test {
public:
    ShopFrames() {
        ui::fit_canvas(800, 600, {});
        ui::set_time(0);
        EXPECT_TRUE(app.client_folder.set_folder(page_folder()));
        app.loader_done = true;
        app.test_mode = true;
        install_lobby_screens(app);
        install_shop_screens(app);
        Session& s = app.session;
        // A fixed clock keeps anything that depends on the date the same on every run.
        s.local_clock = [] { return int64_t(1'700'000'000); };
        EXPECT_TRUE(s.client.set_base("http://127.0.0.1:9/"));
        svc.install(s.client);
        s.web.signed_in = true;
        s.client.set_token("0123456789abcdef0123456789abcdef");
        // The span is only a view of the message, so its bytes are copied to be read after the
        // call.
        s.send_observer = [this](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
        s.state = Session::Connected;
        s.join_step = JoinReadySent;
        s.dispatch(proto::encode(proto::Welcome{7, "Test server", ""}));
        s.server_info.emplace();
        s.server_info->server_id = 42;
        proto::Profile me;
        me.code_name = "Ann";
        me.clan = "Owls";
        me.sp = 500000;
        me.xp = rank_min_xp(20);
        me.fake_rank = 12;
        me.loadout = default_loadout();
        s.dispatch(proto::encode(me));
        proto::ShopState shop;
        shop.shop = default_shop_config();
        // This capsule comes from the game server and those with ids 5 and 6 from the web service.
        // The click cases need both, as they are bought in different ways.
        shop.shop.capsules.push_back(capsule(1000, "Server capsule"));
        s.dispatch(proto::encode(shop));
        ShopConfig service = default_shop_config();
        service.capsules = {capsule(5, "Blue"), capsule(6, "Red")};
        ShopConfig::Capsule bag = capsule(3, "Small bag");
        bag.price = 2000;
        service.bags = {bag, capsule(4, "Big bag")};
        s.ks_shop = service;
        s.ks_shop_asked_at = 1e9;  // held: no refresh goes out
        proto::Inventory inv;
        // The rifle must stay first: tests that need it unowned erase the first entry of
        // owned_weapons.
        inv.weapons = {shop_rifle().wire_number()};
        // The weapons of the default kit are owned as well; empty slots are left out, as they are
        // not weapon numbers.
        for (uint16_t w : default_loadout().weapons) {
            if (w != Loadout::kEmpty) inv.weapons.push_back(w);
        }
        inv.weapon_terms = {{shop_rifle().wire_number(), proto::kForGood, 40}};
        // The three items that the name colour, rank mark and code name cases use.
        inv.items = {{1006, proto::kForGood, 1}, {1008, proto::kForGood, 1}, {1010, proto::kForGood, 1}};
        inv.sprays = {{3, proto::kForGood, 0}};
        inv.coins = 10;
        // One gift, one bag and one kind of box: the Gift tab lists them in this order, as cards
        // 0, 1 and 2, and the cases click them by that index.
        inv.gifts = {{17, 3, 2, 0, "Bob"}};
        inv.bags = {{3, proto::kForGood, 1}};
        s.dispatch(proto::encode(inv));
        s.rewards.emplace();
        s.rewards->boxes[4] = 2;
        s.friends = std::vector<FriendEntry>{};
        s.friends->push_back({});
        s.friends->back().name = "Bob";
        s.friends->back().online = true;
        // Setting up may itself have sent something. Clearing both lists lets a test compare them
        // with exactly what its own clicks caused.
        sent.clear();
        svc.sent.clear();
        app.go(Screen::shop);
        // After the screen change, which sets the App's own handler.
        ui::set_toast_handler([this](ui::Toast kind, const std::string& text) { toasts.emplace_back(kind, text); });
    }
    ~ShopFrames() override {
        // The handler is set through a free function and captures this fixture, so it has to go
        // before the fixture does.
        ui::set_toast_handler(nullptr);
        ui::forget_timers("");
    }

    void frame() { testing::draw_frame(frames, app); }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Turns page units into a screen position and plays the click, drawing the frames it needs
    // through frame().
    void click_page(float x, float y) { testing::click_with(frames, ui::page_point(x, y), [this] { frame(); }); }
    // Clicks the middle of a control whose rectangle is read from the page's own sheet, so the
    // test follows a control that moves. A failed assertion leaves only this helper, not the test
    // that called it.
    void click_node(const char* page, int id, const char* type = "BUTTON") {
        float l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(cached_sheet(app, page).rect_of(id, type, l, t, r, b)) << page << " " << id;
        click_page((l + r) / 2, (t + b) / 2);
    }
    // A card button of card `index` in a grid: its left edge `from_right` units inside the card.
    void click_card(const char* page, int grid, int index, float from_right) {
        float l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(cached_sheet(app, page).rect_of(grid, "BTNON3BTNCTRL", l, t, r, b));
        // Cards lie three to a row, 213 units apart across and 152 down. Index 4 is the second
        // card of the second row, at l + 215 and t + 154.
        const float x0 = float(index % 3) * 213 + l + 2, y0 = float(index / 3) * 152 + t + 2;
        // A card is 203 wide and the click lands 21 units inside the button. With from_right 48
        // that is x0 + 176, and always y0 + 128.
        click_page(x0 + 203 - from_right + 21, y0 + 144 - 27 + 11);
    }
    // The path of the web requests, in order.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : svc.sent) {
            // Keeps only the part from /v1/ on, so the expected values need no host name. A URL
            // without it is kept whole, which makes a stray request easy to see.
            const size_t at = r.request.url.find("/v1/");
            out.push_back(r.request.method + " " + (at == std::string::npos ? r.request.url : r.request.url.substr(at)));
        }
        return out;
    }
    std::string last_body() const { return svc.sent.empty() ? std::string() : svc.sent.back().request.body; }
    std::vector<proto::Msg> codes() const { return testing::sent_codes(sent); }
    // Gives the fake service's reply and then pumps the client, so the session has handled the
    // reply by the time this returns.
    void answer(int status, std::string body) {
        svc.answer(status, std::move(body));
        app.session.client.pump();
    }

    Tessel::test::HeadlessFrames frames;
    // The App's web transport points into this: it outlives the App.
    lkv::testing::FakeService svc;
    App app{eng::DeviceKind::gles};
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::pair<ui::Toast, std::string>> toasts;
};

// Compares addresses, not weapon numbers, so it works only for lists that point into the same
// weapon table. Returns -1 when the weapon is not there.
int index_in(const std::vector<const WeaponDef*>& list, const WeaponDef& w) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == &w) return int(i);
    }
    return -1;
}

// One click road per ware action: the page, the clicks, then the request the service sees.
struct ClickCase {
    // Also becomes the test's name once its spaces and signs are replaced, so it must stay unique
    // in the table.
    const char* name;
    std::function<void(ShopFrames&)> clicks;
    const char* request;   // the last web request
    const char* body_has;  // in its body
};

// Built on first use and returned by reference. The tests are numbered by position in this list,
// so a new case needs no other change.
const std::vector<ClickCase>& click_cases() {
    static const std::vector<ClickCase> cases = {
        {"buy opens the dialog and asks for an approval",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 0;
             f.frames_for(2);
             const int at = index_in(weapon_shop_list(f.app.session, 0), shop_rifle());
             // The index is needed to place the click, so a missing rifle ends the case here; the
             // assertion leaves only this lambda.
             ASSERT_GE(at, 0);
             // Owned for good: the card cannot buy; a rental of another weapon can.
             f.app.session.owned_weapons.erase(f.app.session.owned_weapons.begin());
             f.click_card("PageWPShop", 2013, at, 96);
             // Shows that the card opened the dialog for the right weapon before the next click
             // confirms it.
             ASSERT_EQ(f.app.ui_state->buy_ware, shop_rifle().wire_number());
             f.click_page(588, 554 - 35);
         },
         "POST /v1/approval", "\"amount\""},
        {"gift to the picked friend",
         [](ShopFrames& f) {
             f.app.session.owned_weapons.erase(f.app.session.owned_weapons.begin());
             f.app.ui_state->shop_page = 0;
             // The dialog is opened by setting its state directly, with the friend already picked,
             // so the only click is the one that sends the gift.
             f.app.ui_state->buy_ware = shop_rifle().wire_number();
             f.app.ui_state->buy_kind = 0;
             f.app.ui_state->buy_gift = true;
             f.app.ui_state->buy_friend = "Bob";
             f.frames_for(2);
             // In gift mode the confirm button is at 625, 106 units lower than the 519 of a plain
             // purchase.
             f.click_page(588, 660 - 35);
         },
         "POST /v1/approval", "\"amount\""},
        {"equip from the weapon inventory",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 1;
             f.frames_for(2);
             // The buttons of a weapon card are told apart by their distance from the right edge:
             // 144 equips, 96 mends and 48 sells.
             f.click_card("PageWeapon", 7, index_in(owned_weapon_list(f.app.session, 0), shop_rifle()), 144);
         },
         "POST /v1/loadout", "\"weapons\""},
        {"wear a part",
         [](ShopFrames& f) {
             // The fixture's inventory has no parts, so the case adds the one it wears.
             f.app.session.owned_parts.push_back({2001, proto::kForGood, 0});
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 0;
             f.app.ui_state->slot_tab = 1;
             f.app.ui_state->shown_force = 0;
             f.frames_for(2);
             f.click_card("PageCharacter", 7, 0, 96);
         },
         "POST /v1/item/equip", "2001"},
        {"carry a spray",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 4;
             f.frames_for(2);
             f.click_card("PageItem", 7, 0, 96);
         },
         "POST /v1/spray", "3"},
        {"sell a weapon back",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 1;
             f.frames_for(2);
             f.click_card("PageWeapon", 7, index_in(owned_weapon_list(f.app.session, 0), shop_rifle()), 48);
             // Selling and mending share a dialog and a confirm button at the same place. Only
             // deal_sell tells them apart, 1 for selling and 0 for mending, so it is checked
             // before the click.
             ASSERT_EQ(f.app.ui_state->deal_sell, 1);
             f.click_page(588, 484);
         },
         "POST /v1/shop/sell", ""},
        {"mend a weapon",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 1;
             f.frames_for(2);
             f.click_card("PageWeapon", 7, index_in(owned_weapon_list(f.app.session, 0), shop_rifle()), 96);
             ASSERT_EQ(f.app.ui_state->deal_sell, 0);
             f.click_page(588, 484);
         },
         "POST /v1/shop/repair", ""},
        {"a horror item",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 3;
             f.app.ui_state->item_shop_tab = 2;
             f.frames_for(2);
             // This button is a control of the page sheet itself, so it is found by its id rather
             // than by a place in a card grid.
             f.click_node("PageItemShop", 3001);
         },
         "POST /v1/shop/horror", ""},
        {"a crate",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 3;
             f.app.ui_state->item_shop_tab = 3;
             f.frames_for(2);
             f.click_card("PageItemShop", 3007, 1, 48);
         },
         "POST /v1/shop/crate", "30"},
        {"a bag",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 3;
             f.app.ui_state->item_shop_tab = 4;
             f.frames_for(2);
             // Card 0 is the first of the service's bags, the one with id 3, which the request
             // must name.
             f.click_card("PageItemShop", 3007, 0, 48);
         },
         "POST /v1/shop/bag/buy", "3"},
        {"open a gift",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 3;
             f.frames_for(2);
             f.click_card("PageItem", 7, 0, 48);
         },
         "POST /v1/gift/open", "17"},
        {"open a bag",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 3;
             f.frames_for(2);
             f.click_card("PageItem", 7, 1, 48);
             // One field holds the pick for different kinds of card: a bag is stored through
             // bag_key, while a box, as in the next case, is stored as its plain number.
             EXPECT_EQ(f.app.ui_state->picked_gift, bag_key(3));
         },
         "POST /v1/shop/bag/open", "3"},
        {"open a box",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 2;
             f.app.ui_state->inventory_tab = 3;
             f.frames_for(2);
             f.click_card("PageItem", 7, 2, 96);
             EXPECT_EQ(f.app.ui_state->picked_gift, 4);
         },
         "POST /v1/rewards/box", "4"},
        {"use a name colour",
         [](ShopFrames& f) {
             f.app.ui_state->use_item = 1006;
             f.frames_for(2);
             // The swatches are 44 units apart, so this is x = 464. Their index starts at zero,
             // which is why the request carries the value 3.
             f.click_page(314 + 44 * 3 + 18, 314);  // the fourth swatch
             f.click_page(598, 504);
         },
         "POST /v1/item/use", "\"value\":3"},
        {"wear my own rank mark",
         [](ShopFrames& f) {
             f.app.ui_state->use_item = 1008;
             f.frames_for(2);
             // This is a different button from the one at 598 that the other two item cases press,
             // and it sends 255 as the value.
             f.click_page(378, 504);
         },
         "POST /v1/item/use", "\"value\":255"},
        {"a new code name",
         [](ShopFrames& f) {
             f.app.ui_state->use_item = 1010;
             // The text is put straight into the dialog's state; typing is not part of this case.
             f.app.ui_state->use_text = "Annie";
             f.frames_for(2);
             f.click_page(598, 504);
         },
         "POST /v1/item/use", "Annie"},
        {"coins",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 4;
             f.frames_for(2);
             f.click_page(458, 711);
         },
         "POST /v1/shop/coins", "1"},
        {"a service capsule",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 4;
             f.app.ui_state->capsule = 5;
             f.frames_for(2);
             f.click_page(282, 626);
             // A service capsule needs no approval first: the purchase goes out at once and the
             // machine shakes while the answer is on its way.
             EXPECT_TRUE(f.app.ui_state->capsule_turn.shaking());
         },
         "POST /v1/shop/capsule", "5"},
        {"a server capsule asks for an approval",
         [](ShopFrames& f) {
             f.app.ui_state->shop_page = 4;
             f.app.ui_state->capsule = 1000;
             f.frames_for(2);
             // The same button as in the case before, but id 1000 belongs to the game server's
             // shop, so an approval is asked for first.
             f.click_page(282, 626);
         },
         "POST /v1/approval", "capsule:1000"},
        {"collect today's",
         [](ShopFrames& f) {
             // Leaves the shop first, so the window is tested over another screen.
             f.app.go(Screen::channels);
             f.app.open_rewards(0);
             f.frames_for(2);
             f.svc.sent.clear();  // the window asks for a fresh state as it opens
             // The middle of the "Collect today's" button, which spans 162 to 362 across and 320
             // to 344 down.
             f.click_page(262, 332);
         },
         "POST /v1/rewards/claim", "sign_in"},
    };
    return cases;
}

// The parameter is an index into click_cases().
class ShopClicks : public ShopFrames, public ::testing::WithParamInterface<size_t> {};

TEST_P(ShopClicks, SendTheirOneRequest) {
    const ClickCase& c = click_cases()[GetParam()];
    SCOPED_TRACE(c.name);
    c.clicks(*this);
    // A failed assertion inside the clicks returns only from the lambda, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
    ASSERT_FALSE(svc.sent.empty());
    EXPECT_EQ(paths().back(), c.request);
    EXPECT_NE(last_body().find(c.body_has), std::string::npos) << last_body();
    // The line above looks at the last request only; this one also catches a click that sends
    // twice or sets off something extra.
    EXPECT_EQ(svc.sent.size(), 1u) << "one action, one request";
}

INSTANTIATE_TEST_SUITE_P(Table, ShopClicks, ::testing::Range(size_t(0), click_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = click_cases()[info.param].name;
                             for (char& ch : name) {
                                 // GoogleTest allows only letters, digits and underscores here, so
                                 // "collect today's" becomes "collect_today_s". The cast matters
                                 // because isalnum is not defined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// Approved by the service, the purchase goes to the game server.
TEST_F(ShopFrames, ApprovedPurchasesAndKitsReachTheServer) {
    // The rifle is the first owned weapon; with it gone, the dialog can buy it.
    app.session.owned_weapons.erase(app.session.owned_weapons.begin());
    app.ui_state->shop_page = 0;
    app.ui_state->buy_ware = shop_rifle().wire_number();
    app.ui_state->buy_kind = ShopWeapon;
    frames_for(2);
    click_page(588, 554 - 35);
    // At this point only the approval has been asked for; the game message must wait for the
    // answer.
    ASSERT_EQ(paths(), std::vector<std::string>{"POST /v1/approval"});
    answer(200, R"({"approval":"a1b2"})");
    // The approval sets off exactly one Buy message, and the dialog closes by itself.
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::Buy});
    EXPECT_EQ(app.ui_state->buy_ware, -1);

    // The Buy message is dropped, so the next check sees only what the gift sends.
    sent.clear();
    app.ui_state->buy_ware = shop_rifle().wire_number();
    app.ui_state->buy_gift = true;
    frames_for(2);
    // Picks the friend by a click this time, where the click table sets the name in advance.
    click_page(520, 150 + 210 + 10);  // Bob, the one friend
    EXPECT_EQ(app.ui_state->buy_friend, "Bob");
    click_page(588, 660 - 35);
    answer(200, R"({"approval":"c3d4"})");
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::SendGift});
    proto::SendGift gift;
    // The code alone would not show who gets the gift, so the message is decoded and its receiver
    // checked.
    ASSERT_TRUE(proto::decode(sent.back(), gift));
    EXPECT_EQ(gift.to, "Bob");
}

// A refused kit says so, and "Save your kit" says what became of it.
TEST_F(ShopFrames, ARefusedLoadoutWarns) {
    app.ui_state->shop_page = 2;
    app.ui_state->inventory_tab = 1;
    frames_for(2);
    const int at = index_in(owned_weapon_list(app.session, 0), shop_rifle());
    click_card("PageWeapon", 7, at, 144);
    // Equipping sends the new kit to the service at once, before the save button is touched.
    ASSERT_EQ(paths(), std::vector<std::string>{"POST /v1/loadout"});
    toasts.clear();
    click_node("PageWeapon", 1);
    ASSERT_FALSE(toasts.empty());
    // The request has no answer yet, so the button reports a save under way and does not claim
    // success.
    EXPECT_EQ(toasts.back().second, "Your kit is being saved...");
    answer(409, R"({"error":"That kit is not allowed.","code":"bad_kit"})");
    ASSERT_FALSE(app.session.notices.empty());
    // The refusal arrives as a notice of kind 2 that carries the service's own words.
    EXPECT_EQ(app.session.notices.back().kind, 2);
    EXPECT_EQ(app.session.notices.back().text, "That kit is not allowed.");
    // What goes to the game server is the same as before.
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::SetLoadout});
    click_node("PageWeapon", 1);
    // The refusal is remembered: pressing save again shows it as a warning.
    EXPECT_EQ(toasts.back().first, ui::Toast::warning);
    EXPECT_EQ(toasts.back().second, "That kit is not allowed.");
}

// Every page and tab draws with nothing owned, nothing on offer and no rewards state.
TEST_F(ShopFrames, EveryEmptyPageDraws) {
    Session& s = app.session;
    // An empty inventory message replaces the goods the fixture gave.
    s.dispatch(proto::encode(proto::Inventory{}));
    s.rewards.reset();
    s.ks_shop.reset();
    s.friends.reset();
    proto::ShopState none;
    s.dispatch(proto::encode(none));
    UiState& ui = *app.ui_state;
    for (int page = 0; page <= 6; ++page) {
        // Seven pages by seven tab values, two frames each. The range starts at -1, so a tab value
        // below the first must be survived too. All tab fields get the same number, whichever one
        // the page reads.
        for (int tab = -1; tab <= 5; ++tab) {
            ui.shop_page = page;
            ui.inventory_tab = tab;
            ui.item_shop_tab = tab;
            ui.shop_slot_tab = tab;
            ui.slot_tab = tab;
            ui.weapon_class_tab = tab;
            frames_for(2);
            ASSERT_EQ(app.screen, Screen::shop) << page << " " << tab;
        }
    }
    // The dialogs with wares that are gone close by themselves.
    ui.buy_ware = 60000;
    ui.deal_ware = 60000;
    ui.use_item = 60000;
    frames_for(2);
    EXPECT_EQ(ui.buy_ware, -1);
    EXPECT_EQ(ui.deal_ware, -1);
    EXPECT_EQ(ui.use_item, -1);
    // A usable-looking number that is not a usable item closes the use dialog too.
    ui.use_item = 1001;
    frames_for(2);
    EXPECT_EQ(ui.use_item, -1);
    // Nothing went out but the Gift tab's one question for the boxes it lists.
    EXPECT_EQ(paths(), std::vector<std::string>{"GET /v1/rewards"});
}

// The capsule machine shakes, reveals its row and dismisses; the staff panel tells the prize by name.
TEST_F(ShopFrames, ACapsuleTurnRevealsAfterTheShake) {
    UiState& ui = *app.ui_state;
    ui.shop_page = 4;
    ui.capsule = 5;
    // The page is drawn before the click so that the machine is there to be hit.
    frames_for(2);
    click_page(282, 626);
    ASSERT_TRUE(ui.capsule_turn.shaking());
    // The result is put straight into the session's list, so no web answer is needed to move the
    // turn on.
    CapsuleResult row{5, true, {ShopConfig::PrizeSp, 0, 0, 100, 100, 1}, "The capsule is turned."};
    app.session.capsule_results.push_back(row);
    frame();
    // The page takes the result on the next frame but goes on shaking: an early answer does not
    // cut the animation short.
    ASSERT_TRUE(ui.capsule_turn.result);
    EXPECT_TRUE(ui.capsule_turn.shaking());
    frames_for(110);  // 1.7 s of frames
    EXPECT_FALSE(ui.capsule_turn.shaking());
    // revealed holds the time of the reveal and is negative until then.
    EXPECT_GE(ui.capsule_turn.revealed, 0);
    // "Back to the Item Shop" works again once the turn is over.
    click_page(668, 524);  // close_1
    // A negative start means that no turn is under way, so the machine is free again.
    EXPECT_LT(ui.capsule_turn.started, 0);

    // Moves the clock on so that the times set below stay above zero. At 2 seconds, now - 5 would
    // be -3 and read as a turn that never started.
    app.now += 10;
    // A turn begun five seconds ago and revealed three seconds ago, set by hand so that a single
    // frame is enough to finish it.
    ui.capsule_turn = CapsuleTurn{5, app.now - 5, row, app.now - 3};
    ui.staff_open = true;
    toasts.clear();
    frame();
    EXPECT_LT(ui.capsule_turn.started, 0);
    ASSERT_FALSE(toasts.empty());
    // The prize's amount and unit are added to the service's text while the staff panel is open.
    EXPECT_EQ(toasts.back().second, "The capsule is turned. It held 100 SP.");
}

}  // namespace
}  // namespace lkv
