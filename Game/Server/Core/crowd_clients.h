#pragma once
// Scripted clients for the server's crowd benchmarks: each connects on loopback and walks the
// real join road (Hello, Join with a signed ticket, Ready) until the lobby's games state arrives.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/test_tickets.h"

namespace lkvs::testing {

struct CrowdClient {
    std::unique_ptr<eng::net::Client> client;
    std::string ticket;
    bool connected = false;
    bool joined = false;
    bool failed = false;
};

inline int64_t crowd_wall_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The web service as the crowd's server sees it: every request answered, each profile named
// `name_prefix` and the account's number, as the crowd's tickets are.
inline auto crowd_web_responder(std::string name_prefix) {
    return [name_prefix](std::string_view, std::string_view path, const eng::json::Value& body) {
        KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") {
            eng::json::Value p = eng::json::Value::object();
            p["id"] = body.get("account").as_uint();
            p["code_name"] = name_prefix + std::to_string(body.get("account").as_uint());
            reply.json = std::move(p);
        }
        return reply;
    };
}

inline std::vector<CrowdClient> make_crowd(size_t count, const lkv::ServerKey& ticket_key, uint64_t server_id,
                                           const std::string& name_prefix) {
    const int64_t wall = crowd_wall_seconds();
    std::vector<CrowdClient> crowd(count);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t account = 1000 + i;
        crowd[i].client = std::make_unique<eng::net::Client>();
        crowd[i].ticket = sign_ticket(ticket_key, {.account = account,
                                                   .code_name = name_prefix + std::to_string(account),
                                                   .server = server_id,
                                                   .issued = wall,
                                                   .expiry = wall + 300,
                                                   .nonce = name_prefix + "-ticket-nonce-" + std::to_string(account)});
    }
    return crowd;
}

// Polls and flushes every client until `done` holds or `seconds` pass (a hang guard); `on_event`
// sees each client's events.
template <class Done, class OnEvent>
void pump_crowd(std::vector<CrowdClient>& crowd, double seconds, Done done, OnEvent on_event) {
    std::vector<eng::net::Event> events;
    const double give_up = eng::clock_seconds() + seconds;
    while (!done() && eng::clock_seconds() < give_up) {
        const double now = eng::clock_seconds();
        for (CrowdClient& c : crowd) {
            events.clear();
            c.client->poll(now, events);
            for (const eng::net::Event& e : events) on_event(c, e);
            c.client->flush(now);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Connects every client; the count connected.
inline size_t connect_crowd(std::vector<CrowdClient>& crowd, uint16_t port) {
    const double begun = eng::clock_seconds();
    for (CrowdClient& c : crowd) c.client->connect({0x7F000001, port}, lkv::proto::kProtocolVersion, begun);
    size_t connected = 0;
    pump_crowd(
        crowd, 60, [&] { return connected == crowd.size(); },
        [&](CrowdClient& c, const eng::net::Event& e) {
            if (e.kind == eng::net::Event::connected && !c.connected) {
                c.connected = true;
                ++connected;
            }
        });
    return connected;
}

// Sends every Hello at once and answers the server until each client is joined or refused; the
// count joined.
inline size_t join_crowd(std::vector<CrowdClient>& crowd, const std::string& manifest_id) {
    for (CrowdClient& c : crowd) c.client->send(lkv::proto::encode(lkv::proto::Hello{}), true);
    size_t joined = 0, failed = 0;
    pump_crowd(
        crowd, 120, [&] { return joined + failed == crowd.size(); },
        [&](CrowdClient& c, const eng::net::Event& e) {
            if (c.joined || c.failed) return;
            if (e.kind == eng::net::Event::disconnected) {
                c.failed = true;
                ++failed;
                return;
            }
            if (e.data.empty()) return;
            const auto code = lkv::proto::Msg(e.data[0]);
            if (code == lkv::proto::Msg::ServerInfo) {
                lkv::proto::Join j;
                j.ticket = c.ticket;
                c.client->send(lkv::proto::encode(j), true);
            } else if (code == lkv::proto::Msg::ManifestPart) {
                lkv::proto::Ready r;
                r.manifest_id = manifest_id;
                c.client->send(lkv::proto::encode(r), true);
            } else if (code == lkv::proto::Msg::GamesState) {
                c.joined = true;
                ++joined;
            } else if (code == lkv::proto::Msg::Refused) {
                c.failed = true;
                ++failed;
            }
        });
    return joined;
}

}  // namespace lkvs::testing
