#pragma once
// The soldier mover: a box swept over the collision tree. One code path serves the client's own
// soldier at 64 steps a second, the server's checks of what a client claims and the bots, so it
// holds no randomness and no globals: the same inputs give the same bits.
#include "Engine/Core/bvh.h"
#include "Game/Rules/body.h"

namespace lkv {

// The map's box; positions beyond it by more than kFarOutside cannot be stood on.
struct MoveBounds {
    bool mapped = false;  // without a map only kFarLimit applies
    eng::Vec3 min, max;
};

// How far outside the map's box a position may lie before nothing can stand there (cm); without
// a map, positions beyond kFarLimit on any axis are.
inline constexpr float kFarOutside = 5000;
inline constexpr float kFarLimit = 1e6f;

// The position lies far outside the bounds (or beyond kFarLimit); NaN lies outside too.
bool far_outside(const eng::Vec3& position, const MoveBounds& bounds);

// The collision kind of ladders (a soldier touching one may climb it).
constexpr uint8_t kLadderKind = 10;

// Advances the state by `seconds` under the command: nothing for a step of 0 or less or not
// finite; a step above 0.25 s is cut to 0.25. The step runs as ceil(seconds × 64) equal
// substeps, so one 1/32 s call leaves the same state as two 1/64 s calls. Non-finite command
// values read as 0, a non-finite speed factor as 1; the factor is kept within 0..4.
MoveResult move_soldier(MotionState& state, const MoveInput& input, float seconds, const MoveParams& params,
                        const eng::Bvh& tree, float speed_factor);

inline void move_soldier(MoveResult& result, MotionState& state, const MoveInput& input, float seconds,
                         const MoveParams& params, const eng::Bvh& tree, float speed_factor) {
    result = move_soldier(state, input, seconds, params, tree, speed_factor);
}

}  // namespace lkv
