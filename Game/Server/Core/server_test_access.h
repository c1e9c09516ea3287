#pragma once
// Tests and benchmarks reach what only the server's own parts call, and set up what a running
// server's own parts would have changed, through this one friend.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Server/Core/server.h"

namespace lkvs::testing {

// What tests set up on a started server that its own parts would otherwise have changed: the
// options it started with, the modes and maps, the channels, the spent tickets, the rooms, the
// accounts, the pack content and the web link.
class ServerTestAccess {
public:
    explicit ServerTestAccess(Server& server) : server_(server) {}
    ServerOptions& options() { return server_.options_; }
    AccountStore& accounts() { return server_.accounts_; }
    // Bound by a test's own thread to see the content as the server does.
    lkv::pack::Registry& pack_registry() { return server_.pack_registry_; }
    KeslLink& link() { return server_.link_; }
    // The shops (the server's and the service's) and the web link's other state.
    ServerWeb& web() { return server_.web_; }
    lkv::GamesConfig& games() { return server_.games_; }
    MapCache& maps() { return server_.maps_; }
    std::vector<lkv::ChannelInfo>& channels() { return server_.channels_; }
    UsedTickets& used_tickets() { return server_.used_tickets_; }
    // Rooms under the ids a test names, seatless or seated by hand.
    std::map<uint16_t, std::unique_ptr<Room>>& rooms() { return server_.rooms_; }

    // What only the server's own parts call, read and driven by tests.
    Peer* find_peer(uint32_t id) { return server_.find_peer(id); }
    uint32_t channel_revision() const { return server_.channel_revision(); }
    const std::map<uint32_t, RecordingInfo>& recordings() const { return server_.recordings(); }
    const eng::net::Host& host() const { return server_.host(); }
    const std::vector<ReachProbe>& reach_probes() const { return server_.reach_probes(); }
    bool link_set_up() const { return server_.link_set_up(); }
    int32_t tier() const { return server_.tier(); }
    bool join_room(Peer& peer, Room& room, bool observer, std::string* reason) {
        return server_.join_room(peer, room, observer, reason);
    }
    void leave_room(Peer& peer, std::string_view reason) { server_.leave_room(peer, reason); }
    void heartbeat(bool now) { server_.heartbeat(now); }
    void on_heartbeat(const KeslReply& reply, uint64_t log_end, uint64_t done_end) {
        server_.on_heartbeat(reply, log_end, done_end);
    }
    void on_report_reply(uint32_t match, const std::map<uint64_t, uint32_t>& roster, const KeslReply& reply) {
        server_.on_report_reply(match, roster, reply);
    }
    void prune_recordings() { server_.prune_recordings(); }
    void apply_service_shop() { server_.apply_service_shop(); }
    bool save_shop() { return server_.save_shop(); }
    bool send_replay(Peer& peer, uint32_t match, std::string* why) { return server_.send_replay(peer, match, why); }
    std::string presence_text(const Peer& peer) { return server_.presence_text(peer); }
    lkv::proto::StaffAccountCard account_card(Soldier& soldier) { return server_.account_card(soldier); }
    void log_staff_action(const Soldier& actor, const Soldier* target, std::string_view action,
                          std::string_view why, std::string_view detail) {
        server_.log_staff_action(actor, target, action, why, detail);
    }
    const eng::json::Value& staff_log() const { return server_.staff_log(); }
    uint64_t staff_log_end() const { return server_.staff_log_end(); }
    void confirm_staff_log(uint64_t through) { server_.confirm_staff_log(through); }
    static bool claims_official(std::string_view text) { return Server::claims_official(text); }

private:
    Server& server_;
};

inline ServerTestAccess test_access(Server& server) { return ServerTestAccess(server); }

}  // namespace lkvs::testing
