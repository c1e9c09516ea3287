#pragma once
// Drives a match of any mode with arbitrary client messages. Four seated peers, a watcher and a
// bot start it the way a room does (MatchLoad, LoadDone, the round start and its reset), on a
// small map that has every mode's objectives, so bombs, carried items, strongholds, cannons, the
// hostage and the undead all exist; then each step is a raw or shaped in-match message from one
// of them, a mode request (undead powers, horror items, undead kinds, cannons, the use key at an
// objective, weapon drops and pick-ups), a tick, or a jump of the clock to the next fuse or
// cooldown (match_fuzz_script.h gives the byte language). Used by the libFuzzer target and by a
// test that runs it over fixed and pseudo-random inputs. After every step the match's records
// must still hold together, and no mode request may have scored for anyone but the soldier and
// team the rules name; a broken rule prints the match and aborts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/match_fuzz_script.h"
#include "Game/Server/Match/match_test_host.h"
#include "Game/Server/Match/soldiers.h"
#include "Game/Server/World/map_cache.h"
#include "Game/Server/World/server_map.h"

namespace lkvs::fuzzing {

// Prints the match being driven when a check fails, for whoever reads the finding.
inline std::function<void()> on_broken;

inline void check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "match_fuzz_driver.h:%d: a record no longer holds together\n", line);
    if (on_broken) on_broken();
    std::abort();
}

// Where the fuzz map keeps the objectives, so steps can walk to them and around them.
struct FuzzMapLayout {
    static constexpr eng::Vec3 site_a{-1000, 0, 1000}, site_b{1000, 0, 1000}, crate{0, 0, -1200};
    static constexpr eng::Vec3 red_zone{-1600, 0, -1600}, blue_zone{1600, 0, -1600};
    static constexpr float zone_radius = 200;
};

// A 40 x 40 m playing floor with a wall box in the middle, inside a wider walled floor that reaches
// the ship's cannon points, with a deck at their height; two bomb sites, a crate to carry, a red and
// a blue evacuation zone, three water marks, hostage and supply points, and spawns of every kind.
// `objective` is the map's objective kind (0..4); the navigation grid covers the middle floor.
inline std::shared_ptr<const ServerMap> fuzz_map(uint8_t objective) {
    static const std::array<std::shared_ptr<const ServerMap>, 5> maps = [] {
        auto m = std::make_shared<ServerMap>();
        m->name = "fuzz";
        std::vector<eng::Vec3> v;
        std::vector<uint32_t> idx;
        auto quad = [&](eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d) {
            const uint32_t base = static_cast<uint32_t>(v.size());
            v.insert(v.end(), {a, b, c, d});
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        };
        auto box = [&](eng::Vec3 lo, eng::Vec3 hi) {
            quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z});
            quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});
            quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z});
            quad({hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});
            quad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
            quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z});
        };
        quad({-6000, 0, -4000}, {-6000, 0, 2000}, {6000, 0, 2000}, {6000, 0, -4000});
        // Low walls round the floor keep walkers on it; a ball flying high passes over them.
        box({-6010, 0, -4010}, {6010, 400, -4000});
        box({-6010, 0, 2000}, {6010, 400, 2010});
        box({-6010, 0, -4000}, {-6000, 400, 2000});
        box({6000, 0, -4000}, {6010, 400, 2000});
        box({-200, 0, -200}, {200, 300, 200});
        box({-1600, 980, -2300}, {1600, 1030, -1800});  // the deck under the two high cannons
        m->collision.build(v, idx, {});
        m->sight.build(v, idx, {});
        m->bounds_min = m->collision.bounds_min();
        m->bounds_max = m->collision.bounds_max();

        using L = FuzzMapLayout;
        for (int i = 0; i < 3; ++i) {
            const float z = float(i - 1) * 300;
            m->spawns.push_back({0, {-1500, 0, z}, 90, "red"});
            m->spawns.push_back({1, {1500, 0, z}, -90, "blue"});
            m->spawns.push_back({2, {z, 0, 1600}, 180, "any"});
            m->zombie_spawns.push_back({0, {-1800, 0, 1500 + z}, 0, "undead"});
            m->human_spawns.push_back({1, {1800, 0, 1500 + z}, 0, "human"});
        }
        m->mission_objects = {{"bomb", "bomb_a.x", L::site_a, {}, ""},
                              {"Bomb", "bomb_b.x", L::site_b, {}, ""},
                              {"crate", "silolcd_box.x", {0, 0, -600}, {}, ""},  // never the carried item
                              {"crate", "crate.x", L::crate, {}, ""}};
        m->evacuation_zones = {{false, L::red_zone, L::zone_radius}, {true, L::blue_zone, L::zone_radius}};
        m->water_marks = {{"blue dock", {1200, 0, 0}, 200}, {"middle", {0, 0, 1500}, 100}, {"red dock", {-1200, 0, 0}, 200}};
        m->npc_spawns = {{600, 0, 600}, {-600, 0, -600}};
        m->ammobox_spawns = {{300, 0, -300}, {-300, 0, 300}, {900, 0, -900}};
        m->traits.flags = 0x7F;
        // A coarse grid: every match walks it whole once, and fuzzing starts many matches.
        m->nav.build(m->collision, lkv::MoveParams{}, {-2000, -100, -2000}, {2000, 400, 2000}, 1600);

        std::array<std::shared_ptr<const ServerMap>, 5> all;
        for (uint8_t k = 0; k < all.size(); ++k) {
            auto copy = std::make_shared<ServerMap>(*m);
            copy->traits.objective = k;
            all[k] = std::move(copy);
        }
        return all;
    }();
    return maps[std::min<size_t>(objective, maps.size() - 1)];
}

