/*
 * Reads the service's JSON replies on rewards, boxes, capsules, shop actions and staff lookups
 * into plain records. Each reader asks for members by name and gives every field a fallback, so an
 * incomplete reply still yields a whole record. Lists go through one shared helper, and item codes
 * are resolved against the weapon catalog. What the caller already knows, such as the box or
 * capsule it asked for, is passed in and not taken from the reply. Nothing here keeps state
 * between calls.
 */
#include "Game/Client/Web/shop_replies.h"

#include "Engine/Core/strings.h"
#include "Game/Client/Web/reply_fields.h"
#include "Game/Client/Web/social.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"

namespace lkv {

using eng::json::Value;
using detail::capped;
using detail::flag;

namespace {

// Byte limit for the outcome text of box, service and capsule results; staff texts use the far
// larger limit below.
constexpr size_t kRowText = 160;

// A text taken whole as the service sends it, but never without bound.
std::string plain(const Value& v) { return json_text_cut(v, 4096); }

// The row type is whatever the callback returns. Something other than an array gives an empty
// list, while an element of the wrong kind still goes to the callback and takes up a row.
// Positions therefore match the reply, which play rewards rely on: row i is tied to bit i of
// play_claimed.
template <class Read>
auto read_list(const Value& list, Read read) {
    std::vector<decltype(read(list))> out;
    if (!list.is_array()) return out;
    out.reserve(list.size());
    for (const Value& e : list.elements) out.push_back(read(e));
    return out;
}

}  // namespace

// Stops at the first thing found. A state that was never filled from a reply answers true, because
// signed_today starts out false.
bool RewardsState::has_collectable() const {
    if (!signed_today) return true;
    // Both bounds matter: the list may be shorter than eight, and past the eighth reward
    // play_reward_claimed is false, so a reached one would be reported for good. With minutes 60
    // and play_claimed 1, a 60-minute reward at index 0 is skipped as claimed, but one at index 1
    // counts.
    for (size_t i = 0; i < play.size() && i < kClaimBits; ++i) {
        if (minutes >= play[i].minutes && !play_reward_claimed(i)) return true;
    }
    for (const QuestRow& q : quests) {
        if (!q.claimed && q.done()) return true;
    }
    for (uint16_t count : boxes) {
        if (count != 0) return true;
    }
    return false;
}

// Starts from a default record and overwrites it member by member. The fallbacks passed here
// repeat the defaults of the struct, so a change to one needs the same change to the other.
RewardsState read_rewards_state(const Value& r) {
    RewardsState s;
    s.now = r.get("now").as_uint(0);
    s.day_ends = r.get("day_ends").as_uint(0);
    s.minutes = capped<uint16_t>(r.get("minutes"));
    s.play = read_list(r.get("play"), [](const Value& e) {
        RewardsState::PlayReward p;
        // A missing threshold becomes 60, not 0; a threshold of 0 would count as reached from the
        // first minute.
        p.minutes = capped<uint16_t>(e.get("minutes"), 60);
        p.sp = capped<uint32_t>(e.get("sp"));
        // Falls back to kNone, so that a reward without a box is not taken for one that gives box
        // 0.
        p.box = capped<uint8_t>(e.get("box"), RewardsConfig::kNone);
        return p;
    });
    s.play_claimed = capped<uint8_t>(r.get("play_claimed"));
    s.week = read_list(r.get("week"), [](const Value& e) {
        RewardsState::DayReward d;
        d.sp = capped<uint32_t>(e.get("sp"));
        d.box = capped<uint8_t>(e.get("box"), RewardsConfig::kNone);
        return d;
    });
    s.week_at = capped<uint8_t>(r.get("week_at"));
    s.signed_today = flag(r.get("signed_today"));
    s.quests = read_list(r.get("quests"), [](const Value& e) {
        RewardsState::QuestRow q;
        q.quest = quest_from_json(e.get("def"));
        q.progress = capped<uint32_t>(e.get("progress"));
        q.claimed = flag(e.get("claimed"));
        q.event = capped<uint32_t>(e.get("event"));
        return q;
    });
    s.all_quests_sp = capped<uint32_t>(r.get("all_quests_sp"));
    s.all_quests_box = capped<uint8_t>(r.get("all_quests_box"), RewardsConfig::kNone);
    s.all_claimed = flag(r.get("all_claimed"));
    const Value& boxes = r.get("boxes");
    // Runs over the record's ten slots, not the reply's length, so further entries in the reply
    // are ignored.
    for (size_t i = 0; i < s.boxes.size(); ++i) s.boxes[i] = capped<uint16_t>(boxes.at(i));
    s.events = read_list(r.get("events"), [](const Value& e) {
        RewardsState::EventRow ev;
        ev.id = capped<uint32_t>(e.get("id"));
        ev.name = json_text_capped(e.get("name"), 40);
        ev.banner = json_text_capped(e.get("banner"), 160);
        ev.theme = capped<uint8_t>(e.get("theme"));
        ev.from = e.get("from").as_uint(0);
        ev.to = e.get("to").as_uint(0);
        ev.running = flag(e.get("running"));
        // A missing percentage reads as 100, the same as the field's own default, and not as 0.
        ev.sp_pct = capped<uint16_t>(e.get("sp_pct"), 100);
        ev.xp_pct = capped<uint16_t>(e.get("xp_pct"), 100);
        ev.drop_box = capped<uint8_t>(e.get("drop_box"), RewardsConfig::kNone);
        ev.drop_permille = capped<uint16_t>(e.get("drop_permille"));
        ev.sign_in_sp = capped<uint32_t>(e.get("sign_in_sp"));
        return ev;
    });
    s.tables = read_list(r.get("tables"), [](const Value& e) { return box_from_json(e); });
    return s;
}

// The box number comes from the caller, so a result can be matched to its request even when the
// reply is empty.
BoxResult read_box_result(const Value& r, uint8_t box) {
    BoxResult b;
    b.box = box;
    b.ok = flag(r.get("ok"));
    b.kind = capped<uint8_t>(r.get("kind"));
    b.amount = capped<uint32_t>(r.get("amount"));
    const Value& item = r.get("item");
    // The item may come as a weapon code or as a plain number. An unknown code resolves to -1,
    // which the cast stores as 65535.
    b.item = item.is_string() ? static_cast<uint16_t>(json_item_number(item)) : capped<uint16_t>(item);
    b.text = json_text_capped(r.get("text"), kRowText);
    return b;
}

// A JSON number also gives -1 here, even one that is a valid item number. Callers that accept both
// forms test is_string first and read numbers themselves.
int16_t json_item_number(const Value& value) {
    if (!value.is_string() || value.text.empty()) return -1;
    return weapon_by_wrd_code(value.text);
}

ServiceOutcome read_service_result(const Value& r, uint8_t op, int16_t weapon) {
    ServiceOutcome out;
    out.op = op;
    out.ok = flag(r.get("ok"));
    out.weapon = weapon;
    // The caller's weapon wins: with 12 passed in, a code in the reply is not looked at. Only -1
    // lets the reply decide, and an unknown code leaves it at -1.
    if (weapon == -1 && r.get("weapon").is_string()) out.weapon = json_item_number(r.get("weapon"));
    out.text = json_text_capped(r.get("text"), kRowText);
    return out;
}

CapsuleResult read_capsule_result(const Value& r, uint16_t capsule) {
    CapsuleResult out;
    out.capsule = capsule;
    out.ok = flag(r.get("ok"));
    out.text = json_text_capped(r.get("text"), kRowText);
    // Set before the reply's prize is looked for, so a result without a prize object still carries
    // defined values.
    out.prize = ShopConfig::Prize{0, 0, 0, 0, 0, 1};
    if (const Value& p = r.get("prize"); p.is_object()) {
        out.prize.kind = capped<uint8_t>(p.get("kind"));
        const Value& item = p.get("item");
        out.prize.item = item.is_string() ? static_cast<uint16_t>(json_item_number(item)) : capped<uint16_t>(item);
        out.prize.days = capped<uint16_t>(p.get("days"));
        out.prize.lo = capped<uint32_t>(p.get("lo"));
        out.prize.hi = capped<uint32_t>(p.get("hi"));
        out.prize.weight = capped<uint16_t>(p.get("weight"), 1);
    }
    return out;
}

// A failed reply is read as if it were an empty one, which gives the same defaults as the normal
// path with ok false. Only the text is then replaced, so the player sees why it failed.
CapsuleResult capsule_result_from_reply(uint16_t capsule, const KsReply& reply) {
    if (reply.ok()) return read_capsule_result(reply.json, capsule);
    CapsuleResult out = read_capsule_result(Value(), capsule);
    out.text = reply.failure_text();
    return out;
}

// The texts here go through plain: cut at 4096 bytes but not cleaned, unlike the names and
// messages in the other readers.
StaffAccount read_staff_account(const Value& a) {
    StaffAccount s;
    const Value& user = a.get("username");
    // Id 42 with username "alpha" gives "#42 alpha". Without a username the label is "#42" and a
    // trailing space.
    s.label = "#" + std::to_string(a.get("id").as_uint(0)) + " " + (user.is_string() ? plain(user) : std::string());
    s.code_name = plain(a.get("code_name"));
    s.clan = plain(a.get("clan"));
    s.role = capped<uint8_t>(a.get("global_role"));
    s.xp = capped<uint32_t>(a.get("xp"));
    s.sp = capped<uint32_t>(a.get("sp"));
    const Value& stats = a.get("stats");
    s.kills = capped<uint32_t>(stats.get("kills"));
    s.deaths = capped<uint32_t>(stats.get("deaths"));
    s.wins = capped<uint32_t>(stats.get("wins"));
    s.losses = capped<uint32_t>(stats.get("losses"));
    s.matches = capped<uint32_t>(stats.get("matches"));
    s.created = a.get("created").as_uint(0);
    s.muted_until = a.get("muted_until").as_uint(0);
    const int64_t banned = a.get("banned_until").as_int(0);
    // All negative values fold into -1, so users of the record have one value to test for; 0 and
    // later times pass unchanged.
    s.banned_until = banned < 0 ? -1 : banned;
    s.ban_reason = plain(a.get("ban_reason"));
    s.online = flag(a.get("online"));
    // Counts the entries of an array or object, and gives 0 for anything else. The limit comes
    // before the narrowing cast: 70000 entries give 65535, where the cast alone would wrap to
    // 4464.
    const auto count = [](const Value& v) {
        return v.is_array() || v.is_object() ? static_cast<uint16_t>(std::min<size_t>(v.size(), 65535)) : uint16_t(0);
    };
    s.weapons = count(a.get("weapons"));
    s.forces = count(a.get("forces"));
    // Unlike weapons and forces, items arrives as a number already, so it is read and not counted.
    s.items = capped<uint16_t>(a.get("items"));
    return s;
}

StaffServer read_staff_server(const Value& v) {
    StaffServer s;
    s.id = v.get("id").as_uint(0);
    s.name = plain(v.get("name"));
    s.owner = plain(v.get("owner"));
    // A missing port shows as ":0" after the address.
    s.address = plain(v.get("address")) + ":" + std::to_string(v.get("port").as_uint(0));
    s.reach_note = plain(v.get("reach_note"));
    s.tier = capped<uint8_t>(v.get("tier"));
    s.state = capped<uint8_t>(v.get("state"));
    s.players = capped<uint16_t>(v.get("players"));
    s.last_beat = v.get("last_beat").as_uint(0);
    // Tier 2 counts as reachable whatever the reply says; other tiers need a value above zero, so
    // a missing one means unreachable.
    s.reachable = s.tier == 2 || v.get("reachable").as_int(0) > 0;
    return s;
}

// Each group of fields searches its own catalog. A match returns at once, and a miss breaks out to
// the last line, which hands back the typed text.
std::string staff_item_number(proto::AccountField field, const std::string& text) {
    switch (field) {
    case proto::FieldGrantItem:
    case proto::FieldRevokeItem:
        // Code and title are both compared without regard to case, and the first match in catalog
        // order wins.
        for (const PartDef& p : parts())
            if (eng::iequals(p.code, text) || eng::iequals(p.title, text)) return std::to_string(p.number);
        break;
    case proto::FieldGrantForce:
    case proto::FieldRevokeForce:
        for (const ForceDef& f : forces())
            if (eng::iequals(f.name, text) || eng::iequals(f.code, text)) return std::to_string(f.number);
        break;
    case proto::FieldGrantWeapon:
    case proto::FieldRevokeWeapon:
    case proto::FieldDurability:
        // Weapons are sent by code, not by number. Going from text to number to definition turns a
        // model name or a decimal index into that code as well.
        if (const WeaponDef* w = weapon_by_number(weapon_by_wrd_code(text))) return w->code;
        break;
    default:
        break;
    }
    return text;
}

}  // namespace lkv
