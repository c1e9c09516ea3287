#pragma once
// Matches under test on the made-up host (match_test_host.h), on a clock the test sets, every
// message sent kept:
// - `MatchRig`: a room's match from its making: seats, loading, rounds, the recording and the
//   report, the host's ticks carried out by the rig;
// - `Fight`: a playing match with its players placed by hand, for messages, hits and deaths;
// - `put_bot`: a bot with a fresh brain put into either.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Core/json.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/recording.h"
#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/match_test_host.h"
#include "Game/Server/Match/match_test_player.h"
#include "Game/Server/World/arena_test_support.h"
#include "Game/Server/World/hit_checks.h"
#include "Game/Server/World/server_map.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs::testing {

using eng::json::Value;

// The wall clock of the made-up host: what the match keys its report with.
constexpr int64_t kWall = 1'700'000'000;

// Messages of one type out of a list of sent ones, in order.
template <class T, class List, class Bytes>
std::vector<T> decode_all(const List& list, Bytes bytes_of) {
    std::vector<T> out;
    for (const auto& s : list) {
        const auto& b = bytes_of(s);
        T m;
        if (!b.empty() && b[0] == uint8_t(T::kCode) && lkv::proto::decode(b, m)) out.push_back(m);
    }
    return out;
}

class MatchRig {
public:
    MatchTestHost h;
    double& now = h.clock;  // the host's clock is the test's
    kv1::data::fixtures::TempFolder folder{"lkvs"};
    std::vector<Value> reports;  // bodies posted as match reports

    explicit MatchRig(uint8_t mode, uint8_t target = 5, uint8_t minutes = 3, bool with_map = false) {
        now = 1000;
        h.wall = kWall;
        h.options().server_id = 7;
        h.options().name = "Test Server";
        h.recordings_dir = folder / "recordings";
        std::filesystem::create_directories(h.recordings_dir);
        room_.id = 1;
        room_.settings.mode = mode;
        room_.settings.target = target;
        room_.settings.minutes = minutes;
        room_.settings.map = "arena";
        if (with_map) h.maps().insert("arena", arena_server_map());
    }
    MatchRig(const MatchRig&) = delete;
    MatchRig& operator=(const MatchRig&) = delete;

    MatchRoom* const room = &room_;

    // A joined peer seated in the room (before the match is made).
    void seat(uint32_t peer, uint64_t account, const std::string& name, uint8_t team, uint8_t slot) {
        h.join(peer, account, name);
        room_.seats.push_back({peer, team, slot, lkv::SeatReady});
    }

    Match& make() {
        match_ = std::make_unique<Match>(h, room_, room_.settings.map);
        return *match_;
    }
    // As a server does, the rig lets a finished match go: look it up again.
    Match* match() const { return match_.get(); }

    // A player's record as he enters: loaded, with an account unless it is 0. A test shapes the
    // value (his team, his timers) before `put` hands it to the match.
    static Match::Player record(uint32_t id, uint8_t team, uint8_t slot = 0, uint64_t account = 0,
                                bool loaded = true) {
        return test_player(id, team, slot, account, loaded);
    }
    // The one way a record enters the match by hand, as a join would bring it.
    Match::Player& put(Match::Player p) {
        const uint32_t id = p.id;
        return match()->players[id] = std::move(p);
    }
    Match::Player& add(uint32_t id, uint8_t team, uint8_t slot = 0, uint64_t account = 0, bool loaded = true) {
        return put(record(id, team, slot, account, loaded));
    }

    void begin() {
        h.sent.clear();
        match()->begin(now);
    }
    // One host tick: the clock moves on and the match updates; a finished match goes.
    void tick(double step = 0.01) {
        now += step;
        if (match_) {
            match_->update(now);
            if (match_->state() == Match::Finished) match_.reset();
        }
        for (; reported_ < h.posted.size(); ++reported_) reports.push_back(h.posted[reported_].body.copy());
    }
    // Host ticks of dt until the clock has moved on by `seconds`.
    void run(double seconds, double dt = 1.0 / 120) {
        const double end = now + seconds;
        while (now + dt <= end + 1e-9) tick(dt);
    }
    // A message of the peer, as the host hands it to the match.
    void dispatch(uint32_t peer, const std::vector<uint8_t>& bytes) {
        if (match_) match_->dispatch(peer, bytes, now);
    }

