/*
 * Lists the fields of each invitation message once, in wire order; LKV_WIRE_BY_FIELDS then builds
 * the write and read pair from that list, so both directions keep the same order and caps.
 */
#include "Game/Proto/invite.h"

namespace lkv::proto {

namespace {

template <class Io>
void fields(Io& io, Fields<Io, ChatPrefs> m) {
    io.flag(m.global_chat);
    io.flag(m.room_invites);
}

template <class Io>
void fields(Io& io, Fields<Io, RoomInvite> m) {
    io.string(m.code_name, RoomInvite::kCodeName);
}

template <class Io>
void fields(Io& io, Fields<Io, RoomInviteAnswer> m) {
    io.u16(m.room);
    io.flag(m.accept);
}

// The bytes follow this order with no field tags, so a moved line changes the format and breaks
// the golden bytes in invite_test.cpp.
template <class Io>
void fields(Io& io, Fields<Io, RoomInvited> m) {
    io.u16(m.room);
    io.string(m.inviter, RoomInvited::kInviter);
    io.string(m.title, RoomInvited::kTitle);
    io.u8(m.mode);
    io.string(m.map, RoomInvited::kMap);
    io.u8(m.players);
    io.u8(m.limit);
    io.u8(m.channel);
    io.string(m.channel_name, RoomInvited::kChannelName);
    io.flag(m.playing);
}

}  // namespace

LKV_WIRE_BY_FIELDS(ChatPrefs)
LKV_WIRE_BY_FIELDS(RoomInvite)
LKV_WIRE_BY_FIELDS(RoomInviteAnswer)
LKV_WIRE_BY_FIELDS(RoomInvited)

}  // namespace lkv::proto
