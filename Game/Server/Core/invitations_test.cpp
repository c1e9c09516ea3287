/*
 * Drives a server through encoded client messages and checks the notices, cards and seats that
 * come of invitations, of following a friend on arrival, and the presence line. Most tests build a
 * Scene, change one thing in it, send a message and compare what each peer was sent. Time is the
 * scene's own now, moved by hand, so expiry and pace are tested to the tenth of a second. Accounts
 * are the peer's number plus 100: Ana, peer 1, is 101 and Bo is 102.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Game/Rules/modes.h"
#include "Game/Server/Core/social_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;

// The ticket key is installed once for the whole suite and dropped after it; the arrival test
// needs it, since its joins go through a minted ticket.
class InvitationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

std::vector<uint8_t> invite(const std::string& name) {
    lkv::proto::RoomInvite m;
    m.code_name = name;
    return lkv::proto::encode(m);
}

std::vector<uint8_t> answer(uint16_t room, bool accept) {
    lkv::proto::RoomInviteAnswer m;
    m.room = room;
    m.accept = accept;
    return lkv::proto::encode(m);
}

// Ana (1) sits in waiting room 5 of channel 1; Bo (2) is in that channel's lobby; Cy (3), Dee (4).
struct Scene : Social {
    // Points at the server's own room, so a test changes the live room through it. It is good only
    // as long as that room exists.
    Room* five = nullptr;
    Scene() {
        start();
        players({"Ana", "Bo", "Cy", "Dee"});
        five = &room(5);
        five->settings.title = "Night owls";
        five->settings.map = "depot";
        seat(*five, 1, 2);
        // Bo gets the room's channel but no seat, so an invitation to him passes unless a case
        // puts something in the way.
        peer(2).channel = 1;
    }
};

// Each case breaks one condition of Server::invite and expects that condition's notice alone, or
// none, and whether the card reached Bo. In the expected notices 0 goes with a sent invitation and
// 2 with a refusal.
TEST_F(InvitationTest, InviteChecksInOrder) {
    using Setup = std::function<void(Scene&)>;
    const struct {
        const char* what;
        Setup setup;
        std::string name;
        Notes told;       // the inviter's notices
        bool card_to_bo;  // RoomInvited reached Bo
    } cases[] = {
        {"no room", [](Scene& s) { s.peer(1).room = 0; }, "Bo",
         {{2, "You invite soldiers from a room: make one, or join one, first."}}, false},
        {"unknown", nullptr, "  Zed ", {{2, "Zed is not on this server: invite them through your friends list."}},
         false},
        {"blocked by the target", [](Scene& s) { s.soldier(2).blocked.push_back(101); }, "bo",
         {{2, "bo is not on this server: invite them through your friends list."}}, false},
        {"staff pass a block",
         [](Scene& s) {
             // 101 is Ana's account: Bo blocks her, but her server role makes her staff, so the
             // block is passed over.
             s.soldier(2).blocked.push_back(101);
             s.soldier(1).server_role = 1;
         },
         "bo", {{0, "You invited Bo to the room."}}, true},
        {"oneself", nullptr, "Ana", {}, false},
        {"in this room", [](Scene& s) { s.seat(*s.five, 2, 2); }, "Bo", {{2, "Bo is in this room already."}}, false},
        {"in a match",
         [](Scene& s) {
             // Bo is seated in a room whose state is not waiting, which picks the "in a match"
             // text over "in a room already".
             Room& r = s.room(6);
             r.state = 2;
             s.seat(r, 2, 2);
         },
         "Bo", {{2, "Bo is in a match."}}, false},
        {"in another room", [](Scene& s) { s.seat(s.room(6), 2, 2); }, "Bo", {{2, "Bo is in a room already."}},
         false},
        {"not taking invitations", [](Scene& s) { s.peer(2).takes_invitations = false; }, "Bo",
         {{2, "Bo is not taking invitations."}}, false},
        {"full", [](Scene& s) { s.five->settings.players = 1; }, "Bo", {{2, "The room is full."}}, false},
        {"under way, nobody mid-game",
         [](Scene& s) {
             s.five->state = 2;
             s.five->settings.join_in_progress = false;
         },
         "Bo", {{2, "The game is under way and takes nobody mid-game: invite them when it is over."}}, false},
        {"under way, mid-game joins on", [](Scene& s) { s.five->state = 2; }, "Bo",
         {{0, "You invited Bo to the room."}}, true},
        {"removed", [](Scene& s) { s.five->timed_removals[102] = s.now + 5; }, "Bo",
         {{2, "Bo was removed from this room and cannot come back yet."}}, false},
        {"a removal that ran out", [](Scene& s) { s.five->timed_removals[102] = s.now; }, "Bo",
         {{0, "You invited Bo to the room."}}, true},
        {"channel rule", [](Scene& s) { s.five->channel = 6; }, "Bo",
         {{2, "Bo cannot enter this channel (Officers Only)."}}, false},
        {"channel rule, staff target",
         [](Scene& s) {
             // Channel 6 would refuse Bo by its entry rules, as the case before shows; his staff
             // role skips that check.
             s.five->channel = 6;
             s.soldier(2).server_role = 2;
         },
         "Bo", {{0, "You invited Bo to the room."}}, true},
    };
    for (const auto& c : cases) {
        // A fresh server for each case keeps invitations, pace and blocks from leaking into the
        // next.
        Scene s;
        if (c.setup) c.setup(s);
        s.send(1, invite(c.name));
        EXPECT_EQ(s.notices(1), c.told) << c.what;
        EXPECT_EQ(s.got<lkv::proto::RoomInvited>(2).size(), c.card_to_bo ? 1u : 0u) << c.what;
    }
}

// Checks the card's contents, then walks one invitation through the one-second pace and the
// ten-second wait before a renewal.
TEST_F(InvitationTest, TheCardThePaceAndRenewal) {
    Scene s;
    // A game under way still takes players mid-game by default, so the invitation goes out, and
    // the card's last field, playing, must be true.
    s.five->state = 2;
    s.send(1, invite("Bo"));
    const auto cards = s.got<lkv::proto::RoomInvited>(2);
    ASSERT_EQ(cards.size(), 1u);
    // Room 5 from Ana, with 1 of 16 seats taken, in channel 1, Boot Camp.
    EXPECT_EQ(cards[0], (lkv::proto::RoomInvited{5, "Ana", "Night owls", 0, "depot", 1, 16, 1, "Boot Camp", true}));
    EXPECT_DOUBLE_EQ(s.five->invitations.at(102).expiry, s.now + 60);

    const double t0 = s.now;
    const struct {
        double at;
        const char* to;
        Notes told;
        bool card;
    } steps[] = {
        {0.5, "Cy", {{2, "One invitation a second."}}, false},
        {1.5, "Bo", {{2, "You invited Bo a moment ago."}}, false},
        {8.9, "Bo", {{2, "You invited Bo a moment ago."}}, false},
        {10.1, "Bo", {{0, "You invited Bo to the room."}}, true},
    };
    // Times count from the first invitation. At 0.5 s the pace stops Cy. At 1.5 and 8.9 s Bo's
    // invitation has 58.5 and 51.1 s left, more than 50, so it is too soon; at 10.1 s it has 49.9
    // and is renewed. The refusals for Bo also stamp the pace, and 10.1 is 1.2 s after the last.
    for (const auto& step : steps) {
        s.sent.clear();
        s.now = t0 + step.at;
        s.send(1, invite(step.to));
        EXPECT_EQ(s.notices(1), step.told) << step.at;
        EXPECT_EQ(s.got<lkv::proto::RoomInvited>(2).size(), step.card ? 1u : 0u) << step.at;
    }
    // The renewal starts a full 60 s from its own moment and does not add to the old expiry.
    EXPECT_DOUBLE_EQ(s.five->invitations.at(102).expiry, t0 + 10.1 + 60);
}

// Bo has an invitation to room 5 in every case; before then changes the scene, and his answer is
// checked by the notices on both sides and by the room he ends in, 0 meaning none.
TEST_F(InvitationTest, Answers) {
    using Setup = std::function<void(Scene&)>;
    const struct {
        const char* what;
        Setup before;  // after the invitation went out
        uint16_t room;
        bool accept;
        Notes to_bo, to_ana;
        uint16_t bo_room;
    } cases[] = {
        {"accepted", nullptr, 5, true, {}, {{1, "Bo came on your invitation."}}, 5},
        {"turned down", nullptr, 5, false, {}, {{0, "Bo turned down your invitation."}}, 0},
        {"accepted after 61 s", [](Scene& s) { s.now += 61; }, 5, true, {{2, "That invitation has run out."}}, {}, 0},
        {"turned down after 61 s", [](Scene& s) { s.now += 61; }, 5, false, {}, {}, 0},
        {"no invitation for that room", nullptr, 6, true, {{2, "That room is gone."}}, {}, 0},
        {"from inside another room", [](Scene& s) { s.seat(s.room(6), 2, 2); }, 5, true,
         {{2, "Leave your room first."}}, {}, 6},
        {"the room closing", [](Scene& s) { s.five->closing = true; }, 5, true, {{3, "That room is closing."}}, {},
         0},
        {"into another channel",
         [](Scene& s) {
             // Ana moves along with the room, so Bo must change from channel 1 to 3 before he can
             // take a seat.
             s.five->channel = 3;
             s.peer(1).channel = 3;
         },
         5, true, {}, {{1, "Bo came on your invitation."}}, 5},
        {"inviter gone elsewhere", [](Scene& s) { s.peer(1).room = 0; }, 5, false, {}, {}, 0},
    };
    for (const auto& c : cases) {
        Scene s;
        s.send(1, invite("Bo"));
        if (c.before) c.before(s);
        // Drops the notices of the invitation itself, so that only those of the answer are
        // compared.
        s.sent.clear();
        s.send(2, answer(c.room, c.accept));
        EXPECT_EQ(s.notices(2), c.to_bo) << c.what;
        EXPECT_EQ(s.notices(1), c.to_ana) << c.what;
        EXPECT_EQ(s.peer(2).room, c.bo_room) << c.what;
        // Whoever got into room 5 must also be in its channel, which the case with channel 3 would
        // otherwise leave untested.
        if (c.bo_room == 5) {
            EXPECT_EQ(s.peer(2).channel, s.five->channel) << c.what;
        }
        if (c.room != 5) continue;
        // Any answer uses the invitation up.
        EXPECT_EQ(s.five->invitations.count(102), 0u) << c.what;
        // With the invitation used up, accepting again must leave Bo where the first answer put
        // him, even after he turned it down or failed to get in.
        s.sent.clear();
        s.send(2, answer(5, true));
        EXPECT_EQ(s.peer(2).room, c.bo_room) << c.what << ": a second answer";
    }
}

// Bo's invitation ends 60 s after the start and Cy's at 61.5 s. At exactly 60 both are kept, at
// 60.6 only Cy's is left, and at 62.1 none.
TEST_F(InvitationTest, UnansweredInvitationsArePrunedByTheTick) {
    Scene s;
    s.send(1, invite("Bo"));
    // More than the one-second pace, or the invitation to Cy would be refused.
    s.now += 1.5;
    s.send(1, invite("Cy"));
    ASSERT_EQ(s.five->invitations.size(), 2u);
    s.now += 58.5;  // Bo's invitation ends now: it may still be accepted
    s.tick(0);
    EXPECT_EQ(s.five->invitations.size(), 2u);
    s.tick(0.6);
    EXPECT_EQ(s.five->invitations.size(), 1u);
    s.tick(1.5);
    EXPECT_TRUE(s.five->invitations.empty());
}

// Cy, account 103, arrives as peer 3 through the whole join, with the friend named in the ticket,
// and must end in the friend's channel and room.
TEST_F(InvitationTest, FollowingAFriendOnArrival) {
    using Setup = std::function<void(Social&)>;
    const struct {
        const char* what;
        Setup setup;        // Bo (2) is the friend
        uint64_t friend_id;
        uint8_t channel;    // where the arrival ends up
        uint16_t room;
        Notes told;
    } cases[] = {
        {"no friend named", nullptr, 0, 0, 0, {}},
        {"friend in a room", [](Social& s) { s.seat(s.room(7, 4), 2, 2); }, 102, 4, 7, {}},
        {"friend in a lobby", [](Social& s) { s.peer(2).channel = 3; }, 102, 3, 0, {{0, "Bo is not in a room now."}}},
        {"friend choosing a channel", nullptr, 102, 0, 0, {{0, "Bo is not in a room now."}}},
        {"friend not here", nullptr, 109, 0, 0, {{0, "Your friend is no longer on this server."}}},
        {"friend's room closing",
         [](Social& s) {
             // The channel move comes before the room join, so a closing room leaves Cy in channel
             // 4 with no seat.
             Room& r = s.room(7, 4);
             r.closing = true;
             s.seat(r, 2, 2);
         },
         102, 4, 0, {{2, "Could not join Bo's room: That room is closing."}}},
    };
    for (const auto& c : cases) {
        // A plain Social and not a Scene: only Ana and Bo are in, and each setup places Bo itself.
        Social s;
        s.start();
        s.players({"Ana", "Bo"});
        if (c.setup) c.setup(s);
        // The join asks for the account's profile, so one must be there before Cy signs in.
        s.profiles.emplace(103, make_profile(103, "Cy"));
        TestTicket t;
        t.account = 103;
        t.code_name = "Cy";
        t.intent_friend = c.friend_id;
        // Hello must come first, as it makes the peer greeted, the state a Join is taken from.
        s.dispatch(3, hello_bytes());
        s.dispatch(3, join_bytes(mint_ticket(t)));
        s.tick();
        // Clears what the handshake sent, so the notices compared below are those from Ready on,
        // where the friend is followed.
        s.sent.clear();
        s.dispatch(3, ready_bytes(s.server->packs().manifest_id()));
        // An assertion that stops the test, because the channel and room say nothing about
        // following if the join itself failed.
        ASSERT_EQ(s.state(3), Peer::joined) << c.what;
        EXPECT_EQ(s.peer(3).channel, c.channel) << c.what;
        EXPECT_EQ(s.peer(3).room, c.room) << c.what;
        EXPECT_EQ(s.notices(3), c.told) << c.what;
    }
}

// Covers the forms in turn: peer 3 has no channel, Bo is in a lobby, and Ana sits in a room that
// first waits and then plays.
TEST_F(InvitationTest, PresenceText) {
    Scene s;
    EXPECT_EQ(test_access(*s.server).presence_text(s.peer(3)), "Choosing a channel");
    EXPECT_EQ(test_access(*s.server).presence_text(s.peer(2)), "Lobby, Boot Camp");
    EXPECT_EQ(test_access(*s.server).presence_text(s.peer(1)), "Room 5: Night owls (waiting, 1/16), Boot Camp");
    s.five->state = 2;
    s.five->settings.mode = 1;
    EXPECT_EQ(test_access(*s.server).presence_text(s.peer(1)),
              std::string("Playing depot (") + lkv::mode_info(1).name + "), Room 5, Boot Camp");
}

}  // namespace
