// The server's shop file, the web service's shop laid over it (SH-1, SH-2) and the staff's save.
#include <gtest/gtest.h>

#include "Engine/Core/files.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/shop_io.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/packs_folder_writer.h"

namespace lkvs::testing {
namespace {

namespace pr = lkv::proto;
using Offer = lkv::ShopConfig::Offer;

// Drives a Server through a Harness to check how its shop is read from and written to shop.cfg,
// merged with the service's shop and saved by staff, and which player requests it turns away.
// Messages are encoded and dispatched as a peer, and the answers are read back from what the
// harness recorded, so tests clear h.sent before counting what one step sends. The server must be
// started before its state is touched, and a peer joined before it can send. Where no message
// leads to a state, tests set it directly through test_access.
class Shop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }

    Harness h;
    std::filesystem::path file() { return h.folder / "shop.cfg"; }

    // A built-in weapon the catalog sells for 30 days.
    static uint16_t rented_weapon() {
        // The scan starts at 1, so 0 is free to mean that no weapon matched; the caller asserts on
        // it before building a shop around the number.
        for (int n = 1; n < 2000; ++n) {
            const auto offers = lkv::catalog_offers(lkv::ShopWeapon, uint16_t(n));
            for (const Offer& o : offers) {
                if (o.days == 30) return uint16_t(n);
            }
        }
        return 0;
    }
    // A message with the right code that fails to decode is left out, so a malformed answer shows
    // up as a wrong count.
    std::vector<pr::StaffResult> staff_results(uint32_t peer) {
        std::vector<pr::StaffResult> out;
        for (const auto& b : h.to(peer)) {
            pr::StaffResult r;
            if (b[0] == uint8_t(pr::Msg::StaffResult) && pr::decode(b, r)) out.push_back(r);
        }
        return out;
    }
    // Counts by the leading code byte alone: each comparison adds 0 or 1, and the contents are not
    // decoded.
    size_t shop_states(uint32_t peer) {
        size_t n = 0;
        for (const auto& b : h.to(peer)) n += b[0] == uint8_t(pr::Msg::ShopState);
        return n;
    }
    // Taken by value, so a test can pass the server's live shop and the message carries its own
    // copy.
    void save(uint32_t peer, lkv::ShopConfig shop) {
        pr::StaffShopSave m;
        m.shop = std::move(shop);
        h.dispatch(peer, bytes_of(m));
    }
};

TEST_F(Shop, AMissingFileGetsTheCatalogAndReadsBack) {
    h.start();
    ASSERT_TRUE(std::filesystem::exists(file()));
    const size_t capsules = h.server->web().shop.capsules.size();
    h.server->stop();
    // A new Server on the same harness folder holds nothing from the first run, so the capsule
    // count below has to come from the file.
    h.server = std::make_unique<Server>();
    h.start();
    EXPECT_EQ(h.server->web().shop.entries.size(), 0u);
    EXPECT_EQ(h.server->web().shop.capsules.size(), capsules);
    EXPECT_FALSE(h.server->web().shop_path.empty());
}

TEST_F(Shop, AnUnreadableFileIsNeverOverwritten) {
    const std::string text = "[entry\r\nthis is not a shop\r\n";
    // Written before the start, so the server finds this text instead of a missing file, which it
    // would fill with the catalog.
    ASSERT_TRUE(eng::fs::write_atomic(file(), text.data(), text.size()));
    h.start();
    h.join(3, 42, "Rook");
    test_access(*h.server).find_peer(3)->soldier->server_role = RoleGameMaster;
    save(3, h.server->web().shop);
    const auto results = staff_results(3);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    // rfind with position 0 matches only at the beginning, so the reason after the colon may vary.
    // The result is still ok because the shop is in use, although the file keeps its old text.
    EXPECT_EQ(results[0].text.rfind("The shop is in use now, but not saved: ", 0), 0u) << results[0].text;
    EXPECT_EQ(eng::fs::read_text(file()), text);
}