    std::vector<std::vector<uint8_t>> to(uint32_t peer) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& s : h.sent) {
            if (s.peer == peer) out.push_back(s.bytes);
        }
        return out;
    }
    std::vector<lkv::proto::Msg> codes_to(uint32_t peer) const {
        std::vector<lkv::proto::Msg> out;
        for (const auto& b : to(peer)) out.push_back(lkv::proto::Msg(b.empty() ? 0 : b[0]));
        return out;
    }
    template <class T>
    std::vector<T> decoded(uint32_t peer) const {
        return decode_all<T>(to(peer), [](const std::vector<uint8_t>& b) -> const std::vector<uint8_t>& { return b; });
    }
    size_t count(uint32_t peer, lkv::proto::Msg code) const {
        size_t n = 0;
        for (auto c : codes_to(peer)) n += c == code;
        return n;
    }

    // Ends the match, lets the host close its recording, and reads the recording back.
    struct Recorded {
        lkv::RecordingHeader header;
        std::vector<lkv::TimedMessage> messages;
        bool ended = false;
    };
    std::optional<Recorded> end_and_read_recording(Match& m) {
        const std::filesystem::path path = m.recording_path;
        m.end(now);
        run(1.1);
        EXPECT_FALSE(match()) << "the match outlived its end";
        const auto file = eng::fs::read_file(path);
        Recorded out;
        if (!file || !lkv::read_recording(*file, out.header, out.messages, out.ended)) return std::nullopt;
        return out;
    }
    template <class T>
    static std::vector<T> decoded(const std::vector<lkv::TimedMessage>& messages) {
        return decode_all<T>(messages, [](const lkv::TimedMessage& tm) -> const std::vector<uint8_t>& { return tm.bytes; });
    }

private:
    MatchRoom room_;
    std::unique_ptr<Match> match_;
    size_t reported_ = 0;
};

// The match brought to a state as play brings it there: loading as it begins, playing as a round
// starts, between rounds as a round ends without a winner.
inline void enter(Match& m, uint32_t state, double now) {
    switch (state) {
    case Match::Loading: m.begin(now); break;
    case Match::Playing: m.start_round(now); break;
    case Match::BetweenRounds: m.round_over(lkv::TeamNone, 0, now); break;
    default: ADD_FAILURE() << "no way into match state " << state; break;
    }
}

// Built-in weapon numbers the tests use.
namespace weapons {
constexpr uint16_t kRifle = 0, kScar = 3, kSmg = 6, kShotgun = 11, kDeagle = 12, kPistol = 13, kKnife = 14, kFrag = 15,
                   kFlash = 16, kSmoke = 17;
}

// A playing match on the made-up host, its players placed by hand: no loading and no rounds.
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
        enter(*match, Match::Playing, now);
        if (arena) match->map = arena_map();
        seed_thread_random(5);
    }

    static std::shared_ptr<const ServerMap> arena_map() { return arena_server_map(); }

    // A living soldier spawned long ago, with a rifle, a pistol, a knife, a frag and a smoke: the
    // record as he enters, for the test to shape before `put`.
    Match::Player soldier(uint32_t id, uint8_t team, eng::Vec3 pos = {}) const {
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
        return p;
    }
    // The one way a record enters the match by hand, as a join would bring it.
    Match::Player& put(Match::Player p) {
        const uint32_t id = p.id;
        return match->players[id] = std::move(p);
    }
    Match::Player& add(uint32_t id, uint8_t team, eng::Vec3 pos = {}) { return put(soldier(id, team, pos)); }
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

