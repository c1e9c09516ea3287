// A real game server on 127.0.0.1 against the stand-in web service: a player joins with a ticket
// the stand-in issued, downloads the server's pack, buys from its shop and turns its capsule; the
// service's commands, reach queries, refusals and reports go their ways.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Engine/Net/udp.h"
#include "Game/Packs/pack.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/sale.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;
namespace pr = lkv::proto;

constexpr double kGuard = 20;  // seconds; a hang guard only

// A bare client without the game's session. It answers the opening messages by itself, Hello on
// connecting and Join on ServerInfo, and leaves everything later to the test. `ticket` has to be
// set before connecting, as it goes out as soon as ServerInfo arrives.
struct Player {
    eng::net::Client net;
    std::string ticket;
    std::vector<std::vector<uint8_t>> got;

    void pump(double now) {
        std::vector<eng::net::Event> events;
        net.poll(now, events);
        for (eng::net::Event& e : events) {
            if (e.kind == eng::net::Event::connected) {
                pr::Hello h;
                h.version = pr::kProtocolVersion;
                h.platform = 3;
                net.send(pr::encode(h), true);
            } else if (e.kind == eng::net::Event::message && !e.data.empty()) {
                if (e.data[0] == uint8_t(pr::Msg::ServerInfo)) {
                    pr::Join j;
                    j.ticket = ticket;
                    net.send(pr::encode(j), true);
                }
                // ServerInfo is kept as well as answered. The data is moved only after its first
                // byte has been looked at, and empty messages never get here, so all() can read
                // m[0] without a check.
                got.push_back(std::move(e.data));
            }
        }
        // Flushing comes after the events, so a Hello or Join made above need not wait for the
        // next pump.
        net.flush(now);
    }
    // Decodes the whole history anew on each call, in order of arrival, and leaves out messages
    // that fail to decode. `got` is never cleared, so element 0 is the first message of its type
    // since the connection began, not the latest.
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& m : got) {
            T v;
            if (m[0] == uint8_t(T::kCode) && pr::decode(m, v)) out.push_back(v);
        }
        return out;
    }
    template <class T>
    void send(const T& m) {
        net.send(pr::encode(m), true);
    }
};

