#pragma once
// The client's maps from three sources joined: the area archives' map list, the records of
// "MapName.txt" and the maps of mounted content packs. The App holds one catalogue and answers
// the map questions of its pages through it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/lobby_text.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/modes.h"

namespace kv1::data {
class ClientFolder;
}  // namespace kv1::data

namespace lkv {

// Lower-cased (ASCII) with everything but ASCII letters and digits removed.
std::string fold_map_name(std::string_view text);

// Random-map keys a room may name instead of a map; the server picks when the match starts.
inline constexpr std::string_view kAllRandom = "allrandom";
inline constexpr std::string_view kHotRandom = "hotrandom";
bool is_hot_map(std::string_view key);

class MapCatalogue {
public:
    // Loads one map of the list and gives its traits; nothing when it does not load.
    using LoadTraits = std::function<std::optional<MapTraits>(const kv1::data::MapEntry&)>;

    std::vector<kv1::data::MapEntry> maps;       // in the start-up loader's order
    std::vector<kv1::data::MapName> map_names;   // "MapName.txt" in file order
    std::vector<MapTraits> map_catalogue;        // traits of every map that loaded, in insertion order
    bool map_catalogue_stale = false;

    void set_loader(LoadTraits load) { load_ = std::move(load); }

    // The "MapName.txt" record of a map key, or null.
    const kv1::data::MapName* find_map_note(std::string_view key) const;
    // A pack map's name, the note's display name, the map list's name, else the key itself.
    std::string map_title(std::string_view key) const;
    // The keys playable in a mode, sorted by title; with two or more, "allrandom" first and
    // "hotrandom" when a hot map is among them. Unless `all`, maps the server switched off are
    // left out.
    std::vector<std::string> maps_for_mode(uint8_t mode, bool all, const GamesConfig& games);
    // The objective kind of a map's traits, 0 when it is not in the catalogue.
    uint8_t map_objective(std::string_view key, const GamesConfig& games);
    // Every playable map once, sorted by title.
    std::vector<std::string> all_maps();
    // Packs were mounted or unmounted: pack maps ("x-") go and are looked at again next time.
    void packs_remounted();

private:
    void bring_up_to_date();
    void sort_by_title(std::vector<std::string>& keys) const;

    LoadTraits load_;
};

// The catalogue's loader for a client folder (kept by reference, so it must outlive the
// catalogue): the map's world script (parts value 4), then MapTraits::of.
MapCatalogue::LoadTraits load_traits_from(const kv1::data::ClientFolder& folder);

}  // namespace lkv
