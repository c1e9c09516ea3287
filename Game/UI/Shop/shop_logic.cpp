/*
 * Works out what the shop, inventory, rewards and capsule screens show and what they allow: texts,
 * colours, filtered lists, prices and the reason a button is refused. The session is only read
 * here, and the time is passed in by the caller, so the same state and clock give the same answer.
 * Lists and rows mostly hold pointers into the catalogs, the session or the shop config, so they
 * last only as long as what they point into stays in place. The capsule turn is the one piece of
 * state changed over several calls: take_capsule_rows stores a result in it, and reveal_turn later
 * lets that result be shown.
 */
#include "Game/UI/Shop/shop_logic.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Lobby/lobby_logic.h"

namespace lkv {

// The limit is one day: 86399 seconds is orange, 86400 is already green.
uint32_t time_left_colour(uint32_t seconds) { return seconds < 86400 ? shop_colour::orange : shop_colour::green; }

std::string with_thousands(uint64_t value) { return eng::with_thousands(value); }

std::string price_line(uint8_t kind, uint16_t number, const SaleEntry::Offer& offer) {
    const std::string price = eng::with_thousands(offer.price);
    if (kind == ShopPart) {
        // A one-use part is bought by the piece, so its price carries no duration whatever the
        // offer's days say.
        if (const PartDef* part = part_by_number(number); part && part->is_one_use()) return "SP " + price;
    }
    // Zero days means for good, which is shown as the bare price.
    if (offer.days == 0) return "SP " + price;
    return "SP " + price + " / " + duration_text(kind, number, offer.days);
}

// The order of the tests decides which status wins. An owned rental shows its time left only
// outside the shop; inside it falls through to the price, so the player can see what renting again
// costs. Hidden and issued guns are settled before "For good", so owning one does not change its
// label. Results without a colour keep the default one of CardStatus.
CardStatus weapon_card_status(const WeaponDef& w, bool shop, bool owned, uint32_t left, const SaleEntry& sale) {
    const bool for_good = owned && left == kForGoodLeft;
    if (!shop && owned && !for_good) return {time_left_text(left), time_left_colour(left)};
    if (w.hidden) return {"ADMIN", shop_colour::red};
    if (w.price == 0) return {"ISSUED"};
    if (for_good) return {"For good"};
    if (!sale.listed) return {"NOT ON SALE", shop_colour::grey};
    const SaleEntry::Offer* cheapest = cheapest_offer(sale);
    // A weapon can be listed with no offers at all; the card then stays blank.
    return {cheapest ? price_line(ShopWeapon, w.wire_number(), *cheapest) : std::string()};
}

// Each line starts with a newline, so the result can be appended straight to a description, and no
// offers add nothing.
std::string offers_text(uint8_t kind, uint16_t number, const SaleEntry& sale) {
    std::string out;
    for (const SaleEntry::Offer& o : sale.offers) {
        out += "\n" + duration_text(kind, number, o.days) + ":  SP " + eng::with_thousands(o.price);
    }
    return out;
}

uint32_t total_weight(std::span<const ShopConfig::Prize> prizes) {
    uint32_t total = 0;
    for (const ShopConfig::Prize& p : prizes) total += p.weight;  // wraps: a count, never a size
    // Never returns 0, so the result can be used as a divisor even for an empty prize list.
    return total == 0 ? 1 : total;
}

// A weight of 5 in a total of 200 gives 2.5. The total is checked again here for callers that did
// not get it from total_weight.
double odds_percent(uint32_t weight, uint32_t total) { return double(weight) * 100.0 / double(total == 0 ? 1 : total); }

std::string contents_with_odds(const std::vector<ShopConfig::Prize>& prizes) {
    const uint32_t total = total_weight(prizes);
    std::string out;
    for (const ShopConfig::Prize& p : prizes) {
        out += eng::format("\n  %.1f%%  ", odds_percent(p.weight, total)) + describe_capsule_prize(p);
    }
    return out;
}

// ---- Forces and parts ----

std::vector<const PartDef*> parts_for_slot(const Session& session, uint8_t force, int slot, bool owned_only) {
    std::vector<const PartDef*> out;
    // Slots are numbered from 1 to 7; anything else gives an empty list before the cast to uint8_t
    // could turn it into a valid slot.
    if (slot < 1 || slot > 7) return out;
    const std::string_view name = part_slot_name(uint8_t(slot));
    for (const PartDef* p : all_parts()) {
        if (p->kind != PartWearable || p->force != force || p->tab != name) continue;
        // The inventory asks whether the player owns the part, the shop whether it is listed now.
        // An owned part thus stays in the inventory after it leaves the sale.
        if (owned_only ? session.owned_part(p->number) == nullptr
                       : !sale_of(session.shop_config(), ShopPart, p->number).listed) {
            continue;
        }
        out.push_back(p);
    }
    // The sort key is the first offer in the part's own catalog entry, not the session's current
    // sale. Parts without offers count as 0 and come first; the stable sort keeps catalog order
    // among equal prices.
    auto first_price = [](const PartDef* p) { return p->offers.empty() ? 0u : p->offers.front().price; };
    std::stable_sort(out.begin(), out.end(),
                     [&](const PartDef* a, const PartDef* b) { return first_price(a) < first_price(b); });
    return out;
}

// The force's mark wins over its code when it has one. Two names differ from their sprite names
// and are mapped by hand; any other becomes "mark_" plus the name.
std::string mark_sprite_name(const ForceDef& force) {
    const std::string& name = force.mark.empty() ? force.code : force.mark;
    if (name == "delta") return "mark_deltaforce";
    if (name == "rokmc") return "mark_rok";
    return "mark_" + name;
}

int clamp_force_scroll(int scroll, int forces, int slots) {
    // With 9 forces and 4 slots the scroll runs from 0 to 5. When all forces fit, the inner max
    // keeps the upper bound at 0, since std::clamp needs its bounds in order.
    return std::clamp(scroll, 0, std::max(0, forces - slots));
}

std::vector<const ForceDef*> usable_forces(const Session& session) {
    std::vector<const ForceDef*> out;
    for (const ForceDef* f : all_forces()) {
        // A force with no price is open to everyone and needs no entry in the session.
        if (f->price == 0 || session.owns_force(f->number)) out.push_back(f);
    }
    return out;
}

namespace {

std::string effect_range(const PartEffect& e) {
    // A fixed effect has low equal to high and prints once, as "5%"; a rolled one prints as
    // "3-5%". %g drops needless decimals.
    return e.low != e.high ? eng::format("%g-%g%%", double(e.low), double(e.high)) : eng::format("%g%%", double(e.high));
}

}  // namespace

std::string part_effects_text(const PartDef& part) {
    std::string out;
    // Puts the newline before each line but the first, so the text has no blank line at either end
    // whichever effects are present.
    auto line = [&](const std::string& text) {
        if (!out.empty()) out += "\n";
        out += text;
    };
    // Speed can be negative, so it is tested against zero and printed with its sign, while the
    // ranged effects count as present when their high end is above zero.
    if (part.speed != 0) line(eng::format("Moving speed %+.1f", double(part.speed)));
    if (part.sp_bonus.high > 0) line("Special point +" + effect_range(part.sp_bonus));
    if (part.head_avoid.high > 0) line("Avoid headshot " + effect_range(part.head_avoid));
    if (part.upper.high > 0) line("Upper defense " + effect_range(part.upper));
    if (part.legs.high > 0) line("Legs defense " + effect_range(part.legs));
    if (part.clan_points != 0) line(eng::format("Clan point +%d", part.clan_points));
    if (part.fall_damage != 0) line(eng::format("Falling damage %d%%", part.fall_damage));
    if (part.required_rank > 0) line(std::string("Needs the rank of ") + rank_name(part.required_rank));
    return out;
}

std::string part_status_text(const Session& session, const PartDef& part, int64_t wall) {
    const OwnedItem* owned = session.owned_part(part.number);
    if (!owned) return {};
    // One-use parts are counted, not timed, so this has to come before the time left is asked for.
    if (part.is_one_use()) return eng::format("%u to use", unsigned(owned->count));
    const uint32_t left = session.part_time_left(part.number, wall);
    return left == kForGoodLeft ? std::string("For good") : time_left_text(left);
}

// Gives only the first effect found, in this order of preference, where part_effects_text lists
// them all. A part with none of these gives an empty text.
std::string part_summary(const PartDef& part) {
    if (part.upper.high > 0) return "Upper " + effect_range(part.upper);
    if (part.legs.high > 0) return "Legs " + effect_range(part.legs);
    if (part.head_avoid.high > 0) return "Head " + effect_range(part.head_avoid);
    if (part.sp_bonus.high > 0) return "SP +" + effect_range(part.sp_bonus);
    if (part.speed != 0) return eng::format("Speed %+.1f", double(part.speed));
    return {};
}

bool usable_item(uint8_t use) {
    return use == UseNameColour || use == UseClanNameColour || use == UseFakeRank || use == UseNewCodeName ||
           use == UseResetKills || use == UseResetWins || use == UseResetDesertions;
}

int32_t use_value_for(const proto::Profile& profile, uint8_t use) {
    if (use == UseNameColour) return profile.name_colour;
    if (use == UseClanNameColour) return profile.clan_colour;
    // 255 stands for no fake rank set. The picker then starts at 5, the lowest value
    // clamp_rank_mark lets through.
    if (use == UseFakeRank) return profile.fake_rank == 255 ? 5 : profile.fake_rank;
    return 0;
}

int32_t clamp_rank_mark(int32_t value) { return std::clamp(value, 5, 29); }

// ---- Weapons ----

bool weapon_in_class_tab(const WeaponDef& w, int tab) {
    switch (tab) {
    case 0: return w.weapon_class == ClassRifle || w.weapon_class == ClassSmg;
    case 1: return w.weapon_class == ClassSniper;
    case 2: return w.weapon_class == ClassMachineGun || w.weapon_class == ClassShotgun;
    case 3: return w.weapon_class == ClassPistol;
    case 4: return w.weapon_class == ClassMelee;
    // Any tab number outside 0 to 4 shows the throwing weapons, so a bad index still gives a valid
    // list.
    default: return w.weapon_class == ClassThrowing;
    }
}

bool weapon_in_slot_tab(const WeaponDef& w, int tab) {
    switch (tab) {
    case 1: return w.slot == SlotPrimary;
    case 2: return w.slot == SlotSecondary;
    case 3: return w.slot == SlotMelee;
    case 4: return w.slot == SlotThrowing;
    // Here the fallback is the tab that shows everything, unlike in weapon_in_class_tab.
    default: return true;
    }
}

std::vector<const WeaponDef*> weapon_shop_list(const Session& session, int tab) {
    std::vector<const WeaponDef*> out;
    for (const WeaponDef* w : all_weapons()) {
        const uint16_t n = w->wire_number();
        // Both must agree: the weapon's own sale flag and the session's shop config.
        const bool offered = w->sale && sale_of(session.shop_config(), ShopWeapon, n).listed;
        // A hidden weapon appears only to a player who already owns it, where weapon_card_status
        // labels it "ADMIN".
        const bool hidden_owned = w->hidden && session.owns_weapon(n);
        if ((offered || hidden_owned) && weapon_in_class_tab(*w, tab)) out.push_back(w);
    }
    return out;
}

std::vector<const WeaponDef*> owned_weapon_list(const Session& session, int tab) {
    // A sorted copy, so a large inventory is not searched once per catalog weapon.
    std::vector<uint16_t> owned = session.owned_weapons;
    // binary_search below needs sorted input, and the session's own list must keep its order. The
    // result follows catalog order, and owned numbers the catalog lacks are left out.
    std::sort(owned.begin(), owned.end());
    std::vector<const WeaponDef*> out;
    for (const WeaponDef* w : all_weapons()) {
        if (weapon_in_slot_tab(*w, tab) && std::binary_search(owned.begin(), owned.end(), w->wire_number())) out.push_back(w);
    }
    return out;
}

// The first rule that fails gives the text shown, so ownership is tested first and the last-gun
// rule last. On success the text carries the sell-back price instead of a reason.
Rule weapon_sell_rule(const Session& session, const WeaponDef& w, int64_t wall) {
    const uint16_t n = w.wire_number();
    if (!session.owns_weapon(n)) return {false, "You do not own it"};
    if (w.hidden || w.price == 0 || is_default_weapon(n)) return {false, "It was issued to you: it cannot be sold"};
    if (session.weapon_time_left(n, wall) != kForGoodLeft) return {false, "A rented gun cannot be sold"};
    if (w.slot == SlotPrimary || w.slot == SlotSecondary) {
        // The issued gun of the slot is always kept, so it counts as the other one.
        const WeaponDef* issued = weapon_by_number(default_loadout()[w.slot]);
        // The slot check guards against a default loadout entry that holds nothing or a weapon of
        // another slot.
        bool another = issued && issued->slot == w.slot;
        for (uint16_t other : session.owned_weapons) {
            // The gun being sold is skipped by number, so a second entry with the same number does
            // not count as the other gun.
            const WeaponDef* o = other != n ? weapon_by_number(other) : nullptr;
            if (o && o->slot == w.slot) {
                another = true;
                break;
            }
        }
        if (!another) {
            return {false, w.slot == SlotPrimary ? "Your last primary weapon: you must keep one"
                                                 : "Your last sidearm: you must keep one"};
        }
    }
    return {true, "Sell it back for SP " + eng::with_thousands(session.sell_back_price(ShopWeapon, n))};
}

// Removes every copy of the weapon and closes the gaps: throwables A, B, C without B become A, C,
// empty. The other positions are copied unchanged.
Loadout take_out_throwable(const Loadout& kit, uint16_t weapon) {
    Loadout out = kit;
    std::vector<uint16_t> kept;
    for (size_t i = Loadout::Throw1; i <= Loadout::Throw3; ++i) {
        if (kit[i] != Loadout::kEmpty && kit[i] != weapon) kept.push_back(kit[i]);
    }
    for (size_t i = 0; i < 3; ++i) out[Loadout::Throw1 + i] = i < kept.size() ? kept[i] : Loadout::kEmpty;
    return out;
}

KitChange put_in_kit(const Loadout& kit, const WeaponDef& weapon) {
    KitChange change;
    change.kit = kit;
    change.position = Loadout::slot_for(kit, weapon);
    // A position outside the kit falls back to the first one, so the indexing below stays in
    // range.
    if (change.position >= change.kit.weapons.size()) change.position = 0;
    const uint16_t held = kit[change.position];
    // Only throwables report what they push out, and only if it is a different weapon; putting in
    // the same one again replaces nothing.
    if (weapon.slot == SlotThrowing && held != Loadout::kEmpty && held != weapon.wire_number()) {
        change.replaced = weapon_by_number(held);
    }
    change.kit[change.position] = weapon.wire_number();
    return change;
}

// Lengths are divided by 100 to print metres, so a reach of 250 reads "2.5 m"; mobility is a
// fraction, so 0.95 reads "95%".
std::string weapon_stats_text(const WeaponDef& w) {
    if (w.weapon_class == ClassMelee) {
        return eng::format("%s\nDamage %.0f   Reach %.1f m", w.title.c_str(), double(w.damage), double(w.melee_range) / 100);
    }
    if (w.weapon_class == ClassThrowing) {
        return eng::format("%s\nDamage %.0f   Radius %.1f m   Fuse %.1f s", w.title.c_str(), double(w.damage),
                           double(w.blast_radius) / 100, double(w.fuse));
    }
    return eng::format("%s  (%s)\nDamage %.0f   Fire rate %.0f rpm   Magazine %u / %u\nRange %.0f m   Mobility %.0f%%",
                       w.title.c_str(), weapon_class_name(w.weapon_class), double(w.damage), double(w.rpm),
                       unsigned(w.magazine), unsigned(w.reserve), double(w.range) / 100, double(w.move_speed) * 100);
}

// ---- Dialogs ----

namespace {

uint32_t ware_time_left(const Session& s, uint8_t kind, uint16_t ware, int64_t wall) {
    switch (kind) {
    case ShopWeapon: return s.weapon_time_left(ware, wall);
    case ShopForce: return s.force_time_left(ware, wall);
    case ShopPart: {
        const PartDef* part = part_by_number(ware);
        // Owning a one-use part must not block buying more, so it reports no time left, and
        // buy_rules never sees it as owned for good.
        return part && part->is_one_use() ? 0 : s.part_time_left(ware, wall);
    }
    default: return s.item_time_left(ware, wall);
    }
}

}  // namespace

BuyRules buy_rules(const Session& session, uint8_t kind, uint16_t ware, int32_t option, bool gift,
                   std::string_view friend_name, int64_t wall) {
    BuyRules r;
    // Kinds past the last one are treated as sprays, so the lookups below get a known kind.
    kind = std::min<uint8_t>(kind, ShopSpray);
    r.sale = sale_of(session.shop_config(), kind, ware);
    // With no offers the last index would be -1; the max holds it at 0 so the clamp's bounds stay
    // in order. With 3 offers, option 5 becomes 2.
    const int32_t last = std::max<int32_t>(int32_t(r.sale.offers.size()) - 1, 0);
    r.option = std::clamp(option, 0, last);
    r.price = r.sale.offers.empty() ? 0 : r.sale.offers[size_t(r.option)].price;
    if (const PartDef* part = kind == ShopPart ? part_by_number(ware) : nullptr) r.one_use = part->is_one_use();
    // Without a profile, rank and balance both count as 0: no gift can be sent and nothing that
    // costs SP can be confirmed.
    const uint32_t rank = session.profile ? rank_of_xp(session.profile->xp) : 0;
    r.gift_enabled = r.sale.giftable && rank >= 15;
    if (!r.sale.giftable) {
        r.gift_hint = "This cannot be sent as a gift";
    } else if (rank < 15) {
        r.gift_hint = std::string("Sending a gift takes the rank of ") + rank_name(15) + " or higher";
    } else {
        r.gift_hint = "Pay for it and send it to a friend: it waits in their inventory's Gift tab";
    }
    // A gift request that is not allowed is handled as an ordinary purchase from here on. This
    // must come before the price change, or the buyer would be shown the gift price for their own
    // copy.
    gift = gift && r.gift_enabled;
    if (gift) r.price = session.shop_config().gift_price(r.price);
    r.left = ware_time_left(session, kind, ware, wall);
    const uint32_t balance = session.profile ? session.profile->sp : 0;
    const bool offers = !r.sale.offers.empty();
    if (gift) {
        const bool picked = !friend_name.empty();
        // What the buyer already owns does not matter for a gift, so r.left is not tested here as
        // it is in the other branch.
        r.can_confirm = offers && picked && r.sale.listed && balance >= r.price;
        r.refusal = picked ? "Not enough SP" : "Choose the friend who will receive the gift";
    } else {
        r.can_confirm = offers && r.left != kForGoodLeft && r.sale.listed && balance >= r.price;
        r.refusal = r.sale.listed ? "Not enough SP" : "Not on sale";
    }
    return r;
}

// Time left of 0 means not owned: only weapons then get a warning, about what happens when the
// rental ends.
std::string owned_note(uint8_t kind, uint32_t left) {
    if (left == 0) {
        return kind == ShopWeapon ? "A rented gun goes back when its days run out; what you made of it goes with it." : "";
    }
    if (left == kForGoodLeft) return "You own it for good already.";
    return "You have it: " + time_left_text(left) + ". Renting again adds the days to what is left; for good keeps it.";
}

DealRules deal_rules(const Session& session, uint8_t kind, uint16_t ware, bool sell) {
    DealRules r;
    const uint32_t balance = session.profile ? session.profile->sp : 0;
    if (sell) {
        r.amount = session.sell_back_price(kind, ware);
        // Nothing is tested here; the conditions for selling a gun are in weapon_sell_rule.
        r.can_confirm = true;
        r.after = balance + r.amount;
        r.hint = "Sell it";
        return r;
    }
    r.amount = session.mend_price(ware);
    // A mend price of 0 means there is nothing to mend and must not be confirmable. With a balance
    // of 500, a price of 120 leaves 380; a price of 600 is refused.
    r.can_confirm = r.amount >= 1 && r.amount <= balance;
    // Subtracting only when the price is covered keeps the unsigned result from wrapping.
    r.after = r.can_confirm ? balance - r.amount : balance;
    // Nothing to mend is not a matter of SP.
    r.hint = r.can_confirm ? "Mend it" : r.amount == 0 ? "Nothing to mend" : "Not enough SP";
    return r;
}

// ---- Gift tab ----

std::vector<GiftRow> gift_rows(const Session& session) {
    // Rows come out as gifts, then bags, then boxes, with empty bags and boxes left out. Gift and
    // bag rows point into the session's own lists, so they must be rebuilt when those lists
    // change; to remember a selection, keep the key and look it up with find_gift_row.
    std::vector<GiftRow> rows;
    rows.reserve(session.gifts.size() + session.bags.size() + RewardsState::kBoxes);
    for (const proto::Inventory::Gift& g : session.gifts) {
        GiftRow row;
        row.kind = GiftRow::gift;
        row.gift_ptr = &g;
        row.key = gift_key(g.id);
        rows.push_back(row);
    }
    for (const OwnedItem& b : session.bags) {
        if (b.count == 0) continue;
        GiftRow row;
        row.kind = GiftRow::bag;
        row.bag_ptr = &b;
        row.key = bag_key(b.number);
        rows.push_back(row);
    }
    if (session.rewards) {
        for (uint8_t i = 0; i < RewardsState::kBoxes; ++i) {
            if (session.rewards->boxes[i] == 0) continue;
            GiftRow row;
            row.kind = GiftRow::box;
            row.box_index = i;
            // A box's key is its bare index, so gift_key and bag_key must never give a value below
            // kBoxes.
            row.key = i;
            rows.push_back(row);
        }
    }
    return rows;
}

int find_gift_row(std::span<const GiftRow> rows, int64_t key) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].key == key) return int(i);
    }
    // -1 tells the caller that the row is gone, for example once its last box was opened.
    return -1;
}

