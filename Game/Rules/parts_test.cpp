/*
 * Checks the part rules against the built-in catalog and against small pack sets installed in a
 * local registry. Most tests run tables of cases, and their expected numbers are worked out from
 * the catalog's effects, so changing those effects means changing the tables too. Tests that need
 * pack parts bind their registry to the test thread; the others expect numbers above 0xBFFF to
 * find nothing.
 */
#include "Game/Rules/parts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Game/Rules/pack_registry.h"

namespace lkv {
namespace {

// The placeholder catalog's Delta parts: 2001 head (6, 1, 3), 2002 face (6, 1, 2), 2003 torso
// upper (10, 2, 5), 2004 arms SP (10, 2, 4), 2005 legs (10, 2, 4), 2006 feet speed 0.3, fall -20,
// 2007 accessory SP (10, 3, 5) and 2 clan points; 2008 is Mulan's head (5, 1, 2).

TEST(Parts, LookupsAndSlots) {
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(part_by_number(1010), nullptr);
    EXPECT_TRUE(part_by_number(1010)->is_one_use());
    EXPECT_FALSE(part_by_number(1001)->is_one_use());
    EXPECT_FALSE(part_by_number(2001)->is_one_use());  // 0 days on a wearable is "for good"
    EXPECT_EQ(part_by_number(0), nullptr);
    // Numbers above 0xBFFF go to the thread's registry, which is empty here because this test
    // binds none.
    EXPECT_EQ(part_by_number(0xC000), nullptr);
    EXPECT_EQ(part_by_number(0xFFFF), nullptr);
    EXPECT_STREQ(part_slot_name(1), "Head");
    EXPECT_STREQ(part_slot_name(7), "Accessory");
    EXPECT_STREQ(part_slot_name(0), "");
    EXPECT_STREQ(part_slot_name(8), "");

    const auto delta = parts_on_sale(0);
    EXPECT_EQ(delta, (std::vector<uint16_t>{2001, 2002, 2003, 2004, 2005, 2006, 2007}));  // not 2011
    EXPECT_EQ(parts_on_sale(2), (std::vector<uint16_t>{2008, 2009, 2010}));
    EXPECT_EQ(parts_on_sale(1), (std::vector<uint16_t>{2012}));
    EXPECT_TRUE(parts_on_sale(11).empty());
}

TEST(Parts, EffectCodesFit) {
    struct Case {
        uint8_t part, asked;
        bool want;
    };
    // Code 15 is tried on both sides of its 1..4 range, with 0 and 5. The last case shows that a
    // single effect does not stand for the package.
    const Case cases[] = {{7, 7, true}, {7, 8, false}, {15, 1, true}, {15, 4, true},
                          {15, 5, false}, {15, 0, false}, {15, 15, true}, {1, 15, false}};
    for (const Case& c : cases) EXPECT_EQ(part_fits_force(c.part, c.asked), c.want) << int(c.part) << " " << int(c.asked);
}

TEST(Parts, WornBonusSumsFittingPartsWithinCaps) {
    struct Case {
        const char* what;
        std::vector<uint16_t> worn;
        uint8_t force;
        WornBonus want;
    };
    // Expected values follow the field order of WornBonus: speed, head, upper, lower, SP, clan
    // points, fall. For the whole set, head is 3 + 2 = 5 and SP is 4 + 5 = 9, from gloves and
    // radio.
    const Case cases[] = {
        {"nothing", {}, 0, {}},
        {"head and face: 3 + 2 within the cap 6", {2001, 2002}, 0, {0, 5, 0, 0, 0, 0, 0}},
        {"the whole set", {2001, 2002, 2003, 2004, 2005, 2006, 2007}, 0, {0.3f, 5, 5, 4, 9, 2, -20}},
        {"another force's part counts nothing", {2008, 2003}, 0, {0, 0, 5, 0, 0, 0, 0}},
        {"items count nothing", {1001, 1010}, 0, {}},
        {"unknown and pack numbers count nothing", {0xFFFF, 0xC123, 9}, 0, {}},
        {"a part worn twice counts once", {2006, 2006, 2006}, 0, {0.3f, 0, 0, 0, 0, 0, -20}},
        {"Mulan's head for Mulan", {2008, 2001}, 2, {0, 2, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WornBonus b = worn_part_bonus(c.worn, c.force);
        // Fields are compared one by one because WornBonus has no equality operator and its sums
        // are floats.
        EXPECT_FLOAT_EQ(b.speed, c.want.speed);
        EXPECT_FLOAT_EQ(b.head_avoid, c.want.head_avoid);
        EXPECT_FLOAT_EQ(b.upper, c.want.upper);
        EXPECT_FLOAT_EQ(b.lower, c.want.lower);
        EXPECT_FLOAT_EQ(b.sp_bonus, c.want.sp_bonus);
        EXPECT_FLOAT_EQ(b.clan_points, c.want.clan_points);
        EXPECT_FLOAT_EQ(b.fall_modifier, c.want.fall_modifier);
    }
}

TEST(Parts, WornDefenceRollsEachPartWithinTheCap) {
    const std::vector<uint16_t> head_and_face = {2001, 2002};
    int calls = 0;
    // Makes a random source that returns r every time and counts its calls, so a case can check
    // how many parts rolled as well as the result.
    auto fixed = [&](float r) {
        return [&calls, r] {
            ++calls;
            return r;
        };
    };
    struct Case {
        const char* what;
        uint8_t kind;
        float r;
        float want;
        int rolls;
    };
    // For r = 0.999 the head rolls 1 + 0.999 x 2 = 2.998 and the face 1 + 0.999 = 1.999. Their
    // sum, 4.997 percent, comes back as 0.04997.
    const Case cases[] = {
        {"lowest rolls: 1 + 1", DefenceHead, 0.0f, 0.02f, 2},
        {"highest rolls: 3 + 2 within the cap 6", DefenceHead, 0.999f, 0.04997f, 2},
        {"halfway: 2 + 1.5", DefenceHead, 0.5f, 0.035f, 2},
        {"no upper effect on these parts: no rolls", DefenceUpper, 0.5f, 0.0f, 0},
        {"a random source out of range is held to 0..1", DefenceHead, 7.0f, 0.05f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is shared by every source made from fixed, so it starts again for each case.
        calls = 0;
        EXPECT_NEAR(worn_defence(head_and_face, 0, c.kind, fixed(c.r)), c.want, 1e-5);
        EXPECT_EQ(calls, c.rolls);
    }
    // Delta's torso alone: 2 + 1 x 3.
    EXPECT_NEAR(worn_defence(std::vector<uint16_t>{2003}, 0, DefenceUpper, fixed(1.0f)), 0.05f, 1e-6);
    // Kind 3 lies past DefenceLegs and gives 0 instead of being treated as legs.
    EXPECT_EQ(worn_defence(head_and_face, 0, 3, fixed(1.0f)), 0.0f);
    EXPECT_EQ(worn_defence(head_and_face, 2, DefenceHead, fixed(1.0f)), 0.0f);  // not Mulan's parts
}

TEST(Parts, ItemSets) {
    EXPECT_EQ(completed_set(std::vector<uint16_t>{}, 0), 0);
    // Head and torso set bits 0 and 2, which is 0x05, exactly what row 1 needs. Each of the next
    // lines adds the slots that the following row requires.
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2001, 2003}, 0), 1);
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2001, 2003, 2005}, 0), 2);
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2001, 2002, 2003, 2005}, 0), 3);
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2001, 2002, 2003, 2004, 2005}, 0), 4);
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2001, 2002, 2003, 2004, 2005, 2006, 2007}, 0), 5);
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2001, 2003}, 2), 0);  // Delta's parts on Mulan
    // Mulan's hairpin, jacket and skirt cover head, torso and legs (0x15), so she reaches set 2
    // with her own parts.
    EXPECT_EQ(completed_set(std::vector<uint16_t>{2008, 2009, 2010}, 2), 2);
    EXPECT_STREQ(item_set(0).name, "");
    EXPECT_EQ(item_set(0).xp_bonus, 0u);
    EXPECT_EQ(item_set(200).xp_bonus, 0u);
    // Starts at 1 so that i - 1 stays a valid row. The bonus must rise strictly, since
    // completed_set prefers the highest row.
    for (uint8_t i = 1; i < kItemSetCount; ++i) EXPECT_GT(item_set(i).xp_bonus, item_set(i - 1).xp_bonus);
}

