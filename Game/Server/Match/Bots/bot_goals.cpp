// Where bots go: the mode's objective read from the match's items (bomb sites and the bomb, the
// carried item and its goals, escape zones, occupy points, the hostage, the treasure and the
// strongholds), else the nearest enemy for the undead, a remembered point, the enemy's spawn area,
// and a random node of the bot's region as the last resort.
#include <cmath>
#include <limits>
#include <vector>

#include "Game/Rules/angles.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

using Item = Match::Item;

// Matches in list order, so with several items of one kind the earliest in the list wins. The
// result is null when the kind is absent and points into the vector, so it holds only while the
// list is unchanged.
const Item* first_of(const std::vector<Item>& items, uint8_t kind) {
    for (const Item& item : items)
        if (item.kind == kind) return &item;
    return nullptr;
}

// The nearest item of the kind that passes the test; a later one only when strictly nearer.
template <class Keep>
const Item* nearest_of(const std::vector<Item>& items, uint8_t kind, const eng::Vec3& from, Keep&& keep) {
    const Item* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    for (const Item& item : items) {
        if (item.kind != kind || !keep(item)) continue;
        const float d = eng::length(item.position - from);
        // The first candidate is taken whatever its distance. A position so far off that its
        // length overflows to infinity would fail `d < best_d` and be reported as no item at all.
        if (!best || d < best_d) {
            best = &item;
            best_d = d;
        }
    }
    return best;
}

// The bot may use an item of use radius R from where it stands: within 0.8 R across, 200 up or down.
bool within_use(const eng::Vec3& pos, const eng::Vec3& at, float radius) {
    // Both limits are inclusive: a radius of 250 gives 200 across, so a bot 200 away may use the
    // item and one 201 away may not. Height is tested apart from the flat distance, so a bot a
    // floor above is refused.
    return lkv::flat_distance(pos, at) <= 0.8f * radius && std::fabs(pos.y - at.y) <= 200;
}

// Head for the item's nav point, use it at its position.
bool at_nav_point(const Item& q, const eng::Vec3& pos, float radius, eng::Vec3& point, bool& use) {
    point = q.nav_point;
    use = within_use(pos, q.position, radius);
    return true;
}

// Head for the item's position; use it there when allowed.
bool at_position(const Item& q, const eng::Vec3& pos, float radius, bool allowed, eng::Vec3& point, bool& use) {
    point = q.position;
    use = allowed && within_use(pos, q.position, radius);
    return true;
}

}  // namespace

