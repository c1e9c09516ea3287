// Presence: where each joined soldier is, posted to the web service when it changes, and every
// soldier gone when the server stops.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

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
    // Everyone in one room, or in one channel's lobby, is in the same place: its text is made once
    // a post, not once a player.
    std::unordered_map<uint32_t, std::string> places;
    struct Moved {
        Peer* peer;
        const std::string* where;
    };
    std::vector<Moved> moved;
    for (auto& [id, p] : peers_) {
        if (!p.soldier || p.state != Peer::joined) continue;
        const auto [place, made] = places.try_emplace(uint32_t(p.room) << 8 | p.channel);
        if (made) place->second = presence_text(p);
        if (p.presence_sent && place->second == p.presence_where) continue;
        // Asked last: the soldier's record is one more read from memory for every player.
        if (p.soldier->code_name.empty()) continue;
        moved.push_back({&p, &place->second});
    }
    if (moved.empty()) return;
    // By connection id, so a post does not depend on the hash map's order.
    std::sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.peer->id < b.peer->id; });
    eng::json::Value players = eng::json::Value::array();
    for (const Moved& m : moved) {
        Peer& p = *m.peer;
        p.presence_where = *m.where;
        p.presence_sent = true;
        eng::json::Value entry = eng::json::Value::object();
        entry["account"] = p.soldier->id;
        entry["where"] = *m.where;
        entry["channel"] = unsigned(p.channel);
        entry["room"] = unsigned(p.room);
        entry["joinable"] = joinable(p);
        players.push(std::move(entry));
    }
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
