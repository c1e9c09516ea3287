// The shop series: renting and buying, a spray, the capsule machine, the staff shop editor, a
// match against a bot and its recording, and the server's shop put back as the series found it.
#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Proto/staff.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Replay/recordings.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// Drives the game through the shop as a state machine: shop_series_stages gets the current stage
// on every call, checks the stage's clock c.t and what the server has sent, acts, and moves on
// with c.enter. It hands the room and match stages to match_part and the closing ones to
// after_match. The order is not numeric: 1003 leads to 1009, and 1022 to 1030, 1031, 1032 and back
// to 1024. What must outlast a stage lives in c.run.shop, and the server's saved shop in
// c.run.shop_to_restore. Most failed checks are logged and the series goes on; those it can't
// continue after end the run.
constexpr uint32_t kRichSp = 5000000, kRichEnough = 4000000;
// Both ends count as a week: 6 * 86400 + 1 and 7 * 86400 seconds. A second less, 518400, already
// reads as 6 days, and a second more as 8.
constexpr uint32_t kWeekLo = 518401, kWeekHi = 604800;  // a 7-day rental, to its last second
// What weapon_time_left gives for a weapon owned without an end. As the largest uint32_t it lies
// far above kWeekHi, so owning for good can't pass the rental's check.
constexpr uint32_t kForGood = 0xFFFFFFFFu;
constexpr uint16_t kSprayBought = 3;
constexpr uint32_t kCoinsBought = 5;
constexpr double kSprayWait = 8;  // for the bought spray to reach the inventory
// Stage 1017 knows the saved line by its leading "Autotest", so a new text must keep that
// beginning.
constexpr const char* kLine = "Autotest: the Game Master's own line, panning along the bottom.";
// Both in centimetres. The lineup distance has to stay below the sight distance, or a bot stood
// where it was asked for would not count as in sight.
constexpr float kLineUp = 400, kSight = 700;
// Retries come on top of the first burst, so up to four bursts are fired before the series moves
// on.
constexpr int32_t kMaxRetries = 3;
// Seconds of summed frame time, not of the stage's clock, which stage 1024 holds back.
constexpr double kMatchLimit = 120;

// The balance is held in two places that need not change together. Taking the larger ends the wait
// as soon as either shows the new SP; a profile that has not come counts as 0.
uint32_t shop_sp(const Session& s) { return std::max(s.profile ? s.profile->sp : 0u, s.web.sp); }

// count_recordings returns the whole list's size and writes the number kept on this PC through the
// pointer; only the second matters here, since a new one is the sign that the match was recorded.
int32_t kept_here(App& app) {
    size_t local = 0;
    count_recordings(app, &local);
    return int32_t(local);
}

// Folds "no world" and "a world still loading" into one null, so callers need a single test before
// they touch it.
GameWorld* ready_world(App& app) {
    GameWorld* w = match_world(app);
    return w && w->is_ready() ? w : nullptr;
}

// Only raises the flag: the stage stays as it is and the caller must still return. A shop left in
// shop_to_restore is not sent from here.
void end_run(const TourCall& c) { c.app.quit = true; }

