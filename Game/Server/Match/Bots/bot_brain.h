#pragma once
// A bot's whole decision state, held by its player record (null for humans), and the skill rows
// its choices read. The brain outlives the bot's deaths; a respawn resets part of it.
#include <array>
#include <cstdint>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Server/World/path_follower.h"

namespace lkvs {

// One difficulty: Easy, Normal, Hard, Target (a training dummy that never fires).
struct BotSkill {
    float reaction;        // seconds from taking a target to the first shot (scaled 0.75..1.25)
    float turn_rate;       // degrees per second of aiming turn
    float aim_error;       // radius of the per-target aim offset, degrees
    float settle;          // seconds over which that offset shrinks to a quarter
    float recoil_control;  // share of the recoil corrected for (and avoided)
    float head_chance;     // chance of aiming at the head
    float burst;           // burst length, seconds (scaled 0.6..1.4)
    float pause;           // pause between bursts, seconds (scaled 0.6..1.4)
    float hearing;         // per tick, hearing × 60 in 1000 to hear a shot
};

inline constexpr std::array<BotSkill, 4> kBotSkills{{
    {0.6f, 240, 7, 1.4f, 0, 0.05f, 0.25f, 0.45f, 0.4f},
    {0.34f, 420, 4, 1.0f, 0.45f, 0.15f, 0.35f, 0.3f, 0.8f},
    {0.2f, 720, 2.2f, 0.7f, 0.8f, 0.35f, 0.5f, 0.18f, 1.0f},
    {1e9f, 120, 0, 1.0f, 0, 0, 0, 1.0f, 0},
}};

inline constexpr uint8_t kBotTarget = 3;

inline const BotSkill& bot_skill(uint8_t skill) { return kBotSkills[skill < 3 ? skill : 3]; }

class BotBrain {
public:
    uint8_t skill = 0;
    uint64_t rng = 0x9E3779B97F4A7C15ull;  // xorshift64*; never 0
    PathFollower follower;
    int32_t goal_node = -1;
    double next_replan = 0;
    eng::Vec3 stuck_anchor;
    double stuck_anchor_time = 0;
    int32_t stuck_count = 0;
    double wander_until = 0;   // objectives are ignored until then
    uint8_t hold_still = 0;    // no routes planned nor walked
    uint8_t practice_motion = 0;  // 0 none, 1 strafe crouching, other: strafe standing
    eng::Vec3 objective_point{1e9f, 0, 0};
    int32_t objective_node = -1;  // cached goal node near the objective point
    uint32_t target = 0;          // enemy being engaged, 0 none
    double target_since = 0;
    double fire_after = 0;  // end of the reaction delay
    uint8_t head_aim = 0;
    float yaw_error = 0, pitch_error = 0;  // degrees, drawn per target
    float view_yaw = 0, view_pitch = 0;    // degrees
    double burst_until = 0;  // 0: not firing
    double pause_until = 0;
    double strafe_change = 0;
    int32_t strafe_direction = 1;
    eng::Vec3 last_known_point;  // where a lost or heard enemy was
    double investigate_until = 0;
    int32_t magazine = 0;     // cartridges left in the primary weapon
    double next_shot = 0;     // undead bots: the next blow
    double reload_until = 0;
    float recoil = 0;         // degrees of upward kick
    float spread = 0;         // degrees of cone widening

    // One xorshift64* step: the upper 32 bits of the scrambled state.
    uint32_t draw() {
        rng ^= rng >> 12;
        rng ^= rng << 25;
        rng ^= rng >> 27;
        return uint32_t((rng * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t draw(uint32_t bound) { return bound ? draw() % bound : 0; }
    // A draw reduced modulo 1000, over 1000: [0, 0.999].
    float draw_unit() { return float(draw(1000)) / 1000.0f; }
};

// Route searches every bot of a match may run in one match update, together: each may expand up to
// NavGrid::kMaxExpansions nodes, so the cap keeps a crowd of replanning bots from stalling a tick.
inline constexpr uint32_t kBotSearchesPerTick = 1;

}  // namespace lkvs
