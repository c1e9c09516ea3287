// Atlas list lines and sheet priorities.
#include "Game/UI/Kit/atlas.h"

#include <gtest/gtest.h>

namespace lkv::ui {
namespace {

TEST(AtlasList, WhichLinesAreSprites) {
    struct Case {
        const char* line;
        bool sprite;
    };
    const Case cases[] = {
        {"Btn 10 20 74 52", true},
        {"  Btn\t10 20 74 52 trailing words  \r", true},
        {"Btn -4 -2 0 6", true},
        {"Btn 10 20 10 52", false},  // no width
        {"Btn 10 52 74 20", false},  // upside down
        {"Btn 10 20 74", false},
        {"Btn 10 20 74 52x", false},
        {"Btn 10 20 74 +52", false},
        {"Btn 10 20 - 52", false},
        {"Btn 0 0 2147483647 1", true},
        {"Btn 0 0 2147483648 1", false},  // outside 32 bits: not a sprite
        {"Btn -2147483648 0 0 1", true},
        {"Btn -2147483649 0 0 1", false},
        {"Btn 0 0 99999999999999999999999 1", false},
        {"// Btn 10 20 74 52", false},
        {"   //Btn 10 20 74 52", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line is parsed as a list of its own, without a final newline, so the end of the
        // text must close a line too.
        const auto sprites = parse_atlas_list(c.line);
        EXPECT_EQ(sprites.size(), c.sprite ? 1u : 0u);
    }
    // The carriage return, blank line, comment and one-word line must not disturb their
    // neighbours: A and B survive in file order, and the final newline adds no sprite.
    const auto sprites = parse_atlas_list("A 10 20 74 52\r\n\n// x\nBad\nB 1 2 3 4\n");
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].name, "A");
    EXPECT_EQ(sprites[0].right - sprites[0].left, 64);
    EXPECT_EQ(sprites[0].bottom - sprites[0].top, 32);
    EXPECT_EQ(sprites[1].name, "B");
    EXPECT_EQ(sprites[1].sheet, -1);
}

TEST(AtlasList, PriorityFromTheStem) {
    // "sourcenew-3" gives 80 - 3 = 77. "sourcexyz" matches the "source" prefix but has no number,
    // hence 0, while "plain" matches no prefix and gets 50. In the long "sourcenewalpha" case the
    // number already saturates at INT32_MAX, so adding 100 must saturate again rather than wrap.
    const std::pair<const char*, int32_t> cases[] = {
        {"sourcenew3", 83},      {"sourceold9", 79},  {"sourcenewalpha", 100}, {"sourcenewalpha2", 102},
        {"sourcebandi", 90},     {"sourcebandi7", 90}, {"source2", 2},          {"plain", 50},
        {"sourcenew-3", 77},     {"source", 0},       {"sourcexyz", 0},        {"sourcenewalpha99999999999", INT32_MAX},
        {"source-99999999999", INT32_MIN},
    };
    for (auto [stem, priority] : cases) EXPECT_EQ(sheet_priority(stem), priority) << stem;
}

}  // namespace
}  // namespace lkv::ui
