// Purchases, gifts, capsule turns and sell-backs against a made-up web service that charges or pays
// once per request id: whatever the service answers and whenever the server stops, the ledger and
// the items agree.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "Engine/Core/files.h"
#include "Game/Rules/custom_key.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/shop_io.h"
#include "Game/Server/Core/Shop/capsule_draw.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/packs_folder_writer.h"

namespace lkvs::testing {
namespace {

namespace pr = lkv::proto;
namespace fx = kv1::data::fixtures;

constexpr uint64_t kBuyer = 42;
constexpr uint64_t kFriend = 43;
constexpr uint32_t kPeer = 3;

// What the service does with the next sale or sell-back it has not seen.
enum class Answer { ok, refused, down, after };

struct Service {
    std::deque<Answer> next;            // empty: ok
    std::map<std::string, KeslReply> first;  // by request id
    int64_t ledger = 0;                 // SP or coins charged (negative) and paid (positive)
    int acts = 0;
    bool name_receiver = true;
    std::vector<int64_t> sell_amounts;  // what each sell-back asked for

    KeslReply take(std::string_view path, const Value& body) {
        const std::string request = body.get("request").as_string();
        if (auto it = first.find(request); it != first.end() && !request.empty()) return it->second;
        const Answer a = next.empty() ? Answer::ok : next.front();
        if (!next.empty()) next.pop_front();
        KeslReply r;
        if (a == Answer::down) {
            r.status = 503;
            r.error = "Kesl refused (HTTP 503)";
            return r;
        }
        if (a == Answer::refused) {
            r.status = 409;
            r.error = "Not enough SP.";
        } else {
            ++acts;
            r.status = 200;
            r.json = Value::object();
            if (path == "/v1/server/sellback") {
                sell_amounts.push_back(body.get("amount").as_int());
                ledger += body.get("amount").as_int();
                r.json["paid"] = body.get("amount").as_int();
            } else {
                ledger -= body.get("amount").as_int();
                if (body.has("to") && name_receiver) r.json["to"] = kFriend;
            }
        }
        first[request] = r;
        if (a == Answer::after) {
            KeslReply lost;
            lost.status = 503;
            lost.error = "Kesl refused (HTTP 503)";
            return lost;
        }
        return r;
    }
};

class Counter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }

