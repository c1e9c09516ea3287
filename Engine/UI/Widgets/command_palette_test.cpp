// The palette's ranking, and its keys over headless frames.
#include "Engine/UI/Widgets/command_palette.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Engine/UI/imgui_compat.h"

namespace Tessel {
namespace {

namespace compat = eng::imgui_compat;

// The totals fit 6 for a character at a word start, 4 for one that continues a run, 1 for another
// match, and 1 more for completing the pattern. "Open document" with "odc" gives 6 for the 'o', 6
// for the 'd' after the space, 1 for the 'c' and the final 1, which makes 14.
TEST(FuzzyScoreTest, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        int score;
    };
    for (Case c : {Case{"a_b", "ab", 13},         // both at word starts, neither continuing a run
                   Case{"abc", "ab", 11},         // a run: 6 + 4 + 1
                   Case{"ABC", "ab", 11},         // ASCII case folded
                   Case{"x-ab", "ab", 11},        // '-' starts a word
                   Case{"a.b/c:d", "abcd", 25},   // every separator starts a word
                   Case{"ba", "ab", 0},           // order matters
                   Case{"abc", "abcd", 0},        // not completed
                   Case{"abc", "", 1}, Case{nullptr, "", 1}, Case{nullptr, "a", 0},
                   Case{"Open document", "odc", 14}}) {
        EXPECT_EQ(FuzzyScore(c.text, c.pattern), c.score) << (c.text ? c.text : "(null)") << " / " << c.pattern;
    }
}

// The palette of a context of the test's own: no commands, no search.
class PaletteTest : public ::testing::Test {
protected:
    // Copies the results out as pairs of table index and score, in ranked order, so that one
    // comparison covers which commands match, their scores and the order of ties.
    static std::vector<std::pair<std::string, int>> ranked(const char* search) {
        SetPaletteSearch(search);
        FilterCommands();
        std::vector<std::pair<std::string, int>> out;
        const PaletteResult* r = GetPaletteResults();
        for (int i = 0; i < GetPaletteResultCount(); ++i) {
            out.emplace_back(std::to_string(r[i].Index), r[i].Score);
        }
        return out;
    }
    using Ranking = std::vector<std::pair<std::string, int>>;

