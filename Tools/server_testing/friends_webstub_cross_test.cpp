// Two players against the stand-in service and a real game server: a friend request accepted,
// a whisper through the poll, an invitation into a room answered yes, "Appear offline" seen from
// the friend's list, and a whisper to someone away kept in their inbox.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Game/Client/Session/session.h"
#include "Game/Packs/manifest.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

class FriendsStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
        ASSERT_TRUE(host.start(stub, dir / "server", &error)) << error;
    }

    std::unique_ptr<lkv::Session> player(const std::string& name) {
        ids[name] = lkvs::testing::add_stub_account(stub, {.name = name});
        auto s = std::make_unique<lkv::Session>();
        s->poll_mode = lkv::Session::PollChat;
        EXPECT_TRUE(s->set_ks_address(stub.url(), dir / (name + ".dat")));
        s->cache_folder = dir / (name + "-cache");
        s->packs_callback = [this](const std::vector<std::filesystem::path>& files, const Value& manifest,
                                   const std::string& id, std::string* error) {
            lkv::pack::Registry::Set set;
            if (files.empty() || !lkv::pack::read_manifest(manifest, set, error)) return false;
            set.text = id;
            client_packs.install(std::move(set));
            return true;
        };
        sessions.push_back(s.get());
        s->ks_sign_in(name + "_user", "password1", false, false);
        EXPECT_TRUE(run([&] { return !s->web.signing_in; }));
        EXPECT_TRUE(s->web.signed_in) << s->account_text;
        s->poll_intervals[lkv::Session::PollChat] = 0.25;  // what the poll brings comes soon
        return s;
    }

    // Pumps the sessions and the server on the wall clock until the condition holds; the limit
    // guards a hang.
    bool run(const std::function<bool()>& done) {
        const double give_up = eng::clock_seconds() + 30;
        while (!done()) {
            const double now = eng::clock_seconds();
            if (now > give_up) return false;
            for (lkv::Session* s : sessions) {
                s->client.drain(0.001);
                s->pump(now);
                s->flush(now);
            }
            host.server->tick(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Onto the server and into its first channel.
    void join(lkv::Session& s) {
        const std::string address = "127.0.0.1:" + std::to_string(host.server->port());
        ASSERT_TRUE(s.connect(address, eng::clock_seconds(), host.id, ""));
        ASSERT_TRUE(run([&] { return s.state == lkv::Session::OnServer || s.state == lkv::Session::Failed; }));
        ASSERT_EQ(s.state, lkv::Session::OnServer) << s.join_error;
        ASSERT_TRUE(run([&] { return s.channel_list && !s.channel_list->channels.empty(); }));
        s.join_channel(s.channel_list->channels.front().id);
        ASSERT_TRUE(run([&] { return s.channel != 0; }));
    }

    // A's list as the service gives it now, asked again until the entry for `name` satisfies.
    bool friend_becomes(lkv::Session& s, const std::string& name, const std::function<bool(const lkv::FriendEntry&)>& ok) {
        const double give_up = eng::clock_seconds() + 30;
        while (eng::clock_seconds() < give_up) {
            s.friends.reset();
            s.request_friends();
            if (!run([&] { return s.friends.has_value(); })) return false;
            for (const lkv::FriendEntry& f : *s.friends)
                if (f.name == name && ok(f)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static bool has_line(const lkv::Session& s, const std::string& sender, const std::string& text) {
        for (const lkv::TimedChatLine& l : s.lobby_chat)
            if (l.line.scope == lkv::proto::ChatWhisper && l.line.sender == sender && l.line.text == text) return true;
        return false;
    }

    WebStub stub;
    kv1::data::fixtures::TempFolder dir{"friends_stub"};
    lkvs::testing::StubServer host;
    lkv::pack::Registry client_packs;
    lkv::pack::ThreadBinding client_bound{client_packs};
    std::vector<lkv::Session*> sessions;
    std::map<std::string, uint64_t> ids;
};

TEST_F(FriendsStubTest, AskWhisperInviteHideAndLeaveAMessage) {
    auto ann = player("Ann");
    auto bee = player("Bee");

    // Ann asks; Bee's list brings the request and she accepts it (the panel's Accept).
    ann->friend_action(lkv::proto::FriendAdd, "Bee");
    ASSERT_TRUE(run([&] { return bee->pending_friend_requests() == 1; }));
    EXPECT_EQ(bee->friends_waiting(), 1);
    bee->friend_action(lkv::proto::FriendAccept, "Ann");
    ASSERT_TRUE(run([&] { return ann->friends && ann->friends->size() == 1 && ann->friends->front().state == 0; }));
    EXPECT_EQ(bee->pending_friend_requests(), 0);

    // Both on the server: a whisper comes to Bee through the poll.
    join(*ann);
    join(*bee);
    ASSERT_TRUE(friend_becomes(*ann, "Bee", [](const lkv::FriendEntry& f) { return f.online && f.server != 0; }));
    ann->chat(lkv::proto::ChatWhisper, "over here", "Bee");
    ASSERT_TRUE(run([&] { return has_line(*bee, "Ann", "over here"); }));

    // Ann makes a room and invites Bee on the same server; Bee's yes brings her in.
    lkv::RoomSettings room;
    room.title = "Ann's room";
    ann->create_room(room);
    ASSERT_TRUE(run([&] { return ann->room_state.has_value(); }));
    const uint16_t number = ann->room_state->room;
    ann->room_invite("Bee");
    ASSERT_TRUE(run([&] { return !bee->room_invitations.empty(); }));
    EXPECT_EQ(bee->room_invitations.front().inviter, "Ann");
    EXPECT_EQ(bee->room_invitations.front().room, number);
    bee->answer_room_invite(number, true);
    ASSERT_TRUE(run([&] { return bee->room_state && bee->room_state->room == number; }));

    // Bee appears offline: Ann's list shows her offline, and nothing of where she is.
    bee->set_social_settings(2, 0);
    const std::string bee_id = std::to_string(ids["Bee"]);
    ASSERT_TRUE(run([&] {
        return stub.admin_json("GET", "/_stub/state").get("accounts").get(bee_id).get("presence").as_uint(0) == 2;
    }));
    EXPECT_EQ(bee->web.presence, 2);
    ASSERT_TRUE(friend_becomes(*ann, "Bee", [](const lkv::FriendEntry& f) { return !f.online && f.where.empty(); }));

    // Bee leaves the server and the game (the poll says "away"): a whisper to her waits in her inbox.
    bee->set_social_settings(0, 0);
    bee->disconnect("done");
    bee->poll_away();
    sessions.pop_back();  // Bee's game is closed: nothing of hers runs until she is back
    ASSERT_TRUE(friend_becomes(*ann, "Bee", [](const lkv::FriendEntry& f) { return !f.online; }));
    ann->chat(lkv::proto::ChatWhisper, "call me back", "Bee");
    ASSERT_TRUE(run([&] {
        for (const lkv::proto::Notice& n : ann->notices)
            if (n.text == "Bee is away: the whisper waits in their inbox.") return true;
        return false;
    }));
    sessions.push_back(bee.get());
    bee->inbox.reset();
    bee->request_mail();
    ASSERT_TRUE(run([&] { return bee->inbox.has_value(); }));
    bool kept = false;
    for (const lkv::MailItem& m : bee->inbox->items) kept = kept || (m.from == "Ann" && m.text == "call me back");
    EXPECT_TRUE(kept);
    EXPECT_FALSE(has_line(*bee, "Ann", "call me back"));
    ann->disconnect("done");
}

}  // namespace
