// The loading, match and result pages, and the installer of this layer's entries in the App's
// screen table.
#include <string>

#include "Engine/Core/strings.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Data/Archives/basics.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// What this layer keeps as long as the App: the screen entry the result's count-down was
// stamped for.
struct MatchScreensState : ScreenLayerState {
    // The App's screen_since at the last stamp. It starts at -1, for no entry stamped yet, so the
    // first result page sees a difference and stamps.
    double result_entry = -1;
};

// The state is created by install_match_screens, which has to run before a result page is drawn.
MatchScreensState& screens_state(App& app) {
    return app.screens.layer_state<MatchScreensState>(ScreenLayer::match);
}

uint32_t page_pal(int index, float alpha = 1) { return match_hud::palette_colour(index, alpha); }

// Fill mode for the page's own drawing, the previous mode back on every path.
struct FillCanvas {
    // Read before the constructor's body switches the mode, since member initialisers run first;
    // otherwise the destructor would restore the wrong mode.
    bool previous = ui::fill_mode();
    FillCanvas() { ui::set_fill_mode(true); }
    ~FillCanvas() { ui::set_fill_mode(previous); }
    // A copy would put the mode back a second time, at the wrong moment.
    FillCanvas(const FillCanvas&) = delete;
    FillCanvas& operator=(const FillCanvas&) = delete;
};

// The lobby's state exists only once its screens are installed. Its title and catalogue functions
// are called here only after this test.
bool lobby_up(App& app) { return app.screens.layer_states[size_t(ScreenLayer::lobby)] != nullptr; }

}  // namespace

// Without the lobby layer the map's key itself serves as the title.
std::string match_map_title(App& app, std::string_view key) {
    return lobby_up(app) ? lobby_map_title(app, key) : std::string(key);
}

// Also draws without a world: then it shows only the backdrop and the tip, with no title, progress
// or way out. The match screen calls it too, while its world is not ready.
void draw_loading_screen(App& app) {
    FillCanvas fill;
    const float W = ui::canvas_width(), H = ui::canvas_height();
    GameWorld* world = match_world(app);
    const std::string key = world ? world->room.map : std::string();
    ui::Image backdrop;
    if (ui::UiArt* art = ui::art()) {
        backdrop = art->loading_picture("", key);
        // The general lobby picture stands in when the map has no loading picture.
        if (!backdrop.texture) backdrop = art->image(kv1::data::Kind::lobby, "kv.jpg");
    }
    ui::draw_backdrop(backdrop, 0.1f);
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    // A gradient from clear at the top to black at 0xE6, 230 of 255 or about 90 %, at the bottom,
    // which keeps the texts readable on a bright picture.
    fg->AddRectFilledMultiColor(ui::to_screen(0, 700), ui::to_screen(W, H), 0, 0, 0xE6000000u, 0xE6000000u);
    ui::draw_text(fg, ui::font_heavy(), 40, 60, 730, page_pal(10), world ? match_map_title(app, key) : std::string(), 0,
                  true);
    if (world) {
        const std::string mode_line = std::string(mode_info(world->room.mode).name) + "  \xC2\xB7  " +
                                      time_of_day_name(world->room.night);
        ui::draw_text(fg, ui::font_semibold(), 18, 60, 782, page_pal(11), mode_line, 0, true);
        if (const kv1::data::MapName* note = lobby_up(app) ? map_catalogue(app).find_map_note(key) : nullptr)
            ui::draw_text(fg, ui::font_regular(), 16, 60, 808, page_pal(13), note->texts[2] + ": " + note->texts[3], 0, true);
        // The bar glides to the world's progress instead of jumping at each step.
        const float bar = ui::ease_to("loadbar", world->progress(), 0.25f);
        ui::draw_progress(fg, bar, 60, 846, W - 120, 12);
        ui::draw_text(fg, ui::font_regular(), 14, W - 60, 818, page_pal(13), world->load_step_text(), 2, true);
        if (world->has_failed()) {
            // A world that will never be ready: the way out in place of the spinner.
            if (ui::button_at("##loadleave", "Leave the match", W - 280, 752, 220, 40, ui::button_dark_red))
                app.leave_match();
            ui::tour_spot_canvas("Leave the match", W - 280, 752, 220, 40);
        } else {
            // Ends at W - 60 like the bar below, as does the leave button that takes its place: W
            // - 280 + 220.
            ui::spinner_at("##loadspin", W - 76, 760, 16, ImGui::ColorConvertU32ToFloat4(page_pal(9)));
        }
        // Last in the block, so the page is drawn whole once more and the match appears on the
        // next frame.
        if (world->ready) app.go(Screen::match);
    }
    ui::draw_text(fg, ui::font_regular(), 15, W / 2, 875, page_pal(13, 0.8f),
                  match_hud::loading_tip_text(match_hud::loading_tip(app.now), app.settings), 1, true);
}

void draw_match_screen(App& app) {
    GameWorld* world = match_world(app);
    if (!world) {
        // Both are needed: a room held by a session that is no longer on the server is not one to
        // go back to.
        const bool in_room = app.session.state == Session::OnServer && app.session.room_state.has_value();
        app.go(in_room ? Screen::room : Screen::servers);
        return;
    }
    // The screen stays match here, and the loading page is drawn in its place until the world is
    // ready.
    if (!world->ready) {
        draw_loading_screen(app);
        return;
    }
    FillCanvas fill;
    draw_hud(*world);
}