TEST_F(Shop, TheServiceShopBoundsPricesAndLengths) {
    const uint16_t gun = rented_weapon();
    ASSERT_NE(gun, 0);
    h.start();
    // A reference to the live shop: the assignments below change the server's state, and each
    // apply is read back through it.
    lkv::ShopConfig& shop = test_access(*h.server).web().shop;
    // Offers are days and price. Against the service's 30 days at 800 and 90 days at 2000, the 500
    // is raised to 800, the 7-day offer goes because the service has none, and the 90-day one is
    // not added.
    shop.entries = {{lkv::ShopWeapon, gun, true, true, {{30, 500}, {7, 100}}}};
    lkv::ShopConfig::Capsule gone;
    gone.id = 5;
    gone.prizes = {lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeWeapon, .item = gun},
                   lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeSp, .lo = 10, .hi = 20}};
    lkv::ShopConfig::Capsule kept;
    kept.id = 6;
    // A negative number carried in an unsigned field: -5 is stored as 65531. This capsule
    // survives, and its id 6 comes out as 1006.
    kept.prizes = {lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeWeapon, .item = uint16_t(int16_t(-5))}};
    shop.capsules = {gone, kept};
    lkv::ShopConfig ks;
    ks.entries = {{lkv::ShopWeapon, gun, true, true, {{30, 800}, {90, 2000}}}};
    test_access(*h.server).web().ks_shop = ks;
    test_access(*h.server).web().ks_shop_rev = 3;
    test_access(*h.server).apply_service_shop();
    ASSERT_EQ(shop.entries.size(), 1u);
    EXPECT_EQ(shop.entries[0].offers, (std::vector<Offer>{{30, 800}}));
    ASSERT_EQ(shop.capsules.size(), 1u);
    EXPECT_EQ(shop.capsules[0].id, 1006);

    // A server price above the service's stays; a ware the service does not list stays, unlisted.
    shop.entries = {{lkv::ShopWeapon, gun, true, true, {{30, 900}}}};
    test_access(*h.server).apply_service_shop();
    EXPECT_EQ(shop.entries[0].offers, (std::vector<Offer>{{30, 900}}));
    test_access(*h.server).web().ks_shop.entries[0].listed = false;
    test_access(*h.server).apply_service_shop();
    EXPECT_FALSE(shop.entries[0].listed);

    // Official: the service's shop is the server's, never laid over it.
    test_access(*h.server).web().ks_shop.entries[0] = {lkv::ShopWeapon, gun, true, true, {{90, 2000}}};
    // Comparing the written text covers the whole shop. Laying the service's shop over it would
    // show, since that now offers only 90 days and this shop only 30.
    const std::string before = lkv::write_shop_cfg(shop);
    Value tier = Value::object();
    tier["tier"] = 2;
    KeslReply official;
    official.status = 200;
    official.json = tier.copy();
    test_access(*h.server).on_heartbeat(official, 0, 0);
    test_access(*h.server).apply_service_shop();
    EXPECT_EQ(lkv::write_shop_cfg(shop), before);
}

