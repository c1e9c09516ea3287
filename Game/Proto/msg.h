#pragma once
// The one-byte code at the front of every game message, the protocol's version, and the one
// table of what each code is: its name, which way it travels, its channel and its length.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lkv::proto {

constexpr uint32_t kProtocolVersion = 25;
// The UDP port a game server listens on unless told otherwise, and a server address without a
// port means.
constexpr uint16_t kGamePort = 27240;

// Which side receives the code.
enum class Dir : uint8_t { ToServer, ToClient };
enum class Channel : uint8_t { Reliable, Unreliable };

// What follows the code byte.
enum class Body : uint8_t {
    NoMessage,  // the code has a name and no message: nothing sends it, receivers ignore it
    Fixed,      // fixed fields: the message has exactly `size` bytes, code byte included
    Variable,   // strings, blocks or lists: the decoder alone decides
    CodeOnly,   // the code byte alone; the receiver ignores anything after it
};

// Every code with a name, in code order: X(name, code, direction, channel, body, size).
// Codes 1..62 and 160..172 go from client to server, 64..124 from server to client. The size is
// what the sender sends, code byte included, for Fixed and CodeOnly; 0 otherwise.
#define LKV_PROTO_MESSAGES(X) \
    X(Hello,               1,   ToServer, Reliable,   Fixed,     14) \
    X(Login,               2,   ToServer, Reliable,   NoMessage,  0) \
    X(Register,            3,   ToServer, Reliable,   NoMessage,  0) \
    X(SetCodeName,         4,   ToServer, Reliable,   NoMessage,  0) \
    X(ListChannels,        5,   ToServer, Reliable,   CodeOnly,   1) \
    X(JoinChannel,         6,   ToServer, Reliable,   Fixed,      2) \
    X(LeaveChannel,        7,   ToServer, Reliable,   CodeOnly,   1) \
    X(Chat,                8,   ToServer, Reliable,   Variable,   0) \
    X(CreateRoom,          9,   ToServer, Reliable,   Variable,   0) \
    X(JoinRoom,            10,  ToServer, Reliable,   Variable,   0) \
    X(QuickJoin,           11,  ToServer, Reliable,   CodeOnly,   1) \
    X(LeaveRoom,           12,  ToServer, Reliable,   CodeOnly,   1) \
    X(ChangeRoom,          13,  ToServer, Reliable,   Variable,   0) \
    X(SetTeam,             14,  ToServer, Reliable,   Fixed,      2) \
    X(SetReady,            15,  ToServer, Reliable,   Fixed,      2) \
    X(SetLoadout,          16,  ToServer, Reliable,   Fixed,     14) \
    X(KickPlayer,          17,  ToServer, Reliable,   Fixed,      5) \
    X(StartMatch,          18,  ToServer, Reliable,   CodeOnly,   1) \
    X(LoadDone,            19,  ToServer, Reliable,   CodeOnly,   1) \
    X(Input,               20,  ToServer, Unreliable, Fixed,     38) \
    X(Shoot,               21,  ToServer, Reliable,   Variable,   0) \
    X(Throw,               22,  ToServer, Reliable,   Fixed,     27) \
    X(Radio,               23,  ToServer, Reliable,   Fixed,      3) \
    X(LeaveMatch,          24,  ToServer, Reliable,   CodeOnly,   1) \
    X(Buy,                 25,  ToServer, Reliable,   Variable,   0) \
    X(Equip,               26,  ToServer, Reliable,   Fixed,      4) \
    X(RechargeSp,          27,  ToServer, Reliable,   NoMessage,  0) \
    X(ClanRequest,         28,  ToServer, Reliable,   NoMessage,  0) \
    X(CreateClan,          29,  ToServer, Reliable,   NoMessage,  0) \
    X(LeaveClan,           30,  ToServer, Reliable,   NoMessage,  0) \
    X(ClanInvite,          31,  ToServer, Reliable,   NoMessage,  0) \
    X(ClanAnswer,          32,  ToServer, Reliable,   NoMessage,  0) \
    X(ClanKick,            33,  ToServer, Reliable,   NoMessage,  0) \
    X(UseItem,             34,  ToServer, Reliable,   NoMessage,  0) \
    X(ReportPlayer,        35,  ToServer, Reliable,   Variable,   0) \
    X(CallVote,            36,  ToServer, Reliable,   Fixed,      5) \
    X(CastVote,            37,  ToServer, Reliable,   Fixed,      2) \
    X(StaffListReports,    38,  ToServer, Reliable,   Fixed,      2) \
    X(StaffResolveReport,  39,  ToServer, Reliable,   Fixed,      6) \
    X(StaffAction,         40,  ToServer, Reliable,   Variable,   0) \
    X(StaffFindAccount,    41,  ToServer, Reliable,   Variable,   0) \
    X(StaffEditAccount,    42,  ToServer, Reliable,   Variable,   0) \
    X(StaffListRecordings, 43,  ToServer, Reliable,   Fixed,      1) \
    X(StaffRequestReplay,  44,  ToServer, Reliable,   Fixed,      5) \
    X(ClanSetMark,         45,  ToServer, Reliable,   NoMessage,  0) \
    X(RewardsRequest,      46,  ToServer, Reliable,   NoMessage,  0) \
    X(RewardsClaim,        47,  ToServer, Reliable,   NoMessage,  0) \
    X(OpenBox,             48,  ToServer, Reliable,   NoMessage,  0) \
    X(StaffRewardsRequest, 49,  ToServer, Reliable,   NoMessage,  0) \
    X(StaffRewardsSave,    50,  ToServer, Reliable,   NoMessage,  0) \
    X(UseSkill,            51,  ToServer, Reliable,   Fixed,     14) \
    X(PickClass,           52,  ToServer, Reliable,   Fixed,      2) \
    X(FriendAction,        53,  ToServer, Reliable,   NoMessage,  0) \
    X(MailAction,          54,  ToServer, Reliable,   NoMessage,  0) \
    X(ChatPrefs,           55,  ToServer, Reliable,   Fixed,      3) \
    X(ClanAction,          56,  ToServer, Reliable,   NoMessage,  0) \
    X(ClanBrowse,          57,  ToServer, Reliable,   NoMessage,  0) \
    X(RoomInvite,          58,  ToServer, Reliable,   Variable,   0) \
    X(RoomInviteAnswer,    59,  ToServer, Reliable,   Fixed,      4) \
    X(Request,             60,  ToServer, Reliable,   Variable,   0) \
    X(Spray,               61,  ToServer, Reliable,   Fixed,     25) \
    X(StaffShopSave,       62,  ToServer, Reliable,   Variable,   0) \
    X(Welcome,             64,  ToClient, Reliable,   Variable,   0) \
    X(Refused,             65,  ToClient, Reliable,   Variable,   0) \
    X(Profile,             66,  ToClient, Reliable,   Variable,   0) \
    X(Notice,              67,  ToClient, Reliable,   Variable,   0) \
    X(ChannelList,         68,  ToClient, Reliable,   Variable,   0) \
    X(ChannelJoined,       69,  ToClient, Reliable,   Variable,   0) \
    X(LobbyState,          70,  ToClient, Reliable,   Variable,   0) \
    X(RoomSummary,         71,  ToClient, Reliable,   Variable,   0) \
    X(RoomRemoved,         72,  ToClient, Reliable,   Fixed,      3) \
    X(LobbyUser,           73,  ToClient, Reliable,   Variable,   0) \
    X(LobbyUserLeft,       74,  ToClient, Reliable,   Fixed,      5) \
    X(ChatLine,            75,  ToClient, Reliable,   Variable,   0) \
    X(RoomState,           76,  ToClient, Reliable,   Variable,   0) \
    X(RoomLeft,            77,  ToClient, Reliable,   Variable,   0) \
    X(MatchLoad,           78,  ToClient, Reliable,   Variable,   0) \
    X(MatchBegin,          79,  ToClient, Reliable,   Fixed,      5) \
    X(Snapshot,            80,  ToClient, Unreliable, Variable,   0) \
    X(Spawn,               81,  ToClient, Reliable,   Fixed,     37) \
    X(Damage,              82,  ToClient, Reliable,   Fixed,     26) \
    X(Kill,                83,  ToClient, Reliable,   Fixed,     15) \
    X(ShotFx,              84,  ToClient, Unreliable, Fixed,     31) \
    X(GrenadeFx,           85,  ToClient, Reliable,   Fixed,     32) \
    X(RoundStart,          86,  ToClient, Reliable,   Fixed,      6) \
    X(RoundEnd,            87,  ToClient, Reliable,   Fixed,      5) \
    X(Score,               88,  ToClient, Reliable,   Variable,   0) \
    X(MatchOver,           89,  ToClient, Reliable,   Variable,   0) \
    X(Inventory,           90,  ToClient, Reliable,   Variable,   0) \
    X(ShopResult,          91,  ToClient, Reliable,   Variable,   0) \
    X(ClanState,           92,  ToClient, Reliable,   NoMessage,  0) \
    X(ClanInvited,         93,  ToClient, Reliable,   NoMessage,  0) \
    X(RadioFx,             94,  ToClient, Reliable,   Fixed,      7) \
    X(StaffResult,         95,  ToClient, Reliable,   Variable,   0) \
    X(StaffReportList,     96,  ToClient, Reliable,   Variable,   0) \
    X(StaffAccountCard,    97,  ToClient, Reliable,   Variable,   0) \
    X(StaffRecordingList,  98,  ToClient, Reliable,   Variable,   0) \
    X(ReplayChunk,         99,  ToClient, Reliable,   Variable,   0) \
    X(VoteState,           100, ToClient, Reliable,   Variable,   0) \
    X(RewardsState,        101, ToClient, Reliable,   NoMessage,  0) \
    X(BoxOpened,           102, ToClient, Reliable,   NoMessage,  0) \
    X(StaffRewards,        103, ToClient, Reliable,   NoMessage,  0) \
    X(ModeState,           104, ToClient, Reliable,   Variable,   0) \
    X(ModeEvent,           105, ToClient, Reliable,   Fixed,     24) \
    X(FriendList,          106, ToClient, Reliable,   NoMessage,  0) \
    X(Mailbox,             107, ToClient, Reliable,   NoMessage,  0) \
    X(ClanDirectory,       108, ToClient, Reliable,   NoMessage,  0) \
    X(RoomInvited,         109, ToClient, Reliable,   Variable,   0) \
    X(ShopState,           110, ToClient, Reliable,   Variable,   0) \
    X(ServiceResult,       111, ToClient, Reliable,   Variable,   0) \
    X(CapsuleResult,       112, ToClient, Reliable,   Variable,   0) \
    X(SprayFx,             113, ToClient, Reliable,   Fixed,     31) \
    X(ReplayList,          114, ToClient, Reliable,   Variable,   0) \
    X(Rearm,               115, ToClient, Reliable,   Fixed,     12) \
    X(IdCard,              116, ToClient, Reliable,   NoMessage,  0) \
    X(SpecialPoint,        117, ToClient, Reliable,   Fixed,      8) \
    X(HorrorItemUsed,      118, ToClient, Reliable,   Fixed,      8) \
    X(CannonFx,            119, ToClient, Reliable,   Fixed,     30) \
    X(ServerInfo,          120, ToClient, Reliable,   Variable,   0) \
    X(ManifestPart,        121, ToClient, Reliable,   Variable,   0) \
    X(ContentChunk,        122, ToClient, Reliable,   Variable,   0) \
    X(MatchRewards,        123, ToClient, Reliable,   Variable,   0) \
    X(GamesState,          124, ToClient, Reliable,   Variable,   0) \
    X(DropWeapon,          160, ToServer, Reliable,   Fixed,      6) \
    X(PickUpWeapon,        161, ToServer, Reliable,   Fixed,      9) \
    X(IdCardRequest,       162, ToServer, Reliable,   NoMessage,  0) \
    X(SendGift,            163, ToServer, Reliable,   Variable,   0) \
    X(UseHorrorItem,       164, ToServer, Reliable,   Fixed,      2) \
    X(CannonUse,           165, ToServer, Reliable,   Fixed,     15) \
    X(Join,                166, ToServer, Reliable,   Variable,   0) \
    X(Ready,               167, ToServer, Reliable,   Variable,   0) \
    X(Refresh,             168, ToServer, Reliable,   Fixed,      5) \
    X(ContentRequest,      169, ToServer, Reliable,   Variable,   0) \
    X(ChannelEdit,         170, ToServer, Reliable,   Variable,   0) \
    X(MotdEdit,            171, ToServer, Reliable,   Variable,   0) \
    X(GamesEdit,           172, ToServer, Reliable,   Variable,   0)

