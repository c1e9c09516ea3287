// lkvs_matchsim: plays one match in-process on a made-up clock (no socket, no thread, no sleep)
// with scripted players on a synthetic map, then checks the recorded stream and prints a digest
// of it. The same seed gives the same digest.
//
//   lkvs_matchsim [--mode N] [--seed U64] [--seconds S] [--players N] [--bots N] [--skill 0..3]
//                 [--target N] [--map arena|arena-bomb|pirateship] [--trace] [--report] [--log FILE]
//                 [--repeat N] [--bench] [--record FILE]
// The map is the arena unless named; Pirate Mode's is the ship, the one map with cannons. The
// scripted players wander and shoot, and play what a client would: the bomb on a bomb map, the
// cannons in Pirate Mode. One "objectives" line counts what the modes' objectives came to.
// --players 0 leaves the match to the bots.
// --bench plays 8 scripted players and 16 Hard bots on the mode's map grown to about 100,000
// triangles of clutter, up to the mode's highest target, and prints the server tick's time (the
// match's update and little else): median and p99, by the clock and by the thread's CPU time.
// --record copies the match's recording to FILE.
// --log writes the server's log (a status line per bot every 10 s) to the file.
// Exit 0, 1 on a failed invariant, 2 on bad arguments, 3 when --repeat runs differ.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/movement.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"
#include "Tools/fixtures/arena.h"
#include "Tools/fixtures/pirate_ship.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using lkv::proto::Msg;
using lkvs::Match;

constexpr double kTick = 1.0 / 120;
constexpr int64_t kWall = 1'700'000'000;

struct Options {
    uint8_t mode = 1;
    uint64_t seed = 1;
    double seconds = -1;  // the mode's minutes
    int players = 8;
    int bots = 8;
    int skill = 1;
    int target = -1;
    bool trace = false;
    bool report = false;
    int repeat = 1;
    bool bench = false;
    std::string map;  // "arena", "arena-bomb" or "pirateship"; empty: the mode's own
    std::string log;  // the server's log file, none when empty
    std::string record;  // where the match's recording is copied, none when empty
};

// The scripted players' own generator, apart from the match's.
struct XorShift {
    uint64_t s;
    explicit XorShift(uint64_t seed) : s(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ull;
    }
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
};

struct Outcome {
    std::string text;
    std::string digest;
    bool ok = true;
    std::vector<double> tick_seconds;  // --bench: each playing tick's time
    std::vector<double> tick_cpu;      // and the thread's CPU time in it (a busy machine's waits left out)
};

// The floor a map's soldiers walk on, across x and z.
struct Floor {
    float x_lo = 0, x_hi = 0, z_lo = 0, z_hi = 0;
};

struct SimMap {
    std::shared_ptr<lkvs::ServerMap> server;
    Floor floor;
};

// The named synthetic map; for --bench, low crates strewn over its floor until it holds about
// 100,000 triangles.
SimMap make_map(const std::string& name, bool cluttered) {
    using namespace kv1::data::fixtures;
    kv1::data::Map map;
    Floor floor;
    if (name == "pirateship") {
        map = pirate_ship_map();
        floor = {PirateShipLayout::x_lo, PirateShipLayout::x_hi, PirateShipLayout::z_lo, PirateShipLayout::z_hi};
    } else {
        map = arena_map(name == "arena-bomb" ? ArenaKind::bomb : ArenaKind::objectives);
        const float h = ArenaLayout::half_size;
        floor = {-h, h, -h, h};
    }
    if (cluttered) {
        TriangleSoup soup;
        soup.vertices = std::move(map.collision_vertices);
        soup.indices = std::move(map.collision_indices);
        soup.kinds = std::move(map.triangle_surfaces);
        XorShift random(77);
        while (soup.indices.size() / 3 < 100000) {
            const float x = float(floor.x_lo + 100 + random.unit() * (floor.x_hi - floor.x_lo - 200));
            const float z = float(floor.z_lo + 100 + random.unit() * (floor.z_hi - floor.z_lo - 200));
            const float size = float(5 + random.unit() * 20);
            soup.add_box({x, 0, z}, {x + size, size, z + size}, 0);
        }
        map.collision_vertices = std::move(soup.vertices);
        map.collision_indices = std::move(soup.indices);
        map.triangle_surfaces = std::move(soup.kinds);
        map.triangle_objects.resize(soup.kinds.size(), 0);
    }
    // As the map cache prepares it: with its navigation grid.
    auto server_map = lkvs::make_server_map(map);
    server_map->nav.build(server_map->collision, lkv::MoveParams{}, server_map->bounds_min, server_map->bounds_max,
                          250000);
    return {server_map, floor};
}

