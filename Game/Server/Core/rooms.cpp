// Rooms: seats and sides, the host's settings, kicks, the all-ready count, the start checks and
// the hand-over to and back from the match.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// What rooms tell players, in one place. Entries ending in "%" are formats.
struct RoomTexts {
    const char* not_clan_member = "You are not a member of a clan.";
    const char* bad_settings = "Those room settings are not valid.";
    const char* mode_off_suffix = " is switched off on this server.";
    const char* mode_not_here_suffix = " is not played in this channel.";
    const char* password_staff_only = "Only staff can lock a room with a password; your room is open.";
    const char* room_gone = "That room is gone.";
    const char* wrong_password = "Wrong room password.";
    // Goes through formatted(), which passes a double, so its conversion must be a floating one.
    // The same holds for ready_start_within and ready_kicked.
    const char* removed_minutes = "You were removed from that room: you can join it again in %.0f minute(s).";
    const char* closing = "That room is closing.";
    const char* full = "That room is full.";
    const char* in_progress = "That game is in progress and the host does not allow joining mid-game.";
    const char* clans_prefix = "That room is ";
    const char* clans_middle = " against ";
    const char* clan_side_full = "Your clan's side of that room is full.";
    const char* no_free_seat = "No free seat in that room.";
    const char* no_open_room = "No open room to join right now: make one!";
    const char* map_off = "That map is switched off on this server.";
    // Takes one C string; map_replaced below takes two, the map asked for first and then the one
    // that is played.
    const char* no_such_map = "This server has no map called %s.";
    const char* map_replaced = "%s cannot be played here: %s is played instead.";
    const char* own_clan_side = "In a Clan Battle you stand with your own clan.";
    const char* host_removed = "The host removed you from the room.";
    const char* host_now = "You are the room's host now.";
    const char* ready_start_within = "Everyone is ready: start the game within %.0f seconds.";
    const char* ten_seconds = "Ten seconds to start the game, or the room is handed on.";
    const char* ready_kicked =
        "You have been kicked for failing to start the game within %.0f seconds after all Users were ready.";
    const char* all_ready_first = "Everyone must be READY before the game can start.";
    // on_start() fills this with an int. It must not go through formatted(), whose double would
    // not fit %d.
    const char* clan_members_needed = "%d members per each teams are required for the team battle or the clan battle.";
    const char* unbalanced_clan = "Unbalanced clan.";
    const char* needs_blue_clan = "A Clan Battle needs another clan on the blue side.";
    const char* both_teams = "Both teams need at least one soldier.";
    const char* mode_off_pick_suffix = " is switched off on this server: pick another game type.";
    const char* no_map_prefix = "No map here plays ";
    const char* channel_closed = "The channel was closed.";
};
constexpr RoomTexts kText;

constexpr Toast kInfo = Toast::info;
constexpr Toast kRefused = Toast::warning;
constexpr Toast kFailed = Toast::error;
// The channel kind whose rooms are clan rooms. on_create_room() derives clan_room from it and
// overwrites whatever the client sent.
constexpr uint8_t kKindClanWar = 3;
// Seconds on the server clock, so a kicked soldier stays out for 10 minutes. The end time is
// stored under the soldier's id, not the peer's, so a new connection does not lift it.
constexpr double kKickBar = 600;
// Bot entries in the room state are numbered up from here, the first being 0x80000001. They exist
// only in that message: no seat and no Peer stands behind them.
constexpr uint32_t kBotId = 0x80000000u;

bool is_game_master(const Soldier& s) { return s.server_role >= RoleGameMaster || s.global_role >= GlobalGameMaster; }
bool team_mode(uint8_t mode) { return lkv::mode_info(mode).team; }
const char* mode_name(uint8_t mode) { return lkv::mode_info(mode).name; }

// Text beyond 199 characters is cut off, and the result is still terminated. `format` must hold
// exactly one floating conversion.
std::string formatted(const char* format, double value) {
    char text[200];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

size_t count_team(const Room& room, uint8_t team) {
    return size_t(std::count_if(room.seats.begin(), room.seats.end(), [&](const Room::Seat& s) { return s.team == team; }));
}

// Slots are numbered per side, so red and blue can both have a slot 0. Observers get 8 as well,
// and only a mode without sides has all 16 in one row.
uint8_t slots_of(uint8_t team) { return team == TeamNone ? 16 : 8; }

// A block counts in both directions: it is enough that one of the two has blocked the other.
bool blocks_either(const Soldier& a, const Soldier& b) { return a.blocks(b.id) || b.blocks(a.id); }

}  // namespace

