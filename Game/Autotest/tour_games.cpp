// The games series (game types and maps switched off and on) and the kill-mark series.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Autotest/tour_games.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// The map the edit switches off and the dialog must then leave out.
constexpr const char* kOffMap = "killhouse";

// The standard room settings on a game type the edit switches off, and a map of no mode's list.
RoomSettings make_room_form() {
    RoomSettings form;
    // Pirate Mode is one of the three types games_edit() switches off, so the dialog has to move
    // the form to an allowed type by itself. Stage 1503 fails the run's check if the form still
    // stands on a type that is off.
    form.mode = ModePirate;
    form.map = "pirate";
    return form;
}

// Walks stages 1500 to 1504, called again and again: each case returns until its wait in c.t has
// passed, then acts once and enters the next stage. A failed check is written to the log and the
// walk goes on, so the later pictures are still taken.
void games_stages_body(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    GamesRun& g = c.run.games;
    switch (c.stage) {
    case 1500:
        if (c.fresh) {
            ui.staff_open = true;
            ui.staff_tab = TabGames;
            ui.staff_reports_asked = false;
            ui.games_loaded = false;  // the tab takes a fresh copy on its next draw
        }
        if (!(c.t > 1.2)) return;
        c.say(eng::log::info, "games: the tab is %s", s.games_may_edit ? "offered" : "not offered  <-- FAILED");
        c.shot("G1_games_tab");
        // The edit goes into the tab's own copy first, so picture G2 shows it before stage 1501
        // sends anything.
        ui.games_copy = games_edit();
        c.enter(1501);
        return;
    case 1501:
        if (!(c.t > 0.8)) return;
        c.shot("G2_games_changed");
        // From here on a run that ends puts the server's games back as it found them.
        if (!g.games_to_restore) g.games_to_restore = s.games_state ? *s.games_state : GamesConfig{};
        s.staff_edit_games(ui.games_copy);
        c.enter(1502);
        return;
    case 1502: {
        if (!(c.t > 1.5)) return;
        // With no state from the server a default config stands in, which logs 12 game types and 0
        // maps off; the check below still fails because it asks for games_state itself.
        const GamesConfig server = s.games_state ? *s.games_state : GamesConfig{};
        // The mode mask must match exactly, while of the maps only the killhouse is looked at.
        const bool took = s.games_state && server.modes_off == ui.games_copy.modes_off && !server.map_on(kOffMap);
        c.say(eng::log::info, "games: the server plays %d game types, %zu map(s) off%s", modes_played(server.modes_off),
              server.maps_off.size(), mark(took));
        c.shot("G3_games_saved");
        ui.staff_open = false;
        ui.room_form = make_room_form();
        ui.make_room_open = true;
        c.enter(1503);
        return;
    }
    case 1503: {
        if (!(c.t > 1.2)) return;
        // A reference to the live form: its mode is whatever the dialog made of it during the
        // wait, not the one stage 1502 put in.
        const RoomSettings& form = ui.room_form;
        const std::vector<std::string> offered = lobby_maps_for_mode(app, form.mode);
        const bool listed = std::find(offered.begin(), offered.end(), kOffMap) != offered.end();
        const bool type_off = s.games_state && !s.games_state->mode_on(form.mode);
        c.say(eng::log::info, "games: Make Room opened on %s%s; the killhouse %s", mode_info(form.mode).name,
              mark(!type_off), listed ? "is listed  <-- FAILED" : "is not listed");
        // Its absence only means something when the map is one of that game type's here.
        const GamesConfig every;
        const std::vector<std::string> all = map_catalogue(app).maps_for_mode(form.mode, true, every);
        if (std::find(all.begin(), all.end(), kOffMap) == all.end()) {
            c.say(eng::log::info, "games: the killhouse is no map of %s on this PC%s", mode_info(form.mode).name,
                  kFailMark);
        }
        c.shot("G4_make_room");
        // With the edit taken, types 10 and 11 are off, so one step forward from Occupy (9) wraps
        // round to Team Battle (0).
        const uint8_t after = mode_after_occupy(s.allowed_modes());
        c.say(eng::log::info, "games: after Occupy the selector goes to %s%s", mode_info(after).name,
              mark(after == ModeTeamBattle));
        ui.make_room_open = false;
        s.staff_edit_games(GamesConfig{});
        g.games_to_restore.reset();
        c.enter(1504);
        return;
    }
    case 1504: {
        if (!(c.t > 1.5)) return;
        const bool back = s.games_state && s.games_state->modes_off == 0 && s.games_state->maps_off.empty();
        c.say(eng::log::info, "games: back to every game type and map%s", mark(back));
        app.quit = true;
        return;
    }
    default:
        return;
    }
}

