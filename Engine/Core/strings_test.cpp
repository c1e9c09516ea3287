/*
 * Checks the text functions against literal expected values, then the number parsers against the C
 * library on random input. The larger tests walk a table of cases and put the failing one in the
 * message. The table-driven parse tests first put a recognisable value in the output, so a parser
 * that writes it on failure is caught. A literal is split, as in "\xE2\x82" "A", where a hex digit
 * follows an escape, because \x takes every hex digit after it.
 */
#include "Engine/Core/strings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

namespace {

using eng::parse_bool;
using eng::parse_float;
using eng::parse_int;

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

TEST(Utf, DecodesValidUtf8) {
    EXPECT_EQ(eng::to_utf16(""), u"");
    EXPECT_EQ(eng::to_utf16("A\xC3\xA9\xE2\x82\xAC"), u"A\u00E9\u20AC");
    // U+1F600 needs a pair: less 0x10000 it is 0xF600, whose top ten bits 0x3D give 0xD83D and low
    // ten bits 0x200 give 0xDE00.
    EXPECT_EQ(eng::to_utf16("\xF0\x9F\x98\x80"), units({0xD83D, 0xDE00}));
    EXPECT_EQ(eng::to_utf16("\xF4\x8F\xBF\xBF"), units({0xDBFF, 0xDFFF}));
    // The explicit length keeps the NUL and what follows it in the view.
    EXPECT_EQ(eng::to_utf16(std::string_view("a\0b", 3)), units({'a', 0, 'b'}));
}

// One U+FFFD per maximal invalid subpart.
TEST(Utf, ReplacesInvalidUtf8) {
    constexpr char16_t R = 0xFFFD;
    // 80 may not follow E0, so E0 80 AF gives three replacements, while E2 82 is a valid start and
    // gives one. In the last row F1 80 80, E1 80 and C2 are each cut short by the next byte and
    // give one each.
    struct Case {
        const char* in;
        std::u16string out;
    } cases[] = {
        {"\x80", {R}},
        {"\xBF\x80", {R, R}},
        {"\xC0\xAF", {R, R}},              // overlong "/"
        {"\xC1\xBF", {R, R}},
        {"\xE0\x80\xAF", {R, R, R}},       // overlong, three bytes
        {"\xF0\x80\x80\xAF", {R, R, R, R}},  // overlong, four bytes
        {"\xED\xA0\x80", {R, R, R}},       // a surrogate encoded in UTF-8
        {"\xED\xBF\xBF", {R, R, R}},
        {"\xF4\x90\x80\x80", {R, R, R, R}},  // above U+10FFFF
        {"\xF5\x80", {R, R}},
        {"\xFE\xFF", {R, R}},
        {"\xE2\x82" "A", {R, 'A'}},          // cut short: one replacement for both bytes
        {"\xF0\x9F\x98", {R}},               // cut short at the end
        {"\xC3", {R}},
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
         {'a', R, R, R, 'b', R, 'c', R, R, 'd'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eng::to_utf16(c.in), c.out) << "input of " << std::string_view(c.in).size() << " bytes";
    }
}

TEST(Utf, ReplacesUnpairedSurrogates) {
    EXPECT_EQ(eng::to_utf8(units({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
    EXPECT_EQ(eng::to_utf8(units({'a', 0xD800})), "a\xEF\xBF\xBD");
    EXPECT_EQ(eng::to_utf8(units({0xDC00, 'b'})), "\xEF\xBF\xBD" "b");
    // A lone high surrogate must not swallow the unit after it, so the x survives.
    EXPECT_EQ(eng::to_utf8(units({0xD800, 'x'})), "\xEF\xBF\xBDx");
    // A pair in the wrong order counts as two unpaired units.
    EXPECT_EQ(eng::to_utf8(units({0xDC00, 0xD800})), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(eng::to_utf8(u""), "");
}

TEST(Utf, EveryScalarValueRoundTrips) {
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and would come back as U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::u16string wide;
        if (cp < 0x10000) {
            wide += static_cast<char16_t>(cp);
        } else {
            // U+10000 gives D800 DC00 here and U+10FFFF gives DBFF DFFF, the two ends of the pair
            // range.
            wide += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        const std::string narrow = eng::to_utf8(wide);
        // UTF-8 grows by a byte at U+0080, U+0800 and U+10000, so an overlong form fails on its
        // size.
        const size_t expected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(narrow.size(), expected) << std::hex << cp;
        ASSERT_EQ(eng::to_utf16(narrow), wide) << std::hex << cp;
    }
}

TEST(Strings, CaseMappingIsAsciiOnly) {
    // "@" and "[" stand just outside A-Z, and 0xC9 and 0xE9 are Latin-1 letters that differ by the
    // case bit; none may change.
    EXPECT_EQ(eng::to_lower("AbZ@[\xC9\xE9"), "abz@[\xC9\xE9");
    EXPECT_EQ(eng::to_upper("aBz`{\xC9\xE9"), "ABZ`{\xC9\xE9");
    EXPECT_TRUE(eng::iequals("Clan", "cLAN"));
    EXPECT_FALSE(eng::iequals("ab", "abc"));
    EXPECT_TRUE(eng::iequals("", ""));
    EXPECT_FALSE(eng::iequals("\xC9", "\xE9"));
    EXPECT_FALSE(eng::iequals("@", "`"));  // 0x40 and 0x60 differ by the case bit but are not letters
    EXPECT_TRUE(eng::equals("ab", "ab"));
    EXPECT_FALSE(eng::equals("ab", "aB"));
    // The length counts, so a trailing NUL makes the texts differ.
    EXPECT_FALSE(eng::equals(std::string_view("a\0", 2), "a"));
}

TEST(Strings, Trim) {
    EXPECT_EQ(eng::trim(" \t\r\n"), "");
    EXPECT_EQ(eng::trim(std::string_view("\0 x y\0", 6)), "x y");
    // Vertical tab and form feed stay, although isspace takes them as white space.
    EXPECT_EQ(eng::trim("\va\v"), "\va\v");
    EXPECT_EQ(eng::trim("\fa"), "\fa");
    EXPECT_EQ(eng::trim(""), "");
}

TEST(Strings, Split) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(eng::split("a, b,,c", ','), (V{"a", "b", "", "c"}));
    EXPECT_EQ(eng::split("a, b,,c", ',', true), (V{"a", "b", "c"}));
    EXPECT_EQ(eng::split("x,", ','), (V{"x", ""}));
    // No delimiter still means one piece, so empty text yields one empty piece unless skip_empty
    // drops it.
    EXPECT_EQ(eng::split("", ','), (V{""}));
    EXPECT_EQ(eng::split("", ',', true), V{});
    // Emptiness is judged after trimming: both pieces are a lone space, so both go.
    EXPECT_EQ(eng::split(" , ", ',', true), V{});
    EXPECT_EQ(eng::split(" one two ", ','), (V{"one two"}));
}

TEST(Strings, WithThousands) {
    EXPECT_EQ(eng::with_thousands(0), "0");
    EXPECT_EQ(eng::with_thousands(999), "999");
    EXPECT_EQ(eng::with_thousands(1000), "1,000");
    // A full leading group must not get a comma before it.
    EXPECT_EQ(eng::with_thousands(123456), "123,456");
    EXPECT_EQ(eng::with_thousands(1234567), "1,234,567");
    EXPECT_EQ(eng::with_thousands(UINT64_MAX), "18,446,744,073,709,551,615");
}

TEST(Strings, Format) {
    EXPECT_EQ(eng::format("line %d: %s", 7, "x"), "line 7: x");
    EXPECT_EQ(eng::format("%s", ""), "");
    // The number is padded to 5000 columns and the bar makes 5001, a result too long for a small
    // fixed buffer.
    const std::string wide = eng::format("%5000d|", 1);
    ASSERT_EQ(wide.size(), 5001u);
    EXPECT_EQ(wide.substr(4999), "1|");
    EXPECT_EQ(wide.c_str()[5001], '\0');
}

TEST(Parse, Int) {
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    // Base 0 reads "010" as octal 8, and "09" fails because 9 is no octal digit and is left over.
    // "\v7" passes although trim keeps the \v, as strtol skips white space itself. "0xFFFFFFFF"
    // saturates to the maximum and does not wrap to -1.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0x1A", true, 26},         {"0X1a", true, 26},        {"010", true, 8},
        {"0", true, 0},             {"-0", true, 0},           {" -5 ", true, -5},
        {"+42", true, 42},          {"\t12\r\n", true, 12},    {"\v7", true, 7},
        {"-0x10", true, -16},       {"2147483647", true, kMax}, {"-2147483648", true, kMin},
        {"99999999999", true, kMax}, {"-99999999999", true, kMin}, {"0xFFFFFFFF", true, kMax},
        {"0x80000000", true, kMax}, {"-0x80000000", true, kMin}, {"077777777777777777777", true, kMax},
        {"09", false, 0},           {"5x", false, 0},          {"", false, 0},
        {"  ", false, 0},           {"-", false, 0},           {"+", false, 0},
        {"0x", false, 0},           {"0xg", false, 0},         {"1 2", false, 0},
        {"--1", false, 0},          {"+-1", false, 0},         {"1.0", false, 0},
        {"\xD9\xA3", false, 0},     {"- 1", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 12345, so finding it afterwards proves the output was left alone.
        int32_t out = 12345;
        EXPECT_EQ(parse_int(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(Parse, Float) {
    const float inf = std::numeric_limits<float>::infinity();
    // Hex floats scale by a power of two: "-0X1.8P1" is -1.5 times 2, or -3. "1e-40" is below the
    // smallest normal float and must stay a denormal, while "1e-99" is too small even for that and
    // gives 0.
    struct Case {
        const char* text;
        float value;
    } good[] = {
        {"1.5e3", 1500},       {" -2.25 ", -2.25f},  {"+.5", 0.5f},        {"7.", 7},
        {"1E2", 100},          {"0x1p3", 8},         {"-0X1.8P1", -3},     {"0x.8", 0.5f},
        {"0xA", 10},           {"inf", inf},         {"-Infinity", -inf},  {"1e99", inf},
        {"-1e99", -inf},       {"0x1p200", inf},     {"1e-99", 0},         {"3.4028235e38", 3.4028235e38f},
        {"1e-40", 1e-40f},     {"000123.0e-2", 1.23f},
    };
    for (const Case& c : good) {
        float out = 99;
        EXPECT_TRUE(parse_float(c.text, out)) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    float out = 99;
    ASSERT_TRUE(parse_float("-1e-99", out));
    // -0 equals 0, so only the sign bit shows that the minus survived the underflow.
    EXPECT_TRUE(out == 0 && std::signbit(out));
    ASSERT_TRUE(parse_float("NaN", out));
    // NaN is unequal even to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(out));
    ASSERT_TRUE(parse_float("nan(123)", out));
    EXPECT_TRUE(std::isnan(out));

    const char* bad[] = {"1,5", "", " ", "1e", "e5", ".", "-", "+-1", "--1", "0x", "0x-1", "0xg",
                         "infin", "1.5f", "1 2", "0x1p", "- 1", "in", "0xinf", "-0xinfinity", "0XNan"};
    for (const char* text : bad) {
        float untouched = 99;
        EXPECT_FALSE(parse_float(text, untouched)) << text;
        EXPECT_EQ(untouched, 99) << text;
    }
}

// One number text against the C library in its default "C" locale (strtol's long is 64 bits
// here, so its result is clamped to 32 bits).
void expect_like_the_c_library(const std::string& text) {
    // Trimmed as the parsers do it, since strtol and strtof stop at trailing blanks and would seem
    // to reject the text.
    const std::string t(eng::trim(text));
    char* end = nullptr;
    errno = 0;
    const long l = std::strtol(t.c_str(), &end, 0);
    // The C library accepts a numeric start; the parsers must use the whole text, so end has to
    // reach its last byte.
    const bool l_ok = !t.empty() && end == t.c_str() + t.size() && end != t.c_str();
    int32_t i = 0;
    // A failed ASSERT returns only from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(parse_int(text, i), l_ok) << text;
    if (l_ok) {
        const long clamped = l < INT32_MIN ? INT32_MIN : l > INT32_MAX ? INT32_MAX : l;
        ASSERT_EQ(i, clamped) << text;
    }

    const float f_c = std::strtof(t.c_str(), &end);
    const bool f_ok = !t.empty() && end == t.c_str() + t.size() && end != t.c_str();
    float f = 0;
    ASSERT_EQ(parse_float(text, f), f_ok) << text;
    if (f_ok) {
        // Comparing bytes tells -0 from 0 and lets a NaN match itself, which == would not.
        ASSERT_EQ(std::memcmp(&f, &f_c, sizeof f), 0) << text << ": " << f << " against " << f_c;
    }
}

// Random number texts against the C library.
TEST(Parse, MatchesTheCLibrary) {
    // The fixed seed makes a failure repeat on the next run.
    std::mt19937 rng(1234);
    // The set must not be empty, or the remainder would divide by zero.
    auto pick = [&](const char* set) { return set[rng() % std::strlen(set)]; };
    // Gives 0 to most characters, so each part of a number can also be absent.
    auto some = [&](const char* set, int most) {
        std::string out;
        for (int n = static_cast<int>(rng() % (most + 1)); n > 0; --n) out += pick(set);
        return out;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = some(" \t", 1) + some("+-", 1);
        switch (rng() % 4) {
        // Twelve digits go well past 2147483647, which has ten, so saturation is covered.
        case 0: text += some("0123456789", 12); break;
        // Without the x this is an octal text that may hold 8, 9 or letters, which both sides must
        // reject.
        case 1: text += "0" + some("xX", 1) + some("0123456789abcdefABCDEF", 10); break;
        case 2:
            text += some("0123456789", 4) + some(".", 1) + some("0123456789", 4);
            // Three exponent digits reach both infinity and zero.
            if (rng() % 2) text += pick("eE") + some("+-", 1) + some("0123456789", 3);
            break;
        default:
            text += "0x" + some("0123456789abcdef", 3) + some(".", 1) + some("0123456789abcdef", 3);
            if (rng() % 2) text += "p" + some("+-", 1) + some("0123456789", 3);
            break;
        }
        // A trailing blank is trimmed away, but a trailing x usually spoils the number.
        text += some(" \tx", 1);
        ASSERT_NO_FATAL_FAILURE(expect_like_the_c_library(text));
    }

    // "0x" followed by letters: the C library reads only the "0" of "0xinf" or "0xnan", so the
    // whole text is not a number.
    const char* words[] = {"inf", "infinity", "nan", "nan(1f)", "infin", "", "p1", "e5", "g", "."};
    for (int round = 0; round < 2000; ++round) {
        std::string word = words[rng() % std::size(words)];
        for (char& c : word) {
            if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // The tail can spoil a word or complete one: the empty word with "1f" gives the valid
        // "0x1f".
        std::string text = some("+-", 1) + "0" + pick("xX") + word + some("0123456789abcdefp.", 2);
        ASSERT_NO_FATAL_FAILURE(expect_like_the_c_library(text));
    }
}

TEST(Parse, Bool) {
    // "FALSE" passes but "No" and "OFF" fail: no and off are matched in lower case only.
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"1", true, true},      {"true", true, true},   {"YES", true, true},   {"On", true, true},
        {" tRuE ", true, true}, {"0", true, false},     {"FALSE", true, false}, {"no", true, false},
        {"off", true, false},   {"No", false, false},   {"OFF", false, false}, {"2", false, false},
        {"", false, false},     {"y", false, false},    {"01", false, false},
    };
    for (const Case& c : cases) {
        bool out = !c.value;  // a failure must leave it so
        EXPECT_EQ(parse_bool(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : !c.value) << c.text;
    }
}

TEST(Strings, NormalizeKey) {
    // The backslashes turn first, giving "/Data//Maps//A.MRG"; then the runs collapse and the
    // leading "/" goes.
    EXPECT_EQ(eng::normalize_key("\\Data\\\\Maps//A.MRG"), "data/maps/a.mrg");
    EXPECT_EQ(eng::normalize_key("a/b/"), "a/b/");
    EXPECT_EQ(eng::normalize_key("//"), "");
    EXPECT_EQ(eng::normalize_key(""), "");
    EXPECT_EQ(eng::normalize_key("\xC9X"), "\xC9x");
}

TEST(Strings, CleanText) {
    // The cap applies before the trim: the first three bytes are two spaces and the a, and
    // trimming leaves "a".
    EXPECT_EQ(eng::clean_text("  abc", 3), "a");
    EXPECT_EQ(eng::clean_text("\xC3\xA9" "1", 16), "1");
    EXPECT_EQ(eng::clean_text("a\tb", 16), "ab");
    // Only the escape byte itself goes; the printable "[1m" after it stays.
    EXPECT_EQ(eng::clean_text("a\x7F\x1B[1mb ", 16), "a[1mb");
    EXPECT_EQ(eng::clean_text("abcdef", 4), "abcd");
    EXPECT_EQ(eng::clean_text(" \n ", 16), "");
}

// Lines players write keep Hangul and accents whole; the byte cap never splits a character.
TEST(Strings, CleanLineKeepsWholeCharacters) {
    // Each syllable takes three bytes, so "gg " with both is nine, and caps of 7 and 8 leave room
    // for one only.
    const std::string han = "\xED\x95\x9C", gul = "\xEA\xB8\x80";  // two Hangul syllables
    struct Case {
        std::string text;
        size_t cap;
        std::string kept;
    };
    const Case cases[] = {
        {"gg " + han + gul, 120, "gg " + han + gul},
        {"gg " + han + gul, 7, "gg " + han},  // the second syllable does not fit whole
        {"gg " + han + gul, 8, "gg " + han},
        {"gg " + han + gul, 9, "gg " + han + gul},
        {"\xC3\xA9t\xC3\xA9", 16, "\xC3\xA9t\xC3\xA9"},
        {"a\tb\x7F\x1B[1m", 16, "ab[1m"},               // controls go, as in clean_text
        {"a\xC2\x85" "b", 16, "ab"},                     // a C1 control (U+0085)
        {"a\xED\xA0\x80" "b\xC0\xAF" "c\xFF", 16, "abc"},  // a surrogate, an overlong '/', a bad byte
        {"a" + han.substr(0, 2), 16, "a"},               // a syllable cut short at the end
        {"  " + han + "  ", 16, han},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::clean_line(c.text, c.cap), c.kept) << c.text << " / " << c.cap;
}

TEST(Strings, Utf8PrefixEndsOnACharacter) {
    const std::string text = "ab\xED\x95\x9C" "c";  // a, b, a syllable, c
    // The syllable fills bytes 2 to 4, so caps of 3 and 4 fall back to 2, and a cap past the end
    // gives the full 6.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 5}, {6, 6}, {99, 6}};
    for (const auto& [cap, length] : cases) EXPECT_EQ(eng::utf8_prefix(text, cap), length) << cap;
    EXPECT_EQ(eng::utf8_prefix("a\xFF" "b", 2), 2u);  // a malformed byte is a character of its own
}

}  // namespace
