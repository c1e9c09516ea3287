/*
 * Plain structs carry the messages between game code and the wire. Each has a kCode that names it
 * and a defaulted equality, and those with strings also give the byte caps. The write and read
 * pairs declared at the end move a struct's body out to a buffer and back.
 */
#pragma once
// Room invitations between players of one server, and the player's chat preferences.
#include <cstdint>
#include <string>

#include "Game/Proto/wire.h"

namespace lkv::proto {

// Both default to on, so a default ChatPrefs has nothing switched off.
struct ChatPrefs {
    static constexpr Msg kCode = Msg::ChatPrefs;
    bool global_chat = true;
    bool room_invites = true;
    bool operator==(const ChatPrefs&) const = default;
};

struct RoomInvite {
    static constexpr Msg kCode = Msg::RoomInvite;
    static constexpr size_t kCodeName = 16;
    std::string code_name;  // the soldier to invite into the sender's room
    bool operator==(const RoomInvite&) const = default;
};

struct RoomInviteAnswer {
    static constexpr Msg kCode = Msg::RoomInviteAnswer;
    uint16_t room = 0;
    bool accept = false;
    bool operator==(const RoomInviteAnswer&) const = default;
};

struct RoomInvited {
    static constexpr Msg kCode = Msg::RoomInvited;
    // A new string needs a cap here, since io.string in invite.cpp takes one with each field.
    static constexpr size_t kInviter = 16, kTitle = 32, kMap = 32, kChannelName = 48;
    uint16_t room = 0;
    std::string inviter;
    std::string title;
    uint8_t mode = 0;
    std::string map;
    uint8_t players = 0;
    uint8_t limit = 0;
    uint8_t channel = 0;
    std::string channel_name;
    bool playing = false;
    bool operator==(const RoomInvited&) const = default;
};

void write(Writer& w, const ChatPrefs& m);
void read(Reader& r, ChatPrefs& m);
void write(Writer& w, const RoomInvite& m);
void read(Reader& r, RoomInvite& m);
void write(Writer& w, const RoomInviteAnswer& m);
void read(Reader& r, RoomInviteAnswer& m);
void write(Writer& w, const RoomInvited& m);
void read(Reader& r, RoomInvited& m);

}  // namespace lkv::proto
