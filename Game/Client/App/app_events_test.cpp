/*
 * Checks how pending session events become actions, by filling in a session, scene, interface
 * state and settings by hand and calling read_session_events on them. The tests compare the kinds
 * and order of the returned actions, then the state left behind in those objects. No App takes
 * part, so the actions are not carried out: a test that needs another screen sets it in the scene
 * itself. Several tests read the same objects a second time to show that an event is reported
 * once.
 */
#include "Game/Client/App/app_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = lkv::EventAction::Kind;
using lkv::Screen;

// Holds the four arguments of one reading. They outlive the call, so a second read() starts from
// what the first one left.
struct Reading {
    lkv::Session s;
    lkv::EventScene scene;
    lkv::UiState ui;
    lkv::Settings settings;

    std::vector<lkv::EventAction> read() {
        return lkv::read_session_events(s, scene, ui, settings);
    }
};

// Reduces the actions to their kinds, so one comparison covers both their number and their order.
std::vector<K> kinds(const std::vector<lkv::EventAction>& actions) {
    std::vector<K> out;
    for (const lkv::EventAction& a : actions) out.push_back(a.kind);
    return out;
}

// Gives the screen after all the actions: the target of the last go, or the starting screen when
// there is none.
Screen last_screen(const std::vector<lkv::EventAction>& actions, Screen start) {
    for (const lkv::EventAction& a : actions) {
        if (a.kind == K::go) start = a.screen;
    }
    return start;
}

TEST(SessionEvents, PollMode) {
    struct Case {
        Screen screen;
        bool friends, text;
        uint8_t want;
    };
    // The match row sets both friends and text and still wants 2, so the match screens come before
    // the chat test. In the lobby either one alone is enough for 0.
    const Case cases[] = {{Screen::match, true, true, 2},   {Screen::loading, false, false, 2},
                          {Screen::lobby, true, false, 0},  {Screen::lobby, false, true, 0},
                          {Screen::servers, false, false, 1}};
    for (const Case& c : cases) {
        Reading r;
        r.scene.screen = c.screen;
        r.ui.friends_open = c.friends;
        r.scene.text_input = c.text;
        // With no event pending, setting the poll mode yields no action.
        EXPECT_TRUE(r.read().empty());
        EXPECT_EQ(r.s.poll_mode, c.want) << lkv::screen_name(c.screen);
    }
}

TEST(SessionEvents, SignIn) {
    Reading r;
    r.scene.screen = Screen::lobby;
    r.ui.signin_open = r.ui.signin_busy = true;
    // Any id other than 0 stands for an open progress notice.
    r.ui.signin_progress = 7;
    r.ui.signin_user = "alice";
    r.ui.signin_password = "hunter2";
    r.s.signed_in_event = true;
    r.s.web.username = "alice";  // no code name yet
    r.s.web.must_change = true;
    auto actions = r.read();
    // The save is expected although the test never sets remember, so it relies on that setting
    // being on by default. The password change adds no action; it only opens its form.
    EXPECT_EQ(kinds(actions), (std::vector<K>{K::finish_progress, K::save_settings, K::go,
                                              K::request_servers}));
    EXPECT_EQ(actions[0].id, 7);
    EXPECT_TRUE(actions[0].ok);
    EXPECT_EQ(actions[0].text, "Signed in as alice.");
    EXPECT_EQ(actions[2].screen, Screen::codename);  // even from another screen
    EXPECT_EQ(r.settings.account, "alice");
    EXPECT_FALSE(r.ui.signin_open || r.ui.signin_busy);
    EXPECT_EQ(r.ui.signin_progress, 0);
    EXPECT_TRUE(r.ui.signin_password.empty());
    EXPECT_TRUE(r.ui.change_password_open);
    EXPECT_FALSE(r.s.signed_in_event);
    EXPECT_TRUE(r.read().empty());  // once only

    // With "remember" off the name is not kept, and a code name skips the codename screen.
    Reading off;
    off.settings.remember = false;
    off.ui.signin_user = "bob";
    off.s.signed_in_event = true;
    off.s.web.code_name = "Bobcat";
    actions = off.read();
    // No progress id was set, so the successful sign-in adds no notice and the server request
    // stands alone.
    EXPECT_EQ(kinds(actions), std::vector<K>{K::request_servers});
    EXPECT_TRUE(off.settings.account.empty());

    // A failure without a progress notice posts the error itself.
    Reading fail;
    fail.ui.signin_busy = true;
    fail.s.account_failed_event = true;
    fail.s.account_text = "Wrong password.";
    actions = fail.read();
    // ASSERT ends the test here on a wrong size, before actions[0] is touched.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, K::notify);
    EXPECT_EQ(actions[0].toast, lkv::ui::Toast::error);
    // The same failure text also stays on the form.
    EXPECT_EQ(fail.ui.form_error, "Wrong password.");
    EXPECT_FALSE(fail.ui.signin_busy);
}

