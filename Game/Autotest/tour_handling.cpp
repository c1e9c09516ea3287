// The cannon, knife and throws series: handling photographed frame by frame. The cannon is
// manned and fired on "pirateship" and its ball caught in flight; a knife is put in the kit and
// swung and run with on "killhouse"; three throwables are put in the kit, stepped through and one
// thrown.
#include "Game/Autotest/tour_handling.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/staff.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

// Tries every whole degree and keeps the one whose direction (sin, cos) has the largest dot
// product with the target's x and z. Height is ignored and the length only scales the scores, so
// the target need not be a unit vector. Yaw 0 is +z and 90 is +x: {1, 0, 0} gives 90. On a tie the
// smaller angle stays, and a target with no horizontal part gives 0.
int32_t best_matching_yaw(const eng::Vec3& target) {
    double best = -2;
    int32_t found = 0;
    for (int32_t a = 0; a < 360; ++a) {
        const double r = a * std::numbers::pi / 180.0;
        const double score = std::sin(r) * target.x + std::cos(r) * target.z;
        if (score > best) {
            best = score;
            found = a;
        }
    }
    return found;
}

// File-local, in a namespace of its own: the layer's unity batches join this file to others.
namespace {
namespace handling {

// Counted from 0, so a map needs at least three cannon points.
constexpr uint8_t kCannon = 2;  // the point the series stands at, and the cannon it mans
// Seconds between two requests for the kit, leaving time for the answer to reach the session
// before it is judged again.
constexpr double kKitGap = 2.0;
// The knife series' limit on requests, grants and kit changes counted together.
constexpr int32_t kKitTries = 6;
// Seconds from first seeing the ball to its report and picture.
constexpr double kBallReport = 0.25;

uint32_t handling_sp(const Session& s) { return s.profile ? s.profile->sp : s.web.sp; }
// Without a profile this is an empty kit, so callers see their weapons as missing and not an
// error.
Loadout handling_kit(const Session& s) { return s.profile ? s.profile->loadout : Loadout{}; }
uint8_t handling_force(const Session& s) { return s.profile ? s.profile->force : 0; }

// Null until the world is ready and the soldier alive, so callers take null as "not yet" and let
// their own time limit decide.
GameWorld* live_world(const TourCall& c) {
    GameWorld* w = match_world(c.app);
    return w && w->is_ready() && w->alive ? w : nullptr;
}

// Ends the run but not the caller: quit is only a flag, so the calling stage must still return by
// itself.
void handling_fail(const TourCall& c, const char* text) {
    c.say(eng::log::error, "%s%s", text, kFailMark);
    c.app.quit = true;
}

// The standard room with the series' title, mode and map, 5 minutes, no bots.
RoomSettings handling_room(const char* title, uint8_t mode, const std::string& map) {
    RoomSettings room = series_room(title, mode, map, RoomSettings{}.target, 5);
    room.bots = 0;
    return room;
}

std::string series_map(const App& app) { return app.options.map.empty() ? "killhouse" : app.options.map; }

// The same convention as best_matching_yaw(): 0 is +z, 90 is +x, and the height is zero.
eng::Vec3 yaw_direction(float degrees) {
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    return {std::sin(r), 0, std::cos(r)};
}

proto::CannonUse cannon_use(uint8_t action, const eng::Vec3& aim) {
    proto::CannonUse use;
    use.action = action;
    use.cannon = kCannon;
    use.aim = aim;
    return use;
}

// The series' cannon point of the world's map; null on a map with too few.
const CannonPoint* cannon_point(const GameWorld& w) {
    const std::span<const CannonPoint> points = pirate_ship_points(w.room.map);
    // The pointer is to the map's point data, not to the local span, so it may be returned.
    return points.size() > kCannon ? &points[kCannon] : nullptr;
}

void cannon_ball(const TourCall& c, GameWorld* w);

// Runs the stages in the order 1200, 1201, 1202, 1206, 1203, 1204, 1205, which is not that of
// their numbers. The soldier is photographed behind and beside the cannon, brought up to it, mans
// it, fires and steps away. The yaw found in stage 1201 is kept in HandlingRun and used by the
// stages after it.
void cannon_stages(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    HandlingRun& h = c.run.handling;
    if (c.stage == 1200) {
        if (c.fresh) s.create_room(handling_room("Autotest cannon", ModePirate, "pirateship"));
        if (app.screen == Screen::room && c.t > 1) {
            s.start_match();
            c.enter(1201);
        } else if (c.t > 12) {
            handling_fail(c, "cannon: the room never opened");
        }
        return;
    }
    GameWorld* w = live_world(c);
    const CannonPoint* point = w ? cannon_point(*w) : nullptr;
    if (c.stage == 1201) {
        if (app.screen == Screen::match && point && c.t > 3) {
            // The cannon's facing as a whole-degree yaw, kept because the later stages place the
            // soldier and aim with it.
            h.cannon_yaw = best_matching_yaw(point->facing);
            w->place_local_soldier(point->position - point->facing * 260.0f, float(h.cannon_yaw), -4);
            c.enter(1202);
        } else if (c.t > 40) {
            handling_fail(c, "cannon: the match never began");
        }
        return;
    }
    // Must come before the null check below: the ball stage handles a missing world itself and
    // still has to report and end the run.
    if (c.stage == 1205) return cannon_ball(c, w);
    if (!point) return;  // the world gone: the watchdog ends the run
    const eng::Vec3 facing = point->facing;
    // The facing turned a quarter in the horizontal plane: facing {0, 0, 1} gives {-1, 0, 0}.
    const eng::Vec3 side{-facing.z, 0, facing.x};
    const float f = float(h.cannon_yaw);
    switch (c.stage) {
    case 1202: {
        if (!(c.t > 1.2)) return;
        c.shot("C00_cannon_from_behind");
        const eng::Vec3 at = point->position - facing * 520.0f + side * 420.0f;
        // The yaw is worked out from the new spot back to the cannon. With facing {0, 0, 1} the
        // cannon lies at {420, 0, 520} from there, which gives 39 degrees.
        w->place_local_soldier(at, float(best_matching_yaw(point->position - at)), -10);
        c.enter(1206);
        return;
    }
    case 1206:
        if (!(c.t > 1)) return;
        c.shot("C00b_cannon_from_its_side");
        // Brings the soldier close, 70 units behind the cannon, for the Take that the next stage
        // sends.
        w->place_local_soldier(point->position - facing * 70.0f, f, 12);
        c.enter(1203);
        return;
    case 1203:
        if (!(c.t > 1)) return;
        c.shot("C01_cannon_beside_it");
        s.send_cannon_use(cannon_use(proto::CannonUse::Take, {}), true);
        c.enter(1204);
        return;
    case 1204: {
        if (!(c.t > 0.8)) return;
        // Judged 0.8 s after the request. A failure is logged and the series goes on to fire all
        // the same.
        c.say(eng::log::info, "cannon: %s", w->manning_cannon() ? "manned" : "NOT manned  <-- FAILED");
        c.shot("C02_cannon_manned");
        const float up = 12 * std::numbers::pi_v<float> / 180.0f;
        const eng::Vec3 level = yaw_direction(f);
        // The level direction shrunk by cos(12°) and raised by sin(12°), so the aim keeps length
        // 1: yaw 0 gives about {0, 0.21, 0.98}.
        const eng::Vec3 aim{level.x * std::cos(up), std::sin(up), level.z * std::cos(up)};
        s.send_cannon_use(cannon_use(proto::CannonUse::Fire, aim), true);
        // Moves the soldier after the Fire request has gone out, to the opposite side from the
        // earlier side view, to watch the ball.
        w->place_local_soldier(point->position - facing * 320.0f - side * 220.0f, f, 4);
        c.enter(1205);
        return;
    }
    default:
        return;
    }
}

// Stage 1205: the ball reported 0.25 s after it is first seen (or at 2.5 s without one), then
// the cannon loading and the end.
void cannon_ball(const TourCall& c, GameWorld* w) {
    HandlingRun& h = c.run.handling;
    if (c.fresh) {
        // -1 means no ball seen yet; once set, the time is not overwritten, so later balls do not
        // delay the report.
        h.first_ball = -1;
        h.ball_shot = false;
    }
    if (h.first_ball < 0 && w && !w->cannon_balls.empty()) h.first_ball = c.app.now;
    if (!h.ball_shot) {
        // A ball first seen 0.4 s into the stage is reported at 0.65 s. Without any ball the
        // report comes after 2.5 s and is marked as failed.
        const bool due = h.first_ball >= 0 ? c.app.now - h.first_ball >= kBallReport : c.t > 2.5;
        if (!due) return;
        // Counted at the report and not at first sight, so a ball that has gone by then also fails
        // the check.
        const size_t balls = w ? w->cannon_balls.size() : 0;
        c.say(eng::log::info, "cannon: %zu ball(s) in the air%s", balls, mark(h.first_ball >= 0 && balls > 0));
        c.say(eng::log::info, "cannon: the ball is %s", w ? w->cannon_ball_report().c_str() : "no ball");
        c.shot("C03_cannon_ball");
        h.ball_shot = true;
    } else if (c.t > 2.6) {
        c.shot("C04_cannon_loading");
        c.app.quit = true;
    }
}

// --weapon's knife of the catalog; null when none is named or it is no knife.
const WeaponDef* named_knife(const App& app) {
    if (app.options.weapon.empty()) return nullptr;
    const WeaponDef* w = weapon_by_code(app.options.weapon);
    // A known weapon that is not a melee one counts the same as an unknown code, so callers have a
    // single null case.
    return w && w->weapon_class == ClassMelee ? w : nullptr;
}

bool in_kit(const Session& s, const WeaponDef& w) {
    const Loadout kit = handling_kit(s);
    // The kit has its own cell for the weapon, so only that cell is compared, by catalogue number.
    return kit[kit.slot_for(w)] == w.number;
}

// Gives the weapon to the session's own account through a staff edit. It is a request: ownership
// shows later through owns_weapon().
void grant(Session& s, const WeaponDef& w) {
    s.global_staff_edit(std::to_string(s.web.account_id), proto::FieldGrantWeapon, 0, w.code);
}

// Stage 1300: brings the named knife into the kit by repeated requests, each judged from the
// session's state on a later call, then opens the room. With no usable knife named it goes on with
// the kit as it is.
void knife_kit(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    HandlingRun& h = c.run.handling;
    if (c.fresh) {
        h.knife_tries = 0;
        h.knife_last_try = -1;
        h.knife_kit_asked = false;
    }
    const WeaponDef* knife = named_knife(app);
    // A --weapon that names no knife would be swapped silently for whatever blade the kit holds.
    if (c.fresh && !knife && !app.options.weapon.empty())
        c.say(eng::log::error, "knife: --weapon %s names no knife of the catalog: the kit's own blade is used%s",
              app.options.weapon.c_str(), kFailMark);
    // No knife to look for counts as carried, which skips the requests below.
    const bool carried = !knife || in_kit(s, *knife);
    // The first request waits 0.5 s, the rest 2 s each, so six tries are used up by about 10.5 s;
    // the 20 s limit below leaves time for a late answer.
    if (knife && !carried && c.t > 0.5 && h.knife_tries < kKitTries &&
        (h.knife_last_try < 0 || app.now - h.knife_last_try >= kKitGap)) {
        const bool owned = s.owns_weapon(knife->number);
        // A knife not owned is granted; an owned one is asked into the kit. If that was asked last
        // time and the knife is still missing, it is granted again and the flag cleared, so the
        // next try asks for the kit once more. From nothing the tries run: grant, kit, grant, kit.
        if (!owned || h.knife_kit_asked) {
            grant(s, *knife);
            h.knife_kit_asked = false;
        } else {
            // Starts from the present kit, so the other cells stay as they are.
            Loadout kit = handling_kit(s);
            kit[kit.slot_for(*knife)] = knife->number;
            s.set_loadout(handling_force(s), kit);
            h.knife_kit_asked = true;
        }
        h.knife_tries += 1;
        h.knife_last_try = app.now;
        // Read again after the request, so the log shows what the session holds at this moment,
        // which may still be the old weapon.
        const Loadout kit = handling_kit(s);
        const uint8_t cell = kit.slot_for(*knife);
        c.say(eng::log::info, "knife: try %d: the %s %s, %s; kit slot %u holds %u; %u SP", h.knife_tries,
              knife->title.c_str(), owned ? "owned" : "not owned", h.knife_kit_asked ? "asked for in the kit" : "given",
              unsigned(cell), unsigned(kit[cell]), handling_sp(s));
        return;
    }
    if (carried && app.screen == Screen::lobby && c.t > 1) {
        if (knife) c.say(eng::log::info, "knife: carrying the %s (%s)", knife->title.c_str(), knife->code.c_str());
        RoomSettings room = handling_room("Autotest knife", ModeTeamDeathmatch, series_map(app));
        room.third_person = true;
        s.create_room(room);
        // Stage 1303 starts the match and only then leads to 1301.
        c.enter(1303);
    } else if (c.t > 20) {
        c.say(eng::log::error, "knife: the %s never came into the kit%s", knife ? knife->title.c_str() : "blade",
              kFailMark);
        app.quit = true;
    }
}

// The throwables by their model keys; false when the catalog lacks one.
bool throwables(const WeaponDef*& frag, const WeaponDef*& flash, const WeaponDef*& smoke) {
    // All three are set before the check, so on false some may be null and must not be used.
    frag = weapon_by_model("m67");
    flash = weapon_by_model("m84");
    smoke = weapon_by_model("m18");
    return frag && flash && smoke;
}

// Stage 1400: asks for the flash-bang and smoke once, then sets cells 3, 4 and 5 until the session
// shows them, and opens the room. Unlike the knife series it has no count of tries, only the 20 s
// limit.
void throws_kit(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    HandlingRun& h = c.run.handling;
    const WeaponDef *frag = nullptr, *flash = nullptr, *smoke = nullptr;
    if (!throwables(frag, flash, smoke)) {
        handling_fail(c, "throws: the roster has no M67, flash-bang or M18");
        return;
    }
    if (c.fresh) {
        h.throws_last_request = -1;
        grant(s, *flash);
        grant(s, *smoke);
    }
    const Loadout kit = handling_kit(s);
    // The order matters as well as the presence: a kit with the three in other cells is asked for
    // again.
    const bool right = kit[3] == frag->number && kit[4] == flash->number && kit[5] == smoke->number;
    // The kit is not asked for until both granted weapons show as owned. The -1 lets the first
    // request go at once; later ones keep 2 s apart.
    if (!right && s.owns_weapon(flash->number) && s.owns_weapon(smoke->number) &&
        (h.throws_last_request < 0 || app.now - h.throws_last_request >= kKitGap)) {
        Loadout wanted = kit;
        wanted[3] = frag->number;
        wanted[4] = flash->number;
        wanted[5] = smoke->number;
        s.set_loadout(handling_force(s), wanted);
        h.throws_last_request = app.now;
        return;
    }
    if (right && app.screen == Screen::lobby && c.t > 1) {
        c.say(eng::log::info, "throws: the kit carries the %s, the %s and the %s", frag->title.c_str(),
              flash->title.c_str(), smoke->title.c_str());
        s.create_room(handling_room("Autotest throws", ModeTeamDeathmatch, series_map(app)));
        c.enter(1403);
    } else if (c.t > 20) {
        c.say(eng::log::error, "throws: the three throwables never came into the kit (%s; cells %u %u %u)%s",
              s.owns_weapon(smoke->number) ? "owned" : "not owned", unsigned(kit[3]), unsigned(kit[4]),
              unsigned(kit[5]), kFailMark);
        app.quit = true;
    }
}

// Stages 1303 and 1403: the room open, the match started.
void start_from_room(const TourCall& c, const char* series, int32_t next) {
    // Leaving the stage in the same call keeps start_match() from being sent twice.
    if (c.app.screen == Screen::room && c.t > 1.5) {
        c.session().start_match();
        c.enter(next);
    } else if (c.t > 15) {
        c.say(eng::log::error, "%s: the room never opened%s", series, kFailMark);
        c.app.quit = true;
    }
}

// Stages 1301 and 1401: the match begun, the view opened up; the knife in hand for its series.
void begin_match(const TourCall& c, const char* series, int32_t next) {
    GameWorld* w = live_world(c);
    if (c.app.screen == Screen::match && w && c.t > 3) {
        w->face_open_view();
        // The next stage tells the series apart: 1302 is the knife script, which needs the blade
        // in hand before its first row.
        if (next == 1302) {
            w->select_slot(Loadout::Melee);
            w->fire_wait = 0;
            // The kit above was read on this side; what the match gave is the proof.
            if (const WeaponDef* knife = named_knife(c.app)) {
                // Both pointers come from weapon lookups, so the same weapon is the same address.
                // Held may be null, which the log shows as "nothing".
                const WeaponDef* held = w->weapon_in_slot(Loadout::Melee);
                if (held == knife)
                    c.say(eng::log::info, "knife: the %s in hand", knife->title.c_str());
                else
                    c.say(eng::log::info, "knife: the %s in hand, NOT the %s%s", held ? held->title.c_str() : "nothing",
                          knife->title.c_str(), kFailMark);
            }
        }
        // A wrong blade does not stop the series; the script still runs and the log carries the
        // failure.
        c.enter(next);
    } else if (c.t > 40) {
        c.say(eng::log::error, "%s: the match never began%s", series, kFailMark);
        c.app.quit = true;
    }
}

// The row due now, or null while its wait runs; past the last row the run ends.
template <typename Step>
const Step* due_row(const TourCall& c, std::span<const Step> script) {
    // The row and its start time are shared by both scripts, so the fresh call must reset them
    // before anything is read.
    HandlingRun& h = c.run.handling;
    if (c.fresh) {
        h.row = 0;
        h.row_since = c.app.now;
    }
    // Checked before the row is read, so the index cannot run past the script; an empty script
    // ends at once.
    if (h.row >= script.size()) {
        c.app.quit = true;
        return nullptr;
    }
    const Step& step = script[h.row];
    // The wait counts from the end of the row before, not from the start of the stage: waits of
    // 0.5 and 0.25 fall due at 0.5 and 0.75 s at the earliest.
    return c.app.now - h.row_since >= step.wait ? &step : nullptr;
}

void next_row(const TourCall& c) {
    // Restarting the clock here means a late call pushes the later rows back and does not squeeze
    // them together.
    c.run.handling.row += 1;
    c.run.handling.row_since = c.app.now;
}

// Plays one due row per call: first its report and picture, then its action on the scripted input.
// A row is finished only when next_row() is reached, so a missing world does not use it up.
void knife_script(const TourCall& c) {
    const AutotestKnifeStep* step = due_row(c, std::span<const AutotestKnifeStep>(kKnifeScript));
    if (!step) return;
    GameWorld* w = match_world(c.app);
    if (!w) return;  // the world gone: the watchdog ends the run
    if (step->shot) {
        // Reported before the row's own action, so the swing count is that of the rows before it.
        c.say(eng::log::info, "knife: %s: view %s; body %s; %d swings", step->shot, w->view_report().c_str(),
              w->body_report().c_str(), int(w->shots_fired));
        c.shot(step->shot);
    }
    // A reference to the world's own input: a pressed key stays pressed until a later row changes
    // it, which is why Release has rows of its own.
    GameWorld::ScriptedInput& in = w->scripted_input;
    switch (step->action) {
    case AutotestKnifeStep::PressFire:
        in.fire = 1;
        in.forward = 0;
        break;
    case AutotestKnifeStep::Release:
    case AutotestKnifeStep::ReleaseRun:
        in.fire = in.forward = 0;
        break;
    case AutotestKnifeStep::PressForward:
        in.forward = 1;
        in.fire = 0;
        break;
    case AutotestKnifeStep::ThirdPerson:
        // A toggle: a second row of this kind turns the third-person view off again, though the
        // camera angles are set both times.
        in.third_person ^= 1;
        in.camera_yaw = 50;
        in.camera_pitch = -8;
        break;
    case AutotestKnifeStep::CameraFront:
        in.camera_yaw = 165;
        in.camera_pitch = -6;
        break;
    default:
        break;
    }
    next_row(c);
}

// Works as knife_script() does, but acts on the world directly: it changes the cell in hand or
// throws, without scripted input.
void throws_script(const TourCall& c) {
    const AutotestThrowStep* step = due_row(c, std::span<const AutotestThrowStep>(kThrowScript));
    if (!step) return;
    GameWorld* w = match_world(c.app);
    if (!w) return;
    if (step->shot) {
        const WeaponDef* held = w->weapon_in_slot(w->slot);
        char wanted[48] = "";
        // A negative wanted cell means the row does not check it. Otherwise a mismatch adds the
        // cell expected and the failure mark to the line, and the script goes on.
        if (step->wanted >= 0 && int32_t(w->slot) != step->wanted)
            std::snprintf(wanted, sizeof wanted, ", wanted %d%s", step->wanted, kFailMark);
        c.say(eng::log::info, "throws: %s: cell %d in hand (%s)%s", step->shot, int(w->slot),
              held ? held->title.c_str() : "nothing", wanted);
        c.shot(step->shot);
    }
    switch (step->action) {
    case AutotestThrowStep::NextThrowable:
        w->next_throwable();
        w->fire_wait = 0;
        break;
    case AutotestThrowStep::Cell0:
        // Selects cell 0 only when another is in hand, but clears the fire wait in both cases so
        // that the next row need not wait for it.
        if (w->slot != 0) w->select_slot(0);
        w->fire_wait = 0;
        break;
    case AutotestThrowStep::Throw:
        w->test_throw();
        break;
    default:
        break;
    }
    next_row(c);
}

}  // namespace handling
}  // namespace

// Sends a stage to its series and answers whether it was one of these. The knife goes 1300, 1303,
// 1301, 1302 and the throws 1400, 1403, 1401, 1402: kit, room, match, script. True is returned on
// waiting calls too, and false for a stage that is none of these.
bool handling_stages(const TourCall& c) {
    using namespace handling;
    switch (c.stage) {
    case 1200: case 1201: case 1202: case 1203: case 1204: case 1205: case 1206:
        cannon_stages(c);
        return true;
    case 1300: knife_kit(c); return true;
    case 1303: start_from_room(c, "knife", 1301); return true;
    case 1301: begin_match(c, "knife", 1302); return true;
    case 1302: knife_script(c); return true;
    case 1400: throws_kit(c); return true;
    case 1403: start_from_room(c, "throws", 1401); return true;
    case 1401: begin_match(c, "throws", 1402); return true;
    case 1402: throws_script(c); return true;
    default: return false;
    }
}

}  // namespace lkv
