#pragma once
// The match's short-lived visual effects: decals on the world (bullet, blood and scorch marks),
// camera-facing puffs, the bursts of throwables, and the slots of the effect art they draw with.
#include <cstddef>
#include <cstdint>

#include "Engine/Core/vec3.h"
#include "Game/Render/World/texture_loader.h"

namespace lkv {

// A decal on the world.
struct Mark {
    eng::Vec3 point;
    eng::Vec3 normal;
    const TextureLoader::Entry* picture = nullptr;
    float size = 0;
    float rotation = 0;  // radians
    uint32_t colour = 0xFFFFFFFFu;
};

// A camera-facing particle; one born in the future neither moves nor shows until then.
struct Puff {
    eng::Vec3 position;
    eng::Vec3 velocity;  // cm/s
    const TextureLoader::Entry* picture = nullptr;
    double birth = 0;
    float life = 0;
    float start_size = 0, end_size = 0;
    float rotation = 0;  // radians
    float spin = 0;      // radians a second
    uint32_t colour = 0xFFFFFFFFu;
    uint8_t alpha = 1;   // 1 painted over by alpha, 0 added
};

// The burst of an explosive or a flash.
struct Blast {
    eng::Vec3 position;
    double time = 0;
    uint8_t explosion = 1;  // 0 a flash
};

// How many of each the world keeps; the oldest go first. Marks and puffs are the game's own
// figures; blasts and smoke clouds are bounded so that a flood of bursts cannot pile up sprites.
constexpr size_t kMaxMarks = 220;
constexpr size_t kMaxPuffs = 400;
constexpr size_t kMaxBlasts = 64;
constexpr size_t kMaxSmokes = 32;
constexpr float kBlastLife = 1.4f;
constexpr double kSmokeLife = 16;

// The slots of `GameWorld::effect_art`, in the order of the art table.
namespace effect_slot {
constexpr size_t bullet_marks = 0;     // three
constexpr size_t blood_marks = 3;      // six
constexpr size_t scorch = 9;
constexpr size_t blood_puff = 10;
constexpr size_t blood_clot = 11;
constexpr size_t impact_smoke = 12;
constexpr size_t impact_dust = 13;
constexpr size_t fireball = 14;
constexpr size_t burst_flash = 15;
constexpr size_t explosion_frames = 16;  // thirteen
constexpr size_t smoke_cloud = 29;
constexpr size_t blob_shadow = 30;
constexpr size_t step_dust = 31;         // three
constexpr size_t grass = 34;
constexpr size_t snow = 35;
constexpr size_t water_splash = 36;
constexpr size_t water_drops = 37;
constexpr size_t count = 38;
constexpr size_t explosion_frame_count = 13;
}  // namespace effect_slot

// A random number in [0, 1) from the next output of a generator: its top 24 bits.
template <typename Rng>
float unit_random(Rng& rng) {
    return float(uint32_t(rng()) >> 8) * (1.0f / 16777216.0f);
}

// The seed of a smoke cloud's private generator: its start in milliseconds, low 32 bits.
uint32_t smoke_seed(double start);

}  // namespace lkv