// A living bot standing at `at` (feet) with a fresh brain: the record as it enters.
inline Match::Player bot_record(uint32_t n, uint8_t team, uint8_t skill, const eng::Vec3& at) {
    Match::Player p;
    p.id = Match::kBotIdBase | n;
    p.name = "[BOT] B" + std::to_string(n);
    p.team = team;
    p.loadout = p.base_loadout = lkv::default_loadout();
    p.loaded = p.alive = true;
    p.health = 100;
    p.pos = at;
    p.motion.position = at;
    p.motion.on_ground = true;
    p.action_bits = lkv::StAlive | lkv::StOnGround;
    auto brain = std::make_shared<BotBrain>();
    brain->skill = skill;
    brain->rng = 0x1234567ull * n + 99;
    p.bot = brain;
    return p;
}
inline Match::Player& put_bot(Match& m, Match::Player p) {
    const uint32_t id = p.id;
    return m.players[id] = std::move(p);
}
inline Match::Player& put_bot(Match& m, uint32_t n, uint8_t team, uint8_t skill, const eng::Vec3& at) {
    return put_bot(m, bot_record(n, team, skill, at));
}

// --- Mode rules and mode state: facts of a mode that no few steps of play bring about.
// An object of the mode lying in the world (a site, a crate, a point, a pickup), as the round's
// items would put it there.
inline const Match::Item& lay_item(Match& m, Match::Item item) { return m.items.emplace_back(std::move(item)); }
// A soldier in a rage until then, as Team Slayer gives one after deaths in a row.
inline void enrage(Match& m, uint32_t id, double until) { m.players.at(id).rage_until = until; }
// --- Fights (hits, deaths, kill scoring, dispatch): set-up brought about by play.
// The soldier's next life, as the match brings it when his respawn is due.
inline void respawn(Fight& f, uint32_t id) { f.match->respawn_due(f.player(id), f.now); }
// --- Undead powers, cannons and items
// The soldier's client reports him on the ground at `at`, looking along `yaw`: his Input.
inline void stand(Match& m, uint32_t id, const eng::Vec3& at, double now, float yaw = 0,
                  uint16_t flags = lkv::proto::Input::kAlive | lkv::proto::Input::kOnGround) {
    lkv::proto::Input in;
    in.position = at;
    in.yaw = yaw;
    in.flags = flags;
    m.dispatch(id, lkv::proto::encode(in), now);
}
// The same Input of a living soldier, as the fight tests send it.
inline void move_to(Fight& f, uint32_t id, const eng::Vec3& pos, float yaw = 0) {
    stand(*f.match, id, pos, f.now, yaw, lkv::StAlive | lkv::StOnGround);
}
// The soldier dies by his own frag.
inline void blow_up(Match& m, uint32_t id, double now) {
    Match::Player& p = *m.find_player(id);
    m.on_death(p, p, weapons::kFrag, KillGrenade, now);
}
// --- Bots' tests: facts of a match that no play brings about, set up by name.
// Mode objects lying in the world as the test lays them out, in place of any the match placed.
inline void lay_items(Match& m, std::vector<Match::Item> items) { m.items = std::move(items); }
// Route searches the bots' current tick may still run.
inline void allow_route_searches(Match& m, uint32_t searches) { m.bot_searches_left = searches; }
// The match as if the server had drawn `seed` for it.
inline void seeded(Match& m, uint32_t seed) { m.seed = seed; }
// --- Set-up of the match's life, rounds, snapshots and report tests: facts no play brings about
// at the moment a test needs them.
// The team scores as the rounds or kills before have left them.
inline void team_scores(Match& m, uint16_t red, uint16_t blue) {
    m.red_score = red;
    m.blue_score = blue;
}
// Fallen with nothing of a death's consequences (no kill, health as it was): what the
// elimination and mode checks alone see.
inline void lie_dead(Match& m, uint32_t id) { m.players.at(id).alive = false; }
// The viewer has had the target in sight, and keeps him in sight until `until`.
inline void sighting(Match& m, uint32_t viewer, uint32_t target, double until) {
    m.players.at(viewer).seen_until[target] = until;
}

}  // namespace lkvs::testing
