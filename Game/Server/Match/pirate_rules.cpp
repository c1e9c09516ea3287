// Pirate Mode's strongholds and their points every 3 s, its treasure; Team Slayer's pickups.
#include "Game/Server/Match/mode_rules.h"
#include "Game/Server/World/server_map.h"

namespace lkvs::mode_rules_detail {

// The balls fly before anyone counts the strongholds: a burst may clear one.
bool pirate_cannons(Match& m, double now, double dt) {
    m.step_projectiles(now, dt);
    return false;
}

// Taking an enemy stronghold has two stages. Its progress is first drained to 0, which makes it
// neutral, and only then filled to 1 for the new owner. Both run at 0.125 a second, so a side
// standing there alone needs 8 s for each, 16 s in all.
bool pirate_strongholds(Match& m, double now, double dt) {
    std::array<uint32_t, 2> owned{};
    for (Item& s : m.items) {
        if (s.kind != Item::Stronghold) continue;
        bool red = false, blue = false;
        for (const auto& [id, p] : m.players) {
            if (p.left || !p.alive || p.team > TeamBlue || !within_reach(p, s)) continue;
            (p.team == TeamRed ? red : blue) = true;
        }
        // One side alone gives its own team number, 0 for red and 1 for blue. The value 2 stands
        // for nobody as well as for both teams, so the branch below looks at red again to tell an
        // empty stronghold from a contested one.
        const uint8_t presence = red == blue ? 2 : red ? 0 : 1;
        const float before = s.progress;
        if (presence == 2) {
            // Left alone, a half-taken neutral stronghold falls back over 24 s; a contested one holds.
            if (s.owner == 2 && s.progress > 0 && !red) s.progress = float(std::max(0.0, s.progress - dt / 24));
        } else if (presence == s.owner) {
            // An owner standing there alone repairs a partly drained stronghold at once, not over
            // time.
            s.progress = 1;
            s.capturer = 2;
        } else {
            s.capturer = presence;
            if (s.owner == 2) {
                s.progress = float(std::min(1.0, s.progress + dt * 0.125));
                if (s.progress >= 1) {
                    s.owner = presence;
                    for (auto& [id, p] : m.players) {
                        // The plunder goes to living members of the capturing team who are within
                        // reach at this moment; those who helped earlier and walked off or died
                        // get nothing.
                        if (p.left || !p.alive || p.team != presence || !within_reach(p, s)) continue;
                        p.plunder = add_capped(p.plunder, 3);
                        p.mode_score = p.plunder;
                    }
                    event(m, 15, 0, presence, s.index, s.position);
                }
            } else {
                s.progress = float(std::max(0.0, s.progress - dt * 0.125));
                if (s.progress <= 0) {
                    s.owner = 2;
                    m.mode_dirty = true;
                }
            }
        }
        // Single steps are tiny, so the flag is set only when the change shows in tenths.
        if (tenths(s.progress) != tenths(before)) m.mode_dirty = true;
        // A neutral stronghold has owner 2, which would index past the two counters. Counting
        // here, after the changes above, lets a stronghold taken in this call count in a payment
        // made by the same call.
        if (s.owner < 2) ++owned[s.owner];
    }
    // The slack keeps a 120 Hz clock's rounding from stretching the 3 s steps.
    if (now - m.mode_clock >= 3 - 1e-6) {
        // The clock restarts from now, so a late call pays once and does not catch up: paid at
        // 3.5, the next payment is due at 6.5.
        m.mode_clock = now;
        m.red_score = add_capped(m.red_score, owned[0]);
        m.blue_score = add_capped(m.blue_score, owned[1]);
        if (owned[0] > 0 || owned[1] > 0) {
            m.mode_dirty = true;
            m.send_status();
        }
    }
    return false;
}

// The treasure's state is 0 while hidden, 1 while it lies open to all and 2 while its holder is
// opening it.
bool pirate_treasure(Match& m, double now, double) {
    Item* found = nullptr;
    for (Item& item : m.items) {
        if (item.kind == Item::Treasure) {
            found = &item;
            break;
        }
    }
    if (!found) return false;
    Item& t = *found;
    if (t.state == 0) {
        const std::vector<eng::Vec3>* spots = m.map ? &m.map->npc_spawns : nullptr;
        // Without a map or spots to draw from it stays hidden, and the test is made again on the
        // next call.
        if (now >= t.timer && spots && !spots->empty()) {
            t.state = 1;
            t.position = (*spots)[draw_index(m.rng, spots->size())];
            event(m, 16, 0, 2, 0, t.position);
        }
        return false;
    }
    Player* opener = nullptr;
    if (t.state == 2) {
        // The holder is checked anew on each call. Falling back to state 1 here, ahead of the
        // block below, lets another player take over within the same call, starting from zero
        // progress.
        opener = m.find_player(t.holder);
        if (!opener || !opener->alive || !using_key(*opener) || !within_reach(*opener, t)) {
            opener = nullptr;
            t.state = 1;
            t.holder = 0;
            t.progress = 0;
            m.mode_dirty = true;
        }
    }
    if (t.state == 1) {
        for (auto& [id, p] : m.players) {
            if (p.left || !p.alive || p.team > TeamBlue || !using_key(p) || !within_reach(p, t)) continue;
            t.state = 2;
            t.holder = id;
            t.since = now;
            opener = &p;
            break;
        }
    }
    if (!opener) return false;
    // Opening takes a hold of 3 s; after 1.5 s the progress is 0.5.
    t.progress = float(std::min(1.0, held_for(*opener, t.since, now) / 3));
    m.mode_dirty = true;
    if (t.progress < 1) return false;
    // Every score is 16-bit: the treasure's points stop at the top like the rest.
    uint16_t& score = opener->team == TeamRed ? m.red_score : m.blue_score;
    score = add_capped(score, 10);
    m.send_status();
    opener->plunder = add_capped(opener->plunder, 5);
    opener->mode_score = opener->plunder;
    opener->use_held_since = 0;
    event(m, 16, opener->id, opener->team, 1, t.position);
    t.state = 0;
    t.holder = 0;
    t.progress = 0;
    t.timer = now + 60;
    return false;
}

// A pickup stays in the list only while its state is 0. The loop just marks the spent ones,
// because erasing from the vector while walking it would invalidate the iteration.
bool slayer_pickups(Match& m, double now, double) {
    for (Item& item : m.items) {
        if (item.kind != Item::Pickup || item.state != 0) continue;
        // Expiry is tested before reach, so a pickup whose time is up goes without an event even
        // if someone stands on it.
        if (now >= item.timer) {
            item.state = 1;
            continue;
        }
        for (const auto& [id, p] : m.players) {
            if (p.left || !p.alive || !within_reach(p, item)) continue;
            item.state = 1;
            event(m, 21, id, p.team, 0, item.position);
            break;
        }
    }
    const size_t before = m.items.size();
    std::erase_if(m.items, [](const Item& i) { return i.kind == Item::Pickup && i.state != 0; });
    if (m.items.size() != before) m.mode_dirty = true;
    return false;
}

}  // namespace lkvs::mode_rules_detail
