// Two players' sessions against the stand-in service: friends, whispers through the poll, mail,
// a clan with its invitation and chat, ID cards, rewards and boxes, coins and a service capsule,
// and the staff tools with a password reset that leaves no trace in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "Engine/Core/log.h"
#include "Game/Client/Session/session.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

class SocialStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
    }

    // A session signed in as a new account with that code name and global role.
    std::unique_ptr<lkv::Session> player(const std::string& name, unsigned role, unsigned sp = 0, unsigned coins = 0) {
        ids[name] = lkvs::testing::add_stub_account(stub, {.name = name, .sp = sp, .coins = coins, .global_role = role});
        auto s = std::make_unique<lkv::Session>();
        s->poll_mode = lkv::Session::PollChat;  // as with the friends window open
        EXPECT_TRUE(s->set_ks_address(stub.url(), dir / (name + ".dat")));
        s->ks_sign_in(name + "_user", "password1", false, false);
        EXPECT_TRUE(run(*s, [&] { return !s->web.signing_in; }));
        EXPECT_TRUE(s->web.signed_in) << s->account_text;
        return s;
    }

    // Pumps the session on its own clock until the condition holds; the limit guards a hang.
    bool run(lkv::Session& s, const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            clock += 0.5;
            s.client.drain(0.02);
            s.pump(clock);
        }
        return true;
    }
    // Lets the session's polls run until the condition holds.
    bool poll_until(lkv::Session& s, const std::function<bool()>& done) { return run(s, done); }

    static bool has_line(const lkv::Session& s, uint8_t scope, const std::string& sender, const std::string& text) {
        for (const lkv::TimedChatLine& l : s.lobby_chat)
            if (l.line.scope == scope && l.line.sender == sender && l.line.text == text) return true;
        return false;
    }
    static bool noticed(const lkv::Session& s, const std::string& text) {
        for (const lkv::proto::Notice& n : s.notices)
            if (n.text == text) return true;
        return false;
    }

    WebStub stub;
    kv1::data::fixtures::TempFolder dir{"social_stub"};
    std::map<std::string, uint64_t> ids;
    double clock = 0;
};

