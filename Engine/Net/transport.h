#pragma once
// The game's UDP protocol: datagram layouts and one established connection, which turns
// messages into datagrams and back. Times are seconds on the owner's clock, passed in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/bytes.h"
#include "Engine/Net/ring.h"

namespace eng::net {

// Every datagram: "LKV1", a type byte, then the type's fields (little-endian).
constexpr uint8_t kMagic[4] = {'L', 'K', 'V', '1'};
constexpr size_t kHeadSize = 5;
enum DatagramType : uint8_t {
    kConnect = 1,     // u32 nonce, u32 protocol version
    kAccept = 2,      // u32 nonce, u32 connection id
    kRefuse = 3,      // u32 nonce, string reason
    kData = 4,        // u32 id, u16 sequence, u16 ack, u32 ack bits, chunks
    kDisconnect = 5,  // u32 id, string reason
};

constexpr size_t kConnectSize = 13;
constexpr size_t kDataHeadSize = 17;
constexpr size_t kDatagramMax = 1200;
constexpr size_t kReceiveBuffer = 2048;
constexpr size_t kUnreliableMax = 1100;
constexpr size_t kFragmentMax = 1000;
constexpr size_t kMessageMax = 65536;
constexpr size_t kReasonMax = 256;
// Both ends: a peer silent this long is gone; a goodbye goes out this many times (it may be lost).
constexpr double kSilenceLimit = 12.0;
constexpr int kGoodbyeCopies = 3;

// Chunk flags.
constexpr uint8_t kChunkReliable = 0x01;
constexpr uint8_t kChunkMore = 0x02;
constexpr uint8_t kChunkPing = 0x04;

// What the host and the client hand to their owners.
struct Event {
    enum Kind : int32_t { connected = 0, disconnected = 1, message = 2 };
    int32_t kind = connected;
    uint32_t peer = 0;          // the host's peer id; 0 on the client
    std::vector<uint8_t> data;  // kind 2
    std::string reason;         // kind 1
};

bool has_magic(const uint8_t* data, size_t size);
// "LKV1", type 5, id, reason.
std::vector<uint8_t> make_disconnect(uint32_t connection_id, std::string_view reason);

class Connection {
public:
    struct Stats {
        float rtt = 0.1f;
        float loss = 0.0f;
        uint64_t bytes_sent = 0;
        uint64_t bytes_received = 0;
        uint32_t datagrams_sent = 0;
        uint32_t datagrams_received = 0;
        uint32_t fragments_resent = 0;
    };

    // Out-of-order fragment bytes a connection holds by default: a whole window of full
    // fragments, all that a sender keeping to the window can have in flight.
    static constexpr size_t kEarlyBytesWindow = 1024 * kFragmentMax;

    // early_bytes_max: past this many bytes of fragments held while an earlier one is missing,
    // the connection fails with "flooding".
    Connection(uint32_t id, double now, size_t early_bytes_max = kEarlyBytesWindow);

    uint32_t id() const { return id_; }
    const Stats& stats() const { return stats_; }
    double last_receive() const { return last_receive_; }
    // Empty while healthy; "flooding", "message too large" or "not acknowledging" once failed,
    // for good. A failed connection is deaf but still sends what it is given.
    const std::string& failure() const { return failure_; }
    bool failed() const { return !failure_.empty(); }
    // Reliable fragments not yet acknowledged.
    size_t pending_reliable() const { return reliable_.size(); }
    // The reliable queue's messages and payload bytes, held until the peer acknowledges them.
    size_t backlog_messages() const { return backlog_messages_; }
    size_t backlog_bytes() const { return backlog_bytes_; }
    // Payload bytes of fragments held until the ones before them arrive.
    size_t early_bytes() const { return early_bytes_; }

    // A backlog past either cap is held only while the peer keeps acknowledging: once the oldest
    // fragment has waited kAckPatience since it was first sent (ten resends at the longest
    // interval), the connection fails with "not acknowledging" at its next build. A large burst
    // to a peer that acknowledges never fails.
    static constexpr size_t kBacklogMessagesMax = 1024;
    static constexpr size_t kBacklogBytesMax = size_t(1) << 20;
    static constexpr double kAckPatience = 10.0;
    // How long an unacknowledged fragment waits before it is sent again.
    double resend_interval() const;

