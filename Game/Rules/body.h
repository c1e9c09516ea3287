#pragma once
// A soldier's body and movement records shared by the server, the bots and the client.
#include <cstdint>

#include "Engine/Core/vec3.h"

namespace lkv {

// Action bits of a movement command.
enum ActionFlags : uint16_t { ActJump = 0x4, ActCrouch = 0x8, ActWalk = 0x10, ActUse = 0x40 };

// A soldier's 16-bit state bits.
enum StateFlags : uint16_t {
    StAlive = 0x1,
    StCrouched = 0x2,
    StOnGround = 0x4,
    StReloading = 0x8,
    StScoped = 0x10,
    StFiring = 0x20,
    StWalking = 0x40,
    StSnapshotsOnly = 0x80,
    StLadder = 0x100,
};

struct BodySize {
    float radius = 18;
    float stand_height = 178;
    float crouch_height = 141;
    float third_height = 118;  // the third stance: crouched in the air
    float stand_eye = 164;
    float crouch_eye = 127;

    // Standing; third stance when crouched and off the ground; else crouching.
    float height(uint16_t state_flags) const;
    float eye_height(uint16_t state_flags) const;
};

// 26 floats: the body, then the movement constants of lkv::move_soldier.
struct MoveParams : BodySize {
    float step_height = 45;
    float run_speed = 708;  // times the force's speed factor
    float back_factor = 0.82f;     // backward and sideways
    float walk_factor = 0.55f;
    float crouch_factor = 0.45f;
    float ground_accel = 14;       // 1/s
    float max_speed = 1600;        // the server's horizontal bound, cm/s
    float stance_rate = 5.2f;      // stance blend per second
    float ladder_speed = 200;      // cm/s
    float gravity = 2000;          // cm/s²
    float jump_speed = 688;        // cm/s: apex 118 cm after 0.34 s
    float max_fall = 4000;         // cm/s
    float jump_rearm = 0.15f;      // s between a landing or a jump and the next jump
    float floor_normal_y = 0.68f;  // least up-component of a walkable floor's normal
    float air_accel = 300;         // cm/s²
    float slide_passes = 4;
    float ladder_reach = 14;       // cm
    float unstick_reach = 48;      // cm
    float ladder_push = 220;       // cm/s off a ladder by a jump
    float ladder_side_factor = 0.35f;

    static constexpr int kCount = 26;
    // The i-th of the 26 floats (0 out of range).
    float at(int i) const;

    // The rise of a step between two positions beyond what the walkable slope explains, when
    // it is 4 to step height + 4 cm; else 0.
    float can_reach(const eng::Vec3& from, const eng::Vec3& to) const;
    static float can_reach(const MoveParams& p, const eng::Vec3& from, const eng::Vec3& to) {
        return p.can_reach(from, to);
    }
};
static_assert(sizeof(MoveParams) == MoveParams::kCount * sizeof(float));

// A soldier's movement state, stepped by the mover; zero at first.
struct MotionState {
    eng::Vec3 position;  // feet
    eng::Vec3 velocity;  // cm/s
    bool on_ground = false;
    bool crouched = false;
    uint8_t ground_kind = 0;  // collision kind under the feet
    bool on_ladder = false;   // touching collision of kind 10
    bool third_stance = false;
    float crouch_blend = 0;   // 0..1
    float third_blend = 0;    // 0..1
    float jump_time = 0;      // seconds since the last jump (counted up to 1000)
    float land_time = 0;      // seconds since the last landing (counted up to 1000)
    float fall_start_y = 0;   // height where the current fall began
    float fall_speed = 0;     // fastest downward speed of the current fall
};
using MoveState = MotionState;

struct MoveInput {
    float yaw = 0, pitch = 0;      // degrees
    float forward = 0, side = 0;   // -1..1, relative to the yaw
    uint16_t actions = 0;          // ActionFlags
};

struct MoveResult {
    bool jumped = false;
    bool landed = false;
    float landing_speed = 0;
    bool stepped = false;
    bool blocked = false;
};

}  // namespace lkv
