/*
 * Holds a shop's configuration within its limits and answers questions about it. normalize drops
 * what cannot be sold or won, cuts lists to size, clamps numbers and gives capsules and bags
 * unique ids, each list on its own. set_entry keeps the entries down to real differences from the
 * catalog, which it asks for through catalog_offers. The find methods return pointers into the
 * lists, valid only until that list changes.
 */
#include "Game/Rules/shop_config.h"

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"

namespace lkv {

namespace {

// SP and coins need no item. Other prizes must be found in their table, and an unknown kind counts
// as nothing.
bool prize_names_something(const ShopConfig::Prize& p) {
    switch (p.kind) {
        case ShopConfig::PrizeWeapon: return weapon_by_number(p.item) != nullptr;
        case ShopConfig::PrizeBoost: return part_by_number(p.item) != nullptr;
        case ShopConfig::PrizeSpray: return spray_by_number(p.item) != nullptr;
        case ShopConfig::PrizeSp:
        case ShopConfig::PrizeCoins: return true;
        default: return false;
    }
}

// Capsules and bags share the record; bags are bought for SP, capsules turned for coins.
void normalize_list(std::vector<ShopConfig::Capsule>& list, bool bags) {
    // Cut first, so that records about to be dropped do not influence the numbering.
    if (list.size() > ShopConfig::kMaxCapsules) list.resize(ShopConfig::kMaxCapsules);
    uint16_t largest = 0;
    for (const auto& c : list) largest = std::max(largest, c.id);
    // Ids already settled, so the first holder of an id keeps it and later repeats move: 7, 0, 7
    // becomes 7, 8, 9.
    std::vector<uint16_t> taken;
    for (auto& c : list) {
        const bool repeat = std::find(taken.begin(), taken.end(), c.id) != taken.end();
        if (c.id == 0 || repeat) {
            // The next free number above the largest (wrapping, skipping 0 and ids in use).
            uint16_t id = largest;
            // Ends because at most 32 records compete for 65535 nonzero ids. Looking through the
            // whole list also protects ids of records further down, which matters once the count
            // wraps past 65535.
            do {
                ++id;
            } while (id == 0 || std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.id == id; }) ||
                     std::find(taken.begin(), taken.end(), id) != taken.end());
            c.id = id;
            largest = std::max(largest, id);
        }
        taken.push_back(c.id);

        c.name = eng::clean_text(c.name, 40);
        // Tested after cleaning, so a name of blanks also gets the default.
        if (c.name.empty()) c.name = bags ? "Duffle Bag" : "Capsule";
        c.picture = eng::clean_text(c.picture, 64);
        if (bags && c.picture.empty()) c.picture = "dufflebag_a_lb.bmp";
        c.coins = std::clamp<uint8_t>(c.coins, 1, 20);
        c.price = bags ? std::clamp<uint32_t>(c.price, 1, ShopConfig::kMaxPrice) : 0;
        // Unusable prizes go before the cut, so they do not take places from valid ones.
        std::erase_if(c.prizes, [](const ShopConfig::Prize& p) { return !prize_names_something(p); });
        if (c.prizes.size() > ShopConfig::kMaxPrizes) c.prizes.resize(ShopConfig::kMaxPrizes);
    }
}

}  // namespace

const char* default_marquee() {
    return "Welcome to Quorvane! Please report cheaters so that every match stays fair. "
           "Invite your friends and fight side by side!";
}

void ShopConfig::normalize() {
    std::erase_if(entries, [](const Entry& e) { return e.kind > ShopSpray; });
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    for (Entry& e : entries) {
        if (e.offers.size() > kMaxOffers) e.offers.resize(kMaxOffers);
    }
    marquee = eng::clean_text(marquee, kMaxMarquee);
    coin_price = std::clamp<uint32_t>(coin_price, 1, kMaxPrice);
    gift_discount = std::min<uint8_t>(gift_discount, 90);
    normalize_list(capsules, false);
    normalize_list(bags, true);
}

// Leaves an empty shop, not the built-in one: no marquee and no capsules.
void ShopConfig::clear() { *this = ShopConfig{}; }

const ShopConfig::Entry* ShopConfig::find_entry(uint8_t kind, uint16_t item) const {
    for (const Entry& e : entries) {
        if (e.kind == kind && e.item == item) return &e;
    }
    return nullptr;
}

void ShopConfig::set_entry(uint8_t kind, uint16_t item, bool listed, const std::vector<Offer>& offers,
                           bool giftable) {
    // The old entry goes even if nothing replaces it, which is how a ware returns to its catalog
    // terms.
    std::erase_if(entries, [&](const Entry& e) { return e.kind == kind && e.item == item; });
    const std::vector<Offer> catalog = catalog_offers(kind, item);
    if (catalog.empty()) return;
    Entry e;
    e.kind = kind;
    e.item = item;
    e.listed = listed;
    e.giftable = giftable;
    // Cut before the comparison below, so extra offers past the fourth do not count as a
    // difference.
    e.offers.assign(offers.begin(), offers.begin() + static_cast<std::ptrdiff_t>(std::min(offers.size(), kMaxOffers)));
    if (listed && giftable && e.offers == catalog) return;
    // A full list takes no new ware, but replacing one works because its old entry has just made
    // room.
    if (entries.size() < kMaxEntries) entries.push_back(std::move(e));
}

const ShopConfig::Capsule* ShopConfig::find_capsule(uint16_t id) const {
    for (const Capsule& c : capsules) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

uint32_t ShopConfig::gift_price(uint32_t price) const {
    if (price == 0 || gift_discount == 0) return price;
    const uint64_t d = std::min<uint8_t>(gift_discount, 90);
    // Widened to 64 bits because price * 90 can exceed 32; the division drops fractions, and the
    // next line lifts a result of 0 to 1.
    const uint64_t v = static_cast<uint64_t>(price) * (100 - d) / 100;
    return static_cast<uint32_t>(std::max<uint64_t>(v, 1));
}

ShopConfig default_shop_config() {
    ShopConfig c;
    c.marquee = default_marquee();
    c.coin_price = 3000;
    // Placeholder built-in capsule: the capsule-only weapons, a boost, a spray, SP and coins.
    ShopConfig::Capsule cap;
    cap.id = 1;
    cap.name = "Capsule";
    cap.picture = "capsule_a_lb.bmp";
    cap.coins = 1;
    cap.listed = true;
    // With the four prizes below, at most 12 weapons fit under kMaxPrizes; beyond that normalize
    // would cut prizes from the end.
    for (uint16_t w : capsule_weapons()) cap.prizes.push_back({ShopConfig::PrizeWeapon, w, 30, 0, 0, 5});
    cap.prizes.push_back({ShopConfig::PrizeBoost, 1001, 7, 0, 0, 20});
    cap.prizes.push_back({ShopConfig::PrizeSpray, 7, 30, 0, 0, 25});
    cap.prizes.push_back({ShopConfig::PrizeSp, 0, 0, 1000, 5000, 30});
    cap.prizes.push_back({ShopConfig::PrizeCoins, 0, 0, 1, 3, 20});
    c.capsules.push_back(std::move(cap));
    return c;
}

}  // namespace lkv
