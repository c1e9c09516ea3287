// The bounds and names the rest of the game relies on; they must keep holding when real values
// replace the placeholder rows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Game/Rules/forces.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

// Walks the whole weapon table. Each check is an EXPECT, so one bad row doesn't hide the rest, and
// the trace puts the row's code into every failure message.
TEST(Catalog, WeaponsKeepThePackRulesBounds) {
    for (const WeaponDef& w : weapons()) {
        SCOPED_TRACE(w.code);
        EXPECT_FALSE(w.code.empty());
        EXPECT_FALSE(w.model.empty());
        EXPECT_FALSE(w.title.empty());
        EXPECT_LE(w.weapon_class, 7);
        // The slot is stored in the row but must agree with the one derived from the class, so
        // changing a row's class means changing its slot too.
        EXPECT_EQ(w.slot, slot_of_class(w.weapon_class));
        // Grips 0 and 8 are rejected, as is anything above 10.
        EXPECT_TRUE((w.grip >= 1 && w.grip <= 7) || w.grip == 9 || w.grip == 10);
        // 708 is the default run_speed of MoveParams, 1600 its max_speed and 1.04 the top force
        // speed checked below. With the other two factors the product is about 1100.8 cm/s for a
        // move_speed of 1, so a row must stay under roughly 1.45.
        EXPECT_LT(w.move_speed * 708.0f * 1.04f * 1.15f * 1.3f, 1600.0f);  // the server's speed check
        EXPECT_GT(w.move_speed, 0.0f);
        EXPECT_GE(w.pellets, 1);
        EXPECT_LE(w.pellets, 16);
        EXPECT_GE(w.rpm, 1.0f);
        EXPECT_LE(w.rpm, 1200.0f);
        EXPECT_GE(w.damage, 0.0f);
        EXPECT_LE(w.damage, 500.0f);
        EXPECT_LE(w.blast_radius, 2000.0f);
        EXPECT_LE(w.magazine, 300);
        EXPECT_LE(w.reserve, 999);
        EXPECT_GE(w.reload, 0.1f);
        EXPECT_LE(w.reload, 10.0f);
        EXPECT_GE(w.draw, 0.05f);
        EXPECT_LE(w.draw, 5.0f);
        EXPECT_LE(w.grenade, 4);
        EXPECT_TRUE(w.like.empty());
        EXPECT_FALSE(w.hidden && w.capsule_only);  // two different things
        // This holds one way only: a row with a grenade kind must be of the throwing class, but a
        // throwing row without a grenade kind passes.
        if (w.grenade != GrenadeNone) {
            EXPECT_EQ(w.weapon_class, ClassThrowing);
        }
    }
}

TEST(Catalog, WeaponsTheGameNames) {
    for (const char* model : {"m4a1", "glock23", "m9", "m67", "psg1", "evl_scar_h", "ak74", "g36c", "k2", "mp5"}) {
        EXPECT_NE(weapon_by_model(model), nullptr) << model;
    }
    for (const char* code : {"A006", "A009", "A011", "A013", "rgd5"}) EXPECT_NE(weapon_by_code(code), nullptr) << code;
    EXPECT_EQ(weapon_by_code("A011")->model, "k2");
    EXPECT_EQ(weapon_by_model("m9")->weapon_class, ClassMelee);
    EXPECT_EQ(weapon_by_model("psg1")->weapon_class, ClassSniper);
    EXPECT_EQ(weapon_by_model("m67")->grenade, GrenadeFrag);
    // Every grenade kind needs at least one weapon row that carries it; which row doesn't matter.
    for (uint8_t kind : {GrenadeFrag, GrenadeFlash, GrenadeSmoke}) {
        bool found = false;
        for (const WeaponDef& w : weapons()) found |= w.grenade == kind;
        EXPECT_TRUE(found) << int(kind);
    }
    // The issued kit is free; the rented M4A1 is the last plain m4a1 row, priced and sold, with
    // its own code.
    for (uint16_t n : default_loadout().weapons) {
        // Empty places in the loadout have no weapon to look up, so they are skipped before the
        // lookup is dereferenced.
        if (n != Loadout::kEmpty) {
            EXPECT_EQ(weapon_by_number(n)->price, 0u);
        }
    }
    // The loop has no break on purpose: each match overwrites the one before, leaving the last
    // plain m4a1 row.
    const WeaponDef* sold = nullptr;
    for (const WeaponDef& w : weapons()) {
        if (w.model == "m4a1" && !w.capsule_only && w.variant.empty()) sold = &w;
    }
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(sold, nullptr);
    EXPECT_GT(sold->price, 0u);
    EXPECT_TRUE(sold->sale);
    // Compares row addresses: the lookup by model must land on a different row from the sold one,
    // so the order of the m4a1 rows matters.
    EXPECT_NE(sold, weapon_by_model("m4a1"));
    EXPECT_NE(sold->code, weapon_by_model("m4a1")->code);
    for (const char* model : {"g36c", "k2", "mp5"}) EXPECT_TRUE(weapon_by_model(model)->is_tradable()) << model;
}

