#pragma once
// One account as the server sees it: the web service's profile merged with this server's own data.
// Times are seconds since 1970 UTC, taken from the caller.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Proto/join.h"
#include "Game/Rules/emblem.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/sides.h"

namespace lkvs {

using enum lkv::StaffRole;
using enum lkv::GlobalRole;

// A ban without end.
constexpr uint64_t kBanForever = ~uint64_t(0);

// An item or rental with this expiry counts at time t (0 = for good).
inline bool valid_at(uint64_t expiry, uint64_t t) { return expiry - 1 >= t; }

struct Soldier {
    struct Item {
        uint16_t number = 0;
        uint64_t expiry = 0;
        uint16_t uses = 0;
    };
    struct WeaponWear {
        uint64_t expiry = 0;
        uint8_t condition = 100;
    };
    struct Gift {
        uint32_t id = 0;
        uint8_t kind = 0;
        uint16_t item = 0;
        uint16_t days = 0;
        std::string sender;
    };
    struct CustomItem {
        std::string key;  // "x:<pack>:<name>"
        uint64_t expiry = 0;
        uint8_t kind = 0;  // 0 weapon, 1 force, 2 part
        uint32_t paid = 0;  // SP charged for owning it for good; 0 when none or not known
        bool operator==(const CustomItem&) const = default;
    };
    // Positions in stats, in the order of the profile's keys.
    enum Stat : uint8_t {
        Kills, Deaths, Wins, Losses, Headshots, Matches, Forfeits, TeamKills, Missions, Attended, Rounds, Survived
    };
    static constexpr size_t kStats = 12;

    uint64_t id = 0;
    std::string code_name;
    uint32_t rev = 0;
    uint8_t global_role = GlobalNone;
    uint8_t server_role = RolePlayer;
    uint32_t xp = 0, sp = 0, coins = 0;
    std::array<uint32_t, kStats> stats{};
    uint64_t shots = 0, hits = 0;
    std::string card;
    uint8_t force = 0;
    lkv::Loadout loadout = lkv::default_loadout();
    lkv::Loadout profile_loadout = lkv::default_loadout();
    std::vector<uint16_t> weapons;
    std::vector<uint8_t> forces;
    uint8_t sp_charge = 0;
    std::string clan_name;
    uint64_t clan_id = 0;
    lkv::ClanMark clan_mark;
    uint8_t clan_rank = 0;
    uint64_t muted_until = 0;         // the web service's chat mute
    uint64_t server_muted_until = 0;  // this server's chat mute
    uint64_t banned_until = 0;        // kBanForever = no end
    std::string ban_reason;
    uint64_t global_chat_muted_until = 0;
    // The accounts the player blocks ("blocks" of the profile; blocks() asks it).
    std::vector<uint64_t> blocked;
    std::vector<Gift> gifts;
    std::array<uint16_t, 7> horror{};
    std::map<uint16_t, uint16_t> bags;
    std::array<uint16_t, 10> boxes{};
    std::vector<Item> items;
    std::vector<uint16_t> equipped;
    uint8_t name_colour = 0, clan_colour = 0;
    uint8_t fake_rank = 255;
    std::map<uint16_t, WeaponWear> weapon_wear;
    std::map<uint8_t, uint64_t> force_expiry;
    std::vector<Item> sprays;
    uint16_t spray = 0;
    std::vector<CustomItem> custom;
    std::array<std::string, 6> overrides;
    std::string force_override;
    std::vector<std::string> parts;
    // Request ids of the newest sales applied to this record, written with what they changed: a
    // sale the journal resends after a crash between the two writes is not applied twice.
    std::vector<std::string> sales;
    static constexpr size_t kSalesKept = 64;
    bool sale_applied(std::string_view request) const;
    void note_sale(std::string request);

    // Reads the profile's universal fields and belongings (not "id"); wrong types read as defaults.
    void read_profile(const eng::json::Value& profile);
    // Adds this server's own items valid at now to the owned lists, and its worn pack parts.
    void merge_custom(uint64_t now);
    // The effective loadout and force: an override counts only while a custom item of its key is
    // valid at now.
    void apply_overrides(uint64_t now);
    bool custom_valid(std::string_view key, uint64_t now) const;

    lkv::proto::Profile to_profile() const;
    // What the soldier owns, with terms as seconds left at wall time now.
    lkv::proto::Inventory to_inventory(uint64_t now) const;
    uint8_t staff_rank() const;
    bool blocks(uint64_t account) const;
    // Whether staff member actor may act on target; else why (staff_rights.cpp).
    static bool may_act_on(const Soldier& actor, const Soldier& target, std::string* why);
    bool owns_weapon(int16_t number) const;
    bool owns_force(int8_t number) const;
    uint8_t weapon_condition(uint16_t number) const;
    const Item* find_item(uint16_t number) const;
    bool item_valid(uint16_t number, uint64_t t) const;
    bool has_effect(uint8_t code, uint64_t t) const;
    std::vector<uint16_t> worn_parts(uint8_t force, uint64_t t) const;
    uint32_t shown_xp(uint64_t t) const;
};

}  // namespace lkvs
