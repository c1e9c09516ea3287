#pragma once
// Row and cache types of the session's web half.
#include <cstdint>
#include <string>

#include "Game/Rules/rewards.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

// One outcome row: a success notification when ok, else a warning. A secret row (a temporary
// password shown to staff) is shown only as a notification: never as a chat line, never logged.
struct ServiceResult {
    bool ok = false;
    std::string text;
    bool secret = false;
    bool operator==(const ServiceResult&) const = default;
};

// The outcome of one shop service: the Request op it answers and the weapon concerned (-1 none).
struct ServiceOutcome {
    uint8_t op = 0;
    bool ok = false;
    int16_t weapon = -1;
    std::string text;
    bool operator==(const ServiceOutcome&) const = default;
};

// The outcome of a capsule turn or a bag opening.
struct CapsuleResult {
    uint16_t capsule = 0;
    bool ok = false;
    ShopConfig::Prize prize;
    std::string text;
    bool operator==(const CapsuleResult&) const = default;
};

// One account as the service shows it to staff.
struct StaffAccount {
    std::string label;
    std::string code_name;
    std::string clan;
    uint8_t role = 0;
    uint32_t xp = 0;
    uint32_t sp = 0;
    uint32_t kills = 0, deaths = 0, wins = 0, losses = 0, matches = 0;
    uint64_t created = 0;
    uint64_t muted_until = 0;
    int64_t banned_until = 0;
    std::string ban_reason;
    bool online = false;
    uint16_t weapons = 0;
    uint16_t forces = 0;
    uint16_t items = 0;
};

// One game server of the staff server list.
struct StaffServer {
    uint64_t id = 0;
    std::string name;
    std::string owner;
    std::string address;
    std::string reach_note;
    uint8_t tier = 0;
    uint8_t state = 0;
    uint16_t players = 0;
    uint64_t last_beat = 0;
    bool reachable = false;
};

// The staff copy of the rewards configuration with the service time it came with.
struct StaffRewards {
    RewardsConfig config;
    uint64_t now = 0;
};

}  // namespace lkv
