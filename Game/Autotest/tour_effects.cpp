// The match's second half: cases and marks, the three grenades, the scope's two steps, a staged
// death and round summary, the staff panel from the match (with its channels, account card and
// servers pages), then the match's own recording watched from the staff panel.
#include <string>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// A shot counts as the frame's when it left less than this before the frame's clock.
constexpr double kFloorShotFresh = 0.03;
constexpr uint8_t kSmokeKind = 3, kFlashKind = 2;
// flash_state holds either one of these marks or the time of the blast, so both marks have to stay
// negative to be told from a time.
constexpr double kFlashWaiting = -1, kFlashTaken = -10;
// Staff tabs.
constexpr int32_t kReports = 0, kAccounts = 1, kRecordings = 2, kChannels = 6, kServers = 7;

// Null covers both a missing world and one still loading, so callers have a single case to wait
// on.
GameWorld* loaded_world(const TourCall& c) {
    GameWorld* w = match_world(c.app);
    return w && w->is_ready() ? w : nullptr;
}

void fidelity_lights(const TourCall& c, const char* what) {
    if (!c.app.settings.fidelity || !c.app.frame_pipe) return;
    c.say(eng::log::info, "Fidelity: %d lights on the %s's frame (the most so far %d)", c.app.frame_pipe->lights_drawn,
          what, c.app.frame_pipe->lights_most);
}

// Opens the panel on the given tab with its request flag set back to not asked.
void open_staff(const TourCall& c, int32_t tab) {
    UiState& ui = c.ui();
    ui.staff_open = true;
    ui.staff_tab = tab;
    ui.staff_reports_asked = false;
}

// Stage 67: the smoke from its first sight to its full cloud.
void smoke_stage(const TourCall& c, GameWorld& w) {
    // The picture flag belongs to one visit of the stage, so it is cleared on the first frame of
    // that visit.
    if (c.fresh) c.run.smoke_pictured = false;
    if (c.run.smoke_since < 0 && !w.smokes.empty()) {
        c.run.smoke_since = c.app.now;
        c.say(eng::log::info, "smoke went off: %s", w.effects_report().c_str());
    }
    if (c.run.smoke_since >= 0) {
        const double age = c.app.now - c.run.smoke_since;
        // The window rule by the smoke's own age: once, at the first frame from 1.0 s on.
        if (age >= 1.0 && !c.run.smoke_pictured) {
            c.run.smoke_pictured = true;
            // A late picture is still taken and only noted: at an age of 1.50 s the line says 0.30
            // s late.
            if (age > 1.2) c.say(eng::log::info, "stage 67: the smoke's 1.00-1.20 s picture came %.2f s late", age - 1.2);
            c.shot("31_smoke_building");
            // Ends the frame here, so the full-cloud picture falls on a later frame even if this
            // one is already past 4.0 s.
            return;
        }
        if (age > 4.0) {
            c.shot("32_smoke_full");
            c.run.smoke_since = -1;
            c.enter(68);
            return;
        }
    }
    if (c.t > 10) {
        c.say(eng::log::error, "the smoke grenade never went off%s", kFailMark);
        c.run.smoke_since = -1;
        c.enter(68);
    }
}

// Stage 69: the flash-bang's blast, its picture soon after, and its fading.
void flash_stage(const TourCall& c, GameWorld& w) {
    if (c.run.flash_state == kFlashWaiting && !w.blasts.empty()) c.run.flash_state = c.app.now;
    if (c.run.flash_state >= 0) {
        const double age = c.app.now - c.run.flash_state;
        if (age >= 0.06) {
            // The same rule as for the smoke: a first frame 0.25 s after the blast still takes the
            // picture and reports 0.05 s late.
            if (age > 0.2) c.say(eng::log::info, "stage 69: the flash's 0.06-0.20 s picture came %.2f s late", age - 0.2);
            c.shot("33_flash_bang");
            // The failure mark sits inside the text, and TourCall::say counts it by searching for
            // it, so a player who is not blinded adds a failed check even at info level.
            c.say(eng::log::info, "flash-bang: %s; you are %s", w.effects_report().c_str(),
                  w.is_blinded() ? "blinded" : "NOT blinded  <-- FAILED");
            // The blast's time has to be saved before the next line overwrites it, because the
            // fading picture is timed from it.
            c.run.flash_seen = c.run.flash_state;
            c.run.flash_state = kFlashTaken;
            return;
        }
    } else if (c.run.flash_state == kFlashTaken && c.app.now - c.run.flash_seen > 2.2) {
        // Counted from the blast, not the throw: a fuse of 2 s or more would otherwise take the
        // fading picture a frame after the blinding one, both white.
        c.shot("34_flash_fading");
        c.run.flash_state = kFlashWaiting;
        c.enter(80);
        return;
    }
    // Gives up just while no blast has been seen; once one has, the pictures are left to finish.
    if (c.t > 10 && c.run.flash_state == kFlashWaiting) {
        c.say(eng::log::error, "the flash-bang never went off%s", kFailMark);
        c.run.flash_state = kFlashWaiting;
        c.enter(80);
    }
}

