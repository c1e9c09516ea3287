// The round's mode objects, built from the server map at every round reset, the horror items a
// human spends, and the blast of an explosion.
#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/soldiers.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

constexpr size_t kSupplyPoints = 8;

bool is_bomb_object(const kv1::data::MissionObject& o) { return eng::to_lower(o.type) == "bomb"; }

}  // namespace

// Needs the map and does nothing without it, leaving items_built as it was. The order matters: the
// reachable set comes first, because the carried item's radius and the nav points use it, then the
// mode's objects, then a nav point for each item.
void Match::reset_round_items(double) {
    if (!map) return;
    items_built = true;
    // A map that arrives during the round rebuilds its objects; what players dropped stays.
    std::erase_if(items, [](const Item& i) { return i.kind != Item::DroppedWeapon && i.kind != Item::Pickup; });
    const NavGrid& nav = map->nav;
    // Filled once and then kept for later rounds. It starts from the first spawn point not of kind
    // 1 that has a node, and stays empty if there is none.
    if (reachable.empty()) {
        for (const ServerMap::SpawnPoint& s : map->spawns) {
            if (s.kind == 1) continue;
            const int32_t node = nav.nearest_node(lkv::ground_probe(move, map->collision, s.position));
            if (node < 0) continue;
            reachable = nav.reachable_from(node);
            break;
        }
    }

    // The index counts items of the same kind already present, so they number 0, 1, 2 in build
    // order and stop at 255. The returned reference holds only until the next item is added, since
    // the vector may move.
    auto add = [this](uint8_t kind, uint8_t owner, const eng::Vec3& at, float radius) -> Item& {
        uint8_t n = 0;
        for (const Item& i : items) n += i.kind == kind && n < 255;
        Item item;
        item.kind = kind;
        item.owner = owner;
        item.index = n;
        item.position = item.home = at;
        item.radius = radius;
        return items.emplace_back(item);
    };
    // Red's goals all share index 0; with goals for both sides they are numbered.
    auto goals = [&](bool both_sides) {
        for (const kv1::data::EvacuationZone& z : map->evacuation_zones) {
            if (!both_sides && z.blue) continue;
            Item& goal = add(Item::Goal, z.blue ? 1 : 0, z.position, z.radius);
            if (!both_sides) goal.index = 0;
        }
    };

    switch (settings.mode) {
    case lkv::ModeTeamBattle:
        switch (map->traits.objective) {
        case lkv::MapTraits::BombSites:
            for (const kv1::data::MissionObject& o : map->mission_objects) {
                if (is_bomb_object(o)) add(Item::BombSite, 2, o.position, 250);
            }
            break;
        case lkv::MapTraits::TakeBack:
            place_carried_item();
            goals(false);
            break;
        case lkv::MapTraits::Escape: {
            goals(false);
            uint16_t red = 0;
            for (const auto& [id, p] : players) red += !p.left && p.team == TeamRed && red < 65535;
            // Half the red side rounded up, and at least one: 5 players need 3, 2 need 1, and an
            // empty side still needs 1.
            escapes_needed = uint16_t(std::max((uint32_t(red) + 1) / 2, 1u));
            break;
        }
        case lkv::MapTraits::BringHomeFirst:
            place_carried_item();
            goals(true);
            break;
        default: break;
        }
        break;
    case lkv::ModeOccupy:
        for (const kv1::data::EvacuationZone& z : map->evacuation_zones) add(Item::OccupyPoint, 2, z.position, z.radius);
        place_carried_item();
        break;
    case lkv::ModeHorror2: {
        const size_t supplies = std::min(map->ammobox_spawns.size(), kSupplyPoints);
        for (size_t i = 0; i < supplies; ++i) {
            Item& s = add(Item::Supply, 2, map->ammobox_spawns[i], 120);
            s.state = 1;
            // For a supply this field is the kind it gives, 0 to 5, not a distance. State 1 above
            // makes it ready from the start of the round.
            s.home_radius = uint16_t(rng() % 6);
        }
        if (!map->npc_spawns.empty()) {
            const size_t at = rng() % map->npc_spawns.size();
            add(Item::Hostage, 2, map->npc_spawns[at], 150);
        }
        break;
    }
    case lkv::ModePirate: {
        // A copy, because the shared map must not be reordered. The stable sort keeps the map's
        // own order among marks that team_order ranks equal, so the numbering does not vary
        // between rounds.
        std::vector<kv1::data::WaterMark> marks = map->water_marks;
        std::stable_sort(marks.begin(), marks.end(),
                         [](const auto& a, const auto& b) { return team_order(a.location, b.location); });
        for (const kv1::data::WaterMark& w : marks) add(Item::Stronghold, 2, w.position, std::max(150.0f, w.radius));
        projectiles.clear();
        for (const lkv::CannonPoint& c : lkv::pirate_ship_points(settings.map)) {
            Item& battery = add(Item::ShipBattery, 2, c.position, 170);
            // A battery keeps the direction it faces in home, not a position.
            battery.home = c.facing;
        }
        Item& treasure = add(Item::Treasure, 2, {}, 150);
        treasure.timer = treasure_at;
        break;
    }
    default: break;
    }

    for (Item& item : items) {
        // Searches within 300 or the item's radius, whichever is larger: a bomb site of 250 looks
        // 300 far. With no allowed node the item's own position serves.
        const int32_t node = nav.first_allowed_node(item.position, reachable, std::max(300.0f, item.radius));
        item.nav_point = node >= 0 ? eng::Vec3{nav.nodes[size_t(node)].x, nav.nodes[size_t(node)].y,
                                               nav.nodes[size_t(node)].z}
                                   : item.position;
    }
    mode_dirty = true;
}

