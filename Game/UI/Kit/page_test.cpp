// Page files: grammar, CHILD and COMMON blocks, notes, lookups and the file name rule.
#include "Game/UI/Kit/page.h"

#include <gtest/gtest.h>

#include <string>

namespace lkv::ui {
namespace {

// Parses from memory, so the cases need no page file on disk. The tree comes back by value: node
// pointers from find point into the test's own Page and last only as long as it does.
Page parse(std::string_view text) { return parse_page_text(text); }

TEST(PageFile, TopLevelBlocksMakeTheRoot) {
    const Page one = parse("*BUTTON\n{\n*ID 3\n}\n");
    EXPECT_TRUE(one.loaded);
    EXPECT_EQ(one.type, "BUTTON");
    EXPECT_EQ(one.id(), 3);
    // A lone top-level block becomes the root itself, as above; with two, a root of type PAGE
    // without properties is put over them, in file order.
    const Page two = parse("*A\n{\n}\n*B {\n*ID 2\n}\n");
    EXPECT_TRUE(two.loaded);
    EXPECT_EQ(two.type, "PAGE");
    EXPECT_TRUE(two.props.empty());
    ASSERT_EQ(two.children.size(), 2u);
    EXPECT_EQ(two.children[0].type, "A");
    EXPECT_EQ(two.children[1].id(), 2);
    // Properties outside a block create no node, so this counts as not loaded, just like empty
    // text.
    EXPECT_FALSE(parse("*ID 5\n*RECT 1 2 3 4\n").loaded);
    EXPECT_FALSE(parse("").loaded);
    EXPECT_FALSE(parse("}}} just words \"quoted").loaded);
}

TEST(PageFile, TheExampleButton) {
    const Page page = parse("*BUTTON // ok button\n{\n*ID 12\n*RECT 10 20 110 50\n*UNITTEX BtnOk\n}\n");
    ASSERT_TRUE(page.loaded);
    EXPECT_EQ(page.type, "BUTTON");
    EXPECT_EQ(page.note, "");  // a comment after a top-level Name does not count
    EXPECT_EQ(page.id(), 12);
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(page.rect(l, t, r, b));
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 20);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(b, 50);
    EXPECT_EQ(page.str_prop("UNITTEX"), "BtnOk");
}

TEST(PageFile, ChildAndCommonBlocks) {
    // CHILD dissolves into its parent: BUTTON and TEXT become WINDOW's first two children, and the
    // loose LOST is dropped. COMMON writes its properties into the enclosing block, where the
    // later write wins: WINDOW's own FONTCOLOR follows COMMON and gives 5 6 7 8, while PANEL's
    // comes first and is replaced by 1 1 1 1.
    const Page page = parse(
        "*WINDOW\n{\n"
        "  *CHILD\n  {\n    *LOST 1\n    *BUTTON\n    {\n      *ID 1\n    }\n    *TEXT\n    {\n      *ID 2\n    }\n  }\n"
        "  *COMMON\n  {\n    *FONTCOLOR 1 2 3 4\n    *SIZE 9\n  }\n"
        "  *FONTCOLOR 5 6 7 8\n"
        "  *PANEL\n  {\n    *FONTCOLOR 9 9 9 9\n    *COMMON\n    {\n      *FONTCOLOR 1 1 1 1\n    }\n  }\n"
        "}\n");
    ASSERT_TRUE(page.loaded);
    ASSERT_EQ(page.children.size(), 3u);
    EXPECT_EQ(page.children[0].type, "BUTTON");
    EXPECT_EQ(page.children[1].type, "TEXT");
    EXPECT_EQ(page.props.count("LOST"), 0u);
    EXPECT_EQ(page.props.at("FONTCOLOR"), (std::vector<std::string>{"5", "6", "7", "8"}));
    EXPECT_EQ(page.int_prop("SIZE", 0), 9);
    EXPECT_EQ(page.children[2].props.at("FONTCOLOR"), (std::vector<std::string>{"1", "1", "1", "1"}));
}

TEST(PageFile, PropertiesValuesAndQuotes) {
    const Page page = parse(
        "*X\n{\n*ID 5\n*ID\n*NEW\n*MSG \"hello there\"\n*TWO \"\"\n*MID ab\"cd\n"
        "*MULTI \"line one\nline two\" tail\n*Q \"12\"\n*N -7xyz\n*BIG 99999999999\n*NEG -99999999999\n}\n");
    ASSERT_TRUE(page.loaded);
    EXPECT_EQ(page.id(), 5);  // an ID without values keeps 5
    ASSERT_EQ(page.props.count("NEW"), 1u);
    EXPECT_TRUE(page.props.at("NEW").empty());
    EXPECT_EQ(page.int_prop("NEW", 4), 4);
    EXPECT_EQ(page.str_prop("MSG"), "hello there");
    EXPECT_EQ(page.str_prop("TWO"), "");
    EXPECT_EQ(page.str_prop("MID"), "ab\"cd");
    // The stored values keep their quotes, and a quoted value may span lines; str_prop is what
    // takes the outer pair off.
    EXPECT_EQ(page.props.at("MULTI"), (std::vector<std::string>{"\"line one\nline two\"", "tail"}));
    // The stored value begins with a quote, so no digits are read and the result is 0. The default
    // of 1 is not used, since that is for a property that is absent or has no values.
    EXPECT_EQ(page.int_prop("Q", 1), 0);
    EXPECT_EQ(page.int_prop("N", 1), -7);
    // Numbers beyond 32 bits stop at the limits instead of wrapping.
    EXPECT_EQ(page.int_prop("BIG", 0), INT32_MAX);
    EXPECT_EQ(page.int_prop("NEG", 0), INT32_MIN);
    EXPECT_EQ(page.int_prop("ABSENT", 77), 77);
    const Page fresh = parse("*X\n{\n*ID\n}\n");
    EXPECT_EQ(fresh.id(), 0);
}

TEST(PageFile, Notes) {
    const Page page = parse(
        "// first\n*A\n{\n  *B // b's note\n  {\n    // inside b\n  }\n  *C\n  {\n  }\n"
        "  // before d, after a name\n  *D\n  {\n  }\n}\n"
        "// between\n*E // after e's name\n{\n}\n");
    ASSERT_EQ(page.children.size(), 2u);
    const PageNode& a = page.children[0];
    EXPECT_EQ(a.note, "first");
    ASSERT_EQ(a.children.size(), 3u);
    // For a nested block, unlike a top-level one, a comment on the Name's own line does become the
    // note.
    EXPECT_EQ(a.children[0].note, "b's note");
    EXPECT_EQ(a.children[1].note, "");  // the comment inside b is not c's
    EXPECT_EQ(a.children[2].note, "");  // the Name empties the note
    EXPECT_EQ(page.children[1].note, "between");
}

TEST(PageFile, RectanglesColoursAndLookups) {
    const Page page = parse(
        "*ROOT\n{\n*ID 7\n*RECT 10 10 5 40\n*COL 300 -5 128 64\n*SHORT 1 2 3\n"
        "*BUTTON\n{\n*ID 7\n*RECT 1 2 3\n}\n*TEXT\n{\n*ID 8\n*RECT 0 0 100 50\n}\n*BUTTON\n{\n*ID 8\n}\n}\n");
    int l = 0, t = 0, r = 0, b = 0;
    EXPECT_TRUE(page.rect(l, t, r, b));
    float fl = -1, ft = -1, fr = -1, fb = -1;
    // rect accepts the same inverted values, since it needs only four numbers; rect_of also
    // demands a usable rectangle, yet still writes what it read, hence 5 in fr.
    EXPECT_FALSE(page.rect_of(7, "", fl, ft, fr, fb));  // right not beyond left
    EXPECT_EQ(fr, 5);
    EXPECT_FALSE(page.rect_of(7, "BUTTON", fl, ft, fr, fb));  // three values: no rectangle
    // Both TEXT and the last BUTTON have ID 8; without a type the first in file order is taken,
    // and that one has the RECT.
    EXPECT_TRUE(page.rect_of(8, "", fl, ft, fr, fb));
    EXPECT_EQ(fr, 100);
    EXPECT_EQ(page.find(7), &page);
    EXPECT_EQ(page.find(7, "BUTTON"), &page.children[0]);
    EXPECT_EQ(page.find(8, "BUTTON"), &page.children[2]);
    EXPECT_EQ(page.find(9), nullptr);
    std::vector<const PageNode*> buttons;
    page.find_all("BUTTON", buttons);
    EXPECT_EQ(buttons.size(), 2u);
    bool found = false;
    EXPECT_EQ(page.color("COL", &found), 0xff408000u);
    // The values run alpha, red, green, blue, each held to 0..255: 300 gives ff, -5 gives 00, 128
    // gives 80 and 64 gives 40, packed as alpha, blue, green, red.
    EXPECT_TRUE(found);
    page.color("SHORT", &found);
    EXPECT_FALSE(found);
}

TEST(PageFile, DeepNestingStopsAt64) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "*N" + std::to_string(i) + "\n{\n*ID " + std::to_string(i) + "\n";
    for (int i = 0; i < 70; ++i) text += "}\n";
    const Page page = parse(text);
    ASSERT_TRUE(page.loaded);
    const PageNode* node = &page;
    int depth = 1;
    while (!node->children.empty()) {
        node = &node->children.front();
        ++depth;
    }
    // N0 to N63 make 64 levels; N64 is still added as a child but is never entered, which makes
    // 65.
    EXPECT_EQ(depth, 65);
    EXPECT_EQ(node->type, "N64");
    EXPECT_TRUE(node->props.empty());
    const PageNode* parent = page.find(69);
    ASSERT_NE(parent, nullptr);
    // The 65th block's contents land on its parent: its ID becomes the last one written, and the
    // blocks below it become empty children of the parent too.
    EXPECT_EQ(parent->type, "N63");
    // N64 to N69, all side by side under N63.
    EXPECT_EQ(parent->children.size(), 6u);
    EXPECT_EQ(page.find(63), nullptr);
}

TEST(PageFile, UnterminatedTextEndsWhatWasRead) {
    // The open quote swallows the rest of the text, including the second ID, so 3 stands. The
    // block without its closing brace is kept as well.
    const Page page = parse("*A\n{\n*ID 3\n*MSG \"never closed\n*ID 4\n");
    ASSERT_TRUE(page.loaded);
    EXPECT_EQ(page.id(), 3);
    EXPECT_EQ(page.str_prop("MSG"), "\"never closed\n*ID 4\n");
}

TEST(PageFile, DestroyChildrenEmptiesTheTree) {
    Page page = parse("*A\n{\n*B\n{\n*C\n{\n}\n}\n}\n");
    // Children are held by value, so pointers or references to nodes below the root are invalid
    // after this call.
    page.destroy_children();
    EXPECT_TRUE(page.children.empty());
}

}  // namespace
}  // namespace lkv::ui
