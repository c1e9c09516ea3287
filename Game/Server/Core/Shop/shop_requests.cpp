// The shop counter: purchases, gifts, capsule turns and sell-backs approved by the web service,
// the staff's shop save, and the requests that belong to the service. Every sale is written to
// the journal before it is posted and settled once, whatever happens to the reply or the server.
#include <algorithm>
#include <random>
#include <system_error>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/custom_key.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/shop_io.h"
#include "Game/Server/Core/Shop/capsule_draw.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace fs = std::filesystem;
namespace pr = lkv::proto;
using Prize = lkv::ShopConfig::Prize;

namespace {

// This path and the sell-back one are also stored in each journal entry, and load_sales skips an
// entry whose path is neither of the two. Changing either value would leave sales already on disk
// unsent.
constexpr const char* kSalePath = "/v1/server/sale";
constexpr const char* kSellPath = "/v1/server/sellback";
constexpr const char* kMailPath = "/v1/server/mail";
// Length of a request id in hex digits. new_request_id draws half as many random bytes, so 32
// digits come from 16 bytes.
constexpr size_t kRequestDigits = 32;
constexpr const char* kNoRecord = "This server cannot keep a record of the sale now: nothing was bought.";

// Takes only values and touches no server state, because start_sale runs it off the tick. A failed
// directory creation is not reported on its own: the write into the missing directory fails
// instead, and that result is what callers act on.
bool write_journal_entry(const fs::path& dir, const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // It carries the player's approval: readable by the server's own user only.
    return eng::fs::write_atomic(path, text.data(), text.size(), 0600);
}

// The limit counts bytes. Result texts pass through here so that they fit the kText size of the
// message that carries them.
std::string cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

std::string new_request_id() {
    std::array<uint8_t, kRequestDigits / 2> bytes{};
    eng::crypto::random_bytes(bytes);
    return eng::hex_encode(bytes);
}

// The switch has no default, so a compiler can point out an operation that was added without a
// word here. The last return is reached only by a value outside the enum.
const char* sale_word(PendingSale::Op op) {
    switch (op) {
    case PendingSale::Buy: return "purchase";
    case PendingSale::Gift: return "gift";
    case PendingSale::Capsule: return "capsule turn";
    case PendingSale::Sell: return "sell-back";
    }
    return "sale";
}

// The service did not answer: the sale is kept and resent, so it may yet be charged and delivered.
std::string waiting_text(PendingSale::Op op) {
    return eng::format("Quorvane services did not answer, so your %s waits: it will be settled when they do, "
                       "and you will be told how it ends.",
                       sale_word(op));
}

// Stores a prize as six bare numbers, in the order kind, item, days, lo, hi, weight.
// prize_from_json reads them by position and load_sales accepts exactly six, so a new field means
// changing all three places and deciding what happens to entries already on disk.
eng::json::Value prize_json(const Prize& p) {
    eng::json::Value e = eng::json::Value::array();
    for (uint32_t n : {uint32_t(p.kind), uint32_t(p.item), uint32_t(p.days), p.lo, p.hi, uint32_t(p.weight)}) e.push(n);
    return e;
}

// The indexes must follow the order in which prize_json pushes the numbers. Each one is narrowed
// to the width of its field.
Prize prize_from_json(const eng::json::Value& e) {
    Prize p;
    p.kind = uint8_t(e.at(0).as_uint(0));
    p.item = uint16_t(e.at(1).as_uint(0));
    p.days = uint16_t(e.at(2).as_uint(0));
    p.lo = uint32_t(e.at(3).as_uint(0));
    p.hi = uint32_t(e.at(4).as_uint(0));
    p.weight = uint16_t(e.at(5).as_uint(0));
    return p;
}

// The journal keeps the capsule itself, not just its number, so a waiting turn still has its name
// and prizes if the staff change the shop before it settles. The listed flag is not written, since
// nothing after the sale has started reads it.
eng::json::Value capsule_json(const lkv::ShopConfig::Capsule& c) {
    eng::json::Value v = eng::json::Value::object();
    v["id"] = unsigned(c.id);
    v["name"] = c.name;
    v["coins"] = unsigned(c.coins);
    eng::json::Value prizes = eng::json::Value::array();
    for (const Prize& p : c.prizes) prizes.push(prize_json(p));
    v["prizes"] = std::move(prizes);
    return v;
}

// Reads back what capsule_json wrote. The name is cleaned and limited again, and prizes past
// kMaxPrizes are dropped, so an edited file cannot grow the list beyond what the shop itself
// allows.
void capsule_from_json(const eng::json::Value& v, lkv::ShopConfig::Capsule& c) {
    c.id = uint16_t(v.get("id").as_uint(0));
    c.name = eng::clean_text(v.get("name").as_string(), 40);
    c.coins = uint8_t(v.get("coins").as_uint(0));
    const eng::json::Value& prizes = v.get("prizes");
    for (size_t i = 0; i < prizes.size() && i < lkv::ShopConfig::kMaxPrizes; ++i) {
        c.prizes.push_back(prize_from_json(prizes.at(i)));
    }
}

// " for good", " for 1 day", " for 30 days", or nothing for a one-use part.
std::string length_text(uint8_t kind, uint16_t ware, uint16_t days) {
    // The test compares the displayed wording, so "One use" must stay the exact text duration_text
    // returns. If that wording changes, one-use parts would fall through and be described by their
    // days.
    if (kind == lkv::ShopPart && lkv::duration_text(kind, ware, days) == "One use") return {};
    if (days == 0) return " for good";
    return eng::format(" for %u day%s", unsigned(days), days == 1 ? "" : "s");
}

// A server-own item bought or won for that many days: for good stays for good, 0 days makes it
// for good, otherwise the days count from the later of its end and now. `paid` is the SP charged
// for it; kept when this makes it for good, as what a sell-back pays its share of.
void extend_item(Soldier& s, const std::string& key, uint8_t kind, uint16_t days, uint64_t now, uint32_t paid) {
    // Widened to 64 bits before multiplying: 65535 days are 5,662,224,000 seconds, more than 32
    // bits hold.
    const uint64_t length = uint64_t(days) * 86400;
    for (Soldier::CustomItem& item : s.custom) {
        if (item.key != key) continue;
        // An item already owned for good is left alone, including its paid amount, which a later
        // sell-back is worked out from.
        if (item.expiry == 0) return;
        // With now at 1,000,000 and an end at 1,086,400, two more days give 1,086,400 + 172,800 =
        // 1,259,200. Had it ended at 900,000, they would count from now and give 1,172,800, so an
        // expired rental loses none of the new days.
        item.expiry = days == 0 ? 0 : std::max(item.expiry, now) + length;
        if (days == 0) item.paid = paid;
        return;
    }
    // A rental records 0 as paid, because custom_sell takes back only items owned for good.
    s.custom.push_back({key, days == 0 ? 0 : now + length, kind, days == 0 ? paid : 0});
}

// A turn's prize: the fixed roll when one is set (at most 999), else a random one.
Prize draw(const lkv::ShopConfig::Capsule& c, int fixed, std::mt19937& rng) {
    // draw_prize answers index 0 for an empty list too, so the empty case has to be caught before
    // the list is indexed.
    if (c.prizes.empty()) return Prize{};
    // A negative number means no fixed roll is set. Both ways give a roll from 0 to 999 inclusive,
    // the range draw_prize scales.
    const int roll = fixed >= 0 ? std::min(fixed, 999) : std::uniform_int_distribution<int>(0, 999)(rng);
    return c.prizes[draw_prize(c.prizes, roll)];
}

}  // namespace

