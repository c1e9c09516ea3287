// The match's life: its players, loading, the per-tick state machine and the end of the match.
#include "Game/Server/Match/match.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/soldiers.h"
#include "Game/Server/World/map_cache.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// A zero or negative clock reading becomes 0. A plain cast would wrap a negative time to a huge
// value and make dated items look long expired.
uint64_t unsigned_time(int64_t t) { return t > 0 ? uint64_t(t) : 0; }

// Spray 0 means none is chosen, so it is never owned. An expired entry does not stop the search: a
// later entry with the same number and a valid expiry still counts.
bool owns_spray(const Soldier& soldier, uint16_t spray, uint64_t t) {
    if (spray == 0) return false;
    for (const Soldier::Item& item : soldier.sprays) {
        if (item.number == spray && valid_at(item.expiry, t)) return true;
    }
    return false;
}

// A weapon the soldier may carry at t: issued to everyone, or owned, unexpired and not worn out.
bool may_carry(const Soldier& soldier, uint16_t number, uint64_t t) {
    // An empty slot passes, so check_loadout leaves it empty here instead of filling it with the
    // standard weapon.
    if (number == lkv::Loadout::kEmpty) return true;
    const lkv::WeaponDef* w = lkv::weapon_by_number(number);
    if (!w) return false;
    // Free weapons that are neither hidden nor capsule-only return here, before ownership, expiry
    // or condition is looked at.
    if (w->price == 0 && !w->hidden && !w->capsule_only) return true;
    if (!soldier.owns_weapon(int16_t(number))) return false;
    const auto wear = soldier.weapon_wear.find(number);
    // A missing wear entry means no expiry applies; the weapon must still have condition left on
    // the next line.
    if (wear != soldier.weapon_wear.end() && !valid_at(wear->second.expiry, t)) return false;
    return soldier.weapon_condition(number) > 0;
}

// Ownership comes first, then the term. A force with no entry in force_expiry has no end date.
bool may_wear_force(const Soldier& soldier, uint8_t force, uint64_t t) {
    if (!soldier.owns_force(int8_t(force))) return false;
    const auto term = soldier.force_expiry.find(force);
    return term == soldier.force_expiry.end() || valid_at(term->second, t);
}

// The search is case-sensitive and tests "red" first, so a name holding both words ranks 0. The
// gap between 0 and 2 leaves rank 1 for names with neither word.
int team_rank(const std::string& name) {
    if (name.find("red") != std::string::npos) return 0;
    if (name.find("blue") != std::string::npos) return 2;
    return 1;
}

}  // namespace

bool team_order(const std::string& a, const std::string& b) { return team_rank(a) < team_rank(b); }

// ---------------------------------------------------------------------------------------------
// Construction

Match::Match(MatchHost& server_ref, MatchRoom& room_ref, std::string map_id) : server(&server_ref), room(&room_ref) {
    // The settings are a copy, so the chosen map id and the clan swap in swap_sides change this
    // match and not the room.
    settings = room_ref.settings;
    settings.map = std::move(map_id);
    mode = lkv::mode_info(settings.mode);
    seed = server_ref.draw_seed();
    // The same seed goes to the clients in match_load.
    rng.seed(seed);
    for (const MatchRoom::Seat& seat : room_ref.seats) {
        const Soldier* soldier = server_ref.soldier_of(seat.peer);
        // A seat whose peer has no soldier record gets no player, so the match can start with
        // fewer players than seats.
        if (!soldier) continue;
        players[seat.peer] = make_player(seat.peer, *soldier, room_ref, seat.team, seat.slot);
    }
    match_id = server_ref.next_match_id();
    add_bots();
    for (auto& [id, p] : players) {
        server_ref.set_latest_match(id, match_id);
    }
}

// An ended match still owing its side file and report settles both here. One destroyed before its
// end closes its recording and marks the side file as no longer recording, and no report is sent.
Match::~Match() {
    if (end_pending) {
        complete_end();
    } else if (recording.is_open()) {
        recording.close();
        write_info(false);
    }
}