class MatchDrive {
public:
    static constexpr uint32_t kHumans = 4;  // seated from the start
    static constexpr uint32_t kWatcher = kHumans + 1;  // joins once the round runs, to watch or play
    static constexpr uint32_t kBot = Match::kBotIdBase + 1;
    static constexpr uint32_t kNobody = 99;

    MatchDrive() {
        seed_thread_random(1);
        host_.observer = [this](uint32_t, std::span<const uint8_t> m, bool) { observe(m); };
    }
    MatchDrive(const MatchDrive&) = delete;
    MatchDrive& operator=(const MatchDrive&) = delete;

    // Over every run of this driver, what the inputs reached: messages sent to the humans by
    // code, mode events among them by kind.
    std::array<uint32_t, 256> messages_seen{};
    std::array<uint32_t, 32> events_seen{};

    void run(std::span<const uint8_t> data) {
        at_ = 0;
        data_ = data;
        now_ = 1000;
        on_broken = [this] { dump(); };
        start();
        while (at_ < data_.size()) {
            const Before before = remember();
            const bool ticked = step();
            check_records(before, ticked);
        }
        finish();
    }

private:
    // What a step may only ever raise, and who lived before it.
    struct Tally {
        uint16_t score = 0, mode_score = 0, plunder = 0, missions = 0, kills = 0, infections = 0, rescues = 0,
                 mode_feats = 0;
    };
    struct Before {
        uint16_t red = 0, blue = 0;
        bool swapped = false;
        std::map<uint32_t, Tally> tallies;
        std::map<uint32_t, bool> alive;
    };

    testing::MatchTestHost host_{1};  // as a server started with seed 1
    MatchRoom room_;
    std::array<Soldier, kWatcher> soldiers_;
    std::unique_ptr<Match> match_;
    std::span<const uint8_t> data_;
    std::string map_id_;
    std::shared_ptr<const ServerMap> pending_map_;
    size_t at_ = 0;
    double now_ = 1000;