// Picks an index by weight: the roll is scaled to the sum of the weights, then each weight is
// subtracted until the target falls inside one. With weights 50, 30 and 20, roll 799 gives target
// 79, which leaves 29 after the first and lands in the second. Roll 800 gives 80, passes both and
// takes the third. The weights need not add up to 1000.
size_t draw_prize(const std::vector<Prize>& prizes, int roll) {
    if (prizes.size() <= 1) return 0;
    uint64_t sum = 0;
    for (const Prize& p : prizes) sum += p.weight;
    // The clamp keeps the target below the sum, so it always falls within some prize's share when
    // the weights are not all zero.
    uint64_t target = uint64_t(std::clamp(roll, 0, 999)) * std::max<uint64_t>(sum, 1) / 1000;
    // The last prize is not tested: whatever target remains belongs to it. If all weights are
    // zero, no test succeeds and the last prize is returned.
    for (size_t i = 0; i + 1 < prizes.size(); ++i) {
        if (target < prizes[i].weight) return i;
        target -= prizes[i].weight;
    }
    return prizes.size() - 1;
}

// ---------------------------------------------------------------------------------------------
// Routes

void Server::install_shop_routes() {
    routes_.on<pr::Buy>({}, [](Server& s, Peer& p, const pr::Buy& m) { s.buy(p, m); });
    routes_.on<pr::SendGift>({}, [](Server& s, Peer& p, const pr::SendGift& m) { s.send_gift(p, m); });
    // This handler takes its message as non-const, unlike the others, so that the whole shop can
    // be moved out of it and not copied.
    routes_.on<pr::StaffShopSave>({}, [](Server& s, Peer& p, pr::StaffShopSave& m) { s.staff_shop_save(p, std::move(m.shop)); });
    routes_.on<pr::Request>({}, [](Server& s, Peer& p, const pr::Request& m) { s.shop_request(p, m); });
}

void Server::shop_request(Peer& peer, const pr::Request& m) {
    switch (m.op) {
    case pr::RequestShop: return send_shop_state(peer);
    case pr::RequestTurnCapsule:
        // Capsule numbers below kFirstServerCapsule belong to the service. Only those from there
        // up are looked up in this server's own shop.
        if (m.a < pr::Request::kFirstServerCapsule) {
            return notify(peer.id, Toast::info, "Quorvane capsules are turned through Quorvane.");
        }
        return custom_capsule(peer, m);
    case pr::RequestListRecordings: return list_player_recordings(peer);
    case pr::RequestRecording: return request_recording(peer, m.c);
    case pr::RequestSell:
        // The low byte of m.b is the kind and m.a the item number. An empty custom key marks a
        // base item, which this server has no record of selling.
        if (lkv::pack::custom_key(uint8_t(m.b & 0xFF), m.a).empty()) {
            return notify(peer.id, Toast::info, "Base items are sold back through Quorvane, at its price.");
        }
        return custom_sell(peer, m);
    default:
        // Known requests that this server does not handle get an explanation. Numbers past
        // RequestLast are dropped without an answer.
        if (m.op <= pr::RequestLast) {
            notify(peer.id, Toast::info, "That is one of Quorvane own services: your game asks Quorvane for it.");
        }
        return;
    }
}

void Server::send_shop_result(uint32_t peer, bool ok, std::string_view text) {
    pr::ShopResult result;
    result.ok = ok ? 1 : 0;
    result.text = cut(std::string(text), pr::ShopResult::kText);
    send_to(peer, pr::encode(result), true);
}