// Takes the first mission object that is neither a bomb site nor a silolcd file, and adds nothing
// if there is none. The radius is the estimated route length from the reachable set, or 150
// without an estimate. home_radius is the same value cut to 16 bits.
void Match::place_carried_item() {
    if (!map) return;
    for (const kv1::data::MissionObject& o : map->mission_objects) {
        if (is_bomb_object(o)) continue;
        const std::string file = eng::to_lower(o.file_name);
        if (file.size() > 6 && file.find("silolcd") != std::string::npos) continue;
        Item item;
        item.kind = Item::Carried;
        item.owner = 2;
        item.position = item.home = o.position;
        const float estimate = map->nav.route_estimate(o.position, reachable);
        item.radius = estimate > 0 ? estimate : 150;
        item.home_radius = uint16_t(std::clamp(item.radius, 0.0f, 65535.0f));
        items.push_back(item);
        return;
    }
}

// The pointer leads into items, so it must not be kept across a change to that list.
const Match::Item* Match::ticking_bomb() const {
    for (const Item& item : items) {
        if (item.kind == Item::Bomb && item.state >= 1 && item.state <= 3) return &item;
    }
    return nullptr;
}

// Every check comes before the stock is touched, so a refusal spends and sends nothing. The stock
// is a reference into the soldier's own record, so the spending lasts there, while horror_used
// counts uses for this player and stops at 65535.
bool Match::use_horror_item(Player& p, uint8_t item) {
    if (p.is_bot() || item >= p.horror_used.size()) return false;
    Soldier* soldier = server->soldier_of(p.id);
    if (!soldier) return false;
    uint16_t& stock = soldier->horror[item];
    if (stock == 0) return false;
    --stock;
    if (p.horror_used[item] < 65535) ++p.horror_used[item];
    lkv::proto::HorrorItemUsed used;
    used.soldier = p.id;
    used.item = item;
    used.left = stock;
    broadcast(lkv::proto::encode(used), true);
    mode_dirty = true;
    return true;
}

// Collects ids first and looks each target up again, because damage to one may change the players.
// Damage falls in a straight line to a floor of a fifth, and anything in the way halves it. With
// 100 damage and radius 1000, 500 away gives 50, 900 away gives 20, or 10 behind a wall.
void Match::blast(Player& attacker, const eng::Vec3& centre, float radius, float damage, uint16_t weapon, double now) {
    std::vector<uint32_t> targets;
    for (const auto& [id, p] : players) {
        if (&p != &attacker && !p.left && p.alive && is_enemy(attacker, p)) targets.push_back(id);
    }
    for (uint32_t id : targets) {
        Player* target = find_player(id);
        if (!target || !target->alive) continue;
        const eng::Vec3 aim = target->pos + eng::Vec3{0, 90, 0};
        const float d = eng::length(aim - centre);
        // Written as a negation so that a distance that is not a number is skipped too.
        if (!(d <= radius)) continue;
        double amount = std::max(0.2, 1.0 - double(d) / radius) * damage;
        if (map) {
            eng::Bvh::Hit hit;
            // The ray starts 50 above the centre, so ground right at the blast does not count as
            // cover.
            map->collision.ray_cast(hit, centre + eng::Vec3{0, 50, 0}, aim);
            if (hit.fraction < 1) amount *= 0.5;
        }
        if (!std::isfinite(amount)) continue;
        // Clamped before the cast, since converting a double outside the int32_t range is
        // undefined.
        const int32_t rounded = int32_t(std::clamp(std::round(amount), -2147483648.0, 2147483647.0));
        apply_damage(attacker, *target, rounded, 2, weapon, true, now, weapon == lkv::kNoWeaponNumber ? KillBomb : 0);
    }
}

}  // namespace lkvs
