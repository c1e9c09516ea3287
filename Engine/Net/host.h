#pragma once
// The server side of the UDP transport: one bound socket, many peers, each with its own
// connection, per-address limits and per-peer budgets. Used on one thread; times are seconds on
// the owner's monotonic clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Net/peer_index.h"
#include "Engine/Net/transport.h"
#include "Engine/Net/udp.h"

namespace eng::net {

class Host {
public:
    using RawHandler = std::function<void(const Address&, std::span<const uint8_t>)>;
    using Sink = std::function<void(const Address&, std::span<const uint8_t>)>;

    // Datagrams that do not start with "LKV1" (server queries) go here, whole.
    RawHandler raw_handler;

    // Limits, set before start. 0 (or a rate of 0 or less) switches a limit off.
    uint32_t max_peers_per_ip = 16;
    uint32_t max_accepts_per_minute = 30;
    float message_rate = 256;
    float message_burst = 768;
    float datagram_rate = 256;
    float datagram_burst = 768;
    // When false, senders in 127.0.0.0/8 skip both per-address limits.
    bool limit_loopback = false;
    // Bytes of a peer's fragments held while an earlier one is missing; past it the peer is
    // dropped for flooding. Clients send the server short messages, so a quarter of a window.
    size_t early_bytes_max = 256 * 1024;
    // Each peer's keep-alives, pings and acknowledgements of data come due a little later than
    // the periods, by a share its id picks (see Connection::spread_timers): peers a late tick put
    // in step drift apart again instead of all coming due in one flush ever after. A flush that
    // has more such builds due than its share leaves the rest for the next flushes, each no later
    // than its connection's latest_due.
    bool spread_timers = false;

