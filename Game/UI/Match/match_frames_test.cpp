// The match pages and dialogs in headless frames: an App without a window with a match world in
// it, the session put in a room by the server's own messages, clicks and keys played into the UI
// library and the window's input, and the game messages sent, as the send observer sees them.
#include <gtest/gtest.h>

#include <imgui.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

// Plays the match pages and dialogs frame by frame and checks the UI state, the screen and the
// messages that result. A test puts the session in a room with enter_room, usually adds a ready
// world with start_match, then alternates frame and the click helpers. Clicks by name need an
// earlier frame, since a button's place is known only once its page has drawn it. Messages pile up
// in sent until a test clears it, so counts cover all since the last clear. Time is app.now, which
// moves on as frames are drawn.
template <class T>
std::vector<uint8_t> encoded(const T& m) {
    return proto::encode(m);
}

// The UI frames are declared before the App, so the App is destroyed first, while the UI it draws
// into still exists.
class MatchFrames : public ::testing::Test {
protected:
    MatchFrames() {
        ui::fit_canvas(800, 600, {});
        ui::set_time(0);
        app.windowless = true;
        app.client_folder.set_folder(testing::standard_folder());
        app.loader_done = true;
        app.autotest_on = true;  // the pages say where their buttons lie
        app.test_mode = true;
        app.now = 50;
        install_lobby_screens(app);
        install_match_screens(app);
        testing::join_test_server(app, sent);
        // Drops what joining the server sent, so that each test counts from zero.
        sent.clear();
    }
    // The world goes while the App it was built on is still whole. The UI's timers live outside
    // the App, so they are dropped here to keep one test's timing out of the next.
    ~MatchFrames() override {
        app.world.reset();
        ui::forget_timers("");
    }

    // A team room with a teammate, an opponent and an observer.
    void enter_room(uint8_t mode = ModeTeamBattle) {
        proto::RoomState room;
        room.room = 5;
        room.settings.map = "arena";
        room.settings.mode = mode;
        const auto seat = [](uint32_t peer, const char* name, uint8_t team, uint8_t slot) {
            proto::RoomState::Seat s;
            s.peer = peer;
            s.code_name = name;
            s.team = team;
            s.slot = slot;
            return s;
        };
        // Peer 7 is the player under test. Teams 0 and 1 are the two sides and team 3 observes;
        // the player lists below rely on the order Bob, Cyd, Dee.
        room.seats = {seat(7, "Ann", 0, 0), seat(9, "Bob", 0, 1), seat(11, "Cyd", 1, 8), seat(13, "Dee", 3, 16)};
        // Goes through the session's own message handling instead of setting room_state by hand. A
        // second call replaces the room, which is how a test changes the mode.
        app.session.dispatch(encoded(room));
    }
    // A ready world in the App, on the match screen.
    GameWorld& start_match() {
        auto made = std::make_unique<GameWorld>(app);
        // Taken before the pointer is moved into the App; the move leaves the object where it is,
        // so the reference stays good until app.world is replaced or reset.
        GameWorld& w = *made;
        // The world reads the App's clock at each call, so both move together.
        w.clock_source = [this] { return app.now; };
        // What the world itself sends is dropped, so sent holds only the session's messages.
        w.sender = [](std::vector<uint8_t>, bool) {};
        testing::test_access(w).take_roster(testing::arena_load(ModeTeamBattle, 7), 0);
        // Set by hand to skip loading; with 0 the match screen would draw the loading page.
        w.ready = 1;
        w.alive = 1;
        app.world = std::move(made);
        app.go(Screen::match);
        return w;
    }

