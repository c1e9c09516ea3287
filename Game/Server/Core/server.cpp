/*
 * Runs a game server from start to stop. Starting loads settings, accounts, packs, channels and
 * games, then opens the UDP host; after that one tick function moves everything forward, on the
 * server's own thread after run or on the caller's after start alone. A tick applies requests
 * queued by other threads, turns network events into routed messages and departures, updates
 * matches, runs timers and flushes what was sent. Peers leave in stages: they are marked as
 * dropping or queued first and erased later in a bounded step, so a handler's Peer reference
 * outlives the refusal it causes.
 */
#include "Game/Server/Core/server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "Engine/Core/clock.h"
#include "Engine/Core/log.h"
#include "Engine/Net/http.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Server/Core/bans.h"
#include "Game/Server/Core/channel_files.h"

namespace lkvs {

namespace {

constexpr uint32_t kProtocolVersion = lkv::proto::kProtocolVersion;

// Saturates where a plain cast would wrap: 70000 gives 65535 instead of 4464, and -5 gives 0
// instead of 65531.
uint16_t clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)); }

}  // namespace

// A null pointer becomes an empty path, as building a path from null is undefined behaviour.
std::filesystem::path make_path(const char* narrow) { return std::filesystem::path(narrow ? narrow : ""); }

Room::Room() = default;
Room::~Room() = default;

// Routes go in here once and stay across restarts. The random device seeds the generator until
// start replaces that with a configured seed.
Server::Server() : random_(std::random_device{}()) { install_routes(); }