// Gives the seat the lowest slot on the side that no other seat holds; with slots 0 and 2 taken it
// gets 1. The seat may already be in `seats` or not yet, as it is skipped when looking for
// holders. When the side is full it returns false and leaves the seat as it was.
bool Room::set_team(Seat& seat, uint8_t team) {
    for (uint8_t slot = 0; slot < slots_of(team); ++slot) {
        const bool held = std::any_of(seats.begin(), seats.end(), [&](const Seat& s) {
            return &s != &seat && s.team == team && s.slot == slot;
        });
        if (held) continue;
        seat.team = team;
        seat.slot = slot;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Making, joining and leaving

Room* Server::open_room(uint8_t channel, const lkv::RoomSettings& settings) {
    // Finds the lowest free id by walking the rooms in ascending order until a number is skipped:
    // with 1, 2 and 4 taken the new room is 3. Ids start at 1 because a peer's room of 0 means
    // that it is in none. With all ids up to 0xFFFF taken there is no room to give.
    uint16_t id = 1;
    for (const auto& [taken, room] : rooms_) {
        if (taken != id) break;
        if (id == 0xFFFF) return nullptr;
        ++id;
    }
    auto room = std::make_unique<Room>();
    room->id = id;
    room->channel = channel;
    room->settings = settings;
    Room* made = room.get();
    rooms_.emplace(id, std::move(room));
    return made;
}

// Makes the room and seats its maker through the same join_room() that others use, so the maker
// must pass the same checks. Returns null, after telling the peer why, when no id is free or the
// join is refused.
Room* Server::create_room(Peer& peer, const lkv::RoomSettings& settings) {
    if (!peer.soldier) return nullptr;
    Room* room = open_room(peer.channel, settings);
    if (!room) {
        notify(peer.id, kFailed, kText.no_free_seat);
        return nullptr;
    }
    // Set before the join so that the first room state sent out already names the host.
    room->host = peer.id;
    std::string reason;
    if (!join_room(peer, *room, false, &reason)) {
        // Plain erase is enough here: a refused join has sent no summary, so the lobby has not
        // heard of this room and needs no RoomRemoved.
        rooms_.erase(room->id);
        notify(peer.id, kFailed, reason);
        return nullptr;
    }
    eng::log::print(eng::log::info, "Server: %s made room %u \"%s\" (%s on %s)", peer.soldier->code_name.c_str(),
                    unsigned(room->id), room->settings.title.c_str(), mode_name(room->settings.mode),
                    room->settings.map.c_str());
    return room;
}

// Checks run first and change nothing in the room, so a refusal leaves it untouched; the seat, the
// clan's claim and the messages come after the last check. A global role passes over the kick bar,
// the player limit and the ban on joining mid-game, but not a closing room or the clan rules. The
// password is not looked at here: on_join_room() has done that.
bool Server::join_room(Peer& peer, Room& room, bool observer, std::string* reason) {
    if (!peer.soldier) return false;
    const Soldier& soldier = *peer.soldier;
    auto refuse = [&](std::string text) {
        if (reason) *reason = std::move(text);
        return false;
    };
    const bool global = soldier.global_role != GlobalNone;
    const bool staff = is_staff(soldier);
    if (!global) {
        const auto it = room.timed_removals.find(soldier.id);
        if (it != room.timed_removals.end() && it->second > now_) {
            // Rounded up, so 61 seconds left read as 2 minutes and the text never says 0.
            return refuse(formatted(kText.removed_minutes, std::ceil((it->second - now_) / 60.0)));
        }
    }
    if (room.closing) return refuse(kText.closing);
    const lkv::RoomSettings& s = room.settings;
    if (!staff) {
        for (const Room::Seat& seat : room.seats) {
            const Peer* other = find_peer(seat.peer);
            if (!other || other->id == peer.id || !other->soldier) continue;
            const Soldier& o = *other->soldier;
            // In a clan room, members of the same clan can sit together in spite of a block
            // between them.
            const bool same_clan =
                s.clan_room && !soldier.clan_name.empty() && eng::iequals(soldier.clan_name, o.clan_name);
            // Uses the text of a full room, so the answer does not give away that a block is the
            // reason. A block against seated staff keeps nobody out.
            if (blocks_either(soldier, o) && !is_staff(o) && !same_clan) return refuse(kText.full);
        }
    }
    // Asking to observe a room without observer seats is not refused: the peer goes on as an
    // ordinary player and must meet a player's limits.
    const bool observing = observer && s.observer_seats;
    if (!global && !observing && room.seats.size() >= s.players) return refuse(kText.full);
    if (room.state != RoomWaiting && !s.join_in_progress && !global) return refuse(kText.in_progress);

    uint8_t team = TeamNone;
    if (observing) {
        team = TeamObserver;
    } else if (team_mode(s.mode)) {
        // The smaller side gets the newcomer and a tie goes to red: 3 red against 2 blue gives
        // blue, 2 against 2 gives red.
        team = count_team(room, TeamBlue) < count_team(room, TeamRed) ? TeamBlue : TeamRed;
    }
    bool takes_blue_clan = false;
    // Clan membership overrides the balance chosen above. The clan named as red plays red, and
    // another clan plays blue if that side is unclaimed or already its own.
    if (s.clan_room && !observing) {
        if (soldier.clan_name.empty()) return refuse(kText.not_clan_member);
        if (eng::iequals(soldier.clan_name, s.red_clan)) {
            team = TeamRed;
        } else if (!s.blue_clan.empty()) {
            if (!eng::iequals(soldier.clan_name, s.blue_clan)) {
                return refuse(kText.clans_prefix + s.red_clan + kText.clans_middle + s.blue_clan + ".");
            }
            team = TeamBlue;
        } else {
            team = TeamBlue;
            // Only noted here. The name is written once the seat is certain, so a join refused
            // further down does not claim the side for its clan.
            takes_blue_clan = true;
        }
        // Each clan may fill half the places: with 8 players allowed, the fifth member of a side
        // is refused because 4 * 2 >= 8.
        if (count_team(room, team) * 2 >= s.players) return refuse(kText.clan_side_full);
    }
    Room::Seat seat;
    seat.peer = peer.id;
    if (!room.set_team(seat, team)) return refuse(kText.no_free_seat);

    // A room emptied during its match has nobody to host it: the first one back does.
    if (!room.seat_of(room.host)) room.host = peer.id;
    room.seats.push_back(seat);
    if (takes_blue_clan) room.settings.blue_clan = soldier.clan_name;
    peer.room = room.id;
    send_room_state(room);
    send_room_summary(room);
    announce_lobby_user(peer);
    // Only for a match already being played. Someone who joins while the room is still loading
    // gets no late_join() call from here.
    if (room.match && room.state == RoomPlaying) room.match->late_join(peer.id);
    return true;
}

// Takes the peer out of its room and tidies up what is left: match, vote, clan sides and host. An
// empty reason means that the player left by his own choice, and the match is told so. The room
// may be destroyed on the way, so callers must not use a Room pointer or reference after this
// without looking it up again.
void Server::leave_room(Peer& peer, std::string_view reason) {
    const uint16_t id = peer.room;
    // Cleared before anything else, so whatever runs further down already sees the peer as being
    // in no room.
    peer.room = 0;
    lkv::proto::RoomLeft left;
    left.reason = std::string(reason);
    send_to(peer.id, lkv::proto::encode(left), true);
    announce_lobby_user(peer);

    Room* room = find_room(id);
    if (!room) return;
    if (room->match) room->match->remove_player(peer.id, reason.empty());
    std::erase_if(room->seats, [&](const Room::Seat& s) { return s.peer == peer.id; });
    // A running vote is judged again without him; it may take its target out, and with him the room.
    end_vote(*room, false);
    room = find_room(id);
    if (!room) return;
    // Runs after the seat is erased, since it decides by who is still seated.
    hand_clan_sides(*room);
    if (!room->seats.empty()) {
        if (room->host == peer.id) {
            // Seats are added at the back, so the front one belongs to whoever has been in the
            // room longest. His ready mark is cleared because a host does not ready up: he starts
            // the game.
            Room::Seat& first = room->seats.front();
            room->host = first.peer;
            first.ready = SeatNotReady;
            notify(first.peer, kInfo, kText.host_now);
        }
        send_room_state(*room);
        send_room_summary(*room);
        return;
    }
    // An empty room with a match stays until the match ends; after_match() then finds no seats and
    // destroys it.
    if (!room->match) destroy_room(id);
}

// Removes the room and tells the peers in its channel. An unknown id does nothing, so a second
// call is harmless.
void Server::destroy_room(uint16_t id) {
    const auto it = rooms_.find(id);
    if (it == rooms_.end()) return;
    // Read before the erase, which frees the room.
    const uint8_t channel = it->second->channel;
    rooms_.erase(it);
    lkv::proto::RoomRemoved removed;
    removed.room = id;
    const std::vector<uint8_t> bytes = lkv::proto::encode(removed);
    for (const auto& [peer_id, p] : peers_) {
        if (channel != 0 && p.channel == channel) send_to(peer_id, bytes, true);
    }
}

// Frees or passes on clan sides that have emptied, while the room waits; during a match the sides
// stay as they are. An empty blue side loses its clan, so another may claim it. If red is empty
// and blue is not, the blue clan becomes the red one.
void Server::hand_clan_sides(Room& room) {
    lkv::RoomSettings& s = room.settings;
    if (!s.clan_room || room.state != RoomWaiting) return;
    if (count_team(room, TeamBlue) == 0) s.blue_clan.clear();
    if (count_team(room, TeamRed) == 0 && count_team(room, TeamBlue) > 0) {
        s.red_clan = s.blue_clan;
        s.blue_clan.clear();
        for (Room::Seat& seat : room.seats) {
            // Slots can be kept as they are: red had no seats, so none of the moved ones can
            // clash.
            if (seat.team == TeamBlue) seat.team = TeamRed;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What seated players see

void Server::send_room_state(Room& room) {
    lkv::proto::RoomState state;
    state.room = room.id;
    state.settings = room.settings;
    // The settings go to everyone seated, so the password is taken out of this copy; the room's
    // own stays.
    state.settings.password.clear();
    state.playing = room.state;
    const int64_t wall = wall_now();
    const uint64_t t = wall > 0 ? uint64_t(wall) : 0;
    for (const Room::Seat& seat : room.seats) {
        if (state.seats.size() >= lkv::proto::RoomState::kSeats) break;
        const Peer* p = find_peer(seat.peer);
        if (!p || !p->soldier) continue;
        const Soldier& s = *p->soldier;
        lkv::proto::RoomState::Seat e;
        e.peer = seat.peer;
        e.code_name = s.code_name;
        // The field is signed, so the unsigned total is capped at the largest int32 instead of
        // turning negative.
        e.xp = int32_t(std::min<uint32_t>(s.shown_xp(t), 0x7FFFFFFF));
        e.team = seat.team;
        e.slot = seat.slot;
        e.ready = seat.ready;
        e.host = seat.peer == room.host;
        e.force = s.force;
        e.loadout = s.loadout;
        if (const auto* stats = host_.running() ? host_.stats_of(seat.peer) : nullptr) {
            // Seconds to whole milliseconds, 0.045 becoming 45, held within 16 bits. Without a
            // running host or stats for the peer, the ping keeps its default.
            e.ping = uint16_t(std::clamp(std::lround(double(stats->rtt) * 1000.0), 0L, 0xFFFFL));
        }
        e.clan = s.clan_name;
        e.clan_mark = s.clan_mark;
        e.name_colour = s.name_colour;
        e.clan_colour = s.clan_colour;
        e.parts = s.worn_parts(s.force, t);
        state.seats.push_back(std::move(e));
    }
    const lkv::RoomSettings& settings = room.settings;
    const int free_places = std::max(0, int(settings.players) - int(room.seats.size()));
    // Bots only fill places that are left over: with 8 places, 5 seated and 4 bots asked for, 3
    // are shown. The count shrinks by itself as players join.
    const int bots = std::min(int(settings.bots), free_places);
    const bool teams = team_mode(settings.mode);
    for (int n = 1; n <= bots && state.seats.size() < lkv::proto::RoomState::kSeats; ++n) {
        // Counts in the message being built, not in the room, so bots already added weigh in. From
        // 2 red and 1 blue, the next bots go to blue, red and blue.
        auto entries_of = [&](uint8_t team) {
            return std::count_if(state.seats.begin(), state.seats.end(), [&](const auto& e) { return e.team == team; });
        };
        const uint8_t team = !teams ? TeamNone : entries_of(TeamBlue) < entries_of(TeamRed) ? TeamBlue : TeamRed;
        uint8_t slot = 0;
        // Takes the lowest slot that no player or earlier bot holds on that side.
        while (slot < 255 && std::any_of(state.seats.begin(), state.seats.end(),
                                         [&](const auto& e) { return e.team == team && e.slot == slot; })) {
            ++slot;
        }
        lkv::proto::RoomState::Seat e;
        e.peer = kBotId + uint32_t(n);
        char name[40];
        std::snprintf(name, sizeof name, "[BOT] %s %d", lkv::difficulty_name(settings.bot_skill), n);
        e.code_name = name;
        e.team = team;
        e.slot = slot;
        e.ready = SeatReady;
        state.seats.push_back(std::move(e));
    }
    // Encoded once, as everybody seated gets the same bytes.
    const std::vector<uint8_t> bytes = lkv::proto::encode(state);
    for (const Room::Seat& seat : room.seats) send_to(seat.peer, bytes, true);
}

// ---------------------------------------------------------------------------------------------
// Timers

// One walk of the rooms a tick: bars that ran out, then each room's invitations and vote.
void Server::room_timers() {
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        const uint16_t id = it->first;
        Room& room = *it->second;
        // Drops a bar at the moment join_room() would stop heeding it, so old entries do not pile
        // up.
        std::erase_if(room.timed_removals, [&](const auto& entry) { return now_ >= entry.second; });
        // A vote that ended may have taken a player out of the room, and with him the room.
        it = social_timers(room) ? rooms_.upper_bound(id) : std::next(it);
    }
}

// Makes a host who keeps a ready room waiting give it up. ready_since is 0 while no count runs,
// and any change that breaks the all-ready state sets it back to 0. With a wait of 60 seconds the
// host is told at once, warned after 50 and removed after 60.
void Server::ready_timer() {
    const double wait = double(options_.ready_wait);
    std::vector<uint32_t> late_hosts;
    for (auto& [id, room_ptr] : rooms_) {
        Room& room = *room_ptr;
        if (room.state != RoomWaiting || room.seats.empty()) {
            room.ready_since = 0;
            continue;
        }
        size_t counted = 0, ready = 0;
        for (const Room::Seat& seat : room.seats) {
            // Neither the host nor observers need to be ready, so they do not count; a room with
            // nobody else in it never starts the clock.
            if (seat.peer == room.host || seat.team == TeamObserver) continue;
            ++counted;
            if (seat.ready == SeatReady) ++ready;
        }
        if (counted == 0 || ready != counted) {
            room.ready_since = 0;
            continue;
        }
        // A new host gets the full time from the start instead of inheriting what the last one
        // used up.
        if (room.ready_since == 0 || room.ready_host != room.host) {
            room.ready_since = now_;
            room.ready_host = room.host;
            room.ready_warned = false;
            notify(room.host, kInfo, formatted(kText.ready_start_within, wait));
            continue;
        }
        const double left = wait - (now_ - room.ready_since);
        // With a wait of 12 seconds or less this would follow almost on the heels of the first
        // notice, so it is left out.
        if (left <= 10 && wait > 12 && !room.ready_warned) {
            room.ready_warned = true;
            notify(room.host, kRefused, kText.ten_seconds);
        }
        // Only collected here: leave_room() can destroy rooms, which would break the walk over
        // rooms_.
        if (left <= 0) late_hosts.push_back(room.host);
    }
    if (late_hosts.empty()) return;
    const std::string reason = formatted(kText.ready_kicked, wait);
    for (uint32_t host : late_hosts) {
        // Looked up again because removing an earlier host may have changed who is connected or
        // seated.
        if (Peer* p = find_peer(host); p && p->room != 0) leave_room(*p, reason);
    }
}

// ---------------------------------------------------------------------------------------------
// Starting and ending a match

std::string Server::pick_map(const Room& room) {
    // Mixes the clock in milliseconds with the room id in the upper half, so rooms starting at the
    // same moment get different seeds. The clamp keeps a negative time from being converted to an
    // unsigned number, which is undefined.
    uint64_t seed = uint64_t(std::max(0.0, now_ * 1000.0)) ^ (uint64_t(room.id) << 32);
    // The pick is never handed a seed of 0; a fixed non-zero value takes its place.
    if (seed == 0) seed = 0x9E3779B97F4A7C15ull;
    const lkv::ChannelInfo* channel = find_channel(room.channel);
    const std::vector<std::string> no_maps;
    return maps_.pick_map(room.settings.mode, room.settings.map, seed, games_, channel ? channel->maps : no_maps);
}

// Expects on_start() to have done the checks and picked a real map. The state is set to loading
// before the match is built, so the match finds the room already out of its waiting state.
void Server::start_match(Room& room, std::string map_id) {
    room.state = RoomLoading;
    for (Room::Seat& seat : room.seats) seat.ready = SeatLoading;
    // Destroys the previous match before the next is constructed; assigning alone would keep both
    // alive for a moment.
    room.match.reset();
    room.match = std::make_unique<Match>(*this, room, map_id);
    // Called once room.match is set, so code reached from begin() can find the match through its
    // room.
    room.match->begin(now_);
    send_room_state(room);
    send_room_summary(room);
    eng::log::print(eng::log::info, "Server: room %u starts %s on %s with %zu players", unsigned(room.id),
                    mode_name(room.settings.mode), map_id.c_str(), room.seats.size());
}

// Brings a room back to waiting, or closes it when its channel is closing or everyone has left. In
// the closing case the room is destroyed, and the caller's reference is dead on return.
void Server::after_match(Room& room) {
    room.state = RoomWaiting;
    for (Room::Seat& seat : room.seats) seat.ready = SeatNotReady;
    if (!room.closing && !room.seats.empty()) {
        send_room_state(room);
        send_room_summary(room);
        for (const Room::Seat& seat : room.seats) {
            // Sends each player his profile again now that the match is over.
            if (Peer* p = find_peer(seat.peer)) send_profile(*p);
        }
        return;
    }
    std::vector<uint32_t> seated;
    for (const Room::Seat& seat : room.seats) seated.push_back(seat.peer);
    // Seats are emptied before anyone is moved out, so nothing called below finds a player still
    // seated here; the ids were copied for that reason.
    room.seats.clear();
    lkv::proto::RoomLeft left;
    left.reason = kText.channel_closed;
    const std::vector<uint8_t> bytes = lkv::proto::encode(left);
    for (uint32_t id : seated) {
        Peer* p = find_peer(id);
        if (!p) continue;
        p->room = 0;
        send_to(id, bytes, true);
        leave_channel(*p);
        send_channel_list(*p);
    }
    destroy_room(room.id);
}

// ---------------------------------------------------------------------------------------------
// Handlers

// The handlers reach the server as its own parts do: they are members of its nested struct.
struct Server::RoomHandlers {

static lkv::ChannelInfo* channel_of(Server& server, const Peer& peer) { return server.find_channel(peer.channel); }

// In a channel, in no room: where rooms are made and joined from.
static bool in_lobby(const Peer& peer) { return peer.channel != 0 && peer.room == 0; }

// A room asking for a map the server does not have is refused, in the log and to the asker.
static bool refuse_unknown_map(Server& server, const Peer& peer, const std::string& map) {
    // Returns true when the request was refused, so callers stop on true.
    if (server.maps().known_map(map)) return false;
    eng::log::print(eng::log::info, "Server: peer %u asked for a room on %s, which this server does not have",
                    unsigned(peer.id), map.c_str());
    server.notify(peer.id, kRefused, eng::format(kText.no_such_map, map.c_str()));
    return true;
}

// Builds a room from the client's settings, of which little is taken on trust: clan fields are
// rewritten, the rest must pass normalize(), and mode and map are checked against server and
// channel. A mode that cannot be played is refused, while a known map that does not fit is
// replaced. The new host then hears of his room through join_room().
static void on_create_room(Server& server, Peer& peer, const lkv::proto::CreateRoom& message) {
    if (!in_lobby(peer) || !peer.soldier) return;
    const lkv::ChannelInfo* channel = channel_of(server, peer);
    if (!channel) return;
    const Soldier& soldier = *peer.soldier;
    lkv::RoomSettings s = message.settings;
    // Clan names come from the soldier's own record below, never from the message.
    s.red_clan.clear();
    s.blue_clan.clear();
    s.clan_room = channel->kind == kKindClanWar;
    if (s.clan_room) {
        if (soldier.clan_name.empty()) {
            server.notify(peer.id, kRefused, kText.not_clan_member);
            return;
        }
        s.red_clan = soldier.clan_name;
    }
    if (!s.normalize()) {
        server.notify(peer.id, kFailed, kText.bad_settings);
        return;
    }
    if (refuse_unknown_map(server, peer, s.map)) return;
    if (!server.games().mode_on(s.mode)) {
        server.notify(peer.id, kRefused, std::string(mode_name(s.mode)) + kText.mode_off_suffix);
        return;
    }
    if (!channel->allows_mode(s.mode)) {
        server.notify(peer.id, kRefused, std::string(mode_name(s.mode)) + kText.mode_not_here_suffix);
        return;
    }
    // The search is on the lower-case name, so the channel's map list must hold lower-case names
    // to match.
    const std::string map = eng::to_lower(s.map);
    if (!channel->maps.empty() && std::find(channel->maps.begin(), channel->maps.end(), map) == channel->maps.end()) {
        s.map = channel->maps.front();
    }
    // Comes after the channel's replacement, so a channel's first map that is switched off also
    // falls back to a random pick.
    if (!server.games().map_on(s.map)) s.map = "allrandom";
    // The room is still made, only without its password, and the peer is told so.
    if (!s.password.empty() && !is_game_master(soldier)) {
        s.password.clear();
        server.notify(peer.id, kRefused, kText.password_staff_only);
    }
    server.create_room(peer, s);
}

static void on_join_room(Server& server, Peer& peer, const lkv::proto::JoinRoom& message) {
    if (!in_lobby(peer) || !peer.soldier) return;
    Room* room = server.find_room(message.room);
    // A room in another channel is reported as gone, just like an id that does not exist.
    if (!room || room->channel != peer.channel) {
        server.notify(peer.id, kFailed, kText.room_gone);
        return;
    }
    if (!room->settings.password.empty() && peer.soldier->global_role == GlobalNone &&
        room->settings.password != message.password) {
        server.notify(peer.id, kFailed, kText.wrong_password);
        return;
    }
    std::string reason;
    if (!server.join_room(peer, *room, message.observe, &reason)) server.notify(peer.id, kFailed, reason);
}

// Joins the fullest open room of the channel. Rooms that join_room() would refuse for being full,
// in progress or blocked are passed over first; what remains, such as a clan rule or a kick bar,
// can still refuse the one chosen, and no second room is tried.
static void on_quick_join(Server& server, Peer& peer) {
    if (!in_lobby(peer) || !peer.soldier) return;
    const Soldier& joiner = *peer.soldier;
    Room* best = nullptr;
    for (auto& [id, room_ptr] : server.rooms()) {
        Room& room = *room_ptr;
        const lkv::RoomSettings& s = room.settings;
        if (room.channel != peer.channel || room.closing || !s.password.empty()) continue;
        if (room.seats.size() >= s.players || (room.state != RoomWaiting && !s.join_in_progress)) continue;
        const bool blocked = std::any_of(room.seats.begin(), room.seats.end(), [&](const Room::Seat& seat) {
            const Peer* other = server.find_peer(seat.peer);
            return other && other->soldier && blocks_either(joiner, *other->soldier);
        });
        if (blocked) continue;
        if (!best || room.seats.size() > best->seats.size()) best = &room;  // ascending ids: lowest wins ties
    }
    if (!best) {
        server.notify(peer.id, kInfo, kText.no_open_room);
        return;
    }
    std::string reason;
    if (!server.join_room(peer, *best, false, &reason)) server.notify(peer.id, kFailed, reason);
}

// The room the peer hosts, while it waits.
static Room* hosted_waiting_room(Server& server, const Peer& peer) {
    Room* room = server.find_room(peer.room);
    if (!room || room->host != peer.id || room->state != RoomWaiting) return nullptr;
    return room;
}

// Lets the host alter a waiting room. Clan fields and password are carried over from the old
// settings, so this message cannot change them.
static void on_change_room(Server& server, Peer& peer, const lkv::proto::ChangeRoom& message) {
    Room* room = hosted_waiting_room(server, peer);
    if (!room) return;
    const lkv::ChannelInfo* channel = server.find_channel(room->channel);
    const lkv::RoomSettings old = room->settings;
    lkv::RoomSettings s = message.settings;
    s.clan_room = old.clan_room;
    s.red_clan = old.red_clan;
    s.blue_clan = old.blue_clan;
    s.password = old.password;
    if (!s.normalize()) return;
    // A mode or map switched off since the room was made does not stop the host from changing
    // other things, as long as he leaves it alone.
    if (!server.games().mode_on(s.mode) && s.mode != old.mode) {
        server.notify(peer.id, kRefused, std::string(mode_name(s.mode)) + kText.mode_off_suffix);
        return;
    }
    if (channel && !channel->allows_mode(s.mode)) {
        server.notify(peer.id, kRefused, std::string(mode_name(s.mode)) + kText.mode_not_here_suffix);
        return;
    }
    if (s.map != old.map && refuse_unknown_map(server, peer, s.map)) return;
    if (!server.games().map_on(s.map) && s.map != old.map) {
        server.notify(peer.id, kRefused, kText.map_off);
        return;
    }
    // The limit cannot drop below those already seated: asking for 4 places with 6 seated gives 6.
    if (s.players < room->seats.size()) s.players = uint8_t(std::min<size_t>(room->seats.size(), 255));
    room->settings = s;
    const bool teams = team_mode(s.mode);
    if (teams != team_mode(old.mode)) {
        for (Room::Seat& seat : room->seats) {
            // Sides are dealt again only when the change is between a mode with sides and one
            // without. Seats already on a side, observers among them, keep it when sides come in.
            if (teams) {
                if (seat.team == TeamNone) room->set_team(seat, TeamRed);
            } else {
                room->set_team(seat, TeamNone);
            }
        }
    }
    // Others must agree to the new settings, so their ready marks fall, and with them any running
    // all-ready count.
    for (Room::Seat& seat : room->seats) {
        if (seat.peer != room->host) seat.ready = SeatNotReady;
    }
    server.send_room_state(*room);
    server.send_room_summary(*room);
}

static void on_set_team(Server& server, Peer& peer, const lkv::proto::SetTeam& message) {
    Room* room = server.find_room(peer.room);
    if (!room || room->state != RoomWaiting) return;
    Room::Seat* seat = room->seat_of(peer.id);
    if (!seat) return;
    const lkv::RoomSettings& s = room->settings;
    // Any value above TeamObserver is read as TeamObserver, so an out-of-range side cannot reach
    // the seat.
    const uint8_t team = std::min<uint8_t>(message.side, TeamObserver);
    if (team == TeamObserver && !s.observer_seats) return;
    if (team <= TeamBlue && !team_mode(s.mode)) return;
    if (s.clan_room && team != TeamObserver) {
        const std::string& clan = peer.soldier->clan_name;
        if (clan.empty() || (team == TeamRed && !eng::iequals(clan, s.red_clan)) ||
            (team == TeamBlue && !eng::iequals(clan, s.blue_clan))) {
            server.notify(peer.id, kRefused, kText.own_clan_side);
            return;
        }
    }
    // A full side leaves the player where he was, and nothing is sent.
    if (room->set_team(*seat, team)) server.send_room_state(*room);
}

static void on_set_ready(Server& server, Peer& peer, const lkv::proto::SetReady& message) {
    Room* room = server.find_room(peer.room);
    // The host has no ready mark to set; his readiness is shown by starting the game.
    if (!room || room->state != RoomWaiting || room->host == peer.id) return;
    Room::Seat* seat = room->seat_of(peer.id);
    if (!seat) return;
    seat->ready = message.ready ? 1 : 0;
    server.send_room_state(*room);
}

static void on_kick(Server& server, Peer& peer, const lkv::proto::KickPlayer& message) {
    Room* room = server.find_room(peer.room);
    if (!room || room->host != peer.id || message.peer == peer.id || !room->seat_of(message.peer)) return;
    Peer* target = server.find_peer(message.peer);
    if (!target || target->room != room->id) return;
    // A host without a global role cannot remove someone who has one.
    if (target->soldier && target->soldier->global_role != GlobalNone && peer.soldier->global_role == GlobalNone) return;
    // Set before leave_room(), which may destroy the room and its list of bars.
    if (target->soldier) room->timed_removals[target->soldier->id] = server.now() + kKickBar;
    server.leave_room(*target, kText.host_removed);
}

// Runs the checks in order and tells the host the first that fails; nothing in the room changes
// until start_match(). Seats, clans and sides come first, then the mode, and last the map.
static void on_start(Server& server, Peer& peer) {
    Room* room = hosted_waiting_room(server, peer);
    if (!room || room->closing) return;
    const lkv::RoomSettings& s = room->settings;
    auto refuse = [&](const std::string& text) { server.notify(peer.id, kRefused, text); };
    for (const Room::Seat& seat : room->seats) {
        if (seat.peer != room->host && seat.team != TeamObserver && seat.ready != SeatReady) return refuse(kText.all_ready_first);
    }
    const size_t red = count_team(*room, TeamRed), blue = count_team(*room, TeamBlue);
    if (s.clan_room) {
        if (blue == 0 || s.blue_clan.empty()) return refuse(kText.needs_blue_clan);
        const int32_t needed = server.options().clan_members;
        // With 4 needed, 3 against 3 is told that members are missing, 3 against 4 that the clans
        // are unbalanced, and 4 against 4 or 5 against 5 may start.
        if (red == blue && int64_t(red) < int64_t(needed)) {
            char text[160];
            std::snprintf(text, sizeof text, kText.clan_members_needed, int(needed));
            return refuse(text);
        }
        if (red != blue) return refuse(kText.unbalanced_clan);
    }
    const uint8_t mode = s.mode;
    const bool no_sides_needed = mode == lkv::ModeHorror || mode == lkv::ModeTraining || mode == lkv::ModeHorror2;
    // An empty side is accepted when bots are set, when the host is alone, or in the three modes
    // named above.
    if (team_mode(mode) && !no_sides_needed && s.bots == 0 && room->seats.size() >= 2 && (red == 0 || blue == 0)) {
        return refuse(kText.both_teams);
    }
    if (!server.games().mode_on(mode)) return refuse(std::string(mode_name(mode)) + kText.mode_off_pick_suffix);
    const std::string map = server.pick_map(*room);
    if (map.empty()) return refuse(kText.no_map_prefix + std::string(mode_name(mode)) + ".");
    // The two random names are meant to turn into another map, so no notice is due for them.
    if (map != s.map && s.map != "allrandom" && s.map != "hotrandom") {
        // A name gone since the room was made, or one the mode or channel cannot play: the room
        // is told what it plays instead of finding out on the loading screen.
        const std::string text = eng::format(kText.map_replaced, s.map.c_str(), map.c_str());
        eng::log::print(eng::log::info, "Server: room %u: %s", unsigned(room->id), text.c_str());
        for (const Room::Seat& seat : room->seats) server.notify(seat.peer, kInfo, text);
    }
    server.start_match(*room, map);
}

};

void Server::install_lobby_routes() {
    namespace pr = lkv::proto;
    routes_.on<pr::ListChannels>({}, [](Server& s, Peer& p, const pr::ListChannels&) { s.send_channel_list(p); });
    routes_.on<pr::JoinChannel>({}, [](Server& s, Peer& p, const pr::JoinChannel& m) { s.join_channel(p, m.channel); });
    routes_.on<pr::LeaveChannel>({}, [](Server& s, Peer& p, const pr::LeaveChannel&) {
        // Room before channel, so that leave_room() still finds the peer in its channel when it
        // tells the lobby. The empty reason marks a leave by choice.
        if (p.room != 0) s.leave_room(p, "");
        s.leave_channel(p);
        s.send_channel_list(p);
    });
    routes_.on<pr::CreateRoom>({}, [](Server& s, Peer& p, const pr::CreateRoom& m) { RoomHandlers::on_create_room(s, p, m); });
    routes_.on<pr::JoinRoom>({}, [](Server& s, Peer& p, const pr::JoinRoom& m) { RoomHandlers::on_join_room(s, p, m); });
    routes_.on<pr::QuickJoin>({}, [](Server& s, Peer& p, const pr::QuickJoin&) { RoomHandlers::on_quick_join(s, p); });
    routes_.on<pr::LeaveRoom>({}, [](Server& s, Peer& p, const pr::LeaveRoom&) {
        if (p.room != 0) s.leave_room(p, "");
    });
    routes_.on<pr::ChangeRoom>({}, [](Server& s, Peer& p, const pr::ChangeRoom& m) { RoomHandlers::on_change_room(s, p, m); });
    routes_.on<pr::SetTeam>({}, [](Server& s, Peer& p, const pr::SetTeam& m) { RoomHandlers::on_set_team(s, p, m); });
    routes_.on<pr::SetReady>({}, [](Server& s, Peer& p, const pr::SetReady& m) { RoomHandlers::on_set_ready(s, p, m); });
    routes_.on<pr::KickPlayer>({}, [](Server& s, Peer& p, const pr::KickPlayer& m) { RoomHandlers::on_kick(s, p, m); });
    routes_.on<pr::StartMatch>({}, [](Server& s, Peer& p, const pr::StartMatch&) { RoomHandlers::on_start(s, p); });
}

}  // namespace lkvs