struct Scripted {
    uint32_t id = 0;
    lkv::MotionState motion;
    XorShift random{1};
    eng::Vec3 goal;
    bool alive = false;
    int spawn_slot = -1;  // from the last Spawn message
    uint32_t counter = 0;
    double next_shot = 0;
    bool blocked = false;    // the last step made little headway
    bool using_key = false;  // the use key was down at the last step
    // Pirate Mode, drawn anew at each spawn: whether this life mans a cannon, for how many shots.
    bool gunner = false;
    int shots_left = 0;
    double next_fire = 0;
};

std::string format(const char* f, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return buffer;
}

float yaw_to(const eng::Vec3& from, const eng::Vec3& to) {
    return float(std::atan2(to.x - from.x, to.z - from.z) * 180 / M_PI);
}

void new_goal(Scripted& s, const Floor& f) {
    s.goal = {float(f.x_lo + 200 + s.random.unit() * (f.x_hi - f.x_lo - 400)), 0,
              float(f.z_lo + 200 + s.random.unit() * (f.z_hi - f.z_lo - 400))};
}

std::string hex32(uint32_t v) { return format("0x%08x", unsigned(v)); }

float across(const eng::Vec3& a, const eng::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The elevation, in radians, that drops a cannon ball fired at `speed` onto a point `distance`
// away across and `rise` higher; 45 degrees when the point lies out of reach.
float ballistic_pitch(float distance, float rise, float speed) {
    constexpr float g = 400;
    const float v2 = speed * speed;
    const float root = v2 * v2 - g * (g * distance * distance + 2 * rise * v2);
    if (root < 0 || distance < 1) return float(M_PI / 4);
    return std::atan((v2 - std::sqrt(root)) / (g * distance));
}

// What a scripted client's objective asks of it this step.
struct Plan {
    bool has_goal = false;   // its goal is the objective's point
    bool stand = false;      // no walking
    bool use = false;        // the use key held
    bool hold_fire = false;  // busy: no rifle shots
};

// Team Battle on a bomb map: red clients walk to a site and hold the use key there until the bomb
// is planted; blue ones go to a planted bomb and defuse it. Pirate Mode: a gunner walks to the
// nearest free cannon on his own deck, mans it, fires a few balls at enemies in its arc and
// leaves it. Requests go through the match's dispatch like a client's.
Plan play_objective(Match& m, const Match::Player& p, Scripted& s, const Floor& floor, double now) {
    using Item = Match::Item;
    Plan plan;
    if (m.settings.mode == lkv::ModeTeamBattle && m.map && m.map->traits.objective == lkv::MapTraits::BombSites) {
        const Item* bomb = nullptr;
        std::vector<const Item*> sites;
        for (const Item& item : m.items) {
            if (item.kind == Item::Bomb && !bomb) bomb = &item;
            if (item.kind == Item::BombSite) sites.push_back(&item);
        }
        const bool planted = bomb && (bomb->state == 2 || bomb->state == 3);
        eng::Vec3 at;
        float reach = 0;
        if (p.team == 0 && !planted && !sites.empty()) {
            // The red clients rush one site together, another each round.
            at = sites[m.rounds_played % sites.size()]->position;
            reach = 100;
        } else if (p.team == 1 && planted) {
            at = bomb->position;
            reach = 120;
        } else {
            return plan;
        }
        plan.has_goal = true;
        s.goal = at;
        if (!(across(p.pos, at) <= (s.using_key ? 180 : reach) && std::fabs(p.pos.y - at.y) < 150)) return plan;
        plan.stand = true;
        // Begun only with no enemy in sight (else he fights from where he stands); once begun,
        // the key stays down while the rules' reach (200 or more across) holds.
        bool clear = true;
        for (const auto& [tid, t] : m.players) {
            if (!t.left && t.alive && m.is_enemy(p, t) && eng::length(t.pos - p.pos) < 3000 && m.line_of_sight(p, t))
                clear = false;
        }
        if (clear || s.using_key) plan.use = plan.hold_fire = true;
        return plan;
    }
    if (m.settings.mode != lkv::ModePirate) return plan;

    auto send = [&](uint8_t action, uint8_t cannon, const eng::Vec3& aim) {
        lkv::proto::CannonUse use;
        use.action = action;
        use.cannon = cannon;
        use.aim = aim;
        m.dispatch(s.id, lkv::proto::encode(use), now);
    };
    const Item* mine = nullptr;
    const Item* nearest = nullptr;
    for (const Item& item : m.items) {
        if (item.kind != Item::ShipBattery) continue;
        if (item.holder == p.id) mine = &item;
        // Scripted clients walk straight and climb nothing: only the cannons on their own deck.
        if (item.holder != 0 || std::fabs(item.position.y - p.pos.y) > 150) continue;
        if (!nearest || across(p.pos, item.position) < across(p.pos, nearest->position)) nearest = &item;
    }
    if (mine) {
        plan.has_goal = plan.stand = plan.hold_fire = true;
        s.goal = mine->position;
        if (s.shots_left <= 0) {
            send(lkv::proto::CannonUse::LetGo, mine->index, {});
            s.gunner = false;
            new_goal(s, floor);
            plan = {};
            return plan;
        }
        if (now < s.next_fire || now < mine->timer) return plan;
        // The nearest living enemy in front of the cannon.
        const Match::Player* target = nullptr;
        for (const auto& [tid, t] : m.players) {
            if (t.left || !t.alive || !m.is_enemy(p, t)) continue;
            const eng::Vec3 d = t.pos - mine->position;
            if (d.x * mine->home.x + d.z * mine->home.z <= 0) continue;
            if (!target || across(t.pos, mine->position) < across(target->pos, mine->position)) target = &t;
        }
        if (!target) return plan;
        const eng::Vec3 muzzle = mine->position + eng::Vec3{0, 80, 0};
        const float distance = across(target->pos, muzzle);
        const float pitch = ballistic_pitch(distance, target->pos.y + 90 - muzzle.y, 1550);
        const float dx = (target->pos.x - muzzle.x) / std::max(distance, 1.0f);
        const float dz = (target->pos.z - muzzle.z) / std::max(distance, 1.0f);
        send(lkv::proto::CannonUse::Fire, mine->index, {dx * std::cos(pitch), std::sin(pitch), dz * std::cos(pitch)});
        --s.shots_left;
        s.next_fire = now + 3 + s.random.unit() * 3;
        return plan;
    }
    if (!s.gunner || !nearest) return plan;
    plan.has_goal = true;
    s.goal = nearest->position;
    if (across(p.pos, nearest->position) <= 150) send(lkv::proto::CannonUse::Take, nearest->index, {});
    return plan;
}

// What a counted kill adds to the killer's team score in the modes scored by kills; -1 elsewhere.
int team_points(uint8_t mode, uint16_t flags) {
    int points = 2;
    for (uint16_t bit : {lkvs::KillHeadShot, lkvs::KillGrenade, lkvs::KillKnife, lkvs::KillDouble})
        if (flags & bit) ++points;
    if (flags & (lkvs::KillMulti | lkvs::KillStreak)) points += 2;
    switch (mode) {
    case lkv::ModeTeamDeathmatch: return points;
    case lkv::ModeSniper:
    case lkv::ModePirate: return 1;
    case lkv::ModeTeamSlayer:
        return points + ((flags & lkvs::KillRage) ? 2 : 0) + ((flags & lkvs::KillRevenge) ? 1 : 0);
    default: return -1;
    }
}

Outcome run_once(const Options& o) {
    Outcome out;
    kv1::data::fixtures::TempFolder folder("matchsim");
    lkvs::seed_thread_random(o.seed);
    auto server = std::make_unique<lkvs::Server>();
    lkvs::ServerOptions so;
    so.service_address = "https://kesl.sim/";
    so.server_id = 1;
    std::array<uint8_t, 32> key_seed{};
    for (size_t i = 0; i < key_seed.size(); ++i) key_seed[i] = uint8_t(i * 13 + 5);
    so.identity = lkv::ServerKey::from_seed(key_seed);
    so.name = "Match Simulator";
    so.accounts_dir = folder / "accounts";
    so.staff_file = folder / "staff.cfg";
    so.channels_file = folder / "channels.cfg";
    so.recordings_dir = folder / "recordings";
    // The made-up clock runs far ahead of real time: a writer task timed by the real disk could
    // fall behind and fail the recording, and the digest would depend on the machine's load.
    // Only the benchmark records in the background, as a server on its thread does, so that
    // its ticks leave the compression out.
    so.recordings_in_background = o.bench;
    so.unbound = true;
    so.seed = o.seed;
    so.wall_clock = [] { return kWall; };
    // Set before the start: what the start asks (its heartbeat) is answered here, not over HTTP.
    eng::json::Value report;
    server->set_web_responder([&report](std::string_view, std::string_view path, const eng::json::Value& body) {
        if (path.find("report") != std::string_view::npos) report = body.copy();
        lkvs::KeslReply reply;
        reply.status = 200;
        return reply;
    });
    std::string error;
    if (!server->start(so, &error)) {
        out.text = "cannot start the server: " + error + "\n";
        out.ok = false;
        return out;
    }
    // The benchmark's account and staff files go to their task too, as on the server's thread.
    if (o.bench) server->keep_files_in_background();
    std::map<uint32_t, Scripted> scripted;
    server->set_send_observer([&scripted](uint32_t peer, std::span<const uint8_t> bytes, bool) {
        if (bytes.empty() || bytes[0] != uint8_t(Msg::Spawn)) return;
        lkv::proto::Spawn spawn;
        if (!lkv::proto::decode(bytes, spawn) || spawn.id != peer) return;
        if (auto it = scripted.find(peer); it != scripted.end()) it->second.spawn_slot = spawn.spawn_index;
    });

    const SimMap sim_map = make_map(o.map, o.bench);
    const auto& map = sim_map.server;
    const Floor& floor = sim_map.floor;
    server->insert_map(o.map, map);
    lkvs::Room& room = *server->open_room(0, {});
    room.settings.mode = o.mode;
    room.settings.map = o.map;
    const lkv::ModeInfo& info = lkv::mode_info(o.mode);
    // A benchmark plays its whole time: the highest target the mode takes.
    const int target = o.target >= 0 ? o.target : o.bench && info.target_max ? info.target_max : info.target_default;
    room.settings.target = uint8_t(target);
    room.settings.minutes = info.minutes_default ? info.minutes_default : 3;
    // The match seats its bots before the scripted players are put in: leave them their places.
    room.settings.players = uint8_t(o.players + o.bots);
    room.settings.bots = uint8_t(o.bots);
    room.settings.bot_skill = uint8_t(o.skill);
    double now = 1000;
    server->tick(now);
    room.match = std::make_unique<Match>(*server, room, o.map);
    Match* m = room.match.get();
    for (int i = 0; i < o.players; ++i) {
        Match::Player p;
        p.id = uint32_t(i + 1);
        p.account = uint64_t(5000 + i);
        p.name = format("Script%02d", i + 1);
        p.team = info.team ? uint8_t(i % 2) : 2;
        std::set<uint8_t> taken;
        for (const auto& [qid, q] : m->players) {
            if (q.team == p.team) taken.insert(q.team_slot);
        }
        while (taken.count(p.team_slot)) ++p.team_slot;
        p.loadout = p.base_loadout = lkv::default_loadout();
        m->players[p.id] = p;
        Scripted s;
        s.id = p.id;
        s.random = XorShift(o.seed * 1000003 + p.id);
        new_goal(s, floor);
        scripted[p.id] = s;
    }
    const uint32_t match_id = m->match_id;
    const auto recording = server->recording_path(match_id);
    out.text += format("settings mode=%u map=%s players=%d bots=%d skill=%d target=%u minutes=%u seed=%llu\n",
                       unsigned(o.mode), o.map.c_str(), o.players, o.bots, o.skill, unsigned(room.settings.target),
                       unsigned(room.settings.minutes), static_cast<unsigned long long>(o.seed));
    m->begin(now);
    for (auto& [id, s] : scripted) m->dispatch(id, lkv::proto::encode(lkv::proto::LoadDone{}), now);

    const double seconds = o.seconds > 0 ? o.seconds : room.settings.minutes * 60.0 + 3;
    const lkv::WeaponDef* gun = lkv::weapon_by_number(lkv::default_loadout()[0]);
    uint64_t ticks = 0;
    // The server destroys the seatless room once its match has finished: look it up each tick.
    auto live_match = [&server]() -> Match* {
        lkvs::Room* r = server->find_room(1);
        return r && r->match ? r->match.get() : nullptr;
    };
    for (uint64_t k = 1; live_match(); ++k) {
        now = 1000 + double(k) * kTick;
        if (now - 1000 > seconds && m->state() < Match::Ending) m->end(now);
        // The scripted clients step at 60 Hz: move, then perhaps shoot.
        if (k % 2 == 0 && m->state() == Match::Playing) {
            for (auto& [id, s] : scripted) {
                Match::Player* p = m->find_player(id);
                if (!p) continue;
                if (p->alive && !s.alive) {
                    s.motion = lkv::MotionState{};
                    s.motion.position = m->pick_spawn_point(*p, uint8_t(std::max(s.spawn_slot, 0)));
                    new_goal(s, floor);
                    s.using_key = false;
                    s.gunner = s.random.unit() < 0.5;
                    s.shots_left = 2 + int(s.random.next() % 3);
                }
                s.alive = p->alive;
                if (!p->alive) continue;
                const Plan plan = play_objective(*m, *p, s, floor, now);
                if (!p->alive || m->state() != Match::Playing) continue;
                const eng::Vec3 at = s.motion.position;
                const float dx = s.goal.x - at.x, dz = s.goal.z - at.z;
                if (!plan.has_goal && (dx * dx + dz * dz < 100 * 100 || s.random.unit() < 0.002)) new_goal(s, floor);
                lkv::MoveInput in;
                in.yaw = yaw_to(at, s.goal);
                in.forward = plan.stand ? 0 : 1;
                // Stuck on the way: jump, and edge sideways around what stands in the way.
                if (!plan.stand && (s.random.unit() < 0.01 || s.blocked)) in.actions |= lkv::ActJump;
                if (s.blocked && !plan.stand) in.side = 1;
                s.using_key = plan.use;
                s.blocked = lkv::move_soldier(s.motion, in, float(2 * kTick), m->move, map->collision, 1.0f).blocked;
                lkv::proto::Input msg;
                msg.counter = ++s.counter;
                msg.position = s.motion.position;
                msg.velocity = s.motion.velocity;
                msg.yaw = in.yaw;
                msg.flags = uint16_t(lkv::proto::Input::kAlive | (s.motion.on_ground ? lkv::proto::Input::kOnGround : 0));
                if (plan.use) msg.actions = lkv::proto::Input::kActionHeld;
                m->dispatch(id, lkv::proto::encode(msg), now);
                if (plan.hold_fire) continue;
                if (!gun || now < s.next_shot) continue;
                // The nearest enemy in sight, shot at with one claim.
                const Match::Player* target = nullptr;
                float best = 1e30f;
                for (const auto& [tid, t] : m->players) {
                    if (t.left || !t.alive || !m->is_enemy(*p, t)) continue;
                    const eng::Vec3 d = t.pos - p->pos;
                    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    if (dist < best && dist < 3000 && m->line_of_sight(*p, t)) {
                        best = dist;
                        target = &t;
                    }
                }
                if (!target) continue;
                s.next_shot = now + 0.2 + s.random.unit() * 0.4;
                lkv::proto::Shoot shot;
                shot.counter = ++s.counter;
                shot.weapon = gun->number;
                shot.origin = p->pos + eng::Vec3{0, m->move.eye_height(p->action_bits), 0};
                const eng::Vec3 aim_at = target->pos + eng::Vec3{0, 120, 0};
                const eng::Vec3 d = aim_at - shot.origin;
                const float len = std::max(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f);
                shot.aim = d * (1 / len);
                shot.end = aim_at;
                if (s.random.unit() < 0.6) {
                    lkv::proto::HitClaim claim;
                    claim.victim = target->id;
                    claim.zone = s.random.unit() < 0.2 ? 1 : 2;
                    claim.point = aim_at;
                    shot.claims.push_back(claim);
                }
                m->dispatch(id, lkv::proto::encode(shot), now);
            }
        }
        const bool timed = o.bench && m->state() == Match::Playing;
        const double before = timed ? eng::clock_seconds() : 0;
        const double cpu_before = timed ? eng::thread_cpu_seconds() : 0;
        server->tick(now);
        if (timed) {
            out.tick_seconds.push_back(eng::clock_seconds() - before);
            out.tick_cpu.push_back(eng::thread_cpu_seconds() - cpu_before);
        }
        ++ticks;
        if (Match* live = live_match()) m = live;
    }
    server->stop();

    // The recorded stream, read back.
    lkv::RecordingHeader header;
    std::vector<lkv::TimedMessage> messages;
    bool ended = false;
    const auto file = eng::fs::read_file(recording);
    if (!file || !lkv::read_recording(*file, header, messages, ended)) {
        out.text += "no recording\n";
        out.ok = false;
        return out;
    }
    if (!o.record.empty() && !eng::fs::write_atomic(o.record, std::span<const uint8_t>(*file))) {
        out.text += "cannot write " + o.record + "\n";
        out.ok = false;
    }
    std::vector<uint8_t> stream;
    for (const auto& tm : messages) {
        eng::net::put(stream, tm.milliseconds);
        eng::net::put(stream, uint32_t(tm.bytes.size()));
        stream.insert(stream.end(), tm.bytes.begin(), tm.bytes.end());
    }
    out.digest = eng::hex_encode(eng::crypto::sha256(stream));

    // Invariants over the decoded stream.
    std::string failed;
    auto fail = [&failed](const std::string& what) {
        if (failed.empty()) failed = what;
    };
    std::map<uint32_t, bool> alive;
    std::map<uint32_t, uint16_t> last_health;
    std::map<Msg, uint64_t> counts;
    std::map<uint8_t, uint64_t> events;  // ModeEvents by kind
    uint64_t treasures_opened = 0;
    uint64_t snapshots = 0, kills = 0, suicides = 0, team_kills = 0;
    double first_ms = -1, last_snapshot_ms = 0;
    int16_t red = 0, blue = 0;
    lkv::proto::MatchOver over;
    bool have_over = false;
    uint8_t round_wins[3] = {};
    double round_deadline = -1;  // while a round runs: when it must have ended
    std::map<uint32_t, uint8_t> side;  // each soldier's team at his last Spawn
    std::vector<std::pair<uint8_t, uint16_t>> counted;  // enemy kills as the killer's team and the flags
    for (const auto& tm : messages) {
        const Msg code = Msg(tm.bytes[0]);
        ++counts[code];
        const double t = tm.milliseconds / 1000.0;
        if (round_deadline >= 0 && t > round_deadline) {
            fail(format("a round outlived its clock at %.3f", round_deadline));
            round_deadline = -1;
        }
        switch (code) {
        case Msg::MatchBegin:
            if (o.trace) out.text += format("%9.3f begin\n", t);
            break;
        case Msg::RoundStart: {
            lkv::proto::RoundStart r;
            if (!lkv::proto::decode(tm.bytes, r)) break;
            // A ticking bomb holds the round open for at most its 35 s and one more.
            round_deadline = t + r.seconds_left + 37;
            if (o.trace) out.text += format("%9.3f round %u\n", t, unsigned(r.round));
            break;
        }
        case Msg::RoundEnd: {
            lkv::proto::RoundEnd r;
            if (!lkv::proto::decode(tm.bytes, r)) break;
            round_deadline = -1;
            if (r.winner < 3) ++round_wins[r.winner];
            if (o.trace) out.text += format("%9.3f round end winner=%u reason=%u\n", t, unsigned(r.winner), unsigned(r.reason));
            break;
        }
        case Msg::ModeEvent: {
            lkv::proto::ModeEvent e;
            if (!lkv::proto::decode(tm.bytes, e)) break;
            ++events[e.kind];
            // The treasure's kind 16 says both "appeared" (extra 0) and "opened" (extra 1).
            if (e.kind == 16 && e.b == 1) ++treasures_opened;
            // The sides swap at half time and their scores go with them.
            if (e.kind == 24) std::swap(round_wins[0], round_wins[1]);
            if (o.trace)
                out.text += format("%9.3f event %u %s team=%u extra=%u at (%.0f %.0f %.0f)\n", t, unsigned(e.kind),
                                   hex32(e.soldier).c_str(), unsigned(e.a), unsigned(e.b), double(e.position.x),
                                   double(e.position.y), double(e.position.z));
            break;
        }
        case Msg::Spawn: {
            lkv::proto::Spawn s;
            if (lkv::proto::decode(tm.bytes, s)) {
                side[s.id] = s.team;
                alive[s.id] = true;
                last_health[s.id] = s.health;
            }
            break;
        }
        case Msg::Damage: {
            lkv::proto::Damage d;
            if (!lkv::proto::decode(tm.bytes, d)) break;
            if (!alive[d.victim]) fail(format("damage to the dead %s at %.3f", hex32(d.victim).c_str(), t));
            last_health[d.victim] = d.health;
            break;
        }
        case Msg::Kill: {
            lkv::proto::Kill k;
            if (!lkv::proto::decode(tm.bytes, k)) break;
            if (last_health[k.victim] != 0) fail(format("kill of %s without damage to 0", hex32(k.victim).c_str()));
            alive[k.victim] = false;
            if (k.flags & lkvs::KillSuicide) {
                ++suicides;
            } else if (k.flags & lkvs::KillTeam) {
                ++team_kills;
            } else {
                ++kills;
                if (const auto it = side.find(k.killer); it != side.end()) counted.emplace_back(it->second, k.flags);
            }
            if (o.trace)
                out.text += format("%9.3f kill %s -> %s w=%u flags=0x%04x\n", t, hex32(k.killer).c_str(),
                                   hex32(k.victim).c_str(), unsigned(k.weapon), unsigned(k.flags));
            break;
        }
        case Msg::Snapshot: {
            lkv::proto::Snapshot s;
            if (!lkv::proto::decode(tm.bytes, s)) break;
            ++snapshots;
            if (first_ms < 0) first_ms = tm.milliseconds;
            last_snapshot_ms = tm.milliseconds;
            for (const auto& item : s.items) {
                if (!(item.flags & 1)) continue;
                const eng::Vec3& q = item.position;
                if (q.x == 0 && q.y == 0 && q.z == 0) continue;  // not placed yet
                if (q.x < floor.x_lo - 1 || q.x > floor.x_hi + 1 || q.z < floor.z_lo - 1 || q.z > floor.z_hi + 1 ||
                    q.y < -5)
                    fail(format("%s outside the map at %.3f", hex32(item.id).c_str(), t));
            }
            break;
        }
        case Msg::Score: {
            lkv::proto::Score s;
            if (lkv::proto::decode(tm.bytes, s)) {
                red = s.red_wins;
                blue = s.blue_wins;
            }
            break;
        }
        case Msg::MatchOver:
            have_over = lkv::proto::decode(tm.bytes, over);
            if (o.trace) out.text += format("%9.3f over winner=%u\n", t, unsigned(over.winner));
            break;
        default: break;
        }
    }
    if (!have_over) fail("no MatchOver");
    uint64_t deaths = 0, kill_total = 0;
    for (const auto& e : over.scores) {
        deaths += uint16_t(e.deaths);
        kill_total += uint16_t(e.kills);
    }
    if (kill_total != kills) fail(format("score board kills %llu, Kill messages %llu", (unsigned long long)kill_total, (unsigned long long)kills));
    if (kills + suicides + team_kills != deaths) fail("kills + suicides + team kills differ from the deaths");
    if (info.rounds && info.team && (red != round_wins[0] || blue != round_wins[1]))
        fail("team scores differ from the rounds won");
    if (info.team && info.win_kind != 2) {
        const uint8_t want = red > blue ? 0 : blue > red ? 1 : 2;
        if (over.winner != want) fail("MatchOver disagrees with the scores");
    }
    // Team scores made by kills alone agree with the Kills; Pirate Mode adds treasure and
    // strongholds on top of them.
    if (info.team && team_points(o.mode, 0) >= 0) {
        int64_t want[2] = {};
        for (const auto& [team, flags] : counted) {
            if (team < 2) want[team] = std::min<int64_t>(want[team] + team_points(o.mode, flags), 65535);
        }
        const int64_t got[2] = {uint16_t(red), uint16_t(blue)};
        const bool agree = o.mode == lkv::ModePirate ? got[0] >= want[0] && got[1] >= want[1]
                                                     : got[0] == want[0] && got[1] == want[1];
        if (!agree)
            fail(format("team scores %lld:%lld, the kills' points %lld:%lld", (long long)got[0], (long long)got[1],
                        (long long)want[0], (long long)want[1]));
    }
    const double span = (last_snapshot_ms - first_ms) / 1000;
    if (span > 1 && std::fabs(double(snapshots - 1) / span - 20) > 1.5)
        fail(format("%.2f snapshots a second", double(snapshots - 1) / span));

    out.text += format("result state=4 winner=%u red=%d blue=%d rounds=%u ticks=%llu\n", unsigned(over.winner), red, blue,
                       unsigned(round_wins[0] + round_wins[1] + round_wins[2]), (unsigned long long)ticks);
    lkv::proto::MatchLoad load;
    std::map<uint32_t, std::pair<std::string, uint8_t>> roster;
    if (lkv::proto::decode(header.match_load, load)) {
        for (const auto& p : load.players) roster[p.id] = {p.name, p.team};
    }
    for (const auto& e : over.scores) {
        const auto& r = roster[e.id];
        out.text += format("player %s %-10s team=%u kills=%d deaths=%d score=%d\n", hex32(e.id).c_str(),
                           r.first.c_str(), unsigned(r.second), e.kills, e.deaths, e.points);
    }
    for (const auto& [code, n] : counts) out.text += format("messages %3u %llu\n", unsigned(code), (unsigned long long)n);
    // What the modes' objectives came to, from the ModeEvents and the cannons' shots; one line in
    // every mode, zeros where the mode has no such thing.
    auto event = [&events](uint8_t kind) { return (unsigned long long)(events.count(kind) ? events.at(kind) : 0); };
    out.text += format("objectives bombs_planted=%llu bombs_exploded=%llu bombs_defused=%llu items_taken=%llu "
                       "items_home=%llu items_returned=%llu escapes=%llu points_taken=%llu hosts=%llu "
                       "infections=%llu ",
                       event(1), event(4), event(3), event(5), event(8), event(7), event(9), event(14), event(13),
                       event(12));
    out.text += format("strongholds_taken=%llu treasures_opened=%llu cannon_shots=%llu hostages=%llu "
                       "supplies=%llu pickups=%llu captains_down=%llu\n",
                       event(15), (unsigned long long)treasures_opened,
                       (unsigned long long)(counts.count(Msg::CannonFx) ? counts.at(Msg::CannonFx) : 0), event(18),
                       event(17), event(21), event(11));
    out.ok = failed.empty();
    out.text += out.ok ? "invariants ok\n" : "invariant failed: " + failed + "\n";
    if (o.report) out.text += "report " + report.dump() + "\n";
    out.text += format("digest %s records=%zu\n", out.digest.c_str(), messages.size());
    return out;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](long long lo, long long hi, long long& v) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            v = std::strtoll(argv[++i], &end, 10);
            return end && *end == 0 && v >= lo && v <= hi;
        };
        long long v = 0;
        if (a == "--trace") {
            o.trace = true;
        } else if (a == "--bench") {
            o.bench = true;
            o.players = 8;
            o.bots = 16;
            o.skill = 2;
            if (o.seconds < 0) o.seconds = 60;
        } else if (a == "--report") {
            o.report = true;
        } else if (a == "--mode" && value(0, 11, v)) {
            o.mode = uint8_t(v);
        } else if (a == "--seed" && value(0, INT64_MAX, v)) {
            o.seed = uint64_t(v);
        } else if (a == "--seconds" && value(1, 36000, v)) {
            o.seconds = double(v);
        } else if (a == "--players" && value(0, 24, v)) {
            o.players = int(v);
        } else if (a == "--bots" && value(0, 24, v)) {
            o.bots = int(v);
        } else if (a == "--skill" && value(0, 3, v)) {
            o.skill = int(v);
        } else if (a == "--target" && value(0, 255, v)) {
            o.target = int(v);
        } else if (a == "--map" && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "arena") == 0 || std::strcmp(argv[i + 1], "arena-bomb") == 0 ||
                    std::strcmp(argv[i + 1], "pirateship") == 0)) {
            o.map = argv[++i];
        } else if (a == "--log" && i + 1 < argc) {
            o.log = argv[++i];
        } else if (a == "--record" && i + 1 < argc) {
            o.record = argv[++i];
        } else if (a == "--repeat" && value(1, 10, v)) {
            o.repeat = int(v);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const bool parsed = parse(argc, argv, o);
    // Pirate Mode's cannons stand only on the ship; every other mode plays the arena.
    if (o.map.empty()) o.map = o.mode == lkv::ModePirate ? "pirateship" : "arena";
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: lkvs_matchsim [--mode 0..11] [--seed U64] [--seconds S] [--players 0..24] "
                     "[--bots 0..24] [--skill 0..3] [--target N] [--map arena|arena-bomb|pirateship] [--trace] "
                     "[--report] [--log FILE] [--repeat N] [--bench]\n");
        return 2;
    }
    if (!o.log.empty()) eng::log::open(o.log, false);
    std::string first;
    bool ok = true;
    for (int r = 0; r < o.repeat; ++r) {
        const Outcome out = run_once(o);
        if (r == 0) {
            std::fputs(out.text.c_str(), stdout);
            first = out.digest;
            if (o.bench && !out.tick_seconds.empty()) {
                std::vector<double> t = out.tick_seconds;
                const size_t slowest = size_t(std::max_element(t.begin(), t.end()) - t.begin());
                std::sort(t.begin(), t.end());
                const double median = t[t.size() / 2], p99 = t[std::min(t.size() - 1, t.size() * 99 / 100)];
                std::printf("bench ticks=%zu median=%.1f us p99=%.1f us max=%.1f us at playing tick %zu (p99 %.1f%% of "
                            "the 8.3 ms tick)\n",
                            t.size(), median * 1e6, p99 * 1e6, t.back() * 1e6, slowest, p99 * 120 * 100);
                std::vector<double> c = out.tick_cpu;
                const size_t hungriest = size_t(std::max_element(c.begin(), c.end()) - c.begin());
                std::sort(c.begin(), c.end());
                const double cpu_p99 = c[std::min(c.size() - 1, c.size() * 99 / 100)];
                std::printf("bench cpu median=%.1f us p99=%.1f us max=%.1f us at playing tick %zu (p99 %.1f%% of the "
                            "8.3 ms tick)\n",
                            c[c.size() / 2] * 1e6, cpu_p99 * 1e6, c.back() * 1e6, hungriest, cpu_p99 * 120 * 100);
            }
        } else if (out.digest != first) {
            std::printf("repeat %d differs: %s\n", r + 1, out.digest.c_str());
            return 3;
        }
        ok = ok && out.ok;
    }
    if (o.repeat > 1) std::printf("repeat %d same\n", o.repeat);
    return ok ? 0 : 1;
}
