// Invitations into rooms, following a friend on arrival, chat preferences, and the one-line
// whereabouts reported for friends lists.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/ranks.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// Everything invitations and following a friend say to a player.
struct InviteTexts {
    static constexpr const char* no_room = "You invite soldiers from a room: make one, or join one, first.";
    static constexpr const char* absent = " is not on this server: invite them through your friends list.";
    static constexpr const char* one_a_second = "One invitation a second.";
    static constexpr const char* in_this_room = " is in this room already.";
    static constexpr const char* in_match = " is in a match.";
    static constexpr const char* in_room = " is in a room already.";
    static constexpr const char* not_taking = " is not taking invitations.";
    static constexpr const char* full = "The room is full.";
    static constexpr const char* under_way =
        "The game is under way and takes nobody mid-game: invite them when it is over.";
    static constexpr const char* removed = " was removed from this room and cannot come back yet.";
    static constexpr const char* cannot_enter = " cannot enter this channel (";
    static constexpr const char* invited_recently = "You invited ";  // + name + moment_ago
    static constexpr const char* moment_ago = " a moment ago.";
    static constexpr const char* invited = " to the room.";  // "You invited " + name + this
    static constexpr const char* run_out = "That invitation has run out.";
    static constexpr const char* room_gone = "That room is gone.";
    static constexpr const char* leave_first = "Leave your room first.";
    static constexpr const char* came = " came on your invitation.";
    static constexpr const char* turned_down = " turned down your invitation.";
    static constexpr const char* friend_gone = "Your friend is no longer on this server.";
    static constexpr const char* friend_no_room = " is not in a room now.";
    static constexpr const char* could_not_join = "Could not join ";  // + name + "'s room: " + why
};

// Seconds an invitation can be answered, counted from when it was sent or last renewed.
constexpr double kInvitationLife = 60;
// The same inviter may send the invitation again once it is this many seconds old. The check in
// invite reads it as time left: more than 60 - 10 = 50 s to go means too soon.
constexpr double kRenewAfter = 10;
constexpr double kInvitationGap = 1;

// A soldier without deaths is counted as having one, so 5 kills and 0 deaths give 5.0 instead of a
// division by zero.
double kd_with_deaths_at_least_one(const Soldier& s) {
    const uint32_t deaths = std::max<uint32_t>(s.stats[Soldier::Deaths], 1);
    return double(s.stats[Soldier::Kills]) / double(deaths);
}

}  // namespace

void Server::social(Peer& peer, const lkv::proto::ChatPrefs& prefs) {
    peer.global_chat_on = prefs.global_chat;
    peer.takes_invitations = prefs.room_invites;
}

void Server::social(Peer& peer, const lkv::proto::RoomInvite& message) { invite(peer, message.code_name); }

void Server::social(Peer& peer, const lkv::proto::RoomInviteAnswer& message) {
    answer_invite(peer, message.room, message.accept);
}

