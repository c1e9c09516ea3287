#include "Game/Rules/json_fields.h"
#include "Game/Rules/shop_io.h"

namespace lkv {

namespace detail {

using S = ShopConfig;

template <class Io>
void fields(Io& io, Fields<Io, S::Offer> o) {
    io.field("days", o.days);
    io.field("price", o.price);
}

template <class Io>
void fields(Io& io, Fields<Io, S::Entry> e) {
    io.field("kind", e.kind);
    // Weapon numbers are written signed, so that pack weapons read as the negatives they are.
    io.either_sign("item", e.item, e.kind == ShopWeapon);
    io.field("listed", e.listed);
    io.field("giftable", e.giftable);
    io.list("offers", e.offers, S::kMaxOffers * 4);
}

template <class Io>
void fields(Io& io, Fields<Io, S::Prize> p) {
    io.field("kind", p.kind);
    io.either_sign("item", p.item, p.kind == S::PrizeWeapon);
    io.field("days", p.days);
    io.field("lo", p.lo);
    io.field("hi", p.hi);
    io.field("weight", p.weight);
}

template <class Io>
void fields(Io& io, Fields<Io, S::Capsule> c) {
    io.field("id", c.id);
    io.field("name", c.name);
    io.field("picture", c.picture);
    io.field("coins", c.coins);
    io.field("price", c.price);
    io.field("listed", c.listed);
    io.list("prizes", c.prizes, S::kMaxPrizes * 4);
}

template <class Io>
void fields(Io& io, Fields<Io, S> c) {
    io.list("entries", c.entries, S::kMaxEntries * 4);
    io.field("marquee", c.marquee);
    io.field("coin_price", c.coin_price);
    io.field("gift_discount", c.gift_discount);
    io.list("capsules", c.capsules, S::kMaxCapsules * 4);
    io.list("bags", c.bags, S::kMaxCapsules * 4);
}

}  // namespace detail

eng::json::Value shop_to_json(const ShopConfig& config) { return detail::write_json(config); }

bool shop_from_json(const eng::json::Value& value, ShopConfig& config, std::string* error) {
    return detail::read_config_json(value, ShopConfig{}, config, "The shop is not a JSON object.", error);
}

}  // namespace lkv