// Stages 80-82: through the scope, its two zoom steps.
void scope_stages(const TourCall& c, GameWorld& w) {
    // Restarted on each blinded frame, so the 0.6 s counts from when sight returns and the
    // watchdog does not run meanwhile. c.t was fixed when the call was made, which is why the next
    // line tests for blindness again.
    if (w.is_blinded()) c.restart_clock();
    if (!(c.t > 0.6) || w.is_blinded()) return;
    const int slot = w.first_scoped_slot();
    // A loadout without a scope is no failure: the line carries no mark and the tour goes on to
    // the staged death.
    if (slot < 0) {
        c.say(eng::log::info, "nothing scoped carried (--weapon A009 brings the PSG-1)");
        c.enter(90);
        return;
    }
    if (c.stage >= 81) {
        c.shot(c.stage == 81 ? "35_scope_first" : "36_scope_full");
        c.say(eng::log::info, "scope step %d: field of view %.1f degrees", c.stage - 80, double(w.camera.fov));
    }
    if (uint32_t(slot) != w.slot) w.select_slot(uint32_t(slot));
    w.fire_wait = 0;
    if (c.stage == 82) {
        // The scope is put away before stage 90, so the death is not pictured through it.
        w.scoped = 0;
        w.zoom_level = 0;
        c.enter(90);
        return;
    }
    w.pitch = 0;
    w.scoped = 1;
    // Stage 80 gives zoom 1 and stage 81 gives zoom 2.
    w.zoom_level = c.stage - 79;
    c.enter(c.stage + 1);
}

// Stages 95-100: the match's recording from the staff panel.
void recording_stages(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    UiState& ui = c.ui();
    // The playback's length is asked for just when it has times; otherwise length is 0, and the
    // seek and log lines below still have a number to use.
    const bool watching = app.screen == Screen::replay && !app.playback.times.empty();
    const double length = watching ? app.playback.last_time() / 1000.0 : 0;
    GameWorld* w = loaded_world(c);
    switch (c.stage) {
    case 95:
        if (app.screen != Screen::room || !(c.t > 1.5)) return;
        open_staff(c, kRecordings);
        // An older list is dropped, so stage 96 cannot pick from it and waits for a new one to
        // arrive.
        s.staff_recordings.reset();
        c.enter(96);
        return;
    case 96: {
        // An empty list is waited on just like a missing one; if no recording ever appears, the
        // watchdog ends the run.
        if (!(c.t > 1.0) || !s.staff_recordings || s.staff_recordings->recordings.empty()) return;
        const auto& first = s.staff_recordings->recordings.front();
        ui.staff_selected_recording = first.match;
        ui.staff_watch_match = first.match;
        s.staff_request_replay(first.match);
        c.say(eng::log::info, "watching match %u (%s)", first.match, first.map.c_str());
        c.enter(97);
        return;
    }
    case 97:
        if (app.screen != Screen::replay || !w) return;
        // Starts once the replay screen and its world are both there, so loading time does not eat
        // into the 2.5 s before the picture.
        if (c.run.replay_since < 0) c.run.replay_since = app.now;
        if (!(app.now - c.run.replay_since > 2.5)) return;
        c.shot("41_replay_chase");
        c.say(eng::log::info, "replay at %.1f of %.1f s, following %u", watching ? app.playback.clock / 1000.0 : 0.0,
              length, w->watch_camera.followed);
        // The camera is changed after the picture, and the following stage photographs the new
        // mode 1.5 s later.
        w->watch_camera.mode = 0;
        c.run.replay_since = -1;
        c.enter(98);
        return;
    case 98:
        if (!w || !(c.t > 1.5)) return;
        c.shot("42_replay_eyes");
        // length is in seconds and the seek takes milliseconds: a replay of 120 s is sent to
        // 60000.
        app.seek_replay(length * 1000.0 / 2);
        w->watch_camera.mode = 2;
        c.enter(99);
        return;
    case 99:
        if (!w || !(c.t > 1.5)) return;
        c.shot("43_replay_free_seek");
        c.say(eng::log::info, "after the seek, the replay is at %.1f s", watching ? app.playback.clock / 1000.0 : -1.0);
        app.stop_replay();
        c.enter(100);
        return;
    case 100:
        if (app.screen == Screen::replay || !(c.t > 1.0)) return;
        c.shot("44_after_replay");
        c.say(eng::log::info, "back on %s", screen_name(app.screen));
        c.enter(14);
        return;
    default:
        return;
    }
}