// Stage 1000: the copy of the server's shop, a rich account without the M4A1, the weapon shop.
void shop_opens(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    UiState& ui = c.ui();
    const WeaponDef* m4 = shop_series_weapon();
    // Only the server's own shop is worth putting back: the built-in stand-in that shows until it
    // arrives would overwrite it.
    if (!c.run.shop_to_restore && s.server_shop) c.run.shop_to_restore = *s.server_shop;
    // Done on the stage's first call alone, so the account edits are sent once. The copy above is
    // tried on every call instead, because the server's shop may arrive later.
    if (c.fresh) {
        const std::string account = std::to_string(s.web.account_id);
        s.global_staff_edit(account, proto::FieldSp, kRichSp, "");
        // The weapon has to be gone first: owned for good, it would show no 7-day term in stage
        // 1002 and fail the rental's check.
        if (m4) s.global_staff_edit(account, proto::FieldRevokeWeapon, 0, m4->code);
        app.set_dev_shop_roll(0);
        ui.shop_page = 0;
        ui.weapon_class_tab = 0;
        ui.picked = m4 ? int32_t(m4->wire_number()) : -1;
        ui.shop_return = int32_t(Screen::lobby);
        app.go(Screen::shop);
        return;
    }
    // All three must hold: time for the page to draw, the raised SP and the server's own shop.
    // Either answer alone keeps the stage waiting, until the 10 s limit below ends the run.
    if (app.screen == Screen::shop && c.t > 1.6 && shop_sp(s) >= kRichEnough && s.server_shop) {
        c.say(eng::log::info, "shop: the server's shop came (%zu things off the catalog, %zu capsules); SP %u",
              s.server_shop->entries.size(), s.server_shop->capsules.size(), shop_sp(s));
        c.shot("P00_weapon_shop");
        if (m4) {
            // This only sets up what the screen shows. The purchase itself is sent by stage 1001,
            // with the same option 0.
            ui.buy_ware = int32_t(m4->wire_number());
            ui.buy_kind = ShopWeapon;
            ui.buy_option = 0;
            ui.buy_gift = false;
        } else {
            // Without the weapon the series still enters 1001, buys nothing there and ends in
            // stage 1002 when no rental arrives.
            c.say(eng::log::error, "shop: no M4A1 in the catalog%s", kFailMark);
        }
        c.enter(1001);
    } else if (c.t > 10) {
        c.say(eng::log::error, "shop: no shop or no SP from the server%s", kFailMark);
        end_run(c);
    }
}

// Stages 1024-1028: the match waited out, its recording listed, watched half way, the shop put back.
void after_match(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    UiState& ui = c.ui();
    ShopRun& r = c.run.shop;
    switch (c.stage) {
    case 1024: {
        // The run's state outlives a stage, so both are cleared on entry; match_time then grows by
        // each frame's length.
        if (c.fresh) {
            r.match_time = 0;
            r.result_shot = false;
        }
        r.match_time += app.dt;
        // The match runs longer than the watchdog allows a stage: the clock is held at 1 s or less.
        app.autotest_stage_since = app.now - std::min(c.t, 1.0);
        // The result screen may pass before the recording is counted, so it is caught whenever it
        // shows, and once.
        if (app.screen == Screen::result && !r.result_shot) {
            r.result_shot = true;
            c.shot("P24_result");
        }
        // kept_before was counted in stage 1017, before the room existed, so a higher count means
        // this match was written. Leaving the match screen is required too, so that the Replay
        // page isn't opened over a running match.
        if (kept_here(app) > r.kept_before && app.screen != Screen::match) {
            c.say(eng::log::info, "shop: the match ended after %.0f s, and its recording is kept on this PC",
                  r.match_time);
            ui.recordings_asked = false;
            ui.shop_return = int32_t(Screen::lobby);
            // The recording is looked at from here on; the limit below is tested only while none
            // has been kept.
            c.enter(1025);
        } else if (r.match_time > kMatchLimit) {
            c.say(eng::log::error, "shop: the match's recording was never kept%s", kFailMark);
            end_run(c);
        }
        return;
    }
    case 1025:
        if (c.fresh) {
            s.match_over.reset();
            app.go(Screen::recordings);
            return;
        }
        if (!(c.t > 2)) return;
        {
            size_t local = 0;
            const size_t listed = count_recordings(app, &local);
            c.say(eng::log::info, "shop: Replay lists %d match(es), %d kept on this PC", int(listed), int(local));
        }
        // With an empty list the earlier selection stays, and stage 1026 finds out whether it can
        // be opened.
        if (!s.replay_list.empty()) ui.selected_recording = s.replay_list.front().match;
        c.enter(1026);
        return;
    case 1026:
        if (!(c.t > 0.8)) return;
        c.shot("P25_recordings");
        // A refusal is logged without stopping: stage 1027 then sees no replay and ends the run at
        // its own 30 s limit.
        if (!open_recording(app, ui.selected_recording))
            c.say(eng::log::error, "shop: the recording could not be played%s", kFailMark);
        c.enter(1027);
        return;
    case 1027: {
        if (c.fresh) r.sought = false;
        GameWorld* w = ready_world(app);
        // One stage in two halves, split by r.sought: first wait for the replay to run, then wait
        // again after the jump to its middle.
        if (!r.sought) {
            if (app.screen == Screen::replay && w && c.t > 4) {
                c.shot("P26_recording_watched");
                app.seek_replay(double(app.playback.last_time()) / 2);
                r.sought = true;
                // The 2 s wait below must count from the jump, not from the opening. The clock
                // alone restarts: if c.fresh came back with it, r.sought would be cleared and the
                // jump made again.
                c.restart_clock();
            } else if (c.t > 30) {
                c.say(eng::log::error, "shop: the recording never played%s", kFailMark);
                end_run(c);
            }
            return;
        }
        if (!(c.t > 2)) return;
        // A world that is gone or loading again after the jump counts as no sprays, and so as a
        // failure. The count is taken before stop_replay, after which w is not used.
        const size_t sprays = w ? w->sprays.size() : 0;
        c.say(eng::log::info, "shop: watching match %u half way: %zu spray(s) on the walls in it%s",
              ui.selected_recording, sprays, mark(sprays > 0));
        app.stop_replay();
        // Cleared right after sending, so the same shop isn't sent a second time when the run
        // ends.
        if (c.run.shop_to_restore) {
            s.staff_save_shop(*c.run.shop_to_restore);
            c.run.shop_to_restore.reset();
        }
        c.enter(1028);
        return;
    }
    case 1028:
        // Gives the server's answer time to reach the session, as the line is read back from
        // there. It is logged without a verdict.
        if (!(c.t > 1.5)) return;
        c.say(eng::log::info, "shop: the shop put back: the line reads \"%s\"", s.shop_config().marquee.c_str());
        end_run(c);
        return;
    default: return;
    }
}

