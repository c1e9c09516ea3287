// Main-thread cost of one frame of the staff editors: the shop's Catalog page with the whole
// weapon catalogue listed and one ware picked, the calendar with 64 events and the Quests page
// with 48 quests, each beside the same page empty (a search that matches nothing, no events, no
// quests), in headless frames.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Staff/editors/editor_logic.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_bench_app.h"
#include "Game/UI/Staff/staff_logic.h"

namespace lkv {
namespace {

constexpr uint64_t kNow = 1'700'000'000;

struct EditorBench {
    Tessel::test::HeadlessFrames frames;
    App app{eng::DeviceKind::gles};

    EditorBench() {
        testing::start_staff_bench(app, 2);
    }
    void rewards(size_t events, size_t quests) {
        RewardsConfig c = default_rewards_config();
        c.events.clear();
        for (size_t i = 0; i < events; ++i) {
            RewardsConfig::Event e = builtin_event(uint8_t(i % 9), kNow - 86400 * (i % 40));
            e.id = uint32_t(i + 1);
            c.events.push_back(std::move(e));
        }
        c.quests.clear();
        for (size_t i = 0; i < quests; ++i) {
            RewardsConfig::Quest q;
            q.id = uint16_t(i + 1);
            q.goal = uint8_t(i % 15);
            q.target = uint16_t(5 + i);
            c.quests.push_back(q);
        }
        c.quests_a_day = 1;
        app.session.staff_rewards = StaffRewards{std::move(c), kNow};
        app.ui_state->rewards_edit.requested = true;  // nothing is asked for: the copy is what we put
        app.ui_state->rewards_edit.selected_event = int(events / 2);
    }
    void frame() { testing::draw_frame(frames, app); }
};

void run(benchmark::State& state, EditorBench& b) {
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

void catalog_frame(benchmark::State& state, bool everything) {
    EditorBench b;
    b.app.ui_state->staff_tab = TabShop;
    ShopEditState& shop = b.app.ui_state->shop_edit;
    shop.shop_page = 0;
    shop.category = 0;
    shop.search = everything ? "" : "no ware is called this";
    const std::vector<CatalogWare> all = list_catalog(0, "");
    if (!all.empty()) shop.selected_ware = all[all.size() / 2].number;
    state.counters["wares"] = double(list_catalog(0, shop.search).size());
    run(state, b);
}

void calendar_frame(benchmark::State& state, size_t events) {
    EditorBench b;
    b.rewards(events, 10);
    b.app.ui_state->staff_tab = TabEvents;
    run(state, b);
}

void quests_frame(benchmark::State& state, size_t quests) {
    EditorBench b;
    b.rewards(0, quests);
    b.app.ui_state->staff_tab = TabRewards;
    b.app.ui_state->rewards_edit.rewards_page = 3;
    run(state, b);
}

BENCHMARK_CAPTURE(catalog_frame, nothing_found, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(catalog_frame, every_weapon_one_picked, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(calendar_frame, no_events, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(calendar_frame, events64, 64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(quests_frame, no_quests, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(quests_frame, quests48, 48)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