// Unlike a made-up clock, the real one drives both sides here. Nothing moves by itself in the
// test: until() pumps the player and ticks the server, so any wait for an answer has to go through
// it.
class ServerOnStub : public ::testing::Test {
protected:
    WebStub stub;
    kv1::data::fixtures::TempFolder folder{"srvstub"};
    // Declared after the stub and the folder, so it is destroyed before them, while the service
    // and the files it was started with still exist.
    lkvs::testing::StubServer host;
    // Points into `host`, which owns the server.
    lkvs::Server* server = nullptr;
    uint64_t sid = 0;

    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
        ASSERT_TRUE(host.start(stub, folder.path(), &error)) << error;
        server = host.server.get();
        sid = host.id;
    }

    uint64_t account(const char* name, uint32_t sp, uint32_t coins, bool banned = false) {
        return lkvs::testing::add_stub_account(stub, {.name = name, .sp = sp, .coins = coins, .banned = banned}, true);
    }
    std::string ticket_for(uint64_t id) { return host.ticket_for(stub, id); }
    // Pass null when no player takes part; then only the server is ticked. `done` is asked again
    // and again, and once more after the loop, so it has to give the right answer on repeated
    // calls.
    bool until(Player* p, const std::function<bool()>& done) {
        const double give_up = eng::clock_seconds() + kGuard;
        while (!done() && eng::clock_seconds() < give_up) {
            if (p) p->pump(eng::clock_seconds());
            server->tick(eng::clock_seconds());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    void connect(Player& p, uint64_t id) {
        p.ticket = ticket_for(id);
        ASSERT_TRUE(p.net.connect({0x7F000001, server->port()}, pr::kProtocolVersion, eng::clock_seconds()));
    }
    // Each call asks the service anew, so it can be polled inside until(). The copy outlives the
    // full state document, which is a temporary here.
    Value server_state() { return stub.admin_json("GET", "/_stub/state").get("servers").get(std::to_string(sid)).copy(); }
};

// One connection is carried through all the stages, and they build on each other: the pack has to
// be received before Ready, and the shop is used only after Welcome.
TEST_F(ServerOnStub, AJoinDownloadsThePackAndTheShopSellsFromIt) {
    ASSERT_EQ(server->packs().count(), 1u);
    const uint64_t rook = account("Rook", 100000, 50);
    Player p;
    connect(p, rook);

    // The manifest, then the pack in chunks whose digest matches its name.
    const std::string manifest_id = server->packs().manifest_id();
    ASSERT_TRUE(until(&p, [&] { return !p.all<pr::ManifestPart>().empty(); }));
    std::string manifest;
    for (const auto& part : p.all<pr::ManifestPart>()) manifest.append(part.bytes.begin(), part.bytes.end());
    // The manifest id is the digest of the manifest's bytes, so the joined parts have to hash to
    // it.
    EXPECT_EQ(lkv::pack::sha256_hex({reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()}), manifest_id);
    const std::string sha = server->packs().packs()[0].sha256;
    const uint32_t size = server->packs().packs()[0].size;
    pr::ContentRequest ask;
    ask.pack = sha;
    p.send(ask);
    std::vector<uint8_t> pack;
    ASSERT_TRUE(until(&p, [&] {
        // all() returns every chunk from the start, so the buffer is emptied on each try;
        // otherwise the early chunks would be added twice.
        pack.clear();
        for (const auto& c : p.all<pr::ContentChunk>()) pack.insert(pack.end(), c.bytes.begin(), c.bytes.end());
        return pack.size() >= size;
    }));
    // The digest also shows that the chunks came in order and that no byte was added beyond the
    // size waited for.
    EXPECT_EQ(lkv::pack::sha256_hex(pack), sha);
    pr::Ready ready;
    ready.manifest_id = manifest_id;
    p.send(ready);
    ASSERT_TRUE(until(&p, [&] { return !p.all<pr::Welcome>().empty() && !p.all<pr::ShopState>().empty(); }));

    // The heartbeat told the service of the pack.
    ASSERT_TRUE(until(&p, [&] { return server_state().get("description").get("pack_bytes").as_uint() == size; }));
    EXPECT_EQ(server_state().get("description").get("packs").at(0).as_string(), "demo:" + sha);

    // A service command: said to everyone, its result back with a later heartbeat.
    Value cmd = Value::object();
    cmd["server"] = sid;
    cmd["op"] = "broadcast";
    cmd["text"] = "Maintenance soon";
    stub.admin_json("POST", "/_stub/command", cmd);
    ASSERT_TRUE(until(&p, [&] {
        for (const auto& n : p.all<pr::Notice>()) {
            if (n.text == "Quorvane GM: Maintenance soon") return true;
        }
        return false;
    }));
    ASSERT_TRUE(until(&p, [&] { return server_state().get("commands").size() == 0; }));

    // A query on the game port is answered.
    eng::net::UdpSocket udp;
    ASSERT_TRUE(udp.open(0, 0x7F000001, false));
    std::vector<uint8_t> query(256, 0);
    // Four letters mark the query. The fifth byte is the test's own value, and the answer has to
    // carry it back in the same place.
    query[0] = 'Q', query[1] = 'K', query[2] = 'V', query[3] = 'Q', query[4] = 0x5A;
    ASSERT_TRUE(udp.send_to({0x7F000001, server->port()}, query.data(), query.size()));
    // Larger than the 256 bytes expected, so an answer that is too long shows in the length
    // instead of being cut to fit.
    std::array<uint8_t, 512> answer{};
    int length = -1;
    eng::net::Address from;
    ASSERT_TRUE(until(&p, [&] {
        // Once an answer is in, the socket is not read again. until() asks the condition a last
        // time before returning, and another read would replace the good length.
        if (length <= 0) length = udp.receive(from, answer.data(), answer.size());
        return length > 0;
    }));
    EXPECT_EQ(length, 256);
    EXPECT_EQ(std::string(answer.begin(), answer.begin() + 4), "QKVA");
    EXPECT_EQ(answer[4], 0x5A);

    // A purchase of the pack's weapon the service approved: recorded here as the server's own.
    const auto weapons = server->pack_registry().content()->weapons;
    ASSERT_FALSE(weapons.empty());
    const lkv::WeaponDef gun = weapons.front();
    lkv::SaleEntry sale;
    {
        // sale_of() works with the registry bound to this thread, so the server's own is bound for
        // the call; the braces end the binding straight after it.
        lkv::pack::ThreadBinding bound(lkvs::testing::test_access(*server).pack_registry());
        sale = lkv::sale_of(server->web().shop, 0, uint16_t(gun.number));
    }
    ASSERT_FALSE(sale.offers.empty());
    // The approval and the purchase describe the same sale: the service knows the weapon by its
    // code, the Buy message by its number, and both carry the price of the first offer.
    Value ap = Value::object();
    ap["account"] = rook;
    ap["server"] = sid;
    ap["kind"] = "custom";
    ap["item"] = gun.code;
    ap["amount"] = sale.offers[0].price;
    ap["currency"] = 0;
    ap["days"] = unsigned(sale.offers[0].days);
    pr::Buy buy;
    buy.kind = 0;
    buy.ware = uint16_t(gun.number);
    buy.price = sale.offers[0].price;
    buy.approval = stub.admin_json("POST", "/_stub/approval", ap).get("approval").as_string();
    p.send(buy);
    ASSERT_TRUE(until(&p, [&] { return !p.all<pr::ShopResult>().empty(); }));
    EXPECT_EQ(p.all<pr::ShopResult>()[0].ok, 1) << p.all<pr::ShopResult>()[0].text;
    const lkvs::Soldier* soldier = server->accounts().find(rook);
    ASSERT_NE(soldier, nullptr);
    ASSERT_EQ(soldier->custom.size(), 1u);
    EXPECT_EQ(soldier->custom[0].key, gun.code);

    // A capsule of the server's own with a fixed roll gives its second prize.
    lkv::ShopConfig::Capsule capsule;
    capsule.id = 1001;
    capsule.name = "Demo box";
    capsule.coins = 3;
    // Both prizes weigh 1, so chance would favour neither; the fixed roll set below decides for
    // the second, prizes[1].
    capsule.prizes = {lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeSp, .lo = 5, .hi = 5, .weight = 1},
                      lkv::ShopConfig::Prize{.kind = lkv::ShopConfig::PrizeWeapon, .item = uint16_t(gun.number),
                                             .days = 7, .weight = 1}};
    lkvs::testing::test_access(*server).web().shop.capsules = {capsule};
    server->set_fixed_roll(900);
    // The approval for the weapon is reused: account and server stay, and the other fields are
    // replaced. The amount of 3 is the capsule's price, now in currency 1, the coins.
    ap["kind"] = "custom_capsule";
    ap["item"] = "capsule:1001";
    ap["amount"] = 3;
    ap["currency"] = 1;
    ap["days"] = 0;
    pr::Request turn;
    turn.op = pr::RequestTurnCapsule;
    turn.a = 1001;
    turn.text = stub.admin_json("POST", "/_stub/approval", ap).get("approval").as_string();
    p.send(turn);
    ASSERT_TRUE(until(&p, [&] { return !p.all<pr::CapsuleResult>().empty(); }));
    const pr::CapsuleResult won = p.all<pr::CapsuleResult>()[0];
    EXPECT_TRUE(won.ok) << won.text;
    EXPECT_EQ(won.prize, capsule.prizes[1]);
    const Value rook_state = stub.admin_json("GET", "/_stub/state").get("accounts").get(std::to_string(rook)).copy();
    // One entry for the weapon and one for the capsule.
    EXPECT_EQ(rook_state.get("ledger").size(), 2u);
    // The account began with 50 coins and the capsule took 3. The weapon was paid for in currency
    // 0 and left the coins alone.
    EXPECT_EQ(rook_state.get("coins").as_int(), 47);
}

