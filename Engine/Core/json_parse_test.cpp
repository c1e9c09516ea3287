/*
 * Runs parse() over tables of texts and compares the exact message, value or written form that
 * comes back. Most failing texts go through a helper that folds success and failure into one
 * string, and a second helper builds towers of arrays for the depth limit. Accepted texts are
 * checked field by field, or by writing the tree out again with dump(). Two sweeps aim at the
 * parser's shortcuts: its block-wise string scan and its list sizing from earlier neighbours. The
 * message texts are part of what is checked, so rewording one in the parser means changing the
 * table here.
 */
#include "Engine/Core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace eng::json {
namespace {

// Gives the parser's message, or "(parsed)", which is no parser message, so one comparison covers
// both outcomes. The limit is passed on explicitly, so the depth tests do not depend on the
// default of parse().
std::string parse_error(std::string_view text, int depth_limit = 64) {
    Value v;
    std::string error;
    if (parse(text, v, &error, depth_limit)) return "(parsed)";
    return error;
}

// nested(2, "1") gives "[[1]]". With an empty inner text the innermost array is empty, so the
// deepest value is that array and not an item in it.
std::string nested(int arrays, std::string_view inner) {
    return std::string(arrays, '[') + std::string(inner) + std::string(arrays, ']');
}

// The message follows from where the reader stood. Any first byte that opens no other kind of
// value is tried as a number, so "]", "True" and the missing item in "[1,]" all report "bad
// number". "[" still wants a value at the end of the text, while "[1" has one and wants a
// separator.
TEST(JsonParse, ErrorMessages) {
    // The text is a std::string because some cases hold a NUL, at which a plain C string would be
    // cut.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "unexpected end"},
        {" \t\r\n", "unexpected end"},
        {"[", "unexpected end"},
        {"[1", "expected ',' or ']'"},
        {"[1] x", "text after the value"},
        {std::string("1\0", 2), "text after the value"},  // NUL is not whitespace
        {std::string("\0 1", 3), "bad number"},
        {"truex", "text after the value"},
        {"[1,]", "bad number"},
        {"[,1]", "bad number"},
        {"[1 2]", "expected ',' or ']'"},
        {"{a:1}", "expected a key"},
        {"{\"a\":1,}", "expected a key"},
        {"{\"a\" 1}", "expected ':'"},
        {"{\"a\"", "expected ':'"},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}'"},
        {"{\"a\":1", "expected ',' or '}'"},
        {"{\"a\":", "unexpected end"},
        {"tru", "bad literal"},
        {"nul", "bad literal"},
        {"falsy", "bad literal"},
        {"True", "bad number"},
        {"\"abc", "unterminated string"},
        {"\"abc\\", "unterminated string"},
        {"\"a\x01\"", "control character in a string"},
        {"\"a\nb\"", "control character in a string"},
        {"\"\\x\"", "bad escape"},
        {"\"\\'\"", "bad escape"},
        {"\"\\u12\"", "short \\u escape"},
        {"\"\\u12", "short \\u escape"},
        {"\"\\u12g4\"", "bad \\u escape"},
        {"\"\\ud83d\\u12", "short \\u escape"},
        {"\"\\ud83d\\uzzzz\"", "bad \\u escape"},
        {"-", "bad number"},
        {"+1", "bad number"},
        {"1e", "bad number"},
        {"1e999", "bad number"},
        {"-1e999", "bad number"},
        {".", "bad number"},
        {"1.2.3", "bad number"},
        {"1e5e5", "bad number"},
        {"--1", "bad number"},
        {"1-", "bad number"},
        {"e5", "bad number"},
        {"]", "bad number"},
        {"0x10", "text after the value"},
        {"Infinity", "bad number"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << '\'' << c.text << '\'';
}

TEST(JsonParse, KeepsTheFirstErrorAndResetsTheOutput) {
    // The output starts as a string in order to show that parse() replaces what was there.
    Value v = Value("old");
    EXPECT_FALSE(parse("[1,\"\\q\"]", v, nullptr));  // no error pointer is fine
    std::string error = "stale";
    // The literal fails two containers down. The array and the object only pass the failure up, so
    // the innermost message is the one reported, and it overwrites the stale text.
    EXPECT_FALSE(parse("{\"a\":[tru]}", v, &error));
    EXPECT_EQ(error, "bad literal");
    EXPECT_TRUE(parse("7", v, &error));
    EXPECT_EQ(v.as_int(), 7);
    Value w = Value("old");
    // Even a text with nothing in it to read leaves the output null and not at its old value.
    EXPECT_FALSE(parse("", w));
    EXPECT_TRUE(w.is_null());
}

// The outermost value is at depth 0 and a value fails when its depth is above the limit. With
// limit 64, the 1 inside 64 arrays is at depth 64 and passes; inside 65 it is at depth 65 and
// fails.
TEST(JsonParse, DepthLimit) {
    EXPECT_EQ(parse_error(nested(64, "1")), "(parsed)");
    EXPECT_EQ(parse_error(nested(65, "1")), "nested too deeply");
    // The 65th array is itself at depth 64 and holds no value that would be deeper, so one more
    // level fits than with an item inside.
    EXPECT_EQ(parse_error(nested(65, "")), "(parsed)");
    EXPECT_EQ(parse_error(nested(66, "")), "nested too deeply");
    EXPECT_EQ(parse_error(nested(3, "1"), 3), "(parsed)");
    EXPECT_EQ(parse_error(nested(4, "1"), 3), "nested too deeply");
    // Objects count the same way, and the limit is met before the deeper value is read.
    std::string objs;
    for (int i = 0; i < 65; ++i) objs += "{\"k\":";
    EXPECT_EQ(parse_error(objs + "1"), "nested too deeply");
    // Read as a value, the x would give "bad number"; the depth message shows that the limit is
    // checked first.
    EXPECT_EQ(parse_error(objs + "x"), "nested too deeply");
    // The reader recurses once per level, so the limit also bounds the stack: it stops at depth
    // 65, however many brackets follow.
    EXPECT_EQ(parse_error(nested(100000, "")), "nested too deeply");
}

// A token of digits with an optional minus is exact when it fits int64_t. The others go through
// double, with the integer cut toward zero and held within 9.2e18 either way. So "-0" is the
// integer 0 and loses its sign, while "-0.0" keeps it. Leading zeros do not count toward the
// range, which is why the 26-digit form of 1 is still exact.
TEST(JsonParse, Numbers) {
    struct Case {
        const char* text;
        bool exact;
        int64_t integer;
        double real;
        const char* written;
    } cases[] = {
        {"-0", true, 0, 0.0, "0"},
        {"007", true, 7, 7.0, "7"},
        {"1.0", false, 1, 1.0, "1"},
        {"2.5", false, 2, 2.5, "2.5"},
        {"-2.5", false, -2, -2.5, "-2.5"},
        {".5", false, 0, 0.5, "0.5"},
        {"5.", false, 5, 5.0, "5"},
        {"-.5", false, 0, -0.5, "-0.5"},
        {"1e2", false, 100, 100.0, "100"},
        {"1E+2", false, 100, 100.0, "100"},
        {"-0.0", false, 0, -0.0, "-0"},
        {"1e-999", false, 0, 0.0, "0"},  // too small is zero, which is finite
        {"-1e-400", false, 0, -0.0, "-0"},
        {"9223372036854775807", true, INT64_MAX, 9223372036854775807.0, "9223372036854775807"},
        {"-9223372036854775808", true, INT64_MIN, -9223372036854775808.0, "-9223372036854775808"},
        {"9223372036854775808", false, 9200000000000000000, 9223372036854775808.0, "9223372036854775808"},
        {"-9223372036854775809", false, -9200000000000000000, -9223372036854775808.0, "-9223372036854775808"},
        {"00000000000000000000000001", true, 1, 1.0, "1"},
        {"123456789012345678901234567890", false, 9200000000000000000, 1.2345678901234568e29,
         "1.2345678901234568e+29"},
    };
    for (const Case& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse(c.text, v, &error)) << c.text << ": " << error;
        EXPECT_TRUE(v.is_number()) << c.text;
        EXPECT_EQ(v.exact, c.exact) << c.text;
        EXPECT_EQ(v.integer, c.integer) << c.text;
        EXPECT_EQ(v.real, c.real) << c.text;
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(v.real), std::signbit(c.real)) << c.text;
        EXPECT_EQ(v.dump(), c.written) << c.text;
    }
    Value v;
    ASSERT_TRUE(parse("9223372036854775808", v));
    // The integer field holds the clamped 9200000000000000000 here, but as_int() gives the
    // fallback and does not pass the clamp off as the value.
    EXPECT_EQ(v.as_int(-1), -1);  // beyond 9.2e18
    ASSERT_TRUE(parse("1.0", v));
    EXPECT_EQ(v.as_int(), 1);
}

