// The game-mode series: a short match of each scenario, its objective, its HUD and its score board.
#include "Game/Autotest/tour_modes.h"

#include <cstdio>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Autotest/tour.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/sides.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

// Named inside the file's own namespace: the layer's files compile in batches.
namespace {
namespace modes_series {

constexpr uint8_t kEasyBots = 0;
constexpr uint8_t kScenarioBots = 7;
// The class the undead pick, and the role the HUD preview shows.
constexpr uint8_t kHunter = 6;
// How often a Horror Mode match is played again when the soldier himself was made a host.
constexpr int32_t kHostReplays = 2;

// The local soldier's roster entry, when he has one.
const ModeSoldier* own_entry(const GameWorld& w) { return w.mode_soldier(w.local_id); }

bool roster_undead(const GameWorld& w) {
    const ModeSoldier* mine = own_entry(w);
    return mine && mine->undead_kind != 0;
}

// The pairs in use are 6 with true for the class choice, 6 with false for a Hunter's skills, and 0
// with true for no preview. A null world is passed over.
void set_preview(GameWorld* w, uint8_t role, bool undead) {
    if (!w) return;
    w->preview_undead = role;
    w->preview_select = undead ? 1 : 0;
}

// Made anew for each frame by modes_stages. call and run are references, so the const methods
// still change the run. t is worked out before the phase function runs and next does not renew it,
// so a phase function has to be finished once it has called next.
struct ModesCall {
    const TourCall& call;
    ModesRun& run;
    size_t row;
    const AutotestScenario& scenario;
    double t;  // series time

    App& app() const { return call.app; }
    const char* mode_name() const { return mode_info(uint8_t(scenario.mode)).name; }
    bool horror() const { return scenario.mode == ModeHorror; }
    bool horror2() const { return scenario.mode == ModeHorror2; }