// Joins the tick thread if it is still running, since destroying a joinable std::thread ends the
// program. After an earlier stop this call finds nothing left to do.
Server::~Server() { stop(); }

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool Server::start(const ServerOptions& options, std::string* error) {
    // Logs the text, hands it to the caller if wanted and returns false, so each failing step is
    // one return statement. Apart from the first check, these failures all come before started_ is
    // set.
    auto fail = [&](std::string text) {
        eng::log::print(eng::log::error, "Server: %s", text.c_str());
        if (error) *error = std::move(text);
        return false;
    };
    if (started_) return fail("This server is already started.");
    options_ = options;
    // Bound again in tick and dispatch, because the thread that starts the server need not be the
    // one that ticks it.
    lkv::pack::ThreadBinding packs_bound(pack_registry_);
    if (options_.seed != 0) {
        // Folds the upper half of the seed into the lower, so that seeds differing only in their
        // upper 32 bits still give different sequences: 0x0000000100000002 becomes 3.
        random_.seed(uint32_t(options_.seed ^ (options_.seed >> 32)));
        seed_thread_random(options_.seed);  // the thread that ticks (a harness's)
    }
    // Its own draw, so that the key takes nothing from the sequence the seed fixes.
    std::random_device device;
    // With a seed the key is derived from it and repeats from run to run; the multiplier is odd,
    // so different seeds cannot give the same key. Without one, two 32-bit draws fill the 64 bits.
    queries_ = QueryAnswerer(options_.seed != 0 ? options_.seed * 0x9E3779B97F4A7C15ull
                                                : (uint64_t(device()) << 32) | device());
    // An identity counts only with both a nonzero server id and identity data. Where it is not
    // required the start goes on, but the link is left unset below and link_ready_ stays false.
    if (options_.identity_required && !(options_.server_id != 0 && options_.has_identity())) {
        return fail("This server has no identity: name the identity file the UCP gave it (--identity FILE, or "
                    "identity = FILE in server.cfg), or set identity_required = false for a server on the "
                    "local network.");
    }
    // An empty address is allowed and skips the check.
    if (!options_.service_address.empty()) {
        std::string why;
        if (!eng::net::check_web_address(options_.service_address, &why)) {
            return fail("Quorvane address in server.cfg is not usable: " + why);
        }
    }
    if (options_.test_run) eng::net::set_loopback_only(true);

    accounts_.load(options_.accounts_dir, options_.staff_file);
    // The packs go in before the shop is read: its capsules and entries name the packs' weapons.
    if (!options_.client_data.empty() || options_.client_data_required) {
        // A folder that cannot be used ends the start only when client data is required; otherwise
        // the server carries on without it.
        if (!maps_.set_data_folder(options_.client_data) && options_.client_data_required) {
            return fail(options_.client_data.string() +
                        " is not a Stonewatch data folder: copy Stonewatch's data folder into this "
                        "server's folder, or name it as client_data in server.cfg.");
        }
    }
    {
        std::string why;
        // Follows the data folder step because the packs are loaded into maps_. One failing pack
        // ends the whole start.
        if (!packs_.load(options_.packs_dir, maps_, &why, options_.pack_flags)) {
            return fail("A pack failed its checks: " + why);
        }
    }
    load_shop();
    // Sales posted and not settled before the last stop: resent from the first tick on.
    web_.journal_dir = options_.accounts_dir.parent_path() / "sales";
    // The journal folder is a sibling of the accounts folder, so accounts in data/accounts put the
    // sales in data/sales. It has to be set before this call.
    load_sales();
    {
        ChannelsFile file = load_channels(options_.channels_file, clamp16(options_.slots));
        channels_ = std::move(file.channels);
        channel_revision_ = file.revision;
    }
    games_ = load_games(games_path(options_.channels_file));
    // What staff set in the game outlasts the configured text.
    if (std::optional<std::string> motd = load_motd(motd_path(options_.channels_file))) options_.motd = std::move(*motd);
    load_recordings();


    // These limits are set before the host starts, so they hold from its first datagram on.
    host_.max_peers_per_ip = options_.test_run ? 64 : 16;
    host_.max_accepts_per_minute = 30;
    host_.message_rate = 256;
    host_.message_burst = 768;
    host_.datagram_rate = 256;
    host_.datagram_burst = 768;
    host_.limit_loopback = false;
    // Hundreds of peers: a late tick must not leave their keep-alives and pings in step.
    host_.spread_timers = true;
    // Stays 0 when no bind address is configured. An address that does not resolve ends the start
    // rather than falling back to 0.
    uint32_t bind_ip = 0;
    if (!options_.bind_address.empty()) {
        // The resolver takes no port 0, so the address is resolved alone (any port would do).
        const auto address = eng::net::resolve(options_.bind_address, 1);
        if (!address) return fail("bind_address " + options_.bind_address + " is not an address of this machine.");
        bind_ip = address->ip;
    }
    // Each part is floored at 0 by itself, so slots of -1 with 8 extra connections give 8, not 7,
    // and a negative sum can never turn into a huge unsigned count.
    const uint32_t max_peers = uint32_t(std::max(0, options_.slots) + std::max(0, options_.extra_connections));
    // Unbound, the host opens no port: outgoing datagrams go to the sink and incoming ones arrive
    // through take_datagram. Without a sink, an empty function discards the output.
    if (options_.unbound) {
        eng::net::Host::Sink sink = unbound_sink_;
        if (!sink) sink = [](const eng::net::Address&, std::span<const uint8_t>) {};
        host_.start_unbound(max_peers, kProtocolVersion, std::move(sink));
        port_ = 0;
    } else {
        if (!host_.start(options_.port, max_peers, kProtocolVersion, bind_ip)) {
            return fail("Cannot open UDP port " + std::to_string(options_.port) + " (another server running?)");
        }
        port_ = host_.local_port();
    }
    host_.raw_handler = [this](const eng::net::Address& from, std::span<const uint8_t> data) {
        answer_query(from, data);
    };
    started_at_ = eng::clock_seconds();
    // Set before the first tick because the heartbeat and the sales pass below already work with
    // now_.
    now_ = started_at_;
    started_ = true;
    stopping_ = false;

    if (options_.wall_clock) link_.set_wall_clock(options_.wall_clock);
    // The same two conditions as the identity check above. When they fail, link_ready_ stays false
    // and ticks skip heartbeats, presence, reach checks and report and sales retries.
    if (options_.server_id != 0 && options_.has_identity()) {
        // A recordings folder named rec gives rec/pending; with none configured, reports go to a
        // folder relative to the working directory.
        const std::filesystem::path report_dir =
            options_.recordings_dir.empty() ? std::filesystem::path("reports") : options_.recordings_dir / "pending";
        link_.setup(options_.service_address, options_.server_id, options_.identity, report_dir);
        link_ready_ = link_.registered();
        // Takes the larger value, so the id can rise to the floor found for the report folder but
        // never goes back to a lower one.
        next_match_id_ = std::max(next_match_id_, match_id_floor(report_dir));
        // A report key holds the match id in its low 20 bits.
        link_.set_report_settled([this](uint64_t key) { report_done(uint32_t(key & 0xFFFFF)); });
        if (lkv::is_loopback_url(options_.service_address)) {
            std::string why;
            // A failure here is only a warning: the server still starts, without the local
            // service's keys.
            if (!take_local_service_keys(options_.service_address, 5, &why)) {
                eng::log::print(eng::log::warn, "Server: no ticket keys from the local service: %s", why.c_str());
            }
        }
        heartbeat(true);
        // Dates the last pass one full interval back, so the call below finds a pass due now
        // instead of waiting an interval after start.
        web_.last_sales_pass = now_ - KeslLink::kRetryInterval;
        retry_sales(now_);
    }

    eng::log::print(eng::log::info, "Server \"%s\" (id %llu) on UDP %u: %zu channels, %zu packs (%s)",
                    options_.name.c_str(), (unsigned long long)options_.server_id, unsigned(port_),
                    channels_.size(), packs_.count(),
                    options_.no_progress ? "This PC: no progress" : options_.listed ? "listed" : "private");
    return true;
}

