#include "Game/Rules/shop_io.h"

#include <cstdlib>

#include "Engine/Core/cfg.h"
#include "Engine/Core/strings.h"

namespace lkv {

namespace {

// "shop.cfg": a nameless section with the marquee, coin price, gift discount and the sizes of
// the three lists; then "[entry]" sections, and "[capsule]" or "[bag]" sections each followed by
// the "[prize]" sections that belong to it. Keys are the JSON form's names; offers are written
// "days:price" separated by commas.

uint32_t get_u32(const eng::cfg::Section& s, std::string_view key, uint32_t def) {
    const std::string_view v = eng::trim(s.find(key, {}));
    if (v.empty()) return def;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return def;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(n);
}

template <class T>
T get_uint(const eng::cfg::Section& s, std::string_view key, T def) {
    const uint32_t v = get_u32(s, key, def);
    const uint32_t max = static_cast<T>(~T{0});
    return static_cast<T>(v > max ? max : v);
}

// An item number: weapons may be written signed.
uint16_t get_item(const eng::cfg::Section& s) {
    int32_t v = 0;
    if (!eng::parse_int(s.find("item", "0"), v)) return 0;
    if (v < -32768 || v > 65535) return 0;
    return static_cast<uint16_t>(v);
}

bool get_flag(const eng::cfg::Section& s, std::string_view key, bool def) { return s.get_bool(key, def); }

std::vector<ShopConfig::Offer> parse_offers(std::string_view text) {
    std::vector<ShopConfig::Offer> out;
    for (std::string_view piece : eng::split(text, ',', true)) {
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        int32_t days = 0, price = 0;
        if (!eng::parse_int(eng::trim(piece.substr(0, colon)), days) ||
            !eng::parse_int(eng::trim(piece.substr(colon + 1)), price) || days < 0 || days > 0xFFFF ||
            price < 0) {
            continue;
        }
        out.push_back({static_cast<uint16_t>(days), static_cast<uint32_t>(price)});
    }
    return out;
}

std::string offers_text(const std::vector<ShopConfig::Offer>& offers) {
    std::string out;
    for (const auto& o : offers) {
        if (!out.empty()) out += ", ";
        out += std::to_string(o.days) + ":" + std::to_string(o.price);
    }
    return out;
}

void add(eng::cfg::Section& s, std::string_view key, std::string_view value) {
    s.entries.push_back({std::string(key), std::string(value)});
}

void add(eng::cfg::Section& s, std::string_view key, uint64_t value) { add(s, key, std::to_string(value)); }

void add_flag(eng::cfg::Section& s, std::string_view key, bool value) { add(s, key, value ? "true" : "false"); }

void write_capsule(eng::cfg::Document& doc, const char* name, const ShopConfig::Capsule& c) {
    eng::cfg::Section s;
    s.name = name;
    add(s, "id", c.id);
    add(s, "name", c.name);
    add(s, "picture", c.picture);
    add(s, "coins", c.coins);
    add(s, "price", c.price);
    add_flag(s, "listed", c.listed);
    doc.sections.push_back(std::move(s));
    for (const auto& p : c.prizes) {
        eng::cfg::Section ps;
        ps.name = "prize";
        add(ps, "kind", p.kind);
        add(ps, "item", p.item);
        add(ps, "days", p.days);
        add(ps, "lo", p.lo);
        add(ps, "hi", p.hi);
        add(ps, "weight", p.weight);
        doc.sections.push_back(std::move(ps));
    }
}

ShopConfig::Capsule read_capsule(const eng::cfg::Section& s) {
    ShopConfig::Capsule c;
    c.id = get_uint<uint16_t>(s, "id", 0);
    c.name = s.get_string("name");
    c.picture = s.get_string("picture");
    c.coins = get_uint<uint8_t>(s, "coins", 1);
    c.price = get_u32(s, "price", 0);
    c.listed = get_flag(s, "listed", true);
    return c;
}

}  // namespace

std::string write_shop_cfg(const ShopConfig& config) {
    eng::cfg::Document doc;
    eng::cfg::Section& top = doc.sections.emplace_back();
    add(top, "marquee", config.marquee);
    add(top, "coin_price", config.coin_price);
    add(top, "gift_discount", config.gift_discount);
    add(top, "entries", config.entries.size());
    add(top, "capsules", config.capsules.size());
    add(top, "bags", config.bags.size());
    for (const auto& e : config.entries) {
        eng::cfg::Section s;
        s.name = "entry";
        add(s, "kind", e.kind);
        add(s, "item", e.item);
        add_flag(s, "listed", e.listed);
        add_flag(s, "giftable", e.giftable);
        add(s, "offers", offers_text(e.offers));
        doc.sections.push_back(std::move(s));
    }
    for (const auto& c : config.capsules) write_capsule(doc, "capsule", c);
    for (const auto& b : config.bags) write_capsule(doc, "bag", b);
    std::string text;
    doc.write(text);  // every section name and key above is a constant the reader takes back
    return "# The game server's shop: what it sells beyond the catalog, its capsules and bags.\r\n"
           "# Rewritten whole by the server; staff change it in the game.\r\n" +
           text;
}

bool read_shop_cfg(std::string_view text, ShopConfig& config, std::string* error) {
    eng::cfg::Document doc;
    if (!doc.parse(text, error)) return false;

    ShopConfig c = default_shop_config();
    const eng::cfg::Section& top = doc.global();
    if (top.has("marquee")) c.marquee = top.get_string("marquee");
    c.coin_price = get_u32(top, "coin_price", c.coin_price);
    c.gift_discount = get_uint<uint8_t>(top, "gift_discount", c.gift_discount);

    bool have_entries = top.has("entries"), have_capsules = top.has("capsules"), have_bags = top.has("bags");
    for (const auto& s : doc.sections) {
        have_entries |= s.name == "entry";
        have_capsules |= s.name == "capsule";
        have_bags |= s.name == "bag";
    }
    if (have_entries) c.entries.clear();
    if (have_capsules) c.capsules.clear();
    if (have_bags) c.bags.clear();

    // Prizes belong to the capsule or bag above them; others are dropped.
    ShopConfig::Capsule* owner = nullptr;
    for (const auto& s : doc.sections) {
        if (s.name == "entry") {
            owner = nullptr;
            ShopConfig::Entry e;
            e.kind = get_uint<uint8_t>(s, "kind", 0);
            e.item = get_item(s);
            e.listed = get_flag(s, "listed", true);
            e.giftable = get_flag(s, "giftable", true);
            e.offers = parse_offers(s.find("offers", {}));
            if (c.entries.size() < ShopConfig::kMaxEntries * 4) c.entries.push_back(std::move(e));
        } else if (s.name == "capsule" || s.name == "bag") {
            auto& list = s.name == "capsule" ? c.capsules : c.bags;
            owner = nullptr;
            if (list.size() < ShopConfig::kMaxCapsules * 4) owner = &list.emplace_back(read_capsule(s));
        } else if (s.name == "prize" && owner) {
            ShopConfig::Prize p;
            p.kind = get_uint<uint8_t>(s, "kind", 0);
            p.item = get_item(s);
            p.days = get_uint<uint16_t>(s, "days", 0);
            p.lo = get_u32(s, "lo", 0);
            p.hi = get_u32(s, "hi", 0);
            p.weight = get_uint<uint16_t>(s, "weight", 1);
            if (owner->prizes.size() < ShopConfig::kMaxPrizes * 4) owner->prizes.push_back(p);
        }
    }
    c.normalize();
    config = std::move(c);
    return true;
}

}  // namespace lkv
