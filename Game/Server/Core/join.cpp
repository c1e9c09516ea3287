// The road of a join: Hello, the ticket, the profile, admission, the manifest and Ready.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Server/Core/bans.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// Compares the whole of both texts whatever they hold, so the time taken tells nothing about
// how much of a guess was right.
bool secret_equals(std::string_view a, std::string_view b) {
    const size_t n = std::max(a.size(), b.size());
    // Different lengths settle the result at once but do not end the loop. Without this, "ab" and
    // "ab" followed by a NUL would compare equal, since the shorter text is read as zeros past its
    // end.
    uint8_t diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = i < a.size() ? uint8_t(a[i]) : 0;
        const uint8_t y = i < b.size() ? uint8_t(b[i]) : 0;
        // Differences are only ever added in, so one wrong byte anywhere keeps diff from being 0.
        diff |= uint8_t(x ^ y);
    }
    return diff == 0;
}

// No deaths count as one, so 3 kills and 0 deaths give 3.0.
double kd_of(const Soldier& s) {
    const uint32_t deaths = s.stats[Soldier::Deaths];
    return double(s.stats[Soldier::Kills]) / double(deaths == 0 ? 1 : deaths);
}

}  // namespace

void Server::handle_hello(Peer& peer, const lkv::proto::Hello& hello) {
    // A peer further on the road keeps its seat, soldier and channel: a second greeting must not
    // reopen the join to another account, so it is ignored there.
    if (peer.state != Peer::connected && peer.state != Peer::greeted) return;
    // A peer whose Join waits its turn is as good as further on.
    if (join_waiting(peer.id)) return;
    // Versions must match exactly. The text tells the player which side is behind: a lower number
    // means the game needs the update, a higher one the server.
    if (hello.version != lkv::proto::kProtocolVersion) {
        const char* text = hello.version < lkv::proto::kProtocolVersion
                               ? "Your game is older than this server's: update the game."
                               : "This server is out of date: it cannot be joined until its owner updates it.";
        eng::log::print(eng::log::info, "Server: %u refused: protocol version %u", unsigned(peer.id),
                        unsigned(hello.version));
        // The reason is sent before the connection is ended, or there would be no peer left to
        // send it to.
        send_to(peer.id, lkv::proto::encode_refused(text), true);
        end_connection(peer.id, "version");
        return;
    }
    peer.platform = hello.platform;
    peer.hello_word1 = hello.word1;
    peer.hello_word2 = hello.word2;
    answer_hello(peer);
}

// Tells the client about the server and moves the peer to greeted. A repeated Hello from a greeted
// peer is answered again with current numbers. Settings are clamped to the width of their fields,
// so an odd option is sent as the nearest limit and does not wrap.
void Server::answer_hello(Peer& peer) {
    lkv::proto::ServerInfo info;
    info.server_id = options_.server_id;
    info.name = options_.name;
    info.motd = options_.motd;
    info.tier = uint8_t(std::clamp(tier_, 0, 255));
    info.no_progress = options_.no_progress;
    info.min_rank = uint8_t(std::clamp(options_.min_rank, 0, 255));
    // A top rank of 74 or more goes out as 255; a lower one is sent as it is, and a negative one
    // as 0.
    info.max_rank = options_.max_rank < 74 ? uint8_t(std::clamp(options_.max_rank, 0, 255)) : 255;
    info.min_kd = options_.min_kd;
    info.manifest_id = packs_.manifest_id();
    info.pack_bytes = uint32_t(std::min<uint64_t>(packs_.total_bytes(), 0xFFFFFFFFu));
    info.reserved = 1;
    info.players = uint16_t(std::min<uint32_t>(joined_players(), 0xFFFF));
    info.slots = uint16_t(std::clamp(options_.slots, 0, 0xFFFF));
    send_to(peer.id, lkv::proto::encode(info), true);
    peer.state = Peer::greeted;
    // Minus infinity lies before any clock value. It is set at each state change on the road:
    // here, on signing in and on loading.
    late_check_at_ = -std::numeric_limits<double>::infinity();
}

bool Server::join_waiting(uint32_t peer) const {
    return std::any_of(waiting_joins_.begin(), waiting_joins_.end(),
                       [peer](const WaitingJoin& w) { return w.peer == peer; });
}

// Checks the ticket at once while this round has checks left and nobody is waiting; otherwise the
// Join queues. Testing the queue first keeps the order, as a new Join cannot overtake those
// already in line.
void Server::take_join(Peer& peer, lkv::proto::Join join) {
    // Only the first Join of a peer counts, as when it is checked at once.
    if (join_waiting(peer.id)) return;
    if (waiting_joins_.empty() && join_checks_left_ > 0) {
        --join_checks_left_;
        ticket_login(peer, join);
        return;
    }
    waiting_joins_.push_back({peer.id, std::move(join)});
}

