// The server's own shop: read from and written to its "shop.cfg", bounded by the web service's
// shop on servers that are not Official, and sent to players.
#include <algorithm>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/custom_key.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/shop_io.h"
#include "Game/Server/Core/Shop/capsule_draw.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

constexpr uint16_t kFirstServerCapsule = lkv::proto::Request::kFirstServerCapsule;

// The capsule and bag prizes the shop file names; a shop read from it that holds fewer lost some in
// reading (a pack that is not here, a prize this server cannot give).
size_t prizes_in_file(std::string_view text) {
    // Text that does not parse counts as 0, which can never be more than the prizes held.
    eng::cfg::Document doc;
    if (!doc.parse(text, nullptr)) return 0;
    size_t n = 0;
    // Sections stand one after another with no nesting, so a prize belongs to the owner named last
    // before it. A capsule, two prizes, an entry and another prize count as 2.
    bool owned = false;
    for (const eng::cfg::Section& s : doc.sections) {
        if (s.name == "capsule" || s.name == "bag") owned = true;
        else if (s.name == "entry") owned = false;
        else if (s.name == "prize" && owned) ++n;
    }
    return n;
}

// The other side of the comparison with prizes_in_file(), so both must count the same things:
// prizes of capsules and of bags.
size_t prizes_held(const lkv::ShopConfig& shop) {
    size_t n = 0;
    for (const auto* list : {&shop.capsules, &shop.bags}) {
        for (const lkv::ShopConfig::Capsule& c : *list) n += c.prizes.size();
    }
    return n;
}

}  // namespace

bool server_gives(const lkv::ShopConfig::Prize& prize) {
    // The item number is read as a signed 16-bit value, so server-own items are those in its upper
    // half: 65535 becomes -1 and passes, 40 does not.
    return prize.kind == lkv::ShopConfig::PrizeWeapon && int16_t(prize.item) < 0;
}

size_t keep_server_prizes(lkv::ShopConfig& shop) {
    size_t dropped = 0;
    for (lkv::ShopConfig::Capsule& c : shop.capsules) {
        // Capsules with lower ids are left as they are, whatever their prizes.
        if (c.id >= kFirstServerCapsule) {
            dropped += std::erase_if(c.prizes, [](const lkv::ShopConfig::Prize& p) { return !server_gives(p); });
        }
    }
    // This comes after the prizes are taken off, so it also removes the capsules that have just
    // become empty. They do not add to the returned count.
    std::erase_if(shop.capsules,
                  [](const lkv::ShopConfig::Capsule& c) { return c.id >= kFirstServerCapsule && c.prizes.empty(); });
    return dropped;
}

// The built-in catalog is put in place first, so the server has a usable shop whichever way
// reading the file ends.
void Server::load_shop() {
    web_.shop_path = options_.shop_file.empty() ? options_.accounts_dir.parent_path() / "shop.cfg" : options_.shop_file;
    web_.shop_unsaved_why.clear();
    // Cleared before the file is looked at, as save_shop() writes nothing while this is set and a
    // missing file could not be created.
    web_.shop_held = false;
    web_.shop = lkv::default_shop_config();
    web_.shop.normalize();
    const std::string shown = web_.shop_path.string();
    const auto text = eng::fs::read_text(web_.shop_path);
    if (!text) {
        eng::log::print(eng::log::info, "Shop: %s does not exist yet; the game's own catalog is written there",
                        shown.c_str());
        save_shop();
        return;
    }
    // Read into a shop of its own, so a file that fails halfway leaves the catalog untouched.
    lkv::ShopConfig read;
    std::string why;
    if (lkv::read_shop_cfg(*text, read, &why)) {
        web_.shop = std::move(read);
        // Must come before the count below, so that prizes taken off here show up as missing from
        // the file.
        keep_server_prizes(web_.shop);
        eng::log::print(eng::log::info, "Shop: %zu things changed from the catalog, %zu capsules",
                        web_.shop.entries.size(), web_.shop.capsules.size());
        const size_t named = prizes_in_file(*text), held = prizes_held(web_.shop);
        // With 5 prizes named and 3 held, 2 were lost. Saving now would take them out of the file
        // for good.
        if (named > held) {
            // The staff's capsules stay in the file as they wrote them; only their next save
            // rewrites it.
            web_.shop_held = true;
            eng::log::print(eng::log::warn,
                            "Shop: %s names %zu capsule prizes this server cannot give now (a pack that is "
                            "not here, or SP, coins, boosts, sprays or built-in weapons); the file is left "
                            "as it is until staff save the shop",
                            shown.c_str(), named - held);
        }
        return;
    }
    eng::log::print(eng::log::error, "Shop: %s: %s (the game's own catalog is used; the file is left as it is)",
                    shown.c_str(), why.c_str());
    // Never overwritten while the server runs: the owner's file may hold more than the catalog.
    web_.shop_unsaved_why = shown + " did not read (" + why + "), so it is left as it is.";
    // With an empty path save_shop() writes nothing, which is what protects the unread file.
    web_.shop_path.clear();
}