// The checks run in a fixed order and the first that fails tells the inviter why and returns, so
// at most one notice goes out. The room's invitations are not touched until all of them have
// passed.
void Server::invite(Peer& peer, std::string_view code_name) {
    if (!peer.soldier) return;
    Room* room = find_room(peer.room);
    if (!room) {
        notify(peer.id, Toast::warning, InviteTexts::no_room);
        return;
    }
    const std::string name(eng::trim(code_name));
    Soldier* target = accounts_.find_by_code_name(name, joined_test());
    Peer* target_peer = target ? find_peer_by_soldier(target) : nullptr;
    // From here on a null target_peer stands for absent: unknown names, peers still on their way
    // in and soldiers without a code name all get the same answer.
    if (target_peer && (target_peer->state != Peer::joined || target->code_name.empty())) target_peer = nullptr;
    // A player who blocked the inviter is reported as absent too, so the answer does not give the
    // block away. Staff pass the block.
    if (target_peer && !is_staff(*peer.soldier) && target->blocks(peer.soldier->id)) target_peer = nullptr;
    if (!target_peer) {
        // The notice repeats the name as it was typed, trimmed, and not the target's own spelling,
        // since there may be no target.
        notify(peer.id, Toast::warning, name + InviteTexts::absent);
        return;
    }
    // Inviting oneself is dropped without a notice, and before the pace is stamped.
    if (target_peer->id == peer.id || target == peer.soldier) return;
    if (now_ - peer.last_invitation < kInvitationGap) {
        notify(peer.id, Toast::warning, InviteTexts::one_a_second);
        return;
    }
    // Stamped before the room checks below, so an invitation refused by one of them still uses up
    // the second. One to an absent player returned earlier and costs nothing.
    peer.last_invitation = now_;
    const std::string& who = target->code_name;
    if (Room* theirs = find_room(target_peer->room)) {
        // The inviter's own room is tested first, so a target in it is reported as there even
        // while its match is running.
        notify(peer.id, Toast::warning,
               who + (theirs == room              ? InviteTexts::in_this_room
                      : theirs->state != RoomWaiting ? InviteTexts::in_match
                                                  : InviteTexts::in_room));
        return;
    }
    if (!target_peer->takes_invitations) {
        notify(peer.id, Toast::warning, who + InviteTexts::not_taking);
        return;
    }
    if (room->seats.size() >= room->settings.players) {
        notify(peer.id, Toast::warning, InviteTexts::full);
        return;
    }
    if (room->state != RoomWaiting && !room->settings.join_in_progress) {
        notify(peer.id, Toast::warning, InviteTexts::under_way);
        return;
    }
    // A removal holds only while now_ is before its end: one that ends exactly now no longer stops
    // the invitation.
    if (const auto it = room->timed_removals.find(target->id); it != room->timed_removals.end() && now_ < it->second) {
        notify(peer.id, Toast::warning, who + InviteTexts::removed);
        return;
    }
    // Entry rules matter only if accepting would move the target into another channel, so a target
    // already in the room's channel is not checked, nor is staff.
    if (const lkv::ChannelInfo* channel = find_channel(room->channel);
        channel && target_peer->channel != room->channel && !is_staff(*target)) {
        std::string why;
        if (!channel->check_entry(lkv::rank_of_xp(target->xp), float(kd_with_deaths_at_least_one(*target)), &why)) {
            notify(peer.id, Toast::warning, who + InviteTexts::cannot_enter + channel->name + ").");
            return;
        }
    }
    // A room holds one invitation per account. try_emplace leaves an existing one as it is, so its
    // old expiry and inviter can still be read below.
    auto [it, made] = room->invitations.try_emplace(target->id);
    RoomInvitation& invitation = it->second;
    // Sent at 0 s, it expires at 60: at 8.9 s there are 51.1 s left, above 50, so the repeat is
    // refused; at 10.1 s there are 49.9 and it is renewed. Another inviter is not held back and
    // takes the entry over.
    if (!made && invitation.expiry - now_ > kInvitationLife - kRenewAfter &&
        invitation.inviter == peer.soldier->code_name) {
        notify(peer.id, Toast::warning, InviteTexts::invited_recently + who + InviteTexts::moment_ago);
        return;
    }
    invitation.expiry = now_ + kInvitationLife;
    invitation.inviter = peer.soldier->code_name;
    send_room_invited(target_peer->id, *room, invitation, true);
    notify(peer.id, Toast::info, InviteTexts::invited_recently + who + InviteTexts::invited);
}

void Server::send_room_invited(uint32_t peer, const Room& room, const RoomInvitation& invitation, bool reliable) {
    lkv::proto::RoomInvited m;
    m.room = room.id;
    m.inviter = invitation.inviter;
    m.title = room.settings.title;
    m.mode = room.settings.mode;
    m.map = room.settings.map;
    // The count travels in one byte, so it is capped at 255 instead of wrapping round.
    m.players = uint8_t(std::min<size_t>(room.seats.size(), 255));
    m.limit = room.settings.players;
    m.channel = room.channel;
    if (const lkv::ChannelInfo* channel = find_channel(room.channel)) m.channel_name = channel->name;
    m.playing = room.state != RoomWaiting;
    send_to(peer, lkv::proto::encode(m), reliable);
}

