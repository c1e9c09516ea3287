// The client's server list and join ticket against the stand-in service: the list it signs
// checks out, and the ticket it issues is one the game server's parser accepts.
#include <gtest/gtest.h>

#include "Engine/Core/encoding.h"
#include "Game/Client/Web/join_ticket.h"
#include "Game/Client/Web/server_list.h"
#include "Game/Client/Session/session.h"
#include "Game/Server/Web/kesl_link.h"
#include "Game/Trust/web_trust.h"
#include "Tools/server_testing/web_stub.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

lkv::ServerKey listed_key() {
    std::array<uint8_t, 32> seed{};
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(90 + i);
    return lkv::ServerKey::from_seed(seed);
}

// Runs the client's queue until the flag is set; a wide hang guard only.
template <typename Done>
bool pump_until(lkv::WebSession& session, Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) session.client.drain(0.01);
    return done();
}

TEST(ClientListCross, SignedListAndATicketTheServerAccepts) {
    const std::string why = WebStub::unavailable();
    if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
    WebStub stub;
    std::string error;
    ASSERT_TRUE(stub.start({}, &error)) << error;

    // A listed server: registered, then its own heartbeat asks to be listed.
    Value reg = Value::object();
    reg["pubkey"] = eng::hex_encode(listed_key().public_key);
    reg["name"] = "Cross Listed";
    reg["listed"] = true;
    reg["address"] = "127.0.0.1";
    reg["port"] = 27300;
    const uint64_t sid = stub.admin_json("POST", "/_stub/server", reg).get("id").as_uint();
    ASSERT_GT(sid, 0u);
    lkvs::KeslLink link;
    link.setup(stub.url(), sid, listed_key(), {});
    Value beat = Value::object();
    beat["listed"] = true;
    beat["motd"] = "Hello\tthere " + std::string(600, 'm');
    bool beaten = false;
    link.post("/v1/server/heartbeat", beat, [&](const lkvs::KeslReply& r) {
        beaten = true;
        EXPECT_EQ(r.status, 200) << r.error;
    });
    link.drain(60);
    ASSERT_TRUE(beaten);

    lkv::Session session;
    ASSERT_TRUE(session.set_ks_address(stub.url(), {}));

    // A new account through the client's own route, then its code name (tickets need one).
    session.ks_sign_in("crosslist", "secret123", true, false);
    ASSERT_TRUE(pump_until(session, [&] { return !session.web.signing_in; }));
    ASSERT_TRUE(session.web.signed_in) << session.account_text;
    Value name = Value::object();
    name["name"] = "Lister";
    name["force"] = 0;
    bool named = false;
    session.ks_post("/v1/account/codename", name, [&](const lkv::KsReply& r) {
        named = true;
        EXPECT_TRUE(r.ok()) << r.error;
    });
    ASSERT_TRUE(pump_until(session, [&] { return named; }));

    // The list: status first (its keys installed for this loopback service), then the signed body.
    lkv::ServerList& list = session;
    int queries = 0;
    list.query_all_servers = [&] { ++queries; };
    list.request_servers(1);
    ASSERT_TRUE(pump_until(session, [&] { return !list.servers_loading; }));
    EXPECT_EQ(list.servers_error, "");
    ASSERT_EQ(list.servers.size(), 1u);
    const lkv::ServerEntry entry = list.servers[0];
    EXPECT_EQ(entry.id, sid);
    EXPECT_EQ(entry.name, "Cross Listed");
    EXPECT_EQ(entry.port, 27300);
    EXPECT_EQ(entry.motd, "Hellothere " + std::string(501, 'm'));
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(lkv::typed_join_refusal(list.servers, "127.0.0.1", 27300, sid), "");

    // The ticket for it, read by the game server's parser.
    uint8_t step = 2;
    std::vector<std::string> packs;
    lkv::proto::ServerInfo info;
    info.server_id = sid;
    const std::optional<lkv::proto::ServerInfo> joined = info;
    std::optional<lkv::TicketOutcome> outcome;
    lkv::ask_ticket(session, joined, [&](uint64_t asked, const lkv::KsReply& r) {
        outcome = lkv::on_ticket_reply(r, asked, step, joined, "pw", packs);
    });
    ASSERT_TRUE(pump_until(session, [&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->step, lkv::TicketOutcome::join) << outcome->failure;
    EXPECT_EQ(step, 3);
    EXPECT_EQ(outcome->message.password, "pw");
    lkv::Ticket ticket;
    ASSERT_TRUE(lkv::Ticket::parse(outcome->message.ticket, ticket, &error)) << error;
    EXPECT_EQ(ticket.sid, sid);
    EXPECT_EQ(ticket.aid, session.web.account_id);
    EXPECT_EQ(ticket.cn, "Lister");

    // Signing out takes the service's list with it.
    session.ks_sign_out();
    EXPECT_FALSE(session.web.signed_in);
    EXPECT_TRUE(session.servers.empty());

    ASSERT_TRUE(lkv::take_service_keys(stub.url(), Value()));
}

}  // namespace
