// Stylesheet parsing and loading, token derivation, style transitions.
#include "Engine/UI/Style/style_sheet.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Style/style_tokens.h"
#include "Engine/UI/Style/style_transition.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/tessel_hooks.h"

namespace Tessel {
namespace {

::testing::AssertionResult same(const ImVec4& got, const ImVec4& want, float tolerance = 1e-5f) {
    // The tolerance applies to each component on its own, as an absolute difference. A NaN fails,
    // because every comparison with it is false, and a tolerance of 0 asks for equal values.
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
        std::fabs(got.z - want.z) <= tolerance && std::fabs(got.w - want.w) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z
                                         << ", " << got.w << "), want (" << want.x << ", "
                                         << want.y << ", " << want.z << ", " << want.w << ")";
}

// Compares bytes, with no tolerance, so even a rounding difference in one component counts as a
// change. It covers colours only; sizes need their own checks.
bool same_colours(const ImGuiStyle& a, const ImGuiStyle& b) {
    return std::memcmp(a.Colors, b.Colors, sizeof a.Colors) == 0;
}

// A fresh UI context in the dark style and default motion; no transition left in flight from
// another test.
class StyleTest : public ::testing::Test {
protected:
    // The context has to exist before the IO and the style can be touched, since both belong to
    // the current one.
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // tests leave no window settings file behind
        ImGui::StyleColorsDark();
        end_transition();
    }
    // The transition and the watched file belong to the current UI context, so both are cleared
    // while it still exists; destroying the context comes last.
    void TearDown() override {
        end_transition();
        SetWatchedStyleSheet({});
        ImGui::DestroyContext(context_);
    }
    // Stops a running transition by starting one of length 0, which applies its colours at once
    // and ends. Without the early return, every call would derive the colours again and change
    // some of them, Button for one, even with the default tokens.
    static void end_transition() {
        if (!IsStyleTransitionActive()) return;
        TokenColors t;
        DefaultTokenColors(t);
        BeginStyleTransition(t, 0);
    }
    // One frame as the UI layer runs it: the motion upkeep (end of NewFrame), then the update.
    static void step(float seconds) {
        // Time is set by hand, so the number of updates a transition takes does not depend on how
        // fast the test runs.
        ImGui::GetIO().DeltaTime = seconds;
        AnimationNewFrame();
        UpdateStyleTransition();
    }
    // A 1 s transition toward a red background and rounding 10 from rounding 0, left halfway
    // (the first update gives p = 0, the second is half the time).
    static void halfway_to_red(TokenColors& tokens) {
        // The start style is the one in use when the transition begins, so the rounding has to be
        // 0 before that call.
        ImGui::GetStyle().FrameRounding = 0;
        DefaultTokenColors(tokens);
        tokens[StyleToken_Background] = ImVec4(1, 0, 0, 1);
        BeginStyleTransition(tokens, 1000);
        // Tokens carry colours only. A size is animated by writing it into the target style after
        // the start, here giving a path from 0 to 10 with 5 in the middle.
        StyleTransitionTarget()->FrameRounding = 10;
        step(0.5f);
        step(0.5f);
    }
    ImGuiContext* context_ = nullptr;
};

// ---- Parsing -------------------------------------------------------------------------------

struct ParseError {
    // Owned text, because some cases are put together at run time; it is passed on with its
    // length.
    std::string text;
    const char* message;
};

// Each text has to fail with exactly the given message, which pins down the line number, the
// wording and which of several errors is kept.
TEST_F(StyleTest, ParseErrorsGiveTheLineAndWhat) {
    // One character more than kStyleMaxName. Neither name may be cut short and accepted: the error
    // expected is the missing '{' or ':' after it.
    const std::string long_selector(64, 'a');
    const std::string long_property(64, 'p');
    std::string many_variables = ":root {";
    for (int i = 0; i < 65; ++i) many_variables += " v" + std::to_string(i) + ": 1;";
    many_variables += " }\nText { color: $v64; }";
    // A value followed by something that cannot start a name is reported as a missing property: in
    // "1,5" the value is 1 and the comma is the error. Numbers must be finite as floats, so 1e99,
    // beyond the float range of about 3.4e38, is refused like nan and inf.
    const ParseError cases[] = {
        {"Text { color: $nope; }", "line 1: unknown variable"},
        // The first error stands: a value error on line 3, then a grammar error on line 5.
        {"Button {\n\n  background: #12345;\n\n  x y }", "line 3: invalid hex color"},
        {"Window { background: #1234; }", "line 1: invalid hex color"},
        {"Window { background: #; }", "line 1: invalid hex color"},
        {"Window { background: lighten(5, 10%); }", "line 1: function expects a color"},
        {"Window { background: lighten #fff; }", "line 1: expected '(' after function"},
        {"Window { background: darken(#fff 10); }", "line 1: expected ',' in function"},
        {"Window { background: darken(#fff, 10; }", "line 1: expected ')' after function"},
        {"Window { background: darken(#fff, $x); }", "line 1: unknown variable"},
        {long_selector + " { }", "line 1: expected '{'"},
        {"Window { " + long_property + ": 1; }", "line 1: expected ':'"},
        {"Window { background: red; }", "line 1: expected a value"},  // no colour names
        {"Window { background: }", "line 1: expected a value"},
        {"Window { rounding: nan; }", "line 1: expected a value"},
        {"Window { rounding: inf; }", "line 1: expected a value"},
        {"Window { rounding: 1e99; }", "line 1: expected a value"},
        {"Window { rounding: +-1; }", "line 1: expected a value"},
        {"Window { background:", "line 1: unexpected end of value"},
        {"Window { background: #fff", "line 1: unterminated block"},
        {"Window { background: #fff;", "line 1: unterminated block"},
        {"Window {\n", "line 2: unterminated block"},
        {"Window background", "line 1: expected '{'"},
        {"Window / { }", "line 1: expected '{'"},
        {"Window /* never closed", "line 1: expected '{'"},
        {"{ }", "line 1: expected a selector"},
        {"Window { } }", "line 1: expected a selector"},
        {"Window { ; }", "line 1: expected a property"},
        {"Window { background: #fff;; }", "line 1: expected a property"},
        {"Window { background #fff }", "line 1: expected ':'"},
        {"Window { rounding: 1,5; }", "line 1: expected a property"},
        // Newlines inside comments count.
        {"/*\n\n*/ Window { background: #12; }", "line 3: invalid hex color"},
        {many_variables, "line 2: unknown variable"},  // the 65th is not kept
        // The text never becomes a format.
        {"Window { background: %s%n%x; }", "line 1: expected a value"},
        {"%n%n { }", "line 1: expected a selector"},
    };
    for (const ParseError& c : cases) {
        SCOPED_TRACE(c.text);
        // A new theme for each case, so nothing stored by one failing parse reaches the next.
        StyleSheetTheme theme;
        const char* message = nullptr;
        EXPECT_FALSE(ParseStyleSheet(c.text.data(), c.text.size(), theme, &message));
        // Ends the whole test when no message was given, so the comparison below always has a text
        // to look at.
        ASSERT_NE(message, nullptr);
        // Compared before the next round, because the next failing parse overwrites the buffer the
        // pointer leads to.
        EXPECT_STREQ(message, c.message);
    }
}

struct ParseCase {
    std::string text;
    // At most one token per case: every other token is required to stay unset.
    int token;  // -1: no token set
    ImVec4 colour;
    // Both roundings use -1 for "not set", the default in StyleSheetTheme.
    float frame_rounding;
    float window_rounding;
};

// Checks the whole resulting theme, not just the value a case is about, so a rule that also sets
// something else is caught.
TEST_F(StyleTest, ParseValuesAndRules) {
    const ImVec4 none(0, 0, 0, 0);
    // Short hex digits are doubled: in #F80 the 8 becomes 0x88, which is 136 / 255. The functions
    // add or subtract the amount and clamp, so darken(#fff, 50%) gives 0.5 and lighten(#fff, 50%)
    // stays 1, while alpha is kept. A percent sign scales only a function's amount; as a rounding,
    // 50% is simply 50. The last ';' in a block may be left out.
    const ParseCase cases[] = {
        {"", -1, none, -1, -1},
        {" /* only a comment */ \r\n\t", -1, none, -1, -1},
        {"Window { background: #123 }", StyleToken_Background,
         ImVec4(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1), -1, -1},
        {"Window{border:#F80}", StyleToken_Border, ImVec4(1, 136 / 255.0f, 0, 1), -1, -1},
        {"Window { background: #11223380; }", StyleToken_Background,
         ImVec4(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 128 / 255.0f), -1, -1},
        {"Text { color: #aAbBcC; }", StyleToken_Text,
         ImVec4(0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f, 1), -1, -1},
        {":root { w: #fff; }\nButton { background: darken($w, 50%); }", StyleToken_Primary,
         ImVec4(0.5f, 0.5f, 0.5f, 1), -1, -1},
        {":root { w: #fff; }\nButton:hover { background: lighten($w, 50%); }",
         StyleToken_Secondary, ImVec4(1, 1, 1, 1), -1, -1},
        // 10% and 0.1 are the same amount; a colour as the amount counts as 0.
        {"Button { background: lighten(#000, 0.1); }", StyleToken_Primary,
         ImVec4(0.1f, 0.1f, 0.1f, 1), -1, -1},
        {"Button { background: lighten(#00000080, 10%); }", StyleToken_Primary,
         ImVec4(0.1f, 0.1f, 0.1f, 128 / 255.0f), -1, -1},
        {"Button { background: lighten( #000 , #fff ) }", StyleToken_Primary,
         ImVec4(0, 0, 0, 1), -1, -1},
        {":root { primary: #f00; }", StyleToken_Primary, ImVec4(1, 0, 0, 1), -1, -1},
        {":root { text-primary: #0f0; }", StyleToken_Text, ImVec4(0, 1, 0, 1), -1, -1},
        {":root { accent: #00f; }\nWindow { background: $accent; }", StyleToken_Background,
         ImVec4(0, 0, 1, 1), -1, -1},
        {"Button { rounding: 6px; }", -1, none, 6, -1},
        {"Button { rounding: 50%; }", -1, none, 50, -1},
        {"Button { rounding: +2.5; }", -1, none, 2.5f, -1},
        {"Button { rounding: .5e1; }", -1, none, 5, -1},
        {":root { radius: 4; }", -1, none, 4, -1},
        {":root { r: 3px; }\nWindow { rounding: $r; }", -1, none, -1, 3},
        // Wrong kinds and unknown rules change nothing.
        {"Button { background: 5; rounding: #fff; }", -1, none, -1, -1},
        {"Checkbox { background: #fff; } Window { shadow: #fff; }", -1, none, -1, -1},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        StyleSheetTheme theme;
        // Starts as something other than null, so the check below proves that a successful parse
        // writes null over it.
        const char* message = "unset";
        ASSERT_TRUE(ParseStyleSheet(c.text.data(), c.text.size(), theme, &message));
        EXPECT_EQ(message, nullptr);
        // With c.token at -1 no index matches, so the loop then requires every token to be unset.
        for (int t = 0; t < StyleToken_COUNT; ++t) {
            EXPECT_EQ(theme.Set[t], t == c.token) << "token " << t;
        }
        // The guard keeps -1 from being used as an index.
        if (c.token >= 0) {
            EXPECT_TRUE(same(theme.Colors[size_t(c.token)], c.colour));
        }
        // Exact comparison is fine here, since the expected sizes, such as 2.5 and 6, have exact
        // float values.
        EXPECT_EQ(theme.FrameRounding, c.frame_rounding);
        EXPECT_EQ(theme.WindowRounding, c.window_rounding);
        EXPECT_EQ(theme.FramePaddingX, -1);
    }
}

// Numbers read the same whatever the C locale says the decimal point is.
TEST_F(StyleTest, NumbersIgnoreTheLocale) {
    // Locale names and installed locales differ between systems, so several are tried and the
    // first one accepted is used.
    const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // With null, setlocale only reports the current setting. The answer is copied because a later
    // setlocale call may overwrite the string it returned.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    for (const char* name : comma_locales) {
        // A null result means the locale is not available and leaves the current one in place.
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    }
    const std::string text = "Button { rounding: 2.5px; }";
    StyleSheetTheme theme;
    // The result is kept and tested only after the locale is restored; an ASSERT here could return
    // early and leave the comma locale set for later tests.
    const bool ok = ParseStyleSheet(text.data(), text.size(), theme, nullptr);
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_TRUE(ok);
    // Number reading that followed the locale would stop at the '.' and give 2.
    EXPECT_EQ(theme.FrameRounding, 2.5f);
    // Reported as skipped only after the checks have run, so they still count with the plain
    // locale.
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
}

