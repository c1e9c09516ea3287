// Horror Mode's host undead, chosen 20 s into a round; Horror Mode 2's undead-kind choice
// window, its supply points and its hostage.
#include "Engine/Core/log.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/mode_rules.h"
#include "Game/Server/World/server_map.h"

namespace lkvs::mode_rules_detail {

// Waits for mode_clock, which is only armed when above zero, and acts at most once for as long as
// hosts_chosen stays set. The candidates are loaded, living players of the blue team who have not
// left. It returns false on every path, so it gives its caller no result beyond the state it
// changes.
bool horror_hosts(Match& m, double now, double) {
    if (m.hosts_chosen || !(m.mode_clock > 0) || now < m.mode_clock) return false;
    std::vector<Player*> humans;
    for (auto& [id, p] : m.players) {
        if (!p.left && p.loaded && p.alive && p.team == TeamBlue) humans.push_back(&p);
    }
    // One human alone cannot be hunted: the choice waits and the clock may still end the round.
    if (humans.size() < 2) {
        m.mode_clock = now + 5;
        m.mode_dirty = true;
        return false;
    }
    // The hosts are simply the first entries after this shuffle, so this order is the choice
    // itself.
    shuffle_from_second(humans, m.rng);
    // A quarter rounded down, but at least one: 2 to 7 humans give one host, 8 give two. With two
    // or more humans the index below stays in range.
    const size_t hosts = std::max<size_t>(humans.size() / 4, 1);
    for (size_t j = 0; j < hosts; ++j) {
        Player& h = *humans[j];
        h.role = ModeRoleHostUndead;
        h.undead_kind = lkv::force_body_kind(h.force);
        h.team = TeamRed;
        h.power_ready_at = {};
        h.self_bomb_used = false;
        h.speed_until = h.jump_until = h.search_until = 0;
        // Place, yaw and flag are set before respawn_due is called, since he is to rise where he
        // stands.
        h.death_pos = h.pos;
        h.death_yaw = h.yaw;
        h.respawn_in_place = true;  // he rises as an undead where he stands
        m.mode_dirty = true;
        m.respawn_due(h, now);
        event(m, 13, h.id, 0, 0, h.pos);
    }
    m.hosts_chosen = true;
    m.mode_dirty = true;
    eng::log::print(eng::log::info, "Match %u: %zu host zombie(s) of %zu", m.match_id, hosts, humans.size());
    return false;
}

// Closes each pick window whose time has run out. The player's undead_kind is not touched here, so
// he keeps the one he has.
bool horror2_pick_window(Match& m, double now, double) {
    for (auto& [id, p] : m.players) {
        if (p.picking_kind && now >= p.pick_until) {
            p.picking_kind = 0;
            m.mode_dirty = true;
        }
    }
    return false;
}

namespace {

// State 0 waits for a rescuer, state 2 is the 45 s pause after a rescue. The pause ends only when
// the map has a spawn spot to draw, otherwise the hostage stays in state 2.
void hostage(Match& m, Item& item, double now) {
    const std::vector<eng::Vec3>* spots = m.map ? &m.map->npc_spawns : nullptr;
    if (item.state == 2) {
        if (now >= item.timer && spots && !spots->empty()) {
            item.state = 0;
            item.position = (*spots)[draw_index(m.rng, spots->size())];
            m.mode_dirty = true;
        }
        return;
    }
    if (item.state != 0) return;
    Player* rescuer = nullptr;
    // The first fitting player in the order of the map counts, not the nearest. If that player
    // changes, the hold starts again from now.
    for (auto& [id, p] : m.players) {
        if (!p.left && p.alive && !p.undead() && within_reach(p, item) && using_key(p)) {
            rescuer = &p;
            break;
        }
    }
    if (!rescuer) {
        if (item.holder != 0 || item.progress != 0) m.mode_dirty = true;
        item.holder = 0;
        item.progress = 0;
        return;
    }
    if (item.holder != rescuer->id) {
        item.holder = rescuer->id;
        item.since = now;
    }
    const double held = held_for(*rescuer, item.since, now);
    // Progress runs from 0 to 1 over two seconds: a hold of 1 shows 0.5, and a hold of 2 completes
    // the rescue below.
    item.progress = float(std::min(1.0, held * 0.5));
    m.mode_dirty = true;
    if (held < 2) return;
    for (auto& [id, p] : m.players) {
        if (!p.left && p.alive && !p.undead()) p.health = p.max_health;
    }
    rescuer->rescues = add_capped(rescuer->rescues, 1);
    item.state = 2;
    item.progress = 0;
    item.holder = 0;
    item.timer = now + 45;
    rescuer->use_held_since = 0;
    event(m, 18, rescuer->id, rescuer->team, 0, item.position);
}

// State 1 is ready to take, state 0 waits for the timer. The first living human within reach takes
// it without pressing a key. home_radius holds the kind of supply here, 0 to 5, not a distance.
void supply(Match& m, Item& item, double now) {
    if (item.state == 0) {
        if (now >= item.timer) {
            item.state = 1;
            item.home_radius = uint16_t(m.rng() % 6);
            m.mode_dirty = true;
        }
        return;
    }
    if (item.state != 1) return;
    for (auto& [id, p] : m.players) {
        if (p.left || !p.alive || p.undead() || !within_reach(p, item)) continue;
        // Never lowers health: 80 plus 50 with a maximum of 100 gives 100, while 120 stays 120.
        const auto heal = [](Player& q, int32_t amount) {
            q.health = std::max(q.health, std::min(q.health + amount, q.max_health));
        };
        switch (item.home_radius) {
        case 0: heal(p, 50); break;
        case 1:
            for (auto& [qid, q] : m.players) {
                if (!q.left && q.alive && !q.undead()) heal(q, 30);
            }
            break;
        case 2:
            p.boost = 2.0f;
            p.boost_until = now + 15;
            break;
        case 3:
            p.boost = 3.0f;
            p.boost_until = now + 8;
            break;
        default: break;  // ammunition: the client refills it
        }
        item.state = 0;
        item.timer = now + 30;
        event(m, 17, id, p.team, uint8_t(item.home_radius), item.position);
        // This leaves the player loop, not the switch, so one supply serves one taker.
        break;
    }
}

}  // namespace

bool horror2_items(Match& m, double now, double) {
    for (Item& item : m.items) {
        if (item.kind == Item::Hostage) hostage(m, item, now);
        if (item.kind == Item::Supply) supply(m, item, now);
    }
    return false;
}

}  // namespace lkvs::mode_rules_detail