    Service service;  // outlives the server, whose stop still asks it
    std::map<std::filesystem::path, std::string> journal_copies;  // each sale's entry as it was posted
    std::unique_ptr<Harness> h = std::make_unique<Harness>();
    int16_t gun = 0;
    std::string key;
    bool ks_shop = false;                       // the service sends its shop to the heartbeat
    lkv::ShopConfig ks_config;                  // the shop it sends
    std::vector<Value> mails;                   // what the server asked the service to mail

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fx::write_packs_folder(h->folder / "packs", &error)) << error;
        boot();
        h->join(kPeer, kBuyer, "Rook");
        h->join(kPeer + 1, kFriend, "Wren");
        ASSERT_EQ(h->state(kPeer), Peer::joined);
    }

    // A new server in a new folder, as the fixture makes it: for a test that runs its cases twice.
    void start_over() {
        TearDown();
        h = std::make_unique<Harness>();
        service = Service{};
        mails.clear();
        journal_copies.clear();
        SetUp();
    }

    ServerOptions options() {
        ServerOptions o = h->options();
        o.packs_dir = h->folder / "packs";
        return o;
    }

    void boot() {
        // Before the start too: a restart resends the journal at once.
        answer();
        h->start(options());
        answer();
        const auto content = h->server->pack_registry().content();
        ASSERT_FALSE(content->weapons.empty());
        gun = content->weapons.front().number;
        key = content->weapons.front().code;
    }
    // The restarted server (made by the test) boots and its journal's resends run two cycles.
    void boot_and_resend() {
        h->sent.clear();
        boot();
        for (int pass = 0; pass < 2; ++pass) {
            h->tick(61);
            h->tick();
        }
    }
    void answer() {
        Harness* harness = h.get();
        h->server->set_web_responder([this, harness](std::string_view, std::string_view path, const Value& body) {
            harness->requests.emplace_back(path);
            if (path == "/v1/server/sale" || path == "/v1/server/sellback") {
                const std::string request = body.get("request").as_string();
                const auto file = h->server->web().journal_dir / (request + ".json");
                if (auto text = eng::fs::read_text(file)) journal_copies[file] = std::move(*text);
                return service.take(path, body);
            }
            KeslReply reply;
            reply.status = 200;
            if (path == "/v1/server/mail") mails.push_back(body.copy());
            if (ks_shop && path == "/v1/server/heartbeat") {
                reply.json = Value::object();
                reply.json["ks_shop_rev"] = 1;
            }
            if (ks_shop && path == "/v1/server/ksshop") {
                reply.json = Value::object();
                reply.json["config"] = lkv::shop_to_json(ks_config);
            }
            if (path == "/v1/server/profile") {
                const auto it = harness->profiles.find(body.get("account").as_uint());
                if (it != harness->profiles.end()) reply.json = it->second.copy();
            }
            return reply;
        });
    }

    // The server stops (files written as at any stop) and starts again on the same folders.
    void restart() {
        h->server->stop();
        h->server = std::make_unique<Server>();
        h->sent.clear();
        boot();
    }

    Soldier* soldier(uint64_t account) { return test_access(*h->server).accounts().find_for_staff("#" + std::to_string(account)); }
    size_t items(uint64_t account) {
        const Soldier* s = soldier(account);
        return s ? size_t(std::count_if(s->custom.begin(), s->custom.end(),
                                        [&](const Soldier::CustomItem& c) { return c.key == key; }))
                 : 0;
    }
    size_t journal() const {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(h->server->web().journal_dir, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            ++n;
        }
        return n;
    }

    template <class T>
    std::vector<T> received(uint32_t peer) {
        std::vector<T> out;
        for (const auto& b : h->to(peer)) {
            T m;
            if (!b.empty() && b[0] == uint8_t(T::kCode) && pr::decode(b, m)) out.push_back(m);
        }
        return out;
    }

    // Ticks until the files written in the background let the test go on; a hang guard, not a clock.
    template <class Done>
    void tick_until(const Done& done) {
        for (int i = 0; i < 10000 && !done(); ++i) {
            h->tick();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }

    // Buys the offer of that many days (7 by default, the first) at the server shop's price.
    void send_buy(uint16_t days = 7) {
        lkv::pack::ThreadBinding bound(test_access(*h->server).pack_registry());
        const lkv::SaleEntry sale = lkv::sale_of(h->server->web().shop, 0, uint16_t(gun));
        const auto offer = std::find_if(sale.offers.begin(), sale.offers.end(),
                                        [&](const lkv::ShopConfig::Offer& o) { return o.days == days; });
        ASSERT_NE(offer, sale.offers.end());
        pr::Buy m;
        m.kind = 0;
        m.ware = uint16_t(gun);
        m.option = uint8_t(offer - sale.offers.begin());
        m.approval = "ap";
        m.price = offer->price;
        h->dispatch(kPeer, bytes_of(m));
    }
    // Asks to sell back the gun it holds.
    void send_sell_request() {
        pr::Request m;
        m.op = pr::RequestSell;
        m.a = uint16_t(gun);
        m.b = 0;
        h->dispatch(kPeer, bytes_of(m));
    }
    void send_gift() {
        lkv::pack::ThreadBinding bound(test_access(*h->server).pack_registry());
        const lkv::SaleEntry sale = lkv::sale_of(lkv::ShopConfig{}, 0, uint16_t(gun));
        pr::SendGift m;
        m.kind = 0;
        m.ware = uint16_t(gun);
        m.to = "Wren";
        m.approval = "ap";
        m.price = h->server->web().shop.gift_price(sale.offers[0].price);
        h->dispatch(kPeer, bytes_of(m));
    }
    lkv::ShopConfig::Capsule capsule(uint16_t id, std::initializer_list<uint16_t> days) const {
        lkv::ShopConfig::Capsule c;
        c.id = id;
        c.name = "Pack box";
        c.coins = 2;
        for (uint16_t d : days) {
            c.prizes.push_back({.kind = lkv::ShopConfig::PrizeWeapon, .item = uint16_t(gun), .days = d, .weight = 1});
        }
        return c;
    }
    void send_capsule() {
        test_access(*h->server).web().shop.capsules = {capsule(1001, {7})};
        turn_capsule();
    }
    void turn_capsule() {
        pr::Request m;
        m.op = pr::RequestTurnCapsule;
        m.a = 1001;
        m.text = "ap";
        h->dispatch(kPeer, bytes_of(m));
    }
    void send_sell() {
        soldier(kBuyer)->custom.push_back({key, 0, 0});
        send_sell_request();
    }
    const Soldier::CustomItem* item(uint64_t account) {
        const Soldier* s = soldier(account);
        if (!s) return nullptr;
        const auto it = std::find_if(s->custom.begin(), s->custom.end(), [&](const auto& c) { return c.key == key; });
        return it == s->custom.end() ? nullptr : &*it;
    }
};

