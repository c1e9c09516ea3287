#pragma once
// The tour's headless frames: an App without a window, the web service behind a fake transport,
// the game messages the session sends as its observer sees them, and the tour called with the
// time in stage the case sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/log.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Autotest/autotest.h"
#include "Game/Autotest/tour.h"
#include "Game/Client/App/app.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/World/Match/game_world.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {

class TourFrames : public ::testing::Test {
protected:
    TourFrames() : folder("tourframes") {
        eng::log::open((folder.path() / "game.log").string(), false);
        app.loader_done = true;
        app.test_mode = true;
        app.windowless = true;
        app.options.autotest = (folder.path() / "tour").string();
        app.autotest_on = true;
        install_lobby_screens(app);
        install_autotest(app);
        base("http://127.0.0.1:9/");
        app.session.send_observer = [this](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
    }
    ~TourFrames() override { eng::log::close(); }

    void base(const char* address) {
        EXPECT_TRUE(app.session.client.set_base(address));
        service.install(app.session.client);
    }
    TourRun& run() { return app.screens.layer_state<TourRun>(ScreenLayer::autotest); }
    // One tour call at `t` s into the current stage.
    void call_at(double t) {
        app.now = app.autotest_stage_since + t;
        frames.begin();
        autotest_frame(app);
        frames.end();
    }
    void enter(int32_t stage) {
        app.autotest_stage = stage;
        app.autotest_stage_since = app.now;
        app.autotest_stage_new = true;
    }
    // A ready match world in the App, on no map, its clock the App's; the test drops it.
    GameWorld& with_world() {
        auto made = std::make_unique<GameWorld>(app);
        GameWorld& w = *made;
        w.ready = 1;
        w.clock_source = [this] { return app.now; };
        w.sender = [](std::vector<uint8_t>, bool) {};
        w.move_state.on_ground = true;
        app.world = std::move(made);
        return w;
    }
    // The log so far (the log is closed: call last).
    std::string log_text() {
        eng::log::close();
        std::ifstream in(folder.path() / "game.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& s : service.sent) out.push_back(s.request.method + " " + s.request.url);
        return out;
    }
    size_t requests_to(std::string_view path) const {
        size_t n = 0;
        for (const auto& s : service.sent) n += s.request.url.find(path) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<proto::Msg> codes() const {
        std::vector<proto::Msg> out;
        for (const auto& m : sent) out.push_back(proto::Msg(m.at(0)));
        return out;
    }

    lkv::testing::FakeService service;  // the App's web client points into it: it outlives the App
    Tessel::test::HeadlessFrames frames;
    kv1::data::fixtures::TempFolder folder;
    App app{eng::DeviceKind::gles};
    std::vector<std::vector<uint8_t>> sent;
};

}  // namespace lkv