    void send(std::vector<uint8_t> message, bool reliable);
    // The reader stands just after the connection id of a data datagram the owner has checked;
    // size is the whole datagram's length.
    void receive(Reader& reader, size_t size, double now);
    bool take_message(std::vector<uint8_t>& out);
    // Appends the data datagrams due now (at most 32), in buffers taken from `spare` while it has
    // any (an owner that hands its sent buffers back allocates none once warm).
    void build_datagrams(double now, std::vector<std::vector<uint8_t>>& out,
                         std::vector<std::vector<uint8_t>>* spare = nullptr);
    // Messages wait to be sent or acknowledged: every build may have something to do.
    bool has_queued() const { return !reliable_.empty() || !unreliable_.empty(); }
    // Keep-alives, pings, the loss figure and the acknowledgement of data come due later than
    // their periods (the acknowledgement: its delay) by up to half of one, by `share` in [0, 1):
    // never sooner than the periods allow. An owner of many connections gives each its own share,
    // so that connections a late tick put in step (all built in that tick) drift apart again at
    // their next keep-alive, ping and loss figure instead of staying in step, and the data of one
    // read does not have all its acknowledgements due in one flush. 0, as made, keeps the exact
    // periods.
    void spread_timers(double share);
    // Without queued messages, the earliest time a build has anything to do (a keep-alive, a
    // ping, an acknowledgement, the loss figure); a little early rather than late, so that an
    // owner that builds only from then on sends exactly what building every tick would.
    double next_due() const;
    // Without queued messages, the latest time a build may come for what is due by next_due
    // without any timer going past half a period late (the acknowledgement of data: half its
    // delay); the acknowledgement of a ping is never late. An owner that has more builds due
    // than it wants in one flush may leave a connection for a later one until then.
    double latest_due() const;
    // Starts fetching the connection's state into the cache: an owner about to handle many
    // connections in turn asks for all of them first, so that their fetches overlap.
    void prefetch() const;

private:
    struct Fragment {
        uint16_t sequence = 0;
        uint8_t flags = 0;
        bool acked = false;
        double first_sent = -1;
        double last_sent = -1;
        std::vector<uint8_t> payload;
    };
    // 16 bytes, so that a busy server's rings stay small in the cache: whether a slot was
    // acknowledged is a bit of acked_, and the fragments it carried sit in sent_fragments_.
    struct SentSlot {
        double sent_time = -1;
        uint16_t sequence = 0;
        bool ping = false;
        bool carried = false;  // sent_fragments_ holds the fragments it carried
    };
    struct Pending {
        bool present = false;
        uint8_t flags = 0;
        std::vector<uint8_t> payload;
    };
    static constexpr size_t kRing = 1024;
    static constexpr size_t kUnreliableQueueMax = 257;
    static constexpr size_t kInboxMax = 4096;
    static constexpr int kBuildMax = 32;
    static constexpr double kKeepAliveEvery = 0.1;
    static constexpr double kPingEvery = 0.25;
    static constexpr double kLossEvery = 0.5;
    static constexpr double kAckDelay = 0.015;  // of an acknowledgement of data

    void on_acked(uint16_t sequence, double now);
    void receive_fragment(uint16_t sequence, uint8_t flags, const uint8_t* payload, size_t size);
    void fail(const char* reason);
    void forget_early();

    uint32_t id_;
    Stats stats_;
    double last_receive_;
    double last_send_ = -1;
    double last_ping_ = -1;
    double last_loss_ = 0;
    bool rtt_sampled_ = false;
    double keep_alive_every_ = kKeepAliveEvery;
    double ping_every_ = kPingEvery;
    double loss_every_ = kLossEvery;
    double ack_delay_ = kAckDelay;

    uint16_t next_packet_ = 0;
    uint16_t next_fragment_ = 0;
    Ring<Fragment> reliable_;
    size_t backlog_messages_ = 0;
    size_t backlog_bytes_ = 0;
    Ring<std::vector<uint8_t>> unreliable_;
    // Datagrams sent, indexed by sequence mod 1024. Grows one slot per datagram until it holds
    // 1024, so a new connection costs nothing here; a slot not yet made was never sent.
    std::vector<SentSlot> sent_;
    // Of the slots whose datagram carried fragments: their sequences (made on the first such slot).
    std::vector<std::vector<uint16_t>> sent_fragments_;
    // Bit i: slot i was acknowledged. notable_ bit i: slot i carried a ping or fragments, so its
    // acknowledgement has more to do than set its bit.
    std::array<uint64_t, kRing / 64> acked_{};
    std::array<uint64_t, kRing / 64> notable_{};
    std::vector<uint16_t> carried_;  // build_datagrams' fragments of the datagram it builds (its capacity reused)
    // Of the last 64 datagrams sent, those not yet acknowledged: bit k stands for sequence
    // next_packet_ - 1 - k. Every datagram repeats the acknowledgement of the 33 before it, and
    // this answers the repeats without touching the ring.
    uint64_t unacked_recent_ = 0;

    bool any_accepted_ = false;
    uint16_t latest_ = 0;
    uint32_t received_bits_ = 0;
    bool ack_pending_ = false;
    double ack_due_ = 0;
    double ack_latest_ = 0;  // for a ping its arrival, for data its arrival and 1.5 delays
    uint16_t next_expected_ = 0;
    // Fragments waiting for their turn, indexed by sequence mod 1024: only sequences within
    // 1024 of the next expected one are kept, so slots never collide.
    std::unique_ptr<std::array<Pending, kRing>> pending_;
    size_t pending_count_ = 0;
    size_t early_bytes_ = 0;
    size_t early_bytes_max_;
    std::vector<uint8_t> assembly_;
    Ring<std::vector<uint8_t>> inbox_;

    std::string failure_;
};

}  // namespace eng::net