// True means `point` holds a place to head for; on false `point` is left as the caller had it.
// `use` is cleared first, so the branches that only set a point report no use. Nothing is changed
// in the match or the bot, and the rules are tried in order within each mode.
bool Match::bot_objective(const Player& bot, eng::Vec3& point, bool& use, double) const {
    use = false;
    const eng::Vec3& pos = bot.pos;
    switch (settings.mode) {
    case lkv::ModeTeamBattle: {
        if (!map) return false;
        switch (map->traits.objective) {
        case lkv::MapTraits::BombSites: {
            const Item* bomb = first_of(items, Item::Bomb);
            // States 2 and 3 both count as planted, the second being a bomb under defusal, so a
            // defuser at work does not send the others back to the sites.
            const bool planted = bomb && (bomb->state == 2 || bomb->state == 3);
            if (bot.team == TeamRed) {
                if (planted) {
                    point = bomb->position;
                    return true;
                }
                // While an unplanted bomb is in the list every red bot heads for it and only its
                // holder may use it. The split over the sites below is reached only when there is
                // no bomb item.
                if (bomb) return at_position(*bomb, pos, 250, bomb->holder == bot.id, point, use);
                // The attackers split over the sites by their places in the team: the roster seats
                // bots on the two sides in turn, so every red bot's id has the same lowest bit.
                const uint8_t wanted = bot.team_slot & 1;
                const Item* site =
                    nearest_of(items, Item::BombSite, pos, [&](const Item& s) { return s.index == wanted; });
                // With no site of the wanted index, any site will do: an odd slot wants index 1,
                // but goes to the nearest site if all have index 0.
                if (!site) site = nearest_of(items, Item::BombSite, pos, [](const Item&) { return true; });
                if (!site) return false;
                return at_nav_point(*site, pos, 250, point, use);
            }
            if (planted) {
                point = bomb->position;
                // Defusing asks for a closer approach than the other uses here: 160 across,
                // against the 200 that a radius of 250 would give.
                use = lkv::flat_distance(pos, bomb->position) <= 160 && std::fabs(pos.y - bomb->position.y) <= 200;
                return true;
            }
            // Bit 0 is the same for all bots of a side seated in turn, so bit 1 does the
            // splitting: ids ending in binary 01 and 11 give sites 0 and 1. Unlike red, blue takes
            // no other site when the wanted one is absent.
            const uint8_t wanted = (bot.id >> 1) & 1;
            const Item* site =
                nearest_of(items, Item::BombSite, pos, [&](const Item& s) { return s.index == wanted; });
            if (!site) return false;
            point = site->nav_point;
            return true;
        }
        case lkv::MapTraits::TakeBack:
        case lkv::MapTraits::BringHomeFirst: {
            const Item* carried = first_of(items, Item::Carried);
            if (!carried) return false;
            if (carried->state == 1) {
                if (carried->holder == bot.id) {
                    for (const Item& goal : items) {
                        if (goal.kind == Item::Goal && goal.owner == bot.team) {
                            point = goal.position;
                            return true;
                        }
                    }
                    return false;
                }
                if (const Player* carrier = find_player(carried->holder)) {
                    // An enemy carrier is run down at his own position. A teammate is escorted
                    // from 150 along the world's x axis, whichever way he faces: a carrier at x
                    // -650 gives -500.
                    point = is_enemy(bot, *carrier) ? carrier->pos : carrier->pos + eng::Vec3{150, 0, 0};
                    return true;
                }
            }
            // Also reached when the item is marked carried but its holder is not found; the bot
            // then goes to the item's last position. Only an item at home, state 0, has its nav
            // point used.
            point = carried->state == 0 ? carried->nav_point : carried->position;
            return true;
        }
        case lkv::MapTraits::Escape:
            for (const Item& goal : items) {
                if (goal.kind == Item::Goal && goal.owner == 0) {
                    point = goal.position;
                    return true;
                }
            }
            return false;
        default:
            return false;
        }
    }
    case lkv::ModeOccupy: {
        const Item* carried = first_of(items, Item::Carried);
        if (carried && carried->state == 1 && carried->holder == bot.id) {
            // The carrier takes the nearest point whoever owns it. With no point in the list he
            // falls through to the rules for the other bots.
            if (const Item* p = nearest_of(items, Item::OccupyPoint, pos, [](const Item&) { return true; })) {
                point = p->nav_point;
                return true;
            }
        }
        if (bot.team == TeamRed && carried && carried->state != 1 && carried->state != 3 && (bot.team_slot & 1)) {
            point = carried->state == 0 ? carried->nav_point : carried->position;
            return true;
        }
        // These bots get no objective, so `choose_goal` sends them on to its later choices.
        if (bot.team == TeamBlue && (bot.id & 1)) return false;
        // The test is against owner 0, red's number, for both teams: blue bots too pass over the
        // points red holds.
        const Item* p = nearest_of(items, Item::OccupyPoint, pos, [](const Item& q) { return q.owner != 0; });
        if (!p) return false;
        point = p->nav_point;
        return true;
    }
    case lkv::ModeHorror2: {
        // Leaves the undead to the hunt for the nearest enemy in `choose_goal`.
        if (bot.undead()) return false;
        const Item* hostage = first_of(items, Item::Hostage);
        if (!hostage || hostage->state != 0) return false;
        return at_nav_point(*hostage, pos, hostage->radius, point, use);
    }
    case lkv::ModePirate: {
        const Item* treasure = first_of(items, Item::Treasure);
        // A treasure in state 1 or 2 within 2500 comes before any stronghold; otherwise the bot
        // goes to the nearest one its team does not own, unowned ones included.
        if (treasure && (treasure->state == 1 || treasure->state == 2) &&
            eng::length(treasure->position - pos) <= 2500)
            return at_position(*treasure, pos, treasure->radius, true, point, use);
        const Item* hold =
            nearest_of(items, Item::Stronghold, pos, [&](const Item& s) { return s.owner != bot.team; });
        if (!hold) return false;
        point = hold->nav_point;
        return true;
    }
    default:
        return false;
    }
}