// The text is taken by length: nothing is read past it, and a NUL inside is just a character.
TEST_F(StyleTest, ParseReadsOnlyTheGivenLength) {
    const std::string text = "Window { rounding: 7; }Window { rounding: 9; }";
    StyleSheetTheme theme;
    // 23 is the length of the first rule alone. Reading on into the second would give 9 instead of
    // 7.
    ASSERT_TRUE(ParseStyleSheet(text.data(), 23, theme, nullptr));
    EXPECT_EQ(theme.WindowRounding, 7);
    // The explicit length keeps the NUL and what follows it; built from the literal alone, the
    // string would end at the NUL.
    const std::string with_nul("Window { rounding: 7;\0 }", 24);
    const char* message = nullptr;
    EXPECT_FALSE(ParseStyleSheet(with_nul.data(), with_nul.size(), theme, &message));
    EXPECT_STREQ(message, "line 1: expected a property");
    // A null text counts as empty whatever length comes with it, and an empty sheet is valid.
    EXPECT_TRUE(ParseStyleSheet(nullptr, 5, theme, nullptr));
}

// ---- Tokens and derivation -----------------------------------------------------------------

TEST_F(StyleTest, TokenNames) {
    // "text" and "text-primary" name the same token. Names are case-sensitive and must match in
    // full; anything else gives -1.
    const std::pair<const char*, int> cases[] = {
        {"background", StyleToken_Background}, {"text", StyleToken_Text},
        {"text-primary", StyleToken_Text},     {"text-dim", StyleToken_TextDim},
        {"overlay", StyleToken_Overlay},       {"Background", -1},
        {"", -1},                              {"text-", -1},
    };
    for (auto [name, token] : cases) EXPECT_EQ(FindStyleToken(name), token) << name;
}

