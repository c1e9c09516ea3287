// Rounds: their start and reset, their end by the clock, by elimination or by an objective, the
// round missions' special points, and bringing players back to life at a spawn point.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "Game/Proto/proto.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/mode_rules.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// Values of settings.mode that have rules of their own here; other modes take the default
// branches.
enum Modes : uint8_t {
    TeamBattle = 0, SniperMode = 3, CaptureCaptain = 4, CaptainMode = 5, HorrorMode = 6, Training = 7,
    TeamSlayer = 8, HorrorMode2 = 10,
};

bool horror(uint8_t mode) { return mode == HorrorMode || mode == HorrorMode2; }

// The player's fields that go back to a new record's values: the round counters at each round
// start, the mode role, undead choice and power timers at each round reset, and what one life
// carries at each respawn (which also sets `alive`, `spawned_at`, `spawns`, `health`,
// `max_health` and `loadout` from the spawn).
using P = Match::Player;
constexpr auto kRoundStartFields = std::tuple{&P::round_kills, &P::round_pistol_kills, &P::round_knife_award,
                                              &P::killed_by};
constexpr auto kRoundResetFields =
    std::tuple{&P::role,          &P::undead_kind,     &P::picking_kind,  &P::power_ready_at,  &P::self_bomb_used,
               &P::speed_until,   &P::jump_until,      &P::search_until,  &P::protected_until, &P::boost_until,
               &P::lifesteal_until, &P::cleanse_until, &P::boost,         &P::rage_until,      &P::use_held_since,
               &P::max_health,    &P::respawn_in_place, &P::respawn_at};
// A new life's first Input is not held against where the last one ended.
constexpr auto kLifeFields = std::tuple{&P::airborne,   &P::sprayed, &P::respawn_at,        &P::attackers,
                                        &P::seen_until, &P::vel,     &P::last_move_check_at};

// Copies the listed members from one default-built Player, so their starting values are kept in a
// single place. The fold assigns them one by one, and adding a member to a list above is enough to
// have it reset at that point.
template <class Fields>
void renew(Match::Player& p, const Fields& fields) {
    static const Match::Player fresh;
    std::apply([&](auto... field) { ((p.*field = fresh.*field), ...); }, fields);
}

// The melee weapon the undead carry: "m9" when it is one, else the catalog's first melee weapon.
uint16_t undead_knife() {
    const lkv::WeaponDef* knife = lkv::weapon_by_model("m9");
    if (knife && knife->weapon_class == lkv::ClassMelee) return knife->wire_number();
    // Runs only when the preferred model is not a melee weapon or is not in the catalog. If this
    // scan of 0 to 0x3FF finds none either, the undead get an empty slot.
    for (int n = 0; n < 0x400; ++n) {
        const lkv::WeaponDef* w = lkv::weapon_by_number(int16_t(n));
        if (w && w->weapon_class == lkv::ClassMelee) return w->wire_number();
    }
    return lkv::Loadout::kEmpty;
}

}  // namespace

// The order matters: the counters and teams are reset first, then RoundStart is sent, and only
// then are players spawned, so their Spawn messages follow the announcement of the round they
// belong to.
void Match::start_round(double now) {
    ++rounds_played;
    state_ = Playing;
    round_started = now;
    state_since = now;
    // A setting of 0 minutes counts as 1, so the round does not end the moment it starts.
    round_ends_at = now + (settings.minutes == 0 ? 1 : settings.minutes) * 60.0;
    first_kill_done = false;
    for (auto& [id, p] : players) renew(p, kRoundStartFields);
    if (rounds_played == 1) first_round(now);
    reset_round(now);
    lkv::proto::RoundStart rs;
    rs.round = rounds_played;
    rs.seconds_left = float(round_ends_at - now);
    broadcast(lkv::proto::encode(rs), true);
    for (auto& [id, p] : players) {
        // A host undead still standing from the last round rises at an undead spawn like the rest.
        const bool standing_host = p.alive && p.undead();
        // The mode switch in reset_round sets respawn_at ahead only for the hosts of HorrorMode2,
        // 1 s for bots and 10 s for people. They are held back here while the others, whose time
        // was cleared, spawn at once.
        if (!p.left && p.loaded && (!(p.respawn_at > now) || standing_host)) respawn_due(p, now);
    }
    send_status();
    send_mode_state(now);
}

