#include "Engine/Net/host.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"

namespace eng::net {
namespace {

constexpr double kSilenceLimit = 12.0;
constexpr double kPruneEvery = 10.0;
constexpr double kAcceptWindow = 60.0;
constexpr int kGoodbyeCopies = 3;
constexpr size_t kReceiveBatch = 64;
constexpr double kEarly = 1e-6;  // timers come up this much early: the exact test decides

}  // namespace

bool Host::start(uint16_t port, uint32_t max_peers, uint32_t version, uint32_t bind_ip) {
    stop();
    if (!startup()) return false;
    running_ = true;
    library_ = true;
    if (!socket_.open(port, bind_ip, false)) {
        stop();
        return false;
    }
    max_peers_ = max_peers;
    version_ = version;
    salt_ = random_seed();
    return true;
}

void Host::start_unbound(uint32_t max_peers, uint32_t version, Sink sink) {
    stop();
    running_ = true;
    sink_ = std::move(sink);
    max_peers_ = max_peers;
    version_ = version;
    salt_ = random_seed();
}

void Host::stop() {
    if (!running_) return;
    for (auto& [id, peer] : peers_) {
        const std::vector<uint8_t> d = make_disconnect(peer.connection->id(), "server shutting down");
        for (int i = 0; i < kGoodbyeCopies; ++i) send_datagram(peer.address, d);
    }
    peers_.clear();
    by_address_.clear();
    records_.clear();
    due_ = {};
    silence_ = {};
    sending_.clear();
    starting_.clear();
    socket_.close();
    if (library_) cleanup();
    library_ = false;
    sink_ = nullptr;
    running_ = false;
}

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
    move_events(out);
    if (socket_.is_open()) {
        if (!receive_slots_) {
            receive_slots_ = std::make_unique<uint8_t[]>(kReceiveBatch * kReceiveBuffer);
            received_.resize(kReceiveBatch);
        }
        for (;;) {
            const size_t n = socket_.receive_many(receive_slots_.get(), kReceiveBuffer,
                                                  received_.data(), kReceiveBatch);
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
    while (!silence_.empty() && silence_.top().time <= now) {
        const Timer t = silence_.top();
        silence_.pop();
        const auto it = peers_.find(t.peer);
        if (it == peers_.end()) continue;
        const double last = it->second.connection->last_receive();
        if (now - last > kSilenceLimit) {
            silent.push_back(t.peer);
        } else {
            silence_.push({std::max(last + kSilenceLimit - kEarly, std::nextafter(now, kNever)), t.peer});
        }
    }
    std::sort(silent.begin(), silent.end());
    for (uint32_t id : silent) drop(id, "timed out", false);

    if (now - last_prune_ > kPruneEvery) {
        last_prune_ = now;
        for (auto it = records_.begin(); it != records_.end();) {
            auto& times = it->second.accepted;
            std::erase_if(times, [&](double t) { return now - t >= kAcceptWindow; });
            if (it->second.peers == 0 && times.empty()) {
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
    }
    move_events(out);
}

void Host::take_datagram(const Address& from, std::span<const uint8_t> data, double now,
                         std::vector<Event>& out) {
    const size_t n = data.size();
    if (!running_ || n < 4) return;
    if (!has_magic(data.data(), n)) {
        if (raw_handler) raw_handler(from, data);
        return;
    }
    if (n == 4) return;
    Reader r(data.data(), n);
    r.position = kHeadSize;
    const uint8_t type = data[4];
    const auto known = by_address_.find(from);
    switch (type) {
        case kDisconnect: {
            if (known == by_address_.end() || n < 9) return;
            const uint32_t peer_id = known->second;
            if (r.read<uint32_t>() != peers_.at(peer_id).connection->id()) return;
            std::string reason = r.string(kReasonMax);
            if (r.failed) reason.clear();
            if (reason.empty()) reason = "left";
            drop(peer_id, reason, false);
            return;
        }
        case kData: {
            if (known == by_address_.end() || n < 9) return;
            Peer& peer = peers_.at(known->second);
            if (r.read<uint32_t>() != peer.connection->id()) return;
            handle_data(peer, r, n, now, out);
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

void Host::handle_data(Peer& peer, Reader& r, size_t size, double now, std::vector<Event>& out) {
    Connection& c = *peer.connection;
    c.receive(r, size, now);
    schedule(peer);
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
        const double dt = std::max(0.0, now - peer.last_data);
        peer.last_data = now;
        bool within = true;
        if (datagram_rate > 0) {
            peer.datagram_budget =
                float(std::min(double(peer.datagram_budget) + double(datagram_rate) * dt,
                               double(datagram_burst)) - 1.0);
            within = within && peer.datagram_budget >= 0;
        }
        if (message_rate > 0) {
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
    const uint32_t id = peer.id;
    eng::log::print(eng::log::warn, "Peer %u dropped: %s", id, failure.c_str());
    drop(id, failure, true);
    move_events(out);
}

void Host::handle_connect(const Address& from, Reader& r, double now, std::vector<Event>& out) {
    const uint32_t nonce = r.read<uint32_t>();
    const uint32_t version = r.read<uint32_t>();
    const auto known = by_address_.find(from);
    if (known != by_address_.end()) {
        Peer& old = peers_.at(known->second);
        if (old.nonce == nonce) {
            std::vector<uint8_t> accept(kMagic, kMagic + 4);
            accept.push_back(kAccept);
            put(accept, nonce);
            put(accept, old.connection->id());
            send_datagram(from, accept);
            return;
        }
        drop(old.id, "reconnected", false);
        move_events(out);
    }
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
    if (peers_.size() >= max_peers_) {
        refuse(from, nonce, "server is full");
        return;
    }
    if (const auto why = admit(from, now)) {
        refuse(from, nonce, *why);
        return;
    }

    Peer peer;
    peer.id = next_peer_++;
    peer.address = from;
    peer.nonce = nonce;
    peer.connection = std::make_unique<Connection>(make_connection_id(nonce), now);
    peer.message_budget = message_burst;
    peer.datagram_budget = datagram_burst;
    peer.last_data = now;
    AddressRecord& record = records_[from.ip];
    ++record.peers;
    record.accepted.push_back(now);

    std::vector<uint8_t> accept(kMagic, kMagic + 4);
    accept.push_back(kAccept);
    put(accept, nonce);
    put(accept, peer.connection->id());
    send_datagram(from, accept);

    const uint32_t id = peer.id;
    by_address_[from] = id;
    peers_.emplace(id, std::move(peer));
    silence_.push({now + kSilenceLimit - kEarly, id});
    starting_.push_back(id);
    Event e;
    e.kind = Event::connected;
    e.peer = id;
    out.push_back(std::move(e));
    eng::log::print(eng::log::info, "Peer %u connected", id);
}

std::optional<std::string> Host::admit(const Address& from, double now) {
    if (from.is_loopback() && !limit_loopback) return std::nullopt;
    const auto it = records_.find(from.ip);
    if (it == records_.end()) return std::nullopt;
    AddressRecord& record = it->second;
    if (max_peers_per_ip != 0 && record.peers >= max_peers_per_ip) {
        return "too many connections from your address";
    }
    if (max_accepts_per_minute == 0) return std::nullopt;
    std::erase_if(record.accepted, [&](double t) { return now - t >= kAcceptWindow; });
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

void Host::drop(uint32_t peer_id, const std::string& reason, bool notify) {
    const auto it = peers_.find(peer_id);
    if (it == peers_.end()) return;
    Peer& peer = it->second;
    if (notify) {
        const std::vector<uint8_t> d = make_disconnect(peer.connection->id(), reason);
        for (int i = 0; i < kGoodbyeCopies; ++i) send_datagram(peer.address, d);
    }
    const auto record = records_.find(peer.address.ip);
    if (record != records_.end() && record->second.peers > 0) --record->second.peers;
    by_address_.erase(peer.address);
    Event e;
    e.kind = Event::disconnected;
    e.peer = peer_id;
    e.reason = reason;
    queued_.push_back(std::move(e));
    peers_.erase(it);
}

void Host::kick(uint32_t peer, const std::string& reason) { drop(peer, reason, true); }

void Host::schedule(Peer& peer) {
    const Connection& c = *peer.connection;
    if (c.has_queued()) {
        if (!peer.sending) {
            peer.sending = true;
            sending_.push_back(peer.id);
        }
        return;
    }
    const double due = c.next_due();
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
    const auto take = [&](uint32_t id) {
        const auto it = peers_.find(id);
        if (it == peers_.end() || it->second.visited == flushes_) return;
        it->second.visited = flushes_;
        visit_.push_back(&it->second);
    };
    for (uint32_t id : sending_) {
        const auto it = peers_.find(id);
        if (it != peers_.end()) it->second.sending = false;
        take(id);
    }
    sending_.clear();
    while (!due_.empty() && due_.top().time <= now) {
        const Timer t = due_.top();
        due_.pop();
        const auto it = peers_.find(t.peer);
        if (it == peers_.end() || it->second.due != t.time) continue;
        it->second.due = kNever;
        take(t.peer);
    }
    for (size_t started = 0; !starting_.empty() && started < kStartsPerFlush; ++started) {
        take(starting_.front());
        starting_.pop_front();
    }

    // No peer comes or goes from here on: the pointers hold.
    for (auto& d : scratch_) {
        if (spare_.size() == kSpareMax) break;
        spare_.push_back(std::move(d));
    }
    scratch_.clear();
    destinations_.clear();
    for (Peer* p : visit_) {
        Peer& peer = *p;
        peer.connection->build_datagrams(now, scratch_, &spare_);
        destinations_.resize(scratch_.size(), peer.address);
        schedule(peer);
    }
    outgoing_.clear();
    for (size_t i = 0; i < scratch_.size(); ++i) {
        outgoing_.push_back({destinations_[i], scratch_[i].data(), scratch_[i].size()});
    }
    if (sink_) {
        for (const OutgoingDatagram& d : outgoing_) sink_(d.to, std::span<const uint8_t>(d.data, d.size));
    } else {
        socket_.send_many(outgoing_);
    }
}

void Host::send(uint32_t peer, std::vector<uint8_t> message, bool reliable) {
    const auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Connection& c = *it->second.connection;
    c.send(std::move(message), reliable);
    if (!c.failed()) {
        schedule(it->second);
        return;
    }
    const std::string failure = c.failure();
    eng::log::print(eng::log::warn, "Peer %u dropped: %s (%zu messages, %zu bytes unacknowledged)",
                    peer, failure.c_str(), c.backlog_messages(), c.backlog_bytes());
    drop(peer, failure, true);
}

Address Host::address_of(uint32_t peer) const {
    const auto it = peers_.find(peer);
    return it == peers_.end() ? Address{} : it->second.address;
}

const Connection::Stats* Host::stats_of(uint32_t peer) const {
    const auto it = peers_.find(peer);
    return it == peers_.end() ? nullptr : &it->second.connection->stats();
}

size_t Host::pending_reliable(uint32_t peer) const {
    const auto it = peers_.find(peer);
    return it == peers_.end() ? 0 : it->second.connection->pending_reliable();
}

uint32_t Host::make_connection_id(uint32_t nonce) const {
    uint64_t z = salt_ ^ random_seed() ^ (uint64_t(nonce) << 17);
    z += 0x9E3779B97F4A7C15ull;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    return uint32_t(z >> 32) | 1u;
}

}  // namespace eng::net