// Callers hand over the reply's "me" without checking it, so a reply that has none, or an account
// that is not loaded, simply ends here.
void Server::apply_profile_update(uint64_t account, const eng::json::Value& me) {
    if (!me.is_object() || !accounts_.find(account)) return;
    // A profile that names another account is refused. One that names none is accepted and stamped
    // with the account below.
    if (me.has("id") && me.get("id").as_uint() != account) return;
    eng::json::Value profile = me.copy();
    profile["id"] = account;
    const int64_t wall = wall_now();
    // A clock at or below zero is passed as 0, because a negative value cast to unsigned would
    // become a time far in the future.
    accounts_.apply_profile(profile, wall > 0 ? uint64_t(wall) : 0);
    if (Peer* p = find_peer_by_soldier(accounts_.find(account)); p && p->state == Peer::joined) {
        send_profile(*p);
        send_inventory(*p);
    }
}

// Finds the account among those at hand first, then through the staff lookup, which takes the form
// "#42". The result may still be null: purchases and capsule prizes then start a record with
// add_custom_item, and a sell-back changes no items.
Soldier* Server::account_for_sale(uint64_t account) {
    if (Soldier* s = accounts_.find(account)) return s;
    return accounts_.find_for_staff("#" + std::to_string(account));
}

// ---------------------------------------------------------------------------------------------
// Purchases and gifts

void Server::buy(Peer& peer, const pr::Buy& m) {
    // Kinds above 3 are dropped without an answer, before the number is used for any lookup.
    if (m.kind > 3) return;
    const lkv::SaleEntry sale = lkv::sale_of(web_.shop, m.kind, m.ware);
    if (!sale.sold() || !sale.listed || m.option >= sale.offers.size()) {
        return send_shop_result(peer.id, false,
                                m.kind == lkv::ShopForce ? "That force is not for sale." : "That item is not for sale.");
    }
    const lkv::ShopConfig::Offer offer = sale.offers[m.option];
    // The client sends the price it showed. If the staff raised an offer from 500 to 600 in the
    // meantime, the purchase stops here and the player is not charged a price he never saw.
    if (offer.price != m.price) return send_shop_result(peer.id, false, "The price changed: look again before you buy.");
    if (m.approval.empty()) return send_shop_result(peer.id, false, "Every sale needs your own approval from Quorvane.");

    PendingSale s;
    s.op = PendingSale::Buy;
    s.path = kSalePath;
    s.peer = peer.id;
    s.account = peer.soldier->id;
    s.kind = m.kind;
    s.ware = m.ware;
    // An empty key means a base item. That one test decides how the body names the item, and
    // apply_purchase uses it again to decide whether this server stores the item or leaves it to
    // the profile in the reply.
    s.key = lkv::pack::custom_key(m.kind, m.ware);
    s.days = offer.days;
    s.name = lkv::ware_name(m.kind, m.ware);
    // b refers into s.body, so it must be filled before s is moved into start_sale, which adds the
    // request id as the last field.
    eng::json::Value& b = s.body = eng::json::Value::object();
    b["account"] = s.account;
    b["approval"] = m.approval;
    b["amount"] = offer.price;
    // Currency 0 means the amount is in SP. Capsule turns send 1, with the amount in coins.
    b["currency"] = 0;
    b["days"] = unsigned(offer.days);
    b["kind"] = s.key.empty() ? "ware" : "custom";
    if (s.key.empty()) b["ware"] = unsigned(m.kind);
    b["item"] = s.key.empty() ? lkv::ware_key(m.kind, m.ware) : s.key;
    start_sale(std::move(s));
}

// Follows the same steps as buy, but compares the gift price and requires the ware to be giftable.
// The receiver travels as the name the player typed. Which account that is becomes known only from
// the reply, in apply_gift.
void Server::send_gift(Peer& peer, const pr::SendGift& m) {
    if (m.kind > 3) return;
    const lkv::SaleEntry sale = lkv::sale_of(web_.shop, m.kind, m.ware);
    if (!sale.sold() || !sale.listed || m.option >= sale.offers.size()) {
        return send_shop_result(peer.id, false, "That item is not for sale.");
    }
    const std::string name = lkv::ware_name(m.kind, m.ware);
    if (!sale.giftable) return send_shop_result(peer.id, false, name + " cannot be sent as a gift.");
    const lkv::ShopConfig::Offer offer = sale.offers[m.option];
    // The price is derived from the chosen offer by the shop's own gift rule, and that result, not
    // the plain offer price, is compared with what the player saw and then charged.
    const uint32_t price = web_.shop.gift_price(offer.price);
    if (price != m.price) return send_shop_result(peer.id, false, "The price changed: look again before you send it.");

    PendingSale s;
    s.op = PendingSale::Gift;
    s.path = kSalePath;
    s.peer = peer.id;
    s.account = peer.soldier->id;
    s.kind = m.kind;
    s.ware = m.ware;
    s.key = lkv::pack::custom_key(m.kind, m.ware);
    s.days = offer.days;
    s.name = name;
    // Cleaned and limited before use, because the name goes into the journal and the request, and
    // is shown back to the sender once the gift is delivered.
    s.to = eng::clean_text(m.to, pr::SendGift::kTo);
    eng::json::Value& b = s.body = eng::json::Value::object();
    b["account"] = s.account;
    b["approval"] = m.approval;
    b["amount"] = price;
    b["currency"] = 0;
    b["days"] = unsigned(offer.days);
    b["to"] = s.to;
    b["kind"] = s.key.empty() ? "gift" : "custom_gift";
    if (s.key.empty()) b["ware"] = unsigned(m.kind);
    b["item"] = s.key.empty() ? lkv::ware_key(m.kind, m.ware) : s.key;
    start_sale(std::move(s));
}

