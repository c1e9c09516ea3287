#pragma once
// The service's rewards, shop and staff replies read into records. Lenient like every web
// reader: missing or mistyped members take their defaults, numbers are capped to their fields.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Client/Web/kesl_client.h"
#include "Game/Client/Web/web_rows.h"
#include "Game/Proto/request_words.h"
#include "Game/Proto/staff.h"
#include "Game/Rules/rewards.h"

namespace lkv {

struct RewardsState {
    struct PlayReward {
        uint16_t minutes = 60;
        uint32_t sp = 0;
        uint8_t box = RewardsConfig::kNone;
        bool operator==(const PlayReward&) const = default;
    };
    struct DayReward {
        uint32_t sp = 0;
        uint8_t box = RewardsConfig::kNone;
        bool operator==(const DayReward&) const = default;
    };
    struct QuestRow {
        RewardsConfig::Quest quest;
        uint32_t progress = 0;
        bool claimed = false;
        uint32_t event = 0;  // 0: a daily quest
        bool done() const { return progress >= quest.target; }
        bool operator==(const QuestRow&) const = default;
    };
    struct EventRow {
        uint32_t id = 0;
        std::string name;
        std::string banner;
        uint8_t theme = 0;
        uint64_t from = 0;
        uint64_t to = 0;
        bool running = false;
        uint16_t sp_pct = 100;
        uint16_t xp_pct = 100;
        uint8_t drop_box = RewardsConfig::kNone;
        uint16_t drop_permille = 0;
        uint32_t sign_in_sp = 0;
        bool operator==(const EventRow&) const = default;
    };
    static constexpr size_t kBoxes = 10;

    uint64_t now = 0;
    uint64_t day_ends = 0;
    uint16_t minutes = 0;
    std::vector<PlayReward> play;
    uint8_t play_claimed = 0;
    std::vector<DayReward> week;
    uint8_t week_at = 0;
    bool signed_today = false;
    std::vector<QuestRow> quests;
    uint32_t all_quests_sp = 0;
    uint8_t all_quests_box = RewardsConfig::kNone;
    bool all_claimed = false;
    std::array<uint16_t, kBoxes> boxes{};
    std::vector<EventRow> events;
    std::vector<RewardsConfig::Box> tables;
    bool operator==(const RewardsState&) const = default;

    // Play rewards 0..7 have a claimed bit; later ones are never collectable.
    static constexpr size_t kClaimBits = 8;
    // Something waits to be collected: today's sign-in, a play reward reached and not claimed, a
    // quest done and not claimed, or a box (the week's later days and the all-quests bonus do not
    // count).
    bool has_collectable() const;
    // Whether play reward i is claimed; false from reward 8 on.
    bool play_reward_claimed(size_t i) const { return i < kClaimBits && ((play_claimed >> i) & 1u) != 0; }
};

struct BoxResult {
    uint8_t box = 0;
    bool ok = false;
    uint8_t kind = 0;
    uint32_t amount = 0;
    uint16_t item = 0;
    std::string text;
    bool operator==(const BoxResult&) const = default;
};

RewardsState read_rewards_state(const eng::json::Value& reply);
BoxResult read_box_result(const eng::json::Value& reply, uint8_t box);

// The weapon number a weapon code (or model name, or decimal index) names; -1 for anything else.
int16_t json_item_number(const eng::json::Value& value);
// weapon -1 takes the reply's "weapon" code.
ServiceOutcome read_service_result(const eng::json::Value& reply, uint8_t op, int16_t weapon);
CapsuleResult read_capsule_result(const eng::json::Value& reply, uint16_t capsule);
// A reply of any status: a failure gives ok false and the failure text.
CapsuleResult capsule_result_from_reply(uint16_t capsule, const KsReply& reply);

StaffAccount read_staff_account(const eng::json::Value& account);
StaffServer read_staff_server(const eng::json::Value& server);
// What an edit sends for a typed item, force or weapon: its number or code when the catalogs
// know it, else the text as typed.
std::string staff_item_number(proto::AccountField field, const std::string& text);

}  // namespace lkv
