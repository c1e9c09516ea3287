// The per-tick rules of the game modes: one table of steps per mode, the effects that ran out,
// and when the mode state goes out again; and the mode events every rule announces.
#include "Game/Server/Match/mode_rules.h"

#include <array>
#include <initializer_list>

#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

using namespace mode_rules_detail;

namespace {

// Pairs a mode with its steps, run in the listed order each tick. A step returns true once it has
// finished the round, and the rest of that tick's rules are then skipped.
struct ModeTable {
    uint8_t mode;
    std::initializer_list<Step> steps;
};

// Team Battle's bomb, item and escape rules each act only on their own map objective.
const ModeTable kTables[] = {
    {lkv::ModeTeamBattle, {bomb_rules, carried_item_rules, escape_rules}},
    {lkv::ModeOccupy, {carried_item_rules, occupy_rules}},
    {lkv::ModeHorror, {horror_hosts}},
    {lkv::ModeHorror2, {horror2_pick_window, horror2_items}},
    {lkv::ModePirate, {pirate_cannons, pirate_strongholds, pirate_treasure}},
    {lkv::ModeTeamSlayer, {slayer_pickups}},
};

// The round's items need the server map; when it came after the round began they are built now.
// Everything a player was handed at the round's start, and every pending respawn, survives the
// second reset: a dead player would otherwise never come back.
void late_build(Match& m, double now) {
    struct Kept {
        uint8_t role, undead_kind, next_undead_kind, team, picking_kind;
        int32_t max_health;
        double pick_until, respawn_at;
        bool respawn_in_place;
    };
    std::map<uint32_t, Kept> kept;
    // Keyed by player id and held by value, so nothing here depends on the player records staying
    // as they are during the reset.
    for (const auto& [id, p] : m.players) {
        kept[id] = {p.role,       p.undead_kind,  p.next_undead_kind, p.team,           p.picking_kind,
                    p.max_health, p.pick_until,   p.respawn_at,       p.respawn_in_place};
    }
    const auto turn = m.captain_turn;
    const bool hosts = m.hosts_chosen;
    const double clock = m.mode_clock;
    // What players dropped before the map came lies where it fell; the reset clears the list.
    std::vector<Match::Item> drops;
    for (const Match::Item& i : m.items) {
        if (i.kind == Match::Item::DroppedWeapon || i.kind == Match::Item::Pickup) drops.push_back(i);
    }
    m.reset_round(now);
    // The drops go ahead of the newly built items, which shifts the index of each of those. Code
    // that keeps an item index across this call would point at another item.
    m.items.insert(m.items.begin(), drops.begin(), drops.end());
    m.captain_turn = turn;
    m.hosts_chosen = hosts;
    // Only ModeHorror gets its old clock back; in the other modes the clock stays as the reset
    // leaves it.
    if (m.settings.mode == lkv::ModeHorror) m.mode_clock = clock;
    for (auto& [id, p] : m.players) {
        const auto it = kept.find(id);
        // A player with no saved entry keeps what the reset gave him.
        if (it == kept.end()) continue;
        const Kept& k = it->second;
        p.role = k.role;
        p.undead_kind = k.undead_kind;
        p.next_undead_kind = k.next_undead_kind;
        p.team = k.team;
        p.picking_kind = k.picking_kind;
        p.max_health = k.max_health;
        p.pick_until = k.pick_until;
        p.respawn_at = k.respawn_at;
        p.respawn_in_place = k.respawn_in_place;
    }
}

// Zeroes the timers that have run out, where 0 means that no effect is running. Because of the
// zeroing, an expiry marks the mode state dirty once and not on each later tick. A timer equal to
// now has already run out.
void expire_effects(Match& m, double now) {
    bool changed = false;
    for (auto& [id, p] : m.players) {
        for (double* until : {&p.speed_until, &p.jump_until, &p.search_until, &p.rage_until, &p.protected_until,
                              &p.cleanse_until}) {
            if (*until > 0 && *until <= now) {
                *until = 0;
                changed = true;
            }
        }
    }
    if (changed) m.mode_dirty = true;
}

}  // namespace