Match::Player Match::make_player(uint32_t peer_id, const Soldier& soldier, const MatchRoom&, uint8_t team,
                                 uint8_t team_slot) {
    Player p;
    p.id = peer_id;
    p.account = soldier.id;
    p.name = soldier.code_name;
    p.team = team;
    p.team_slot = team_slot;
    p.force = soldier.force;
    p.loadout = soldier.loadout;
    p.base_loadout = soldier.loadout;
    check_loadout(p, soldier);
    return p;
}

// Reduces a player's kit to what the record allows at this moment, then derives looks and perks
// from it. The force must be settled first, because the worn parts, the item set and the part
// bonus are all looked up for player.force.
void Match::check_loadout(Player& player, const Soldier& soldier) {
    const uint64_t t = unsigned_time(server->service_time());
    const lkv::Loadout standard = lkv::default_loadout();
    // The record's kit is the service's word only for what the record owns; anything else
    // (never bought, run out, worn out) is the issued kit's.
    if (!may_wear_force(soldier, player.force, t)) player.force = 0;
    for (size_t i = 0; i < 6; ++i) {
        if (!may_carry(soldier, player.base_loadout[i], t)) player.base_loadout[i] = standard[i];
    }
    // Runs after the replacements, so it sees the final mix of owned and issued weapons.
    player.base_loadout.sanitize();
    // The life's loadout is copied before the sniper rule, which is why that rule has to change
    // both loadouts.
    player.loadout = player.base_loadout;
    if (settings.no_sniper) {
        const lkv::WeaponDef* chosen = lkv::weapon_by_number(player.base_loadout[0]);
        if (chosen && chosen->weapon_class == lkv::ClassSniper) {
            const lkv::WeaponDef* issued = lkv::weapon_by_number(standard[0]);
            player.base_loadout[0] = standard[0];
            player.loadout[0] = standard[0];
            server->notify(player.id, lkv::ui::Toast::info,
                           "This room takes no sniper rifles: your " + chosen->title + " stays behind, and you carry the " +
                               (issued ? issued->title : std::string("issued rifle")) + ".");
        }
    }
    // Uses the force as corrected above, not the one in the record, so a player put back to force
    // 0 gets the parts for force 0.
    player.parts = soldier.worn_parts(player.force, t);
    player.name_colour = soldier.name_colour;
    player.xp = soldier.shown_xp(t);
    player.holy_bless = soldier.has_effect(10, t);
    player.item_set = lkv::completed_set(player.parts, player.force);
    uint16_t perks = 0;
    if (soldier.has_effect(1, t)) perks |= 0x1;
    if (soldier.has_effect(2, t)) perks |= 0x2;
    if (player.holy_bless) perks |= 0x4;
    if (lkv::worn_part_bonus(player.parts, player.force).sp_bonus > 0 || lkv::item_set(player.item_set).xp_bonus > 0)
        perks |= 0x8;
    if (player.item_set == 2) perks |= 0x10;
    if (player.item_set == 5) perks |= 0x20;
    // One rate bit at most is set, the highest tier first. XP at 300 with SP at 200 gives 0x40
    // alone; XP at 100 with SP at 200 gives 0x100.
    if (server->xp_pct() >= 500) {
        perks |= 0x80;
    } else if (server->xp_pct() >= 300) {
        perks |= 0x40;
    } else if (server->xp_pct() > 100 || server->sp_pct() > 100) {
        perks |= 0x100;
    }
    player.perk_bits = perks;
    player.no_team_blast = soldier.has_effect(9, t);
    player.spray = owns_spray(soldier, soldier.spray, t) ? soldier.spray : 0;
}

// ---------------------------------------------------------------------------------------------
// Loading, joining and leaving

