// The pad's match controls through the simulated pad: the sticks walk and turn, the trigger
// fires, the d-pad and A work the radio, Y switches the weapon, Start and B open and close the
// match menu. Each check is one line, marked when its figures fall outside their bounds; the run
// then goes on with the match series.
#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

constexpr uint32_t kButtonUp = 1, kButtonDown = 2, kButtonStart = 16, kButtonA = 4096, kButtonB = 8192, kButtonY = 32768;
constexpr uint32_t kPressSlot = 0;

// Stages 219-221: a button pressed once from its window's start (a slow frame presses late and
// says so), let go on a later frame after the window. True on the frame of the press.
bool press_in_window(const TourCall& c, uint32_t button, double from, double to) {
    if (c.window(kPressSlot, from, to)) {
        c.pad_press(button);
        return true;
    }
    if (c.t > to && c.app.test_pad.buttons != 0) c.pad_release();
    return false;
}

// The play the world has had with the stick held: this frame's update ran with the stick set on
// the last frame.
void count_held(const TourCall& c) {
    if (c.fresh) c.run.pad_held = 0;
    else c.run.pad_held += c.app.dt;
}

}  // namespace

float pad_fold_degrees(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    float a = std::fmod(degrees, 360.0f);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// Bounds on rates over the play time the stick was held, not totals over the wall clock: a slow
// frame holds the stick past its window, and the world moves on by at most a tenth a frame. A full stick runs at the run speed,
// 708 cm/s, times the rifle's and the force's factors (about 650 here): 850 leaves a fifth over
// 708 and still fails a step counted twice.
bool pad_walk_ok(float cm, double seconds) {
    return seconds > 0 && cm / seconds > 150 && cm / seconds < 850;
}
bool pad_turn_ok(float degrees, double seconds) {
    return seconds > 0 && degrees / seconds > 120 && degrees / seconds < 360;
}
bool pad_trigger_ok(int shots) { return shots > 1; }

bool pad_stages(const TourCall& c) {
    if (c.stage < 210 || c.stage > 221) return false;
    App& app = c.app;
    GameWorld* w = match_world(app);
    if (!w || !w->is_ready()) return true;
    TourRun& run = c.run;
    switch (c.stage) {
    case 210:
        if (c.fresh) {
            run.pad_from = w->move_state.position;
            w->face_open_view();
        }
        count_held(c);
        c.pad_clear();
        app.test_pad.ly = 1;
        app.hand_test_pad();
        if (!(c.t > 1.0)) return true;
        {
            const eng::Vec3 d = w->move_state.position - run.pad_from;
            const float cm = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            c.say(eng::log::info, "pad: the left stick forward for %.2f s of play moved you %.0f cm (%.0f a second)%s",
                  run.pad_held, double(cm), double(cm) / std::max(run.pad_held, 1e-3),
                  mark(pad_walk_ok(cm, run.pad_held)));
        }
        c.pad_clear();
        c.enter(211);
        return true;
    case 211:
        if (c.fresh) run.pad_yaw = w->yaw;
        count_held(c);
        c.pad_clear();
        app.test_pad.rx = 1;
        app.hand_test_pad();
        if (!(c.t > 0.5)) return true;
        {
            const float turned = pad_fold_degrees(w->yaw - run.pad_yaw);
            c.say(eng::log::info,
                  "pad: the right stick hard over for %.2f s of play turned you %.0f degrees (%.0f a second)%s",
                  run.pad_held, double(turned), double(turned) / std::max(run.pad_held, 1e-3),
                  mark(pad_turn_ok(turned, run.pad_held)));
        }
        c.pad_clear();
        c.enter(212);
        return true;
    case 212:
        if (c.fresh) {
            run.pad_shots = w->shots_fired;
            w->ready_weapon();
        }
        c.pad_clear();
        app.test_pad.rt = 1;
        app.hand_test_pad();
        if (!(c.t > 0.6)) return true;
        {
            const int shots = int(w->shots_fired - run.pad_shots);
            c.say(eng::log::info, "pad: the right trigger held 0.6 s fired %d shots%s", shots, mark(pad_trigger_ok(shots)));
        }
        c.pad_clear();
        c.enter(213);
        return true;
    case 213:
        if (!(c.t > 0.3)) return true;
        c.pad_press(kButtonUp);
        c.enter(214);
        return true;
    case 214:
    case 216:
        if (!(c.t > 0.12)) return true;
        c.pad_release();
        c.enter(c.stage + 1);
        return true;
    case 215:
        if (!(c.t > 0.12)) return true;
        c.say(eng::log::info, "pad: d-pad up opened radio list %d%s", w->radio_group, mark(w->radio_group == 1));
        c.pad_press(kButtonDown);
        c.enter(216);
        return true;
    case 217:
        if (!(c.t > 0.3)) return true;
        c.shot("pad_radio");
        c.say(eng::log::info, "pad: d-pad down picked line %d of list %d%s", w->radio_line, w->radio_group,
              mark(w->radio_line == 1 && w->radio_group == 1));
        c.pad_press(kButtonA);
        c.enter(218);
        return true;
    case 218:
        if (!(c.t > 0.25)) return true;
        c.say(eng::log::info, "pad: A said the line (list now %d) and you %s%s", w->radio_group,
              w->move_state.on_ground ? "stayed down" : "jumped", mark(w->radio_group == -1 && w->move_state.on_ground));
        c.pad_release();
        c.enter(219);
        return true;
    case 219:
        if (c.fresh) run.pad_slot = w->slot;
        if (press_in_window(c, kButtonY, 0.3, 0.45) || !(c.t > 0.8)) return true;
        c.say(eng::log::info, "pad: Y took you from slot %u to slot %u%s", run.pad_slot + 1, w->slot + 1,
              mark(w->slot != run.pad_slot));
        c.enter(220);
        return true;
    case 220:
        if (press_in_window(c, kButtonStart, 0.2, 0.35) || !(c.t > 0.8)) return true;
        c.shot("pad_menu");
        c.say(eng::log::info, "pad: Start: the menu is %s", w->menu_open ? "open" : "NOT open  <-- FAILED");
        c.enter(221);
        return true;
    case 221:
        if (press_in_window(c, kButtonB, 0.2, 0.35) || !(c.t > 0.8)) return true;
        c.say(eng::log::info, "pad: B: the menu is %s", !w->menu_open ? "closed" : "still open  <-- FAILED");
        w->menu_open = 0;
        app.pads.set_test_state(nullptr);
        if (w->slot != 0) w->select_slot(0);
        w->fire_wait = 0;
        start_sound(c);
        w->scripted_input.forward = 1;
        w->scripted_input.fire = 0;
        c.enter(16);
        return true;
    default:
        return true;
    }
}

}  // namespace lkv
