// Stand-in until the lobby and rooms land: the channel list and inventory a joining player needs,
// nobody in channels or rooms.
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

void Server::send_channel_list(Peer& peer) {
    lkv::proto::ChannelList list;
    list.server_name = options_.name;
    list.revision = int32_t(channel_revision_);
    send_to(peer.id, lkv::proto::encode(list), true);
    lkv::proto::GamesState games;
    games.games = games_;
    send_to(peer.id, lkv::proto::encode(games), true);
}

void Server::send_inventory(Peer& peer) {
    if (!peer.soldier) return;
    lkv::proto::Inventory inventory;
    inventory.equipped = peer.soldier->equipped;
    inventory.coins = int32_t(peer.soldier->coins);
    send_to(peer.id, lkv::proto::encode(inventory), true);
}

void Server::leave_channel(Peer& peer) { peer.channel = 0; }
void Server::announce_lobby_user(Peer&) {}
void Server::send_room_state(Room&) {}
void Server::leave_room(Peer& peer, std::string_view) { peer.room = 0; }
void Server::after_match(Room&) {}
void Server::follow_friend(Peer&) {}
void Server::room_timers() {}
void Server::ready_timer() {}

}  // namespace lkvs