// A bot counts as in sight alive, shown and within 7 m.
bool bot_in_sight(const GameWorld& w) {
    for (const auto& [id, soldier] : w.soldiers) {
        if (id == w.local_id || !soldier.alive || soldier.hidden) continue;
        // Distance alone decides: walls between the two are not looked at, and exactly 700 cm
        // still counts.
        if (eng::length(soldier.position - w.move_state.position) <= kSight) return true;
    }
    return false;
}

// Stage 1030: a bot lined up ahead, shot at after 0.6 s in sight, a miss tried again thrice.
void target_test(const TourCall& c, GameWorld& w) {
    App& app = c.app;
    ShopRun& r = c.run.shop;
    // -1 stands for "not in sight" in bot_seen and "no burst under way" in shot_baseline. Neither
    // may be 0, which is a valid time and a valid shot count.
    if (c.fresh) {
        r.retries = 0;
        r.bot_seen = -1;
        r.shot_baseline = -1;
        r.lineup_asked = false;
        // Turns the soldier right round, away from the wall he has just sprayed.
        w.yaw += 180;
        w.pitch = 0;
    }
    // Asked once, shortly after the turn. It works only on a server running inside this app;
    // without one the failure is logged, yet a bot that walks within 7 m is still shot at.
    if (c.t > 0.4 && !r.lineup_asked) {
        r.lineup_asked = true;
        if (app.local_server) app.local_server->queue_bot_lineup(c.session().own_id, kLineUp);
        else c.say(eng::log::error, "shop: not this PC's server: no bot to stand in front%s", kFailMark);
    }
    if (bot_in_sight(w)) {
        if (r.bot_seen < 0) r.bot_seen = app.now;
        w.nearest_enemy();
        // Released on every call, then pressed again below when a burst is due, so the trigger is
        // held from one call to the next and no longer.
        w.scripted_input.forward = w.scripted_input.fire = 0;
        if (r.shot_baseline < 0 && app.now - r.bot_seen >= 0.6) {
            // Read before the trigger is pressed: the round counts as fired once shots_fired has
            // passed this number.
            r.shot_baseline = w.shots_fired;
            w.ready_weapon();
            w.scripted_input.fire = 1;
        }
    } else {
        r.bot_seen = -1;
        w.scripted_input.forward = w.scripted_input.fire = 0;
    }
    // Tested outside the sight branch, so a round already fired is judged even if the bot has
    // since died or moved off. The 64-bit comparison keeps -1 below any count.
    if (r.shot_baseline >= 0 && int64_t(w.shots_fired) > r.shot_baseline) {
        // A text beginning with "nobody", such as "nobody; the map 900 cm off", is a miss. Any
        // other result, or a miss with the retries used up, ends the stage.
        if (w.last_shot_text.rfind("nobody", 0) == 0 && r.retries < kMaxRetries) {
            r.retries += 1;
            r.shot_baseline = -1;
            // Back-dating the sighting by 0.3 s shortens the next wait: a miss at 5.0 s sets 4.7,
            // and 0.6 s is reached at 5.3.
            r.bot_seen = app.now - 0.3;
        } else {
            c.enter(1031);
            return;
        }
    }
    // Counted from the start of the stage, retries included. The trigger is released before moving
    // on, or it would stay pressed in the next stage.
    if (c.t > 14) {
        c.say(eng::log::error, "shop: the bot never came into sight%s", kFailMark);
        w.scripted_input.forward = w.scripted_input.fire = 0;
        c.enter(1031);
    }
}