// Every colour of the library version in use is reached from exactly one system colour.
TEST_F(StyleTest, EveryLibraryColourHasOneSystemColour) {
    // Counts, for each library colour, how many system colours map to it.
    int hits[ImGuiCol_COUNT] = {};
    for (int i = 0; i < StyleColor_COUNT; ++i) {
        int slot = eng::imgui_compat::style_colour_slot(i);
        // A negative slot means that this library version has no such colour, which is allowed.
        if (slot < 0) continue;
        // Checked before the slot is used as an index into hits; an ASSERT stops the test instead
        // of writing past the array.
        ASSERT_LT(slot, ImGuiCol_COUNT);
        ++hits[slot];
    }
    // A count of 0 would be a colour the tokens never reach, and 2 a colour where one system
    // colour overwrites another.
    for (int c = 0; c < ImGuiCol_COUNT; ++c) EXPECT_EQ(hits[c], 1) << ImGui::GetStyleColorName(c);
    EXPECT_EQ(eng::imgui_compat::style_colour_slot(StyleColor_WindowBg), int(ImGuiCol_WindowBg));
    EXPECT_EQ(eng::imgui_compat::style_colour_slot(StyleColor_ModalWindowDimBg),
              int(ImGuiCol_ModalWindowDimBg));
    // Indices without a system colour give -1, not a slot that a caller might then write to.
    EXPECT_EQ(eng::imgui_compat::style_colour_slot(-1), -1);
    EXPECT_EQ(eng::imgui_compat::style_colour_slot(63), -1);
}