// Returns a node index, or -1 when there is no map, no brain or no node under the bot. Each source
// that yields no reachable node falls through to the next. The call changes the brain: it advances
// its random state and keeps the objective's node for later calls.
int32_t Match::choose_goal(Player& bot, double now) {
    if (!map || !bot.bot) return -1;
    BotBrain& b = *bot.bot;
    const NavGrid& grid = map->nav;
    const int32_t start = grid.nearest_node(bot.motion.position);
    if (start < 0) return -1;
    if (now < b.wander_until || b.skill == kBotTarget) return grid.random_node(b.rng, start);

    eng::Vec3 point;
    bool use = false;
    if (bot_objective(bot, point, use, now)) {
        const bool near = lkv::flat_distance(bot.pos, point) < 200;
        // Within 200 of the objective the bot stays on it and no number is drawn. Farther off, it
        // follows when the low two bits of the draw are not both zero, three times in four.
        const bool follow = near || (b.draw() & 3) != 0;
        if (follow) {
            // The distance is measured from the point of the last search, not the last call, so
            // slow drift adds up: two moves of 40 the same way make 80 and bring a new search.
            if (eng::length(point - b.objective_point) <= 60 && b.objective_node >= 0) return b.objective_node;
            b.objective_point = point;
            // Cleared before the search, so that if no candidate has a route the next call
            // searches again instead of returning the node of the old objective.
            b.objective_node = -1;
            const int32_t region = grid.nodes[size_t(start)].region;
            std::vector<int32_t> route;
            for (int32_t candidate : grid.nodes_near(point, region, 400, 250, 16)) {
                // Only the answer matters here; the route itself is dropped. A search put off for
                // lack of budget counts like no route, and the start node needs none.
                if (candidate == start || bot_route_between(start, candidate, route) == RouteAnswer::found) {
                    b.objective_node = candidate;
                    return candidate;
                }
            }
        }
    }

    if (bot.undead()) {
        const Player* prey = nullptr;
        float prey_d = std::numeric_limits<float>::infinity();
        for (const auto& [id, p] : players) {
            if (id == bot.id || p.left || !p.alive || !is_enemy(bot, p)) continue;
            const float d = eng::length(p.pos - bot.pos);
            if (!prey || d < prey_d) {
                prey = &p;
                prey_d = d;
            }
        }
        if (prey) {
            const int32_t node = grid.nearest_node(prey->pos + eng::Vec3{0, 20, 0});
            // Reachability follows the links' direction, so prey on a ledge that can only be
            // dropped from is given up and the later choices apply.
            if (node >= 0 && grid.can_reach(start, node)) return node;
        }
    }

    if (now < b.investigate_until) {
        const int32_t node = grid.nearest_node(b.last_known_point);
        if (node >= 0 && grid.can_reach(start, node)) return node;
    }

    std::vector<const ServerMap::SpawnPoint*> areas;
    const uint8_t enemy_kind = bot.team == TeamRed ? 1 : 0;
    for (const ServerMap::SpawnPoint& s : map->spawns)
        if (!mode.team || s.kind == enemy_kind) areas.push_back(&s);
    if (areas.empty()) return grid.random_node(b.rng, start);
    uint32_t pick = b.draw();
    // The empty list has already returned, so the remainder never divides by zero. With 3 areas a
    // draw of 7 picks index 1.
    if (pick >= areas.size()) pick %= uint32_t(areas.size());
    const int32_t node = grid.nearest_node(areas[pick]->position + eng::Vec3{0, 20, 0});
    // A region ignores the links' direction: a spawn area beyond a one-way drop is as good as none.
    if (node < 0 || grid.nodes[size_t(node)].region != grid.nodes[size_t(start)].region ||
        !grid.can_reach(start, node))
        return grid.random_node(b.rng, start);
    return node;
}

}  // namespace lkvs