// Returns true without looking at the options if the server is already running; new options need a
// stop first.
bool Server::run(const ServerOptions& options, std::string* error) {
    if (running_.load()) return true;
    if (!start(options, error)) return false;
    // On its own thread the server keeps its tick off the disk, its files as its recordings.
    keep_files_in_background();
    // Must be set before the thread exists: its loop tests this flag and would end at once if it
    // still read false.
    running_.store(true);
    thread_ = std::thread([this] { run_thread(); });
    return true;
}

// The task object is made once and kept for later runs. Its finished work is handed back by
// deliver, which tick calls and shut_down_files calls a last time.
void Server::keep_files_in_background() {
    link_.keep_reports_in_background();
    accounts_.write_in_background();
    if (!files_) files_ = std::make_unique<eng::fs::FileTask>();
}

void Server::run_thread() {
    // The generator is per thread: start seeded the caller's, so this thread needs the same seed
    // for itself.
    if (options_.seed != 0) seed_thread_random(options_.seed);
    TickPacer pacer(1.0 / kTickRate);
    TickReport report;
    while (running_.load()) {
        const double begun = eng::clock_seconds();
        const double cpu_took = measured_tick(begun);
        const double took = eng::clock_seconds() - begun;
        if (const auto minute = report.add(begun, took, cpu_took, tick_parts_)) log_tick_summary(*minute, peers_.size());
        // The wait is worked out from when the tick began and when it ended, so the time spent in
        // the tick comes out of the pause rather than adding to the period.
        eng::sleep_precise(pacer.wait(begun, eng::clock_seconds()));
    }
}

// Measures the tick by the clock and by this thread's CPU time; a tick long by the clock but short
// in CPU spent its time waiting. The lock is taken only once the tick is over, so readers of the
// statistics never wait for a whole tick.
double Server::measured_tick(double now) {
    const double begun = eng::clock_seconds();
    const double cpu_begun = eng::thread_cpu_seconds();
    tick(now);
    const double took = eng::clock_seconds() - begun;
    const double cpu_took = eng::thread_cpu_seconds() - cpu_begun;
    std::lock_guard<std::mutex> lock(stats_mutex_);
    tick_meter_.add(took, cpu_took, tick_parts_);
    return cpu_took;
}

void Server::reset_tick_stats() {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    tick_meter_.clear();
}

Server::TickStats Server::tick_stats() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    const TickMeter::Summary s = tick_meter_.summary();
    // The meter keeps means, so totals are rebuilt from them: 200 ticks with a mean of 0.004 s
    // give 0.8 s.
    return TickStats{s.ticks, s.mean * double(s.ticks), s.longest, s.mean_cpu * double(s.ticks), s.longest_cpu,
                     s.p99_cpu};
}

