// Main-thread cost of one staff panel frame: the Reports tab with 1,000 reports (five times what a
// server sends) and one picked, and the Games tab with 256 maps, each beside the same tab empty
// and with one screenful, in headless frames.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_bench_app.h"
#include "Game/UI/Staff/staff_logic.h"

namespace lkv {
namespace {

struct Bench {
    Tessel::test::HeadlessFrames frames;
    App app{eng::DeviceKind::gles};

    Bench() {
        testing::start_staff_bench(app, 0);
        app.ui_state->staff_reports_asked = true;  // nothing asked for: the lists are what we put
    }
    void fill_reports(uint32_t count) {
        proto::StaffReportList list;
        if (count > 0) {
            for (uint32_t i = 1; i <= count; ++i) {
                proto::StaffReport r;
                r.id = i;
                r.reporter = i % 9 == 0 ? "System" : "Reporter" + std::to_string(i) + " (#" + std::to_string(i) + ")";
                r.target = "#" + std::to_string(5000 + i);
                r.target_name = "Soldier" + std::to_string(i);
                r.reason = uint8_t(i % 6);
                r.state = uint8_t(i % 3);
                r.time = 1'700'000'000 + i;
                r.note = "A note long enough to wrap over the three lines of the detail box, as players write them "
                         "when something went wrong in a match, number " + std::to_string(i);
                r.match = i % 2 ? i : 0;
                list.reports.push_back(r);
            }
            app.ui_state->selected_report = count / 2;
        }
        app.session.staff_reports = std::move(list);
        app.ui_state->staff_tab = TabReports;
    }
    void fill_games(int count) {
        GamesConfig games;
        for (int i = 0; i < count; ++i) games.maps_off.push_back("map_" + std::to_string(i));
        app.session.games_state = games;
        app.session.games_may_edit = true;
        app.ui_state->staff_tab = TabGames;
        app.ui_state->games_loaded = false;
    }
    void frame() { testing::draw_frame(frames, app); }
};

void reports_frame(benchmark::State& state, uint32_t count) {
    Bench b;
    b.fill_reports(count);
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

void games_frame(benchmark::State& state, int count) {
    Bench b;
    b.fill_games(count);
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

// A screenful beside the full lists shows what the list's length itself costs.
BENCHMARK_CAPTURE(reports_frame, empty, 0u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reports_frame, reports14_one_picked, 14u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reports_frame, reports1000_one_picked, 1000u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(games_frame, empty, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(games_frame, maps16, 16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(games_frame, maps256, 256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
