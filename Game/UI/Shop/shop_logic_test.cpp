// The shop's rules without drawing: texts, lists, keys, enabled flags and the capsule turn.
#include "Game/UI/Shop/shop_logic.h"

#include <gtest/gtest.h>

#include "Game/Rules/ranks.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Lobby/lobby_logic.h"

namespace lkv {
namespace {

// One instant serves both as the moment the inventory was taken and as the wall time passed to the
// rules, so no time has run off a term. A weapon given 2 * 86400 + 1 seconds still has that many
// left, and the 3 days expected further down depend on it.
constexpr int64_t kWall = 1'700'000'000;

// Returns the first weapon in catalog order that passes, or null when none does, so a caller has
// to assert or branch before using it. The parameter is a plain function pointer, which means the
// lambdas passed in cannot capture anything.
const WeaponDef* find_weapon(bool (*pick)(const WeaponDef&)) {
    for (const WeaponDef* w : all_weapons()) {
        if (pick(*w)) return w;
    }
    return nullptr;
}

// A session that holds a profile and owns what a test gives it, its terms counted from kWall.
struct Holder {
    // Left open to the tests, which change rank, SP, rewards and gifts between calls to reach the
    // next rule.
    Session s;
    Holder() {
        // The profile is optional in the session and has to exist before the SP and XP below are
        // written through it.
        s.profile.emplace();
        s.profile->sp = 100000;
        // Rank 20 lies above the rank 15 that gifts need, so a test of the gift refusal must first
        // lower the XP.
        s.profile->xp = rank_min_xp(20);
        s.inventory_wall_at = kWall;
    }
    // The number is put in the owned list in every case, but a term row is added only for a rented
    // or worn weapon. A weapon without a term row therefore stands for one held for good at
    // condition 100, and the default arguments give exactly that.
    void own_weapon(const WeaponDef& w, uint32_t seconds = proto::kForGood, uint8_t condition = 100) {
        s.owned_weapons.push_back(w.wire_number());
        if (seconds != proto::kForGood || condition != 100) s.weapon_terms.push_back({w.wire_number(), seconds, condition});
    }
};

// Days are rounded up (86401 s reads 2 days) while minutes are rounded down but not below 1 (3599
// s reads 59, 59 s reads 1). Hours run up to and including 86400 s, the same second at which the
// colour turns from orange to green.
TEST(ShopTexts, TimeLeftTextsAndColours) {
    struct Case {
        uint32_t s;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {59, "1 min left", shop_colour::orange},       {3599, "59 min left", shop_colour::orange},
        {3600, "1 hours left", shop_colour::orange},    {86400, "24 hours left", shop_colour::green},
        {86401, "2 days left", shop_colour::green},     {2 * 86400 + 1, "3 days left", shop_colour::green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_left_text(c.s), c.text) << c.s;
        EXPECT_EQ(time_left_colour(c.s), c.colour) << c.s;
    }
}

TEST(ShopTexts, PriceLinesAndOffers) {
    const WeaponDef* w = find_weapon([](const WeaponDef& x) { return x.price != 0 && !x.hidden; });
    ASSERT_TRUE(w);
    // The offer is given as days, then price. Days of 0 mean for good and drop the term from the
    // line, and a single day takes the singular.
    EXPECT_EQ(price_line(ShopWeapon, w->wire_number(), {7, 1200}), "SP 1,200 / 7 days");
    EXPECT_EQ(price_line(ShopWeapon, w->wire_number(), {1, 90}), "SP 90 / 1 day");
    EXPECT_EQ(price_line(ShopWeapon, w->wire_number(), {0, 1234567}), "SP 1,234,567");
    SaleEntry sale;
    // A sale entry without offers gives an empty text. With offers, each line starts with its own
    // line break, so the result can be appended straight after other text.
    EXPECT_EQ(offers_text(ShopWeapon, w->wire_number(), sale), "");
    sale.offers = {{7, 1200}, {0, 9000}};
    EXPECT_EQ(offers_text(ShopWeapon, w->wire_number(), sale), "\n7 days:  SP 1,200\nFor good:  SP 9,000");
    // A one-use item shows its price alone, whatever the offer's days.
    for (const PartDef& p : parts()) {
        if (!p.is_one_use()) continue;
        EXPECT_EQ(price_line(ShopPart, p.number, {3, 500}), "SP 500");
        break;
    }
}

// A gun held for good shows no rental price, in the shop or the inventory; a rented one its time
// in the inventory and the price in the shop.
TEST(ShopTexts, TheWeaponCardsStatusLine) {
    const WeaponDef* w = find_weapon([](const WeaponDef& x) { return x.price != 0 && !x.hidden; });
    ASSERT_TRUE(w);
    SaleEntry sale;
    sale.listed = true;
    sale.offers = {{7, 1200}, {0, 9000}};
    // Left at its defaults, with no offers and not listed, to stand for a ware that is off sale.
    SaleEntry off_sale;
    // The flag shop tells the shop's card from the inventory's, and left is the time the session
    // would report, 0 for a weapon not owned.
    struct Case {
        const char* what;
        bool shop, owned;
        uint32_t left;
        const SaleEntry* sale;
        const char* text;
    };
    // The order of the checks shows here: held for good wins over everything, even a ware off
    // sale; then a rented weapon shows its time in the inventory only; then comes the price of the
    // first offer, which is why 7 days is shown and not the 9,000 SP one.
    const Case cases[] = {
        {"for sale", true, false, 0, &sale, "SP 1,200 / 7 days"},
        {"owned for good, shop", true, true, kForGoodLeft, &sale, "For good"},
        {"owned for good, inventory", false, true, kForGoodLeft, &sale, "For good"},
        {"owned for good, off sale", true, true, kForGoodLeft, &off_sale, "For good"},
        {"rented, shop", true, true, 3 * 86400, &sale, "SP 1,200 / 7 days"},
        {"rented, inventory", false, true, 3 * 86400, &sale, "3 days left"},
        {"off sale", true, false, 0, &off_sale, "NOT ON SALE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weapon_card_status(*w, c.shop, c.owned, c.left, *c.sale).text, c.text) << c.what;
}

TEST(ShopTexts, OddsNeverDivideByZero) {
    using P = ShopConfig::Prize;
    // The last field is the weight. The weights 1, 1 and 2 add up to 4, so the rows read 25.0%,
    // 25.0% and 50.0%.
    const std::vector<P> some = {{3, 0, 0, 10, 10, 1}, {3, 0, 0, 20, 20, 1}, {3, 0, 0, 30, 30, 2}};
    const std::string text = contents_with_odds(some);
    EXPECT_NE(text.find("\n  25.0%  "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  50.0%  "), std::string::npos) << text;
    // With every weight 0 the total is taken as 1, so each row is 0 / 1 and reads 0.0% instead of
    // the result of 0 / 0.
    const std::vector<P> none = {{3, 0, 0, 10, 10, 0}, {4, 0, 0, 1, 1, 0}};
    const std::string zero = contents_with_odds(none);
    EXPECT_EQ(zero.find("nan"), std::string::npos);
    EXPECT_NE(zero.find("\n  0.0%  "), std::string::npos) << zero;
    EXPECT_EQ(contents_with_odds({}), "");
    // Weights whose sum passes 32 bits wrap instead of growing: never a size, never NaN.
    std::vector<P> heavy(70000, P{3, 0, 0, 1, 1, 65535});
    // 70000 weights of 65535 make 4,587,450,000, which wraps in 32 bits to 292,482,704. The check
    // only asks for a divisor of at least 1, which is what the odds need.
    EXPECT_GE(total_weight(heavy), 1u);
}

// The list goes by the price of a part's first offer, and a part without offers counts as price 0.
// The sort has to be stable, or parts of equal price could change places.
TEST(ShopParts, PartsForSlotKeepCatalogOrderAmongEqualPrices) {
    Holder h;
    for (const ForceDef* f : all_forces()) {
        // Slots run from 1 to 7; the neighbours 0 and 8 are checked after the loop to give an
        // empty list instead of reading past the slot names.
        for (int slot = 1; slot <= 7; ++slot) {
            const auto list = parts_for_slot(h.s, f->number, slot, false);
            for (size_t i = 1; i < list.size(); ++i) {
                const uint32_t a = list[i - 1]->offers.empty() ? 0 : list[i - 1]->offers.front().price;
                const uint32_t b = list[i]->offers.empty() ? 0 : list[i]->offers.front().price;
                ASSERT_LE(a, b);
                if (a == b) {
                    // The list holds pointers into the catalog's own array, so subtracting its
                    // start gives each part's catalog index. A list of copies would make this
                    // comparison meaningless.
                    EXPECT_LT(list[i - 1] - parts().data(), list[i] - parts().data());
                }
            }
            for (const PartDef* p : list) EXPECT_EQ(p->tab, part_slot_name(uint8_t(slot)));
        }
        EXPECT_TRUE(parts_for_slot(h.s, f->number, 0, false).empty());
        EXPECT_TRUE(parts_for_slot(h.s, f->number, 8, false).empty());
    }
    // Owned only: nothing owned, nothing listed.
    EXPECT_TRUE(parts_for_slot(h.s, 0, 1, true).empty());
}

TEST(ShopForces, ScrollAndMarkNames) {
    // The furthest scroll is the number of forces less the slots, and not under 0. With 12 forces
    // in 6 slots it is 6, so 7 comes back as 6; with 5 forces in 6 slots the difference is
    // negative and the result is 0.
    EXPECT_EQ(clamp_force_scroll(3, 12, 12), 0);
    EXPECT_EQ(clamp_force_scroll(3, 5, 6), 0);
    EXPECT_EQ(clamp_force_scroll(-1, 12, 6), 0);
    EXPECT_EQ(clamp_force_scroll(7, 12, 6), 6);
    EXPECT_EQ(clamp_force_scroll(6, 12, 6), 6);
    ForceDef f;
    f.code = "delta";
    EXPECT_EQ(mark_sprite_name(f), "mark_deltaforce");
    f.code = "rokmc";
    EXPECT_EQ(mark_sprite_name(f), "mark_rok");
    // Here the code and the mark differ, which shows that outside the two special codes the
    // sprite's name is built from the mark and not from the code.
    f.code = "x:pack:navy";
    f.mark = "navy";
    EXPECT_EQ(mark_sprite_name(f), "mark_navy");
}

TEST(ShopWeapons, ListsPerTab) {
    Holder h;
    for (int tab = 0; tab <= 6; ++tab) {
        for (const WeaponDef* w : weapon_shop_list(h.s, tab)) {
            EXPECT_TRUE(weapon_in_class_tab(*w, tab));
            EXPECT_FALSE(w->hidden);  // a hidden weapon shows only while owned
        }
    }
    WeaponDef w;
    // Tab 0 takes rifles and submachine guns and tab 2 takes machine guns and shotguns. Throwables
    // answer to tab 5 and also to 9, a number with no class of its own.
    struct Case {
        uint8_t weapon_class;
        int tab;
    } cases[] = {{ClassRifle, 0}, {ClassSmg, 0}, {ClassSniper, 1}, {ClassMachineGun, 2}, {ClassShotgun, 2},
                 {ClassPistol, 3}, {ClassMelee, 4}, {ClassThrowing, 5}, {ClassThrowing, 9}};
    for (const Case& c : cases) {
        w.weapon_class = c.weapon_class;
        EXPECT_TRUE(weapon_in_class_tab(w, c.tab)) << int(c.weapon_class);
        // Tries a tab the class does not belong to: tab 1 for the classes of tab 0, and tab 0 for
        // all the others.
        EXPECT_FALSE(weapon_in_class_tab(w, c.tab == 0 ? 1 : 0)) << int(c.weapon_class);
    }
    const WeaponDef* hidden = find_weapon([](const WeaponDef& x) { return x.hidden; });
    if (hidden) {
        // Only the tabs 0 and 5 are tried for the hidden weapon. When its class fits neither, such
        // as a pistol, the check further down skips this part.
        const int tab = hidden->weapon_class == ClassRifle || hidden->weapon_class == ClassSmg ? 0 : 5;
        // Builds the list anew at each call and sees the holder by reference, so the second call
        // notices the weapon given in between.
        auto has = [&] {
            for (const WeaponDef* x : weapon_shop_list(h.s, tab))
                if (x == hidden) return true;
            return false;
        };
        if (weapon_in_class_tab(*hidden, tab)) {
            EXPECT_FALSE(has());
            h.own_weapon(*hidden);
            EXPECT_TRUE(has());
        }
    }
    // The inventory's tabs go by slot; 0 and anything else lists all.
    Holder o;
    // Owning the whole catalog lets the size of the unfiltered list be compared with the catalog's
    // size.
    for (const WeaponDef* x : all_weapons()) o.own_weapon(*x);
    EXPECT_EQ(owned_weapon_list(o.s, 0).size(), all_weapons().size());
    EXPECT_EQ(owned_weapon_list(o.s, 7).size(), all_weapons().size());
    for (const WeaponDef* x : owned_weapon_list(o.s, 4)) EXPECT_EQ(x->slot, SlotThrowing);
}

TEST(ShopWeapons, SellRules) {
    const WeaponDef* primary = find_weapon([](const WeaponDef& x) { return x.is_tradable() && x.slot == SlotPrimary; });
    const WeaponDef* def_primary = find_weapon([](const WeaponDef& x) { return is_default_weapon(x.wire_number()) && x.slot == SlotPrimary; });
    // The catalog need not have such a melee weapon, so this one is left out of the assertion and
    // the part that uses it runs only when it is found.
    const WeaponDef* melee = find_weapon([](const WeaponDef& x) {
        return x.slot == SlotMelee && x.price != 0 && !x.hidden && !is_default_weapon(x.wire_number());
    });
    ASSERT_TRUE(primary && def_primary);
    // The same holder is used for three refusals in turn: not owned, issued and rented. The 3600
    // seconds give the primary a term row, and that is what makes it rented.
    Holder h;
    EXPECT_EQ(weapon_sell_rule(h.s, *primary, kWall).hint, "You do not own it");
    h.own_weapon(*def_primary);
    EXPECT_EQ(weapon_sell_rule(h.s, *def_primary, kWall).hint, "It was issued to you: it cannot be sold");
    h.own_weapon(*primary, 3600);
    EXPECT_EQ(weapon_sell_rule(h.s, *primary, kWall).hint, "A rented gun cannot be sold");
    // The only bought gun of its slot may go: the issued gun of that slot is the one kept,
    // whether or not the inventory lists it.
    const WeaponDef* sidearm = find_weapon([](const WeaponDef& x) { return x.is_tradable() && x.slot == SlotSecondary; });
    ASSERT_TRUE(sidearm);
    // Each gun is tried with and without the issued gun of its slot in the owned list, since the
    // rule must give the same answer both ways.
    for (const WeaponDef* only : {primary, sidearm}) {
        for (const bool issued_listed : {false, true}) {
            SCOPED_TRACE(only->code + (issued_listed ? " with the issued gun listed" : ""));
            Holder alone;
            alone.own_weapon(*only);
            // The default loadout is indexed by slot and gives the number of the weapon issued for
            // it.
            if (issued_listed) alone.own_weapon(*weapon_by_number(default_loadout()[only->slot]));
            const Rule ok = weapon_sell_rule(alone.s, *only, kWall);
            EXPECT_TRUE(ok.enabled);
            // Searching backwards from position 0 can match only at the start, so this checks the
            // beginning of the hint and leaves the amount free to follow the catalog's prices.
            EXPECT_EQ(ok.hint.rfind("Sell it back for SP ", 0), 0u);
        }
    }
    if (melee) {
        Holder m;
        m.own_weapon(*melee);
        EXPECT_TRUE(weapon_sell_rule(m.s, *melee, kWall).enabled);
    }
}

TEST(ShopWeapons, ThrowablePositions) {
    std::vector<const WeaponDef*> throws;
    for (const WeaponDef* w : all_weapons()) {
        if (w->slot == SlotThrowing) throws.push_back(w);
    }
    // Three throwables fill the kit and a fourth, different one is needed to push one of them out.
    ASSERT_GE(throws.size(), 4u);
    Loadout kit;
    kit[3] = throws[0]->wire_number();
    kit[4] = throws[1]->wire_number();
    kit[5] = throws[2]->wire_number();
    // With positions 3, 4 and 5 all taken, the new throwable goes to the first of them, and the
    // weapon that stood there is reported so the screen can name it.
    const KitChange fourth = put_in_kit(kit, *throws[3]);
    EXPECT_EQ(fourth.position, 3);
    EXPECT_EQ(fourth.kit[3], throws[3]->wire_number());
    ASSERT_TRUE(fourth.replaced);
    EXPECT_EQ(fourth.replaced, throws[0]);
    // The two that remain move up: positions 3, 4, 5 holding first, second, third become second,
    // third, empty. No gap is left in front of a throwable.
    const Loadout out = take_out_throwable(kit, throws[0]->wire_number());
    EXPECT_EQ(out[3], throws[1]->wire_number());
    EXPECT_EQ(out[4], throws[2]->wire_number());
    EXPECT_EQ(out[5], Loadout::kEmpty);
    Loadout empty;
    // In an empty kit the first throwable position is free, so nothing is reported as replaced.
    const KitChange first = put_in_kit(empty, *throws[0]);
    EXPECT_EQ(first.position, 3);
    EXPECT_FALSE(first.replaced);
}

TEST(ShopDialogs, BuyRules) {
    const WeaponDef* w = find_weapon([](const WeaponDef& x) { return x.is_tradable() && x.sale; });
    ASSERT_TRUE(w);
    const uint16_t n = w->wire_number();
    Holder h;
    // The plain purchase, with ample SP and nothing owned, is the base that the later results are
    // compared with.
    const BuyRules plain = buy_rules(h.s, ShopWeapon, n, 0, false, "", kWall);
    ASSERT_TRUE(plain.sale.sold());
    ASSERT_FALSE(plain.sale.offers.empty());
    EXPECT_TRUE(plain.can_confirm);
    // The option is pulled back within the offers.
    EXPECT_EQ(buy_rules(h.s, ShopWeapon, n, 99, false, "", kWall).option, int(plain.sale.offers.size()) - 1);
    // An option below 0 becomes the first offer, so the index is valid whenever there are offers.
    EXPECT_EQ(buy_rules(h.s, ShopWeapon, n, -3, false, "", kWall).option, 0);
    // Rank 15 gifts; 14 cannot, and the hint names rank 15.
    h.s.profile->xp = rank_min_xp(14);
    // The gift is asked for and a friend is named, so the rank alone is what refuses it.
    const BuyRules low = buy_rules(h.s, ShopWeapon, n, 0, true, "Bob", kWall);
    EXPECT_FALSE(low.gift_enabled);
    EXPECT_EQ(low.gift_hint, std::string("Sending a gift takes the rank of ") + rank_name(15) + " or higher");
    EXPECT_EQ(low.price, plain.price);  // not a gift, so no gift price
    h.s.profile->xp = rank_min_xp(15);
    // Rank 15 is enough in itself. Without a friend the box may still be ticked, but the purchase
    // cannot be confirmed until one is chosen.
    const BuyRules nobody = buy_rules(h.s, ShopWeapon, n, 0, true, "", kWall);
    EXPECT_TRUE(nobody.gift_enabled);
    EXPECT_FALSE(nobody.can_confirm);
    EXPECT_EQ(nobody.refusal, "Choose the friend who will receive the gift");
    EXPECT_TRUE(buy_rules(h.s, ShopWeapon, n, 0, true, "Bob", kWall).can_confirm);
    // Short of SP.
    h.s.profile->sp = 0;
    const BuyRules poor = buy_rules(h.s, ShopWeapon, n, 0, false, "", kWall);
    EXPECT_FALSE(poor.can_confirm);
    EXPECT_EQ(poor.refusal, "Not enough SP");
    // Owned for good: never again; rented 2 days and 1 s reads 3 days.
    Holder owner;
    // Owned without a term row, so it counts as held for good and is refused although SP is ample.
    owner.own_weapon(*w);
    EXPECT_FALSE(buy_rules(owner.s, ShopWeapon, n, 0, false, "", kWall).can_confirm);
    EXPECT_EQ(owned_note(ShopWeapon, kForGoodLeft), "You own it for good already.");
    Holder renter;
    // One second over two days rounds up to 3 days. Time left on a rental does not stop another
    // purchase.
    renter.own_weapon(*w, 2 * 86400 + 1);
    const BuyRules rented = buy_rules(renter.s, ShopWeapon, n, 0, false, "", kWall);
    EXPECT_TRUE(rented.can_confirm);
    // Finding the text at 0 checks only how the note begins; more may follow it.
    EXPECT_EQ(owned_note(ShopWeapon, rented.left).find("You have it: 3 days left."), 0u);
}

TEST(ShopDialogs, GiftPriceAndMending) {
    ShopConfig c;
    c.gift_discount = 100;
    // Even a discount of 100 leaves a tenth of the price, 100 of 1000 SP, so a gift does not
    // become free.
    EXPECT_EQ(c.gift_price(1000), 100u);
    c.gift_discount = 50;
    // Half of 1 SP stays at 1 and is not rounded down to 0.
    EXPECT_EQ(c.gift_price(1), 1u);
    const WeaponDef* w = find_weapon([](const WeaponDef& x) { return x.is_tradable() && x.sale; });
    ASSERT_TRUE(w);
    Holder whole;
    whole.own_weapon(*w);
    // The last argument chooses the deal: false mends the weapon, true sells it back.
    const DealRules nothing = deal_rules(whole.s, ShopWeapon, w->wire_number(), false);
    EXPECT_FALSE(nothing.can_confirm);
    EXPECT_EQ(nothing.hint, "Nothing to mend");
    Holder worn;
    // Held for good but at condition 40, which gives it a term row and something to mend.
    worn.own_weapon(*w, proto::kForGood, 40);
    const DealRules mend = deal_rules(worn.s, ShopWeapon, w->wire_number(), false);
    EXPECT_TRUE(mend.can_confirm);
    EXPECT_EQ(mend.after, 100000 - mend.amount);
    // Having no SP stops the mending, which costs SP, but not the sale, which pays it.
    worn.s.profile->sp = 0;
    EXPECT_EQ(deal_rules(worn.s, ShopWeapon, w->wire_number(), false).hint, "Not enough SP");
    EXPECT_TRUE(deal_rules(worn.s, ShopWeapon, w->wire_number(), true).can_confirm);
}

TEST(ShopDialogs, UseValues) {
    proto::Profile p;
    p.name_colour = 4;
    p.clan_colour = 6;
    p.fake_rank = 255;
    EXPECT_EQ(use_value_for(p, UseNameColour), 4);
    EXPECT_EQ(use_value_for(p, UseClanNameColour), 6);
    // A mark of 255 lies outside 5..29, and the dialog then opens at 5, the lowest, not at 29 as
    // plain clamping would have it.
    EXPECT_EQ(use_value_for(p, UseFakeRank), 5);
    p.fake_rank = 12;
    EXPECT_EQ(use_value_for(p, UseFakeRank), 12);
    EXPECT_EQ(use_value_for(p, UseNewCodeName), 0);
    EXPECT_EQ(clamp_rank_mark(2), 5);
    EXPECT_EQ(clamp_rank_mark(40), 29);
    // The usable kinds are 5 to 7 and 11 to 14. The values just outside both groups are checked
    // below to be refused.
    for (uint8_t use : {5, 6, 7, 11, 12, 13, 14}) EXPECT_TRUE(usable_item(use)) << int(use);
    for (uint8_t use : {0, 8, 9, 10, 15, 255}) EXPECT_FALSE(usable_item(use)) << int(use);
}

TEST(ShopGifts, KeysNeverMeet) {
    Holder h;
    // The ids are chosen to collide if the kinds were packed into decimal ranges or narrow fields,
    // and 4,000,000,000 does not fit a signed 32-bit number.
    h.s.gifts = {{17, 0, 0, 0, "Bob"}, {4'000'000'000u, 3, 1, 0, "Cy"}, {999'000, 1, 2, 0, "Di"}, {500, 2, 1, 0, "Ed"},
                 {4017, 2, 1, 0, "Fa"}};
    // The last bag has a count of 0 and gets no row, while a bag with the id 0 is a valid one.
    h.s.bags = {{2, proto::kForGood, 1}, {0, proto::kForGood, 3}, {9, proto::kForGood, 0}};
    h.s.rewards.emplace();
    h.s.rewards->boxes[4] = 2;
    const std::vector<GiftRow> rows = gift_rows(h.s);
    ASSERT_EQ(rows.size(), 8u);  // five gifts, two bags with a count, one box
    EXPECT_EQ(rows[0].kind, GiftRow::gift);
    EXPECT_EQ(rows[5].kind, GiftRow::bag);
    EXPECT_EQ(rows[7].kind, GiftRow::box);
    // A box has no kind bit, so its key is the bare index.
    EXPECT_EQ(rows[7].key, 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = i + 1; j < rows.size(); ++j) EXPECT_NE(rows[i].key, rows[j].key) << i << " " << j;
        EXPECT_EQ(find_gift_row(rows, rows[i].key), int(i));
    }
    EXPECT_EQ(rows[1].key, gift_key(4'000'000'000u));
    // The id is widened from unsigned to 64 bits before the kind bit is joined, which gives
    // 8,294,967,296 here. Passing it through a signed 32-bit type would make the key negative.
    EXPECT_GT(rows[1].key, 0);
    EXPECT_NE(gift_key(999'000), bag_key(0));
    EXPECT_NE(gift_key(2), bag_key(2));
    // The key 9 is well formed, but that box is not held, so there is no row and the result is -1.
    EXPECT_EQ(find_gift_row(rows, 9), -1);
    h.s.rewards.reset();
    EXPECT_EQ(gift_rows(h.s).size(), 7u);  // boxes only while the rewards state is there
}

TEST(ShopKit, SavedTextFollowsTheLoadoutReplies) {
    Session s;
    // Starts as a kind none of the later checks expect, so a call that failed to write it would be
    // noticed.
    ui::Toast kind = ui::Toast::info;
    EXPECT_EQ(kit_saved_text(s, &kind), "Your kit is saved.");
    EXPECT_EQ(kind, ui::Toast::success);
    // This counts requests still unanswered. While one waits, the text must not claim that the kit
    // is saved.
    s.loadout_waiting = 1;
    EXPECT_EQ(kit_saved_text(s, &kind), "Your kit is being saved...");
    s.loadout_waiting = 0;
    // The refusal's own words are shown unchanged, and the kind turns to a warning.
    s.loadout_refusal = "No such weapon.";
    EXPECT_EQ(kit_saved_text(s, &kind), "No such weapon.");
    EXPECT_EQ(kind, ui::Toast::warning);
}

TEST(Rewards, BadgeTextsCountDownsAndDays) {
    RewardsState r;
    EXPECT_TRUE(r.has_collectable());  // today's sign-in
    r.signed_today = true;
    EXPECT_FALSE(r.has_collectable());
    r.play.resize(10);
    for (auto& p : r.play) p.minutes = 10;
    // 30 minutes played pass the 10 that each of the ten play rewards asks for, so from here only
    // the claimed bits decide.
    r.minutes = 30;
    r.play_claimed = 0xff;  // the first eight claimed: the ninth and tenth have no bit
    EXPECT_FALSE(r.has_collectable());
    EXPECT_FALSE(r.play_reward_claimed(8));
    // Clears bit 7, which makes the eighth reward, index 7, collectable again.
    r.play_claimed = 0x7f;
    EXPECT_TRUE(r.has_collectable());
    r.play_claimed = 0xff;
    r.quests.push_back({});
    r.quests.back().quest.target = 0;  // progress 0 of 0 is done
    EXPECT_TRUE(r.has_collectable());
    r.quests.back().claimed = true;
    // The only quest is claimed by now, so a held box is enough by itself to light the badge.
    r.boxes[9] = 1;
    EXPECT_TRUE(r.has_collectable());

    EXPECT_EQ(format_number(0), "0");
    EXPECT_EQ(format_number(1000), "1,000");
    EXPECT_EQ(format_number(1234567), "1,234,567");
    EXPECT_EQ(reward_text(0, 255), "-");
    EXPECT_EQ(reward_text(500, 4), std::string("500 SP + ") + box_info(4).name);
    EXPECT_EQ(reward_text(0, 4), box_info(4).name);
    struct Count {
        int64_t s;
        const char* text;
    } counts[] = {{200000, "2 days"}, {90000, "25 h 0 min"}, {3599, "59 min"}, {59, "59 s"}, {-5, "0 s"}};
    // Days are rounded down here, unlike in the time left on wares: 200000 s is 2.3 days and reads
    // 2. 90000 s is over one day yet still reads in hours, and a negative rest reads 0 s.
    for (const Count& c : counts) EXPECT_EQ(count_down_text(c.s), c.text) << c.s;

    RewardsState w;
    w.week.resize(7);
    EXPECT_EQ(today_cell(w), 0);
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(day_collected(w, i));
    w.signed_today = true;  // the seventh collected: week_at back to 0
    // Today's cell is the one before week_at once today is signed, counted round the week: 0 goes
    // back to 6. In that state only cell 6 reads as collected.
    EXPECT_EQ(today_cell(w), 6);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(day_collected(w, i), i == 6) << i;
    // Signed with week_at 3, today is cell 2, and the cells 0 to 2 are collected.
    w.week_at = 3;
    EXPECT_EQ(today_cell(w), 2);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(day_collected(w, i), i < 3) << i;

    RewardsState p;
    EXPECT_EQ(play_scale(p), 60u);
    p.play = {{30, 0, 255}};
    // The scale does not fall below 60 minutes, so an empty list or a single short reward still
    // has a usable divisor; a longer last reward, 120 here, stretches it.
    EXPECT_EQ(play_scale(p), 60u);
    p.play = {{30, 0, 255}, {60, 0, 255}, {120, 0, 255}};
    EXPECT_EQ(play_scale(p), 120u);
    EXPECT_EQ(play_time_text(30), "30 min");
    EXPECT_EQ(play_time_text(60), "1 h");
    // Only whole hours are told in hours. 90 is no multiple of 60 and stays in minutes, while 0 is
    // one and reads 0 h.
    EXPECT_EQ(play_time_text(90), "90 min");
    EXPECT_EQ(play_time_text(0), "0 h");
}

TEST(Rewards, ChipsAndThemes) {
    RewardsState::EventRow e;
    EXPECT_EQ(event_chips(e), "Quests of its own.");
    e.sp_pct = 150;
    EXPECT_EQ(event_chips(e), "SP x1.5");
    // 100 per cent is the ordinary rate, so it adds no chip.
    e.sp_pct = 100;
    e.drop_box = 4;
    // The chance is held in thousandths: 25 reads 2.5%.
    e.drop_permille = 25;
    EXPECT_EQ(event_chips(e), std::string(box_info(4).name) + ": 2.5% a match");
    e.sign_in_sp = 250;
    EXPECT_EQ(event_chips(e), std::string(box_info(4).name) + ": 2.5% a match     +250 SP signing in");
    std::string line;
    add_chip(line, "a");
    add_chip(line, "b");
    EXPECT_EQ(line, "a     b");
    EXPECT_EQ(theme_colour(1), 0xff4854e8u);
    EXPECT_EQ(theme_colour(0), 0xff50e4cau);
    // Themes without a colour of their own, even numbers far past the known ones, share the colour
    // of theme 0.
    EXPECT_EQ(theme_colour(200), 0xff50e4cau);
    RewardsState r;
    r.events = {e, e};
    // Both events carry a sign-in bonus, but only the running one counts, so the sum is 250.
    r.events[0].running = true;
    r.events[1].sign_in_sp = 900;  // not running: no bonus
    EXPECT_EQ(event_sign_in_bonus(r), 250u);
}

TEST(Capsules, PagesPrizesAndCoins) {
    EXPECT_EQ(capsule_pages(0), 0);
    EXPECT_EQ(capsule_pages(6), 1);
    // A page holds six capsules, so the seventh opens a second page.
    EXPECT_EQ(capsule_pages(7), 2);
    EXPECT_EQ(clamp_capsule_page(5, 6), 0);
    EXPECT_EQ(clamp_capsule_page(5, 7), 1);
    EXPECT_EQ(clamp_capsule_page(-2, 7), 0);
    // Without capsules there are no pages, yet the page stays at 0 and does not become -1.
    EXPECT_EQ(clamp_capsule_page(3, 0), 0);
    ShopConfig::Capsule c;
    // The second field is the item and the last its weight. The rarest comes first, so the weights
    // 89, 1, 10, 10 are shown as items 1, 2, 3, 0.
    c.prizes = {{3, 0, 0, 1, 1, 89}, {3, 1, 0, 1, 1, 1}, {3, 2, 0, 1, 1, 10}, {3, 3, 0, 1, 1, 10}};
    const auto sorted = sorted_prizes(c);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0]->item, 1);
    EXPECT_EQ(sorted[1]->item, 2);  // equal weights keep the capsule's order
    EXPECT_EQ(sorted[2]->item, 3);
    EXPECT_EQ(sorted[3]->item, 0);
    EXPECT_DOUBLE_EQ(odds_percent(89, total_weight(c.prizes)), 8900.0 / 110);
    EXPECT_EQ(step_coin_pack(1, -1), 1);
    EXPECT_EQ(step_coin_pack(1, 1), 5);
    EXPECT_EQ(step_coin_pack(50, 1), 50);
    EXPECT_EQ(step_coin_pack(20, 1), 50);
    EXPECT_EQ(step_coin_pack(7, 1), 5);  // an unknown size counts as the first
    // The third field is the term in days. Under kind 0 it decides the colour: a prize for 7 days
    // differs from one for good, and an unknown kind falls back to light grey.
    EXPECT_EQ(prize_colour({0, 1, 7, 0, 0, 1}), 0xff10efadu);
    EXPECT_EQ(prize_colour({0, 1, 0, 0, 0, 1}), 0xff60cef0u);
    EXPECT_EQ(prize_colour({9, 1, 0, 0, 0, 1}), 0xffc2c8c8u);
}

// The window and the notices name what was won, not only that the capsule turned.
TEST(Capsules, TheWonPrizeIsNamed) {
    const WeaponDef* gun = find_weapon([](const WeaponDef& x) { return x.is_tradable(); });
    const PartDef* boost = nullptr;
    // Scans part numbers for the first boost and stops there. The assertion below catches a
    // catalog that has none in this range.
    for (uint16_t n = 0; n < 2000 && !boost; ++n)
        if (const PartDef* p = part_by_number(n); p && p->kind == PartItem) boost = p;
    const SprayInfo* spray = spray_by_number(3);
    ASSERT_TRUE(gun && boost && spray);
    using P = ShopConfig::Prize;
    struct Case {
        P prize;
        std::string want;
    };
    const Case cases[] = {
        {{ShopConfig::PrizeWeapon, gun->wire_number(), 0, 0, 0, 1}, "the " + gun->title + " for good"},
        {{ShopConfig::PrizeWeapon, gun->wire_number(), 7, 0, 0, 1}, "the " + gun->title + " for 7 days"},
        {{ShopConfig::PrizeBoost, boost->number, 1, 0, 0, 1}, boost->title + " for 1 day"},
        {{ShopConfig::PrizeSpray, spray->number, 30, 0, 0, 1}, std::string("the ") + spray->name + " spray for 30 days"},
        {{ShopConfig::PrizeSp, 0, 0, 2500, 2500, 1}, "2,500 SP"},
        {{ShopConfig::PrizeCoins, 0, 0, 1, 0, 1}, "1 coin"},
        {{ShopConfig::PrizeCoins, 0, 0, 3, 0, 1}, "3 coins"},
        {{ShopConfig::PrizeWeapon, 0x7ff0, 0, 0, 0, 1}, ""},  // no such weapon
        {{9, 1, 0, 0, 0, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(won_prize_text(c.prize), c.want);
    }
    // The service's text does not name the prize, so a sentence naming it is added.
    CapsuleResult row{5, true, cases[0].prize, "The capsule is turned."};
    EXPECT_EQ(capsule_row_text(row), "The capsule is turned. It held the " + gun->title + " for good.");
    row.text = "The capsule is turned. You won the " + gun->title + " for good.";
    EXPECT_EQ(capsule_row_text(row), row.text);  // named once
    // The prize is still in the row, but a failed turn gives nothing, so the text stays alone.
    row.ok = false;
    row.text = "Not enough coins.";
    EXPECT_EQ(capsule_row_text(row), "Not enough coins.");
    std::deque<CapsuleResult> rows = {{7, true, cases[4].prize, "The bag is open."}};
    CapsuleTurn none;
    EXPECT_EQ(take_capsule_rows(none, rows).at(0).text, "The bag is open. It held 2,500 SP.");
}

TEST(Capsules, TurnStates) {
    const ShopConfig::Prize odd{9, 0, 0, 0, 0, 1};  // a kind without a name: the texts stand alone
    CapsuleTurn turn;
    std::deque<CapsuleResult> rows = {{7, true, odd, "other"}};
    auto told = take_capsule_rows(turn, rows);  // no turn: every row is told
    ASSERT_EQ(told.size(), 1u);
    // The rows are taken out even when no turn wants them, or the next frame would tell them
    // again.
    EXPECT_TRUE(rows.empty());

    turn.capsule = 5;
    turn.started = 10;
    // Only the second row belongs to the turning capsule and becomes the result. The third matches
    // as well, but the result is already held, so it is told as a notice and does not replace it.
    rows = {{7, true, odd, "not ours"}, {5, true, odd, "You got SP."}, {5, true, odd, "late twin"}};
    told = take_capsule_rows(turn, rows);
    ASSERT_TRUE(turn.result);
    EXPECT_EQ(turn.result->text, "You got SP.");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].text, "not ours");
    EXPECT_EQ(told[1].text, "late twin");
    // A reply 0.2 s after the turn waits until 1.7 s; one after 3 s is revealed at once.
    EXPECT_FALSE(reveal_turn(turn, 10.2));
    // The result is held but not yet shown, so the capsule goes on shaking.
    EXPECT_TRUE(turn.shaking());
    EXPECT_TRUE(reveal_turn(turn, 11.75));
    EXPECT_FALSE(turn.shaking());
    // The reveal is reported only once, so whatever is tied to it does not repeat on later frames.
    EXPECT_FALSE(reveal_turn(turn, 12));

    CapsuleTurn failed;
    failed.capsule = 5;
    failed.started = 1;
    rows = {{5, false, odd, "Not enough coins."}};
    told = take_capsule_rows(failed, rows);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, ui::Toast::warning);
    // A negative start marks that no turn is running, so a refused turn leaves the machine free
    // for another.
    EXPECT_LT(failed.started, 0);
    EXPECT_FALSE(failed.result);
}

}  // namespace
}  // namespace lkv