enum class Msg : uint8_t {
#define LKV_PROTO_ENUM(name, code, dir, channel, body, size) name = code,
    LKV_PROTO_MESSAGES(LKV_PROTO_ENUM)
#undef LKV_PROTO_ENUM
};

struct MsgInfo {
    Msg code;
    const char* name;
    Dir dir;
    Channel channel;
    Body body;
    uint8_t size;
};

inline constexpr MsgInfo kMessages[] = {
#define LKV_PROTO_ROW(name, code, dir, channel, body, size) \
    {Msg::name, #name, Dir::dir, Channel::channel, Body::body, size},
    LKV_PROTO_MESSAGES(LKV_PROTO_ROW)
#undef LKV_PROTO_ROW
};

namespace detail {

// Row index + 1 by code, 0 for a code without a name: a look-up is one array read.
constexpr std::array<uint8_t, 256> row_by_code() {
    std::array<uint8_t, 256> rows{};
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        rows[static_cast<uint8_t>(kMessages[i].code)] = static_cast<uint8_t>(i + 1);
    }
    return rows;
}

inline constexpr std::array<uint8_t, 256> kRowByCode = row_by_code();

constexpr bool rows_are_sound() {
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        const MsgInfo& m = kMessages[i];
        if (i > 0 && kMessages[i - 1].code >= m.code) return false;  // sorted, so unique
        const bool sized = m.body == Body::Fixed || m.body == Body::CodeOnly;
        if (sized != (m.size > 0)) return false;
        if (m.body == Body::CodeOnly && m.size != 1) return false;
    }
    return true;
}

}  // namespace detail

