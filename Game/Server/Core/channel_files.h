#pragma once
// The server's "channels.cfg" (its channels with their entry rules), "games.cfg" (the game
// types and maps its Game Masters switched off) and "motd.cfg" (the message of the day its staff
// set). Read once at start; rewritten after staff edits.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Rules/channels.h"

namespace lkvs {

struct ChannelsFile {
    std::vector<lkv::ChannelInfo> channels;  // sorted by order, equal orders in file order
    uint32_t revision = 1;
};

// Never fails: a missing file gives the thirteen defaults and is written with them (when the
// path is not empty); a file that exists but yields no usable channel gives the defaults and
// stays untouched. Capacities are limited to the slots.
ChannelsFile load_channels(const std::filesystem::path& path, uint16_t slots);
// Replaces the file atomically; true when it was written.
bool write_channels(const std::filesystem::path& path, const std::vector<lkv::ChannelInfo>& channels,
                    uint32_t revision);

// "games.cfg" beside the channel file; empty when the channel file path is empty.
std::filesystem::path games_path(const std::filesystem::path& channels_file);
// Never fails: no file (or an empty path) switches nothing off; a file that does not parse
// switches nothing off and logs why.
lkv::GamesConfig load_games(const std::filesystem::path& path);
// True when written, or when the path is empty (there is no games file then).
bool write_games(const std::filesystem::path& path, const lkv::GamesConfig& games);

// "motd.cfg" beside the channel file; empty when the channel file path is empty.
std::filesystem::path motd_path(const std::filesystem::path& channels_file);
// The message of the day staff saved; none without the file (or with an empty path), and none,
// logged, when the file does not parse.
std::optional<std::string> load_motd(const std::filesystem::path& path);
// True when written, or when the path is empty.
bool write_motd(const std::filesystem::path& path, std::string_view motd);

// The kind a "kind" value names: the kind name in any case, with or without its spaces and "&"
// ("_" for spaces too), or a short word (training, officers, sharpshooter, free); else 5.
uint8_t channel_kind_from_text(std::string_view text);
// Bits of the modes a comma-separated list names by short or full name, any case; others ignored.
uint16_t mode_mask_from_list(std::string_view list);

// How an edit's file ended up. Either way the edit is in force for everyone on the server.
enum class EditSaved : uint8_t { saved, live_not_saved };

struct EditFileResult {
    EditSaved saved = EditSaved::saved;
    std::string text;  // for the editor's staff reply
};

// Writes the channel list after a staff edit. When the write fails it is logged and the editor
// is told that the change is live but not saved, instead of the done text.
EditFileResult save_edited_channels(const std::filesystem::path& path,
                                    const std::vector<lkv::ChannelInfo>& channels, uint32_t revision,
                                    std::string_view done_text);
// The same for the games file.
EditFileResult save_edited_games(const std::filesystem::path& path, const lkv::GamesConfig& games,
                                 std::string_view done_text);
// The same for the message of the day.
EditFileResult save_edited_motd(const std::filesystem::path& path, std::string_view motd,
                                std::string_view done_text);

}  // namespace lkvs
