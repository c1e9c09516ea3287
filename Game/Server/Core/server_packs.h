#pragma once
// The server's content packs: loaded and checked at start, laid out for the map cache, offered to
// joining players in the manifest and sent to them on request at a paced rate. The packs side
// fills this in; until then a stand-in serves no packs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Proto/pack_transfer.h"

namespace lkvs {

class Server;
class MapCache;
struct Peer;

// A pack download under way for one peer.
struct PackSend {
    std::string pack;
    uint32_t offset = 0;
    uint32_t total = 0;
    double started = 0;
};

class ServerPacks {
public:
    ServerPacks();
    ~ServerPacks();
    ServerPacks(const ServerPacks&) = delete;
    ServerPacks& operator=(const ServerPacks&) = delete;

    bool load(const std::filesystem::path& folder, MapCache& maps, std::string* error, uint32_t flags);
    void unload(MapCache& maps);
    uint64_t total_bytes() const;
    size_t count() const;
    std::vector<std::string> pack_ids() const;
    const std::string& manifest_id() const;

    void send_manifest(Server& server, Peer& peer);
    void on_content_request(Server& server, Peer& peer, const lkv::proto::ContentRequest& request);
    void pace(Server& server, double now);

private:
    std::string manifest_id_;
};

}  // namespace lkvs
