// Main-thread CPU of the whole HUD pass in a match with 24 soldiers, a full kill feed, damage
// numbers, six chat lines, item notes, the score board and the net graph up, against the same
// UI frame without the HUD, in headless frames. The art is the synthetic folder's, looked up as
// in a match (no device here: pictures draw as their placeholders).
#include <benchmark/benchmark.h>

#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/hud_test_scene.h"
#include "Game/UI/Match/match_screens.h"

namespace lkv {
namespace {

using testing::kHudNow;

struct PassBench : testing::BusyHud {
    PassBench() : BusyHud("hudpassbench") {
        world->tour_score = 1;  // the score board open
        app.settings.show_netgraph = true;
        app.settings.damage_numbers = true;
        install_match_screens(app);
    }

    void frame(bool hud) {
        frames.begin();
        ui::set_time(kHudNow);
        if (hud) draw_hud(*world);
        frames.end();
    }
};

void hud_pass_frame(benchmark::State& state, bool hud) {
    PassBench b;
    for (int i = 0; i < 5; ++i) b.frame(hud);
    for (auto _ : state) b.frame(hud);
}

BENCHMARK_CAPTURE(hud_pass_frame, ui_frame_without_hud, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(hud_pass_frame, hud_pass_24_soldiers_scores_open, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