TEST(JsonParse, Strings) {
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        {R"("")", ""},
        {R"("plain é")", "plain \xc3\xa9"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xf4\x8f\xbf\xbf"},
        {R"("\ud800\u0041")", "\xef\xbf\xbd"},             // both escapes become one U+FFFD
        {R"("\ud800\ud800")", "\xef\xbf\xbd"},
        {R"("\ud800x")", "\xef\xbf\xbdx"},
        {R"("\ud800\n")", "\xef\xbf\xbd\n"},
        {R"("\ude00")", "\xef\xbf\xbd"},
        {R"("\ude00\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {"\"\xff\xfe\x80\x7f\"", "\xff\xfe\x80\x7f"},     // bytes are not validated
    };
    for (const Case& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse(c.text, v, &error)) << c.text << ": " << error;
        ASSERT_TRUE(v.is_string()) << c.text;
        EXPECT_EQ(v.text, c.value) << c.text;
    }
}

// Plain bytes are scanned several at a time: a special byte must stop the scan wherever
// it falls, also next to bytes of 0x80 and above.
TEST(JsonParse, StringRunsStopAtEveryOffset) {
    // The scan takes eight bytes at a time from just after the opening quote, so offsets 0 to 23
    // put the special byte at each place of three blocks. The varying length moves the end of the
    // text, and with it the point where the byte-by-byte tail takes over.
    for (size_t at = 0; at < 24; ++at) {
        for (size_t len = at + 1; len < 26; ++len) {
            std::string plain(len, 'a');
            // Every third byte is 0xe9, so bytes with the top bit set lie before and after the
            // special one.
            for (size_t i = 0; i < len; i += 3) plain[i] = '\xe9';
            std::string with_escape = plain;
            with_escape.replace(at, 1, "\\n");
            Value v;
            ASSERT_TRUE(parse("\"" + with_escape + "\"", v)) << at << " " << len;
            std::string want = plain;
            want[at] = '\n';
            EXPECT_EQ(v.text, want);

            std::string with_control = plain;
            // 0x1f is the highest byte still refused; 0x20 is a plain space.
            with_control[at] = '\x1f';
            std::string error;
            EXPECT_FALSE(parse("\"" + with_control + "\"", v, &error));
            EXPECT_EQ(error, "control character in a string") << at << " " << len;

            // The closing quote falls at the same offset, with more text behind it that must not
            // be taken into the string.
            ASSERT_TRUE(parse("[\"" + plain.substr(0, at) + "\",1]", v)) << at;
            EXPECT_EQ(v.at(0).text, plain.substr(0, at));
            // Without a closing quote the end of the text itself has to stop the scan.
            EXPECT_EQ(parse_error("\"" + plain.substr(0, at)), "unterminated string");
        }
    }
}