TEST(SessionEvents, JoinKeepsRecentServers) {
    Reading r;
    // Twelve entries fill the list, so one more has to push the oldest out.
    r.settings.recent = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    r.scene.screen = Screen::servers;
    r.scene.joining_name = "Far away";
    r.ui.join_busy = true;
    r.ui.join_progress = 3;
    r.s.state = lkv::Session::OnServer;
    r.s.joined_info = true;
    r.s.server_info.emplace().server_id = 99;
    r.s.server_name = "Far away";
    auto actions = r.read();
    EXPECT_EQ(kinds(actions), (std::vector<K>{K::finish_progress, K::save_settings, K::go}));
    EXPECT_EQ(actions[0].text, "Joined Far away");
    EXPECT_EQ(actions[2].screen, Screen::channels);
    // 99 goes in front, which makes thirteen, and the cut drops 12 from the end.
    EXPECT_EQ(r.settings.recent,
              (std::vector<uint64_t>{99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(r.settings.last_server, "Far away");
    EXPECT_FALSE(r.ui.join_busy);
    // The state is still OnServer with joined_info set; only join_busy has changed since the first
    // read.
    EXPECT_TRUE(r.read().empty());  // the condition needs the joining flag

    // A server joined before moves to the front; This PC never enters the list.
    std::vector<uint64_t> recent = {5, 6, 7};
    // The 7 moves from the end to the front and the length stays 3.
    lkv::remember_recent(recent, 7);
    EXPECT_EQ(recent, (std::vector<uint64_t>{7, 5, 6}));
    Reading pc;
    pc.ui.join_busy = true;
    pc.scene.joining_this_pc = true;
    pc.s.state = lkv::Session::OnServer;
    pc.s.joined_info = true;
    // The id is not 0, so joining_this_pc alone is what keeps 42 out of the list.
    pc.s.server_info.emplace().server_id = 42;
    pc.s.server_info->no_progress = true;
    actions = pc.read();
    EXPECT_TRUE(pc.settings.recent.empty());
    // There is no finish_progress because no progress id was set. The notice comes from
    // no_progress and sits between the save and the screen change.
    EXPECT_EQ(kinds(actions), (std::vector<K>{K::save_settings, K::notify, K::go}));
    EXPECT_EQ(actions[1].text,
              "This PC: nothing played here counts toward your rank, record or SP.");
}

TEST(SessionEvents, JoinFailedAndChannelAndRoom) {
    Reading r;
    r.ui.join_busy = true;
    r.ui.join_progress = 4;
    r.s.join_failed_event = true;
    r.s.join_error = "The server is full.";
    auto actions = r.read();
    // Exactly one action: ending the progress notice takes the place of a separate error notice.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, K::finish_progress);
    EXPECT_FALSE(actions[0].ok);
    EXPECT_EQ(r.ui.join_progress, 0);
    EXPECT_EQ(r.ui.form_error, "The server is full.");

    // Joined, entered a channel and a room in one frame: each screen change counts for the next.
    Reading all;
    all.scene.screen = Screen::servers;
    all.ui.join_busy = true;
    all.s.state = lkv::Session::OnServer;
    all.s.joined_info = true;
    all.s.entered_channel_event = all.s.entered_room_event = true;
    all.s.channel_name = "Free 1";
    actions = all.read();
    // The join goes to channels, the channel event finds channels and goes to lobby, and the room
    // event then goes to room.
    EXPECT_EQ(last_screen(actions, Screen::servers), Screen::room);

    Reading in_match;
    in_match.scene.screen = Screen::match;
    in_match.s.entered_room_event = true;
    // Entering a room during a match leaves the screen alone and says nothing.
    EXPECT_TRUE(in_match.read().empty());
}

TEST(SessionEvents, LeftRoomAndDisconnect) {
    Reading r;
    r.scene.screen = Screen::match;
    r.s.left_room_event = true;
    // A channel other than 0 is what makes the lobby the next screen.
    r.s.channel = 1;
    r.s.left_room_text = "You were kicked.";
    auto actions = r.read();
    EXPECT_EQ(kinds(actions), (std::vector<K>{K::notify, K::drop_world, K::go}));
    EXPECT_EQ(actions[2].screen, Screen::lobby);

    // Watching a recording: only where it returns to changes.
    Reading watch;
    watch.scene.screen = Screen::replay;
    watch.scene.watching_recording = true;
    watch.s.left_room_event = true;
    actions = watch.read();
    EXPECT_EQ(kinds(actions), std::vector<K>{K::recording_return});
    // The channel was left unset, so the recording returns to channels and not to the lobby. With
    // no left-room text there is no notice either.
    EXPECT_EQ(actions[0].screen, Screen::channels);

    Reading gone;
    gone.scene.screen = Screen::lobby;
    gone.s.disconnected_event = true;
    actions = gone.read();
    EXPECT_EQ(kinds(actions), (std::vector<K>{K::drop_world, K::notify, K::go}));
    EXPECT_EQ(actions[1].text, "Disconnected from the server");
    // The first read cleared the flag, so it is raised again for the case with a reason text.
    gone.s.disconnected_event = true;
    gone.s.disconnect_text = "server shutting down";
    actions = gone.read();
    EXPECT_EQ(actions[1].text, "Disconnected from the server: server shutting down");

    Reading out;
    out.scene.screen = Screen::boot;
    out.ui.join_busy = true;
    out.s.signed_out_event = true;
    // At boot, and without an account text, signing out gives no action; only the join flag is
    // reset.
    EXPECT_TRUE(out.read().empty());
    EXPECT_FALSE(out.ui.join_busy);
}

TEST(SessionEvents, QueuesEmptyInOrder) {
    Reading r;
    r.scene.screen = Screen::shop;
    // With the capsule page showing, the reading must leave the capsule row in its queue.
    r.ui.shop_page = lkv::kCapsulePage;
    r.ui.staff_busy = true;
    // Kind 2 lies within the known range and 9 outside it, so the second notice is expected as
    // info.
    r.s.notices = {{2, "a"}, {9, "b"}};
    r.s.shop_results = {{true, "bought"}, {false, "no coins"}};
    r.s.service_results = {{6, true, -1, "mended"}};
    r.s.capsule_results = {{3, true, {}, "capsule"}};
    r.s.staff_results = {{false, "denied"}};
    r.s.vote.shown = r.s.vote.state.running = true;
    r.s.vote.notice = "Vote to kick X";
    auto actions = r.read();
    // In order: two notices, the purchase with its sound, the failed purchase, the service row,
    // the staff row and the vote. The capsule row adds nothing.
    ASSERT_EQ(kinds(actions), (std::vector<K>{K::notify, K::notify, K::notify, K::play_menu,
                                              K::notify, K::notify, K::notify, K::notify}));
    EXPECT_EQ(actions[0].toast, lkv::ui::Toast::warning);
    EXPECT_EQ(actions[1].toast, lkv::ui::Toast::info);
    EXPECT_EQ(actions[3].id, 1);
    EXPECT_EQ(actions[4].toast, lkv::ui::Toast::warning);  // a failed purchase: no sound
    EXPECT_EQ(actions[6].text, "denied");
    EXPECT_EQ(actions[7].text, "Vote to kick X");
    EXPECT_FALSE(r.ui.staff_busy);
    EXPECT_EQ(r.s.capsule_results.size(), 1u);  // the capsule page reads them
    EXPECT_TRUE(r.s.notices.empty() && r.s.shop_results.empty());
    // The capsule row is still queued, yet with no turn running it causes no action.
    EXPECT_TRUE(r.read().empty());
}

// Off the machine's page the turning capsule's row waits for the page; a turn whose row never
// comes is given up after 15 s, or at once when its server (capsules from 1000) is left.
TEST(SessionEvents, CapsuleTurnsAwayFromThePage) {
    Reading r;
    r.scene.screen = Screen::lobby;
    r.scene.clock = 100;
    r.s.state = lkv::Session::OnServer;
    r.ui.capsule_turn.capsule = 5;
    r.ui.capsule_turn.started = 99;
    // Only the row of capsule 5 matches the running turn. The one for 7 is told at once and leaves
    // the queue.
    r.s.capsule_results = {{7, true, {}, "other"}, {5, true, {}, "ours"}};
    auto actions = r.read();
    ASSERT_EQ(kinds(actions), std::vector<K>{K::notify});
    EXPECT_EQ(actions[0].text, "other");
    ASSERT_EQ(r.s.capsule_results.size(), 1u);
    // The turn is now 101 s old, far past the limit of 15.
    r.scene.clock = 200;  // its row waits: no time-out
    EXPECT_TRUE(r.read().empty());
    EXPECT_GE(r.ui.capsule_turn.started, 0);

    struct Case {
        uint16_t capsule;
        double clock;
        uint32_t state;
        const char* text;  // nullptr: the turn goes on
    } cases[] = {
        {5, 113.9, lkv::Session::OnServer, nullptr},
        {5, 115, lkv::Session::OnServer, lkv::kCapsuleNoAnswer},
        {5, 101, lkv::Session::Idle, nullptr},  // the service's capsule does not need the server
        {1000, 101, lkv::Session::Idle, lkv::kCapsuleServerLeft},
        {1000, 101, lkv::Session::OnServer, nullptr},
    };
    for (const Case& c : cases) {
        Reading w;
        w.scene.screen = Screen::shop;
        w.scene.clock = c.clock;
        w.s.state = c.state;
        w.ui.capsule_turn.capsule = c.capsule;
        w.ui.capsule_turn.started = 100;
        actions = w.read();
        if (!c.text) {
            EXPECT_TRUE(actions.empty()) << c.capsule << " " << c.clock;
            // A start of 0 or more means the turn is still running.
            EXPECT_GE(w.ui.capsule_turn.started, 0);
            continue;
        }
        ASSERT_EQ(kinds(actions), std::vector<K>{K::notify}) << c.capsule << " " << c.clock;
        EXPECT_EQ(actions[0].toast, lkv::ui::Toast::warning);
        EXPECT_EQ(actions[0].text, c.text);
        // Giving up resets the turn, which leaves its start below 0.
        EXPECT_LT(w.ui.capsule_turn.started, 0);
    }
}

// A temporary password shown to staff stays a passing notification, marked so nothing keeps it.
TEST(SessionEvents, SecretStaffRowsAreMarked) {
    Reading r;
    // The third field is the secret mark. The second row leaves it out and must come through
    // unmarked.
    r.s.staff_results = {{true, "Reset. Temporary password: hunter22", true}, {true, "Done."}};
    auto actions = r.read();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, K::notify);
    EXPECT_TRUE(actions[0].secret);
    EXPECT_FALSE(actions[1].secret);
}

TEST(SessionEvents, MatchLoadEndsARecordingFirst) {
    Reading r;
    r.scene.screen = Screen::replay;
    r.scene.watching_recording = true;
    r.s.match_load.emplace();
    // The order matters: the recording has to stop before the match load starts.
    EXPECT_EQ(kinds(r.read()), (std::vector<K>{K::stop_replay, K::start_match_load}));
    r.scene.screen = Screen::loading;
    r.scene.watching_recording = false;
    // match_load is still set after the first read. The loading screen alone keeps the load from
    // being requested again.
    EXPECT_TRUE(r.read().empty());
}

}  // namespace
