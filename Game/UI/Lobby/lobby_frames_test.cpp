// The lobby pages in headless frames: an App without a window, the session put in state by the
// server's own messages, clicks and keys played into the UI library, and the game messages the
// pages send, as the send observer sees them.
#include <gtest/gtest.h>

#include <imgui.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Social/social.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::fixtures::TempFolder;

// The lobby's pages, written once for every test.
const std::filesystem::path& page_folder() {
    static TempFolder folder("lobbyframes");
    static const bool written = [] {
        std::string error;
        return kv1::data::fixtures::write_lobby_folder(folder.path(), &error);
    }();
    EXPECT_TRUE(written);
    return folder.path();
}

template <class T>
std::vector<uint8_t> msg(const T& m) {
    return proto::encode(m);
}

class LobbyFrames : public ::testing::Test {
protected:
    LobbyFrames() {
        ui::fit_canvas(800, 600, {});
        ui::set_time(0);
        EXPECT_TRUE(app.client_folder.set_folder(page_folder()));
        app.loader_done = true;
        app.autotest_on = true;  // the pages say where their modal buttons lie
        app.test_mode = true;
        install_lobby_screens(app);
        testing::join_test_server(app, sent);
        proto::Profile me;
        me.code_name = "Ann";
        me.role = 0;
        app.session.dispatch(msg(me));
        sent.clear();
    }
    ~LobbyFrames() override { ui::forget_timers(""); }

    void frame() { testing::draw_frame(frames, app); }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void click_at(ImVec2 p) { testing::click_with(frames, p, [this] { frame(); }); }
    // A page rectangle's centre, in the headless display's pixels.
    void click_page(float l, float t, float r, float b) { click_at(ui::page_point((l + r) / 2, (t + b) / 2)); }
    void click_node(const char* page, int id) {
        float l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(cached_sheet(app, page).rect_of(id, {}, l, t, r, b)) << page << " " << id;
        click_page(l, t, r, b);
    }
    void click_spot(const std::string& name) {
        ASSERT_TRUE(ui::tour_spots().count(name)) << name;
        const auto& s = ui::tour_spots()[name];
        click_at(ImVec2(s.x, s.y));
    }
    void press_enter(int frames_held) {
        for (int i = 0; i < frames_held; ++i) {
            frames.press(ImGuiKey_Enter);
            frame();
        }
        frames.release_keys();
        frame();
    }
    // The codes of the messages sent, in order.
    std::vector<proto::Msg> codes() const { return testing::sent_codes(sent); }
    template <class T>
    T last_sent() {
        T out;
        EXPECT_FALSE(sent.empty());
        if (!sent.empty()) {
            EXPECT_TRUE(proto::decode(sent.back(), out));
        }
        return out;
    }

    void enter_channels() {
        proto::ChannelList list;
        proto::ChannelInfo a;
        a.id = 3;
        a.name = "Alpha";
        a.capacity = 30;
        a.may_enter = true;
        proto::ChannelInfo b = a;
        b.id = 4;
        b.name = "Bravo";
        b.may_enter = false;
        list.channels = {a, b};
        app.session.dispatch(msg(list));
        app.go(Screen::channels);
    }
    void enter_lobby() {
        enter_channels();
        app.session.dispatch(msg(proto::ChannelJoined{3, "Alpha"}));
        proto::LobbyState lobby;
        proto::RoomSummary open;
        open.room = 5;
        open.title = "open";
        open.map = "town";
        proto::RoomSummary locked = open;
        locked.room = 6;
        locked.title = "locked";
        locked.locked = true;
        lobby.rooms = {open, locked};
        app.session.dispatch(msg(lobby));
        app.go(Screen::lobby);
    }
    void enter_room(bool host, uint8_t playing = 0) {
        enter_lobby();
        proto::RoomState room;
        room.room = 5;
        room.playing = playing;
        room.settings.map = "town";
        proto::RoomState::Seat me;
        me.peer = 7;
        me.code_name = "Ann";
        me.team = 0;
        me.slot = 0;
        me.host = host;
        proto::RoomState::Seat other = me;
        other.peer = 9;
        other.code_name = "Bob";
        other.slot = 1;
        other.host = !host;
        room.seats = {me, other};
        app.session.dispatch(msg(room));
        app.go(Screen::room);
    }

    Tessel::test::HeadlessFrames frames;
    App app{eng::DeviceKind::gles};
    std::vector<std::vector<uint8_t>> sent;
};