TickMeter::Summary Server::tick_summary() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return tick_meter_.summary();
}

// Clearing the flag lets the loop finish its current tick, and the join comes before the shutdown
// because that touches state without a lock. Must not be called from the tick thread, which cannot
// join itself. A second call does nothing.
void Server::stop() {
    if (running_.exchange(false)) {
        if (thread_.joinable()) thread_.join();
    }
    if (started_) shut_down_files();
}

// The order matters: presence is ended while peers_ is still filled, matches are destroyed while
// their rooms and the host still exist, and background work is delivered before the accounts are
// flushed. The tables are emptied last, and clearing started_ lets start be called again.
void Server::shut_down_files() {
    stopping_ = true;
    presence_all_gone();
    for (auto& [id, room] : rooms_) room->match.reset();
    host_.stop();
    // Sales whose journal entry is written are posted, as a tick would have.
    if (files_) {
        // Waiting comes first so that deliver finds all work finished; no later tick would pick up
        // the rest.
        files_->wait();
        files_->deliver();
    }
    // Waits for every write handed over: the answer is whether the files hold everything.
    saved_at_stop_ = accounts_.flush();
    if (!saved_at_stop_) eng::log::print(eng::log::warn, "Server: some account files could not be saved");
    packs_.unload(maps_);
    rooms_.clear();
    peers_.clear();
    dropping_.clear();
    orphans_.clear();
    leaving_.clear();
    replay_senders_.clear();
    waiting_joins_.clear();
    inbox_.clear();
    started_ = false;
    link_ready_ = false;
    port_ = 0;
}

// Copies the bytes, as the span belongs to the caller, and keeps them for the next tick. inbox_
// has no lock, so this must be called on the thread that ticks.
void Server::take_datagram(const eng::net::Address& from, std::span<const uint8_t> datagram) {
    // Bounded like a socket's receive queue: a flood is dropped, not kept.
    if (inbox_.size() >= 4096) return;
    inbox_.emplace_back(from, std::vector<uint8_t>(datagram.begin(), datagram.end()));
}

// For callers on other threads. Only the peer's id is stored and looked up in the next tick, so a
// request for a player who has left by then is skipped.
void Server::queue_bot_lineup(uint32_t peer, float cm, bool firing) {
    std::lock_guard<std::mutex> lock(handover_mutex_);
    lineup_requests_.push_back(LineUp{peer, cm, firing});
}

void Server::queue_bot_flag(uint32_t peer, uint8_t flag) {
    std::lock_guard<std::mutex> lock(handover_mutex_);
    flag_requests_.emplace_back(peer, flag);
}

void Server::queue_match_end(uint32_t peer) {
    std::lock_guard<std::mutex> lock(handover_mutex_);
    end_requests_.push_back(peer);
}

// ---------------------------------------------------------------------------------------------
// Tick

