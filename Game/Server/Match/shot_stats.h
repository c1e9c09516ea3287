#pragma once
// Shot statistics against cheating: counters that rise on patterns a fair player rarely makes,
// judged once per player against the server's thresholds. The match owns the counters (one set
// per player); the rules that count and judge them live here so they can be tested alone.
#include <cstdint>
#include <deque>
#include <string>

#include "Engine/Core/vec3.h"

namespace lkvs {

struct ServerOptions;

struct AimSample {
    double time = 0;
    float yaw = 0, pitch = 0;
};

// The counters and the state they are counted from; zero at creation, never reset in a match.
struct ShotStats {
    uint32_t shots = 0;
    uint32_t hits = 0;
    uint32_t swing_head_shots = 0;
    uint32_t impossible_moves = 0;
    uint32_t unseen_hits = 0;
    std::deque<AimSample> aim_history;  // oldest first, none older than 1 s when one is added
    double last_move_check_at = 0;
    bool judged = false;
};

// The map's box; positions beyond it by more than kFarOutside count as impossible moves.
struct MoveBounds {
    bool mapped = false;  // without a map only kFarLimit applies
    eng::Vec3 min, max;
};

// Horizontal speed above which an Input is dropped whole (cm/s).
inline constexpr float kMaxInputSpeed = 1600;
// How far outside the map's box a position may lie before it is an impossible move (cm); without
// a map, positions beyond kFarLimit on any axis are.
inline constexpr float kFarOutside = 5000;
inline constexpr float kFarLimit = 1e6f;

// The horizontal speed √(vx² + vz²) is at most 1600 cm/s (NaN is not).
bool input_speed_ok(const eng::Vec3& velocity);
// Farther from the stored position than dt × 1600 × 1.6 + 250 cm, dt = min(now − last check, 1).
bool move_too_far(const eng::Vec3& stored, const eng::Vec3& next, double last_check_at, double now);
// The position lies far outside the bounds (or beyond kFarLimit).
bool far_outside(const eng::Vec3& position, const MoveBounds& bounds);

// The counting part of an accepted Input: the speed check (alive players with an earlier check
// only), the check time, and the aim sample with the history trimmed to one second.
void count_input(ShotStats& stats, bool alive, const eng::Vec3& stored, const eng::Vec3& next, float yaw,
                 float pitch, double now);

// A head hit a moment after a fast swing: the oldest aim sample is at most 0.251 s old and the
// aim has turned by 30 degrees or more (yaw wrapped) since.
bool is_swing_head_shot(const std::deque<AimSample>& history, float yaw, float pitch, double now);

// The reasons the thresholds give, in order and joined with "; "; empty when none.
std::string anticheat_reasons(uint32_t kills, uint32_t head_shots, const ShotStats& stats,
                              const ServerOptions& options);

}  // namespace lkvs
