/*
 * Judges how fast players move, where their throws start and how they aim, to gather signs of
 * cheating. count_input runs for each accepted Input and updates the player's move counter and aim
 * history; is_swing_head_shot reads such a history, and anticheat_reasons turns the counters into
 * text. All state lives in the player's record.
 */
#include "Game/Server/Match/shot_stats.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/angles.h"

namespace lkvs {

bool input_speed_ok(const eng::Vec3& velocity) {
    const double vx = velocity.x, vz = velocity.z;
    return std::sqrt(vx * vx + vz * vz) <= kMaxInputSpeed;
}

bool move_too_far(const eng::Vec3& stored, const eng::Vec3& next, double last_check_at, double now) {
    // Silence counts for one second at most: 0.1 s allows 160 * 1.6 + 250 = 506 cm, and any gap
    // from 1 s up allows 2810 cm.
    const double dt = std::min(now - last_check_at, 1.0);
    const float reach = static_cast<float>(dt * kMaxInputSpeed);
    const float bound = reach * 1.6f + 250;
    return eng::length(next - stored) > bound;
}

float throw_start_reach(double since_input) {
    constexpr float kArmReach = 150;
    constexpr double kLongestGap = 0.5;
    // A negative gap counts as none; 0.1 s gives 150 + 256 = 406 cm.
    const double gap = std::clamp(since_input, 0.0, kLongestGap);
    return kArmReach + static_cast<float>(gap * kMaxInputSpeed * 1.6);
}

bool throw_start_ok(const eng::Vec3& eye, const eng::Vec3& start, double last_input_at, double now) {
    // Written so that a NaN start fails.
    return eng::length(start - eye) <= throw_start_reach(now - last_input_at);
}

void count_input(Match::Player& p, const eng::Vec3& next, float yaw, float pitch, double now) {
    // A check time of 0 means no earlier Input to measure from. p.pos must still be the old
    // position here.
    if (p.alive && p.last_move_check_at > 0 && move_too_far(p.pos, next, p.last_move_check_at, now))
        ++p.impossible_moves;
    p.last_move_check_at = now;
    p.aim_history.push_back({now, yaw, pitch});
    while (!p.aim_history.empty() && now - p.aim_history.front().time > 1.0) p.aim_history.pop_front();
}

bool is_swing_head_shot(const std::deque<Match::AimSample>& history, float yaw, float pitch, double now) {
    if (history.empty()) return false;
    const Match::AimSample& oldest = history.front();
    if (now - oldest.time > 0.251) return false;
    // Wrapping makes a turn from 170 to -170 count as 20 degrees. Yaw and pitch are added, so 20
    // and 10 reach the limit.
    const double dy = lkv::wrap_degrees(static_cast<double>(yaw) - oldest.yaw);
    return std::fabs(dy) + std::fabs(static_cast<double>(pitch) - oldest.pitch) >= 30.0;
}

std::string anticheat_reasons(const Match::Player& s, const MatchOptions& o) {
    const uint32_t kills = s.kills, head_shots = s.head_shots;
    std::string out;
    auto add = [&out](std::string text) {
        if (!out.empty()) out += "; ";
        out += text;
    };
    // Widened to 64 bits because a negative threshold compared with an unsigned count would turn
    // into a huge number.
    const auto at_least = [](uint32_t value, int32_t threshold) {
        return static_cast<int64_t>(value) >= static_cast<int64_t>(threshold);
    };
    if (at_least(kills, o.ac_min_kills) &&
        static_cast<float>(head_shots) >= static_cast<float>(kills) * o.ac_headshot_ratio)
        add(eng::format("%u of %u kills were head shots", head_shots, kills));
    // Multiplying instead of dividing keeps a zero count harmless; under 60 shots the hit ratio is
    // not judged.
    if (s.shots >= 60 && static_cast<float>(s.hits) >= static_cast<float>(s.shots) * o.ac_hit_ratio)
        add(eng::format("hit %u of %u shots", s.hits, s.shots));
    if (at_least(s.swing_head_shots, o.ac_swing_headshots))
        add(eng::format("%u head shots a moment after a 30-degree swing", s.swing_head_shots));
    if (at_least(s.impossible_moves, o.ac_impossible_moves))
        add(eng::format("moved further than possible %u times", s.impossible_moves));
    if (at_least(s.unseen_hits, o.ac_hidden_hits)) add(eng::format("%u hits on soldiers out of sight", s.unseen_hits));
    return out;
}

}  // namespace lkvs