TEST_F(LobbyFrames, ChannelsEnterRefreshAndLeave) {
    enter_channels();
    frames_for(3);
    click_node("Page1", 11);  // channel 0 is selected at start
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::JoinChannel});
    EXPECT_EQ(last_sent<proto::JoinChannel>().channel, 3);
    sent.clear();
    app.ui_state->selected_channel = 1;  // a channel the server keeps this player out of
    click_node("Page1", 11);
    EXPECT_TRUE(sent.empty());
    click_node("Page1", 6);
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::ListChannels});
    sent.clear();
    click_node("Page1", 16);
    EXPECT_EQ(app.screen, Screen::servers);
    EXPECT_NE(app.session.state, Session::OnServer);
}

// The pages' map titles: the random keys by their titles, a key no source knows by itself.
TEST_F(LobbyFrames, MapTitlesNameTheRandomKeys) {
    EXPECT_EQ(lobby_map_title(app, "allrandom"), "Random map");
    EXPECT_EQ(lobby_map_title(app, "hotrandom"), "Random hot map");
    EXPECT_EQ(lobby_map_title(app, "nosuchmap"), "nosuchmap");
}

TEST_F(LobbyFrames, MakingARoomSendsTheNormalisedRecord) {
    enter_lobby();
    frames_for(3);
    click_node("Page2", 20);
    ASSERT_TRUE(app.ui_state->make_room_open);
    app.ui_state->room_form.players = 15;  // odd in a team mode: the cleaning makes it even
    frames_for(2);
    click_spot("Make the room");
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::CreateRoom});
    const RoomSettings got = last_sent<proto::CreateRoom>().settings;
    EXPECT_EQ(got.title, "Ann's room");
    EXPECT_EQ(got.players, 16);
    EXPECT_TRUE(got.password.empty());  // not staff
    EXPECT_FALSE(app.ui_state->make_room_open);
}

TEST_F(LobbyFrames, LockedRoomAsksItsPasswordOpenRoomJoinsAndQuickJoin) {
    enter_lobby();
    frames_for(3);
    app.ui_state->lobby_room = 6;
    click_node("Page2", 19);
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(app.ui_state->room_password_open);
    app.ui_state->room_password = "pw";
    frames_for(12);  // the modal fades in
    click_spot("Room password Join");
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::JoinRoom});
    const proto::JoinRoom join = last_sent<proto::JoinRoom>();
    EXPECT_EQ(join.room, 6);
    EXPECT_EQ(join.password, "pw");
    EXPECT_FALSE(join.observe);
    sent.clear();
    app.ui_state->lobby_room = 5;
    frames_for(12);
    click_node("Page2", 19);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::JoinRoom});
    EXPECT_EQ(last_sent<proto::JoinRoom>().room, 5);
    sent.clear();
    click_node("Page2", 28);
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::QuickJoin});
    sent.clear();
    click_node("Page2", 24);
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::LeaveChannel});
    EXPECT_EQ(app.screen, Screen::channels);
}

TEST_F(LobbyFrames, ReadyNotReadyAndKickOnlyAsHostWhileWaiting) {
    enter_room(false);
    frames_for(3);
    click_node("Page3", 26);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::SetReady});
    EXPECT_TRUE(last_sent<proto::SetReady>().ready);
    sent.clear();
    proto::RoomState room = *app.session.room_state;
    room.seats[0].ready = 1;
    app.session.dispatch(msg(room));
    frame();
    click_node("Page3", 26);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::SetReady});
    EXPECT_FALSE(last_sent<proto::SetReady>().ready);
    sent.clear();
    // Not the host: a picked soldier cannot be kicked.
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(cached_sheet(app, "Page3").rect_of(50, {}, l, t, r, b));
    t = std::max(t, 107.0f);
    const float h = (b - t - 22) / 8;
    click_page(l, t + 22 + h, r, t + 22 + 2 * h);  // Bob's row
    click_node("Page3", 44);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LobbyFrames, HostStartsKicksAndStepsTheSettings) {
    enter_room(true);
    frames_for(3);
    click_node("Page3", 26);
    EXPECT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::StartMatch});
    sent.clear();
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(cached_sheet(app, "Page3").rect_of(50, {}, l, t, r, b));
    t = std::max(t, 107.0f);
    const float h = (b - t - 22) / 8;
    click_page(l, t + 22 + h, r, t + 22 + 2 * h);  // Bob's row picks him
    click_node("Page3", 44);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::KickPlayer});
    EXPECT_EQ(last_sent<proto::KickPlayer>().peer, 9u);
    sent.clear();
    // The minutes bar's right button: the whole record with one more minute.
    ASSERT_TRUE(cached_sheet(app, "Page3").rect_of(47, {}, l, t, r, b));
    click_page(r - 13, t, r, b);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::ChangeRoom});
    RoomSettings expected = app.session.room_state->settings;
    expected.minutes += 1;
    EXPECT_EQ(last_sent<proto::ChangeRoom>().settings, expected);
    sent.clear();
    // While the room plays, nothing of it can be changed or kicked.
    proto::RoomState room = *app.session.room_state;
    room.playing = 2;
    app.session.dispatch(msg(room));
    frame();
    click_page(r - 13, t, r, b);
    click_node("Page3", 44);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LobbyFrames, OthersStepNothingAndMoveToTheOtherTeam) {
    enter_room(false);
    frames_for(3);
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(cached_sheet(app, "Page3").rect_of(47, {}, l, t, r, b));
    click_page(r - 13, t, r, b);
    EXPECT_TRUE(sent.empty());
    // An empty row of the blue list.
    ASSERT_TRUE(cached_sheet(app, "Page3").rect_of(51, {}, l, t, r, b));
    t = std::max(t, 107.0f);
    const float h = (b - t - 22) / 8;
    click_page(l, t + 22 + 3 * h, r, t + 22 + 4 * h);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::SetTeam});
    EXPECT_EQ(last_sent<proto::SetTeam>().side, 1);
}