// Runs one tick of the mode: builds the items if the map came late, takes the mode's steps in
// table order, ends effects that ran out, then sends the mode state if it is due.
void Match::mode_rules(double now) {
    // The step is held to 0.25 s, so after a 3 s stall a point being occupied gains 0.025 and not
    // 0.3. A clock that went back counts as no time.
    const double dt = std::clamp(now - mode_tick_at, 0.0, 0.25);
    mode_tick_at = now;
    if (!items_built && map && state_ == Playing) late_build(*this, now);
    for (const ModeTable& table : kTables) {
        if (table.mode != settings.mode) continue;
        for (Step step : table.steps) {
            // Once the round is over, the later steps, the expiry of effects and the sending of
            // the state are all left out for this tick.
            if (step(*this, now, dt) || state_ != Playing) return;
        }
    }
    expire_effects(*this, now);
    const double since = now - mode_state_sent_at;
    // Changes go out at most every 0.1 s, and an unchanged state once a second. A change made 0.04
    // s after the last sending waits another 0.06 s.
    if ((mode_dirty && since >= 0.1) || (!mode_dirty && since >= 1.0)) send_mode_state(now);
}

// Sends the event reliably to the match and marks the mode state dirty, so that the state follows
// soon after. An event of a listed kind that names a soldier also adds one to his mission count.
void Match::send_mode_event(const lkv::proto::ModeEvent& e) {
    broadcast(lkv::proto::encode(e), true);
    mode_dirty = true;
    static constexpr std::array<uint8_t, 8> kMissions = {1, 3, 8, 9, 14, 15, 16, 18};
    // Soldier 0 means that nobody caused the event, as when a dropped item goes home by itself.
    if (std::find(kMissions.begin(), kMissions.end(), e.kind) == kMissions.end() || e.soldier == 0) return;
    if (Player* p = find_player(e.soldier)) p->missions = add_capped(p->missions, 1);
}

