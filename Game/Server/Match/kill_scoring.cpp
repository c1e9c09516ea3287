// What a death means for the game mode: the carried item and the bomb the victim held, team
// scores from kills, captains, Team Slayer rivalries and pickups, Pirate plunder, and the
// undead's infection of humans.
#include <algorithm>

#include "Game/Rules/forces.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/mode_rules.h"

namespace lkvs {

using namespace mode_rules_detail;

namespace {

constexpr size_t kMaxPickups = 12;

// Every amount here is a count of points, never negative.
void add_to(uint16_t& score, uint32_t amount) { score = add_capped(score, amount); }

// The points a counted kill is worth, by its flags.
int kill_points(uint16_t flags) {
    // Each flag in the loop adds its own point, while KillMulti and KillStreak add two between
    // them, set singly or together. A knife head shot is worth 2 + 1 + 1 = 4; the most possible is
    // 2 + 4 + 2 = 8.
    int points = 2;
    for (uint16_t bit : {KillHeadShot, KillGrenade, KillKnife, KillDouble})
        if (flags & bit) ++points;
    if (flags & (KillMulti | KillStreak)) points += 2;
    return points;
}

}  // namespace

// Expects v.death_pos to be set and a.score to hold this kill's points already, since two modes
// copy that score. The victim's items are released first, whatever the mode.
void Match::score_kill(Player& a, Player& v, uint16_t, uint16_t flags, double now) {
    // The iterator moves on only at the foot of the loop: erase already returns the next item, so
    // that branch skips the increment.
    for (auto it = items.begin(); it != items.end();) {
        Item& item = *it;
        if (item.kind == Item::Carried && item.state == 1 && item.holder == v.id) {
            drop_item(*this, item, v.death_pos, now);
        } else if (item.kind == Item::Bomb && item.holder == v.id && item.state == 3) {
            item.state = 2;
            item.holder = 0;
            item.progress = 0;
        } else if (item.kind == Item::Bomb && item.holder == v.id && item.state == 1) {
            it = items.erase(it);
            continue;
        }
        ++it;
    }

    const bool counts = !(flags & KillTeam) && a.id != v.id;
    uint16_t* team_score = a.team == TeamRed ? &red_score : a.team == TeamBlue ? &blue_score : nullptr;
    auto captain_down = [&] {
        v.respawn_at = -1;
        event(*this, 11, v.id, v.team, 0, v.death_pos, a.id);
    };

    switch (settings.mode) {
    case lkv::ModeTeamDeathmatch:
        if (counts && team_score) add_to(*team_score, kill_points(flags));
        a.mode_score = a.score;
        break;
    case lkv::ModeSniper:
        if (counts && team_score) add_to(*team_score, 1);
        break;
    case lkv::ModeCaptureCaptain:
        if (v.role == ModeRoleCaptain) {
            // A captain felled by his own side earns the killer nothing but still gives the other
            // team the round. The round ends last, after the point and the event.
            if (counts) add_to(a.mode_score, 1);
            captain_down();
            finish_round(v.team == TeamRed ? TeamBlue : v.team == TeamBlue ? TeamRed : TeamNone, 2, now);
        }
        break;
    case lkv::ModeCaptain:
        if (v.role == ModeRoleCaptain) {
            if (counts) add_to(a.mode_score, 1);
            captain_down();
        } else {
            v.respawn_at = now + 5;
        }
        break;
    case lkv::ModeHorror:
    case lkv::ModeHorror2:
        // The victim stays down unless infect sets a time, so this has to come before the call.
        v.respawn_at = -1;
        infect(a, v, counts, now);
        break;
    case lkv::ModeTeamSlayer:
        if (counts) {
            // Only the bonus goes to a.score, which has the kill points already, while the team
            // gets both. With rage and revenge a plain kill adds 3 here for the player and 5 for
            // the team.
            const int bonus = (a.rage_until > now ? 2 : 0) + ((flags & KillRevenge) ? 1 : 0);
            add_to(a.score, bonus);
            if (team_score) add_to(*team_score, bonus + kill_points(flags));
            a.deaths_in_row = 0;
            add_to(a.rivals[v.id].kills, 1);
            add_to(v.rivals[a.id].deaths, 1);
            Item pickup;
            pickup.kind = Item::Pickup;
            pickup.owner = 2;
            pickup.position = pickup.home = pickup.nav_point = v.death_pos;
            pickup.radius = 100;
            pickup.timer = now + 20;
            pickup.since = now;
            pickup.capturer = 2;
            items.push_back(pickup);
            const auto is_pickup = [](const Item& i) { return i.kind == Item::Pickup; };
            // New pickups go to the back, so the first one found is the oldest. A counted kill
            // adds one, so removing one keeps to the limit.
            if (size_t(std::count_if(items.begin(), items.end(), is_pickup)) > kMaxPickups)
                items.erase(std::find_if(items.begin(), items.end(), is_pickup));
        }
        // Outside the check above, so suicides and team kills lengthen the row too; the bound
        // keeps the count from overflowing.
        if (v.deaths_in_row < 0x7FFFFFFF) ++v.deaths_in_row;
        a.mode_score = a.score;
        v.mode_score = v.score;
        break;
    case lkv::ModePirate:
        if (counts) {
            if (team_score) add_to(*team_score, 1);
            bool held = false;
            for (const Item& s : items) {
                if (s.kind != Item::Stronghold) continue;
                if (!within(v.death_pos, s.position, s.radius)) continue;
                // It pays if the killer's side owns the stronghold or the victim's side is its
                // capturer. The first match settles it, so overlapping strongholds pay the 3 only
                // once.
                if (s.owner == a.team || s.capturer == v.team) {
                    held = true;
                    break;
                }
            }
            if (held) {
                add_to(a.plunder, 3);
                add_to(a.mode_feats, 1);
            } else {
                add_to(a.plunder, 1);
            }
            a.mode_score = a.plunder;
        }
        break;
    default: break;
    }
    mode_dirty = true;
}

void Match::infect(Player& a, Player& v, bool counts, double now) {
    const bool hm2 = settings.mode == lkv::ModeHorror2;
    const bool undead_victim = v.undead();
    if (counts && a.undead() && !undead_victim) {
        // A spent item cancels the infection: the victim keeps his role and team, and the killer's
        // tallies don't move.
        if (use_horror_item(v, 0)) {
            v.respawn_at = now + 1;
            v.respawn_in_place = true;
            return;
        }
        add_to(a.mode_feats, 1);
        add_to(a.infections, 1);
        v.role = ModeRoleInfected;
        v.team = TeamRed;
        v.speed_until = v.jump_until = v.search_until = 0;
        v.power_ready_at = {};
        v.self_bomb_used = false;
        mode_dirty = true;
        if (!hm2) {
            v.undead_kind = lkv::force_body_kind(v.force);
            v.respawn_at = now + 2;
            v.respawn_in_place = true;
        } else {
            // The count already includes this victim: 1 gives level 1, 2 to 4 give level 2, 5 and
            // up give level 3.
            const uint8_t level = a.infections < 2 ? 1 : a.infections <= 4 ? 2 : 3;
            if (level > a.level) {
                a.level = level;
                // Worked out in 64 bits so that the sums can't overflow. With max_health 400 a new
                // level adds 100 up to a ceiling of 600, so 550 becomes 600.
                const int64_t most = int64_t(a.max_health) + a.max_health / 2;
                a.health = int32_t(std::min<int64_t>(int64_t(a.health) + a.max_health / 4, most));
                event(*this, 23, a.id, 0, level, {});
            }
            v.undead_kind = 3;
            if (v.is_bot()) {
                static constexpr uint8_t kinds[4] = {3, 5, 6, 4};
                v.next_undead_kind = kinds[rng() % (v.level < 2 ? 3u : 4u)];
            }
            v.picking_kind = v.is_bot() ? 0 : 1;
            v.pick_until = v.respawn_at = now + 6;
        }
        event(*this, 12, v.id, 0, 0, v.death_pos, a.id);
        return;
    }
    if (counts && !a.undead() && undead_victim) add_to(a.mode_score, 1);
    // In the second horror mode a fallen undead always rises again; in the first he stays down.
    if (hm2 && undead_victim && (!counts || !a.undead())) {
        // Replaces the -1 set by score_kill. A suicide or team kill comes here too, since counts
        // is false.
        v.picking_kind = v.is_bot() ? 0 : 1;
        v.pick_until = v.respawn_at = now + 6;
    }
}

}  // namespace lkvs
