/*
 * Holds the built-in part catalog and works out what a soldier's worn parts give him. The catalog
 * is built once on first use and then only read, while higher part numbers are looked up in the
 * calling thread's pack registry. Bonuses, defence rolls and set completion all walk the worn
 * numbers through for_fitting, which drops repeats and asks worn_part whether each one suits the
 * force. Results for pack parts therefore depend on which registry the thread has bound.
 */
#include "Game/Rules/parts.h"

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/pack_registry.h"

namespace lkv {

namespace {

PartDef item(uint16_t number, const char* code, const char* title, uint8_t effect,
             std::vector<PartOffer> offers, const char* info) {
    PartDef p;
    p.number = number;
    p.code = code;
    p.title = title;
    p.info = info;
    p.tab = "Item";
    p.kind = PartItem;
    p.effect = effect;
    p.picture = std::string("item_") + code + ".bmp";
    p.offers = std::move(offers);
    // The list price is that of the last offer, so the order of offers matters: kTimed gives
    // 10000, and no offers gives 0.
    p.price = p.offers.empty() ? 0 : p.offers.back().price;
    return p;
}

// Effects stay at zero here; build_parts fills them in afterwards by number.
PartDef wear(uint16_t number, const char* code, const char* title, uint8_t force, uint8_t slot,
             std::vector<PartOffer> offers) {
    PartDef p;
    p.number = number;
    p.code = code;
    p.title = title;
    p.info = "Worn by one force only.";
    p.kind = PartWearable;
    p.force = force;
    p.slot = slot;
    p.tab = part_slot_name(slot);
    p.picture = std::string("part_") + code + ".bmp";
    p.model = std::string("part_") + code;
    p.offers = std::move(offers);
    p.price = p.offers.empty() ? 0 : p.offers.back().price;
    return p;
}

// Placeholder catalog: every use kind and slot the screens and the server name, a one-use item,
// a part that is never sold, and a force whose parts cover every slot (so item set 5 can be
// completed).
std::vector<PartDef> build_parts() {
    // Each pair is days, then price. Zero days comes first in kOnce, which is what makes those
    // items one-use; at the end of kWear it means the part is kept for good.
    const std::vector<PartOffer> kTimed = {{1, 500}, {7, 3000}, {30, 10000}};
    const std::vector<PartOffer> kMonth = {{30, 8000}};
    const std::vector<PartOffer> kOnce = {{0, 5000}};
    const std::vector<PartOffer> kWear = {{7, 1500}, {30, 4000}, {0, 12000}};
    std::vector<PartDef> list = {
        item(1001, "E1001", "SP Booster", 1, kTimed, "More SP from every match."),
        item(1002, "E1002", "XP Booster", 2, kTimed, "More XP from every match."),
        item(1003, "E1003", "Clan Booster", 3, kTimed, "More clan points from every match."),
        item(1004, "E1004", "Desertion Shield", 4, kTimed, "Leaving a match is not counted."),
        item(1005, "E1005", "Booster Package", UsePackage, {{7, 12000}, {30, 35000}},
             "All four boosters at once."),
        item(1006, "E1006", "Name Colour", UseNameColour, kMonth, "Your code name in colour."),
        item(1007, "E1007", "Clan Name Colour", UseClanNameColour, kMonth, "Your clan's name in colour."),
        item(1008, "E1008", "Rank Mark", UseFakeRank, kMonth, "Wear another rank's mark."),
        item(1009, "E1009", "Crosshair Pack", UseCrosshair, kMonth, "Other crosshairs to choose from."),
        item(1010, "E1010", "Code Name Change", UseNewCodeName, kOnce, "Choose a new code name."),
        item(1011, "E1011", "Kill Record Reset", UseResetKills, kOnce, "Kills and deaths start again."),
        item(1012, "E1012", "Win Record Reset", UseResetWins, kOnce, "Wins and losses start again."),
        item(1013, "E1013", "Desertion Reset", UseResetDesertions, kOnce,
             "Desertions and team kills start again."),
        item(1014, "E1014", "Lucky Charm", 10, kTimed, "Better drops after a match."),
        item(1031, "E1031", "Name Colour Trial", UseNameColour, kTimed, "Your code name in colour for a few days."),
        wear(2001, "E2001", "Delta Helmet", 0, SlotHead, kWear),
        wear(2002, "E2002", "Delta Goggles", 0, SlotFace, kWear),
        wear(2003, "E2003", "Delta Vest", 0, SlotTorso, kWear),
        wear(2004, "E2004", "Delta Gloves", 0, SlotArms, kWear),
        wear(2005, "E2005", "Delta Trousers", 0, SlotLegs, kWear),
        wear(2006, "E2006", "Delta Boots", 0, SlotFeet, kWear),
        wear(2007, "E2007", "Delta Radio", 0, SlotAccessory, kWear),
        wear(2008, "E2008", "Mulan Hairpin", 2, SlotHead, kWear),
        wear(2009, "E2009", "Mulan Jacket", 2, SlotTorso, kWear),
        wear(2010, "E2010", "Mulan Skirt", 2, SlotLegs, kWear),
        wear(2011, "E2011", "Old Delta Cap", 0, SlotHead, {}),
        wear(2012, "B007", "Body armor", 1, SlotTorso, kWear),
    };
    // Finds an entry to change in place. The number must be in the list, since an unknown one
    // yields the first entry, 1001. The references stay good because the list no longer grows.
    auto set = [&](uint16_t number) -> PartDef& {
        for (PartDef& p : list) {
            if (p.number == number) return p;
        }
        return list.front();
    };
    set(2001).head_avoid = {6, 1, 3};
    set(2002).head_avoid = {6, 1, 2};
    set(2003).upper = {10, 2, 5};
    set(2004).sp_bonus = {10, 2, 4};
    set(2005).legs = {10, 2, 4};
    set(2006).speed = 0.3f;
    set(2006).fall_damage = -20;
    set(2007).sp_bonus = {10, 3, 5};
    set(2007).clan_points = 2;
    set(2008).head_avoid = {5, 1, 2};
    set(2009).upper = {8, 2, 4};
    set(2009).required_rank = 10;
    set(2010).legs = {8, 1, 3};
    set(2010).speed = 0.2f;
    set(2011).head_avoid = {4, 1, 1};
    set(2012).upper = {12, 3, 6};
    return list;
}

// Initialisation of a local static is thread-safe, so any thread may make the first call. Pointers
// and spans into this vector are handed out, so it must never change once built.
const std::vector<PartDef>& catalog() {
    static const std::vector<PartDef> kParts = build_parts();
    return kParts;
}

// A wearable part made for the force: what a soldier of it can wear.
bool made_for(const PartDef& p, uint8_t force) { return p.kind == PartWearable && p.force == force; }

// Each worn part counts once, and only the force's own wearable parts count.
template <class Fn>
void for_fitting(std::span<const uint16_t> worn, uint8_t force, Fn&& fn) {
    // A number is skipped when it already occurs earlier in the span: for 2006, 2006, 2006 only
    // index 0 reaches fn. The search is quadratic, which suits short lists of worn parts.
    for (size_t i = 0; i < worn.size(); ++i) {
        if (std::find(worn.begin(), worn.begin() + static_cast<std::ptrdiff_t>(i), worn[i]) !=
            worn.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;
        }
        if (const PartDef* p = worn_part(worn[i], force)) fn(*p);
    }
}

// Any kind other than head or upper falls to legs, so callers must reject values above DefenceLegs
// first, as worn_defence does.
const PartEffect& effect_of(const PartDef& p, uint8_t kind) {
    switch (kind) {
        case DefenceHead: return p.head_avoid;
        case DefenceUpper: return p.upper;
        default: return p.legs;
    }
}

}  // namespace

const char* part_slot_name(uint8_t slot) {
    static const char* const kNames[] = {"Head", "Face", "Torso", "Arms", "Legs", "Feet", "Accessory"};
    return slot >= 1 && slot <= 7 ? kNames[slot - 1] : "";
}

std::span<const PartDef> parts() { return catalog(); }

const PartDef* worn_part(uint16_t number, uint8_t force) {
    const PartDef* p = part_by_number(number);
    return p && made_for(*p, force) ? p : nullptr;
}

// Repeats are removed by lower-cased model name rather than by number, so two different parts that
// share a model give one name. Parts without a model are left out.
std::vector<std::string> worn_model_names(uint8_t force, std::span<const uint16_t> parts) {
    std::vector<std::string> names;
    for (uint16_t number : parts) {
        const PartDef* p = worn_part(number, force);
        if (!p || p->model.empty()) continue;
        std::string name = eng::to_lower(p->model);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

// The number alone decides where to look: above 0xBFFF only the registry is asked, otherwise only
// the catalog is searched.
const PartDef* part_by_number(uint16_t number) {
    if (number > 0xBFFF) return pack::part_by_number(number);
    for (const PartDef& p : catalog()) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

std::vector<const PartDef*> all_parts() {
    std::vector<const PartDef*> out;
    for (const PartDef& p : catalog()) out.push_back(&p);
    // Holding the content keeps the set alive during the loop. After the return, the pack pointers
    // rely on the registry, which keeps its records for its own lifetime.
    auto content = pack::registry().content();
    for (const PartDef& p : content->parts) out.push_back(&p);
    return out;
}

// Only the catalog is walked, so pack parts are not listed. A part without offers, such as 2011,
// is left out as well.
std::vector<uint16_t> parts_on_sale(uint8_t force) {
    std::vector<uint16_t> out;
    for (const PartDef& p : catalog()) {
        if (made_for(p, force) && !p.offers.empty()) out.push_back(p.number);
    }
    return out;
}

// The package rule works one way: 15 fits a request for 1 to 4, but 1 does not fit a request for
// 15.
bool part_fits_force(uint8_t part_code, uint8_t asked) {
    return part_code == asked || (part_code == UsePackage && asked >= 1 && asked <= 4);
}

// Uses the high end of each effect, with no rolls. Parts 2001 and 2002 give 3 + 2 = 5 head
// avoidance, under their cap of 6. Speed, SP and clan points are summed without a cap.
WornBonus worn_part_bonus(std::span<const uint16_t> worn, uint8_t force) {
    WornBonus b;
    float cap_head = 0, cap_upper = 0, cap_lower = 0;
    for_fitting(worn, force, [&](const PartDef& p) {
        b.speed += p.speed;
        b.head_avoid += p.head_avoid.high;
        b.upper += p.upper.high;
        b.lower += p.legs.high;
        b.sp_bonus += p.sp_bonus.high;
        b.clan_points += static_cast<float>(p.clan_points);
        // Fall damage is not summed: the lowest value wins, and starting from 0 keeps a positive
        // one from counting.
        b.fall_modifier = std::min(b.fall_modifier, static_cast<float>(p.fall_damage));
        cap_head = std::max(cap_head, p.head_avoid.cap);
        cap_upper = std::max(cap_upper, p.upper.cap);
        cap_lower = std::max(cap_lower, p.legs.cap);
    });
    // Caps apply to the finished sums, after the largest cap among the parts is known, so the
    // order of the worn parts does not matter.
    b.head_avoid = std::min(b.head_avoid, cap_head);
    b.upper = std::min(b.upper, cap_upper);
    b.lower = std::min(b.lower, cap_lower);
    return b;
}

// With 2001 and 2002 and r = 0.5 the head rolls are 2 and 1.5; 3.5 is under the cap of 6 and comes
// back as 0.035.
float worn_defence(std::span<const uint16_t> worn, uint8_t force, uint8_t kind,
                   const std::function<float()>& random) {
    if (kind > DefenceLegs) return 0;
    float sum = 0, cap = 0;
    for_fitting(worn, force, [&](const PartDef& p) {
        const PartEffect& e = effect_of(p, kind);
        // A part without this effect must not use up a random number or raise the cap.
        if (e.high <= 0) return;
        // An empty function gives the lowest roll. The clamp below keeps a result outside 0..1
        // from leaving the part's low to high range.
        float r = random ? random() : 0.0f;
        r = std::clamp(r, 0.0f, 1.0f);
        sum += e.low + r * (e.high - e.low);
        cap = std::max(cap, e.cap);
    });
    sum = std::min(sum, cap);
    return std::clamp(sum, 0.0f, 90.0f) / 100.0f;
}

// Each row's slot bits include those of the row before, so covering a later set also covers the
// earlier ones.
const ItemSet& item_set(uint8_t index) {
    // Placeholder sets: each needs more slots than the one before.
    static const ItemSet kSets[kItemSetCount] = {
        {"", 0, 0},
        {"Recruit", 5, 0x05},      // head, torso
        {"Assault", 10, 0x15},     // head, torso, legs
        {"Ranger", 15, 0x17},      // head, face, torso, legs
        {"Commando", 20, 0x1F},    // head, face, torso, arms, legs
        {"Elite", 30, 0x7F},       // every slot
    };
    return index < kItemSetCount ? kSets[index] : kSets[0];
}

uint8_t completed_set(std::span<const uint16_t> worn, uint8_t force) {
    uint8_t covered = 0;
    for_fitting(worn, force, [&](const PartDef& p) {
        // Head (slot 1) sets 0x01 and torso (slot 3) sets 0x04, together 0x05, which is Recruit.
        // The range check keeps a pack part with an odd slot from shifting outside the seven bits.
        if (p.slot >= 1 && p.slot <= 7) covered |= static_cast<uint8_t>(1u << (p.slot - 1));
    });
    // Runs from the highest set down, so the first match is the best one. It stops before row 0,
    // whose empty mask would match anything.
    for (uint8_t i = kItemSetCount - 1; i >= 1; --i) {
        const uint8_t need = item_set(i).slots;
        if ((covered & need) == need) return i;
    }
    return 0;
}

}  // namespace lkv