// Stage 1031's reports: a soldier of the table each, in its order.
void bot_reports(const TourCall& c, const GameWorld& w) {
    for (const auto& [id, soldier] : w.soldiers) {
        if (id == w.local_id) continue;
        const char* name = soldier.name.c_str();
        c.say(eng::log::info, "shop: %s (team %d, mine %d): %d health, %s%s, %.0f cm off", name, int(soldier.team),
              int(w.team), int(soldier.health), soldier.alive ? "alive" : "dead", soldier.hidden ? ", hidden" : "",
              double(eng::length(soldier.position - w.move_state.position)));
        // A soldier the server reported no damage for has no entry, which is logged as 0.
        const auto dealt = w.damage_dealt.find(id);
        c.say(eng::log::info, "shop: the round: %s; the server says %d dealt to %s", w.last_shot_text.c_str(),
              dealt == w.damage_dealt.end() ? 0 : int(dealt->second.total), name);
        // Here the empty text is the failure: the marks above are for reading, while this line
        // counts against the run.
        const std::string numbers = w.damage_numbers_text(id);
        c.say(eng::log::info, "shop: the damage numbers over %s: %s%s", name,
              numbers.empty() ? "(none)" : numbers.c_str(), mark(!numbers.empty()));
    }
}

// Stages 1017-1032: the room, the match with its spray and the standing bot, the score board.
void match_part(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    UiState& ui = c.ui();
    ShopRun& r = c.run.shop;
    // This stage and 1018 come before the world is asked for, since no match exists yet and the
    // check below would hold them forever.
    if (c.stage == 1017) {
        if (!(c.t > 2.5)) return;
        const ShopConfig& cfg = s.shop_config();
        // A K2 missing from the catalog gives 0 offers and so fails the same check as a wrong
        // count; exactly the one offer written in stage 1013 is expected.
        const WeaponDef* k2 = weapon_by_code("A011");
        const size_t offers = k2 ? sale_of(cfg, ShopWeapon, k2->wire_number()).offers.size() : 0;
        c.say(eng::log::info, "shop: saved: the line reads \"%s\"%s; the K2 has %zu offer(s)%s", cfg.marquee.c_str(),
              mark(cfg.marquee.rfind("Autotest", 0) == 0), offers, mark(offers == 1));
        c.shot("P20_lobby_line");
        // Both must precede the match: keeping switched on, or there would be no recording, and
        // the count before it, or stage 1024 could not tell a new one.
        ui.keep_recordings = true;
        r.kept_before = kept_here(app);
        // The last two numbers are the target and the minutes: one minute with a target of 100
        // keeps the match within stage 1024's limit.
        RoomSettings room = series_room("Autotest shop", ModeTeamDeathmatch, tour_map(app), 100, 1);
        room.bots = 1;
        s.create_room(room);
        c.enter(1018);
        return;
    }
    if (c.stage == 1018) {
        // No time limit of its own: a room that never opens is left to the tour's watchdog.
        if (app.screen != Screen::room || !(c.t > 1)) return;
        s.start_match();
        c.enter(1019);
        return;
    }
    // Guards every stage below, which use w freely: while the world is missing or loading, the
    // stage simply waits.
    GameWorld* w = ready_world(app);
    if (!w) return;
    switch (c.stage) {
    case 1019:
        if (app.screen != Screen::match || !w->alive || !(c.t > 3)) return;
        w->select_slot(0);
        w->busy_left = 0;
        w->place_at_spawn(0, 0, 120, false);
        c.enter(1020);
        return;
    case 1020: {
        // Shot down by the bot meanwhile (it fires back on a loaded machine's slow frames): the
        // spray key does nothing for the dead, so the soldier is stood before the wall again.
        if (!w->alive) return c.enter(1019);
        if (!(c.t > 1.5)) return;
        c.shot("P21_match");
        const bool sprayed = w->use_spray();
        c.say(eng::log::info, "shop: the spray key: %s", sprayed ? "sprayed" : "nothing to spray on  <-- FAILED");
        c.enter(1021);
        return;
    }
    case 1021:
        // Goes on at once when the server has shown the spray, else after 4 s with the failure
        // logged.
        if (w->sprays.empty() && !(c.t > 4)) return;
        c.say(eng::log::info, "shop: %zu spray(s) on the walls%s", w->sprays.size(),
              w->sprays.empty() ? "  <-- FAILED (the server never showed it)" : "");
        c.shot("P22_spray");
        w->ready_weapon();
        // Held until stage 1022 lets go after 0.6 s, unlike the one-call burst of target_test.
        w->scripted_input.fire = 1;
        c.enter(1022);
        return;
    case 1022:
        if (!(c.t > 0.6)) return;
        w->scripted_input.fire = 0;
        c.say(eng::log::info, "shop: %d shots fired", int(w->shots_fired));
        c.enter(1030);
        return;
    case 1030: target_test(c, *w); return;
    case 1031:
        w->nearest_enemy();
        if (c.window(0, 0.9, 1.0)) c.shot("P23_target_hit");
        if (c.t > 1.3) {
            bot_reports(c, *w);
            c.enter(1032);
        }
        return;
    case 1032:
        if (c.window(0, 1.0, 1.1)) w->tour_score = 1;
        if (c.window(1, 1.5, 1.6)) c.shot("P23d_scoreboard");
        if (c.t > 2) {
            // The score board is put away before the long wait, as nothing in stage 1024 touches
            // it.
            w->tour_score = 0;
            c.enter(1024);
        }
        return;
    default: return;
    }
}

}  // namespace

