#pragma once
// Shot statistics against cheating: counters of each player's record that rise on patterns a fair
// player rarely makes, judged once per player against the server's thresholds. The rules that
// count and judge them live here so they can be tested on a bare player record.
#include <cstdint>
#include <deque>
#include <string>

#include "Engine/Core/vec3.h"
#include "Game/Rules/movement.h"
#include "Game/Server/Match/match.h"

namespace lkvs {

struct MatchOptions;

// The map's box and what lies far outside it are shared with the client's snapshots.
using lkv::far_outside;
using lkv::kFarLimit;
using lkv::kFarOutside;
using lkv::MoveBounds;

// Horizontal speed above which an Input is dropped whole (cm/s).
inline constexpr float kMaxInputSpeed = 1600;

// The horizontal speed √(vx² + vz²) is at most 1600 cm/s (NaN is not).
bool input_speed_ok(const eng::Vec3& velocity);
// Farther from the stored position than dt × 1600 × 1.6 + 250 cm, dt = min(now − last check, 1).
bool move_too_far(const eng::Vec3& stored, const eng::Vec3& next, double last_check_at, double now);

// How far from the thrower's eye a throw may start (cm): an arm's reach of 150, plus as far as a
// move may carry him (1600 × 1.6 cm/s, the move check's speed) since his last Input, counting at
// most half a second of it. At most 1430 cm, however long he stays silent.
float throw_start_reach(double since_input);
// The throw starts within throw_start_reach of the eye.
bool throw_start_ok(const eng::Vec3& eye, const eng::Vec3& start, double last_input_at, double now);

// The counting part of an accepted Input, before it is stored: the speed check against the stored
// position (alive players with an earlier check only), the check time, and the aim sample with
// the history trimmed to one second.
void count_input(Match::Player& player, const eng::Vec3& next, float yaw, float pitch, double now);

// A head hit a moment after a fast swing: the oldest aim sample is at most 0.251 s old and the
// aim has turned by 30 degrees or more (yaw wrapped) since.
bool is_swing_head_shot(const std::deque<Match::AimSample>& history, float yaw, float pitch, double now);

// The reasons the thresholds give, in order and joined with "; "; empty when none.
std::string anticheat_reasons(const Match::Player& player, const MatchOptions& options);

}  // namespace lkvs