    // GoogleTest builds a new fixture for each test, so the first command a test adds has index 0.
    test::HeadlessFrames frames;
};

// A match at a word start of the label scores 1000, one inside a word 600, one in the keywords
// 500, and a purely fuzzy match keeps its small FuzzyScore. The numbers after the commands are the
// indices expected below.
TEST_F(PaletteTest, FilteringRanksWordStartsInsideWordsKeywordsAndFuzzyMatches) {
    AddPaletteCommand("Undock", nullptr, nullptr, nullptr);                   // 0
    AddPaletteCommand("Open document", nullptr, nullptr, nullptr);            // 1
    AddPaletteCommand("Save", "file write disk", nullptr, nullptr);           // 2
    AddPaletteCommand(nullptr, "docs", nullptr, nullptr);                     // 3
    AddPaletteCommand("Docking", nullptr, nullptr, nullptr);                  // 4
    struct Case {
        const char* search;
        Ranking expected;
    };
    // For "doc", commands 1 and 4 tie at 1000 and stay in table order, "Undock" has it inside a
    // word, and command 3 has no label, so its keywords alone bring it in. For "odc" the score is
    // the same 14 as in the table test above.
    for (const Case& c : {
             Case{"", {{"0", 1}, {"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}}},  // all, table order
             Case{"doc", {{"1", 1000}, {"4", 1000}, {"0", 600}, {"3", 500}}},
             Case{"DOC", {{"1", 1000}, {"4", 1000}, {"0", 600}, {"3", 500}}},
             Case{"write", {{"2", 500}}},                  // only in the keywords
             Case{"odc", {{"1", 14}}},                     // fuzzy only
             Case{"zzz", {}},
         }) {
        EXPECT_EQ(ranked(c.search), c.expected) << c.search;
        // The selection is 0 even when nothing matches ("zzz"), so it is a usable index only while
        // the result count is above 0.
        EXPECT_EQ(GetPaletteSelection(), 0);
    }
}

TEST_F(PaletteTest, TheTableHoldsAtMost512) {
    for (int i = 0; i < kMaxPaletteCommands; ++i) ASSERT_TRUE(AddPaletteCommand("c", nullptr, nullptr, nullptr));
    EXPECT_FALSE(AddPaletteCommand("one too many", nullptr, nullptr, nullptr));
    EXPECT_EQ(GetPaletteCommandCount(), kMaxPaletteCommands);
    // The refused command left no trace, and the result list has room for a full table.
    EXPECT_EQ(ranked("").size(), size_t(kMaxPaletteCommands));
}

// The text is 301 bytes long. One byte and 84 characters of three bytes make 253; the 85th would
// end at 256, past the limit of 255, so it is dropped whole.
TEST_F(PaletteTest, SearchTextIsCutAtACharacterBoundary) {
    std::string text = "A";
    for (int i = 0; i < 100; ++i) text += "\xEA\xB0\x80";  // 가
    SetPaletteSearch(text.c_str());
    EXPECT_EQ(std::string(GetPaletteSearch()), text.substr(0, 253));
    SetPaletteSearch(nullptr);
    EXPECT_STREQ(GetPaletteSearch(), "");
}

// Keys over headless frames.
class PaletteKeysTest : public PaletteTest {
protected:
    // A press is a frame with the key down and one with it up again, so the next press counts.
    void step(int key = -1, bool ctrl = false) {
        // Without a key a step is one idle frame; with a key it is two.
        if (key >= 0) {
            frames.press(key, ctrl);
            frame();
            frames.release_keys();
        }
        frame();
    }
    void frame() {
        frames.begin();
        CommandPalette();
        frames.end();
    }
    void ctrl_k() { step(compat::letter_key_index('K'), true); }
    static int key(ImGuiKey k) { return ImGui::GetKeyIndex(k); }
    // The user data is a pointer to an int counter, which must outlive the command.
    static void count_run(void* user) { ++*static_cast<int*>(user); }
};

// With no commands, Enter and the arrows must neither close the palette nor move the selection off
// 0.
TEST_F(PaletteKeysTest, EmptyPaletteOpensAndClosesWithCtrlKOrEscape) {
    step();
    EXPECT_FALSE(IsCommandPaletteOpen());
    step(compat::letter_key_index('K'), false);  // K alone is typing, not the chord
    EXPECT_FALSE(IsCommandPaletteOpen());
    ctrl_k();
    EXPECT_TRUE(IsCommandPaletteOpen());
    // With AnyPopupId ImGui ignores the name and reports whether a popup is open at all, so no
    // current window is needed to hash it.
    EXPECT_TRUE(ImGui::IsPopupOpen("##CommandPalette", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(GetPaletteResultCount(), 0);
    step(key(ImGuiKey_Enter));  // nothing to run
    EXPECT_TRUE(IsCommandPaletteOpen());
    step(key(ImGuiKey_DownArrow));
    EXPECT_EQ(GetPaletteSelection(), 0);
    ctrl_k();
    EXPECT_FALSE(IsCommandPaletteOpen());
    // The palette's own flag is checked right after the key, ImGui's popup after one more frame.
    step();
    EXPECT_FALSE(ImGui::IsPopupOpen("##CommandPalette", ImGuiPopupFlags_AnyPopupId));
    ctrl_k();
    step();
    EXPECT_TRUE(IsCommandPaletteOpen());
    step(key(ImGuiKey_Escape));
    EXPECT_FALSE(IsCommandPaletteOpen());
    step();
    EXPECT_FALSE(ImGui::IsPopupOpen("##CommandPalette", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(PaletteKeysTest, ArrowsWrapAndEnterRunsTheSelectedCommand) {
    int runs[3] = {};
    AddPaletteCommand("First", nullptr, count_run, &runs[0]);
    AddPaletteCommand("Second", nullptr, count_run, &runs[1]);
    AddPaletteCommand("Third", nullptr, count_run, &runs[2]);
    // No label here matches this text, so the three results below also show that opening filters
    // again with the emptied search.
    SetPaletteSearch("left over");  // emptied on opening
    ctrl_k();
    EXPECT_STREQ(GetPaletteSearch(), "");
    EXPECT_EQ(GetPaletteResultCount(), 3);
    struct Move {
        ImGuiKey key;
        int selected;
    };
    // From 0 of 3, Up wraps to 2 and then goes to 1; Down goes to 2, wraps to 0 and ends on 1, so
    // Enter must run "Second".
    for (Move m : {Move{ImGuiKey_UpArrow, 2}, Move{ImGuiKey_UpArrow, 1}, Move{ImGuiKey_DownArrow, 2},
                   Move{ImGuiKey_DownArrow, 0}, Move{ImGuiKey_DownArrow, 1}}) {
        step(key(m.key));
        EXPECT_EQ(GetPaletteSelection(), m.selected);
    }
    step(key(ImGuiKey_Enter));
    EXPECT_FALSE(IsCommandPaletteOpen());
    // The sum shows that one press ran one command, although the step spans two frames.
    EXPECT_EQ(runs[0] + runs[1] + runs[2], 1);
    EXPECT_EQ(runs[1], 1);
    step();
    EXPECT_FALSE(ImGui::IsPopupOpen("##CommandPalette", ImGuiPopupFlags_AnyPopupId));
    // Reopening starts at the top of a fresh list.
    ctrl_k();
    EXPECT_EQ(GetPaletteSelection(), 0);
    step(key(ImGuiKey_KeyPadEnter));
    EXPECT_EQ(runs[0], 1);
}

TEST_F(PaletteKeysTest, ACommandWithoutCallbackJustCloses) {
    AddPaletteCommand("Nothing", nullptr, nullptr, nullptr);
    ctrl_k();
    step(key(ImGuiKey_Enter));
    EXPECT_FALSE(IsCommandPaletteOpen());
}

TEST_F(PaletteKeysTest, APopupClosedFromOutsideMarksThePaletteClosed) {
    ctrl_k();
    EXPECT_EQ(ImGui::GetStyle().Alpha, 1.0f);  // the fade's alpha is popped within the frame
    step();
    step();
    EXPECT_TRUE(IsCommandPaletteOpen());
    // As a click elsewhere does.
    frames.begin();
    // A null window makes ImGui close every open popup. It is done before CommandPalette so that
    // the palette finds its popup gone in the same frame and has to give up its open state.
    ImGui::ClosePopupsOverWindow(nullptr, false);
    CommandPalette();
    frames.end();
    EXPECT_FALSE(IsCommandPaletteOpen());
}

}  // namespace
}  // namespace Tessel