// Turning down a room that is gone or an invitation that ran out stays silent; only an accept is
// told why it failed.
void Server::answer_invite(Peer& peer, uint16_t room_id, bool accept) {
    if (!peer.soldier) return;
    Room* room = find_room(room_id);
    if (!room) {
        if (accept) notify(peer.id, Toast::warning, InviteTexts::room_gone);
        return;
    }
    auto it = room->invitations.find(peer.soldier->id);
    // The moment of expiry itself still counts: an invitation ending at 60 s can be answered at 60
    // and not after. The late one is erased here at once.
    if (it == room->invitations.end() || now_ > it->second.expiry) {
        if (it != room->invitations.end()) room->invitations.erase(it);
        if (accept) notify(peer.id, Toast::warning, InviteTexts::run_out);
        return;
    }
    // Copied because the erase below destroys the entry that holds the name.
    const std::string inviter_name = it->second.inviter;
    // Erased before the remaining checks, so any answer uses the invitation up, even an accept
    // that then fails on a closing room or because the player sits in another one.
    room->invitations.erase(it);
    Soldier* inviter = accounts_.find_by_code_name(inviter_name, joined_test());
    Peer* inviter_peer = inviter ? find_peer_by_soldier(inviter) : nullptr;
    // The inviter hears of the answer only while still in the room they invited to.
    const bool inviter_here = inviter_peer && inviter_peer->room == room_id;
    if (!accept) {
        if (inviter_here) notify(inviter_peer->id, Toast::info, peer.soldier->code_name + InviteTexts::turned_down);
        return;
    }
    if (peer.room != 0) {
        notify(peer.id, Toast::warning, InviteTexts::leave_first);
        return;
    }
    if (peer.channel != room->channel) {
        join_channel(peer, room->channel);
        // The channel is compared again to learn whether the move worked. If it did not, the join
        // ends here, as the room belongs to a channel the player is not in.
        if (peer.channel != room->channel) return;
    }
    // The channel move may have changed the rooms; look again.
    room = find_room(room_id);
    if (!room) return;
    std::string why;
    if (!join_room(peer, *room, false, &why)) {
        notify(peer.id, Toast::error, why);
        return;
    }
    // The inviter's peer and room are looked up afresh, as the pointer above was taken before the
    // channel and room joins ran.
    inviter_peer = inviter ? find_peer_by_soldier(inviter) : nullptr;
    if (inviter_peer && inviter_peer->room == room_id) {
        notify(inviter_peer->id, Toast::success, peer.soldier->code_name + InviteTexts::came);
    }
}

// Runs as the last step of on_joined, when the ticket named a friend; 0 means none. It shares the
// road of an accepted invitation, channel first and then room, but needs no invitation.
void Server::follow_friend(Peer& peer) {
    const uint64_t friend_id = peer.ticket.intent_friend;
    if (friend_id == 0) return;
    Soldier* mate = accounts_.find(friend_id);
    Peer* mate_peer = mate ? find_peer_by_soldier(mate) : nullptr;
    if (!mate_peer || mate_peer->state != Peer::joined || mate->code_name.empty()) {
        notify(peer.id, Toast::info, InviteTexts::friend_gone);
        return;
    }
    const std::string name = mate->code_name;
    Room* room = find_room(mate_peer->room);
    if (!room) {
        // A friend outside any room is still followed into their channel. Channel 0 means they
        // have not chosen one, so the arrival stays where it is.
        if (mate_peer->channel != 0 && peer.channel != mate_peer->channel) join_channel(peer, mate_peer->channel);
        notify(peer.id, Toast::info, name + InviteTexts::friend_no_room);
        return;
    }
    // The id is kept because the channel move may change the rooms, after which the pointer must
    // not be used; the room is found again by id below.
    const uint16_t room_id = room->id;
    if (peer.channel != room->channel) {
        join_channel(peer, room->channel);
        if (peer.channel != room->channel) return;
    }
    room = find_room(room_id);
    if (!room) return;
    std::string why;
    if (!join_room(peer, *room, false, &why)) {
        notify(peer.id, Toast::warning, InviteTexts::could_not_join + name + "'s room: " + why);
    }
}

// Gives one of four forms: no channel yet, "Lobby, Boot Camp", "Room 5: Night owls (waiting,
// 1/16), Boot Camp", or "Playing depot (mode name), Room 5, Boot Camp" when the room is in any
// state but waiting.
std::string Server::presence_text(const Peer& peer) {
    const lkv::ChannelInfo* channel = find_channel(peer.channel);
    if (!channel) return "Choosing a channel";
    const Room* room = find_room(peer.room);
    if (!room) return "Lobby, " + channel->name;
    // Put together by hand: a presence post makes one for every room, and a formatted print takes
    // several times as long. Names are taken up to a NUL, as a print's %s would.
    std::string text;
    if (room->state != RoomWaiting) {
        text.append("Playing ").append(room->settings.map.c_str()).append(" (");
        text.append(lkv::mode_info(room->settings.mode).name).append("), Room ");
        text.append(std::to_string(unsigned(room->id)));
    } else {
        text.append("Room ").append(std::to_string(unsigned(room->id))).append(": ");
        text.append(room->settings.title.c_str()).append(" (waiting, ").append(std::to_string(room->seats.size()));
        text.append("/").append(std::to_string(int(room->settings.players))).append(")");
    }
    return text.append(", ").append(channel->name.c_str());
}

}  // namespace lkvs