    // Draws one App frame, then closes the input's frame. A leave asked for by a button is carried
    // out only after the drawing, so the world is not dropped while its own page is still using
    // it.
    void frame() {
        testing::draw_frame(frames, app);
        app.window.input.end_frame();
        if (app.leave_requested) app.take_leave();
    }
    void click_at(ImVec2 p) { testing::click_with(frames, p, [this] { frame(); }); }
    // Looks for the name before indexing, so a missing button fails here by name. The assertion
    // ends only this helper, and the test goes on after it.
    void click_spot(const std::string& name) {
        ASSERT_TRUE(ui::tour_spots().count(name)) << name;
        const auto& s = ui::tour_spots()[name];
        click_at(ImVec2(s.x, s.y));
    }
    // Takes page coordinates, as the dialogs lay out their rows, and turns them into screen ones.
    void click_page(float x, float y) { click_at(ui::page_point(x, y)); }
    std::vector<proto::Msg> codes() const { return testing::sent_codes(sent); }
    // The first byte of a message is its code. at() throws on an empty message, so one fails the
    // test instead of being passed over.
    size_t count_sent(proto::Msg code) const {
        size_t n = 0;
        for (const auto& m : sent) n += m.at(0) == uint8_t(code);
        return n;
    }
    // Decodes the newest message only, so it must be of type T. With nothing sent, or on a failed
    // decode, the test is marked failed and out is still returned; a fatal assertion cannot be
    // used in a function that returns a value.
    template <class T>
    T last_sent() {
        T out;
        EXPECT_FALSE(sent.empty());
        if (!sent.empty()) {
            EXPECT_TRUE(proto::decode(sent.back(), out));
        }
        return out;
    }

    Tessel::test::HeadlessFrames frames;
    App app{eng::DeviceKind::gles};
    std::vector<std::vector<uint8_t>> sent;
};

TEST_F(MatchFrames, EscapeOpensTheMenuAndResumeClosesIt) {
    enter_room();
    GameWorld& w = start_match();
    app.window.input.set_key(0x1B, true);
    // The key is fed straight to the world's input step, then released before any page is drawn.
    testing::test_access(w).update_input(1.0f / 60);
    app.window.input.set_key(0x1B, false);
    app.window.input.end_frame();
    ASSERT_TRUE(w.menu_open);
    frame();
    click_spot("Resume");
    EXPECT_FALSE(w.menu_open);
    EXPECT_TRUE(sent.empty());
    // Five items for a player, and no staff panel.
    w.menu_open = 1;
    frame();
    EXPECT_FALSE(ui::tour_spots().count("Staff panel  (F9)"));
}

TEST_F(MatchFrames, LeaveTheMatchSendsLeaveMatchAndEndsInTheRoom) {
    enter_room();
    GameWorld& w = start_match();
    w.menu_open = 1;
    frame();
    click_spot("Leave the match");
    // The click set the leave request during drawing, and frame then took it. The session still
    // holds the room, so the way out ends there and not in the server list.
    EXPECT_EQ(count_sent(proto::Msg::LeaveMatch), 1u);
    EXPECT_EQ(app.screen, Screen::room);
    EXPECT_FALSE(app.world);
}

TEST_F(MatchFrames, TheMenuOpensTheDialogsWithNobodyChosen) {
    enter_room();
    GameWorld& w = start_match();
    UiState& ui = *app.ui_state;
    // A target left over from before, so the zero below proves that the menu item cleared it.
    ui.report_target = 9;
    w.menu_open = 1;
    frame();
    click_spot("Report a player");
    EXPECT_TRUE(ui.report_open);
    EXPECT_EQ(ui.report_target, 0u);
}

TEST_F(MatchFrames, AChosenRowReasonAndWordsAreReported) {
    enter_room();
    start_match();
    UiState& ui = *app.ui_state;
    ui.report_open = true;
    frame();
    // Report stays off until someone is chosen.
    click_spot("Report");
    EXPECT_EQ(count_sent(proto::Msg::ReportPlayer), 0u);
    // Rows: Bob, Cyd, Dee (the opponent can be reported).
    click_page(300, 207 + 24 + 12);
    EXPECT_EQ(ui.report_target, 11u);
    // The third reason, index 2: two rows of 24 below the first, and 9 into the row.
    click_page(514, 208 + 24 * 2 + 9);
    EXPECT_EQ(ui.report_reason, 2);
    // Puts the focus in the words field, without which the typed characters would go nowhere.
    click_page(600, 393);
    ImGui::GetIO().AddInputCharactersUTF8("aimbot");
    frame();
    frame();
    EXPECT_EQ(ui.report_text, "aimbot");
    click_spot("Report");
    ASSERT_EQ(count_sent(proto::Msg::ReportPlayer), 1u);
    const proto::ReportPlayer r = last_sent<proto::ReportPlayer>();
    EXPECT_EQ(r.target, 11u);
    EXPECT_EQ(r.target_name, "Cyd");
    EXPECT_EQ(r.reason, 2);
    EXPECT_EQ(r.note, "aimbot");
    // Closed; the words and the target go, the name and reason stay for the next one.
    EXPECT_FALSE(ui.report_open);
    EXPECT_EQ(ui.report_target, 0u);
    EXPECT_TRUE(ui.report_text.empty());
    EXPECT_EQ(ui.report_reason, 2);
}