// Stages 970-972: the staff panel's channels, the tour's own account card and the servers.
void staff_pages(const TourCall& c) {
    Session& s = c.session();
    UiState& ui = c.ui();
    switch (c.stage) {
    case 970:
        if (!(c.t > 1)) return;
        c.shot("39b_staff_channels");
        ui.staff_tab = kAccounts;
        ui.every_server = true;
        // Both results are cleared before the search, so the card reported at stage 971 cannot be
        // left over from the account search of stage 92.
        s.staff_card.reset();
        s.staff_account.reset();
        s.global_staff_find(ui.signin_user);
        c.enter(971);
        return;
    case 971: {
        if (!(c.t > 1.2)) return;
        c.shot("39c_staff_account_ks");
        // Takes the account's label if there is one, then the card's name, then a placeholder. The
        // line is for information and fails no check.
        const std::string card = s.staff_account ? s.staff_account->label
                                 : s.staff_card  ? s.staff_card->account
                                                 : std::string("(none)");
        c.say(eng::log::info, "staff: Quorvane card %s", card.c_str());
        ui.every_server = false;
        ui.staff_tab = kServers;
        ui.staff_reports_asked = false;
        c.enter(972);
        return;
    }
    case 972:
        if (!(c.t > 1.2)) return;
        c.shot("39d_staff_servers");
        c.say(eng::log::info, "staff: %zu servers registered", s.staff_servers ? s.staff_servers->size() : size_t(0));
        ui.staff_tab = kRecordings;
        ui.staff_reports_asked = false;
        c.enter(94);
        return;
    default:
        return;
    }
}

}  // namespace