const WeaponDef* shop_series_weapon() {
    const WeaponDef* found = nullptr;
    for (const WeaponDef& w : weapons()) {
        // No early exit, so with several plain rows the last one wins. The pointer is into the
        // catalog itself, and null if no row fits.
        if (w.model == "m4a1" && !w.capsule_only && w.variant.empty()) found = &w;
    }
    return found;
}

bool shop_series_stages(const TourCall& c) {
    const int32_t st = c.stage;
    // The gaps, 1004-1008, 1023 and 1029, are answered with false, which leaves them to the
    // caller. A stage of this series gives true even while it only waits.
    const bool ours = (st >= 1000 && st <= 1003) || (st >= 1009 && st <= 1022) || (st >= 1024 && st <= 1028) ||
                      (st >= 1030 && st <= 1032);
    if (!ours) return false;
    App& app = c.app;
    Session& s = c.session();
    UiState& ui = c.ui();
    ShopRun& r = c.run.shop;
    const WeaponDef* m4 = shop_series_weapon();
    // 0 is a mere filler when the weapon is missing, so uses of the number that matter test m4
    // first.
    const uint16_t m4_number = m4 ? m4->wire_number() : 0;
    const int64_t wall = s.service_now();
    // Must be tested before the line below, whose open range would also take 1024-1028 and hold
    // them until a match world is ready.
    if (st >= 1024 && st <= 1028) return after_match(c), true;
    if (st >= 1017) return match_part(c), true;
    switch (st) {
    case 1000: shop_opens(c); return true;
    case 1001:
        if (!(c.t > 0.8)) return true;
        c.shot("P01_buy_rent");
        if (m4) s.buy(ShopWeapon, m4_number, 0);
        ui.buy_ware = -1;
        ui.shop_page = 2;
        ui.inventory_tab = 1;
        c.enter(1002);
        return true;
    case 1002:
        if (c.t > 1.2 && m4 && s.owns_weapon(m4_number)) {
            const uint32_t left = s.weapon_time_left(m4_number, wall);
            c.say(eng::log::info, "shop: rented: %s%s", rental_text(left).c_str(),
                  left >= kWeekLo && left <= kWeekHi ? "" : "  <-- FAILED (not 7 days)");
            c.shot("P02_inventory_rented");
            const size_t offers = sale_of(s.shop_config(), ShopWeapon, m4_number).offers.size();
            // The last offer is taken to be the one for good, which stage 1003 then checks: with
            // three offers this is index 2. An empty list gives 0, not a wrapped -1.
            s.buy(ShopWeapon, m4_number, uint8_t(offers > 0 ? offers - 1 : 0));
            c.enter(1003);
        } else if (c.t > 8) {
            c.say(eng::log::error, "shop: the rental never arrived%s", kFailMark);
            end_run(c);
        }
        return true;
    case 1003: {
        // Looks once after 1.2 s rather than waiting for the answer; a late one is logged as a
        // failure and the series goes on.
        if (!(c.t > 1.2)) return true;
        const uint32_t left = m4 ? s.weapon_time_left(m4_number, wall) : 0;
        c.say(eng::log::info, "shop: then bought: %s%s", rental_text(left).c_str(),
              left == kForGood ? "" : "  <-- FAILED (not for good)");
        c.shot("P03_inventory_owned");
        ui.shop_page = 3;
        ui.item_shop_tab = 1;
        ui.picked_part = kSprayBought;
        c.enter(1009);
        return true;
    }
    case 1009:
        if (!(c.t > 1.2)) return true;
        c.shot("P11_item_shop_sprays");
        s.buy(ShopSpray, kSprayBought, 1);
        ui.shop_page = 2;
        ui.inventory_tab = 4;
        ui.picked_part = -1;
        c.enter(1010);
        return true;
    case 1010: {
        // A bought spray is not carried by itself: once it is in the inventory the tour carries
        // it, as the inventory's "Carry it into your matches" does.
        const uint32_t left = s.item_time_left(kSprayBought, wall);
        // At least 1.2 s in any case, then until the spray arrives or kSprayWait runs out; 0
        // seconds left means not owned.
        if (!(c.t > 1.2) || (left == 0 && !(c.t > kSprayWait))) return true;
        // Skipped when the spray is already carried, which spares a request. The check below reads
        // s.spray in the same call, so it relies on set_spray changing it at once.
        if (left != 0 && s.spray != kSprayBought) s.set_spray(kSprayBought);
        c.say(eng::log::info, "shop: carrying spray %u (%s)%s", unsigned(s.spray),
              left == 0 ? "not owned" : rental_text(left).c_str(),
              left != 0 && s.spray == kSprayBought ? "" : "  <-- FAILED (Spray 03 expected)");
        c.shot("P12_inventory_sprays");
        s.buy_coins(kCoinsBought);
        ui.shop_page = 4;
        const std::vector<const ShopConfig::Capsule*> machine = s.capsule_list();
        ui.capsule = machine.empty() ? -1 : int32_t(machine.front()->id);
        c.enter(1011);
        return true;
    }
    case 1011:
        if (!(c.t > 1.5)) return true;
        c.say(eng::log::info, "shop: %u capsule coins", unsigned(s.coins));
        c.shot("P13_capsule_machine");
        // Sent ahead of the turn, so that the 0 set in stage 1000 is no longer in force for it.
        app.set_dev_shop_roll(-1);
        if (!app.turn_capsule()) c.say(eng::log::error, "shop: the capsule could not be turned%s", kFailMark);
        c.enter(1012);
        return true;
    case 1012:
        if (c.fresh) r.capsule_shots = 0;
        // capsule_shots is the step reached, and one call takes one step at most. Two pictures
        // therefore can't fall on the same frame, even after a long stall.
        if (r.capsule_shots == 0 && c.t > 0.8) {
            c.shot("P14_capsule_shaking");
            r.capsule_shots = 1;
        } else if (r.capsule_shots == 1 && c.t > 3.2) {
            c.shot("P15_capsule_prize");
            r.capsule_shots = 2;
        } else if (r.capsule_shots == 2 && c.t > 3.6) {
            ui.staff_open = true;
            ui.staff_tab = TabShop;
            UiState::ShopEditState& edit = ui.shop_edit;
            edit.shop_page = 0;
            edit.category = 0;
            edit.selected_ware = m4 ? int32_t(m4_number) : -1;
            edit.present = false;
            edit.dirty = false;
            c.enter(1013);
        }
        return true;
    case 1013: {
        if (!(c.t > 1.2)) return true;
        c.shot("P16_staff_shop_catalog");
        // A copy of the shop in force, so whatever isn't edited, such as the coin price, is saved
        // back unchanged, and the session's own shop stays as it was.
        ShopConfig copy = s.shop_config();
        if (const WeaponDef* k2 = weapon_by_code("A011"))
            copy.set_entry(ShopWeapon, k2->wire_number(), true, {ShopConfig::Offer{0, k2->price}}, true);
        copy.marquee = kLine;
        UiState::ShopEditState& edit = ui.shop_edit;
        edit.copy = std::move(copy);
        edit.present = true;
        edit.dirty = true;
        edit.shop_page = 1;
        c.enter(1014);
        return true;
    }
    case 1014:
        if (!(c.t > 0.8)) return true;
        c.shot("P17_staff_shop_coins");
        ui.shop_edit.shop_page = 2;
        c.enter(1015);
        return true;
    case 1015:
        if (!(c.t > 0.8)) return true;
        c.shot("P18_staff_shop_capsules");
        ui.shop_edit.shop_page = 3;
        c.enter(1016);
        return true;
    case 1016:
        if (c.fresh) r.line_shot = false;
        // The picture comes first, at 1 s, and the save at 1.4 s: saving closes the editor the
        // picture has to show.
        if (!r.line_shot) {
            if (c.t > 1) {
                c.shot("P19_staff_shop_line");
                r.line_shot = true;
            }
            return true;
        }
        if (!(c.t > 1.4)) return true;
        // Sends the whole shop, not the changes. From here until stage 1027 the server runs the
        // edited one, which is why the copy in shop_to_restore must exist by now.
        s.staff_save_shop(ui.shop_edit.copy);
        ui.shop_edit.dirty = false;
        ui.staff_open = false;
        app.go(Screen::lobby);
        c.enter(1017);
        return true;
    default: return true;
    }
}

}  // namespace lkv