TEST_F(MatchFrames, AnOpponentCannotBeVotedOnATeammateCan) {
    enter_room();
    start_match();
    UiState& ui = *app.ui_state;
    ui.vote_call_open = true;
    frame();
    // Rows are 26 high from 229, so 229 + 26 + 13 = 268 is the middle of the second row.
    click_page(400, 229 + 26 + 13);  // Cyd, the other side
    EXPECT_EQ(ui.vote_target, 0u);
    click_page(400, 229 + 26 * 2 + 13);  // Dee, observing
    EXPECT_EQ(ui.vote_target, 0u);
    // With no target chosen the button sends nothing.
    click_spot("Call the vote");
    EXPECT_EQ(count_sent(proto::Msg::CallVote), 0u);
    click_page(400, 229 + 13);  // Bob
    EXPECT_EQ(ui.vote_target, 9u);
    click_spot("Call the vote");
    ASSERT_EQ(count_sent(proto::Msg::CallVote), 1u);
    EXPECT_EQ(last_sent<proto::CallVote>().target, 9u);
    EXPECT_FALSE(ui.vote_call_open);
    EXPECT_EQ(ui.vote_target, 0u);
}

TEST_F(MatchFrames, ThePickerNotesInAndOutOfARoom) {
    proto::LobbyUser a;
    a.peer = 20;
    a.code_name = "Eve";
    proto::LobbyUser me;
    me.peer = 7;
    me.code_name = "Ann";
    // The player's own entry is in the map too, and the single row expected below shows that it is
    // left out.
    app.session.soldiers = {{7, me}, {20, a}};
    std::vector<PlayerPick> out = list_other_players(app);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].reason, "not in your room");
    EXPECT_FALSE(out[0].eligible);
    enter_room();
    out = list_other_players(app);
    // In a room the seats make the list: Eve, who is only in the lobby, is gone and the three
    // others are there.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].reason, "");
    EXPECT_TRUE(out[0].eligible);
    EXPECT_EQ(out[1].reason, "the other side");
    EXPECT_EQ(out[2].reason, "observing");
    // Without sides the opponent is votable; the observer is not.
    enter_room(ModeSingleBattle);
    out = list_other_players(app);
    EXPECT_TRUE(out[1].eligible);
    EXPECT_FALSE(out[2].eligible);
}

// The report and vote lists name a soldier as the match does: a bot's seat says "[BOT] Hard 1",
// the kill feed and the board "[BOT] Fox"; outside a match the seat's name stands.
TEST_F(MatchFrames, ThePickerNamesSoldiersAsTheMatchDoes) {
    enter_room();
    proto::RoomState::Seat bot;
    bot.peer = 0x80000001u;
    bot.code_name = "[BOT] Hard 1";
    bot.team = 0;
    app.session.room_state->seats.push_back(bot);
    // Builds the list anew at each call, so it sees the world and the seats as they are then. A
    // lost row gives "(missing)", which no expected name matches.
    const auto name_of = [this](uint32_t id) {
        for (const PlayerPick& p : list_other_players(app))
            if (p.id == id) return p.name;
        return std::string("(missing)");
    };
    EXPECT_EQ(name_of(0x80000001u), "[BOT] Hard 1");
    GameWorld& w = start_match();
    w.soldiers[0x80000001u].id = 0x80000001u;
    w.soldiers[0x80000001u].name = "[BOT] Fox";
    // Bob keeps his seat but leaves the match's roster, which forces the fall back to the seat's
    // name.
    w.soldiers.erase(9);
    EXPECT_EQ(name_of(0x80000001u), "[BOT] Fox");
    EXPECT_EQ(name_of(9), "Bob");  // not in the match's roster: the seat's name
}