void Match::first_round(double now) {
    if (horror(settings.mode)) {
        for (auto& [id, p] : players) {
            if (p.team != TeamObserver) p.team = TeamBlue;
        }
    }
    treasure_at = now + 60;
    mode_tick_at = now;
}

// Clears the last round's state before giving out the new roles; the other way round, renew would
// wipe the roles and health just assigned. The items are set up last, once teams and roles are
// settled.
void Match::reset_round(double now) {
    items.clear();
    escaped = escapes_needed = 0;
    hosts_chosen = false;
    mode_clock = 0;
    mode_dirty = true;
    items_built = false;
    for (auto& [id, p] : players) {
        renew(p, kRoundResetFields);
        // Those who ended the last round as undead are on red. They must be back on blue before
        // the sides are gathered, because HorrorMode2 draws its hosts from the blue list.
        if (horror(settings.mode) && p.team != TeamObserver) p.team = TeamBlue;
    }
    std::array<std::vector<Player*>, 2> sides;
    for (auto& [id, p] : players) {
        // The test also guards the index, since only red and blue have a list.
        if (!p.left && p.team < TeamNone) sides[p.team].push_back(&p);
    }
    for (auto& side : sides) {
        // Sorting by seat makes the captain's turn follow the team slots and not the ids; players
        // with equal slots keep their id order.
        std::stable_sort(side.begin(), side.end(), [](const Player* a, const Player* b) { return a->team_slot < b->team_slot; });
    }
    switch (settings.mode) {
    case CaptureCaptain:
        for (int t = 0; t < 2; ++t) {
            const size_t n = sides[t].size();
            if (n == 0) continue;
            // Each team has its own turn counter that goes on from round to round: three players
            // serve as 0, 1, 2, 0. The remainder uses the team's present size, so after someone
            // leaves, turn 3 in a team of two picks index 1.
            Player& captain = *sides[t][captain_turn[t]++ % n];
            captain.role = ModeRoleCaptain;
            captain.max_health = 1000;
        }
        break;
    case CaptainMode:
        for (int t = 0; t < 2; ++t) {
            auto& list = sides[t];
            const size_t n = list.size();
            if (n == 0) continue;
            mode_rules_detail::shuffle_from_second(list, rng);
            // One captain for each three players, rounded up: 1 to 3 players give 1, 4 give 2 and
            // 7 give 3.
            const size_t count = (n + 2) / 3;
            std::vector<double> weights(count);
            double sum = 0;
            for (size_t j = 0; j < count; ++j) {
                // Weights lie from 1.0 to 1.999, so one captain gets less than twice the health of
                // another.
                weights[j] = double(rng() % 1000) / 1000 + 1.0;
                sum += weights[j];
            }
            for (size_t j = 0; j < count; ++j) {
                list[j]->role = ModeRoleCaptain;
                // The captains share a pool of 500 health per team member. With 4 players and
                // weights of 1.0 and 1.5, the pool of 2000 is split into 800 and 1200.
                list[j]->max_health = std::max(int32_t(weights[j] * double(n) * 500 / sum), 300);
            }
        }
        break;
    case HorrorMode:
        hosts_chosen = false;
        // No host is picked yet in this mode. Until hosts_chosen is set, check_elimination leaves
        // the round alone.
        mode_clock = now + 20;
        break;
    case HorrorMode2: {
        auto& list = sides[1];
        mode_rules_detail::shuffle_from_second(list, rng);
        const size_t n = list.size();
        // A quarter of the players, rounded down but at least one: 3 players give 1 host and 9
        // give 2.
        const size_t hosts = std::max<size_t>(n / 4, 1);
        // A lone player is not infected, as no human would be left to play against.
        if (n < 2) break;
        for (size_t j = 0; j < hosts; ++j) {
            Player& h = *list[j];
            h.role = ModeRoleInfected;
            h.undead_kind = 3;
            h.team = TeamRed;
            h.power_ready_at = {};
            h.self_bomb_used = false;
            h.speed_until = h.jump_until = h.search_until = 0;
            mode_dirty = true;
            if (h.is_bot()) {
                static constexpr uint8_t kinds[3] = {3, 5, 6};
                h.next_undead_kind = kinds[rng() % 3];
                h.picking_kind = 0;
                // A time ahead does two things: start_round passes the host over, and
                // check_elimination counts it as still standing while it waits.
                h.respawn_at = now + 1;
            } else {
                h.picking_kind = 1;
                // A person has 10 s to choose a kind. An earlier choice is kept as the preset, and
                // 3 stands in if there was none.
                h.respawn_at = h.pick_until = now + 10;
                if (h.next_undead_kind == 0) h.next_undead_kind = 3;
            }
        }
        break;
    }
    default: break;
    }
    reset_round_items(now);
}

