// The session's game-server connection: connect, the join road's transport side, leaving, the
// pump and its time-outs, and what sign-out clears.
#include "Game/Client/Session/session.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <utility>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Client/Web/join_ticket.h"

namespace lkv {

namespace {

using proto::kGamePort;

// The transport's own reasons in a sentence; a server's reason is shown as it is, cleaned.
std::string transport_sentence(const std::string& reason) {
    if (reason == "no response from server") return "The server did not answer.";
    if (reason == "lost connection to server") return "The connection to the server was lost.";
    if (reason == "connection refused" || reason == "disconnected by server")
        return "The server closed the connection.";
    std::string text = eng::clean_text(reason, proto::Refused::kReason);
    return text.empty() ? std::string("The server closed the connection.") : text;
}

}  // namespace

Session::Session() : ServerList(static_cast<WebSession&>(*this)) {
    ServerList::query_all_servers = [this] { query_all_servers(now); };
}

Session::~Session() {
    // The handlers of queued web calls touch members of this class: tell the service first,
    // then close the connection while everything still exists.
    poll_away();
    if (connection.state() != eng::net::Client::idle) connection.disconnect("closed");
    if (reach_library_) {
        reach_socket_.close();
        eng::net::cleanup();
    }
}

// One host name's lookup on a worker thread of its own; the result waits here until the session
// takes it. A session that gives up on a lookup drops its share, and the worker's ends it.
struct Session::NameLookup {
    std::mutex mutex;
    bool done = false;
    std::optional<eng::net::Address> result;

    static std::shared_ptr<NameLookup> start(std::string text, uint16_t default_port) {
        auto lookup = std::make_shared<NameLookup>();
        std::thread([lookup, text = std::move(text), default_port] {
            std::optional<eng::net::Address> found = eng::net::resolve(text, default_port);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->result = found;
            lookup->done = true;
        }).detach();
        return lookup;
    }
    // True once finished, with the result moved out.
    bool take(std::optional<eng::net::Address>& out) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done) return false;
        out = result;
        return true;
    }
};

std::shared_ptr<Session::NameLookup> Session::start_lookup(std::string text, uint16_t default_port) {
    return NameLookup::start(std::move(text), default_port);
}