    uint8_t next() { return at_ < data_.size() ? data_[at_++] : 0; }
    uint16_t next16() {
        const uint8_t low = next();  // two statements: the bytes are read in order on every compiler
        return uint16_t(low | next() << 8);
    }
    float coordinate() {
        const uint8_t b = next();
        switch (b % 16) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return 3e38f;
        case 3: return -1e7f;
        default: return (static_cast<float>(b) - 128) * 16;
        }
    }
    eng::Vec3 vec() { return {coordinate(), coordinate(), coordinate()}; }

    static uint32_t who(uint8_t b) {
        static constexpr uint32_t kIds[8] = {1, 2, 3, 4, kBot, kNobody, 1, kWatcher};
        return kIds[b % 8];
    }
    Match::Player* player(uint32_t id) {
        const auto it = match_->players.find(id);
        return it == match_->players.end() ? nullptr : &it->second;
    }

    // ------------------------------------------------------------------------------------------
    // The match's start, as a room starts it: seated peers, MatchLoad, LoadDone, the round start.

    void start() {
        const uint8_t setup = next();
        const uint8_t mode = setup % 12;
        const uint8_t objective = mode == 0 ? uint8_t(1 + (setup / 12) % 4) : 0;
        const uint8_t more = next();
        const std::string map_id = mode == 11 ? "pirateship" : "fuzz";
        room_.id = 1;
        room_.state = 1;
        room_.settings = lkv::RoomSettings{};
        room_.settings.mode = mode;
        room_.settings.map = map_id;
        // Rounds to win, or points: few enough to end matches, or none (no end by score).
        static constexpr uint8_t kPoints[4] = {5, 30, 100, 0};
        room_.settings.target = lkv::mode_info(mode).rounds ? uint8_t(1 + (more & 3) % 3) : kPoints[more & 3];
        room_.settings.minutes = 2;
        room_.settings.players = kHumans + 1;  // room for one bot
        room_.settings.bots = 1;
        room_.settings.bot_skill = uint8_t(more >> 2 & 3);
        room_.seats.clear();
        for (uint32_t n = 1; n <= kWatcher; ++n) {
            Soldier& s = soldiers_[n - 1];
            s = Soldier{};
            s.id = 1000 + n;
            s.code_name = "F" + std::to_string(n);
            s.force = uint8_t(n % 3);
            s.horror.fill(uint16_t(more >> 6));  // 0..3 of each horror item
            s.spray = 2;
            s.sprays = {{2, 0, 0}};
            host_.soldiers[n] = &s;
            if (n <= kHumans) room_.seats.push_back({n, uint8_t((n - 1) % 2), uint8_t((n - 1) / 2), 1});
        }
        // A map that cannot be had at the start arrives with the first tick of the round: the
        // mode rules then build the round's items late.
        const bool late_map = (more >> 4 & 1) != 0;
        map_id_ = map_id;
        pending_map_ = late_map ? fuzz_map(objective) : nullptr;
        host_.maps().insert(map_id, late_map ? nullptr : fuzz_map(objective));
        match_ = std::make_unique<Match>(host_, room_, map_id);
        match_->begin(now_);
        for (uint32_t n = 1; n <= kHumans; ++n) send(n, lkv::proto::encode(lkv::proto::LoadDone{}));
        match_->update(now_ += 0.01);
        check(match_->state() == Match::Playing && match_->items_built == !late_map);
        // The fifth takes a seat now, to watch or to play blue; his LoadDone is a step's to send.
        room_.seats.push_back({kWatcher, uint8_t(more & 0x20 ? 1 : 3), 2, 1});
        match_->late_join(kWatcher);
        check(player(kWatcher) && !player(kWatcher)->loaded);
        // Each client puts its soldier where its spawn is.
        for (uint32_t n = 1; n <= kHumans; ++n) {
            Match::Player& p = *player(n);
            lkv::proto::Input in;
            in.position = match_->pick_spawn_point(p, p.team_slot);
            in.flags = lkv::proto::Input::kAlive | lkv::proto::Input::kOnGround;
            send(n, lkv::proto::encode(in));
        }
    }

    void finish() {
        on_broken = nullptr;
        match_.reset();
        host_.soldiers.clear();
    }

    void send(uint32_t from, const std::vector<uint8_t>& bytes) { match_->dispatch(from, bytes, now_); }
    void update(double now) {
        now_ = std::max(now_, now);
        if (pending_map_) host_.maps().insert(map_id_, std::move(pending_map_));
        match_->update(now_);
    }

    // ------------------------------------------------------------------------------------------
    // Steps

    // Odd aims: none, too short to count, straight up or down, at someone, any bytes, huge.
    eng::Vec3 aim(const Match::Player* from) {
        switch (next() % 8) {
        case 0: return {};
        case 1: return {1e-4f, 0, 0};
        case 2: return {0, 1, 0};
        case 3: return {0, -1, 0};
        case 4: {
            const Match::Player* target = player(who(next()));
            if (from && target) return target->pos - from->pos;
            return {0, 0, 1};
        }
        case 5: return vec();
        case 6: return {3e38f, 3e38f, -3e38f};
        default: return {-1e-20f, 0, 1e-20f};
        }
    }

    // Somewhere to stand: an item of the round (an objective, a cannon, a dropped weapon), a spawn
    // or anyone's place, then inside its reach, at its edge, just beyond it, above it or far off.
    eng::Vec3 place() {
        const uint8_t b = next();
        eng::Vec3 at;
        float radius = 150;
        const size_t n = match_->items.size();
        if (b % 4 != 3 && n > 0) {
            const Match::Item& item = match_->items[next() % n];
            at = item.position;
            radius = std::isfinite(item.radius) ? item.radius : 150;
        } else if (const Match::Player* p = player(who(next()))) {
            at = p->pos;
        }
        const float angle = float(next()) * 0.0245f;
        const eng::Vec3 dir{std::sin(angle), 0, std::cos(angle)};
        switch (b / 4 % 8) {
        case 0: break;
        case 1: at = at + dir * (radius * 0.5f); break;
        case 2: at = at + dir * (radius - 1); break;
        case 3: at = at + dir * (radius + 2); break;
        case 4: at = at + eng::Vec3{0, 199, 0}; break;
        case 5: at = at + eng::Vec3{0, 260, 0}; break;
        case 6: at = at + dir * 240; break;
        default: at = at + dir * 3000; break;
        }
        return at;
    }

    void move_to(uint32_t from, const eng::Vec3& at, bool use_key, uint8_t yaw = 0) {
        lkv::proto::Input in;
        in.position = at;
        in.yaw = float(yaw) * 1.4f - 180;
        in.flags = lkv::proto::Input::kAlive | lkv::proto::Input::kOnGround;
        in.slot = 2;
        in.actions = use_key ? lkv::proto::Input::kActionHeld : 0;
        send(from, lkv::proto::encode(in));
    }

    // A shot at someone with one claim, as a client that hit him would send it; sometimes from
    // next to him (claws and knives).
    void aimed_shot(uint32_t from) {
        Match::Player* shooter = player(from);
        const uint8_t b = next();
        Match::Player* victim = player(who(next()));
        if (!shooter || !victim) return;
        if (b & 0x80) move_to(from, victim->pos + eng::Vec3{60, 0, 0}, false);
        uint16_t weapon = lkv::Loadout::kEmpty;
        for (size_t i = 0; i < 3 && weapon == lkv::Loadout::kEmpty; ++i)
            weapon = shooter->loadout[((b >> 3 & 3) + i) % 3];
        const uint8_t zone = uint8_t(1 + (b & 7) % 5);
        lkv::proto::Shoot s;
        s.weapon = static_cast<int16_t>(weapon);
        s.origin = shooter->pos + eng::Vec3{0, 160, 0};
        s.aim = {0, 0, 1};
        s.end = victim->pos + eng::Vec3{0, 100, 0};
        s.claims.push_back({victim->id, zone, victim->pos + eng::Vec3{0, zone == 1 ? 160.0f : 100.0f, 0}, 0});
        send(from, lkv::proto::encode(s));
    }

    // The times something is due: fuses, returns, reappearances, cooldowns, respawns, windows,
    // the round's end, and the moments held keys finish planting, defusing, rescuing, opening.
    std::vector<double> due_times() const {
        std::vector<double> t{match_->round_ends_at, match_->mode_clock, match_->mode_clock + 3,
                              match_->state_since + 5, match_->treasure_at, match_->round_started + 11};
        static_assert(kDueFixed == 6);
        for (const Match::Item& item : match_->items) t.push_back(item.timer);
        for (const auto& [id, p] : match_->players) {
            t.insert(t.end(), p.power_ready_at.begin(), p.power_ready_at.end());
            const double held = p.use_held_since;
            t.insert(t.end(), {p.respawn_at, p.pick_until, p.speed_until, p.boost_until, p.rage_until,
                               p.protected_until, p.spawned_at + 2, held + 2, held + 3, held + 5, held + 7});
        }
        static_assert(kDuePerPlayer == 11);
        return t;
    }

    // One step; true when the match ticked.
    bool step() {
        const uint8_t op = next();
        const uint32_t from = who(next());
        Match::Player* me = player(from);
        switch (op % kOps) {
        case OpRaw: {
            const size_t want = next();  // read before the bytes left are counted
            const size_t n = std::min(want, data_.size() - at_);
            match_->dispatch(from, data_.subspan(at_, n), now_);
            at_ += n;
            return false;
        }
        case OpCoded: {
            static constexpr uint8_t kCodes[] = {19, 20, 21, 22, 23, 24, 51, 52, 61, 160, 161, 164, 165};
            std::vector<uint8_t> m{kCodes[next() % std::size(kCodes)]};
            const size_t want = next();
            const size_t n = std::min(want, data_.size() - at_);
            m.insert(m.end(), data_.begin() + at_, data_.begin() + at_ + n);
            at_ += n;
            send(from, m);
            return false;
        }
        case OpInput: {
            lkv::proto::Input in;
            in.position = vec();
            in.velocity = vec();
            in.yaw = static_cast<float>(next()) * 3;
            in.pitch = static_cast<float>(next()) - 128;
            in.flags = static_cast<uint16_t>(next() * 0x101);
            in.slot = next();
            in.actions = static_cast<int16_t>(next());
            send(from, lkv::proto::encode(in));
            return false;
        }
        case OpShoot: {
            lkv::proto::Shoot s;
            s.weapon = static_cast<int16_t>(next() % 24);
            s.origin = vec();
            s.aim = {0, 0, 1};
            s.end = vec();
            const size_t claims = next() % 18;
            for (size_t i = 0; i < claims && i < lkv::proto::Shoot::kClaims; ++i) {
                const uint8_t b = next();
                s.claims.push_back({who(b), static_cast<uint8_t>(b >> 5), vec(), next()});
            }
            send(from, lkv::proto::encode(s));
            return false;
        }
        case OpThrow: {
            lkv::proto::Throw t;
            t.weapon = static_cast<int16_t>(next() % 24);
            t.position = vec();
            t.velocity = vec();
            send(from, lkv::proto::encode(t));
            return false;
        }
        case OpTick: update(now_ + static_cast<double>(next()) / 64); return true;
        case OpWait: now_ += static_cast<double>(next()) / 16; return false;
        case OpLeave:
            if (next() % 4 == 0) send(from, lkv::proto::encode(lkv::proto::LeaveMatch{}));
            return false;
        case OpPlace: {
            const bool use_key = next() % 3 != 0;
            const eng::Vec3 at = place();
            move_to(from, at, use_key, next());
            return false;
        }
        case OpUseSkill: {
            lkv::proto::UseSkill u;
            u.power = next() % 11;
            u.aim = aim(me);
            send(from, lkv::proto::encode(u));
            return false;
        }
        case OpHorrorItem: send(from, {uint8_t(lkv::proto::Msg::UseHorrorItem), uint8_t(next() % 9)}); return false;
        case OpPickClass: send(from, {uint8_t(lkv::proto::Msg::PickClass), uint8_t(next() % 8)}); return false;
        case OpCannon: {
            static constexpr uint8_t kCannons[8] = {0, 1, 2, 3, 4, 5, 6, 255};
            lkv::proto::CannonUse c;
            c.action = next() % 4;
            c.cannon = kCannons[next() % 8];
            c.aim = aim(me);
            send(from, lkv::proto::encode(c));
            return false;
        }
        case OpDrop: {
            const uint8_t slot = next() % 3;
            const uint16_t magazine = next16(), reserve = next16();
            lkv::proto::DropWeapon d{slot, magazine, reserve};
            send(from, lkv::proto::encode(d));
            return false;
        }
        case OpPickUp: {
            if (next() & 1) {
                const eng::Vec3 at = place();
                move_to(from, at, false, next());
            }
            lkv::proto::PickUpWeapon u{next16(), next16(), next16(), next16()};
            send(from, lkv::proto::encode(u));
            return false;
        }
        case OpRun: {
            const int ticks = 1 + next() % 32;
            const double dt = double(1 + next() % 32) / 120;
            for (int i = 0; i < ticks && match_->state() < Match::Ending; ++i) update(now_ + dt);
            return true;
        }
        case OpAimedShot: aimed_shot(from); return false;
        case OpRadio: send(from, {uint8_t(lkv::proto::Msg::Radio), uint8_t(next() % 5), uint8_t(next() % 9)}); return false;
        case OpSpray: {  // at a point in front of the eyes, with a normal of some length
            lkv::proto::Spray sp;
            const float angle = float(next()) * 0.0245f, reach = float(next()) * 2;
            sp.point = (me ? me->pos : eng::Vec3{}) + eng::Vec3{std::sin(angle) * reach, 150, std::cos(angle) * reach};
            sp.normal = eng::Vec3{0, 0, float(next()) / 100};
            send(from, lkv::proto::encode(sp));
            return false;
        }
        case OpDue:
        default: {
            const std::vector<double> due = due_times();
            const double t = due[next() % due.size()];
            static constexpr double kNear[4] = {-1e-3, 0, 1e-3, 0.5};
            const double to = t + kNear[next() % 4];
            if (std::isfinite(to) && to > now_ && to - now_ < 3600) now_ = to;
            update(now_);
            return true;
        }
        }
    }

    // ------------------------------------------------------------------------------------------
    // Invariants

    void dump() const {
        if (!match_) return;
        const Match& m = *match_;
        std::fprintf(stderr, "mode %u, objective %u, state %u, now %.4f, round %u, red %u, blue %u, at byte %zu\n",
                     unsigned(m.settings.mode), unsigned(objective()), unsigned(m.state()), now_,
                     unsigned(m.rounds_played), unsigned(m.red_score), unsigned(m.blue_score), at_);
        for (const auto& [id, p] : m.players) {
            std::fprintf(stderr,
                         "  player %u: team %u role %u kind %u alive %d left %d health %d/%d at (%.1f %.1f %.1f) "
                         "use %.4f score %u mode %u\n",
                         id, unsigned(p.team), unsigned(p.role), unsigned(p.undead_kind), int(p.alive), int(p.left),
                         p.health, p.max_health, p.pos.x, p.pos.y, p.pos.z, p.use_held_since, unsigned(p.score),
                         unsigned(p.mode_score));
        }
        for (const Match::Item& i : m.items) {
            std::fprintf(stderr,
                         "  item kind %u state %u owner %u index %u holder %u at (%.1f %.1f %.1f) r %.1f progress %.3f "
                         "timer %.4f\n",
                         unsigned(i.kind), unsigned(i.state), unsigned(i.owner), unsigned(i.index), i.holder,
                         i.position.x, i.position.y, i.position.z, i.radius, i.progress, i.timer);
        }
    }

    Before remember() const {
        Before b;
        b.red = match_->red_score;
        b.blue = match_->blue_score;
        b.swapped = match_->sides_swapped;
        for (const auto& [id, p] : match_->players) {
            b.tallies[id] = {p.score, p.mode_score, p.plunder, p.missions, p.kills, p.infections, p.rescues, p.mode_feats};
            b.alive[id] = p.alive;
        }
        return b;
    }

    static bool using_key(const Match::Player& p) { return p.use_held_since > 0; }
    static bool within(const eng::Vec3& at, const eng::Vec3& centre, float radius, float height = 200) {
        const float dx = at.x - centre.x, dz = at.z - centre.z;
        return dx * dx + dz * dz <= radius * radius && std::fabs(at.y - centre.y) <= height;
    }
    uint8_t objective() const { return match_->map ? match_->map->traits.objective : 0; }

    // Every mode event names the soldier and team the rules say: nobody scores a mission, an
    // objective or a point for someone else or for the other side.
    void observe(std::span<const uint8_t> bytes) {
        if (!match_ || bytes.empty()) return;
        ++messages_seen[bytes[0]];
        if (bytes[0] == uint8_t(lkv::proto::Msg::CannonFx)) {
            // Only the gunner fires, alive and at his cannon.
            lkv::proto::CannonFx fx;
            check(lkv::proto::decode(bytes, fx));
            const Match::Player* gunner = player(fx.soldier);
            const Match::Item* cannon = nullptr;
            for (const Match::Item& item : match_->items) {
                if (item.kind == Match::Item::ShipBattery && item.index == fx.cannon) cannon = &item;
            }
            check(gunner && cannon && cannon->holder == fx.soldier && gunner->alive && !gunner->left);
            check(eng::length(gunner->pos - cannon->position) <= 250);
            return;
        }
        if (bytes[0] != uint8_t(lkv::proto::Msg::ModeEvent)) return;
        lkv::proto::ModeEvent e;
        check(lkv::proto::decode(bytes, e));
        ++events_seen[e.kind % events_seen.size()];
        const Match::Player* s = e.soldier ? player(e.soldier) : nullptr;
        if (e.soldier != 0) check(s != nullptr);
        switch (e.kind) {
        case 0:
        case 1: check(s && s->alive && s->team == 0 && e.a == 0); break;
        case 2:
        case 3: check(s && s->alive && s->team == 1 && e.a == 1); break;
        case 4: check(e.a == 0); break;  // whoever last held the bomb, or nobody
        case 5:
            check(s && s->alive && s->team == e.a);
            check(e.a == 0 || (e.a == 1 && match_->settings.mode == 0 && objective() == 4));
            break;
        case 6: check(e.soldier == 0 && e.a == 2); break;
        case 7: check((e.soldier == 0 && e.a == 2) || (s && s->alive && s->team == 1 && e.a == 1)); break;
        case 8: check(s && s->alive && s->team == e.a && e.a < 2); break;
        case 9: check(s && s->team == 0 && s->role == 4); break;
        case 11: check(s && s->role == 1 && s->team == e.a); break;
        case 12: {
            const Match::Player* killer = player(e.value);
            check(s && s->undead() && s->team == 0 && killer && killer->undead());
            break;
        }
        case 13: check(s && s->role == 2 && s->team == 0); break;
        case 14: check(s && s->team == 0); break;
        case 15: check(e.soldier == 0 && e.a < 2); break;
        case 16:
            if (e.b == 0) check(e.soldier == 0 && e.a == 2);
            else check(s && s->alive && s->team == e.a && e.a < 2);
            break;
        case 17:
        case 18: check(s && s->alive && !s->undead() && s->team == e.a); break;
        case 19: check(s && s->undead() && s->team == e.a); break;
        case 20:
        case 21: check(s && s->team == e.a); break;
        case 22:
        case 23: check(s && s->undead()); break;
        case 24: check(e.soldier == 0); break;
        default: check(false);
        }
    }

    void check_records(const Before& before, bool ticked) {
        const Match& m = *match_;
        const bool horror = m.settings.mode == 6 || m.settings.mode == 10;
        const bool captains = m.settings.mode == 4 || m.settings.mode == 5;

        // Team scores only grow; at half time they change sides whole.
        if (m.sides_swapped && !before.swapped) {
            check(m.red_score >= before.blue && m.blue_score >= before.red);
        } else {
            check(m.red_score >= before.red && m.blue_score >= before.blue);
        }

        size_t dropped = 0, pickups = 0;
        for (const Match::Item& item : m.items) {
            check(item.kind <= Match::Item::ShipBattery);
            check(finite(item.position) && finite(item.nav_point));
            check(item.progress >= 0 && item.progress <= 1);
            if (item.kind == Match::Item::DroppedWeapon) {
                ++dropped;
                const lkv::WeaponDef* w = lkv::weapon_by_number(static_cast<uint16_t>(item.holder));
                check(w && w->slot <= 1);
                continue;
            }
            pickups += item.kind == Match::Item::Pickup;
            // Whoever holds an item is a soldier of this match (records are never erased).
            if (item.holder != 0) check(m.players.count(item.holder) == 1);
            const Match::Player* any = item.holder ? &m.players.at(item.holder) : nullptr;
            switch (item.kind) {
            case Match::Item::Bomb:
                // Only red plants; only blue defuses.
                if (item.state == 1) check(any && any->team == 0);
                if (item.state == 3 || item.state == 5) check(any && any->team == 1);
                if (item.state == 2 || item.state == 4) check(!any || any->team <= 1);
                break;
            case Match::Item::Carried:
                if (item.state == 1 || item.state == 3) {
                    check(any && (any->team == 0 || (any->team == 1 && m.settings.mode == 0 && objective() == 4)));
                }
                if (item.state == 0 || item.state == 2) check(item.holder == 0);
                break;
            case Match::Item::OccupyPoint: check(item.owner == 0 || item.owner == 2); break;
            case Match::Item::Stronghold: check(item.owner <= 2); break;
            case Match::Item::Treasure:
                if (item.state == 2) check(any && any->team <= 1);
                break;
            case Match::Item::ShipBattery:
                check(item.state == (item.holder ? 1 : 0));
                break;
            default: break;
            }
        }
        check(dropped <= 24 && pickups <= 12);
        for (const Match::Projectile& ball : m.projectiles) check(finite(ball.position) && finite(ball.velocity));

        for (const auto& [id, p] : m.players) {
            check(p.id == id);
            // Nothing a client sends puts a soldier somewhere integers cannot follow.
            check(finite(p.pos) && std::fabs(p.pos.x) <= 1e6f && std::fabs(p.pos.y) <= 1e6f && std::fabs(p.pos.z) <= 1e6f);
            check(p.launches.size() <= 4);
            if (!p.aim_history.empty()) check(p.aim_history.back().time - p.aim_history.front().time <= 1.0);
            check(p.hits <= p.shots + 64 * 1024);
            check(p.team <= 3 && p.role <= 4 && p.level >= 1 && p.level <= 3);
            if (p.team == 3) check(!p.alive && p.role == 0);  // a watcher never plays
            if (p.left) check(!p.alive);
            if (p.role == 4) check(!p.alive);
            // Health stays within what spawning, healing and evolving give (a leaver keeps his last).
            check(p.health >= 0);
            if (!p.left) check(int64_t(p.health) <= int64_t(std::max(p.max_health, 100)) * 3 / 2);
            if (p.alive) check(p.health >= 1);
            check(p.use_held_since <= now_);
            // The undead exist only in the horror modes, always on red; captains only where they are made.
            if (p.undead()) check(horror && p.team == 0 && p.undead_kind >= 1 && p.undead_kind < lkv::kUndeadKindCount);
            if (p.role == 1) check(captains);
            // What a soldier earned stays earned.
            const auto it = before.tallies.find(id);
            if (it != before.tallies.end()) {
                const Tally& t = it->second;
                check(p.score >= t.score && p.mode_score >= t.mode_score && p.plunder >= t.plunder);
                check(p.missions >= t.missions && p.kills >= t.kills && p.infections >= t.infections);
                check(p.rescues >= t.rescues && p.mode_feats >= t.mode_feats);
            }
        }

        if (ticked && m.state() == Match::Playing) check_after_rules(before);
    }

    // What a mode-rules pass leaves behind while the round goes on.
    void check_after_rules(const Before& before) {
        const Match& m = *match_;
        const auto was_alive = [&](uint32_t id) {
            const auto it = before.alive.find(id);
            return it != before.alive.end() && it->second;
        };
        size_t balls = 0;
        for (const Match::Item& item : m.items) {
            const Match::Player* h = item.holder ? m.find_player(item.holder) : nullptr;
            switch (item.kind) {
            case Match::Item::Bomb:
                if (item.state == 1) check(h && h->alive && h->team == 0 && using_key(*h) && within(h->pos, item.position, 250));
                if (item.state == 3) check(h && h->alive && h->team == 1 && using_key(*h) && within(h->pos, item.position, 200));
                break;
            case Match::Item::Carried:
                if (item.state == 1) check(h && h->alive);
                break;
            case Match::Item::Treasure:
                if (item.state == 2) {
                    check(h && h->alive && h->team <= 1 && using_key(*h) && within(h->pos, item.position, item.radius));
                }
                break;
            case Match::Item::Hostage:
                if (item.holder != 0) check(h && h->alive && !h->undead() && using_key(*h));
                break;
            case Match::Item::ShipBattery:
                // A gunner who is gone, dead or walked off has let go; a ball of this very pass
                // may have killed him after the release.
                if (item.holder != 0) {
                    check(h != nullptr);
                    check(h->alive ? eng::length(h->pos - item.position) <= 250 : was_alive(item.holder));
                }
                ++balls;
                break;
            default: break;
            }
        }
        // Each cannon fires at most every 3 s and a ball lives 10 s.
        check(m.projectiles.size() <= balls * 4);
    }
};

}  // namespace lkvs::fuzzing