struct MoneyCase {
    const char* name;
    int op;  // 0 buy, 1 gift, 2 capsule, 3 sell
    Answer answer;
    bool restart;
    int64_t ledger;  // after everything settles
    size_t items;    // of the key, on the account that gets it (sell: left with the seller)
};

TEST_F(Counter, EverySaleIsChargedOnceAndRecordedOnce) {
    const MoneyCase cases[] = {
        {"buy ok", 0, Answer::ok, false, -1, 1},
        {"buy refused", 0, Answer::refused, false, 0, 0},
        {"buy down before", 0, Answer::down, false, -1, 1},
        {"buy down after", 0, Answer::after, false, -1, 1},
        {"buy down after, restart", 0, Answer::after, true, -1, 1},
        {"gift ok", 1, Answer::ok, false, -1, 1},
        {"gift refused", 1, Answer::refused, false, 0, 0},
        {"gift down after, restart", 1, Answer::after, true, -1, 1},
        {"capsule ok", 2, Answer::ok, false, -2, 1},
        {"capsule refused", 2, Answer::refused, false, 0, 0},
        {"capsule down before", 2, Answer::down, false, -2, 1},
        {"capsule down after, restart", 2, Answer::after, true, -2, 1},
        {"sell ok", 3, Answer::ok, false, 1, 0},
        {"sell refused", 3, Answer::refused, false, 0, 1},
        {"sell down after", 3, Answer::after, false, 1, 0},
        {"sell down after, restart", 3, Answer::after, true, 1, 0},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        h = std::make_unique<Harness>();
        service = Service{};
        SetUp();
        service.next = {c.answer};
        const uint64_t holder = c.op == 1 ? kFriend : kBuyer;
        const size_t before = items(holder);
        switch (c.op) {
        case 0: send_buy(); break;
        case 1: send_gift(); break;
        case 2: send_capsule(); break;
        default: send_sell(); break;
        }
        h->tick();
        h->tick();
        if (c.restart) restart();
        // Retry passes a minute apart until nothing waits.
        for (int pass = 0; pass < 3; ++pass) {
            h->tick(61);
            h->tick();
        }
        EXPECT_EQ(journal(), 0u);
        const int64_t sign = service.ledger < 0 ? -1 : service.ledger > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.ledger < 0 ? -1 : c.ledger > 0 ? 1 : 0);
        EXPECT_LE(service.acts, 1);
        const size_t expected = c.op == 3 ? c.items : before + c.items;
        EXPECT_EQ(items(holder), expected);
    }
}

