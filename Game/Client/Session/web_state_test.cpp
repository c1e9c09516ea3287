/*
 * Checks which session state goes away with the signed-in account. The later two tests install a
 * fake service as the transport, sign in by handing take_sign_in a reply with a token, fill
 * account and staff fields, then end the sign-in in one of two ways: ks_sign_out or a 401 answer
 * to a poll. Read side by side they show the difference between leaving on purpose and running
 * out.
 */
#include <gtest/gtest.h>

#include "Engine/Core/json.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Client/Session/session.h"

namespace lkv {
namespace {

TEST(WebState, DefaultsBeforeAnyAccount) {
    Session s;
    EXPECT_FALSE(s.web.signed_in);
    EXPECT_EQ(s.web.levels_left, 25);
    EXPECT_TRUE(s.web.invites);
    EXPECT_TRUE(s.web.registration_open);
    EXPECT_EQ(s.poll_mode, Session::PollMenu);
    EXPECT_EQ(s.last_poll, -1000);
    EXPECT_TRUE(s.first_poll);
    EXPECT_FALSE(s.staff_account.has_value());
    EXPECT_TRUE(s.room_invites);
    EXPECT_EQ(s.global_chat, 1);
}

// Sign-out resets the account and the account's private views; the service's status, the
// notifications already queued and the player's own settings stay.
TEST(WebState, SignOutClearsTheAccountAndItsStaffViews) {
    testing::FakeService svc;
    Session s;
    svc.install(s.client);
    // The fake has to be installed before this call, since set_base makes the real HTTP queue when
    // it finds no transport.
    s.client.set_base("http://127.0.0.1:9/");
    eng::json::Value reply = eng::json::Value::object();
    reply["token"] = "tok";
    s.take_sign_in(reply, false);

    s.web.account_id = 7;
    s.web.code_name = "Kat";
    s.web.coins = 90;
    s.web.presence = 2;
    s.web.messages_from = 1;
    s.web.invites = false;
    s.web.global_role = 3;
    // These four web fields are status, not account data. They get values away from their
    // defaults, so that a reset of the whole web struct would show in the checks below.
    s.web.news = "Season two";
    s.web.registration_open = false;
    s.web.status_received = true;
    s.web.clock_offset = -40;
    s.staff_servers.emplace(1);
    s.staff_account.emplace().label = "#7 kat";
    s.staff_rewards.emplace().now = 5;
    s.staff_rewards_at = 12;
    s.staff_results.push_back({true, "Account muted."});
    s.shop_results.push_back({true, "Bought."});
    s.notices.push_back({0, "Hello"});
    s.blocked_packs.push_back(std::string(64, 'a'));
    s.room_invites = false;
    s.global_chat = 0;
    s.join_target.emplace().name = "Kat";
    // One server added by the player sits between two listed ones, so the clean-up must go by
    // user_added and not by position: three entries become one, "Mine".
    s.servers.resize(3);
    s.servers[0].name = "Listed";
    s.servers[1].name = "Mine";
    s.servers[1].user_added = true;
    s.servers[2].name = "Listed too";

    s.ks_sign_out();

    EXPECT_FALSE(s.web.signed_in);
    EXPECT_EQ(s.web.account_id, 0u);
    EXPECT_EQ(s.web.code_name, "");
    EXPECT_EQ(s.web.coins, 0u);
    EXPECT_EQ(s.web.presence, 0);
    EXPECT_EQ(s.web.messages_from, 0);
    EXPECT_TRUE(s.web.invites);
    EXPECT_EQ(s.web.global_role, 0);
    EXPECT_FALSE(s.client.has_token());
    EXPECT_TRUE(s.signed_out_event);

    EXPECT_FALSE(s.staff_servers.has_value());
    EXPECT_FALSE(s.staff_account.has_value());
    EXPECT_FALSE(s.staff_rewards.has_value());
    EXPECT_EQ(s.staff_rewards_at, 0);
    EXPECT_TRUE(s.staff_results.empty());
    EXPECT_TRUE(s.shop_results.empty());
    EXPECT_FALSE(s.join_target.has_value());
    // ASSERT stops the test here on a wrong size, as the next line indexes the vector.
    ASSERT_EQ(s.servers.size(), 1u);
    EXPECT_EQ(s.servers[0].name, "Mine");

    EXPECT_EQ(s.web.news, "Season two");
    EXPECT_FALSE(s.web.registration_open);
    EXPECT_TRUE(s.web.status_received);
    EXPECT_EQ(s.web.clock_offset, -40);
    ASSERT_EQ(s.notices.size(), 1u);
    EXPECT_EQ(s.notices.front().text, "Hello");
    EXPECT_EQ(s.blocked_packs.size(), 1u);
    EXPECT_FALSE(s.room_invites);
    EXPECT_EQ(s.global_chat, 0);
}

// Running out of sign-in is not a sign-out: the caches stay on screen until the next sign-in.
TEST(WebState, ExpiryKeepsTheCaches) {
    testing::FakeService svc;
    Session s;
    svc.install(s.client);
    s.client.set_base("http://127.0.0.1:9/");
    eng::json::Value reply = eng::json::Value::object();
    reply["token"] = "tok";
    s.take_sign_in(reply, false);
    svc.sent.clear();  // the lists a sign-in asks for: the poll below is the one answered
    s.web.coins = 90;
    s.staff_account.emplace();
    s.staff_results.push_back({false, "Refused."});
    // The first pump sends the poll, the 401 is queued as its answer, and the second pump delivers
    // it and ends the signed-in state.
    s.pump(0);
    svc.answer(401, R"({"error":"Your sign-in has run out.","code":"signed_out"})");
    s.pump(0);
    EXPECT_FALSE(s.web.signed_in);
    EXPECT_EQ(s.account_text, "Your sign-in has run out: sign in again.");
    EXPECT_EQ(s.web.coins, 90u);
    EXPECT_TRUE(s.staff_account.has_value());
    EXPECT_EQ(s.staff_results.size(), 1u);
}

}  // namespace
}  // namespace lkv
