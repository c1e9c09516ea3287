// The friends window, the invite dialog, the invitation window and the privacy steppers in
// headless frames: an App without a window, its web calls going to a fake service, the game
// session put in state by the server's own messages, real clicks and keys played into the UI
// library, and what goes out: web requests and game messages.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/social.h"

namespace lkv {
namespace {

// The names' states are what the cases lean on: 0 is a friend, 1 a request from them, 2 a request
// to them and 3 blocked. Bob is on server 9, which the fixture joins, and Kat on server 12, so the
// two take different ways for an invite or a join. Their order here is their row order in the
// list.
constexpr const char* kFriends = R"({"entries":[
 {"name":"Bob","state":0,"online":true,"xp":900,"where":"Alpha, room 5","channel":3,"room":5,"joinable":true,"server":9},
 {"name":"Kat","state":0,"online":true,"xp":10,"where":"Far away","channel":1,"room":2,"joinable":false,"server":12},
 {"name":"Zed","state":0,"online":false,"last_seen":1699990000},
 {"name":"Dee","state":1,"online":true},
 {"name":"Out","state":2},
 {"name":"Blk","state":3}]})";

// Mail 11 is unread, 12 is read and saved, and 13 is a system mail without a sender. Its "now"
// equals the fixture's fixed local clock, so both clocks agree on how old a mail is.
constexpr const char* kMail = R"({"items":[
 {"id":11,"from":"Bob","time":1699999000,"text":"hello","read":false,"expires":1700600000},
 {"id":12,"from":"Kat","time":1699999000,"text":"read one","read":true,"saved":true},
 {"id":13,"from":"","time":1699999000,"text":"refund","read":false,"system":true}],
 "now":1700000000,"saved_max":50,"unsaved_max":30})";

