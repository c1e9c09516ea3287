#pragma once
// The public server list: one entry's reader, the signed list reply, and the rule that keeps a
// typed address from obtaining a ticket meant for another server.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Client/Web/kesl_client.h"
#include "Game/Client/Web/web_session.h"
#include "Game/Proto/msg.h"

namespace lkv {

// One game server of the list.
struct ServerEntry {
    uint64_t id = 0;  // the service's listing id; 0 for servers the user added
    std::string name;
    std::string region;
    std::string description;
    std::string owner;
    std::string motd;
    std::string address;
    uint16_t port = lkv::proto::kGamePort;
    uint8_t tier = 0;
    bool official = false;
    bool locked = false;
    bool this_pc = false;
    bool user_added = false;
    uint16_t players = 0;
    uint16_t slots = 0;
    uint8_t min_rank = 0;
    std::string manifest;
    uint32_t pack_bytes = 0;
    uint32_t build = 0;
    int32_t ping_ms = -1;  // -1 until a reach answer
    bool answered = false;
    std::string hosting;

    // "address:port", the form the session connects to.
    std::string address_text() const { return address + ":" + std::to_string(port); }
};

// A place to join waiting for the player's yes: a friend to follow or a room invitation.
struct JoinTarget {
    ServerEntry server;
    std::string name;  // the friend's or the inviter's code name
    uint8_t channel = 0;  // 0: none
    uint16_t room = 0;    // 0: none
    bool invited = false;
};

inline constexpr size_t kMotdBytes = 512;
inline constexpr const char* kServerListForged = "The server list did not check out as Quorvane.";

// A message of the day as a server list may show it: control characters and broken UTF-8
// dropped, spaces trimmed, at most kMotdBytes bytes and never cut inside a character.
std::string clean_motd(std::string_view text);

// One server object of a reply. Missing or mistyped members take their defaults; numbers above a
// field's range are stored as its maximum.
ServerEntry read_server_entry(const eng::json::Value& v);

// What a signed 2xx list reply turns the current list into: the entries with an id and an
// address, round-trip times kept for ids listed before, official servers first (stable), then
// the servers the user added. False, with kServerListForged in error and nothing changed, when
// the signature does not check out over the exact body. service_time is the reply's "time"
// (0 when missing).
bool take_server_list(std::string_view body, std::string_view signature,
                      const eng::json::Value& json, std::vector<ServerEntry>& servers,
                      uint64_t& service_time, std::string& error);

// The session's server list and its load: the service status first while none was taken or the
// service was down, then the signed list. Its handlers capture this object, which must outlive
// the session's queued requests (or the client is destroyed first, which drops them).
class ServerList {
public:
    explicit ServerList(WebSession& session) : session_(session) {}
    ServerList(const ServerList&) = delete;
    ServerList& operator=(const ServerList&) = delete;

    std::vector<ServerEntry> servers;
    bool servers_loading = false;
    std::string servers_error;
    double servers_asked_at = -1000;
    // The game half's: forgets pending reach queries and asks every listed server again.
    std::function<void()> query_all_servers;

    // Starts a load unless one is under way; now is the caller's clock in seconds.
    void request_servers(double now);

private:
    void ask_list();
    void on_status(const KsReply& reply);
    void on_list(const KsReply& reply);

    WebSession& session_;
};

// Whether a server reached at an address the player typed may be sent a ticket for the listing
// id it claims: only when a listed server with that id sits at that same host and port, so a
// rogue server cannot obtain a ticket for another server and relay it. Empty when it may, else
// the sentence that ends the join.
std::string typed_join_refusal(const std::vector<ServerEntry>& servers, std::string_view host,
                               uint16_t port, uint64_t claimed_id);

}  // namespace lkv