void Match::begin(double now) {
    state_ = Loading;
    state_since = now;
    // The map may still be null after this; update asks again each tick until it arrives.
    map = server->maps().get(settings.map);
    for (const auto& [id, p] : players) {
        if (!p.is_bot()) send_to(id, lkv::proto::encode(match_load(id)), true);
    }
    // Taken with or without a recording: the report's key is made from it.
    started_at = server->wall_now();
    recording_path = server->recording_path(match_id);
    // An empty path means this match is not recorded. The state, the map request and started_at
    // are already set, so the match runs as usual.
    if (recording_path.empty()) return;
    lkv::RecordingHeader header;
    header.game_version = 25;
    header.match_id = match_id;
    header.start_time = unsigned_time(started_at);
    header.server_name = server->options().name;
    // Recipient 0 makes the stored message name no player as its own, unlike the copies sent to
    // the peers.
    header.match_load = lkv::proto::encode(match_load(0));
    header.manifest_id = server->manifest_id();
    header.pack_ids = server->pack_ids();
    recording_t0 = last_flush_at = now;
    // The error code is not examined: a directory that could not be made shows up as a failed open
    // below, which logs a warning and lets the match go on unrecorded.
    std::error_code ec;
    std::filesystem::create_directories(recording_path.parent_path(), ec);
    const bool background = server->recordings_in_background();
    if (recording.open(recording_path, header,
                       background ? lkv::RecordingWriter::Mode::background : lkv::RecordingWriter::Mode::in_place)) {
        write_info(true);
        eng::log::print(eng::log::info, "Match %u in room %u: recording to %s", unsigned(match_id), unsigned(room->id),
                        recording_path.string().c_str());
    } else {
        eng::log::print(eng::log::warn, "Match %u: cannot write %s", unsigned(match_id),
                        recording_path.string().c_str());
    }
}

lkv::proto::MatchLoad Match::match_load(uint32_t recipient) const {
    lkv::proto::MatchLoad m;
    m.settings = settings;
    // The password is cleared in the message's own copy, so it reaches neither the clients nor the
    // recording header.
    m.settings.password.clear();
    m.seed = seed;
    m.own_id = recipient;
    for (const auto& [id, p] : players) {
        if (p.left) continue;
        // Players are listed in id order, and those who left do not use up places. Bot ids start
        // at kBotIdBase, so bots are the first to drop off a full list.
        if (m.players.size() >= kMaxListed) break;
        lkv::proto::MatchLoad::Player e;
        e.id = id;
        e.name = p.name.substr(0, lkv::proto::MatchLoad::Player::kName);
        e.team = p.team;
        e.force = p.force;
        e.loadout = p.loadout;
        e.shown_xp = p.xp;
        e.profile_byte = p.name_colour;
        e.parts.assign(p.parts.begin(), p.parts.begin() + std::min(p.parts.size(), lkv::proto::MatchLoad::Player::kParts));
        e.spray = int16_t(p.spray);
        e.bonus_flags = p.perk_bits;
        m.players.push_back(std::move(e));
    }
    return m;
}

void Match::late_join(uint32_t peer_id) {
    const Soldier* soldier = server->soldier_of(peer_id);
    MatchRoom::Seat* seat = room->seat_of(peer_id);
    if (!seat || !soldier) return;
    uint8_t team = seat->team;
    // In these two modes a joiner who is not an observer goes to blue whatever his seat says. This
    // comes before the swap below, so after a change of sides he ends up on red.
    if ((settings.mode == 6 || settings.mode == 10) && team != TeamObserver) team = TeamBlue;
    // swap_sides flips the players but not the room's seats. A seat still saying 0 therefore means
    // team 1 once the sides have changed.
    if (sides_swapped && team < TeamNone) team = uint8_t(1 - team);
    Player p = make_player(peer_id, *soldier, *room, team, seat->slot);
    // A forfeiting leaver who comes back is a player again, not a forfeit as well.
    if (p.account != 0) leavers.erase(p.account);
    // Replaces any record kept under this id, so the player starts unloaded, not alive and with
    // zeroed counters.
    players[peer_id] = std::move(p);
    server->set_latest_match(peer_id, match_id);
    seat->ready = lkv::SeatLoading;
    send_to(peer_id, lkv::proto::encode(match_load(peer_id)), true);
}

