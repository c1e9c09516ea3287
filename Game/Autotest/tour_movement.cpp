// The movement series: a ladder, stairs, footsteps on snow, a bot's footsteps and firing.
#include "Game/Autotest/tour_movement.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Engine/Core/log.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// Takes the app through four short matches, one for each of the stages 700, 710, 720 and 730, logs
// what it measured with a fail mark where a check does not hold, and quits at 740. movement_stages
// runs on the current stage: it takes each row through the shared lobby, room and leaving phases
// and hands the phases in the match to the row's own function. Those functions steer through
// w.scripted_input and rely on a value staying until they change it. Progress is kept in
// c.run.movement and c.run.probe, and a row ends by going to phase 9, whether it passed or failed.
constexpr int32_t kMovementFirst = 700, kMovementEnd = 740;
constexpr float kBotDistance = 450;  // cm ahead of the soldier, where the bot is heard from
// The way down at walking pace (110 cm/s over the 700 cm climbed, after the walk back to the
// ladder's top) takes about 10 s on two cores; frames slower than 1/8 s drop movement time (at
// most 8 steps a frame), so a loaded machine takes longer. Each phase starts the stage clock again, so the
// limit stays well inside the 40 s watchdog.
constexpr double kLadderDownLimit = 20;

// The format check sits on a declaration of its own because a GCC-style attribute cannot follow
// the parameter list of a definition.
std::string movement_format(const char* format, ...) ENG_PRINTF_FORMAT(1, 2);
std::string movement_format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer and ends the text itself, so a line longer than 1023
    // characters is cut short.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The mean of one side of the entries [from, to), 0 for none.
float movement_mean(const ShotAngles& shots, size_t from, size_t to, bool crosshair) {
    // Clamping lets callers name fixed ranges whatever the list holds. With 8 shots, [5, 15)
    // becomes [5, 8) and averages three entries, while [15, 30) becomes [15, 8) and returns 0
    // before the unsigned difference below could wrap.
    to = std::min(to, shots.size());
    if (from >= to) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += crosshair ? shots[i].second : shots[i].first;
    return float(sum / double(to - from));
}

// A phase change that restarts both the phase clock and the stage clock.
void movement_next(const TourCall& c, int32_t phase) {
    c.run.movement.phase = phase;
    // movement_stages measures t from here, so the waits in the next phase count from its own
    // start and not from the row's.
    c.run.movement.since = c.app.now;
    c.restart_clock();
}

void movement_shot(const TourCall& c, size_t row, const char* suffix) {
    char name[64];
    // Row 0 with "_climb" gives V0_ladder_climb. The tests look for these names, so a row renamed
    // in kMovementRows changes its pictures' names too.
    std::snprintf(name, sizeof name, "V%d_%s%s", int(row), kMovementRows[row].name, suffix);
    c.shot(name);
}

// The third-person camera swung (yaw, pitch) around the soldier, on or off.
void movement_view(GameWorld& w, bool third, float yaw, float pitch) {
    w.scripted_input.third_person = third ? 1 : 0;
    w.scripted_input.camera_yaw = yaw;
    w.scripted_input.camera_pitch = pitch;
}

void movement_stop(GameWorld& w) {
    // Lets go of the moves, the fire and the turning, but leaves the camera alone: a phase that
    // swung it out has to call movement_view to bring it back.
    w.scripted_input.forward = w.scripted_input.fire = w.scripted_input.walk = 0;
    w.scripted_input.jump = w.scripted_input.crouch = 0;
    w.scripted_input.turn_rate = 0;
}

// The y axis points up, so differences of this value are the heights climbed.
float movement_feet(const GameWorld& w) { return w.move_state.position.y; }

// The ladder's and the stairs' first frames: the probe's last sample is now.
void movement_probe_reset(const TourCall& c, const GameWorld& w) {
    HeightProbe& p = c.run.probe;
    // Only the last sample is replaced. The start height, the start time and the largest steps
    // found so far stay, so a rise still counts from where the row set out.
    p.last_eye = w.camera.eye.y;
    p.last_feet = movement_feet(w);
    p.last_sample = c.app.now;
}

