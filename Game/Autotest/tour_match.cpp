// The match from its loading screen: the start (and the --stand, --spot, --watch and --view-glow
// probes that replace the series), the match's sound, the air fire, the third-person body and the
// sound report that ends every match run.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Client/App/options.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// A shot counts as this frame's when it left less than this before the frame's clock.
constexpr double kShotFresh = 0.012;
constexpr int32_t kRemotePictures = 12;
// Once-only lines of the run, bits of TourRun::said_once.
constexpr uint32_t kShadowLine = 1u << 20, kWaterLine = 1u << 21;

// Null both when there is no world and when it is still getting ready, so a caller has one pointer
// to test. Code that can do with an unready world takes match_world instead.
GameWorld* ready_world(const TourCall& c) {
    GameWorld* w = match_world(c.app);
    return w && w->is_ready() ? w : nullptr;
}

// The angle folded into -180..180 degrees.
float folded(float degrees) {
    // A NaN or infinite angle gives 0, since fmod could not reduce it. A finite one keeps its sign
    // through fmod and is then off by at most one turn: 340 becomes -20, -200 becomes 160.
    if (!std::isfinite(degrees)) return 0;
    float a = std::fmod(degrees, 360.0f);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// The direction is read as the way the light travels, so a sun in the sky has a negative y. Its
// downward part must be over a tenth of the length, which puts the sun about 6 degrees above the
// horizon. The length is tested first so that a zero direction is not divided by.
bool sun_casts(const GameWorld& w) {
    const eng::Vec3& sun = w.lighting.sun_dir;
    const eng::Vec3& colour = w.lighting.sun_colour;
    const float length = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    return length > 0 && -sun.y / length > 0.1f && colour.x + colour.y + colour.z > 0.3f;
}

// A negative value leaves that input as it was, 0 releases it and 1 holds it. The stages below
// count on an input staying as it was last set.
void drive_world(GameWorld* w, int forward, int fire) {
    if (!w) return;
    if (forward >= 0) w->scripted_input.forward = uint8_t(forward);
    if (fire >= 0) w->scripted_input.fire = uint8_t(fire);
}

void say_body(const TourCall& c, const GameWorld& w, const char* doing) {
    c.say(eng::log::info, "%s, your body plays %s", doing, w.body_report().c_str());
}

// Stage 12, every frame: the probes that replace the series, then the series' start.
// The map the match plays is the one the tour's room asked for: a server may swap a map it does
// not have for another when the match starts. A joined room asked for none.
void played_map_check(const TourCall& c) {
    const std::string& asked = c.run.room_map;
    const GameWorld* w = match_world(c.app);
    if (asked.empty()) return;
    if (!w) return c.say(eng::log::error, "the match began without a world to say its map%s", kFailMark);
    const std::string& plays = w->room.map;
    if (plays == asked)
        c.say(eng::log::info, "the match plays %s as asked", plays.c_str());
    else
        c.say(eng::log::error, "the match plays %s, not the %s asked%s", plays.c_str(), asked.c_str(), kFailMark);
}

// The order decides which probe wins: glows, then watching, then stand, then spot. The first two
// leave for stages of their own and --stand ends the run with its picture, while --spot holds the
// soldier in place for a second and then goes on to the common 11_match picture below.
void match_start(const TourCall& c) {
    App& app = c.app;
    const LaunchOptions& o = app.options;
    if (app.screen != Screen::match) return;
    if (c.t > 2.0 && o.view_glow) return c.enter(75);
    if (c.t > 2.0 && o.watch) return c.enter(70);
    GameWorld* w = ready_world(c);
    if (w && o.stand_given) {
        // A negative time means not placed yet. The second is counted from the first placement,
        // not from the stage's start, and the picture also needs 2.5 s of the stage: a soldier
        // first placed at 2.0 s is photographed after 3.0 s. He is placed again every frame, so he
        // does not drift off meanwhile.
        if (c.run.stand_since < 0) c.run.stand_since = app.now;
        w->place_local_soldier({o.stand[0], o.stand[1], o.stand[2]}, o.stand[3], o.stand[4]);
        if (app.now - c.run.stand_since < 1.0) return;
        if (c.t > 2.5) {
            c.shot("11_match");
            app.quit = true;
        }
        return;
    }
    if (w && o.spot >= 0) {
        if (c.run.spot_since < 0) c.run.spot_since = app.now;
        const double since = app.now - c.run.spot_since;
        // The placement has to come before the turns below: done after them, it would set the yaw
        // over theirs.
        w->place_at_spawn(o.spot, o.spot_yaw, o.spot_wall, o.spot_sun);
        if (o.spot_shadow) {
            w->face_away_from_sun();
            if (since > 0.9 && !(c.run.said_once & kShadowLine)) {
                c.run.said_once |= kShadowLine;
                c.say(eng::log::info, "soldiers' shadows: %s, the sun %s", shadows_key(app.settings.shadows),
                      sun_casts(*w) ? "casts" : "casts none (no sun to speak of, or off)");
            }
        }
        if (o.spot_water) {
            const bool found = w->face_water();
            if (!(c.run.said_once & kWaterLine)) {
                c.run.said_once |= kWaterLine;
                c.say(eng::log::info, "the map's water is %s", found ? "found: facing it" : "NOT found");
            }
        }
        if (since < 1.0) return;
    }
    if (!(c.t > 2.5)) return;
    c.shot("11_match");
    if (o.pad_test && w) return c.enter(210);
    if (app.settings.fidelity && w && app.frame_pipe) {
        c.say(eng::log::info, "Fidelity: surfaces %s, %d lights drawn", app.frame_pipe->surfaces_bound ? "on" : "off",
              app.frame_pipe->lights_drawn);
    }
    // The recording starts while the soldier runs without firing; stage 16 adds the fire 1.5 s
    // later, and stage 14 closes the recording.
    start_sound(c);
    drive_world(w, 1, 0);
    if (w) w->say_radio(0, 0);
    c.enter(16);
}

// Stage 70: beside the nearest other soldier, twelve pictures.
void watch_others(const TourCall& c) {
    // The clock starts again after each picture, so the 30 s are for getting the next one and not
    // for all twelve.
    if (c.t > 30) {
        c.say(eng::log::error, "nobody else to watch");
        c.app.quit = true;
        return;
    }
    GameWorld* w = ready_world(c);
    // stand_near_enemy stands before the time test so that it runs on every frame of the wait and
    // the soldier keeps up with someone who moves.
    if (!w || !w->stand_near_enemy(650, 75) || !(c.t > 1.0)) return;
    char name[48];
    std::snprintf(name, sizeof name, "remote_%02d", c.run.remote_count);
    c.shot(name);
    c.say(eng::log::info, "%s: %s", name, w->remote_report().c_str());
    c.restart_clock();
    if (c.run.remote_count == kRemotePictures - 1) {
        c.say(eng::log::info, "the others' tracers: %u from their drawn muzzles, %u from their eyes", w->tracers_snapped,
              w->tracers_unsnapped);
        c.app.quit = true;
    }
    c.run.remote_count += 1;
}

// Stages 75-77: the map's glows.
void view_glow(const TourCall& c) {
    GameWorld* w = ready_world(c);
    if (!w) return;
    // The stage itself is the counter: 75 faces glow 0 and 77 faces glow 2. When glow k cannot be
    // faced, the ones before it could, so k is also the number the map has; stopping in stage 76
    // says "the map has 1 glow".
    const int k = c.stage - 75;
    if (!w->face_glow(k)) {
        c.say(eng::log::info, "the map has %d glow%s", k, k == 1 ? "" : "s");
        c.app.quit = true;
        return;
    }
    if (!(c.t > 1.5)) return;
    char name[32];
    std::snprintf(name, sizeof name, "glow_%d", k);
    c.shot(name);
    if (c.app.settings.fidelity) c.say(eng::log::info, "Fidelity: glow %d: %s", k, w->lamps_report().c_str());
    if (c.stage < 77) {
        c.enter(c.stage + 1);
    } else {
        c.app.quit = true;
    }
}

// Stage 51's landing: how far the soldier turned and how many shots left in the air.
void air_check(const TourCall& c, const GameWorld& w) {
    // Folding takes the short way round, so a turn across the seam counts rightly: from 170 to
    // -170 the difference of -340 becomes 20. A whole turn in the air would count as none.
    const float turned = std::fabs(folded(w.yaw - c.run.air_yaw));
    const int shots = int(w.shots_fired - c.run.air_shots);
    c.say(eng::log::info, "in the air %.2f s (%d frames): turned %.1f degrees, fired %d shots%s", c.t, c.run.air_frames,
          double(turned), shots, mark(shots >= 1 && turned > 5));
}

// With 0.012 s, a shot that left at 10.000 counts on a frame at 10.010 but not on one at 10.016.
// The callers ask for their picture on that same frame, while the shot is still fresh.
bool shot_this_frame(const TourCall& c, const GameWorld& w) { return c.app.now - w.last_shot_time < kShotFresh; }

}  // namespace

