// A crowd of joins, and of leaves, is taken a tick's worth at a time, first come first served.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;

class JoinPacingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// Peers in the order their first ManifestPart (admission) was sent.
std::vector<uint32_t> admission_order(const Harness& h) {
    std::vector<uint32_t> out;
    for (const Harness::Sent& s : h.sent) {
        if (s.bytes.empty() || Msg(s.bytes[0]) != Msg::ManifestPart) continue;
        if (std::find(out.begin(), out.end(), s.peer) == out.end()) out.push_back(s.peer);
    }
    return out;
}

// Clients on their own addresses, connected to a server without a socket, each greeted.
struct Crowd {
    explicit Crowd(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // Each from its own address, so no per-address limit of the transport applies.
            clients.push_back(std::make_unique<WireClient>(*h.server, eng::net::Address{uint32_t(0x0A000001 + i), 5000}));
            by_address[clients.back()->address().ip] = clients.back().get();
        }
        h.server->set_unbound_sink([this](const eng::net::Address& to, std::span<const uint8_t> d) {
            const auto it = by_address.find(to.ip);
            if (it != by_address.end()) it->second->receive(d, h.now);
        });
        h.start();
        for (size_t i = 0; i < count; ++i) h.profiles.emplace(account(i), make_profile(account(i), name(i)));
        for (auto& c : clients) c->connect(uint32_t(0x100 + (&c - clients.data())));
        h.tick();
        for (auto& c : clients) EXPECT_TRUE(c->connected());
        // Which peer each client became: its Hello is answered to it alone.
        for (auto& c : clients) {
            c->send(hello_bytes());
            c->flush(h.now);
        }
        h.tick();
        for (const Harness::Sent& s : h.sent) {
            const auto it = by_address.find(test_access(*h.server).host().address_of(s.peer).ip);
            if (it != by_address.end()) peer_of[it->second] = s.peer;
        }
        EXPECT_EQ(peer_of.size(), count);
    }
    static uint64_t account(size_t i) { return 1000 + i; }
    static std::string name(size_t i) { return "Crowd" + std::to_string(i); }
    size_t index(const WireClient* c) const { return size_t(c->address().ip - 0x0A000001); }
    std::vector<uint8_t> join(const WireClient* c) const {
        TestTicket t;
        t.account = account(index(c));
        t.code_name = name(index(c));
        return join_bytes(mint_ticket(t));
    }
    void flush_all() {
        for (auto& c : clients) c->flush(h.now);  // acknowledgements keep the connections well
    }

    // Made before the server, so that they outlive the goodbyes it sends when it stops.
    std::vector<std::unique_ptr<WireClient>> clients;
    std::map<uint32_t, WireClient*> by_address;  // by IPv4 address
    Harness h;
    std::map<const WireClient*, uint32_t> peer_of;
};

TEST_F(JoinPacingTest, JoinsArrivingInOneTickAreAllAdmittedInArrivalOrder) {
    constexpr size_t kClients = 256;
    Crowd crowd(kClients);
    Harness& h = crowd.h;
    auto& clients = crowd.clients;
    auto& peer_of = crowd.peer_of;

    // Every Join reaches the server in the same tick, in an order unrelated to peer ids.
    std::vector<WireClient*> arrival;
    for (auto& c : clients) arrival.push_back(c.get());
    std::shuffle(arrival.begin(), arrival.end(), std::mt19937(16));
    for (WireClient* c : arrival) {
        c->send(crowd.join(c));
        c->flush(h.now);
    }
    h.sent.clear();

    size_t ticks = 0;
    size_t admitted_before = 0;
    while (admission_order(h).size() < kClients && ticks < 1000) {
        h.tick();
        ++ticks;
        const size_t admitted = admission_order(h).size();
        EXPECT_LE(admitted - admitted_before, size_t(Server::kJoinChecksPerTick)) << "tick " << ticks;
        admitted_before = admitted;
        crowd.flush_all();
    }
    EXPECT_GT(ticks, 1u);  // the crowd was spread over several ticks

    std::vector<uint32_t> expected;
    for (WireClient* c : arrival) expected.push_back(peer_of[c]);
    EXPECT_EQ(admission_order(h), expected);
    for (auto& c : clients) EXPECT_FALSE(c->closed());

    // And each goes on to join.
    for (auto& c : clients) {
        c->send(ready_bytes(h.server->packs().manifest_id()));
        c->flush(h.now);
    }
    h.tick();
    EXPECT_EQ(h.server->joined_players(), kClients);
}

