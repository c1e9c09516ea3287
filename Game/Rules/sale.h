#pragma once
// What the catalogs sell, on what terms under a shop configuration, and the words for wares.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Rules/shop_config.h"

namespace lkv {

struct SaleEntry {
    using Offer = ShopConfig::Offer;
    bool known = false;     // the catalogs have offers for the ware
    bool listed = false;
    bool giftable = true;
    std::vector<Offer> offers;
    bool sold() const { return known; }
};

// The catalog's offers of a ware; empty when the catalog does not sell it.
std::vector<ShopConfig::Offer> catalog_offers(uint8_t kind, uint16_t item);
// 7, 30 and 90 days at 12, 35 and 70 % of the price, in whole hundreds (halves down), at least 100.
std::vector<ShopConfig::Offer> rental_offers(uint32_t price);
// The catalog's offers with the configuration's entry for the ware laid over them.
SaleEntry sale_of(const ShopConfig& config, uint8_t kind, uint16_t number);
// The first of the cheapest offers; null when there is none.
const ShopConfig::Offer* cheapest_offer(const SaleEntry& entry);
// The 0-day offer's price, else the catalog price of the ware.
uint32_t for_good_price(const ShopConfig& config, uint8_t kind, uint16_t number);
// floor(min(condition, 100) * price * 0.3 / 100) in single precision.
uint32_t sell_back_price(uint32_t price, uint32_t condition);

std::string ware_name(uint8_t kind, uint16_t number);  // "" when unknown
// A weapon's code ("" when none), else the number in decimal.
std::string ware_key(uint8_t kind, uint16_t number);
std::string ware_code(uint8_t kind, uint16_t number);  // the same as ware_key
// "One use", "For good", "1 day" or "%u days".
std::string duration_text(uint8_t kind, uint16_t number, uint16_t days);
std::string describe_capsule_prize(const ShopConfig::Prize& prize);

}  // namespace lkv
