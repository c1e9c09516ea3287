/*
 * Answers which maps exist, what they are called and which fit a mode. Traits are loaded late: a
 * mode question first runs bring_up_to_date, which asks the loader for listed maps that have no
 * traits yet and keeps the results in map_catalogue. Later questions reuse them until
 * packs_remounted drops the pack maps and marks the catalogue stale. Titles need no traits, so
 * they can be asked for before anything is loaded.
 */
#include "Game/Client/App/map_catalogue.h"

#include <algorithm>
#include <utility>

#include "Engine/Core/strings.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Rules/pack_registry.h"

namespace lkv {

namespace {

constexpr std::string_view kHotMaps[] = {"shanghai", "missile", "desertcamp", "satellite",
                                         "canyon"};

}  // namespace

// Goes byte by byte without a locale, so "D-o c.K_9!" becomes "dock9" and a name with no ASCII
// letter or digit becomes empty.
std::string fold_map_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(c);
        }
    }
    return out;
}

bool is_hot_map(std::string_view key) {
    return std::find(std::begin(kHotMaps), std::end(kHotMaps), key) != std::end(kHotMaps);
}

MapCatalogue::LoadTraits load_traits_from(const kv1::data::ClientFolder& folder) {
    return [&folder](const kv1::data::MapEntry& entry) -> std::optional<MapTraits> {
        std::optional<kv1::data::Map> map = kv1::data::load_map(folder, entry.id, 4, nullptr);
        if (!map) return std::nullopt;
        MapTraits traits = MapTraits::of(*map);
        traits.key = entry.id;
        return traits;
    };
}

// The first record in file order whose file name or title folds to the same text wins.
const kv1::data::MapName* MapCatalogue::find_map_note(std::string_view key) const {
    const std::string k = fold_map_name(eng::to_lower(key));
    for (const kv1::data::MapName& record : map_names) {
        std::string n = eng::to_lower(record.texts[0]);
        // "Kv_M_Dock.map" is lower-cased, loses the five characters of its prefix and is cut at
        // the first dot, leaving "dock". The prefix must go before folding, which would strip its
        // underscores.
        if (n.size() > 4 && n.compare(0, 5, "kv_m_") == 0) n.erase(0, 5);
        if (!n.empty()) n = n.substr(0, n.find('.'));
        if (k == fold_map_name(n)) return &record;
        if (k == fold_map_name(record.texts[1])) return &record;
    }
    return nullptr;
}

std::string MapCatalogue::map_title(std::string_view key) const {
    if (const pack::MapDef* def = pack::map_by_id(key)) return def->title;
    if (const kv1::data::MapName* note = find_map_note(key)) return note->texts[1];
    // This comparison is exact, unlike the folded one for notes, so "Town" does not find the id
    // "town".
    for (const kv1::data::MapEntry& entry : maps) {
        if (entry.id == key) return entry.name;
    }
    return std::string(key);
}

void MapCatalogue::bring_up_to_date() {
    // An empty catalogue is tried again on each call, even when it is not marked stale.
    if (!map_catalogue.empty() && !map_catalogue_stale) return;
    for (const kv1::data::MapEntry& entry : maps) {
        // Skipping known keys limits a refresh to maps that were dropped or did not load before.
        const bool known = std::any_of(map_catalogue.begin(), map_catalogue.end(),
                                       [&](const MapTraits& t) { return t.key == entry.id; });
        if (known || !load_) continue;
        if (std::optional<MapTraits> traits = load_(entry)) {
            // The key must equal the list's id, or the check above would miss this map and add it
            // twice.
            traits->key = entry.id;
            map_catalogue.push_back(std::move(*traits));
        }
    }
    map_catalogue_stale = false;
}

void MapCatalogue::sort_by_title(std::vector<std::string>& keys) const {
    // Compares titles, not keys; maps with equal titles keep the order they came in.
    std::stable_sort(keys.begin(), keys.end(), [this](const std::string& a, const std::string& b) {
        return map_title(a) < map_title(b);
    });
}

std::vector<std::string> MapCatalogue::maps_for_mode(uint8_t mode, bool all,
                                                     const GamesConfig& games) {
    bring_up_to_date();
    std::vector<std::string> kept;
    for (const MapTraits& t : map_catalogue) {
        if (mode_fits_map(mode, t) && (all || games.map_on(t.key))) kept.push_back(t.key);
    }
    sort_by_title(kept);
    std::vector<std::string> out;
    // The random keys are added after sorting so that they stay on top. With a single map there is
    // nothing to draw from.
    if (kept.size() >= 2) {
        out.emplace_back(kAllRandom);
        if (std::any_of(kept.begin(), kept.end(), [](const std::string& k) { return is_hot_map(k); })) {
            out.emplace_back(kHotRandom);
        }
    }
    out.insert(out.end(), kept.begin(), kept.end());
    return out;
}

uint8_t MapCatalogue::map_objective(std::string_view key, const GamesConfig& games) {
    // Called for its side effect of filling the catalogue; the list itself is dropped.
    maps_for_mode(0, false, games);
    for (const MapTraits& t : map_catalogue) {
        if (t.key == key) return t.objective;
    }
    return 0;
}

std::vector<std::string> MapCatalogue::all_maps() {
    // With `all` set the switched-off maps are not asked about, so a default config will do.
    const GamesConfig every;
    std::vector<std::string> out;
    for (uint8_t mode = 0; mode < 12; ++mode) {
        for (std::string& key : maps_for_mode(mode, true, every)) {
            // The random keys come back with the modes' lists but are not maps.
            if (key == kAllRandom || key == kHotRandom) continue;
            if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(std::move(key));
        }
    }
    sort_by_title(out);
    return out;
}

void MapCatalogue::packs_remounted() {
    map_catalogue.erase(std::remove_if(map_catalogue.begin(), map_catalogue.end(),
                                       [](const MapTraits& t) { return t.key.rfind("x-", 0) == 0; }),
                        map_catalogue.end());
    // Without the flag the entries that remain would make bring_up_to_date return early.
    map_catalogue_stale = true;
}

}  // namespace lkv
