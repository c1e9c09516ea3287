// Stand-in until the bots' hit scan lands: the same trace through the soldiers' hit boxes.
#include <algorithm>
#include <cmath>

#include "Game/Server/Match/match.h"

namespace lkvs {

// Finds the nearest living enemy along a ray by clipping it against three upright boxes per
// soldier, one axis at a time. Each hit shortens the reach for the boxes after it. Distances count
// in lengths of direction, so it should be a unit vector. On a miss, victim and zone stay
// untouched and distance is max_distance.
bool Match::ray_hits_player(const Player& shooter, const eng::Vec3& origin, const eng::Vec3& direction,
                            float max_distance, uint32_t& victim, uint8_t& zone, float& distance) const {
    // A huge number instead of infinity keeps 0 * inverse at 0, not NaN, when the ray runs along a
    // box face.
    auto inverse = [](float c) { return c == 0 ? 1e30f : 1.0f / c; };
    const float inv[3] = {inverse(direction.x), inverse(direction.y), inverse(direction.z)};
    const float from[3] = {origin.x, origin.y, origin.z};
    float best = max_distance;
    bool any = false;
    for (const auto& [id, q] : players) {
        if (id == shooter.id || q.left || !q.alive || q.team == 3 || !is_enemy(shooter, q)) continue;
        const float h = move.height(q.action_bits);
        const eng::Vec3 f = q.pos;
        struct Box {
            uint8_t zone;
            eng::Vec3 lo, hi;
        };
        // Stacked from the feet at q.pos: with h = 180, zone 5 spans 0 to 86.4, zone 2 up to 154,
        // zone 1 up to 178.
        const Box boxes[3] = {
            {1, {f.x - 10, f.y + h - 26, f.z - 10}, {f.x + 10, f.y + h - 2, f.z + 10}},
            {2, {f.x - 20, f.y + 0.48f * h, f.z - 20}, {f.x + 20, f.y + h - 26, f.z + 20}},
            {5, {f.x - 18, f.y, f.z - 18}, {f.x + 18, f.y + 0.48f * h, f.z + 18}},
        };
        for (const Box& b : boxes) {
            const float lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
            float t0 = 0, t1 = best;
            bool miss = false;
            for (int a = 0; a < 3 && !miss; ++a) {
                float t_lo = (lo[a] - from[a]) * inv[a], t_hi = (hi[a] - from[a]) * inv[a];
                float near = std::min(t_lo, t_hi), far = std::max(t_lo, t_hi);
                if (std::isnan(near)) near = -1e30f;
                if (std::isnan(far)) far = 1e30f;
                t0 = std::max(t0, near);
                t1 = std::min(t1, far);
                miss = t0 > t1;
            }
            // A ray starting inside a box hits at 0; on a tie the earlier box stays.
            if (miss || !(t0 >= 0) || !(t0 < best)) continue;
            best = t0;
            victim = id;
            zone = b.zone;
            any = true;
        }
    }
    distance = best;
    return any;
}

}  // namespace lkvs