TEST_F(MatchFrames, F1VotesYesOnceAndF1WithF2OneYes) {
    enter_room();
    start_match();
    // Puts a running vote, still open to this player, into the session. It is called again for the
    // second half because answering clears may_vote.
    const auto vote = [this] {
        VoteView& v = app.session.vote;
        v.shown = true;
        v.set_at = app.now;
        v.state.running = true;
        v.state.target = 9;
        v.state.target_name = "Bob";
        v.state.seconds_left = 30;
        v.state.may_vote = true;
    };
    vote();
    app.window.input.set_key(0x70, true);
    frame();
    frame();  // still held: no second answer
    app.window.input.set_key(0x70, false);
    ASSERT_EQ(count_sent(proto::Msg::CastVote), 1u);
    EXPECT_EQ(last_sent<proto::CastVote>().yes, 1);
    EXPECT_FALSE(app.session.vote.state.may_vote);
    sent.clear();
    vote();
    // Both keys go down before the same frame: yes wins and a single answer is sent.
    app.window.input.set_key(0x70, true);
    app.window.input.set_key(0x71, true);
    frame();
    ASSERT_EQ(count_sent(proto::Msg::CastVote), 1u);
    EXPECT_EQ(last_sent<proto::CastVote>().yes, 1);
}

TEST_F(MatchFrames, TheResultButtonLeavesAndDropsTheResult) {
    enter_room();
    GameWorld& w = start_match();
    w.match_over = 1;
    proto::MatchOver over;
    proto::RewardLine mine;
    // The player's own id, so the page draws this reward line; the negative XP takes it through
    // the signed text.
    mine.soldier = 7;
    mine.xp = -12;
    over.rewards = {mine};
    app.session.match_over = over;
    app.go(Screen::result);
    frame();
    EXPECT_DOUBLE_EQ(app.ui_state->result_shown_at, app.now);
    click_spot("Back to the room");
    EXPECT_EQ(count_sent(proto::Msg::LeaveMatch), 1u);
    EXPECT_FALSE(app.session.match_over);
    EXPECT_EQ(app.screen, Screen::room);
}

TEST_F(MatchFrames, TheResultCountsDownFromEachEntryAndWithoutAResultLeavesAfterTwoSeconds) {
    enter_room();
    GameWorld& w = start_match();
    w.match_over = 1;
    // A result without rewards is still a result, so the 12 s count-down applies and not the short
    // wait.
    app.session.match_over = proto::MatchOver{};
    app.go(Screen::result);
    app.now += 0.5;  // a slow first frame: the count-down still starts on it
    frame();
    const double shown = app.ui_state->result_shown_at;
    EXPECT_DOUBLE_EQ(shown, app.now);
    // 660 frames at 60 a second are 11 s, still inside the count-down; the 70 frames after them
    // are enough to pass 12 s.
    for (int i = 0; i < 60 * 11; ++i) frame();
    EXPECT_EQ(app.screen, Screen::result);
    for (int i = 0; i < 70 && app.screen == Screen::result; ++i) frame();
    EXPECT_EQ(app.screen, Screen::room);
    EXPECT_GE(app.now - shown, 12.0);
    // No result at all: just over 2 s.
    start_match();
    app.go(Screen::result);
    // The leave above dropped the result, so this entry has none. The 5 s limit ends the loop if
    // the page never leaves, and the 0.1 s allowed below is about six frames.
    const double entered = app.now;
    while (app.screen == Screen::result && app.now - entered < 5) frame();
    EXPECT_EQ(app.screen, Screen::room);
    EXPECT_GT(app.now - entered, 2.0);
    EXPECT_LT(app.now - entered, 2.1);
}

TEST_F(MatchFrames, LoadingGoesToTheMatchOnTheReadyFrame) {
    enter_room();
    GameWorld& w = start_match();
    w.ready = 0;
    app.go(Screen::loading);
    frame();
    EXPECT_EQ(app.screen, Screen::loading);
    // The loading page checks this at its end, so one frame is enough to change the screen.
    w.ready = 1;
    frame();
    EXPECT_EQ(app.screen, Screen::match);
}

TEST_F(MatchFrames, AFailedWorldOffersAWayOut) {
    enter_room();
    GameWorld& w = start_match();
    w.ready = 0;
    w.load_failed = 1;
    app.go(Screen::loading);
    frame();
    click_spot("Leave the match");
    EXPECT_EQ(count_sent(proto::Msg::LeaveMatch), 1u);
    EXPECT_EQ(app.screen, Screen::room);
}

TEST_F(MatchFrames, TheMatchScreenWithoutAWorldGoesBack) {
    enter_room();
    // No start_match here: the session is in a room but app.world is empty.
    app.go(Screen::match);
    frame();
    EXPECT_EQ(app.screen, Screen::room);
}

}  // namespace
}  // namespace lkv
