#pragma once
// The members of the shop's records, listed once for both persistent forms: the JSON object
// (json_fields.h) and the sections of "shop.cfg", which carries the lists of records as sections
// of their own and the offers as one text.
#include "Game/Rules/json_fields.h"
#include "Game/Rules/shop_config.h"

namespace lkv::detail {

template <class Io>
void fields(Io& io, Fields<Io, ShopConfig::Offer> o) {
    io.field("days", o.days);
    io.field("price", o.price);
}

template <class Io>
void fields(Io& io, Fields<Io, ShopConfig::Entry> e) {
    io.field("kind", e.kind);
    // Weapon numbers are written signed where the form allows, so that pack weapons read as the
    // negatives they are.
    io.either_sign("item", e.item, e.kind == ShopWeapon);
    io.field("listed", e.listed);
    io.field("giftable", e.giftable);
    io.list("offers", e.offers, ShopConfig::kMaxOffers * 4);
}

template <class Io>
void fields(Io& io, Fields<Io, ShopConfig::Prize> p) {
    io.field("kind", p.kind);
    io.either_sign("item", p.item, p.kind == ShopConfig::PrizeWeapon);
    io.field("days", p.days);
    io.field("lo", p.lo);
    io.field("hi", p.hi);
    io.field("weight", p.weight);
}

template <class Io>
void fields(Io& io, Fields<Io, ShopConfig::Capsule> c) {
    io.field("id", c.id);
    io.field("name", c.name);
    io.field("picture", c.picture);
    io.field("coins", c.coins);
    io.field("price", c.price);
    io.field("listed", c.listed);
    io.list("prizes", c.prizes, ShopConfig::kMaxPrizes * 4);
}

template <class Io>
void fields(Io& io, Fields<Io, ShopConfig> c) {
    io.list("entries", c.entries, ShopConfig::kMaxEntries * 4);
    io.field("marquee", c.marquee);
    io.field("coin_price", c.coin_price);
    io.field("gift_discount", c.gift_discount);
    io.list("capsules", c.capsules, ShopConfig::kMaxCapsules * 4);
    io.list("bags", c.bags, ShopConfig::kMaxCapsules * 4);
}

}  // namespace lkv::detail