std::string kit_saved_text(const Session& session, ui::Toast* kind) {
    // A save still under way hides an earlier refusal, which may no longer apply.
    if (session.loadout_waiting != 0) {
        *kind = ui::Toast::info;
        return "Your kit is being saved...";
    }
    if (!session.loadout_refusal.empty()) {
        *kind = ui::Toast::warning;
        return session.loadout_refusal;
    }
    *kind = ui::Toast::success;
    return "Your kit is saved.";
}

// ---- Rewards ----

std::string format_number(uint32_t value) { return eng::with_thousands(value); }

std::string reward_text(uint32_t sp, uint8_t box) {
    std::string out;
    if (sp != 0) out = format_number(sp) + " SP";
    // A box number of kBoxCount or more means no box. 0 SP and no box give "-".
    if (box < kBoxCount) {
        if (!out.empty()) out += " + ";
        out += box_info(box).name;
    }
    return out.empty() ? std::string("-") : out;
}

void add_chip(std::string& line, std::string_view text) {
    if (!line.empty()) line += "     ";
    line += text;
}

std::string count_down_text(int64_t seconds) {
    // A moment already past counts as 0, which also keeps the cast to unsigned from giving a huge
    // number.
    const uint64_t r = seconds < 0 ? 0 : uint64_t(seconds);
    // Whole days are used only from two days up, so 100000 seconds reads "27 h 46 min" and 172800
    // reads "2 days". Each unit is rounded down.
    if (r >= 172800) return eng::format("%u days", unsigned(r / 86400));
    if (r >= 3600) return eng::format("%u h %u min", unsigned(r / 3600), unsigned((r / 60) % 60));
    if (r >= 60) return eng::format("%u min", unsigned(r / 60));
    return eng::format("%u s", unsigned(r));
}