TEST_F(LobbyFrames, ChatLinesAndTheGlobalSwitch) {
    enter_lobby();
    frames_for(3);
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(cached_sheet(app, "Page2").rect_of(27, {}, l, t, r, b));
    app.ui_state->chat_input = "hello all";
    click_page(l, t, r - 94, b);  // the input line takes the keyboard
    press_enter(1);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::Chat});
    proto::Chat chat = last_sent<proto::Chat>();
    EXPECT_EQ(chat.scope, proto::ChatLobby);
    EXPECT_EQ(chat.text, "hello all");
    EXPECT_TRUE(app.ui_state->chat_input.empty());
    sent.clear();
    // Whisper mode: the line goes to the web service, nothing to the game server.
    app.ui_state->chat_mode = 1;
    app.ui_state->chat_input = "Bob psst";
    click_page(l, t, r - 94, b);
    press_enter(1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(app.ui_state->chat_input, "Bob ");
    // The global switch.
    const bool before = app.session.global_chat != 0;
    click_page(r - 90, t, r, b);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::ChatPrefs});
    EXPECT_EQ(app.session.global_chat != 0, !before);
}

TEST_F(LobbyFrames, TheChatInputKeepsTheKeyboardAfterEnter) {
    enter_lobby();
    frames_for(3);
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(cached_sheet(app, "Page2").rect_of(27, {}, l, t, r, b));
    click_page(l, t, r - 94, b);  // one click: both lines go out
    for (const char* line : {"first line", "second line"}) {
        ImGui::GetIO().AddInputCharactersUTF8(line);
        frame();
        press_enter(1);
    }
    ASSERT_EQ(codes(), (std::vector<proto::Msg>{proto::Msg::Chat, proto::Msg::Chat}));
    EXPECT_EQ(last_sent<proto::Chat>().text, "second line");
    // Typed in the very frame after the one Enter sent the line in: not lost while the input
    // takes the keyboard back.
    ImGui::GetIO().AddInputCharactersUTF8("third");
    frame();
    frames.press(ImGuiKey_Enter);
    frame();
    frames.release_keys();
    ImGui::GetIO().AddInputCharactersUTF8("fourth");
    frame();
    frames_for(2);
    EXPECT_EQ(last_sent<proto::Chat>().text, "third");
    EXPECT_EQ(app.ui_state->chat_input, "fourth");
    app.ui_state->chat_input.clear();
    frame();
    // Whisper mode: what is typed next follows the name kept, not in its place.
    app.ui_state->chat_mode = 1;
    ImGui::GetIO().AddInputCharactersUTF8("Bob psst");
    frame();
    press_enter(1);
    ASSERT_EQ(app.ui_state->chat_input, "Bob ");
    ImGui::GetIO().AddInputCharactersUTF8("again");
    frame();
    EXPECT_EQ(app.ui_state->chat_input, "Bob again");
}

