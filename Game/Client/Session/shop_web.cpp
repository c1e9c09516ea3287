// Rewards and boxes, the approval road of purchases, the service shop's services, capsules, bags,
// equipment and the loadout, and the global staff requests: the session's side of each.
#include <algorithm>
#include <utility>

#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"
#include "Game/Client/Web/reply_fields.h"
#include "Game/Proto/join.h"
#include "Game/Rules/custom_key.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/shop_io.h"
#include "Game/Rules/weapons.h"

namespace lkv {

using eng::json::Value;

namespace {

// The two kinds given to proto::Notice here. claim_reward picks between them by the service's
// "ok"; a failed equip or a refused loadout is told as kWarning.
constexpr uint8_t kSuccess = 1, kWarning = 2;
// Length handed to json_text_capped for the rows that use_handler writes. The notices and
// result_row cut their text at proto::Notice::kText instead.
constexpr size_t kRowText = 160;
// Capsule ids are split at this number: a lower id is the account service's and is turned there,
// this one and higher belong to the joined server's shop and need an approval. By the tests 999
// goes to the service and 1000 to the server. capsule_list and turn_capsule must split at the same
// place, or a capsule would be listed from one shop and turned in the other.
constexpr uint16_t kFirstServerCapsule = proto::Request::kFirstServerCapsule;
constexpr const char* kNotForSale = "That is not for sale.";
constexpr const char* kNotOnServer = "You are not on a server.";

// Rows of the staff tools and the shop: ok with the service's text, else the failure text.
ServiceResult result_row(const KsReply& reply, const char* fallback = "") {
    // A failed reply has no service text to show, so its row carries the failure text and fallback
    // plays no part. The fallback stands in only for a good reply whose text is empty, as in
    // "Done." or "Sent.".
    if (!reply.ok()) return {false, reply.failure_text()};
    std::string text = json_text_cut(reply.json.get("text"), proto::Notice::kText);
    return {true, text.empty() ? std::string(fallback) : std::move(text)};
}

}  // namespace

// --- rewards ---

void Session::store_rewards(const Value& reply) {
    // The whole state is replaced, never merged, and stamped with the session's own clock, so a
    // reader can tell how old it is.
    rewards = read_rewards_state(reply);
    rewards_at = now;
    // The offset is the service's time minus the local one: a service 100 ahead gives 100. A time
    // that is missing or 0 keeps the earlier offset, and one above INT64_MAX is left out because
    // the cast to a signed number could not hold it.
    if (const uint64_t service = reply.get("now").as_uint(0); service != 0 && service <= uint64_t(INT64_MAX)) {
        web.clock_offset = static_cast<int64_t>(service) - local_clock();
    }
}

// Also called after claims, opened boxes and staff saves to fetch the state they changed. Signed
// out it sends nothing, and a failed reply leaves the earlier state and its stamp as they were.
void Session::request_rewards() {
    if (!web.signed_in) return;
    client.get("/v1/rewards", [this](const KsReply& reply) {
        if (reply.ok()) store_rewards(reply.json);
    });
}

// The answer works in two steps: first a notice for the player, then, for a good reply only, the
// account and a fresh rewards state.
void Session::claim_reward(proto::ClaimKind kind, uint8_t index) {
    Value body = Value::object();
    body["kind"] = proto::claim_kind_name(kind);
    body["index"] = unsigned(index);
    ks_post("/v1/rewards/claim", body, [this](const KsReply& reply) {
        std::string text = reply.ok() ? json_text_cut(reply.json.get("text"), proto::Notice::kText) : reply.failure_text();
        // A reply without a text makes no notice at all, even when the claim went through.
        if (!text.empty()) {
            // Success needs both a good reply and an "ok" of true. A missing "ok" counts as false,
            // so its text is shown as a warning.
            const bool ok = reply.ok() && reply.json.get("ok").as_bool(false);
            notices.push_back(proto::Notice{ok ? kSuccess : kWarning, std::move(text)});
        }
        // The test is on the reply and not on its "ok": a claim the service answered with "ok"
        // false still brings the account up to date and asks for the rewards again.
        if (!reply.ok()) return;
        if (reply.json.get("me").is_object()) take_account(reply.json.get("me"));
        request_rewards();
    });
}

// box_result is a single slot and not a list: each answer, failed ones too, replaces the result
// before it, so the box number inside tells which box it is about.
void Session::open_box(uint8_t box) {
    Value body = Value::object();
    body["box"] = unsigned(box);
    ks_post("/v1/rewards/box", body, [this, box](const KsReply& reply) {
        // A failed reply is read as a null value, which gives a result that is not ok but still
        // carries the box number. The failure text is then written into it.
        BoxResult result = read_box_result(reply.ok() ? reply.json : Value(), box);
        if (!reply.ok()) {
            result.text = reply.failure_text();
        } else {
            if (reply.json.get("me").is_object()) take_account(reply.json.get("me"));
            request_rewards();
        }
        box_result = std::move(result);
    });
}

namespace {

// Reads into a local config first, so out keeps its earlier value when "config" is no object or
// rewards_from_json refuses it. The result tells the caller whether to move its own time stamp; a
// missing "now" is kept as 0.
bool take_staff_config(const Value& reply, std::optional<StaffRewards>& out) {
    RewardsConfig config;
    if (!reply.get("config").is_object() || !rewards_from_json(reply.get("config"), config)) return false;
    out = StaffRewards{std::move(config), reply.get("now").as_uint(0)};
    return true;
}

}  // namespace

// Only a failure leaves a row in staff_results; a loaded config shows itself in staff_rewards. A
// good reply without a readable config changes neither the config nor its stamp.
void Session::staff_request_rewards() {
    client.get("/v1/staff/rewards", [this](const KsReply& reply) {
        if (!reply.ok()) {
            staff_results.push_back({false, reply.failure_text()});
            return;
        }
        if (take_staff_config(reply.json, staff_rewards)) staff_rewards_at = now;
    });
}

// rewards_save tells how saving stands: sent counts the saves that went out, and answered is the
// number of the one last answered. While the two differ, the newest save has no answer yet.
void Session::staff_save_rewards(const RewardsConfig& config) {
    Value body = Value::object();
    body["config"] = rewards_to_json(config);
    // The number is captured by value, so this answer reports its own save even when another was
    // sent meanwhile. With saves 1 and 2 on the way, the answer to the first sets answered to 1
    // while sent stays 2.
    const uint32_t number = ++rewards_save.sent;
    ks_post("/v1/staff/rewards", body, [this, number](const KsReply& reply) {
        rewards_save.answered = number;
        rewards_save.ok = reply.ok();
        if (!reply.ok()) {
            rewards_save.text = reply.failure_text();
            staff_results.push_back({false, rewards_save.text});
            return;
        }
        // The same words go to rewards_save.text and to the staff row, so both places tell one
        // story.
        rewards_save.text = "The rewards and events are saved, on every server.";
        // The config in the reply takes the place of the one held. A reply of "{}" is still a
        // successful save, but leaves the held config and its stamp alone.
        if (take_staff_config(reply.json, staff_rewards)) staff_rewards_at = now;
        staff_results.push_back({true, rewards_save.text});
        request_rewards();
    });
}

// --- approval, buying and gifts ---

void Session::approve_then(const Value& body, unsigned amount, uint8_t currency,
                           std::function<void(const std::string&)> approved,
                           std::function<void(std::string)> refused) {
    // Both are needed: the server's id goes into the approval, and the approved message can only
    // go to a joined server. In this case refused runs at once, before approve_then returns;
    // otherwise one of the two callbacks runs when the reply comes.
    if (!server_info || state != OnServer) {
        refused(kNotOnServer);
        return;
    }
    // The body belongs to the caller, so the members are added to a copy. They follow the caller's
    // own in the order server, amount, currency, which the tests compare as text.
    Value sent = body.copy();
    sent["server"] = static_cast<unsigned long long>(server_info->server_id);
    sent["amount"] = amount;
    // Purchases and gifts pass 0 here; a server capsule, priced in coins, passes 1.
    sent["currency"] = unsigned(currency);
    ks_post("/v1/approval", sent,
            [approved = std::move(approved), refused = std::move(refused)](const KsReply& reply) {
                if (reply.ok()) {
                    approved(reply.json.get("approval").as_string());
                } else {
                    refused(reply.failure_text());
                }
            });
}

namespace {

// The ware members of an approval: a pack ware by its key, a built-in one by kind and key.
void put_ware(Value& body, uint8_t kind, uint16_t item, const char* pack_kind, const char* ware_kind) {
    // An empty key means a built-in ware. A pack ware is named by its key alone, as in
    // "kind":"custom","item":"x:p:gun", while a built-in one also needs the "ware" number to say
    // which shop kind its key belongs to.
    const std::string key = pack::custom_key(kind, item);
    if (!key.empty()) {
        body["kind"] = pack_kind;
        body["item"] = key;
    } else {
        body["kind"] = ware_kind;
        body["ware"] = unsigned(kind);
        body["item"] = ware_key(kind, item);
    }
}

}  // namespace

// Buying takes two steps: the account service approves the price, then the game server gets a Buy
// message that carries the approval. A refusal at either the local check or the approval ends as a
// row in shop_results.
void Session::buy(ShopKind kind, uint16_t item, uint8_t option) {
    const SaleEntry sale = sale_of(shop_config(), kind, item);
    // option is an index into the offers: with three of them 0 to 2 are good and 3 is refused. The
    // check must stay before the offer is read.
    if (!sale.sold() || option >= sale.offers.size()) {
        shop_results.push_back({false, kNotForSale});
        return;
    }
    // The offer is copied and its price captured, so the Buy message names the amount that was
    // approved even if the shop changes while the approval is on its way.
    const ShopConfig::Offer offer = sale.offers[option];
    Value body = Value::object();
    body["days"] = unsigned(offer.days);
    put_ware(body, kind, item, "custom", "ware");
    approve_then(
        body, offer.price, 0,
        [this, kind, item, option, price = offer.price](const std::string& approval) {
            proto::Buy m;
            m.kind = kind;
            m.ware = item;
            m.option = option;
            // Cut to the length the protocol gives this field.
            m.approval = approval.substr(0, proto::kApproval);
            m.price = price;
            send_message(m);
        },
        [this](std::string text) { shop_results.push_back({false, std::move(text)}); });
}

// The same road as buy, with the receiver added to the approval and to the message, and with the
// kind words "custom_gift" and "gift".
void Session::send_gift(ShopKind kind, uint16_t item, uint8_t option, const std::string& to) {
    const ShopConfig& config = shop_config();
    const SaleEntry sale = sale_of(config, kind, item);
    if (!sale.sold() || option >= sale.offers.size()) {
        shop_results.push_back({false, kNotForSale});
        return;
    }
    const ShopConfig::Offer offer = sale.offers[option];
    // Worked out once from the shop's gift discount and used for both the approval and the
    // message, so the two cannot differ.
    const uint32_t price = config.gift_price(offer.price);
    // Cleaned and cut before either use: the approval and the SendGift message must name the same
    // receiver.
    const std::string receiver = eng::clean_text(to, proto::SendGift::kTo);
    Value body = Value::object();
    body["days"] = unsigned(offer.days);
    body["to"] = receiver;
    put_ware(body, kind, item, "custom_gift", "gift");
    approve_then(
        body, price, 0,
        [this, kind, item, option, price, receiver](const std::string& approval) {
            proto::SendGift m;
            m.kind = kind;
            m.ware = item;
            m.option = option;
            m.to = receiver;
            m.approval = approval.substr(0, proto::kApproval);
            m.price = price;
            send_message(m);
        },
        [this](std::string text) { shop_results.push_back({false, std::move(text)}); });
}

// --- shop services ---

void Session::simple_service(proto::RequestOp op, const std::string& path, const Value& body) {
    // The shared road of the services that need no approval and no game server. Each reply leaves
    // one row marked with op, and a good one may also carry the changed account.
    ks_post(path, body, [this, op](const KsReply& reply) {
        // The -1 is the weapon of a row whose reply names none. A failed reply is read as a null
        // value, which gives a row that is not ok, and then takes the failure text.
        ServiceOutcome row = read_service_result(reply.ok() ? reply.json : Value(), op, -1);
        if (!reply.ok()) row.text = reply.failure_text();
        service_results.push_back(std::move(row));
        if (reply.ok() && reply.json.get("me").is_object()) take_account(reply.json.get("me"));
    });
}

void Session::repair_weapon(int16_t weapon) {
    // The lookup comes first, so a number no weapon has, negative or not, gets this answer, and
    // def can be read below without another check.
    const WeaponDef* def = weapon_by_number(weapon);
    if (!def) {
        service_results.push_back({proto::RequestRepair, false, weapon, "You do not own that weapon."});
        return;
    }
    // Negative numbers are the weapons of packs, which the account service does not mend. The
    // refusal is written here and nothing is sent.
    if (weapon < 0) {
        service_results.push_back({proto::RequestRepair, false, weapon,
                                   "Quorvane mends only its own guns: this server's are its own."});
        return;
    }
    Value body = Value::object();
    body["weapon"] = def->code;
    simple_service(proto::RequestRepair, "/v1/shop/repair", body);
}

// A pack ware has a custom key and is sold back to the game server that brought it, by number and
// kind. A built-in ware goes to the account service by its ware key.
void Session::sell_item(ShopKind kind, uint16_t item) {
    if (!pack::custom_key(kind, item).empty()) {
        send_message(proto::Request{proto::RequestSell, item, static_cast<uint16_t>(kind), 0, ""});
        return;
    }
    Value body = Value::object();
    body["ware"] = unsigned(kind);
    body["item"] = ware_key(kind, item);
    simple_service(proto::RequestSell, "/v1/shop/sell", body);
}

// The choice is stored before the service answers, and a refusal does not put the earlier spray
// back; it only leaves a row in service_results.
void Session::set_spray(uint16_t id) {
    spray = id;
    Value body = Value::object();
    body["id"] = unsigned(id);
    simple_service(proto::RequestSetSpray, "/v1/spray", body);
}

void Session::buy_coins(uint32_t count) {
    Value body = Value::object();
    body["n"] = count;
    simple_service(proto::RequestBuyCoins, "/v1/shop/coins", body);
}

void Session::shop_horror(uint8_t item, uint32_t count) {
    Value body = Value::object();
    body["item"] = unsigned(item);
    body["n"] = count;
    simple_service(proto::RequestHorrorShop, "/v1/shop/horror", body);
}

void Session::buy_crate(uint16_t days) {
    Value body = Value::object();
    body["days"] = unsigned(days);
    simple_service(proto::RequestBuyCrate, "/v1/shop/crate", body);
}

void Session::buy_bag(uint16_t id, uint32_t count) {
    Value body = Value::object();
    body["id"] = unsigned(id);
    body["n"] = count;
    simple_service(proto::RequestBuyBag, "/v1/shop/bag/buy", body);
}

void Session::open_gift(uint32_t id) {
    Value body = Value::object();
    body["id"] = id;
    simple_service(proto::RequestOpenGift, "/v1/gift/open", body);
}

void Session::refresh_ks_shop() {
    // At most one request in 60 seconds of session time: asked at 0, the next can go at 60 and
    // then at 120. The stamp is set when asking and not when answered, so a failing service is not
    // asked more often.
    if (!web.signed_in || now - ks_shop_asked_at < 60) return;
    ks_shop_asked_at = now;
    client.get("/v1/ksshop", [this](const KsReply& reply) {
        if (!reply.ok()) return;
        ShopConfig config;
        // Read into a local config, so a reply that cannot be read leaves the shop fetched earlier
        // in place.
        if (reply.json.get("config").is_object() && shop_from_json(reply.json.get("config"), config)) {
            ks_shop = std::move(config);
        }
    });
}

// The service's own shop comes first. Before it has arrived, a tier 2 server's shop stands in; on
// other servers there are no bags. The static empty list is there because a reference must be
// returned. The reference points into the shop it came from, so it should not be kept across a
// change of that shop.
const std::vector<ShopConfig::Capsule>& Session::bag_list() const {
    static const std::vector<ShopConfig::Capsule> none;
    if (ks_shop) return ks_shop->bags;
    if (server_info && server_info->tier == 2) return shop_config().bags;
    return none;
}

// Null when no bag has that id. The pointer leads into bag_list's shop and lasts no longer than
// that shop's list.
const ShopConfig::Capsule* Session::find_bag(uint16_t id) const {
    for (const ShopConfig::Capsule& bag : bag_list())
        if (bag.id == id) return &bag;
    return nullptr;
}

// Joins two shops into one machine: the service's capsules with low ids first, then the server's
// with high ids. The pointers lead into ks_shop and shop_config(), so the list is to be built anew
// after either changes.
std::vector<const ShopConfig::Capsule*> Session::capsule_list() const {
    std::vector<const ShopConfig::Capsule*> out;
    if (ks_shop) {
        for (const ShopConfig::Capsule& c : ks_shop->capsules)
            if (c.id < kFirstServerCapsule) out.push_back(&c);
    }
    // The official server keeps the service's shop: it stands in until that has arrived.
    const bool all = !ks_shop && server_info && server_info->tier == 2;
    // Example from the tests: with 1500 and 5 in the service's shop and 20 and 1003 in the
    // server's, the list is 5, 1003. Before the service's shop has arrived, a tier 2 server would
    // show both 20 and 1003, any other server only 1003.
    for (const ShopConfig::Capsule& c : shop_config().capsules)
        if (all || c.id >= kFirstServerCapsule) out.push_back(&c);
    return out;
}

// Searches what the machine shows, so a server's capsule with a low id is found only while that
// server stands in for the service.
const ShopConfig::Capsule* Session::find_capsule(uint16_t id) const {
    for (const ShopConfig::Capsule* c : capsule_list())
        if (c->id == id) return c;
    return nullptr;
}

namespace {

// Shared by service capsules and bags. Failed replies leave a row as well, with the asked id in
// it. The handler holds a reference to the session, which must therefore outlive it.
KsHandler capsule_handler(Session& s, uint16_t id) {
    return [&s, id](const KsReply& reply) {
        s.capsule_results.push_back(capsule_result_from_reply(id, reply));
        if (reply.ok() && reply.json.get("me").is_object()) s.take_account(reply.json.get("me"));
    };
}

}  // namespace

// A service capsule is paid and drawn in one request. A server capsule goes through approve_then,
// and the game server then gets the turn request with the approval in it.
void Session::turn_capsule(uint16_t id) {
    if (id < kFirstServerCapsule) {
        Value body = Value::object();
        body["id"] = unsigned(id);
        ks_post("/v1/shop/capsule", body, capsule_handler(*this, id));
        return;
    }
    // Only the server's shop is searched here, since the id is already known to be in the server's
    // range.
    const ShopConfig::Capsule* capsule = shop_config().find_capsule(id);
    if (!capsule) {
        // An empty prize, whose last member is its weight: 1, the value a reply without a weight
        // also gives.
        capsule_results.push_back({id, false, ShopConfig::Prize{0, 0, 0, 0, 0, 1}, "That capsule is not in the machine."});
        return;
    }
    Value body = Value::object();
    body["kind"] = "custom_capsule";
    body["item"] = "capsule:" + std::to_string(id);
    body["days"] = 0;
    // The coins are read before the wait, and the callbacks capture the id and not the capsule
    // pointer, which leads into a shop that may have been replaced by then.
    approve_then(
        body, capsule->coins, 1,
        [this, id](const std::string& approval) {
            send_message(proto::Request{proto::RequestTurnCapsule, id, 0, 0, approval.substr(0, proto::kApproval)});
        },
        [this, id](std::string text) {
            capsule_results.push_back({id, false, ShopConfig::Prize{0, 0, 0, 0, 0, 1}, std::move(text)});
        });
}

void Session::open_bag(uint16_t id) {
    Value body = Value::object();
    body["id"] = unsigned(id);
    ks_post("/v1/shop/bag/open", body, capsule_handler(*this, id));
}

// A toggle: the same call puts a part on or takes it off. worn changes at once, before the service
// has answered.
void Session::equip_item(uint16_t part) {
    // Parts from this number on belong to the joined server: it gets the message, and neither worn
    // nor the account service is touched.
    if (part >= proto::Equip::kFirstServerPart) {
        send_message(proto::Equip{proto::Equip::kPart, part});
        return;
    }
    // std::erase removes every copy, so {12, 30, 12} becomes {30} for part 12; the next call
    // appends it and gives {30, 12}.
    if (std::find(worn.begin(), worn.end(), part) != worn.end()) {
        std::erase(worn, part);
    } else {
        worn.push_back(part);
    }
    Value body = Value::object();
    body["item"] = unsigned(part);
    ks_post("/v1/item/equip", body, [this](const KsReply& reply) {
        if (!reply.ok()) {
            notices.push_back(proto::Notice{kWarning, reply.failure_text()});
            return;
        }
        // A good reply can still refuse. The warning is shown and the handler goes on, so an
        // account sent along with the refusal is taken too.
        if (!reply.json.get("ok").as_bool(false)) {
            notices.push_back(proto::Notice{kWarning, json_text_cut(reply.json.get("text"), proto::Notice::kText)});
        }
        if (reply.json.get("me").is_object()) take_account(reply.json.get("me"));
    });
}

namespace {

// Shared by use_item and recharge_sp. Each reply leaves one row in shop_results; a missing "ok"
// reads as false. The session is held by reference and must outlive the handler.
KsHandler use_handler(Session& s) {
    return [&s](const KsReply& reply) {
        if (!reply.ok()) {
            s.shop_results.push_back({false, reply.failure_text()});
            return;
        }
        s.shop_results.push_back({reply.json.get("ok").as_bool(false), json_text_capped(reply.json.get("text"), kRowText)});
        if (reply.json.get("me").is_object()) s.take_account(reply.json.get("me"));
    };
}

}  // namespace

// The text is sent as given, without cleaning: a control byte goes out as a JSON escape.
void Session::use_item(uint16_t item, uint8_t value, const std::string& text) {
    Value body = Value::object();
    body["item"] = unsigned(item);
    body["value"] = unsigned(value);
    body["text"] = text;
    ks_post("/v1/item/use", body, use_handler(*this));
}

void Session::recharge_sp() { ks_post("/v1/recharge", Value::object(), use_handler(*this)); }

// The profile takes the new kit at once, and is created if there was none. The service is asked
// next, and the game server is told only from the service's answer.
void Session::set_loadout(uint8_t force, const Loadout& weapons) {
    if (!profile) profile.emplace();
    profile->force = force;
    profile->loadout = weapons;
    Value body = Value::object();
    // A force of 128 or more is left out of the service's request, though the profile and the game
    // server's message still carry it.
    if (force < 128) body["force"] = unsigned(force);
    Value list = Value::array();
    // Slots are stored unsigned and read as signed: 65535 is -1, an empty slot, and goes as "". A
    // built-in weapon goes as its code. The rest, such as 65531 for pack weapon -5 or an unknown
    // 30000, go as null, so the list keeps one entry for each slot.
    for (uint16_t w : weapons.weapons) {
        const int16_t number = static_cast<int16_t>(w);
        if (number == -1) {
            list.push("");
        } else if (const WeaponDef* def = number >= 0 ? weapon_by_number(number) : nullptr) {
            list.push(def->code);
        } else {
            list.push(Value());  // a pack weapon or none the catalog knows
        }
    }
    body["weapons"] = std::move(list);
    // Counts the saves still without an answer: two quick calls make it 2, and each answer takes
    // one off.
    ++loadout_waiting;
    ks_post("/v1/loadout", body, [this, force, weapons](const KsReply& reply) {
        // Stops at 0, since the counter must not wrap round when it is already empty.
        loadout_waiting -= loadout_waiting != 0 ? 1 : 0;
        // Here a missing "ok" counts as accepted, unlike in claims and equipping, where it counts
        // as false.
        const bool refused = !reply.ok() || !reply.json.get("ok").as_bool(true);
        // Cleared with each answer, so a later accepted save wipes the text of an earlier refusal.
        loadout_refusal.clear();
        if (refused) {
            loadout_refusal = reply.ok() ? json_text_cut(reply.json.get("text"), proto::Notice::kText) : reply.failure_text();
            if (loadout_refusal.empty()) loadout_refusal = "Your kit was not saved.";
            notices.push_back(proto::Notice{kWarning, loadout_refusal});
        }
        if (reply.ok()) {
            // The account must be taken before the check below, which looks at what the profile
            // holds afterwards.
            if (reply.json.get("me").is_object()) take_account(reply.json.get("me"));
            // The service may keep only one throwable: say so once when the others went.
            for (size_t slot : {size_t(Loadout::Throw2), size_t(Loadout::Throw3)}) {
                const int16_t asked = static_cast<int16_t>(weapons[slot]);
                // Empty slots and pack weapons are negative and are passed over: the service was
                // never given their names, so it cannot have dropped them.
                if (asked < 0) continue;
                bool kept = false;
                if (profile) {
                    // All the slots are searched, so a throwable that only moved to another slot
                    // counts as kept.
                    for (uint16_t held : profile->loadout.weapons)
                        if (static_cast<int16_t>(held) != -1 && held == weapons[slot]) kept = true;
                }
                if (!kept) {
                    shop_results.push_back(
                        {false, "The account service kept only one throwable: it needs its update to carry three."});
                    // One row is enough: when both the second and the third throwable went, the
                    // first one found missing ends the loop.
                    break;
                }
            }
        }
        // The game server hears of the kit only after the service has answered, whether that
        // answer was good or not. With a nonzero rev_seen a Refresh carrying it follows, and its
        // time is noted.
        if (state == OnServer) {
            send_message(proto::SetLoadout{force, weapons});
            if (rev_seen != 0) {
                refresh_sent_at = now;
                send_message(proto::Refresh{rev_seen});
            }
        }
    });
}

// Joins the banners of the running events that have one, with five spaces between them: "Snow
// Pumpkins". The gap is added only when there is text already, so skipped events leave none
// behind. Without rewards the result is empty.
std::string running_event_banners(const Session& session) {
    std::string out;
    if (!session.rewards) return out;
    for (const RewardsState::EventRow& e : session.rewards->events) {
        if (!e.running || e.banner.empty()) continue;
        if (!out.empty()) out += "     ";
        out += e.banner;
    }
    return out;
}

// --- global staff requests ---

void Session::global_staff_find(const std::string& q) {
    Value body = Value::object();
    body["q"] = q;
    ks_post("/v1/staff/find", body, [this](const KsReply& reply) {
        if (!reply.ok()) {
            staff_results.push_back({false, reply.failure_text()});
            return;
        }
        const Value& results = reply.json.get("results");
        // No match clears the account shown before, so an old card does not pass for the answer. A
        // failed reply returns earlier and leaves that card alone.
        if (!results.is_array() || results.size() == 0) {
            staff_account.reset();
            staff_results.push_back({false, "No account by that name."});
            return;
        }
        // The first match becomes the card. With more than one, a row also lists them all, so the
        // staff member can see that the search was too wide.
        staff_account = read_staff_account(results.at(0));
        if (results.size() < 2) return;
        std::string names;
        for (const Value& e : results.elements) {
            if (!names.empty()) names += ", ";
            const Value& code_name = e.get("code_name");
            // An account without a code name is listed by its username, so the row reads like "3
            // accounts start so: Ann, bob, Cy". Each name is cut at 64.
            names += json_text_cut(code_name.is_string() ? code_name : e.get("username"), 64);
        }
        staff_results.push_back({true, std::to_string(results.size()) + " accounts start so: " + names});
    });
}

namespace {

// Shared by actions and edits: a row for each reply and, when the service sends the changed
// account as "card", a new staff_account. The session is held by reference and must outlive the
// handler.
KsHandler staff_action_handler(Session& s) {
    return [&s](const KsReply& reply) {
        s.staff_results.push_back(result_row(reply));
        if (reply.ok() && reply.json.get("card").is_object()) s.staff_account = read_staff_account(reply.json.get("card"));
    };
}

}  // namespace

void Session::global_staff_action(const std::string& account, proto::StaffOp op, uint32_t seconds,
                                  const std::string& reason, uint8_t role) {
    Value body = Value::object();
    body["account"] = account;
    body["op"] = proto::staff_op_name(op);
    body["seconds"] = seconds;
    body["reason"] = reason;
    body["role"] = unsigned(role);
    ks_post("/v1/staff/action", body, staff_action_handler(*this));
}

void Session::global_staff_edit(const std::string& account, proto::AccountField field, uint32_t value,
                                const std::string& text) {
    const char* word = proto::account_field_name(field);
    // A field without a word in the protocol's table cannot be named to the service: nothing is
    // sent and no row is left.
    if (!word) return;
    Value body = Value::object();
    body["account"] = account;
    body["field"] = word;
    body["value"] = value;
    // Staff may type an item's name; for the fields that take an item this turns it into the
    // number or code the service expects. Text it does not recognise goes through unchanged.
    body["text"] = staff_item_number(field, text);
    ks_post("/v1/staff/edit", body, staff_action_handler(*this));
}

void Session::global_staff_reset_password(const std::string& account, const std::string& checked) {
    Value body = Value::object();
    body["account"] = account;
    body["checked"] = checked;
    ks_post("/v1/staff/password", body, [this](const KsReply& reply) {
        if (!reply.ok()) {
            staff_results.push_back({false, reply.failure_text()});
            return;
        }
        // The temporary password is for the staff member's eyes only: a secret row.
        ServiceResult row{true, json_text_cut(reply.json.get("text"), proto::Notice::kText) +
                                    " Temporary password: " + json_text_cut(reply.json.get("temporary_password"), 128),
                          true};
        staff_results.push_back(std::move(row));
    });
}

void Session::global_staff_servers() {
    client.get("/v1/staff/servers", [this](const KsReply& reply) {
        if (!reply.ok()) {
            staff_results.push_back({false, reply.failure_text()});
            return;
        }
        // Built aside and then put in place whole. A good reply without a "servers" array gives an
        // empty list, while a failed one keeps the list from before.
        std::vector<StaffServer> list;
        const Value& servers = reply.json.get("servers");
        if (servers.is_array()) {
            list.reserve(servers.size());
            for (const Value& e : servers.elements) list.push_back(read_staff_server(e));
        }
        staff_servers = std::move(list);
    });
}

void Session::global_staff_server(uint64_t server, const std::string& op, const std::string& reason, uint32_t value) {
    Value body = Value::object();
    body["server"] = static_cast<unsigned long long>(server);
    body["op"] = op;
    body["reason"] = reason;
    // One value fills two members, and op says which of them matters: 1 is sent as tier 1 and on
    // true, 0 as tier 0 and on false.
    body["tier"] = value;
    body["on"] = value != 0;
    ks_post("/v1/staff/server", body, [this](const KsReply& reply) {
        staff_results.push_back(result_row(reply, "Done."));
        // The list is fetched again after a success, so it shows the change just made.
        if (reply.ok()) global_staff_servers();
    });
}

// Uses the same path as global_staff_server with the fixed op "command", but leaves the server
// list as it is.
void Session::global_staff_command(uint64_t server, const std::string& cmd, const std::string& text,
                                   uint64_t account, uint16_t room) {
    Value body = Value::object();
    body["server"] = static_cast<unsigned long long>(server);
    body["op"] = "command";
    body["cmd"] = cmd;
    body["text"] = text;
    body["account"] = static_cast<unsigned long long>(account);
    body["room"] = unsigned(room);
    ks_post("/v1/staff/server", body, [this](const KsReply& reply) { staff_results.push_back(result_row(reply, "Sent.")); });
}

}  // namespace lkv