void Match::finish_round(uint8_t winning, uint8_t reason, double now) {
    // The clock, an elimination and an objective may all try to end the same round. The first call
    // leaves the Playing state through round_over, so later ones cannot score it again.
    if (state_ != Playing) return;
    if (horror(settings.mode)) {
        for (auto& [id, p] : players) {
            // Counted by the team held at the end of the round, so someone who became undead wins
            // with the undead. The match report decides a horror win from this count.
            if (!p.left && p.team == winning) ++p.horror_wins;
        }
    }
    round_over(winning, reason, now);
    mode_dirty = true;
    send_mode_state(now);
}

// A winning value of 2 is a draw, which changes neither score.
void Match::round_over(uint8_t winning, uint8_t reason, double now) {
    if (winning == 1) ++blue_score;
    if (winning == 0) ++red_score;
    if (mode.rounds && mode.team) {
        // Tested after the scores were raised, so it holds for the round that brings the match to
        // 7 all. Requiring a winner keeps a later draw at the same score from paying the award
        // again.
        const bool seven = winning < 2 && red_score == 7 && blue_score == 7;
        for (auto& [id, p] : players) {
            if (p.left || !p.loaded || p.team == TeamObserver) continue;
            if (p.team == winning && now - round_started <= 60) award_special_point(p, 5);
            if (seven) award_special_point(p, 8);
        }
    }
    for (auto& [id, p] : players) {
        if (p.left || !p.loaded || p.team == TeamObserver) continue;
        ++p.rounds;
        // Someone who escaped counts as a survivor even if no longer marked alive.
        if (p.alive || p.role == ModeRoleEscaped) ++p.survived;
    }
    state_ = BetweenRounds;
    state_since = now;
    lkv::proto::RoundEnd re;
    re.winner = winning;
    re.reason = reason;
    // The message has one byte for each score, so 300 wins would be sent as 255; the match's own
    // score is not cut.
    re.red_wins = uint8_t(std::min<uint16_t>(red_score, 255));
    re.blue_wins = uint8_t(std::min<uint16_t>(blue_score, 255));
    broadcast(lkv::proto::encode(re), true);
    send_status();
    if (recording.is_open()) recording.flush_block();
}

