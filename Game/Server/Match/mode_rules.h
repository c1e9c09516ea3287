#pragma once
// What the per-mode rules share: reach, the use key, the events they announce, and one table of
// steps per mode. Each step returns true when it ended the round; the pass then stops at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Server/Match/match.h"

namespace lkvs::mode_rules_detail {

using Player = Match::Player;
using Item = Match::Item;

inline bool using_key(const Player& p) { return p.use_held_since > 0; }

// Horizontal distance within `radius`, height difference within `height`.
inline bool within(const eng::Vec3& at, const eng::Vec3& centre, float radius, float height = 200) {
    const float dx = at.x - centre.x, dz = at.z - centre.z;
    return dx * dx + dz * dz <= radius * radius && std::fabs(at.y - centre.y) <= height;
}
inline bool within_reach(const Player& p, const Item& item) { return within(p.pos, item.position, item.radius); }

// Seconds an action has run: from the later of the key going down and the action starting, so
// a key held on the way there gains nothing.
inline double held_for(const Player& p, double action_since, double now) {
    return now - std::max(p.use_held_since, action_since);
}

inline uint16_t add_capped(uint16_t value, uint32_t add) {
    return static_cast<uint16_t>(std::min<uint32_t>(uint32_t(value) + add, 65535));
}

// The tenths of a progress bar: the clients redraw only when they change.
inline int tenths(float progress) { return int(progress * 10); }

// Fisher-Yates from the second element on, each drawing from the match's generator.
template <class T>
void shuffle_from_second(std::vector<T>& list, std::mt19937& rng) {
    for (size_t i = 1; i < list.size(); ++i) {
        std::uniform_int_distribution<size_t> pick(0, i);
        std::swap(list[i], list[pick(rng)]);
    }
}

// An index into a non-empty list of `count`: the draw itself when it is already below.
inline size_t draw_index(std::mt19937& rng, size_t count) {
    const size_t d = rng();
    return d < count ? d : d % count;
}

void event(Match& m, uint8_t kind, uint32_t soldier, uint8_t team, uint8_t extra, const eng::Vec3& position,
           uint32_t value = 0);

// The carried item falls where it is and waits 40 s for someone to take or return it.
void drop_item(Match& m, Item& item, const eng::Vec3& at, double now);

using Step = bool (*)(Match& m, double now, double dt);

// Team Battle and Occupy.
bool bomb_rules(Match& m, double now, double dt);
bool carried_item_rules(Match& m, double now, double dt);
bool escape_rules(Match& m, double now, double dt);
bool occupy_rules(Match& m, double now, double dt);
// Horror Mode and Horror Mode 2.
bool horror_hosts(Match& m, double now, double dt);
bool horror2_pick_window(Match& m, double now, double dt);
bool horror2_items(Match& m, double now, double dt);
// Pirate Mode and Team Slayer.
bool pirate_cannons(Match& m, double now, double dt);
bool pirate_strongholds(Match& m, double now, double dt);
bool pirate_treasure(Match& m, double now, double dt);
bool slayer_pickups(Match& m, double now, double dt);

}  // namespace lkvs::mode_rules_detail