// Works the queue from the front until it is empty or the checks run out; the rest stay in line
// for a later call.
void Server::take_waiting_joins() {
    while (!waiting_joins_.empty() && join_checks_left_ > 0) {
        const WaitingJoin next = std::move(waiting_joins_.front());
        waiting_joins_.pop_front();
        Peer* peer = find_peer(next.peer);
        // The peer may have left or moved on while its Join waited. Such an entry is dropped
        // without using up a check.
        if (!peer || dropping_.count(next.peer) || peer->state != Peer::greeted) continue;
        --join_checks_left_;
        ticket_login(*peer, next.join);
    }
}

// Checks ticket and password, ends any other connection of the same account, then asks for the
// profile. The join goes on in take_profile_reply when the answer comes; until then the peer stays
// in signing_in.
void Server::ticket_login(Peer& peer, const lkv::proto::Join& join) {
    lkv::Ticket ticket;
    std::string why;
    // A clock reading of zero or below is passed on as 0, since the cast to unsigned would turn a
    // negative one into a huge time.
    const int64_t wall = wall_now();
    if (!check_join_ticket(join.ticket, options_.server_id, wall > 0 ? uint64_t(wall) : 0, used_tickets_, ticket,
                           &why)) {
        drop_peer(peer.id, why);
        return;
    }
    // A ticket with a nonzero grole enters without the password, and an empty option means the
    // server asks for none.
    if (!options_.password.empty() && ticket.grole == 0 && !secret_equals(join.password, options_.password)) {
        drop_peer(peer.id, join.password.empty() ? "This server is private: it needs its password."
                                                 : "That is not this server's password.");
        return;
    }
    peer.ticket = ticket;
    peer.state = Peer::signing_in;
    late_check_at_ = -std::numeric_limits<double>::infinity();

    const uint64_t account = ticket.aid;
    for (auto& [id, other] : peers_) {
        if (id == peer.id || dropping_.count(id)) continue;
        // Two tests are needed: a peer still signing in has no soldier yet and is known only by
        // its ticket, and that ticket counts only past greeted, where it has been checked.
        const bool same = (other.soldier && other.soldier->id == account) ||
                          (other.state > Peer::greeted && other.ticket.aid == account);
        if (!same) continue;
        // The older connection is told why before it is ended; the newer one goes on.
        notify(id, Toast::error, "Your account joined this server somewhere else.");
        end_connection(id, "signed in elsewhere");
    }

    if (!link_ready_) {
        drop_peer(peer.id, "This server cannot reach Quorvane services: try again shortly.");
        return;
    }
    fetch_profile(peer.id, account, true);
}

// With join set, the reply carries a sign-in forward to admit; without it, it only refreshes a
// peer that is already in.
void Server::fetch_profile(uint32_t peer, uint64_t account, bool join) {
    if (!link_ready_) return;
    eng::json::Value body = eng::json::Value::object();
    body["account"] = account;
    // The callback keeps the peer's id and not a reference, because the peer may be gone by the
    // time the reply arrives; take_profile_reply looks it up again.
    link_.post("/v1/server/profile", body,
               [this, peer, account, join](const KeslReply& reply) { take_profile_reply(peer, account, join, reply); },
               15);
}

void Server::take_profile_reply(uint32_t peer_id, uint64_t account, bool join, const KeslReply& reply) {
    if (stopping_) return;
    Peer* peer = find_peer(peer_id);
    if (!peer || dropping_.count(peer_id)) return;
    // The reply belongs to the sign-in that asked for it; a peer that moved on since is left alone.
    if (join && (peer->state != Peer::signing_in || peer->ticket.aid != account)) return;
    if (!reply_ok(reply.status)) {
        // A failed refresh is passed over in silence and the player keeps the profile already
        // held. Only a sign-in cannot go on without one.
        if (!join) return;
        // An answer that refuses is told apart from no answer at all, so the player learns whether
        // trying again can help.
        if (reply_answered(reply.status)) {
            drop_peer(peer_id, reply.error.empty() ? "Quorvane refused that." : reply.error);
        } else {
            drop_peer(peer_id, "Quorvane services are down; try again shortly.");
        }
        return;
    }
    if (reply.json.get("id").as_uint() != account) return;
    const int64_t wall = wall_now();
    Soldier& soldier = accounts_.apply_profile(reply.json, wall > 0 ? uint64_t(wall) : 0);
    if (join) {
        // The ticket can raise the role given by the profile but never lower it.
        if (peer->ticket.grole > soldier.global_role) soldier.global_role = peer->ticket.grole;
        if (reply.json.get("banned").as_bool()) {
            drop_peer(peer_id, "This account is banned by Quorvane GM.");
            return;
        }
        peer->soldier = &soldier;
        admit(*peer);
        return;
    }
    // A refresh reaches everything that shows the soldier: the player's own profile and inventory,
    // then the room's state if seated, and the lobby if in a channel.
    peer->soldier = &soldier;
    send_profile(*peer);
    send_inventory(*peer);
    if (Room* room = find_room(peer->room)) send_room_state(*room);
    if (peer->channel != 0) announce_lobby_user(*peer);
}

