/*
 * Tests the server without sockets or threads, mostly by handing it messages and advancing a clock
 * by hand. A Harness holds the server, the fake web profiles, both clocks and a record of what was
 * sent. Messages passed to dispatch act at once, while web replies, time limits, disconnects and
 * upkeep wait for a tick, so the order of dispatch and tick calls is part of what is tested. Tests
 * that need the transport itself connect a WireClient through the unbound sink. Where a rule has
 * no visible message, test_access reaches into the server's state.
 */
#include "Game/Server/Core/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "Engine/Net/transport.h"
#include "Game/Rules/ranks.h"
#include "Game/Server/Core/server_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;

// The ticket key is installed once for the suite and dropped after its last test. Server state is
// not shared: each test makes its own Harness.
class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

TEST_F(ServerTest, AJoinGoesThroughEveryStateAndEndsWithTheJoinedSequence) {
    Harness h;
    h.start();
    h.profiles.emplace(42, make_profile(42, "Rook"));

    h.dispatch(5, hello_bytes());
    EXPECT_EQ(h.state(5), Peer::greeted);
    ASSERT_EQ(h.codes_to(5), std::vector<Msg>{Msg::ServerInfo});
    lkv::proto::ServerInfo info;
    ASSERT_TRUE(lkv::proto::decode(h.to(5)[0], info));
    EXPECT_EQ(info.server_id, kServerId);
    EXPECT_EQ(info.name, "Test Server");
    // A rank limit of 74 or more is sent as 255, so this is what a client sees when the options
    // set no lower limit.
    EXPECT_EQ(info.max_rank, 255);
    EXPECT_EQ(info.slots, 512);

    h.dispatch(5, join_bytes(mint_ticket({})));
    // The ticket was accepted, but admission waits for the account's profile, which a tick
    // delivers.
    EXPECT_EQ(h.state(5), Peer::signing_in);
    h.tick();  // the profile reply
    EXPECT_EQ(h.state(5), Peer::loading);
    EXPECT_EQ(h.codes_to(5).back(), Msg::ManifestPart);

    // Cleared so that the indices below count from Welcome: 0 is Welcome and 2 is Profile.
    h.sent.clear();
    h.dispatch(5, ready_bytes());
    EXPECT_EQ(h.state(5), Peer::joined);
    EXPECT_EQ(h.codes_to(5), (std::vector<Msg>{Msg::Welcome, Msg::ShopState, Msg::Profile, Msg::Inventory,
                                               Msg::ChannelList, Msg::GamesState}));
    lkv::proto::Welcome welcome;
    ASSERT_TRUE(lkv::proto::decode(h.to(5)[0], welcome));
    EXPECT_EQ(welcome.peer, 5u);
    lkv::proto::Profile profile;
    ASSERT_TRUE(lkv::proto::decode(h.to(5)[2], profile));
    EXPECT_EQ(profile.account, 42u);
    EXPECT_EQ(profile.code_name, "Rook");
    EXPECT_EQ(h.server->joined_players(), 1u);
}

// Version 25 is the one accepted. Lower versions blame the client and higher ones the server; 0
// and 0xFFFFFFFF check both ends, and the latter would land on the wrong side if compared as a
// signed number.
TEST_F(ServerTest, HelloVersionsAndLengths) {
    Harness h;
    h.start();
    const struct {
        uint32_t version;
        const char* refusal;  // null: answered with ServerInfo
    } cases[] = {
        {24, "Your game is older than this server's: update the game."},
        {0, "Your game is older than this server's: update the game."},
        {26, "This server is out of date: it cannot be joined until its owner updates it."},
        {0xFFFFFFFF, "This server is out of date: it cannot be joined until its owner updates it."},
        {25, nullptr},
    };
    // The cases get peers 11 to 15 in table order. The end of the test relies on this: 11 was
    // refused for version 24 and 15 was accepted with version 25.
    uint32_t peer = 10;
    for (const auto& c : cases) {
        ++peer;
        h.dispatch(peer, hello_bytes(c.version));
        if (c.refusal) {
            EXPECT_EQ(h.refusal(peer), std::optional<std::string>(c.refusal)) << c.version;
            h.dispatch(peer, join_bytes(mint_ticket({})));  // nothing more is taken from it
            EXPECT_EQ(h.codes_to(peer), std::vector<Msg>{Msg::Refused}) << c.version;
        } else {
            EXPECT_EQ(h.codes_to(peer), std::vector<Msg>{Msg::ServerInfo});
        }
    }
    // Not 14 bytes: no answer at all.
    std::vector<uint8_t> shorter = hello_bytes();
    // One byte under and one over the exact length. Such a Hello is dropped rather than refused,
    // so the peer stays connected.
    shorter.pop_back();
    std::vector<uint8_t> longer = hello_bytes();
    longer.push_back(0);
    h.dispatch(30, shorter);
    h.dispatch(31, longer);
    EXPECT_TRUE(h.to(30).empty());
    EXPECT_TRUE(h.to(31).empty());
    EXPECT_EQ(h.state(30), Peer::connected);
    // A refused peer's record goes at the next tick.
    h.tick();
    EXPECT_EQ(test_access(*h.server).find_peer(11), nullptr);
    EXPECT_NE(test_access(*h.server).find_peer(15), nullptr);
}

