// The social series in headless calls: what it reads from the session's social caches and room,
// what it sends to the web service and the game server, and the checks it logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Autotest/tour.h"
#include "Game/Autotest/tour_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/sides.h"

namespace lkv {
namespace {

// Checks the chat and seat rules with tables of cases, and the stages through a fixture that runs
// them without a screen. A stage test fills the session, enters a stage by number, calls it at a
// chosen time since that stage began, and then reads the shot name, the UI fields, the sent
// packets and web requests, and the log. Times are often chosen just below and just above a
// stage's wait. The failure count adds up within a test, so later expectations are running totals.
TimedChatLine chat_line(uint8_t scope, const std::string& sender, double at) {
    TimedChatLine l;
    l.line.scope = scope;
    l.line.sender = sender;
    l.line.text = "line";
    l.at = at;
    return l;
}

// The defaults describe a guest on the red team, so a row names only what differs:
// seat(SeatNotReady, true) is a host who has not pressed READY.
proto::RoomState::Seat seat(uint8_t ready, bool host = false, uint8_t team = TeamRed) {
    proto::RoomState::Seat s;
    s.ready = ready;
    s.host = host;
    s.team = team;
    return s;
}

// The scopes are raw numbers, so the rows also fix which values fall into which count; 8 and 9
// must count as global just like 7. One whisper with one global line still fails, because two
// global ones are needed.
TEST(TourSocial, LobbyChatNeedsAWhisperAndTwoGlobalLines) {
    struct Row {
        std::vector<uint8_t> scopes;
        ChatScopeCounts want;
        bool ok;
    };
    const Row rows[] = {
        {{}, {0, 0, 0, 0}, false},
        // Global lines of any number never stand in for the whisper.
        {{7, 7, 7, 7, 7, 8, 9}, {0, 0, 0, 7}, false},
        {{4, 7}, {0, 1, 0, 1}, false},
        {{0, 4, 6, 7, 7}, {1, 1, 1, 2}, true},
        // Room, match and team lines count nowhere.
        {{1, 2, 3, 4, 7, 7}, {0, 1, 0, 2}, true},
    };
    for (const Row& r : rows) {
        std::deque<TimedChatLine> history;
        for (uint8_t scope : r.scopes) history.push_back(chat_line(scope, "Bob", 1));
        const ChatScopeCounts n = count_chat_scopes(history);
        EXPECT_EQ(n.lobby, r.want.lobby);
        EXPECT_EQ(n.whisper, r.want.whisper);
        EXPECT_EQ(n.clan, r.want.clan);
        EXPECT_EQ(n.global, r.want.global);
        EXPECT_EQ(lobby_chat_ok(n), r.ok) << r.scopes.size() << " lines";
    }
}

TEST(TourSocial, FreshGlobalLineFromAnotherSoldier) {
    // The stage began at 100; it is 110 now.
    struct Row {
        TimedChatLine line;
        bool heard;
    };
    // The first and third rows sit on either side of the age limit: at 110, a line from 106.5 is
    // 3.5 s old and passes, while one from 106.0 is exactly 4 s old and does not. The last row
    // shows that scopes above ChatGlobal count too.
    const Row rows[] = {
        {chat_line(proto::ChatGlobal, "Carol", 106.5), true},
        {chat_line(proto::ChatGlobal, "Autotest", 109.0), false},  // the tour's own
        {chat_line(proto::ChatGlobal, "Carol", 106.0), false},     // 4 s old
        {chat_line(proto::ChatGlobal, "Carol", 99.0), false},      // before the stage
        {chat_line(proto::ChatMatch, "Carol", 109.0), false},      // not global
        {chat_line(proto::ChatWhisper, "Carol", 109.0), false},
        {chat_line(proto::ChatGlobal + 1, "Carol", 109.9), true},
    };
    for (const Row& r : rows) {
        const std::deque<TimedChatLine> history{r.line};
        EXPECT_EQ(fresh_global_from_others(history, "Autotest", 100, 110), r.heard)
            << r.line.line.sender << " at " << r.line.at << " scope " << int(r.line.line.scope);
    }
}

TEST(TourSocial, EverySeatReadyAsTheRoomPageCounts) {
    struct Row {
        std::vector<proto::RoomState::Seat> seats;
        bool ready;
    };
    // The last row has a third seat state: a soldier in the inventory is not ready, and the ready
    // guest beside him does not make up for it.
    const Row rows[] = {
        {{seat(SeatNotReady, true)}, true},                                      // the host alone
        {{seat(SeatNotReady, true), seat(SeatReady)}, true},                     // host and a ready guest
        {{seat(SeatNotReady, true), seat(SeatNotReady)}, false},                 // a guest not ready
        {{seat(SeatNotReady, true), seat(SeatNotReady, false, TeamObserver)}, true},  // an observer
        {{seat(SeatNotReady, true), seat(SeatReady), seat(SeatInventory)}, false},
    };
    for (const Row& r : rows) {
        proto::RoomState room;
        room.seats = r.seats;
        EXPECT_EQ(every_seat_ready(room), r.ready) << r.seats.size() << " seats";
    }
}

class TourSocialFrames : public TourFrames {
protected:
    TourSocialFrames() {
        app.session.web.signed_in = true;
        app.screen = Screen::lobby;
    }
    // Friends, inbox and clan as the service gave them: Bob asking, one mail of his and one system
    // mail; no clan.
    void social_received() {
        // The system mail stands first in the inbox, so a pick of the soldier's mail (7) proves
        // that the search skips system mail instead of taking the front. The clan is present but
        // without membership, which satisfies stage 900 and sends stage 907 down the joining path.
        Session& s = app.session;
        FriendEntry bob;
        bob.name = "Bob";
        bob.state = 1;
        s.friends = std::vector<FriendEntry>{bob};
        Inbox inbox;
        MailItem system;
        system.id = 3;
        system.system = true;
        MailItem from_bob;
        from_bob.id = 7;
        from_bob.from = "Bob";
        inbox.items = {system, from_bob};
        s.inbox = inbox;
        s.clan = proto::ClanState{};
    }
    static proto::RoomInvited invitation(uint16_t room, const char* from) {
        proto::RoomInvited i;
        i.room = room;
        i.inviter = from;
        i.title = "Come along";
        i.players = 3;
        i.limit = 16;
        return i;
    }
    // Searches from the newest request backwards for a URL that contains the path. Without a match
    // it returns an empty body, so a caller's search for a word in it fails.
    std::string last_web_body(std::string_view path) const {
        for (auto it = service.sent.rbegin(); it != service.sent.rend(); ++it)
            if (it->request.url.find(path) != std::string::npos) return it->request.body;
        return {};
    }
};

TEST_F(TourSocialFrames, PendingInvitationFirstNewestShownAllDropped) {
    social_received();
    // The newest invitation is the last in the list, so the answer is expected for room 9 and not
    // for room 4.
    app.session.room_invitations = {invitation(4, "Carol"), invitation(9, "Dave")};
    enter(900);
    call_at(1.4);
    EXPECT_TRUE(sent.empty()) << "nothing before 1.5 s";
    call_at(1.6);
    EXPECT_EQ(app.autotest_shot, "S00_room_invitation");
    EXPECT_EQ(app.autotest_stage, 900);
    EXPECT_LT(app.now - app.autotest_stage_since, 1e-9);  // the clock restarted
    EXPECT_TRUE(app.session.room_invitations.empty());
    // One packet for two invitations: the older one is dropped without any answer being sent.
    ASSERT_EQ(sent.size(), 1u);
    proto::RoomInviteAnswer answer;
    ASSERT_TRUE(proto::decode(sent.front(), answer));
    EXPECT_EQ(answer.room, 9);
    EXPECT_FALSE(answer.accept);
    // Then the lobby, its friends tab.
    app.autotest_shot.clear();
    // The same 1.6 s counts from the restarted clock. With the list now empty, the stage takes its
    // other branch.
    call_at(1.6);
    EXPECT_EQ(app.autotest_shot, "S01_lobby");
    EXPECT_EQ(app.autotest_stage, 901);
    EXPECT_EQ(app.ui_state->lobby_tab, 3);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: social: invited by Dave to room 9 'Come along' (3 / 16)"), std::string::npos);
    EXPECT_EQ(log.find("by Carol"), std::string::npos);
    EXPECT_NE(log.find("autotest: social: 1 on the friend list (1 asking), 2 unread messages; clan (none)"),
              std::string::npos);
}

TEST_F(TourSocialFrames, NoSocialDataEndsTheRun) {
    // Only the inbox is left out. An empty friend list and a clan state without membership count
    // as received, so a single missing answer is enough to end the run.
    app.session.friends = std::vector<FriendEntry>{};
    app.session.clan = proto::ClanState{};
    enter(900);
    call_at(7.9);
    EXPECT_FALSE(app.quit);
    call_at(8.1);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(run().fails, 1);
    EXPECT_NE(log_text().find("the server never sent the friends, the inbox and the clan  <-- FAILED"),
              std::string::npos);
}

TEST_F(TourSocialFrames, InboxPicksTheMailAcceptsTheRequestAndCountsSystemMail) {
    social_received();
    enter(904);
    // The first call runs stage 904, which picks the mail; the second, at the same time into its
    // own stage, runs 905, which acts on the pick.
    call_at(0.7);
    EXPECT_EQ(app.ui_state->friends_tab, 3);
    EXPECT_EQ(app.ui_state->mail_pick, 7u);
    call_at(0.7);
    EXPECT_EQ(app.autotest_stage, 960);
    EXPECT_NE(last_web_body("/v1/friends").find("Bob"), std::string::npos);
    EXPECT_EQ(requests_to("/v1/mail"), 2u);  // read, then save
    call_at(1.1);
    EXPECT_EQ(app.ui_state->friends_tab, 4);
    EXPECT_EQ(app.ui_state->mail_pick, 3u);
    EXPECT_EQ(run().fails, 0);
    // An inbox without system mail fails the check and goes on.
    app.session.inbox->items.erase(app.session.inbox->items.begin());
    enter(960);
    call_at(1.1);
    EXPECT_EQ(app.autotest_stage, 961);
    EXPECT_EQ(run().fails, 1);
    EXPECT_NE(log_text().find("social: 0 from Quorvane, 0 saved"), std::string::npos);
}

TEST_F(TourSocialFrames, WithoutAClanTheSeriesAsksToJoin) {
    social_received();
    enter(907);
    // Each call passes just over the wait of the stage it meets: 1.2 s in 907, 1.5 s in 920, 0.5 s
    // in 921 and 0.6 s in 922.
    call_at(1.3);
    EXPECT_EQ(app.autotest_stage, 920);
    call_at(1.6);
    EXPECT_EQ(app.ui_state->found_name, "Night Owls");
    call_at(0.6);
    EXPECT_EQ(app.autotest_shot, "S08_clans_join");
    EXPECT_EQ(app.ui_state->clan_tab, 4);
    call_at(0.7);
    EXPECT_EQ(app.autotest_shot, "S09_clan_found");
    EXPECT_EQ(app.ui_state->clan_tab, 3);
    const std::string apply = last_web_body("/v1/clan");
    EXPECT_NE(apply.find("apply"), std::string::npos);
    EXPECT_NE(apply.find("Night Owls"), std::string::npos);
    EXPECT_EQ(app.autotest_stage, 923);

    // What the application came to, each from the clan state the service sent back.
    struct Row {
        bool member;
        const char* applied;
        const char* said;
        int fails;
    };
    const Row rows[] = {
        {true, "", "asked to join Night Owls: in at once (it is open)", 0},
        {false, "Night Owls", "asked to join Night Owls: an application waits", 0},
        {false, "", "asked to join Night Owls: nothing waits  <-- FAILED", 1},
    };
    // Adds up the failures expected so far, because the run's count is not reset between rows: 0,
    // 0, then 1.
    int fails = 0;
    for (const Row& r : rows) {
        proto::ClanState state;
        state.member = r.member;
        state.name = r.member ? "Night Owls" : "";
        state.applied = r.applied;
        app.session.clan = state;
        app.ui_state->clans_open = true;
        enter(923);
        call_at(1.3);
        EXPECT_EQ(app.autotest_stage, 930);
        EXPECT_EQ(app.autotest_shot, "S10_clan_asked");
        EXPECT_FALSE(app.ui_state->clans_open);
        fails += r.fails;
        EXPECT_EQ(run().fails, fails) << r.said;
    }
    const std::string log = log_text();
    // Checked after the loop, since the log keeps the lines of all three rows.
    for (const Row& r : rows) EXPECT_NE(log.find(r.said), std::string::npos) << r.said;
}

TEST_F(TourSocialFrames, ClanActionsAcceptOnlyWhenApplicationsWait) {
    // Runs the stage twice, without and with an application. The requests are cleared before each
    // round so that the counts below belong to that round alone.
    for (const bool waiting : {false, true}) {
        proto::ClanState clan;
        clan.member = true;
        clan.name = "Night Owls";
        clan.my_rank = 4;
        if (waiting) clan.applicants.push_back(proto::ClanApplicant{"Dave", 0, 0, false});
        app.session.clan = clan;
        service.sent.clear();
        enter(911);
        call_at(1.6);
        EXPECT_EQ(app.autotest_stage, 912);
        std::vector<std::string> bodies;
        for (const auto& s : service.sent)
            if (s.request.url.find("/v1/clan") != std::string::npos) bodies.push_back(s.request.body);
        // Two requests without an application (promote, set_open) and three with one, the accept
        // between them. It is an ASSERT because the lines below index into the list.
        ASSERT_EQ(bodies.size(), waiting ? 3u : 2u);
        EXPECT_NE(bodies.front().find("promote"), std::string::npos);
        if (waiting) {
            EXPECT_NE(bodies[1].find("accept"), std::string::npos);
        }
        EXPECT_NE(bodies.back().find("set_open"), std::string::npos);
        EXPECT_NE(bodies.back().find("\"open\""), std::string::npos);  // it was closed
        EXPECT_TRUE(app.ui_state->notice_editing);
    }
}

TEST_F(TourSocialFrames, LobbyChatWithoutAWhisperFails) {
    Session& s = app.session;
    // Six global lines are well over the two needed, so the missing whisper alone causes the
    // failure.
    for (int i = 0; i < 6; ++i) s.lobby_chat.push_back(chat_line(proto::ChatGlobal, "Carol", 1));
    s.lobby_chat.push_back(chat_line(proto::ChatLobby, "Dave", 1));
    enter(932);
    call_at(4.9);
    EXPECT_EQ(app.autotest_stage, 932);
    call_at(5.1);
    // A failed chat check does not stop the series: the stage moves on and the room is still asked
    // for.
    EXPECT_EQ(app.autotest_stage, 933);
    EXPECT_EQ(app.autotest_shot, "S14_lobby_chat");
    EXPECT_EQ(run().fails, 1);
    ASSERT_FALSE(sent.empty());
    // Decodes the last packet and compares it with what social_room sets, so a change to the
    // series' room settings shows up here.
    proto::CreateRoom made;
    ASSERT_TRUE(proto::decode(sent.back(), made));
    EXPECT_EQ(made.settings.title, "Autotest social");
    EXPECT_EQ(made.settings.mode, 1);
    EXPECT_EQ(made.settings.target, 100);
    EXPECT_EQ(made.settings.minutes, 10);
    EXPECT_EQ(made.settings.map, "crossroad");
    EXPECT_FALSE(made.settings.clan_room);
    EXPECT_NE(log_text().find("the lobby's chat holds 1 lobby, 0 whisper, 0 clan, 6 global lines  <-- FAILED"),
              std::string::npos);
}

TEST_F(TourSocialFrames, RoomWaitsForEverySeatReadyOrNineSeconds) {
    Session& s = app.session;
    app.screen = Screen::room;
    proto::RoomState room;
    room.seats = {seat(SeatNotReady, true), seat(SeatNotReady)};
    s.room_state = room;
    // Its time of 0 does no harm: the room's count looks at scope only, not at age.
    s.room_chat.push_back(chat_line(proto::ChatGlobal, "Carol", 0));
    enter(938);
    call_at(4.1);
    EXPECT_EQ(app.autotest_stage, 938) << "a guest is not ready";
    s.room_state->seats[1].ready = SeatReady;
    // Each call sets the time since the stage began, so it may go back: now the seats are ready
    // and only the 4 s minimum holds the stage.
    call_at(3.9);
    EXPECT_EQ(app.autotest_stage, 938) << "not before 4 s";
    call_at(4.1);
    EXPECT_EQ(app.autotest_stage, 934);
    EXPECT_EQ(app.autotest_shot, "S15b_room_chat");
    EXPECT_EQ(codes().back(), proto::Msg::StartMatch);
    EXPECT_EQ(run().fails, 0);
    // Alone, nobody to wait for after 9 s: the invited soldier did not come.
    s.room_state->seats.resize(1);
    // Without chat and without a second seat, both checks in the log line fail together, as the
    // text expected at the end shows.
    s.room_chat.clear();
    enter(938);
    call_at(8.9);
    EXPECT_EQ(app.autotest_stage, 934) << "the host alone is every seat ready";
    // A guest who never gets ready holds the start until 9 s.
    s.room_state->seats.push_back(seat(SeatNotReady));
    enter(938);
    call_at(8.9);
    EXPECT_EQ(app.autotest_stage, 938);
    call_at(9.1);
    EXPECT_EQ(app.autotest_stage, 934);
    const std::string log = log_text();
    // The line break closing the expected text proves that no failure mark follows the count.
    EXPECT_NE(log.find("the soldier invited came; in the room, 1 global lines heard\n"), std::string::npos);
    EXPECT_NE(log.find("the soldier invited did NOT come  <-- FAILED; in the room, 0 global lines heard  <-- FAILED"),
              std::string::npos);
}

TEST_F(TourSocialFrames, MatchChatHeardOnlyFromOthersAndFresh) {
    Session& s = app.session;
    app.screen = Screen::match;
    s.room_state = proto::RoomState{};
    enter(935);
    const double began = app.autotest_stage_since;
    s.room_chat.push_back(chat_line(proto::ChatGlobal, "Carol", began - 0.5));  // before the stage
    s.room_chat.push_back(chat_line(proto::ChatGlobal, "Autotest", began + 1));  // the tour's own
    // At 2 s Carol's line is 2.5 s old, young enough but from before the stage, and the tour's own
    // is 1 s old but does not count. Each is refused by a different rule, so the stage keeps
    // waiting.
    call_at(2);
    EXPECT_EQ(app.autotest_stage, 935);
    // Past 12 s the stage gives up, logs the failure and still moves on.
    call_at(12.1);
    EXPECT_EQ(app.autotest_stage, 936);
    EXPECT_EQ(run().fails, 1);
    enter(935);
    s.room_chat.push_back(chat_line(proto::ChatGlobal, "Carol", app.now + 1));
    call_at(4.5);
    EXPECT_EQ(app.autotest_stage, 936) << "3.5 s old at 4.5 s: heard";
    // Still 1, from the first pass: hearing the line adds no failure.
    EXPECT_EQ(run().fails, 1);
    EXPECT_NE(log_text().find("global chat from the others is heard"), std::string::npos);
}

}  // namespace
}  // namespace lkv
