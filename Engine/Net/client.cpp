/*
 * Drives one connection to a server from the caller's poll() and flush() calls. connect() only
 * prepares the attempt; poll() sends the request, reads the socket, hands each datagram to take()
 * and then checks the timeouts. An accept creates the Connection, after which flush() sends what
 * it builds and take() turns its messages into events. Answers are matched by nonce_ during the
 * handshake and by the connection id afterwards.
 */
#include "Engine/Net/client.h"

#include <algorithm>

namespace eng::net {
namespace {

constexpr double kConnectGiveUp = 6.0;
constexpr double kConnectRepeat = 0.25;

}  // namespace

Client::~Client() {
    disconnect("closed");
    if (library_) cleanup();
}

bool Client::connect(const Address& server, uint32_t version, double now) {
    // Comes first because the goodbye needs the old connection's id and server_, both replaced
    // below.
    if (state_ == connected && connection_) say_goodbye("reconnecting");
    connection_.reset();
    pending_.clear();
    // A failed attempt must not leave the client "connected" without a connection.
    if (state_ != idle) state_ = closed;
    if (!library_) {
        if (!startup()) return false;
        library_ = true;
    }
    if (!socket_.is_open()) {
        if (!socket_.open(0, bind_address, false)) return false;
        if (arrival_times) socket_.stamp_arrivals();
    }
    server_ = server;
    version_ = version;
    // The low bit keeps the nonce from being zero, the value take() uses for a refusal too short
    // to carry one.
    nonce_ = uint32_t((random_seed() * 0x2545F4914F6CDD1Dull) >> 32) | 1u;
    state_ = connecting;
    connect_start_ = now;
    // A negative time makes the next poll() send the first request at once.
    last_connect_ = -1;
    return true;
}

void Client::disconnect(const std::string& reason) {
    if (state_ == connected && connection_) say_goodbye(reason);
    connection_.reset();
    socket_.close();
    pending_.clear();
    if (state_ != idle) state_ = closed;
}

// Sends nothing itself: a caller that wants the server told must call say_goodbye() first, while
// the connection and the open socket still exist.
void Client::fail(std::vector<Event>& out, const std::string& reason) {
    connection_.reset();
    socket_.close();
    pending_.clear();
    state_ = closed;
    Event e;
    e.kind = Event::disconnected;
    e.reason = reason;
    out.push_back(std::move(e));
}

// Needs a live connection_. No answer to a goodbye is awaited, so copies go out in case some are
// lost.
void Client::say_goodbye(std::string_view reason) {
    const std::vector<uint8_t> d = make_disconnect(connection_->id(), reason);
    for (int i = 0; i < kGoodbyeCopies; ++i) socket_.send_to(server_, d.data(), d.size());
}

void Client::send_connect() {
    std::vector<uint8_t> d(kMagic, kMagic + 4);
    d.push_back(kConnect);
    put(d, nonce_);
    put(d, version_);
    socket_.send_to(server_, d.data(), d.size());
}

// Reliable messages wait in pending_ during the handshake; unreliable ones are dropped then, and
// both kinds are dropped when idle or closed.
void Client::send(std::vector<uint8_t> message, bool reliable) {
    if (state_ == connected && connection_) {
        connection_->send(std::move(message), reliable);
    } else if (state_ == connecting && reliable) {
        pending_.push_back(std::move(message));
    }
}

void Client::flush(double now) {
    if (state_ != connected || !connection_) return;
    scratch_.clear();
    connection_->build_datagrams(now, scratch_);
    for (const auto& d : scratch_) socket_.send_to(server_, d.data(), d.size());
}

void Client::poll(double now, std::vector<Event>& out) {
    uint8_t buffer[kReceiveBuffer];
    Address from;
    double arrived = -1;
    while (socket_.is_open()) {
        const int n = socket_.receive(from, buffer, sizeof buffer, arrival_times ? &arrived : nullptr);
        if (n < 0) break;
        // Never later than the poll, nor earlier than the last datagram taken.
        const double at = arrived >= 0 ? std::clamp(arrived, std::min(last_taken_, now), now) : now;
        // The floor for the next datagram: after 5.0, a stamp of 4.9 read at 5.2 is taken as 5.0.
        last_taken_ = at;
        if (!take(from, buffer, size_t(n), at, out)) return;
    }
    // Timeouts come after the socket is drained, so an answer already waiting there counts before
    // the client gives up.
    if (state_ == connecting) {
        if (now - connect_start_ > kConnectGiveUp) {
            fail(out, "no response from server");
        } else if (last_connect_ < 0 || now - last_connect_ >= kConnectRepeat) {
            send_connect();
            last_connect_ = now;
        }
    } else if (state_ == connected && connection_) {
        if (now - connection_->last_receive() > kSilenceLimit) fail(out, "lost connection to server");
    }
}

bool Client::take(const Address& from, const uint8_t* data, size_t n, double now,
                  std::vector<Event>& out) {
    if (n < 4) return true;
    if (!has_magic(data, n)) {
        if (raw_handler) raw_handler(from, std::span<const uint8_t>(data, n));
        return true;
    }
    if (!(from == server_) || (state_ != connecting && state_ != connected) || n == 4) return true;
    Reader r(data, n);
    r.position = kHeadSize;
    switch (data[4]) {
        case kAccept: {
            // 13 bytes are the magic, the type, the nonce and the id. A repeated accept finds the
            // state connected and is ignored, so it cannot replace the running connection.
            if (state_ != connecting || n < 13) return true;
            if (r.read<uint32_t>() != nonce_) return true;
            connection_ = std::make_unique<Connection>(r.read<uint32_t>(), now);
            // Above its low six bits the server's id is a keyed hash: as good as a random share.
            if (spread_timers) connection_->spread_timers(double(connection_->id() >> 6) / double(1u << 26));
            state_ = connected;
            // Queued before poll() returns the event, so these messages precede whatever the owner
            // sends in answer to it.
            for (auto& m : pending_) connection_->send(std::move(m), true);
            pending_.clear();
            Event e;
            e.kind = Event::connected;
            out.push_back(std::move(e));
            return true;
        }
        case kRefuse: {
            const uint32_t nonce = r.left() >= 4 ? r.read<uint32_t>() : 0;
            std::string reason = r.string(kReasonMax);
            if (r.failed) reason.clear();
            if (nonce != nonce_ || state_ != connecting) return true;
            fail(out, reason.empty() ? "connection refused" : reason);
            return false;
        }
        case kData: {
            if (!connection_ || n < 9) return true;
            if (r.read<uint32_t>() != connection_->id()) return true;
            connection_->receive(r, n, now);
            if (connection_->failed()) {
                // The connection went deaf: say so to the server now instead of waiting for the
                // silence timer, and drop what the offending datagram carried.
                const std::string reason = connection_->failure();
                say_goodbye(reason);
                fail(out, reason);
                return false;
            }
            std::vector<uint8_t> message;
            while (connection_->take_message(message)) {
                Event e;
                e.kind = Event::message;
                e.data = std::move(message);
                out.push_back(std::move(e));
            }
            return true;
        }
        case kDisconnect: {
            // The id must match, so a late goodbye for an earlier connection with another id
            // cannot end this one.
            if (!connection_ || n < 9) return true;
            if (r.read<uint32_t>() != connection_->id()) return true;
            std::string reason = r.string(kReasonMax);
            if (r.failed) reason.clear();
            fail(out, reason.empty() ? "disconnected by server" : reason);
            return false;
        }
        default:
            return true;
    }
}

}  // namespace eng::net
