// The staff panel in headless frames: an App without a window, the session put in state by the
// server's own messages and by web replies, clicks and keys played into the UI library, and the
// game messages and web calls the panel makes, as the send observer and the fake service see them.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app_events.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/UI/Staff/staff_test_fixture.h"

namespace lkv {
namespace {

// Encodes a message into the bytes a server would send, ready for the session's dispatch.
template <class T>
std::vector<uint8_t> msg(const T& m) {
    return proto::encode(m);
}

// A fixed time for the fixture and for the report's date, so the data is the same on every run.
constexpr int64_t kWallNow = 1'700'000'000;

// The cases of the table below drive the fixture from outside: everything is public.
class StaffFrames : public testing::StaffFixture {
public:
    // The text given here is the message of the day that the test further down extends and reads
    // back.
    StaffFrames() : StaffFixture(kWallNow, "Hello all", 0) {}

    // Clicks a text box and types into it.
    void type_into(float l, float t, float r, float b, const std::string& text) {
        // The click gives the box the keyboard; characters typed without it would go nowhere.
        click_rect(l, t, r, b);
        for (char c : text) {
            // The cast through unsigned char keeps a byte above 127 from becoming a huge value
            // where char is signed. Each character gets a frame of its own.
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(static_cast<unsigned char>(c)));
            frame();
        }
        frame();
    }
    void press_f9() {
        // Held for one frame and released for the next, so that every call is a new key press and
        // not one long hold.
        app.window.input.set_key(0x78, true);
        frame();
        app.window.input.set_key(0x78, false);
        frame();
    }
    void open_panel() {
        app.ui_state->staff_open = true;
        // The first frames send the open tab's own requests. Clearing the record afterwards lets a
        // test count only what its own steps cause.
        frames_for(3);
        sent.clear();
    }
    std::vector<proto::Msg> codes() const { return testing::sent_codes(sent); }
    template <class T>
    std::optional<T> last_of() const {
        // Goes from the newest message back to the oldest. The first byte is the message code and
        // is compared before decoding; a message that fails to decode is passed over for an older
        // one.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            T out;
            if (proto::Msg(it->at(0)) == T::kCode && proto::decode(*it, out)) return out;
        }
        return std::nullopt;
    }
    size_t count_of(proto::Msg code) const {
        size_t n = 0;
        for (const auto& m : sent) n += proto::Msg(m.at(0)) == code ? 1 : 0;
        return n;
    }
    // The web calls made: "METHOD /path" and the body.
    std::vector<std::pair<std::string, std::string>> calls() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : web.sent) {
            // Cuts the host off, so tests compare paths alone. A URL without "/v1/" is kept whole,
            // as the cut then starts at 0.
            const size_t at = s.request.url.find("/v1/");
            out.emplace_back(s.request.method + " " + s.request.url.substr(at == std::string::npos ? 0 : at),
                             s.request.body);
        }
        return out;
    }
    void answer_web(int32_t status, std::string body) {
        // Queues the reply in the fake service; the pump then delivers it to the session, so the
        // next frame can draw it.
        web.answer(status, std::move(body));
        app.session.client.pump();
    }

    // One report, number 11, against "#42", dated 60 seconds before the fixed time. Its match is
    // 0, so there is no recording to watch, and its state is left at the default.
    void give_reports() {
        proto::StaffReportList list;
        proto::StaffReport r;
        r.id = 11;
        r.reporter = "Ann (#3)";
        r.target = "#42";
        r.target_name = "Bob";
        r.reason = 1;
        r.time = kWallNow - 60;
        r.note = "spamming the lobby";
        r.match = 0;
        list.reports.push_back(r);
        app.session.dispatch(msg(list));
    }
    void give_card(bool online) {
        proto::StaffAccountCard card;
        card.account = "#42";
        card.code_name = "Bob";
        card.online = online;
        app.session.dispatch(msg(card));
    }
    // The revision is the caller's choice, so a test can check that an edit sends the same number
    // back.
    void give_channels(std::vector<uint8_t> ids, int32_t revision) {
        proto::ChannelList list;
        list.revision = revision;
        list.may_edit = true;
        for (uint8_t id : ids) {
            proto::ChannelInfo c;
            c.id = id;
            c.name = "Channel " + std::to_string(id);
            c.capacity = 50;
            list.channels.push_back(c);
        }
        app.session.dispatch(msg(list));
    }
};

