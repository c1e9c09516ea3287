// Stand-in until the map cache lands: no data folder; only the maps handed in by insert.
#include "Game/Server/Core/map_cache.h"

namespace lkvs {

MapCache::MapCache() = default;
MapCache::~MapCache() = default;

bool MapCache::set_data_folder(const std::filesystem::path&) { return false; }
void MapCache::reset(const std::filesystem::path&) {}
bool MapCache::has_data_folder() const { return false; }
// Hands the request back without looking it up, so an empty or unknown name passes through and the
// caller's seed state does not advance.
std::string MapCache::pick_map(uint8_t, const std::string& requested, uint64_t&, const lkv::GamesConfig&,
                               const std::vector<std::string>&) {
    return requested;
}
size_t MapCache::map_count() const { return 0; }

std::shared_ptr<const ServerMap> MapCache::get(const std::string& name) {
    // Held until the shared pointer is copied out, so an insert on another thread cannot change
    // the tree mid-search.
    std::lock_guard lock(mutex_);
    const auto it = inserted_.find(name);
    return it == inserted_.end() ? nullptr : it->second;
}

void MapCache::insert(std::string name, std::shared_ptr<const ServerMap> map) {
    std::lock_guard lock(mutex_);
    // A repeated name replaces the earlier map; whoever already got that one keeps it alive.
    inserted_[std::move(name)] = std::move(map);
}

}  // namespace lkvs