// The server dies after writing the account but before deleting the journal entry: the entry
// comes back, the service answers the resend as it answered the sale, and nothing is added again.
TEST_F(Counter, ASaleResentAfterACrashBetweenItsTwoWritesIsAppliedOnce) {
    const struct {
        const char* name;
        int op;  // 0 buy, 1 gift, 2 capsule
        bool offline;  // the holder's record is on file only
    } cases[] = {
        {"buy", 0, false}, {"gift", 1, false}, {"gift to an offline friend", 1, true}, {"capsule", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        h = std::make_unique<Harness>();
        service = Service{};
        journal_copies.clear();
        SetUp();
        const uint64_t holder = c.op == 1 ? kFriend : kBuyer;
        if (c.offline) {
            h->server->on_leave(kPeer + 1);
            h->tick();
            ASSERT_EQ(h->server->accounts().find(kFriend), nullptr);
        }
        switch (c.op) {
        case 0: send_buy(); break;
        case 1: send_gift(); break;
        default: send_capsule(); break;
        }
        h->tick();
        ASSERT_EQ(journal(), 0u);
        ASSERT_EQ(journal_copies.size(), 1u);
        h->server->stop();
        for (const auto& [file, text] : journal_copies) ASSERT_TRUE(eng::fs::write_atomic(file, text.data(), text.size()));
        h->server = std::make_unique<Server>();
        boot_and_resend();
        EXPECT_EQ(journal(), 0u);
        EXPECT_EQ(service.acts, 1);
        const Soldier* s = soldier(holder);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(items(holder), 1u);
        for (const auto& item : s->custom) {
            if (item.key == key) {
                EXPECT_EQ(item.expiry, uint64_t(kWall) + 7 * 86400);
            }
        }
    }
}

// The account's file is written while the sale's journal entry is still there, and a failed write
// keeps the entry until a later write of the account succeeds: with the files written at once as
// with them on a task of their own.
TEST_F(Counter, TheJournalEntryGoesOnlyOnceTheAccountKeepsTheSale) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "at once");
        start_over();
        AccountStore& store = test_access(*h->server).accounts();
        const std::filesystem::path mine = h->folder / "accounts" / (std::to_string(kBuyer) + ".cfg");
        std::atomic<bool> broken{true};
        std::atomic<int> journal_at_write{-1};
        store.set_writer([&](const std::filesystem::path& path, std::string_view text) {
            if (path == mine) journal_at_write = int(journal());
            return !broken && eng::fs::write_atomic(path, text.data(), text.size());
        });
        if (background) h->server->keep_files_in_background();
        send_buy();
        tick_until([&] { return service.acts == 1 && journal_at_write.load() != -1; });
        store.flush();
        EXPECT_EQ(journal_at_write.load(), 1);
        EXPECT_EQ(journal(), 1u);  // the write failed: the entry stays
        EXPECT_EQ(service.acts, 1);

        broken = false;
        journal_at_write = -1;
        h->tick(KeslLink::kRetryInterval + 1);  // the upkeep writes the account again; nothing is resent
        store.flush();
        EXPECT_EQ(journal_at_write.load(), 1);
        EXPECT_EQ(journal(), 0u);
        EXPECT_EQ(service.acts, 1);
        EXPECT_NE(eng::fs::read_text(mine).value_or("").find(key), std::string::npos);
    }
}

// A journal entry that cannot be written stops the sale before anything is posted, and the
// player is told; with the entry written in the background as at once.
TEST_F(Counter, ASaleWithoutItsJournalEntryIsNotPosted) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "at once");
        start_over();
        ASSERT_TRUE(eng::fs::write_atomic(h->folder / "blocker", "", 0));
        test_access(*h->server).web().journal_dir = h->folder / "blocker" / "sales";
        if (background) h->server->keep_files_in_background();
        send_buy();
        tick_until([&] { return !received<pr::ShopResult>(kPeer).empty(); });
        const auto results = received<pr::ShopResult>(kPeer);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, 0);
        EXPECT_EQ(results[0].text, "This server cannot keep a record of the sale now: nothing was bought.");
        EXPECT_EQ(service.acts, 0);
        EXPECT_TRUE(h->server->web().sales.empty());
        EXPECT_TRUE(h->server->web().sales_out.empty());
    }
}

TEST_F(Counter, RefusalsBeforeAnythingIsPosted) {
    lkv::pack::ThreadBinding bound(test_access(*h->server).pack_registry());
    const lkv::SaleEntry sale = lkv::sale_of(lkv::ShopConfig{}, 0, uint16_t(gun));
    pr::Buy cheap{.kind = 0, .ware = uint16_t(gun), .option = 0, .approval = "ap", .price = sale.offers[0].price - 1};
    pr::Buy unapproved{.kind = 0, .ware = uint16_t(gun), .option = 0, .approval = "", .price = sale.offers[0].price};
    pr::Buy force{.kind = 1, .ware = 77, .option = 0, .approval = "ap", .price = 1};
    pr::Buy kind4{.kind = 4, .ware = 1, .option = 0, .approval = "ap", .price = 1};
    const std::pair<pr::Buy, const char*> table[] = {
        {cheap, "The price changed: look again before you buy."},
        {unapproved, "Every sale needs your own approval from Quorvane."},
        {force, "That force is not for sale."},
    };
    for (const auto& [m, text] : table) {
        h->sent.clear();
        h->dispatch(kPeer, bytes_of(m));
        const auto results = received<pr::ShopResult>(kPeer);
        ASSERT_EQ(results.size(), 1u) << text;
        EXPECT_EQ(results[0].text, text);
    }
    h->sent.clear();
    h->dispatch(kPeer, bytes_of(kind4));
    EXPECT_TRUE(h->to(kPeer).empty());
    h->tick();
    EXPECT_EQ(service.acts, 0);
    EXPECT_EQ(journal(), 0u);
}

