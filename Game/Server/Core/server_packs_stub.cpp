// Stand-in until the server's packs land: no packs, a manifest of one empty piece.
#include "Game/Server/Core/server_packs.h"

#include "Game/Proto/wire.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

ServerPacks::ServerPacks() = default;
ServerPacks::~ServerPacks() = default;

// Success with nothing loaded, so a server start that depends on this result goes on without
// packs.
bool ServerPacks::load(const std::filesystem::path&, MapCache&, std::string*, uint32_t) { return true; }
void ServerPacks::unload(MapCache&) {}
uint64_t ServerPacks::total_bytes() const { return 0; }
size_t ServerPacks::count() const { return 0; }
std::vector<std::string> ServerPacks::pack_ids() const { return {}; }
const std::string& ServerPacks::manifest_id() const { return manifest_id_; }

// Sends one part with its default fields. A joining peer still needs a ManifestPart before it
// answers with Ready, so sending nothing would stall the join.
void ServerPacks::send_manifest(Server& server, Peer& peer) {
    lkv::proto::ManifestPart part;
    server.send_to(peer.id, lkv::proto::encode(part), true);
}
// Dropped without an answer, as there are no packs to send.
void ServerPacks::on_content_request(Server&, Peer&, const lkv::proto::ContentRequest&) {}
void ServerPacks::pace(Server&, double) {}

}  // namespace lkvs