void Server::tick(double now) {
    lkv::pack::ThreadBinding packs_bound(pack_registry_);
    now_ = now;
    // Each part's time by the clock, for the tick statistics.
    double mark = eng::clock_seconds();
    // Each call closes the part that began at the previous mark, so calls must follow the order of
    // the work: marks at 0, 2 and 5 ms give 2 ms to the first part and 3 ms to the second.
    const auto part_done = [&](TickPart part) {
        const double t = eng::clock_seconds();
        tick_parts_[size_t(part)] = t - mark;
        mark = t;
    };
    {
        // Held while the requests are applied, so nothing called in this block may use the queue_
        // methods: locking a std::mutex twice on one thread is undefined behaviour.
        std::lock_guard<std::mutex> lock(handover_mutex_);
        for (const LineUp& l : lineup_requests_) {
            Peer* p = find_peer(l.peer);
            Room* room = p ? find_room(p->room) : nullptr;
            if (room && room->match) room->match->bots_line_up(l.peer, l.cm, l.firing);
        }
        lineup_requests_.clear();
        // The peer only picks the room here; the flag is passed on without him.
        for (const auto& [peer_id, flag] : flag_requests_) {
            Peer* p = find_peer(peer_id);
            Room* room = p ? find_room(p->room) : nullptr;
            if (room && room->match) room->match->bots_set_flag(flag);
        }
        flag_requests_.clear();
        for (uint32_t peer_id : end_requests_) {
            Peer* p = find_peer(peer_id);
            Room* room = p ? find_room(p->room) : nullptr;
            // A match still loading has nothing to end yet.
            const uint8_t state = room && room->match ? room->match->state() : uint8_t(Match::Loading);
            // A missing peer, room or match reads as Loading above and so fails this test, as does
            // a match that has already finished.
            if (state == Match::Playing || state == Match::BetweenRounds) room->match->end(now);
        }
        end_requests_.clear();
    }

    // One budget for the whole tick, refilled before any join is looked at.
    join_checks_left_ = kJoinChecksPerTick;
    events_.clear();
    if (host_.running()) {
        host_.poll(now, events_);
        std::vector<std::pair<eng::net::Address, std::vector<uint8_t>>> waiting;
        // Swapped out before the loop, so a datagram handed in while these are processed waits for
        // the next tick instead of growing the list being walked.
        waiting.swap(inbox_);
        for (const auto& [from, data] : waiting) host_.take_datagram(from, data, now, events_);
    }
    part_done(TickPart::receive);
    // Joins held back by earlier ticks come before this tick's.
    take_waiting_joins();
    for (eng::net::Event& e : events_) {
        switch (e.kind) {
        case eng::net::Event::message: dispatch(e.peer, e.data, now); break;
        // Only queued: take_leaves below does the work, a limited number per tick.
        case eng::net::Event::disconnected: queue_leave(e.peer, std::move(e.reason)); break;
        case eng::net::Event::connected: {
            Peer& p = peers_[e.peer];
            // Overwrites whatever an entry with this id held, so a new connection starts with
            // nothing from an old one.
            p = Peer{};
            p.id = e.peer;
            p.address = host_.address_of(e.peer);
            p.connected_at = now;
            // Brings the next late check forward if this peer could be due before it. The check
            // may be resting at infinity when everyone has joined.
            late_check_at_ = std::min(late_check_at_, now + kJoinLimit - kLateCheckEarly);
            break;
        }
        default: break;
        }
    }
    // Peers made by dispatch alone have no connection to report their end.
    if (!orphans_.empty()) {
        std::vector<uint32_t> gone;
        gone.swap(orphans_);
        for (uint32_t id : gone) queue_leave(id, {});
    }
    take_leaves();
    post_gone_presence();
    part_done(TickPart::messages);

    link_.poll();
    accounts_.poll();
    if (files_) files_->deliver();
    part_done(TickPart::services);

    // after_match may destroy the room: finished ones are handed on once the walk is over.
    std::vector<uint16_t> finished;
    for (auto& [id, room] : rooms_) {
        if (!room->match) continue;
        room->match->update(now);
        if (room->match->state() == Match::Finished) {
            room->match.reset();
            finished.push_back(id);
        }
    }
    for (uint16_t id : finished) {
        // Looked up again by id, since handling an earlier room may have removed this one.
        if (Room* room = find_room(id)) after_match(*room);
    }
    part_done(TickPart::matches);

    room_timers();
    ready_timer();
    pace_replay_sends();
    packs_.pace(*this, now);

    // Walking every peer each tick costs a full server more than the rest of its timers: the walk
    // waits for the earliest time a peer not joined could be late.
    if (now >= late_check_at_) {
        std::vector<uint32_t> late;
        double earliest = std::numeric_limits<double>::infinity();
        for (const auto& [id, p] : peers_) {
            if (p.state == Peer::joined) continue;
            earliest = std::min(earliest, p.connected_at);
            // A peer still receiving a transfer is not late however long it takes, but it counts
            // towards earliest above, so past the limit the walk repeats each tick until the
            // transfer ends or the peer joins.
            if (!p.transfer_active() && now - p.connected_at > kJoinLimit) late.push_back(id);
        }
        // With a limit of 60 s and 1 s early, a peer connected at 100 sets the next walk to 159.
        // With no unjoined peer this is infinity, until a new connection lowers it.
        late_check_at_ = earliest + kJoinLimit - kLateCheckEarly;
        for (uint32_t id : late) drop_peer(id, "Joining took too long.");
    }

    if (link_ready_) {
        if (now - last_heartbeat_ >= options_.heartbeat_period) heartbeat(false);
        post_presence();
        if (tier_ == 2 && now - last_reach_check_ >= options_.reach_check_period) reach_checks();
        link_.retry_reports(now);
        retry_sales(now);
    }
    part_done(TickPart::timers);

    // Comes after the messages, matches and timers, so what they queued goes out in this tick and
    // not the next.
    if (host_.running()) host_.flush(now);
    part_done(TickPart::send);

    if (now - last_save_ > kUpkeepPeriod) upkeep();
    part_done(TickPart::upkeep);
}