// ---------------------------------------------------------------------------------------------
// Capsules and sell-back

void Server::custom_capsule(Peer& peer, const pr::Request& m) {
    const lkv::ShopConfig::Capsule* capsule = web_.shop.find_capsule(m.a);
    // The operation and capsule number are filled in before the checks, because send_sale_result
    // picks the message type and the capsule it names from them, even for a refusal.
    PendingSale s;
    s.op = PendingSale::Capsule;
    s.capsule.id = m.a;
    if (!capsule || !capsule->listed || capsule->prizes.empty()) {
        return send_sale_result(peer.id, s, false, "That capsule is not in the machine.");
    }
    s.path = kSalePath;
    s.peer = peer.id;
    s.account = peer.soldier->id;
    // A copy, not the pointer into the shop: a staff save replaces the shop while the sale may
    // still be waiting.
    s.capsule = *capsule;
    // Drawn now and journaled with the sale: whatever happens to the reply, the prize recorded is
    // the one the player is shown.
    s.prize = draw(*capsule, fixed_roll(), random_);
    s.drawn = true;
    eng::json::Value& b = s.body = eng::json::Value::object();
    b["account"] = s.account;
    // For this request the player's approval arrives in the message's text field.
    b["approval"] = m.text;
    b["amount"] = unsigned(capsule->coins);
    b["currency"] = 1;
    b["kind"] = "custom_capsule";
    b["item"] = eng::format("capsule:%u", unsigned(capsule->id));
    b["days"] = 0;
    start_sale(std::move(s));
}

// Checks ownership, then that it is for good, then that no sale of it is waiting. The item stays
// with the soldier until the reply is applied, so an unanswered sell-back takes nothing away.
void Server::custom_sell(Peer& peer, const pr::Request& m) {
    const uint8_t kind = uint8_t(m.b & 0xFF);
    const std::string key = lkv::pack::custom_key(kind, m.a);
    PendingSale s;
    s.op = PendingSale::Sell;
    // Kind, ware and request are set before any refusal, because the ServiceResult built from s
    // repeats the request and names the weapon.
    s.kind = kind;
    s.ware = m.a;
    s.request_op = m.op;
    const auto refuse = [&](const char* text) { send_sale_result(peer.id, s, false, text); };
    const Soldier& soldier = *peer.soldier;
    // mine(false) finds the item however it is held, and mine(true) only when it has no expiry.
    // Two lookups let a rental get its own explanation.
    const auto mine = [&](bool for_good) {
        return std::find_if(soldier.custom.begin(), soldier.custom.end(), [&](const Soldier::CustomItem& c) {
            return c.key == key && (!for_good || c.expiry == 0);
        });
    };
    if (mine(false) == soldier.custom.end()) return refuse("You do not own that here.");
    // A rental sells back nothing: its share of the for-good price would be more than it cost.
    const auto owned = mine(true);
    if (owned == soldier.custom.end()) return refuse("Only what you own for good can be sold back.");
    // Since the item stays in the inventory while a sale waits, a second request would pass the
    // ownership checks and sell it twice. Sales loaded from the journal are in this list as well,
    // so the rule holds across a restart.
    for (const auto& [id, pending] : web_.sales) {
        if (pending.op == PendingSale::Sell && pending.account == soldier.id && pending.key == key) {
            return refuse("That item is already being sold.");
        }
    }
    s.path = kSellPath;
    s.peer = peer.id;
    s.account = soldier.id;
    s.key = key;
    s.name = lkv::ware_name(kind, m.a);
    eng::json::Value& b = s.body = eng::json::Value::object();
    b["account"] = s.account;
    b["item"] = key;
    // The share of what was charged for it; an item kept from before that was recorded asks the
    // shop's price, and the service pays only what its own record of the sale gives.
    b["amount"] = lkv::sell_back_price(owned->paid != 0 ? owned->paid : lkv::for_good_price(web_.shop, kind, m.a), 100);
    start_sale(std::move(s));
}

// ---------------------------------------------------------------------------------------------
// The journal

fs::path Server::sale_file(const std::string& request) const { return web_.journal_dir / (request + ".json"); }

// Holds what take_sale_reply needs to finish the sale after a restart. The peer is left out
// because a connection id means nothing by then: resent sales find the player by account. The
// request id stands in the file name and in the body.
std::string Server::sale_text(const PendingSale& s) const {
    eng::json::Value v = eng::json::Value::object();
    v["path"] = s.path;
    v["op"] = unsigned(s.op);
    v["account"] = s.account;
    v["kind"] = unsigned(s.kind);
    v["ware"] = unsigned(s.ware);
    v["key"] = s.key;
    v["days"] = unsigned(s.days);
    v["name"] = s.name;
    v["to"] = s.to;
    v["request_op"] = unsigned(s.request_op);
    if (s.op == PendingSale::Capsule) v["capsule"] = capsule_json(s.capsule);
    // Written only when the prize is already drawn. Without this field load_sales leaves the sale
    // undrawn, and apply_capsule draws at the reply.
    if (s.drawn) v["prize"] = prize_json(s.prize);
    v["body"] = s.body.copy();
    return v.dump();
}

bool Server::write_sale(const PendingSale& s) {
    return write_journal_entry(web_.journal_dir, sale_file(s.request), sale_text(s));
}

