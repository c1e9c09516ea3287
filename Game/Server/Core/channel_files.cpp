/*
 * Loads and saves the channel list, the switched-off modes and maps, and the message of the day,
 * each in a config file of its own. A load that finds nothing usable falls back to defaults, or to
 * no message, instead of failing. A write builds a document, puts a fixed comment header in front
 * and replaces the file in one step. The save_edited functions run after a staff edit is already
 * live, so they turn a failed write into a log line and a reply to the editor and undo nothing.
 */
#include "Game/Server/Core/channel_files.h"

#include <algorithm>
#include <bit>
#include <system_error>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"

namespace lkvs {

namespace {

// Usable entries beyond this count are dropped without a log line.
constexpr size_t kMaxChannels = 64;

// The literal is split before 10.1 because a hex escape takes in the hex digits that follow it, so
// the 1 and 0 would become part of \xA7.
constexpr char kChannelsHeader[] =
    "# This server's channels (Docs/UniversalServerDeploy.md \xC2\xA7"
    "10.1). The Owner edits them in the game (F9, Channels).\n"
    "# kind: Free, Training, Officers, Sharpshooter, Clan War, Scrim, Event, Staff. Ranks are "
    "inclusive, 0 (Private) to 74.\n";

constexpr char kGamesHeader[] =
    "# What this server plays: its Game Masters switch game types and maps off in the game (F9, "
    "Games).\n"
    "# modes_off: TB, TDM, SB, SNP, CTC, CPT, HOR, TRN, TS, OCC, HR2, PIR (or the full names). "
    "maps_off: level ids.\n";

constexpr char kMotdHeader[] =
    "# The message of the day, as this server's Owner or Server Admins last set it in the game "
    "(F9, Channels).\n"
    "# It stands in for the motd of server.cfg; delete this file to go back to that one.\n";

// drop is a set of single characters, not a substring: "nco_officers_lounge" without " &_" gives
// "ncoofficerslounge".
std::string without(std::string_view text, std::string_view drop) {
    std::string out;
    for (char c : text) {
        if (drop.find(c) == std::string_view::npos) out.push_back(c);
    }
    return out;
}

// Builds strings of its own, so the result outlives the parsed document the list came from.
std::vector<std::string> list_items(std::string_view list) {
    std::vector<std::string> out;
    for (std::string_view item : eng::split(list, ',', true)) out.emplace_back(item);
    return out;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

// Bit m stands for mode m, and names come out in bit order: bits 0, 2 and 11 give "TB,SB,PIR". An
// empty mask gives an empty string. mode_mask_from_list is the way back.
std::string mode_list(uint16_t mask) {
    std::vector<std::string> names;
    for (uint8_t m = 0; m < lkv::kModeCount; ++m) {
        if ((mask >> m) & 1) names.emplace_back(lkv::mode_info(m).short_name);
    }
    return joined(names);
}

// The text is put together in memory first, so a document that cannot be written out returns false
// before the file on disk is touched.
bool write_document(const std::filesystem::path& path, const char* header, const eng::cfg::Document& doc) {
    std::string body;
    if (!doc.write(body)) return false;
    const std::string text = header + body;
    return eng::fs::write_atomic(path, text.data(), text.size());
}

// Fills in defaults for missing keys and limits numbers before they are narrowed. It refuses
// nothing itself; load_channels leaves that to validate.
lkv::ChannelInfo read_channel(const eng::cfg::Section& s) {
    lkv::ChannelInfo c;
    // Clamped before the cast, which would otherwise wrap: 257 would turn into channel 1. A
    // missing or negative id becomes 0, which validate refuses.
    c.id = static_cast<uint8_t>(std::clamp(s.get_int("id", 0), 0, 255));
    c.name = s.get_string("name");
    c.kind = channel_kind_from_text(s.get_string("kind", "free"));
    c.min_rank = s.get_int("min_rank", 0);
    c.max_rank = s.get_int("max_rank", 74);
    c.min_kd = s.get_float("min_kd", 0);
    const int32_t capacity = s.get_int("capacity", 300);
    // Anything below 2, negative values included, becomes 1, and 99999 becomes 4096 before it has
    // to fit 16 bits. The limit to the server's slots comes later, in validate.
    c.capacity = static_cast<uint16_t>(capacity < 2 ? 1 : std::min(capacity, 4096));
    c.modes = mode_mask_from_list(s.find("modes"));
    c.maps = list_items(s.find("maps"));
    c.hidden = s.get_bool("hidden", false);
    // Without an order key the id is used, so a file with no orders sorts by channel number.
    c.order = static_cast<uint8_t>(std::clamp(s.get_int("order", c.id), 0, 255));
    return c;
}

// The log gets the full path, the editor only the file name. done_text is used only when the write
// succeeded.
EditFileResult edit_result(bool written, const char* what, const std::filesystem::path& path,
                           std::string_view done_text) {
    if (written) return {EditSaved::saved, std::string(done_text)};
    eng::log::print(eng::log::error, "%s: %s cannot be written (the change is live but not saved)", what,
                    path.string().c_str());
    return {EditSaved::live_not_saved,
            eng::format("The change is live but not saved: %s cannot be written, so it lasts only "
                        "until the server restarts.",
                        path.filename().string().c_str())};
}

}  // namespace

uint8_t channel_kind_from_text(std::string_view text) {
    // Indexed by kind number; nullptr marks a kind that has no extra word here and is matched by
    // its name alone.
    static const char* const kShortWords[8] = {"training", "officers", "sharpshooter", nullptr,
                                               nullptr,    "free",     nullptr,        nullptr};
    const std::string value = eng::to_lower(eng::trim(text));
    const std::string reduced = without(value, " &_");
    for (uint8_t k = 0; k < 8; ++k) {
        const std::string name = eng::to_lower(lkv::channel_kind_name(k));
        // Tried first as typed in lower case, then with spaces, "&" and "_" taken out: "clan_war"
        // and "Clan War" both reduce to "clanwar". The whole text must match, so "clan" alone
        // falls through to 5.
        if (value == name || reduced == without(name, " &")) return k;
        if (kShortWords[k] && reduced == kShortWords[k]) return k;
    }
    return 5;
}

uint16_t mode_mask_from_list(std::string_view list) {
    uint16_t mask = 0;
    for (std::string_view item : eng::split(list, ',', true)) {
        for (uint8_t m = 0; m < lkv::kModeCount; ++m) {
            const lkv::ModeInfo& info = lkv::mode_info(m);
            if (eng::iequals(item, info.short_name) || eng::iequals(item, info.name)) {
                // Setting a bit twice changes nothing, so "TB, tdm, Team battle" gives 0b11. The
                // cast is needed because the OR is done in unsigned int.
                mask = static_cast<uint16_t>(mask | (1u << m));
            }
        }
    }
    return mask;
}

// Takes the usable channels from the file and falls back to the defaults only when none is left.
// One bad entry therefore costs that entry, while a parse error costs the whole file.
ChannelsFile load_channels(const std::filesystem::path& path, uint16_t slots) {
    ChannelsFile out;
    const std::string shown = path.string();
    const std::optional<std::string> text = path.empty() ? std::nullopt : eng::fs::read_text(path);
    // With an error code, a failed file system query gives false instead of throwing.
    std::error_code ec;
    // An existing file that cannot be read is never replaced by the defaults.
    const bool exists = text.has_value() || (!path.empty() && std::filesystem::exists(path, ec));
    std::string problem;
    if (text) {
        eng::cfg::Document doc;
        std::string parse_error;
        // Nothing is taken from a file that does not parse: the revision stays 1 even when a good
        // version line stands above the damage.
        if (!doc.parse(*text, &parse_error)) {
            problem = " (" + parse_error + ")";
        } else {
            for (const eng::cfg::Section* s : doc.find_all("channel")) {
                lkv::ChannelInfo c = read_channel(*s);
                // Kept for the log line, because validate may change the channel.
                const unsigned number = c.id;
                std::string reason;
                // validate also corrects what it accepts: a max_rank of 99 comes back as 74, and a
                // capacity of 4096 as 200 on a server with 200 slots.
                if (!c.validate(slots, &reason)) {
                    eng::log::print(eng::log::error, "Channels: [channel] %u in %s: %s (left out)", number,
                                    shown.c_str(), reason.c_str());
                    continue;
                }
                const bool taken = std::any_of(out.channels.begin(), out.channels.end(),
                                               [&](const lkv::ChannelInfo& o) { return o.id == c.id; });
                // The first entry with an id wins. Later ones are skipped without a log line,
                // unlike refused entries.
                if (taken || out.channels.size() >= kMaxChannels) continue;
                out.channels.push_back(std::move(c));
            }
            // A missing, zero or negative version counts as 1, which keeps the cast to unsigned
            // from wrapping.
            out.revision = static_cast<uint32_t>(std::max(doc.global().get_int("version", 1), 1));
        }
    } else if (exists) {
        problem = " (it cannot be read)";
    }
    // Reached for a missing, unreadable or broken file and for one whose entries were all refused;
    // exists decides which message is logged and whether a file is written.
    if (out.channels.empty()) {
        if (exists) {
            eng::log::print(eng::log::error, "Channels: %s has no usable channels%s: the original thirteen are used",
                            shown.c_str(), problem.c_str());
        } else {
            eng::log::print(eng::log::info,
                            "Channels: %s does not exist yet: the original thirteen are used and written there",
                            shown.c_str());
        }
        out.channels = lkv::default_channels();
        for (lkv::ChannelInfo& c : out.channels) {
            // The upper bound is raised to at least 1 because std::clamp needs low <= high, which
            // 0 slots would break.
            c.capacity = static_cast<uint16_t>(std::clamp<int>(c.capacity, 1, std::max<int>(slots, 1)));
        }
        // A failure here only means the Owner finds no file to edit; the defaults still hold.
        if (!exists && !path.empty() && !write_channels(path, out.channels, out.revision)) {
            eng::log::print(eng::log::warn, "Channels: %s cannot be written", shown.c_str());
        }
    }
    // Stable, so channels with equal orders keep their file order.
    std::stable_sort(out.channels.begin(), out.channels.end(),
                     [](const lkv::ChannelInfo& a, const lkv::ChannelInfo& b) { return a.order < b.order; });
    return out;
}

bool write_channels(const std::filesystem::path& path, const std::vector<lkv::ChannelInfo>& channels,
                    uint32_t revision) {
    eng::cfg::Document doc;
    // The section without a name comes first and holds the version, which load_channels reads back
    // through global().
    doc.sections.emplace_back().entries.push_back({"version", std::to_string(revision)});
    for (const lkv::ChannelInfo& c : channels) {
        eng::cfg::Section& s = doc.sections.emplace_back();
        s.name = "channel";
        s.entries.push_back({"id", std::to_string(c.id)});
        s.entries.push_back({"name", c.name});
        s.entries.push_back({"kind", lkv::channel_kind_name(c.kind)});
        s.entries.push_back({"min_rank", std::to_string(c.min_rank)});
        s.entries.push_back({"max_rank", std::to_string(c.max_rank)});
        // Two decimals are kept, so 1.234 comes back as 1.23 after a restart.
        s.entries.push_back({"min_kd", eng::format("%.2f", static_cast<double>(c.min_kd))});
        s.entries.push_back({"capacity", std::to_string(c.capacity)});
        // modes, maps and hidden are left out at the values read_channel assumes for missing keys:
        // no bits, no maps, false.
        if (c.modes != 0) s.entries.push_back({"modes", mode_list(c.modes)});
        if (!c.maps.empty()) s.entries.push_back({"maps", joined(c.maps)});
        if (c.hidden) s.entries.push_back({"hidden", "true"});
        s.entries.push_back({"order", std::to_string(c.order)});
    }
    return write_document(path, kChannelsHeader, doc);
}

std::filesystem::path games_path(const std::filesystem::path& channels_file) {
    if (channels_file.empty()) return {};
    // A bare "channels.cfg" has an empty parent path, so the result is plain "games.cfg".
    return channels_file.parent_path() / "games.cfg";
}

lkv::GamesConfig load_games(const std::filesystem::path& path) {
    lkv::GamesConfig games;
    if (path.empty()) return games;
    const std::optional<std::string> text = eng::fs::read_text(path);
    if (!text) return games;
    eng::cfg::Document doc;
    std::string parse_error;
    // Returns before games is filled in, so a broken file switches nothing off, not even what
    // stands above the damage.
    if (!doc.parse(*text, &parse_error)) {
        eng::log::print(eng::log::error, "Games: %s: %s (every game type and map is played)", path.string().c_str(),
                        parse_error.c_str());
        return games;
    }
    const eng::cfg::Section& top = doc.global();
    games.modes_off = mode_mask_from_list(top.find("modes_off"));
    games.maps_off = list_items(top.find("maps_off"));
    // Done before counting, so "Town, town" is logged as one map.
    games.normalize();
    if (games.modes_off != 0 || !games.maps_off.empty()) {
        eng::log::print(eng::log::info, "Games: %d game type(s) and %zu map(s) switched off",
                        std::popcount(games.modes_off), games.maps_off.size());
    }
    return games;
}

bool write_games(const std::filesystem::path& path, const lkv::GamesConfig& games) {
    if (path.empty()) return true;
    eng::cfg::Document doc;
    eng::cfg::Section& top = doc.sections.emplace_back();
    // Both keys are written even when empty, which leaves the Game Masters a line to fill in.
    top.entries.push_back({"modes_off", mode_list(games.modes_off)});
    top.entries.push_back({"maps_off", joined(games.maps_off)});
    return write_document(path, kGamesHeader, doc);
}

std::filesystem::path motd_path(const std::filesystem::path& channels_file) {
    if (channels_file.empty()) return {};
    return channels_file.parent_path() / "motd.cfg";
}

std::optional<std::string> load_motd(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    const std::optional<std::string> text = eng::fs::read_text(path);
    if (!text) return std::nullopt;
    eng::cfg::Document doc;
    std::string parse_error;
    // Two failures share this message: parse_error is empty when the file parsed but has no motd
    // key. A missing file returned earlier without a log line.
    if (!doc.parse(*text, &parse_error) || !doc.global().has("motd")) {
        eng::log::print(eng::log::error, "Message of the day: %s: %s (the configured one is shown)",
                        path.string().c_str(), parse_error.empty() ? "no motd line" : parse_error.c_str());
        return std::nullopt;
    }
    // Copied because doc ends with this function.
    return std::string(doc.global().find("motd"));
}

bool write_motd(const std::filesystem::path& path, std::string_view motd) {
    if (path.empty()) return true;
    eng::cfg::Document doc;
    doc.sections.emplace_back().entries.push_back({"motd", std::string(motd)});
    return write_document(path, kMotdHeader, doc);
}

EditFileResult save_edited_channels(const std::filesystem::path& path,
                                    const std::vector<lkv::ChannelInfo>& channels, uint32_t revision,
                                    std::string_view done_text) {
    // The empty path is handled here because write_channels does not check for it; write_games and
    // write_motd do so themselves.
    const bool written = path.empty() || write_channels(path, channels, revision);
    return edit_result(written, "Channels", path, done_text);
}

EditFileResult save_edited_games(const std::filesystem::path& path, const lkv::GamesConfig& games,
                                 std::string_view done_text) {
    return edit_result(write_games(path, games), "Games", path, done_text);
}

EditFileResult save_edited_motd(const std::filesystem::path& path, std::string_view motd,
                                std::string_view done_text) {
    return edit_result(write_motd(path, motd), "Message of the day", path, done_text);
}

}  // namespace lkvs