// Runs after the send, so saving does not hold back this tick's messages. A wall time below zero
// is passed as 0, because -1 as an unsigned value would be 18446744073709551615.
void Server::upkeep() {
    accounts_.save();
    const int64_t wall = wall_now();
    used_tickets_.prune(wall > 0 ? uint64_t(wall) : 0);
    prune_recordings();
    last_save_ = now_;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void Server::dispatch(uint32_t peer_id, std::span<const uint8_t> message, double now) {
    lkv::pack::ThreadBinding packs_bound(pack_registry_);
    now_ = now;
    auto it = peers_.find(peer_id);
    // A message can come without a connected event before it when dispatch is called directly. The
    // peer is then made here, with the same deadline for joining.
    if (it == peers_.end()) {
        Peer p;
        p.id = peer_id;
        p.address = host_.address_of(peer_id);
        p.connected_at = now;
        late_check_at_ = std::min(late_check_at_, now + kJoinLimit - kLateCheckEarly);
        it = peers_.emplace(peer_id, std::move(p)).first;
    }
    Peer& peer = it->second;
    if (dropping_.count(peer_id)) return;  // on its way out: nothing more is taken from it
    const auto admits = [&peer](const Gate& gate) {
        if (gate.any_state) return true;
        // For the joined state a soldier is needed as well, so handlers behind that gate can use
        // peer.soldier without testing it.
        return peer.state == gate.state && (gate.state != Peer::joined || peer.soldier);
    };
    routes_.dispatch(message, admits, *this, peer);
}

// The handlers capture nothing and get the server and the peer as arguments, so the table holds no
// pointer to this object.
void Server::install_routes() {
    namespace pr = lkv::proto;
    // Answered in every state (a connected peer gets nothing else).
    routes_.on<pr::Hello>({.any_state = true}, [](Server& s, Peer& p, const pr::Hello& m) { s.handle_hello(p, m); });
    routes_.on<pr::Join>({Peer::greeted}, [](Server& s, Peer& p, pr::Join& m) { s.take_join(p, std::move(m)); });
    routes_.on<pr::Ready>({Peer::loading}, [](Server& s, Peer& p, const pr::Ready& m) { s.on_ready(p, m); });
    routes_.on<pr::ContentRequest>({Peer::loading}, [](Server& s, Peer& p, const pr::ContentRequest& m) {
        s.packs_.on_content_request(s, p, m);
    });
    routes_.on<pr::Refresh>({}, [](Server& s, Peer& p, const pr::Refresh& m) { s.on_refresh(p, m.revision); });
    routes_.on<pr::SetLoadout>({}, [](Server& s, Peer& p, const pr::SetLoadout& m) { s.set_loadout(p, m); });
    routes_.on<pr::Equip>({}, [](Server& s, Peer& p, const pr::Equip& m) { s.equip(p, m); });
    // A seated player's in-match messages go on whole to his room's match, which reads them.
    for (int code = 0; code < 256; ++code) {
        if (!Match::routes().gate(uint8_t(code))) continue;
        routes_.pass(pr::Msg(code), {}, [](Server& s, Peer& p, std::span<const uint8_t> m) {
            Room* room = s.find_room(p.room);
            if (room && room->match) room->match->dispatch(p.id, m, s.now());
        });
    }
    install_lobby_routes();
    install_social_routes();
    install_staff_routes();
    install_shop_routes();
}

// ---------------------------------------------------------------------------------------------
// Sending

void Server::send_to(uint32_t peer, std::vector<uint8_t> message, bool reliable) {
    // Called before the message is moved into the host, and also when the host is not running.
    if (send_observer_) send_observer_(peer, message, reliable);
    if (host_.running()) host_.send(peer, std::move(message), reliable);
}

void Server::notify(uint32_t peer, Toast kind, std::string_view text) {
    send_to(peer, lkv::proto::encode_notice(static_cast<uint8_t>(kind), text), true);
}

void Server::notify_staff(std::string_view text) {
    for (auto& [id, p] : peers_) {
        if (p.state == Peer::joined && p.soldier && is_staff(*p.soldier)) notify(id, Toast::info, text);
    }
}

// The refusal is queued before the connection is ended, or it could not be sent any more. A
// repeated call is ignored, so the first reason stands. The Peer entry stays until on_leave erases
// it.
void Server::drop_peer(uint32_t peer, std::string_view reason) {
    if (dropping_.count(peer)) return;
    const Peer* p = find_peer(peer);
    eng::log::print(eng::log::info, "Server: %u (%s) refused: %s", unsigned(peer),
                    p && !p->ticket.cn.empty() ? p->ticket.cn.c_str() : "-", std::string(reason).c_str());
    send_to(peer, lkv::proto::encode_refused(reason), true);
    end_connection(peer, std::string(reason));
}

// The mark in dropping_ makes dispatch ignore the peer until on_leave clears it. A known
// connection is flushed before the kick, so the last message gets out; one the host does not know
// goes to orphans_, from which a tick queues its departure.
void Server::end_connection(uint32_t peer, const std::string& reason) {
    dropping_.insert(peer);
    const bool known = host_.running() && !host_.address_of(peer).empty();
    if (known) {
        host_.flush(now_);
        host_.kick(peer, reason);
    } else {
        orphans_.push_back(peer);
    }
}

size_t Server::pending_reliable(uint32_t peer) const { return host_.pending_reliable(peer); }

// ---------------------------------------------------------------------------------------------
// Leaving

void Server::queue_leave(uint32_t peer_id, std::string reason) {
    // The entry can wait in the queue for several ticks, and the flag shows meanwhile that its
    // connection is gone. An id without a peer is queued too, so on_leave can still clear its
    // other traces.
    if (Peer* p = find_peer(peer_id)) p->connection_ended = true;
    leaving_.push_back({peer_id, std::move(reason)});
}

// Spreads a mass departure over ticks, oldest first: with a limit of 8, 20 departures take three
// ticks.
void Server::take_leaves() {
    for (size_t n = 0; n < kLeavesPerTick && !leaving_.empty(); ++n) {
        const Leaving l = std::move(leaving_.front());
        leaving_.pop_front();
        on_leave(l.peer, l.reason);
    }
}

// Room and channel are left while the peer is still in peers_, then the entry is erased. The
// reference and iterator are dead after that, so the account id and name are copied beforehand.
void Server::on_leave(uint32_t peer_id, std::string_view reason) {
    dropping_.erase(peer_id);
    std::erase_if(waiting_joins_, [peer_id](const WaitingJoin& w) { return w.peer == peer_id; });
    auto it = peers_.find(peer_id);
    if (it == peers_.end()) return;
    Peer& peer = it->second;
    if (peer.room != 0) leave_room(peer, "");
    leave_channel(peer);
    if (peer.soldier) {
        Soldier* soldier = peer.soldier;
        const uint64_t account = soldier->id;
        const std::string name = soldier->code_name;
        if (link_ready_) web_.gone.push_back(account);
        peers_.erase(it);
        if (reason.empty()) {
            eng::log::print(eng::log::info, "Server: %s (#%llu) left", name.c_str(), (unsigned long long)account);
        } else {
            eng::log::print(eng::log::info, "Server: %s (#%llu) left: %.*s", name.c_str(), (unsigned long long)account,
                            int(reason.size()), reason.data());
        }
        // Asked after the erase, so the leaving peer cannot find itself. If another connection
        // still uses this soldier, the account is kept.
        if (!find_peer_by_soldier(soldier)) accounts_.forget(account);
        return;
    }
    peers_.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Look-ups and clocks

Peer* Server::find_peer(uint32_t id) {
    // The pointer must not be kept past on_leave, which erases the entry.
    const auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : &it->second;
}

const Peer* Server::find_peer(uint32_t id) const {
    const auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : &it->second;
}

// If peers 9 and 4 share a soldier, this returns 4.
Peer* Server::find_peer_by_soldier(const Soldier* soldier) {
    if (!soldier) return nullptr;
    // Lowest id first, so the answer does not depend on the hash map's order.
    Peer* best = nullptr;
    for (auto& [id, p] : peers_) {
        if (p.soldier == soldier && (!best || id < best->id)) best = &p;
    }
    return best;
}

Room* Server::find_room(uint16_t id) {
    // Id 0 means no room, the value on_leave tests for as well.
    if (id == 0) return nullptr;
    const auto it = rooms_.find(id);
    return it == rooms_.end() ? nullptr : it->second.get();
}

lkv::ChannelInfo* Server::find_channel(uint8_t number) {
    for (lkv::ChannelInfo& c : channels_) {
        if (c.id == number) return &c;
    }
    return nullptr;
}

uint32_t Server::joined_players() const {
    uint32_t n = 0;
    for (const auto& [id, p] : peers_) {
        if (p.state == Peer::joined && p.soldier) ++n;
    }
    return n;
}

bool Server::account_joined(uint64_t account) const {
    for (const auto& [id, p] : peers_) {
        if (p.state == Peer::joined && p.soldier && p.soldier->id == account) return true;
    }
    return false;
}

int64_t Server::wall_now() const {
    // A configured clock replaces the system's and must also count in seconds. This is calendar
    // time, apart from now_, which comes from the engine clock.
    if (options_.wall_clock) return options_.wall_clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each call advances the shared generator, so with a fixed seed a run repeats only if the draws
// come in the same order.
uint32_t Server::draw_seed() { return uint32_t(random_()); }

// ---------------------------------------------------------------------------------------------
// What matches ask

Soldier* Server::soldier_of(uint32_t peer) {
    Peer* p = find_peer(peer);
    return p ? p->soldier : nullptr;
}

void Server::set_latest_match(uint32_t peer, uint32_t match) {
    if (Peer* p = find_peer(peer)) p->latest_match = match;
}

void Server::add_report(const Soldier& target, std::string note, uint32_t match, uint64_t time) {
    accounts_.add_report(nullptr, target, 0, std::move(note), match, time);
}

void Server::post_match_report(uint64_t key, const eng::json::Value& report, uint32_t match,
                               std::map<uint64_t, uint32_t> roster) {
    // The callback holds the match id and roster by value, not the match, which may be destroyed
    // before the reply arrives.
    link_.report(key, report, [this, match, roster = std::move(roster)](const KeslReply& reply) {
        on_report_reply(match, roster, reply);
    });
}

// ---------------------------------------------------------------------------------------------
// Query answer

void Server::answer_query(const eng::net::Address& from, std::span<const uint8_t> datagram) {
    // Passed as a function so that the walks over rooms and peers are made only if the answerer
    // asks for the facts.
    const auto facts = [this] {
        const Room* biggest = nullptr;
        for (const auto& [id, room] : rooms_) {
            // Only a strictly larger room replaces the current one, so a tie keeps the first met.
            // With no rooms the map keeps its default.
            if (!biggest || room->seats.size() > biggest->seats.size()) biggest = room.get();
        }
        QueryFacts f;
        f.players = joined_players();
        // Clamped to what the answer's fields can hold: slots of 70000 are given as 65535, and a
        // min_rank of 300 as 255.
        f.slots = uint32_t(std::clamp(options_.slots, 0, 0xFFFF));
        f.min_rank = uint8_t(std::clamp(options_.min_rank, 0, 255));
        f.pack_bytes = packs_.total_bytes();
        f.has_password = !options_.password.empty();
        if (biggest) f.map = biggest->settings.map;
        f.name = options_.name;
        f.manifest_id = packs_.manifest_id();
        return f;
    };
    std::vector<uint8_t> answer;
    // Nothing is sent unless the answerer accepts the datagram.
    if (queries_.take(from, datagram, now_, reach_probes_, facts, answer)) host_.send_raw(from, answer);
}

}  // namespace lkvs
