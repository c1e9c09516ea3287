#pragma once
// Drives a running match with arbitrary client messages: four players and a bot on a small walled
// floor, each step a raw or shaped in-match message from one of them, a tick, or a leave. Used by
// the libFuzzer target and by a test that runs it over pseudo-random inputs. After every step
// the match's own records must still hold together; a broken one aborts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/server_map.h"

namespace lkvs::fuzzing {

inline void check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "match_fuzz_driver.h:%d: a record no longer holds together\n", line);
    std::abort();
}

// A 40 x 40 m floor with a wall box in the middle, as collision and sight.
inline std::shared_ptr<const ServerMap> small_map() {
    static const std::shared_ptr<const ServerMap> map = [] {
        auto m = std::make_shared<ServerMap>();
        m->name = "fuzz";
        std::vector<eng::Vec3> v;
        std::vector<uint32_t> idx;
        auto quad = [&](eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d) {
            const uint32_t base = static_cast<uint32_t>(v.size());
            v.insert(v.end(), {a, b, c, d});
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        };
        quad({-2000, 0, -2000}, {-2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, -2000});
        const float lo = -200, hi = 200, top = 300;
        quad({lo, 0, lo}, {hi, 0, lo}, {hi, top, lo}, {lo, top, lo});
        quad({lo, 0, hi}, {lo, top, hi}, {hi, top, hi}, {hi, 0, hi});
        quad({lo, 0, lo}, {lo, top, lo}, {lo, top, hi}, {lo, 0, hi});
        quad({hi, 0, lo}, {hi, 0, hi}, {hi, top, hi}, {hi, top, lo});
        quad({lo, top, lo}, {hi, top, lo}, {hi, top, hi}, {lo, top, hi});
        m->collision.build(v, idx, {});
        m->sight.build(v, idx, {});
        m->bounds_min = m->collision.bounds_min();
        m->bounds_max = m->collision.bounds_max();
        return m;
    }();
    return map;
}

class MatchDrive {
public:
    static constexpr uint32_t kHumans = 4;