// A straight blend of all four components: t = 0 gives a and t = 1 gives b. The derived colours
// are blended this way, unlike transitions, which go through OkLab.
ImVec4 mix(const ImVec4& a, const ImVec4& b, float t) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                  a.w + (b.w - a.w) * t);
}

// Default tokens are read from the current style. Applying them again gives back the colours that
// are a token unchanged, while the mixed ones move.
TEST_F(StyleTest, DefaultsDerivedAgainKeepTheirSources) {
    // A copy, because ApplyTokenColors overwrites the live style that the results are compared
    // with.
    const ImGuiStyle old = ImGui::GetStyle();
    TokenColors tokens;
    DefaultTokenColors(tokens);
    EXPECT_TRUE(same(tokens[StyleToken_Error], ImVec4(0.9f, 0.2f, 0.2f, 1)));
    EXPECT_TRUE(same(tokens[StyleToken_Overlay], ImVec4(0, 0, 0, 1)));
    ApplyTokenColors(tokens);
    const ImGuiStyle& now = ImGui::GetStyle();
    // These are taken straight from a token, so the way through the tokens and back must be exact,
    // hence the tolerance of 0.
    for (int c : {ImGuiCol_WindowBg, ImGuiCol_Border, ImGuiCol_ButtonActive, ImGuiCol_Text,
                  ImGuiCol_TextDisabled, ImGuiCol_DragDropTarget}) {
        EXPECT_TRUE(same(now.Colors[c], old.Colors[c], 0)) << ImGui::GetStyleColorName(c);
    }
    // Button is the surface token moved 35% toward the primary one; by default those two come from
    // PopupBg and ButtonActive.
    EXPECT_TRUE(same(now.Colors[ImGuiCol_Button],
                     mix(old.Colors[ImGuiCol_PopupBg], old.Colors[ImGuiCol_ButtonActive], 0.35f)));
    EXPECT_TRUE(same(now.Colors[ImGuiCol_ButtonHovered],
                     mix(old.Colors[ImGuiCol_PopupBg], old.Colors[ImGuiCol_ButtonHovered], 0.5f)));
    EXPECT_EQ(now.FrameRounding, old.FrameRounding);  // sizes untouched
}