TEST_F(SocialStubTest, TwoPlayersBefriendWhisperMailAndFormAClan) {
    auto ann = player("Ann", 0);
    auto bee = player("Bee", 0);

    // Friend request and accept: the request reaches Bee through the poll.
    ann->friend_action(lkv::proto::FriendAdd, "bee");
    ASSERT_TRUE(run(*ann, [&] { return ann->friends && ann->friends->size() == 1; }));
    EXPECT_EQ(ann->friends->front().state, 2);
    ASSERT_TRUE(poll_until(*bee, [&] { return bee->friends && bee->friends->size() == 1; }));
    EXPECT_EQ(bee->friends->front().name, "Ann");
    EXPECT_EQ(bee->friends->front().state, 1);
    bee->friend_action(lkv::proto::FriendAccept, "Ann");
    ASSERT_TRUE(run(*bee, [&] { return bee->friends->front().state == 0; }));
    EXPECT_TRUE(noticed(*bee, "Ann is now your friend."));

    // A whisper: the sender's own line at once, the receiver's through the poll.
    ann->chat(lkv::proto::ChatWhisper, "meet at the gate", "Bee");
    ASSERT_TRUE(run(*ann, [&] { return has_line(*ann, lkv::proto::ChatWhisper, "Ann", "meet at the gate"); }));
    ASSERT_TRUE(poll_until(*bee, [&] { return has_line(*bee, lkv::proto::ChatWhisper, "Ann", "meet at the gate"); }));
    EXPECT_EQ(bee->whisper_from, "Ann");

    // Mail.
    ann->send_mail("Bee", "bring the map");
    ASSERT_TRUE(poll_until(*bee, [&] { return bee->inbox && bee->inbox->items.size() == 1; }));
    EXPECT_EQ(bee->inbox->items[0].text, "bring the map");
    EXPECT_FALSE(bee->inbox->items[0].read);
    bee->mail_action(lkv::proto::MailRead, bee->inbox->items[0].id);
    EXPECT_TRUE(bee->inbox->items[0].read);  // at once

    // A clan, an invitation answered, clan chat by poll, the directory.
    lkv::Emblem mark;
    mark.background = 4;
    ann->create_clan("Owls", "hoot", mark);
    ASSERT_TRUE(run(*ann, [&] { return ann->clan && ann->clan->member; }));
    EXPECT_EQ(ann->clan->name, "Owls");
    EXPECT_EQ(ann->clan->mark.background, 4);
    ann->invite_to_clan("Bee");
    ASSERT_TRUE(poll_until(*bee, [&] { return bee->clan_invites.size() == 1; }));
    EXPECT_EQ(bee->clan_invites[0].clan, "Owls");
    EXPECT_EQ(bee->clan_invites[0].from, "Ann");
    bee->answer_clan_invite("Owls", true);
    EXPECT_TRUE(bee->clan_invites.empty());
    ASSERT_TRUE(run(*bee, [&] { return bee->clan && bee->clan->member; }));
    EXPECT_EQ(bee->clan->members.size(), 2u);
    bee->chat(lkv::proto::ChatClan, "hoot hoot", "");
    ASSERT_TRUE(poll_until(*ann, [&] { return has_line(*ann, lkv::proto::ChatClan, "Bee", "hoot hoot"); }));
    ASSERT_TRUE(poll_until(*bee, [&] { return has_line(*bee, lkv::proto::ChatClan, "Bee", "hoot hoot"); }));
    bee->browse_clans();
    ASSERT_TRUE(run(*bee, [&] { return bee->clan_list.has_value(); }));
    ASSERT_EQ(bee->clan_list->size(), 1u);
    EXPECT_EQ((*bee->clan_list)[0].members, 2);

    // An ID card and a message change.
    ann->set_card_message("Owls forever");
    ASSERT_TRUE(run(*ann, [&] { return ann->id_card && ann->id_card->message == "Owls forever"; }));
    EXPECT_TRUE(ann->id_card->found);
    EXPECT_EQ(ann->id_card->clan, "Owls");
    bee->request_id_card("nobody here");
    ASSERT_TRUE(run(*bee, [&] { return bee->id_card.has_value(); }));
    EXPECT_FALSE(bee->id_card->found);
    EXPECT_EQ(bee->id_card->code_name, "nobody here");
}