void Match::remove_player(uint32_t peer_id, bool forfeit) {
    const auto it = players.find(peer_id);
    // A player already marked as left is skipped, so a second call cannot count his wear or his
    // forfeit again.
    if (it == players.end() || it->second.left) return;
    Player& p = it->second;
    anticheat_summary(p);
    if (p.account != 0) {
        Leaver& l = leavers[p.account];
        l.team = p.team;
        l.force = p.force;
        l.horror_used = p.horror_used;
        // Leaving costs a forfeit only while the match is undecided; once end has run, going is
        // free. Observers and mode 7 are exempt.
        if (forfeit && state_ != Ending && state_ != Finished && settings.mode != 7 && p.team != TeamObserver) {
            l.forfeit = true;
            l.wear = count_wear(p, 5);
        }
    }
    p.alive = false;
    p.left = true;
    // Bots are ignored, and any_human keeps a match that never had a human from counting as
    // deserted. update acts on the flag at its next tick.
    bool any_human = false, all_gone = true;
    for (const auto& [id, q] : players) {
        if (q.is_bot()) continue;
        any_human = true;
        if (!q.left) all_gone = false;
    }
    if (any_human && all_gone) humans_gone = true;
}

// Gives null for an unknown id and for a player who left, although his record stays in the map.
// Pointers stay valid while others join, since std::map does not move its elements.
Match::Player* Match::find_player(uint32_t id) {
    const auto it = players.find(id);
    return it == players.end() || it->second.left ? nullptr : &it->second;
}

const Match::Player* Match::find_player(uint32_t id) const {
    const auto it = players.find(id);
    return it == players.end() || it->second.left ? nullptr : &it->second;
}

void Match::set_seat_state(uint32_t peer, uint8_t seat_state) {
    if (MatchRoom::Seat* seat = room->seat_of(peer)) seat->ready = seat_state;

}

MatchRoom::Seat* MatchRoom::seat_of(uint32_t peer) {
    for (Seat& s : seats) {
        if (s.peer == peer) return &s;
    }
    return nullptr;
}


// ---------------------------------------------------------------------------------------------
// The tick