TEST(Parts, PackPartsAboveBFFF) {
    pack::Registry reg;
    pack::Registry::Set set;
    PartDef p;
    p.number = 0xC001;
    p.code = "x:pk:hat";
    p.kind = PartWearable;
    p.force = 0;
    p.slot = SlotHead;
    p.speed = 0.5f;
    set.parts.push_back(p);
    reg.install(std::move(set));
    // Declared after reg, so the binding is undone before the registry is destroyed.
    pack::ThreadBinding bind(reg);
    ASSERT_NE(part_by_number(0xC001), nullptr);
    EXPECT_EQ(part_by_number(0xC001)->code, "x:pk:hat");
    // Compares addresses: the lookups by key and by number must reach the same record, not equal
    // copies.
    EXPECT_EQ(pack::part_by_name("x:pk:hat"), part_by_number(0xC001));
    // The pack hat's 0.5 and the built-in boots' 0.3 add up, so both sources count in one sum.
    EXPECT_FLOAT_EQ(worn_part_bonus(std::vector<uint16_t>{0xC001, 2006}, 0).speed, 0.8f);
    EXPECT_EQ(all_parts().size(), parts().size() + 1);
}

// What a soldier wears is named as the body builder matches files: lower case, each model once,
// only the force's own wearable parts, in the order worn.
TEST(Parts, WornModelNamesAreTheForcesPartsLowerCasedOnce) {
    pack::Registry reg;
    pack::Registry::Set set;
    // The first two models differ only in case and must merge into one name; the third is empty
    // and must give none.
    for (const auto& [number, model] : {std::pair<uint16_t, const char*>{0xC001, "KV_O_Delta_Cap"},
                                        {0xC002, "kv_o_delta_cap"},
                                        {0xC003, ""}}) {
        PartDef p;
        p.number = number;
        p.kind = PartWearable;
        p.force = 0;
        p.slot = SlotHead;
        p.model = model;
        set.parts.push_back(p);
    }
    reg.install(std::move(set));
    pack::ThreadBinding bind(reg);
    struct Case {
        const char* what;
        uint8_t force;
        std::vector<uint16_t> parts;
        std::vector<std::string> want;
    };
    // In the shared-model case 0xC001 comes first and 0xC002 adds nothing, because both lower-case
    // to the same name. Number 9999 is unknown to the catalog, and 0xFFFF is not in the bound
    // registry.
    const Case cases[] = {
        {"nothing worn", 0, {}, {}},
        {"the catalogue's names lower-cased, in the order worn", 0, {2003, 2001}, {"part_e2003", "part_e2001"}},
        {"another force's part, an item and unknown numbers", 0, {2008, 1001, 9999, 0xFFFF}, {}},
        {"a part worn twice", 0, {2001, 2001}, {"part_e2001"}},
        {"two parts of one model, and a part without one", 0, {0xC001, 0xC003, 0xC002}, {"kv_o_delta_cap"}},
        {"Mulan's part on Mulan only", 2, {2001, 2008}, {"part_e2008"}},
    };
    for (const Case& c : cases) EXPECT_EQ(worn_model_names(c.force, c.parts), c.want) << c.what;
    // worn_part hands back the catalog's own record, so the pointers match.
    EXPECT_EQ(worn_part(2001, 0), part_by_number(2001));
    EXPECT_EQ(worn_part(2001, 2), nullptr);
    EXPECT_EQ(worn_part(1001, 0), nullptr);
}

}  // namespace
}  // namespace lkv