// Opens a room, starts the match, then stays in stage 953, which runs once for each mark. GamesRun
// carries the index and the name of the mark on show from call to call.
void kill_mark_stages(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    GamesRun& g = c.run.games;
    switch (c.stage) {
    case 950:
        if (!(c.t > 0.5)) return;
        s.create_room(kill_marks_room(tour_map(app)));
        c.enter(951);
        return;
    case 951:
        if (app.screen != Screen::room || !(c.t > 1)) return;
        s.start_match();
        c.enter(952);
        return;
    case 952:
        if (app.screen != Screen::match || !match_world(app) || !(c.t > 3)) return;
        g.kill_mark = 0;
        g.mark_shown.reset();
        c.enter(953);
        return;
    case 953: {
        // The mark is asked for only on the first call of each entry, so it is staged once and
        // then left on screen until the picture.
        if (c.fresh) {
            GameWorld* w = match_world(app);
            g.mark_shown = w ? w->show_kill_mark(g.kill_mark) : std::nullopt;
            if (!g.mark_shown) {
                // A match that shows no mark at all has lost its kill-effect table.
                c.say(eng::log::info, "kill marks: %d photographed%s", g.kill_mark, mark(g.kill_mark > 0));
                app.quit = true;
                return;
            }
        }
        if (!(c.t > 0.75) || !g.mark_shown) return;
        c.shot(kill_mark_picture(g.kill_mark, *g.mark_shown).c_str());
        g.kill_mark += 1;
        g.mark_shown.reset();
        // Entering the same stage again makes the next call fresh, which stages the next mark.
        // With three marks the pictures are 0, 1 and 2; index 3 yields none and the run ends with
        // kill_mark at 3.
        c.enter(953);
        return;
    }
    default:
        return;
    }
}

}  // namespace

GamesConfig games_edit() {
    GamesConfig edit;
    // One bit for each type by its number: 1<<6, 1<<10 and 1<<11 give 64 + 1024 + 2048 = 3136.
    edit.modes_off = uint16_t(1u << ModeHorror | 1u << ModeHorror2 | 1u << ModePirate);
    edit.maps_off = {kOffMap};
    return edit;
}

uint8_t mode_after_occupy(uint16_t allowed_modes) {
    RoomSettings form;
    form.mode = ModeOccupy;
    // Uses the form's own stepping, so the expected value follows the same rule as the form. The
    // mask holds the types that are on, the reverse of modes_off.
    form.cycle_mode(+1, allowed_modes);
    return form.mode;
}

RoomSettings kill_marks_room(const std::string& map) {
    return series_room("Autotest kill marks", ModeTeamDeathmatch, map, 100, 10);
}

std::string kill_mark_picture(int32_t index, const std::string& name) {
    // The name comes from the client's own table: only letters, digits, '-' and '_' reach a path.
    std::string safe;
    // The cut comes before the replacement, and since each character gives exactly one, the result
    // has at most 48 after the number.
    for (char ch : name.substr(0, 48)) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_';
        safe += plain ? ch : '_';
    }
    char number[16];
    // Two digits at least, so 3 becomes "K03_" and the pictures sort in order up to 99. The
    // longest int32_t needs 14 bytes with its end, so 16 are enough.
    std::snprintf(number, sizeof number, "K%02d_", int(index));
    return number + safe;
}

bool games_stages(const TourCall& c) {
    // True means the stage belongs to this series, even on a call that merely waits. A new stage
    // must lie inside these ranges or its case is not reached.
    if (c.stage >= 1500 && c.stage <= 1504) return games_stages_body(c), true;
    if (c.stage >= 950 && c.stage <= 953) return kill_mark_stages(c), true;
    return false;
}

}  // namespace lkv