TEST_F(JoinPacingTest, AWaitingJoinIsTheOnlyOneItsPeerGetsAndGoesWithThePeer) {
    Harness h;
    h.start();
    for (uint64_t account = 1; account <= 40; ++account) {
        h.profiles.emplace(account, make_profile(account, "Soldier" + std::to_string(account)));
    }
    const auto ticket = [](uint64_t account) {
        return mint_ticket(ticket_with([&](TestTicket& t) {
            t.account = account;
            t.code_name = "Soldier" + std::to_string(account);
        }));
    };
    // This tick's checks are spent by the first peers; the rest wait.
    const uint32_t busy = uint32_t(Server::kJoinChecksPerTick);
    for (uint32_t peer = 1; peer <= busy; ++peer) {
        h.dispatch(peer, hello_bytes());
        h.dispatch(peer, join_bytes(ticket(peer)));
        EXPECT_EQ(h.state(peer), Peer::signing_in);
    }
    const uint32_t leaver = busy + 1, repeater = busy + 2, last = busy + 3;
    for (uint32_t peer : {leaver, repeater, last}) {
        h.dispatch(peer, hello_bytes());
        h.dispatch(peer, join_bytes(ticket(peer)));
        EXPECT_EQ(h.state(peer), Peer::greeted);
    }
    h.sent.clear();
    // While its Join waits, a peer's second Join and a new Hello go unanswered, as once it is checked.
    h.dispatch(repeater, join_bytes(ticket(30)));
    h.dispatch(repeater, hello_bytes());
    EXPECT_TRUE(h.to(repeater).empty());
    // A peer that leaves takes its waiting Join along; its id coming back greets anew.
    h.server->on_leave(leaver);
    h.dispatch(leaver, hello_bytes());
    EXPECT_EQ(h.codes_to(leaver), std::vector<Msg>{Msg::ServerInfo});

    h.tick();
    EXPECT_EQ(h.state(leaver), Peer::greeted);
    EXPECT_EQ(h.state(repeater), Peer::loading);
    EXPECT_EQ(h.state(last), Peer::loading);
    EXPECT_EQ(test_access(*h.server).find_peer(repeater)->ticket.aid, repeater);  // its first ticket, not the second
    EXPECT_EQ(h.refusal(repeater), std::nullopt);
    // Those checked at once were admitted by this tick's profile replies, ahead of the two.
    std::vector<uint32_t> expected;
    for (uint32_t peer = 1; peer <= busy; ++peer) expected.push_back(peer);
    expected.push_back(repeater);
    expected.push_back(last);
    EXPECT_EQ(admission_order(h), expected);
}

TEST_F(JoinPacingTest, ACrowdLeavingInOneTickIsTakenATicksWorthAtATimeWithOneReportATick) {
    constexpr size_t kClients = 100;
    Crowd crowd(kClients + 1);
    Harness& h = crowd.h;
    for (auto& c : crowd.clients) {
        c->send(crowd.join(c.get()));
        c->flush(h.now);
    }
    for (int i = 0; i < 40 && h.server->joined_players() < kClients + 1; ++i) {
        h.tick();
        for (auto& c : crowd.clients) {
            const std::vector<Msg> codes = c->codes();
            if (std::count(codes.begin(), codes.end(), Msg::ManifestPart) == 1 &&
                std::count(codes.begin(), codes.end(), Msg::GamesState) == 0) {
                c->send(ready_bytes(h.server->packs().manifest_id()));
            }
        }
        crowd.flush_all();
    }
    ASSERT_EQ(h.server->joined_players(), kClients + 1);
    for (auto& c : crowd.clients) c->send(bytes_of(lkv::proto::JoinChannel{.channel = 1}));
    crowd.flush_all();
    h.tick();
    crowd.flush_all();
    WireClient& stayer = *crowd.clients.back();
    const uint32_t stayer_peer = crowd.peer_of[&stayer];

    // Every connection but one ends in the same moment.
    h.sent.clear();
    h.requests.clear();
    for (size_t i = 0; i < kClients; ++i) crowd.clients[i]->disconnect();
    size_t ticks = 0;
    size_t left_before = 0;
    while (h.server->joined_players() > 1 && ticks < 100) {
        h.tick();
        ++ticks;
        crowd.flush_all();
        const size_t left = kClients + 1 - h.server->joined_players();
        EXPECT_LE(left - left_before, Server::kLeavesPerTick) << "tick " << ticks;
        left_before = left;
    }
    EXPECT_EQ(h.server->joined_players(), 1u);
    EXPECT_GT(ticks, 1u);
    // One presence report a tick for all who left in it, each account in one of them.
    const size_t reports = size_t(std::count(h.requests.begin(), h.requests.end(), "/v1/server/presence"));
    EXPECT_GE(reports, 1u);
    EXPECT_LE(reports, ticks);
    // The one who stays hears of every leave, and nobody who left hears of the others.
    size_t heard = 0;
    for (const Harness::Sent& s : h.sent) {
        if (s.bytes.empty() || Msg(s.bytes[0]) != Msg::LobbyUserLeft) continue;
        EXPECT_EQ(s.peer, stayer_peer);
        ++heard;
    }
    EXPECT_EQ(heard, kClients);
}

}  // namespace
