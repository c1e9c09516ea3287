// Main-thread cost of the social lists in headless frames: the lobby frame with the friend panel
// of 200 friends, and the FRIENDS window on its Friends tab with 200 friends and on its Inbox
// with 1,000 mails, each beside the same page with empty lists.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Social/social.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

// Measures how long a frame takes with long friend and mail lists, on an app that is set up
// without a server. The constructor installs the screens and brings the session into a channel by
// dispatching encoded messages to it, fill replaces the friend list and the inbox with generated
// entries, and frame draws once. Each benchmark fills first, opens its view, draws some untimed
// frames and then times the rest.
struct FriendsBench : testing::LobbyBenchApp {
    FriendsBench() : LobbyBenchApp("friendsbench") {
        install_social_screens(app);
        install_lobby_screens(app);
        app.session.state = Session::Connected;
        app.session.join_step = JoinReadySent;
        app.session.dispatch(proto::encode(proto::Welcome{7, "Bench server", ""}));
        app.session.dispatch(proto::encode(proto::ChannelJoined{3, "Alpha"}));
        app.session.web.signed_in = true;
        app.session.web.code_name = "Bench";
        // A fixed clock makes ages and expiry times come out the same in each run; the times in
        // fill are chosen around it.
        app.session.local_clock = [] { return int64_t(1'700'000'000); };
    }
    // Contents depend only on the index, so runs are comparable, and a count of 0 leaves that list
    // empty for the baseline.
    void fill(int friends, int mails) {
        std::vector<FriendEntry> list;
        for (int i = 0; i < friends; ++i) {
            FriendEntry f;
            f.name = "Friend" + std::to_string(i);
            // The remainders mix the kinds of row: of 200 friends 20 have state 1, 67 are offline
            // and 50 have a clan.
            f.state = i % 10 == 0 ? 1 : 0;
            f.online = i % 3 != 0;
            f.xp = uint32_t(i * 5000);
            f.clan = i % 4 == 0 ? "Owls" : "";
            f.where = "Alpha, room " + std::to_string(i);
            f.last_seen = 1'699'990'000;
            list.push_back(f);
        }
        app.session.friends = list;
        Inbox box;
        for (int i = 0; i < mails; ++i) {
            MailItem m;
            // Ids start at 1, so no mail has the id 0.
            m.id = uint32_t(i + 1);
            m.from = "Sender" + std::to_string(i % 50);
            m.time = 1'699'900'000;
            m.text = std::string(200, 'x');
            m.read = i % 2 == 0;
            // Later than the fixed clock by 300,000, so the mails have not expired when they are
            // drawn.
            m.expires = 1'700'300'000;
            box.items.push_back(m);
        }
        app.session.inbox = box;
    }
    void frame() { testing::draw_frame(frames, app); }
};

void panel_frame(benchmark::State& state, int friends) {
    FriendsBench b;
    b.fill(friends, 0);
    b.app.ui_state->lobby_tab = 3;
    b.app.go(Screen::lobby);
    // Warm-up frames, so the cost of building things on first use stays out of the timing.
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

// Tab 0 is the friend list and 3 the inbox, as the captures below pass them.
void window_frame(benchmark::State& state, int tab, int friends, int mails) {
    FriendsBench b;
    b.fill(friends, mails);
    b.app.go(Screen::lobby);
    b.app.ui_state->friends_open = true;
    b.app.ui_state->friends_tab = tab;
    for (int i = 0; i < 40; ++i) b.frame();  // faded in
    for (auto _ : state) b.frame();
}

BENCHMARK_CAPTURE(panel_frame, empty, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(panel_frame, friends200, 200)->Unit(benchmark::kMicrosecond);
// Each filled case has an empty twin with the same tab; the difference between the two is the cost
// of the entries.
BENCHMARK_CAPTURE(window_frame, friends_tab_empty, 0, 0, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_frame, friends_tab_200, 0, 200, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_frame, inbox_empty, 3, 0, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_frame, inbox_1000, 3, 0, 1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