void Match::update(double now) {
    ++tick;
    if (!map) map = server->maps().get(settings.map);
    // A deserted match ends normally if play had begun, but one still loading goes straight to
    // Finished with no MatchOver or report. In Ending neither test applies, so the switch below
    // can still complete the end.
    if (humans_gone) {
        if (state_ == Playing || state_ == BetweenRounds) {
            end(now);
            return;
        }
        if (state_ == Loading && now - state_since > 1) {
            state_ = Finished;
            return;
        }
    }
    switch (state_) {
    case Loading: {
        bool ready = true;
        for (const auto& [id, p] : players) {
            // Someone who left while loading no longer holds up the start.
            if (!p.loaded && !p.left) ready = false;
        }
        const bool awaited = !map && server->maps().building(settings.map);  // not a refused map
        // After 90 seconds the match starts regardless, even with players still loading or the map
        // still being built.
        if ((ready && !awaited) || now - state_since > 90) {
            room->state = lkv::RoomPlaying;
            playing_since = now;
            for (MatchRoom::Seat& seat : room->seats) seat.ready = lkv::SeatPlaying;
            lkv::proto::MatchBegin b;
            b.tick = tick;
            // Sent before start_round, so clients learn that the match has begun ahead of any
            // message of the first round.
            broadcast(lkv::proto::encode(b), true);
            start_round(now);
        }
        return;
    }
    case Playing: {
        bots_tick(now);
        for (auto& [id, p] : players) {
            // respawn_at is -1 by default, so a dead player without a scheduled time stays dead.
            if (!p.left && p.loaded && !p.alive && p.respawn_at > 0 && now >= p.respawn_at) respawn_due(p, now);
        }
        mode_rules(now);
        // The mode rules may have ended the round or the match. Going on would apply the clock and
        // the score limit to a round that is already over.
        if (state_ != Playing) return;
        const size_t before = items.size();
        std::erase_if(items, [now](const Item& i) { return i.kind == Item::DroppedWeapon && now >= i.timer; });
        // Marks the mode state as changed, because the list of items is now shorter.
        if (items.size() != before) mode_dirty = true;
        if (now >= round_ends_at) {
            // Modes with rounds settle this round and may play another; in the others the clock
            // running out ends the match.
            if (mode.rounds) {
                round_time_up(now);
            } else {
                end(now);
            }
            return;
        }
        check_mode_end(now);
        if (state_ != Playing) return;
        break;
    }
    case BetweenRounds:
        if (now - state_since >= 5) {
            const uint8_t target = settings.target;
            // Win kind 2 plays exactly target rounds. Otherwise a side must reach target, with a
            // cap for rounds that score for nobody: at target 5 another round follows the 10th but
            // not the 11th.
            const bool another = mode.win_kind == 2
                                     ? rounds_played < target
                                     : red_score < target && blue_score < target && rounds_played <= 2 * target;
            if (another) {
                const uint8_t objective = map ? map->traits.objective : 0;
                const uint8_t n = lkv::swap_sides_round(settings.mode, objective, target);
                // The swap comes before start_round so that the new round begins with the new
                // teams. sides_swapped keeps it to one swap per match.
                if (n > 0 && !sides_swapped && n == rounds_played) swap_sides();
                start_round(now);
            } else {
                end(now);
                return;
            }
        }
        break;
    case Ending:
        // A disk still busy after the second waits here rather than lose the side file or
        // the report.
        if (end_pending && (recording.closed() || now - state_since >= 1)) complete_end();
        if (now - state_since >= 1) state_ = Finished;
        // Returning here skips the snapshot and status sends below, which the pause between rounds
        // still gets.
        return;
    default: return;
    }
    // The slack keeps a 120 Hz clock's rounding from skipping a tick's Snapshot.
    if (now - last_snapshot_at >= 0.05 - 1e-6) {
        last_snapshot_at = now;
        send_snapshot(now);
    }
    if (now - last_status_at >= 2 - 1e-6) {
        last_status_at = now;
        send_status();
    }
}

void Match::check_mode_end(double now) {
    if (mode.rounds) {
        check_elimination(now);
        return;
    }
    const uint8_t target = settings.target;
    // A target of 0 means no score limit, so such a match runs until its clock is out.
    if (target == 0) return;
    if (mode.win_kind == 3 || mode.win_kind == 4) {
        if (red_score >= target || blue_score >= target) end(now);
    } else if (mode.win_kind == 5) {
        for (const auto& [id, p] : players) {
            if (!p.left && p.kills >= target) {
                end(now);
                return;
            }
        }
    }
}

// Moves everything tied to a side along with its players: red 5 and blue 3 become red 3 and blue
// 5, with the clans and captain turns exchanged too. Leavers are flipped as well, so their
// recorded team stays comparable with the final result. Teams from TeamNone up keep their value.
void Match::swap_sides() {
    for (auto& [id, p] : players) {
        if (p.team < TeamNone) p.team = uint8_t(1 - p.team);
    }
    for (auto& [account, l] : leavers) {
        if (l.team < TeamNone) l.team = uint8_t(1 - l.team);
    }
    std::swap(red_score, blue_score);
    std::swap(settings.red_clan, settings.blue_clan);
    std::swap(captain_turn[0], captain_turn[1]);
    sides_swapped = true;
    lkv::proto::ModeEvent e;
    e.kind = 24;
    e.a = 2;
    send_mode_event(e);
    send_status();
}