TEST_F(ServerTest, MessagesOutsideTheirStateAreIgnored) {
    Harness h;
    h.start();
    // Connected: only Hello is taken.
    h.dispatch(1, join_bytes(mint_ticket({})));
    h.dispatch(1, ready_bytes());
    // A message without even a code byte must be ignored, not read.
    h.dispatch(1, {});
    EXPECT_TRUE(h.to(1).empty());
    EXPECT_EQ(h.state(1), Peer::connected);

    // A joined player's Hello is ignored: it keeps its state and soldier, and no Join is taken.
    h.join(2, 77, "Vale");
    ASSERT_EQ(h.state(2), Peer::joined);
    h.sent.clear();
    h.dispatch(2, hello_bytes());
    // The ticket is good and names another account, so if the Join were taken, account 78 would
    // show up in the store checked below.
    h.dispatch(2, join_bytes(mint_ticket(ticket_with([](TestTicket& t) { t.account = 78; t.code_name = "Other"; }))));
    h.dispatch(2, ready_bytes());
    h.tick();
    EXPECT_TRUE(h.to(2).empty());
    EXPECT_EQ(h.state(2), Peer::joined);
    ASSERT_NE(test_access(*h.server).find_peer(2)->soldier, nullptr);
    EXPECT_EQ(test_access(*h.server).find_peer(2)->soldier->id, 77u);
    EXPECT_EQ(h.server->accounts().find(78), nullptr);

    // Loading and signing in take no second Join either.
    h.profiles.emplace(90, make_profile(90, "Slow"));
    h.dispatch(3, hello_bytes());
    h.dispatch(3, join_bytes(mint_ticket(ticket_with([](TestTicket& t) { t.account = 90; t.code_name = "Slow"; }))));
    // Sent while account 90's profile is still awaited. Taking it would put 91 in the peer's
    // ticket, which the last check would reveal.
    h.dispatch(3, join_bytes(mint_ticket(ticket_with([](TestTicket& t) { t.account = 91; t.code_name = "Swap"; }))));
    h.tick();
    EXPECT_EQ(h.state(3), Peer::loading);
    h.dispatch(3, join_bytes(mint_ticket(ticket_with([](TestTicket& t) { t.account = 91; t.code_name = "Swap"; }))));
    h.dispatch(3, hello_bytes());
    h.tick();
    EXPECT_EQ(h.state(3), Peer::loading);
    EXPECT_EQ(test_access(*h.server).find_peer(3)->ticket.aid, 90u);
}

