// Main-thread cost of the tour's call: one lobby frame with the call, waiting in the room stage
// for the room screen, beside the same frame without it, in headless frames.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Autotest/autotest.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Lobby/lobby.h"

namespace lkv {
namespace {

void lobby_frame(benchmark::State& state, bool tour) {
    testing::LobbyBenchApp b("tourbench");
    install_lobby_screens(b.app);
    install_autotest(b.app);
    b.app.session.state = Session::Connected;
    b.app.session.join_step = JoinReadySent;
    b.app.session.dispatch(proto::encode(proto::Welcome{7, "Bench server", ""}));
    b.app.session.dispatch(proto::encode(proto::ChannelJoined{3, "Alpha"}));
    b.app.session.web.signed_in = true;
    b.app.session.servers_asked_at = 1e12;  // no list load
    b.app.go(Screen::lobby);
    b.app.autotest_stage = 21;  // waits for the room screen, every frame
    auto frame = [&] {
        b.frames.begin();
        b.app.now += 1.0 / 60;
        b.app.autotest_stage_since = b.app.now;  // never the watchdog
        ui::set_time(b.app.now);
        b.app.draw_screen();
        if (tour) autotest_frame(b.app);
        b.frames.end();
    };
    for (int i = 0; i < 5; ++i) frame();
    for (auto _ : state) frame();
}

BENCHMARK_CAPTURE(lobby_frame, without_tour, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lobby_frame, with_tour, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
