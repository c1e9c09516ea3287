// The staff editors' rules without drawing: typed numbers and dates, the box picker, span texts,
// the confirmed delete, the working copies through their saves, and the calendar's, rewards',
// shop's and capsules' list arithmetic.
#include "Game/UI/Staff/editors/editor_logic.h"

#include <gtest/gtest.h>

#include "Game/Rules/dates.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

TEST(StaffFields, OnlyDigitsReadAsANumber) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    const Case cases[] = {
        {"12", 12u},       {"12a", std::nullopt}, {"-1", std::nullopt}, {" 5", std::nullopt}, {"+5", std::nullopt},
        {"", std::nullopt}, {"0", 0u},             {"4294967295", 4294967295u},
        {"12345678901234567890", 4294967295u},  // too large for 32 bits counts as the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_typed_number(c.text), c.value);
    }
}

TEST(StaffFields, ANumberFieldClampsWhileTypedAndShowsTheKeptValueWhenLeft) {
    FieldFamily f;
    uint32_t value = 40;
    EXPECT_EQ(number_field_text(f, 7, value), "40");
    struct Step {
        const char* typed;
        uint32_t kept;
        bool changed;
    };
    const Step steps[] = {{"12a", 40, false}, {"-1", 40, false}, {"", 40, false}, {"999999", 9999, true},
                          {"20-digit", 9999, false}, {"12345678901234567890", 9999, false}, {"0", 1, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        f.texts[7].text = s.typed;
        EXPECT_EQ(number_field_take(f, 7, true, value, 1, 9999), s.changed);
        EXPECT_EQ(value, s.kept);
        EXPECT_EQ(f.focus, 7);
        EXPECT_EQ(number_field_text(f, 7, value), s.typed);  // the text stays as typed while in the field
    }
    f.texts[7].text = "999999";
    ASSERT_TRUE(number_field_take(f, 7, true, value, 1, 9999));
    // Leaving: the focus goes and the field shows the value kept.
    EXPECT_FALSE(number_field_take(f, 7, false, value, 1, 9999));
    EXPECT_EQ(f.focus, -1);
    EXPECT_EQ(number_field_text(f, 7, value), "9999");
    // Another field's leaving does not take this one's focus.
    f.focus = 3;
    EXPECT_FALSE(number_field_take(f, 7, false, value, 1, 9999));
    EXPECT_EQ(f.focus, 3);
}

TEST(StaffFields, TheDateFieldReadsRealDaysOnly) {
    const uint64_t day = uint64_t(seconds_from_civil(2026, 12, 24, 0, 0));
    struct Case {
        const char* text;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"2026-12-24", day},
        {"2026-12-24 18:30", day + 18 * 3600 + 30 * 60},
        {"1969-12-31 23:59", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2028-02-29", uint64_t(seconds_from_civil(2028, 2, 29, 0, 0))},
        {"2027-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-24 24:00", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_typed_date(c.text), c.value);
    }
    FieldFamily f;
    uint64_t value = day;
    EXPECT_EQ(date_field_text(f, 1, value), "2026-12-24 00:00");
    f.texts[1].text = "2026-02-30";
    EXPECT_FALSE(date_field_take(f, 1, true, value));
    EXPECT_EQ(value, day);
    f.texts[1].text = "2026-12-25";
    EXPECT_TRUE(date_field_take(f, 1, true, value));
    EXPECT_EQ(value, day + 86400);
}

// A field's text is kept from frame to frame: what was typed into it, even when the value it
// left is the one the text was made from, gives way to the value's own text once the field is
// left; a field that showed a date shows a number's text under the same id.
TEST(StaffFields, ALeftFieldShowsItsValueAgainWhateverWasTyped) {
    const uint64_t day = uint64_t(seconds_from_civil(2026, 12, 24, 0, 0));
    FieldFamily f;
    uint32_t number = 40;
    uint64_t date = day;
    ASSERT_EQ(number_field_text(f, 7, number), "40");
    ASSERT_EQ(date_field_text(f, 8, date), "2026-12-24 00:00");
    ASSERT_TRUE(date_field_reads(f, 8));
    struct Step {
        int id;
        const char* typed;
    };
    for (const Step s : {Step{7, "12a"}, Step{7, ""}, Step{8, "2026-02-30"}, Step{8, "soon"}}) {
        SCOPED_TRACE(s.typed);
        f.texts[s.id].text = s.typed;
        if (s.id == 7) {
            EXPECT_FALSE(number_field_take(f, 7, true, number, 1, 9999));
            EXPECT_EQ(number_field_text(f, 7, number), s.typed);
            EXPECT_FALSE(number_field_take(f, 7, false, number, 1, 9999));
        } else {
            EXPECT_FALSE(date_field_take(f, 8, true, date));
            EXPECT_EQ(date_field_text(f, 8, date), s.typed);
            EXPECT_FALSE(date_field_reads(f, 8));
            EXPECT_FALSE(date_field_take(f, 8, false, date));
        }
        EXPECT_EQ(number, 40u);
        EXPECT_EQ(date, day);
        EXPECT_EQ(number_field_text(f, 7, number), "40");
        EXPECT_EQ(date_field_text(f, 8, date), "2026-12-24 00:00");
        EXPECT_TRUE(date_field_reads(f, 8));
    }
    const uint64_t forty = 40;
    EXPECT_EQ(date_field_text(f, 7, forty), "1970-01-01 00:00");
    EXPECT_EQ(number_field_text(f, 7, number), "40");
}

TEST(StaffFields, TheBoxPickerCycles) {
    struct Case {
        uint8_t from;
        int step;
        bool none;
        uint8_t to;
    };
    const Case cases[] = {
        {0, -1, true, 255}, {9, 1, true, 255}, {255, 1, true, 0}, {255, -1, true, 9}, {4, 1, true, 5},
        {0, -1, false, 9},  {9, 1, false, 0},  {200, 1, false, 1}, {255, -1, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.from) << " step " << c.step << " none " << c.none);
        EXPECT_EQ(step_box(c.from, c.step, c.none), c.to);
    }
    EXPECT_STREQ(box_label(255), "None");
    EXPECT_STREQ(box_label(10), "None");
    EXPECT_STREQ(box_label(4), "Gift Box");
}