// Returns the refusal to show, or an empty text if the soldier may enter. Both rank limits are
// inclusive: with a minimum of 5, rank 5 enters and rank 4 does not.
std::string Server::check_entry_rules(const Soldier& soldier) const {
    const int rank = lkv::rank_of_xp(soldier.xp);
    char text[160];
    if (rank < options_.min_rank) {
        std::snprintf(text, sizeof text, "This server is for soldiers of %s and above.",
                      lkv::rank_name(options_.min_rank));
        return text;
    }
    if (rank > options_.max_rank) {
        std::snprintf(text, sizeof text, "This server is for soldiers up to %s.", lkv::rank_name(options_.max_rank));
        return text;
    }
    // A minimum of 0 or less switches the K/D rule off.
    if (options_.min_kd > 0 && kd_of(soldier) < double(options_.min_kd)) {
        std::snprintf(text, sizeof text, "This server needs a K/D of %.1f or more.", double(options_.min_kd));
        return text;
    }
    return {};
}

void Server::admit(Peer& peer) {
    if (!peer.soldier) return;
    Soldier& soldier = *peer.soldier;
    const int64_t wall = wall_now();
    const std::string banned = ban_text(soldier, accounts_, wall > 0 ? uint64_t(wall) : 0);
    // A ban is set aside for an account with a global role; everyone else is dropped with the
    // ban's text.
    if (!banned.empty() && soldier.global_role == GlobalNone) {
        drop_peer(peer.id, banned);
        return;
    }
    const bool staff = is_staff(soldier);
    // Staff skip the rank and K/D rules and the slot limit, so they can enter a full server. For
    // others the server is full once the joined players reach the slots: with 16 slots, the check
    // fails at 16.
    if (!staff) {
        const std::string refusal = check_entry_rules(soldier);
        if (!refusal.empty()) {
            drop_peer(peer.id, refusal);
            return;
        }
        if (int64_t(joined_players()) >= int64_t(options_.slots)) {
            drop_peer(peer.id, "This server is full.");
            return;
        }
    }
    // The peer now loads packs from the manifest sent below and counts as joined only after its
    // Ready.
    peer.state = Peer::loading;
    late_check_at_ = -std::numeric_limits<double>::infinity();
    packs_.send_manifest(*this, peer);
}

void Server::on_ready(Peer& peer, const lkv::proto::Ready& ready) {
    // The client must report the manifest this server sent; another id means it mounted different
    // packs, and it is dropped.
    if (ready.manifest_id != packs_.manifest_id()) {
        drop_peer(peer.id, "Your game mounted another set of packs than this server's.");
        return;
    }
    on_joined(peer);
}

// The state is set first and Welcome goes out before the rest, so the client has its peer id ahead
// of the shop, profile, inventory and channel list.
void Server::on_joined(Peer& peer) {
    peer.state = Peer::joined;
    lkv::proto::Welcome welcome;
    welcome.peer = peer.id;
    welcome.server_name = options_.name;
    welcome.motd = options_.motd;
    send_to(peer.id, lkv::proto::encode(welcome), true);
    send_shop_state(peer);
    send_profile(peer);
    send_inventory(peer);
    send_channel_list(peer);
    eng::log::print(eng::log::info, "Server: %s (#%llu, %s) joined from %s", peer.ticket.cn.c_str(),
                    (unsigned long long)peer.ticket.aid, lkv::test_role_name(peer.ticket.grole),
                    lkv::platform_name(peer.platform));
    // Comes last, as it can move the player into a channel and a room and send notices, which
    // should follow the messages above.
    follow_friend(peer);
}

void Server::send_profile(Peer& peer) {
    if (!peer.soldier) return;
    send_to(peer.id, lkv::proto::encode(peer.soldier->to_profile()), true);
}

void Server::send_inventory(Peer& peer) {
    if (!peer.soldier) return;
    const int64_t wall = wall_now();
    send_to(peer.id, lkv::proto::encode(peer.soldier->to_inventory(wall > 0 ? uint64_t(wall) : 0)), true);
}

void Server::on_refresh(Peer& peer, uint32_t revision) {
    // Takes one refresh a second from a peer and drops the others unanswered; a test run lifts the
    // limit.
    if (now_ - peer.refresh_at < 1.0 && !options_.test_run) return;
    peer.refresh_at = now_;
    // Revision 0 always fetches. Any other fetches only if it is newer than the soldier held: with
    // rev 5, a 5 does nothing and a 6 fetches.
    if (revision == 0 || (peer.soldier && peer.soldier->rev < revision)) {
        fetch_profile(peer.id, peer.soldier ? peer.soldier->id : peer.ticket.aid, false);
    }
}

}  // namespace lkvs
