#include "Game/Proto/lobby.h"

#include "Engine/Core/log.h"

namespace lkv::proto {

void write(Writer&, const ListChannels&) {}
void read(Reader&, ListChannels&) {}
void write(Writer&, const LeaveChannel&) {}
void read(Reader&, LeaveChannel&) {}
void write(Writer&, const QuickJoin&) {}
void read(Reader&, QuickJoin&) {}
void write(Writer&, const LeaveRoom&) {}
void read(Reader&, LeaveRoom&) {}
void write(Writer&, const StartMatch&) {}
void read(Reader&, StartMatch&) {}

void write(Writer& w, const JoinChannel& m) { w.u8(m.channel); }
void read(Reader& r, JoinChannel& m) { m.channel = r.u8(); }

void write(Writer& w, const Chat& m) {
    w.u8(m.scope);
    w.string(m.to, Chat::kTo);
    w.string(m.text, Chat::kText);
}

void read(Reader& r, Chat& m) {
    m.scope = r.u8();
    r.read_string(m.to, Chat::kTo);
    r.read_string(m.text, Chat::kText);
}

void write(Writer& w, const CreateRoom& m) { write(w, m.settings); }
void read(Reader& r, CreateRoom& m) { read(r, m.settings); }

void write(Writer& w, const JoinRoom& m) {
    w.u16(m.room);
    w.string(m.password, JoinRoom::kPassword);
    w.flag(m.observe);
}

void read(Reader& r, JoinRoom& m) {
    m.room = r.u16();
    r.read_string(m.password, JoinRoom::kPassword);
    m.observe = r.flag();
}

void write(Writer& w, const ChangeRoom& m) { write(w, m.settings); }
void read(Reader& r, ChangeRoom& m) { read(r, m.settings); }

void write(Writer& w, const SetTeam& m) { w.u8(m.side); }
void read(Reader& r, SetTeam& m) {
    const uint8_t side = r.u8();
    m.side = side > 3 ? 3 : side;
}

void write(Writer& w, const SetReady& m) { w.flag(m.ready); }
void read(Reader& r, SetReady& m) { m.ready = r.flag(); }

void write(Writer& w, const KickPlayer& m) { w.u32(m.peer); }
void read(Reader& r, KickPlayer& m) { m.peer = r.u32(); }

void write(Writer& w, const ChannelEdit& m) {
    w.u8(m.op);
    write(w, m.channel);
    w.i32(m.revision);
}

void read(Reader& r, ChannelEdit& m) {
    m.op = r.u8();
    read(r, m.channel);
    m.revision = r.i32();
}

void write(Writer& w, const MotdEdit& m) { w.string(m.motd, MotdEdit::kMotd); }
void read(Reader& r, MotdEdit& m) { r.read_string(m.motd, MotdEdit::kMotd); }

namespace {

// Cut to the cap the reader enforces, so that a long list cannot get the message dropped.
void write_games(Writer& w, const lkv::GamesConfig& games) {
    w.u16(games.modes_off);
    w.string_list(games.maps_off, kMaxMapsOff, kMapIdBytes);
}

// Over the cap the whole message is refused, as for a channel entry's maps.
void read_games(Reader& r, lkv::GamesConfig& games) {
    games.modes_off = r.u16();
    r.read_string_list(games.maps_off, kMaxMapsOff, kMapIdBytes);
}

// Bytes left for the rest of a message whose first bytes are already in the writer.
size_t budget_left(Writer& w) {
    const size_t used = w.bytes().size();
    return used < kMaxReliableMessage ? kMaxReliableMessage - used : 0;
}

}  // namespace

void write(Writer& w, const GamesEdit& m) { write_games(w, m.games); }
void read(Reader& r, GamesEdit& m) { read_games(r, m.games); }

void write(Writer& w, const ChannelList& m) {
    w.string(m.server_name, ChannelList::kServerName);
    const ListPieces channels = make_pieces(m.channels, ChannelList::kChannels,
                                            [](Writer& w, const ChannelInfo& c) { write(w, c); });
    // The revision and the flag follow the list.
    const size_t after = 4 + 1;
    const size_t budget = budget_left(w);
    const size_t n = channels.fitting(budget > after ? budget - after : 0);
    if (n < channels.count()) {
        eng::log::print(eng::log::warn, "Server: the channel list holds %zu channels; only %zu fit one message",
                        channels.count(), n);
    }
    channels.write(w, n);
    w.i32(m.revision);
    w.flag(m.may_edit);
}

void read(Reader& r, ChannelList& m) {
    r.read_string(m.server_name, ChannelList::kServerName);
    r.read_list(m.channels, ChannelList::kChannels, kChannelInfoMinBytes, [](Reader& r, ChannelInfo& c) { read(r, c); });
    m.revision = r.i32();
    m.may_edit = r.flag();
}

void write(Writer& w, const ChannelJoined& m) {
    w.u8(m.channel);
    w.string(m.name, ChannelJoined::kName);
}

void read(Reader& r, ChannelJoined& m) {
    m.channel = r.u8();
    r.read_string(m.name, ChannelJoined::kName);
}

void write(Writer& w, const LobbyState& m) {
    const ListPieces rooms = make_pieces(m.rooms, LobbyState::kRooms, [](Writer& w, const RoomSummary& s) { write(w, s); });
    const ListPieces users = make_pieces(m.users, LobbyState::kUsers, [](Writer& w, const LobbyUser& u) { write(w, u); });
    const size_t budget = budget_left(w);
    // Rooms first, keeping one byte for an empty user list; users in what is left.
    const size_t room_count = rooms.fitting(budget > 1 ? budget - 1 : 0);
    const size_t room_bytes = varint_size(room_count) + rooms.size_of(room_count);
    const size_t user_count = users.fitting(budget > room_bytes ? budget - room_bytes : 0);
    if (room_count < rooms.count() || user_count < users.count()) {
        eng::log::print(eng::log::warn,
                        "Server: a lobby of %zu rooms and %zu players does not fit one message; sent %zu rooms and %zu players",
                        rooms.count(), users.count(), room_count, user_count);
    }
    rooms.write(w, room_count);
    users.write(w, user_count);
}

void read(Reader& r, LobbyState& m) {
    r.read_list(m.rooms, LobbyState::kRooms, kRoomSummaryMinBytes, [](Reader& r, RoomSummary& s) { read(r, s); });
    r.read_list(m.users, LobbyState::kUsers, kLobbyUserMinBytes, [](Reader& r, LobbyUser& u) { read(r, u); });
}

void write(Writer& w, const RoomRemoved& m) { w.u16(m.room); }
void read(Reader& r, RoomRemoved& m) { m.room = r.u16(); }

void write(Writer& w, const LobbyUserLeft& m) { w.u32(m.peer); }
void read(Reader& r, LobbyUserLeft& m) { m.peer = r.u32(); }

void write(Writer& w, const ChatLine& m) {
    w.u8(m.scope);
    w.string(m.sender, ChatLine::kSender);
    w.u8(m.team);
    w.string(m.text, ChatLine::kText);
    w.string(m.to, ChatLine::kTo);
    w.string(m.clan, ChatLine::kClan);
    w.u8(m.role);
}

void read(Reader& r, ChatLine& m) {
    m.scope = r.u8();
    r.read_string(m.sender, ChatLine::kSender);
    m.team = r.u8();
    r.read_string(m.text, ChatLine::kText);
    r.read_string(m.to, ChatLine::kTo);
    r.read_string(m.clan, ChatLine::kClan);
    m.role = r.u8();
}

namespace {

constexpr size_t kSeatMinBytes = 4 + 1 + 4 + 5 + 12 + 2 + 1 + 3 + 1 + 2 + 1;

void write_seat(Writer& w, const RoomState::Seat& s) {
    w.u32(s.peer);
    w.string(s.code_name, RoomState::Seat::kCodeName);
    w.i32(s.xp);
    w.u8(s.team);
    w.u8(s.slot);
    w.u8(s.ready);
    w.flag(s.host);
    w.u8(s.force);
    write(w, s.loadout);
    w.u16(s.ping);
    w.string(s.clan, RoomState::Seat::kClan);
    write(w, s.clan_mark);
    w.u8(s.name_colour);
    w.u8(s.clan_colour);
    w.write_u16_list(s.parts, RoomState::Seat::kParts);
}

void read_seat(Reader& r, RoomState::Seat& s) {
    s.peer = r.u32();
    r.read_string(s.code_name, RoomState::Seat::kCodeName);
    s.xp = r.i32();
    s.team = r.u8();
    s.slot = r.u8();
    s.ready = r.u8();
    s.host = r.flag();
    s.force = r.u8();
    read(r, s.loadout);
    s.ping = r.u16();
    r.read_string(s.clan, RoomState::Seat::kClan);
    read(r, s.clan_mark);
    s.name_colour = r.u8();
    s.clan_colour = r.u8();
    r.read_u16_list(s.parts, RoomState::Seat::kParts);
}

}  // namespace

void write(Writer& w, const RoomState& m) {
    w.u16(m.room);
    write_without_password(w, m.settings);
    w.u8(m.playing);
    w.list(m.seats, RoomState::kSeats, write_seat);
}

void read(Reader& r, RoomState& m) {
    m.room = r.u16();
    read(r, m.settings);
    m.playing = r.u8();
    r.read_list(m.seats, RoomState::kSeats, kSeatMinBytes, read_seat);
}

void write(Writer& w, const RoomLeft& m) { w.string(m.reason, RoomLeft::kReason); }
void read(Reader& r, RoomLeft& m) { r.read_string(m.reason, RoomLeft::kReason); }

void write(Writer& w, const GamesState& m) {
    write_games(w, m.games);
    w.flag(m.may_edit);
}

void read(Reader& r, GamesState& m) {
    read_games(r, m.games);
    m.may_edit = r.flag();
}

}  // namespace lkv::proto
