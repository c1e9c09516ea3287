// Main-thread cost of one Options frame on its busiest pages (the Controller page with a pad's
// live view, the Fidelity page) over the server list, against the server list alone, in
// headless frames.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/open_options.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Options/options_screens.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

struct Bench : testing::LobbyBenchApp {
    Bench() : LobbyBenchApp("optionsbench") {
        setenv("SDL_VIDEODRIVER", "dummy", 0);  // the Display page asks for the monitor
        install_lobby_screens(app);
        install_options_screens(app);
        app.session.servers_asked_at = 1e12;  // no list load
        app.settings.fidelity_found = true;
        // A pad held mid-move: sticks off centre, triggers half in, two buttons down.
        app.pads.connected = true;
        app.pads.family = 3;
        app.pads.lx = 0.4f, app.pads.ly = -0.7f, app.pads.rx = -0.2f, app.pads.ry = 0.5f;
        app.pads.lt = 0.5f, app.pads.rt = 1.0f;
        app.pads.buttons = 4096 | 256;
        app.go(Screen::servers);
    }
    void frame() {
        testing::draw_frame(frames, app);
        app.window.input.end_frame();
    }
};

// tab -1: the server list without the dialog.
void options_frame(benchmark::State& state, int32_t tab, int32_t page) {
    Bench b;
    if (tab >= 0) open_options(b.app, tab, page);
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

BENCHMARK_CAPTURE(options_frame, servers_page, -1, -1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(options_frame, controller_page_with_pad, 1, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(options_frame, fidelity_page, 0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(options_frame, display_page, 0, 0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
