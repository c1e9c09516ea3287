#include "Game/Proto/shop.h"

namespace lkv::proto {

namespace {

constexpr size_t kOfferBytes = 6;
constexpr size_t kEntryMinBytes = 1 + 2 + 1 + 1 + 1;
constexpr size_t kCapsuleMinBytes = 2 + 1 + 1 + 1 + 1 + 1 + 4;

void write_capsule(Writer& w, const lkv::ShopConfig::Capsule& c) {
    w.u16(c.id);
    w.string(c.name, ShopState::kCapsuleName);
    w.string(c.picture, ShopState::kCapsulePicture);
    w.u8(c.coins);
    w.flag(c.listed);
    w.list(c.prizes, ShopState::kPrizes, [](Writer& w, const lkv::ShopConfig::Prize& p) { write(w, p); });
    w.u32(c.price);
}

void read_capsule(Reader& r, lkv::ShopConfig::Capsule& c) {
    c.id = r.u16();
    r.read_string(c.name, ShopState::kCapsuleName);
    r.read_string(c.picture, ShopState::kCapsulePicture);
    c.coins = r.u8();
    c.listed = r.flag();
    r.read_list(c.prizes, ShopState::kPrizes, ShopState::kPrizeBytes,
                [](Reader& r, lkv::ShopConfig::Prize& p) { read(r, p); });
    c.price = r.u32();
}

}  // namespace

void write(Writer& w, const lkv::ShopConfig::Prize& p) {
    w.u8(p.kind);
    w.u16(p.item);
    w.u16(p.days);
    w.u32(p.lo);
    w.u32(p.hi);
    w.u16(p.weight);
}

void read(Reader& r, lkv::ShopConfig::Prize& p) {
    p.kind = r.u8();
    p.item = r.u16();
    p.days = r.u16();
    p.lo = r.u32();
    p.hi = r.u32();
    p.weight = r.u16();
}

void ShopState::encode(const lkv::ShopConfig& shop, Writer& w) {
    w.list(shop.entries, kEntries, [](Writer& w, const lkv::ShopConfig::Entry& e) {
        w.u8(e.kind);
        w.u16(e.item);
        w.u8(e.listed ? 1 : 0);
        w.list(e.offers, kOffers, [](Writer& w, const lkv::ShopConfig::Offer& o) {
            w.u16(o.days);
            w.u32(o.price);
        });
        w.flag(e.giftable);
    });
    w.string(shop.marquee, kMarquee);
    w.u32(shop.coin_price);
    w.list(shop.capsules, kCapsules, write_capsule);
    w.u8(shop.gift_discount);
    w.list(shop.bags, kCapsules, write_capsule);
}

void ShopState::decode(lkv::ShopConfig& shop, Reader& r) {
    r.read_list(shop.entries, kEntries, kEntryMinBytes, [](Reader& r, lkv::ShopConfig::Entry& e) {
        e.kind = r.u8();
        e.item = r.u16();
        e.listed = r.u8() != 0;
        r.read_list(e.offers, kOffers, kOfferBytes, [](Reader& r, lkv::ShopConfig::Offer& o) {
            o.days = r.u16();
            o.price = r.u32();
        });
        e.giftable = r.flag();
    });
    r.read_string(shop.marquee, kMarquee);
    shop.coin_price = r.u32();
    r.read_list(shop.capsules, kCapsules, kCapsuleMinBytes, read_capsule);
    shop.gift_discount = r.u8();
    r.read_list(shop.bags, kCapsules, kCapsuleMinBytes, read_capsule);
}

void write(Writer& w, const SetLoadout& m) {
    w.u8(m.force);
    write(w, m.loadout);
}

void read(Reader& r, SetLoadout& m) {
    m.force = r.u8();
    read(r, m.loadout);
}

void write(Writer& w, const Buy& m) {
    w.u8(m.kind);
    w.u16(m.ware);
    w.u8(m.option);
    w.string(m.approval, kApproval);
    w.u32(m.price);
}

void read(Reader& r, Buy& m) {
    m.kind = r.u8();
    m.ware = r.u16();
    m.option = r.u8();
    r.read_string(m.approval, kApproval);
    m.price = r.u32();
}

void write(Writer& w, const Equip& m) {
    w.u8(m.kind);
    w.u16(m.item);
}

void read(Reader& r, Equip& m) {
    m.kind = r.u8();
    m.item = r.u16();
}

void write(Writer& w, const Request& m) {
    w.u8(m.op);
    w.u16(m.a);
    w.u16(m.b);
    w.u32(m.c);
    w.string(m.text, Request::kText);
}

void read(Reader& r, Request& m) {
    m.op = r.u8();
    m.a = r.u16();
    m.b = r.u16();
    m.c = r.u32();
    r.read_string(m.text, Request::kText);
}

void write(Writer& w, const StaffShopSave& m) { ShopState::encode(m.shop, w); }
void read(Reader& r, StaffShopSave& m) { ShopState::decode(m.shop, r); }

void write(Writer& w, const SendGift& m) {
    w.u8(m.kind);
    w.u16(m.ware);
    w.u8(m.option);
    w.string(m.to, SendGift::kTo);
    w.string(m.approval, kApproval);
    w.u32(m.price);
}

void read(Reader& r, SendGift& m) {
    m.kind = r.u8();
    m.ware = r.u16();
    m.option = r.u8();
    r.read_string(m.to, SendGift::kTo);
    r.read_string(m.approval, kApproval);
    m.price = r.u32();
}

void write(Writer& w, const ShopResult& m) {
    w.u8(m.ok);
    w.string(m.text, ShopResult::kText);
}

void read(Reader& r, ShopResult& m) {
    m.ok = r.u8();
    r.read_string(m.text, ShopResult::kText);
}

void write(Writer& w, const ShopState& m) { ShopState::encode(m.shop, w); }
void read(Reader& r, ShopState& m) { ShopState::decode(m.shop, r); }

void write(Writer& w, const ServiceResult& m) {
    w.u8(m.op);
    w.flag(m.ok);
    w.u16(m.weapon);
    w.string(m.text, ServiceResult::kText);
}

void read(Reader& r, ServiceResult& m) {
    m.op = r.u8();
    m.ok = r.flag();
    m.weapon = r.u16();
    r.read_string(m.text, ServiceResult::kText);
}

void write(Writer& w, const CapsuleResult& m) {
    w.u16(m.capsule);
    w.flag(m.ok);
    write(w, m.prize);
    w.string(m.text, CapsuleResult::kText);
}

void read(Reader& r, CapsuleResult& m) {
    m.capsule = r.u16();
    m.ok = r.flag();
    read(r, m.prize);
    r.read_string(m.text, CapsuleResult::kText);
}

}  // namespace lkv::proto