// Each case: options to set, what happens before, the ticket, the password; then the refusal
// (empty: the peer reaches loading).
TEST_F(ServerTest, JoinRefusalTable) {
    // One row of the table. A setup may be null, and a row that gives no profile uses a plain one
    // for account 42, the account the default ticket names.
    struct Case {
        const char* what;
        std::function<void(Harness&)> setup;
        TestTicket ticket;
        std::string password;
        std::string refusal;
        Value profile = make_profile(42, "Rook");
    };
    // Built with a format and number instead of typed out, as the rank sentences below are built
    // from rank_name, so the expected text follows the same tables.
    char kd_text[80];
    std::snprintf(kd_text, sizeof kd_text, "This server needs a K/D of %.1f or more.", 1.5);
    const std::string low_rank = std::string("This server is for soldiers of ") + lkv::rank_name(5) + " and above.";
    const std::string high_rank = std::string("This server is for soldiers up to ") + lkv::rank_name(3) + ".";
    const auto password = [](Harness& h) { test_access(*h.server).options().password = "hunter2"; };
    const auto kd = [](Harness& h) { test_access(*h.server).options().min_kd = 1.5f; };
    // The ban has to be in the store before the join, so the record is made here from a profile
    // first. The kBanForever value is what turns the refusal into "for good".
    const auto ban = [](Harness& h) {
        Soldier& s = test_access(*h.server).accounts().apply_profile(make_profile(42, "Rook"), uint64_t(h.wall));
        s.banned_until = kBanForever;
        s.ban_reason = "cheating";
    };
    // One slot, taken by another account that has fully joined, so the tested peer is the one too
    // many.
    const auto full = [](Harness& h) {
        test_access(*h.server).options().slots = 1;
        h.join(900, 900, "First");
    };
    // The time rows pin a tolerance of 60 seconds each way: an expiry at kWall - 60 still passes
    // and kWall - 61 does not, and the same holds for tickets issued ahead. Global roles get past
    // the password, a local ban and a full server. With a minimum K/D of 1.5, 3 kills and 0 deaths
    // pass without a division by zero, while 1 over 1 gives 1.0 and is refused.
    const Case cases[] = {
        {"good", nullptr, {}, "", ""},
        {"garbage", nullptr, {}, "", "That ticket is not Quorvane (not a ticket)."},
        {"other server", nullptr, ticket_with([](TestTicket& t) { t.server = 8; }), "", "That ticket is for another server."},
        {"expired 60 s ago", nullptr, ticket_with([](TestTicket& t) { t.expiry = kWall - 60; }), "", ""},
        {"expired 61 s ago", nullptr, ticket_with([](TestTicket& t) { t.expiry = kWall - 61; }), "", "That ticket has run out: join again."},
        {"issued 60 s ahead", nullptr, ticket_with([](TestTicket& t) { t.issued = kWall + 60; }), "", ""},
        {"issued 61 s ahead", nullptr, ticket_with([](TestTicket& t) { t.issued = kWall + 61; }), "",
         "That ticket is from the future: is this server's clock right?"},
        {"used", [](Harness& h) { test_access(*h.server).used_tickets().use("spent-ticket-nonce", kWall + 120); }, ticket_with([](TestTicket& t) { t.nonce = "spent-ticket-nonce"; }), "",
         "That ticket has been used already."},
        {"no password", password, {}, "", "This server is private: it needs its password."},
        {"wrong password", password, {}, "hunter3", "That is not this server's password."},
        {"longer password", password, {}, "hunter22", "That is not this server's password."},
        {"right password", password, {}, "hunter2", ""},
        {"global role, no password", password, ticket_with([](TestTicket& t) { t.grole = 1; }), "", ""},
        {"banned here", ban, {}, "", "You are banned from this server for good: cheating"},
        {"banned here, global role", ban, ticket_with([](TestTicket& t) { t.grole = 1; }), "", ""},
        {"full", full, {}, "", "This server is full."},
        {"full, global role", full, ticket_with([](TestTicket& t) { t.grole = 2; }), "", ""},
        {"rank too low", [](Harness& h) { test_access(*h.server).options().min_rank = 5; }, {}, "", low_rank},
        {"rank too high", [](Harness& h) { test_access(*h.server).options().max_rank = 3; }, {}, "", high_rank,
         make_profile(42, "Rook", 10'000'000)},
        {"K/D 3 over 0", kd, {}, "", "", make_profile(42, "Rook", 0, 3, 0)},
        {"K/D 1 over 1", kd, {}, "", kd_text, make_profile(42, "Rook", 0, 1, 1)},
        {"service refuses",
         [](Harness& h) {
             // For a 404 the service's own sentence reaches the player; for the 503 in the next
             // row the server uses its own wording.
             h.profile_status = 404;
             h.profile_error = "No such account.";
         },
         {}, "", "No such account."},
        {"service down", [](Harness& h) { h.profile_status = 503; }, {}, "",
         "Quorvane services are down; try again shortly."},
        {"banned by the service", nullptr, {}, "", "This account is banned by Quorvane GM.",
         [] {
             Value p = make_profile(42, "Rook");
             p["banned"] = true;
             return p;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start();
        // Copied so the table's row keeps its value. The profile is in place before the setup
        // runs, and the setup needs a started server because it edits live options or joins
        // another peer.
        h.profiles[42] = c.profile.copy();
        if (c.setup) c.setup(h);
        // Chosen by the row's name: a ticket made by mint_ticket would be well formed, and this
        // row needs text that is not a ticket at all.
        const std::string ticket = std::string(c.what) == "garbage" ? "not.a.ticket" : mint_ticket(c.ticket);
        h.dispatch(1, hello_bytes());
        h.dispatch(1, join_bytes(ticket, c.password));
        // Bad tickets are refused at the Join itself, but rank, K/D and service refusals need the
        // profile reply this tick brings.
        h.tick();
        if (c.refusal.empty()) {
            EXPECT_EQ(h.refusal(1), std::nullopt);
            EXPECT_EQ(h.state(1), Peer::loading);
        } else {
            EXPECT_EQ(h.refusal(1), std::optional<std::string>(c.refusal));
            // A refusal given during the previous tick leaves its peer in place until this one.
            h.tick();
            EXPECT_EQ(test_access(*h.server).find_peer(1), nullptr);  // disconnected, record gone
        }
    }
}

// The ticket is marked as used before the password is checked, so a player who mistypes it needs a
// new ticket.
TEST_F(ServerTest, ATicketIsSpentEvenWhenItsJoinIsRefused) {
    Harness h;
    h.start();
    test_access(*h.server).options().password = "hunter2";
    h.profiles.emplace(42, make_profile(42, "Rook"));
    const std::string ticket = mint_ticket({});
    h.dispatch(1, hello_bytes());
    h.dispatch(1, join_bytes(ticket, "wrong"));
    EXPECT_EQ(h.refusal(1), std::optional<std::string>("That is not this server's password."));
    h.dispatch(2, hello_bytes());
    // The password is right this time, leaving the spent ticket as the reason for the refusal.
    h.dispatch(2, join_bytes(ticket, "hunter2"));
    EXPECT_EQ(h.refusal(2), std::optional<std::string>("That ticket has been used already."));
}

TEST_F(ServerTest, WithoutTheWebServiceNobodyIsAdmitted) {
    Harness h;
    ServerOptions o = h.options();
    o.server_id = 0;
    o.identity = {};
    // Without this the start would fail for lack of an identity and the join could not be tried.
    o.identity_required = false;
    o.server_id = kServerId;  // tickets still name this server
    o.identity = {};
    h.start(o);
    EXPECT_FALSE(test_access(*h.server).link_set_up());
    h.dispatch(1, hello_bytes());
    h.dispatch(1, join_bytes(mint_ticket({})));
    // Given at once, with no tick: there is no link to ask for a profile, so the Join cannot wait
    // for one.
    EXPECT_EQ(h.refusal(1),
              std::optional<std::string>("This server cannot reach Quorvane services: try again shortly."));
}

TEST_F(ServerTest, ServerInfoShowsTheRankLimits) {
    const struct {
        int32_t max_rank;
        // The cut lies between 73, sent as it is, and 74, sent as 255. The value 200 would fit in
        // the byte and still becomes 255, so this is a rule about ranks and not an overflow guard.
        // Zero is a real limit and is kept.
        uint8_t sent;
    } cases[] = {{74, 255}, {73, 73}, {200, 255}, {0, 0}};
    for (const auto& c : cases) {
        Harness h;
        ServerOptions o = h.options();
        o.max_rank = c.max_rank;
        h.start(o);
        h.dispatch(1, hello_bytes());
        lkv::proto::ServerInfo info;
        ASSERT_TRUE(lkv::proto::decode(h.to(1).at(0), info));
        EXPECT_EQ(info.max_rank, c.sent) << c.max_rank;
    }
}

TEST_F(ServerTest, ASecondLoginEndsTheFirstSession) {
    Harness h;
    h.start();
    h.join(1, 42, "Rook");
    ASSERT_EQ(h.state(1), Peer::joined);
    Soldier* first = test_access(*h.server).find_peer(1)->soldier;
    h.sent.clear();

    h.dispatch(2, hello_bytes());
    // The default ticket names account 42, the one peer 1 is playing.
    h.dispatch(2, join_bytes(mint_ticket({})));
    // The old session is told as soon as the new Join is taken, before the new profile has
    // arrived, and gets a Notice instead of a Refused.
    ASSERT_EQ(h.codes_to(1), std::vector<Msg>{Msg::Notice});
    lkv::proto::Notice notice;
    ASSERT_TRUE(lkv::proto::decode(h.to(1)[0], notice));
    EXPECT_EQ(notice.kind, 3);
    EXPECT_EQ(notice.text, "Your account joined this server somewhere else.");
    // Nothing more is taken from the old session while it goes.
    h.dispatch(1, hello_bytes());
    EXPECT_EQ(h.codes_to(1).size(), 1u);

    // One tick removes the old peer and admits the new one. The departure must not take away the
    // account's record, which the new peer now holds.
    h.tick();
    EXPECT_EQ(test_access(*h.server).find_peer(1), nullptr);
    EXPECT_EQ(h.state(2), Peer::loading);
    h.dispatch(2, ready_bytes());
    EXPECT_EQ(h.state(2), Peer::joined);
    ASSERT_NE(test_access(*h.server).find_peer(2)->soldier, nullptr);
    EXPECT_EQ(test_access(*h.server).find_peer(2)->soldier->id, 42u);
    (void)first;
}

TEST_F(ServerTest, ReadyWithAnotherManifestIsRefused) {
    Harness h;
    h.start();
    h.profiles.emplace(42, make_profile(42, "Rook"));
    h.dispatch(1, hello_bytes());
    h.dispatch(1, join_bytes(mint_ticket({})));
    h.tick();
    ASSERT_EQ(h.state(1), Peer::loading);
    // A peer that loaded other packs is turned away rather than left in loading.
    h.dispatch(1, ready_bytes("x:other-packs"));
    EXPECT_EQ(h.refusal(1), std::optional<std::string>("Your game mounted another set of packs than this server's."));
}

TEST_F(ServerTest, PeersOutsideTheLobbyAreDroppedAfter300Seconds) {
    Harness h;
    ServerOptions o = h.options();
    o.pack_upload_peers = 0;  // a download waits in the queue all along
    h.start(o);
    const double t0 = h.now;
    h.dispatch(1, hello_bytes());  // greeted, made at t0
    h.join(2, 42, "Rook");         // joined
    // An empty message is enough to create the peer's record and start its time, without moving it
    // out of connected.
    h.dispatch(3, {});             // connected, sends nothing useful
    test_access(*h.server).find_peer(3)->pack_send = PackSend{};  // downloading packs

    // Set from t0, whatever time the join used. At exactly 300 seconds peer 1 may stay; the
    // further 0.05 takes it over the limit.
    h.now = t0 + 300;
    h.tick(0);
    EXPECT_EQ(h.refusal(1), std::nullopt);
    h.tick(0.05);
    EXPECT_EQ(h.refusal(1), std::optional<std::string>("Joining took too long."));
    EXPECT_EQ(h.refusal(2), std::nullopt);
    // Just as old as peer 1, but its pack download holds the limit off. Peer 2 is exempt because
    // it has joined.
    EXPECT_EQ(h.refusal(3), std::nullopt);
    h.tick();
    EXPECT_EQ(test_access(*h.server).find_peer(1), nullptr);
    EXPECT_EQ(h.state(2), Peer::joined);

    // Once its download ends, the next tick drops it.
    test_access(*h.server).find_peer(3)->pack_send.reset();
    // The time spent downloading is not given back: with the download gone, the peer is judged by
    // its full age.
    h.tick();
    EXPECT_EQ(h.refusal(3), std::optional<std::string>("Joining took too long."));
}

TEST_F(ServerTest, UsedTicketsAreForgottenByTheUpkeep) {
    Harness h;
    h.start();
    // A ticket is kept for 120 seconds past its expiry. With expiry at kWall - 200 that ended at
    // kWall - 80; with kWall - 100 it lasts until kWall + 20.
    test_access(*h.server).used_tickets().use("old", uint64_t(kWall - 200));   // expiry + 120 passed
    test_access(*h.server).used_tickets().use("young", uint64_t(kWall - 100));  // not yet
    h.now = 5;
    h.tick(0);  // the first upkeep is due once the server clock has passed 20 s
    // The clock goes from 5 to exactly 20, where the upkeep is not yet due, so both tickets
    // remain. The next half second brings it to 20.5 and the upkeep runs.
    h.tick(15);
    EXPECT_EQ(test_access(*h.server).used_tickets().size(), 2u);
    h.tick(0.5);
    EXPECT_FALSE(test_access(*h.server).used_tickets().seen("old"));
    EXPECT_TRUE(test_access(*h.server).used_tickets().seen("young"));
}

TEST_F(ServerTest, LeavingForgetsTheAccountAndStoppingSavesIt) {
    Harness h;
    h.start();
    h.join(1, 42, "Rook");
    h.join(2, 43, "Vale");
    ASSERT_NE(h.server->accounts().find(42), nullptr);
    test_access(*h.server).accounts().find(43)->server_muted_until = uint64_t(kWall + 3600);
    // The field was changed directly on the record, so the store has to be told that there is
    // something to save.
    test_access(*h.server).accounts().mark_dirty(43);
    h.server->on_leave(1);
    EXPECT_EQ(test_access(*h.server).find_peer(1), nullptr);
    // Gone as soon as on_leave returns, with no tick in between.
    EXPECT_EQ(h.server->accounts().find(42), nullptr);
    h.server->stop();
    EXPECT_TRUE(std::filesystem::exists(h.folder / "accounts" / "43.cfg"));
    EXPECT_TRUE(std::filesystem::exists(h.folder / "channels.cfg"));
}

// Four signed-in clients keep asking for the channel list and never acknowledge an answer: what
// waits for them grows only until their oldest answer has waited the transport's patience, and
// they are dropped; a fifth that asks as often and acknowledges stays.
TEST_F(ServerTest, ClientsThatNeverAcknowledgeAreDroppedAndMemoryStaysFlat) {
    constexpr uint32_t kClients = 5;  // the last one acknowledges
    // Declared before the harness and so destroyed after it: stopping the server still sends
    // through the sink, which reaches into this vector.
    std::vector<std::unique_ptr<WireClient>> clients;
    Harness h;
    for (uint32_t i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<WireClient>(*h.server, eng::net::Address{0x0A000001 + i, 5000}));
        clients.back()->acknowledges = i + 1 == kClients;
    }
    h.server->set_unbound_sink([&](const eng::net::Address& to, std::span<const uint8_t> d) {
        // Turns an address back into a client index. An address below the first wraps to a huge
        // unsigned number, so the single check against kClients covers both ends.
        const uint32_t i = to.ip - 0x0A000001;
        if (i < kClients) clients[i]->receive(d, h.now);
    });
    h.start();
    for (uint32_t i = 0; i < kClients; ++i) {
        clients[i]->connect(0x100 + i);
        h.profiles.emplace(100 + i, make_profile(100 + i, "Quiet" + std::to_string(i)));
    }
    h.tick();
    for (uint32_t i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i]->connected());
        TestTicket t;
        t.account = 100 + i;
        t.code_name = "Quiet" + std::to_string(i);
        // Hello and Join go out together; the server takes them in order, so the peer is greeted
        // by the time the Join is read.
        clients[i]->send(hello_bytes());
        clients[i]->send(join_bytes(mint_ticket(t)));
        clients[i]->flush(h.now);
    }
    h.tick();
    h.tick();
    for (auto& c : clients) {
        c->send(ready_bytes(h.server->packs().manifest_id()));
        c->flush(h.now);
    }
    h.tick();
    ASSERT_EQ(h.server->joined_players(), kClients);

    // Unacknowledged reliable fragments the server holds, at the end of each second. Each quiet
    // client is dropped once its backlog is past 1024 messages and its oldest answer has waited
    // the patience, and from then on only the good client's few in flight remain.
    std::vector<size_t> held;
    for (int tick = 1; tick <= 3000; ++tick) {  // 30 s at 100 ticks a second
        for (auto& c : clients) {
            // A request of just its code byte, whose answer is larger, so unacknowledged answers
            // pile up quickly.
            c->send({uint8_t(Msg::ListChannels)});
            c->flush(h.now);
        }
        h.tick();
        if (tick % 100 == 0) {
            size_t total = 0;
            // Dropped peers are no longer in the map, so their backlog leaves the total with them.
            for (const auto& [id, p] : h.server->peers()) total += h.server->pending_reliable(id);
            held.push_back(total);
        }
    }
    ASSERT_EQ(held.size(), 30u);
    const size_t patience = size_t(eng::net::Connection::kAckPatience);
    // The first sample is one second's growth with all clients active. Growing at that rate for
    // the patience plus one second is the most allowed.
    EXPECT_LE(*std::max_element(held.begin(), held.end()), held[0] * (patience + 1));
    // Sample i is taken at the end of second i + 1, so these checks start at second patience + 2,
    // when the quiet clients must be gone.
    for (size_t i = patience + 1; i < held.size(); ++i) EXPECT_LT(held[i], 64u) << "after " << i + 1 << " s";
    for (uint32_t i = 0; i + 1 < kClients; ++i) EXPECT_TRUE(clients[i]->closed()) << i;
    EXPECT_FALSE(clients.back()->closed());
    EXPECT_EQ(h.server->joined_players(), 1u);
}

