// The emblem maker's state: loading, starter emblems and the history.
#include "Game/Client/App/emblem_maker.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

EmblemLayer at(uint8_t x) {
    EmblemLayer l;
    l.x = x;
    return l;
}

// Pins the exact picture of seed 0, so a change to the generator's constants, the tables or the
// order of the draws shows up here.
TEST(StarterEmblem, SeedZeroAndTheShieldsRaisedSymbol) {
    const Emblem e = EmblemMaker::surprise(0);
    EXPECT_EQ(e.background, 1);
    EXPECT_EQ(e.frame, 0);
    EXPECT_EQ(e.symbol, 1);
    ASSERT_EQ(e.layers.size(), 3u);
    auto rgb = [](const EmblemLayer& l) { return std::array<int, 3>{l.red, l.green, l.blue}; };
    EXPECT_EQ(e.layers[0].shape, 14);  // Octagon
    EXPECT_EQ(rgb(e.layers[0]), (std::array<int, 3>{40, 130, 120}));
    EXPECT_EQ(e.layers[0].width, 190);
    EXPECT_EQ(e.layers[0].flags, 0);
    EXPECT_EQ(e.layers[1].shape, 14);  // its outline
    EXPECT_EQ(rgb(e.layers[1]), (std::array<int, 3>{244, 226, 80}));
    EXPECT_EQ(e.layers[1].width, 172);
    EXPECT_EQ(e.layers[1].flags, 3);
    EXPECT_EQ(e.layers[2].shape, 30);  // Skull
    EXPECT_EQ(rgb(e.layers[2]), (std::array<int, 3>{244, 226, 80}));
    EXPECT_EQ(e.layers[2].y, 100);
    EXPECT_EQ(e.layers[2].width, 96);
    EXPECT_EQ(EmblemMaker::surprise(12345), EmblemMaker::surprise(12345));

    int shields = 0, others = 0;
    // The symbol sits at 92 on shape 23 and at 100 on the others; the two counters prove that both
    // cases came up among the 200 seeds.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        const Emblem s = EmblemMaker::surprise(seed);
        if (s.layers[0].shape == 23) {
            EXPECT_EQ(s.layers[2].y, 92) << seed;
            ++shields;
        } else {
            EXPECT_EQ(s.layers[2].y, 100) << seed;
            ++others;
        }
    }
    EXPECT_GT(shields, 0);
    EXPECT_GT(others, 0);
}

TEST(EmblemMakerLoad, KeepsLayersOrMakesAStarterWithTheMarksPictures) {
    EmblemMaker m;
    // Leftovers of an earlier edit are planted first, so the checks after the load show that it
    // clears them.
    m.undo_stack.push_back({});
    m.redo_stack.push_back({});
    m.gesture = true;
    m.drag = 2;
    Emblem mark;
    mark.background = 4;
    mark.frame = 2;
    mark.layers = {at(10), at(20)};
    m.load_at(5.0, mark, 1);
    EXPECT_TRUE(m.open);
    EXPECT_EQ(m.purpose, 1);
    EXPECT_EQ(m.mark, mark);
    EXPECT_EQ(m.selected, 1);
    EXPECT_EQ(m.drag, 0);
    EXPECT_TRUE(m.undo_stack.empty());
    EXPECT_TRUE(m.redo_stack.empty());
    EXPECT_FALSE(m.gesture);

    mark.layers.clear();
    // 3.2509 seconds are 3250.9 milliseconds, cut down to the seed 3250 rather than rounded up.
    m.load_at(3.2509, mark, 0);
    EXPECT_EQ(m.mark.layers, EmblemMaker::surprise(3250).layers);  // whole milliseconds
    EXPECT_EQ(m.mark.background, 4);
    EXPECT_EQ(m.mark.frame, 2);
    EXPECT_EQ(m.selected, 2);
    // The sum is 4294967297 milliseconds, one more than 2^32, so 1 is left.
    EXPECT_EQ(clock_millis(4294967.296 + 0.001), 1u);  // the low 32 bits
    EXPECT_EQ(clock_millis(-1), 0u);
}

TEST(EmblemHistory, SixtyFourStepsRedoEmptiedAndOneDragOneStep) {
    EmblemMaker m;
    for (int i = 1; i <= 70; ++i) {
        // Edit i saves the layers before it: the empty list for edit 1, then x = i - 1. After 70
        // edits the 64 newest snapshots hold x = 6 to 69.
        const EmblemMaker::Layers start = m.mark.layers;
        m.mark.layers = {at(uint8_t(i))};
        m.record_step(start, false, false);
    }
    EXPECT_EQ(m.undo_stack.size(), 64u);
    int undos = 0;
    for (bool moved = true; moved; ++undos) {
        moved = false;
        m.undo(moved);
        // The undo that finds the stack empty leaves before the count goes up, so `undos` counts
        // only the steps really taken.
        if (!moved) break;
    }
    EXPECT_EQ(undos, 64);
    ASSERT_EQ(m.mark.layers.size(), 1u);
    EXPECT_EQ(m.mark.layers[0].x, 6);  // edits 1..5 fell out of the history
    EXPECT_EQ(m.redo_stack.size(), 64u);

    // Redo, then undo: back where it was before the redo.
    bool moved = false;
    m.redo(moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(m.mark.layers[0].x, 7);
    m.undo(moved);
    EXPECT_EQ(m.mark.layers[0].x, 6);
    // An edit after an undo empties the redo stack; a frame with a history move records nothing.
    EmblemMaker::Layers start = m.mark.layers;
    m.mark.layers[0].x = 99;
    // The same change is offered twice: with `moved` true it leaves both stacks alone, with
    // `moved` false it becomes a step and clears the redo stack.
    m.record_step(start, true, false);
    EXPECT_EQ(m.redo_stack.size(), 64u);
    m.record_step(start, false, false);
    EXPECT_TRUE(m.redo_stack.empty());

    // A drag over many frames is one step; key presses with the button up are one each.
    EmblemMaker d;
    d.mark.layers = {at(100)};
    const EmblemMaker::Layers before = d.mark.layers;
    // The button stays down for all ten frames, so only the first saves a snapshot, the one with x
    // = 100.
    for (int f = 0; f < 10; ++f) {
        start = d.mark.layers;
        d.mark.layers[0].x = uint8_t(101 + f);
        d.record_step(start, false, true);
    }
    start = d.mark.layers;
    // Nothing changed in this frame; it only ends the gesture, without which the first key press
    // below would join the drag's step.
    d.record_step(start, false, false);  // released
    EXPECT_EQ(d.undo_stack.size(), 1u);
    for (int k = 0; k < 2; ++k) {
        start = d.mark.layers;
        d.mark.layers[0].x += 1;
        d.record_step(start, false, false);
    }
    EXPECT_EQ(d.undo_stack.size(), 3u);
    moved = false;
    // x goes from 112 to 111, to 110, and then over the whole drag back to 100.
    d.undo(moved);
    d.undo(moved);
    d.undo(moved);
    EXPECT_EQ(d.mark.layers, before);
}

}  // namespace
}  // namespace lkv