TEST_F(LobbyFrames, TheSignInFormClosesByEscapeAndByItsCloseBox) {
    app.session.servers_asked_at = 1e9;  // no list load during the test
    app.go(Screen::servers);
    app.ui_state->signin_open = true;
    frames_for(30);  // the form has faded in
    frames.press(ImGuiKey_Escape);
    frame();
    frames.release_keys();
    frames_for(2);
    EXPECT_FALSE(app.ui_state->signin_open);
    // The close box at the right end of the title bar (480 x 440 canvas units, centred).
    app.ui_state->signin_open = true;
    frames_for(30);
    ASSERT_TRUE(app.ui_state->signin_open);
    const ui::CanvasRect r = ui::canvas_rect();
    const float s = ui::canvas_scale();
    click_at(ImVec2(r.x + r.width / 2 + 240 * s - 16 * s, r.y + r.height / 2 - 220 * s + 14 * s));
    EXPECT_FALSE(app.ui_state->signin_open);
}

TEST_F(LobbyFrames, HeldEnterOnTheServerListStartsOneJoin) {
    app.session.web.signed_in = true;
    app.session.web.code_name = "Ann";
    app.session.state = Session::Idle;
    ServerEntry listed;
    listed.name = "Listed";
    listed.id = 21;
    listed.address = "127.0.0.1";
    listed.port = 27399;
    listed.answered = true;
    app.session.servers = {listed};
    app.session.servers_asked_at = 1e9;  // no list load during the test
    app.go(Screen::servers);
    app.ui_state->selected_server = 1;
    frames_for(3);
    press_enter(1);
    ASSERT_TRUE(app.ui_state->join_busy);
    const int32_t first = app.ui_state->join_progress;
    EXPECT_EQ(app.joining.name, "Listed");
    press_enter(90);  // held well past the key repeat
    EXPECT_EQ(app.ui_state->join_progress, first);
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The lobby with the social windows installed above it: the friend panel, the Friends button
// and the soldier menu on a right-click, with the web calls going to a fake service.
class LobbySocialFrames : public LobbyFrames {
protected:
    LobbySocialFrames() {
        install_social_screens(app);
        svc.install(app.session.client);
        app.session.client.set_base("http://127.0.0.1:9/");
        app.session.local_clock = [] { return int64_t(1'700'000'000); };
        eng::json::Value reply;
        EXPECT_TRUE(eng::json::parse(R"({"token":"tok","username":"ann","me":{"id":3,"code_name":"Ann"}})", reply));
        app.session.take_sign_in(reply, false);
        svc.sent.clear();
        svc.replies.clear();
    }
    // The fake service goes before the App: its session leaves without a goodbye.
    ~LobbySocialFrames() override { app.session.client.set_token(std::string()); }
    void friends(const char* json) {
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(json, v));
        app.session.take_friends(v);
    }
    std::vector<std::string> web() {
        std::vector<std::string> out;
        for (; seen < svc.sent.size(); ++seen) {
            const eng::net::HttpRequest& r = svc.sent[seen].request;
            out.push_back(r.method + " " + r.url.substr(r.url.find("/v1/")) + (r.body.empty() ? "" : " " + r.body));
        }
        return out;
    }
    void right_click_at(ImVec2 p) {
        frames.pointer(p.x, p.y);
        frame();
        ImGui::GetIO().MouseDown[1] = true;
        frame();
        ImGui::GetIO().MouseDown[1] = false;
        frames_for(2);
    }
    void double_click_page(float x, float y) {
        frames.pointer(ui::page_point(x, y).x, ui::page_point(x, y).y);
        frame();
        for (int i = 0; i < 2; ++i) {
            ImGui::GetIO().MouseDown[0] = true;
            frame();
            ImGui::GetIO().MouseDown[0] = false;
            frame();
        }
    }

    testing::FakeService svc;
    size_t seen = 0;
};

constexpr const char* kPanelFriends = R"({"entries":[
 {"name":"Dee","state":1,"online":true},
 {"name":"Bob","state":0,"online":true,"where":"Alpha","channel":3,"room":5,"joinable":true},
 {"name":"Kat","state":0,"online":true,"where":"Far","channel":1,"room":2,"server":12},
 {"name":"Out","state":2},{"name":"Blk","state":3}]})";

// The panel's list box (node 59 at 670,136-994,470): rows 24 high from 159, buttons along the
// bottom between 440 and 464.
float panel_row(int i) { return 159 + 24 * float(i) + 12; }

