/*
 * Moves datagrams between the transport and the system's UDP calls, and offers small helpers for
 * address text, a loopback flag and random seeds. A datagram for a real address goes out as it is;
 * one for a relay peer is sent to the relay with a head of a magic and the peer's number in front.
 * Receiving undoes this in place, so the caller sees the peer as the sender and not the relay. The
 * single and the batch calls share the same wrapping and unwrapping.
 */
#include "Engine/Net/udp.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "Engine/Core/strings.h"

namespace eng::net {
namespace {

std::atomic<bool> g_loopback_only{false};

constexpr uint8_t kRelayMagic[4] = {'Q', 'W', 'N', 'Y'};

// atoi's reading: leading white space, a sign, digits up to the first other byte; no digits is 0.
// Saturates instead of overflowing.
int64_t read_like_atoi(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops taking digits in once the value reaches 1000000000, so it stays below 10^10 and
        // cannot overflow. "70000000000" ends as 7000000000, still far above any port.
        if (value < 1000000000) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::string to_string(const Address& a) {
    return eng::format("%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 255, (a.ip >> 8) & 255,
                       a.ip & 255, unsigned(a.port));
}

void set_loopback_only(bool on) {
    // Works one way: false is ignored, so once switched on the flag stays on until the process
    // ends.
    if (on) g_loopback_only.store(true);
}

bool loopback_only() { return g_loopback_only.load(); }

bool split_host_port(std::string_view text, uint16_t default_port, std::string& host,
                     uint16_t& port) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Splits at the last colon, so "a:b:80" gives host "a:b" and port 80.
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        const int64_t value = read_like_atoi(text.substr(colon + 1));
        // "host:" and "host:abc" read as 0 and are refused, while "host:80abc" passes as 80.
        // Nothing has been written yet, so on false `host` and `port` keep their old values.
        if (value < 1 || value > 65535) return false;
        port = uint16_t(value);
        host.assign(text.substr(0, colon));
    } else {
        port = default_port;
        host.assign(text);
    }
    // ":5000" means port 5000 on this machine, and an empty text means this machine on the default
    // port.
    if (host.empty()) host = "127.0.0.1";
    return true;
}

uint64_t random_seed() {
    const uint64_t n = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
    const uint32_t t = uint32_t(std::hash<std::thread::id>()(std::this_thread::get_id()));
    // Made once per thread: making one can cost tens of microseconds (it probes the processor),
    // and a server asks for a seed on every connection.
    thread_local std::random_device device;
    const uint64_t r1 = uint32_t(device());
    const uint64_t r2 = uint32_t(device());
    uint64_t h = 0x14650FB0739D0383ull;
    for (int i = 0; i < 4; ++i) {
        h ^= (t >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    // Joins three sources, so two calls on one thread at the same instant still differ by the
    // device's numbers. Multiplying by an odd constant maps different times to different values.
    return h ^ ((r1 << 32) | r2) ^ (n * 0x9E3779B97F4A7C15ull);
}

bool UdpSocket::send_to(const Address& to, const void* data, size_t size) {
    if (!is_open()) return false;
    if (!to.is_relay_peer()) return send_plain(to, data, size);
    // Port 0 stands for no relay set. The size check also keeps the copy below inside `wrapped`.
    if (size > kRelayPayloadMax || relay_.port == 0) return false;
    uint8_t wrapped[kRelayHead + kRelayPayloadMax];
    std::memcpy(wrapped, kRelayMagic, 4);
    wrapped[4] = uint8_t(to.ip >> 24);
    wrapped[5] = uint8_t(to.ip >> 16);
    wrapped[6] = uint8_t(to.ip >> 8);
    wrapped[7] = uint8_t(to.ip);
    // An empty datagram may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (size) std::memcpy(wrapped + kRelayHead, data, size);
    // The relay endpoint is a real address, so this never wraps twice.
    return send_plain(relay_, wrapped, kRelayHead + size);
}

// Only a datagram that comes from the relay's own address, is long enough and starts with the
// magic is unwrapped; others pass through untouched.
size_t UdpSocket::unwrap(Address& from, uint8_t* bytes, size_t n) const {
    if (relay_.port != 0 && n >= kRelayHead && from == relay_ &&
        std::memcmp(bytes, kRelayMagic, 4) == 0) {
        // Byte 4 is not used and the top byte of the address stays 0: bytes 0, 1, 2, 3 after the
        // magic give 0x00010203.
        from.ip = (uint32_t(bytes[5]) << 16) | (uint32_t(bytes[6]) << 8) | bytes[7];
        from.port = 1;
        // Source and target overlap, hence memmove and not memcpy.
        std::memmove(bytes, bytes + kRelayHead, n - kRelayHead);
        return n - kRelayHead;
    }
    return n;
}

int UdpSocket::receive(Address& from, void* buffer, size_t size, double* arrived) {
    // Set before the early returns, so a caller never reads a stale time.
    if (arrived) *arrived = -1;
    if (!is_open()) return -1;
    const int n = receive_plain(from, buffer, size, arrived);
    if (n < 0) return n;
    return int(unwrap(from, static_cast<uint8_t*>(buffer), size_t(n)));
}

size_t UdpSocket::receive_many(uint8_t* buffers, size_t buffer_size, ReceivedDatagram* out,
                               size_t count) {
    if (!is_open() || count == 0) return 0;
    const size_t n = receive_plain_many(buffers, buffer_size, out, count);
    for (size_t i = 0; i < n; ++i) out[i].size = unwrap(out[i].from, out[i].data, out[i].size);
    return n;
}

void UdpSocket::send_many(std::span<const OutgoingDatagram> datagrams) {
    if (!is_open()) return;
    while (!datagrams.empty()) {
        if (datagrams.front().to.is_relay_peer()) {
            send_to(datagrams.front().to, datagrams.front().data, datagrams.front().size);
            datagrams = datagrams.subspan(1);
            continue;
        }
        // Groups neighbouring plain datagrams into one batch and keeps the order: plain, plain,
        // relay, plain becomes a batch of 2, a single send and a batch of 1.
        size_t plain = 1;
        while (plain < datagrams.size() && !datagrams[plain].to.is_relay_peer()) ++plain;
        const size_t done = send_plain_many(datagrams.first(plain));
        // A batch taken in part goes round again with the rest; without this return, 0 would loop
        // forever.
        if (done == 0) return;  // the system takes nothing now; the rest is lost like any send
        datagrams = datagrams.subspan(done);
    }
}

}  // namespace eng::net