bool Server::save_shop() {
    // True means that no write failed, not that the file was written: having no path or a held
    // file also counts as success.
    if (web_.shop_path.empty() || web_.shop_held) return true;
    const std::string text = lkv::write_shop_cfg(web_.shop);
    if (eng::fs::write_atomic(web_.shop_path, text.data(), text.size())) return true;
    eng::log::print(eng::log::error, "Shop: cannot write %s", web_.shop_path.string().c_str());
    return false;
}

// Holds the shop to the service's limits: items and lengths must be sold there too, and prices may
// not be lower. Running it again with the same service shop finds nothing more to change in them.
void Server::apply_service_shop() {
    if (tier_ == 2) return;
    // No entries and revision 0 together mean that there is no service shop to compare with yet.
    // An empty one with a later revision is applied.
    if (web_.ks_shop.entries.empty() && web_.ks_shop_rev == 0) return;
    bool changed = false;
    std::vector<lkv::ShopConfig::Entry> entries;
    entries.reserve(web_.shop.entries.size());
    for (lkv::ShopConfig::Entry entry : web_.shop.entries) {
        // Items with a custom key are the server's own, so their prices and lengths are kept as
        // they are.
        if (!lkv::pack::custom_key(entry.kind, entry.item).empty()) {
            entries.push_back(std::move(entry));
            continue;
        }
        const lkv::SaleEntry ks = lkv::sale_of(web_.ks_shop, entry.kind, entry.item);
        if (!ks.listed && entry.listed) {
            entry.listed = false;
            changed = true;
        }
        std::vector<lkv::ShopConfig::Offer> offers;
        for (lkv::ShopConfig::Offer offer : entry.offers) {
            // Offers are matched by their number of days. A length with no match is dropped, even
            // if others of the same item are sold.
            const auto same = std::find_if(ks.offers.begin(), ks.offers.end(),
                                           [&](const lkv::ShopConfig::Offer& o) { return o.days == offer.days; });
            if (same == ks.offers.end()) {
                changed = true;  // SH-2
                continue;
            }
            // A price is only ever raised: against 500 in the service, 300 becomes 500 and 700
            // stays.
            if (same->price > offer.price) {
                offer.price = same->price;  // SH-1
                changed = true;
            }
            offers.push_back(offer);
        }
        entry.offers = std::move(offers);
        entries.push_back(std::move(entry));
    }
    web_.shop.entries = std::move(entries);

    for (lkv::ShopConfig::Capsule& capsule : web_.shop.capsules) {
        const size_t before = capsule.prizes.size();
        // Here capsules of every id are filtered, where keep_server_prizes() looks only at those
        // from kFirstServerCapsule on.
        std::erase_if(capsule.prizes, [](const lkv::ShopConfig::Prize& p) { return !server_gives(p); });
        if (capsule.prizes.size() != before) changed = true;
        if (capsule.id < kFirstServerCapsule) {
            // Moves the capsule into the server's own range: with the range starting at 1000, id 3
            // becomes 1003.
            capsule.id = uint16_t(capsule.id + kFirstServerCapsule);
            changed = true;
        }
    }
    std::erase_if(web_.shop.capsules, [](const lkv::ShopConfig::Capsule& c) { return c.prizes.empty(); });
    web_.shop.bags.clear();

    // Without a change there is no write and no message, so repeated calls do not send the whole
    // shop to every player again.
    if (!changed) return;
    save_shop();
    eng::log::print(eng::log::info, "Shop: prices under Quorvane lifted, lengths KS does not sell taken off (SH-1, SH-2)");
    send_shop_to_everyone();
}

void Server::send_shop_state(Peer& peer) {
    lkv::proto::ShopState state;
    state.shop = web_.shop;
    send_to(peer.id, lkv::proto::encode(state), true);
}

void Server::send_shop_to_everyone() {
    for (auto& [id, p] : peers_) {
        // Peers still joining, or without a soldier, are passed over.
        if (p.state == Peer::joined && p.soldier) send_shop_state(p);
    }
}

}  // namespace lkvs