static_assert(std::size(kMessages) < 256, "row indices are stored in a byte");
static_assert(detail::rows_are_sound(), "codes in order, each once; sizes only where the body has one");

// The row of a code; null for a code without a name.
constexpr const MsgInfo* message_info(uint8_t code) {
    const uint8_t row = detail::kRowByCode[code];
    return row == 0 ? nullptr : &kMessages[row - 1];
}
constexpr const MsgInfo* message_info(Msg code) { return message_info(static_cast<uint8_t>(code)); }

// The code's name for log lines; "?" for a code without one.
constexpr const char* msg_name(uint8_t code) {
    const MsgInfo* m = message_info(code);
    return m ? m->name : "?";
}
constexpr const char* msg_name(Msg code) { return msg_name(static_cast<uint8_t>(code)); }

// Whether the code is named as travelling from client to server (1..62, 160..172).
constexpr bool from_client(uint8_t code) {
    const MsgInfo* m = message_info(code);
    return m && m->dir == Dir::ToServer;
}

// Whether a receiver on that side has a message to read under this code: the first test of a
// dispatcher. Unknown codes, codes without a message and codes going the other way fail it.
constexpr bool travels(uint8_t code, Dir dir) {
    const MsgInfo* m = message_info(code);
    return m && m->body != Body::NoMessage && m->dir == dir;
}

// Whether the message has the length its code's row gives: exactly the size for a fixed body, at
// least the code for the others. What a receiver that passes bytes on unread checks first.
constexpr bool length_fits(std::span<const uint8_t> message) {
    if (message.empty()) return false;
    const MsgInfo* m = message_info(message[0]);
    return m && (m->body != Body::Fixed || message.size() == m->size);
}

}  // namespace lkv::proto
