/*
 * Exercises the ticket step of a join from both ends. The table tests hand on_ticket_reply a reply
 * and check the outcome, the join step and blocked_packs together, since the three must change or
 * stay as one. The last test sends a request through a WebSession on a fake transport and checks
 * what goes out and which id comes back.
 */
#include "Game/Client/Web/join_ticket.h"

#include <gtest/gtest.h>

#include "Game/Client/Web/kesl_test_transport.h"

namespace {

using eng::json::Value;
using lkv::TicketOutcome;

// Goes through adapt so that the cases see what a handler would: a body that is not JSON arrives
// as status 502, and an empty one as a null json.
lkv::KsReply reply(int32_t status, std::string_view body) {
    eng::net::HttpResponse r;
    r.status = status;
    r.body = std::string(body);
    return lkv::KeslClient::adapt(r);
}

// The ticket code reads only server_id, so the other fields keep their defaults.
std::optional<lkv::proto::ServerInfo> info(uint64_t id) {
    lkv::proto::ServerInfo i;
    i.server_id = id;
    return i;
}

TEST(JoinTicket, RepliesForAJoinThatEndedOrMovedOnAreIgnored) {
    struct Case {
        const char* what;
        uint8_t step;
        std::optional<lkv::proto::ServerInfo> info;
    };
    const Case cases[] = {
        {"join cancelled", 0, info(7)},
        {"Join already sent", 3, info(7)},
        {"no ServerInfo", 2, std::nullopt},
        {"now joining server 9", 2, info(9)},
    };
    for (const Case& c : cases) {
        // Both a success and a failure are tried: a late 503 must not end a newer join, just as a
        // late 200 must not send Join for it. The id asked for is 7 throughout, so the last case
        // is ignored for its id alone.
        for (const int32_t status : {200, 503}) {
            uint8_t step = c.step;
            std::vector<std::string> packs = {"kept"};
            const TicketOutcome out = lkv::on_ticket_reply(
                reply(status, R"({"ticket":"t","blocked_packs":["x"]})"), 7, step, c.info, "",
                packs);
            EXPECT_EQ(out.step, TicketOutcome::ignored) << c.what;
            EXPECT_EQ(step, c.step) << c.what;
            EXPECT_EQ(packs, std::vector<std::string>{"kept"}) << c.what;
        }
    }
}

TEST(JoinTicket, ASuccessSendsJoinWithCutTicketAndPassword) {
    struct Case {
        const char* what;
        std::string body;
        std::string password;
        std::string ticket;
        std::string sent_password;
        std::vector<std::string> packs;
    };
    const std::string long_ticket(5000, 't');
    // The 5000-character ticket is cut to 4096 and the 40-character password to 32. Mistyped or
    // absent members read as empty and Join is still given, because the 2xx status alone decides.
    // A pack that is not a string becomes an empty entry and is not skipped, so [1,"A"] gives ""
    // and "a".
    const Case cases[] = {
        {"packs lowered", R"({"ticket":"abc.0.sig","blocked_packs":["Pack-One","two"]})", "pw",
         "abc.0.sig", "pw", {"pack-one", "two"}},
        {"over-long values cut", R"({"ticket":")" + long_ticket + R"("})", std::string(40, 'p'),
         std::string(4096, 't'), std::string(32, 'p'), {}},
        {"mistyped members", R"({"ticket":5,"blocked_packs":"no"})", "", "", "", {}},
        {"non-string pack", R"({"ticket":"t","blocked_packs":[1,"A"]})", "", "t", "", {"", "a"}},
        {"empty body", "", "", "", "", {}},
    };
    for (const Case& c : cases) {
        uint8_t step = 2;
        // Starts with an old entry, so a reply without usable packs must be seen to empty the
        // list.
        std::vector<std::string> packs = {"old"};
        const TicketOutcome out =
            lkv::on_ticket_reply(reply(200, c.body), 7, step, info(7), c.password, packs);
        EXPECT_EQ(out.step, TicketOutcome::join) << c.what;
        EXPECT_EQ(step, 3) << c.what;
        EXPECT_EQ(out.message.ticket, c.ticket) << c.what;
        EXPECT_EQ(out.message.password, c.sent_password) << c.what;
        EXPECT_EQ(packs, c.packs) << c.what;
    }
}

TEST(JoinTicket, AFailureEndsTheJoinWithItsTextAndKeepsBlockedPacks) {
    struct Case {
        int32_t status;
        std::string body;
        std::string failure;
    };
    // Status 0 and 5xx give fixed texts, while a 4xx gives the service's own error or the line
    // with the HTTP status. The last case is a 200 that fails: adapt turns its unreadable body
    // into a 502.
    const Case cases[] = {
        {0, "", "Quorvane services cannot be reached; try again shortly."},
        {409, R"({"error":"Choose a code name first.","code":"no_code_name"})",
         "Choose a code name first."},
        {404, "", "Quorvane refused that (HTTP 404)."},
        {401, R"({"error":"Your sign-in has run out.","code":"signed_out"})",
         "Your sign-in has run out."},
        {503, "", "Quorvane services are down; try again shortly."},
        {200, "not json", "Quorvane services are down; try again shortly."},
    };
    for (const Case& c : cases) {
        uint8_t step = 2;
        std::vector<std::string> packs = {"kept"};
        const TicketOutcome out =
            lkv::on_ticket_reply(reply(c.status, c.body), 7, step, info(7), "", packs);
        EXPECT_EQ(out.step, TicketOutcome::failed) << c.body;
        EXPECT_EQ(out.failure, c.failure) << c.body;
        // The step stays at 2 on failure, so acting on the outcome and ending the join is left to
        // the caller.
        EXPECT_EQ(step, 2) << c.body;
        EXPECT_EQ(packs, std::vector<std::string>{"kept"}) << c.body;
    }
}

TEST(JoinTicket, AskPostsTheServerIdWithTheBearerAndHandsBackTheIdAsked) {
    lkv::WebSession session;
    lkv::testing::FakeService service;
    service.install(session.client);
    session.client.set_base("http://127.0.0.1:8787");
    session.client.set_token("tok");

    // With no ServerInfo the handler is not called either, so the caller gets no failure to react
    // to.
    lkv::ask_ticket(session, std::nullopt, [](uint64_t, const lkv::KsReply&) { FAIL(); });
    EXPECT_TRUE(service.sent.empty());

    std::vector<uint64_t> asked;
    lkv::ask_ticket(session, info(7), [&](uint64_t id, const lkv::KsReply& r) {
        asked.push_back(id);
        EXPECT_EQ(r.status, 200);
    });
    ASSERT_EQ(service.sent.size(), 1u);
    const eng::net::HttpRequest& req = service.last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.url, "http://127.0.0.1:8787/v1/ticket");
    EXPECT_EQ(req.body, R"({"server":7})");
    EXPECT_EQ(service.header(req, "Authorization"), "Bearer tok");
    EXPECT_EQ(service.header(req, "Content-Type"), "application/json");
    service.answer(200, R"({"ticket":"t"})");
    session.client.pump();
    EXPECT_EQ(asked, std::vector<uint64_t>{7});
}

}  // namespace
