#pragma once
// The server's content packs: loaded and checked at start, laid out for the map cache, offered to
// joining players in the manifest and sent to them on request at a paced rate.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Proto/pack_transfer.h"

namespace lkv::pack {
class Registry;
}

namespace lkvs {

class Server;
class MapCache;
struct Peer;

// A pack download under way for one peer.
struct PackSend {
    std::string pack;  // the pack's sha256
    uint32_t offset = 0;
    double last_sent = 0;     // server clock of the last chunk or queue notice
    double requested_at = 0;  // server clock of the latest accepted request
};

struct ServedPack {
    std::string id;
    std::string sha256;
    uint32_t size = 0;
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
};

// Fault flags a host may set so that the server sends what a client must refuse.
enum PackFault : uint32_t {
    PackFaultRaw = 0x01,
    PackFaultCount = 0x02,
    PackFaultManifestByte = 0x04,
    PackFaultChunkByte = 0x08,
    PackFaultNoChunks = 0x10,
    PackFaultHugeSize = 0x20,
    PackFaultDamage = 0x40,
};

class ServerPacks {
public:
    static constexpr uint64_t kMaxTotal = 52'428'800;
    static constexpr size_t kMaxManifest = 0x300000;
    static constexpr size_t kChunksPerTick = 4;
    static constexpr size_t kMaxBacklog = 7;

    ServerPacks();
    ~ServerPacks();  // removes the lay-out folder; leaves the registry alone
    ServerPacks(const ServerPacks&) = delete;
    ServerPacks& operator=(const ServerPacks&) = delete;

    // Into the registry bound to the calling thread. `flags`: the low byte of the fault word.
    bool load(const std::filesystem::path& folder, MapCache& maps, std::string* error, uint32_t flags);
    void unload(MapCache& maps);
    uint64_t total_bytes() const;
    size_t count() const { return packs_.size(); }
    std::vector<std::string> pack_ids() const;
    const std::string& manifest_id() const { return manifest_id_; }
    const std::string& manifest() const { return manifest_; }
    const std::vector<ServedPack>& packs() const { return packs_; }
    const std::filesystem::path& layout_folder() const { return layout_folder_; }
    double budget() const { return budget_; }

    void send_manifest(Server& server, Peer& peer);
    void on_content_request(Server& server, Peer& peer, const lkv::proto::ContentRequest& request);
    void pace(Server& server, double now);

private:
    bool load_checked(const std::filesystem::path& folder, MapCache& maps, std::string* error);
    void load_raw(const std::filesystem::path& folder);
    const ServedPack* find(const std::string& sha256) const;

    std::vector<ServedPack> packs_;
    std::string manifest_;
    std::string manifest_id_;
    std::filesystem::path layout_folder_;
    lkv::pack::Registry* installed_in_ = nullptr;
    uint32_t flags_ = 0;
    double budget_ = 0;
    double last_refill_ = 0;
    // Peers given a transfer (some may have ended it or gone since): pace looks at these alone,
    // not at every peer every tick.
    std::vector<uint32_t> transfers_;
};

}  // namespace lkvs
