// Main-thread cost of drawing every HUD piece of this layer once, with 24 soldiers, a full kill
// feed, damage numbers over eight of them, six chat lines, four item notes and a kill effect,
// beside an empty UI frame, in headless frames. The art is the synthetic folder's, looked up as
// in a match (no device here: pictures draw as their placeholders).
#include <benchmark/benchmark.h>

#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/hud_test_scene.h"

namespace lkv {
namespace {

using testing::kHudNow;

struct Bench : testing::BusyHud {
    Bench() : BusyHud("hudbench") {}

    void draw_all() {
        GameWorld& w = *world;
        draw_kill_feed(w, kHudNow);
        draw_hit_zone(w, kHudNow);
        draw_damage_numbers(w, kHudNow);
        draw_aim(w, kHudNow);
        draw_damage_arrow(w, kHudNow);
        draw_status_panel(w);
        draw_ammo(w);
        draw_round_timer(w);
        draw_match_chat(w, kHudNow);
        draw_kill_effect(w, kHudNow);
        draw_centre_banners(w, kHudNow);
        draw_slot_bar(w, kHudNow);
        draw_mission_panel(w);
    }
    void frame(bool pieces) {
        frames.begin();
        ui::set_time(kHudNow);
        if (pieces) draw_all();
        frames.end();
    }
};

void hud_frame(benchmark::State& state, bool pieces) {
    Bench b;
    for (int i = 0; i < 5; ++i) b.frame(pieces);
    for (auto _ : state) b.frame(pieces);
}

BENCHMARK_CAPTURE(hud_frame, empty_ui_frame, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(hud_frame, all_pieces_24_soldiers_full_feed, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
