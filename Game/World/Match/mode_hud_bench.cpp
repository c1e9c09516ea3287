// The mode HUD of the world drawn once a frame (status column, markers, horror items, cannon
// prompt and balls, undead slots and panel, radar with its floorplan) with 24 soldiers, 96 mode
// entries and a full event feed, against the same UI frame left empty, in the same run. The
// HUD's whole budget is 1.6 ms; these pieces' share ("hud_ms", thread CPU time) should stay
// well inside it.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "Engine/Core/clock.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/hud_test_support.h"

namespace lkv {
namespace {

struct Stage {
    testing::WorldRig rig;
    GameWorld* w = nullptr;
    ImGuiContext* context = nullptr;

    explicit Stage(uint8_t mode) {
        proto::MatchLoad load = testing::crowd_load();
        load.settings.mode = mode;
        w = &testing::staged_world(rig, load);
        uint32_t i = 0;
        for (auto& [id, s] : w->soldiers) {
            s.position = {float(i % 6) * 300 - 900, 0, float(i / 6) * 300 + 200};
            s.attack_time = rig.now - 0.5;
            ++i;
        }
        for (uint32_t e = 0; e < proto::ModeState::kObjects; ++e) {
            ModeEntry entry;
            entry.kind = uint8_t(e % 12);
            entry.state = uint8_t(e % 4);
            entry.team = uint8_t(e % 2);
            entry.index = uint8_t(e % 3);
            entry.value = e % 5;
            entry.b = 0.5f;
            entry.seconds_left = 12.5f;
            entry.position = {float(e % 12) * 200 - 1200, 0, float(e / 12) * 250 + 300};
            w->mode_entries.push_back(entry);
        }
        for (uint32_t id = 1; id <= 24; ++id) {
            ModeSoldier m;
            m.id = id;
            m.role = uint8_t(id % 4);
            m.undead_kind = uint8_t(id % 7);
            m.effects = uint8_t(0x38 | (id == 1 ? 0x40 : 0));
            w->mode_soldiers.push_back(m);
        }
        for (int f = 0; f < 4; ++f) test_access(*w).feed_line("Someone took the centre stronghold", 0xff3355ffu);
        rig.app.session.horror_items = {1, 2, 3, 4, 5, 6, 7};
        std::vector<eng::Vec3> v = {{-5000, 0, -5000}, {-5000, 0, 5000}, {5000, 0, 5000}, {5000, 0, -5000}};
        w->floorplan = make_floorplan(v, std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
        w->floorplan.texture.texture = 7;
        for (int b = 0; b < 8; ++b) w->cannon_balls.push_back(CannonBall{{0, 300, 800}, {0, 200, 900}, rig.now});

        context = testing::open_ui_context();
    }
    ~Stage() { ImGui::DestroyContext(context); }

    double frame(bool hud) {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        const double t0 = eng::thread_cpu_seconds();
        ImGui::NewFrame();
        if (hud) {
            const double now = rig.now;
            w->draw_mode_status(now);
            w->draw_mode_markers();
            w->draw_horror_items(now);
            w->draw_cannon_hud(now);
            w->draw_undead_hud(now);
            w->draw_undead_select(now);
            w->draw_radar(now);
        }
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        return eng::thread_cpu_seconds() - t0;
    }
};

void BM_ModeHudAgainstAnEmptyFrame(benchmark::State& state) {
    Stage stage(uint8_t(state.range(0)));
    double hud = 0, empty = 0;
    for (auto _ : state) {
        const double with = stage.frame(true);
        const double without = stage.frame(false);
        hud += with;
        empty += without;
        state.SetIterationTime(with);
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = hud / n * 1e3;
    state.counters["empty_ms"] = empty / n * 1e3;
    state.counters["hud_ms"] = (hud - empty) / n * 1e3;
}
BENCHMARK(BM_ModeHudAgainstAnEmptyFrame)->Arg(ModePirate)->Arg(ModeHorror2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