// Phases 3-6 of the ladder row.
void ladder_phases(const TourCall& c, GameWorld& w, double t) {
    MovementRun& m = c.run.movement;
    HeightProbe& p = c.run.probe;
    // Counted from the foot of the ladder in every phase, the way down included, because
    // start_feet is not touched between phases 3 and 6.
    const float up = movement_feet(w) - p.start_feet;
    const bool on_ladder = w.move_state.on_ladder, on_ground = w.move_state.on_ground;
    switch (m.phase) {
    case 3:
        // The first tenth of a second only moves the last sample along, so whatever the eye and
        // feet do while setting out is not measured as a step.
        if (!(t > 0.1)) return movement_probe_reset(c, w);
        // Both must hold in the same frame: height alone could be reached off the ladder, and
        // being on it near the foot is not yet a climb.
        if (on_ladder && up > 300) {
            autotest_probe_frame(c.app);
            movement_shot(c, 0, "_climb");
            movement_view(w, true, 70, -12);
            return movement_next(c, 4);
        }
        if (t > 8) {
            c.say(eng::log::error, "movement: the ladder was not climbed (on it %d, %.0f cm up)%s", int(on_ladder),
                  double(up), kFailMark);
            // A failed climb still goes to phase 9, so the match is left in the usual way and the
            // following rows get their turn.
            movement_stop(w);
            return movement_next(c, 9);
        }
        return;
    case 4:
        autotest_probe_frame(c.app);
        // The camera was swung out in phase 3; it gets 0.35 s before the picture. Forward is still
        // held, so the climb goes on meanwhile.
        if (!(t > 0.35)) return;
        movement_shot(c, 0, "_third");
        c.say(eng::log::info, "movement: on the ladder your body plays %s", w.body_report().c_str());
        movement_view(w, false, 0, -12);
        return movement_next(c, 5);
    case 5:
        autotest_probe_frame(c.app);
        // Over 600 of the 700 cm, on the ground and off the ladder together mean standing on the
        // upper floor. A soldier still holding the top rungs does not count.
        if (on_ground && !on_ladder && up > 600) {
            c.say(eng::log::info, "movement: the ladder climbed %.0f cm in %.1f s", double(up), c.app.now - p.started);
            w.scripted_input.forward = 0;
            movement_shot(c, 0, "_top");
            // Turns round, looks down and walks back onto the ladder. The yaw is set outright
            // rather than added to, so the way back has the same heading whatever the climb left.
            w.yaw = 180;
            w.pitch = -60;
            w.scripted_input.walk = 1;
            w.scripted_input.forward = 1;
            // The clock starts again so that the time logged in phase 6 is that of the way down
            // alone. The start height is kept, which is what lets up fall back towards 0.
            p.started = c.app.now;
            return movement_next(c, 6);
        }
        if (t > 8) {
            c.say(eng::log::error, "movement: never off the top of the ladder (%.0f cm up)%s", double(up), kFailMark);
            movement_stop(w);
            return movement_next(c, 9);
        }
        return;
    case 6:
        autotest_probe_frame(c.app);
        // The picture waits a second, and down_shot keeps it to one. The flag also records that
        // the soldier really was on the ladder on the way down.
        if (on_ladder && t > 1 && !m.down_shot) {
            movement_shot(c, 0, "_down");
            m.down_shot = true;
            return;
        }
        // Without down_shot, stepping over the edge and landing at the foot would pass for a
        // descent. Such a fall now runs on to the limit below and fails.
        if (m.down_shot && on_ground && !on_ladder && up < 60) {
            c.say(eng::log::info, "movement: the ladder climbed down in %.1f s, the feet %.0f cm from where they began",
                  c.app.now - p.started, double(up));
            movement_stop(w);
            return movement_next(c, 9);
        }
        if (t > kLadderDownLimit) {
            c.say(eng::log::error, "movement: the ladder was not climbed down (on it %d, %.0f cm up)%s", int(on_ladder),
                  double(up), kFailMark);
            movement_stop(w);
            return movement_next(c, 9);
        }
        return;
    default: return;
    }
}

