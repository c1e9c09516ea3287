/*
 * Builds one account's state from the web service's profile, adds this server's own items and
 * overrides, and answers what the soldier owns, wears and counts as. read_profile has to run
 * first, because it empties the owned lists and sets the force; merge_custom then appends to those
 * lists, and apply_overrides works out the effective loadout and force. The ownership and validity
 * queries search the merged lists, and to_profile and to_inventory copy the result into protocol
 * records. Times are passed in by the caller, so the same state can give different answers as
 * terms run out.
 */
#include "Game/Server/Match/soldiers.h"

#include <algorithm>
#include <climits>

#include "Engine/Core/strings.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/weapons.h"

namespace lkvs {

namespace {

using eng::json::Value;

// Limits the number before the caller casts it to a smaller type. 300 with a maximum of 255 gives
// 255, where a bare cast to uint8_t would wrap to 44.
uint64_t cap(const Value& v, uint64_t max, uint64_t def = 0) { return std::min(v.as_uint(def), max); }

// Unlike cap, this drops the high bits: 4294967297 read as uint32_t becomes 1, not the largest
// value.
template <class T>
T narrow(const Value& v) {
    return static_cast<T>(v.as_uint());  // kept in the width of T
}

// A mark without numbers gets background 1, frame 0 and symbol 1, which need not equal the default
// ClanMark that read_profile sets for a soldier without a clan.
lkv::ClanMark read_mark(const Value& v) {
    lkv::ClanMark mark;
    mark.background = static_cast<uint8_t>(cap(v.get("background"), 255, 1));
    mark.frame = static_cast<uint8_t>(cap(v.get("frame"), 255, 0));
    mark.symbol = static_cast<uint8_t>(cap(v.get("symbol"), 255, 1));
    lkv::ClanMark::from_hex(v.get("emblem").as_string(), mark);
    return mark;
}

// Replaces the belongings rather than adding to them: lists and maps are cleared before they are
// filled, so a missing section leaves them empty. The loadout differs, as it keeps its old value
// unless the record holds an array.
void read_record(Soldier& s, const Value& r) {
    s.weapons.clear();
    s.weapon_wear.clear();
    for (const eng::json::Member& m : r.get("weapons").members) {
        const lkv::WeaponDef* def = lkv::weapon_by_code(m.key);
        // A code the catalog does not know is skipped alone; the weapons after it are still read.
        if (!def) continue;
        s.weapons.push_back(def->wire_number());
        uint64_t exp = m.value.get("exp").as_uint();
        uint8_t dur = static_cast<uint8_t>(cap(m.value.get("dur"), 100, 100));
        // An entry is kept only if it says something, an expiry or a condition below 100. A
        // missing "dur" reads as 100, and weapon_condition also answers 100 where there is no
        // entry.
        if (exp != 0 || dur < 100) s.weapon_wear[def->wire_number()] = {exp, dur};
    }
    s.forces.clear();
    s.force_expiry.clear();
    for (const eng::json::Member& m : r.get("forces").members) {
        int32_t n = 0;
        // Numbers from 128 up belong to pack forces, which enter through merge_custom, so a
        // profile may not name them.
        if (!eng::parse_int(m.key, n) || n < 0 || n > 127) continue;
        s.forces.push_back(static_cast<uint8_t>(n));
        // An expiry of 0 means owned for good and gets no entry, so to_inventory lists no term for
        // that force.
        if (uint64_t exp = m.value.as_uint()) s.force_expiry[static_cast<uint8_t>(n)] = exp;
    }
    s.force = static_cast<uint8_t>(cap(r.get("force"), 255));
    if (const Value& lo = r.get("loadout"); lo.is_array()) {
        for (size_t i = 0; i < 6; ++i) {
            std::string code = lo.at(i).as_string();
            s.profile_loadout[i] = code.empty() ? lkv::Loadout::kEmpty
                                                : static_cast<uint16_t>(lkv::weapon_by_wrd_code(code));
        }
        // Runs after all six positions are filled, so it sees the loadout as a whole.
        s.profile_loadout.sanitize();
    }
    s.items.clear();
    const Value& items = r.get("items");
    for (size_t i = 0; i < items.size(); ++i) {
        const Value& it = items.at(i);
        s.items.push_back({static_cast<uint16_t>(cap(it.get("id"), 65535)), it.get("exp").as_uint(),
                           static_cast<uint16_t>(cap(it.get("uses"), 65535))});
    }
    s.equipped.clear();
    const Value& eq = r.get("equipped");
    for (size_t i = 0; i < eq.size(); ++i) s.equipped.push_back(static_cast<uint16_t>(cap(eq.at(i), 65535)));
    s.sprays.clear();
    const Value& sprays = r.get("sprays");
    for (size_t i = 0; i < sprays.size(); ++i) {
        const Value& it = sprays.at(i);
        // Sprays share the Item type but have no uses, hence the fixed 0.
        s.sprays.push_back({static_cast<uint16_t>(cap(it.get("id"), 65535)), it.get("exp").as_uint(), 0});
    }
    s.spray = static_cast<uint16_t>(cap(r.get("spray"), 65535));
    const Value& horror = r.get("horror");
    // Runs over the fixed array, not over the input. Positions past the end of a short list read
    // as 0, so no count from an earlier profile is left behind; the boxes below work the same way.
    for (size_t i = 0; i < s.horror.size(); ++i) s.horror[i] = static_cast<uint16_t>(cap(horror.at(i), 65535));
    const Value& boxes = r.get("boxes");
    for (size_t i = 0; i < s.boxes.size(); ++i) s.boxes[i] = static_cast<uint16_t>(cap(boxes.at(i), 65535));
    s.bags.clear();
    for (const eng::json::Member& m : r.get("bags").members) {
        int32_t n = 0;
        if (!eng::parse_int(m.key, n) || n <= 0 || n > 65535) continue;
        // An empty bag gets no entry, and a count of 70000 is held at 65535 instead of wrapping to
        // 4464.
        if (uint64_t count = m.value.as_uint()) s.bags[static_cast<uint16_t>(n)] = static_cast<uint16_t>(std::min<uint64_t>(count, 65535));
    }
    s.gifts.clear();
    const Value& gifts = r.get("gifts");
    for (size_t i = 0; i < gifts.size(); ++i) {
        const Value& g = gifts.at(i);
        // A gift without a kind reads as 99 and is dropped by the check below, rather than passing
        // as kind 0.
        uint64_t kind = g.get("kind").as_uint(99);
        if (kind > 3) continue;
        const Value& item = g.get("item");
        // The item may be a number or a text. A number is turned into its decimal text, because
        // parse_ware_key takes text for each kind.
        std::string text = item.is_number() ? std::to_string(item.as_uint()) : item.as_string();
        uint16_t number = 0;
        if (!lkv::parse_ware_key(static_cast<uint8_t>(kind), text, number)) continue;
        s.gifts.push_back({narrow<uint32_t>(g.get("id")), static_cast<uint8_t>(kind), number,
                           static_cast<uint16_t>(cap(g.get("days"), 65535)), g.get("from").as_string()});
    }
    s.name_colour = static_cast<uint8_t>(cap(r.get("name_colour"), 255));
    s.clan_colour = static_cast<uint8_t>(cap(r.get("clan_colour"), 255));
    // Missing means 255, which shown_xp takes as no fake rank. A default of 0 would pass there as
    // a rank.
    s.fake_rank = static_cast<uint8_t>(cap(r.get("fake_rank"), 255, 255));
    s.card = r.get("card").as_string();
}

}  // namespace

// Overwrites what the web service owns and leaves this server's own data alone: id, server_role,
// custom, overrides, parts and sales stay as they are. Since the owned lists are rebuilt,
// merge_custom and apply_overrides must run again afterwards.
void Soldier::read_profile(const Value& p) {
    code_name = p.get("code_name").as_string();
    rev = narrow<uint32_t>(p.get("rev"));
    global_role = static_cast<uint8_t>(cap(p.get("global_role"), 3));
    xp = narrow<uint32_t>(p.get("xp"));
    sp = static_cast<uint32_t>(cap(p.get("sp"), 4294967295u));
    coins = narrow<uint32_t>(p.get("coins"));
    sp_charge = static_cast<uint8_t>(cap(p.get("sp_charge"), 100));
    muted_until = p.get("muted_until").as_uint();
    // The position of a key is its Stat value, so a key moved here without its enum entry would
    // file one count under another's name.
    static constexpr const char* kStatKeys[kStats] = {"kills",   "deaths", "wins",     "losses",   "headshots", "matches",
                                                      "forfeits", "team_kills", "missions", "attended", "rounds", "survived"};
    const Value& st = p.get("stats");
    for (size_t i = 0; i < kStats; ++i) stats[i] = narrow<uint32_t>(st.get(kStatKeys[i]));
    // Kept outside the stats array because they are 64 bits wide: 12345678901 hits would not fit a
    // uint32_t.
    shots = st.get("shots").as_uint();
    hits = st.get("hits").as_uint();
    const Value& clan = p.get("clan");
    // Anything but an object, a missing clan included, clears all four fields, so a soldier who
    // left a clan does not keep its name or rank.
    if (clan.is_object()) {
        clan_name = clan.get("name").as_string();
        clan_id = clan.get("id").as_uint();
        clan_mark = read_mark(clan.get("mark"));
        clan_rank = static_cast<uint8_t>(cap(clan.get("rank"), 4));
    } else {
        clan_name.clear();
        clan_id = 0;
        clan_mark = lkv::ClanMark{};
        clan_rank = 0;
    }
    blocked.clear();
    const Value& b = p.get("blocks");
    for (size_t i = 0; i < b.size(); ++i) blocked.push_back(b.at(i).as_uint());
    read_record(*this, p.get("record"));
}

// One valid entry is enough if the key occurs twice. An expiry is the first second that no longer
// counts: 100 is valid at 99 and not at 100.
bool Soldier::custom_valid(std::string_view key, uint64_t now) const {
    return std::any_of(custom.begin(), custom.end(),
                       [&](const CustomItem& c) { return c.key == key && valid_at(c.expiry, now); });
}

bool Soldier::sale_applied(std::string_view request) const {
    return std::find(sales.begin(), sales.end(), request) != sales.end();
}

// Remembers a request once; a repeated one changes nothing and keeps its place in the order.
void Soldier::note_sale(std::string request) {
    if (sale_applied(request)) return;
    // Drops the oldest so that 63 remain and the new one makes 64. A list that is already longer
    // is cut to the same size.
    if (sales.size() >= kSalesKept) sales.erase(sales.begin(), sales.end() - (kSalesKept - 1));
    sales.push_back(std::move(request));
}

// The key alone decides what an item is, tried as weapon, force and part in turn; the kind field
// is not consulted. A key that no bound pack knows adds nothing. Entries are appended without a
// check for duplicates, so run this once after each read_profile.
void Soldier::merge_custom(uint64_t now) {
    for (const CustomItem& c : custom) {
        if (!valid_at(c.expiry, now)) continue;
        if (const lkv::WeaponDef* w = lkv::pack::weapon_by_name(c.key)) {
            weapons.push_back(w->wire_number());
        } else if (const lkv::ForceDef* f = lkv::pack::force_by_name(c.key)) {
            forces.push_back(f->number);
        } else if (const lkv::PartDef* part = lkv::pack::part_by_name(c.key)) {
            items.push_back({part->number, c.expiry, 0});
        }
    }
    // Worn parts are added without looking at their term; worn_parts later drops those with no
    // valid item behind them.
    for (const std::string& key : parts)
        if (const lkv::PartDef* part = lkv::pack::part_by_name(key)) equipped.push_back(part->number);
}

// The loadout starts again from profile_loadout on each call, so an expired override gives its
// position back. The force has no such second copy and is overwritten in place, so it must hold
// the profile's value before the call.
void Soldier::apply_overrides(uint64_t now) {
    loadout = profile_loadout;
    for (size_t i = 0; i < 6; ++i) {
        if (overrides[i].empty()) continue;
        const lkv::WeaponDef* w = lkv::pack::weapon_by_name(overrides[i]);
        if (!w || !custom_valid(overrides[i], now)) continue;
        // Positions 0 to 2 each take the weapon slot of the same number, and 3 to 5 all take
        // throwables. A grenade fits position 4 but not 1; on a mismatch the profile's weapon
        // stays.
        uint8_t want = i < 3 ? static_cast<uint8_t>(i) : uint8_t(lkv::SlotThrowing);
        if (w->slot == want) loadout[i] = w->wire_number();
    }
    // A force override lasts only as long as the item that granted it.
    if (!force_override.empty()) {
        const lkv::ForceDef* f = lkv::pack::force_by_name(force_override);
        if (f && custom_valid(force_override, now)) force = f->number;
    }
}

// Copies the loadout and force as they stand, so apply_overrides must have run for overrides to
// show. The role is the combined rank from staff_rank, while the server and global roles also go
// out separately.
lkv::proto::Profile Soldier::to_profile() const {
    lkv::proto::Profile p;
    p.account = id;
    p.code_name = code_name;
    p.xp = xp;
    p.sp = sp;
    p.kills = stats[Kills];
    p.deaths = stats[Deaths];
    p.wins = stats[Wins];
    p.losses = stats[Losses];
    p.headshots = stats[Headshots];
    p.matches = stats[Matches];
    p.force = force;
    p.loadout = loadout;
    p.sp_charge = sp_charge;
    p.clan = clan_name;
    p.clan_mark = clan_mark;
    p.role = staff_rank();
    p.name_colour = name_colour;
    p.clan_colour = clan_colour;
    p.fake_rank = fake_rank;
    p.forfeits = stats[Forfeits];
    p.team_kills = stats[TeamKills];
    p.missions = stats[Missions];
    p.attended = stats[Attended];
    p.rounds = stats[Rounds];
    p.survived = stats[Survived];
    p.shots = shots;
    p.hits = hits;
    p.server_role = server_role;
    p.global_role = global_role;
    p.revision = rev;
    return p;
}

namespace {

// Seconds left of an expiry as the Inventory carries them.
uint32_t seconds_left(uint64_t expiry, uint64_t now) {
    if (expiry == 0) return lkv::proto::kForGood;
    if (expiry <= now) return 0;
    // A real remainder stops one below kForGood, so a very long term cannot be read as one without
    // end.
    return uint32_t(std::min<uint64_t>(expiry - now, lkv::proto::kForGood - 1));
}

// Entries past the cap are dropped without a sign. The first ones win, so the order in which a
// caller adds its sources matters.
template <class List, class Entry>
void add_capped(List& list, size_t cap, Entry entry) {
    if (list.size() < cap) list.push_back(std::move(entry));
}

}  // namespace

// Relies on merge_custom for pack weapons, forces and parts; only the terms of pack weapons are
// read from custom directly.
lkv::proto::Inventory Soldier::to_inventory(uint64_t now) const {
    using Inv = lkv::proto::Inventory;
    Inv v;
    for (uint16_t w : weapons) {
        if (lkv::weapon_by_number(int16_t(w))) add_capped(v.weapons, Inv::kWeapons, w);
    }
    // Walks the catalog instead of the owned list, because free forces are owned without being
    // listed there.
    for (const lkv::ForceDef& f : lkv::forces()) {
        if (owns_force(int8_t(f.number))) add_capped(v.forces, Inv::kForces, uint16_t(f.number));
    }
    for (uint8_t f : forces) {
        // Pack forces are numbered from 128, which is negative as int8_t. They follow the built-in
        // ones.
        if (int8_t(f) < 0) add_capped(v.forces, Inv::kForces, uint16_t(f));
    }
    for (const Item& i : items) add_capped(v.items, Inv::kItems, Inv::Held{i.number, seconds_left(i.expiry, now), i.uses});
    v.equipped.assign(equipped.begin(), equipped.begin() + std::min(equipped.size(), Inv::kEquipped));
    for (const auto& [number, wear] : weapon_wear) {
        // Wear left for a weapon that is unknown or no longer owned is not listed.
        if (!lkv::weapon_by_number(int16_t(number)) || !owns_weapon(int16_t(number))) continue;
        add_capped(v.weapon_terms, Inv::kWeaponTerms,
                   Inv::WeaponTerm{number, seconds_left(wear.expiry, now), weapon_condition(number)});
    }
    for (const CustomItem& c : custom) {
        // A pack weapon held for good has no term to report. Custom items carry no condition, so
        // the others are given as 100.
        if (c.expiry == 0) continue;
        if (const lkv::WeaponDef* w = lkv::pack::weapon_by_name(c.key)) {
            add_capped(v.weapon_terms, Inv::kWeaponTerms, Inv::WeaponTerm{w->wire_number(), seconds_left(c.expiry, now), 100});
        }
    }
    for (const auto& [force, expiry] : force_expiry) {
        add_capped(v.force_terms, Inv::kForceTerms, Inv::Held{force, seconds_left(expiry, now), 0});
    }
    for (const Item& s : sprays) add_capped(v.sprays, Inv::kSprays, Inv::Held{s.number, seconds_left(s.expiry, now), 0});
    v.spray = spray;
    // The record's coins are signed; without the limit, a count above INT32_MAX would turn
    // negative.
    v.coins = int32_t(std::min<uint32_t>(coins, INT32_MAX));
    for (const Gift& g : gifts) add_capped(v.gifts, Inv::kGifts, Inv::Gift{g.id, g.kind, g.item, g.days, g.sender});
    v.horror = horror;
    for (const auto& [bag, count] : bags) {
        if (count > 0) add_capped(v.bags, Inv::kBags, Inv::Held{bag, lkv::proto::kForGood, count});
    }
    return v;
}

// A global role can raise the server role but never lowers it: a global moderator who is an admin
// on this server stays an admin.
uint8_t Soldier::staff_rank() const {
    if (global_role >= GlobalGameMaster) return std::max<uint8_t>(server_role, RoleServerAdmin);
    if (global_role == GlobalModerator) return std::max<uint8_t>(server_role, RoleModerator);
    return server_role;
}

bool Soldier::blocks(uint64_t account) const {
    return std::find(blocked.begin(), blocked.end(), account) != blocked.end();
}

bool Soldier::owns_weapon(int16_t number) const {
    const lkv::WeaponDef* w = lkv::weapon_by_number(number);
    if (!w) return false;
    // Comes before the other ways to own a weapon, so a hidden one stays closed to players even if
    // their list names it.
    if (w->hidden) return global_role >= GlobalGameMaster;
    // Free melee weapons belong to everyone and need no entry in the list.
    if (w->weapon_class == lkv::ClassMelee && w->price == 0) return true;
    return std::find(weapons.begin(), weapons.end(), w->wire_number()) != weapons.end();
}

// Takes the number signed, so pack forces arrive negative; the cast back to uint8_t restores 128
// and up.
bool Soldier::owns_force(int8_t number) const {
    const lkv::ForceDef* f = lkv::force_by_number(static_cast<uint8_t>(number));
    if (!f) return false;
    if (f->price == 0) return true;
    return std::find(forces.begin(), forces.end(), f->number) != forces.end();
}

// Gives 100 wherever wear does not apply: a weapon that is unknown, not tradable, not owned or
// without an entry.
uint8_t Soldier::weapon_condition(uint16_t number) const {
    const lkv::WeaponDef* w = lkv::weapon_by_number(number);
    if (!w || !w->is_tradable()) return 100;
    auto it = weapon_wear.find(number);
    if (it == weapon_wear.end() || !owns_weapon(static_cast<int16_t>(number))) return 100;
    return std::min<uint8_t>(it->second.condition, 100);
}

// The first entry with the number decides, even if a later one has a longer term. The pointer goes
// into items and must not be kept across a change to that vector.
const Soldier::Item* Soldier::find_item(uint16_t number) const {
    for (const Item& it : items)
        if (it.number == number) return &it;
    return nullptr;
}

bool Soldier::item_valid(uint16_t number, uint64_t t) const {
    const Item* it = find_item(number);
    return it && valid_at(it->expiry, t);
}

// Looks only at parts of kind PartItem whose first offer has a term in days, and needs one that is
// valid at t. Unknown part numbers are passed over.
bool Soldier::has_effect(uint8_t code, uint64_t t) const {
    for (const Item& it : items) {
        const lkv::PartDef* part = lkv::part_by_number(it.number);
        if (!part || part->kind != lkv::PartItem) continue;
        if (part->offers.empty() || part->offers.front().days == 0) continue;
        if (valid_at(it.expiry, t) && lkv::part_fits_force(part->effect, code)) return true;
    }
    return false;
}

// Being equipped is not enough: the part must also suit the force and have a valid item behind it.
// The order of equipped is kept.
std::vector<uint16_t> Soldier::worn_parts(uint8_t for_force, uint64_t t) const {
    std::vector<uint16_t> out;
    for (uint16_t number : equipped) {
        const Item* it = find_item(number);
        if (lkv::worn_part(number, for_force) && it && valid_at(it->expiry, t)) out.push_back(number);
    }
    return out;
}

// The fake rank shows only while an item with that effect is valid. As this is asked anew on each
// call, the real XP returns by itself when the item ends.
uint32_t Soldier::shown_xp(uint64_t t) const {
    if (fake_rank == 255) return xp;
    if (has_effect(lkv::UseFakeRank, t)) return lkv::rank_min_xp(fake_rank);
    return xp;
}

}  // namespace lkvs