// One tick with work for every step: its effects come out in the tick's order.
TEST_F(ServerTest, OneTickRunsItsStepsInOrder) {
    // Held from before the harness: the server's stop (the harness's end) still sends to it.
    std::optional<WireClient> held;
    Harness h;
    // The client needs the harness's server, yet must outlive it; the optional gives it storage
    // first and contents now.
    WireClient& client = held.emplace(*h.server, eng::net::Address{0x7F000001, 40000});
    h.server->set_unbound_sink([&](const eng::net::Address& to, std::span<const uint8_t> d) {
        if (to == client.address()) client.receive(d, h.now);
    });
    h.start();
    h.profiles.emplace(42, make_profile(42, "Rook"));
    // Fixes peer 900's deadline between two later ticks: 720.25 + 300 is 1020.25. The loop below
    // stops at 1020 and the tick under test runs at 1020.5.
    h.now = 720.25;
    h.dispatch(900, {});  // a peer that never greets: due to go at 1020.25
    h.now = 1000;
    client.connect();
    h.tick(0);
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 20; ++i) {  // keep the connection alive until the tick under test
        client.flush(h.now);
        h.tick(1);
    }
    ASSERT_NE(test_access(*h.server).find_peer(900), nullptr);
    // The server chose the wire client's id, so it is found as the one that is not 900. With any
    // number of peers other than two the result is 0, and the assertion below stops the test.
    const uint32_t peer = h.server->peers().size() == 2 ? [&] {
        for (const auto& [id, p] : h.server->peers()) {
            if (id != 900) return id;
        }
        return 0u;
    }() : 0u;
    ASSERT_NE(peer, 0u);

    test_access(*h.server).used_tickets().use("old-ticket-nonce-0001", uint64_t(kWall - 200));
    auto room = std::make_unique<Room>();
    room->id = 1;
    // The match is given a reference to its room. Moving the unique_ptr into the map later leaves
    // the Room at the same address, so that reference stays good.
    room->match = std::make_unique<Match>(*h.server, *room, "missile");
    room->match->end(0);  // its last second is over: the next update finishes it
    test_access(*h.server).rooms().emplace(1, std::move(room));
    client.send(hello_bytes());
    client.send(join_bytes(mint_ticket({})));
    // This leaves the client, but the server works through it in the next tick, so Hello, Join and
    // profile reply all fall into the tick under test.
    client.flush(h.now);
    h.sent.clear();

    h.tick(0.5);  // 1020.5

    // Transport events (ServerInfo), then web replies (the profile admits: ManifestPart), then the
    // join limit (Refused), all sent before the flush delivered them, then the upkeep.
    ASSERT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.sent[0].peer, peer);
    EXPECT_EQ(Msg(h.sent[0].bytes[0]), Msg::ServerInfo);
    EXPECT_EQ(h.sent[1].peer, peer);
    EXPECT_EQ(Msg(h.sent[1].bytes[0]), Msg::ManifestPart);
    EXPECT_EQ(h.sent[2].peer, 900u);
    EXPECT_EQ(h.refusal(900), std::optional<std::string>("Joining took too long."));
    // Both answers have already arrived at the client, which shows that the flush comes after the
    // web replies within the same tick.
    EXPECT_EQ(client.codes(), (std::vector<Msg>{Msg::ServerInfo, Msg::ManifestPart}));
    EXPECT_EQ(h.server->find_room(1), nullptr);  // the finished match went in this tick, and its seatless room
    EXPECT_FALSE(test_access(*h.server).used_tickets().seen("old-ticket-nonce-0001"));
    EXPECT_EQ(h.state(peer), Peer::loading);
}