struct DeriveCase {
    int colour;
    ImVec4 want;
};

TEST_F(StyleTest, DerivationRules) {
    TokenColors t;
    t[StyleToken_Background] = ImVec4(0.2f, 0.2f, 0.2f, 1);
    // White shows the clamping when something is added, and an alpha of 0.5 shows whether a rule
    // keeps alpha or blends it.
    t[StyleToken_Surface] = ImVec4(1, 1, 1, 0.5f);  // white, half transparent
    t[StyleToken_Border] = ImVec4(0.5f, 0.6f, 0.7f, 1);
    t[StyleToken_Primary] = ImVec4(0.9f, 0.1f, 0.1f, 1);
    t[StyleToken_Secondary] = ImVec4(0.1f, 0.9f, 0.1f, 1);
    t[StyleToken_Text] = ImVec4(0.95f, 0.95f, 0.95f, 1);
    t[StyleToken_TextDim] = ImVec4(0.5f, 0.5f, 0.5f, 1);
    t[StyleToken_Error] = ImVec4(1, 0, 0, 1);
    t[StyleToken_Warning] = ImVec4(1, 0.8f, 0, 1);
    t[StyleToken_Success] = ImVec4(0, 1, 0, 1);
    t[StyleToken_Info] = ImVec4(0, 0, 1, 1);
    t[StyleToken_Overlay] = ImVec4(0.1f, 0.2f, 0.3f, 1);
    // Worked by hand from the tokens above. Button goes 35% from Surface to Primary: red 1 - 0.1 *
    // 0.35 = 0.965, alpha 0.5 + 0.5 * 0.35 = 0.675. TitleBgActive goes 25% from Background to
    // Primary: red 0.2 + 0.7 * 0.25 = 0.375. SliderGrabActive is Primary plus 0.15, with red
    // clamped from 1.05 to 1.
    const DeriveCase cases[] = {
        {StyleColor_Text, t[StyleToken_Text]},
        {StyleColor_TextDisabled, t[StyleToken_TextDim]},
        {StyleColor_WindowBg, t[StyleToken_Background]},
        {StyleColor_ChildBg, ImVec4(0.96f, 0.96f, 0.96f, 0.5f)},  // alpha kept by minus
        {StyleColor_PopupBg, ImVec4(1, 1, 1, 0.5f)},              // clamped
        {StyleColor_BorderShadow, ImVec4(0.5f, 0.6f, 0.7f, 0.08f)},
        {StyleColor_FrameBg, ImVec4(0.68f, 0.68f, 0.68f, 0.7f)},
        {StyleColor_TitleBg, ImVec4(0.05f, 0.05f, 0.05f, 1)},
        {StyleColor_TitleBgActive, ImVec4(0.375f, 0.175f, 0.175f, 1)},
        {StyleColor_SliderGrabActive, ImVec4(1, 0.25f, 0.25f, 1)},
        {StyleColor_Button, ImVec4(0.965f, 0.685f, 0.685f, 0.675f)},
        {StyleColor_TabSelected, t[StyleToken_Primary]},
        {StyleColor_TabDimmed, ImVec4(0.52f, 0.52f, 0.52f, 0.75f)},
        {StyleColor_TableHeaderBg, ImVec4(0.9f, 0.9f, 0.9f, 0.5f)},
        {StyleColor_TableRowBg, ImVec4(0.2f, 0.2f, 0.2f, 0)},
        {StyleColor_TextLink, ImVec4(0.98f, 0.18f, 0.18f, 1)},
        {StyleColor_DragDropTargetBg, ImVec4(1, 0.8f, 0, 0.15f)},
        {StyleColor_NavCursor, t[StyleToken_Primary]},
        {StyleColor_ModalWindowDimBg, ImVec4(0.1f, 0.2f, 0.3f, 0.35f)},
        {StyleColor_DockingEmptyBg, t[StyleToken_Background]},
    };
    StyleColors out;
    DeriveStyleColors(t, out);
    for (const DeriveCase& c : cases) EXPECT_TRUE(same(out[size_t(c.colour)], c.want)) << c.colour;
    // Applied, the colours this version has arrive under their own names.
    ApplyTokenColors(t);
    const ImGuiStyle& s = ImGui::GetStyle();
    // The library names TabActive, TabUnfocused and NavHighlight stand for the system colours
    // TabSelected, TabDimmed and NavCursor, so these checks cover the mapping between the two
    // lists.
    EXPECT_TRUE(same(s.Colors[ImGuiCol_TabActive], out[StyleColor_TabSelected]));
    EXPECT_TRUE(same(s.Colors[ImGuiCol_TabUnfocused], out[StyleColor_TabDimmed]));
    EXPECT_TRUE(same(s.Colors[ImGuiCol_NavHighlight], out[StyleColor_NavCursor]));
    EXPECT_TRUE(same(s.Colors[ImGuiCol_ModalWindowDimBg], out[StyleColor_ModalWindowDimBg]));
}