    explicit MatchDrive(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::remove_all(folder / "accounts", ec);
        ServerOptions o;
        o.service_address = "https://kesl.test/";
        o.accounts_dir = folder / "accounts";
        o.staff_file = folder / "staff.cfg";
        o.channels_file = folder / "channels.cfg";
        o.recordings_dir = "";
        o.unbound = true;
        o.identity_required = false;
        o.seed = 1;
        o.wall_clock = [] { return int64_t{1'700'000'000}; };
        check(server_.start(o, nullptr));
    }

    void run(std::span<const uint8_t> data) {
        at_ = 0;
        data_ = data;
        room_.settings.mode = static_cast<uint8_t>(next() % 12);
        match_ = std::make_unique<Match>(server_, room_, "fuzz");
        match_->map = small_map();
        match_->state_ = Match::Playing;
        for (uint32_t n = 1; n <= kHumans + 1; ++n) add(n == kHumans + 1 ? Match::kBotIdBase + 1 : n, n);
        while (at_ < data_.size()) {
            step();
            check_records();
        }
        match_.reset();
    }

private:
    Server server_;
    Room room_;
    std::unique_ptr<Match> match_;
    std::span<const uint8_t> data_;
    size_t at_ = 0;
    double now_ = 1000;

    uint8_t next() { return at_ < data_.size() ? data_[at_++] : 0; }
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

    void add(uint32_t id, uint32_t n) {
        Match::Player p;
        p.id = id;
        p.name = "F" + std::to_string(id);
        p.team = static_cast<uint8_t>(n % 2);
        p.alive = true;
        p.loaded = true;
        p.health = 100;
        p.pos = {static_cast<float>(n) * 300 - 900, 0, -600};
        p.spawned_at = now_ - 100;
        p.spawns = 1;
        p.spray = 2;
        p.loadout.weapons = {0, 13, 14, 15, 17, lkv::Loadout::kEmpty};
        p.base_loadout = p.loadout;
        match_->players[id] = std::move(p);
    }

    uint32_t someone(uint8_t b) {
        const uint32_t pick = 1 + b % (kHumans + 2);
        return pick == kHumans + 1 ? Match::kBotIdBase + 1 : pick;  // kHumans + 2: nobody
    }

    void send(uint32_t from, const std::vector<uint8_t>& bytes) { match_->dispatch(from, bytes, now_); }

    void step() {
        const uint8_t head = next();
        const uint32_t from = someone(head);
        switch ((head >> 3) % 8) {
        case 0: {  // any bytes
            const size_t want = next();  // read before the bytes left are counted
            const size_t n = std::min(want, data_.size() - at_);
            match_->dispatch(from, data_.subspan(at_, n), now_);
            at_ += n;
            break;
        }
        case 1: {  // any bytes behind an in-match code
            static constexpr uint8_t kCodes[] = {19, 20, 21, 22, 23, 24, 51, 52, 61, 160, 161, 164, 165};
            std::vector<uint8_t> m{kCodes[next() % std::size(kCodes)]};
            const size_t want = next();  // read before the bytes left are counted
            const size_t n = std::min(want, data_.size() - at_);
            m.insert(m.end(), data_.begin() + at_, data_.begin() + at_ + n);
            at_ += n;
            send(from, m);
            break;
        }
        case 2: {
            lkv::proto::Input in;
            in.position = vec();
            in.velocity = vec();
            in.yaw = static_cast<float>(next()) * 3;
            in.pitch = static_cast<float>(next()) - 128;
            in.flags = static_cast<uint16_t>(next() * 0x101);
            in.slot = next();
            in.actions = static_cast<int16_t>(next());
            send(from, lkv::proto::encode(in));
            break;
        }
        case 3: {
            lkv::proto::Shoot s;
            s.weapon = static_cast<int16_t>(next() % 24);
            s.origin = vec();
            s.aim = {0, 0, 1};
            s.end = vec();
            const size_t claims = next() % 18;
            for (size_t i = 0; i < claims && i < lkv::proto::Shoot::kClaims; ++i) {
                const uint8_t b = next();
                s.claims.push_back({someone(b), static_cast<uint8_t>(b >> 5), vec(), next()});
            }
            send(from, lkv::proto::encode(s));
            break;
        }
        case 4: {
            lkv::proto::Throw t;
            t.weapon = static_cast<int16_t>(next() % 24);
            t.position = vec();
            t.velocity = vec();
            send(from, lkv::proto::encode(t));
            break;
        }
        case 5: match_->update(now_ += static_cast<double>(next()) / 64); break;
        case 6: now_ += static_cast<double>(next()) / 16; break;
        default:
            if (next() % 4 == 0) send(from, lkv::proto::encode(lkv::proto::LeaveMatch{}));
            break;
        }
    }

    void check_records() {
        size_t dropped = 0;
        for (const Match::Item& item : match_->items) {
            if (item.kind != Match::Item::DroppedWeapon) continue;
            ++dropped;
            const lkv::WeaponDef* w = lkv::weapon_by_number(static_cast<uint16_t>(item.holder));
            check(w && w->slot <= 1);
            check(std::isfinite(item.position.x) && std::isfinite(item.position.y) && std::isfinite(item.position.z));
        }
        check(dropped <= 24);
        for (const auto& [id, p] : match_->players) {
            check(p.id == id);
            // Nothing a client sends puts a soldier somewhere integers cannot follow.
            check(std::fabs(p.pos.x) <= 1e6f && std::fabs(p.pos.y) <= 1e6f && std::fabs(p.pos.z) <= 1e6f);
            check(p.launches.size() <= 4);
            if (!p.aim_history.empty()) check(p.aim_history.back().time - p.aim_history.front().time <= 1.0);
            check(p.hits <= p.shots + 64 * 1024);
            if (p.alive) check(p.health >= 1 || p.health == 0);
        }
    }
};

}  // namespace lkvs::fuzzing
