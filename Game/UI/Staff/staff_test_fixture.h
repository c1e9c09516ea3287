#pragma once
// The staff layer's headless frames: an App without a window, signed in and on a server as staff,
// the fake web service and the send observer, with frames that run the App's session-event step
// before the screens, and clicks into the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_events.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_logic.h"

namespace lkv::testing {

class StaffFixture : public ::testing::Test {
public:
    // Signed in as "Gm" (account 7) at the wall clock `now`, welcomed with `motd`, and a staff
    // member of level 3 with the given global role, on the lobby screen.
    StaffFixture(int64_t now, const char* motd, uint8_t global_role) {
        ui::fit_canvas(800, 600, {});
        ui::set_time(0);
        app.test_mode = true;
        app.windowless = true;
        install_staff_screens(app);
        app.session.send_observer = [this](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
        app.session.local_clock = [now] { return now; };
        web.install(app.session.client);
        app.session.client.set_base("http://127.0.0.1:9/");
        eng::json::Value reply = eng::json::Value::object();
        reply["token"] = "tok";
        reply["username"] = "gm";
        eng::json::Value me = eng::json::Value::object();
        me["id"] = 7;
        me["code_name"] = "Gm";
        reply["me"] = std::move(me);
        app.session.take_sign_in(reply, false);
        app.session.state = Session::Connected;
        app.session.join_step = JoinReadySent;
        app.session.dispatch(proto::encode(proto::Welcome{7, "Test server", motd}));
        be_staff(3, 3, global_role);
        app.go(Screen::lobby);
        web.sent.clear();
        sent.clear();
    }
    ~StaffFixture() override { ui::forget_timers(""); }

    void be_staff(uint8_t level, uint8_t server_role, uint8_t global_role) {
        proto::Profile me;
        me.code_name = "Gm";
        me.role = level;
        me.server_role = server_role;
        me.global_role = global_role;
        app.session.dispatch(proto::encode(me));
    }
    // One frame: the App's session-event step for staff results, then the screens.
    void frame() {
        EventScene scene;
        scene.screen = app.screen;
        for (const EventAction& a : read_session_events(app.session, scene, *app.ui_state, app.settings)) (void)a;
        draw_frame(frames, app);
        app.window.input.end_frame();
    }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void click_page(float x, float y) { click_with(frames, ui::page_point(x, y), [this] { frame(); }); }
    void click_rect(float l, float t, float r, float b) { click_page((l + r) / 2, (t + b) / 2); }
    // The tab bar's button of `tab`, among the tabs shown to this member.
    void pick_tab(int32_t tab) {
        StaffTabRights rights;
        rights.channels = app.session.channel_list && app.session.channel_list->may_edit;
        rights.games = app.session.games_may_edit;
        rights.global_role = std::max<int>(app.session.web.global_role, app.session.profile->global_role);
        rights.staff_level = app.session.staff_level;
        const std::vector<int32_t> shown = shown_staff_tabs(rights);
        const float w = staff_tab_width(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == tab) click_rect(106 + w * float(i), 116, 106 + w * float(i) + w - 4, 142);
        }
        ASSERT_EQ(app.ui_state->staff_tab, tab);
    }

    Tessel::test::HeadlessFrames frames;
    FakeService web;
    App app{eng::DeviceKind::gles};
    std::vector<std::vector<uint8_t>> sent;
};

}  // namespace lkv::testing