TEST_F(Counter, APackWeaponBoughtTwiceForAWeekLastsTwoWeeksAndTakesItsLoadoutPosition) {
    send_buy();
    h->tick();
    send_buy();
    h->tick();
    const Soldier* s = soldier(kBuyer);
    ASSERT_EQ(items(kBuyer), 1u);
    const auto& item = *std::find_if(s->custom.begin(), s->custom.end(), [&](const auto& c) { return c.key == key; });
    EXPECT_EQ(item.expiry, uint64_t(kWall) + 14 * 86400);
    EXPECT_NE(std::find(s->overrides.begin(), s->overrides.end(), key), s->overrides.end());
    const auto results = received<pr::ShopResult>(kPeer);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].ok, 1);
    EXPECT_EQ(results[0].text.rfind("Bought ", 0), 0u);
    EXPECT_NE(results[0].text.find(" for 7 days."), std::string::npos);
}

// A sale the service did not answer is not called off: the player hears that it waits, then how it
// ended, in the game while he is here, else by mail through the service.
TEST_F(Counter, ASaleThatWaitsForTheServiceIsToldSoAndThenHowItEnded) {
    const struct {
        const char* name;
        Answer resend;
        bool here;
        const char* outcome;
    } cases[] = {
        {"charged, here", Answer::ok, true, "Your purchase that waited for Quorvane went through: Bought "},
        {"refused, here", Answer::refused, true, "Quorvane refused your purchase that waited: Not enough SP."},
        {"charged, gone", Answer::ok, false, "Your purchase that waited for Quorvane went through: Bought "},
        {"refused, gone", Answer::refused, false, "Quorvane refused your purchase that waited: Not enough SP."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        service.next = {Answer::down, c.resend};
        send_buy();
        h->tick();
        auto results = received<pr::ShopResult>(kPeer);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, 0);
        EXPECT_EQ(results[0].text,
                  "Quorvane services did not answer, so your purchase waits: it will be settled when they do, "
                  "and you will be told how it ends.");
        EXPECT_EQ(journal(), 1u);
        if (!c.here) h->server->on_leave(kPeer);
        h->sent.clear();
        h->tick(61);
        h->tick();
        h->tick();
        EXPECT_EQ(journal(), 0u);
        EXPECT_EQ(items(kBuyer), c.resend == Answer::ok ? 1u : 0u);
        std::vector<std::string> told;
        for (const pr::Notice& n : received<pr::Notice>(kPeer)) told.push_back(n.text);
        for (const Value& m : mails) {
            EXPECT_EQ(m.get("account").as_uint(), kBuyer);
            told.push_back(m.get("text").as_string());
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].starts_with(c.outcome)) << told[0];
        EXPECT_EQ(mails.size(), c.here ? 0u : 1u);
        const auto codes = h->codes_to(kPeer);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), pr::Msg::Inventory), c.here && c.resend == Answer::ok ? 1 : 0);
    }
}

TEST_F(Counter, AGiftReplyWithoutAReceiverRecordsNothing) {
    service.name_receiver = false;
    send_gift();
    h->tick();
    EXPECT_EQ(items(kFriend), 0u);
    EXPECT_EQ(items(0), 0u);
    const auto results = received<pr::ShopResult>(kPeer);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text,
              "The gift was paid, but Quorvane did not name its receiver: ask the staff to deliver it.");
}

TEST_F(Counter, AnItemBeingSoldIsNotSoldAgain) {
    service.next = {Answer::down};
    send_sell();
    h->tick();
    h->sent.clear();
    pr::Request again;
    again.op = pr::RequestSell;
    again.a = uint16_t(gun);
    h->dispatch(kPeer, bytes_of(again));
    const auto results = received<pr::ServiceResult>(kPeer);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "That item is already being sold.");
}

