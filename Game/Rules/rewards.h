#pragma once
// Rewards and events: box prize tables, play and sign-in rewards, quests and the events calendar.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Core/json.h"

namespace lkv {

struct RewardsConfig {
    static constexpr uint8_t kNone = 255;  // no box
    static constexpr size_t kMaxPrizes = 16;
    static constexpr size_t kMaxPlaySteps = 6;
    static constexpr size_t kWeekDays = 7;
    static constexpr size_t kMaxQuests = 48;
    static constexpr size_t kMaxEventQuests = 6;
    static constexpr size_t kMaxEvents = 64;  // the calendar editor makes up to 64

    enum PrizeKind : uint8_t { PrizeSp = 0, PrizeXp = 1, PrizeBoost = 2, PrizePart = 3, PrizeWeapon = 4, PrizeBox = 5 };

    struct Prize {
        uint8_t kind = PrizeSp;
        uint16_t weight = 1;
        uint32_t lo = 0, hi = 0;  // amounts; days for boosts and parts; a weapon's most cost and
                                  // the SP instead; a count of boxes
        std::string match;        // a part's or boost's name; a box id for Box prizes
        bool operator==(const Prize&) const = default;
    };

    struct Box {
        uint8_t box = 0;  // 0..9
        std::vector<Prize> prizes;
        bool operator==(const Box&) const = default;
    };

    struct PlayStep {
        uint16_t minutes = 30;
        uint32_t sp = 0;
        uint8_t box = kNone;
        bool operator==(const PlayStep&) const = default;
    };

    struct Day {
        uint32_t sp = 0;
        uint8_t box = kNone;
        bool operator==(const Day&) const = default;
    };

    struct Quest {
        uint16_t id = 0;
        uint8_t goal = 0;     // 0..14 (quest_goal_name)
        uint16_t target = 1;
        uint32_t sp = 0;
        uint32_t xp = 0;
        uint16_t weight = 10;
        std::string text;     // empty: the goal's words
        bool operator==(const Quest&) const = default;
    };

    enum Repeat : uint8_t { Once = 0, EveryWeek = 1, EveryYear = 2 };

    struct Event {
        uint32_t id = 0;
        std::string name;
        std::string banner;
        uint8_t theme = 0;   // 0..8 (event_theme_name)
        uint8_t repeat = Once;
        uint64_t start = 0;  // seconds since 1970 UTC
        uint64_t end = 0;
        uint16_t sp_pct = 100;
        uint16_t xp_pct = 100;
        uint8_t drop_box = kNone;
        uint16_t drop_permille = 0;
        uint32_t sign_in_sp = 0;
        std::vector<Quest> quests;
        bool enabled = true;
        bool operator==(const Event&) const = default;

        // When the event next starts after now; 0 for never.
        uint64_t next_start(uint64_t now) const;
        // Whether the event runs at now, and the window it runs in.
        bool running_window(uint64_t now, uint64_t* window_start = nullptr, uint64_t* window_end = nullptr) const;
    };

    std::vector<Box> boxes;
    std::vector<PlayStep> play;
    std::vector<Day> week;
    std::vector<Quest> quests;
    uint8_t quests_a_day = 3;
    uint32_t all_quests_sp = 0;
    uint8_t all_quests_box = kNone;
    uint8_t day_starts = 0;  // hour UTC
    std::vector<Event> events;

    bool operator==(const RewardsConfig&) const = default;

    // Brings every list and value within its limits; missing boxes come from the built-in set.
    void normalize();
};

RewardsConfig default_rewards_config();

const char* quest_goal_name(uint8_t goal);  // 15 goals, "?" otherwise
std::string quest_text(const RewardsConfig::Quest& quest);
std::string describe_prize(const RewardsConfig::Prize& prize);

// A complete event of a theme at its season in the time's year.
RewardsConfig::Event builtin_event(uint8_t theme, uint64_t time);

eng::json::Value rewards_to_json(const RewardsConfig& config);
// False, the record untouched, for a value that is not an object or holds a member of the wrong
// kind (with the reason); otherwise missing keys take the built-in defaults and the record is
// normalised.
bool rewards_from_json(const eng::json::Value& value, RewardsConfig& config, std::string* error = nullptr);
// Lenient readers of one box table and one quest: wrong or missing members take the defaults.
RewardsConfig::Box box_from_json(const eng::json::Value& value);
RewardsConfig::Quest quest_from_json(const eng::json::Value& value);

}  // namespace lkv