void Match::round_time_up(double now) {
    uint8_t winning = 1;
    switch (settings.mode) {
    case TeamBattle:
        // A bomb in state 2 or above outlasts the clock. The round is extended to one second past
        // the bomb's timer and no winner is named yet.
        if (const Item* bomb = ticking_bomb(); bomb && bomb->state >= 2) {
            round_ends_at = bomb->timer + 1.0;
            return;
        }
        // Blue wins on time, except on maps with objective 4, where it is a draw.
        winning = map && map->traits.objective == 4 ? 2 : 1;
        break;
    case HorrorMode:
    case HorrorMode2: {
        // The undead win on time unless at least one loaded human is still alive.
        winning = 0;
        for (const auto& [id, p] : players) {
            if (!p.left && p.loaded && p.team == TeamBlue && p.alive) winning = TeamBlue;
        }
        break;
    }
    case CaptureCaptain: winning = 2; break;
    case CaptainMode: {
        std::array<double, 2> living{}, total{};
        for (const auto& [id, p] : players) {
            if (p.left || p.role != ModeRoleCaptain || p.team > TeamBlue) continue;
            total[p.team] += p.max_health;
            if (p.alive) living[p.team] += std::max(p.health, 0);
        }
        // Sides are compared by the share of captain health left, not by the sum, as their totals
        // may differ. Red with 400 of 800 has 0.5 and beats blue with 900 of 2000, which is 0.45.
        // A side without captains counts as 0, which also avoids dividing by zero.
        const double red = total[0] > 0 ? living[0] / total[0] : 0;
        const double blue = total[1] > 0 ? living[1] / total[1] : 0;
        // Shares within 0.001 of each other are a draw, so rounding cannot decide a round.
        winning = red > blue + 0.001 ? 0 : blue > red + 0.001 ? 1 : 2;
        break;
    }
    default: break;
    }
    finish_round(winning, 1, now);
}

// Ends the round when a side can no longer go on. It only reads the players and leaves scoring to
// finish_round, which ignores the call if the round is already over.
void Match::check_elimination(double now) {
    int red_present = 0, blue_present = 0, red_alive = 0, blue_alive = 0;
    for (const auto& [id, p] : players) {
        // Players still loading count neither as present nor as alive, so a side is not judged by
        // people who have yet to arrive.
        if (p.left || !p.loaded) continue;
        if (p.team == TeamRed) {
            ++red_present;
            if (p.alive) ++red_alive;
        } else if (p.team == TeamBlue) {
            ++blue_present;
            if (p.alive) ++blue_alive;
        }
    }
    switch (settings.mode) {
    case CaptureCaptain: return;
    case CaptainMode: {
        std::array<bool, 2> has{}, living{};
        for (const auto& [id, p] : players) {
            if (p.left || p.role != ModeRoleCaptain || p.team > TeamBlue) continue;
            has[p.team] = true;
            if (p.alive) living[p.team] = true;
        }
        // A side that never had a captain cannot lose by this rule; it must have had one and have
        // none living.
        if (has[0] && !living[0]) {
            finish_round(1, 2, now);
        } else if (has[1] && !living[1]) {
            finish_round(0, 2, now);
        }
        return;
    }
    case HorrorMode:
    case HorrorMode2: {
        // Before the hosts are chosen there are no undead, and the test for no red standing would
        // hand the humans the round at once.
        if (settings.mode == HorrorMode && !hosts_chosen) return;
        if (settings.mode == HorrorMode2 && red_present + blue_present < 2) return;
        int red_standing = red_alive, blue_standing = blue_alive;
        for (const auto& [id, p] : players) {
            // The dead with a respawn time set are coming back, so they count as standing; without
            // this, a round could end while the last undead waits to rise.
            if (p.left || !p.loaded || p.alive || p.respawn_at <= 0) continue;
            if (p.undead()) ++red_standing;
            if (!p.undead() && p.team == TeamBlue) ++blue_standing;
        }
        if (blue_standing == 0) {
            finish_round(0, 0, now);
        } else if (settings.mode == HorrorMode && red_standing == 0) {
            // Only HorrorMode lets the humans win by clearing the undead; in HorrorMode2 the round
            // goes on.
            finish_round(1, 0, now);
        }
        return;
    }
    default: break;
    }
    // With one side empty there is no elimination, so a player alone on the server can keep
    // playing until time runs out.
    if (red_present == 0 || blue_present == 0) return;
    const Item* bomb = ticking_bomb();
    const bool planted = bomb && bomb->state >= 2;
    if (blue_alive == 0) {
        finish_round(0, 0, now);
    } else if (red_alive == 0 && !planted) {
        // Red's last death does not end the round while a bomb is planted, because the bomb can
        // still decide it.
        finish_round(1, 0, now);
    } else if (settings.mode == TeamBattle && escapes_needed > 0 && red_alive + escaped < escapes_needed) {
        // Red can no longer reach the number of escapes: with 3 needed, 1 escaped and 1 alive, at
        // most 2 are possible.
        finish_round(1, 0, now);
    }
}

