// The replay screen: the loading view while the recording's world loads, then the HUD over the
// world and the replay bar along the bottom. The App's frame advances the replay; this only
// steers it.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Replay/replay_ids.h"
#include "Game/UI/Replay/replay_state.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

constexpr uint32_t kKeySpace = 32, kKeyEscape = 27, kKeyBracketOpen = 219, kKeyBracketClose = 221;

uint32_t palette_colour(int index) { return ui::palette()[index].packed(); }

std::string mode_and_map(App& app) {
    return std::string(mode_info(app.world->game_mode()).name) + " on " + lobby_map_title(app, app.playback.map);
}

// The loading view, in canvas units. A world that can never load says why and has a way out.
void loading_view(App& app) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ui::draw_backdrop(app.ui_art.image(kv1::data::Kind::lobby, "kv.jpg"), 0.4f);
    char title[32];
    std::snprintf(title, sizeof title, "MATCH #%u", app.playback.match_id);
    ui::draw_text(dl, ui::font_heavy(), 36, 60, 720, palette_colour(10), title, 0, true);
    ui::draw_text(dl, ui::font_semibold(), 18, 60, 770, palette_colour(11), mode_and_map(app), 0, true);
    const float width = ui::canvas_width();
    const bool failed = app.world->has_failed();
    const float bar = ui::ease_to("replayload", failed ? 0.0f : app.world->progress(), 0.25f);
    ui::draw_progress(dl, bar, 60, 846, width - 120, 12);
    ui::draw_text(dl, ui::font_regular(), 14, width - 60, 818, palette_colour(13), app.world->step_text(), 2, true);
    if (failed) ui::tour_name("Leave");
    if (failed && ui::button_at("##replayleave", "Leave", width - 60 - 160, 760, 160, 40)) app.stop_replay();
}

// The HUD over the world (a playback's: the spectator bar and what the match showed).
void draw_replay_hud(App& app) {
    if (GameWorld* world = match_world(app)) draw_hud(*world);
}

bool keys_free(App& app) {
    const UiState& ui = *app.ui_state;
    return !ImGui::GetIO().WantTextInput && !ui.staff_open && !ui.options_open;
}

void replay_bar(App& app) {
    Playback& p = app.playback;
    ReplayState& state = replay_state(app);
    ui::begin_page("##replaybar");
    ui::fill(0, 706, 1024, 768, 0xaa000000);
    if (ui::text_button(kPlaybackPlay, 12, 712, 92, 738, p.paused ? "Play" : "Pause")) p.paused = !p.paused;
    if (app.autotest_on) {
        ui::tour_spot_page(p.paused ? "Play" : "Pause", 12, 712, 92, 738);
        ui::tour_spot_page("Timeline start", 216, 716, 222, 734);
        ui::tour_spot_page("Timeline end", 812, 716, 818, 734);
        ui::tour_spot_page("Leave", 944, 712, 1012, 738);
    }
    char speed[16];
    std::snprintf(speed, sizeof speed, "x%g", double(p.speed));
    const int step = ui::stepper(kPlaybackSpeed, 100, 714, 200, 736, speed);
    if (step != 0) p.speed = replay_speed_step(p.speed, step);
    const float last = float(p.last_time());
    float value = state.dragging ? state.drag_value : float(p.clock);
    const bool moved = ui::trackbar(kPlaybackTimeline, 212, 714, 850, 736, &value, 0, std::max(last, 1.0f));
    const bool held = ImGui::IsItemActive();
    if (held) {
        state.dragging = true;
        state.drag_value = value;
    } else if (state.dragging) {
        // Let go: one seek to where the pointer let go of the knob (a slow frame may have seen
        // the drag's last moves only with the release).
        state.dragging = false;
        if (ImGui::IsItemDeactivated()) {
            const float x0 = 212 + 5, x1 = 850 - 5;
            state.drag_value = std::clamp((ui::mouse_in_page().x - x0) / (x1 - x0), 0.0f, 1.0f) * std::max(last, 1.0f);
        }
        app.seek_replay(state.drag_value);
    } else if (moved) {
        app.seek_replay(value);  // the wheel
    }
    const std::string time = replay_time_text(state.dragging ? state.drag_value : p.clock) + " / " + replay_time_text(last);
    ui::label(856, 716, 940, 734, time, 0xffe8ecec, 0, false, 12);
    if (ui::text_button(kPlaybackLeave, 944, 712, 1012, 738, "Leave")) {
        ui::end_page();
        app.stop_replay();
        return;
    }
    char help[512];
    std::snprintf(help, sizeof help, "Match #%u  -  %s%s.  Space: pause   [ ]: speed   Esc: leave", p.match_id,
                  mode_and_map(app).c_str(), p.complete ? "" : "  (cut short)");
    ui::label(12, 742, 1012, 756, help, 0xff98a0a0, 0, false, 11);
    ui::end_page();
}

}  // namespace

void replay_screen(App& app) {
    if (!app.watching || !app.world) {
        app.go(Screen::lobby);
        return;
    }
    const bool fill = ui::fill_mode();
    ui::set_fill_mode(true);
    const eng::Input& keys = app.window.input;
    if (!app.world->is_ready()) {
        loading_view(app);
        ui::set_fill_mode(fill);
        // Esc leaves while loading too: a world that never loads must not hold the player here.
        if (app.watching && keys_free(app) && keys.pressed(kKeyEscape)) app.stop_replay();
        return;
    }
    draw_replay_hud(app);
    ui::set_fill_mode(fill);

    Playback& p = app.playback;
    if (keys_free(app)) {
        if (keys.pressed(kKeySpace) && !app.world->free_camera()) p.paused = !p.paused;
        if (keys.pressed(kKeyBracketOpen)) p.speed = replay_speed_step(p.speed, -1);
        if (keys.pressed(kKeyBracketClose)) p.speed = replay_speed_step(p.speed, 1);
        if (keys.pressed(kKeyEscape)) {
            replay_state(app).dragging = false;
            app.stop_replay();
            return;
        }
    }
    replay_bar(app);
}

}  // namespace lkv