TEST(StaffFields, SpanTexts) {
    EXPECT_EQ(span_text(172800), "2 days");
    EXPECT_EQ(span_text(3599), "59 min");
    EXPECT_EQ(span_text(3600), "1 h 0 min");
    EXPECT_EQ(span_text(172799), "47 h 59 min");
    EXPECT_EQ(span_text(0), "0 min");
}

TEST(StaffFields, TheConfirmedDeleteActsOnlyWithin3Seconds) {
    double armed = -10;
    EXPECT_FALSE(delete_confirming(armed, 0));
    EXPECT_FALSE(delete_click(armed, 100));  // arms
    EXPECT_TRUE(delete_confirming(armed, 102.9));
    EXPECT_TRUE(delete_click(armed, 102.9));
    EXPECT_EQ(armed, -10);
    EXPECT_FALSE(delete_click(armed, 200));
    EXPECT_FALSE(delete_click(armed, 203));  // 3 s on: only arms again
    EXPECT_EQ(armed, 203);
    EXPECT_TRUE(delete_click(armed, 204));
}

TEST(StaffWorkingCopy, FollowsEditsSavesAndUndoes) {
    RewardsEditState e;
    FieldFamily f;
    Session::SaveOutcome out;
    RewardsConfig a = default_rewards_config(), b = a;
    b.quests_a_day = 5;
    // Absent while nothing came.
    follow_copy(e, static_cast<const RewardsConfig*>(nullptr));
    EXPECT_FALSE(e.present);
    // Following: each frame takes the latest.
    follow_copy(e, &a);
    ASSERT_TRUE(e.present);
    follow_copy(e, &b);
    EXPECT_EQ(e.copy.quests_a_day, 5);
    // Edited: kept whatever comes.
    e.copy.day_starts = 7;
    e.dirty = true;
    follow_copy(e, &a);
    EXPECT_EQ(e.copy.day_starts, 7);
    // Saving: still dirty and kept until the answer.
    out.sent = 1;
    begin_save(e, 1);
    take_save_outcome(e, out);
    follow_copy(e, &a);
    EXPECT_TRUE(e.dirty);
    EXPECT_EQ(e.copy.day_starts, 7);
    EXPECT_EQ(save_status(e.dirty, e.saving, e.refusal, "clean").text, "Saving...");
    // Refused: every edit stays, the words beside the notice.
    out.answered = 1;
    out.ok = false;
    out.text = "You may not.";
    take_save_outcome(e, out);
    EXPECT_TRUE(e.dirty);
    EXPECT_EQ(e.saving, 0u);
    follow_copy(e, &a);
    EXPECT_EQ(e.copy.day_starts, 7);
    EXPECT_EQ(save_status(e.dirty, e.saving, e.refusal, "clean").text, "Changes not saved yet. You may not.");
    // Accepted: clean, and following the new configuration.
    out.sent = 2;
    begin_save(e, 2);
    out.answered = 2;
    out.ok = true;
    take_save_outcome(e, out);
    EXPECT_FALSE(e.dirty);
    b.day_starts = 7;
    follow_copy(e, &b);
    EXPECT_EQ(e.copy, b);
    EXPECT_EQ(save_status(e.dirty, e.saving, e.refusal, "clean").text, "clean");
    // Undo: at once the Session's previous copy.
    e.copy.day_starts = 1;
    e.dirty = true;
    f.focus = 10107;
    undo_copy(e, f);
    EXPECT_FALSE(e.present);
    EXPECT_EQ(f.focus, -1);
    follow_copy(e, &b);
    EXPECT_EQ(e.copy, b);
}

