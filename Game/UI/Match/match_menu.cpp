// The match menu (resume, settings, report, kick vote, staff panel, leave) and the radio menu.
#include <string>

#include "Engine/Core/strings.h"
#include "Engine/Platform/pads.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/open_options.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"

namespace lkv {

// Draws the two menus that lie over a running match. The match menu acts at once on the button
// pressed: it closes itself, opens the options, raises a dialog's flag in UiState for the screen
// table to draw, or asks the App to leave. The radio menu only shows the group and line held in
// the world and changes nothing. Both take their sizes from match_hud helpers, so the rows drawn
// here must agree with the counts given there.
void draw_match_menu(GameWorld& world) {
    App& app = *world.app;
    UiState& ui = *app.ui_state;
    const float cw = ui::canvas_width(), ch = ui::canvas_height();
    const bool staff = app.session.staff_level != 0;
    const int n = match_hud::match_menu_items(staff);
    if (ui::begin_area("##matchmenu", 0, 0, cw, ch)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(ui::to_screen(0, 0), ui::to_screen(cw, ch), 0x5A000000u);
        // Centres the rows, which are 50 apart: with 5 items and a canvas 600 high, top is 300 -
        // 125 - 20 = 155 and the first button lies at 195.
        const float top = ch / 2 - 25.0f * float(n) - 20;
        ui::draw_panel(dl, cw / 2 - 170, top, 340, match_hud::match_menu_height(n), "MENU");
        float y = top + 40;
        // Each call takes the next row, so the order of the calls is the order on screen. The spot
        // is recorded right after the button because it is taken from the item last drawn.
        const auto item = [&](const char* label, int style) {
            ImGui::SetCursorScreenPos(ui::to_screen(cw / 2 - 150, y));
            y += 50;
            const bool pressed = ui::button(label, 300, 44, style);
            ui::tour_spot_item(label);
            return pressed;
        };
        if (item("Resume", ui::button_gold)) world.menu_open = 0;
        if (item("Settings", ui::button_default)) open_options(app, -1, -1);
        if (item("Report a player", ui::button_default)) {
            ui.report_open = true;
            ui.report_target = 0;
        }
        if (item("Kick a player (vote)", ui::button_default)) {
            ui.vote_call_open = true;
            ui.vote_target = 0;
        }
        // The staff test comes first: for other players item is not called, y does not move and no
        // gap is left.
        if (staff && item("Staff panel  (F9)", ui::button_default)) {
            ui.staff_open = true;
            ui.staff_tab = 0;
            ui.staff_reports_asked = false;
        }
        if (item("Leave the match", ui::button_dark_red)) {
            world.menu_open = 0;
            app.leave_match();
        }
    }
    // Outside the if, so the area is closed even when begin_area returned false.
    ui::end_area();
}

void draw_radio_menu(const GameWorld& world) {
    const int page = world.radio_group;
    const std::string title = match_hud::radio_title(page);
    // A group without a title is no open menu, and nothing is drawn.
    if (title.empty()) return;
    App& app = *world.app;
    const int rows = radio_page_size(page);
    const bool pad = app.pad_ui_active;
    const float ch = ui::canvas_height();
    const float y0 = 0.62f * ch;
    const float height = match_hud::radio_panel_height(rows, pad);
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    ui::draw_panel(fg, 16, y0, 300, height, title.c_str());
    for (int i = 0; i < rows; ++i) {
        const float y = y0 + 34 + 22.0f * float(i);
        // Only a pad has a chosen line. The bar is drawn before the texts so that it lies behind
        // them, and is 21 high in rows of 22, so neighbours do not touch.
        if (pad && i == world.radio_line)
            fg->AddRectFilled(ui::to_screen(22, y - 1), ui::to_screen(310, y + 20), match_hud::palette_colour(6, 1));
        ui::draw_text(fg, ui::font_semibold(), 15, 30, y, match_hud::palette_colour(11, 1), match_hud::radio_number(i),
                      0, true);
        ui::draw_text(fg, ui::font_regular(), 15, 56, y, match_hud::palette_colour(12, 1), radio_text(page, i), 0, true);
    }
    if (pad) {
        // The labels are looked up for the family of the pad in use, so the hint names the buttons
        // as that pad shows them.
        const std::string hint = "D-pad: choose    " + eng::pad_button_label(0x1000, app.pads.family) + ": say    " +
                                 eng::pad_button_label(0x2000, app.pads.family) + ": close";
        ui::draw_text(fg, ui::font_regular(), 13, 30, y0 + height - 24, match_hud::palette_colour(9, 1), hint, 0, true);
    }
}

}  // namespace lkv