TEST(JsonParse, StructureAndDuplicateKeys) {
    Value v;
    // Blanks stand in all the places the grammar lets them, also after the last brace.
    ASSERT_TRUE(parse(" {\"a\" : [ 1 , true , null , {} , [ ] ] ,\n\"a\":\"second\", \"b\":false }\r\n", v));
    ASSERT_TRUE(v.is_object());
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].key, "a");
    EXPECT_EQ(v.members[1].key, "a");
    EXPECT_TRUE(v.get("a").is_array());  // the first of the two
    EXPECT_EQ(v.members[1].value.text, "second");
    EXPECT_EQ(v.get("a").size(), 5u);
    EXPECT_TRUE(v.get("a").at(3).is_object());
    EXPECT_TRUE(v.get("a").at(4).is_array());
    // Both members named "a" are written, in the order read: a duplicate is hidden from get() but
    // not dropped.
    EXPECT_EQ(v.dump(), "{\"a\":[1,true,null,{},[]],\"a\":\"second\",\"b\":false}");
}

// Each list is first sized by the last one of its kind and depth: neighbours of every size,
// larger, smaller and empty, must still be read whole, and a large neighbour's room not kept.
TEST(JsonParse, NeighboursOfEverySize) {
    // Built without blanks, as the writer leaves them out and the texts are compared with dump()
    // byte for byte.
    std::string long_list = "[";
    for (int i = 0; i < 1000; ++i) long_list += (i ? ",0" : "0");
    long_list += "]";
    const std::string texts[] = {
        "[[1,2,3],[4],[],[5,6,7,8,9,10,11,12,13],[14,15]]",
        "[{\"a\":1,\"b\":2},{},{\"a\":1},{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6}]",
        "[{\"x\":[1,2,3,4],\"y\":{\"p\":[[],[1]]}},{\"x\":[],\"y\":{}},{\"x\":[9],\"y\":{\"p\":[[7,7,7]],\"q\":1}}]",
        "[" + long_list + ",[1],[2,3],{\"k\":" + long_list + "},{\"k\":[4]}]",
    };
    for (const std::string& t : texts) {
        Value v;
        ASSERT_TRUE(parse(t, v)) << t;
        EXPECT_EQ(v.dump(), t);
        // Walks the tree with a list of its own, so the room of nested lists is checked as well as
        // that of the top one.
        std::vector<const Value*> open{&v};
        while (!open.empty()) {
            const Value* at = open.back();
            open.pop_back();
            // The bound is the one the parser trims by. [1] after the 1000-item list is first
            // sized for 1000, and as that is above 2 * 1 + 8 the room must be given back.
            EXPECT_LE(at->elements.capacity(), 2 * at->elements.size() + 8) << t;
            EXPECT_LE(at->members.capacity(), 2 * at->members.size() + 8) << t;
            for (const Value& e : at->elements) open.push_back(&e);
            for (const Member& m : at->members) open.push_back(&m.value);
        }
    }
}

TEST(JsonParse, RoundTrips) {
    const char* texts[] = {
        ("{\"user\":{\"id\":1234567,\"name\":\"Kai \\\"K\\\" R\xc3\xa9\",\"score\":0.125,\"tags\":[\"a\",\"b\"]},"
         "\"ok\":true,\"next\":null,\"ratio\":1e-07,\"big\":1.5e+300,\"neg\":-9223372036854775808}"),
        "[[],{},[[[]]],\"\\u001f\\t/\",-1,1e+21,0.001]",
        "\"\\u0000\"",
    };
    for (const char* t : texts) {
        Value v;
        ASSERT_TRUE(parse(t, v)) << t;
        EXPECT_EQ(v.dump(), t);
        Value again;
        // The dumped text is a temporary that is gone after this line; the tree can outlive it
        // because strings are copied into it.
        ASSERT_TRUE(parse(v.dump(), again));
        EXPECT_TRUE(again.equals(v));
    }
}

}  // namespace
}  // namespace eng::json