// Gives the sale its id, records it and only then posts it. With a file worker the write happens
// elsewhere and sale_written continues. Without one the write and the post happen here.
void Server::start_sale(PendingSale s) {
    s.request = new_request_id();
    // The id must be in the body before the entry's text is made: load_sales skips an entry whose
    // body does not carry the id its file is named after.
    s.body["request"] = s.request;
    // A separate copy, because s is moved into the map while the id is still needed as its key and
    // afterwards.
    const std::string request = s.request;
    if (files_) {
        // Written off the tick and posted once on disk; counted as out meanwhile, so that no retry
        // pass posts it first.
        files_->call([dir = web_.journal_dir, path = sale_file(request),
                      text = sale_text(s)] { return write_journal_entry(dir, path, text); },
                     [this, request](bool ok) { sale_written(request, ok); });
        // The sale must be in this map before the worker's answer is handled, since sale_written
        // gives up when it does not find the request. The text was already captured by value, so
        // moving s here does not affect the write.
        web_.sales[request] = std::move(s);
        web_.sales_out.insert(request);
        return;
    }
    if (!write_sale(s)) {
        // Nothing is posted that could be lost: without its record a sale does not start.
        eng::log::print(eng::log::error, "Shop: cannot write %s", sale_file(s.request).string().c_str());
        return send_sale_result(s.peer, s, false, kNoRecord);
    }
    web_.sales[request] = std::move(s);
    post_sale(request, false);
}

// Second half of start_sale when a file worker is used. The request leaves sales_out first, and
// post_sale puts it back if the write succeeded.
void Server::sale_written(const std::string& request, bool ok) {
    web_.sales_out.erase(request);
    const auto it = web_.sales.find(request);
    if (it == web_.sales.end()) return;
    if (ok) return post_sale(request, false);
    // Moved out before the erase, because the map entry is gone when the player and operation are
    // read below.
    const PendingSale s = std::move(it->second);
    web_.sales.erase(it);
    eng::log::print(eng::log::error, "Shop: cannot write %s", sale_file(request).string().c_str());
    // Told only to the player who asked, when he is still here.
    const Peer* p = find_peer(s.peer);
    if (p && p->soldier && p->soldier->id == s.account) send_sale_result(s.peer, s, false, kNoRecord);
}

// Marks the sale as out, so retry_sales leaves it alone until take_sale_reply clears the mark. The
// resend flag goes along with the reply and decides how the player is told.
void Server::post_sale(const std::string& request, bool resend) {
    const auto it = web_.sales.find(request);
    if (it == web_.sales.end()) return;
    web_.sales_out.insert(request);
    // The callback keeps the request id and looks the sale up again, so it holds no reference into
    // a map that may have changed by the time the reply arrives.
    link_.post(it->second.path, it->second.body,
               [this, request, resend](const KeslReply& reply) { take_sale_reply(request, resend, reply); }, 15);
}