TEST_F(SocialStubTest, RewardsBoxesCoinsCapsuleAndStaff) {
    auto ann = player("Ann", 0, 5000, 10);
    auto sam = player("Sam", 2);

    // A reward claimed twice: the second is refused.
    ann->request_rewards();
    ASSERT_TRUE(run(*ann, [&] { return ann->rewards.has_value(); }));
    EXPECT_FALSE(ann->rewards->signed_today);
    ASSERT_EQ(ann->rewards->week.size(), 7u);
    ann->claim_reward(lkv::proto::ClaimSignIn, 0);
    ASSERT_TRUE(run(*ann, [&] { return ann->rewards->signed_today; }));
    EXPECT_EQ(ann->web.sp, 5100u);
    ann->notices.clear();
    ann->claim_reward(lkv::proto::ClaimSignIn, 0);
    ASSERT_TRUE(run(*ann, [&] { return !ann->notices.empty(); }));
    EXPECT_EQ(ann->notices.back().kind, 2);
    EXPECT_EQ(ann->notices.back().text, "Today's reward is collected already.");

    // A box: granted by staff, opened once.
    const std::string ann_id = std::to_string(ids["Ann"]);
    sam->global_staff_edit(ann_id, lkv::proto::FieldGrantBox, 1, "0");
    ASSERT_TRUE(run(*sam, [&] { return !sam->staff_results.empty(); }));
    EXPECT_TRUE(sam->staff_results.back().ok);
    ann->open_box(0);
    ASSERT_TRUE(run(*ann, [&] { return ann->box_result.has_value(); }));
    EXPECT_TRUE(ann->box_result->ok);
    EXPECT_EQ(ann->box_result->amount, 100u);
    ann->box_result.reset();
    ann->open_box(0);
    ASSERT_TRUE(run(*ann, [&] { return ann->box_result.has_value(); }));
    EXPECT_FALSE(ann->box_result->ok);
    EXPECT_EQ(ann->box_result->text, "You hold no such box.");

    // Coins bought, then a capsule of the service turned with them.
    Value shop = Value::object();
    Value capsule = Value::object();
    capsule["id"] = 5;
    capsule["name"] = "Red";
    capsule["coins"] = 2;
    Value prize = Value::object();
    prize["kind"] = 3;
    prize["lo"] = 40;
    prize["hi"] = 40;
    capsule["prizes"].push(std::move(prize));
    shop["capsules"].push(std::move(capsule));
    shop["bags"] = Value::array();
    shop["entries"] = Value::array();
    shop["coin_price"] = 10;
    Value config = Value::object();
    config["config"] = std::move(shop);
    ASSERT_TRUE(stub.admin_json("POST", "/_stub/ksshop", config).is_object());
    ann->buy_coins(5);
    ASSERT_TRUE(run(*ann, [&] { return !ann->service_results.empty(); }));
    EXPECT_TRUE(ann->service_results.back().ok);
    EXPECT_EQ(ann->service_results.back().op, lkv::proto::RequestBuyCoins);
    EXPECT_EQ(ann->web.coins, 15u);
    ann->refresh_ks_shop();
    ASSERT_TRUE(run(*ann, [&] { return ann->ks_shop.has_value(); }));
    ASSERT_NE(ann->find_capsule(5), nullptr);
    ann->turn_capsule(5);
    ASSERT_TRUE(run(*ann, [&] { return !ann->capsule_results.empty(); }));
    EXPECT_TRUE(ann->capsule_results.back().ok);
    EXPECT_EQ(ann->capsule_results.back().prize.kind, 3);
    EXPECT_EQ(ann->web.coins, 13u);

    // Staff find: refused to a plain account, done for role 2.
    ann->global_staff_find("sa");
    ASSERT_TRUE(run(*ann, [&] { return !ann->staff_results.empty(); }));
    EXPECT_FALSE(ann->staff_results.back().ok);
    EXPECT_EQ(ann->staff_results.back().text, "Only Quorvane staff may do that.");
    sam->staff_results.clear();
    sam->global_staff_find("an");
    ASSERT_TRUE(run(*sam, [&] { return sam->staff_account.has_value(); }));
    EXPECT_EQ(sam->staff_account->code_name, "Ann");
    EXPECT_EQ(sam->staff_account->label, "#" + ann_id + " Ann_user");

    // A password reset: the temporary password reaches the staff row, marked secret, and no log.
    const std::string log_path = (dir / "client.log").string();
    eng::log::open(log_path, false);
    sam->global_staff_reset_password(ann_id, "asked for the e-mail");
    ASSERT_TRUE(run(*sam, [&] { return !sam->staff_results.empty(); }));
    eng::log::close();
    const lkv::ServiceResult row = sam->staff_results.back();
    EXPECT_TRUE(row.ok);
    EXPECT_TRUE(row.secret);
    const size_t at = row.text.find(" Temporary password: ");
    ASSERT_NE(at, std::string::npos) << row.text;
    const std::string temporary = row.text.substr(at + 21);
    ASSERT_GE(temporary.size(), 8u);
    std::ifstream in(log_path);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find(temporary), std::string::npos);
    // The stand-in's own record hides it as well.
    const Value log = stub.admin_json("GET", "/_stub/log?since=0");
    EXPECT_EQ(log.dump().find(temporary), std::string::npos);
    // And it signs Ann in.
    lkv::Session again;
    ASSERT_TRUE(again.set_ks_address(stub.url(), dir / "again.dat"));
    again.ks_sign_in("Ann_user", temporary, false, false);
    ASSERT_TRUE(run(again, [&] { return !again.web.signing_in; }));
    EXPECT_TRUE(again.web.signed_in) << again.account_text;
    EXPECT_TRUE(again.web.must_change);
}

}  // namespace
