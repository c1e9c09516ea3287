#pragma once
// The server's maps: built from the Stonewatch client folder (and the packs' lay-out) on tasks of
// their own, shared with the server thread under the cache's own lock. The map side fills this
// in; until then a stand-in holds no maps.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Game/Rules/channels.h"

namespace lkvs {

struct ServerMap;

class MapCache {
public:
    MapCache();
    ~MapCache();
    MapCache(const MapCache&) = delete;
    MapCache& operator=(const MapCache&) = delete;

    // False when the folder yields no maps.
    bool set_data_folder(const std::filesystem::path& folder);
    // A new data folder (the packs' lay-out); empty drops it.
    void reset(const std::filesystem::path& folder);
    bool has_data_folder() const;
    // The map to play for a room: the requested one when usable, else a pick by the seed.
    std::string pick_map(uint8_t mode, const std::string& requested, uint64_t& state,
                         const lkv::GamesConfig& games, const std::vector<std::string>& channel_maps);
    size_t map_count() const;

    // The prepared map of that name, or null while it is not (yet) there.
    std::shared_ptr<const ServerMap> get(const std::string& name);
    // A map built by the caller (tests, the simulator, the synthetic arena).
    void insert(std::string name, std::shared_ptr<const ServerMap> map);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const ServerMap>> inserted_;
};

}  // namespace lkvs
