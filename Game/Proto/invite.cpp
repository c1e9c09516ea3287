#include "Game/Proto/invite.h"

namespace lkv::proto {

void write(Writer& w, const ChatPrefs& m) {
    w.flag(m.global_chat);
    w.flag(m.room_invites);
}

void read(Reader& r, ChatPrefs& m) {
    m.global_chat = r.flag();
    m.room_invites = r.flag();
}

void write(Writer& w, const RoomInvite& m) { w.string(m.code_name, RoomInvite::kCodeName); }
void read(Reader& r, RoomInvite& m) { r.read_string(m.code_name, RoomInvite::kCodeName); }

void write(Writer& w, const RoomInviteAnswer& m) {
    w.u16(m.room);
    w.flag(m.accept);
}

void read(Reader& r, RoomInviteAnswer& m) {
    m.room = r.u16();
    m.accept = r.flag();
}

void write(Writer& w, const RoomInvited& m) {
    w.u16(m.room);
    w.string(m.inviter, RoomInvited::kInviter);
    w.string(m.title, RoomInvited::kTitle);
    w.u8(m.mode);
    w.string(m.map, RoomInvited::kMap);
    w.u8(m.players);
    w.u8(m.limit);
    w.u8(m.channel);
    w.string(m.channel_name, RoomInvited::kChannelName);
    w.flag(m.playing);
}

void read(Reader& r, RoomInvited& m) {
    m.room = r.u16();
    r.read_string(m.inviter, RoomInvited::kInviter);
    r.read_string(m.title, RoomInvited::kTitle);
    m.mode = r.u8();
    r.read_string(m.map, RoomInvited::kMap);
    m.players = r.u8();
    m.limit = r.u8();
    m.channel = r.u8();
    r.read_string(m.channel_name, RoomInvited::kChannelName);
    m.playing = r.flag();
}

}  // namespace lkv::proto
