/*
 * Checks the catalog's lookups, the trading rules, the capsule list, the penetration values and
 * the link to pack weapons. Most tests read the real built-in table, so a change to its rows can
 * call for a change here. The pack test builds a registry of its own and binds it to the thread
 * for one block only.
 */
#include "Game/Rules/weapons.h"

#include <gtest/gtest.h>

#include "Game/Rules/loadout.h"
#include "Game/Rules/pack_registry.h"

namespace lkv {
namespace {

TEST(Weapons, LookupsByNumberModelCodeAndWrdCode) {
    const auto list = weapons();
    ASSERT_FALSE(list.empty());
    // Pins the rule that a number is an index, and that lookups return the catalog's own element
    // rather than a copy.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].number, static_cast<int16_t>(i));
        EXPECT_EQ(weapon_by_number(list[i].number), &list[i]);
    }
    EXPECT_EQ(weapon_by_number(static_cast<int16_t>(list.size())), nullptr);
    // 0xFFFF becomes -1 as a signed number, so it must give null and not reach the packs.
    EXPECT_EQ(weapon_by_number(uint16_t{0xFFFF}), nullptr);
    EXPECT_EQ(weapon_by_number(-1), nullptr);
    EXPECT_EQ(weapon_by_number(0x7FFF), nullptr);
    EXPECT_EQ(weapon_by_number(-200), nullptr);  // no pack bound

    ASSERT_NE(weapon_by_code("A011"), nullptr);
    EXPECT_EQ(weapon_by_code("A011")->model, "k2");
    // Codes and models are matched with regard to case.
    EXPECT_EQ(weapon_by_code("a011"), nullptr);
    EXPECT_EQ(weapon_by_model("psg1")->weapon_class, ClassSniper);
    EXPECT_EQ(weapon_by_model("PSG1"), nullptr);
    EXPECT_EQ(weapon_by_model("m67")->grenade, GrenadeFrag);

    struct Case {
        const char* text;
        int16_t want;
    };
    const Case cases[] = {
        {"A011", weapon_by_code("A011")->number},
        {"k2", weapon_by_model("k2")->number},
        {"0", list[0].number},
        {"3", list[3].number},
        {"010", list[10].number},  // decimal, not octal
        {"0x3", -1},
        {"9999", -1},
        {"-1", -1},
        {"", -1},
        {"nothing", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(weapon_by_wrd_code(c.text), c.want) << c.text;
}

TEST(Weapons, TradabilityAndTheDefaultKit) {
    const Loadout kit = default_loadout();
    // Three rows use the model m4a1; the lookup gives the first, which is the issued one.
    EXPECT_EQ(kit[0], weapon_by_model("m4a1")->wire_number());
    EXPECT_EQ(kit[1], weapon_by_model("glock23")->wire_number());
    EXPECT_EQ(kit[2], weapon_by_model("m9")->wire_number());
    EXPECT_EQ(kit[3], weapon_by_model("m67")->wire_number());
    EXPECT_EQ(kit[4], Loadout::kEmpty);
    EXPECT_EQ(kit[5], Loadout::kEmpty);
    EXPECT_TRUE(is_default_weapon(kit[0]));
    // The kit itself contains kEmpty, so this guards the early return in is_default_weapon.
    EXPECT_FALSE(is_default_weapon(Loadout::kEmpty));

    EXPECT_FALSE(weapon_by_model("m4a1")->is_tradable());  // the issued rifle
    EXPECT_TRUE(weapon_by_model("k2")->is_tradable());
    EXPECT_TRUE(weapon_by_model("spas12")->is_tradable());  // secondary
    EXPECT_FALSE(weapon_by_model("machete")->is_tradable());  // melee
    EXPECT_FALSE(weapon_by_model("m84")->is_tradable());  // throwing
    EXPECT_FALSE(weapon_by_model("m134")->is_tradable());  // hidden
}

TEST(Weapons, CapsuleOnlyWeaponsAreNotHidden) {
    const auto caps = capsule_weapons();
    ASSERT_FALSE(caps.empty());
    for (uint16_t n : caps) {
        const WeaponDef* w = weapon_by_number(n);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->capsule_only);
        EXPECT_FALSE(w->hidden);
    }
}

TEST(Weapons, PenetrationByClass) {
    // Indexed by class number. The zero at 4 is the shotgun, and the last entry, 8, lies past the
    // enum and checks the fallback.
    const float want[] = {40, 24, 60, 48, 0, 20, 0, 0, 0};
    for (uint8_t c = 0; c < 9; ++c) EXPECT_EQ(penetration_power_of_class(c), want[c]) << int(c);
    EXPECT_EQ(penetration_power(*weapon_by_model("psg1")), 60);
}

TEST(Weapons, PackWeaponsComeFromTheBoundRegistry) {
    pack::Registry reg;
    pack::Registry::Set set;
    WeaponDef w;
    // 0x8005 is 32773 unsigned and -32763 signed, well below the -1 that separates packs from
    // built-ins.
    w.number = static_cast<int16_t>(0x8005);
    w.code = "x:pk:gun";
    w.title = "Pack Gun";
    set.weapons.push_back(w);
    reg.install(std::move(set));

    const int16_t n = static_cast<int16_t>(0x8005);
    // An installed set is not enough: the lookup sees the registry only once it is bound to this
    // thread.
    EXPECT_EQ(weapon_by_number(n), nullptr);
    {
        pack::ThreadBinding bind(reg);
        ASSERT_NE(weapon_by_number(n), nullptr);
        EXPECT_EQ(weapon_by_number(uint16_t{0x8005})->code, "x:pk:gun");
        EXPECT_EQ(pack::weapon_by_name("x:pk:gun")->number, n);
        EXPECT_EQ(pack::weapon_by_name("x:pk:Gun"), nullptr);
        // The one pack weapon is added after the built-in ones.
        EXPECT_EQ(all_weapons().size(), weapons().size() + 1);
        EXPECT_EQ(weapon_by_code("x:pk:gun"), nullptr);  // codes look at built-ins only
    }
    // The binding ended with the block, so the number is unknown again.
    EXPECT_EQ(weapon_by_number(n), nullptr);
}

}  // namespace
}  // namespace lkv
