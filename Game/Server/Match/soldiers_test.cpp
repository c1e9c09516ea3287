/*
 * Checks how a Soldier is read from profile JSON, how pack items and overrides are laid over it,
 * and what the inventory then lists. The profile tests feed oversized, misspelt and missing values
 * and expect each to be capped, skipped or defaulted on its own. The pack tests build on
 * PackFixture, whose small registry supplies the "x:p:" keys, and pass fixed times so that both
 * sides of an expiry can be tested.
 */
#include "Game/Server/Match/soldiers.h"

#include <gtest/gtest.h>

#include "Game/Rules/pack_registry.h"
#include "Game/Rules/weapons.h"

namespace lkvs {
namespace {

using eng::json::Value;

// A text that does not parse fails the test but does not stop it; the caller goes on with whatever
// v then holds.
Value parse(std::string_view text) {
    Value v;
    EXPECT_TRUE(eng::json::parse(text, v)) << text;
    return v;
}

// Takes the first tradable weapon of the catalog, so the tests need not name one. Callers assert
// that the result is not null.
const lkv::WeaponDef* tradable() {
    for (const lkv::WeaponDef& w : lkv::weapons())
        if (w.is_tradable()) return &w;
    return nullptr;
}

// A pack with a rifle, a grenade, a force and a part, bound to this thread.
struct PackFixture : ::testing::Test {
    // Must stand before bind, which refers to it: members are built in this order and destroyed in
    // reverse, so the binding goes first.
    lkv::pack::Registry registry;
    lkv::pack::ThreadBinding bind{registry};
    PackFixture() {
        lkv::pack::Registry::Set set;
        lkv::WeaponDef rifle;
        // The cast is needed because 0x8000 does not fit a signed 16-bit number; wire_number gives
        // it back as 0x8000.
        rifle.number = static_cast<int16_t>(0x8000);
        rifle.code = "x:p:rifle";
        rifle.slot = lkv::SlotPrimary;
        lkv::WeaponDef nade;
        nade.number = static_cast<int16_t>(0x8001);
        nade.code = "x:p:nade";
        nade.weapon_class = lkv::ClassThrowing;
        nade.slot = lkv::SlotThrowing;
        set.weapons = {rifle, nade};
        lkv::ForceDef f;
        f.number = 128;
        f.code = "x:p:trooper";
        // A price other than 0 makes owns_force look for the force in the owned list; a free one
        // would count as owned in any case.
        f.price = 100;
        set.forces.push_back(f);
        lkv::PartDef hat;
        hat.number = 0xC000;
        hat.code = "x:p:hat";
        hat.force = 128;
        set.parts.push_back(hat);
        registry.install(std::move(set));
    }
};

// One profile carries many bad values at once, which also shows that a skipped entry does not end
// the reading of its section.
TEST(SoldierProfile, CapsAndSkips) {
    const lkv::WeaponDef* w = tradable();
    ASSERT_NE(w, nullptr);
    Soldier s;
    s.read_profile(parse(std::string(R"({"code_name":"Ann","rev":4294967297,"global_role":9,"sp":99999999999,
        "sp_charge":250,"xp":7,"stats":{"kills":3,"survived":8,"hits":12345678901},
        "clan":5,"blocks":[3,4],
        "record":{"weapons":{")") + w->code + R"(":{"dur":40},"ZZZZ":{"dur":10},"A015":{"dur":100}},
          "forces":{"200":1,"a":1,"0x5":77,"3":0},
          "gifts":[{"id":1,"kind":4,"item":"1"},{"id":2,"kind":0,"item":0,"days":3,"from":"Bo"}],
          "bags":{"0":4,"7":0,"9":70000},"horror":[1,2],"fake_rank":300,"items":[{"id":70000,"exp":5,"uses":2}]}})"));
    EXPECT_EQ(s.code_name, "Ann");
    // 4294967297 is 2^32 + 1, and rev keeps the low 32 bits. The SP below are capped instead.
    EXPECT_EQ(s.rev, 1u);
    EXPECT_EQ(s.global_role, 3);
    EXPECT_EQ(s.sp, 4294967295u);
    EXPECT_EQ(s.sp_charge, 100);
    EXPECT_EQ(s.stats[Soldier::Kills], 3u);
    EXPECT_EQ(s.stats[Soldier::Survived], 8u);
    EXPECT_EQ(s.hits, 12345678901u);
    // The clan is the number 5 and not an object, so it reads as no clan.
    EXPECT_EQ(s.clan_name, "");
    EXPECT_EQ(s.clan_mark, lkv::ClanMark{});
    EXPECT_TRUE(s.blocks(4));
    EXPECT_FALSE(s.blocks(5));
    // The unknown code is skipped; a full-condition weapon makes no wear entry.
    ASSERT_EQ(s.weapons.size(), 2u);
    ASSERT_EQ(s.weapon_wear.size(), 1u);
    EXPECT_EQ(s.weapon_wear.begin()->second.condition, 40);
    EXPECT_EQ(s.weapon_condition(w->wire_number()), 40);
    // "200" is above 127 and "a" is no number, so both are dropped; "0x5" is read as hexadecimal.
    // The order of the JSON is kept.
    EXPECT_EQ(s.forces, (std::vector<uint8_t>{5, 3}));
    // Force 3 has the value 0, which means for good and makes no expiry entry.
    EXPECT_EQ(s.force_expiry.size(), 1u);
    EXPECT_EQ(s.force_expiry[5], 77u);
    ASSERT_EQ(s.gifts.size(), 1u);  // kind 4 skipped; a number item read as its decimal text
    EXPECT_EQ(s.gifts[0].id, 2u);
    EXPECT_EQ(s.gifts[0].sender, "Bo");
    // Bag 0 is no valid number and bag 7 is empty, so only bag 9 remains, with 70000 held at
    // 65535.
    EXPECT_EQ(s.bags.size(), 1u);
    EXPECT_EQ(s.bags[9], 65535);
    EXPECT_EQ(s.horror[1], 2);
    EXPECT_EQ(s.horror[6], 0);
    // 300 is capped to 255, the value for no fake rank.
    EXPECT_EQ(s.fake_rank, 255);
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].number, 65535);