// Once today is signed, week_at already points at the next day, so today is the one before: 3
// gives 2, and 0 wraps to 6. Adding 6 instead of subtracting 1 keeps the remainder from going
// negative.
int today_cell(const RewardsState& s) { return s.signed_today ? (s.week_at + 6) % 7 : s.week_at; }

bool day_collected(const RewardsState& s, int day) {
    return day < int(s.week_at) || (s.signed_today && day == today_cell(s));
}

uint32_t event_sign_in_bonus(const RewardsState& s) {
    // Running events do not add up: bonuses of 100 and 300 give 300.
    uint32_t best = 0;
    for (const RewardsState::EventRow& e : s.events) {
        if (e.running) best = std::max(best, e.sign_in_sp);
    }
    return best;
}

// The length of the play-time bar in minutes, taken from the last row, which has to be the
// longest. It is never below 60, so it can be divided by.
uint32_t play_scale(const RewardsState& s) {
    if (s.play.empty() || s.play.back().minutes <= 60) return 60;
    return s.play.back().minutes;
}

std::string play_time_text(uint16_t minutes) {
    // Only full hours are shown as hours: 120 reads "2 h" but 90 reads "90 min".
    return minutes % 60 == 0 ? eng::format("%u h", unsigned(minutes / 60)) : eng::format("%u min", unsigned(minutes));
}