TEST(Catalog, Forces) {
    const auto list = forces();
    ASSERT_EQ(list.size(), 12u);
    float fastest = 0;
    std::set<std::string> codes;
    for (size_t i = 0; i < list.size(); ++i) {
        const ForceDef& f = list[i];
        SCOPED_TRACE(f.code);
        // A force's number is its position in the table, so rows can't be reordered or removed
        // without renumbering.
        EXPECT_EQ(f.number, i);
        // Comparing the two conditions checks both directions: row 0 must cost nothing and every
        // later row must have a price.
        EXPECT_EQ(f.price == 0, i == 0);  // only the first is free
        EXPECT_GE(f.speed, 0.8f);
        EXPECT_LE(f.speed, 1.04f);
        for (float d : {f.upper_defense, f.lower_defense, f.avoid_headshot}) {
            EXPECT_GE(d, 0.0f);
            EXPECT_LE(d, 0.05f);
        }
        EXPECT_TRUE(f.model.empty());
        EXPECT_FALSE(f.nation.empty());
        EXPECT_FALSE(f.name.empty());
        // insert reports false for a code already in the set, which catches duplicates.
        EXPECT_TRUE(codes.insert(f.code).second);
        fastest = std::max(fastest, f.speed);
    }
    // The top speed must be reached, not just respected, which keeps the 1.04 in the weapon speed
    // check equal to the real fastest force.
    EXPECT_FLOAT_EQ(fastest, 1.04f);
    for (const char* code : {"delta", "mulan", "psu", "rokmc"}) EXPECT_NE(force_by_code(code), nullptr) << code;
    EXPECT_EQ(force_body_kind(*force_by_code("mulan")), 2);
    EXPECT_EQ(force_body_kind(*force_by_code("delta")), 1);
    // With twelve rows numbered 0 to 11, 12 is the first number past the end.
    EXPECT_EQ(force_by_number(12), nullptr);
}

TEST(Catalog, Parts) {
    std::set<uint16_t> numbers;
    bool one_use = false, never_sold = false;
    std::set<uint8_t> uses;
    for (const PartDef& p : parts()) {
        SCOPED_TRACE(p.code);
        EXPECT_TRUE(numbers.insert(p.number).second);
        // 0xBFFF is 49151, so the two top bits of a part number are never both set.
        EXPECT_LE(p.number, 0xBFFF);
        EXPECT_LE(p.offers.size(), 4u);
        EXPECT_LE(p.kind, 1);
        if (p.kind == PartWearable) {
            EXPECT_GE(p.slot, 1);
            EXPECT_LE(p.slot, 7);
            // A wearable's force has to be a valid index into the force table.
            EXPECT_LT(p.force, forces().size());
            EXPECT_LE(p.fall_damage, 0);
        } else {
            // Effects are gathered only from parts that aren't wearable, for the coverage check
            // after the loop.
            uses.insert(p.effect);
        }
        one_use |= p.is_one_use();
        never_sold |= p.offers.empty();
    }
    EXPECT_TRUE(one_use);
    EXPECT_TRUE(never_sold);
    // Each listed effect needs at least one part. 9 and 10 are not required, and further effects
    // would not fail.
    for (uint8_t use : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15}) EXPECT_TRUE(uses.count(use)) << int(use);
}