// ---- Loading -------------------------------------------------------------------------------

TEST_F(StyleTest, FailedLoadChangesNothing) {
    const ImGuiStyle before = ImGui::GetStyle();
    // The first line is valid and the error comes on the second, so the test shows that nothing is
    // applied until the whole text has parsed.
    const std::string text = "Window { background: #fff; rounding: 9; }\nText { color: $x; }";
    StyleSheetResult r = LoadStyleSheet(text.data(), text.size(), 0);
    EXPECT_FALSE(r.Ok);
    EXPECT_STREQ(r.Message, "line 2: unknown variable");
    EXPECT_TRUE(same_colours(ImGui::GetStyle(), before));
    // Checked separately, because same_colours does not look at sizes.
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, before.WindowRounding);
    // No text was read here, so the message has no line number.
    r = LoadStyleSheetFile("/nonexistent/sheet.css", 0);
    EXPECT_FALSE(r.Ok);
    EXPECT_STREQ(r.Message, "could not open stylesheet file");
}

TEST_F(StyleTest, LoadAtOnce) {
    const ImGuiStyle before = ImGui::GetStyle();
    // An empty sheet derives every colour again from the style's own tokens.
    StyleSheetResult r = LoadStyleSheet("", 0, 0);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Message, nullptr);
    // Button is a mix of tokens and differs from the stock dark colour once derived. WindowBg is
    // the background token itself and stays the same.
    EXPECT_FALSE(same(ImGui::GetStyle().Colors[ImGuiCol_Button], before.Colors[ImGuiCol_Button]));
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], before.Colors[ImGuiCol_WindowBg]));

    const std::string text = "Window { background: #123; rounding: 3 }\nButton { rounding: 6px }";
    r = LoadStyleSheet(text.data(), text.size(), 0);
    ASSERT_TRUE(r.Ok);
    const ImGuiStyle& s = ImGui::GetStyle();
    // The third component, 0x33 / 255 = 51 / 255, is exactly one fifth, hence 0.2.
    EXPECT_TRUE(same(s.Colors[ImGuiCol_WindowBg], ImVec4(0x11 / 255.0f, 0x22 / 255.0f, 0.2f, 1)));
    EXPECT_EQ(s.WindowRounding, 3);
    EXPECT_EQ(s.FrameRounding, 6);
    EXPECT_FALSE(IsStyleTransitionActive());
}

TEST_F(StyleTest, WatchedFileReloadsWhenItsTimeChanges) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time from writing to the same file.
    const fs::path path = fs::temp_directory_path() / ("style_watch_" + std::to_string(::getpid()) + ".css");
    auto write = [&](const char* text, int seconds) {
        // The temporary stream is closed at the end of this statement. That has to happen before
        // the time is set, or the late write would change the time again.
        std::ofstream(path, std::ios::binary) << text;
        // Each call uses another offset, so the times differ even where the file system stores
        // them coarsely and the writes follow each other closely.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
    };
    WatchStyleSheet(0);  // nothing watched: nothing happens
    write("Window { rounding: 5; }", 1);
    SetWatchedStyleSheet(path);
    // The first call after setting the path loads the file without waiting for a change.
    WatchStyleSheet(0);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 5);
    // A marker value: reading the file again would put 5 back.
    ImGui::GetStyle().WindowRounding = 1;
    WatchStyleSheet(0);  // same time: not read again
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 1);
    write("Window { rounding: 8; }", 2);
    WatchStyleSheet(0);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 8);
    write("Window { rounding: 9 ", 3);  // broken: the style stays
    WatchStyleSheet(0);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 8);
    fs::remove(path);
    WatchStyleSheet(0);  // gone: nothing happens
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 8);
}

