// Presence: where each joined soldier is, posted to the web service when it changes, and every
// soldier gone when the server stops.
#include <algorithm>

#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

constexpr double kPresencePeriod = 0.5;
constexpr double kStopDrain = 3.0;

}  // namespace

bool Server::joinable(const Peer& peer) {
    const Room* room = find_room(peer.room);
    return room && room->state == RoomWaiting && room->settings.password.empty() &&
           room->seats.size() < size_t(room->settings.players);
}

void Server::post_presence() {
    if (!link_ready_) return;
    if (now_ - web_.last_presence < kPresencePeriod) return;
    web_.last_presence = now_;
    eng::json::Value players = eng::json::Value::array();
    // By connection id, so a post does not depend on the hash map's order.
    std::vector<uint32_t> ids;
    for (const auto& [id, p] : peers_) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) {
        Peer& p = peers_.at(id);
        if (!p.soldier || p.state != Peer::joined || p.soldier->code_name.empty()) continue;
        std::string where = presence_text(p);
        if (p.presence_sent && where == p.presence_where) continue;
        p.presence_where = where;
        p.presence_sent = true;
        eng::json::Value entry = eng::json::Value::object();
        entry["account"] = p.soldier->id;
        entry["where"] = std::move(where);
        entry["channel"] = unsigned(p.channel);
        entry["room"] = unsigned(p.room);
        entry["joinable"] = joinable(p);
        players.push(std::move(entry));
    }
    if (players.size() == 0) return;
    eng::json::Value body = eng::json::Value::object();
    body["players"] = std::move(players);
    link_.post("/v1/server/presence", body, {}, 15);
}

void Server::post_gone_presence() {
    if (web_.gone.empty()) return;
    eng::json::Value players = eng::json::Value::array();
    for (uint64_t account : web_.gone) {
        eng::json::Value entry = eng::json::Value::object();
        entry["account"] = account;
        entry["gone"] = true;
        players.push(std::move(entry));
    }
    web_.gone.clear();
    eng::json::Value body = eng::json::Value::object();
    body["players"] = std::move(players);
    link_.post("/v1/server/presence", body, {}, 15);
}

void Server::presence_all_gone() {
    for (auto& [id, room] : rooms_) room->match.reset();
    rooms_.clear();
    if (!link_ready_) return;
    std::vector<uint32_t> ids;
    for (const auto& [id, p] : peers_) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) {
        if (const Soldier* s = peers_.at(id).soldier) web_.gone.push_back(s->id);
    }
    if (web_.gone.empty()) return;
    post_gone_presence();
    link_.drain(kStopDrain);
}

}  // namespace lkvs
