#pragma once
// A server on a made-up clock with a fixed set of channels and scripted players who join it by
// dispatch alone; what each player was sent is read back as decoded messages.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Game/Proto/proto.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Server/Core/server_test_support.h"
#include "Game/Server/Match/match.h"

namespace lkvs::testing {

enum LobbyChannel : uint8_t {
    kOpen = 1,         // Free, capacity 3
    kHiddenBand = 2,   // hidden, rank 0 only
    kVeterans = 3,     // rank 10 and above
    kSharp = 4,        // K/D over 1.5
    kClanWar = 5,
    kStaffRoom = 6,
    kHiddenStaff = 7,  // hidden Staff channel
    kLimited = 8,      // Team Deathmatch only, maps town and yard
    kHiddenClans = 9,  // hidden Clan War
    kBig = 10,         // Free, capacity 300
};

struct Player {
    uint32_t xp = 0;
    uint32_t kills = 0, deaths = 0;
    std::string clan;
    std::vector<uint64_t> blocks;
    uint8_t grole = 0;
    uint8_t srole = 0;

    Player& record(uint32_t v, uint32_t k, uint32_t d) { xp = v; kills = k; deaths = d; return *this; }
    Player& in_clan(std::string name) { clan = std::move(name); return *this; }
    Player& blocking(std::vector<uint64_t> accounts) { blocks = std::move(accounts); return *this; }
    Player& global(uint8_t role) { grole = role; return *this; }
    Player& server(uint8_t role) { srole = role; return *this; }
};

class LobbyHarness {
public:
    Harness h;

    LobbyHarness() {
        h.start();
        auto& c = test_access(*h.server).channels();
        c.clear();
        auto add = [&](uint8_t id, const char* name, uint8_t kind, auto&& change) {
            lkv::ChannelInfo info;
            info.id = id;
            info.name = name;
            info.kind = kind;
            change(info);
            c.push_back(info);
        };
        auto none = [](lkv::ChannelInfo&) {};
        add(kOpen, "Open", 5, [](lkv::ChannelInfo& i) { i.capacity = 3; });
        add(kHiddenBand, "Hidden Band", 5, [](lkv::ChannelInfo& i) { i.hidden = true; i.max_rank = 0; });
        add(kVeterans, "Veterans", 1, [](lkv::ChannelInfo& i) { i.min_rank = 10; });
        add(kSharp, "Sharp", 2, [](lkv::ChannelInfo& i) { i.min_kd = 1.5f; });
        add(kClanWar, "Clan War", 3, none);
        add(kStaffRoom, "Staff Room", 7, none);
        add(kHiddenStaff, "Hidden Staff", 7, [](lkv::ChannelInfo& i) { i.hidden = true; });
        add(kLimited, "Limited", 5, [](lkv::ChannelInfo& i) {
            i.modes = 1u << 1;
            i.maps = {"town", "yard"};
        });
        add(kHiddenClans, "Hidden Clans", 3, [](lkv::ChannelInfo& i) { i.hidden = true; });
        add(kBig, "Big", 5, none);
    }

    static uint64_t account_of(uint32_t peer) { return 1000 + peer; }

    // The peer joins the server as that player (account 1000 + peer).
    void join(uint32_t peer, const std::string& name, const Player& who = {}) {
        Value p = make_profile(account_of(peer), name, who.xp, who.kills, who.deaths);
        if (!who.clan.empty()) p["clan"]["name"] = who.clan;
        if (!who.blocks.empty()) {
            Value& b = p["blocks"];
            b = Value::array();
            for (uint64_t a : who.blocks) b.push(a);
        }
        h.profiles.erase(account_of(peer));
        h.profiles.emplace(account_of(peer), std::move(p));
        h.join(peer, account_of(peer), name, who.grole);
        ASSERT_EQ(h.state(peer), Peer::joined) << name;
        if (who.srole != 0) test_access(*h.server).accounts().set_role(account_of(peer), who.srole, name);
    }
    void enter(uint32_t peer, uint8_t channel) { send(peer, lkv::proto::JoinChannel{channel}); }

    template <class T>
    void send(uint32_t peer, const T& message) {
        h.dispatch(peer, lkv::proto::encode(message));
    }
    void send_raw(uint32_t peer, std::vector<uint8_t> bytes) { h.dispatch(peer, bytes); }
    void tick() { h.tick(); }
    // Ends every running match a second ago (what the end told the players is left behind), then
    // ticks: the update finishes them.
    void finish_matches() {
        const size_t before = h.sent.size();
        for (auto& [id, room] : test_access(*h.server).rooms())
            if (room->match) room->match->end(h.now - 1);
        h.sent.resize(before);
        h.tick();
        // The ended matches' rewards come with the answer to their reports: part of the end too.
        std::erase_if(h.sent, [](const Harness::Sent& s) {
            return !s.bytes.empty() && s.bytes[0] == uint8_t(lkv::proto::Msg::MatchRewards);
        });
    }
    void tick_to(double t) {
        while (h.now < t) h.tick(std::min(0.25, t - h.now + 1e-9));
    }
    void clear() { h.sent.clear(); }

    template <class T>
    std::vector<T> got(uint32_t peer) const {
        std::vector<T> out;
        for (const auto& b : h.to(peer)) {
            T m;
            if (!b.empty() && b[0] == uint8_t(T::kCode) && lkv::proto::decode(b, m)) out.push_back(std::move(m));
        }
        return out;
    }
    template <class T>
    std::optional<T> last(uint32_t peer) const {
        auto all = got<T>(peer);
        if (all.empty()) return std::nullopt;
        return all.back();
    }
    // The texts of the notices the peer got, in order.
    std::vector<std::string> notices(uint32_t peer) const {
        std::vector<std::string> out;
        for (const auto& n : got<lkv::proto::Notice>(peer)) out.push_back(n.text);
        return out;
    }
    std::string last_notice(uint32_t peer) const {
        auto n = last<lkv::proto::Notice>(peer);
        return n ? n->text : std::string();
    }
    std::vector<lkv::proto::Msg> codes(uint32_t peer) const { return h.codes_to(peer); }

    Peer& peer(uint32_t id) { return *test_access(*h.server).find_peer(id); }
    Room* room_of(uint32_t id) { return h.server->find_room(peer(id).room); }

    // Makes a room as that peer, already in a channel; returns its id (0 when refused).
    uint16_t make_room(uint32_t host, const std::function<void(lkv::RoomSettings&)>& change = {}) {
        lkv::proto::CreateRoom c;
        if (change) change(c.settings);
        send(host, c);
        return peer(host).room;
    }
    void join_room(uint32_t peer_id, uint16_t room, bool observe = false, const std::string& password = "") {
        lkv::proto::JoinRoom j;
        j.room = room;
        j.password = password;
        j.observe = observe;
        send(peer_id, j);
    }
};

}  // namespace lkvs::testing