// ---- Transitions ---------------------------------------------------------------------------

struct TransitionCase {
    // In milliseconds, whereas frame_time is in seconds.
    float length_ms;
    float frame_time;
    int frames_to_target;  // updates after the first until the style is the target
    bool reduced_motion = false;
    float duration_scale = 1;
};

TEST_F(StyleTest, TransitionStartsAtTheStartAndEndsExactlyOnTheTarget) {
    // The counts follow from length over frame time: 150 ms at 60 frames a second is 9 updates.
    // Halved to 75 ms it is 4.5, so 5, and doubled to 300 ms it is 18. At 144 a second it would be
    // 21.6, so 22, but the end is reached one frame early.
    const TransitionCase cases[] = {
        {150, 1.0f / 60, 9},
        {150, 1.0f / 144, 21},  // the eased curve is within 1e-4 of the end a frame early
        {1000, 0.1f, 10},
        {100, 0.5f, 1},  // a long frame lands at once
        // The motion settings: essential motion, so reduced motion halves the length (75 ms),
        // and a duration scale of 0 lands on the first frame that moves.
        {150, 1.0f / 60, 5, true},
        {150, 1.0f / 60, 18, false, 2},
        {150, 1.0f / 60, 1, false, 0},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length_ms << " ms, reduced " << c.reduced_motion
                                          << ", scale " << c.duration_scale);
        // Both settings are written for every case, since the cases share one context and would
        // otherwise inherit the values of the one before.
        GetMotionSettings().ReducedMotion = c.reduced_motion;
        GetMotionSettings().DurationScale = c.duration_scale;
        // The previous case left its target in the style, so the start is put back before each
        // one.
        ImGui::StyleColorsDark();
        ImGui::GetStyle().FrameRounding = 0;
        const ImGuiStyle start = ImGui::GetStyle();
        const std::string text = "Window { background: #fff; } :root { radius: 4; }";
        ASSERT_TRUE(LoadStyleSheet(text.data(), text.size(), c.length_ms).Ok);
        ASSERT_TRUE(IsStyleTransitionActive());
        // A copy, because it is still compared after the transition has ended.
        const ImGuiStyle target = *StyleTransitionTarget();
        EXPECT_EQ(target.FrameRounding, 4);
        // Nothing changes in the frame of the start, nor on the first update.
        EXPECT_TRUE(same_colours(ImGui::GetStyle(), start));
        EXPECT_EQ(ImGui::GetStyle().FrameRounding, 0);
        step(c.frame_time);
        EXPECT_TRUE(same_colours(ImGui::GetStyle(), start));
        EXPECT_EQ(ImGui::GetStyle().FrameRounding, 0);
        float last = 0;
        // Runs all updates but the last; with a count of 1 the loop is skipped and the step after
        // it has to land.
        for (int i = 1; i < c.frames_to_target; ++i) {
            step(c.frame_time);
            ASSERT_TRUE(IsStyleTransitionActive()) << "frame " << i;
            const float r = ImGui::GetStyle().FrameRounding;
            EXPECT_GT(r, last);  // moving, never past the target
            EXPECT_LT(r, 4);
            last = r;
        }
        step(c.frame_time);
        EXPECT_FALSE(IsStyleTransitionActive());
        // Compared byte for byte: the end must be the target itself, not a blend that comes very
        // close to it.
        EXPECT_TRUE(same_colours(ImGui::GetStyle(), target));
        EXPECT_EQ(ImGui::GetStyle().FrameRounding, 4);
        EXPECT_EQ(LiveAnimationSlots(), 0);  // the progress tween is dropped at the end
        step(c.frame_time);  // inactive: nothing moves
        EXPECT_TRUE(same_colours(ImGui::GetStyle(), target));
    }
}

TEST_F(StyleTest, TransitionMidwayAndInterrupted) {
    TokenColors tokens;
    halfway_to_red(tokens);  // the eased curve is at its middle
    EXPECT_NEAR(ImGui::GetStyle().FrameRounding, 5, 1e-4);
    const ImVec4 half = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // Only loose limits, because the blend runs in OkLab and its middle is not the average of the
    // red values.
    EXPECT_GT(half.x, 0.3f);
    EXPECT_LT(half.x, 1);
    // A start of length 0 now applies its colours at once and stops; sizes stay as blended.
    tokens[StyleToken_Background] = ImVec4(0, 0, 1, 1);
    BeginStyleTransition(tokens, 0);
    EXPECT_FALSE(IsStyleTransitionActive());
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], ImVec4(0, 0, 1, 1)));
    EXPECT_NEAR(ImGui::GetStyle().FrameRounding, 5, 1e-4);
    // One more update, to show that the stopped transition does not go on toward its old target.
    step(0.5f);
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], ImVec4(0, 0, 1, 1)));
}

