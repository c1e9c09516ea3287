/*
 * Cuts archive keys into paths and names, and builds texture keys and map ids from them.
 */
#include "Game/Data/Maps/map_keys.h"

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"

namespace kv1::data {

std::string_view path_without_extension(std::string_view key) {
    return key.substr(0, extension_start(key, LeadingDot::starts_extension));
}

std::string_view base_name(std::string_view key) {
    std::string_view path = path_without_extension(key);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<EntryHandle> resolve_texture(const AssetLibrary& library, std::string_view map_key,
                                           std::string_view texture_name) {
    std::string_view path = path_without_extension(map_key);
    size_t slash = path.rfind('/');
    // The slash is kept, and a key without folders gives an empty prefix: "maps/a.map" with "wall"
    // becomes "maps/level1/wall".
    std::string wanted(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    wanted += "level1/";
    wanted += texture_name;
    return library.find_loose(wanted);
}

std::string map_id_of_entry(std::string_view path) {
    std::string stem = eng::to_lower(base_name(path));
    // A stem of exactly "kv_m_" passes the length test and becomes empty.
    if (stem.size() >= 5 && stem.compare(0, 5, "kv_m_") == 0) stem.erase(0, 5);
    if (path.size() >= 3 && path.substr(0, 2) == "x/") {
        size_t slash = path.find('/', 2);
        // The pack folder in the id keeps equally named maps of different packs apart. Without a
        // second slash, as in "x/a.map", the plain stem "a" is returned.
        if (slash != std::string_view::npos) return "x-" + eng::to_lower(path.substr(2, slash - 2)) + "-" + stem;
    }
    return stem;
}

}  // namespace kv1::data