uint32_t theme_colour(uint8_t theme) {
    static constexpr uint32_t kColours[] = {0xff50e4ca, 0xff4854e8, 0xff2892f0, 0xffec9cb4, 0xffaa6ef0,
                                            0xffecc850, 0xff60c8ec, 0xff50e4ca, 0xffffaa78};
    return theme < std::size(kColours) ? kColours[theme] : kColours[0];
}

std::string event_chips(const RewardsState::EventRow& e) {
    std::string line;
    // 100 percent is the normal rate and gets no chip; 150 reads "SP x1.5".
    if (e.sp_pct >= 101) add_chip(line, eng::format("SP x%.2g", double(e.sp_pct) / 100));
    if (e.xp_pct >= 101) add_chip(line, eng::format("XP x%.2g", double(e.xp_pct) / 100));
    if (e.drop_box < kBoxCount && e.drop_permille != 0) {
        // The chance is in thousandths, so 25 reads "2.5%".
        add_chip(line, eng::format("%s: %.1f%% a match", box_info(e.drop_box).name, double(e.drop_permille) / 10));
    }
    if (e.sign_in_sp != 0) add_chip(line, "+" + format_number(e.sign_in_sp) + " SP signing in");
    return line.empty() ? std::string("Quests of its own.") : line;
}

