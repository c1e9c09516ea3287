// Stand-in until the in-match messages, hits and deaths land: LoadDone and LeaveMatch only, no
// shot is judged, nobody is hurt. The change that implements them deletes this file.
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/server_map.h"

namespace lkvs {

namespace {
thread_local std::mt19937_64 thread_rng{0x5eed};
}

void seed_thread_random(uint64_t seed) { thread_rng.seed(seed); }
double random_unit() { return double(thread_rng() >> 11) * 0x1.0p-53; }

void Match::dispatch(uint32_t peer, std::span<const uint8_t> message, double now) {
    Player* p = find_player(peer);
    if (!p || message.empty()) return;
    const auto code = lkv::proto::Msg(message[0]);
    if (code == lkv::proto::Msg::LoadDone && !p->loaded) {
        p->loaded = true;
        if (state_ != Loading) {
            set_seat_state(peer, 4);
            lkv::proto::MatchBegin b;
            b.tick = tick;
            send_to(peer, lkv::proto::encode(b), true);
            if (state_ == Playing) p->respawn_at = now;
        }
    } else if (code == lkv::proto::Msg::LeaveMatch) {
        remove_player(peer, true);
    }
}

void Match::anticheat_summary(Player& player) { player.judged = true; }

bool Match::line_of_sight(const Player& viewer, const Player& target) const {
    if (!map) return true;
    const eng::Vec3 eye = viewer.pos + eng::Vec3{0, move.eye_height(viewer.action_bits), 0};
    const float h = move.height(target.action_bits);
    const float dx = target.pos.x - viewer.pos.x, dz = target.pos.z - viewer.pos.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    eng::Vec3 side{1, 0, 0};
    if (len >= 1e-8f) {
        const eng::Vec3 s{-dz / len, 0, dx / len};
        if (std::sqrt(s.x * s.x + s.z * s.z) >= 1e-3f) side = s;
    }
    const auto clear = [this](const eng::Vec3& a, const eng::Vec3& b, float near) {
        eng::Bvh::Hit hit;
        map->sight.ray_cast(hit, a, b);
        if (hit.fraction >= 1 && !hit.start_solid) return true;
        const eng::Vec3 d = hit.position - b;
        return near > 0 && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < near;
    };
    std::vector<eng::Vec3> eyes{eye};
    for (const eng::Vec3& e : {eye + side * 30.0f, eye - side * 30.0f}) {
        if (clear(eye, e, 0)) eyes.push_back(e);
    }
    const eng::Vec3 targets[5] = {target.pos + eng::Vec3{0, h - 12, 0}, target.pos + eng::Vec3{0, 0.65f * h, 0},
                                  target.pos + eng::Vec3{0, 20, 0},
                                  target.pos + eng::Vec3{0, 0.7f * h, 0} + side * 24.0f,
                                  target.pos + eng::Vec3{0, 0.7f * h, 0} - side * 24.0f};
    for (const eng::Vec3& e : eyes) {
        for (const eng::Vec3& t : targets) {
            if (clear(e, t, 15)) return true;
        }
    }
    return false;
}

bool Match::is_enemy(const Player& a, const Player& b) const {
    return a.id != b.id && (!mode.team || a.team != b.team);
}

void Match::apply_damage(Player&, Player&, int32_t, uint8_t, uint16_t, bool, double, uint16_t) {}
void Match::on_death(Player&, Player&, uint16_t, uint16_t, double) {}
void Match::drop_weapon(Player&, uint8_t, uint16_t, uint16_t, const eng::Vec3&, double) {}

}  // namespace lkvs