    // The next phase, its clock and the stage's clock started again.
    void next(int32_t phase) const {
        // Both clocks start again: since times the waits of the phases, and the stage's clock is
        // what the tour's watchdog measures. Without the second, a scenario longer than the
        // watchdog's 40 s, such as Horror Mode's, would be cut off while still going well.
        run.phase = phase;
        run.since = call.app.now;
        call.restart_clock();
    }
    void shot(const char* suffix) const {
        char name[64];
        std::snprintf(name, sizeof name, "M%zu_%s%s", row, scenario.tag, suffix);
        call.shot(name);
    }
};

void room_request(const ModesCall& m) {
    if (m.app().screen != Screen::lobby || !(m.t > 0.8)) return;
    m.call.session().create_room(scenario_room(m.scenario));
    m.next(1);
}

void room_start(const ModesCall& m) {
    if (m.app().screen != Screen::room || !(m.t > 1.2)) return;
    m.shot("_room");
    m.call.session().start_match();
    m.next(2);
}

void match_begun(const ModesCall& m) {
    App& app = m.app();
    GameWorld* w = match_world(app);
    // The wait counts from the request to start the match, so loading the map uses up part of it.
    if (app.screen != Screen::match || !w || !w->is_ready() || !(m.t > m.scenario.wait)) return;
    if (scenario_stands_at_objective(m.row) && !w->stand_at_objective(uint8_t(m.scenario.objective))) {
        m.call.say(eng::log::error, "modes: %s: nothing of that kind to stand at%s", m.scenario.tag, kFailMark);
    }
    m.next(3);
}

void match_check(const ModesCall& m) {
    if (!(m.t > 0.8)) return;
    GameWorld* w = match_world(m.app());
    m.shot("_match");
    m.call.say(eng::log::info, "%s", scenario_check_line(m.row, w).c_str());
    // The board goes up once the match picture has been asked for; scores photographs it 0.5 s
    // later and takes it down.
    if (w) w->tour_score = 1;
    m.next(4);
}

void scores(const ModesCall& m) {
    if (!(m.t > 0.5)) return;
    GameWorld* w = match_world(m.app());
    m.shot("_scores");
    if (w) w->tour_score = 0;
    if (m.horror()) return m.next(9);
    if (m.horror2()) {
        // A soldier who is already undead gets the real choice of class, so the preview is only
        // for a human or for one with no roster entry.
        if (!w || !roster_undead(*w)) set_preview(w, kHunter, true);
        return m.next(8);
    }
    m.app().leave_match();
    m.next(5);
}

void back_to_room(const ModesCall& m) {
    App& app = m.app();
    if (app.screen == Screen::room && m.t > 1) {
        m.call.session().leave_room();
        m.next(6);
    } else if (m.t > 15) {
        app.go(Screen::lobby);
        m.next(6);
    }
}

void next_scenario(const ModesCall& m) {
    if (m.app().screen != Screen::lobby || !(m.t > 1)) return;
    // A replay enters the same stage again, otherwise the next is ten further: row 4 goes to 540
    // or to 550, and row 9 goes to 600, which ends the series. The flag is cleared here but the
    // count of replays is kept, or its limit would not hold from one replay to the next.
    const int32_t again = m.run.replay ? 0 : 10;
    m.run.replay = false;
    m.call.enter(kModesFirstStage + again + 10 * int32_t(m.row));
}

void near_undead(const ModesCall& m) {
    if (!(m.t > 0.7)) return;
    // The undead may have moved in the 0.7 s since the last phase, so the soldier is placed again.
    // The result is dropped because the picture is taken either way.
    if (GameWorld* w = match_world(m.app())) (void)w->stand_near_undead();
    m.next(10);
}

void class_select(const ModesCall& m) {
    if (!(m.t > 0.5)) return;
    GameWorld* w = match_world(m.app());
    m.shot("_select");
    if (w && roster_undead(*w)) {
        w->pick_class(kHunter);
    } else {
        set_preview(w, kHunter, false);
    }
    m.next(12);
}

void await_undead(const ModesCall& m) {
    GameWorld* w = match_world(m.app());
    // Chosen as a host zombie himself, the soldier cannot show an undead as a human sees one, and
    // the other host may already be down: the match is played again (a new choice of hosts).
    if (w && m.horror() && roster_undead(*w) && m.run.replays < kHostReplays) {
        m.run.replays += 1;
        m.run.replay = true;
        m.call.say(eng::log::info, "modes: %s: you were made a host zombie: the match is played again for a human's view",
                   m.scenario.tag);
        m.app().leave_match();
        return m.next(5);
    }
    // Tried on every frame for up to 30 s. Success and failure both lead to phase 7, so a failed
    // wait still gets its picture.
    if (w && w->stand_near_undead()) return m.next(7);
    if (m.t > 30) {
        m.call.say(eng::log::error, "modes: %s: no undead came into sight%s", m.scenario.tag, kFailMark);
        m.next(7);
    }
}

void undead_seen(const ModesCall& m) {
    if (!(m.t > 0.15)) return;
    GameWorld* w = match_world(m.app());
    m.shot("_undead");
    if (m.horror2()) {
        set_preview(w, kHunter, false);
        if (w) w->fake_death();
        return m.next(11);
    }
    m.app().leave_match();
    m.next(5);
}

void death(const ModesCall& m) {
    if (!(m.t > 0.8)) return;
    m.shot("_death");
    set_preview(match_world(m.app()), 0, true);
    m.app().leave_match();
    m.next(5);
}

void skills(const ModesCall& m) {
    GameWorld* w = match_world(m.app());
    if (m.t > 0.5 && w && w->alive) {
        m.shot("_skills");
    } else if (m.t > 20) {
        m.call.say(eng::log::error, "modes: %s: never came in as a Hunter%s", m.scenario.tag, kFailMark);
    } else {
        return;
    }
    // Reached after the picture and after the failure alike, so the preview does not stay up
    // during the wait for an undead in phase 9.
    set_preview(w, 0, true);
    m.next(9);
}

}  // namespace modes_series
}  // namespace

int scenario_row(int32_t stage) {
    if (stage < kModesFirstStage || stage >= kModesLastStage || (stage - kModesFirstStage) % 10 != 0) return -1;
    return (stage - kModesFirstStage) / 10;
}