TEST(Catalog, SpraysBoxesAndHorror) {
    ASSERT_EQ(sprays().size(), 16u);
    // Sprays count from 1, so 0 and 17 are the nearest numbers outside the range and must find
    // nothing.
    for (uint16_t n = 1; n <= 16; ++n) {
        ASSERT_NE(spray_by_number(n), nullptr);
        EXPECT_EQ(spray_by_number(n)->number, n);
        EXPECT_STRNE(spray_by_number(n)->picture, "");
    }
    EXPECT_EQ(spray_by_number(0), nullptr);
    EXPECT_EQ(spray_by_number(17), nullptr);

    const char* ids[] = {"duffle_a", "duffle_b", "duffle_c", "duffle_d", "gift"};
    for (const char* id : ids) EXPECT_GE(box_index(id), 0) << id;
    EXPECT_EQ(box_index("duffle_a"), 0);
    EXPECT_EQ(box_index("Duffle_A"), -1);
    EXPECT_EQ(box_index(""), -1);
    // Index to id and back must return the same index, which also proves that no two boxes share
    // an id.
    for (uint8_t i = 0; i < kBoxCount; ++i) EXPECT_EQ(box_index(box_info(i).id), i);
    EXPECT_STREQ(box_info(10).id, box_info(0).id);

    struct Item {
        const char* name;
        bool undead;
        float seconds;
    };
    const Item items[] = {{"Rebirth", false, 0}, {"Rescue Kit", false, 0}, {"Silver Bullet", false, 10},
                          {"Blind Cleanse", false, 6}, {"Blood Sucking", true, 10}, {"Shout of Anger", true, 10},
                          {"Undead Speed Up", true, 7}};
    for (uint8_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(horror_item(i).name, items[i].name);
        EXPECT_EQ(horror_item(i).undead_only, items[i].undead);
        EXPECT_EQ(horror_item(i).seconds, items[i].seconds);
    }
    // One past the seven items yields the first item's name, whereas undead kinds and powers past
    // the end yield the last.
    EXPECT_STREQ(horror_item(7).name, "Rebirth");

    struct Kind {
        const char* name;
        uint16_t health;
        uint8_t p0, p1;
    };
    // Row 0 only pads the array so that its positions match the kind numbers; the loop starts at
    // 1.
    const Kind kinds[] = {{nullptr, 0, 0, 0}, {"Zombie", 200, 1, 2}, {"Zombie", 200, 1, 2}, {"Boss", 1800, 1, 4},
                          {"Driller", 1584, 7, 3}, {"Heavy", 1584, 6, 8}, {"Hunter", 1176, 2, 9}};
    EXPECT_EQ(undead_kind(0).name, nullptr);
    for (uint8_t i = 1; i < 7; ++i) {
        EXPECT_STREQ(undead_kind(i).name, kinds[i].name);
        EXPECT_EQ(undead_kind(i).max_health, kinds[i].health);
        EXPECT_EQ(undead_kind(i).powers[0], kinds[i].p0);
        EXPECT_EQ(undead_kind(i).powers[1], kinds[i].p1);
    }
    EXPECT_EQ(undead_kind(1).powers[4], 5);
    EXPECT_EQ(undead_kind(4).level, 2);
    EXPECT_STREQ(undead_kind(200).name, "Hunter");

    struct Power {
        const char* name;
        float cooldown, duration;
    };
    const Power powers[] = {{"Super Speed", 20, 6}, {"Super Jump", 15, 8}, {"Black Fog", 25, 0},
                            {"Search", 30, 6},      {"Self Bomb", 0, 0},   {"Crush", 12, 0},
                            {"Drilling", 10, 1.2f}, {"Throw", 10, 0},      {"Snatch", 15, 0}};
    // Powers count from 1 but the array from 0: power 7 is compared with powers[6], Drilling, at
    // 10 and 1.2.
    for (uint8_t i = 1; i <= 9; ++i) {
        EXPECT_STREQ(undead_power(i).name, powers[i - 1].name);
        EXPECT_FLOAT_EQ(undead_power(i).cooldown, powers[i - 1].cooldown);
        EXPECT_FLOAT_EQ(undead_power(i).duration, powers[i - 1].duration);
    }
    EXPECT_STREQ(undead_power(10).name, "Snatch");
    EXPECT_STREQ(undead_power(255).name, "Snatch");
}

}  // namespace
}  // namespace lkv
