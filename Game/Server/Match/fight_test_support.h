#pragma once
// A match on a made-up host, its players placed by hand, for the tests of messages, hits and
// deaths: no loading and no rounds, the clock set by the test, every message sent kept.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Game/Proto/proto.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/match_test_host.h"
#include "Game/Server/World/hit_checks.h"
#include "Game/Server/World/server_map.h"
#include "Tools/fixtures/arena.h"

namespace lkvs::testing {

// Built-in weapon numbers the tests use.
namespace weapons {
constexpr uint16_t kRifle = 0, kScar = 3, kSmg = 6, kShotgun = 11, kDeagle = 12, kPistol = 13, kKnife = 14, kFrag = 15,
                   kFlash = 16, kSmoke = 17;
}

class Fight {
public:
    MatchTestHost h;
    MatchRoom room;
    std::unique_ptr<Match> match;
    double& now = h.clock;  // the server's clock is the test's

    explicit Fight(uint8_t mode = 1, bool arena = false) {
        now = 100;
        room.settings.mode = mode;
        match = std::make_unique<Match>(h, room, "arena");
        match->state_ = Match::Playing;
        if (arena) match->map = arena_map();
        seed_thread_random(5);
    }

    static std::shared_ptr<const ServerMap> arena_map() {
        static const std::shared_ptr<const ServerMap> map =
            make_server_map(kv1::data::fixtures::arena_map(kv1::data::fixtures::ArenaKind::objectives));
        return map;
    }

    // A living soldier spawned long ago, with a rifle, a pistol, a knife, a frag and a smoke.
    Match::Player& add(uint32_t id, uint8_t team, eng::Vec3 pos = {}) {
        Match::Player p;
        p.id = id;
        p.name = "P" + std::to_string(id);
        p.team = team;
        p.alive = true;
        p.loaded = true;
        p.health = 100;
        p.pos = pos;
        p.spawned_at = now - 100;
        p.spawns = 1;
        p.loadout.weapons = {weapons::kRifle, weapons::kPistol, weapons::kKnife, weapons::kFrag, weapons::kSmoke,
                             lkv::Loadout::kEmpty};
        p.base_loadout = p.loadout;
        return match->players[id] = std::move(p);
    }
    Match::Player& player(uint32_t id) { return match->players.at(id); }

    void send(uint32_t id, const std::vector<uint8_t>& bytes) { match->dispatch(id, bytes, now); }
    template <class T>
    void send(uint32_t id, const T& message) {
        send(id, lkv::proto::encode(message));
    }

    // Every message of the type sent to the peer, in order.
    template <class T>
    std::vector<T> got(uint32_t peer) const {
        std::vector<T> out;
        for (const auto& s : h.sent) {
            T m;
            if (s.peer == peer && lkv::proto::decode(s.bytes, m)) out.push_back(m);
        }
        return out;
    }
    template <class T>
    size_t count(uint32_t peer) const {
        return got<T>(peer).size();
    }
    void clear() { h.sent.clear(); }
};

inline lkv::proto::Shoot shot(uint16_t weapon, const eng::Vec3& origin, const eng::Vec3& end,
                              std::vector<lkv::proto::HitClaim> claims = {}) {
    lkv::proto::Shoot s;
    s.weapon = static_cast<int16_t>(weapon);
    s.origin = origin;
    const float len = eng::length(end - origin);
    s.aim = len > 0 ? (end - origin) * (1.0f / len) : eng::Vec3{0, 0, 1};
    s.end = end;
    s.claims = std::move(claims);
    return s;
}

inline lkv::proto::HitClaim claim(uint32_t victim, uint8_t zone, eng::Vec3 point = {0, 100, 0}, uint8_t depth = 0) {
    return {victim, zone, point, depth};
}

}  // namespace lkvs::testing
