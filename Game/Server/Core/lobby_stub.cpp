// Stand-in until the inventory record lands: the inventory a joining player needs.
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

void Server::send_inventory(Peer& peer) {
    if (!peer.soldier) return;
    lkv::proto::Inventory inventory;
    inventory.equipped = peer.soldier->equipped;
    inventory.coins = int32_t(peer.soldier->coins);
    send_to(peer.id, lkv::proto::encode(inventory), true);
}

}  // namespace lkvs
