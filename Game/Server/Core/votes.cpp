// Votes to remove a player from a room, and the per-room timers of votes and invitations.
#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// Everything a vote says to a player.
struct VoteTexts {
    static constexpr const char* no_room = "You are not in a room.";
    static constexpr const char* running = "A vote is already running in this room.";
    static constexpr const char* wait = "You can call another vote in %.0f seconds.";
    static constexpr const char* pick = "Pick a soldier in your room.";
    static constexpr const char* observers = "Observers do not vote.";
    static constexpr const char* own_side = "Only your own side can be voted out.";
    static constexpr const char* staff = "Staff cannot be voted out: report them instead.";
    static constexpr const char* too_few = "Not enough soldiers on your side to hold a vote.";
    static constexpr const char* left = "The vote ended: they left.";
    static constexpr const char* voted_out = " was voted out of the room.";
    // The ten minutes are spelled out here, so this text and kRemovalLength (600 seconds) have to
    // change together.
    static constexpr const char* removed = "Your side voted you out of the room (for 10 minutes).";
    static constexpr const char* failed_head = "The vote to remove ";
    static constexpr const char* failed_tail = " failed.";
};

constexpr double kCallGap = 120;
constexpr double kVoteLength = 30;
constexpr double kRemovalLength = 600;
constexpr uint8_t kEveryone = 2;

// Both the count of voters and the right to cast a ballot rest on this test, so a seat that is
// refused a ballot never raises the majority.
bool votes_on(const Room::Seat& seat, const Vote& vote) {
    return seat.peer != vote.target && seat.team != TeamObserver && (vote.side == kEveryone || seat.team == vote.side);
}

// Counted afresh from the seats at each call, so the majority moves when someone leaves or joins
// during the vote.
size_t eligible(const Room& room, const Vote& vote) {
    return size_t(std::count_if(room.seats.begin(), room.seats.end(),
                                [&](const Room::Seat& s) { return votes_on(s, vote); }));
}

}  // namespace

// The first check that fails sends its warning and ends the call. Nothing is stored until all have
// passed, so a refused call does not restart the caller's wait.
void Server::call_vote(Peer& peer, uint32_t target_id) {
    Room* room = find_room(peer.room);
    if (!room) {
        notify(peer.id, Toast::warning, VoteTexts::no_room);
        return;
    }
    if (room->vote) {
        notify(peer.id, Toast::warning, VoteTexts::running);
        return;
    }
    const double since = now_ - peer.last_vote_call;
    if (since < kCallGap) {
        notify(peer.id, Toast::warning, eng::format(VoteTexts::wait, kCallGap - since));
        return;
    }
    const Room::Seat* own = room->seat_of(peer.id);
    const Room::Seat* theirs = room->seat_of(target_id);
    const Peer* target = find_peer(target_id);
    if (!own || !theirs || !target || !target->soldier || target_id == peer.id) {
        notify(peer.id, Toast::warning, VoteTexts::pick);
        return;
    }
    if (own->team == TeamObserver) {
        notify(peer.id, Toast::warning, VoteTexts::observers);
        return;
    }
    const bool teams = lkv::mode_info(room->settings.mode).team;
    if (teams && theirs->team != own->team) {
        notify(peer.id, Toast::warning, VoteTexts::own_side);
        return;
    }
    if (is_staff(*target->soldier)) {
        notify(peer.id, Toast::warning, VoteTexts::staff);
        return;
    }
    Vote vote;
    vote.target = target_id;
    vote.caller = peer.id;
    vote.side = teams ? own->team : kEveryone;
    // The caller is one of the voters by now. Were he the only one, his own yes would pass the
    // vote at once (1 > 1 / 2 = 0), so a second voter is required.
    if (eligible(*room, vote) <= 1) {
        notify(peer.id, Toast::warning, VoteTexts::too_few);
        return;
    }
    vote.yes.insert(peer.id);
    vote.deadline = now_ + kVoteLength;
    room->vote = std::move(vote);
    peer.last_vote_call = now_;
    end_vote(*room, false);
    // When end_vote ends a vote it sends the closing state itself, so a running state goes out
    // only if the vote is still there.
    if (room->vote) send_vote_state(*room, "");
}