void start_sound(const TourCall& c) {
    App& app = c.app;
    const std::filesystem::path path = std::filesystem::path(app.options.autotest) / "match_audio.wav";
    if (!app.mixer.start_capture(path)) c.say(eng::log::error, "could not record the match's sound into %s", path.string().c_str());
    c.say(eng::log::info, "recording the match's sound from t %.3f", app.now);
    float peak = 0, rms = 0;
    app.mixer.read_meters(peak, rms);
}

// Returns true for a stage handled here, also while it only waits, and false for any other. The
// numbers are not the order: the series goes 11, 12, 16, 13, 15, 17, 18, then 50 to 58, and leaves
// for 60. Most stages photograph what the one before set up, then set the input for the next.
bool match_stages(const TourCall& c) {
    App& app = c.app;
    GameWorld* w = ready_world(c);
    switch (c.stage) {
    case 11:
        if (app.screen != Screen::match && app.screen != Screen::loading) return true;
        if (app.screen == Screen::match) {
            c.say(eng::log::info, "the map loaded before the loading screen could be photographed");
        } else {
            c.shot("10_loading");
        }
        played_map_check(c);
        c.enter(12);
        return true;
    case 12:
        match_start(c);
        return true;
    case 16:
        if (!(c.t > 1.5)) return true;
        drive_world(w, 1, 1);
        c.enter(13);
        return true;
    case 13:
        if (app.screen != Screen::match || !(c.t > 3.0)) return true;
        c.shot("12_match_2");
        if (w) {
            w->yaw += 160;
            w->pitch = 14;
            w->radio_group = 1;
        }
        c.enter(15);
        return true;
    case 15:
        if (app.screen != Screen::match || !(c.t > 0.5)) return true;
        c.shot("13_match_sky");
        // enter returns nothing, so the comma supplies the true. A quick run skips the kill
        // notices, the air fire and the third-person body and goes straight to the sound report.
        if (app.options.quick) return c.enter(14), true;
        if (w) {
            w->radio_group = -1;
            show_sample_kills(*w, false);
        }
        c.enter(17);
        return true;
    case 17:
        if (app.screen != Screen::match || !(c.t > 0.3)) return true;
        c.shot("14_hud_headshot");
        if (w) show_sample_kills(*w, true);
        c.enter(18);
        return true;
    case 18:
        if (app.screen != Screen::match || !(c.t > 0.3)) return true;
        c.shot("15_hud_streak");
        if (w) {
            w->ready_weapon();
            w->pitch = 0;
            w->scripted_input.forward = w->scripted_input.fire = 1;
            w->scripted_input.jump = 1;
            w->scripted_input.crouch = 0;
            w->scripted_input.turn_rate = 90;
        }
        c.enter(50);
        return true;
    case 50:
        // Waits for the jump set in stage 18 to lift him off. The yaw and the shot count are taken
        // on this frame, so that air_check measures only what happens in the air.
        if (!w || w->move_state.on_ground) return true;
        c.run.air_yaw = w->yaw;
        c.run.air_shots = w->shots_fired;
        c.run.air_frames = 0;
        c.run.air_shot = false;
        c.enter(51);
        return true;
    case 51:
        if (!w) return true;
        c.run.air_frames += 1;
        if (!c.run.air_shot && c.t > 0.15) {
            c.run.air_shot = true;
            c.shot("16_air_fire");
        }
        if (!w->move_state.on_ground) return true;
        air_check(c, *w);
        w->scripted_input.jump = w->scripted_input.crouch = 0;
        w->scripted_input.turn_rate = 0;
        w->scripted_input.forward = 0;
        w->scripted_input.fire = 1;
        c.enter(52);
        return true;
    case 52:
        if (!w) return true;
        // Fire is held from stage 51, and the picture waits for a frame with a fresh shot. If none
        // comes within 6 s the series goes on without it.
        if (c.t > 0.4 && shot_this_frame(c, *w)) {
            c.shot("17_muzzle_flash");
            if (app.settings.fidelity && app.frame_pipe)
                c.say(eng::log::info, "Fidelity: %d lights on the muzzle flash's frame (the most so far %d)",
                      app.frame_pipe->lights_drawn, app.frame_pipe->lights_most);
            c.say(eng::log::info, "barrel drawn and tracer start %.1f px apart (0 = from the muzzle)", double(w->tracer_gap_px));
            w->face_open_view();
            drive_world(w, 1, 0);
            // The view is flipped, not set; stage 58 flips it again after the last third-person
            // picture.
            w->scripted_input.third_person ^= 1;
            w->scripted_input.camera_yaw = 65;
            w->scripted_input.camera_pitch = -12;
            c.enter(53);
        } else if (c.t > 6) {
            c.say(eng::log::error, "no shot left the gun to photograph");
            c.enter(53);
        }
        return true;
    case 53:
        if (!w || !(c.t > 1.2)) return true;
        c.shot("18_third_run");
        say_body(c, *w, "running");
        drive_world(w, 0, 0);
        w->scripted_input.strafe = 1;
        c.enter(54);
        return true;
    case 54:
        if (!w || !(c.t > 1.0)) return true;
        c.shot("19_third_strafe");
        say_body(c, *w, "strafing");
        drive_world(w, 0, 1);
        c.enter(55);
        return true;
    case 55:
        if (!w) return true;
        if (c.t > 0.5 && shot_this_frame(c, *w)) {
            c.shot("20_third_fire");
            say_body(c, *w, "strafing and firing");
            w->face_open_view();
            drive_world(w, 1, 0);
            w->scripted_input.strafe = 0;
            w->scripted_input.jump = 0;
            w->scripted_input.crouch = 1;
            c.enter(56);
        } else if (c.t > 6) {
            c.enter(56);
        }
        return true;
    case 56:
        if (!w || !(c.t > 1.2)) return true;
        c.shot("21_third_crouch_walk");
        say_body(c, *w, "crouch-walking");
        w->scripted_input.jump = 1;
        w->scripted_input.crouch = 0;
        c.enter(57);
        return true;
    case 57:
        if (!w) return true;
        if (!w->move_state.on_ground && c.t > 0.1) {
            c.shot("22_third_jump");
            say_body(c, *w, "jumping");
            // Letting go of the input here gives stage 58 its 1.5 s for him to land and stand
            // still.
            w->scripted_input.jump = w->scripted_input.crouch = 0;
            drive_world(w, 0, 0);
            c.enter(58);
        } else if (c.t > 5) {
            c.enter(58);
        }
        return true;
    case 58:
        if (!w || !(c.t > 1.5)) return true;
        c.shot("23_third_stand");
        say_body(c, *w, "standing");
        w->scripted_input.camera_yaw = 0;
        w->scripted_input.camera_pitch = -12;
        w->scripted_input.third_person ^= 1;
        w->ready_weapon();
        w->pitch = -35;
        drive_world(w, 0, 1);
        c.enter(60);
        return true;
    case 70:
        watch_others(c);
        return true;
    case 75:
    case 76:
    case 77:
        view_glow(c);
        return true;
    case 14: {
        if (!(c.t > 0.5)) return true;
        // Takes match_world and not w, so the input is let go even when the world is not ready.
        drive_world(match_world(app), 0, 0);
        float peak = 0, rms = 0;
        app.mixer.read_meters(peak, rms);
        app.mixer.stop_capture();
        c.say(eng::log::info, "match sound peak %.2f, rms %.3f (%d voices at the end)", double(peak), double(rms),
              app.mixer.voice_count());
        app.quit = true;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace lkv