uint32_t boxes_held(const RewardsState& s) {
    uint32_t sum = 0;
    for (uint16_t c : s.boxes) sum += c;
    return sum;
}

// ---- Capsule machine ----

int capsule_pages(size_t shown) { return int((shown + 5) / 6); }

int clamp_capsule_page(int page, size_t shown) {
    // The max is applied last because an empty list makes the upper limit -1; the page is then 0.
    return std::max(0, std::min(page, capsule_pages(shown) - 1));
}

// Rarest first, with equal weights in config order. The pointers go into capsule.prizes, so the
// capsule must outlive the list.
std::vector<const ShopConfig::Prize*> sorted_prizes(const ShopConfig::Capsule& capsule) {
    std::vector<const ShopConfig::Prize*> out;
    out.reserve(capsule.prizes.size());
    for (const ShopConfig::Prize& p : capsule.prizes) out.push_back(&p);
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->weight < b->weight; });
    return out;
}

int coin_pack_index(int32_t pack) {
    for (size_t i = 0; i < std::size(kCoinPacks); ++i) {
        if (kCoinPacks[i] == pack) return int(i);
    }
    // An amount that is not one of the packs counts as the first, so step_coin_pack can always
    // start from it and stops at either end.
    return 0;
}

int32_t step_coin_pack(int32_t pack, int step) {
    const int i = std::clamp(coin_pack_index(pack) + step, 0, int(std::size(kCoinPacks)) - 1);
    return kCoinPacks[i];
}

