// Channels and their lobbies: who may see and enter a channel, the lobby snapshot on entry and
// the one-line updates that keep every lobby current.
#include <algorithm>
#include <array>

#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/ranks.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// What the lobby tells players, in one place.
struct LobbyTexts {
    const char* clan_only = "Only clan members are allowed to enter.";
    const char* staff_only = "That channel is for the server's staff.";
    const char* full_suffix = " is full.";
};
constexpr LobbyTexts kText;

// These two kinds carry an entry rule on top of check_entry. send_channel_list and join_channel
// both test them, and the two must stay in step or the list would promise an entry that joining
// refuses.
constexpr uint8_t kKindClanWar = 3;
constexpr uint8_t kKindStaff = 7;
constexpr Toast kRefused = Toast::warning;

// No deaths count as one, which avoids a division by zero: 12 kills and 0 deaths give 12.0, 30
// kills and 10 deaths give 3.0.
float kd_ratio(const Soldier& s) {
    const uint32_t deaths = s.stats[Soldier::Deaths];
    return float(double(s.stats[Soldier::Kills]) / double(deaths == 0 ? 1 : deaths));
}

// Either role is enough on its own. Here the server role must reach admin, while is_game_master
// below accepts a lower server role and the same global one.
bool is_admin(const Soldier& s) { return s.server_role >= RoleServerAdmin || s.global_role >= GlobalGameMaster; }
bool is_game_master(const Soldier& s) { return s.server_role >= RoleGameMaster || s.global_role >= GlobalGameMaster; }

uint64_t wall_of(const Server& server) {
    // A clock before the epoch becomes 0, because a negative value cast to unsigned would turn
    // into a time far in the future.
    const int64_t wall = server.wall_now();
    return wall > 0 ? uint64_t(wall) : 0;
}

// Whether a lobby user is shown to a viewer: nobody sees those who blocked him, staff see all.
bool shown_to(const Peer& shown, const Peer& viewer, bool viewer_staff) {
    // The question goes to the shown player about the viewer, so a block works one way: if Alice
    // blocks Bob, she vanishes from his lobby but he stays in hers. A missing soldier on either
    // side counts as shown.
    if (viewer_staff || !shown.soldier || !viewer.soldier) return true;
    return !shown.soldier->blocks(viewer.soldier->id);
}

}  // namespace

void Server::send_channel_list(Peer& peer) {
    if (!peer.soldier) return;
    const Soldier& viewer = *peer.soldier;
    const bool staff = is_staff(viewer);
    const bool admin = is_admin(viewer);
    // One pass over the peers fills every channel's count. Channel numbers are bytes, so 256 slots
    // hold any of them, and a count stops at 65535 instead of wrapping.
    std::array<uint16_t, 256> players{};
    for (const auto& [id, p] : peers_) {
        if (p.channel != 0 && players[p.channel] < 0xFFFF) ++players[p.channel];
    }
    const int rank = lkv::rank_of_xp(viewer.xp);
    const float kd = kd_ratio(viewer);

    lkv::proto::ChannelList list;
    list.server_name = options_.name;
    list.revision = int32_t(channel_revision_);
    list.may_edit = admin;
    for (const lkv::ChannelInfo& c : channels_) {
        // Being staff lifts the rank and K/D rules but not the clan rule, so an admin without a
        // clan gets false here. Capacity is not part of it: a full channel can be listed as open
        // to the viewer and still refuse him.
        const bool may_enter = (staff || c.check_entry(rank, kd, nullptr)) &&
                               (c.kind != kKindClanWar || !viewer.clan_name.empty()) &&
                               (c.kind != kKindStaff || staff);
        // This skip comes before the size limit, so channels the viewer may not know of take none
        // of the list's places.
        if (c.hidden && !may_enter && !admin) continue;
        if (list.channels.size() >= lkv::proto::ChannelList::kChannels) break;
        lkv::proto::ChannelInfo e;
        e.id = c.id;
        e.name = c.name;
        e.kind = c.kind;
        e.entry_text = c.entry_text();
        e.players = players[c.id];
        e.capacity = c.capacity;
        e.may_enter = may_enter;
        // The list carries ranks as bytes. Without the clamp a limit of 300 would be sent as 44.
        e.min_rank = uint8_t(std::clamp(c.min_rank, 0, 255));
        e.max_rank = uint8_t(std::clamp(c.max_rank, 0, 255));
        e.min_kd = c.min_kd;
        e.modes = c.modes;
        e.hidden = c.hidden;
        e.order = c.order;
        if (admin) e.maps = c.maps;
        list.channels.push_back(std::move(e));
    }
    send_to(peer.id, lkv::proto::encode(list), true);
    lkv::proto::GamesState games;
    games.games = games_;
    games.may_edit = is_game_master(viewer);
    send_to(peer.id, lkv::proto::encode(games), true);
}

