// Main-thread cost of a frame of the clans window's join tab listing 5,000 clans with 24-layer
// emblems, and of the emblem maker with 24 layers during a drag, each beside the same window
// empty; and the allocations of a warm emblem draw (none).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"
#include "Tools/fixtures/allocation_counter.h"

namespace lkv {
namespace {

// Times whole app frames drawn without a real window, and counts the allocations of a single
// emblem draw. Bench sets up a signed-in app in the lobby; join_tab and maker_drag fill its state,
// draw a few untimed frames so that first-use work is done, then time one frame per iteration.
// Each runs empty and full, and the difference is the cost of the content. busy_emblem gives the
// same 24 layers for the same seed, with shapes kept within 0 to 59, so runs can be compared.
Emblem busy_emblem(uint32_t seed) {
    Emblem e;
    for (int i = 0; i < 24; ++i) {
        EmblemLayer l;
        l.shape = uint8_t((seed + uint32_t(i) * 7) % 60);
        l.x = uint8_t(40 + (i * 13) % 120);
        l.y = uint8_t(40 + (i * 29) % 120);
        l.width = uint8_t(30 + i * 5);
        l.height = uint8_t(40 + i * 3);
        l.rotation = uint16_t(i * 15);
        l.flags = uint8_t(i % 3 == 0 ? 1 : 0);
        e.layers.push_back(l);
    }
    return e;
}

// The members' order matters: frames is built before the app and destroyed after it, so it is
// there for the app's whole life.
struct Bench {
    Tessel::test::HeadlessFrames frames;
    App app{eng::DeviceKind::gles};

    Bench() {
        ui::fit_canvas(1600, 900, {});
        app.loader_done = true;
        app.test_mode = true;
        install_social_screens(app);
        app.session.web.signed_in = true;
        app.now = 1000;
        // The directory asks again when now - browsed_at exceeds 5; with 1000 - 1e12 that is never
        // true.
        app.ui_state->browsed_at = 1e12;  // no directory request
        app.go(Screen::lobby);
    }
    void frame() { testing::draw_frame(frames, app); }
};

void join_tab(benchmark::State& state, bool full) {
    Bench b;
    b.app.session.clan = proto::ClanState{};
    // An empty list is not the same as no list: it draws the text for no clans instead of the one
    // for waiting on the server.
    b.app.session.clan_list.emplace();
    if (full) {
        for (uint32_t i = 0; i < 5000; ++i) {
            proto::ClanListing c;
            c.name = "Clan " + std::to_string(i);
            c.owner = "Owner" + std::to_string(i);
            c.notice = "A notice for the members of this clan";
            c.members = uint16_t(i % 61);
            c.online = uint16_t(i % 9);
            // Every fourth clan has no wins, so both kinds of record text, the owner's name and
            // the results, are among the rows.
            c.wins = i % 4 == 0 ? 0 : i;
            c.points = i * 37;
            c.mark = busy_emblem(i);
            b.app.session.clan_list->push_back(c);
        }
    }
    b.app.ui_state->clans_open = true;
    b.app.ui_state->clan_tab = 3;
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
}

void maker_drag(benchmark::State& state, bool full) {
    Bench b;
    Emblem mark;
    if (full) mark = busy_emblem(3);
    EmblemMaker::load(b.app, mark, 1);
    // Cleared after load, so the empty case has no layers whatever load put there.
    if (!full) b.app.ui_state->emblem.mark.layers.clear();
    for (int i = 0; i < 3; ++i) b.frame();
    EmblemMaker& m = b.app.ui_state->emblem;
    // 23 is the last of the 24 layers.
    m.selected = full ? 23 : -1;
    m.drag = full ? 1 : 0;
    ImGui::GetIO().MouseDown[0] = true;
    float t = 0;
    for (auto _ : state) {
        t += 1;
        // The pointer moves one pixel a frame from 100 to 179 past the canvas's left edge, then
        // jumps back, so every timed frame has a real movement to handle.
        b.frames.pointer(m.canvas[0] + 100 + std::fmod(t, 80.0f), m.canvas[1] + 100);
        b.frame();
        m.undo_stack.clear();  // the history of one long drag: one step
    }
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
    ImGui::GetIO().MouseDown[0] = false;
}

void warm_draw_allocations(benchmark::State& state) {
    Tessel::test::HeadlessFrames frames;
    frames.begin();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    EmblemRenderer renderer;
    const Emblem e = busy_emblem(11);
    renderer.draw(list, e, ImVec2(0, 0), ImVec2(64, 64), 1);  // warms the cache and scratch lists
    uint64_t allocations = 0;
    for (auto _ : state) {
        list->_ResetForNewFrame();
        list->PushClipRectFullScreen();
        renderer.draw(list, e, ImVec2(0, 0), ImVec2(64, 64), 1);  // warm the draw list too
        list->_ResetForNewFrame();
        list->PushClipRectFullScreen();
        // The count is taken around the second draw alone. The first, identical one has already
        // grown the list's buffers, and resetting keeps their capacity. The reported time,
        // however, covers both draws and both resets.
        const uint64_t before = kv1::data::fixtures::allocation_count();
        renderer.draw(list, e, ImVec2(0, 0), ImVec2(64, 64), 1);
        allocations += kv1::data::fixtures::allocation_count() - before;
    }
    state.counters["allocations_per_draw"] = double(allocations) / double(state.iterations());
    frames.end();
}

BENCHMARK_CAPTURE(join_tab, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(join_tab, clans5000_layers24, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(maker_drag, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(maker_drag, layers24, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(warm_draw_allocations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
