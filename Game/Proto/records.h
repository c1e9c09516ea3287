#pragma once
// Records that several messages carry: room settings, loadout, clan mark, a channel entry, a
// room's summary line, a lobby user and one soldier's rewards after a match.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Proto/wire.h"
#include "Game/Rules/emblem.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/room_settings.h"

namespace lkv::proto {

// Wire form of lkv::RoomSettings. The time-of-day byte is the record's `night`.
struct RoomSettings {
    static constexpr size_t kTitle = 32, kPassword = 16, kMap = 32, kClan = 24;
    static constexpr uint8_t kModes = 12, kTimesOfDay = 2;
    static void encode(const lkv::RoomSettings& settings, Writer& w);
    static void decode(lkv::RoomSettings& settings, Reader& r);
};
void write(Writer& w, const lkv::RoomSettings& settings);
void read(Reader& r, lkv::RoomSettings& settings);
// The settings as others may see them: the password left out.
void write_without_password(Writer& w, const lkv::RoomSettings& settings);
// The same inside a field list: written without the password, read whole.
inline void settings_without_password(Writer& w, const lkv::RoomSettings& s) { write_without_password(w, s); }
inline void settings_without_password(Reader& r, lkv::RoomSettings& s) { read(r, s); }

// Six uint16 weapon numbers with nothing before them.
struct Loadout {
    static constexpr size_t kBytes = 12;
    static void encode(const lkv::Loadout& loadout, Writer& w);
    static void decode(lkv::Loadout& loadout, Reader& r);
};
void write(Writer& w, const lkv::Loadout& loadout);
void read(Reader& r, lkv::Loadout& loadout);

// Three picture numbers, then at most 24 emblem layers of 12 bytes each, taken as they come.
constexpr size_t kMaxEmblemLayers = 24;
constexpr size_t kEmblemLayerBytes = 12;
void write(Writer& w, const lkv::ClanMark& mark);
void read(Reader& r, lkv::ClanMark& mark);

// One channel as the channel list shows it to one receiver.
struct ChannelInfo {
    static constexpr size_t kName = 48, kEntryText = 32, kMaps = 64, kMapId = 32;
    uint8_t id = 0;
    std::string name;
    uint8_t kind = 0;
    std::string entry_text;
    uint16_t players = 0;
    uint16_t capacity = 0;
    bool may_enter = false;
    uint8_t min_rank = 0;
    uint8_t max_rank = 74;
    float min_kd = 0;
    uint16_t modes = 0;
    bool hidden = false;
    uint8_t order = 0;
    std::vector<std::string> maps;  // sent only to receivers who may edit channels

    bool operator==(const ChannelInfo&) const = default;
};
// The fewest bytes one entry can take: every text and list empty.
constexpr size_t kChannelInfoMinBytes = 20;
void write(Writer& w, const ChannelInfo& channel);
void read(Reader& r, ChannelInfo& channel);

// One room of a channel's lobby; also message 71 on its own.
struct RoomSummary {
    static constexpr Msg kCode = Msg::RoomSummary;
    static constexpr size_t kTitle = 32, kMap = 32, kHost = 16, kClan = 24;
    uint16_t room = 0;
    std::string title;
    uint8_t mode = 0;
    std::string map;
    std::string host;
    uint8_t players = 0;
    uint8_t limit = 0;
    uint8_t playing = 0;
    bool locked = false;
    bool join_in_progress = false;
    bool observer_seats = false;
    uint8_t daylight = 0;
    bool no_sniper = false;
    bool clan_room = false;
    std::string red_clan;
    std::string blue_clan;

    bool operator==(const RoomSummary&) const = default;
};
constexpr size_t kRoomSummaryMinBytes = 17;
void write(Writer& w, const RoomSummary& room);
void read(Reader& r, RoomSummary& room);

// One player in a channel's lobby; also message 73 on its own.
struct LobbyUser {
    static constexpr Msg kCode = Msg::LobbyUser;
    static constexpr size_t kCodeName = 16, kClan = 24;
    uint32_t peer = 0;
    std::string code_name;
    int32_t xp = 0;
    uint16_t room = 0;
    std::string clan;
    uint8_t name_colour = 0;
    uint8_t clan_colour = 0;

    bool operator==(const LobbyUser&) const = default;
};
constexpr size_t kLobbyUserMinBytes = 14;
void write(Writer& w, const LobbyUser& user);
void read(Reader& r, LobbyUser& user);

// What one soldier earned by a match: 28 bytes.
struct RewardLine {
    static constexpr size_t kBytes = 28;
    static constexpr size_t kMaxLines = 24;
    uint32_t soldier = 0;
    int32_t xp = 0;
    int32_t sp = 0;
    bool ranked_up = false;
    uint8_t bags = 0;
    uint8_t dropped = 255;  // 255: no box
    uint16_t sp_pct = 100;
    uint16_t xp_pct = 100;
    bool won = false;
    uint16_t special = 0;
    uint8_t set = 0;
    uint16_t clan_points = 0;
    uint8_t spare = 0;  // 0 in MatchRewards, 1 in the provisional lines of MatchOver
    bool xp_capped = false;
    uint8_t levels_left = 25;

    bool operator==(const RewardLine&) const = default;
};
void write(Writer& w, const RewardLine& line);
void read(Reader& r, RewardLine& line);
void encode_reward_list(Writer& w, const std::vector<RewardLine>& lines);
void decode_reward_list(Reader& r, std::vector<RewardLine>& lines);
// The same inside a field list.
inline void reward_list(Writer& w, const std::vector<RewardLine>& lines) { encode_reward_list(w, lines); }
inline void reward_list(Reader& r, std::vector<RewardLine>& lines) { decode_reward_list(r, lines); }

}  // namespace lkv::proto
