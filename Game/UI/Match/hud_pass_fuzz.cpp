// libFuzzer target: any sequence of match messages into a world, the whole HUD pass drawn after
// each one on a headless UI context, with the score board, net graph and menu up. Nothing may
// crash, read out of bounds or format a server's text.
//   cmake --build build-fuzz --target fuzz_hud_pass && build-fuzz/Game/UI/Match/fuzz_hud_pass -max_total_time=300
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/loadout.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_test_access.h"

namespace {

lkv::App& app() {
    static lkv::App* a = [] {
        auto* made = new lkv::App(eng::DeviceKind::gles);
        made->windowless = true;
        made->settings.show_netgraph = true;
        made->settings.damage_numbers = true;
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        eng::imgui_compat::headless_init();
        eng::imgui_compat::add_default_font(13);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        lkv::ui::fit_canvas(1600, 900, {});
        return made;
    }();
    return *a;
}

lkv::proto::MatchLoad fixed_load() {
    lkv::proto::MatchLoad load;
    load.settings.map = "arena";
    load.settings.mode = 0;
    load.seed = 9;
    load.own_id = 1;
    for (uint32_t id = 1; id <= 4; ++id) {
        lkv::proto::MatchLoad::Player p;
        p.id = id;
        p.name = "P%s%n" + std::to_string(id);
        p.team = uint8_t(id % 2);
        p.loadout = lkv::default_loadout();
        load.players.push_back(p);
    }
    return load;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const lkv::proto::MatchLoad load = fixed_load();
    lkv::App& a = app();
    lkv::GameWorld w(a);
    w.clock_source = [] { return 100.0; };
    w.sender = [](std::vector<uint8_t>, bool) {};
    test_access(w).take_roster(load, 0);
    w.ready = 1;
    w.tour_score = 1;
    w.menu_open = size % 2;
    w.radio_group = int32_t(size % 5) - 1;
    size_t at = 0;
    std::vector<uint8_t> message;
    // Each message: a length byte, then that many bytes (code first).
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        message.assign(data + at, data + at + take);
        at += take;
        w.on_message(message);
        eng::imgui_compat::headless_new_frame(1600, 900, 1.0f / 60);
        ImGui::NewFrame();
        lkv::draw_hud(w);
        ImGui::Render();
    }
    return 0;
}
