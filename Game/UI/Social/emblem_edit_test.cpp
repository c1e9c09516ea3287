// What the emblem maker's pointer, keys and buttons do to the working mark.
#include "Game/UI/Social/emblem_edit.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

// Sets shape, place, size and turn only; a test that looks at colour sets or checks it itself.
EmblemLayer box(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint16_t rotation = 0) {
    EmblemLayer l;
    l.shape = 0;
    l.x = x;
    l.y = y;
    l.width = w;
    l.height = h;
    l.rotation = rotation;
    return l;
}

// The selection is stored as given, without clamping, so a test can start from whatever index it
// wants.
EmblemMaker maker_of(std::initializer_list<EmblemLayer> layers, int32_t selected) {
    EmblemMaker m;
    m.mark.layers = layers;
    m.selected = selected;
    return m;
}

TEST(EmblemEdit, NudgesStopAtTheEdges) {
    EmblemLayer l = box(3, 198, 50, 50);
    // 3 - 5 = -2 stops at 0 instead of wrapping round the byte, and 198 + 5 = 203 stops at 200.
    maker::nudge(l, -5, 5);  // Shift+Left, Shift+Down
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(l.y, 200);
    maker::nudge(l, 1, -1);
    EXPECT_EQ(l.x, 1);
    EXPECT_EQ(l.y, 199);
}

TEST(EmblemEdit, RemovingPicksTheNextSelection) {
    struct Case {
        int count, selected, after;
    };
    // In turn: the top layer goes and the selection steps down; the bottom one goes and index 0
    // names its successor; the only one goes and nothing is selected; the middle one goes and
    // index 1 names the former top.
    for (const Case c : {Case{3, 2, 1}, Case{3, 0, 0}, Case{1, 0, -1}, Case{3, 1, 1}}) {
        EmblemMaker m;
        for (int i = 0; i < c.count; ++i) m.mark.layers.push_back(box(uint8_t(i), 0, 10, 10));
        m.selected = c.selected;
        maker::remove_selected(m);
        EXPECT_EQ(m.selected, c.after) << c.count << " " << c.selected;
        EXPECT_EQ(int(m.mark.layers.size()), c.count - 1);
    }
}

TEST(EmblemEdit, SizingFollowsTheLayersOwnAxesWithRatioKept) {
    // Turned by 90 degrees: the pointer straight below the centre changes the width.
    EmblemLayer turned = box(100, 100, 40, 40, 90);
    // The pointer is 60 units from the centre along the turned width axis, so the full width is
    // 120, while the height comes out near 0.
    maker::apply_size(turned, ImVec2(100, 160), false);
    EXPECT_EQ(turned.width, 120);
    EXPECT_EQ(turned.height, 2);  // below 3 becomes 2
    // Shift keeps a 100 by 50 layer at 2:1.
    EmblemLayer wide = box(100, 100, 100, 50);
    // The offset 60, 50 asks for 120 by 100. That is narrower than 2:1, so the height stays at 100
    // and the width becomes 200.
    maker::apply_size(wide, ImVec2(160, 150), true);
    EXPECT_EQ(wide.width, 200);
    EXPECT_EQ(wide.height, 100);
    maker::apply_size(wide, ImVec2(110, 190), true);  // height wins: w = h * 2
    EXPECT_EQ(wide.height, 180);
    EXPECT_EQ(wide.width, 250);  // 360, kept at most 250
}

TEST(EmblemEdit, TurningMeasuresFromStraightUpAndSnapsWithShift) {
    EmblemLayer l = box(100, 100, 50, 50);
    maker::apply_turn(l, ImVec2(100, 20), false);
    EXPECT_EQ(l.rotation, 0);
    maker::apply_turn(l, ImVec2(180, 100), false);
    EXPECT_EQ(l.rotation, 90);
    maker::apply_turn(l, ImVec2(20, 100), false);
    EXPECT_EQ(l.rotation, 270);
    // atan2(-40, 10) is about -75.96 degrees, and adding 90 gives 14.04.
    maker::apply_turn(l, ImVec2(100 + 10, 100 - 40), false);  // 14.04 degrees
    EXPECT_EQ(l.rotation, 14);
    maker::apply_turn(l, ImVec2(100 + 10, 100 - 40), true);
    EXPECT_EQ(l.rotation, 15);
    maker::apply_turn(l, ImVec2(100 - 10, 100 - 40), true);  // -14.04 snaps to 345
    EXPECT_EQ(l.rotation, 345);
    // Three notches are 15 degrees, and 345 + 15 = 360 wraps to 0.
    maker::wheel_turn(l, 3);
    EXPECT_EQ(l.rotation, 0);
    maker::wheel_turn(l, -0.5f);  // trunc(-2.5) = -2
    EXPECT_EQ(l.rotation, 358);
}

