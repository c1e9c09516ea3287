#pragma once
// The screens' headless-frame tests: the steps every fixture shares. An App without a window drawn
// into headless UI frames, a left click played into the UI library, and the game session put in
// state with what goes out recorded.
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <span>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::testing {

// The canvas at the headless display's size, the UI clock at zero, the loader done.
inline void start_headless(App& app) {
    ui::fit_canvas(800, 600, {});
    ui::set_time(0);
    app.loader_done = true;
    app.test_mode = true;
}

// One frame of the screens, a sixtieth of a second on.
inline void draw_frame(Tessel::test::HeadlessFrames& frames, App& app) {
    frames.begin();
    app.now += 1.0 / 60;
    ui::set_time(app.now);
    app.frame_count += 1;
    ui::begin_widget_frame(app.frame_count, app.autotest_on);
    app.draw_screen();
    frames.end();
}

// A left click at `p`: the pointer there for a frame, then the button down and up a frame each.
template <class Frame>
void click_with(Tessel::test::HeadlessFrames& frames, ImVec2 p, Frame&& frame) {
    frames.pointer(p.x, p.y);
    frame();
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
}

// The session joined on a test server, its outgoing game messages kept in `sent`.
inline void join_test_server(App& app, std::vector<std::vector<uint8_t>>& sent) {
    app.session.send_observer = [&sent](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
    app.session.state = Session::Connected;
    app.session.join_step = JoinReadySent;
    app.session.dispatch(proto::encode(proto::Welcome{7, "Test server", ""}));
}

// The codes of the messages sent, in order.
inline std::vector<proto::Msg> sent_codes(const std::vector<std::vector<uint8_t>>& sent) {
    std::vector<proto::Msg> out;
    for (const auto& m : sent) out.push_back(proto::Msg(m.at(0)));
    return out;
}

// The screens' benchmarks: an App on the lobby pages' client folder, its canvas a 1600x900 display.
struct LobbyBenchApp {
    Tessel::test::HeadlessFrames frames;
    kv1::data::fixtures::TempFolder folder;
    App app{eng::DeviceKind::gles};

    explicit LobbyBenchApp(const char* folder_tag) : folder(folder_tag) {
        std::string error;
        if (!kv1::data::fixtures::write_lobby_folder(folder.path(), &error) ||
            !app.client_folder.set_folder(folder.path()))
            std::abort();
        ui::fit_canvas(1600, 900, {});
        app.loader_done = true;
        app.test_mode = true;
    }
    LobbyBenchApp(const LobbyBenchApp&) = delete;
    LobbyBenchApp& operator=(const LobbyBenchApp&) = delete;
};

}  // namespace lkv::testing
