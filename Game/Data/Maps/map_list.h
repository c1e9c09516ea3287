#pragma once
// The maps of the area archives, one entry per map id.
#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"

namespace kv1::data {

struct MapEntry {
    std::string id;    // unique within one list
    std::string path;  // normalised key of the ".map" entry
    std::string name;  // display name
    bool has_script = false;
};

// Every ".map" entry of the area library by id, in ascending id order; a "ground/" entry wins
// an id over others, otherwise the first key in key order. Empty without area archives.
std::vector<MapEntry> list_maps(const ClientFolder& folder);

}  // namespace kv1::data