// Every refusal returns before anything is changed, so a refused player keeps his present room and
// channel. An unknown number or 0 gets no answer at all.
void Server::join_channel(Peer& peer, uint8_t number) {
    if (!peer.soldier) return;
    const lkv::ChannelInfo* channel = find_channel(number);
    if (!channel || number == 0) return;
    const Soldier& soldier = *peer.soldier;
    const bool staff = is_staff(soldier);
    if (!staff) {
        std::string reason;
        if (!channel->check_entry(lkv::rank_of_xp(soldier.xp), kd_ratio(soldier), &reason)) {
            notify(peer.id, kRefused, reason);
            return;
        }
    }
    if (channel->kind == kKindClanWar && soldier.clan_name.empty()) {
        notify(peer.id, kRefused, kText.clan_only);
        return;
    }
    if (channel->kind == kKindStaff && !staff) {
        notify(peer.id, kRefused, kText.staff_only);
        return;
    }
    if (!staff) {
        // Someone re-entering his own channel already holds his place in it.
        size_t inside = 0;
        // Staff inside count towards the total although they are never stopped by it. With a
        // capacity of 3, two others inside let him in and three refuse him.
        for (const auto& [id, p] : peers_) {
            if (p.channel == number && id != peer.id) ++inside;
        }
        if (inside >= channel->capacity) {
            notify(peer.id, kRefused, channel->name + kText.full_suffix);
            return;
        }
    }
    // A copy, so the reply below does not depend on the channel entry after leave_room and
    // leave_channel have run.
    const std::string name = channel->name;
    // The room goes first, while peer.channel still names the old channel, so the old lobby's room
    // update reaches the leaver as well.
    if (peer.room != 0) leave_room(peer, "");
    leave_channel(peer);
    peer.channel = number;
    lkv::proto::ChannelJoined joined;
    joined.channel = number;
    joined.name = name;
    send_to(peer.id, lkv::proto::encode(joined), true);
    // Both calls read peer.channel, so it must be set by now. The announcement skips the newcomer,
    // who finds himself in the snapshot instead.
    send_lobby_state(peer);
    announce_lobby_user(peer);
}

void Server::leave_channel(Peer& peer) {
    if (peer.channel == 0) return;
    const uint8_t old = peer.channel;
    // Cleared before anything is sent. The notice goes to everyone left in the channel, blocked or
    // not, so a client can be told of the leaving of someone it was never shown.
    peer.channel = 0;
    lkv::proto::LobbyUserLeft left;
    left.peer = peer.id;
    const std::vector<uint8_t> bytes = lkv::proto::encode(left);
    for (const auto& [id, p] : peers_) {
        if (p.channel == old && id != peer.id && !p.connection_ended) send_to(id, bytes, true);
    }
}

lkv::proto::LobbyUser Server::lobby_user_of(const Peer& peer) const {
    lkv::proto::LobbyUser u;
    u.peer = peer.id;
    u.room = peer.room;
    if (!peer.soldier) return u;
    const Soldier& s = *peer.soldier;
    u.code_name = s.code_name;
    // Capped at the largest int32_t first, since a greater value would turn negative in the cast.
    u.xp = int32_t(std::min<uint32_t>(s.shown_xp(wall_of(*this)), 0x7FFFFFFF));
    u.clan = s.clan_name;
    u.name_colour = s.name_colour;
    u.clan_colour = s.clan_colour;
    return u;
}

lkv::proto::RoomSummary Server::room_summary_of(const Room& room) const {
    lkv::proto::RoomSummary r;
    const lkv::RoomSettings& s = room.settings;
    r.room = room.id;
    r.title = s.title;
    r.mode = s.mode;
    r.map = s.map;
    const Peer* host = find_peer(room.host);
    if (host && host->soldier) r.host = host->soldier->code_name;
    r.players = uint8_t(std::min<size_t>(room.seats.size(), 255));
    r.limit = s.players;
    r.playing = room.state;
    // The lobby learns only that a password exists, not what it is.
    r.locked = !s.password.empty();
    r.join_in_progress = s.join_in_progress;
    r.observer_seats = s.observer_seats;
    r.daylight = s.night;
    r.no_sniper = s.no_sniper;
    r.clan_room = s.clan_room;
    r.red_clan = s.red_clan;
    r.blue_clan = s.blue_clan;
    return r;
}

void Server::send_lobby_state(Peer& peer) {
    if (peer.channel == 0) return;
    const bool staff = peer.soldier && is_staff(*peer.soldier);
    lkv::proto::LobbyState state;
    for (const auto& [id, room] : rooms_) {
        if (room->channel == peer.channel) state.rooms.push_back(room_summary_of(*room));
    }
    // Ascending peer id, so the list does not follow the hash map's order.
    std::vector<const Peer*> users;
    for (const auto& [id, p] : peers_) {
        if (p.channel != peer.channel || p.state != Peer::joined || !p.soldier || p.soldier->code_name.empty()) continue;
        // The viewer's own entry skips the block test, so he is in his snapshot whatever his block
        // list says.
        if (id != peer.id && !shown_to(p, peer, staff)) continue;
        users.push_back(&p);
    }
    std::sort(users.begin(), users.end(), [](const Peer* a, const Peer* b) { return a->id < b->id; });
    for (const Peer* p : users) state.users.push_back(lobby_user_of(*p));
    send_to(peer.id, lkv::proto::encode(state), true);
}

void Server::announce_lobby_user(Peer& peer) {
    if (peer.channel == 0) return;
    // Encoded once for all, as the entry is the same for each reader; only the choice of who gets
    // it differs.
    const std::vector<uint8_t> bytes = lkv::proto::encode(lobby_user_of(peer));
    for (const auto& [id, p] : peers_) {
        if (p.channel != peer.channel || id == peer.id) continue;
        if (!shown_to(peer, p, p.soldier && is_staff(*p.soldier))) continue;
        send_to(id, bytes, true);
    }
}

void Server::send_room_summary(Room& room) {
    // Channel 0 is nobody's lobby (a seatless room opened without one).
    if (room.channel == 0) return;
    const std::vector<uint8_t> bytes = lkv::proto::encode(room_summary_of(room));
    for (const auto& [id, p] : peers_) {
        // Players seated in rooms are still in the channel and get this too, with no regard to who
        // blocks whom.
        if (p.channel == room.channel) send_to(id, bytes, true);
    }
}

}  // namespace lkvs
