/*
 * Runs the kit rules and the item text parser against tables of small cases, each labelled so that
 * a failure names its row. Weapon numbers are looked up by model at run time rather than written
 * down, so the cases depend on the slots of the weapons and not on their numbering. Expected kits
 * are compared whole, which also catches a change in a position the case is not about.
 */
#include "Game/Rules/loadout.h"

#include <gtest/gtest.h>

#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

// Dereferences the lookup without a check, so each model named here must exist in the weapon
// table.
uint16_t num(const char* model) { return weapon_by_model(model)->wire_number(); }

TEST(Loadout, SanitizeEmptiesWhatDoesNotBelong) {
    const uint16_t E = Loadout::kEmpty;
    struct Case {
        const char* what;
        Loadout in, want;
    };
    // Misplaced weapons are emptied, not moved: glock23 in position 0 and k2 in position 1 both
    // go, though swapping them would make both fit.
    const Case cases[] = {
        {"the default kit is clean", default_loadout(), default_loadout()},
        {"unknown numbers", {{0x7000, 0x7001, 0x7002, 0x7003, 0x7004, 0x7005}}, {{E, E, E, E, E, E}}},
        {"pack numbers with no pack", {{0x8001, E, E, E, E, E}}, {{E, E, E, E, E, E}}},
        {"a pistol in the primary slot",
         {{num("glock23"), num("k2"), num("m9"), E, E, E}}, {{E, E, num("m9"), E, E, E}}},
        {"a shotgun is secondary", {{num("k2"), num("spas12"), E, E, E, E}}, {{num("k2"), num("spas12"), E, E, E, E}}},
        {"a knife among throwables",
         {{E, E, E, num("m9"), num("m67"), E}}, {{E, E, E, E, num("m67"), E}}},
        {"repeated throwables",
         {{E, E, E, num("m67"), num("m67"), num("m67")}}, {{E, E, E, num("m67"), E, E}}},
        {"three different throwables",
         {{E, E, E, num("m67"), num("m84"), num("m18")}}, {{E, E, E, num("m67"), num("m84"), num("m18")}}},
    };
    for (const Case& c : cases) {
        Loadout l = c.in;
        l.sanitize();
        EXPECT_EQ(l, c.want) << c.what;
    }
}

TEST(Loadout, SlotForAThrowable) {
    const uint16_t E = Loadout::kEmpty;
    const uint16_t frag = num("m67"), flash = num("m84"), smoke = num("m18"), rgd = num("rgd5");
    struct Case {
        const char* what;
        Loadout in;
        const char* weapon;
        uint8_t want;
    };
    // The last row has position 3 free and rgd5 in 4, which shows that the search for the same
    // weapon comes before the search for a free position.
    const Case cases[] = {
        {"rifle", {{E, E, E, E, E, E}}, "k2", 0},
        {"pistol", {{E, E, E, E, E, E}}, "glock23", 1},
        {"knife", {{E, E, E, E, E, E}}, "machete", 2},
        {"already held in 5", {{E, E, E, frag, flash, smoke}}, "m18", 5},
        {"first empty of 3 and 4", {{E, E, E, E, E, E}}, "m67", 3},
        {"4 when 3 is taken", {{E, E, E, frag, E, E}}, "m84", 4},
        {"5 when 3 and 4 are taken", {{E, E, E, frag, flash, E}}, "m18", 5},
        {"3 when all are taken", {{E, E, E, frag, flash, smoke}}, "rgd5", 3},
        {"held in 4", {{E, E, E, E, rgd, E}}, "rgd5", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Loadout::slot_for(c.in, *weapon_by_model(c.weapon)), c.want) << c.what;
    }
}

TEST(Loadout, HoldsNeverMatchesAnEmptySlot) {
    // All six positions equal kNoWeaponNumber here, so a plain comparison would match.
    const Loadout empty;
    EXPECT_FALSE(empty.holds(kNoWeaponNumber)) << "every slot empty";
    EXPECT_FALSE(empty.holds(0));
    const Loadout kit = default_loadout();
    EXPECT_FALSE(kit.holds(kNoWeaponNumber));
    // Only the first four, because the kit leaves the last two empty and holds is false for an
    // empty position's number.
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(kit.holds(kit.weapons[i])) << i;
    EXPECT_FALSE(kit.holds(weapon_by_code("A009")->wire_number()));
    Loadout last;
    // holds compares numbers alone, so 7 need not name a weapon.
    last.weapons[5] = 7;
    EXPECT_TRUE(last.holds(7)) << "the sixth slot counts";
}

TEST(Loadout, WareKeys) {
    struct Case {
        uint8_t kind;
        const char* text;
        bool ok;
        uint16_t want;
    };
    // 65535 and 65536 both have five digits, so this pair tests the range check and not the length
    // check.
    const Case cases[] = {
        {2, "1010", true, 1010},
        {2, "65535", true, 65535},
        {2, "65536", false, 0},
        {2, "-1", false, 0},
        {2, "12a", false, 0},
        {2, "", false, 0},
        {1, " 7 ", true, 7},
        {0, "A011", true, num("k2")},
        {0, "k2", true, num("k2")},
        {0, "nothing", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t out = 0xABCD;
        EXPECT_EQ(parse_ware_key(c.kind, c.text, out), c.ok) << c.text;
        // The 0 in rejected rows is filler; out is not compared for them.
        if (c.ok) {
            EXPECT_EQ(out, c.want) << c.text;
        }
    }
}

}  // namespace
}  // namespace lkv
