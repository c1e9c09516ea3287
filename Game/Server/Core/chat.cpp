// Chat outside a running match: flood control, mutes, and who receives each line.
#include <algorithm>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/bans.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// Everything chat says to a player.
struct ChatTexts {
    static constexpr const char* too_fast = "Slow down: you are chatting too fast.";
    static constexpr const char* elsewhere = "Whispers and clan chat go through Quorvane, not this server.";
    static constexpr const char* global_off =
        "Global chat is off: turn it on beside the chat box, or in Options, to talk there.";
    // The wording spells out kGlobalGap, so the two must change together; the tests compare these
    // texts word for word.
    static constexpr const char* global_gap = "Global chat takes a line every three seconds.";
};

// A burst is lines at most this far apart; within it, six lines may come at any pace.
constexpr double kBurstGap = 3;
// Past this many, a line is still taken if it comes at least kFloodGap after the last accepted
// one.
constexpr int32_t kFreeLines = 6;
constexpr double kFloodGap = 1;
constexpr double kGlobalGap = 3;

}  // namespace

// Flood control runs before cleaning, mutes and routing, so a line later dropped as empty, muted
// or barred from global chat has still counted towards the burst.
void Server::chat(Peer& peer, const lkv::proto::Chat& message, double clock) {
    if (!peer.soldier) return;
    Soldier& soldier = *peer.soldier;

    const double gap = clock - peer.last_chat;
    if (gap > kBurstGap) {
        peer.chat_streak = 1;
    } else {
        // The count before this line decides: after six accepted lines it is 6, so the seventh is
        // the first that can be refused. The cap at INT32_MAX keeps the signed count from
        // overflowing.
        const int32_t before = peer.chat_streak;
        peer.chat_streak = before < INT32_MAX ? before + 1 : before;
        // A refused line raises the streak but leaves last_chat alone, so the gap keeps growing
        // from the last accepted line and retrying does not prolong the wait.
        if (gap < kFloodGap && before >= kFreeLines) {
            notify(peer.id, Toast::warning, ChatTexts::too_fast);
            return;
        }
    }
    peer.last_chat = clock;

    const std::string text = eng::clean_line(message.text, lkv::proto::Chat::kText);
    if (text.empty()) return;

    const int64_t wall = wall_now();
    // A wall time below zero counts as zero, since a bare cast would turn it into a huge one.
    const uint64_t wall_u = wall > 0 ? uint64_t(wall) : 0;
    if (is_muted(soldier, accounts_, wall_u)) {
        notify(peer.id, Toast::warning, mute_notice(soldier, wall_u));
        return;
    }

    lkv::proto::ChatLine line;
    line.scope = message.scope;
    line.sender = soldier.code_name;
    line.team = TeamNone;
    line.text = text;
    line.role = soldier.staff_rank();

    switch (message.scope) {
    case lkv::proto::ChatWhisper:
    case lkv::proto::ChatClan: notify(peer.id, Toast::info, ChatTexts::elsewhere); return;
    case lkv::proto::ChatGlobal: global_chat(peer, std::move(line), clock); return;
    default: break;
    }

    if (Room* room = find_room(peer.room)) {
        const Room::Seat* own = room->seat_of(peer.id);
        // A peer can be in the room without a seat; its line then carries team 2 and goes to every
        // seat, even when sent with the team scope.
        line.team = own ? own->team : 2;
        const bool side_only = message.scope == lkv::proto::ChatTeam && own;
        const std::vector<uint8_t> bytes = lkv::proto::encode(line);
        for (const Room::Seat& seat : room->seats) {
            if (side_only && seat.team != own->team) continue;
            send_to(seat.peer, bytes, true);
        }
        return;
    }
    if (peer.channel == 0) return;
    // Room and team scopes sent from outside a room also end up here, so the scope is rewritten to
    // match where the line really goes.
    line.scope = lkv::proto::ChatLobby;
    const std::vector<uint8_t> bytes = lkv::proto::encode(line);
    for (const auto& [id, p] : peers_) {
        if (p.state == Peer::joined && p.channel == peer.channel && p.room == 0) send_to(id, bytes, true);
    }
}

// Dereferences peer.soldier unchecked, relying on chat having returned early when it is null.
void Server::global_chat(Peer& peer, lkv::proto::ChatLine line, double clock) {
    Soldier& soldier = *peer.soldier;
    const int64_t wall = wall_now();
    const std::string barred = global_chat_notice(soldier, wall > 0 ? uint64_t(wall) : 0);
    if (!barred.empty()) {
        notify(peer.id, Toast::warning, barred);
        return;
    }
    if (!peer.global_chat_on) {
        notify(peer.id, Toast::info, ChatTexts::global_off);
        return;
    }
    if (clock - peer.last_global_line < kGlobalGap) {
        notify(peer.id, Toast::warning, ChatTexts::global_gap);
        return;
    }
    // Set only after every check has passed, so refused tries do not lengthen the wait: after a
    // line at 0.0 s, one at 2.9 s is refused without moving this time.
    peer.last_global_line = clock;
    line.clan = soldier.clan_name;
    eng::log::print(eng::log::info, "Global: %s: %s", soldier.code_name.c_str(), line.text.c_str());
    const bool staff = is_staff(soldier);
    const std::vector<uint8_t> bytes = lkv::proto::encode(line);
    for (const auto& [id, p] : peers_) {
        if (p.state != Peer::joined || !p.soldier || p.soldier->code_name.empty()) continue;
        const bool self = id == peer.id;
        if (!self && !p.global_chat_on) continue;
        // Staff get past a receiver's block, but not past a receiver who switched global chat off.
        if (!self && !staff && p.soldier->blocks(soldier.id)) continue;
        send_to(id, bytes, true);
    }
}

void Server::install_social_routes() {
    namespace pr = lkv::proto;
    // The clock is read once per message here, so the flood gap and the global gap are measured
    // from the same instant.
    routes_.on<pr::Chat>({}, [](Server& s, Peer& p, const pr::Chat& m) { s.chat(p, m, s.now()); });
    routes_.on<pr::ChatPrefs>({}, [](Server& s, Peer& p, const pr::ChatPrefs& m) { s.social(p, m); });
    routes_.on<pr::RoomInvite>({}, [](Server& s, Peer& p, const pr::RoomInvite& m) { s.social(p, m); });
    routes_.on<pr::RoomInviteAnswer>({}, [](Server& s, Peer& p, const pr::RoomInviteAnswer& m) { s.social(p, m); });
    routes_.on<pr::ChannelEdit>({}, [](Server& s, Peer& p, const pr::ChannelEdit& m) { s.edit_channels(p, m); });
    routes_.on<pr::GamesEdit>({}, [](Server& s, Peer& p, const pr::GamesEdit& m) { s.edit_games(p, m); });
    routes_.on<pr::MotdEdit>({}, [](Server& s, Peer& p, const pr::MotdEdit& m) { s.edit_motd(p, m); });
}

}  // namespace lkvs
