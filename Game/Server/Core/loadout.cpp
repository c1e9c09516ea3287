// A joined player's own choices of this server's pack items: loadout overrides and worn parts.
#include "Game/Server/Core/server.h"

namespace lkvs {

void Server::set_loadout(Peer&, const lkv::proto::SetLoadout&) {}
void Server::equip(Peer&, const lkv::proto::Equip&) {}

}  // namespace lkvs
