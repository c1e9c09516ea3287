// The tour of the Options modal's pages, the credits, the seven taps on GRAPHICS that unlock
// Fidelity, the clan founding and the make-room form.
#include <algorithm>
#include <iterator>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Client/App/open_options.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Lobby/lobby_logic.h"

namespace lkv {

namespace {

// Runs one stretch of the tour as a state machine: options_clan_stages is called with the current
// stage, does that stage's work once the stage clock c.t has passed a delay, and enters the next.
// The path is 200-202 for opening Options with the pad, 30 for the pages, 31-33 for the credits,
// 203-208 and 205 for the taps, and 34-38 for the clan and the room form, leaving at stage 300 or
// 7. A stage usually photographs what the one before it put into UiState, so the order of the
// stages matters. Counts that outlast a stage are kept in TourRun.
constexpr uint32_t kPadA = 4096;

// The Options pages photographed, in order; a hover point rests the pointer on a setting.
struct OptionsRow {
    const char* shot;
    int32_t tab;
    int32_t page;
    float hover_x, hover_y;  // negative: no pointer
};
constexpr OptionsRow kOptionsRows[] = {
    {"06b_options_display", 0, 0, -1, -1},    {"06b2_options_graphics", 0, 1, 250, 315},
    {"06b3_options_sound", 0, 2, -1, -1},     {"06b4_options_game", 0, 3, 250, 320},
    {"06b5_options_crosshair", 0, 4, -1, -1}, {"06c_options_controls", 1, 0, -1, -1},
    {"06c2_options_controller", 1, 1, -1, -1}, {"06d_options_radio", 1, 2, -1, -1},
    {"06e_options_macro", 2, 0, -1, -1},
};
constexpr int32_t kOptionsRowCount = int32_t(std::size(kOptionsRows));

// The GRAPHICS header the seven taps land on, and the lobby's Options plate.
constexpr float kGraphicsX = 232, kGraphicsY = 246;
constexpr float kPlateX = 792, kPlateY = 43;

const char* kClanName = "Night Owls";
const char* kClanText = "Scrims on Fridays.";

// Each pass photographs the row at run.options_row and then sets UiState for the row after it, so
// a page has been on screen for a whole wait before its shot. The first row is not set up here;
// the stages before 30 open the modal for it.
void options_pages(const TourCall& c) {
    UiState& ui = c.ui();
    TourRun& run = c.run;
    // After the last shot options_row equals the row count; the clamp keeps the index valid if
    // stage 30 is entered again, which would repeat the last row.
    const int32_t row = std::clamp(run.options_row, 0, kOptionsRowCount - 1);
    const OptionsRow& r = kOptionsRows[row];
    if (r.hover_x >= 0) c.point_at(r.hover_x, r.hover_y);
    else c.pointer_off();
    // The pointer is placed above on every frame, before this wait, so a hovered setting has 0.7 s
    // of hovering behind it when the shot is taken.
    if (!(c.t > 0.7)) return;
    c.shot(r.shot);
    run.options_row = row + 1;
    if (row + 1 >= kOptionsRowCount) {
        ui.credits_open = true;
        ui.credits_opened = c.app.now;
        ui.credits_offset = 0;
        ui.credits_user_scrolled = false;
        c.enter(31);
        return;
    }
    const OptionsRow& next = kOptionsRows[row + 1];
    ui.options_tab = next.tab;
    // Rows 0 to 4 are the pages of tab 0 and use system_page; later rows use controls_page. After
    // row 4 the next index is 5, so controls_page becomes 0 under tab 1. The 4 must move if a tab
    // 0 row is added or removed.
    if (row + 1 <= 4) ui.system_page = next.page;
    else ui.controls_page = next.page;
    ui.touch_editor_open = false;
    ui.settings_edit.touch_layout[0] = TouchPlace{};
    ui.touch_arrange_state = 0;
    // The stage stays 30, so without this c.t would still be past 0.7 and the next page would be
    // shot on the next frame.
    c.restart_clock();
}

bool fidelity_found(const TourCall& c) { return c.ui().settings_edit.fidelity_found; }

// Stages 203 and 204 alternate: 203 steers and presses A, 204 releases it and counts the tap.
// Nothing here stops at seven; the loop ends when fidelity_found turns true, or gives up after the
// eleventh tap or when c.t passes 12.
void seven_taps(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    if (fidelity_found(c) || c.run.pad_taps > 10 || c.t > 12) {
        c.say(eng::log::info, "seven taps on GRAPHICS: Fidelity is %s", fidelity_found(c) ? "found" : "NOT found  <-- FAILED");
        // The exit test runs before the release in stage 204, so A may still be held when the loop
        // ends.
        c.pad_clear();
        c.enter(205);
        return;
    }
    // Without the pad, the count is preset to 6 and one mouse click, pressed in stage 206 and let
    // go in 207, has to supply the seventh. Stage 208 then logs the result and enters 205 itself.
    if (!app.options.pad_test) {
        if (c.stage == 203 && c.t > 0.4) {
            ui.fidelity_clicks = 6;
            c.point_at(kGraphicsX, kGraphicsY);
            c.enter(206);
        }
        return;
    }
    if (c.stage == 203) {
        // The steering call stands first so that it runs on every frame of the stage; behind the
        // time test it would be skipped for the first 0.12 s.
        if (app.steer_test_pointer(kGraphicsX, kGraphicsY) && c.t > 0.12) {
            c.pad_press(kPadA);
            c.enter(204);
        }
    } else if (c.t > 0.08) {
        c.pad_release();
        c.run.pad_taps += 1;
        c.enter(203);
    }
}

// Stage 35 founds a clan, or leaves one the player is already in. Stage 36 goes to 300 if
// membership shows, and after 4 s without it to 37, which closes the clan page, and 38, which
// fills the room form for stage 7.
void clan_stages(const TourCall& c) {
    UiState& ui = c.ui();
    Session& s = c.session();
    const bool in_clan = s.clan && s.clan->member;
    switch (c.stage) {
    case 34:
        if (!(c.t > 0.5)) return;
        ui.clans_open = true;
        ui.found_piece = 2;
        ui.found_mark = Emblem{};
        ui.found_mark.background = 7;
        ui.found_mark.frame = 4;
        ui.found_mark.symbol = 20;
        ui.found_name = kClanName;
        ui.found_notice = kClanText;
        // Stage 35 does not move on while s.clan is null, so the request has to go out before it.
        s.request_clan();
        c.enter(35);
        return;
    case 35:
        if (!(c.t > 1.2) || !s.clan) return;
        c.shot("06f_clan_found");
        if (in_clan) s.leave_clan();
        else s.create_clan(ui.found_name, ui.found_notice, ui.found_mark);
        c.enter(36);
        return;
    case 36:
        if (c.t > 1.0 && in_clan) {
            c.shot("06g_clan");
            c.enter(300);
        } else if (c.t > 4) {
            c.enter(37);
        }
        return;
    case 37:
        if (!(c.t > 0.3)) return;
        if (in_clan) s.leave_clan();
        ui.clans_open = false;
        c.enter(38);
        return;
    case 38: {
        if (!(c.t > 0.5)) return;
        const LaunchOptions& o = c.app.options;
        RoomSettings& form = ui.room_form;
        form.title = "Autotest room";
        form.map = tour_map(c.app);
        // A daytime of "night" gives 1 and "day" gives 0; anything else, the empty string
        // included, follows the map. Stage 7 reads this value back from the form when it creates
        // the room.
        form.night = o.daytime == "night" ? 1 : o.daytime == "day" ? 0 : (is_night_map(form.map) ? 1 : 0);
        ui.room_time_picked = !o.daytime.empty();
        ui.make_room_open = true;
        c.enter(7);
        return;
    }
    default: return;
    }
}

}  // namespace

// A frame that merely waits still returns true; false means that the stage is not one of these.
bool options_clan_stages(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    switch (c.stage) {
    case 200:
        if (app.steer_test_pointer(kPlateX, kPlateY)) {
            c.pad_press(kPadA);
            c.enter(201);
        } else if (c.t > 8) {
            c.say(eng::log::error, "the pad's pointer never reached the Options plate%s", kFailMark);
            c.pad_clear();
            open_options(app, 0, 0);
            c.enter(30);
        }
        return true;
    case 201:
        if (c.t > 0.15) {
            c.pad_release();
            c.enter(202);
        }
        return true;
    case 202:
        if (c.t > 0.4) {
            c.say(eng::log::info, "the pad's pointer and A (Cross) on the Options plate: the options are %s",
                  ui.options_open ? "open" : "NOT open  <-- FAILED");
            // The failure is already in the log; opening the modal directly lets the page shots go
            // ahead anyway.
            if (!ui.options_open) open_options(app, 0, 0);
            ui.options_tab = 0;
            c.enter(30);
        }
        return true;
    case 30: options_pages(c); return true;
    case 31:
        if (c.t > 0.8) {
            c.shot("06h_credits");
            // The credits' own headings: a section that lost its names fails here.
            const int donors = credits_count("DONORS");
            const int testers = credits_count("BETA TESTERS");
            c.say(eng::log::info, "the credits name %d who donated and %d beta testers%s", donors, testers,
                  mark(donors > 0 && testers > 0));
            ui.credits_offset = 470;
            ui.credits_user_scrolled = true;
            c.enter(32);
        }
        return true;
    case 32:
        if (c.t > 0.5) {
            c.shot("06i_credits_names");
            ui.credits_offset = 1000000;
            c.enter(33);
        }
        return true;
    case 33:
        if (c.t > 0.5) {
            c.shot("06j_credits_end");
            ui.credits_open = false;
            // The page tour ended on another tab, so the GRAPHICS page, tab 0 and page 1 in the
            // row table, is brought back for the taps. Zeroing the clicks keeps earlier ones from
            // counting towards the seven.
            ui.options_tab = 0;
            ui.system_page = 1;
            ui.fidelity_clicks = 0;
            c.enter(203);
        }
        return true;
    case 203:
    case 204: seven_taps(c); return true;
    case 205:
        if (c.t > 0.6) {
            c.shot("06k_options_fidelity");
            ui.options_open = false;
            c.enter(34);
        }
        return true;
    case 206:
        if (c.t > 0.1) {
            c.mouse(true);
            c.enter(207);
        }
        return true;
    case 207:
        if (c.t > 0.1) {
            c.mouse(false);
            c.enter(208);
        }
        return true;
    case 208:
        if (c.t > 0.3) {
            c.say(eng::log::info, "the seventh tap on GRAPHICS: Fidelity is %s", fidelity_found(c) ? "found" : "NOT found  <-- FAILED");
            c.enter(205);
        }
        return true;
    case 34:
    case 35:
    case 36:
    case 37:
    case 38: clan_stages(c); return true;
    default: return false;
    }
}

}  // namespace lkv
