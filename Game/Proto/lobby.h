#pragma once
// Lobby, channel, room and chat messages, and the staff edits of channels, the message of the
// day and what the server plays.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Proto/records.h"
#include "Game/Rules/channels.h"

namespace lkv::proto {

// The scope byte of Chat and ChatLine. The server treats every value it does not name like 0.
enum ChatScope : uint8_t {
    ChatLobby = 0,
    ChatRoom = 1,
    ChatMatch = 2,
    ChatTeam = 3,
    ChatWhisper = 4,
    ChatLocal = 5,
    ChatClan = 6,
    ChatGlobal = 7,
};

// Messages of the code byte alone; the server ignores anything after it.
struct ListChannels {
    static constexpr Msg kCode = Msg::ListChannels;
    bool operator==(const ListChannels&) const = default;
};
struct LeaveChannel {
    static constexpr Msg kCode = Msg::LeaveChannel;
    bool operator==(const LeaveChannel&) const = default;
};
struct QuickJoin {
    static constexpr Msg kCode = Msg::QuickJoin;
    bool operator==(const QuickJoin&) const = default;
};
struct LeaveRoom {
    static constexpr Msg kCode = Msg::LeaveRoom;
    bool operator==(const LeaveRoom&) const = default;
};
struct StartMatch {
    static constexpr Msg kCode = Msg::StartMatch;
    bool operator==(const StartMatch&) const = default;
};

struct JoinChannel {
    static constexpr Msg kCode = Msg::JoinChannel;
    uint8_t channel = 0;
    bool operator==(const JoinChannel&) const = default;
};

struct Chat {
    static constexpr Msg kCode = Msg::Chat;
    static constexpr size_t kTo = 16, kText = 120;
    uint8_t scope = ChatLobby;
    std::string to;  // a whisper's recipient, else empty
    std::string text;
    bool operator==(const Chat&) const = default;
};

struct CreateRoom {
    static constexpr Msg kCode = Msg::CreateRoom;
    lkv::RoomSettings settings;
    bool operator==(const CreateRoom&) const = default;
};

struct JoinRoom {
    static constexpr Msg kCode = Msg::JoinRoom;
    static constexpr size_t kPassword = 16;
    uint16_t room = 0;
    std::string password;
    bool observe = false;
    bool operator==(const JoinRoom&) const = default;
};

struct ChangeRoom {
    static constexpr Msg kCode = Msg::ChangeRoom;
    lkv::RoomSettings settings;
    bool operator==(const ChangeRoom&) const = default;
};

// 0 red, 1 blue, 2 no side, 3 an observer seat; anything above 3 reads as 3.
struct SetTeam {
    static constexpr Msg kCode = Msg::SetTeam;
    uint8_t side = 0;
    bool operator==(const SetTeam&) const = default;
};

struct SetReady {
    static constexpr Msg kCode = Msg::SetReady;
    bool ready = false;
    bool operator==(const SetReady&) const = default;
};

struct KickPlayer {
    static constexpr Msg kCode = Msg::KickPlayer;
    uint32_t peer = 0;
    bool operator==(const KickPlayer&) const = default;
};

struct ChannelEdit {
    static constexpr Msg kCode = Msg::ChannelEdit;
    enum Op : uint8_t { Save = 0, Delete = 1, Move = 2 };
    uint8_t op = Save;
    ChannelInfo channel;
    int32_t revision = 0;  // the channel-list revision the editor saw
    bool operator==(const ChannelEdit&) const = default;
};

struct MotdEdit {
    static constexpr Msg kCode = Msg::MotdEdit;
    static constexpr size_t kMotd = 512;
    std::string motd;
    bool operator==(const MotdEdit&) const = default;
};

// What a server plays: modes switched off (bit n = mode n) and map ids switched off.
constexpr size_t kMaxMapsOff = 256;
constexpr size_t kMapIdBytes = 32;

struct GamesEdit {
    static constexpr Msg kCode = Msg::GamesEdit;
    lkv::GamesConfig games;
    bool operator==(const GamesEdit& o) const {
        return games.modes_off == o.games.modes_off && games.maps_off == o.games.maps_off;
    }
};

// A lobby or channel list longer than one reliable message can carry would break the
// receiver's connection: their writers stop adding items before the message passes 65,536 bytes
// and say so in the log. LobbyState keeps rooms first, then users.
struct ChannelList {
    static constexpr Msg kCode = Msg::ChannelList;
    static constexpr size_t kServerName = 64, kChannels = 64;
    std::string server_name;
    std::vector<ChannelInfo> channels;
    int32_t revision = 0;
    bool may_edit = false;
    bool operator==(const ChannelList&) const = default;
};

struct ChannelJoined {
    static constexpr Msg kCode = Msg::ChannelJoined;
    static constexpr size_t kName = 48;
    uint8_t channel = 0;
    std::string name;
    bool operator==(const ChannelJoined&) const = default;
};

struct LobbyState {
    static constexpr Msg kCode = Msg::LobbyState;
    static constexpr size_t kRooms = 512, kUsers = 1024;
    std::vector<RoomSummary> rooms;
    std::vector<LobbyUser> users;
    bool operator==(const LobbyState&) const = default;
};

struct RoomRemoved {
    static constexpr Msg kCode = Msg::RoomRemoved;
    uint16_t room = 0;
    bool operator==(const RoomRemoved&) const = default;
};

struct LobbyUserLeft {
    static constexpr Msg kCode = Msg::LobbyUserLeft;
    uint32_t peer = 0;
    bool operator==(const LobbyUserLeft&) const = default;
};

struct ChatLine {
    static constexpr Msg kCode = Msg::ChatLine;
    static constexpr size_t kSender = 16, kText = 160, kTo = 16, kClan = 24;
    uint8_t scope = ChatLobby;
    std::string sender;
    uint8_t team = 2;  // the sender's side in the room, 2 outside a room
    std::string text;
    std::string to;    // empty from the server
    std::string clan;  // filled for global chat
    uint8_t role = 0;  // the sender's staff role in effect
    bool operator==(const ChatLine&) const = default;
};

struct RoomState {
    static constexpr Msg kCode = Msg::RoomState;
    static constexpr size_t kSeats = 24;
    struct Seat {
        static constexpr size_t kCodeName = 16, kClan = 24, kParts = 32;
        uint32_t peer = 0;  // bots: 0x80000001, 0x80000002, ...
        std::string code_name;
        int32_t xp = 0;
        uint8_t team = 0;   // 0 red, 1 blue, 2 no side, 3 observer
        uint8_t slot = 0;
        uint8_t ready = 0;  // 0 not ready, 1 ready, 3 in the match
        bool host = false;
        uint8_t force = 0;
        lkv::Loadout loadout;
        uint16_t ping = 0;
        std::string clan;
        lkv::ClanMark clan_mark;
        uint8_t name_colour = 0;
        uint8_t clan_colour = 0;
        std::vector<uint16_t> parts;
        bool operator==(const Seat&) const = default;
    };
    uint16_t room = 0;
    lkv::RoomSettings settings;  // the password never goes out
    uint8_t playing = 0;
    std::vector<Seat> seats;
    bool operator==(const RoomState&) const = default;
};

struct RoomLeft {
    static constexpr Msg kCode = Msg::RoomLeft;
    static constexpr size_t kReason = 120;
    std::string reason;  // empty when the player left by himself
    bool operator==(const RoomLeft&) const = default;
};

struct GamesState {
    static constexpr Msg kCode = Msg::GamesState;
    lkv::GamesConfig games;
    bool may_edit = false;
    bool operator==(const GamesState& o) const {
        return games.modes_off == o.games.modes_off && games.maps_off == o.games.maps_off &&
               may_edit == o.may_edit;
    }
};

void write(Writer& w, const ListChannels&);
void read(Reader& r, ListChannels&);
void write(Writer& w, const LeaveChannel&);
void read(Reader& r, LeaveChannel&);
void write(Writer& w, const QuickJoin&);
void read(Reader& r, QuickJoin&);
void write(Writer& w, const LeaveRoom&);
void read(Reader& r, LeaveRoom&);
void write(Writer& w, const StartMatch&);
void read(Reader& r, StartMatch&);
void write(Writer& w, const JoinChannel& m);
void read(Reader& r, JoinChannel& m);
void write(Writer& w, const Chat& m);
void read(Reader& r, Chat& m);
void write(Writer& w, const CreateRoom& m);
void read(Reader& r, CreateRoom& m);
void write(Writer& w, const JoinRoom& m);
void read(Reader& r, JoinRoom& m);
void write(Writer& w, const ChangeRoom& m);
void read(Reader& r, ChangeRoom& m);
void write(Writer& w, const SetTeam& m);
void read(Reader& r, SetTeam& m);
void write(Writer& w, const SetReady& m);
void read(Reader& r, SetReady& m);
void write(Writer& w, const KickPlayer& m);
void read(Reader& r, KickPlayer& m);
void write(Writer& w, const ChannelEdit& m);
void read(Reader& r, ChannelEdit& m);
void write(Writer& w, const MotdEdit& m);
void read(Reader& r, MotdEdit& m);
void write(Writer& w, const GamesEdit& m);
void read(Reader& r, GamesEdit& m);
void write(Writer& w, const ChannelList& m);
void read(Reader& r, ChannelList& m);
void write(Writer& w, const ChannelJoined& m);
void read(Reader& r, ChannelJoined& m);
void write(Writer& w, const LobbyState& m);
void read(Reader& r, LobbyState& m);
void write(Writer& w, const RoomRemoved& m);
void read(Reader& r, RoomRemoved& m);
void write(Writer& w, const LobbyUserLeft& m);
void read(Reader& r, LobbyUserLeft& m);
void write(Writer& w, const ChatLine& m);
void read(Reader& r, ChatLine& m);
void write(Writer& w, const RoomState& m);
void read(Reader& r, RoomState& m);
void write(Writer& w, const RoomLeft& m);
void read(Reader& r, RoomLeft& m);
void write(Writer& w, const GamesState& m);
void read(Reader& r, GamesState& m);

}  // namespace lkv::proto
