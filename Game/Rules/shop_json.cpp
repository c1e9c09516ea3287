#include "Game/Rules/shop_io.h"

#include "Game/Rules/json_fields.h"

namespace lkv {

namespace {

using eng::json::Value;

// Weapon numbers are written signed, so that pack weapons read as the negatives they are.
Value item_value(uint8_t kind, uint16_t item) {
    if (kind == 0) return Value(static_cast<int>(static_cast<int16_t>(item)));
    return Value(static_cast<int>(item));
}

uint16_t read_item(detail::JsonFields& f) {
    return static_cast<uint16_t>(f.signed_number("item", 0, -32768, 65535));
}

Value capsule_json(const ShopConfig::Capsule& c) {
    Value o = Value::object();
    o["id"] = c.id;
    o["name"] = c.name;
    o["picture"] = c.picture;
    o["coins"] = c.coins;
    o["price"] = c.price;
    o["listed"] = c.listed;
    Value prizes = Value::array();
    for (const auto& p : c.prizes) {
        Value v = Value::object();
        v["kind"] = p.kind;
        v["item"] = item_value(p.kind, p.item);
        v["days"] = p.days;
        v["lo"] = p.lo;
        v["hi"] = p.hi;
        v["weight"] = p.weight;
        prizes.push(std::move(v));
    }
    o["prizes"] = std::move(prizes);
    return o;
}

bool read_capsules(detail::JsonFields& top, std::string_view key, std::vector<ShopConfig::Capsule>& out,
                   std::string* error) {
    const Value* list = top.array(key);
    if (!top.ok()) return false;
    if (!list) return true;
    for (size_t i = 0; i < list->size() && i < ShopConfig::kMaxCapsules * 4; ++i) {
        const Value& v = list->at(i);
        if (!v.is_object()) {
            top.fail("\"" + std::string(key) + "\" holds something other than objects.");
            return false;
        }
        detail::JsonFields f(v, true, error);
        ShopConfig::Capsule c;
        c.id = static_cast<uint16_t>(f.number("id", 0, 0xFFFF));
        c.name = f.text("name", "");
        c.picture = f.text("picture", "");
        c.coins = static_cast<uint8_t>(f.number("coins", 1, 0xFF));
        c.price = static_cast<uint32_t>(f.number("price", 0, 0xFFFFFFFFu));
        c.listed = f.flag("listed", true);
        if (const Value* prizes = f.array("prizes")) {
            for (size_t j = 0; j < prizes->size() && j < ShopConfig::kMaxPrizes * 4; ++j) {
                const Value& pv = prizes->at(j);
                if (!pv.is_object()) {
                    f.fail("\"prizes\" holds something other than objects.");
                    break;
                }
                detail::JsonFields pf(pv, true, error);
                ShopConfig::Prize p;
                p.kind = static_cast<uint8_t>(pf.number("kind", 0, 0xFF));
                p.item = read_item(pf);
                p.days = static_cast<uint16_t>(pf.number("days", 0, 0xFFFF));
                p.lo = static_cast<uint32_t>(pf.number("lo", 0, 0xFFFFFFFFu));
                p.hi = static_cast<uint32_t>(pf.number("hi", 0, 0xFFFFFFFFu));
                p.weight = static_cast<uint16_t>(pf.number("weight", 1, 0xFFFF));
                if (!pf.ok()) return false;
                c.prizes.push_back(p);
            }
        }
        if (!f.ok()) return false;
        out.push_back(std::move(c));
    }
    return true;
}

}  // namespace

Value shop_to_json(const ShopConfig& config) {
    Value o = Value::object();
    Value entries = Value::array();
    for (const auto& e : config.entries) {
        Value v = Value::object();
        v["kind"] = e.kind;
        v["item"] = item_value(e.kind, e.item);
        v["listed"] = e.listed;
        v["giftable"] = e.giftable;
        Value offers = Value::array();
        for (const auto& of : e.offers) {
            Value ov = Value::object();
            ov["days"] = of.days;
            ov["price"] = of.price;
            offers.push(std::move(ov));
        }
        v["offers"] = std::move(offers);
        entries.push(std::move(v));
    }
    o["entries"] = std::move(entries);
    o["marquee"] = config.marquee;
    o["coin_price"] = config.coin_price;
    o["gift_discount"] = config.gift_discount;
    Value capsules = Value::array();
    for (const auto& c : config.capsules) capsules.push(capsule_json(c));
    o["capsules"] = std::move(capsules);
    Value bags = Value::array();
    for (const auto& b : config.bags) bags.push(capsule_json(b));
    o["bags"] = std::move(bags);
    return o;
}

bool shop_from_json(const Value& value, ShopConfig& config, std::string* error) {
    if (!value.is_object()) {
        if (error) *error = "The shop is not a JSON object.";
        return false;
    }
    detail::JsonFields top(value, true, error);
    ShopConfig c;
    c.marquee = top.text("marquee", "");
    c.coin_price = static_cast<uint32_t>(top.number("coin_price", c.coin_price, 0xFFFFFFFFu));
    c.gift_discount = static_cast<uint8_t>(top.number("gift_discount", 0, 0xFF));
    if (const Value* entries = top.array("entries")) {
        for (size_t i = 0; i < entries->size() && i < ShopConfig::kMaxEntries * 4; ++i) {
            const Value& v = entries->at(i);
            if (!v.is_object()) {
                top.fail("\"entries\" holds something other than objects.");
                break;
            }
            detail::JsonFields f(v, true, error);
            ShopConfig::Entry e;
            e.kind = static_cast<uint8_t>(f.number("kind", 0, 0xFF));
            e.item = read_item(f);
            e.listed = f.flag("listed", true);
            e.giftable = f.flag("giftable", true);
            if (const Value* offers = f.array("offers")) {
                for (size_t j = 0; j < offers->size() && j < ShopConfig::kMaxOffers * 4; ++j) {
                    const Value& ov = offers->at(j);
                    if (!ov.is_object()) {
                        f.fail("\"offers\" holds something other than objects.");
                        break;
                    }
                    detail::JsonFields of(ov, true, error);
                    ShopConfig::Offer o;
                    o.days = static_cast<uint16_t>(of.number("days", 0, 0xFFFF));
                    o.price = static_cast<uint32_t>(of.number("price", 0, 0xFFFFFFFFu));
                    if (!of.ok()) return false;
                    e.offers.push_back(o);
                }
            }
            if (!f.ok()) return false;
            c.entries.push_back(std::move(e));
        }
    }
    if (!top.ok()) return false;
    if (!read_capsules(top, "capsules", c.capsules, error)) return false;
    if (!read_capsules(top, "bags", c.bags, error)) return false;
    c.normalize();
    config = std::move(c);
    return true;
}

}  // namespace lkv
