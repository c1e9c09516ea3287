// The recordings page and the replay screen in headless frames: an App without a window, the
// session fed the server's own messages, clicks and keys played in, and what is sent, kept and
// shown afterwards.
#include <gtest/gtest.h>

#include <imgui.h>

#include "Engine/Core/files.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Replay/replay_test_support.h"
#include "Tools/fixtures/lobby_pages.h"

namespace lkv {
namespace {

namespace fs = std::filesystem;
using kv1::data::fixtures::TempFolder;
using test::Bytes;
using test::Notice;
using test::RecordingRecipe;

// The pages are written once, on the first call, and shared by every test here; the expectation
// stands outside the initialiser, so a failed write fails each test that asks for the folder.
const fs::path& page_folder() {
    static TempFolder folder("replayframes");
    static const bool written = [] {
        std::string error;
        return kv1::data::fixtures::write_lobby_folder(folder.path(), &error);
    }();
    EXPECT_TRUE(written);
    return folder.path();
}

// A list entry whose start time equals the default RecordingRecipe's, so the list and the file
// delivered for match 42 describe the same match.
proto::ReplayEntry server_entry(uint32_t match) {
    proto::ReplayEntry e;
    e.match = match;
    e.started = 1734567890;
    e.map = "town";
    e.mode = 1;
    e.seconds = 125;
    e.players = 3;
    e.bytes = 4000;
    e.outcome = 1;
    return e;
}

// Drives the App by hand: a test plays in input, runs frames, then looks at the App's state, the
// replays folder or the messages gathered in sent.
class ReplayFrames : public ::testing::Test {
protected:
    ReplayFrames() {
        ui::fit_canvas(800, 600, {});
        ui::set_time(0);
        EXPECT_TRUE(app.client_folder.set_folder(page_folder()));
        app.loader_done = true;
        install_lobby_screens(app);
        testing::join_test_server(app, sent);
        // Joining may send messages of its own; dropping them lets requests() count only what the
        // test causes.
        sent.clear();
    }
    ~ReplayFrames() override { ui::forget_timers(""); }

    // One frame of 1/60 s. Input is ended last, after the screens have read it, so a key set
    // before the call counts as pressed in this frame alone. Playback isn't advanced here, so its
    // clock moves only by seeks.
    void frame() {
        frames.begin();
        app.now += 1.0 / 60;
        ui::set_time(app.now);
        app.frame_count += 1;
        // The App's frame: the session step, then the screens.
        poll_recording_download(app);
        app.draw_screen();
        frames.end();
        app.window.input.end_frame();
    }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void click_at(ImVec2 p) { testing::click_with(frames, p, [this] { frame(); }); }
    void click_page(float l, float t, float r, float b) { click_at(ui::page_point((l + r) / 2, (t + b) / 2)); }
    // Takes the control's place from the page file by its ID. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void click_node(int id) {
        float l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(cached_sheet(app, "PageReplay").rect_of(id, {}, l, t, r, b)) << id;
        click_page(l, t, r, b);
    }
    // Row i of the list box.
    void click_row(int i) {
        float l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(cached_sheet(app, "PageReplay").rect_of(25, {}, l, t, r, b));
        // The first row starts 23 units below the box's top and rows are 21 high, so row 0 is
        // clicked at t + 33.5 and row 1 at t + 54.5.
        const float y = t + 23 + 21.0f * float(i) + 10.5f;
        click_page(l + 10, y - 2, l + 60, y + 2);
    }
    void key(uint32_t code) {
        app.window.input.set_key(code, true);
        frame();
        app.window.input.set_key(code, false);
    }
    void open_page() {
        // The page asks once and remembers it in this flag; clearing it makes each opening count
        // as the first.
        app.ui_state->recordings_asked = false;
        app.go(Screen::recordings);
    }
    // Decodes what was sent since the last sent.clear(), oldest first, and passes over messages
    // that aren't a Request.
    std::vector<proto::Request> requests() const {
        std::vector<proto::Request> out;
        for (const Bytes& m : sent) {
            proto::Request r;
            if (proto::decode(m, r)) out.push_back(r);
        }
        return out;
    }
    void deliver(const Bytes& file, uint32_t match) {
        // The + 1 keeps it to two chunks for odd sizes too: 101 bytes go as 51 and 50, where a
        // step of 50 would leave a third chunk of one byte.
        const size_t step = file.size() / 2 + 1;
        for (size_t at = 0; at < file.size(); at += step) {
            proto::ReplayChunk c;
            c.match = match;
            c.total = uint32_t(file.size());
            c.offset = uint32_t(at);
            c.bytes.assign(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + step)));
            app.session.dispatch(proto::encode(c));
        }
    }

    Tessel::test::HeadlessFrames frames;
    test::ReplayApp t;
    // Bound to t.app, so t must stay declared above it.
    App& app = t.app;
    std::vector<Bytes> sent;
};

