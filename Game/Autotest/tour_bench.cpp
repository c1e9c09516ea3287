// Main-thread cost of the tour's call: one lobby frame with the call, waiting in the room stage
// for the room screen, beside the same frame without it, in headless frames; and a match frame
// likewise.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Autotest/autotest.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/World/Match/world_test_support.h"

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

// One match frame: the world's update with 24 remote soldiers (the local one walking and firing)
// and the match screen's HUD, with the tour's call at a match stage (waiting for a shot with a
// world, every frame) or without.
namespace lkv {
namespace {

void match_frame(benchmark::State& state, bool tour) {
    Tessel::test::HeadlessFrames frames;
    testing::WorldRig rig;
    ui::fit_canvas(960, 540, {});
    rig.app.loader_done = true;
    rig.app.test_mode = true;
    install_match_screens(rig.app);
    GameWorld& w = rig.loaded(testing::crowd_load());
    w.ready = 1;
    w.local_id = 1;
    w.scripted_input.forward = w.scripted_input.fire = 1;
    rig.app.world = std::move(rig.world);
    install_autotest(rig.app);
    rig.app.screen = Screen::match;
    rig.app.autotest_stage = 55;  // waits 0.5 s for a fresh shot: reads the world every frame
    uint64_t frame = 0;
    for (auto _ : state) {
        rig.now += 1.0 / 60;
        rig.app.now = rig.now;
        rig.app.autotest_stage_since = rig.now;  // never the watchdog, never the stage's end
        if (frame % 3 == 0) {
            proto::Snapshot snap;
            snap.seconds_left = 100;
            for (uint32_t id = 2; id <= 24; ++id) {
                const float x = float(id * 50) + float(frame);
                snap.items.push_back(proto::SnapshotItem{id, {x, 0, 0}, {300, 0, 0}, float(frame % 360), 0, 0x5, 100, 3});
            }
            rig.app.session.match_queue.push_back(proto::encode(snap));
        }
        frames.begin();
        ui::set_time(rig.now);
        w.update(1.0f / 60);
        rig.app.draw_screen();
        if (tour) autotest_frame(rig.app);
        frames.end();
        ++frame;
    }
    rig.app.world.reset();
}

BENCHMARK_CAPTURE(match_frame, without_tour, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(match_frame, with_tour, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