void Match::award_special_point(Player& player, uint8_t mission) {
    if (player.left || player.team == TeamObserver || settings.mode == Training) return;
    const uint16_t reward = lkv::round_mission(mission).sp;
    // The sum is made in 32 bits and capped at 60000, so it cannot wrap the 16-bit field. The
    // message below names the full reward even when the cap cut it.
    player.sp = uint16_t(std::min<uint32_t>(uint32_t(player.sp) + reward, 60000));
    ++player.missions;
    // Bots collect points and missions too, but have nobody to notify.
    if (player.is_bot()) return;
    lkv::proto::SpecialPoint sp;
    sp.soldier = player.id;
    sp.mission = mission;
    sp.sp = reward;
    send_to(player.id, lkv::proto::encode(sp), true);
}

// Builds the Spawn message from the player's base loadout and default health, lets
// apply_spawn_rules change it for the mode, and then copies the result back into the player. What
// is broadcast and what the server holds therefore agree.
void Match::respawn_due(Player& p, double now) {
    if (p.team == TeamObserver) return;
    p.alive = true;
    renew(p, kLifeFields);
    p.spawned_at = now;
    const uint32_t r = mode.respawn ? (rng() & 7) : 0;
    // Stepping by 3 for each earlier spawn moves a player to another point each life: team slot 2
    // with two spawns behind it gives 2 + 6 = 8. Modes with respawn add a random 0 to 7, which
    // makes the point harder to foresee.
    const uint8_t slot = uint8_t((uint32_t(p.team_slot) + 3u * p.spawns + r) & 0xFF);
    ++p.spawns;
    lkv::proto::Spawn spawn;
    spawn.id = p.id;
    spawn.team = p.team;
    spawn.spawn_index = slot;
    spawn.health = 100;
    spawn.force = p.force;
    spawn.loadout = p.base_loadout;
    apply_spawn_rules(p, spawn, now);
    spawn.team = p.team;
    p.health = spawn.health;
    // Health below 100 still leaves a maximum of 100, while captains and strong undead get a
    // maximum equal to their spawn health.
    p.max_health = std::max<int32_t>(spawn.health, 100);
    p.loadout = spawn.loadout;
    if (p.is_bot()) {
        reset_bot(p);
        // The server works out a bot's place itself. For a person it sets a position only when the
        // rules fixed one; otherwise the message carries just the spawn index.
        eng::Vec3 at = spawn.has_position && map ? lkv::ground_probe(move, map->collision, spawn.position)
                                                 : pick_spawn_point(p, slot);
        p.motion.position = at;
        p.pos = at;
    }
    if (spawn.has_position) p.pos = spawn.position;
    broadcast(lkv::proto::encode(spawn), true);
}

// Narrows the choice step by step: HorrorMode2's own lists first, then the points of the team's
// kind, then every spawn on the map. The early return for an empty list guarantees at least one
// candidate for the remainder below.
eng::Vec3 Match::pick_spawn_point(Player& p, uint8_t slot) {
    if (!map || map->spawns.empty()) return p.pos;
    std::vector<const ServerMap::SpawnPoint*> candidates;
    if (settings.mode == HorrorMode2) {
        const auto& list = p.team == TeamRed ? map->zombie_spawns : map->human_spawns;
        for (const auto& s : list) candidates.push_back(&s);
    }
    if (candidates.empty()) {
        // Modes without teams use kind 2; otherwise red uses 0 and blue 1.
        const uint8_t kind = !mode.team ? 2 : p.team == TeamRed ? 0 : 1;
        for (const auto& s : map->spawns) {
            if (s.kind == kind) candidates.push_back(&s);
        }
        if (candidates.empty()) {
            for (const auto& s : map->spawns) candidates.push_back(&s);
        }
    }
    // The slot wraps around the list: slot 8 among 5 points takes index 3.
    const ServerMap::SpawnPoint* pick = candidates[slot % candidates.size()];
    return lkv::ground_probe(move, map->collision, pick->position);
}

