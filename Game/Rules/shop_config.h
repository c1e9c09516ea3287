#pragma once
// A game server's shop: wares for sale, capsules, bags, the marquee and coin and gift prices.
#include <cstdint>
#include <string>
#include <vector>

namespace lkv {

enum ShopKind : uint8_t { ShopWeapon = 0, ShopForce = 1, ShopPart = 2, ShopSpray = 3 };

struct ShopConfig {
    static constexpr size_t kMaxEntries = 1024;
    static constexpr size_t kMaxOffers = 4;
    static constexpr size_t kMaxCapsules = 32;
    static constexpr size_t kMaxPrizes = 16;
    static constexpr size_t kMaxMarquee = 240;
    static constexpr uint32_t kMaxPrice = 10000000;

    struct Offer {
        uint16_t days = 0;  // 0: for good (or one use)
        uint32_t price = 0;
        bool operator==(const Offer&) const = default;
    };

    struct Entry {
        uint8_t kind = ShopWeapon;
        uint16_t item = 0;  // weapon numbers are signed
        bool listed = true;
        bool giftable = true;
        std::vector<Offer> offers;  // at most 4
        bool operator==(const Entry&) const = default;
    };

    enum PrizeKind : uint8_t { PrizeWeapon = 0, PrizeBoost = 1, PrizeSpray = 2, PrizeSp = 3, PrizeCoins = 4 };

    struct Prize {
        uint8_t kind = PrizeWeapon;
        uint16_t item = 0;  // weapon, part or spray number
        uint16_t days = 0;  // 0: for good
        uint32_t lo = 0, hi = 0;
        uint16_t weight = 1;
        bool operator==(const Prize&) const = default;
    };

    struct Capsule {
        uint16_t id = 0;  // the web service's below 1000, a game server's 1000 and up
        std::string name;     // at most 40
        std::string picture;  // lobby library, at most 64
        uint8_t coins = 1;    // coins one turn costs, 1..20
        bool listed = true;
        std::vector<Prize> prizes;  // at most 16
        uint32_t price = 0;   // bags only
        bool operator==(const Capsule&) const = default;
    };

    std::vector<Entry> entries;
    std::string marquee;
    uint32_t coin_price = 3000;
    std::vector<Capsule> capsules;
    uint8_t gift_discount = 0;  // percent, at most 90
    std::vector<Capsule> bags;

    bool operator==(const ShopConfig&) const = default;

    // Brings every list and field within its limits; see the rules beside the code.
    void normalize();
    void clear();
    // Replaces the ware's entries with one, unless the ware is not in the catalog or the entry
    // would say just what the catalog says.
    void set_entry(uint8_t kind, uint16_t item, bool listed, const std::vector<Offer>& offers, bool giftable);
    const Entry* find_entry(uint8_t kind, uint16_t item) const;
    const Capsule* find_capsule(uint16_t id) const;  // capsules only, not bags
    uint32_t gift_price(uint32_t price) const;
};

const char* default_marquee();
// No entries, the default marquee, coin price 3000, the built-in capsules.
ShopConfig default_shop_config();

}  // namespace lkv
