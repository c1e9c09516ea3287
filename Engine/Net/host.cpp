/*
 * Runs the server end of many connections over one datagram socket or, when started unbound, over
 * a sink callback. poll takes in datagrams, routes them by sender address and connection id, and
 * returns what happened as events; send queues messages on a peer's connection, and flush builds
 * and sends what has come due. A client becomes a peer in two steps: its connect is answered with
 * an id hashed from its address and the current second, and the first data carrying that id
 * creates the peer. schedule links the two halves by putting peers on the lists and timers that
 * flush works through. A host has to be started first, then polled and flushed again and again on
 * one clock. Removals go through queued_, so a peer dropped between polls is reported by the next
 * poll.
 */
#include "Engine/Net/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/crypto.h"
#include "Engine/Core/log.h"

namespace eng::net {
namespace {

constexpr double kPruneEvery = 10.0;
// Accept times older than this no longer count against an address in admit, and poll's pruning
// forgets them.
constexpr double kAcceptWindow = 60.0;
constexpr size_t kReceiveBatch = 64;
constexpr double kEarly = 1e-6;  // timers come up this much early: the exact test decides
// An accept's id proves the address for the second it was given in and the 7 after.
constexpr int64_t kIdSeconds = 8;
// Has to be a power of two that fits the two variant bits of an id, because accepted_id masks with
// kIdVariants - 1.
constexpr uint32_t kIdVariants = 4;

uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// SipHash-2-4: a keyed hash whose output cannot be told without the key.
uint64_t siphash(const uint64_t key[2], const uint8_t* m, size_t n) {
    uint64_t v0 = 0x736f6d6570736575ull ^ key[0], v1 = 0x646f72616e646f6dull ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ull ^ key[0], v3 = 0x7465646279746573ull ^ key[1];
    const auto round = [&] {
        v0 += v1, v1 = rotate(v1, 13), v1 ^= v0, v0 = rotate(v0, 32);
        v2 += v3, v3 = rotate(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotate(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotate(v1, 17), v1 ^= v2, v2 = rotate(v2, 32);
    };
    // Absorbs one 8-byte word with two rounds, the 2 of 2-4; the four rounds at the end are the 4.
    const auto mix = [&](uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    };
    const size_t whole = n - n % 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t word = 0;
        // Bytes are put together lowest first by shifting, so the hash is the same whatever the
        // machine's byte order.
        for (int b = 7; b >= 0; --b) word = word << 8 | m[i + size_t(b)];
        mix(word);
    }
    // The last word holds the 0 to 7 left-over bytes, with the length modulo 256 in its top byte,
    // so inputs that differ only in trailing zeros hash differently. The 15 bytes of connection_id
    // make one whole word, then 7 bytes and the length 15.
    uint64_t last = uint64_t(n) << 56;
    for (size_t i = 0; i < n % 8; ++i) last |= uint64_t(m[whole + i]) << (8 * i);
    mix(last);
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

void fresh_key(uint64_t (&key)[2]) {
    uint8_t bytes[16];
    eng::crypto::random_bytes(bytes);
    std::memcpy(key, bytes, sizeof bytes);
}

// Rounds down for negative times too, so that -0.5 belongs to second -1 and not to second 0.
int64_t second_of(double now) { return int64_t(std::floor(now)); }

}  // namespace

bool Host::start(uint16_t port, uint32_t max_peers, uint32_t version, uint32_t bind_ip) {
    stop();
    if (!startup()) return false;
    // Both flags are set before the socket is opened because stop returns at once when running_ is
    // false and calls cleanup only when library_ is true; a failed open relies on stop to undo
    // startup.
    running_ = true;
    library_ = true;
    if (!socket_.open(port, bind_ip, false)) {
        stop();
        return false;
    }
    max_peers_ = max_peers;
    version_ = version;
    // A new secret at each start makes ids handed out before a restart worthless. Its halves also
    // seed the two lookup tables.
    fresh_key(secret_);
    by_id_.set_secret(secret_[0]);
    by_address_.set_secret(secret_[1]);
    return true;
}

// Runs the host without a socket: outgoing datagrams go to the sink, and poll skips its receive
// loop. library_ stays false, so stop does not call cleanup for a startup that was not made.
void Host::start_unbound(uint32_t max_peers, uint32_t version, Sink sink) {
    stop();
    running_ = true;
    sink_ = std::move(sink);
    max_peers_ = max_peers;
    version_ = version;
    fresh_key(secret_);
    by_id_.set_secret(secret_[0]);
    by_address_.set_secret(secret_[1]);
}

void Host::stop() {
    if (!running_) return;
    // The goodbyes have to go out before the socket is closed and the sink released below. Peers
    // ended here produce no disconnected events, but events already in queued_ stay for a later
    // poll.
    for (auto& [id, peer] : peers_) {
        const std::vector<uint8_t> d = make_disconnect(peer.connection->id(), "server shutting down");
        for (int i = 0; i < kGoodbyeCopies; ++i) send_datagram(peer.address, d);
    }
    peers_.clear();
    ended_.clear();
    by_id_.clear();
    by_address_.clear();
    records_.clear();
    retired_.clear();
    due_ = {};
    last_flush_ = -1;
    silence_ = {};
    sending_.clear();
    starting_.clear();
    socket_.close();
    if (library_) cleanup();
    library_ = false;
    sink_ = nullptr;
    running_ = false;
}

// Has three ways out: the sink if there is one, the held list while poll works through a batch, or
// the socket at once. Held data is copied because the caller's buffer may be gone by the time
// send_held runs.
void Host::send_datagram(const Address& to, std::span<const uint8_t> data) {
    if (sink_) {
        sink_(to, data);
    } else if (holding_) {
        held_.emplace_back(to, std::vector<uint8_t>(data.begin(), data.end()));
    } else {
        socket_.send_to(to, data.data(), data.size());
    }
}

void Host::send_held() {
    if (held_.empty()) return;
    held_out_.clear();
    // held_out_ borrows pointers into held_, so held_ may be cleared only after send_many has
    // returned.
    for (const auto& [to, d] : held_) held_out_.push_back({to, d.data(), d.size()});
    socket_.send_many(held_out_);
    held_.clear();
}

bool Host::send_raw(const Address& to, std::span<const uint8_t> data) {
    if (sink_) {
        sink_(to, data);
        return true;
    }
    return socket_.send_to(to, data.data(), data.size());
}

void Host::move_events(std::vector<Event>& out) {
    for (Event& e : queued_) out.push_back(std::move(e));
    queued_.clear();
}

void Host::poll(double now, std::vector<Event>& out) {
    // Events left by kick or flush since the last poll come first, ahead of what this poll
    // receives.
    move_events(out);
    // drop parks ended connections in ended_, and at most kEndedFreedPerPoll of them are destroyed
    // here, which spreads the cost when many peers leave at once. The min stops the unsigned size
    // from going below zero.
    ended_.resize(ended_.size() - std::min(ended_.size(), kEndedFreedPerPoll));
    if (socket_.is_open()) {
        if (!receive_slots_) {
            receive_slots_ = std::make_unique<uint8_t[]>(kReceiveBatch * kReceiveBuffer);
            received_.resize(kReceiveBatch);
        }
        for (;;) {
            const size_t n = socket_.receive_many(receive_slots_.get(), kReceiveBuffer,
                                                  received_.data(), kReceiveBatch);
            // The batch's connections are fetched together first: handled one after another,
            // each would wait for its own state to come from memory.
            for (size_t i = 0; i < n; ++i) {
                if (const Peer* peer = peer_at(received_[i].from)) peer->connection->prefetch();
            }
            // Replies made while the batch is handled are collected and leave together through
            // send_many.
            holding_ = true;
            for (size_t i = 0; i < n; ++i) {
                const ReceivedDatagram& d = received_[i];
                take_datagram(d.from, std::span<const uint8_t>(d.data, d.size), now, out);
            }
            holding_ = false;
            send_held();
            // A short batch means the queue was empty when it was read.
            if (n < kReceiveBatch || !socket_.is_open()) break;
        }
    }

    // Only peers whose silence may have run out are looked at; one that spoke since is given
    // its new time.
    std::vector<uint32_t> silent;
    // A peer has one entry in silence_, pushed when it joins and pushed again here while it lives.
    // Receiving data does not touch the heap; the entry is corrected when it comes up. Entries of
    // dropped peers are discarded by the failed lookup.
    while (!silence_.empty() && silence_.top().time <= now) {
        const Timer t = silence_.top();
        silence_.pop();
        const Peer* peer = find_peer(t.peer);
        if (!peer) continue;
        const double last = peer->connection->last_receive();
        if (now - last > kSilenceLimit) {
            silent.push_back(t.peer);
        } else {
            // The new time has to lie after now, or this loop would pop the same entry for ever.
            // That would happen at a silence of exactly kSilenceLimit: the test above is not yet
            // true, while last + kSilenceLimit - kEarly is already past.
            silence_.push({std::max(last + kSilenceLimit - kEarly, std::nextafter(now, kNever)), t.peer});
        }
    }
    // Peers that time out in the same poll are reported in order of id, not in heap order.
    std::sort(silent.begin(), silent.end());
    for (uint32_t id : silent) drop(id, "timed out", false);

    if (now - last_prune_ > kPruneEvery) {
        last_prune_ = now;
        std::erase_if(retired_, [&](const auto& r) { return r.second.until <= now; });
        for (auto it = records_.begin(); it != records_.end();) {
            auto& times = it->second.accepted;
            std::erase_if(times, [&](double t) { return now - t >= kAcceptWindow; });
            // A record has to stay while a live peer is counted in it or a recent accept still
            // weighs on the address.
            if (it->second.peers == 0 && times.empty()) {
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Brings out the disconnections that drop queued during this poll, such as the timeouts above.
    move_events(out);
}

void Host::take_datagram(const Address& from, std::span<const uint8_t> data, double now,
                         std::vector<Event>& out) {
    const size_t n = data.size();
    // running_ is tested for each datagram because raw_handler may stop the host in the middle of
    // a batch.
    if (!running_ || n < 4) return;
    if (!has_magic(data.data(), n)) {
        if (raw_handler) raw_handler(from, data);
        return;
    }
    // Four bytes are the magic alone, with no type byte to read at data[4].
    if (n == 4) return;
    Reader r(data.data(), n);
    r.position = kHeadSize;
    const uint8_t type = data[4];
    Peer* const known = peer_at(from);
    switch (type) {
        case kDisconnect: {
            // Nine bytes are the head of five and the connection id. A disconnect counts only if
            // both the sender's address and the id match a live peer.
            if (!known || n < 9) return;
            const uint32_t peer_id = known->id;
            if (r.read<uint32_t>() != known->connection->id()) return;
            std::string reason = r.string(kReasonMax);
            // An unreadable reason does not void the disconnect; like an empty one, it becomes
            // "left".
            if (r.failed) reason.clear();
            if (reason.empty()) reason = "left";
            drop(peer_id, reason, false);
            return;
        }
        case kData: {
            if (n < 9) return;
            const uint32_t id = r.read<uint32_t>();
            if (known && id == known->connection->id()) {
                handle_data(*known, r, n, now, out);
                return;
            }
            // Data whose id is not that of the peer at this address may be the first of a new
            // connection, so its id is put to the proof.
            handle_proof(from, id, r, n, now, out);
            return;
        }
        case kConnect:
            if (n < kConnectSize) return;
            handle_connect(from, r, now, out);
            return;
        default:
            return;
    }
}

// Feeds one datagram to the peer's connection, turns finished messages into events and charges the
// peer's budgets. On failure it drops the peer, so the caller must not use the reference
// afterwards.
void Host::handle_data(Peer& peer, Reader& r, size_t size, double now, std::vector<Event>& out) {
    Connection& c = *peer.connection;
    c.receive(r, size, now);
    schedule(peer);
    // Marks where this datagram's events begin, so that they can be taken back if the peer fails.
    const size_t first = out.size();
    size_t count = 0;
    while (c.take_message(message_)) {
        Event e;
        e.kind = Event::message;
        e.peer = peer.id;
        e.data = std::move(message_);
        out.push_back(std::move(e));
        ++count;
    }
    std::string failure = c.failure();
    if (failure.empty()) {
        // The budgets refill with the time since the peer's last datagram, and a clock that steps
        // back refills nothing.
        const double dt = std::max(0.0, now - peer.last_data);
        peer.last_data = now;
        bool within = true;
        if (datagram_rate > 0) {
            // Refills, caps at the burst, then charges one datagram. With a rate of 100, a burst
            // of 50 and a budget of 10, a datagram after 0.2 s leaves min(10 + 20, 50) - 1 = 29; a
            // result below zero is flooding. A rate of 0 turns the limit off.
            peer.datagram_budget =
                float(std::min(double(peer.datagram_budget) + double(datagram_rate) * dt,
                               double(datagram_burst)) - 1.0);
            within = within && peer.datagram_budget >= 0;
        }
        if (message_rate > 0) {
            // Charged by the messages completed, so a datagram that completes more of them than
            // message_burst fails even on a full budget.
            peer.message_budget =
                float(std::min(double(peer.message_budget) + double(message_rate) * dt,
                               double(message_burst)) - double(count));
            within = within && peer.message_budget >= 0;
        }
        if (within) return;
        failure = "flooding";
    }
    // The messages of a datagram that broke the connection or the budget are not delivered.
    out.resize(first);
    // The id is copied because drop destroys the peer.
    const uint32_t id = peer.id;
    eng::log::print(eng::log::warn, "Peer %u dropped: %s", id, failure.c_str());
    drop(id, failure, true);
    // Puts the disconnection right behind the events already in out, not at the end of the poll.
    move_events(out);
}

// Nothing is kept and nothing logged for a connect: the accept's id is worked out again when
// data with it comes, so a flood of connects from addresses that never answer takes no slot, and
// a connect from a peer's address leaves the peer alone until the new connection proves itself.
void Host::handle_connect(const Address& from, Reader& r, double now, std::vector<Event>&) {
    const uint32_t nonce = r.read<uint32_t>();
    const uint32_t version = r.read<uint32_t>();
    if (version < version_) {
        refuse(from, nonce, "Your game is older than this server's: update the game.");
        return;
    }
    if (version > version_) {
        refuse(from, nonce,
               "This server is out of date (your game is newer): it cannot be joined until its "
               "owner updates it.");
        return;
    }
    // A peer at this address makes way for the new connection once that proves itself.
    const Peer* known = peer_at(from);
    // Ids have their lowest bit set, so 0 can stand for "no peer here".
    const uint32_t live_id = known ? known->connection->id() : 0;
    // The peer to be replaced does not count. With 8 slots full and one of them held from this
    // address, 8 - 1 = 7 is below 8 and the connect goes on.
    if (peers_.size() - (live_id ? 1 : 0) >= max_peers_) {
        refuse(from, nonce, "server is full");
        return;
    }
    if (const auto why = admit(from, now, live_id != 0)) {
        refuse(from, nonce, *why);
        return;
    }
    // The reply repeats the client's nonce and carries the id that the client has to send back in
    // its data.
    std::vector<uint8_t> accept(kMagic, kMagic + 4);
    accept.push_back(kAccept);
    put(accept, nonce);
    put(accept, accept_id(from, now, live_id));
    send_datagram(from, accept);
}

void Host::handle_proof(const Address& from, uint32_t id, Reader& r, size_t size, double now,
                        std::vector<Event>& out) {
    // Data with an id that does not check out gets no answer. accepted_id also turns down the id
    // of a connection that has just ended, so its late datagrams cannot bring it back.
    if (size < kDataHeadSize || !accepted_id(from, id, now)) return;
    if (const Peer* known = peer_at(from)) {
        // The old peer goes first, which frees its slot and its share of the address before the
        // checks below. Its disconnection is moved out at once so that it precedes the new peer's
        // connected event.
        drop(known->id, "reconnected", false);
        move_events(out);
    }
    // Peers that came in since the accept may have taken the last slot or the address's share.
    std::optional<std::string> why;
    if (peers_.size() >= max_peers_) {
        why = "server is full";
    } else {
        why = admit(from, now, false);
    }
    if (why) {
        // The refusal goes out as a disconnect with the proved id, since the nonce of the connect
        // was not kept.
        send_datagram(from, make_disconnect(id, *why));
        return;
    }

    Peer peer;
    peer.id = next_peer_++;
    peer.address = from;
    peer.connection = std::make_unique<Connection>(id, now, early_bytes_max);
    // Steps of the golden ratio: peers that join one after another get shares far apart.
    if (spread_timers) peer.connection->spread_timers(std::fmod(double(peer.id) * 0.6180339887498949, 1.0));
    // Both budgets start full, so a new peer may send a whole burst at once.
    peer.message_budget = message_burst;
    peer.datagram_budget = datagram_burst;
    peer.last_data = now;
    // Outlasts the id's own validity. An id given in second 100 and proved at 101.5 is accepted
    // through second 107, while the ban on reusing it after a drop runs to 109.5.
    peer.proves_until = now + double(kIdSeconds);
    AddressRecord& record = records_[from.ip];
    ++record.peers;
    record.accepted.push_back(now);

    const uint32_t peer_id = peer.id;
    Peer& made = peers_.emplace(peer_id, std::move(peer)).first->second;
    // Both tables point straight at the element in peers_, so that container must not move its
    // elements when others come or go, and drop has to clear both entries before it erases the
    // peer.
    by_id_.assign(peer_id, &made);
    by_address_.assign(from, &made);
    silence_.push({now + kSilenceLimit - kEarly, peer_id});
    starting_.push_back(peer_id);
    Event e;
    e.kind = Event::connected;
    e.peer = peer_id;
    out.push_back(std::move(e));
    eng::log::print(eng::log::info, "Peer %u connected", peer_id);
    // The proving datagram is ordinary data too and may carry messages, so it is handled after the
    // connected event is in out. The peer may already be dropped when this returns.
    handle_data(made, r, size, now, out);
}

// Returns the reason to turn an address away, or nothing to let it in. Limits count by IP whatever
// the port, and a limit of 0 is off. Loopback is exempt unless limit_loopback is set.
std::optional<std::string> Host::admit(const Address& from, double now, bool replacing) {
    if (from.is_loopback() && !limit_loopback) return std::nullopt;
    const auto it = records_.find(from.ip);
    if (it == records_.end()) return std::nullopt;
    AddressRecord& record = it->second;
    // A replaced peer is not counted against its own successor: at a limit of 2 with 2 peers, a
    // reconnect sees 1 other and passes. The min keeps the unsigned count from wrapping below
    // zero.
    const uint32_t others = record.peers - std::min(record.peers, replacing ? 1u : 0u);
    if (max_peers_per_ip != 0 && others >= max_peers_per_ip) {
        return "too many connections from your address";
    }
    if (max_accepts_per_minute == 0) return std::nullopt;
    std::erase_if(record.accepted, [&](double t) { return now - t >= kAcceptWindow; });
    // The times are recorded in handle_proof, so this counts connections that were made, not
    // connects that were asked for.
    if (record.accepted.size() >= max_accepts_per_minute) {
        return "connecting too often: wait a minute and try again";
    }
    return std::nullopt;
}

void Host::refuse(const Address& to, uint32_t nonce, std::string_view text) {
    std::vector<uint8_t> d(kMagic, kMagic + 4);
    d.push_back(kRefuse);
    put(d, nonce);
    put_string(d, text);
    send_datagram(to, d);
}

// Removes one peer, and does nothing for an unknown id. Entries for it in silence_, due_, sending_
// and starting_ stay behind and are skipped later, when looking up the id finds no peer.
void Host::drop(uint32_t peer_id, const std::string& reason, bool notify) {
    const auto it = peers_.find(peer_id);
    if (it == peers_.end()) return;
    Peer& peer = it->second;
    if (notify) {
        const std::vector<uint8_t> d = make_disconnect(peer.connection->id(), reason);
        // Several copies are sent because a datagram may be lost and nothing would repeat it once
        // the peer is gone.
        for (int i = 0; i < kGoodbyeCopies; ++i) send_datagram(peer.address, d);
    }
    const auto record = records_.find(peer.address.ip);
    if (record != records_.end() && record->second.peers > 0) --record->second.peers;
    by_address_.erase(peer.address);
    by_id_.erase(peer_id);
    // Has to come before the connection is moved away below, as it still reads the id from it.
    retired_[peer.connection->id()] = Retired{peer.address, peer.proves_until};
    Event e;
    e.kind = Event::disconnected;
    e.peer = peer_id;
    e.reason = reason;
    queued_.push_back(std::move(e));
    ended_.push_back(std::move(peer.connection));
    peers_.erase(it);
}

void Host::kick(uint32_t peer, const std::string& reason) { drop(peer, reason, true); }

// Arranges the peer's next visit by flush; it has to run after whatever may change what the
// connection has to send. Queued messages put the peer in sending_ for the next flush, even a new
// peer still waiting in starting_. The sending flag keeps it from being listed twice.
void Host::schedule(Peer& peer) {
    const Connection& c = *peer.connection;
    if (c.has_queued()) {
        if (!peer.sending) {
            peer.sending = true;
            sending_.push_back(peer.id);
        }
        return;
    }
    // A new peer's first datagrams wait for its turn among the starting ones.
    if (c.stats().datagrams_sent == 0) return;
    const double due = c.next_due();
    // Only an earlier time is pushed, and the entry it replaces stays in the heap. If due moves
    // from 5.0 to 4.8, the 5.0 entry is skipped later because it no longer equals peer.due. If the
    // time moves later, the earlier entry still fires and the peer is scheduled afresh.
    if (due < peer.due) {
        peer.due = due;
        due_.push({due, peer.id});
    }
}

// Visits only the peers with something to build: messages queued, a time come due, or a new
// connection's first datagrams. Building every peer every time sends the very same datagrams.
void Host::flush(double now) {
    ++flushes_;
    visit_.clear();
    const auto take_peer = [&](Peer& peer) {
        // A peer may be found through sending_, due_ and starting_ in the same flush; the flush
        // number lets it into visit_ once.
        if (peer.visited == flushes_) return;
        peer.visited = flushes_;
        visit_.push_back(&peer);
    };
    const auto take = [&](uint32_t id) {
        if (Peer* peer = find_peer(id)) take_peer(*peer);
    };
    for (uint32_t id : sending_) {
        Peer* peer = find_peer(id);
        if (!peer) continue;
        // Cleared before the build, so that schedule can list the peer again if messages remain
        // queued.
        peer->sending = false;
        take_peer(*peer);
    }
    sending_.clear();
    // Spread peers' timers may wait while they can still be built for in time at the next flush,
    // expected as long after this one as this one after the last. Earliest due first, so that a
    // timer left waiting goes before those that came due after it.
    const double gap = last_flush_ < 0 ? 0 : std::clamp(now - last_flush_, 0.0, 0.05);
    last_flush_ = now;
    // The first flush has no gap to go by, so it leaves no timer waiting.
    const bool level = spread_timers && gap > 0;
    // The builds expected of one flush grow with the peers and the time covered: 1000 peers and a
    // gap of 0.01 s give 10 times kTimerBuildsPerPeerSecond, plus 1 so that some timer can go even
    // with few peers. Peers visited for queued messages use up the share too.
    const size_t share = size_t(double(peers_.size()) * gap * kTimerBuildsPerPeerSecond) + 1;
    left_.clear();
    while (!due_.empty() && due_.top().time <= now) {
        const Timer t = due_.top();
        due_.pop();
        Peer* peer = find_peer(t.peer);
        // Skips entries of peers that are gone and entries replaced by an earlier time.
        if (!peer || peer->due != t.time) continue;
        // A timer waits only if its peer is not being visited anyway, the share is used up, and
        // the connection's latest time is no earlier than the next expected flush.
        if (level && peer->visited != flushes_ && visit_.size() >= share &&
            peer->connection->latest_due() >= now + gap) {
            left_.push_back(t);
            continue;
        }
        // With no time pending, schedule will push whatever time the connection gives after its
        // build.
        peer->due = kNever;
        take_peer(*peer);
    }
    // Put back only after the loop, which would otherwise pop these due entries again at once.
    // peer.due was left alone, so they still count as current.
    for (const Timer& t : left_) due_.push(t);
    // Limits how many new peers get their first build in one flush; the others keep their place in
    // the queue.
    for (size_t started = 0; !starting_.empty() && started < kStartsPerFlush; ++started) {
        take(starting_.front());
        starting_.pop_front();
    }

    // No peer comes or goes from here on: the pointers hold.
    for (auto& d : scratch_) {
        // Buffers of the last flush are kept for the coming builds, up to kSpareMax of them.
        if (spare_.size() == kSpareMax) break;
        spare_.push_back(std::move(d));
    }
    scratch_.clear();
    destinations_.clear();
    std::vector<uint32_t> failed;
    for (const Peer* p : visit_) p->connection->prefetch();
    for (Peer* p : visit_) {
        Peer& peer = *p;
        peer.connection->build_datagrams(now, scratch_, &spare_);
        // Fills in this peer's address for the datagrams it just added, keeping destinations_ in
        // step with scratch_. If scratch_ grew from 3 to 5, entries 3 and 4 get the address.
        destinations_.resize(scratch_.size(), peer.address);
        if (peer.connection->failed()) failed.push_back(peer.id);
        schedule(peer);
    }
    outgoing_.clear();
    for (size_t i = 0; i < scratch_.size(); ++i) {
        // Borrows the bytes in scratch_, which has to stay untouched until they are sent.
        outgoing_.push_back({destinations_[i], scratch_[i].data(), scratch_[i].size()});
    }
    if (sink_) {
        for (const OutgoingDatagram& d : outgoing_) sink_(d.to, std::span<const uint8_t>(d.data, d.size));
    } else {
        socket_.send_many(outgoing_);
    }
    // A backlog the peer stopped acknowledging: the disconnection comes with the next poll.
    for (uint32_t id : failed) {
        const Connection& c = *find_peer(id)->connection;
        const std::string failure = c.failure();
        eng::log::print(eng::log::warn, "Peer %u dropped: %s (%zu messages, %zu bytes unacknowledged)", id,
                        failure.c_str(), c.backlog_messages(), c.backlog_bytes());
        // Dropped only after the sending, so what the connection built in this flush goes out
        // ahead of the goodbye.
        drop(id, failure, true);
    }
}

// Queues the message and lists the peer; nothing leaves before the next flush. A message for an
// unknown peer is discarded.
void Host::send(uint32_t peer, std::vector<uint8_t> message, bool reliable) {
    Peer* p = find_peer(peer);
    if (!p) return;
    p->connection->send(std::move(message), reliable);
    schedule(*p);
}

Address Host::address_of(uint32_t peer) const {
    const Peer* p = find_peer(peer);
    return p ? p->address : Address{};
}

// The pointer reaches into the connection, so it must not be kept across a poll or stop, which may
// free it. Null means no such peer.
const Connection::Stats* Host::stats_of(uint32_t peer) const {
    const Peer* p = find_peer(peer);
    return p ? &p->connection->stats() : nullptr;
}

size_t Host::pending_reliable(uint32_t peer) const {
    const Peer* p = find_peer(peer);
    return p ? p->connection->pending_reliable() : 0;
}

// Works out the id for an address, second and variant from the secret alone, so nothing has to be
// stored per connect. The 15 bytes hashed are the IP, port, second and variant.
uint32_t Host::connection_id(const Address& from, int64_t second, uint32_t variant) const {
    uint8_t m[15];
    for (int i = 0; i < 4; ++i) m[i] = uint8_t(from.ip >> (8 * i));
    m[4] = uint8_t(from.port);
    m[5] = uint8_t(from.port >> 8);
    for (int i = 0; i < 8; ++i) m[6 + i] = uint8_t(uint64_t(second) >> (8 * i));
    m[14] = uint8_t(variant);
    const uint32_t hash = uint32_t(siphash(secret_, m, sizeof m) >> 32);
    // Bit 0 is set, bits 1 to 3 hold the second modulo 8, bits 4 and 5 the variant, and the other
    // 26 come from the hash. Second 100 and variant 2 give low bits 2 << 4 | 4 << 1 | 1 = 0x29.
    return (hash & ~uint32_t(0x3F)) | variant << 4 | uint32_t(second & 7) << 1 | 1u;
}

bool Host::retired(const Address& from, uint32_t id, double now) const {
    const auto it = retired_.find(id);
    return it != retired_.end() && it->second.address == from && now < it->second.until;
}

// A client that connects again from the same port within the second gets an id that neither its
// live peer nor a peer it just ended holds.
uint32_t Host::accept_id(const Address& from, double now, uint32_t live_id) const {
    const int64_t second = second_of(now);
    uint32_t id = 0;
    for (uint32_t variant = 0; variant < kIdVariants; ++variant) {
        id = connection_id(from, second, variant);
        if (id != live_id && !retired(from, id, now)) break;
    }
    // If all the variants are taken, the last one is returned as it is; while it is retired,
    // accepted_id turns it down.
    return id;
}

bool Host::accepted_id(const Address& from, uint32_t id, double now) const {
    const int64_t second = second_of(now);
    // Finds the latest second, not after now, whose low three bits match the id. In second 105 an
    // id marked 6 gives 105 - (99 & 7) = 102. An id from second 97 is marked 1 and is read as 105,
    // so its hash no longer matches.
    const int64_t given = second - ((second - int64_t(id >> 1 & 7)) & (kIdSeconds - 1));
    return id == connection_id(from, given, id >> 4 & (kIdVariants - 1)) && !retired(from, id, now);
}

}  // namespace eng::net
