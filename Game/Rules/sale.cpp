/*
 * Works out what a ware costs, on which terms it is sold and how it is named. catalog_offers()
 * derives the terms from the item tables, and sale_of() lays the shop configuration over them;
 * for_good_price() builds on that result. Wares are named by a kind and a number, and what the
 * number means depends on the kind. Unknown wares give empty lists, 0 or an empty text instead of
 * an error.
 */
#include "Game/Rules/sale.h"

#include "Engine/Core/strings.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"

namespace lkv {

namespace {

uint32_t hundreds(uint32_t price, uint32_t percent) {
    const uint64_t x = static_cast<uint64_t>(price) * percent;  // price x percent / 100, in hundredths
    // Dividing by 10000 takes the percentage and counts whole hundreds at once. 1250 at 12 % gives
    // 15000: one hundred and a remainder of exactly 5000, which is not rounded up, so the result
    // is 100.
    uint64_t h = x / 10000;
    if (x % 10000 > 5000) ++h;
    const uint64_t v = h * 100;
    // Cheap wares would otherwise round to 0 and be rented for nothing.
    return static_cast<uint32_t>(v < 100 ? 100 : v);
}

}  // namespace

std::vector<ShopConfig::Offer> rental_offers(uint32_t price) {
    return {{7, hundreds(price, 12)}, {30, hundreds(price, 35)}, {90, hundreds(price, 70)}};
}

std::vector<ShopConfig::Offer> catalog_offers(uint8_t kind, uint16_t item) {
    std::vector<ShopConfig::Offer> out;
    switch (kind) {
        case ShopWeapon: {
            const WeaponDef* w = weapon_by_number(item);
            // Capsule-only weapons are not sold either: capsules are where they come from.
            if (!w || w->hidden || w->capsule_only || w->price == 0) break;
            // Throwing weapons cannot be rented and get the for-good offer alone. For the others
            // it follows the rentals, so the days run 7, 30, 90, 0.
            if (w->weapon_class != ClassThrowing) out = rental_offers(w->price);
            out.push_back({0, w->price});
            break;
        }
        case ShopForce: {
            // Force numbers are one byte: without this check 256 would be cut to 0 and find
            // another force.
            if (item > 0xFF) break;
            const ForceDef* f = force_by_number(static_cast<uint8_t>(item));
            if (f && f->price > 0) out.push_back({0, f->price});
            break;
        }
        case ShopPart: {
            const PartDef* p = part_by_number(item);
            if (!p) break;
            // Offers past kMaxOffers are dropped, in table order.
            for (size_t i = 0; i < p->offers.size() && i < ShopConfig::kMaxOffers; ++i) {
                out.push_back({p->offers[i].days, p->offers[i].price});
            }
            break;
        }
        case ShopSpray:
            // Sprays share one fixed price list and have no for-good offer.
            if (spray_by_number(item)) out = {{1, 300}, {7, 1500}, {30, 5000}};
            break;
        default: break;
    }
    return out;
}

// known tells only whether the catalog has offers; a configuration entry does not change it.
SaleEntry sale_of(const ShopConfig& config, uint8_t kind, uint16_t number) {
    SaleEntry s;
    s.offers = catalog_offers(kind, number);
    s.known = !s.offers.empty();
    s.listed = s.known;
    if (const ShopConfig::Entry* e = config.find_entry(kind, number)) {
        // An entry without offers takes the ware off the list, yet the catalog's offers stay in
        // place for price lookups.
        s.listed = e->listed && !e->offers.empty();
        if (!e->offers.empty()) s.offers = e->offers;
        s.giftable = e->giftable;
    }
    return s;
}

// The result points into entry.offers, so the entry must outlive it and its offers must not change
// meanwhile.
const ShopConfig::Offer* cheapest_offer(const SaleEntry& entry) {
    const ShopConfig::Offer* best = nullptr;
    for (const ShopConfig::Offer& o : entry.offers) {
        // The strict comparison keeps the earlier offer when prices are equal.
        if (!best || o.price < best->price) best = &o;
    }
    return best;
}

uint32_t for_good_price(const ShopConfig& config, uint8_t kind, uint16_t number) {
    const SaleEntry s = sale_of(config, kind, number);
    // The configured terms come first, whether or not the ware is listed. The catalog price below
    // is used only when no offer has 0 days; sprays have none, so they end at 0.
    for (const ShopConfig::Offer& o : s.offers) {
        if (o.days == 0) return o.price;
    }
    switch (kind) {
        case ShopWeapon:
            if (const WeaponDef* w = weapon_by_number(number)) return w->price;
            break;
        case ShopForce:
            if (number <= 0xFF) {
                if (const ForceDef* f = force_by_number(static_cast<uint8_t>(number))) return f->price;
            }
            break;
        case ShopPart:
            if (const PartDef* p = part_by_number(number)) return p->price;
            break;
        default: break;
    }
    return 0;
}

uint32_t sell_back_price(uint32_t price, uint32_t condition) {
    // 30 % of the price at full condition, in whole numbers: the service works the same amount
    // out from its own record of the sale, so no rounding may differ.
    const uint64_t c = condition < 100 ? condition : 100;
    // Widened before multiplying, as a price above about 14 million times 300 no longer fits 32
    // bits. 1999 at condition 50 gives 299850, and the division cuts it to 299.
    return static_cast<uint32_t>(static_cast<uint64_t>(price) * c * 3 / 1000);
}

std::string ware_name(uint8_t kind, uint16_t number) {
    switch (kind) {
        case ShopWeapon:
            if (const WeaponDef* w = weapon_by_number(number)) return w->title;
            break;
        case ShopForce:
            if (number <= 0xFF) {
                if (const ForceDef* f = force_by_number(static_cast<uint8_t>(number))) return f->name;
            }
            break;
        case ShopPart:
            if (const PartDef* p = part_by_number(number)) return p->title;
            break;
        case ShopSpray:
            if (const SprayInfo* s = spray_by_number(number)) return s->name;
            break;
        default: break;
    }
    return "";
}

std::string ware_key(uint8_t kind, uint16_t number) {
    if (kind == ShopWeapon) {
        const WeaponDef* w = weapon_by_number(number);
        // Weapons are keyed by code, not number, and an unknown weapon must not be dereferenced.
        return w ? w->code : std::string();
    }
    return std::to_string(number);
}

std::string ware_code(uint8_t kind, uint16_t number) { return ware_key(kind, number); }

std::string duration_text(uint8_t kind, uint16_t number, uint16_t days) {
    if (kind == ShopPart) {
        const PartDef* p = part_by_number(number);
        // Tested before the days, so a one-use part says so whatever its offer's days are.
        if (p && p->is_one_use()) return "One use";
    }
    if (days == 0) return "For good";
    if (days == 1) return "1 day";
    return eng::format("%u days", static_cast<unsigned>(days));
}

std::string describe_capsule_prize(const ShopConfig::Prize& prize) {
    switch (prize.kind) {
        case ShopConfig::PrizeWeapon: {
            const WeaponDef* w = weapon_by_number(prize.item);
            // Prizes can name a weapon that the table does not have; the text then stays general.
            const std::string name = w ? w->title : std::string("A weapon");
            if (prize.days == 0) return name + " for good";
            if (prize.days == 1) return name + " for 1 day";
            return eng::format("%s for %u days", name.c_str(), static_cast<unsigned>(prize.days));
        }
        case ShopConfig::PrizeBoost: return "a boost";
        case ShopConfig::PrizeSpray: return "a spray";
        case ShopConfig::PrizeSp:
            // Equal ends, or hi below lo, mean a fixed amount, and lo alone is shown.
            if (prize.hi > prize.lo) return eng::format("%u - %u SP", prize.lo, prize.hi);
            return eng::format("%u SP", prize.lo);
        case ShopConfig::PrizeCoins:
            if (prize.hi > prize.lo) return eng::format("%u - %u coins", prize.lo, prize.hi);
            return eng::format("%u coin%s", prize.lo, prize.lo == 1 ? "" : "s");
        default: return "?";
    }
}

}  // namespace lkv