TEST_F(ReplayFrames, OpeningThePageAsksForTheListOnce) {
    open_page();
    frames_for(5);
    std::vector<proto::Request> asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].op, proto::RequestListRecordings);
    // "Ask the server again" asks at any time.
    click_node(37);
    EXPECT_EQ(requests().size(), 2u);
    // Off a server nothing is asked.
    sent.clear();
    app.session.state = Session::Idle;
    open_page();
    frames_for(3);
    EXPECT_TRUE(requests().empty());
}

// The whole path of a recording that isn't on this PC: Watch sends a request with the match in c,
// the chunks come in through the session, and the frames after them keep the file and start the
// playback.
TEST_F(ReplayFrames, WatchingAServerOnlyRecording) {
    proto::ReplayList list;
    list.recordings = {server_entry(42)};
    app.session.dispatch(proto::encode(list));
    open_page();
    frames_for(2);
    sent.clear();
    click_row(0);
    EXPECT_EQ(app.ui_state->selected_recording, 42u);
    click_node(33);
    std::vector<proto::Request> asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].op, proto::RequestRecording);
    EXPECT_EQ(asked[0].c, 42u);
    // Busy: Watch, Delete and ask-again do nothing.
    click_node(33);
    click_node(37);
    EXPECT_EQ(requests().size(), 1u);

    RecordingRecipe recipe;
    deliver(test::make_recording(recipe), 42);
    frames_for(2);
    EXPECT_EQ(app.screen, Screen::replay);
    EXPECT_TRUE(app.watching);
    EXPECT_TRUE(fs::exists(t.replays() / "1734567890_42.replay"));
}

// The memo is filed under server name and match, not under the file, which is why deleting the
// copy leaves it in place.
TEST_F(ReplayFrames, TheMemoIsKeptByEnterAndOutlivesTheCopy) {
    t.keep({});
    open_page();
    frames_for(2);
    click_row(0);
    ASSERT_EQ(app.ui_state->selected_recording, 42u);
    click_node(40);  // "Write a memo"
    ASSERT_TRUE(app.ui_state->memo_editing);
    click_page(703, 453, 977, 557);
    ImGui::GetIO().AddInputCharactersUTF8("good round");
    frame();
    frames.press(ImGuiKey_Enter);
    frame();
    frames.release_keys();
    frame();
    EXPECT_FALSE(app.ui_state->memo_editing);
    // A missing file reads as empty text, so the searches below fail with a message instead of
    // stopping the test.
    const std::string memos = eng::fs::read_text(t.replays() / "memos.cfg").value_or("");
    EXPECT_NE(memos.find("text = good round"), std::string::npos) << memos;
    EXPECT_NE(memos.find("match = \"Test server#42\""), std::string::npos) << memos;

    t.clear_notices();
    click_node(34);  // delete this PC's copy
    EXPECT_FALSE(fs::exists(t.replays() / "1734567890_42.replay"));
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{ui::Toast::info, "This PC's copy of match 42 is deleted."}}));
    EXPECT_EQ(count_recordings(app), 0u);
    EXPECT_EQ(recording_cache(app).memos.at("Test server#42"), "good round");
}

// A match that is loading already blocks Watch, and silently: neither a playback nor a notice. The
// same click works once the match is gone.
TEST_F(ReplayFrames, WatchIsDisabledInAMatch) {
    t.keep({});
    open_page();
    frames_for(2);
    click_row(0);
    app.session.match_load.emplace();  // a match is loading
    click_node(33);
    EXPECT_FALSE(app.watching);
    EXPECT_TRUE(t.notices().empty());
    app.session.match_load.reset();
    click_node(33);
    EXPECT_TRUE(app.watching);
    EXPECT_EQ(app.playback.return_screen, Screen::recordings);
}