bool scenario_stands_at_objective(size_t row) {
    // These are positions in kAutotestScenarios, so a change of its order has to be followed here
    // and in scenario_check_fail. The other rows carry objective 12, which is not looked up.
    return row == 0 || row == 1 || row == 5 || row == 7 || row == 8;
}

RoomSettings scenario_room(const AutotestScenario& row) {
    const ModeInfo& info = mode_info(uint8_t(row.mode));
    RoomSettings room = series_room(std::string("Autotest ") + info.name, uint8_t(row.mode), row.map,
                                    info.target_default, info.minutes_default);
    room.bots = modes_series::kScenarioBots;
    room.bot_skill = modes_series::kEasyBots;
    return room;
}

const char* scenario_check_fail(size_t row, size_t objectives, size_t roles) {
    // Team Slayer and Sniper Mode list nothing of their own.
    if (row == 6 || row == 9) return "";
    return objectives == 0 && roles == 0 ? "  <-- FAILED (the game type said nothing)" : "";
}

std::string scenario_who(const GameWorld& w) {
    const ModeSoldier* mine = modes_series::own_entry(w);
    if (!mine) return "a soldier";
    if (mine->undead_kind != 0) {
        // Being undead is tested before being a captain, and a kind without a name falls back to
        // "a soldier".
        const char* name = undead_kind(mine->undead_kind).name;
        return name ? name : "a soldier";
    }
    return mine->role == ModeRoleCaptain ? "a captain" : "a soldier";
}

std::string scenario_check_line(size_t row, const GameWorld* w) {
    if (row >= kAutotestScenarios.size()) return {};
    const AutotestScenario& s = kAutotestScenarios[row];
    const size_t objectives = w ? w->mode_entries.size() : 0;
    const size_t roles = w ? w->mode_soldiers.size() : 0;
    const unsigned phase = w ? unsigned(w->mode_state.phase) : 0;
    const std::string who = w ? scenario_who(*w) : "a soldier";
    return eng::format("modes: %s on %s: %zu objectives, %zu roles, phase %u; you are %s%s",
                       mode_info(uint8_t(s.mode)).name, s.map, objectives, roles, phase, who.c_str(),
                       scenario_check_fail(row, objectives, roles));
}

bool modes_stages(const TourCall& call) {
    // Tested first, because scenario_row gives -1 for 600.
    if (call.stage == kModesLastStage) {
        call.app.quit = true;
        return true;
    }
    const int row = scenario_row(call.stage);
    if (row < 0) return false;
    ModesRun& run = call.run.modes;
    // A new stage, or the same one entered again for a replay, starts at phase 0. This has to come
    // before t is worked out below, which would otherwise run from the last scenario's clock.
    if (call.fresh) {
        run.phase = 0;
        run.since = call.app.now;
    }
    namespace ms = modes_series;
    const ms::ModesCall m{call, run, size_t(row), kAutotestScenarios[size_t(row)], call.app.now - run.since};
    // Each scenario goes through 0 to 4 and ends with 5 and 6. In between, Horror Mode goes 9, 7,
    // 10 and Horror Mode 2 goes 8, 12, 9, 7, 10, 11; the other modes have nothing there. In Horror
    // Mode a replay jumps from 9 to 5.
    switch (run.phase) {
    case 0: ms::room_request(m); break;
    case 1: ms::room_start(m); break;
    case 2: ms::match_begun(m); break;
    case 3: ms::match_check(m); break;
    case 4: ms::scores(m); break;
    case 5: ms::back_to_room(m); break;
    case 6: ms::next_scenario(m); break;
    case 7: ms::near_undead(m); break;
    case 8: ms::class_select(m); break;
    case 9: ms::await_undead(m); break;
    case 10: ms::undead_seen(m); break;
    case 11: ms::death(m); break;
    case 12: ms::skills(m); break;
    default: m.next(0); break;
    }
    return true;
}

}  // namespace lkv
