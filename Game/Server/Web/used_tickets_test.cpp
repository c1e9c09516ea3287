#include "Game/Server/Web/used_tickets.h"

#include <gtest/gtest.h>

#include "Game/Trust/web_trust_test_support.h"

namespace {

using eng::json::Value;
using namespace lkv::testing;

TEST(JoinTicket, ServerChecksAndNonceKeptUntilExpiryPlus120) {
    install_test_key();
    Value p = good_payload();  // sid 7, iat 1700000000, exp 1700000120
    auto ticket_with_nonce = [&](const char* nonce) {
        Value q = p.copy();
        q["nonce"] = nonce;
        return make_ticket(q);
    };
    const struct {
        const char* name;
        uint64_t server;
        uint64_t now;
        const char* error;  // empty: admitted
    } cases[] = {
        {"other server", 8, 1700000000, "That ticket is for another server."},
        {"expired", 7, 1700000181, "That ticket has run out: join again."},
        {"expired at the edge", 7, 1700000180, ""},
        {"future", 7, 1699999939, "That ticket is from the future: is this server's clock right?"},
        {"future at the edge", 7, 1699999940, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        lkvs::UsedTickets used;
        lkv::Ticket t;
        std::string error;
        const std::string nonce = "aaaaaaaaaaaaaaa" + std::to_string(n++);
        const bool ok = lkvs::check_join_ticket(ticket_with_nonce(nonce.c_str()), c.server, c.now, used, t, &error);
        EXPECT_EQ(ok, *c.error == 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }

    lkv::Ticket t;
    std::string error;
    lkvs::UsedTickets none;
    EXPECT_FALSE(lkvs::check_join_ticket("x.7.y", 7, 1700000000, none, t, &error));
    EXPECT_EQ(error, "That ticket is not Quorvane (not a ticket).");

    // A spent ticket stays spent for as long as it could be accepted: expiry + 60 s of slack and
    // beyond, until the upkeep forgets it after expiry + 120 s.
    lkvs::UsedTickets used;
    const std::string ticket = ticket_with_nonce("bbbbbbbbbbbbbbbbbbbbbbbb");
    ASSERT_TRUE(lkvs::check_join_ticket(ticket, 7, 1700000000, used, t, &error)) << error;
    used.prune(1700000000 + 150);  // 150 s after the first use: a 120 s window would forget it
    EXPECT_FALSE(lkvs::check_join_ticket(ticket, 7, 1700000000 + 150, used, t, &error));
    EXPECT_EQ(error, "That ticket has been used already.");
    used.prune(1700000120 + 120);
    EXPECT_TRUE(used.seen("bbbbbbbbbbbbbbbbbbbbbbbb"));
    used.prune(1700000120 + 121);
    EXPECT_FALSE(used.seen("bbbbbbbbbbbbbbbbbbbbbbbb"));
    drop_override();
}

}  // namespace