    // A second profile replaces the owned lists instead of adding to them.
    s.read_profile(parse(R"({"clan":{"name":"Owls","id":5,"rank":9,"mark":{"background":3}}})"));
    // This profile has no record at all, and the weapons are emptied all the same.
    EXPECT_TRUE(s.weapons.empty());
    EXPECT_TRUE(s.blocked.empty());
    EXPECT_EQ(s.clan_name, "Owls");
    EXPECT_EQ(s.clan_rank, 4);
    EXPECT_EQ(s.clan_mark.background, 3);
}

// Rows give the global role, the server role and the expected rank. {1, 3, 3} shows that a global
// moderator keeps a higher server role, and {2, 0, 3} that a global game master is raised to 3.
TEST(SoldierProfile, RolesAndShownXp) {
    const struct {
        uint8_t global, server, rank;
    } cases[] = {{0, 0, 0}, {0, 2, 2}, {1, 0, 1}, {1, 3, 3}, {2, 0, 3}, {3, 4, 4}};
    for (const auto& c : cases) {
        Soldier s;
        s.global_role = c.global;
        s.server_role = c.server;
        EXPECT_EQ(s.staff_rank(), c.rank);
        EXPECT_EQ(s.to_profile().role, c.rank);
    }
    Soldier s;
    s.xp = 12345;
    s.fake_rank = 3;  // without a valid fake rank mark the real XP shows
    EXPECT_EQ(s.shown_xp(100), 12345u);
}

// The rows vary one condition at a time: the term, the position or the key. An expiry equal to now
// has already ended, while now + 1 still counts.
TEST_F(PackFixture, OverridesNeedAValidCustomItem) {
    const uint64_t now = 5000;
    const struct {
        const char* name;
        size_t position;
        const char* key;
        uint64_t expiry;
        bool applied;
    } cases[] = {
        {"rifle in primary", 0, "x:p:rifle", 0, true},
        {"rifle in primary, expired", 0, "x:p:rifle", now, false},
        {"rifle in primary, still valid", 0, "x:p:rifle", now + 1, true},
        {"rifle as a throwable", 4, "x:p:rifle", 0, false},
        {"grenade as a throwable", 4, "x:p:nade", 0, true},
        {"grenade in secondary", 1, "x:p:nade", 0, false},
        {"no such weapon", 0, "x:p:none", 0, false},
    };
    for (const auto& c : cases) {
        Soldier s;
        s.overrides[c.position] = c.key;
        s.custom.push_back({c.key, c.expiry, 0});
        s.apply_overrides(now);
        const lkv::WeaponDef* w = lkv::pack::weapon_by_name(c.key);
        if (c.applied) {
            EXPECT_EQ(s.loadout[c.position], w->wire_number()) << c.name;
        } else {
            // Compares the whole loadout, so an override that landed in a wrong position would be
            // noticed too.
            EXPECT_EQ(s.loadout, s.profile_loadout) << c.name;
        }
    }
    Soldier s;  // an override with no custom item of its key at all
    s.overrides[0] = "x:p:rifle";
    s.apply_overrides(now);
    EXPECT_EQ(s.loadout, s.profile_loadout);
}

TEST_F(PackFixture, AForceOverrideEndsWithItsItem) {
    Soldier s;
    s.force = 2;
    s.force_override = "x:p:trooper";
    s.custom.push_back({"x:p:trooper", 100, 1});
    // The item expires at 100, so 99 is the last second at which the override holds.
    s.apply_overrides(99);
    EXPECT_EQ(s.force, 128);
    // Set back by hand, because apply_overrides writes over the force and does not restore it.
    s.force = 2;
    s.apply_overrides(100);
    EXPECT_EQ(s.force, 2);
}

