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
#include "Tools/server_testing/stub_players_test.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

class FriendsStubTest : public lkvs::testing::StubPlayersTest {
protected:
    FriendsStubTest() : StubPlayersTest("friends_stub") {}

    std::unique_ptr<lkv::Session> player(const std::string& name) {
        auto s = new_player({.name = name}, [](lkv::Session& s) { s.poll_mode = lkv::Session::PollChat; });
        s->poll_intervals[lkv::Session::PollChat] = 0.25;  // what the poll brings comes soon
        return s;
    }

    // Onto the server and into its first channel.
    void join(lkv::Session& s) {
        ASSERT_NO_FATAL_FAILURE(StubPlayersTest::join(s));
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
