// Stand-in until the inventory record lands: the inventory a joining player needs.
#include <algorithm>

#include "Game/Proto/proto.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/shop_config.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

void Server::send_inventory(Peer& peer) {
    if (!peer.soldier) return;
    lkv::proto::Inventory inventory;
    inventory.equipped = peer.soldier->equipped;
    inventory.coins = int32_t(peer.soldier->coins);
    // The pack weapons and forces held here, by their numbers in the mounted packs; one whose term
    // ran out or whose pack is gone is left out.
    const int64_t wall = wall_now();
    const uint64_t now = wall > 0 ? uint64_t(wall) : 0;
    for (const Soldier::CustomItem& c : peer.soldier->custom) {
        if (c.expiry != 0 && c.expiry <= now) continue;
        const uint32_t seconds = c.expiry == 0 ? lkv::proto::kForGood
                                               : uint32_t(std::min<uint64_t>(c.expiry - now, lkv::proto::kForGood - 1));
        if (c.kind == lkv::ShopWeapon) {
            const lkv::WeaponDef* w = lkv::pack::weapon_by_name(c.key);
            if (!w || inventory.weapons.size() >= lkv::proto::Inventory::kWeapons) continue;
            inventory.weapons.push_back(uint16_t(w->number));
            inventory.weapon_terms.push_back({uint16_t(w->number), seconds, 100});
        } else if (c.kind == lkv::ShopForce) {
            const lkv::ForceDef* f = lkv::pack::force_by_name(c.key);
            if (!f || inventory.forces.size() >= lkv::proto::Inventory::kForces) continue;
            inventory.forces.push_back(f->number);
            inventory.force_terms.push_back({f->number, seconds, 0});
        }
    }
    send_to(peer.id, lkv::proto::encode(inventory), true);
}

}  // namespace lkvs