uint32_t prize_colour(const ShopConfig::Prize& p) {
    switch (p.kind) {
    case ShopConfig::PrizeSpray: return 0xffdce260;
    case ShopConfig::PrizeBoost: return 0xffffbe96;
    case ShopConfig::PrizeWeapon: return p.days != 0 ? 0xff10efad : 0xff60cef0;
    default: return 0xffc2c8c8;
    }
}

std::string won_prize_text(const ShopConfig::Prize& prize) {
    const auto held_for = [&](const std::string& name) {
        if (prize.days == 0) return name + " for good";
        if (prize.days == 1) return name + " for 1 day";
        return eng::format("%s for %u days", name.c_str(), unsigned(prize.days));
    };
    const auto amount = [&](const char* unit) {
        // A prize with a range is described as the range; otherwise lo is the exact amount.
        return prize.hi > prize.lo ? describe_capsule_prize(prize) : eng::with_thousands(prize.lo) + unit;
    };
    switch (prize.kind) {
        case ShopConfig::PrizeWeapon: {
            const WeaponDef* w = weapon_by_number(prize.item);
            // A number the catalog does not know gives an empty text, and capsule_row_text then
            // shows the row's text alone.
            return w ? held_for("the " + w->title) : std::string();
        }
        case ShopConfig::PrizeBoost: {
            const PartDef* part = part_by_number(prize.item);
            return part ? held_for(part->title) : std::string();
        }
        case ShopConfig::PrizeSpray: {
            const SprayInfo* spray = spray_by_number(prize.item);
            return spray ? held_for(std::string("the ") + spray->name + " spray") : std::string();
        }
        case ShopConfig::PrizeSp: return amount(" SP");
        case ShopConfig::PrizeCoins: return prize.hi > prize.lo || prize.lo != 1 ? amount(" coins") : "1 coin";
        default: return {};
    }
}