// Phases 3, 7 and 8 of the stairs row.
void stairs_phases(const TourCall& c, GameWorld& w, double t) {
    MovementRun& m = c.run.movement;
    HeightProbe& p = c.run.probe;
    switch (m.phase) {
    case 3:
        if (!(t > 0.1)) return movement_probe_reset(c, w);
        // The picture is taken at the first frame from 0.42 s on, even when a slow frame lands
        // after 0.5 s.
        if (!c.window(0, 0.42, 0.5)) return;
        movement_shot(c, 1, "_run");
        return movement_next(c, 7);
    case 7:
        // Phase 3 stops sampling after its first tenth of a second, so the last sample is old by
        // now. Without this reset, the run up to the picture would enter the measure as one large
        // step.
        if (!(t > 0.05)) return movement_probe_reset(c, w);
        autotest_probe_frame(c.app);
        if (!(t > 1.6)) return;
        // Logged before the probe is started again two lines down, because the line reads the
        // first run's start and largest steps from that same probe.
        c.say(eng::log::info, "%s",
              stairs_line(movement_feet(w) - p.start_feet, c.app.now - p.started, p.eye_step, p.feet_step).c_str());
        autotest_probe_start(c.app, kMovementRows[1], 0);
        movement_view(w, true, 70, -12);
        return movement_next(c, 8);
    case 8:
        if (!(t > 0.6)) return;
        movement_shot(c, 1, "_third");
        c.say(eng::log::info, "movement: on the stairs your body plays %s", w.body_report().c_str());
        movement_view(w, false, 0, -12);
        movement_stop(w);
        return movement_next(c, 9);
    default: return;
    }
}

// Phases 12-15 of the snow row: own footsteps crouched, walking and running, turning in circles.
void snow_phases(const TourCall& c, GameWorld& w, double t, const std::string& map) {
    MovementRun& m = c.run.movement;
    if (m.phase == 12) {
        if (!(t > 1.1)) return;
        movement_shot(c, 2, "_steps");
        c.say(eng::log::info, "movement: running on %s: %s", map.c_str(), w.effects_report().c_str());
        movement_view(w, false, 0, -12);
        // Forward is still held from setting out, so with a steady turn the soldier goes round in
        // circles through the next three phases instead of running off across the map.
        w.scripted_input.turn_rate = 40;
        w.scripted_input.jump = 0;
        w.scripted_input.crouch = 1;
        m.last_steps = w.own_footstep_count;
        return movement_next(c, 13);
    }
    // Phases 13, 14 and 15 are crouched, walking and running, 1.5 s each, and share the code
    // below. Any other phase number does nothing.
    if (m.phase < 13 || m.phase > 15 || !(t > 1.5)) return;
    // The count only grows over the match, so each gait gets the difference since the last
    // reading: readings of 10, 10, 12 and 17 give 0, 2 and 5.
    m.own_steps[m.phase - 13] = int32_t(w.own_footstep_count - m.last_steps);
    m.last_steps = w.own_footstep_count;
    w.scripted_input.jump = w.scripted_input.crouch = 0;
    // Sets the gait of the phase that comes next: walking after the crouched phase 13, and
    // running, with neither key held, after phase 14.
    w.scripted_input.walk = m.phase == 13 ? 1 : 0;
    if (m.phase < 15) return movement_next(c, m.phase + 1);
    movement_stop(w);
    c.say(eng::log::info, "%s", own_footsteps_line(m.own_steps[0], m.own_steps[1], m.own_steps[2]).c_str());
    movement_next(c, 9);
}