// Plays F9 in three situations: in the game, with a text box of the panel focused, and as a player
// without a staff level.
TEST_F(StaffFrames, F9OpensThePanelAndAsksForOpenReportsButNotWhileTyping) {
    frames_for(2);
    press_f9();
    ASSERT_TRUE(app.ui_state->staff_open);
    frames_for(2);
    // Several frames have been drawn by now, so a count of exactly 1 also shows that the request
    // is not repeated on each frame.
    ASSERT_EQ(count_of(proto::Msg::StaffListReports), 1u);
    EXPECT_EQ(last_of<proto::StaffListReports>()->open_only, 1);
    // A text field of the panel has the keys: F9 types nothing and closes nothing.
    pick_tab(TabAccounts);
    click_rect(268, 156, 816, 178);  // the find box
    frames_for(2);
    // Checked first, since a click that missed the box would make the rest of this step prove
    // nothing.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    press_f9();
    EXPECT_TRUE(app.ui_state->staff_open);
    // A player without a staff level: nothing.
    app.ui_state->staff_open = false;
    be_staff(0, 0, 0);
    frames_for(2);
    press_f9();
    EXPECT_FALSE(app.ui_state->staff_open);
}

TEST_F(StaffFrames, ClicksSendTheirMessages) {
    // One row of the table: act plays the clicks and check reads what was sent. Both get the
    // fixture as a parameter, so the lambdas need no captures.
    struct Case {
        const char* name;
        std::function<void(StaffFrames&)> act;
        std::function<void(StaffFrames&)> check;
    };
    // The rectangles are in page units and repeat those in the tabs' code, so a button moved there
    // must be moved here too. A first report row, for example, runs from 184 to 218, the list's 34
    // units.
    const Case cases[] = {
        {"Mark actioned",
         [](StaffFrames& f) {
             f.give_reports();
             // The list has to be drawn once with the report in it before a click can land on its
             // row.
             f.frame();
             f.click_rect(108, 184, 530, 218);  // the report's row
             f.click_rect(538, 450, 721, 476);
         },
         [](StaffFrames& f) {
             const auto m = f.last_of<proto::StaffResolveReport>();
             ASSERT_TRUE(m);
             EXPECT_EQ(m->report, 11u);
             EXPECT_EQ(m->action, 1);
         }},
        {"Look up the account",
         [](StaffFrames& f) {
             f.give_reports();
             f.frame();
             f.click_rect(108, 184, 530, 218);
             f.click_rect(538, 416, 721, 442);
         },
         [](StaffFrames& f) {
             const auto m = f.last_of<proto::StaffFindAccount>();
             ASSERT_TRUE(m);
             // A fresh UiState searches on this server, so the query is the target's id and not
             // the name "Bob". The search box shows the same text.
             EXPECT_EQ(m->query, "#42");
             EXPECT_EQ(f.app.ui_state->staff_tab, TabAccounts);
             EXPECT_EQ(f.app.ui_state->account_search, "#42");
         }},
        {"Ban for good sends 0 seconds",
         [](StaffFrames& f) {
             f.pick_tab(TabAccounts);
             f.give_card(false);
             f.frame();
             // Three steps end at 4, so the stepper begins at 1. The value 4 is the ban for good,
             // which the message carries as 0 seconds.
             for (int i = 0; i < 3; ++i) f.click_rect(903, 158 + 174, 915, 158 + 196);  // the ban stepper's right arrow
             ASSERT_EQ(f.app.ui_state->ban_length, 4);
             f.click_rect(438, 158 + 174, 558, 158 + 198);
         },
         [](StaffFrames& f) {
             const auto m = f.last_of<proto::StaffAction>();
             ASSERT_TRUE(m);
             EXPECT_EQ(m->action, proto::StaffAction::Ban);
             EXPECT_EQ(m->value, 0);
             EXPECT_EQ(m->target, "#42");
         }},
        {"Kick waits for an online soldier",
         [](StaffFrames& f) {
             f.pick_tab(TabAccounts);
             f.give_card(false);
             f.frame();
             f.click_rect(438, 158 + 84, 558, 158 + 108);
             // The same click is played twice. With the soldier offline nothing may be sent; once
             // a card says he is online, it sends the kick.
             EXPECT_FALSE(f.last_of<proto::StaffAction>());
             f.give_card(true);
             f.frame();
             f.click_rect(438, 158 + 84, 558, 158 + 108);
         },
         [](StaffFrames& f) {
             const auto m = f.last_of<proto::StaffAction>();
             ASSERT_TRUE(m);
             EXPECT_EQ(m->action, proto::StaffAction::Kick);
         }},
        {"New then Save",
         [](StaffFrames& f) {
             // The ids leave a gap at 3, and the new channel is expected to take it rather than 5.
             // Revision 9 must come back with the save.
             f.give_channels({1, 2, 4}, 9);
             f.pick_tab(TabChannels);
             f.click_rect(108, 532, 190.5f, 556);
             ASSERT_TRUE(f.app.ui_state->channel_editor.loaded);
             f.click_rect(806, 526, 916, 552);
         },
         [](StaffFrames& f) {
             const auto m = f.last_of<proto::ChannelEdit>();
             ASSERT_TRUE(m);
             EXPECT_EQ(m->op, proto::ChannelEdit::Save);
             EXPECT_EQ(m->channel.id, 3);
             EXPECT_EQ(m->channel.name, "New Channel");
             EXPECT_EQ(m->revision, 9);
         }},
        {"Games Save",
         [](StaffFrames& f) {
             proto::GamesState games;
             games.may_edit = true;
             f.app.session.dispatch(msg(games));
             f.pick_tab(TabGames);
             // The rows are 24 units high, so mode 3 starts at 184 + 72 = 256, and the click at
             // 265 falls inside it. Its bit in the mask is 1 << 3, which is 8.
             f.click_page(120, 184 + 24 * 3 + 9);  // mode 3 off
             f.click_rect(806, 642, 916, 668);
         },
         [](StaffFrames& f) {
             const auto m = f.last_of<proto::GamesEdit>();
             ASSERT_TRUE(m);
             EXPECT_EQ(m->games.modes_off, 1u << 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh UiState without reports or a card, so no pick, tab or
        // search is left from the case before. The new state has the panel closed, hence the
        // opening below.
        app.ui_state = std::make_unique<UiState>();
        app.session.staff_reports.reset();
        app.session.staff_card.reset();
        open_panel();
        // A failed ASSERT inside a lambda leaves that lambda only, so the check and the remaining
        // cases still run.
        c.act(*this);
        c.check(*this);
        sent.clear();
    }
}

TEST_F(StaffFrames, TheMessageOfTheDayChangesOnlyWhenTheServerTakesIt) {
    give_channels({1}, 1);
    open_panel();
    pick_tab(TabChannels);
    // The box already holds "Hello all" and the typed text lands at its end, which the next line
    // confirms.
    type_into(108, 590, 746, 612, " says");
    ASSERT_EQ(app.ui_state->channel_editor.motd, "Hello all says");
    click_rect(752, 589, 832, 613);
    ASSERT_EQ(count_of(proto::Msg::MotdEdit), 1u);
    // The edit has been sent but not answered, so the session must still hold the old text. A
    // refusal, result 0, leaves it so as well; only result 1 puts the new text in place.
    EXPECT_EQ(app.session.motd, "Hello all");  // not yet
    app.session.dispatch(msg(proto::StaffResult{0, "The message of the day may not claim to be official."}));
    frames_for(2);
    EXPECT_EQ(app.session.motd, "Hello all");
    click_rect(752, 589, 832, 613);  // Save is still there to press
    ASSERT_EQ(count_of(proto::Msg::MotdEdit), 2u);
    app.session.dispatch(msg(proto::StaffResult{1, "The message of the day is changed."}));
    frames_for(2);
    EXPECT_EQ(app.session.motd, "Hello all says");
    // The session's text now equals the editor's, so this click must send nothing and the count
    // stays at 2.
    click_rect(752, 589, 832, 613);  // now saved: Save is disabled
    EXPECT_EQ(count_of(proto::Msg::MotdEdit), 2u);
}

// Each box holds what its field allows, and no more: typing past the end keeps the first bytes.
TEST_F(StaffFrames, EachEditBoxHoldsWhatItsFieldAllows) {
    be_staff(3, 0, 3);
    give_channels({1}, 1);
    open_panel();
    // Comes to 448, so the reset note's box runs from 531 to 553.
    const float t = 186 + 240 + 22;  // the every-server Game Master rows
    struct Box {
        const char* what;
        int tab;
        float l, t, r, b;
        // A function that returns the box's text in the UiState, so a single loop can check fields
        // of different structures.
        std::string& (*text)(UiState&);
        size_t most;
    };
    const Box boxes[] = {
        {"message of the day", TabChannels, 108, 590, 746, 612, [](UiState& u) -> std::string& { return u.channel_editor.motd; },
         512},
        {"a channel's maps", TabChannels, 564, 492, 916, 514,
         [](UiState& u) -> std::string& { return u.channel_editor.maps_text; }, 400},
        {"reset note", TabAccounts, 438, t + 83, 786, t + 105, [](UiState& u) -> std::string& { return u.reset_note; },
         300},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.what);
        pick_tab(box.tab);
        // The reset note is drawn only for a found account, so the every-server search is switched
        // on and the fake service answers it before the box can be clicked.
        if (box.tab == TabAccounts) {
            click_page(240, 167);  // "Quorvane (every server)"
            app.session.global_staff_find("bob");
            answer_web(200, R"({"results":[{"id":42,"username":"bob","code_name":"Bob","global_role":0}]})");
            frames_for(2);
            ASSERT_TRUE(app.session.staff_account);
        } else {
            app.ui_state->channel_editor.loaded = true;
            frames_for(1);
        }
        // Forty bytes more than fit: for the message of the day 552 are typed and 512 must remain.
        // The exact size is compared, so a box that holds too little fails as well.
        const std::string typed(box.most + 40, 'k');
        click_rect(box.l, box.t, box.r, box.b);
        for (char c : typed) ImGui::GetIO().AddInputCharacter(unsigned(c));
        frames_for(2);
        const std::string& held = box.text(*app.ui_state);
        EXPECT_EQ(held.size(), box.most);
        EXPECT_EQ(held.back(), 'k');
    }
}

// Follows a global staff member through two tabs and reads the web calls made: a role set on an
// account, then a server closed.
TEST_F(StaffFrames, EveryServerSetRoleAndTheServersTab) {
    be_staff(3, 0, 3);
    open_panel();
    pick_tab(TabAccounts);
    click_page(240, 167);  // "Quorvane (every server)"
    ASSERT_TRUE(app.ui_state->every_server);
    app.session.global_staff_find("bob");
    answer_web(200, R"({"results":[{"id":42,"username":"bob","code_name":"Bob","global_role":0}]})");
    frames_for(2);
    ASSERT_TRUE(app.session.staff_account);
    // Drops the search call, so whatever is recorded next comes from the two clicks below.
    web.sent.clear();
    const float t = 186 + 240 + 22;
    click_page(438 + 92 + 8, t + 9);  // "QRVN Mod"
    click_rect(816, t - 3, 916, t + 21);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().back().first, "POST /v1/staff/action");
    eng::json::Value body;
    ASSERT_TRUE(eng::json::parse(calls().back().second, body));
    EXPECT_EQ(body.get("op").as_string(), "set_role");
    EXPECT_EQ(body.get("role").as_uint(9), 1u);
    EXPECT_EQ(body.get("account").as_string(), "42");

    // Servers: Close with a reason acts on the second click only.
    web.sent.clear();
    pick_tab(TabServers);
    frames_for(1);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().back().first, "GET /v1/staff/servers");
    // The reply has no note about reaching the server, so the controls on the right start at y =
    // 206. The reason box is then at 224 to 246 and Close at 350 to 376.
    answer_web(200, R"({"servers":[{"id":5,"name":"Fort","address":"1.2.3.4","port":27240,"tier":0,"state":0,"last_beat":0}]})");
    frames_for(1);
    click_rect(108, 184, 566, 220);
    ASSERT_EQ(app.ui_state->staff_selected_server, 5u);
    // Close is disabled without a reason, so one must be typed before the clicks can count.
    type_into(578, 224, 916, 246, "abuse");
    web.sent.clear();
    // The first click only asks for confirmation, so no call may go out. The second, at the same
    // place, sends exactly one.
    click_rect(750, 206 + 144, 916, 206 + 170);
    EXPECT_TRUE(calls().empty());
    click_rect(750, 206 + 144, 916, 206 + 170);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].first, "POST /v1/staff/server");
    eng::json::Value close;
    ASSERT_TRUE(eng::json::parse(calls()[0].second, close));
    EXPECT_EQ(close.get("op").as_string(), "close");
    EXPECT_EQ(close.get("reason").as_string(), "abuse");
}