namespace mode_rules_detail {

// The team travels in field a, with 0 for red, 1 for blue and 2 for neither side; the extra value,
// often the item's index, travels in b.
void event(Match& m, uint8_t kind, uint32_t soldier, uint8_t team, uint8_t extra, const eng::Vec3& position,
           uint32_t value) {
    lkv::proto::ModeEvent e;
    e.kind = kind;
    e.soldier = soldier;
    e.value = value;
    e.a = team;
    e.b = extra;
    e.position = position;
    m.send_mode_event(e);
}

// Leaves a carried item lying in state 2, where carried_item_rules lets it be picked up or brought
// back. Its timer sends it home after 40 s: dropped at 100, it returns at 140.
void drop_item(Match& m, Item& item, const eng::Vec3& at, double now) {
    item.state = 2;
    item.position = at;
    item.holder = 0;
    item.since = now;
    item.timer = now + 40;
    item.capturer = 2;
    item.radius = 150;
    item.progress = 0;
    event(m, 6, 0, 2, item.index, at);
}

namespace {

// Without a map this gives 0, which none of the rules here looks for, so the bomb and escape rules
// stay idle until there is one.
uint8_t objective(const Match& m) { return m.map ? m.map->traits.objective : 0; }

// Gives an index and not a pointer, because adding to or erasing from the item list can move its
// entries. -1 means that there is none.
int first_of_kind(const Match& m, uint8_t kind) {
    for (size_t i = 0; i < m.items.size(); ++i) {
        if (m.items[i].kind == kind) return int(i);
    }
    return -1;
}

// Puts the item back in state 0 at its home, undoing the radius that drop_item set. The returner
// is 0 when time and not a defender brought it back.
void send_home(Match& m, Item& item, uint32_t returner, uint8_t team) {
    item.state = 0;
    item.position = item.home;
    item.capturer = 2;
    item.progress = 0;
    item.radius = item.home_radius;
    event(m, 7, returner, team, item.index, item.home);
}

}  // namespace

// The bomb is an item that exists only once planting begins. Its state goes from 1 (planting) to 2
// (planted), moves between 2 and 3 (being defused), and ends at 4 (gone off) or 5 (defused). The
// step returns true only for those two ends, both of which finish the round.
bool bomb_rules(Match& m, double now, double) {
    if (objective(m) != 1) return false;
    int b = first_of_kind(m, Item::Bomb);

    // Planting: the first red player using the key at a site; once begun, only the planter.
    if (b < 0 || m.items[size_t(b)].state == 1) {
        Player* planter = nullptr;
        int site = -1;
        for (auto& [id, p] : m.players) {
            if (p.left || !p.alive || p.team != TeamRed || !using_key(p)) continue;
            // While a planting is under way, only the player who began it is considered.
            if (b >= 0 && m.items[size_t(b)].holder != id) continue;
            for (size_t i = 0; i < m.items.size(); ++i) {
                if (m.items[i].kind == Item::BombSite && within(p.pos, m.items[i].position, 250)) {
                    site = int(i);
                    break;
                }
            }
            // With no bomb yet, a player away from the sites is passed over and the search goes
            // on. With one begun, the search stops at its planter even if no site is near him.
            if (site >= 0 || b >= 0) {
                planter = &p;
                break;
            }
        }
        if (planter && site >= 0) {
            if (b < 0) {
                Item bomb;
                bomb.kind = Item::Bomb;
                bomb.state = 1;
                bomb.owner = 2;
                bomb.index = m.items[size_t(site)].index;
                bomb.holder = planter->id;
                // The bomb lies where the planter stood, not at the middle of the site, and later
                // distances are measured from there.
                bomb.position = bomb.nav_point = planter->pos;
                bomb.radius = 200;
                bomb.capturer = 2;
                bomb.since = now;
                m.items.push_back(bomb);
                b = int(m.items.size() - 1);
                event(m, 0, planter->id, 0, bomb.index, planter->pos);
            }
            Item& bomb = m.items[size_t(b)];
            // Five seconds of holding the key are a full planting, so 2 s show as 0.4.
            bomb.progress = float(std::min(1.0, held_for(*planter, bomb.since, now) / 5));
            m.mode_dirty = true;
            if (bomb.progress >= 1) {
                bomb.state = 2;
                // The fuse runs 35 s from the end of the planting, and a defusal in progress does
                // not stop it.
                bomb.timer = now + 35;
                bomb.progress = 0;
                bomb.holder = planter->id;
                planter->use_held_since = 0;
                event(m, 1, planter->id, 0, bomb.index, bomb.position);
                eng::log::print(eng::log::info, "Match %u: %s planted the bomb at site %c", m.match_id,
                                planter->name.c_str(), char('A' + bomb.index));
            }
        }
    }

    // A planting whose planter stopped, died, left or walked off is dropped whole.
    if (b >= 0 && m.items[size_t(b)].state == 1) {
        const Item& bomb = m.items[size_t(b)];
        const Player* p = m.find_player(bomb.holder);
        // Erasing the item throws away the progress too, so the next attempt starts from zero. The
        // return is needed because b no longer points at the bomb.
        if (!p || !p->alive || !using_key(*p) || !within(p->pos, bomb.position, 250)) {
            m.items.erase(m.items.begin() + b);
            m.mode_dirty = true;
            return false;
        }
    }
    if (b < 0) return false;
    Item& bomb = m.items[size_t(b)];

    if (bomb.state == 2 || bomb.state == 3) {
        if (bomb.state == 3) {
            const Player* d = m.find_player(bomb.holder);
            // The defuser is checked anew each tick. If he fails, the bomb is back in state 2 with
            // no progress, and the search below may take another blue player in the same tick.
            if (!d || !d->alive || !using_key(*d) || d->team != TeamBlue || !within(d->pos, bomb.position, 200)) {
                bomb.state = 2;
                bomb.holder = 0;
                bomb.progress = 0;
                m.mode_dirty = true;
            }
        }
        if (bomb.state == 2) {
            for (auto& [id, p] : m.players) {
                if (p.left || !p.alive || p.team != TeamBlue || !using_key(p) || !within(p.pos, bomb.position, 200)) continue;
                bomb.state = 3;
                bomb.holder = id;
                bomb.since = now;
                event(m, 2, id, 1, bomb.index, bomb.position);
                break;
            }
        }
        if (bomb.state == 3) {
            // A holder is sure to exist here: either the check above found him or the loop has
            // just taken him from the players.
            Player& d = *m.find_player(bomb.holder);
            // Seven seconds are a full defusal, so 3.5 s show as 0.5. This comes before the fuse
            // check, so a defusal completed on the very tick the fuse runs out still wins.
            bomb.progress = float(std::min(1.0, held_for(d, bomb.since, now) / 7));
            m.mode_dirty = true;
            if (bomb.progress >= 1) {
                bomb.state = 5;
                event(m, 3, d.id, 1, bomb.index, bomb.position);
                eng::log::print(eng::log::info, "Match %u: %s defused the bomb", m.match_id, d.name.c_str());
                m.finish_round(1, 2, now);
                return true;
            }
        }
        if (now >= bomb.timer) {
            bomb.state = 4;
            // Copied, since the blast needs the place after finish_round, when the bomb's entry in
            // the list should no longer be relied on.
            const eng::Vec3 at = bomb.position;
            event(m, 4, bomb.holder, 0, bomb.index, at);
            eng::log::print(eng::log::info, "Match %u: the bomb went off", m.match_id);
            m.finish_round(0, 2, now);
            // The round is decided before the blast does its harm. The blast is given the first
            // red player who has not left, dead or alive; with no such player there is none.
            for (auto& [id, p] : m.players) {
                if (p.left || p.team != TeamRed) continue;
                m.blast(p, at, 1500, 200, 0xFFFF, now);
                break;
            }
            return true;
        }
    }
    return false;
}

// The carried item is in state 0 at home, 1 in a player's hands, 2 dropped and 3 delivered. A tick
// handles either an item lying about or one being carried, and only a delivery finishes the round
// and returns true.
bool carried_item_rules(Match& m, double now, double) {
    const int i = first_of_kind(m, Item::Carried);
    if (i < 0) return false;
    Item& item = m.items[size_t(i)];
    // Under this objective both teams may pick the item up; otherwise only red does, and blue can
    // only return it.
    const bool either_side = m.settings.mode == lkv::ModeTeamBattle && objective(m) == 4;

    if (item.state == 0 || item.state == 2) {
        bool returning = false;
        for (auto& [id, p] : m.players) {
            if (p.left || !p.alive || p.team > TeamBlue) continue;
            // Measured in all three axes from a point 110 above the player's position, not from
            // the position itself.
            if (eng::length(p.pos + eng::Vec3{0, 110, 0} - item.position) > item.radius) continue;
            if (p.team == TeamRed || either_side) {
                item.state = 1;
                item.holder = id;
                item.capturer = 2;
                item.progress = 0;
                event(m, 5, id, p.team, item.index, p.pos);
                break;
            }
            if (item.state != 2) continue;
            // A defender standing on the dropped item carries it back in 3 s.
            returning = true;
            // The time starts when the first defender arrives and belongs to the item, not to him.
            // If one stands there for 1 s and another takes over without a gap, 2 s more are
            // enough.
            if (item.capturer != 1) {
                item.capturer = 1;
                item.since = now;
            }
            item.progress = float(std::min(1.0, (now - item.since) / 3));
            m.mode_dirty = true;
            if (item.progress >= 1) send_home(m, item, id, 1);
        }
        // With no defender left on the item, the return starts over from zero the next time.
        if (item.state == 2 && !returning && item.capturer == 1) {
            item.capturer = 2;
            item.progress = 0;
            m.mode_dirty = true;
        }
        if (item.state == 2 && now >= item.timer) send_home(m, item, 0, 2);
        return false;
    }
    if (item.state != 1) return false;

    Player* holder = m.find_player(item.holder);
    if (!holder || !holder->alive) {
        // If the holder's record is gone, the item falls at the place it last followed him to.
        drop_item(m, item, holder ? holder->pos : item.position, now);
        return false;
    }
    item.position = holder->pos;
    const bool occupy = m.settings.mode == lkv::ModeOccupy;
    for (const Item& goal : m.items) {
        // In ModeOccupy any occupy point takes the item; elsewhere it must be a goal owned by the
        // holder's own team.
        const bool fits = occupy ? goal.kind == Item::OccupyPoint
                                 : goal.kind == Item::Goal && goal.owner == holder->team;
        if (!fits || !within(holder->pos, goal.position, goal.radius)) continue;
        // No branch above acts on state 3, so a delivered item can be neither picked up nor sent
        // home.
        item.state = 3;
        if (occupy) holder->mode_feats = add_capped(holder->mode_feats, 1);
        event(m, 8, holder->id, holder->team, item.index, holder->pos);
        eng::log::print(eng::log::info, "Match %u: %s brought the item home", m.match_id, holder->name.c_str());
        m.finish_round(holder->team, 2, now);
        return true;
    }
    return false;
}

// Takes red players who reach a red goal out of the round and counts them, then ends the round for
// red when enough are out.
bool escape_rules(Match& m, double now, double) {
    if (objective(m) != 3) return false;
    for (auto& entry : m.players) {
        const uint32_t id = entry.first;
        Player& p = entry.second;  // a named reference: clang cannot capture structured bindings
        if (p.left || !p.alive || p.team != TeamRed) continue;
        const bool out = std::any_of(m.items.begin(), m.items.end(), [&](const Item& g) {
            return g.kind == Item::Goal && g.owner == 0 && within_reach(p, g);
        });
        if (!out) continue;
        // Not being alive keeps an escaped player from being counted again on the next tick. He is
        // taken out directly, without the handling of a death, and his role tells him apart from
        // the fallen.
        p.alive = false;
        p.role = ModeRoleEscaped;
        p.respawn_at = -1;
        m.escaped = add_capped(m.escaped, 1);
        // The running count has to fit the event's one byte, so it stops at 255 there while the
        // match's own count may go on.
        event(m, 9, id, 0, uint8_t(std::min<uint16_t>(m.escaped, 255)), p.pos);
        eng::log::print(eng::log::info, "Match %u: %s escaped (%u of %u)", m.match_id, p.name.c_str(),
                        unsigned(m.escaped), unsigned(m.escapes_needed));
    }
    // Checked after the loop, so all who got out on this tick count. A need of 0 means that
    // escapes cannot end the round; without that test it would end at once.
    if (m.escapes_needed >= 1 && m.escaped >= m.escapes_needed) {
        m.finish_round(0, 2, now);
        return true;
    }
    return false;
}

// Moves each point not yet red by who stands on it: red alone raises it, no red lets it fall, and
// both sides together hold it still. More red players do not make it faster. A full point turns
// red, and the round ends when all of them are.
bool occupy_rules(Match& m, double now, double dt) {
    bool any = false, all_red = true;
    for (Item& point : m.items) {
        if (point.kind != Item::OccupyPoint) continue;
        any = true;
        // A red point is settled: it is no longer contested and does not clear all_red.
        if (point.owner == 0) continue;
        uint32_t first_red = 0;
        int red = 0, blue = 0;
        for (const auto& [id, p] : m.players) {
            if (p.left || !p.alive || !within_reach(p, point)) continue;
            if (p.team == TeamRed && red++ == 0) first_red = id;
            if (p.team == TeamBlue) ++blue;
        }
        const float before = point.progress;
        if (red > 0 && blue == 0) {
            // Ten seconds fill a point from empty, so a tick of 0.25 s adds 0.025. It empties at
            // the same pace.
            point.progress = float(std::min(1.0, point.progress + dt / 10));
            point.capturer = 0;
            point.holder = first_red;
        } else if (red == 0) {
            point.progress = float(std::max(0.0, point.progress - dt / 10));
        }
        // Progress moves on nearly every tick, so the state is marked only when the value in
        // tenths changes.
        if (tenths(point.progress) != tenths(before)) m.mode_dirty = true;
        if (point.progress >= 1) {
            point.owner = 0;
            // Every living red player in reach scores for the capture, but the event, and the
            // mission count with it, goes only to the first one found.
            for (auto& [id, p] : m.players) {
                if (!p.left && p.alive && p.team == TeamRed && within_reach(p, point)) p.mode_score = add_capped(p.mode_score, 1);
            }
            event(m, 14, first_red, 0, point.index, point.position);
        } else {
            all_red = false;
        }
    }
    // Without the test for any, a map with no occupy points would count as fully taken and end the
    // round at once.
    if (any && all_red) {
        m.finish_round(0, 2, now);
        return true;
    }
    return false;
}

}  // namespace mode_rules_detail

}  // namespace lkvs