TEST_F(PackFixture, CustomItemsMergeIntoOwnedLists) {
    Soldier s;
    // The third values do not match what the keys name, such as 2 (part) for the rifle, yet each
    // item must land in the right list, since the key decides. "x:p:old" is in no pack and adds
    // nothing.
    s.custom = {{"x:p:rifle", 0, 2}, {"x:p:trooper", 0, 0}, {"x:p:hat", 900, 0}, {"x:p:old", 0, 0}, {"x:p:nade", 10, 0}};
    s.parts = {"x:p:hat", "x:p:gone"};
    s.merge_custom(50);
    EXPECT_EQ(s.weapons, std::vector<uint16_t>{0x8000});  // the expired grenade is left out
    EXPECT_EQ(s.forces, std::vector<uint8_t>{128});
    // 128 becomes -128 as int8_t, and owns_force has to turn it back to find the pack force.
    EXPECT_TRUE(s.owns_force(static_cast<int8_t>(128)));
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].expiry, 900u);
    // "x:p:gone" names no part and is left out of the worn parts.
    EXPECT_EQ(s.equipped, std::vector<uint16_t>{0xC000});
    EXPECT_EQ(s.worn_parts(128, 899), std::vector<uint16_t>{0xC000});
    // The hat stays equipped, but its item ends at 900, so it is no longer worn. The next line
    // asks for force 0, which the hat does not fit.
    EXPECT_TRUE(s.worn_parts(128, 900).empty());
    EXPECT_TRUE(s.worn_parts(0, 899).empty());
}

TEST_F(PackFixture, InventoryListsWhatTheCatalogKnowsWithSecondsLeft) {
    const lkv::WeaponDef* gun = tradable();
    ASSERT_NE(gun, nullptr);
    Soldier s;
    s.weapons = {gun->wire_number(), 9999};
    s.weapon_wear[gun->wire_number()] = {1000, 40};
    s.weapon_wear[9999] = {1000, 40};  // not in the catalog
    s.custom = {{"x:p:rifle", 5000, 0}, {"x:p:trooper", 0, 1}, {"x:p:nade", 0, 0}};
    s.merge_custom(100);
    // Set after the merge, which adds no items here. The three terms are for good, already over,
    // and kForGood + 10 seconds long; the last must come out as kForGood - 1.
    s.items = {{7, 0, 3}, {8, 50, 0}, {9, 100 + uint64_t(lkv::proto::kForGood) + 10, 0}};
    s.force_expiry[3] = 400;
    s.sprays = {{12, 0, 0}};
    s.bags = {{4, 0}, {5, 2}};
    s.coins = 0xFFFFFFFF;
    const lkv::proto::Inventory v = s.to_inventory(100);

    // 9999 is not in the catalog and is missing here; the two pack weapons follow in the order of
    // custom.
    const std::vector<uint16_t> weapons = {gun->wire_number(), 0x8000, 0x8001};
    EXPECT_EQ(v.weapons, weapons);
    // Only a lower bound, as the number of free forces depends on the catalog.
    ASSERT_GE(v.forces.size(), 2u);
    EXPECT_EQ(v.forces.front(), lkv::forces().front().number);  // the free built-in force
    EXPECT_EQ(v.forces.back(), 128);                            // then the pack force
    using Held = lkv::proto::Inventory::Held;
    EXPECT_EQ(v.items, (std::vector<Held>{{7, lkv::proto::kForGood, 3}, {8, 0, 0}, {9, lkv::proto::kForGood - 1, 0}}));
    // Built-in wear first, then pack weapons with a term; a pack weapon held for good has none.
    using Term = lkv::proto::Inventory::WeaponTerm;
    // The terms are counted from 100: 1000 - 100 = 900 and 5000 - 100 = 4900. The grenade is held
    // for good and has no entry, nor has the unknown 9999.
    EXPECT_EQ(v.weapon_terms, (std::vector<Term>{{gun->wire_number(), 900, 40}, {0x8000, 4900, 100}}));
    EXPECT_EQ(v.force_terms, (std::vector<Held>{{3, 300, 0}}));
    EXPECT_EQ(v.sprays, (std::vector<Held>{{12, lkv::proto::kForGood, 0}}));
    // Bag 4 holds nothing and is not listed.
    EXPECT_EQ(v.bags, (std::vector<Held>{{5, lkv::proto::kForGood, 2}}));
    // 0xFFFFFFFF coins would be -1 as a signed number, so the count stops at INT32_MAX.
    EXPECT_EQ(v.coins, INT32_MAX);
}

}  // namespace
}  // namespace lkvs
