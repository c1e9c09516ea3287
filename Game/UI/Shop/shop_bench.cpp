// Main-thread cost of one shop frame: the weapon inventory with 500 weapons, the Gift tab with
// 500 gifts and the capsule machine with a capsule of 500 prizes, each beside the same page
// empty, in headless frames.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/pack_registry.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Shop/shop.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/shop_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

// Measures the time of a whole shop frame with no real window, for an empty page and for a crowded
// one. Building a Bench writes a fixture folder, loads an App from it and brings the session to a
// signed-in state on the shop screen. Each benchmark function then fills one list if asked, picks
// the page through ui_state and calls run, which warms up and times frames. The filling has to
// come before run, since everything inside its loop is timed.
struct Bench {
    Tessel::test::HeadlessFrames frames;
    kv1::data::fixtures::TempFolder folder{"shopbench"};
    App app{eng::DeviceKind::gles};
    // Takes the App's registry, so it must stay declared after app: it is then built after it and
    // destroyed before it.
    pack::ThreadBinding bound{app.pack_registry};

    Bench() {
        std::string error;
        // A bench without its pages would time the wrong thing, so a failed setup ends the
        // program.
        if (!kv1::data::fixtures::write_lobby_folder(folder.path(), &error, kv1::data::fixtures::add_shop_pages) ||
            !app.client_folder.set_folder(folder.path()))
            std::abort();
        ui::fit_canvas(1600, 900, {});
        app.loader_done = true;
        app.test_mode = true;
        install_lobby_screens(app);
        install_shop_screens(app);
        Session& s = app.session;
        s.state = Session::Connected;
        s.join_step = JoinReadySent;
        s.dispatch(proto::encode(proto::Welcome{7, "Bench server", ""}));
        s.web.signed_in = true;
        s.ks_shop_asked_at = 1e12;  // no shop refresh
        proto::Profile me;
        me.code_name = "Bench";
        me.sp = 1000000;
        me.loadout = default_loadout();
        s.dispatch(proto::encode(me));
        s.rewards.emplace();
        app.go(Screen::shop);
    }
    // 500 pack weapons like the first rifle, all owned.
    void many_weapons() {
        pack::Registry::Set set;
        const WeaponDef& like = *all_weapons().front();
        // Counts down so that the 500 numbers are added in rising order, from -501 to -2.
        for (int i = 501; i >= 2; --i) {
            WeaponDef w = like;
            w.number = int16_t(-i);
            w.code = "x:bench:w" + std::to_string(i);
            w.pack = "bench";
            w.like = like.model;
            set.weapons.push_back(std::move(w));
        }
        app.pack_registry.install(std::move(set));
        // The list is fetched again after the install, so the new weapons can be in it.
        for (const WeaponDef* w : all_weapons()) app.session.owned_weapons.push_back(w->wire_number());
    }
    void many_gifts() {
        for (uint32_t i = 0; i < 500; ++i) {
            // Kinds 0 to 3 take turns, and only kind 3 varies its item: gift 3 gets 1 + 3 % 16 =
            // 4, the others 1.
            app.session.gifts.push_back({i + 1, uint8_t(i % 4), uint16_t(i % 4 == 3 ? 1 + i % 16 : 1), 7, "Friend" + std::to_string(i)});
        }
    }
    void capsule(size_t prizes) {
        ShopConfig shop;
        ShopConfig::Capsule c;
        c.id = 1;
        c.name = "Bench capsule";
        for (size_t i = 0; i < prizes; ++i) {
            // The remainders mix kinds and items but repeat exactly from run to run. The last
            // value runs from 1 to 97 and is never zero.
            c.prizes.push_back({uint8_t(i % 5), uint16_t(i % 16 + 1), uint16_t(i % 3 ? 7 : 0), 10, 20, uint16_t(1 + i % 97)});
        }
        // With no prizes the shop is still set, only without a capsule.
        if (!c.prizes.empty()) shop.capsules.push_back(std::move(c));
        app.session.ks_shop = std::move(shop);
    }
    void frame() { testing::draw_frame(frames, app); }
    void run(benchmark::State& state) {
        // Five untimed frames first, so one-time work on a new page does not count.
        for (int i = 0; i < 5; ++i) frame();
        for (auto _ : state) frame();
    }
};

// The library may call this several times with different loop counts; each call builds its own
// Bench, outside the timed loop.
void weapon_inventory_frame(benchmark::State& state, bool full) {
    Bench b;
    if (full) b.many_weapons();
    b.app.ui_state->shop_page = 2;
    b.app.ui_state->inventory_tab = 1;
    b.run(state);
}

void gift_tab_frame(benchmark::State& state, bool full) {
    Bench b;
    if (full) b.many_gifts();
    b.app.ui_state->shop_page = 2;
    b.app.ui_state->inventory_tab = 3;
    b.run(state);
}

void capsule_frame(benchmark::State& state, bool full) {
    Bench b;
    b.capsule(full ? 500 : 0);
    b.app.ui_state->shop_page = 4;
    b.run(state);
}

// Each pair differs only in the flag, so the gap between its two times is the cost of the filled
// list.
BENCHMARK_CAPTURE(weapon_inventory_frame, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(weapon_inventory_frame, weapons500, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(gift_tab_frame, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(gift_tab_frame, gifts500, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capsule_frame, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capsule_frame, prizes500, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
