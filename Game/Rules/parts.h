#pragma once
// Character parts and service items, item sets and what worn parts give.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lkv {

struct PartOffer {
    uint16_t days = 0;  // 0: for good, or one use for a one-use item
    uint32_t price = 0;
    bool operator==(const PartOffer&) const = default;
};

// A (cap, low, high) triple in percent.
struct PartEffect {
    float cap = 0, low = 0, high = 0;
};

enum PartKind : uint8_t { PartWearable = 0, PartItem = 1 };

// Wearable slots 1..7.
enum PartSlot : uint8_t { SlotHead = 1, SlotFace = 2, SlotTorso = 3, SlotArms = 4, SlotLegs = 5, SlotFeet = 6, SlotAccessory = 7 };
const char* part_slot_name(uint8_t slot);  // "Head".."Accessory", else ""

// Use kinds of items (other items work by themselves).
enum ItemUse : uint8_t {
    UseNameColour = 5,
    UseClanNameColour = 6,
    UseFakeRank = 7,
    UseCrosshair = 8,
    UseNewCodeName = 11,
    UseResetKills = 12,
    UseResetWins = 13,
    UseResetDesertions = 14,
    UsePackage = 15,  // stands for effect codes 1..4
};

struct PartDef {
    uint16_t number = 0;  // pack parts are above 0xBFFF
    std::string code;     // "E1010"; pack: "x:<pack>:<name>"
    std::string title;
    std::string info;     // description
    std::string tab;      // slot name shown in the shop
    uint8_t kind = PartWearable;
    uint8_t force = 0;    // wearable: the force it is made for
    uint8_t slot = 0;     // wearable: 1..7
    std::string picture;  // lobby-library icon
    std::string model;
    float speed = 0;      // speed bonus
    PartEffect head_avoid, upper, legs, sp_bonus;
    int32_t clan_points = 0;
    int32_t fall_damage = 0;     // percent, 0 or below
    int32_t required_rank = 0;
    uint8_t effect = 0;          // items: use kind / effect code
    std::vector<PartOffer> offers;  // at most 4
    uint32_t price = 0;
    std::string pack;

    bool is_pack() const { return number > 0xBFFF; }
    // An item whose first catalog offer lasts 0 days.
    bool is_one_use() const { return kind == PartItem && !offers.empty() && offers.front().days == 0; }
};

std::span<const PartDef> parts();
// Built-in, else (above 0xBFFF) a pack part of the calling thread's registry.
const PartDef* part_by_number(uint16_t number);
std::vector<const PartDef*> all_parts();
// A force's wearable parts that have catalog offers, catalog order.
std::vector<uint16_t> parts_on_sale(uint8_t force);
// Effect codes: equal, or the package code 15 standing for 1..4.
bool part_fits_force(uint8_t part_code, uint8_t asked);

// What a soldier of the force wears of a part number: the part when it is a wearable part made
// for that force; null for items, other forces' parts and unknown numbers. Every place that
// dresses a soldier or counts what he wears decides through this.
const PartDef* worn_part(uint16_t number, uint8_t force);
// The model names a soldier of the force wears for the part numbers: each worn part's model in
// lower case (the body builder matches lower-cased file names), once each, in the order given.
std::vector<std::string> worn_model_names(uint8_t force, std::span<const uint16_t> parts);

struct WornBonus {
    float speed = 0;          // summed speed values
    float head_avoid = 0;     // each defence: summed, at most the highest cap among the parts
    float upper = 0;
    float lower = 0;
    float sp_bonus = 0;       // percent
    float clan_points = 0;
    float fall_modifier = 0;  // lowest fall-damage percent, never above 0
};
// Sums over the worn parts that are the force's wearable parts.
WornBonus worn_part_bonus(std::span<const uint16_t> worn, uint8_t force);

enum DefenceKind : uint8_t { DefenceHead = 0, DefenceUpper = 1, DefenceLegs = 2 };
// Each fitting part with a positive high rolls low + r * (high - low), r from random() in [0, 1);
// the sum is limited to the largest cap and to 0..90, returned as a fraction.
float worn_defence(std::span<const uint16_t> worn, uint8_t force, uint8_t kind,
                   const std::function<float()>& random);

struct ItemSet {
    const char* name;
    uint32_t xp_bonus;  // percent
    uint8_t slots;      // bit (slot - 1) for every slot the set needs
};
constexpr uint8_t kItemSetCount = 6;  // row 0 is "no set"
const ItemSet& item_set(uint8_t index);  // out of range gives row 0
// The highest item set 1..5 whose slots the force's worn parts cover, else 0.
uint8_t completed_set(std::span<const uint16_t> worn, uint8_t force);

}  // namespace lkv
