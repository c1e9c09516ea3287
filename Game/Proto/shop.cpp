/*
 * Lays out the shop messages on the wire. One field list per record serves both the writer and the
 * reader, so the two directions cannot drift apart; the order of the calls is the byte order, and
 * changing it changes the protocol. The larger records are built from the smaller ones: a shop
 * holds entries with offers, and capsules and bags with prizes.
 */
#include "Game/Proto/shop.h"

namespace lkv::proto {

namespace {

// Two bytes of days and four of price.
constexpr size_t kOfferBytes = 6;
// The least an entry takes: kind, item, listed, an offer count of one byte and giftable, 6 in all.
// A field added to the list below must be added here too.
constexpr size_t kEntryMinBytes = 1 + 2 + 1 + 1 + 1;
// The least a capsule takes, 11 bytes: an empty name, picture and prize list still cost one length
// byte each.
constexpr size_t kCapsuleMinBytes = 2 + 1 + 1 + 1 + 1 + 1 + 4;

// The sizes add up to ShopState::kPrizeBytes: 1 + 2 + 2 + 4 + 4 + 2 = 15.
template <class Io>
void fields(Io& io, Fields<Io, lkv::ShopConfig::Prize> p) {
    io.u8(p.kind);
    io.u16(p.item);
    io.u16(p.days);
    io.u32(p.lo);
    io.u32(p.hi);
    io.u16(p.weight);
}

template <class Io>
void fields(Io& io, Fields<Io, lkv::ShopConfig::Offer> o) {
    io.u16(o.days);
    io.u32(o.price);
}

template <class Io>
void fields(Io& io, Fields<Io, lkv::ShopConfig::Entry> e) {
    io.u8(e.kind);
    io.u16(e.item);
    io.flag(e.listed);
    io.list(e.offers, ShopState::kOffers, kOfferBytes, [](auto& io, auto& o) { fields(io, o); });
    // Sent after the offers, so its place in the record depends on how many there are.
    io.flag(e.giftable);
}

template <class Io>
void fields(Io& io, Fields<Io, lkv::ShopConfig::Capsule> c) {
    io.u16(c.id);
    io.string(c.name, ShopState::kCapsuleName);
    io.string(c.picture, ShopState::kCapsulePicture);
    io.u8(c.coins);
    io.flag(c.listed);
    io.record_list(c.prizes, ShopState::kPrizes, ShopState::kPrizeBytes);
    io.u32(c.price);
}

template <class Io>
void fields(Io& io, Fields<Io, lkv::ShopConfig> shop) {
    // The item's type picks the overload, so one lambda serves entries, capsules and bags.
    const auto each = [](auto& io, auto& item) { fields(io, item); };
    io.list(shop.entries, ShopState::kEntries, kEntryMinBytes, each);
    io.string(shop.marquee, ShopState::kMarquee);
    io.u32(shop.coin_price);
    io.list(shop.capsules, ShopState::kCapsules, kCapsuleMinBytes, each);
    io.u8(shop.gift_discount);
    // Bags have the capsules' layout and limits but a list of their own, at the very end behind
    // the gift discount.
    io.list(shop.bags, ShopState::kCapsules, kCapsuleMinBytes, each);
}

template <class Io>
void fields(Io& io, Fields<Io, SetLoadout> m) {
    io.u8(m.force);
    io.record(m.loadout);
}

template <class Io>
void fields(Io& io, Fields<Io, Buy> m) {
    io.u8(m.kind);
    io.u16(m.ware);
    io.u8(m.option);
    io.string(m.approval, kApproval);
    io.u32(m.price);
}

// Only the layout; which kinds and items may be worn is decided by Equip::acceptable.
template <class Io>
void fields(Io& io, Fields<Io, Equip> m) {
    io.u8(m.kind);
    io.u16(m.item);
}

template <class Io>
void fields(Io& io, Fields<Io, Request> m) {
    io.u8(m.op);
    io.u16(m.a);
    io.u16(m.b);
    io.u32(m.c);
    io.string(m.text, Request::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, SendGift> m) {
    io.u8(m.kind);
    io.u16(m.ware);
    io.u8(m.option);
    io.string(m.to, SendGift::kTo);
    io.string(m.approval, kApproval);
    io.u32(m.price);
}

template <class Io>
void fields(Io& io, Fields<Io, ShopResult> m) {
    io.u8(m.ok);
    io.string(m.text, ShopResult::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, ServiceResult> m) {
    io.u8(m.op);
    io.flag(m.ok);
    io.u16(m.weapon);
    io.string(m.text, ServiceResult::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, CapsuleResult> m) {
    io.u16(m.capsule);
    io.flag(m.ok);
    // The prize takes its 15 bytes even when ok is false, so the text stays at a fixed offset.
    io.record(m.prize);
    io.string(m.text, CapsuleResult::kText);
}

}  // namespace

void write(Writer& w, const lkv::ShopConfig::Prize& p) { fields(w, p); }
void read(Reader& r, lkv::ShopConfig::Prize& p) { fields(r, p); }

// Works on the bare shop record, without the message code, which is why two messages can share it.
void ShopState::encode(const lkv::ShopConfig& shop, Writer& w) { fields(w, shop); }
void ShopState::decode(lkv::ShopConfig& shop, Reader& r) { fields(r, shop); }

LKV_WIRE_BY_FIELDS(SetLoadout)
LKV_WIRE_BY_FIELDS(Buy)
LKV_WIRE_BY_FIELDS(Equip)
LKV_WIRE_BY_FIELDS(Request)
void write(Writer& w, const StaffShopSave& m) { fields(w, m.shop); }
// The message holds nothing but the shop, so after the code its bytes equal those of a ShopState.
void read(Reader& r, StaffShopSave& m) { fields(r, m.shop); }
LKV_WIRE_BY_FIELDS(SendGift)
LKV_WIRE_BY_FIELDS(ShopResult)
void write(Writer& w, const ShopState& m) { fields(w, m.shop); }
void read(Reader& r, ShopState& m) { fields(r, m.shop); }
LKV_WIRE_BY_FIELDS(ServiceResult)
LKV_WIRE_BY_FIELDS(CapsuleResult)

}  // namespace lkv::proto