// Completes two downloads of the same match, one the player asked for and one from Watch. The
// panel may take only the second.
TEST_F(StaffFrames, TheRecordingsTabTakesOnlyTheDownloadItAskedFor) {
    open_panel();
    pick_tab(TabRecordings);
    proto::StaffRecordingList list;
    proto::StaffRecording r;
    r.match = 5;
    r.map = "town";
    list.recordings.push_back(r);
    app.session.dispatch(msg(list));
    frame();
    click_rect(108, 184, 916, 220);
    ASSERT_EQ(app.ui_state->staff_selected_recording, 5u);
    // A download the player asked to keep, of the same match, completes: it stays his.
    app.session.request_recording(5);
    // The finished download is written straight into the session instead of arriving in pieces. No
    // match is marked for watching yet, so the panel must leave the three bytes where they are.
    app.session.replay_download.total = 3;
    app.session.replay_download.received = 3;
    app.session.replay_download.bytes = {1, 2, 3};
    app.session.replay_download.complete = true;
    frames_for(2);
    EXPECT_TRUE(app.ui_state->staff_open);
    EXPECT_EQ(app.session.replay_download.bytes.size(), 3u);
    // Watch asks for it itself; once complete the panel takes it and closes.
    sent.clear();
    // The player's download is complete and so not under way, which leaves Watch enabled. The
    // click marks match 5 and asks the server for it.
    click_rect(786, 640, 916, 666);
    const auto asked = last_of<proto::StaffRequestReplay>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->match, 5u);
    app.session.replay_download.total = 2;
    app.session.replay_download.received = 2;
    app.session.replay_download.bytes = {7, 8};
    app.session.replay_download.complete = true;
    frames_for(2);
    // Taking the recording closes the panel and resets the download, so both are checked.
    EXPECT_FALSE(app.ui_state->staff_open);
    EXPECT_FALSE(app.session.replay_download.active);
}

TEST_F(StaffFrames, EachStaffResultAsksForTheListOnceAgain) {
    open_panel();
    frames_for(3);
    // Opening the panel asked for the list, but that was cleared from the record; a request here
    // would mean that the tab asks again by itself.
    EXPECT_EQ(count_of(proto::Msg::StaffListReports), 0u);
    // Both results arrive before a frame is drawn, one accepted and one refused, and together they
    // may cause only one new request.
    app.session.dispatch(msg(proto::StaffResult{1, "Done."}));
    app.session.dispatch(msg(proto::StaffResult{0, "Not that."}));
    frames_for(3);
    EXPECT_EQ(count_of(proto::Msg::StaffListReports), 1u);
    // Losing the staff level closes the panel in the same frame.
    be_staff(0, 0, 0);
    frame();
    EXPECT_FALSE(app.ui_state->staff_open);
}

}  // namespace
}  // namespace lkv
