/*
 * Turns the lobby, channel and room messages into bytes and back. Most have one field list that
 * both directions share; SetTeam, ChannelList and LobbyState have hand-written pairs. The writers
 * of the last two prepare their entries first, work out how many fit in kMaxReliableMessage and
 * write just those, logging a warning when some are left out. The count they write is the cut one,
 * so the readers see an ordinary shorter list.
 */
#include "Game/Proto/lobby.h"

#include "Engine/Core/log.h"

namespace lkv::proto {

// These five messages have no body: the code alone says it all, so there is nothing to write or
// read.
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

void write(Writer& w, const SetTeam& m) { w.u8(m.side); }
// The reader limits what came in: a side of 7 becomes 3, so later code sees 0..3. The writer sends
// the side as it stands.
void read(Reader& r, SetTeam& m) {
    const uint8_t side = r.u8();
    m.side = side > 3 ? 3 : side;
}

namespace {

// Smallest seat, in field order: peer 4, empty name 1, xp 4, five single bytes from team to force,
// loadout 12, ping 2, empty clan 1, clan mark without layers 3 + 1, two colours 2, empty parts 1.
// That makes 36; update it along with the seat's field list.
constexpr size_t kSeatMinBytes = 4 + 1 + 4 + 5 + 12 + 2 + 1 + 3 + 1 + 2 + 1;

template <class Io>
void fields(Io& io, Fields<Io, JoinChannel> m) {
    io.u8(m.channel);
}

template <class Io>
void fields(Io& io, Fields<Io, Chat> m) {
    io.u8(m.scope);
    io.string(m.to, Chat::kTo);
    io.string(m.text, Chat::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, CreateRoom> m) {
    io.record(m.settings);
}

template <class Io>
void fields(Io& io, Fields<Io, JoinRoom> m) {
    io.u16(m.room);
    io.string(m.password, JoinRoom::kPassword);
    io.flag(m.observe);
}

template <class Io>
void fields(Io& io, Fields<Io, ChangeRoom> m) {
    io.record(m.settings);
}

template <class Io>
void fields(Io& io, Fields<Io, SetReady> m) {
    io.flag(m.ready);
}

template <class Io>
void fields(Io& io, Fields<Io, KickPlayer> m) {
    io.u32(m.peer);
}

template <class Io>
void fields(Io& io, Fields<Io, ChannelEdit> m) {
    io.u8(m.op);
    io.record(m.channel);
    io.i32(m.revision);
}

template <class Io>
void fields(Io& io, Fields<Io, MotdEdit> m) {
    io.string(m.motd, MotdEdit::kMotd);
}

// Writers cut the list to the cap the reader enforces, so that a long list cannot get the message
// dropped; over the cap the whole message is refused, as for a channel entry's maps.
template <class Io>
void fields(Io& io, Fields<Io, lkv::GamesConfig> games) {
    io.u16(games.modes_off);
    io.string_list(games.maps_off, kMaxMapsOff, kMapIdBytes);
}

// The config goes in without a wrapper of its own, so GamesEdit and the start of GamesState share
// one layout.
template <class Io>
void fields(Io& io, Fields<Io, GamesEdit> m) {
    fields(io, m.games);
}

template <class Io>
void fields(Io& io, Fields<Io, ChannelJoined> m) {
    io.u8(m.channel);
    io.string(m.name, ChannelJoined::kName);
}

template <class Io>
void fields(Io& io, Fields<Io, RoomRemoved> m) {
    io.u16(m.room);
}

template <class Io>
void fields(Io& io, Fields<Io, LobbyUserLeft> m) {
    io.u32(m.peer);
}

template <class Io>
void fields(Io& io, Fields<Io, ChatLine> m) {
    io.u8(m.scope);
    io.string(m.sender, ChatLine::kSender);
    io.u8(m.team);
    io.string(m.text, ChatLine::kText);
    io.string(m.to, ChatLine::kTo);
    io.string(m.clan, ChatLine::kClan);
    io.u8(m.role);
}

template <class Io>
void fields(Io& io, Fields<Io, RoomState::Seat> s) {
    io.u32(s.peer);
    io.string(s.code_name, RoomState::Seat::kCodeName);
    io.i32(s.xp);
    io.u8(s.team);
    io.u8(s.slot);
    // A number, unlike host: u8 keeps the value sent, where a flag turns any non-zero byte into
    // true.
    io.u8(s.ready);
    io.flag(s.host);
    io.u8(s.force);
    io.record(s.loadout);
    io.u16(s.ping);
    io.string(s.clan, RoomState::Seat::kClan);
    io.record(s.clan_mark);
    io.u8(s.name_colour);
    io.u8(s.clan_colour);
    io.u16_list(s.parts, RoomState::Seat::kParts);
}

template <class Io>
void fields(Io& io, Fields<Io, RoomState> m) {
    io.u16(m.room);
    settings_without_password(io, m.settings);
    io.u8(m.playing);
    io.list(m.seats, RoomState::kSeats, kSeatMinBytes, [](auto& io, auto& s) { fields(io, s); });
}

template <class Io>
void fields(Io& io, Fields<Io, RoomLeft> m) {
    io.string(m.reason, RoomLeft::kReason);
}

template <class Io>
void fields(Io& io, Fields<Io, GamesState> m) {
    fields(io, m.games);
    io.flag(m.may_edit);
}

// Bytes left for the rest of a message whose first bytes are already in the writer.
size_t budget_left(Writer& w) {
    // size_t cannot go below zero: with the writer already past the limit a plain subtraction
    // would wrap to a huge budget, so the answer is 0 instead.
    const size_t used = w.bytes().size();
    return used < kMaxReliableMessage ? kMaxReliableMessage - used : 0;
}

}  // namespace

LKV_WIRE_BY_FIELDS(JoinChannel)
LKV_WIRE_BY_FIELDS(Chat)
LKV_WIRE_BY_FIELDS(CreateRoom)
LKV_WIRE_BY_FIELDS(JoinRoom)
LKV_WIRE_BY_FIELDS(ChangeRoom)
LKV_WIRE_BY_FIELDS(SetReady)
LKV_WIRE_BY_FIELDS(KickPlayer)
LKV_WIRE_BY_FIELDS(ChannelEdit)
LKV_WIRE_BY_FIELDS(MotdEdit)
LKV_WIRE_BY_FIELDS(GamesEdit)
LKV_WIRE_BY_FIELDS(ChannelJoined)
LKV_WIRE_BY_FIELDS(RoomRemoved)
LKV_WIRE_BY_FIELDS(LobbyUserLeft)
LKV_WIRE_BY_FIELDS(ChatLine)
LKV_WIRE_BY_FIELDS(RoomState)
LKV_WIRE_BY_FIELDS(RoomLeft)
LKV_WIRE_BY_FIELDS(GamesState)

// The long lists below are cut to what fits one message, so their writers are not the readers'
// mirror.

void write(Writer& w, const ChannelList& m) {
    // Written before the budget is taken, so the name's bytes already count as used.
    w.string(m.server_name, ChannelList::kServerName);
    // The entries are prepared apart first, because how many fit has to be known before the list
    // goes out.
    const ListPieces channels = make_pieces(m.channels, ChannelList::kChannels,
                                            [](Writer& w, const ChannelInfo& c) { write(w, c); });
    // The revision and the flag follow the list.
    const size_t after = 4 + 1;
    const size_t budget = budget_left(w);
    // With 1000 bytes left the channels get 995, since 4 + 1 are kept for the revision and the
    // flag. With 5 or fewer left they get 0.
    const size_t n = channels.fitting(budget > after ? budget - after : 0);
    if (n < channels.count()) {
        eng::log::print(eng::log::warn, "Server: the channel list holds %zu channels; only %zu fit one message",
                        channels.count(), n);
    }
    channels.write(w, n);
    // These two must stay in step with `after`: a field added here needs its bytes kept there.
    w.i32(m.revision);
    w.flag(m.may_edit);
}

// Nothing in the message says that the list was cut; the reader takes the count it finds as the
// whole.
void read(Reader& r, ChannelList& m) {
    r.read_string(m.server_name, ChannelList::kServerName);
    r.read_list(m.channels, ChannelList::kChannels, kChannelInfoMinBytes, [](Reader& r, ChannelInfo& c) { read(r, c); });
    m.revision = r.i32();
    m.may_edit = r.flag();
}

void write(Writer& w, const LobbyState& m) {
    const ListPieces rooms = make_pieces(m.rooms, LobbyState::kRooms, [](Writer& w, const RoomSummary& s) { write(w, s); });
    const ListPieces users = make_pieces(m.users, LobbyState::kUsers, [](Writer& w, const LobbyUser& u) { write(w, u); });
    const size_t budget = budget_left(w);
    // Rooms first, keeping one byte for an empty user list; users in what is left.
    const size_t room_count = rooms.fitting(budget > 1 ? budget - 1 : 0);
    // Three rooms of 40 bytes would cost 1 + 120 = 121 bytes, the 1 being the varint count; the
    // users may then fill the budget less 121.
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
    // The order must match the writer's, as neither list is marked on the wire.
    r.read_list(m.rooms, LobbyState::kRooms, kRoomSummaryMinBytes, [](Reader& r, RoomSummary& s) { read(r, s); });
    r.read_list(m.users, LobbyState::kUsers, kLobbyUserMinBytes, [](Reader& r, LobbyUser& u) { read(r, u); });
}

}  // namespace lkv::proto