// Only what is owned for good sells back, for the share of what was charged for it: a rental's
// share of the for-good price, or a price raised after the sale, would pay more than was paid.
TEST_F(Counter, ASellBackPaysTheShareOfWhatWasPaidForGood) {
    lkv::ShopConfig::Entry entry{lkv::ShopWeapon, uint16_t(gun), true, true, {{7, 1}, {0, 5000}}};
    test_access(*h->server).web().shop.entries = {entry};

    // A week for 1 SP, 10,000,000 for good: the rental is not sold back, and nothing is posted.
    send_buy(7);
    h->tick();
    ASSERT_EQ(items(kBuyer), 1u);
    h->sent.clear();
    send_sell_request();
    h->tick();
    auto results = received<pr::ServiceResult>(kPeer);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, 0);
    EXPECT_EQ(results[0].text, "Only what you own for good can be sold back.");
    EXPECT_TRUE(service.sell_amounts.empty());

    // Made for good at 5,000, then the price goes up: the sell-back asks 30 % of the 5,000, also
    // after a restart.
    send_buy(0);
    h->tick();
    ASSERT_NE(item(kBuyer), nullptr);
    EXPECT_EQ(item(kBuyer)->expiry, 0u);
    EXPECT_EQ(item(kBuyer)->paid, 5000u);
    restart();
    entry.offers = {{7, 1}, {0, 10000000}};
    test_access(*h->server).web().shop.entries = {entry};
    h->join(kPeer, kBuyer, "Rook");
    h->sent.clear();
    send_sell_request();
    h->tick();
    EXPECT_EQ(service.sell_amounts, std::vector<int64_t>{1500});
    results = received<pr::ServiceResult>(kPeer);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, 1);
    EXPECT_EQ(results[0].text, "Sold for 1,500 SP.");
    EXPECT_EQ(items(kBuyer), 0u);
}

// The prize is drawn as the turn is asked for and journaled with it: a server that shows the prize
// and dies before the account's file is written gives that prize when the sale comes back, whatever
// a new draw would give.
TEST_F(Counter, ACapsulePrizeResentAfterACrashIsThePrizeThePlayerSaw) {
    test_access(*h->server).web().shop.capsules = {capsule(1001, {7, 30})};
    h->server->set_fixed_roll(0);  // the first prize: 7 days
    AccountStore& store = test_access(*h->server).accounts();
    store.set_writer([](const std::filesystem::path&, std::string_view) { return false; });
    turn_capsule();
    h->tick();
    const auto shown = received<pr::CapsuleResult>(kPeer);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].ok, 1);
    EXPECT_EQ(shown[0].prize.days, 7);
    h->server->stop();  // the account's file never got the prize; the journal keeps the sale
    ASSERT_EQ(journal(), 1u);

    h->server = std::make_unique<Server>();
    h->server->set_fixed_roll(999);  // a new draw would give the second prize: 30 days
    boot_and_resend();
    EXPECT_EQ(journal(), 0u);
    EXPECT_EQ(service.acts, 1);
    ASSERT_NE(item(kBuyer), nullptr);
    EXPECT_EQ(item(kBuyer)->expiry, uint64_t(kWall) + 7 * 86400);
}

// A capsule of the server's own cannot promise SP or coins, which live in the service's account
// that a turn does not credit: an Official server's staff save takes such prizes off.
TEST_F(Counter, AServerCapsuleGivesOnlyWhatTheServerRecords) {
    Value tier = Value::object();
    tier["tier"] = 2;
    KeslReply official;
    official.status = 200;
    official.json = tier.copy();
    test_access(*h->server).on_heartbeat(official, 0, 0);
    soldier(kBuyer)->global_role = GlobalGameMaster;
    lkv::ShopConfig shop = h->server->web().shop;
    lkv::ShopConfig::Capsule c = capsule(1001, {7});
    c.listed = true;
    c.prizes.insert(c.prizes.begin(),
                    lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeSp, .lo = 5000, .hi = 5000, .weight = 1});
    lkv::ShopConfig::Capsule coins_only = capsule(1002, {});
    coins_only.prizes = {{.kind = lkv::ShopConfig::PrizeCoins, .lo = 3, .hi = 3, .weight = 1}};
    shop.capsules = {c, coins_only};
    pr::StaffShopSave save;
    save.shop = shop;
    h->dispatch(kPeer, bytes_of(save));
    std::vector<pr::StaffResult> saved;
    for (const auto& b : h->to(kPeer)) {
        pr::StaffResult r;
        if (b[0] == uint8_t(pr::Msg::StaffResult) && pr::decode(b, r)) saved.push_back(r);
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].ok);
    EXPECT_NE(saved[0].text.find("Capsule prizes this server cannot give were taken off"), std::string::npos);
    ASSERT_EQ(h->server->web().shop.capsules.size(), 1u);
    EXPECT_EQ(h->server->web().shop.capsules[0].prizes.size(), 1u);

    h->server->set_fixed_roll(0);  // was the SP prize
    h->sent.clear();
    turn_capsule();
    h->tick();
    const auto results = received<pr::CapsuleResult>(kPeer);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, 1);
    EXPECT_EQ(results[0].prize.kind, lkv::ShopConfig::PrizeWeapon);
    EXPECT_EQ(items(kBuyer), 1u);
}

