/*
 * Reduces the area library's ".map" keys to one MapEntry per id, using a std::map that settles
 * duplicate ids and supplies the ascending order.
 */
#include "Game/Data/Maps/map_list.h"

#include <map>

#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map_keys.h"

namespace kv1::data {

namespace {

bool in_ground(const std::string& key) { return key.compare(0, 7, "ground/") == 0; }

}  // namespace

std::vector<MapEntry> list_maps(const ClientFolder& folder) {
    std::vector<MapEntry> out;
    auto library = folder.library(Kind::area);
    if (!library) return out;
    std::map<std::string, std::string> by_id;
    for (const auto& [key, handle] : library->list("", ".map")) {
        (void)handle;
        auto [it, added] = by_id.emplace(map_id_of_entry(key), key);
        // emplace keeps the first key, so a "ground/" key replaces only a holder from elsewhere:
        // "aaa/kv_m_a.map" gives way to "ground/kv_m_a.map".
        if (!added && in_ground(key) && !in_ground(it->second)) it->second = key;
    }
    out.reserve(by_id.size());
    for (const auto& [id, key] : by_id) {
        MapEntry e;
        e.id = id;
        e.path = key;
        e.name = map_display_name(key);
        // A script counts whether it lies beside the map or at the top level under the bare file
        // name.
        e.has_script = library->find(std::string(path_without_extension(key)) + ".xml").has_value() ||
                       library->find(std::string(base_name(key)) + ".xml").has_value();
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace kv1::data