TEST_F(ServerTest, QueriesAreAnsweredWithTheServersFacts) {
    // Before the harness: the server's stop still sends through the sink.
    const eng::net::Address asker{0x0A000005, 5000};
    std::vector<std::vector<uint8_t>> answers;
    Harness h;
    h.server->set_unbound_sink([&](const eng::net::Address& to, std::span<const uint8_t> d) {
        if (to == asker) answers.emplace_back(d.begin(), d.end());
    });
    ServerOptions o = h.options();
    o.password = "hunter2";
    o.slots = 40;
    h.start(o);
    h.join(1, 42, "Rook");
    // Inserted with the higher id first and equal seats, so neither insertion order nor seat count
    // can explain why room 2 is picked.
    for (uint16_t id : {uint16_t(3), uint16_t(2)}) {
        auto room = std::make_unique<Room>();
        room->id = id;
        room->settings.map = id == 2 ? "harbour" : "missile";
        room->seats.resize(2);
        test_access(*h.server).rooms().emplace(id, std::move(room));
    }
    std::vector<uint8_t> query(256, 0);
    const char magic[] = "QKVQ";
    std::copy(magic, magic + 4, query.begin());
    query[4] = 0xAB;
    // Seven queries at the same clock time, two more than one address may have answered in a
    // second.
    for (int i = 0; i < 7; ++i) h.server->take_datagram(asker, query);
    h.server->take_datagram(asker, std::vector<uint8_t>(query.begin(), query.end() - 1));  // too short
    h.tick();
    ASSERT_EQ(answers.size(), 5u);  // five a second per address
    const std::vector<uint8_t>& a = answers[0];
    ASSERT_EQ(a.size(), 256u);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "QKVA");
    // The byte set in the query comes back in the answer, so an asker can match the two.
    EXPECT_EQ(a[4], 0xAB);
    // Two-byte numbers are stored low byte first: 40 slots are sent as 40 and then 0.
    EXPECT_EQ(a[20] | a[21] << 8, 1);   // one joined player
    EXPECT_EQ(a[22] | a[23] << 8, 40);  // slots
    EXPECT_EQ(a[29], 1);                // a password
    // The room with the most seats, ties to the lowest id.
    EXPECT_EQ(std::string(a.begin() + 31, a.begin() + 31 + a[30]), "harbour");
    // Moves past the one-second window, so the same address is answered again: five answers become
    // six.
    h.now += 1.5;
    h.server->take_datagram(asker, query);
    h.tick(0);
    EXPECT_EQ(answers.size(), 6u);
}

// A missing key alone must stop the start, with a sentence that tells the owner both ways out:
// name an identity file or turn the requirement off.
TEST_F(ServerTest, StartRefusesWithoutAnIdentity) {
    Harness h;
    ServerOptions o = h.options();
    o.identity = {};
    std::string error;
    EXPECT_FALSE(h.server->start(o, &error));
    EXPECT_EQ(error,
              "This server has no identity: name the identity file the UCP gave it (--identity FILE, or identity "
              "= FILE in server.cfg), or set identity_required = false for a server on the local network.");
    EXPECT_FALSE(std::filesystem::exists(h.folder / "channels.cfg"));  // before any file is touched
}

}  // namespace