// The staff's capsules of the packs' weapons outlive restarts, also one without the packs whose
// service shop lifts a price: the shop is read once the packs are in, and a start never rewrites
// capsules it could not read.
TEST_F(Counter, ServerCapsulesOfPackWeaponsSurviveRestarts) {
    uint16_t rented = 0;  // a built-in weapon the catalog sells for 30 days
    for (uint16_t n = 1; n < 2000 && rented == 0; ++n) {
        for (const lkv::ShopConfig::Offer& o : lkv::catalog_offers(lkv::ShopWeapon, n)) {
            if (o.days == 30) rented = n;
        }
    }
    ASSERT_NE(rented, 0);
    const auto ks_price = [&](uint32_t price) {
        ks_config.entries = {{lkv::ShopWeapon, rented, true, true, {{30, price}}}};
    };
    ks_price(1000);
    ks_shop = true;
    answer();
    lkv::ShopConfig& shop = test_access(*h->server).web().shop;
    shop.entries = {{lkv::ShopWeapon, rented, true, true, {{30, 1000}}}};
    shop.capsules = {capsule(1001, {7}), capsule(1002, {30})};
    ASSERT_TRUE(test_access(*h->server).save_shop());
    const std::filesystem::path file = h->server->web().shop_path;
    const std::string written = eng::fs::read_text(file).value_or("");
    const auto started = [&](bool packs) {
        h->server->stop();
        h->server = std::make_unique<Server>();
        answer();
        ServerOptions o = options();
        if (!packs) o.packs_dir.clear();
        h->start(o);
        answer();
        for (int i = 0; i < 3; ++i) h->tick();  // the heartbeat, the service's shop laid over
        ASSERT_EQ(test_access(*h->server).web().ks_shop_rev, 1u);
    };
    const auto capsules_in_file = [&] {
        lkv::pack::ThreadBinding bound(test_access(*h->server).pack_registry());
        lkv::ShopConfig read;
        EXPECT_TRUE(lkv::read_shop_cfg(eng::fs::read_text(file).value_or(""), read, nullptr));
        return read.capsules.size();
    };

    started(true);
    EXPECT_EQ(h->server->web().shop.capsules.size(), 2u);
    EXPECT_EQ(eng::fs::read_text(file).value_or(""), written);

    ks_price(1200);  // the server shop's price is lifted: a change that would be written
    started(false);
    EXPECT_EQ(h->server->web().shop.entries[0].offers[0].price, 1200u);
    EXPECT_EQ(eng::fs::read_text(file).value_or(""), written);

    started(true);
    EXPECT_EQ(h->server->web().shop.capsules.size(), 2u);
    EXPECT_NE(eng::fs::read_text(file).value_or(""), written);  // the lifted price, written
    EXPECT_EQ(capsules_in_file(), 2u);
}

TEST(CapsuleDraw, WeightsDecideThePrize) {
    using Prize = lkv::ShopConfig::Prize;
    const auto prizes = [](std::initializer_list<uint16_t> weights) {
        std::vector<Prize> out;
        for (uint16_t w : weights) out.push_back(Prize{.weight = w});
        return out;
    };
    const struct {
        std::vector<Prize> prizes;
        int roll;
        size_t won;
    } table[] = {
        {prizes({1, 1, 998}), 0, 0},  {prizes({1, 1, 998}), 1, 1},   {prizes({1, 1, 998}), 2, 2},
        {prizes({1, 1, 998}), 999, 2}, {prizes({0, 0, 0}), 0, 2},    {prizes({0, 0, 0}), 999, 2},
        {prizes({5}), 999, 0},          {prizes({0, 10}), 0, 1},      {prizes({1, 1, 998}), 5000, 2},
    };
    for (const auto& c : table) EXPECT_EQ(draw_prize(c.prizes, c.roll), c.won) << c.roll;
}

}  // namespace
}  // namespace lkvs::testing
