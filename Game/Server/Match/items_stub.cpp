// Stand-in until the round's items land: a round builds no mode objects; blasts and horror items
// already work as the items rules have them, for the powers that use them.
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/server_map.h"

namespace lkvs {

// Only records whether the round has a map. The items list is left as it is.
void Match::reset_round_items(double) { items_built = map != nullptr; }
const Match::Item* Match::ticking_bomb() const {
    for (const Item& item : items) {
        if (item.kind == Item::Bomb && item.state >= 1 && item.state <= 3) return &item;
    }
    return nullptr;
}

// Targets are gathered by id and looked up again before each hit, as damage may change the players
// in between. Damage falls with distance until 80% of the radius and stays at a fifth from there
// to the edge; a hit of the ray on the way halves it.
void Match::blast(Player& attacker, const eng::Vec3& centre, float radius, float damage, uint16_t weapon,
                  double now) {
    std::vector<uint32_t> ids;
    for (const auto& [id, q] : players) {
        if (id != attacker.id && !q.left && q.alive && is_enemy(attacker, q)) ids.push_back(id);
    }
    for (uint32_t id : ids) {
        auto it = players.find(id);
        if (it == players.end() || !it->second.alive) continue;
        const eng::Vec3 target = it->second.pos + eng::Vec3{0, 90, 0};
        const float d = eng::length(target - centre);
        if (!(d <= radius)) continue;
        double amount = std::max(0.2, 1.0 - double(d) / radius) * damage;
        if (map) {
            eng::Bvh::Hit hit;
            map->collision.ray_cast(hit, centre + eng::Vec3{0, 50, 0}, target);
            if (hit.fraction < 1) amount *= 0.5;
        }
        // lround takes halves away from zero, so 12.5 becomes 13. Weapon 0xFFFF marks the kill as
        // the bomb's.
        apply_damage(attacker, it->second, int32_t(std::lround(amount)), 2, weapon, true, now,
                     weapon == 0xFFFF ? KillBomb : 0);
    }
}

// The stock belongs to the soldier behind the player's peer, so a player without either is
// refused. All checks pass before anything is spent, and the message carries what is left after
// the use.
bool Match::use_horror_item(Player& player, uint8_t item) {
    if (player.is_bot() || item >= player.horror_used.size()) return false;
    Peer* peer = server->find_peer(player.id);
    if (!peer || !peer->soldier) return false;
    uint16_t& stock = peer->soldier->horror[item];
    if (stock == 0) return false;
    --stock;
    ++player.horror_used[item];
    lkv::proto::HorrorItemUsed used;
    used.soldier = player.id;
    used.item = item;
    used.left = stock;
    broadcast(lkv::proto::encode(used), true);
    mode_dirty = true;
    return true;
}

}  // namespace lkvs
