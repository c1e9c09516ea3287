#include <algorithm>
#include <bit>
#include <cstring>

#include "Engine/Core/log.h"
#include "Engine/Net/transport.h"

namespace eng::net {
namespace {

size_t varint_size(uint64_t value) {
    size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// The ack field before any data datagram of the peer was accepted: no packet of the peer can
// carry this sequence while it is still unanswered, so nothing counts as acknowledged.
constexpr uint16_t kNothingAcked = 0xFFFF;

}  // namespace

bool has_magic(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

std::vector<uint8_t> make_disconnect(uint32_t connection_id, std::string_view reason) {
    std::vector<uint8_t> d(kMagic, kMagic + 4);
    d.push_back(kDisconnect);
    put(d, connection_id);
    put_string(d, reason);
    return d;
}

Connection::Connection(uint32_t id, double now, size_t early_bytes_max)
    : id_(id), last_receive_(now), early_bytes_max_(early_bytes_max) {}

void Connection::prefetch() const {
#if defined(__GNUC__) || defined(__clang__)
    const char* bytes = reinterpret_cast<const char*>(this);
    for (size_t at = 0; at < sizeof(Connection); at += 64) __builtin_prefetch(bytes + at);
#endif
}

double Connection::resend_interval() const {
    return std::clamp(1.5 * double(stats_.rtt) + 0.03, 0.06, 1.0);
}

void Connection::fail(const char* reason) {
    if (failure_.empty()) failure_ = reason;
}

void Connection::send(std::vector<uint8_t> message, bool reliable) {
    if (!reliable) {
        if (message.size() <= kUnreliableMax) {
            if (unreliable_.size() >= kUnreliableQueueMax) unreliable_.pop_front();
            unreliable_.push_back(std::move(message));
            return;
        }
        eng::log::print(eng::log::warn, "Unreliable message of %zu bytes sent reliably instead",
                        message.size());
    }
    // A message of one fragment becomes its payload as it is: no copy.
    if (message.size() <= kFragmentMax) {
        Fragment f;
        f.sequence = next_fragment_++;
        f.flags = kChunkReliable;
        backlog_bytes_ += message.size();
        f.payload = std::move(message);
        reliable_.push_back(std::move(f));
        ++backlog_messages_;
        return;
    }
    size_t offset = 0;
    do {
        const size_t n = std::min(kFragmentMax, message.size() - offset);
        Fragment f;
        f.sequence = next_fragment_++;
        f.flags = offset + n < message.size() ? (kChunkReliable | kChunkMore) : kChunkReliable;
        f.payload.assign(message.begin() + ptrdiff_t(offset), message.begin() + ptrdiff_t(offset + n));
        backlog_bytes_ += n;
        reliable_.push_back(std::move(f));
        offset += n;
    } while (offset < message.size());
    ++backlog_messages_;
}

void Connection::spread_timers(double share) {
    const double lag = std::clamp(share, 0.0, 1.0) / 2;
    keep_alive_every_ = kKeepAliveEvery * (1 + lag);
    ping_every_ = kPingEvery * (1 + lag);
    loss_every_ = kLossEvery * (1 + lag);
    ack_delay_ = kAckDelay * (1 + lag);
}

double Connection::next_due() const {
    constexpr double kEarly = 1e-6;  // covers the rounding of the comparisons in build_datagrams
    if (last_send_ < 0 || last_ping_ < 0) return -1e300;
    double due = std::min({last_loss_ + loss_every_, last_send_ + keep_alive_every_, last_ping_ + ping_every_});
    if (ack_pending_) due = std::min(due, ack_due_);
    return due - kEarly;
}

double Connection::latest_due() const {
    if (last_send_ < 0 || last_ping_ < 0) return -1e300;
    // The longest periods a share gives: the spread ones never lie past them.
    double latest = std::min({last_loss_ + 1.5 * kLossEvery, last_send_ + 1.5 * kKeepAliveEvery,
                              last_ping_ + 1.5 * kPingEvery});
    if (ack_pending_) latest = std::min(latest, ack_latest_);
    return latest;
}

void Connection::build_datagrams(double now, std::vector<std::vector<uint8_t>>& out,
                                 std::vector<std::vector<uint8_t>>* spare) {
    if (now - last_loss_ >= loss_every_) {
        last_loss_ = now;
        // Datagrams sent 1 to 3 s ago, newest first: slots go by sequence, and so by send time,
        // so the walk stops at the first one older than that rather than visit the whole ring.
        unsigned counted = 0, lost = 0;
        for (size_t back = 1; back <= sent_.size(); ++back) {
            const size_t index = uint16_t(next_packet_ - back) % kRing;
            const SentSlot& s = sent_[index];
            if (s.sent_time < 0) continue;
            const double age = now - s.sent_time;
            if (age > 3.0) break;
            if (age >= 1.0) {
                ++counted;
                if (!(acked_[index / 64] >> (index % 64) & 1)) ++lost;
            }
        }
        stats_.loss = counted ? float(lost) / float(counted) : 0.0f;
    }
    if (!reliable_.empty() && !failed() &&
        (backlog_messages_ > kBacklogMessagesMax || backlog_bytes_ > kBacklogBytesMax)) {
        const double first_sent = reliable_.front().first_sent;
        if (first_sent >= 0 && now - first_sent >= kAckPatience) fail("not acknowledging");
    }
    const double interval = resend_interval();
    bool keep_alive_due = last_send_ < 0 || now - last_send_ >= keep_alive_every_;
    bool ping_due = last_ping_ < 0 || now - last_ping_ >= ping_every_;
    bool ack_due = ack_pending_ && now >= ack_due_;
    // Most calls of a busy server find nothing due for most peers.
    if (!(keep_alive_due || ping_due || ack_due) && reliable_.empty() && unreliable_.empty()) return;

    // Fragments before this index were written or skipped earlier in this call, and would be
    // skipped again, so each datagram's walk resumes where the last one stopped.
    size_t walk_from = 0;
    std::vector<uint16_t>& carried = carried_;
    carried.clear();
    for (int built = 0; built < kBuildMax; ++built) {
        bool more = false;
        bool payload = false;
        std::vector<uint8_t> d;
        if (spare && !spare->empty()) {
            d.swap(spare->back());
            spare->pop_back();
            d.clear();
        }
        d.reserve(kDatagramMax);
        d.insert(d.end(), kMagic, kMagic + 4);
        d.push_back(kData);
        put(d, id_);
        put(d, next_packet_);
        put(d, any_accepted_ ? latest_ : kNothingAcked);
        put(d, any_accepted_ ? received_bits_ : uint32_t(0));
        bool ping = false;
        if (ping_due) {
            d.push_back(kChunkPing);
            d.push_back(0);
            ping = true;
            last_ping_ = now;
        }

        if (!reliable_.empty()) {
            const uint16_t front = reliable_.front().sequence;
            size_t i = walk_from;
            for (; i < reliable_.size(); ++i) {
                Fragment& f = reliable_[i];
                if (uint16_t(f.sequence - front) >= kRing) break;
                if (f.acked || (f.last_sent >= 0 && now - f.last_sent < interval)) continue;
                const size_t n = f.payload.size();
                if (d.size() + n + varint_size(n) + 3 > kDatagramMax) {
                    more = true;
                    break;
                }
                d.push_back(f.flags);
                put(d, f.sequence);
                put_varint(d, n);
                d.insert(d.end(), f.payload.begin(), f.payload.end());
                if (f.last_sent >= 0) {
                    ++stats_.fragments_resent;
                } else {
                    f.first_sent = now;
                }
                f.last_sent = now;
                carried.push_back(f.sequence);
                payload = true;
            }
            walk_from = i;
        }

        while (!unreliable_.empty()) {
            const std::vector<uint8_t>& m = unreliable_.front();
            if (d.size() + m.size() + varint_size(m.size()) + 1 > kDatagramMax) {
                more = true;
                break;
            }
            d.push_back(0);
            put_varint(d, m.size());
            d.insert(d.end(), m.begin(), m.end());
            unreliable_.pop_front();
            payload = true;
        }

        if (!(payload || ack_due || keep_alive_due || ping_due)) {
            if (spare) spare->push_back(std::move(d));
            break;
        }
        // Until the ring is full, the next sequence is its size (sequences start at 0).
        if (sent_.size() < kRing) sent_.emplace_back();
        const size_t index = next_packet_ % kRing;
        // Written whole, not read: a list left from the slot's last datagram is never looked at
        // again, and is overwritten when the slot next carries fragments.
        const bool carries = !carried.empty();
        sent_[index] = SentSlot{now, next_packet_, ping, carries};
        const uint64_t bit = uint64_t(1) << (index % 64);
        acked_[index / 64] &= ~bit;
        if (carries) {
            if (sent_fragments_.size() <= index) sent_fragments_.resize(kRing);
            sent_fragments_[index].assign(carried.begin(), carried.end());
            carried.clear();
        }
        if (ping || carries) {
            notable_[index / 64] |= bit;
        } else {
            notable_[index / 64] &= ~bit;
        }
        ++next_packet_;
        unacked_recent_ = (unacked_recent_ << 1) | 1;
        ++stats_.datagrams_sent;
        stats_.bytes_sent += d.size();
        last_send_ = now;
        ack_pending_ = false;
        ack_due = keep_alive_due = ping_due = false;
        out.push_back(std::move(d));
        if (!more) break;
    }
}

void Connection::receive(Reader& r, size_t size, double now) {
    if (failed()) return;
    const uint16_t sequence = r.read<uint16_t>();
    const uint16_t ack = r.read<uint16_t>();
    const uint32_t ack_bits = r.read<uint32_t>();
    if (r.failed) return;

    if (!any_accepted_) {
        any_accepted_ = true;
        latest_ = sequence;
        received_bits_ = 0;
    } else {
        const uint16_t d = uint16_t(sequence - latest_);
        if (d == 0) return;
        if (d < 32768) {
            if (d > 32) {
                received_bits_ = 0;
            } else if (d == 32) {
                received_bits_ = 0x80000000u;
            } else {
                received_bits_ = (received_bits_ << d) | (1u << (d - 1));
            }
            latest_ = sequence;
        } else {
            const uint16_t back = uint16_t(latest_ - sequence);
            if (back > 32) return;
            const uint32_t bit = 1u << (back - 1);
            if (received_bits_ & bit) return;
            received_bits_ |= bit;
        }
    }
    last_receive_ = now;
    ++stats_.datagrams_received;
    stats_.bytes_received += size;

    // The ack and the 32 before it, newest first: bit k of `told` stands for sequence ack - k.
    // Where all 33 lie among the last 64 sent, those already acknowledged (most of them, as
    // every datagram repeats the last 32) are passed over here rather than one call each.
    uint64_t told = (uint64_t(ack_bits) << 1) | 1;
    const uint16_t back = uint16_t(next_packet_ - 1 - ack);
    if (back < 64 - 32) told &= unacked_recent_ >> back;
    for (; told != 0; told &= told - 1) on_acked(uint16_t(ack - std::countr_zero(told)), now);

    bool ping_came = false;
    bool data_came = false;
    while (r.left() > 0) {
        const uint8_t flags = r.read<uint8_t>();
        uint16_t fragment = 0;
        if (flags & kChunkReliable) fragment = r.read<uint16_t>();
        const uint64_t length = r.varint();
        if (r.failed) break;
        if (length > r.left()) {
            r.failed = true;
            break;
        }
        const uint8_t* payload = r.data + r.position;
        r.position += length;
        if (flags & kChunkPing) {
            ping_came = true;
            continue;
        }
        if (flags & kChunkReliable) {
            receive_fragment(fragment, flags, payload, size_t(length));
        } else {
            inbox_.emplace_back(payload, payload + length);
        }
        if (inbox_.size() > kInboxMax && !failed()) {
            fail("flooding");
            return;
        }
        if (failed()) return;
        data_came = true;
    }

    if (ping_came) {
        ack_pending_ = true;
        ack_due_ = ack_latest_ = now;
    } else if (data_came && !ack_pending_) {
        ack_pending_ = true;
        ack_due_ = now + ack_delay_;
        ack_latest_ = now + 1.5 * kAckDelay;
    }
}

void Connection::on_acked(uint16_t sequence, double now) {
    const size_t index = sequence % kRing;
    const uint64_t bit = uint64_t(1) << (index % 64);
    const uint16_t back = uint16_t(next_packet_ - 1 - sequence);
    if (back < 64) {
        // A bit still set here is this very datagram's, sent and not acknowledged: its slot is
        // read only when there is more to do than mark it.
        const uint64_t recent = uint64_t(1) << back;
        if (!(unacked_recent_ & recent)) return;
        unacked_recent_ &= ~recent;
    } else {
        if (index >= sent_.size()) return;
        const SentSlot& slot = sent_[index];
        if (slot.sequence != sequence || slot.sent_time < 0 || (acked_[index / 64] & bit)) return;
    }
    acked_[index / 64] |= bit;
    if (!(notable_[index / 64] & bit)) return;
    SentSlot& slot = sent_[index];
    if (slot.ping) {
        const float sample = float(now - slot.sent_time);
        if (!rtt_sampled_) {
            stats_.rtt = sample;
            rtt_sampled_ = true;
        } else {
            stats_.rtt += 0.1f * (sample - stats_.rtt);
        }
    }
    if (!slot.carried) return;
    for (uint16_t s : sent_fragments_[index]) {
        if (reliable_.empty()) break;
        const uint16_t i = uint16_t(s - reliable_.front().sequence);
        if (i < reliable_.size()) reliable_[i].acked = true;
    }
    while (!reliable_.empty() && reliable_.front().acked) {
        const Fragment& f = reliable_.front();
        backlog_bytes_ -= f.payload.size();
        if (!(f.flags & kChunkMore)) --backlog_messages_;
        reliable_.pop_front();
    }
}

// Every fragment held in the table is within the window and at most kFragmentMax bytes, and
// early_bytes_ is the sum of their sizes, never above early_bytes_max_.
void Connection::receive_fragment(uint16_t sequence, uint8_t flags, const uint8_t* payload,
                                  size_t size) {
    // No sender cuts fragments larger: such a chunk is refused whole, and nothing of it is held.
    if (size > kFragmentMax) return;
    if (uint16_t(sequence - next_expected_) >= kRing) return;
    if (sequence != next_expected_) {
        // The table is made on the first fragment that arrives early.
        if (!pending_) pending_ = std::make_unique<std::array<Pending, kRing>>();
        Pending& p = (*pending_)[sequence % kRing];
        if (p.present) return;
        if (early_bytes_ + size > early_bytes_max_) {
            fail("flooding");
            forget_early();
            return;
        }
        p.present = true;
        p.flags = flags;
        p.payload.assign(payload, payload + size);
        ++pending_count_;
        early_bytes_ += size;
        return;
    }
    // The expected fragment is joined straight away; the ones stored behind it follow.
    const uint8_t* data = payload;
    size_t n = size;
    uint8_t f = flags;
    Pending* stored = nullptr;
    for (;;) {
        if (assembly_.size() + n >= kMessageMax + 1) {
            fail("message too large");
            assembly_ = {};
            forget_early();
            return;
        }
        assembly_.insert(assembly_.end(), data, data + n);
        if (!(f & kChunkMore)) {
            inbox_.push_back(std::move(assembly_));
            assembly_ = {};
        }
        if (stored) {
            early_bytes_ -= stored->payload.size();
            stored->present = false;
            stored->payload = {};
            --pending_count_;
        }
        ++next_expected_;
        if (pending_count_ == 0) return;
        stored = &(*pending_)[next_expected_ % kRing];
        if (!stored->present) return;
        data = stored->payload.data();
        n = stored->payload.size();
        f = stored->flags;
    }
}

void Connection::forget_early() {
    pending_.reset();
    pending_count_ = 0;
    early_bytes_ = 0;
}

bool Connection::take_message(std::vector<uint8_t>& out) {
    if (inbox_.empty()) return false;
    out = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
}

}  // namespace eng::net