std::string capsule_row_text(const CapsuleResult& row) {
    const std::string won = row.ok ? won_prize_text(row.prize) : std::string();
    // A text that already names the prize (the web service's does) is told as it stands.
    if (won.empty() || row.text.find(won) != std::string::npos) return row.text;
    return row.text + " It held " + won + ".";
}

// Empties the queue and returns the notices to show now. A win for the running turn is held back
// in the turn, so it is not told before the shaking ends; later rows, or rows for another capsule,
// are told at once.
std::vector<TurnNotice> take_capsule_rows(CapsuleTurn& turn, std::deque<CapsuleResult>& rows) {
    std::vector<TurnNotice> told;
    while (!rows.empty()) {
        CapsuleResult row = std::move(rows.front());
        rows.pop_front();
        // Worked out before the row is moved from, and again for each row: once a result is
        // stored, a second row for the same capsule no longer belongs to the turn.
        const bool for_turn = turn.started >= 0 && !turn.result && row.capsule == turn.capsule;
        if (for_turn && row.ok) {
            turn.result = std::move(row);
            continue;
        }
        // A refused turn is reset, which stops the shaking and lets a new one start; its reason is
        // told below.
        if (for_turn) turn = CapsuleTurn{};
        told.push_back({row.ok ? ui::Toast::success : ui::Toast::warning, capsule_row_text(row)});
    }
    return told;
}

bool reveal_turn(CapsuleTurn& turn, double now) {
    // Both a result and the full shaking time are needed, whichever comes last. Setting revealed
    // makes this return true only once a turn, so the caller can hang one-time effects on it. now
    // must come from the same clock as started.
    if (turn.started < 0 || !turn.result || turn.revealed >= 0 || now - turn.started < kShakeSeconds) return false;
    turn.revealed = now;
    return true;
}

}  // namespace lkv
