/*
 * Reads text files of the lobby library through a ClientFolder, decodes them to UTF-8 and parses
 * the tab-separated map-name list into MapName records.
 */
#include "Game/Data/Archives/lobby_text.h"

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/keys.h"

namespace kv1::data {

std::optional<std::string> read_lobby_text(const ClientFolder& folder, std::string_view name) {
    auto bytes = folder.read(Kind::lobby, name);
    if (!bytes) return std::nullopt;
    return decode_text(*bytes);
}

std::vector<MapName> parse_map_names(std::string_view text) {
    std::vector<MapName> out;
    for (std::string_view line : eng::split(text, '\n')) {
        if (line.empty() || line[0] == '#') continue;
        // split trims every field, which also drops a CR at the line's end.
        std::vector<std::string_view> fields = eng::split(line, '\t');
        // A line holds an id and one to six texts. The upper limit also keeps i - 1 inside the six
        // slots of texts in the loop below.
        if (fields.size() < 2 || fields.size() > 7) continue;
        MapName record;
        if (!eng::parse_int(fields[0], record.id)) continue;
        // Field 0 is the id, so field i lands in texts[i - 1]; slots without a field stay empty.
        for (size_t i = 1; i < fields.size(); ++i) record.texts[i - 1] = std::string(fields[i]);
        out.push_back(std::move(record));
    }
    return out;
}

std::vector<MapName> read_map_names(const ClientFolder& folder) {
    auto text = read_lobby_text(folder, "MapName.txt");
    if (!text) return {};
    return parse_map_names(*text);
}

}  // namespace kv1::data