// Changes the message, and for some modes the player, before the caller copies the values back.
// Health or loadout written straight to the player here would be overwritten.
void Match::apply_spawn_rules(Player& p, lkv::proto::Spawn& spawn, double now) {
    switch (settings.mode) {
    case SniperMode: {
        const lkv::WeaponDef* primary = lkv::weapon_by_number(spawn.loadout[0]);
        if (!primary || primary->weapon_class != lkv::ClassSniper) {
            const lkv::WeaponDef* psg = lkv::weapon_by_model("psg1");
            // A sniper rifle of the player's own is kept; another weapon, or none, is replaced by
            // this one.
            spawn.loadout[0] = psg ? psg->wire_number() : lkv::Loadout::kEmpty;
        }
        spawn.loadout[3] = spawn.loadout[4] = spawn.loadout[5] = lkv::Loadout::kEmpty;
        break;
    }
    case CaptureCaptain:
    case CaptainMode:
        // The captain's health was fixed in reset_round; the clamp makes it fit the message's
        // 16-bit field and keeps it above zero.
        if (p.role == ModeRoleCaptain) spawn.health = uint16_t(std::clamp<int32_t>(p.max_health, 1, 65535));
        break;
    case HorrorMode:
        if (p.undead()) {
            spawn.health = p.role == ModeRoleHostUndead ? 1500 : 200;
            // The undead lose the whole loadout and get back only the melee weapon in slot 2. The
            // base loadout is untouched, so a later life as a human has its weapons again.
            spawn.loadout = lkv::Loadout{};
            spawn.loadout[2] = undead_knife();
        } else {
            spawn.health = 250;
        }
        break;
    case TeamSlayer:
        p.protected_until = now + 3;
        if (p.deaths_in_row >= 3) {
            // Clearing the count means three more deaths in a row are needed for the next 20 s of
            // rage.
            p.deaths_in_row = 0;
            p.rage_until = now + 20;
            lkv::proto::ModeEvent e;
            e.kind = 20;
            e.soldier = p.id;
            e.a = p.team;
            send_mode_event(e);
        }
        break;
    case HorrorMode2:
        if (p.undead()) {
            uint8_t kind = p.next_undead_kind;
            // Kinds outside 3 to 6, or above the player's level, fall back to 3. This covers a
            // kind of 0, left when no choice was made.
            if (kind < 3 || kind > 6 || lkv::undead_kind(kind).level > p.level) kind = 3;
            p.undead_kind = kind;
            // Each level above the first adds a quarter of the kind's base health: a base of 1000
            // at level 3 gives 1000 * 1.5 = 1500.
            const double health = std::trunc(double(lkv::undead_kind(kind).max_health) * ((p.level - 1) * 0.25 + 1.0));
            spawn.health = uint16_t(std::clamp(health, 1.0, 65535.0));
            spawn.loadout = lkv::Loadout{};
            spawn.loadout[2] = undead_knife();
            p.picking_kind = 0;
            lkv::proto::ModeEvent e;
            e.kind = 22;
            e.soldier = p.id;
            e.b = kind;  // the extra byte
            send_mode_event(e);
        } else {
            spawn.health = 100;
        }
        break;
    default: break;
    }
    // Handled after the mode's rules, so it applies in each mode. The flag is cleared on use, so
    // the next life starts at a regular spawn point unless it is set again.
    if (p.respawn_in_place) {
        spawn.has_position = true;
        spawn.position = p.death_pos;
        spawn.yaw = p.death_yaw;
        p.respawn_in_place = false;
    }
    mode_dirty = true;
}

}  // namespace lkvs