    Host() = default;
    ~Host() { stop(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // bind_ip 0 = any local address. A running host is stopped first.
    bool start(uint16_t port, uint32_t max_peers, uint32_t version, uint32_t bind_ip = 0);
    // Runs without a socket: datagrams come in through take_datagram and leave through sink.
    // For driving the protocol from tests and fuzzers.
    void start_unbound(uint32_t max_peers, uint32_t version, Sink sink);
    // Says goodbye to every peer ("server shutting down") and unbinds; makes no events.
    void stop();
    bool running() const { return running_; }
    uint16_t local_port() const { return socket_.local_port(); }

    // Reads every waiting datagram and appends this poll's events.
    void poll(double now, std::vector<Event>& out);
    // One datagram as poll handles it. Events of drops wait for the next poll or move_events.
    void take_datagram(const Address& from, std::span<const uint8_t> data, double now,
                       std::vector<Event>& out);
    // A peer that let a backlog past its caps go unacknowledged too long is dropped here ("not
    // acknowledging"); the disconnection comes with the next poll.
    void flush(double now);

    void send(uint32_t peer, std::vector<uint8_t> message, bool reliable);
    void kick(uint32_t peer, const std::string& reason);
    // One datagram outside any connection, from the host's socket.
    bool send_raw(const Address& to, std::span<const uint8_t> data);

    Address address_of(uint32_t peer) const;
    const Connection::Stats* stats_of(uint32_t peer) const;
    size_t pending_reliable(uint32_t peer) const;
    size_t peer_count() const { return peers_.size(); }
    // The peers the last flush built for, whether or not they had anything to send.
    size_t built_last_flush() const { return visit_.size(); }

private:
    struct Peer {
        uint32_t id = 0;
        Address address;
        std::unique_ptr<Connection> connection;
        float message_budget = 0;
        float datagram_budget = 0;
        double last_data = 0;
        double proves_until = 0;    // while its id would still prove the address
        double due = kNever;        // of its entry in due_, when it has one
        bool sending = false;       // listed in sending_
        uint64_t visited = 0;       // the flush that last built its datagrams
    };
    // A peer's next visit: due_ holds when a peer's connection next has something to build,
    // silence_ when it may next have been silent too long. Entries are not removed when a peer
    // goes or its time moves: an entry whose peer is gone, or whose time the peer no longer
    // holds, is passed over when it comes up.
    struct Timer {
        double time = 0;
        uint32_t peer = 0;
        bool operator>(const Timer& o) const { return time > o.time || (time == o.time && peer > o.peer); }
    };
    using Timers = std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>>;
    static constexpr double kNever = 1e300;
    // New peers whose first datagrams wait for a flush: at most this many start in one flush,
    // so that a burst of connections spreads over a few ticks (well within a keep-alive).
    static constexpr size_t kStartsPerFlush = 64;
    // A flush builds for timers alone, with those it builds for messages, about as many peers as
    // keep-alives of every peer would on average over the time since the last flush, half again.
    static constexpr double kTimerBuildsPerPeerSecond = 1.5 / 0.1;
    struct AddressRecord {
        std::vector<double> accepted;  // times of accepted connections
        uint32_t peers = 0;
    };

    // replacing: the address's live peer makes way for this connection.
    std::optional<std::string> admit(const Address& from, double now, bool replacing);
    void refuse(const Address& to, uint32_t nonce, std::string_view text);
    void drop(uint32_t peer, const std::string& reason, bool notify);
    void move_events(std::vector<Event>& out);
    void send_datagram(const Address& to, std::span<const uint8_t> data);
    void send_held();
    void handle_connect(const Address& from, Reader& r, double now, std::vector<Event>& out);
    // A data datagram whose id is no peer's: the first of a connection its sender was accepted
    // for makes the peer.
    void handle_proof(const Address& from, uint32_t id, Reader& r, size_t size, double now,
                      std::vector<Event>& out);
    void handle_data(Peer& peer, Reader& r, size_t size, double now, std::vector<Event>& out);
    // After its connection changed: listed for the next flush when it has messages queued, or
    // given an earlier due time.
    void schedule(Peer& peer);
    // An accepted connection's id is a keyed hash of the address and the second it was
    // accepted in, so the host keeps nothing for a connect until its sender proves the address
    // by sending data with that id. Bit 0 is always set, bits 1-3 are the second mod 8 and bits
    // 4-5 pick one of four ids for the same second, so that a new connection never gets the id
    // of a live or just ended peer from the same address.
    uint32_t connection_id(const Address& from, int64_t second, uint32_t variant) const;
    bool retired(const Address& from, uint32_t id, double now) const;
    uint32_t accept_id(const Address& from, double now, uint32_t live_id) const;
    bool accepted_id(const Address& from, uint32_t id, double now) const;
    Peer* find_peer(uint32_t id) {
        Peer* const* p = by_id_.find(id);
        return p ? *p : nullptr;
    }
    const Peer* find_peer(uint32_t id) const { return const_cast<Host*>(this)->find_peer(id); }
    Peer* peer_at(const Address& address) {
        Peer* const* p = by_address_.find(address);
        return p ? *p : nullptr;
    }
    static uint64_t address_bits(const Address& a) { return uint64_t(a.ip) << 16 | a.port; }
    static uint64_t id_bits(const uint32_t& id) { return id; }

    UdpSocket socket_;
    Sink sink_;
    bool running_ = false;
    bool library_ = false;  // this host holds one use of the socket library
    uint32_t max_peers_ = 0;
    uint32_t version_ = 0;
    uint32_t next_peer_ = 1;
    uint64_t secret_[2] = {0, 0};
    // The peers; the map's entries stay where they are until erased, so the indexes point at them.
    std::unordered_map<uint32_t, Peer> peers_;
    PeerIndex<uint32_t, Peer*> by_id_{id_bits};
    // The live peer of each address.
    PeerIndex<Address, Peer*> by_address_{address_bits};
    std::unordered_map<uint32_t, AddressRecord> records_;
    double last_prune_ = 0;
    // Ids of peers that ended while their accept would still prove the address: a late datagram
    // of theirs must not make the peer again.
    struct Retired {
        Address address;
        double until = 0;
    };
    std::unordered_map<uint32_t, Retired> retired_;
    // Connections of peers that ended, freed a few a poll: a crowd that times out at once holds
    // hundreds of backlogs, and freeing them all in one tick stalls it for tens of milliseconds.
    std::vector<std::unique_ptr<Connection>> ended_;
    static constexpr size_t kEndedFreedPerPoll = 8;
    Timers due_;
    Timers silence_;
    std::vector<uint32_t> sending_;
    std::deque<uint32_t> starting_;
    std::vector<Peer*> visit_;
    uint64_t flushes_ = 0;
    double last_flush_ = -1;
    std::vector<Timer> left_;  // the due timers a flush left for the next ones
    std::vector<Event> queued_;
    // Reused by every poll and flush.
    std::unique_ptr<uint8_t[]> receive_slots_;
    std::vector<ReceivedDatagram> received_;
    std::vector<std::vector<uint8_t>> scratch_;
    // Buffers of datagrams already sent, for the next flush to build in; a burst's extra ones
    // are let go.
    std::vector<std::vector<uint8_t>> spare_;
    static constexpr size_t kSpareMax = 1024;
    std::vector<Address> destinations_;
    std::vector<OutgoingDatagram> outgoing_;
    std::vector<uint8_t> message_;
    // While poll reads a batch, the datagrams its handling makes (accepts, refusals, goodbyes)
    // are held and leave together after the batch, in order: one system call, not one each.
    bool holding_ = false;
    std::vector<std::pair<Address, std::vector<uint8_t>>> held_;
    std::vector<OutgoingDatagram> held_out_;
};

}  // namespace eng::net
