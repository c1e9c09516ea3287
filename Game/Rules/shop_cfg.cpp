#include "Game/Rules/shop_io.h"

#include <concepts>
#include <cstdlib>

#include "Engine/Core/cfg.h"
#include "Engine/Core/strings.h"
#include "Game/Rules/shop_fields.h"

namespace lkv {

namespace {

// "shop.cfg": a nameless section with the marquee, coin price, gift discount and the sizes of
// the three lists; then "[entry]" sections, and "[capsule]" or "[bag]" sections each followed by
// the "[prize]" sections that belong to it. Each section's keys come from the field lists the
// JSON form uses (shop_fields.h); offers are written "days:price" separated by commas.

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

// One section's members, through the shop's field lists. Lists of records are sections of their
// own, which write_shop_cfg and read_shop_cfg walk; only the offers are a member, one text.
class CfgWriter {
public:
    static constexpr bool kReads = false;

    explicit CfgWriter(eng::cfg::Section& section) : section_(section) {}

    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    void field(std::string_view key, T value) {
        add(key, std::to_string(value));
    }
    void field(std::string_view key, bool value) { add(key, value ? "true" : "false"); }
    void field(std::string_view key, const std::string& value) { add(key, value); }
    // Item numbers have always been written unsigned here; the reader takes either sign.
    void either_sign(std::string_view key, uint16_t value, bool /*as_signed*/) { field(key, value); }
    void list(std::string_view key, const std::vector<ShopConfig::Offer>& offers, size_t /*limit*/) {
        add(key, offers_text(offers));
    }
    template <class T>
    void list(std::string_view /*key*/, const std::vector<T>& /*items*/, size_t /*limit*/) {}

private:
    void add(std::string_view key, std::string_view value) {
        section_.entries.push_back({std::string(key), std::string(value)});
    }

    eng::cfg::Section& section_;
};

// Missing or unreadable keys leave the value as it was.
class CfgReader {
public:
    static constexpr bool kReads = true;

    explicit CfgReader(const eng::cfg::Section& section) : section_(section) {}

    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    void field(std::string_view key, T& value) {
        value = get_uint<T>(section_, key, value);
    }
    void field(std::string_view key, bool& value) { value = section_.get_bool(key, value); }
    void field(std::string_view key, std::string& value) { value = section_.get_string(key, value); }
    void either_sign(std::string_view key, uint16_t& value, bool /*as_signed*/) {
        int32_t v = 0;
        if (eng::parse_int(section_.find(key, {}), v) && v >= -32768 && v <= 65535) value = static_cast<uint16_t>(v);
    }
    // Every offer the text holds; normalising keeps the first four.
    void list(std::string_view key, std::vector<ShopConfig::Offer>& offers, size_t /*limit*/) {
        offers = parse_offers(section_.find(key, {}));
    }
    template <class T>
    void list(std::string_view /*key*/, std::vector<T>& /*items*/, size_t /*limit*/) {}

private:
    const eng::cfg::Section& section_;
};

template <class T>
void write_section(eng::cfg::Document& doc, const char* name, const T& record) {
    eng::cfg::Section& s = doc.sections.emplace_back();
    s.name = name;
    CfgWriter w(s);
    detail::fields(w, record);
}

template <class T>
T read_section(const eng::cfg::Section& s) {
    T record;
    CfgReader r(s);
    detail::fields(r, record);
    return record;
}

void write_capsule(eng::cfg::Document& doc, const char* name, const ShopConfig::Capsule& c) {
    write_section(doc, name, c);
    for (const auto& p : c.prizes) write_section(doc, "prize", p);
}

}  // namespace

std::string write_shop_cfg(const ShopConfig& config) {
    eng::cfg::Document doc;
    {
        CfgWriter top(doc.sections.emplace_back());
        detail::fields(top, config);
        // The sizes, so that an empty list still replaces the built-in one.
        top.field("entries", config.entries.size());
        top.field("capsules", config.capsules.size());
        top.field("bags", config.bags.size());
    }
    for (const auto& e : config.entries) write_section(doc, "entry", e);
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
    CfgReader plain(top);
    detail::fields(plain, c);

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
            if (c.entries.size() < ShopConfig::kMaxEntries * 4) c.entries.push_back(read_section<ShopConfig::Entry>(s));
        } else if (s.name == "capsule" || s.name == "bag") {
            auto& list = s.name == "capsule" ? c.capsules : c.bags;
            owner = nullptr;
            if (list.size() < ShopConfig::kMaxCapsules * 4) owner = &list.emplace_back(read_section<ShopConfig::Capsule>(s));
        } else if (s.name == "prize" && owner) {
            if (owner->prizes.size() < ShopConfig::kMaxPrizes * 4) owner->prizes.push_back(read_section<ShopConfig::Prize>(s));
        }
    }
    c.normalize();
    config = std::move(c);
    return true;
}

}  // namespace lkv