// Rebuilds the waiting sales from disk and posts none itself. They are not marked as out, so the
// following retry passes pick them up as resends.
void Server::load_sales() {
    web_.sales.clear();
    web_.sales_out.clear();
    std::error_code ec;
    // The error_code forms do not throw: a missing or unreadable directory just ends the loop.
    for (fs::directory_iterator it(web_.journal_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string request = path.stem().string();
        if (path.extension() != ".json" || !is_sale_request(request)) continue;
        const auto text = eng::fs::read_text(path);
        eng::json::Value v;
        if (!text || !eng::json::parse(*text, v) || !v.is_object()) continue;
        PendingSale s;
        s.request = request;
        s.path = v.get("path").as_string();
        s.body = v.get("body").copy();
        // The fallback of 99 fails the range test below, so an entry without an operation is
        // skipped and not taken for a real one.
        const uint64_t op = v.get("op").as_uint(99);
        if ((s.path != kSalePath && s.path != kSellPath) || !s.body.is_object() || op > PendingSale::Sell ||
            s.body.get("request").as_string() != request) {
            continue;  // not ours to resend; kept for the owner to look at
        }
        // The cast is valid only because the range was checked just above.
        s.op = PendingSale::Op(op);
        s.account = v.get("account").as_uint(0);
        s.kind = uint8_t(v.get("kind").as_uint(0));
        s.ware = uint16_t(v.get("ware").as_uint(0));
        s.key = v.get("key").as_string();
        s.days = uint16_t(v.get("days").as_uint(0));
        s.name = v.get("name").as_string();
        s.to = v.get("to").as_string();
        s.request_op = uint8_t(v.get("request_op").as_uint(0));
        if (s.op == PendingSale::Capsule) capsule_from_json(v.get("capsule"), s.capsule);
        // Entries written before turns were drawn at once have none: their prize is drawn at the reply.
        if (s.op == PendingSale::Capsule && v.get("prize").size() == 6) {
            s.prize = prize_from_json(v.get("prize"));
            s.drawn = true;
        }
        web_.sales[request] = std::move(s);
    }
    if (!web_.sales.empty()) eng::log::print(eng::log::info, "Shop: %zu sales wait for Quorvane", web_.sales.size());
}

// Resends waiting sales at most once per interval and no more than kSalesPerPass at a time, so a
// long backlog goes out in portions.
void Server::retry_sales(double now) {
    if (now - web_.last_sales_pass < KeslLink::kRetryInterval) return;
    web_.last_sales_pass = now;
    size_t sent = 0;
    // Ids are copied first and posted after the loop, so web_.sales is not being walked while
    // posting runs. Handling a reply erases from that map.
    std::vector<std::string> due;
    for (const auto& [request, s] : web_.sales) {
        if (sent >= ServerWeb::kSalesPerPass) break;
        // A sale that is still being written or awaits its reply is skipped, and does not use up a
        // place in the pass.
        if (web_.sales_out.count(request)) continue;
        due.push_back(request);
        ++sent;
    }
    for (const std::string& request : due) post_sale(request, true);
}

// The holder is the account whose record the sale changed, which for a gift is the receiver and
// not the payer. Passing the payer there would tie the entry to the wrong file.
void Server::settle_sale(const std::string& request, uint64_t holder) {
    web_.sales.erase(request);
    // The entry goes once the holder's file keeps what the sale changed: a crash or a failed write
    // before that leaves it to be resent, and the resend finds the sale applied or applies it.
    accounts_.remove_when_written(holder, sale_file(request));
}

// Sorts a reply into no answer, refused, already applied, or to be applied now. The first keeps
// the sale waiting and the other three settle it. A first reply is answered in the sale's own
// message, a resend through tell_settled.
void Server::take_sale_reply(const std::string& request, bool resend, const KeslReply& reply) {
    web_.sales_out.erase(request);
    const auto it = web_.sales.find(request);
    if (it == web_.sales.end()) return;
    // A copy, because settle_sale erases the map entry while the sale is still needed for the
    // texts below.
    PendingSale s = it->second;
    // The player who asked, when the same player is still here; a resend finds him by account.
    Peer* peer = resend ? nullptr : find_peer(s.peer);
    // A peer id may belong to someone else by now, so the account must match as well.
    if (peer && (!peer->soldier || peer->soldier->id != s.account)) peer = nullptr;
    // A player who reconnected has a new peer id, so he is looked up by account, and counts only
    // once he has joined.
    if (resend || !peer) {
        if (Soldier* soldier = accounts_.find(s.account)) {
            peer = find_peer_by_soldier(soldier);
            if (peer && peer->state != Peer::joined) peer = nullptr;
        }
    }
    const uint32_t to = peer ? peer->id : 0;

    // Without an answer it is unknown whether the sale was charged, so nothing is settled or
    // applied. The player is told to wait only the first time, and later failed resends stay
    // silent.
    if (!reply_answered(reply.status)) {
        // Kept: resent with the same request id by the retry pass and at the next start.
        if (stopping_ || resend || !peer) return;
        return send_sale_result(to, s, false, waiting_text(s.op));
    }
    if (!reply_ok(reply.status)) {
        settle_sale(request);  // refused: nothing was charged or paid
        if (!resend) {
            if (peer) send_sale_result(to, s, false, reply.error);
            return;
        }
        return tell_settled(s, peer, false,
                            eng::format("Quorvane refused your %s that waited: ", sale_word(s.op)) + reply.error);
    }

    // A resend after a crash between the account's write and the journal's delete finds the sale
    // in the record it changed, and only settles it.
    const eng::json::Value& receiver = reply.json.get("to");
    // For a gift from #10 to #25 the holder is 25, because the item and the note of the sale go
    // into that record. A gift reply without a numeric receiver gives 0, and the check for an
    // earlier application is skipped.
    const uint64_t holder =
        s.op != PendingSale::Gift ? s.account : receiver.is_number() ? receiver.as_uint(0) : 0;
    if (holder != 0 && accounts_.sale_applied(holder, request)) {
        eng::log::print(eng::log::info, "Shop: sale %s was applied to #%llu before; settled", request.c_str(),
                        (unsigned long long)holder);
        return settle_sale(request, holder);
    }
    std::string text;
    switch (s.op) {
    case PendingSale::Buy: text = apply_purchase(s, reply); break;
    case PendingSale::Gift: text = apply_gift(s, reply); break;
    // On a resend no peer is passed, so apply_capsule sends no CapsuleResult for a turn long past.
    // The returned text reaches the player through tell_settled.
    case PendingSale::Capsule: text = apply_capsule(s, reply, resend ? nullptr : peer); break;
    case PendingSale::Sell: text = apply_sell_back(s, reply); break;
    }
    // The journal forgets the sale only once this write of the account has landed, so that no
    // crash or failed write loses what was paid for.
    settle_sale(request, holder);
    accounts_.save();
    if (resend) {
        return tell_settled(s, peer, true,
                            eng::format("Your %s that waited for Quorvane went through: ", sale_word(s.op)) + text);
    }
    if (!peer) return;
    switch (s.op) {
    case PendingSale::Capsule: break;  // apply_capsule answered
    case PendingSale::Sell: send_sale_result(to, s, true, text); break;
    // The prefix must match the opening of the text apply_gift returns when the receiver is
    // missing. If only one of them is reworded, that case would be shown as a success.
    case PendingSale::Gift: send_shop_result(to, !text.starts_with("The gift was paid, but"), text); break;
    case PendingSale::Buy:
        send_shop_result(to, true, text);
        // A bought weapon is put straight into the loadout by apply_purchase, so the others in the
        // room need the new state.
        if (Room* room = find_room(peer->room)) send_room_state(*room);
        break;
    }
}

// The outcome of a sale the player may have been told waits: a notice when he is here, else mail
// through the service, which reaches him wherever he is.
void Server::tell_settled(const PendingSale& s, Peer* peer, bool ok, const std::string& text) {
    if (peer) {
        notify(peer->id, ok ? Toast::success : Toast::info, text);
        // Sent here because apply_profile_update does so only when the reply carries a usable
        // profile.
        if (ok) send_inventory(*peer);
        return;
    }
    if (stopping_) return;
    eng::json::Value body = eng::json::Value::object();
    body["account"] = s.account;
    body["text"] = text;
    // Copied out for the callback, since s is a reference that need not outlive this call.
    const uint64_t account = s.account;
    link_.post(kMailPath, body,
               [account](const KeslReply& reply) {
                   if (reply_ok(reply.status)) return;
                   eng::log::print(eng::log::warn, "Shop: #%llu was not told how a sale ended: %s",
                                   (unsigned long long)account, reply.error.c_str());
               },
               15);
}

// The answer a sale's own message carries: ShopResult, CapsuleResult (a refusal: a won prize is
// answered where it is drawn) or ServiceResult.
void Server::send_sale_result(uint32_t peer, const PendingSale& s, bool ok, std::string_view text) {
    if (s.op == PendingSale::Capsule) {
        pr::CapsuleResult result;
        result.capsule = s.capsule.id;
        result.text = cut(std::string(text), pr::CapsuleResult::kText);
        return send_to(peer, pr::encode(result), true);
    }
    if (s.op == PendingSale::Sell) {
        pr::ServiceResult result;
        result.op = s.request_op;
        result.ok = ok;
        // Only kind 0 has a weapon number to report. Any other kind sends the marker for none.
        result.weapon = s.kind == 0 ? s.ware : lkv::kNoWeaponNumber;
        result.text = cut(std::string(text), pr::ServiceResult::kText);
        return send_to(peer, pr::encode(result), true);
    }
    send_shop_result(peer, ok, text);
}

// Items of this server are stored here, while base items change only through the profile in the
// reply. The account may have no connected player, as with a resend after a restart.
std::string Server::apply_purchase(const PendingSale& s, const KeslReply& reply) {
    const int64_t wall = wall_now();
    const uint64_t now = wall > 0 ? uint64_t(wall) : 0;
    // Read from the body that was charged, not from the shop, whose price may have changed while
    // the sale waited.
    const uint32_t price = uint32_t(s.body.get("amount").as_uint(0));
    if (!s.key.empty()) {
        if (Soldier* soldier = account_for_sale(s.account)) {
            extend_item(*soldier, s.key, s.kind, s.days, now, price);
            // Noted in the same record as the item, so both are saved together and a resend can
            // see through sale_applied that the item was already given. Without it a resent 30-day
            // purchase would add another 30 days.
            soldier->note_sale(s.request);
            if (s.kind == lkv::ShopWeapon) {
                if (const lkv::WeaponDef* w = lkv::weapon_by_number(int16_t(s.ware))) {
                    const uint8_t slot = lkv::Loadout::slot_for(soldier->loadout, *w);
                    // The bought weapon is equipped at once in the slot it fits, and the bound is
                    // checked because slot_for may give a number outside the overrides.
                    if (slot < soldier->overrides.size()) soldier->overrides[slot] = s.key;
                }
            }
            accounts_.mark_dirty(s.account);
        } else {
            // An account with no file here yet: its first item starts it.
            accounts_.add_custom_item(
                s.account, {s.key, s.days == 0 ? 0 : now + uint64_t(s.days) * 86400, s.kind, s.days == 0 ? price : 0},
                s.request);
        }
    }
    apply_profile_update(s.account, reply.json.get("me"));
    return (s.kind == lkv::ShopForce ? "Joined " : "Bought ") + s.name + length_text(s.kind, s.ware, s.days) + ".";
}

// The sender's record gets only the profile update. An item of this server goes to the account the
// reply names, and a base gift is left to the service.
std::string Server::apply_gift(const PendingSale& s, const KeslReply& reply) {
    if (!s.key.empty()) {
        const eng::json::Value& to = reply.json.get("to");
        const uint64_t receiver = to.is_number() ? to.as_uint(0) : 0;
        // The gift is already paid, so the sender's profile is still updated, and the log line
        // keeps the item, days and payer needed to deliver it by hand.
        if (receiver == 0) {
            eng::log::print(eng::log::error, "Shop: a paid gift of %s for %u days from #%llu names no receiver",
                            s.key.c_str(), unsigned(s.days), (unsigned long long)s.account);
            apply_profile_update(s.account, reply.json.get("me"));
            return "The gift was paid, but Quorvane did not name its receiver: ask the staff to deliver it.";
        }
        const int64_t wall = wall_now();
        const uint64_t now = wall > 0 ? uint64_t(wall) : 0;
        accounts_.add_custom_item(receiver, {s.key, s.days == 0 ? 0 : now + uint64_t(s.days) * 86400, s.kind},
                                  s.request);
        // Only a receiver who is in the game now gets the notice and a fresh profile. For others
        // the stored item is enough.
        if (Soldier* r = accounts_.find(receiver)) {
            if (Peer* p = find_peer_by_soldier(r); p && p->state == Peer::joined) {
                notify(p->id, Toast::success, "You received a gift on this server: " + s.name + ".");
                fetch_profile(p->id, receiver, false);
            }
        }
    }
    apply_profile_update(s.account, reply.json.get("me"));
    const eng::json::Value& text = reply.json.get("text");
    // The service's own wording is preferred when it sends one.
    if (text.is_string()) return text.as_string();
    return "You've successfully sent the gift: " + s.name + " to " + s.to + ".";
}

// Gives the prize and answers the player if he is still here. Only weapon prizes change this
// server's records; any other kind is just described.
std::string Server::apply_capsule(const PendingSale& s, const KeslReply& reply, Peer* peer) {
    const lkv::ShopConfig::Capsule& c = s.capsule;
    Prize prize = s.prize;
    if (!s.drawn) prize = draw(c, fixed_roll(), random_);
    const std::string prize_text = lkv::describe_capsule_prize(prize);
    if (prize.kind == lkv::ShopConfig::PrizeWeapon) {
        const lkv::WeaponDef* w = lkv::weapon_by_number(int16_t(prize.item));
        // An unknown weapon or one without a code cannot be stored, so no item is added, yet the
        // turn still ends with an answer.
        if (w && !w->code.empty()) {
            const int64_t wall = wall_now();
            const uint64_t now = wall > 0 ? uint64_t(wall) : 0;
            if (Soldier* soldier = account_for_sale(s.account)) {
                // The paid amount is 0 because the turn cost coins, not SP. A later sell-back of
                // this weapon therefore starts from the shop's for-good price.
                extend_item(*soldier, w->code, 0, prize.days, now, 0);
                soldier->note_sale(s.request);
                accounts_.mark_dirty(s.account);
                if (find_peer_by_soldier(soldier)) {
                    log_staff_action(*soldier, nullptr, "capsule.draw", "", c.name + ": " + prize_text);
                }
            } else {
                // An account with no file here yet: its first item starts it.
                accounts_.add_custom_item(s.account, {w->code, prize.days == 0 ? 0 : now + uint64_t(prize.days) * 86400, 0},
                                          s.request);
            }
        }
    }
    apply_profile_update(s.account, reply.json.get("me"));
    if (peer) {
        pr::CapsuleResult result;
        result.capsule = c.id;
        result.ok = true;
        result.prize = prize;
        result.text = cut(prize_text, pr::CapsuleResult::kText);
        send_to(peer->id, pr::encode(result), true);
    }
    return c.name + ": " + prize_text;
}

// Removes the item along with whatever still selects it: weapon overrides, the chosen force and
// the parts. A leftover key would keep equipping something the soldier no longer owns.
std::string Server::apply_sell_back(const PendingSale& s, const KeslReply& reply) {
    if (Soldier* soldier = account_for_sale(s.account)) {
        std::erase_if(soldier->custom, [&](const Soldier::CustomItem& c) { return c.key == s.key; });
        for (std::string& o : soldier->overrides) {
            if (o == s.key) o.clear();
        }
        if (soldier->force_override == s.key) soldier->force_override.clear();
        std::erase(soldier->parts, s.key);
        soldier->note_sale(s.request);
        accounts_.mark_dirty(s.account);
    }
    apply_profile_update(s.account, reply.json.get("me"));
    // The amount comes from the reply, since the service decides what it pays and that may differ
    // from the amount asked.
    return "Sold for " + eng::with_thousands(reply.json.get("paid").as_uint(0)) + " SP.";
}

// ---------------------------------------------------------------------------------------------
// The staff's shop save

void Server::staff_shop_save(Peer& peer, lkv::ShopConfig shop) {
    Soldier& saver = *peer.soldier;
    // Either a global or a server role is enough here. The next check narrows this to the global
    // role when the tier is 2.
    if (saver.global_role < GlobalGameMaster && saver.server_role < RoleGameMaster) {
        return staff_reply(peer.id, false, "Only the Owner, Server Admins and Game Masters change the shop.");
    }
    if (tier_ == 2 && saver.global_role < GlobalGameMaster) {
        return staff_reply(peer.id, false, "Only Quorvane Game Masters change an Official server's shop.");
    }
    shop.normalize();
    // Runs on the normalized shop, before it is taken into use. The number of prizes removed is
    // kept for the answer at the end.
    const size_t taken_off = keep_server_prizes(shop);
    // Must be compared before the next line replaces the current shop.
    const bool same_marquee = shop.marquee == web_.shop.marquee;
    web_.shop = std::move(shop);
    web_.shop_held = false;  // what the staff saw and saved is what the file keeps
    if (tier_ == 2) {
        eng::json::Value body = eng::json::Value::object();
        body["config"] = lkv::shop_to_json(web_.shop);
        // Ids are copied for the callback, because the peer may have left, or his id may belong to
        // another player, when the reply comes. A refusal does not undo the shop already in use
        // here.
        const uint32_t saver_peer = peer.id;
        const uint64_t saver_account = saver.id;
        link_.post("/v1/server/ksshop", body,
                   [this, saver_peer, saver_account](const KeslReply& reply) {
                       if (reply_ok(reply.status)) return;
                       eng::log::print(eng::log::error, "Kesl: the KS shop was not taken: %s", reply.error.c_str());
                       const Peer* p = find_peer(saver_peer);
                       if (!stopping_ && p && p->soldier && p->soldier->id == saver_account) {
                           notify(saver_peer, Toast::error, "Quorvane did not take the shop: " + reply.error);
                       }
                   },
                   15);
    } else {
        // Outside tier 2 the bags that came with the staff's shop are discarded, and the service's
        // part is applied again before the file is written.
        web_.shop.bags.clear();
        apply_service_shop();
    }
    const bool saved = save_shop();
    log_staff_action(saver, nullptr, "shop.save", "",
                     eng::format("%zu entries, %zu capsules", web_.shop.entries.size(), web_.shop.capsules.size()));
    // Sent even if the write failed, because the new shop is already the one that sales are
    // checked against.
    send_shop_to_everyone();
    // Both unsaved cases answer with success, since the change did take effect. This one comes
    // first because it knows the reason.
    if (!web_.shop_unsaved_why.empty()) {
        return staff_reply(peer.id, true, "The shop is in use now, but not saved: " + web_.shop_unsaved_why);
    }
    if (!saved) {
        return staff_reply(peer.id, true,
                           "The shop is in use now, but not saved: " + web_.shop_path.string() + " cannot be written.");
    }
    std::string text = same_marquee ? "The shop is saved, and in use now."
                                    : "The shop is saved, and the line along the bottom is changed for everyone.";
    if (taken_off > 0) {
        text += " Capsule prizes this server cannot give were taken off: its own capsules give only weapons "
                "from its packs.";
    }
    staff_reply(peer.id, true, text);
}

}  // namespace lkvs
