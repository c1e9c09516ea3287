#pragma once
// Shared by the server's tests: tickets signed with a test key, profiles, and a server started
// without a socket on a made-up clock, its web service answered in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/json.h"
#include "Engine/Net/transport.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_access.h"
#include "Game/Server/Core/test_tickets.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs::testing {

using eng::json::Value;

inline const lkv::ServerKey& ticket_key() {
    static const lkv::ServerKey key = key_from_salt(1);
    return key;
}

inline const lkv::ServerKey& server_key() {
    static const lkv::ServerKey key = [] {
        std::array<uint8_t, 32> seed{};
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(200 - i * 3);
        return lkv::ServerKey::from_seed(seed);
    }();
    return key;
}

// The test key as ticket key 0, as a service on this machine would install it.
inline void install_ticket_key() {
    Value keys = Value::object();
    keys["0"] = eng::hex_encode(ticket_key().public_key);
    ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", keys));
}

inline void drop_ticket_key() { ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", Value())); }

constexpr uint64_t kServerId = 7;
constexpr int64_t kWall = 1'700'000'000;

struct TestTicket {
    uint64_t account = 42;
    std::string code_name = "Rook";
    uint8_t grole = 0;
    uint64_t server = kServerId;
    int64_t issued = kWall;
    int64_t expiry = kWall + 120;
    std::string nonce;  // empty: one made from a counter
    uint64_t intent_friend = 0;
};

inline TestTicket ticket_with(const std::function<void(TestTicket&)>& change) {
    TestTicket t;
    change(t);
    return t;
}

inline std::string mint_ticket(const TestTicket& ticket) {
    static uint64_t counter = 0;
    return sign_ticket(ticket_key(),
                       {.account = ticket.account,
                        .code_name = ticket.code_name,
                        .grole = ticket.grole,
                        .server = ticket.server,
                        .issued = ticket.issued,
                        .expiry = ticket.expiry,
                        .nonce = ticket.nonce.empty() ? "test-ticket-nonce-" + std::to_string(++counter) : ticket.nonce,
                        .intent_friend = ticket.intent_friend});
}

inline Value make_profile(uint64_t account, std::string code_name, uint32_t xp = 0, uint32_t kills = 0,
                          uint32_t deaths = 0) {
    Value p = Value::object();
    p["id"] = account;
    p["code_name"] = std::move(code_name);
    p["rev"] = 1;
    p["xp"] = xp;
    Value& stats = p["stats"];
    stats["kills"] = kills;
    stats["deaths"] = deaths;
    return p;
}

template <class T>
std::vector<uint8_t> bytes_of(const T& message) {
    return lkv::proto::encode(message);
}

inline std::vector<uint8_t> hello_bytes(uint32_t version = lkv::proto::kProtocolVersion) {
    lkv::proto::Hello h;
    h.version = version;
    h.platform = 3;
    return lkv::proto::encode(h);
}

inline std::vector<uint8_t> join_bytes(const std::string& ticket, const std::string& password = "") {
    lkv::proto::Join j;
    j.ticket = ticket;
    j.password = password;
    return lkv::proto::encode(j);
}

inline std::vector<uint8_t> ready_bytes(const std::string& manifest = "") {
    lkv::proto::Ready r;
    r.manifest_id = manifest;
    return lkv::proto::encode(r);
}

// A started server without a socket; every message it sends is kept per peer, in order.
class Harness {
public:
    struct Sent {
        uint32_t peer = 0;
        std::vector<uint8_t> bytes;
    };

    kv1::data::fixtures::TempFolder folder{"lkvs"};
    std::unique_ptr<Server> server = std::make_unique<Server>();
    int64_t wall = kWall;
    double now = 1000;
    std::vector<Sent> sent;
    std::map<uint64_t, Value> profiles;  // what the service answers per account
    int32_t profile_status = 200;
    std::string profile_error;
    std::vector<std::string> requests;  // paths asked of the service

    // The server goes first: its stop still answers pending requests through the members below.
    ~Harness() { server.reset(); }

    ServerOptions options() {
        ServerOptions o;
        o.service_address = "https://kesl.test/";
        o.server_id = kServerId;
        o.identity = server_key();
        o.name = "Test Server";
        o.accounts_dir = folder / "accounts";
        o.staff_file = folder / "staff.cfg";
        o.channels_file = folder / "channels.cfg";
        o.recordings_dir = folder / "recordings";
        o.unbound = true;
        o.wall_clock = [this] { return wall; };
        return o;
    }

    void start(const ServerOptions& o) {
        server->set_send_observer([this](uint32_t peer, std::span<const uint8_t> bytes, bool) {
            sent.push_back({peer, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        });
        // Answered in-process from the start on: what the start itself asks (its heartbeat) never
        // goes out over HTTP.
        server->set_web_responder([this](std::string_view, std::string_view path, const Value& body) {
            requests.emplace_back(path);
            KeslReply reply;
            if (path != "/v1/server/profile") {
                reply.status = 200;
                return reply;
            }
            reply.status = profile_status;
            reply.error = profile_error;
            const auto it = profiles.find(body.get("account").as_uint());
            if (reply_ok(profile_status) && it != profiles.end()) reply.json = it->second.copy();
            return reply;
        });
        std::string error;
        ASSERT_TRUE(server->start(o, &error)) << error;
    }
    void start() { start(options()); }

    void dispatch(uint32_t peer, const std::vector<uint8_t>& bytes) { server->dispatch(peer, bytes, now); }
    void tick(double step = 0.01) { server->tick(now += step); }

    std::vector<std::vector<uint8_t>> to(uint32_t peer) const {
        std::vector<std::vector<uint8_t>> out;
        for (const Sent& s : sent) {
            if (s.peer == peer) out.push_back(s.bytes);
        }
        return out;
    }
    std::vector<lkv::proto::Msg> codes_to(uint32_t peer) const {
        std::vector<lkv::proto::Msg> out;
        for (const auto& b : to(peer)) out.push_back(lkv::proto::Msg(b.empty() ? 0 : b[0]));
        return out;
    }
    // The reason of the last Refused sent to the peer; none when there was none.
    std::optional<std::string> refusal(uint32_t peer) const {
        std::optional<std::string> out;
        for (const auto& b : to(peer)) {
            lkv::proto::Refused r;
            if (lkv::proto::decode(b, r)) out = r.reason;
        }
        return out;
    }
    Peer::State state(uint32_t peer) const {
        const Peer* p = test_access(*server).find_peer(peer);
        return p ? p->state : Peer::connected;
    }

    // Hello, Join with a fresh ticket, the profile, Ready: the peer joins.
    void join(uint32_t peer, uint64_t account, const std::string& name, uint8_t grole = 0) {
        profiles.emplace(account, make_profile(account, name));
        TestTicket t;
        t.account = account;
        t.code_name = name;
        t.grole = grole;
        dispatch(peer, hello_bytes());
        dispatch(peer, join_bytes(mint_ticket(t), server->options().password));
        tick();
        dispatch(peer, ready_bytes(server->packs().manifest_id()));
    }
};

// A client of a server without a socket: datagrams go in through Server::take_datagram and come
// back through the sink, which hands them to `receive`.
class WireClient {
public:
    WireClient(Server& server, eng::net::Address address) : server_(server), address_(address) {}

    const eng::net::Address& address() const { return address_; }
    bool connected() const { return connection_ != nullptr; }
    bool closed() const { return closed_; }
    std::vector<std::vector<uint8_t>> messages;
    // False: every datagram says that nothing of the server's was received.
    bool acknowledges = true;

    void connect(uint32_t nonce = 0x1234) {
        std::vector<uint8_t> d(eng::net::kMagic, eng::net::kMagic + 4);
        d.push_back(eng::net::kConnect);
        eng::net::put(d, nonce);
        eng::net::put(d, lkv::proto::kProtocolVersion);
        server_.take_datagram(address_, d);
    }
    void send(std::vector<uint8_t> message) {
        if (connection_) connection_->send(std::move(message), true);
    }
    // Says goodbye, as a client that quits does.
    void disconnect() {
        if (!connection_) return;
        server_.take_datagram(address_, eng::net::make_disconnect(connection_->id(), "bye"));
        connection_.reset();
        closed_ = true;
    }
    void flush(double now) {
        if (!connection_) return;
        std::vector<std::vector<uint8_t>> out;
        connection_->build_datagrams(now, out);
        for (auto& d : out) {
            if (!acknowledges) {
                d[11] = d[12] = 0xFF;  // the ack field: a sequence the server has not sent
                std::fill(d.begin() + 13, d.begin() + 17, uint8_t(0));  // no ack bits
            }
            server_.take_datagram(address_, d);
        }
    }
    void receive(std::span<const uint8_t> d, double now) {
        if (d.size() < eng::net::kHeadSize || !eng::net::has_magic(d.data(), d.size())) return;
        eng::net::Reader r(d.data(), d.size());
        r.position = eng::net::kHeadSize;
        switch (d[4]) {
        case eng::net::kAccept: {
            (void)r.read<uint32_t>();
            const uint32_t id = r.read<uint32_t>();
            if (!r.failed && !connection_) connection_ = std::make_unique<eng::net::Connection>(id, now);
            break;
        }
        case eng::net::kData: {
            if (!connection_ || d.size() < eng::net::kDataHeadSize) break;
            r.position = 9;
            connection_->receive(r, d.size(), now);
            std::vector<uint8_t> m;
            while (connection_->take_message(m)) messages.push_back(m);
            break;
        }
        case eng::net::kDisconnect:
        case eng::net::kRefuse: closed_ = true; break;
        default: break;
        }
    }
    std::vector<lkv::proto::Msg> codes() const {
        std::vector<lkv::proto::Msg> out;
        for (const auto& m : messages) out.push_back(lkv::proto::Msg(m.empty() ? 0 : m[0]));
        return out;
    }

private:
    Server& server_;
    eng::net::Address address_;
    std::unique_ptr<eng::net::Connection> connection_;
    bool closed_ = false;
};

}  // namespace lkvs::testing
