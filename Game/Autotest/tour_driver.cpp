// The tour's stage machine: one call a frame, the stage's work, the watchdog, the end line.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "Engine/Core/log.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Autotest/autotest.h"
#include "Game/Autotest/tour.h"
#include "Game/Rules/modes.h"
#include "Game/Trust/web_trust.h"
#include "Game/UI/Kit/page_space.h"

namespace lkv {

namespace {

// The password the tour signs up with when none is given; only ever sent to this machine.
constexpr const char* kLocalPassword = "PybKoralinx#4";

// Stages above this do no work.
constexpr int32_t kLastStage = 1504;


}  // namespace

void install_autotest(App& app) {
    app.screens.layer_states[size_t(ScreenLayer::autotest)] = std::make_unique<TourRun>();
    app.screens.tour = &autotest_frame;
    app.screens.drive = &drive_frame;
}

void TourCall::enter(int32_t next) const {
    app.autotest_stage = next;
    app.autotest_stage_since = app.now;
    app.autotest_stage_new = true;
}

void TourCall::restart_clock() const { app.autotest_stage_since = app.now; }

void TourCall::say(int level, const char* format, ...) const {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::strstr(text, "<-- FAILED")) run.fails += 1;
    eng::log::print(eng::log::Level(level), "autotest: %s", text);
}

void TourCall::say_once(uint32_t bit, int level, const char* text) const {
    if (run.said_once & bit) return;
    run.said_once |= bit;
    say(level, "%s", text);
}

bool TourCall::window(uint32_t slot, double start, double end) const {
    if (run.windows_stage != app.autotest_stage || run.windows_since != app.autotest_stage_since) {
        run.windows_stage = app.autotest_stage;
        run.windows_since = app.autotest_stage_since;
        run.windows_done = 0;
    }
    const uint32_t bit = 1u << (slot & 31);
    if ((run.windows_done & bit) || !(t >= start)) return false;
    run.windows_done |= bit;
    // A slow frame runs past the window's end: the action still happens, once, and says so.
    if (t > end) say(eng::log::info, "stage %d: the %.2f-%.2f s window acted at %.2f s, %.2f s late", stage, start, end, t, t - end);
    return true;
}

void TourCall::point_at(float page_x, float page_y) const {
    const ImVec2 p = ui::page_point(page_x, page_y);
    point_at_pixels(p.x, p.y);
}

void TourCall::point_at_pixels(float x, float y) const {
    app.test_pointer[0] = x;
    app.test_pointer[1] = y;
}

void TourCall::pointer_off() const { point_at_pixels(-3.0e38f, -3.0e38f); }

void TourCall::mouse(bool down) const { app.ui_layer.test_input.button(0, down); }

void TourCall::letter(char l, bool down) const {
    app.ui_layer.test_input.key(eng::imgui_compat::letter_key_index(l), down);
}

void TourCall::ctrl(bool down) const { app.ui_layer.test_input.ctrl(down); }

bool TourCall::ctrl_seen() const { return ImGui::GetCurrentContext() && ImGui::GetIO().KeyCtrl; }

void TourCall::pad_press(uint32_t bits) const {
    app.test_pad.buttons = bits;
    app.test_pad.active = 1;
    app.hand_test_pad();
}

void TourCall::pad_release() const {
    app.test_pad.buttons = 0;
    app.hand_test_pad();
}

void TourCall::pad_clear() const {
    app.test_pad = TestPadState{};
    app.hand_test_pad();
}

std::string tour_account(const App& app) { return app.options.user.empty() ? "autotest" : app.options.user; }

std::string tour_code_name(const App& app) { return app.options.user.empty() ? "Autotest" : app.options.user; }

bool tour_password(const App& app, std::string& password) {
    password = app.options.pass;
    if (!password.empty()) return true;
    if (!is_loopback_url(app.session.client.base_address())) return false;
    password = kLocalPassword;
    return true;
}

std::string tour_map(const App& app) { return app.options.map.empty() ? "crossroad" : app.options.map; }

RoomSettings series_room(std::string title, uint8_t mode, const std::string& map, uint8_t target, uint8_t minutes) {
    RoomSettings room;
    room.title = std::move(title);
    room.mode = mode;
    room.map = map;
    room.target = target;
    room.minutes = minutes;
    room.night = is_night_map(map) ? 1 : 0;
    return room;
}

void autotest_frame(App& app) {
    if (!app.screens.layer_states[size_t(ScreenLayer::autotest)]) return;
    TourRun& run = app.screens.layer_state<TourRun>(ScreenLayer::autotest);
    if (run.finished) return;
    TourCall call{app, run, app.autotest_stage, app.now - app.autotest_stage_since, app.autotest_stage_new};
    app.autotest_stage_new = false;

    const int32_t s = call.stage;
    if (call.fresh && run.series_since < 0 && s == series_stage(app.options)) run.series_since = app.now;
    if (s >= 0 && s <= kLastStage) {
        const bool has_body = boot_stages(call) || options_clan_stages(call) || emblem_rewards_stages(call) ||
                              room_shop_stages(call) || match_stages(call) || effects_stages(call) ||
                              pad_stages(call) || modes_stages(call) || movement_stages(call) ||
                              social_stages(call) || shop_series_stages(call) || wear_stages(call) ||
                              handling_stages(call) || games_stages(call);
        (void)has_body;  // a stage without a body waits for the watchdog
    }

    // The watchdog measures the stage that is current after the work: one just entered has had
    // no time yet, however long its predecessor took.
    const double in_stage = app.now - app.autotest_stage_since;
    if (in_stage > kStageLimit) {
        eng::log::print(eng::log::error, "autotest: stuck at stage %d on %s", app.autotest_stage,
                        screen_name(int32_t(app.screen)));
        app.request_shot("stuck");
        app.quit = true;
        run.fails += 1;  // a stage that never got done is a failed check too
    }
    if (app.quit) {
        if (run.shop_to_restore) {
            // A run that ends early must not leave its shop edit on a server others play on.
            app.session.staff_save_shop(*run.shop_to_restore);
            app.session.flush(app.now);
            run.shop_to_restore.reset();
            eng::log::print(eng::log::info, "autotest: the server's shop put back as the run found it");
        }
        if (run.games.games_to_restore) {
            // Likewise the game types and maps switched off by the games series.
            app.session.staff_edit_games(*run.games.games_to_restore);
            app.session.flush(app.now);
            run.games.games_to_restore.reset();
            eng::log::print(eng::log::info, "autotest: the server's games put back as the run found them");
        }
        if (run.series_since >= 0)
            eng::log::print(eng::log::info, "autotest: the series took %.1f s", app.now - run.series_since);
        run.finished = true;
        app.autotest_done = true;
        app.ui_layer.test_input.release_all();
        app.pads.set_test_state(nullptr);
        eng::log::print(run.fails > 0 ? eng::log::error : eng::log::info,
                        "autotest: finished at stage %d: %d checks failed", app.autotest_stage, run.fails);
        if (run.fails > 0) app.exit_status = kTourFailedStatus;
    }
}

}  // namespace lkv