void Server::cast_vote(Peer& peer, bool yes) {
    Room* room = find_room(peer.room);
    if (!room || !room->vote) return;
    Vote& vote = *room->vote;
    const Room::Seat* seat = room->seat_of(peer.id);
    // The first ballot stands: a second one, or one from a seat without a vote, is dropped without
    // a notice.
    if (!seat || !votes_on(*seat, vote) || vote.yes.count(peer.id) || vote.no.count(peer.id)) return;
    (yes ? vote.yes : vote.no).insert(peer.id);
    // This may destroy the vote, so the reference taken above must not be used after it.
    end_vote(*room, false);
    if (room->vote) send_vote_state(*room, "");
}

void Server::end_vote(Room& room, bool timed_out) {
    if (!room.vote) return;
    const Vote& vote = *room.vote;
    const size_t voters = eligible(room, vote);
    const Peer* target = find_peer(vote.target);
    if (!target || !target->soldier || !room.seat_of(vote.target)) {
        send_vote_state(room, VoteTexts::left);
        room.vote.reset();
        return;
    }
    const std::string name = target->soldier->code_name;
    // Strictly more than half: 2 of 3 voters, 3 of 4. An even split removes nobody.
    if (vote.yes.size() > voters / 2) {
        const uint32_t target_id = vote.target;
        room.timed_removals[target->soldier->id] = now_ + kRemovalLength;
        send_vote_state(room, name + VoteTexts::voted_out);
        // The reset has to come before leave_room: a target who leaves while the vote still runs
        // ends it, and the room would hear a second result, that he left.
        room.vote.reset();
        if (Peer* p = find_peer(target_id)) leave_room(*p, VoteTexts::removed);
        return;
    }
    // With 4 voters this is 2: two no leave at most two yes, short of the three needed.
    const size_t no_limit = voters - voters / 2;  // the vote can still pass while no < this
    if (!timed_out && vote.no.size() < no_limit) return;
    send_vote_state(room, VoteTexts::failed_head + name + VoteTexts::failed_tail);
    room.vote.reset();
}

// Reads room.vote, so a result must be sent before the vote is reset. An empty result stands for a
// vote still running.
void Server::send_vote_state(Room& room, std::string_view result) {
    if (!room.vote) return;
    const Vote& vote = *room.vote;
    const Peer* target = find_peer(vote.target);
    const Peer* caller = find_peer(vote.caller);
    const size_t voters = eligible(room, vote);
    lkv::proto::VoteState state;
    state.running = result.empty();
    state.target = vote.target;
    if (target && target->soldier) state.target_name = target->soldier->code_name;
    if (caller && caller->soldier) state.caller_name = caller->soldier->code_name;
    // The counts travel as single bytes; without the cap 256 would turn into 0.
    state.yes = uint8_t(std::min<size_t>(vote.yes.size(), 255));
    state.no = uint8_t(std::min<size_t>(vote.no.size(), 255));
    // The smallest count that passes the test in end_vote: 3 / 2 + 1 = 2 of 3 voters.
    state.needed = uint8_t(std::min<size_t>(voters / 2 + 1, 255));
    state.voters = uint8_t(std::min<size_t>(voters, 255));
    state.seconds_left = float(std::max(0.0, vote.deadline - now_));
    state.text = std::string(result);
    for (const Room::Seat& seat : room.seats) {
        // Unlike votes_on this lets the target through: he is shown the vote, with may_vote false.
        if (seat.team == TeamObserver || (vote.side != kEveryone && seat.team != vote.side)) continue;
        state.may_vote = state.running && seat.peer != vote.target && !vote.yes.count(seat.peer) &&
                         !vote.no.count(seat.peer);
        send_to(seat.peer, lkv::proto::encode(state), true);
    }
}

bool Server::social_timers(Room& room) {
    // Nobody answers some invitations: they go once they can no longer be accepted.
    std::erase_if(room.invitations, [&](const auto& entry) { return now_ > entry.second.expiry; });
    // The result tells only whether a vote ran out; dropped invitations alone still give false.
    if (!room.vote || now_ < room.vote->deadline) return false;
    end_vote(room, true);
    return true;
}

}  // namespace lkvs