namespace {

// A dotted IPv4 address (or an empty host, this machine): resolving it asks no one.
bool numeric_host(std::string_view text, uint16_t default_port) {
    std::string host;
    uint16_t port = 0;
    if (!eng::net::split_host_port(text, default_port, host, port)) return true;  // refused at once
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

bool Session::connect(std::string_view address, double now_s, uint64_t expected_id,
                      std::string_view password) {
    disconnect("reconnect");
    connect_time = now_s;
    step_since = now_s;
    join_error.clear();
    if (!web.signed_in) {
        state = Failed;
        join_error = kJoinNotSignedIn;
        return false;
    }
    server_address = std::string(address);
    listed_id = expected_id;
    server_password = std::string(password.substr(0, proto::Join::kPassword));
    if (!numeric_host(address, kGamePort)) {
        // A host name: looked up on a worker; the join goes on in pump when it answers.
        join_lookup_ = start_lookup(std::string(address), kGamePort);
        state = Connecting;
        return true;
    }
    const std::optional<eng::net::Address> resolved = eng::net::resolve(address, kGamePort);
    if (!resolved) {
        state = Failed;
        join_error = kJoinNoAddress;
        return false;
    }
    if (!open_connection(*resolved, now_s)) {
        state = Failed;
        join_error = kJoinNoConnection;
        return false;
    }
    return true;
}

bool Session::open_connection(const eng::net::Address& to, double now_s) {
    if (!connection.connect(to, proto::kProtocolVersion, now_s)) return false;
    state = Connecting;
    step_since = now_s;
    // Held by the transport until the server accepts.
    send_message(proto::Hello{});
    join_step = JoinHelloSent;
    return true;
}

void Session::pump_lookups(double now_s) {
    std::optional<eng::net::Address> found;
    if (join_lookup_ && join_lookup_->take(found)) {
        join_lookup_.reset();
        if (!found) join_failed(kJoinNoAddress);
        else if (!open_connection(*found, now_s)) join_failed(kJoinNoConnection);
    }
    for (size_t i = 0; i < reach_lookups_.size();) {
        if (!reach_lookups_[i].lookup->take(found)) {
            ++i;
            continue;
        }
        const ReachLookup done = std::move(reach_lookups_[i]);
        reach_lookups_.erase(reach_lookups_.begin() + std::ptrdiff_t(i));
        if (found) send_reach_query(*found, done.id, done.host, done.port, now_s);
    }
}

void Session::send(const std::vector<uint8_t>& message) {
    if (send_observer) send_observer(message);
    if (transport_open()) connection.send(message, true);
}

void Session::drop_server_state() {
    server_info.reset();
    pack_plan.reset();
    manifest = eng::json::Value();
    manifest_pieces_.clear();
    pack_buffer_.clear();
    own_id = 0;
    server_name.clear();
    motd.clear();
    joined_info = false;
    profile.reset();
    staff_level = 0;
    channel_list.reset();
    channel = 0;
    channel_name.clear();
    rooms.clear();
    soldiers.clear();
    room_state.reset();
    match_load.reset();
    match_queue.clear();
    match_over.reset();
    room_invitations.clear();
    server_shop.reset();
    games_state.reset();
    games_may_edit = false;
    service_results.clear();
    capsule_results.clear();
    lobby_chat.clear();
    room_chat.clear();
    ++lobby_revision;
    ++chat_revision;
    whisper_from.clear();
    replay_list.clear();
    replay_list_received = false;
    staff_reports.reset();
    staff_card.reset();
    staff_recordings.reset();
    for (const StaffAsk& ask : staff_asks_) drop_staff_ask(ask);
    staff_asks_.clear();
    vote = VoteView{};
    inventory_received = false;
    owned_weapons.clear();
    owned_forces.clear();
    owned_parts.clear();
    owned_sprays.clear();
    weapon_terms.clear();
    force_terms.clear();
    spray = 0;
    coins = 0;
    gifts.clear();
    horror_items = {};
    bags.clear();
    worn.clear();
    // A keep request waiting on a recording must end, not wait for bytes that never come.
    if (replay_download.active && !replay_download.complete && replay_download.error.empty())
        replay_download.error = kDisconnected;
}

void Session::disconnect(std::string_view reason) {
    if (join_step == JoinDownloading && pack_plan && pack_plan->next < pack_plan->packs.size() &&
        connection.state() == eng::net::Client::connected) {
        proto::ContentRequest stop;
        stop.pack = pack_plan->packs[pack_plan->next].sha256;
        stop.stop = true;
        send_message(stop);
        connection.flush(now);
    }
    if (connection.state() != eng::net::Client::idle) connection.disconnect(std::string(reason));
    join_lookup_.reset();
    ++disconnects_;
    join_step = JoinNone;
    state = Idle;
    drop_server_state();
}

void Session::join_failed(std::string_view text) {
    eng::log::print(eng::log::info, "Session: the join failed: %.*s", int(text.size()), text.data());
    disconnect("join failed");
    join_error = std::string(text);
    state = Failed;
    join_failed_event = true;
}

bool Session::game_connected() const { return state == Connecting || state == Connected || state == OnServer; }

void Session::leave_game(std::string_view reason, const std::string* shown_text) {
    if (state == Idle || state == Failed) return;
    disconnect(reason);
    if (shown_text) {
        disconnect_text = *shown_text;
        disconnected_event = true;
        state = Failed;
    }
}

std::optional<uint64_t> Session::game_server_id() const {
    if (!server_info) return std::nullopt;
    return server_info->server_id;
}

void Session::ask_ticket() {
    lkv::ask_ticket(*this, server_info, [this](uint64_t asked_id, const KsReply& reply) {
        TicketOutcome out =
            on_ticket_reply(reply, asked_id, join_step, server_info, server_password, blocked_packs);
        if (out.step == TicketOutcome::join) {
            step_since = now;
            send_message(out.message);
        } else if (out.step == TicketOutcome::failed) {
            join_failed(out.failure);
        }
    });
}

void Session::pump(double now_s) {
    now = now_s;
    client.pump();
    ks_poll(now_s);
    pump_lookups(now_s);
    pump_reach(now_s);
    if (transport_open()) {
        events_.clear();
        connection.poll(now_s, events_);
        const uint64_t generation = disconnects_;
        for (eng::net::Event& e : events_) {
            // What followed a join failure or a disconnection belongs to a connection now gone.
            if (disconnects_ != generation) break;
            on_transport_event(e);
        }
        events_.clear();
    }
    check_pack_stall();
    check_join_timeout();
    if (state == OnServer && rev_seen != 0 && profile && profile->revision < rev_seen &&
        now_s - refresh_sent_at > kRefreshGap) {
        refresh_sent_at = now_s;
        send_message(proto::Refresh{rev_seen});
    }
}

bool Session::transport_open() const {
    return connection.state() == eng::net::Client::connecting ||
           connection.state() == eng::net::Client::connected;
}

void Session::flush(double now_s) {
    if (transport_open()) connection.flush(now_s);
}

int32_t Session::ping_ms() const {
    const eng::net::Connection* c = connection.connection();
    if (!c) return -1;
    return static_cast<int32_t>(c->stats().rtt * 1000.0f + 0.5f);
}

void Session::on_transport_event(eng::net::Event& e) {
    switch (e.kind) {
    case eng::net::Event::connected:
        if (state == Connecting) state = Connected;
        break;
    case eng::net::Event::disconnected: {
        const std::string text = transport_sentence(e.reason);
        eng::log::print(eng::log::info, "Session: the connection ended: %s", e.reason.c_str());
        if (state == OnServer) {
            disconnect("closed");
            disconnect_text = text;
            disconnected_event = true;
            state = Failed;
        } else if (state == Connecting || state == Connected) {
            join_failed(text);
        }
        break;
    }
    case eng::net::Event::message:
        dispatch(e.data);
        break;
    default:
        break;
    }
}

void Session::check_join_timeout() {
    if (state != Connecting && state != Connected) return;
    switch (join_step) {
    case JoinHelloSent:
    case JoinJoinSent:
    case JoinManifest:
    case JoinReadySent:
        if (now - step_since > kJoinStepTimeout) join_failed(kJoinTimedOut);
        break;
    default:
        // The ticket has its web call's time-out, asking waits for the player, downloading has
        // its stall rule.
        break;
    }
}

void Session::after_sign_in() {
    // A new sign-in may be another account: its lists start unknown and are asked for again.
    friends.reset();
    inbox.reset();
    clan.reset();
    rewards.reset();
    request_friends();
    request_mail();
    request_clan();
}

void Session::after_sign_out() {
    friends.reset();
    inbox.reset();
    clan.reset();
    clan_invites.clear();
    id_card.reset();
    rewards.reset();
    // Staff views and outcome rows belong to the account leaving: on a shared computer the next
    // player must not see another account's staff data or results.
    staff_servers.reset();
    staff_account.reset();
    staff_rewards.reset();
    staff_rewards_at = 0;
    staff_results.clear();
    shop_results.clear();
    // A join offered to the account leaving, and the service's servers; the player's own stay.
    join_target.reset();
    std::erase_if(servers, [](const ServerEntry& e) { return !e.user_added; });
}

void Session::set_join_target(JoinTarget target) { join_target = std::move(target); }

}  // namespace lkv