// A new start while one runs restarts from the blended style: nothing moves on its first update
// (the old progress must not carry over), then it heads for the new target from there.
TEST_F(StyleTest, TransitionRestartsFromTheBlendedStyle) {
    TokenColors tokens;
    halfway_to_red(tokens);
    // Copied, since the live colour is about to be animated again.
    const ImVec4 half = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    tokens[StyleToken_Background] = ImVec4(0, 1, 0, 1);
    BeginStyleTransition(tokens, 1000);
    StyleTransitionTarget()->FrameRounding = 0;
    step(0.5f);
    EXPECT_NEAR(ImGui::GetStyle().FrameRounding, 5, 1e-4);
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], half));
    step(0.5f);
    // Half of the way from 5, where the first transition was interrupted, to the new target 0.
    EXPECT_NEAR(ImGui::GetStyle().FrameRounding, 2.5f, 1e-4);
    // The first of these updates completes the 1 s; the second runs after the end and must change
    // nothing.
    for (int i = 0; i < 2; ++i) step(0.5f);
    EXPECT_FALSE(IsStyleTransitionActive());
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], ImVec4(0, 1, 0, 1)));
}

// A load without a transition while one runs must not be undone by the running one.
TEST_F(StyleTest, LoadAtOnceEndsATransitionInFlight) {
    const std::string fade = "Window { background: #f00; }";
    ASSERT_TRUE(LoadStyleSheet(fade.data(), fade.size(), 150).Ok);
    // The first update stays at the start and the second moves, so the next load arrives in the
    // middle of the fade.
    step(1.0f / 60);
    step(1.0f / 60);
    const std::string now = "Window { background: #00f; }";
    ASSERT_TRUE(LoadStyleSheet(now.data(), now.size(), 0).Ok);
    // 20 frames are about 333 ms, well past the 150 ms the old transition would have needed to
    // finish.
    for (int i = 0; i < 20; ++i) step(1.0f / 60);
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], ImVec4(0, 0, 1, 1)));
}

// Colours blend in OkLab; a transparent end takes the other's colour, so a fade in from
// transparent black passes through shades of red only, never a dark red.
TEST_F(StyleTest, TransitionFadesInFromTransparentKeepingTheHue) {
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 0);
    TokenColors tokens;
    DefaultTokenColors(tokens);
    tokens[StyleToken_Background] = ImVec4(1, 0, 0, 1);
    BeginStyleTransition(tokens, 150);
    // The first update stays at the start with alpha 0, so it is kept out of the loop, where alpha
    // has to grow each time.
    step(1.0f / 60);
    float last_alpha = 0;
    // The limit of 60 keeps a transition that never ends from hanging the test; the check after
    // the loop then fails.
    for (int i = 0; i < 60 && IsStyleTransitionActive(); ++i) {
        step(1.0f / 60);
        const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        // Alpha is replaced by 1 so that only the hue is compared. The wider tolerance allows for
        // rounding on the way through OkLab and back.
        EXPECT_TRUE(same(ImVec4(c.x, c.y, c.z, 1), ImVec4(1, 0, 0, 1), 1e-4f));
        EXPECT_GT(c.w, last_alpha);
        last_alpha = c.w;
    }
    EXPECT_FALSE(IsStyleTransitionActive());
    EXPECT_TRUE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], ImVec4(1, 0, 0, 1), 0));
}

TEST_F(StyleTest, BlurHookKeepsItsPointers) {
    int data = 0;
    // A lambda without captures converts to a plain function pointer, which is what the hook
    // stores.
    auto hook = [](void*) {};
    SetBlurHook(hook, &data);
    EXPECT_EQ(GetBlurHook(), static_cast<BlurHookFn>(hook));
    EXPECT_EQ(GetBlurHookUserData(), &data);
    // Cleared before the test returns, because the stored pointer leads to a local variable that
    // is about to disappear.
    SetBlurHook(nullptr, nullptr);
    EXPECT_EQ(GetBlurHook(), nullptr);
    EXPECT_EQ(GetBlurHookUserData(), nullptr);
}

}  // namespace
}  // namespace Tessel
