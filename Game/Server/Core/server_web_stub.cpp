// Stand-in until the web side of the server lands: no shop, heartbeat, presence, reach checks
// or recordings; stopping only waits briefly for requests already out.
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

void Server::send_shop_state(Peer& peer) {
    lkv::proto::ShopState state;
    send_to(peer.id, lkv::proto::encode(state), true);
}

void Server::heartbeat(bool) { last_heartbeat = now_; }
void Server::post_presence() {}
void Server::presence_all_gone() {
    if (link_ready_) link_.drain(3);
}
void Server::reach_checks() { last_reach_check = now_; }
void Server::prune_recordings() {}
void Server::pace_replay_sends() {}
void Server::list_recordings(Peer& peer) {
    send_to(peer.id, lkv::proto::encode(lkv::proto::StaffRecordingList{}), true);
}
bool Server::send_replay(Peer&, uint32_t, std::string* why) {
    if (why) *why = "This server keeps no recordings.";
    return false;
}
bool Server::recording_lists(uint32_t, uint64_t) const { return false; }

}  // namespace lkvs
