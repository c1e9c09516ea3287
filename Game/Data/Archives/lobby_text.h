#pragma once
// Text files of the lobby library: the map-name list ("MapName.txt") and the notice.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv1::data {

class ClientFolder;

// The decoded text of a lobby file, or nothing when it is missing or unreadable.
std::optional<std::string> read_lobby_text(const ClientFolder& folder, std::string_view name);

// One line of "MapName.txt".
struct MapName {
    int32_t id = 0;
    // [0] map file name (maybe with "kv_m_" and an extension), [1] display name, [2] mission
    // name, [3] attack text (side 0), [4] defend text (side 1), [5] not used.
    std::array<std::string, 6> texts;
};

// Lines of a decoded map-name file, in file order; bad lines are skipped.
std::vector<MapName> parse_map_names(std::string_view text);
// "MapName.txt" of the lobby library; empty when missing.
std::vector<MapName> read_map_names(const ClientFolder& folder);

}  // namespace kv1::data