// Draws the HUD first, then the player's own reward and the way out over the result bar. It leaves
// on the button or when the count-down ends, and works without a world by using a fixed bar.
void draw_result_screen(App& app) {
    FillCanvas fill;
    UiState& ui = *app.ui_state;
    MatchScreensState& s = screens_state(app);
    // Stamped on the first frame of each entry, however slow the frame that entered.
    if (s.result_entry != app.screen_since) {
        s.result_entry = app.screen_since;
        ui.result_shown_at = app.now;
    }
    GameWorld* world = match_world(app);
    if (world) draw_hud(*world);
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const std::optional<proto::MatchOver>& result = app.session.match_over;
    if (!result) {
        // Without a result there is no count-down to show, so the wait runs from the entry to the
        // screen and not from result_shown_at.
        if (app.now - app.screen_since > match_hud::kNoResultWait) app.leave_match();
        return;
    }
    const float W = ui::canvas_width();
    // The bar's place when there is no world; with one, result_bar_rect overwrites all four
    // values.
    float x0 = W / 2 - 322, y0 = 657, x1 = x0 + 645, y1 = 797;
    if (world) result_bar_rect(*world, x0, y0, x1, y1);
    const float e = ui::entrance("result.panel", 30, 0.4f);
    // Offsets inside the bar are given for a width of 576 and scaled to the real one: for 645, k
    // is about 1.12 and the texts start 152 * 1.12, about 170, from the left edge.
    const float k = (x1 - x0) / 576;
    const float x = x0 + 152 * k, top = y0 - 4 + e;
    for (const proto::RewardLine& r : result->rewards) {
        // The result lists rewards for other soldiers too; only the player's own is shown.
        if (r.soldier != app.session.own_id) continue;
        ui::draw_text(bg, ui::font_display(), 24, x, top + 36, page_pal(11), match_hud::signed_points(r.xp, "XP"), 0, true);
        ui::draw_text(bg, ui::font_display(), 24, x + 150, top + 36, page_pal(10), match_hud::signed_points(r.sp, "SP"), 0,
                      true);
        if (r.ranked_up) ui::draw_text(bg, ui::font_display(), 24, x + 300, top + 36, page_pal(19), "PROMOTED!", 0, true);
        // The lines below run beside the button: they wrap before it, each below the last.
        const ImVec2 clip0 = ui::to_screen(x0, y0), clip1 = ui::to_screen(x1 - 8, y1);
        // The button starts at x1 - 236, so the texts wrap 8 units before it. This is in screen
        // pixels, as the wrapped drawing needs.
        const float wrap_at = ui::to_screen(x1 - 244, 0).x;
        float y = top + 64;
        const auto wrapped = [&](float size, uint32_t colour, const std::string& text) {
            const ImVec2 at = ui::to_screen(x, y);
            const float pixels = size * ui::canvas_scale(), width = wrap_at - at.x;
            const char* end = text.data() + text.size();
            eng::imgui_compat::add_text_wrapped(bg, ui::font_regular(), pixels, at, colour, text.data(), end, width,
                                                ImVec4(clip0.x, clip0.y, clip1.x, clip1.y));
            // The measured height is in pixels and y in canvas units: at a scale of 2, a text 34
            // pixels high moves y by 17 + 1 = 18.
            y += eng::imgui_compat::text_size(ui::font_regular(), pixels, text.data(), end, width).y /
                     ui::canvas_scale() + 1;
        };
        if (const std::string detail = match_hud::reward_detail_line(r); !detail.empty())
            wrapped(14, page_pal(10), detail);
        if (const match_hud::StatusText status = match_hud::reward_status_line(r); !status.text.empty())
            wrapped(13, page_pal(status.palette), status.text);
    }
    const double left = match_hud::result_left(app.now, ui.result_shown_at);
    ui::draw_text(bg, ui::font_regular(), 13, x0 + 16 * k, y1 - 30, page_pal(13),
                  eng::format("Back to the room in %.0f s", left), 0, true);
    const bool pressed = ui::button_at("##backroom", "Back to the room", x1 - 236, y1 - 52, 220, 40, ui::button_gold);
    ui::tour_spot_canvas("Back to the room", x1 - 236, y1 - 52, 220, 40);
    if (left <= 0 || pressed) {
        // Cleared so that the next result page does not show this match again. result refers to
        // this same object, so it must not be read after this point.
        app.session.match_over.reset();
        app.leave_match();
    }
}

// Runs before the first frame that shows one of these pages. Each page is a plain function in the
// table, found by its Screen value, and the dialogs are added beside them with the condition that
// opens them.
void install_match_screens(App& app) {
    ScreenTable& t = app.screens;
    t.layer_states[size_t(ScreenLayer::match)] = std::make_unique<MatchScreensState>();
    t.pages[size_t(Screen::loading)] = draw_loading_screen;
    t.pages[size_t(Screen::match)] = draw_match_screen;
    t.pages[size_t(Screen::result)] = draw_result_screen;
    // The flag is what the menu's item raises; the table draws the dialog while it is set.
    t.add(ModalGroup::dialogs, {.flag = &UiState::report_open, .draw = [](App& a) { report_modal(a); }});
    t.add(ModalGroup::dialogs, {.flag = &UiState::vote_call_open, .draw = [](App& a) { vote_call_modal(a); }});
    // The vote banner has no flag in UiState: a room in the session is its condition, whichever
    // screen is up.
    const auto in_room = [](const App& a) { return a.session.room_state.has_value(); };
    t.add(ModalGroup::dialogs, {.open = in_room, .draw = draw_vote_banner});
}

}  // namespace lkv
