// Stand-in until the lobby and rooms land: the channel list and inventory a joining player needs,
// and bare seats for the invitation and vote code.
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
void Server::after_match(Room&) {}

// Just enough of a room for invitations and votes: seats come and go, a vote hears of it.
void Server::join_channel(Peer& peer, uint8_t channel) {
    if (find_channel(channel)) peer.channel = channel;
}

bool Server::join_room(Peer& peer, Room& room, bool observe, std::string& reason) {
    if (room.closing || room.seats.size() >= room.settings.players) {
        reason = room.closing ? "That room is closing." : "That room is full.";
        return false;
    }
    Room::Seat seat;
    seat.peer = peer.id;
    seat.team = observe ? 3 : 2;
    room.seats.push_back(seat);
    peer.room = room.id;
    return true;
}

void Server::leave_room(Peer& peer, std::string_view) {
    Room* room = find_room(peer.room);
    peer.room = 0;
    if (!room) return;
    std::erase_if(room->seats, [&](const Room::Seat& s) { return s.peer == peer.id; });
    end_vote(*room, false);
}
void Server::room_timers() {}
void Server::ready_timer() {}

}  // namespace lkvs
