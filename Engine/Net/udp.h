#pragma once
// IPv4 endpoints, their resolution from "host:port" text, and one non-blocking UDP socket.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace eng::net {

// ip in host order (127.0.0.1 is 0x7F000001). An ip in 1..0xFFFFFF with port 1 is not a real
// endpoint but the number of a peer behind the relay endpoint.
struct Address {
    uint32_t ip = 0;
    uint16_t port = 0;

    bool operator==(const Address&) const = default;
    bool empty() const { return ip == 0 && port == 0; }
    bool is_relay_peer() const { return ip >= 1 && ip <= 0xFFFFFF && port == 1; }
    bool is_loopback() const { return (ip >> 24) == 127; }
};

struct AddressHash {
    size_t operator()(const Address& a) const {
        return std::hash<uint64_t>()((uint64_t(a.ip) << 16) | a.port);
    }
};

// "a.b.c.d:port"
std::string to_string(const Address& address);

// The socket library's process-wide use count: every successful startup needs one cleanup.
bool startup();
void cleanup();

// Keeps sockets opened on "any address" on 127.0.0.1 instead. Never switched back off.
void set_loopback_only(bool on);
bool loopback_only();

// Splits "host:port" as resolve does (blanks trimmed, the last ':' separates, an empty host is
// 127.0.0.1); false when the port is not in 1..65535.
bool split_host_port(std::string_view text, uint16_t default_port, std::string& host,
                     uint16_t& port);
// IPv4 only; names go through the system's resolver.
std::optional<Address> resolve(std::string_view text, uint16_t default_port);

// Seed of connection nonces and ids: differs between calls, threads and runs.
uint64_t random_seed();

struct ReceivedDatagram {
    Address from;
    uint8_t* data = nullptr;
    size_t size = 0;
};

struct OutgoingDatagram {
    Address to;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The relay wrapping: "QWNY", the peer number as 4 bytes big-endian, the datagram.
constexpr size_t kRelayHead = 8;
constexpr size_t kRelayPayloadMax = 2048;

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // host 0 = any local address (127.0.0.1 when loopback-only is set). Closes an open socket.
    bool open(uint16_t port, uint32_t host, bool reuse);
    void close();
    bool is_open() const { return handle_ >= 0; }
    // The bound port (the system's choice when 0 was asked); 0 while closed.
    uint16_t local_port() const { return local_port_; }

    // Datagrams to relay peers are wrapped and go to the relay endpoint; port 0 = no relay.
    void set_relay(const Address& endpoint) { relay_ = endpoint; }
    const Address& relay() const { return relay_; }

    // True when the system took the whole datagram. Never retried, never logged.
    bool send_to(const Address& to, const void* data, size_t size);
    // The next datagram's length, or -1 when nothing (more) can be read now. Datagrams larger
    // than the buffer are skipped whole. With `arrived`, the time the system took the datagram in
    // (eng::clock_seconds) once stamp_arrivals is on, else a negative value.
    int receive(Address& from, void* buffer, size_t size, double* arrived = nullptr);
    // Has the system stamp each datagram as it comes in, so that one read late (a slow frame)
    // still tells when it arrived. False where the system cannot.
    bool stamp_arrivals();

    // The same in batches, to spare a busy server one system call per datagram. receive_many
    // fills up to `count` records, each pointing into its own slot of `buffer_size` bytes in
    // `buffers`, and returns how many (0 when nothing is waiting). send_many sends in order and
    // drops what the system refuses, as send_to does.
    size_t receive_many(uint8_t* buffers, size_t buffer_size, ReceivedDatagram* out, size_t count);
    void send_many(std::span<const OutgoingDatagram> datagrams);

private:
    // Applies the relay unwrapping to one received datagram; returns its new length.
    size_t unwrap(Address& from, uint8_t* data, size_t size) const;
    // The system's half (udp_posix.cpp): one datagram as it is on the wire.
    bool send_plain(const Address& to, const void* data, size_t size);
    int receive_plain(Address& from, void* buffer, size_t size, double* arrived);
    size_t receive_plain_many(uint8_t* buffers, size_t buffer_size, ReceivedDatagram* out,
                              size_t count);
    // Sends what it can; returns how many datagrams from the front were dealt with (sent or
    // dropped), at least one unless the system cannot take any now.
    size_t send_plain_many(std::span<const OutgoingDatagram> datagrams);

    intptr_t handle_ = -1;
    uint16_t local_port_ = 0;
    bool stamped_ = false;
    Address relay_;
};

}  // namespace eng::net