// Phases 20-24 of the bot row: the bot's footsteps, a magazine held down, five single shots.
void bot_phases(const TourCall& c, GameWorld& w, double t) {
    MovementRun& m = c.run.movement;
    lkvs::Server* server = c.app.local_server.get();
    switch (m.phase) {
    case 20:
        if (!(t > 1.2)) return;
        // The bot has had 1.2 s to get into place and moving; steps heard before now are left out
        // of the first count.
        m.last_steps = w.remote_steps;
        return movement_next(c, 21);
    case 21:
    case 22:
        if (!(t > 2)) return;
        m.bot_steps[m.phase - 21] = int32_t(w.remote_steps - m.last_steps);
        m.last_steps = w.remote_steps;
        // The steps counted under flag 1, set in movement_set_out, are logged as crouch-walking
        // and those under flag 2 as running; 0 follows when both are done. The count is read
        // before the flag changes, so no step goes to the wrong gait.
        if (server) server->queue_bot_flag(c.session().own_id, m.phase == 21 ? 2 : 0);
        if (m.phase == 21) return movement_next(c, 22);
        c.say(eng::log::info, "%s", bot_footsteps_line(m.bot_steps[0], m.bot_steps[1]).c_str());
        // A quarter turn takes the aim off the bot, which was lined up straight ahead.
        w.yaw += 90;
        w.pitch = 0;
        w.ready_weapon();
        // Cleared before the trigger is pulled, so the list holds this magazine's shots and no
        // others.
        w.shot_angles.clear();
        w.scripted_input.fire = 1;
        return movement_next(c, 23);
    case 23: {
        if (!(t > 3)) return;
        w.scripted_input.forward = w.scripted_input.fire = 0;
        const WeaponDef* weapon = weapon_by_number(w.loadout[0]);
        c.say(eng::log::info, "%s", magazine_line(weapon ? weapon->title : "?", w.shot_angles).c_str());
        w.ready_weapon();
        // The single shots are measured from an empty list, which is also why singles_seen starts
        // from 0 in the next phase.
        w.shot_angles.clear();
        return movement_next(c, 24);
    }
    case 24:
        if (!(t > 0.05)) {
            m.singles = 0;
            m.singles_seen = 0;
            return;
        }
        // Press k, from 0, may start after 0.8 + 0.35k seconds, so the fifth comes at 2.2 s at the
        // earliest.
        if (m.singles <= 4 && t > 0.8 + 0.35 * m.singles) {
            w.scripted_input.forward = 0;
            // Fire is held until the list has grown, then let go in the next branch, which makes
            // every shot a press of its own. Pressing for one fixed frame could miss the shot on
            // an uneven frame rate.
            if (w.shot_angles.size() == m.singles_seen) {
                w.scripted_input.fire = 1;
            } else {
                w.scripted_input.fire = 0;
                m.singles_seen = w.shot_angles.size();
                m.singles += 1;
            }
            return;
        }
        if (m.singles >= 5 && t > 3) {
            w.scripted_input.forward = w.scripted_input.fire = 0;
            c.say(eng::log::info, "%s", single_shots_line(w.shot_angles).c_str());
            return movement_next(c, 9);
        }
        return;
    default: return;
    }
}

// Phase 2: the match is up; each row sets out.
void movement_set_out(const TourCall& c, GameWorld& w, size_t row) {
    MovementRun& m = c.run.movement;
    // The snow and bot rows take no height probe, so they branch off before autotest_probe_start.
    if (row == 2) {
        w.face_open_view();
        w.scripted_input.forward = 1;
        movement_view(w, true, 115, -32);
        return movement_next(c, 12);
    }
    if (row == 3) {
        if (lkvs::Server* server = c.app.local_server.get()) {
            server->queue_bot_lineup(c.session().own_id, kBotDistance);
            server->queue_bot_flag(c.session().own_id, 1);
        } else {
            // The row goes on after this complaint, so the magazine and the single shots are still
            // measured.
            c.say(eng::log::error, "movement: not this PC's server: no bot to listen to%s", kFailMark);
        }
        return movement_next(c, 20);
    }
    // The probe starts before forward is pressed, so the start height is taken with the soldier
    // still at the foot.
    autotest_probe_start(c.app, kMovementRows[row], row == 0 ? 40.0f : 0.0f);
    w.scripted_input.forward = 1;
    m.down_shot = false;
    movement_next(c, 3);
}

}  // namespace

RoomSettings movement_room(size_t row) {
    // An index past the table takes the last row instead of reading beyond its end.
    const AutotestMovement& r = kMovementRows[std::min(row, std::size(kMovementRows) - 1)];
    RoomSettings room = series_room(std::string("Autotest ") + r.name, ModeTeamDeathmatch, r.map, 100, 10);
    room.bots = row == 3 ? 1 : 0;
    room.bot_skill = 1;  // Normal
    return room;
}

std::string stairs_line(float rise, double seconds, float eye_step, float feet_step) {
    // Both limits are strict: an eye step of exactly 10 cm or a rise of exactly 250 cm fails. The
    // feet's step is logged but not judged, since feet do jump from stair to stair.
    const bool ok = eye_step < 10 && rise > 250;
    return movement_format(
        "movement: the stairs: %.0f cm up in %.1f s; the eye moved at most %.1f cm between frames, the feet %.1f%s",
        double(rise), seconds, double(eye_step), double(feet_step), mark(ok));
}

std::string own_footsteps_line(int crouched, int walking, int running) {
    const bool ok = crouched == 0 && walking == 0 && running >= 1;
    return movement_format("movement: footsteps heard in a second and a half: crouched %d, walking %d, running %d%s",
                           crouched, walking, running,
                           ok ? "" : "  <-- FAILED (crouching and walking are silent; running is not)");
}

std::string bot_footsteps_line(int crouch_walking, int running) {
    const bool ok = crouch_walking == 0 && running >= 1;
    return movement_format("movement: a bot's footsteps heard in two seconds: crouch-walking %d, running %d%s",
                           crouch_walking, running,
                           ok ? "" : "  <-- FAILED (a crouched soldier is silent; a running one is not)");
}

