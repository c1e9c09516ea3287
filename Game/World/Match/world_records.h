#pragma once
// The small records the match world keeps in its lists: what is in flight, what the feeds and the
// death screen show, what lies on the walls, the hit tallies, and the mode's entries.
#include <cstdint>
#include <deque>
#include <string>

#include "Engine/Core/vec3.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/sides.h"

namespace lkv {

struct Grenade {
    eng::Vec3 position;
    eng::Vec3 velocity;
    float fuse = 0;
    uint16_t weapon = kNoWeaponNumber;
    uint8_t own = 0;
    double last_bounce = -10;
    float spin = 0;
};

struct Tracer {
    eng::Vec3 start;
    eng::Vec3 end;
    double time = 0;
    uint8_t local = 0;
    uint32_t shooter = 0;
};

// The longest a remote soldier is carried along his velocity past his last snapshot (s).
inline constexpr float kExtrapolationLimit = 0.15f;

struct SnapshotEntry {
    double time = 0;
    eng::Vec3 position;
    eng::Vec3 velocity;
    float yaw = 0;
    float pitch = 0;
    uint16_t flags = 0;
};

struct KillFeedEntry {
    std::string killer_name;
    std::string victim_name;
    uint32_t killer = 0;
    uint32_t victim = 0;
    uint8_t killer_team = 0;
    uint8_t victim_team = 0;
    uint8_t killer_colour = 0;
    uint8_t victim_colour = 0;
    std::string weapon_name;
    uint16_t weapon = kNoWeaponNumber;
    uint16_t flags = 0;
    double time = 0;
};

struct DeathInfo {
    uint32_t killer = 0;
    std::string killer_name;
    uint8_t killer_colour = 0;
    uint8_t killer_team = TeamNone;
    uint16_t weapon = kNoWeaponNumber;
    uint16_t flags = 0;
    int32_t killer_health = -1;
    float distance = 0;
    uint32_t taken_total = 0, taken_hits = 0;
    uint32_t given_total = 0, given_hits = 0;
};

struct CentreLine {
    std::string text;
    std::string detail;
    double time = 0;
};

struct FeedLine {
    std::string text;
    uint32_t colour = 0;
    double time = 0;
};

struct CannonBall {
    eng::Vec3 position;
    eng::Vec3 velocity;
    double time = 0;
};

struct WallSpray {
    eng::Vec3 point;
    eng::Vec3 normal;
    uint16_t number = 0;
    uint32_t soldier = 0;
    double time = 0;
};

struct SmokeCloud {
    eng::Vec3 position;
    double end = 0;
    double start = 0;
};

struct HitTally {
    uint32_t total = 0;
    uint32_t hits = 0;
};

struct DamageNumbers {
    struct Hit {
        int32_t amount = 0;
        uint8_t head = 0;
        double time = 0;
    };
    std::deque<Hit> hits;  // at most 6
    int32_t total = 0;
    double last = -10;
};

using ModeEntry = proto::ModeObject;
using ModeSoldier = proto::ModeMarker;

}  // namespace lkv