TEST_F(LobbySocialFrames, FriendPanelRowsAndButtons) {
    enter_lobby();
    app.ui_state->lobby_tab = 3;
    frames_for(3);
    friends(kPanelFriends);
    frames_for(2);
    const float w = (994 - 670 - 16) / 3.0f;
    const float b0 = 674 + w / 2, b1 = 678 + w + w / 2, b2 = 682 + 2 * w + w / 2;
    // A request: Accept and Decline in the first two places; a double-click starts no whisper.
    double_click_page(700, panel_row(0));
    EXPECT_EQ(app.ui_state->friend_pick, "Dee");
    EXPECT_EQ(app.ui_state->chat_mode, 0);
    click_page(b0 - 5, 445, b0 + 5, 458);
    EXPECT_EQ(web(), std::vector<std::string>{R"(POST /v1/friends {"op":"accept","code_name":"Dee"})"});
    click_page(b1 - 5, 445, b1 + 5, 458);
    EXPECT_EQ(web(), std::vector<std::string>{R"(POST /v1/friends {"op":"decline","code_name":"Dee"})"});
    // A friend here: Join sends JoinRoom; a double-click starts a whisper.
    double_click_page(700, panel_row(1));
    EXPECT_EQ(app.ui_state->chat_mode, 1);
    EXPECT_EQ(app.ui_state->chat_input, "Bob ");
    sent.clear();
    click_page(b1 - 5, 445, b1 + 5, 458);
    ASSERT_EQ(codes(), std::vector<proto::Msg>{proto::Msg::JoinRoom});
    EXPECT_EQ(last_sent<proto::JoinRoom>().room, 5);
    // A friend elsewhere (another channel, another server): through the service.
    click_page(690, panel_row(2) - 4, 720, panel_row(2) + 4);
    click_page(b1 - 5, 445, b1 + 5, 458);
    EXPECT_EQ(web(), std::vector<std::string>{R"(POST /v1/join-friend {"code_name":"Kat"})"});
    // Outgoing and blocked: never rows. The third button opens the window.
    EXPECT_EQ(app.session.pending_friend_requests(), 1);
    click_page(b2 - 5, 445, b2 + 5, 458);
    EXPECT_TRUE(app.ui_state->friends_open);
}

TEST_F(LobbySocialFrames, ARightClickOnALobbyNameOpensTheMenuAndEachItemCalls) {
    enter_lobby();
    proto::LobbyUser me, bob;
    me.peer = 7;
    me.code_name = "Ann";
    bob.peer = 9;
    bob.code_name = "Bob";
    app.session.dispatch(msg(me));
    app.session.dispatch(msg(bob));
    friends(R"({"entries":[]})");
    frames_for(3);
    const struct {
        const char* item;
        std::vector<std::string> web;
    } cases[] = {
        {"Add friend", {R"(POST /v1/friends {"op":"add","code_name":"Bob"})"}},
        {"Block", {R"(POST /v1/friends {"op":"block","code_name":"Bob"})"}},
        {"Whisper", {}},
        {"Report...", {}},
        // Last: the card's window stays up over the list.
        {"ID card", {R"(POST /v1/idcard {"name":"Bob"})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ui::tour_spots().clear();
        // Bob is the second row of the soldier list (by id).
        right_click_at(ui::page_point(700, 136 + 23 + 21 + 10));
        ASSERT_TRUE(ui::tour_spots().count(std::string("menu:") + c.item));
        const auto spot = ui::tour_spots()[std::string("menu:") + c.item];
        click_at(ImVec2(spot.x, spot.y));
        frames_for(2);
        EXPECT_EQ(web(), c.web);
    }
    EXPECT_EQ(app.ui_state->chat_mode, 1);
    EXPECT_EQ(app.ui_state->chat_input, "Bob ");
    EXPECT_TRUE(app.ui_state->id_card_open);
    EXPECT_FALSE(app.ui_state->report_open);  // no report dialog in this program: a notice says so
    // The player's own name: the own ID card, no menu.
    app.ui_state->id_card_open = false;
    frames_for(2);  // the card's window lets go of the pointer
    ui::tour_spots().clear();
    right_click_at(ui::page_point(700, 136 + 23 + 10));
    for (const auto& [k, v] : ui::tour_spots()) EXPECT_NE(k.rfind("menu:", 0), 0u) << k;
    EXPECT_TRUE(app.ui_state->id_card_open);
    EXPECT_EQ(app.ui_state->id_card_name, "Ann");
}

TEST_F(LobbySocialFrames, TheFriendsButtonAndItsBadge) {
    enter_lobby();
    frames_for(3);
    EXPECT_EQ(app.session.friends_waiting(), 0);  // nothing arrived: nothing waits
    std::string many = R"({"entries":[)";
    for (int i = 0; i < 12; ++i) many += std::string(i ? "," : "") + R"({"name":"n)" + std::to_string(i) + R"(","state":1})";
    friends((many + "]}").c_str());
    EXPECT_EQ(app.session.friends_waiting(), 12);
    frames_for(2);
    click_page(262, 45, 330, 67);
    EXPECT_TRUE(app.ui_state->friends_open);
}

}  // namespace
}  // namespace lkv