TEST(StaffCalendar, NewCopyAndDelete) {
    RewardsEditState e;
    e.template_theme = 1;
    ASSERT_TRUE(new_event(e, 0));
    ASSERT_EQ(e.copy.events.size(), 1u);
    EXPECT_EQ(e.copy.events[0], [] {
        RewardsConfig::Event x = builtin_event(1, kCalendarFallbackTime);
        x.id = 1;
        return x;
    }());
    EXPECT_EQ(format_date_time(int64_t(kCalendarFallbackTime)), "2026-10-01 00:00");
    EXPECT_TRUE(e.dirty);
    e.copy.events[0].id = 41;
    ASSERT_TRUE(copy_event(e));
    EXPECT_EQ(e.copy.events[1].id, 42u);
    EXPECT_EQ(e.copy.events[1].name, e.copy.events[0].name + " (copy)");
    EXPECT_EQ(e.copy.events[1].quests, e.copy.events[0].quests);
    EXPECT_EQ(e.selected_event, 1);
    // Deleting the first of several selects the new first (after the clamp).
    e.selected_event = 0;
    ASSERT_TRUE(delete_event(e));
    EXPECT_EQ(clamp_selection(e.selected_event, e.copy.events.size()), 0);
    EXPECT_EQ(e.copy.events[0].id, 42u);
    // Deleting the only one empties the list.
    ASSERT_TRUE(delete_event(e));
    EXPECT_TRUE(e.copy.events.empty());
    EXPECT_EQ(clamp_selection(e.selected_event, 0), -1);
    EXPECT_FALSE(delete_event(e));
    // 64 at most.
    for (int i = 0; i < 70; ++i) new_event(e, 1'800'000'000);
    EXPECT_EQ(e.copy.events.size(), 64u);
    EXPECT_FALSE(copy_event(e));
    // A saved calendar of 64 keeps them all.
    RewardsConfig c = e.copy;
    c.normalize();
    EXPECT_EQ(c.events.size(), 64u);
    // Six quests at most.
    RewardsConfig::Event ev;
    for (int i = 0; i < 8; ++i) add_event_quest(ev);
    ASSERT_EQ(ev.quests.size(), 6u);
    EXPECT_EQ(ev.quests[0].target, 20);
    EXPECT_EQ(ev.quests[0].sp, 1000u);
}

TEST(StaffCalendar, StatusLinesAndRows) {
    const uint64_t t0 = uint64_t(seconds_from_civil(2026, 12, 20, 0, 0));
    RewardsConfig::Event e;
    e.start = t0;
    e.end = t0 + 172800;
    e.repeat = RewardsConfig::Once;
    struct Case {
        const char* name;
        bool enabled;
        uint64_t start, end, now;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        {"off", false, t0, t0 + 3600, t0, "Switched off.", kEditGrey},
        {"backwards", true, t0 + 10, t0, t0, "It ends before it starts.", kEditRed},
        {"running", true, t0, t0 + 172800, t0 + 3600, "Running now: ends in 47 h 0 min.", kEditGreen},
        {"next", true, t0, t0 + 3600, t0 - 600, "Next runs 2026-12-20 00:00 UTC, in 10 min.", kEditGrey},
        {"over", true, t0, t0 + 3600, t0 + 7200, "It will not run again.", kEditAmber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.enabled = c.enabled;
        e.start = c.start;
        e.end = c.end;
        const StatusLine s = event_status(e, c.now);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.colour, c.colour);
    }
    RewardsConfig::Event weekly;
    weekly.repeat = RewardsConfig::EveryWeek;
    weekly.start = t0;
    weekly.end = t0 + 172800;
    EXPECT_EQ(event_row_line(weekly), "every week, 2 days");
    EXPECT_EQ(event_row_mark(weekly, t0 + 60).text, "RUNNING");
    weekly.enabled = false;
    EXPECT_EQ(event_row_mark(weekly, t0 + 60).text, "OFF");
    RewardsConfig::Event yearly;
    yearly.repeat = RewardsConfig::EveryYear;
    yearly.start = uint64_t(seconds_from_civil(2026, 12, 20, 0, 0));
    yearly.end = uint64_t(seconds_from_civil(2027, 1, 3, 0, 0));
    EXPECT_EQ(event_row_line(yearly), "every year, 20 Dec - 3 Jan");
    yearly.repeat = RewardsConfig::Once;
    EXPECT_EQ(event_row_line(yearly), "20 Dec - 3 Jan");
    EXPECT_EQ(event_theme_colour(200), event_theme_colour(0));
}

TEST(StaffRewards, ChancesBoxesQuestsAndPlaySteps) {
    std::vector<RewardsConfig::Prize> prizes(3);
    prizes[0].weight = 10;
    prizes[1].weight = 30;
    prizes[2].weight = 60;
    const uint32_t total = prize_weight_total(prizes);
    EXPECT_EQ(chance_text(prizes[0].weight, total), "10.0%");
    EXPECT_EQ(chance_text(prizes[1].weight, total), "30.0%");
    EXPECT_EQ(chance_text(prizes[2].weight, total), "60.0%");
    EXPECT_EQ(chance_text(5, 0), "500.0%");  // a zero total counts as 1

    // The Box kind's picker writes the box's id text; unknown words show box 0.
    RewardsConfig::Prize box;
    box.kind = RewardsConfig::PrizeBox;
    box.match = "whatever";
    EXPECT_EQ(prize_box(box), 0);
    for (int i = 0; i < 4; ++i) step_prize_box(box, 1);
    EXPECT_EQ(box.match, "gift");
    step_prize_box(box, -1);
    EXPECT_EQ(box.match, "duffle_d");

    // 13 quests fill one page; the 14th opens the second.
    RewardsEditState e;
    e.copy.quests_a_day = 3;
    for (int i = 0; i < 13; ++i) ASSERT_TRUE(add_pool_quest(e));
    EXPECT_EQ(pool_pages(13), 1);
    EXPECT_EQ(e.pool_page, 0);
    ASSERT_TRUE(add_pool_quest(e));
    EXPECT_EQ(pool_pages(14), 2);
    EXPECT_EQ(e.pool_page, 1);
    EXPECT_EQ(e.copy.quests.back().id, 14);
    EXPECT_EQ(clamp_pool_page(5, 14), 1);
    EXPECT_EQ(clamp_pool_page(3, 0), 0);
    for (int i = 0; i < 40; ++i) add_pool_quest(e);
    EXPECT_EQ(e.copy.quests.size(), 48u);
    // The quests a day needs cannot be removed.
    RewardsConfig c;
    c.quests_a_day = 3;
    c.quests.resize(3);
    EXPECT_FALSE(pool_quest_removable(c));
    c.quests.resize(4);
    EXPECT_TRUE(pool_quest_removable(c));

    // Play steps: 60 minutes first, then the last one's plus 60.
    RewardsConfig p;
    p.play.clear();
    ASSERT_TRUE(add_play_step(p));
    EXPECT_EQ(p.play[0].minutes, 60);
    EXPECT_EQ(p.play[0].sp, 500u);
    EXPECT_EQ(p.play[0].box, kNoBox);
    p.play[0].minutes = 90;
    ASSERT_TRUE(add_play_step(p));
    EXPECT_EQ(p.play[1].minutes, 150);
    while (add_play_step(p)) {
    }
    EXPECT_EQ(p.play.size(), 6u);
    EXPECT_STREQ(rewards_page_name(9), "The day");
}

const WeaponDef& priced_weapon() {
    for (const WeaponDef& w : weapons()) {
        if (w.price > 0 && !w.hidden && !w.capsule_only && w.weapon_class != ClassThrowing) return w;
    }
    std::abort();
}

TEST(StaffShop, OnSaleRentableDaysAndGifts) {
    const WeaponDef& w = priced_weapon();
    const uint16_t n = w.wire_number();
    ShopConfig c;
    const std::vector<ShopConfig::Offer> catalog = catalog_offers(ShopWeapon, n);
    // Unticking On sale adds an entry; ticking it back with the catalog's offers drops it.
    store_sale(c, ShopWeapon, n, false, catalog, true);
    ASSERT_NE(c.find_entry(ShopWeapon, n), nullptr);
    EXPECT_FALSE(sale_of(c, ShopWeapon, n).listed);
    store_sale(c, ShopWeapon, n, true, catalog, true);
    EXPECT_EQ(c.find_entry(ShopWeapon, n), nullptr);
    EXPECT_TRUE(sale_of(c, ShopWeapon, n).listed);
    // An entry left without offers is off sale.
    store_sale(c, ShopWeapon, n, true, {}, true);
    EXPECT_FALSE(sale_of(c, ShopWeapon, n).listed);

    using O = std::vector<ShopConfig::Offer>;
    EXPECT_EQ(rentable_offers(10000), (O{{7, 1200}, {30, 3500}, {90, 7000}, {0, 10000}}));
    EXPECT_EQ(rentable_offers(500).front(), (ShopConfig::Offer{7, 100}));
    EXPECT_EQ(base_price(ShopWeapon, n, {{7, 5}, {0, 777}}), 777u);
    EXPECT_EQ(base_price(ShopWeapon, n, {{7, 5}}), w.price);
    EXPECT_EQ(base_price(ShopSpray, 1, {{7, 5}}), 0u);

    // The duration ring; 2 days steps as 1.
    EXPECT_EQ(step_days(2, 1), 3);
    EXPECT_EQ(step_days(2, -1), 0);
    EXPECT_EQ(step_days(365, 1), 0);
    EXPECT_EQ(step_days(0, 1), 1);
    // Add an offer: 1 day at 1,000 first, then the first free length at the last price.
    EXPECT_EQ(next_offer({}), (ShopConfig::Offer{1, 1000}));
    EXPECT_EQ(next_offer({{1, 300}, {3, 400}}), (ShopConfig::Offer{7, 400}));
    // Four offers at most are kept.
    store_sale(c, ShopWeapon, n, true, O{{1, 1}, {3, 3}, {7, 7}, {15, 15}, {30, 30}}, true);
    EXPECT_EQ(c.find_entry(ShopWeapon, n)->offers.size(), 4u);

    ShopConfig g;
    g.gift_discount = 90;
    EXPECT_EQ(gift_line(g), "a 10,000 SP thing is sent for 1,000");
    g.gift_discount = 0;
    EXPECT_EQ(gift_line(g), "gifts cost what the thing costs");
    EXPECT_EQ(offers_line(ShopWeapon, n, {{7, 1200}, {0, 10000}}), "7d 1,200  good 10,000");
}

TEST(StaffShop, TheSearchFindsByLettersInAnyCaseAndByCode) {
    const WeaponDef& w = priced_weapon();
    EXPECT_TRUE(ware_matches("", "K2", "A011"));
    EXPECT_TRUE(ware_matches("AK", "Black Akimbo", "X1"));
    EXPECT_TRUE(ware_matches("a011", "K2", "A011"));
    EXPECT_FALSE(ware_matches("a01", "K2", "A011"));  // a code matches whole
    const std::vector<CatalogWare> all = list_catalog(0, "");
    ASSERT_FALSE(all.empty());
    const std::vector<CatalogWare> by_code = list_catalog(0, w.code);
    ASSERT_EQ(by_code.size(), 1u);
    EXPECT_EQ(by_code[0].number, w.wire_number());
    EXPECT_TRUE(list_catalog(0, "no ware is called this").empty());
    std::string upper = w.title.substr(0, 2);
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (const CatalogWare& ware : list_catalog(0, upper)) EXPECT_TRUE(ware_matches(upper, ware.name, "-"));
    EXPECT_EQ(list_catalog(3, "").size(), size_t(kSprayCount));
    EXPECT_EQ(list_catalog(9, "").size(), size_t(kSprayCount));  // the category is clamped
}

TEST(StaffCapsules, NewKindsAmountsWeightsAndLimits) {
    std::vector<ShopConfig::Capsule> list;
    int sel = -1;
    ASSERT_TRUE(new_capsule(list, false, sel));
    const ShopConfig::Capsule c = list[0];
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(c.name, "New Capsule");
    EXPECT_EQ(c.coins, 1);
    EXPECT_TRUE(c.listed);
    ASSERT_EQ(c.prizes.size(), 1u);
    EXPECT_EQ(c.prizes[0].kind, ShopConfig::PrizeSp);
    EXPECT_EQ(c.prizes[0].lo, 500u);
    EXPECT_EQ(c.prizes[0].hi, 1500u);
    EXPECT_EQ(c.prizes[0].weight, 1);
    EXPECT_EQ(sel, 0);
    std::vector<ShopConfig::Capsule> bags;
    ASSERT_TRUE(new_capsule(bags, true, sel));
    EXPECT_EQ(bags[0].picture, "dufflebag_a_lb.bmp");
    EXPECT_EQ(bags[0].price, 10000u);
    for (int i = 0; i < 40; ++i) new_capsule(list, false, sel);
    EXPECT_EQ(list.size(), 32u);
    EXPECT_EQ(list.back().id, 32);

    // SP to Spray: any spray, at least a day.
    ShopConfig::Prize p = c.prizes[0];
    set_prize_kind(p, ShopConfig::PrizeSpray);
    EXPECT_EQ(p.item, 0);
    EXPECT_EQ(capsule_prize_item_name(p), "Any spray");
    EXPECT_EQ(p.days, 1);
    step_prize_item(p, -1);
    EXPECT_EQ(p.item, kSprayCount);
    p.item = 999;  // not in the list: counts as the first
    step_prize_item(p, 1);
    EXPECT_EQ(p.item, 1);
    // Coins: hi never below lo, and raising lo raises hi.
    set_prize_kind(p, ShopConfig::PrizeCoins);
    EXPECT_EQ(p.lo, 1u);
    EXPECT_EQ(p.hi, 2u);
    EXPECT_EQ(p.days, 0);
    set_prize_hi(p, 0);
    EXPECT_EQ(p.hi, 1u);
    set_prize_lo(p, 50);
    EXPECT_EQ(p.lo, 50u);
    EXPECT_EQ(p.hi, 50u);
    set_prize_lo(p, 500);
    EXPECT_EQ(p.lo, 100u);  // Coins at most 100
    set_prize_hi(p, 5000);
    EXPECT_EQ(p.hi, 100u);

    std::vector<ShopConfig::Prize> two(2);
    two[0].weight = 1;
    two[1].weight = 3;
    EXPECT_EQ(chance_text(two[0].weight, prize_weight_total(two)), "25.0%");
    EXPECT_EQ(chance_text(two[1].weight, prize_weight_total(two)), "75.0%");
    EXPECT_FALSE(capsule_prize_items(ShopConfig::PrizeWeapon).empty());
    EXPECT_TRUE(capsule_prize_items(ShopConfig::PrizeSp).empty());

    // Deleting the first selects the one before it (none), clamped to the new first.
    sel = 0;
    ASSERT_TRUE(delete_capsule(list, sel));
    EXPECT_EQ(clamp_selection(sel, list.size()), 0);
    EXPECT_EQ(capsule_row_line(bags[0], true), "SP 10,000, 1 things");
    EXPECT_EQ(capsule_row_line(list[0], false), "1 coin, 1 prizes");
    EXPECT_TRUE(lobby_picture_name("dufflebag_a_lb.bmp"));
    EXPECT_TRUE(lobby_picture_name("gold uzi_cs.tga"));
    EXPECT_FALSE(lobby_picture_name("../settings.cfg"));
    EXPECT_FALSE(lobby_picture_name("/etc/passwd"));
    EXPECT_FALSE(lobby_picture_name("C:\\x.bmp"));
    EXPECT_FALSE(lobby_picture_name(""));
}

TEST(StaffCapsules, PrizesThatDoNotFitGoInPages) {
    struct Case {
        size_t prizes, rows;
        int page;
        size_t first, shown;
        int at, pages;
    };
    const Case cases[] = {
        {5, 11, 0, 0, 5, 0, 1},     // all of them and the Add line
        {10, 11, 3, 0, 10, 0, 1},   // exactly fits: no pages, the page ignored
        {16, 11, 0, 0, 10, 0, 2},   // ten a page, the last line for Add and the pages
        {16, 11, 1, 10, 6, 1, 2},
        {16, 11, 9, 10, 6, 1, 2},   // past the end: the last page
        {16, 11, -4, 0, 10, 0, 2},
        {16, 0, 0, 0, 1, 0, 16},    // no room at all still shows one a page
        {0, 11, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const PrizePage p = prize_page(c.prizes, c.rows, c.page);
        EXPECT_EQ(p.first, c.first) << c.prizes << " " << c.rows << " " << c.page;
        EXPECT_EQ(p.shown, c.shown) << c.prizes << " " << c.rows << " " << c.page;
        EXPECT_EQ(p.page, c.at) << c.prizes << " " << c.rows << " " << c.page;
        EXPECT_EQ(p.pages, c.pages) << c.prizes << " " << c.rows << " " << c.page;
    }
}

}  // namespace
}  // namespace lkv
