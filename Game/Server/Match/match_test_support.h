#pragma once
// A match on a started server without a socket, on a made-up clock: players are records put
// straight into the match (or joined peers seated in its room), every message sent is kept, and
// the match reports the web service receives are kept too.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/recording.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"
#include "Tools/fixtures/arena.h"

namespace lkvs::testing {

// The synthetic arena as the server plays it.
inline std::shared_ptr<const ServerMap> arena_server_map(
    kv1::data::fixtures::ArenaKind kind = kv1::data::fixtures::ArenaKind::objectives) {
    static const auto objectives = make_server_map(kv1::data::fixtures::arena_map());
    static const auto bomb = make_server_map(kv1::data::fixtures::arena_map(kv1::data::fixtures::ArenaKind::bomb));
    return kind == kv1::data::fixtures::ArenaKind::bomb ? bomb : objectives;
}

class MatchRig {
public:
    Harness h;
    Room* room = nullptr;
    std::vector<Value> reports;  // bodies posted as match reports

    explicit MatchRig(uint8_t mode, uint8_t target = 5, uint8_t minutes = 3, bool with_map = false) {
        h.start();
        h.server->link().set_responder([this](std::string_view, std::string_view path, const Value& body) {
            h.requests.emplace_back(path);
            if (path.find("report") != std::string_view::npos) reports.push_back(body.copy());
            KeslReply reply;
            reply.status = 200;
            const auto it = h.profiles.find(body.get("account").as_uint());
            if (path == "/v1/server/profile" && it != h.profiles.end()) reply.json = it->second.copy();
            return reply;
        });
        auto r = std::make_unique<Room>();
        r->id = 1;
        r->settings.mode = mode;
        r->settings.target = target;
        r->settings.minutes = minutes;
        r->settings.map = "arena";
        room = r.get();
        h.server->rooms().emplace(1, std::move(r));
        if (with_map) h.server->maps().insert("arena", arena_server_map());
    }

    // A joined peer seated in the room (before the match is made).
    void seat(uint32_t peer, uint64_t account, const std::string& name, uint8_t team, uint8_t slot) {
        h.join(peer, account, name);
        room->seats.push_back({peer, team, slot, 1});
        h.server->find_peer(peer)->room = room->id;
    }

    // The server goes first: its stop may still answer requests into the rig's lists.
    ~MatchRig() { h.server.reset(); }
    MatchRig(const MatchRig&) = delete;
    MatchRig& operator=(const MatchRig&) = delete;

    Match& make() {
        room->match = std::make_unique<Match>(*h.server, *room, room->settings.map);
        return *room->match;
    }
    // The server destroys the seatless room once its match has finished: look it up again.
    Match* match() const {
        Room* r = h.server->find_room(1);
        return r && r->match ? r->match.get() : nullptr;
    }

    // A player record put straight into the match: loaded, with an account unless it is 0.
    Match::Player& add(uint32_t id, uint8_t team, uint8_t slot = 0, uint64_t account = 0, bool loaded = true) {
        Match::Player p;
        p.id = id;
        p.account = account;
        p.name = "P" + std::to_string(id);
        p.team = team;
        p.team_slot = slot;
        p.loadout = p.base_loadout = lkv::default_loadout();
        p.loaded = loaded;
        return match()->players[id] = std::move(p);
    }

    void begin() {
        h.sent.clear();
        match()->begin(h.now);
    }
    // Server ticks of dt until the clock has moved on by `seconds`.
    void run(double seconds, double dt = 1.0 / 120) {
        const double end = h.now + seconds;
        while (h.now + dt <= end + 1e-9) h.tick(dt);
    }

    template <class T>
    std::vector<T> decoded(uint32_t peer) const {
        std::vector<T> out;
        for (const auto& b : h.to(peer)) {
            T m;
            if (!b.empty() && b[0] == uint8_t(T::kCode) && lkv::proto::decode(b, m)) out.push_back(m);
        }
        return out;
    }
    size_t count(uint32_t peer, lkv::proto::Msg code) const {
        size_t n = 0;
        for (auto c : h.codes_to(peer)) n += c == code;
        return n;
    }

    // Ends the match, lets the server close its recording, and reads the recording back.
    struct Recorded {
        lkv::RecordingHeader header;
        std::vector<lkv::TimedMessage> messages;
        bool ended = false;
    };
    std::optional<Recorded> end_and_read_recording(Match& m) {
        const std::filesystem::path path = m.recording_path;
        m.end(h.now);
        run(1.1);
        EXPECT_FALSE(match()) << "the match outlived its end";
        const auto file = eng::fs::read_file(path);
        Recorded out;
        if (!file || !lkv::read_recording(*file, out.header, out.messages, out.ended)) return std::nullopt;
        return out;
    }
    template <class T>
    static std::vector<T> decoded(const std::vector<lkv::TimedMessage>& messages) {
        std::vector<T> out;
        for (const auto& tm : messages) {
            T v;
            if (!tm.bytes.empty() && tm.bytes[0] == uint8_t(T::kCode) && lkv::proto::decode(tm.bytes, v))
                out.push_back(v);
        }
        return out;
    }
};

}  // namespace lkvs::testing
