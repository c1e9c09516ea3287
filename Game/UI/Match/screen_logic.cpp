/*
 * Turns the match world's state into what the HUD shows: which pieces are drawn and in what order,
 * who stands where on the score board, and the texts, sizes, fades and time-outs of the panels.
 * hud_steps is the centre; it asks scores_up, banners_wait and death_screen_held_back which piece
 * gives way to which. The other functions turn a record, a clock or the world into one line,
 * number or list, and nothing here is remembered between calls. hold_banners and net_sample differ
 * in that they write to clocks and queues owned by the caller, so their effect depends on being
 * called as time passes.
 */
#include "Game/UI/Match/screen_logic.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/World/Match/local_actions.h"

namespace lkv::match_hud {

bool scores_up(const GameWorld& w) { return w.scores_held || w.match_over || w.tour_score; }

bool banners_wait(const GameWorld& w) {
    if (w.menu_open || scores_up(w)) return true;
    // A world without an app or a UI state counts as having no dialog open.
    const UiState* ui = w.app ? w.app->ui_state.get() : nullptr;
    return ui && (ui->report_open || ui->vote_call_open || ui->options_open || ui->staff_open);
}

void hold_banners(GameWorld& w, double now, double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative holds.
    if (!(seconds > 0)) return;
    const auto hold = [&](double& at, double life) {
        const double age = now - at;
        // Moving the start by the time that passes keeps the age still: a start of 99.5 held 0.1 s
        // at 100.1 becomes 99.6, again 0.5 s old. A start in the future or past its life is not
        // touched, so an old banner cannot come back.
        if (age >= 0 && age < life) at += seconds;
    };
    hold(w.round_result_time, 3.5);
    hold(w.rebirth_time, 2.5);
    hold(w.banner_time, 3);
    for (CentreLine& line : w.centre_lines) hold(line.time, 5);
}

float status_column_top(bool spectating_panel) { return spectating_panel ? 156.0f : 66.0f; }

bool death_screen_held_back(const GameWorld& w) {
    // A staged undead is decided by the low bit of preview_select alone; the role entry below is
    // not consulted.
    if (w.preview_undead != 0) return (w.preview_select & 1) != 0;
    const ModeSoldier* mine = w.mode_soldier(w.local_id);
    return mine && (mine->effects & 0x40) && !w.undead_chosen;
}

// The order of the push_back calls is the drawing order, so moving one changes what covers what.
// Both the reduced and the full HUD come between the veils and the match menu.
std::vector<HudStep> hud_steps(const GameWorld& w, double now, bool damage_numbers) {
    using S = HudStep;
    std::vector<S> out;
    if (!w.ready) return out;
    // Playback returns before the menu step at the end, so an open menu adds nothing here.
    if (w.playback) {
        out.push_back(S::SpectatorBar);
        return out;
    }
    if (now < w.flash_until) out.push_back(S::FlashVeil);
    const ModeSoldier* mine = w.mode_soldier(w.local_id);
    // Effect bit 0x80 takes the smoke veils away; a player without a role entry still gets them.
    if (!(mine && (mine->effects & 0x80))) {
        for (const SmokeCloud& c : w.smokes)
            if (eng::length(c.position - w.camera.eye) < 400) out.push_back(S::SmokeVeil);
    }
    if (w.scoped) out.push_back(S::Scope);
    const bool scores = scores_up(w);
    // The reduced HUD lets the score board and the mission panel show together, while the full HUD
    // drops the mission when the scores are up.
    if (w.hud_hidden) {
        if (w.touch_controls_on()) out.push_back(S::Touch);
        out.push_back(S::Chat);
        if (scores) out.push_back(S::ScoreBoard);
        if (w.objective_held) out.push_back(S::Mission);
        out.push_back(S::UndeadChoice);
        out.push_back(S::Notice);
    } else {
        out.push_back(S::DamageArrow);
        if (damage_numbers && !scores) out.push_back(S::DamageNumbers);
        for (S s : {S::Aim, S::Radar, S::Timer, S::KillFeed, S::HitZone}) out.push_back(s);
        if (w.alive) {
            out.push_back(S::Status);
            if (!w.local_is_undead()) {
                out.push_back(S::Ammo);
                out.push_back(S::SlotBar);
            }
        }
        for (S s : {S::ModeMarkers, S::PickUp, S::Objective}) out.push_back(s);
        // Tested a second time, not merged with the block above, because these two pieces must
        // follow the markers and the objective.
        if (w.alive) {
            out.push_back(S::UndeadHud);
            out.push_back(S::SkillKeys);
        }
        out.push_back(S::CannonPrompt);
        out.push_back(S::KillEffect);
        if (!banners_wait(w)) out.push_back(S::Banners);
        out.push_back(S::RoundResult);
        // Not before the first spawn: a soldier who never went down has no death to show.
        const bool went_down = w.death_info.has_value() || w.death_time >= 0;
        // Four things keep the death screen away: being alive, no death yet, the match being over,
        // and an undead choice still open.
        if (!w.alive && went_down && !w.match_over && !death_screen_held_back(w)) out.push_back(S::DeathScreen);
        out.push_back(S::NetGraph);
        if (w.touch_controls_on()) out.push_back(S::Touch);
        out.push_back(S::Chat);
        if (!w.menu_open) out.push_back(S::RadioMenu);
        if (w.objective_held && !scores) out.push_back(S::Mission);
        if (scores) out.push_back(S::ScoreBoard);
        out.push_back(S::Notice);
        out.push_back(S::UndeadChoice);
    }
    // Pushed last for both HUD forms, so the menu lies over everything else.
    if (w.menu_open) out.push_back(S::MatchMenu);
    return out;
}

std::string radio_title(int page) {
    // This check also keeps the index into the three key letters in range; page 3 passes it but
    // takes no letter, which leaves four spaces before its name.
    if (page < 0 || page > 3) return {};
    std::string out = "RADIO  ";
    if (page <= 2) out += "ZXC"[page];
    out += "  ";
    return out + radio_page_name(page);
}

float radio_panel_height(int rows, bool pad) { return float(rows) * 22 + 40 + (pad ? 24.0f : 0.0f); }

// The modulo makes row 9 print as "0.", like the digit key after 9.
std::string radio_number(int row) { return std::to_string((row + 1) % 10) + "."; }

// The result points into w.soldiers, so use it before soldiers are removed from the world.
std::vector<const GameWorld::Soldier*> score_order(const GameWorld& w) {
    std::vector<const GameWorld::Soldier*> out;
    for (const auto& [id, s] : w.soldiers)
        if (s.team != TeamObserver) out.push_back(&s);
    std::stable_sort(out.begin(), out.end(), [](const GameWorld::Soldier* a, const GameWorld::Soldier* b) {
        if (a->points != b->points) return a->points > b->points;
        if (a->kills != b->kills) return a->kills > b->kills;
        if (a->deaths != b->deaths) return a->deaths < b->deaths;
        // The id settles full ties, so equal players do not swap places from one frame to the
        // next.
        return a->id < b->id;
    });
    return out;
}

ScoreLists score_rows(const GameWorld& w, const ScoreTabLayout& layout) {
    ScoreLists out;
    const std::vector<const GameWorld::Soldier*> order = score_order(w);
    // Two lists need both a layout with a split and a team mode; otherwise all sides share one
    // list.
    out.two_lists = layout.split_y > 0 && mode_info(w.room.mode).team;
    constexpr float kRow = 29, kEnd = 513;
    if (!out.two_lists) {
        float y = layout.first_y;
        for (const GameWorld::Soldier* s : order) {
            // Rows are placed whole or not at all. With first_y at 30, sixteen rows end at 494 and
            // the next would pass 513; later rows lie lower still, so the loop can stop.
            if (y + kRow > kEnd) break;
            out.rows.push_back({s, y});
            y += kRow;
        }
        return out;
    }
    // A soldier on neither side is in the order but gets no row here.
    for (uint8_t side : {uint8_t(TeamRed), uint8_t(TeamBlue)}) {
        float y = side == TeamRed ? layout.first_y : layout.split_y + 4;
        const float limit = side == TeamRed ? layout.split_y : kEnd;
        for (const GameWorld::Soldier* s : order) {
            // A skipped soldier does not move y, so each side's rows stay packed. Red must end
            // above the split, blue above kEnd.
            if (s->team != side || y + kRow > limit) continue;
            out.rows.push_back({s, y});
            y += kRow;
        }
    }
    return out;
}

const char* ping_icon(uint32_t ping) {
    return ping < 80 ? "inf/ui_ping_green.tga" : ping < 160 ? "inf/ui_ping_orange.tga" : "inf/ui_ping_red.tga";
}

const char* result_icon(std::string_view text) {
    if (text == "YOU WIN") return "inf/tab/icon/win.tga";
    if (text == "YOU LOSE") return "inf/tab/icon/lose.tga";
    if (text == "DRAW") return "inf/tab/icon/draw.tga";
    return "inf/tab/icon/wait.tga";
}

// The pictures come in the order of the badge table, not of the bits in the flags.
std::vector<const char*> badge_pictures(uint16_t flags) {
    std::vector<const char*> out;
    for (const ScoreBadge& b : score_badges())
        if (flags & b.bit) out.push_back(b.picture);
    return out;
}

std::string score_game_line(uint8_t mode, std::string_view map_title, uint16_t red, uint16_t blue, uint8_t target) {
    const ModeInfo& info = mode_info(mode);
    // The names are appended, not used as a format, so a percent sign in a map title stays plain
    // text.
    std::string out = "[Game Info] " + std::string(info.name) + ", " + std::string(map_title);
    if (info.team) out += eng::format("   Red %u : %u Blue", unsigned(red), unsigned(blue));
    if (target != 0)
        out += "   (" + std::string(info.target_label ? info.target_label : "") + " " + std::to_string(target) + ")";
    return out;
}

std::string role_tag(const ModeSoldier& role) {
    switch (role.role) {
        case 1: return "CAPTAIN";
        case 2: return "HOST";
        case 4: return "ESCAPED";
        case 3: {
            const UndeadKind& kind = undead_kind(role.undead_kind);
            return kind.name ? kind.name : "";
        }
        default: return {};
    }
}

bool spectating(const GameWorld& w, double t) {
    return t > 2.5 && !mode_info(w.room.mode).respawn && w.spectated_id != 0;
}

std::string death_detail_line(const DeathInfo& d) {
    // A negative health means it is not known and leaves the part out; 0 is still printed.
    std::string line = d.killer_health >= 0 ? eng::format("They had %d HP left", int(d.killer_health)) : "";
    // Each later part brings its own separator only if something stands before it, so the line
    // never starts with a dash.
    if (d.distance > 0) line += eng::format("%s%.0f m away", line.empty() ? "" : "   -   ", double(d.distance));
    if (d.flags & proto::Kill::ThroughObstacle) line += line.empty() ? "THROUGH A WALL" : "   -   THROUGH A WALL";
    if (d.flags & proto::Kill::HeadShot) line += line.empty() ? "HEADSHOT" : "   -   HEADSHOT";
    return line;
}

int death_detail_palette(const DeathInfo& d) { return d.killer_health >= 1 && d.killer_health <= 25 ? 19 : 12; }

std::string death_hits_line(const DeathInfo& d) {
    return eng::format("They hit you %u time%s for %u.   You hit them %u time%s for %u.", unsigned(d.taken_hits),
                       d.taken_hits == 1 ? "" : "s", unsigned(d.taken_total), unsigned(d.given_hits),
                       d.given_hits == 1 ? "" : "s", unsigned(d.given_total));
}

std::string death_headline(const std::optional<DeathInfo>& d) {
    if (!d) return "YOU ARE DOWN";
    // With a record present only the Fall flag is looked at; the killer is not checked here.
    return (d->flags & proto::Kill::Fall) ? "YOU FELL TOO FAR" : "YOU TOOK YOURSELF OUT";
}

// The order of the checks matters. An undead in ModeHorror reads "Rising..." for 3 s and then
// falls through to the later checks, while in ModeHorror2 the 6 s count always answers. Roles 1
// and 4 wait for the round even where the mode respawns.
std::string death_status(const GameWorld& w, double t) {
    const uint8_t mode = w.room.mode;
    const bool undead = w.local_is_undead();
    if (mode == ModeHorror && t < 3 && undead) return "Rising...";
    if (mode == ModeHorror2 && undead) return eng::format("Back in %.1f s", std::max(0.0, 6 - t));
    const ModeSoldier* mine = w.mode_soldier(w.local_id);
    if ((mine && (mine->role == 1 || mine->role == 4)) || !mode_info(mode).respawn) return "Waiting for the next round";
    return eng::format("Back in %.1f s", std::max(0.0, 3 - t));
}

float round_panel_alpha(double d) {
    // The negated range also catches NaN, which would otherwise reach the fade below.
    if (!(d >= 0.4 && d <= 4.6)) return -1;
    // The smallest of three ramps: in over 0.25 s from 0.4, full until 4.1, then out over 0.5 s.
    // At d = 0.5 the result is 4 x 0.1 = 0.4.
    return float(std::min({1.0, 2 * (4.6 - d), 4 * (d - 0.4)}));
}

bool round_panel_due(const GameWorld& w) {
    // A negative winner means no round has ended yet, which even a forced result does not
    // override.
    if (w.round_winner < 0) return false;
    return mode_info(w.room.mode).rounds || w.round_result_forced;
}

std::vector<const GameWorld::Soldier*> round_rows(const GameWorld& w) {
    std::vector<const GameWorld::Soldier*> out;
    for (const auto& [id, s] : w.soldiers)
        if (s.team != TeamObserver) out.push_back(&s);
    // Points play no part in this order, unlike score_order.
    std::stable_sort(out.begin(), out.end(), [](const GameWorld::Soldier* a, const GameWorld::Soldier* b) {
        if (a->kills != b->kills) return a->kills > b->kills;
        if (a->deaths != b->deaths) return a->deaths < b->deaths;
        return a->id < b->id;
    });
    if (out.size() > 3) out.resize(3);
    return out;
}

const char* round_reason_text(uint8_t reason) {
    switch (reason) {
        case 0: return "Every soldier of one side is down.";
        case 1: return "Time ran out: the defenders held.";
        case 2: return "The mission was carried out.";
        default: return "One side surrendered.";
    }
}

float fitted_text_size(float width, float size, float room, float smallest) {
    // Width 0 or NaN leaves here, so the division below has a positive divisor.
    if (!(width > 0) || width <= room) return size;
    if (!(room > 0)) return smallest;
    // Takes width as growing in step with size: 200 wide at 16.24 in a room of 150 gives 12.18.
    return std::clamp(size * room / width, smallest, size);
}

// Hangs from the bottom edge and ignores the width; its height of 44 equals the tallest bar of
// net_bar_height.
NetGraphBox net_graph_box(float, float canvas_h) { return {30, canvas_h - 250, 270, canvas_h - 206}; }

float net_bar_height(float ping) {
    const float p = std::isfinite(ping) ? std::max(ping, 0.0f) : 0.0f;
    return 44.0f * std::min(p / 200.0f, 1.0f);
}

// The steps at 80 and 160 match ping_icon, so graph and score board judge a ping alike.
uint32_t net_bar_colour(float ping) { return ping < 80 ? 0xDC46C86Eu : ping < 160 ? 0xDC3CAAE6u : 0xDC3C50E6u; }

float lowest_rate(const std::deque<float>& samples) {
    float low = 0;
    // A low of 0 doubles as "none found yet", which works because samples of 0 are skipped.
    for (float s : samples)
        if (s > 0 && (low == 0 || s < low)) low = s;
    return low;
}

void net_sample(std::deque<float>& pings, std::deque<float>& rates, double& last, double now, float ping, float rate) {
    // A refused sample leaves `last` alone, so frequent calls cannot push the next sample back.
    if (now - last < 0.05) return;
    last = now;
    pings.push_back(ping);
    rates.push_back(rate);
    while (pings.size() > 60) pings.pop_front();
    while (rates.size() > 60) rates.pop_front();
}

std::string multiplier_text(uint32_t percent) {
    // Two digits are forced so that 101 reads 1.01, not 1.1. The point stops the removal of zeros,
    // so 10000 becomes "100.00" and then "100", keeping its own zeros.
    std::string out = eng::format("%u.%02u", percent / 100, percent % 100);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string reward_detail_line(const proto::RewardLine& r) {
    std::string line;
    // A percentage of 100 is the plain rate and prints nothing. Each part but the last one carries
    // three trailing spaces, so parts need no knowledge of their neighbours.
    if (r.sp_pct > 100) line += "Event SP x" + multiplier_text(r.sp_pct) + "   ";
    if (r.xp_pct > 100) line += "Event XP x" + multiplier_text(r.xp_pct) + "   ";
    if (r.clan_points != 0) line += eng::format("Clan Point : +%u   ", unsigned(r.clan_points));
    if (r.special != 0) line += eng::format("Special points +%u SP   ", unsigned(r.special));
    if (const ItemSet& set = item_set(r.set); set.xp_bonus > 0)
        line += std::string(set.name ? set.name : "") + eng::format(" set: XP +%u%%   ", unsigned(set.xp_bonus));
    if (r.bags != 0) line += eng::format("%u Duffle Bag%s   ", unsigned(r.bags), r.bags == 1 ? "" : "s");
    // Values 0 to 9 name a box, 0 included; anything above means none was found.
    if (r.dropped <= 9) {
        const BoxInfo& box = box_info(r.dropped);
        line += "Found: " + std::string(box.name ? box.name : "");
    }
    return line;
}

StatusText reward_status_line(const proto::RewardLine& r) {
    // First match wins: pay still being counted hides the cap, and the cap hides the levels left.
    // A full 25 levels gives an empty line.
    if (r.spare) return {"Quorvane is counting this match's pay...", 13};
    if (r.xp_capped) return {"Daily experience limit reached: SP still counts; resets at 00:00 UTC", 19};
    if (r.levels_left <= 24) return {eng::format("%u of today's 25 levels left", unsigned(r.levels_left)), 13};
    return {};
}

std::string signed_points(int32_t value, const char* unit) {
    return eng::format("%+d %s", int(value), unit);
}

double result_left(double now, double shown_at) { return std::max(0.0, kResultSeconds - (now - shown_at)); }

int loading_tip(double now) {
    const double slot = std::floor(std::max(now, 0.0) / 5);
    // The remainder is taken before the conversion to int, so a large clock stays in range. At
    // 24.9 s the slot is 4, at 25 s it is 0 again.
    return int(std::fmod(slot, 5.0));
}

std::string loading_tip_text(int tip, const Settings& settings) {
    const auto key = [&](int action) { return eng::key_name(settings.bindings[size_t(action)]); };
    // The double modulo brings negative numbers into 0..4 as well: -1 becomes 4, and 7 becomes 2.
    switch (((tip % 5) + 5) % 5) {
        case 0: return "Crouch in the air as you jump to climb onto ledges (the K-jump).";
        case 1: return "Headshots and knife kills score extra in Team Deathmatch.";
        case 2:
            return "Press " + key(InScores) + " for the scores, Enter to talk, " + eng::key_name(kTeamChatKey) +
                   " for team chat.";
        case 3:
            return key(InRadioCommand) + ", " + key(InRadioGeneral) + " and " + key(InRadioReply) +
                   " send radio messages to your team.";
        default: return "The guns you buy wear with use: mend them in the inventory before they break.";
    }
}

float vote_seconds(float seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f; }

bool vote_expired(const VoteView& v, double now) {
    const double age = now - v.set_at;
    // A running vote gets one second beyond its count: set at 100 with 3 s left, it expires after
    // 104. A finished one stays for 5 s.
    if (v.state.running) return age > double(vote_seconds(v.state.seconds_left)) + 1;
    return age > 5;
}

}  // namespace lkv::match_hud
