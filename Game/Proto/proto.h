#pragma once
// Every game message: include this to encode or decode any of them.
#include "Game/Proto/invite.h"
#include "Game/Proto/join.h"
#include "Game/Proto/lobby.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/msg.h"
#include "Game/Proto/pack_transfer.h"
#include "Game/Proto/records.h"
#include "Game/Proto/shop.h"
#include "Game/Proto/staff.h"
#include "Game/Proto/wire.h"

namespace lkv::proto {

template <class... T>
struct MessageList {};

// The record of every message, for code that visits them all (the fuzzer, the table's tests).
using AllMessages = MessageList<
    // Join and server messages.
    Hello, ServerInfo, Join, Ready, Welcome, Refused, Notice, Refresh, Profile, Inventory, MatchRewards,
    // Lobby, channel, room and chat.
    ListChannels, LeaveChannel, QuickJoin, LeaveRoom, StartMatch, JoinChannel, Chat, CreateRoom, JoinRoom,
    ChangeRoom, SetTeam, SetReady, KickPlayer, ChannelEdit, MotdEdit, GamesEdit, ChannelList, ChannelJoined,
    LobbyState, RoomSummary, RoomRemoved, LobbyUser, LobbyUserLeft, ChatLine, RoomState, RoomLeft, GamesState,
    // Shop.
    SetLoadout, Buy, Equip, Request, StaffShopSave, SendGift, ShopResult, ShopState, ServiceResult, CapsuleResult,
    // Staff, report, vote and replay.
    ReportPlayer, CallVote, CastVote, StaffListReports, StaffResolveReport, StaffAction, StaffFindAccount,
    StaffEditAccount, StaffListRecordings, StaffRequestReplay, StaffResult, StaffReportList, StaffAccountCard,
    StaffRecordingList, ReplayChunk, VoteState, ReplayList,
    // Packs and invitations.
    ManifestPart, ContentRequest, ContentChunk, ChatPrefs, RoomInvite, RoomInviteAnswer, RoomInvited,
    // Match, client to server.
    LoadDone, Input, Shoot, Throw, Radio, LeaveMatch, UseSkill, PickClass, Spray, DropWeapon, PickUpWeapon,
    UseHorrorItem, CannonUse,
    // Match, server to client.
    MatchLoad, MatchBegin, Snapshot, Spawn, Damage, Kill, ShotFx, GrenadeFx, RoundStart, RoundEnd, Score,
    MatchOver, RadioFx, ModeState, ModeEvent, SprayFx, Rearm, SpecialPoint, HorrorItemUsed, CannonFx>;

namespace detail {

// Every code the table gives a message has exactly one record in the list.
template <class... T>
constexpr bool one_record_per_message(MessageList<T...>) {
    for (const MsgInfo& m : kMessages) {
        const int records = ((T::kCode == m.code ? 1 : 0) + ... + 0);
        if (records != (m.body == Body::NoMessage ? 0 : 1)) return false;
    }
    return true;
}

}  // namespace detail

static_assert(detail::one_record_per_message(AllMessages{}), "a message without its record, or one listed twice");

}  // namespace lkv::proto