TEST(EmblemEdit, HandlesComeBeforeLayersAndMissesDeselect) {
    // The selected layer 0 lies under layer 1; its ring sits inside layer 1's box.
    EmblemMaker m = maker_of({box(100, 150, 40, 40), box(100, 100, 120, 120)}, 0);
    const ImVec2 ring = maker::ring_handle(m.mark.layers[0]);
    EXPECT_NEAR(ring.x, 100, 1e-4);
    EXPECT_NEAR(ring.y, 150 - 20 - 16, 1e-4);
    // Three units off the ring's centre is within its reach of 8, although layer 1's box, 40 to
    // 160 both ways, holds the point too.
    EXPECT_EQ(maker::start_drag(m, ImVec2(ring.x + 3, ring.y)), 3);
    EXPECT_EQ(m.selected, 0);
    // Plays the part of the mouse release, on which the window sets drag back to 0.
    m.drag = 0;
    // The corner is at 80, 170 and the click about 5.7 units from it, within the 7 allowed.
    EXPECT_EQ(maker::start_drag(m, ImVec2(80 + 4, 170 - 4)), 2);  // near the bottom-left corner
    EXPECT_EQ(m.selected, 0);
    m.drag = 0;
    // Far from layer 0's handles, so the layers are searched. The grab offset in y is 100 - 60 =
    // 40.
    EXPECT_EQ(maker::start_drag(m, ImVec2(100, 60)), 1);  // layer 1 is on top there
    EXPECT_EQ(m.selected, 1);
    EXPECT_FLOAT_EQ(m.grab[1], 40);
    // 190 + 0 stays 190, but 250 + 40 = 290 stops at 200.
    maker::apply_move(m.mark.layers[1], m.grab, ImVec2(190, 250));
    EXPECT_EQ(m.mark.layers[1].x, 190);
    EXPECT_EQ(m.mark.layers[1].y, 200);
    m.drag = 0;
    EXPECT_EQ(maker::start_drag(m, ImVec2(-10, -10)), 0);
    EXPECT_EQ(m.selected, -1);
}

TEST(EmblemEdit, CopyAddAndRestack) {
    // The two starting values lie on either side of 190: 189 still gains the full 10, while 195 is
    // set straight to 200.
    EmblemMaker m = maker_of({box(189, 195, 10, 10)}, 0);
    ASSERT_TRUE(maker::copy_selected(m));
    EXPECT_EQ(m.mark.layers[1].x, 199);
    EXPECT_EQ(m.mark.layers[1].y, 200);
    EXPECT_EQ(m.selected, 1);
    // A new shape takes the selected layer's colour, white with nothing selected.
    m.mark.layers[1].red = 220;
    m.mark.layers[1].green = 40;
    m.mark.layers[1].blue = 36;
    ASSERT_TRUE(maker::add_shape(m, 7));
    EXPECT_EQ(m.mark.layers[2].red, 220);
    EXPECT_EQ(m.mark.layers[2].width, 90);
    EXPECT_EQ(m.selected, 2);
    m.selected = -1;
    ASSERT_TRUE(maker::add_shape(m, 31));
    EXPECT_EQ(m.mark.layers[3].red, 255);
    EXPECT_EQ(m.mark.layers[3].blue, 255);
    // Lowering follows the layer.
    EXPECT_TRUE(maker::restack(m, -1));
    EXPECT_EQ(m.selected, 2);
    EXPECT_EQ(m.mark.layers[2].shape, 31);
    // The layer is at index 2 of 4, so a step of 2 would land on 4, past the end, and nothing is
    // swapped.
    EXPECT_FALSE(maker::restack(m, 2));
    // 24 layers: no 25th, no copy.
    m.mark.layers.resize(24);
    EXPECT_FALSE(maker::add_shape(m, 3));
    EXPECT_FALSE(maker::copy_selected(m));
    EXPECT_EQ(m.mark.layers.size(), 24u);
}

TEST(EmblemEdit, ColourCodes) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t rgb;
    };
    // Only one leading # is dropped, so "##AB12CD" still has seven characters and fails on length,
    // as does the code with a space inside. "#AB12CG" has the right length and fails on its last
    // digit.
    const Case cases[] = {
        {"#aB12Cd", true, 0xab12cd}, {"aB12Cd", true, 0xab12cd}, {"  #AB12CD ", true, 0xab12cd},
        {"#AB12C", false, 0},        {"AB12CDE", false, 0},      {"#AB12CG", false, 0},
        {"", false, 0},              {"#", false, 0},            {"##AB12CD", false, 0},
        {"AB 12CD", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t rgb = 0;
        EXPECT_EQ(maker::parse_colour_code(c.text, &rgb), c.ok) << c.text;
        // A refused code promises nothing about the output, so only accepted ones are compared.
        if (c.ok) {
            EXPECT_EQ(rgb, c.rgb) << c.text;
        }
    }
}

}  // namespace
}  // namespace lkv