MagazineMeans magazine_means(const ShotAngles& shots) {
    MagazineMeans out;
    // Half-open index ranges, counted from 0: [5, 15) holds shots 6 to 15.
    constexpr size_t kFrom[3] = {0, 5, 15}, kTo[3] = {5, 15, 30};
    for (size_t i = 0; i < 3; ++i) {
        out.aim[i] = movement_mean(shots, kFrom[i], kTo[i], false);
        out.cross[i] = movement_mean(shots, kFrom[i], kTo[i], true);
    }
    for (const auto& [aim, cross] : shots) {
        // Runs over the whole list, so a 31st shot can raise the largest although no mean includes
        // it.
        out.aim_most = std::max(out.aim_most, aim);
        out.cross_most = std::max(out.cross_most, cross);
    }
    return out;
}

std::string magazine_line(const std::string& weapon, const ShotAngles& shots) {
    const MagazineMeans m = magazine_means(shots);
    return movement_format(
        "movement: %s, a magazine held down: %zu shots, off the aim on average %.2f deg (shots 1-5), %.2f (6-15), "
        "%.2f (16-30), at most %.2f; off the crosshair %.2f, %.2f, %.2f, at most %.2f",
        weapon.c_str(), shots.size(), double(m.aim[0]), double(m.aim[1]), double(m.aim[2]), double(m.aim_most),
        double(m.cross[0]), double(m.cross[1]), double(m.cross[2]), double(m.cross_most));
}

float single_shot_mean(const ShotAngles& shots) { return movement_mean(shots, 0, shots.size(), false); }

std::string single_shots_line(const ShotAngles& shots) {
    return movement_format("movement: five single shots a third of a second apart: %zu fired, off the aim on average %.2f deg",
                           shots.size(), double(single_shot_mean(shots)));
}

bool movement_stages(const TourCall& c) {
    // False tells the caller that the stage belongs to someone else. A stage between the tens,
    // such as 705, is refused too. True means the frame was dealt with, even if the phase is only
    // waiting.
    if (c.stage < kMovementFirst || c.stage > kMovementEnd || c.stage % 10 != 0) return false;
    App& app = c.app;
    if (c.stage == kMovementEnd) {
        app.quit = true;
        return true;
    }
    // Stage 720 gives 20 / 10 = row 2.
    const size_t row = size_t(c.stage - kMovementFirst) / 10;
    MovementRun& m = c.run.movement;
    if (c.fresh) {
        m.phase = 0;
        m.since = app.now;
    }
    const double t = app.now - m.since;
    Session& s = c.session();
    GameWorld* w = match_world(app);
    // A world still loading is treated as none, so no phase steers or measures it.
    if (w && !w->is_ready()) w = nullptr;

    switch (m.phase) {
    case 0:
        if (app.screen != Screen::lobby || !(t > 0.8)) return true;
        s.create_room(movement_room(row));
        movement_next(c, 1);
        return true;
    case 1:
        if (app.screen != Screen::room || !(t > 1.2)) return true;
        s.start_match();
        movement_next(c, 2);
        return true;
    case 2:
        if (app.screen != Screen::match || !w || !(t > 2)) return true;
        movement_set_out(c, *w, row);
        return true;
    case 9:
        app.leave_match();
        movement_next(c, 10);
        return true;
    // Leaving the match should bring the room back. If it has not after 15 s, the app goes to the
    // lobby by itself, so one stuck room does not hold up the rows that follow.
    case 10:
        if (app.screen == Screen::room && t > 1) {
            s.leave_room();
            movement_next(c, 11);
        } else if (t > 15) {
            app.go(Screen::lobby);
            movement_next(c, 11);
        }
        return true;
    case 11:
        // Entering 740 after the last row is what ends the series.
        if (app.screen == Screen::lobby && t > 1) c.enter(c.stage + 10);
        return true;
    default: break;
    }
    // The phases in the match; a world gone (the match ended under the row) waits for the watchdog.
    if (!w) return true;
    if (row == 0) ladder_phases(c, *w, t);
    else if (row == 1) stairs_phases(c, *w, t);
    else if (row == 2) snow_phases(c, *w, t, kMovementRows[row].map);
    else bot_phases(c, *w, t);
    return true;
}

}  // namespace lkv