TEST_F(Shop, OnlyBagsGoneChangesNothingOnDisk) {
    h.start();
    h.join(3, 42, "Rook");
    lkv::ShopConfig::Capsule bag;
    bag.id = 3;
    test_access(*h.server).web().shop.capsules.clear();
    test_access(*h.server).web().shop.bags = {bag};
    test_access(*h.server).web().ks_shop_rev = 1;
    // With the file removed first, its absence at the end proves that no write took place; an
    // unchanged file could have been rewritten with the same text.
    std::filesystem::remove(file());
    h.sent.clear();
    test_access(*h.server).apply_service_shop();
    EXPECT_TRUE(h.server->web().shop.bags.empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(shop_states(3), 0u);
}

TEST_F(Shop, WhoMaySaveTheShop) {
    h.start();
    h.join(3, 42, "Rook");
    // The first heartbeats on the made-up clock and the shop fetches they start are answered.
    for (int i = 0; i < 3; ++i) h.tick();
    Soldier& rook = *test_access(*h.server).find_peer(3)->soldier;
    const struct {
        int32_t tier;
        uint8_t server_role, global_role;
        bool ok;
        const char* text;
    } table[] = {
        {0, RoleModerator, GlobalNone, false, "Only the Owner, Server Admins and Game Masters change the shop."},
        {0, RoleGameMaster, GlobalNone, true, "The shop is saved, and in use now."},
        {2, RoleOwner, GlobalModerator, false, "Only Quorvane Game Masters change an Official server's shop."},
        {2, RolePlayer, GlobalGameMaster, true, "The shop is saved, and in use now."},
    };
    // The rows share one server and soldier, so each sets the tier and both roles again. At tier 2
    // the server role no longer counts: an Owner is refused while a plain player with the global
    // Game Master role is accepted.
    for (const auto& c : table) {
        SCOPED_TRACE(c.text);
        Value tier = Value::object();
        tier["tier"] = c.tier;
        KeslReply reply;
        reply.status = 200;
        reply.json = tier.copy();
        test_access(*h.server).on_heartbeat(reply, 0, 0);
        h.tick();  // its shop fetch is answered
        rook.server_role = c.server_role;
        rook.global_role = c.global_role;
        // Drops what the heartbeat and its fetch left behind, so the counts below belong to this
        // save alone.
        h.sent.clear();
        h.requests.clear();
        save(3, h.server->web().shop);
        const auto results = staff_results(3);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.ok);
        EXPECT_EQ(results[0].text, c.text);
        EXPECT_EQ(shop_states(3), c.ok ? 1u : 0u);
        // The post to the service is looked for only after a tick. It is expected for an accepted
        // save at tier 2; the accepted save at tier 0 stays on the server.
        h.tick();
        const bool posted = std::find(h.requests.begin(), h.requests.end(), "/v1/server/ksshop") != h.requests.end();
        EXPECT_EQ(posted, c.ok && c.tier == 2);
    }
}

TEST_F(Shop, ShopRequestsThatBelongToTheService) {
    h.start();
    h.join(3, 42, "Rook");
    const struct {
        uint8_t op;
        uint16_t a;
        const char* notice;  // null: no answer
    } table[] = {
        {pr::RequestTurnCapsule, 999, "Quorvane capsules are turned through Quorvane."},
        {pr::RequestSell, 1, "Base items are sold back through Quorvane, at its price."},
        {12, 0, "That is one of Quorvane own services: your game asks Quorvane for it."},
        {13, 0, nullptr},
    };
    for (const auto& c : table) {
        h.sent.clear();
        pr::Request m;
        m.op = c.op;
        m.a = c.a;
        h.dispatch(3, bytes_of(m));
        std::vector<std::string> notes;
        for (const auto& b : h.to(3)) {
            pr::Notice n;
            if (b[0] == uint8_t(pr::Msg::Notice) && pr::decode(b, n)) notes.push_back(n.text);
        }
        EXPECT_EQ(notes.size(), c.notice ? 1u : 0u) << int(c.op);
        // EXPECT_EQ does not end the test, so an empty list has to be ruled out before its first
        // element is read.
        if (c.notice && !notes.empty()) {
            EXPECT_EQ(notes[0], c.notice);
        }
    }
    // One byte more than the record: dropped without an answer.
    h.sent.clear();
    pr::Request shop;
    std::vector<uint8_t> bytes = bytes_of(shop);
    bytes.push_back(0);
    h.dispatch(3, bytes);
    // Checks for messages of any kind, not just notices.
    EXPECT_TRUE(h.to(3).empty());
}

}  // namespace
}  // namespace lkvs::testing