class ReplayBar : public ReplayFrames {
protected:
    ReplayBar() {
        app.screen = Screen::recordings;
        EXPECT_TRUE(app.watch_recording(test::make_recording({})));
        world = test::counting_world(app);
        frames_for(2);
    }
    // Points at the App's own world, so it holds only for the playback started here; a test that
    // watches again must ask counting_world for the new one.
    test::CountingWorld* world = nullptr;
};

TEST_F(ReplayBar, PauseSpeedDragAndEscape) {
    Playback& p = app.playback;
    click_page(12, 712, 92, 738);
    EXPECT_TRUE(p.paused);
    key(' ');
    EXPECT_FALSE(p.paused);
    key(221);
    EXPECT_FLOAT_EQ(p.speed, 2);
    key(219);
    key(219);
    // Speed goes from 1 to 2 with the first key, then through 1 to 0.5 with the next two; the
    // stepper brings it back to 1.
    EXPECT_FLOAT_EQ(p.speed, 0.5f);
    // The stepper's right arrow.
    click_page(190, 714, 200, 736);
    EXPECT_FLOAT_EQ(p.speed, 1);

    app.seek_replay(9000);
    // A seek forward only feeds further messages, so the count starts from zero for the backward
    // drag.
    ASSERT_EQ(world->resets, 0);
    const double before = p.clock;
    // A backward drag over several frames: one world reset, at the release.
    frames.pointer(ui::page_point(800, 725).x, ui::page_point(800, 725).y);
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    for (float x = 800; x >= 400; x -= 100) {
        frames.pointer(ui::page_point(x, 725).x, ui::page_point(x, 725).y);
        frame();
    }
    EXPECT_EQ(world->resets, 0);
    EXPECT_DOUBLE_EQ(p.clock, before);
    ImGui::GetIO().MouseDown[0] = false;
    frame();
    EXPECT_EQ(world->resets, 1);
    EXPECT_LT(p.clock, before);
    // The track runs from x 217 to 845, so letting go at 400 is (400 - 217) / 628 = 0.29 of it;
    // with the last message at 39 * 250 = 9750 ms that is about 2,840 ms.
    EXPECT_GT(p.clock, 2000);

    // Typing in a field, or the Options modal open, keeps the keys from the replay.
    app.ui_state->options_open = true;
    key(' ');
    // The replay was running before the key, so a Space that got through would show as paused.
    EXPECT_FALSE(p.paused);
    app.ui_state->options_open = false;
    // The free camera takes Space for itself.
    world->free = true;
    key(' ');
    EXPECT_FALSE(p.paused);

    app.session.state = Session::OnServer;
    key(27);
    EXPECT_FALSE(app.watching);
    EXPECT_EQ(app.screen, Screen::recordings);
}

TEST_F(ReplayBar, LeaveAndALoadThatNeverEnds) {
    app.session.state = Session::OnServer;
    click_page(944, 712, 1012, 738);
    EXPECT_FALSE(app.watching);
    EXPECT_EQ(app.screen, Screen::recordings);

    // Still loading: Esc leaves.
    ASSERT_TRUE(app.watch_recording(test::make_recording({})));
    // The counting world starts out ready, so it is set back before the first frame to get the
    // loading view.
    test::counting_world(app)->ready = false;
    frames_for(2);
    key(27);
    EXPECT_FALSE(app.watching);

    // Its map missing: the failure and a Leave button.
    ASSERT_TRUE(app.watch_recording(test::make_recording({})));
    test::counting_world(app)->ready = false;
    test::counting_world(app)->failed = true;
    frames_for(2);
    ui::set_fill_mode(true);
    const float width = ui::canvas_width();
    // The loading view lays out in fill mode, so the point is worked out in that mode too. Leave
    // spans width - 220 to width - 60 and 760 to 800, which puts its centre at width - 140, 780.
    const ImVec2 at = ui::to_screen(width - 60 - 80, 780);
    ui::set_fill_mode(false);
    click_at(at);
    EXPECT_FALSE(app.watching);
    EXPECT_EQ(app.screen, Screen::recordings);
}

}  // namespace
}  // namespace lkv
