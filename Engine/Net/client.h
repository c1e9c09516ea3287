#pragma once
// The client side of the UDP transport: one socket, one server. Runs the connect handshake,
// keeps reliable messages sent before the answer, and reports every end with its reason.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Engine/Net/transport.h"
#include "Engine/Net/udp.h"

namespace eng::net {

class Client {
public:
    enum State : int { idle = 0, connecting = 1, connected = 2, closed = 3 };
    using RawHandler = std::function<void(const Address&, std::span<const uint8_t>)>;

    RawHandler raw_handler;
    uint32_t bind_address = 0;  // 0 = any local address
    // The owner's clock is eng::clock_seconds: each datagram is taken at the time the system
    // stamped its arrival (where it can), not at the poll that reads it, so a frame that polls
    // late does not count its own length into the round trip or the acknowledgements' delay.
    bool arrival_times = false;
    // The connection's keep-alives and pings come due a little later than the periods, by a
    // share its connection id picks (see Connection::spread_timers).
    bool spread_timers = false;

    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts a new attempt (saying "reconnecting" to a server it is connected to). False only when
    // no socket could be opened.
    bool connect(const Address& server, uint32_t version, double now);
    // Tells a connected server why and closes; makes no event.
    void disconnect(const std::string& reason);
    void poll(double now, std::vector<Event>& out);
    void flush(double now);
    void send(std::vector<uint8_t> message, bool reliable);

    State state() const { return state_; }
    // Present only while connected.
    const Connection* connection() const { return connection_.get(); }
    uint16_t local_port() const { return socket_.local_port(); }
    const Address& server() const { return server_; }

private:
    void fail(std::vector<Event>& out, const std::string& reason);
    void say_goodbye(std::string_view reason);
    void send_connect();
    // False when the poll has to end here.
    bool take(const Address& from, const uint8_t* data, size_t size, double now,
              std::vector<Event>& out);

    UdpSocket socket_;
    bool library_ = false;
    State state_ = idle;
    Address server_;
    uint32_t version_ = 0;
    uint32_t nonce_ = 0;
    double connect_start_ = 0;
    double last_connect_ = -1;
    double last_taken_ = 0;  // the time the last datagram was taken at
    std::unique_ptr<Connection> connection_;
    std::vector<std::vector<uint8_t>> pending_;
    std::vector<std::vector<uint8_t>> scratch_;
};

}  // namespace eng::net