void Match::end(double now) {
    // Several paths lead here, such as the clock, the score limit and an empty match; the first
    // one decides the result and later calls do nothing.
    if (state_ == Ending || state_ == Finished) return;
    for (auto& [id, p] : players) {
        if (!p.left) anticheat_summary(p);
    }
    state_ = Ending;
    state_since = now;
    // 0 is red, 1 is blue and 2 is a draw. Modes without teams and win kind 2 have no winning side
    // and also give 2.
    const uint8_t result = mode.team && mode.win_kind != 2
                               ? (red_score > blue_score ? 0 : blue_score > red_score ? 1 : 2)
                               : 2;
    const Player* best = nullptr;
    for (const auto& [id, p] : players) {
        // The strict comparison leaves a tie with the lower id, as the map is walked in id order.
        // Bots compete as well.
        if (!p.left && (!best || p.kills > best->kills)) best = &p;
    }
    finished = true;
    winner = result;
    if (!mode.team && best) winner_account = best->account;
    // Rounds to the nearest minute with a floor of 1: 20 seconds give 1, 89 seconds give 1 and 90
    // seconds give 2.
    const double played = std::floor((now - playing_since) / 60 + 0.5);
    const uint32_t minutes = played < 2 ? 1 : uint32_t(played);
    const bool progress = !server->options().no_progress;

    lkv::proto::MatchOver over;
    over.winner = result;
    over.winner_id = !mode.team && best ? best->id : 0;
    for (const auto& [id, p] : players) {
        if (p.left) continue;
        if (over.scores.size() < lkv::proto::MatchOver::kEntries) over.scores.push_back(score_entry(p));
        if (p.is_bot() || p.account == 0 || p.team == TeamObserver || settings.mode == 7 || !progress) continue;
        if (over.rewards.size() >= lkv::proto::MatchOver::kEntries) continue;
        lkv::proto::RewardLine r;
        r.soldier = id;
        if (mode.win_kind == 2) {
            // Winning at least half the rounds counts: 3 of 5 gives 6 >= 5, while 2 of 5 gives 4
            // and fails. The minimum of 1 keeps a match with no rounds played from being a win for
            // everyone.
            r.won = 2 * p.horror_wins >= std::max<uint32_t>(rounds_played, 1);
        } else if (mode.team) {
            r.won = p.team == result;
        } else {
            // Comparing addresses works because best points into this same map, which does not
            // change during the loop.
            r.won = &p == best;
        }
        r.spare = 1;
        over.rewards.push_back(r);
    }
    over.match_id = recording.is_open() ? match_id : 0;
    over.no_progress = !progress;
    // Must come before recording.finish(), since broadcast also writes the message into the
    // recording.
    broadcast(lkv::proto::encode(over), true);

    // The last block and the end mark go out on the recording's writer task (in place they are
    // written now): the tick does not wait for the disk.
    recording.finish();
    // Only a report that goes out waits for an answer; Training and servers without progress
    // post none, and their side files must not wait for one forever.
    const bool posting = progress && settings.mode != 7;
    report_waiting = posting;
    end_pending = true;
    end_minutes = minutes;
    // An in-place recording is already closed and completes now. Otherwise update polls it for up
    // to a second, and the destructor is the last resort.
    if (recording.closed()) complete_end();
    eng::log::print(eng::log::info, "Match in room %u over: red %u, blue %u", unsigned(room->id),
                    unsigned(red_score), unsigned(blue_score));
}

void Match::complete_end() {
    // end, update and the destructor can all call this; clearing the flag first ensures that the
    // side file and the report go out once.
    if (!end_pending) return;
    end_pending = false;
    // Reached with the file still open when the wait ran out or the match is being destroyed.
    if (!recording.closed()) recording.close();
    // Through the writer task while it still runs.
    write_info(false);
    // Uses the minutes fixed when the match ended, so waiting for the disk does not lengthen the
    // reported time.
    if (report_waiting) send_report(server->now(), end_minutes);
}

}  // namespace lkvs