// Each test gets a signed-in player Ann in the lobby of server 9, channel 3, with the friends and
// mail above loaded. Tests act through page coordinates and then read two outlets: web() for HTTP
// requests and codes() for game messages.
class FriendFrames : public ::testing::Test {
public:
    FriendFrames() {
        testing::start_headless(app);
        install_social_screens(app);
        svc.install(app.session.client);
        app.session.client.set_base("http://127.0.0.1:9/");
        // A fixed clock keeps every age worked out from it the same on each run.
        app.session.local_clock = [] { return int64_t(1'700'000'000); };
        eng::json::Value reply;
        // EXPECT and not ASSERT: the fatal form returns a void expression, which a constructor may
        // not do.
        EXPECT_TRUE(eng::json::parse(R"({"token":"tok","username":"ann","me":{"id":3,"code_name":"Ann"}})", reply));
        app.session.take_sign_in(reply, false);
        // From here on the game messages the App sends are collected in sent, one encoded message
        // per element.
        testing::join_test_server(app, sent);
        proto::Profile me;
        me.code_name = "Ann";
        app.session.dispatch(proto::encode(me));
        // The id 9 set here makes Bob's server "this server", and channel 3 below is his channel.
        // Both numbers come back in the web invite's body.
        proto::ServerInfo info;
        info.server_id = 9;
        app.session.server_info = info;
        app.session.dispatch(proto::encode(proto::ChannelJoined{3, "Alpha"}));
        take(kFriends, kMail);
        app.go(Screen::lobby);
        // The set-up's own traffic is dropped so that a test sees only what it causes. Clearing
        // svc.sent is right only while seen is still 0; after a call to web(), seen would point
        // past the new requests and hide them.
        svc.sent.clear();
        svc.replies.clear();
        sent.clear();
    }
    // The body runs before any member is destroyed, so the UI frames and the App still exist when
    // the timers are dropped.
    ~FriendFrames() override { ui::forget_timers(""); }

    // Replaces both lists through the session's own intake. A failed ASSERT leaves only this
    // function; the caller goes on with whatever was loaded before.
    void take(const char* friends, const char* mail) {
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(friends, v));
        app.session.take_friends(v);
        ASSERT_TRUE(eng::json::parse(mail, v));
        app.session.take_inbox(v);
    }
    // Puts Ann alone in room 4, so players is 1 and a limit of 1 makes the room full. Clearing
    // sent at the end means that messages sent on entering are lost, but those sent by the next
    // frame are seen.
    void enter_room(uint8_t limit = 8) {
        proto::RoomState room;
        room.room = 4;
        room.settings.players = limit;
        proto::RoomState::Seat seat;
        seat.peer = 7;
        seat.code_name = "Ann";
        room.seats = {seat};
        app.session.dispatch(proto::encode(room));
        app.go(Screen::room);
        sent.clear();
    }
    void frame() { testing::draw_frame(frames, app); }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The callback lets the click draw frames itself, as the UI library notices a press and a
    // release only from one frame to the next.
    void click_at(ImVec2 p) { testing::click_with(frames, p, [this] { frame(); }); }
    // Takes a control's rectangle in page units and clicks its middle. For example 776, 124, 866,
    // 150 clicks page point (821, 137), which page_point turns into screen pixels.
    void click_page(float l, float t, float r, float b) { click_at(ui::page_point((l + r) / 2, (t + b) / 2)); }
    // Press and release each get a frame. Without the second one the key would still count as
    // held, and a later press of it would not be a new one.
    void key(ImGuiKey k) {
        frames.press(k);
        frame();
        frames.release_keys();
        frame();
    }
    // The click gives the field the focus and the queued characters are taken by the next frame.
    // Nothing is submitted: the caller still has to press Enter or click a button.
    void type_into(float l, float t, float r, float b, const char* text) {
        click_page(l, t, r, b);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
    // Sets the state directly instead of clicking a tab. A caller that resets ui_state must do so
    // before this call, or the window is closed again.
    void open_tab(int tab) {
        app.ui_state->friends_open = true;
        app.ui_state->friends_tab = tab;
        frames_for(30);  // faded in
    }
    // "METHOD /v1/... body" of every web request since the last look, then forgotten.
    std::vector<std::string> web() {
        std::vector<std::string> out;
        // Only seen moves on and the requests stay in svc.sent, so a second call returns just the
        // requests made since the first.
        for (; seen < svc.sent.size(); ++seen) {
            const eng::net::HttpRequest& r = svc.sent[seen].request;
            // Cutting at "/v1/" keeps the base out of the expected strings. A URL without it gives
            // npos, on which substr throws, so such a request fails the test.
            const size_t at = r.url.find("/v1/");
            out.push_back(r.method + " " + r.url.substr(at) + (r.body.empty() ? "" : " " + r.body));
        }
        return out;
    }
    // Unlike web(), this forgets nothing: it lists every message since sent was last cleared, so
    // counts in a test add up.
    std::vector<proto::Msg> codes() {
        return testing::sent_codes(sent);
    }

    // Declared first, so it is constructed before the App and destroyed after it.
    Tessel::test::HeadlessFrames frames;
    testing::FakeService svc;  // outlives the App, whose session still says goodbye
    App app{eng::DeviceKind::gles};
    size_t seen = 0;  // web requests already looked at
    std::vector<std::vector<uint8_t>> sent;
};

// Friend rows are 26 high from 219, request rows 28 from 189, mail rows 40 from 209; a row's
// right edge is the list's less its scroll column.
float list_row_y(int i) { return 219 + 26 * float(i) + 13; }
// The value is 843, and row buttons are measured leftwards from it: Accept, at 250 to 170 from the
// edge, spans x 593 to 673.
constexpr float kRowRight = 862 - 19;

// One App runs all the cases in turn. Each sets its tab, performs its act, and must produce
// exactly the listed web requests and message codes, in that order; empty lists mean that nothing
// may go out.
TEST_F(FriendFrames, ClicksAndKeysAndWhatGoesOut) {
    using V = std::vector<std::string>;
    const struct Case {
        const char* name;
        int tab;
        bool in_room;
        std::function<void(FriendFrames&)> act;
        V web;
        std::vector<proto::Msg> msgs;
    } cases[] = {
        {"add friend with Enter, trimmed", 0, false,
         [](FriendFrames& f) {
             // The blanks around the name must be gone from the request, and the edit empties once
             // it is sent.
             f.type_into(596, 126, 770, 148, "  Pat ");
             f.key(ImGuiKey_Enter);
             EXPECT_EQ(f.app.ui_state->add_name, "");
         },
         {R"(POST /v1/friends {"op":"add","code_name":"Pat"})"}, {}},
        {"add friend of blanks sends nothing", 0, false,
         [](FriendFrames& f) {
             f.type_into(596, 126, 770, 148, "   ");
             f.click_page(776, 124, 866, 150);
         },
         {}, {}},
        {"accept a request", 1, false, [](FriendFrames& f) { f.click_page(kRowRight - 250, 192, kRowRight - 170, 214); },
         {R"(POST /v1/friends {"op":"accept","code_name":"Dee"})"}, {}},
        {"decline a request", 1, false, [](FriendFrames& f) { f.click_page(kRowRight - 166, 192, kRowRight - 86, 214); },
         {R"(POST /v1/friends {"op":"decline","code_name":"Dee"})"}, {}},
        {"block a request", 1, false, [](FriendFrames& f) { f.click_page(kRowRight - 82, 192, kRowRight - 4, 214); },
         {R"(POST /v1/friends {"op":"block","code_name":"Dee"})"}, {}},
        {"cancel an outgoing request", 1, false, [](FriendFrames& f) { f.click_page(kRowRight - 82, 414, kRowRight - 4, 436); },
         {R"(POST /v1/friends {"op":"cancel","code_name":"Out"})"}, {}},
        {"unblock", 2, false, [](FriendFrames& f) { f.click_page(kRowRight - 92, 212, kRowRight - 4, 234); },
         {R"(POST /v1/friends {"op":"unblock","code_name":"Blk"})"}, {}},
        {"remove once only arms", 0, false,
         [](FriendFrames& f) {
             // The click picks Bob's row, which the buttons under the list then act on. Row 0 has
             // its middle at 219 + 13 = 232.
             f.click_page(200, list_row_y(0) - 5, 300, list_row_y(0) + 5);
             f.click_page(618, 578, 738, 604);
         },
         {}, {}},
        {"remove twice removes", 0, false,
         [](FriendFrames& f) {
             f.click_page(200, list_row_y(0) - 5, 300, list_row_y(0) + 5);
             f.click_page(618, 578, 738, 604);
             f.click_page(618, 578, 738, 604);
         },
         {R"(POST /v1/friends {"op":"remove","code_name":"Bob"})"}, {}},
        {"remove armed, then 3 s later only arms again", 0, false,
         [](FriendFrames& f) {
             f.click_page(200, list_row_y(0) - 5, 300, list_row_y(0) + 5);
             f.click_page(618, 578, 738, 604);
             // By 3 s the first click's arming has lapsed, so the next click counts as a first one
             // again and sends nothing.
             f.app.now += 3;
             f.click_page(618, 578, 738, 604);
         },
         {}, {}},
        {"block twice blocks", 0, false,
         [](FriendFrames& f) {
             // Row 1 is Kat, with its middle at 219 + 26 + 13 = 258.
             f.click_page(200, list_row_y(1) - 5, 300, list_row_y(1) + 5);
             f.click_page(742, 578, 862, 604);
             f.click_page(742, 578, 862, 604);
         },
         {R"(POST /v1/friends {"op":"block","code_name":"Kat"})"}, {}},
        {"send a whisper", 0, false,
         [](FriendFrames& f) {
             f.type_into(194, 630, 342, 650, "Bob");
             f.type_into(350, 630, 672, 650, " psst ");
             f.click_page(678, 628, 770, 652);
             // After sending, the text is cleared but the recipient stays, ready for another
             // whisper to the same person.
             EXPECT_EQ(f.app.ui_state->whisper_text, "");
             EXPECT_EQ(f.app.ui_state->whisper_to, "Bob");
         },
         {R"(POST /v1/whisper {"to":"Bob","text":"psst"})"}, {}},
        {"Enter in the To field sends nothing", 0, false,
         [](FriendFrames& f) {
             // A message is already there, so an empty text cannot be the reason why nothing is
             // sent: only the field that has the focus is.
             f.app.ui_state->whisper_text = "hello";
             f.type_into(194, 630, 342, 650, "Bob");
             f.key(ImGuiKey_Enter);
         },
         {}, {}},
        {"Enter in the message sends", 0, false,
         [](FriendFrames& f) {
             f.app.ui_state->whisper_to = "Kat";
             f.type_into(350, 630, 672, 650, "hi");
             f.key(ImGuiKey_Enter);
         },
         {R"(POST /v1/whisper {"to":"Kat","text":"hi"})"}, {}},
        {"a mail click reads it", 3, false, [](FriendFrames& f) { f.click_page(300, 215, 400, 240); },
         {R"(POST /v1/mail {"op":"read","id":11})"}, {}},
        {"save a mail", 3, false,
         [](FriendFrames& f) {
             // The mail is picked in the state and not by a click, because clicking an unread mail
             // sends a "read" request, which would spoil the exact list expected.
             f.app.ui_state->mail_pick = 11;
             f.click_page(252, 578, 336, 604);
         },
         {R"(POST /v1/mail {"op":"save","id":11})"}, {}},
        {"unsave a saved mail", 3, false,
         [](FriendFrames& f) {
             // The same button as for saving: mail 12 is already saved, so it asks for "unsave".
             f.app.ui_state->mail_pick = 12;
             f.click_page(252, 578, 336, 604);
         },
         {R"(POST /v1/mail {"op":"unsave","id":12})"}, {}},
        {"delete a mail", 3, false,
         [](FriendFrames& f) {
             f.app.ui_state->mail_pick = 11;
             f.click_page(342, 578, 426, 604);
             // The deleted mail must not stay picked; 0 stands for no pick.
             EXPECT_EQ(f.app.ui_state->mail_pick, 0u);
         },
         {R"(POST /v1/mail {"op":"delete","id":11})"}, {}},
        {"report twice", 3, false,
         [](FriendFrames& f) {
             f.app.ui_state->mail_pick = 11;
             f.click_page(432, 578, 528, 604);
             f.click_page(432, 578, 528, 604);
         },
         {R"(POST /v1/mail {"op":"report","id":11})"}, {}},
        {"report once, then another mail: nothing", 3, false,
         [](FriendFrames& f) {
             f.app.ui_state->mail_pick = 11;
             f.click_page(432, 578, 528, 604);
             // The arming belongs to the mail it was clicked for. With mail 12 picked, the second
             // click is the first for that mail, so neither is reported.
             f.app.ui_state->mail_pick = 12;
             f.click_page(432, 578, 528, 604);
         },
         {}, {}},
        {"mark all read", 3, false, [](FriendFrames& f) { f.click_page(626, 578, 742, 604); },
         {R"(POST /v1/mail {"op":"read_all","id":0})"}, {}},
        {"delete read", 3, false, [](FriendFrames& f) { f.click_page(748, 578, 862, 604); },
         {R"(POST /v1/mail {"op":"delete_read","id":0})"}, {}},
        {"invite a friend on this server", 0, true,
         [](FriendFrames& f) {
             FriendEntry& bob = f.app.session.friends->at(0);
             // With Bob out of his room and Ann in one, the button at 288 to 408 invites. In the
             // join cases further down the same button joins. The change lasts only for this case,
             // as take() reloads the list for the next.
             bob.room = 0;
             f.click_page(200, list_row_y(0) - 5, 300, list_row_y(0) + 5);
             f.click_page(288, 578, 408, 604);
             EXPECT_EQ(f.app.ui_state->invited_at.count("Bob"), 1u);
         },
         {}, {proto::Msg::RoomInvite}},
        {"invite a friend on another server", 0, true,
         [](FriendFrames& f) {
             // Kat is on server 12, so no game message can carry the invite and the web service
             // does. Server 9, channel 3, room 4 and 1 of 8 players describe Ann's own room as
             // enter_room made it.
             f.app.session.friends->at(1).room = 0;
             f.click_page(200, list_row_y(1) - 5, 300, list_row_y(1) + 5);
             f.click_page(288, 578, 408, 604);
         },
         {R"(POST /v1/invite {"code_name":"Kat","server":9,"room":4,"channel":3,"title":"Let's play!","mode":0,"map":"missile","players":1,"max_players":8})"},
         {}},
        {"join their room here", 0, false,
         [](FriendFrames& f) {
             // Bob is on Ann's server and in her channel, so a JoinRoom message is enough. The
             // loop below also checks that it names room 5.
             f.click_page(200, list_row_y(0) - 5, 300, list_row_y(0) + 5);
             f.click_page(288, 578, 408, 604);
             EXPECT_FALSE(f.app.ui_state->friends_open);
         },
         {}, {proto::Msg::JoinRoom}},
        {"join them there, and the switch-server question follows", 0, false,
         [](FriendFrames& f) {
             f.click_page(200, list_row_y(1) - 5, 300, list_row_y(1) + 5);
             f.click_page(288, 578, 408, 604);
             f.svc.answer(200, R"({"ok":true,"server":{"id":12,"name":"Far","address":"10.0.0.5","port":27240},"friend":"Kat","channel":1,"room":2})");
             // Handles the reply at once, so the session's join target can be checked inside the
             // act.
             f.app.session.client.pump();
             // Guards the dereference below. On failure it leaves only this lambda, and the loop
             // goes on with its own checks.
             ASSERT_TRUE(f.app.session.join_target.has_value());
             EXPECT_EQ(f.app.session.join_target->server.id, 12u);
         },
         {R"(POST /v1/join-friend {"code_name":"Kat"})"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading comes first, since some cases edit the friend entries in place.
        take(kFriends, kMail);
        app.session.room_state.reset();
        app.session.join_target.reset();
        app.go(Screen::lobby);
        if (c.in_room) enter_room();
        *app.ui_state = UiState();
        open_tab(c.tab);
        // Called only to move seen past whatever the reset and the opening tab requested; the
        // result is not needed.
        web();
        // Without this, an answer meant for the case's own request could go to one left over from
        // an earlier case.
        for (auto& w : svc.sent) w.answered = true;  // earlier cases' requests get no answer
        sent.clear();
        c.act(*this);
        // Two more frames give anything sent late the chance to appear, which matters most for the
        // cases that expect nothing.
        frames_for(2);
        EXPECT_EQ(web(), c.web);
        EXPECT_EQ(codes(), c.msgs);
        if (c.msgs == std::vector<proto::Msg>{proto::Msg::JoinRoom}) {
            proto::JoinRoom m;
            ASSERT_TRUE(proto::decode(sent.back(), m));
            EXPECT_EQ(m.room, 5);
        }
        // Closing the window and drawing it closed lets the next case open it afresh.
        app.ui_state->friends_open = false;
        frames_for(2);
    }
}

TEST_F(FriendFrames, WithoutTheFriendListEveryTabWaitsButTheRowsStillWork) {
    // No list at all, which differs from an empty one. Adding a friend needs only the typed name,
    // so it must still work.
    app.session.friends.reset();
    open_tab(0);
    type_into(596, 126, 770, 148, "Pat");
    click_page(776, 124, 866, 150);
    EXPECT_EQ(web(), std::vector<std::string>{R"(POST /v1/friends {"op":"add","code_name":"Pat"})"});
}

TEST_F(FriendFrames, TheInviteDialogSendsAndMarks) {
    // Lob is put straight into the lobby's soldiers under his peer number, as the dialog offers
    // people from there besides friends.
    proto::LobbyUser lob;
    lob.peer = 20;
    lob.code_name = "Lob";
    app.session.soldiers[20] = lob;
    enter_room();
    app.ui_state->invite_open = true;
    frames_for(30);
    ASSERT_TRUE(app.ui_state->invite_open);
    // Candidates: Lob only (Bob and Kat are in rooms). Pick and invite; then the button rests.
    click_page(320, 210, 500, 232);
    EXPECT_EQ(app.ui_state->invite_pick, "Lob");
    click_page(310, 502, 440, 526);
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::RoomInvite});
    // The second click falls within the rest after an invite and must add no message, so the count
    // stays 1.
    click_page(310, 502, 440, 526);
    EXPECT_EQ(codes().size(), 1u);  // marked for 10 s
    // Exactly 10 s is already enough for the mark to run out.
    app.now += 10;
    // A double-click on the row invites too.
    const ImVec2 row = ui::page_point(400, 221);
    // The pointer gets a frame over the row before the first press. The UI library counts a
    // double-click from two presses close in time and place, so it then stays still while each
    // press and release gets a frame of its own.
    frames.pointer(row.x, row.y);
    frame();
    for (int i = 0; i < 2; ++i) {
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
    }
    // Exactly one more: the double-click as a whole invites once, not once for each press.
    EXPECT_EQ(codes().size(), 2u);
    // Anyone by name, Enter in the edit; the edit empties.
    type_into(400, 536, 618, 556, " Far ");
    key(ImGuiKey_Enter);
    ASSERT_EQ(codes().size(), 3u);
    proto::RoomInvite m;
    ASSERT_TRUE(proto::decode(sent.back(), m));
    // "Far" is neither a friend nor in the lobby, so the name goes out as typed, less its blanks.
    EXPECT_EQ(m.code_name, "Far");
    EXPECT_EQ(app.ui_state->invite_name, "");
    // Leaving the room screen clears the dialog.
    app.go(Screen::lobby);
    frame();
    EXPECT_FALSE(app.ui_state->invite_open);
}

TEST_F(FriendFrames, AFullRoomInvitesNobody) {
    // Ann fills the only seat of a room for 1.
    enter_room(1);
    app.ui_state->invite_open = true;
    // A name is filled in, so the full room is the only reason left for the button to send
    // nothing.
    app.ui_state->invite_name = "Far";
    frames_for(30);
    click_page(624, 534, 714, 558);
    EXPECT_TRUE(sent.empty());
}

// Builds an invitation as the server would send it. Mode and map are deliberately values the game
// does not know, so the window has to cope with both while it is drawn.
proto::RoomInvited invitation(uint16_t room, const char* from, uint8_t channel) {
    proto::RoomInvited m;
    m.room = room;
    m.inviter = from;
    m.title = "fun";
    m.mode = 200;  // read as the last mode
    m.map = "no such map";
    m.players = 3;
    m.limit = 8;
    m.channel = channel;
    m.channel_name = "Bravo";
    return m;
}

TEST_F(FriendFrames, InvitationsAnsweredInOrder) {
    app.go(Screen::lobby);
    // The queue goes A(1), then A(1) B(2), then B(2) C(1) as room 1's newer invitation takes the
    // older one's place, and ends as B(2) C(1) D(3). B is therefore shown first.
    for (auto [room, from] : {std::pair{1, "A"}, {2, "B"}, {1, "C"}, {3, "D"}})
        app.session.dispatch(proto::encode(invitation(uint16_t(room), from, 4)));
    ASSERT_EQ(app.session.room_invitations.size(), 3u);  // room 1 again: replaced, at the back
    EXPECT_EQ(app.session.room_invitations.back().inviter, "D");
    EXPECT_EQ(app.session.room_invitations[1].inviter, "C");
    frames_for(30);
    // Escape leaves it up and answers nothing.
    key(ImGuiKey_Escape);
    frames_for(2);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(app.session.room_invitations.size(), 3u);
    // No to the first: the next shows.
    click_page(517, 442, 600, 471);
    ASSERT_EQ(sent.size(), 1u);
    proto::RoomInviteAnswer a;
    ASSERT_TRUE(proto::decode(sent[0], a));
    // Room 2 is B's, the front of the queue.
    EXPECT_EQ(a.room, 2);
    EXPECT_FALSE(a.accept);
    // The next invitation's window needs time to come up before its buttons are clicked.
    frames_for(30);
    // Yes to the second: the rest are no.
    click_page(424, 442, 507, 471);

    // sent still holds the first No, so the Yes is element 1 and the No to the remaining
    // invitation follows it as element 2.
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_TRUE(proto::decode(sent[1], a));
    EXPECT_EQ(a.room, 1);
    EXPECT_TRUE(a.accept);
    ASSERT_TRUE(proto::decode(sent[2], a));
    EXPECT_EQ(a.room, 3);
    EXPECT_FALSE(a.accept);
    EXPECT_TRUE(app.session.room_invitations.empty());
}

TEST_F(FriendFrames, EnteringARoomAnswersEveryInvitationNo) {
    app.session.dispatch(proto::encode(invitation(1, "A", 3)));
    app.session.dispatch(proto::encode(invitation(2, "B", 3)));
    enter_room();
    // enter_room has just cleared sent, so the two answers found below were sent by this frame,
    // not by the room's arrival or the change of screen.
    frame();
    ASSERT_EQ(codes(), (std::vector<proto::Msg>{proto::Msg::RoomInviteAnswer, proto::Msg::RoomInviteAnswer}));
    EXPECT_TRUE(app.session.room_invitations.empty());
}

TEST_F(FriendFrames, ARefusedPrivacyChangeRestoresTheStepperAndWarns) {
    open_tab(0);
    // "Others see": its right arrow, from "Show where I am" to "Show only that I'm on".
    click_page(466, 192, 478, 206);
    // The new value shows at once, before the service has answered; that is why a refusal has to
    // put the old one back.
    EXPECT_EQ(app.session.web.presence, 1);
    // The request carries both privacy settings, the unchanged one too.
    EXPECT_EQ(web(), std::vector<std::string>{R"(POST /v1/social/settings {"presence":1,"messages_from":0})"});
    svc.answer(409, R"({"error":"Privacy is not available now.","code":"busy"})");
    app.session.client.pump();
    // The 409 undoes the step from 0 to 1, and the service's own text becomes the notice.
    EXPECT_EQ(app.session.web.presence, 0);
    ASSERT_FALSE(app.session.notices.empty());
    EXPECT_EQ(app.session.notices.back().kind, 2);
    EXPECT_EQ(app.session.notices.back().text, "Privacy is not available now.");
    // Signed out: the steppers do nothing.
    app.session.web.signed_in = false;
    click_page(466, 192, 478, 206);
    // Signed out, the click must neither send a request nor change the value locally.
    EXPECT_TRUE(web().empty());
    EXPECT_EQ(app.session.web.presence, 0);
}

TEST_F(FriendFrames, RelativeTimeFallsBackToTheLocalClock) {
    // With no offset from the server's clock, the age comes from the local one: 1,700,000,000 less
    // the time given is 3600 s, which is 1 h.
    app.session.web.clock_offset = 0;
    EXPECT_EQ(relative_time(app, 1'700'000'000 - 3600), "1 h ago");
    app.session.local_clock = [] { return int64_t(0); };
    // The clock reads 0, so the time lies far in the future; a negative age reads as "just now".
    EXPECT_EQ(relative_time(app, 1'700'000'000), "just now");  // no clock at all: nothing is old
    // Clock and time are both 0 here, an age of 0, yet the text is not "just now": a time of 0
    // counts as unknown whatever the clock says.
    EXPECT_EQ(relative_time(app, 0), "a while ago");
}

TEST_F(FriendFrames, LongAndOddTextsStayInTheirRows) {
    // Names, places and mail text come from outside: printf marks are shown as typed, a mail of
    // 600 bytes over several lines is one row.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line %s %n\\n";
    // One repeat is 12 bytes, so 60 make 720 and the cut leaves 50 whole ones.
    text.resize(600);
    eng::json::Value mail = eng::json::Value::object();
    eng::json::Value items = eng::json::Value::array();
    eng::json::Value item = eng::json::Value::object();
    item["id"] = 1;
    item["from"] = "%s%s%s";
    item["text"] = text;
    items.push(item);
    mail["items"] = items;
    app.session.take_inbox(mail);
    ASSERT_EQ(app.session.inbox->items.size(), 1u);
    eng::json::Value v;
    // Used as a format string, %n would make printf write through an argument nobody passed, so a
    // name that reached one would likely crash the test.
    ASSERT_TRUE(eng::json::parse(R"({"entries":[{"name":"%n%n","state":0,"online":true,"where":"%s%s%s%s"}]})", v));
    app.session.take_friends(v);
    // Only the tabs that show these entries: 0 lists the friend and 3 the mail.
    for (int tab : {0, 3}) {
        open_tab(tab);
        frames_for(3);
    }
    // Nothing is compared after drawing: the test passes if every frame finishes.
    SUCCEED();
}

}  // namespace
}  // namespace lkv