// Two separate parts share one server: the player's refusal comes over the game connection, while
// the report goes from the server to the service with no player involved.
TEST_F(ServerOnStub, ABannedProfileIsRefusedAndAReportForcedDownWaits) {
    const uint64_t bad = account("Crook", 0, 0, true);
    Player p;
    connect(p, bad);
    ASSERT_TRUE(until(&p, [&] { return !p.all<pr::Refused>().empty(); }));
    EXPECT_EQ(p.all<pr::Refused>()[0].reason, "This account is banned by Quorvane GM.");

    Value force = Value::object();
    force["method"] = "POST";
    force["path"] = "/v1/server/report";
    force["status"] = 503;
    stub.admin_json("POST", "/_stub/force", force);
    Value report = Value::object();
    report["match_id"] = 9;
    // The callback writes to this local by reference, and it runs while until() ticks the server
    // below.
    bool answered = false;
    lkvs::testing::test_access(*server).link().report(9, report, [&](const lkvs::KeslReply& r) {
        answered = true;
        EXPECT_EQ(r.status, 503);
    });
    ASSERT_TRUE(until(nullptr, [&] { return answered; }));
    // The failed report is kept on disk under its match number, 9.
    EXPECT_TRUE(std::filesystem::exists(folder / "recordings" / "pending" / "9.json"));
}

}  // namespace
