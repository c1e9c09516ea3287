/*
 * Checks the field limits, the hex layout and how the reader treats damaged text. Layers are
 * compared whole with the defaulted equality, so a field lost in a round trip shows up here.
 */
#include "Game/Rules/emblem.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

TEST(Emblem, ClampBringsEveryFieldWithinItsLimits) {
    struct Case {
        EmblemLayer in, want;
    };
    // The first row is already within the limits and must not change. The others go past some of
    // them; 725 degrees wraps to 5.
    const Case cases[] = {
        {{59, 200, 200, 2, 250, 359, 1, 2, 3, 16, 0x1F}, {59, 200, 200, 2, 250, 359, 1, 2, 3, 16, 0x1F}},
        {{60, 201, 255, 0, 255, 360, 1, 2, 3, 15, 0xFF}, {0, 200, 200, 2, 250, 0, 1, 2, 3, 16, 0x1F}},
        {{255, 0, 0, 1, 3, 725, 0, 0, 0, 0, 0x20}, {0, 0, 0, 2, 3, 5, 0, 0, 0, 16, 0}},
    };
    for (const Case& c : cases) {
        Emblem e;
        e.background = 0;
        e.layers = {c.in};
        e.clamp();
        EXPECT_EQ(e.background, 1);
        ASSERT_EQ(e.layers.size(), 1u);
        EXPECT_EQ(e.layers[0], c.want);
    }
    Emblem many;
    // Six layers more than kMaxLayers allows, so the surplus is cut.
    many.layers.resize(30);
    many.clamp();
    EXPECT_EQ(many.layers.size(), 24u);
    Emblem defaults;
    EXPECT_EQ(defaults.background, 1);
    EXPECT_EQ(defaults.frame, 0);
    EXPECT_EQ(defaults.symbol, 1);
}

TEST(Emblem, HexTextRoundTrips) {
    Emblem e;
    EXPECT_EQ(e.to_hex(), "");
    e.layers = {{3, 100, 150, 80, 40, 0x0123, 0xAB, 0xCD, 0xEF, 200, 0x11},
                {59, 0, 200, 250, 2, 359, 0, 0, 0, 16, 0}};
    const std::string hex = e.to_hex();
    // Bytes in order: shape 3, centre 100 and 150, size 80 by 40, rotation 0x0123, colour, alpha
    // 200, flags 0x11.
    EXPECT_EQ(hex.substr(0, 24), "036496502801" "23abcdefc811");
    EXPECT_EQ(hex.size(), 48u);
    Emblem back;
    // The five layers already there must be replaced, not added to.
    back.layers.resize(5);
    Emblem::from_hex(hex, back);
    EXPECT_EQ(back.layers, e.layers);
    EXPECT_EQ(back.to_hex(), hex);
}

TEST(Emblem, FromHexTakesWholeGoodGroupsOnly) {
    const std::string good = "036496502801" "23abcdefc811";
    struct Case {
        const char* what;
        std::string text;
        size_t layers;
    };
    // In the row that stops at a bad group, a good group follows the bad one, which shows that
    // reading ends there instead of skipping.
    const Case cases[] = {
        {"empty", "", 0},
        {"short", good.substr(0, 23), 0},
        {"upper case", "036496502801" "23ABCDEFC811", 1},
        {"a trailing part group", good + "0364", 1},
        {"stops at a bad group", good + "zz" + good.substr(2) + good, 1},
        {"a bad first group", "g" + good.substr(1) + good, 0},
        {"at most 24", [&] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += good;
             return s;
         }(), 24},
    };
    for (const Case& c : cases) {
        Emblem e;
        Emblem::from_hex(c.text, e);
        EXPECT_EQ(e.layers.size(), c.layers) << c.what;
    }
    Emblem e;
    // The hex text carries no background, so this shows that from_hex clamps the rest of the mark
    // too.
    e.background = 0;
    // Shape 0x40, rotation 0x0190 (400), alpha 5, flags 0xE1: clamped after reading.
    Emblem::from_hex("406496502801" "90abcdef05e1", e);
    ASSERT_EQ(e.layers.size(), 1u);
    EXPECT_EQ(e.background, 1);
    EXPECT_EQ(e.layers[0].shape, 0);
    // 400 % 360 is 40; further down, 0xE1 keeps its low five bits, 0x01.
    EXPECT_EQ(e.layers[0].rotation, 40);
    EXPECT_EQ(e.layers[0].alpha, 16);
    EXPECT_EQ(e.layers[0].flags, 0x01);
}

}  // namespace
}  // namespace lkv
