// Stand-in until the inventory record and friends land: the inventory a joining player needs,
// and no friend to follow.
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

void Server::follow_friend(Peer&) {}

}  // namespace lkvs