// Stage numbers do not give the running order here: the smoke's 68 leads to 78 and then 69, and
// the scope's 82 to 90, 86, 87, 88 and 91. After 93 come 970 to 972, then 94 and the recording.
bool effects_stages(const TourCall& c) {
    App& app = c.app;
    const int32_t st = c.stage;
    // Answered before the match world is asked for, because stage 95 runs in the room after the
    // match has been left.
    if ((st >= 95 && st <= 100)) return recording_stages(c), true;
    if (st >= 970 && st <= 972) return staff_pages(c), true;
    if (st == 94) {
        if (!(c.t > 1.0)) return true;
        c.shot("40_staff_recordings");
        c.ui().staff_open = false;
        // The panel is closed before the match is left; stage 95 then waits for the room screen.
        app.leave_match();
        c.enter(95);
        return true;
    }
    const bool ours = (st >= 60 && st <= 69) || st == 78 || (st >= 80 && st <= 82) || (st >= 86 && st <= 88) ||
                      (st >= 90 && st <= 93);
    if (!ours) return false;
    GameWorld* w = loaded_world(c);
    // Still claims the stage, so that no other group is tried while the world loads; a world that
    // never gets ready is left to the watchdog.
    if (!w) return true;
    switch (st) {
    case 60:
        // The picture has to fall on a frame right after a shot. If none does within 6 s, the tour
        // goes on without it and without a failed check.
        if (c.t > 0.35 && app.now - w->last_shot_time < kFloorShotFresh) {
            c.shot("24_cases_marks");
            c.say(eng::log::info, "firing at the floor: %s", w->effects_report().c_str());
            c.say(eng::log::info, "a burst in: %s", w->recoil_report().c_str());
            c.enter(61);
        } else if (c.t > 6) {
            c.enter(61);
        }
        return true;
    case 61:
        if (!(c.t > 0.8)) return true;
        w->scripted_input.forward = w->scripted_input.fire = 0;
        c.shot("25_marks_left");
        c.say(eng::log::info, "trigger let go 0.8 s: %s", w->recoil_report().c_str());
        c.say(eng::log::info, "after firing: %s", w->effects_report().c_str());
        // Opened here so that stage 62 can picture the menu half a second later; that stage closes
        // it again before throwing.
        w->menu_open = 1;
        c.enter(62);
        return true;
    case 62:
        if (!(c.t > 0.5)) return true;
        c.shot("26_menu");
        w->menu_open = 0;
        // The view is turned and tilted before the throw, since the grenade follows the aim. If
        // there is none to throw, the tour jumps to stage 14 and skips the rest of this half.
        w->face_open_view();
        w->pitch = -18;
        if (!w->test_throw()) {
            c.say(eng::log::error, "no grenade in the loadout to throw");
            c.enter(14);
            return true;
        }
        c.enter(63);
        return true;
    case 63:
        if (!w->grenades.empty() && c.t > 0.35) {
            c.shot("27_grenade_flight");
            c.say(eng::log::info, "thrown: %s", w->effects_report().c_str());
            c.enter(64);
        } else if (c.t > 4) {
            c.say(eng::log::error, "the grenade never left the hand%s", kFailMark);
            c.enter(14);
        }
        return true;
    case 64:
        // Noted once, at the first frame that shows a blast after 0.1 s. The picture follows more
        // than 0.18 s later, however long the fuse burned.
        if (!w->blasts.empty() && c.t > 0.1 && c.run.blast_since < 0) c.run.blast_since = app.now;
        if (c.run.blast_since >= 0 && app.now - c.run.blast_since > 0.18) {
            c.shot("28_grenade_blast");
            fidelity_lights(c, "blast");
            c.say(eng::log::info, "went off: %s", w->effects_report().c_str());
            c.run.blast_since = -1;
            c.enter(65);
        } else if (c.run.blast_since < 0 && c.t > 8) {
            c.say(eng::log::error, "the grenade never went off%s", kFailMark);
            c.enter(14);
        }
        return true;
    case 65:
        if (!(c.t > 0.7)) return true;
        c.shot("29_grenade_plume");
        // The view is levelled first, as the blood needs a wall straight ahead of it.
        w->pitch = 0;
        if (!w->put_blood_ahead()) c.say(eng::log::error, "no wall ahead for the blood");
        c.enter(66);
        return true;
    case 66:
        if (!(c.t > 0.12)) return true;
        c.shot("30_blood");
        c.say(eng::log::info, "blood: %s", w->effects_report().c_str());
        w->pitch = -18;
        if (!w->throw_test_grenade(kSmokeKind)) {
            c.say(eng::log::error, "no smoke grenade to throw%s", kFailMark);
            // Without a smoke grenade, stage 67 would wait for a cloud that cannot come, so it is
            // passed over.
            c.enter(68);
            return true;
        }
        c.enter(67);
        return true;
    case 67:
        smoke_stage(c, *w);
        return true;
    case 68:
        if (!(c.t > 0.3)) return true;
        // A quarter turn away from where the smoke was thrown, before the flash-bang goes out.
        w->yaw += 90;
        w->pitch = -18;
        c.enter(78);
        return true;
    case 78:
        if (!(c.t > 0.3)) return true;
        // Set before the throw, so that stage 69 starts from waiting and not from a blast time
        // left by an earlier run.
        c.run.flash_state = kFlashWaiting;
        if (!w->throw_test_grenade(kFlashKind)) {
            c.say(eng::log::error, "no flash-bang to throw%s", kFailMark);
            c.enter(80);
            return true;
        }
        c.enter(69);
        return true;
    case 69:
        flash_stage(c, *w);
        return true;
    case 80:
    case 81:
    case 82:
        scope_stages(c, *w);
        return true;
    case 90:
        if (!(c.t > 0.4)) return true;
        w->fake_death();
        c.enter(86);
        return true;
    case 86:
        if (!(c.t > 0.6)) return true;
        c.shot("45_death");
        c.enter(87);
        return true;
    case 87:
        if (!(c.t > 2.6)) return true;
        c.shot("46_death_respawning");
        w->show_round_summary();
        c.enter(88);
        return true;
    case 88:
        if (!(c.t > 1.2)) return true;
        c.shot("47_round_summary");
        w->menu_open = 1;
        c.enter(91);
        return true;
    case 91:
        if (!(c.t > 0.5)) return true;
        c.shot("37_menu_staff");
        w->menu_open = 0;
        open_staff(c, kReports);
        c.enter(92);
        return true;
    case 92:
        if (!(c.t > 1.0)) return true;
        c.shot("38_staff_reports");
        c.ui().staff_tab = kAccounts;
        // Looks up the tour's own account, whose name is still in the sign-in form.
        c.ui().account_search = c.ui().signin_user;
        c.session().staff_find_account(c.ui().account_search);
        c.enter(93);
        return true;
    case 93: {
        if (!(c.t > 1.0)) return true;
        c.shot("39_staff_account");
        UiState& ui = c.ui();
        ui.staff_tab = kChannels;
        ui.channel_editor.motd_loaded = false;
        const Session& s = c.session();
        // Loads the first channel into the editor, so the picture at stage 970 shows a filled
        // form. With no channels listed the selection is left as it was.
        if (s.channel_list && !s.channel_list->channels.empty()) {
            const proto::ChannelInfo& first = s.channel_list->channels.front();
            ui.selected_channel = first.id;
            ui.channel_editor.selected = first.id;
            ui.channel_editor.load(ui.channel_form, channel_from_wire(first));
            ui.channel_editor.maps_text.clear();
        }
        c.enter(970);
        return true;
    }
    default:
        return true;
    }
}

}  // namespace lkv
