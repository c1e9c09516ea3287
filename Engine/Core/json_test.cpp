/*
 * Exercises Value, its writer and the List container on trees built in code, without the parser.
 * The writer tests compare the text from dump(), write() or write_string() with fixed strings, and
 * a random sweep works out the expected length of a real separately from the standard conversions.
 * The value tests cover reading with a fallback, lookups that miss, and copying and comparing. The
 * list test is one long sequence in which each step relies on the contents and size the earlier
 * ones left.
 */
#include "Engine/Core/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace eng::json {
namespace {

// Takes a double so that whole numbers such as 100.0 also go through the writer for reals and not
// the one for integers.
std::string num(double d) { return Value(d).dump(); }

// The shorter of fixed and exponent notation is wanted. 0.001 and 1e-03 both take five characters,
// so fixed is kept; 0.0001 takes six against five for 1e-04. JSON has no infinity or NaN, so these
// become null.
TEST(JsonWriter, RealForms) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {100.0, "100"},
        {0.001, "0.001"},       // fixed wins the tie
        {0.0001, "1e-04"},      // exponent is shorter
        {1000000.0, "1e+06"},
        {100000.0, "1e+05"},
        {123456.0, "123456"},
        {1.5e300, "1.5e+300"},
        {1e19, "1e+19"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0, "0"},
        {-0.0, "-0"},
        {inf, "null"},
        {-inf, "null"},
        {std::nan(""), "null"},
        {1.2345678901234568e18, "1234567890123456768"},  // integral: exact digits, same length
    };
    for (const Case& c : cases) EXPECT_EQ(num(c.value), c.text) << c.text;
}

// Independent check of the notation rule: the shortest digits, written in fixed or in
// exponent notation, whichever is shorter (fixed on a tie), and they must read back.
TEST(JsonWriter, RealsAreShortestAndReadBack) {
    // The seed is fixed so that a failure can be met again.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = rng();
        double d;
        // Raw bits reach all exponents, subnormals included, and also give infinities and NaNs,
        // which are skipped below.
        std::memcpy(&d, &bits, sizeof d);
        // Random bits seldom land near 1, where the two notations are close in length. Every other
        // turn therefore takes up to seven digits times a power of ten from -20 to 19.
        if (i % 2) d = static_cast<double>(rng() % 10000000) * std::pow(10.0, static_cast<int>(rng() % 40) - 20);
        if (!std::isfinite(d)) continue;
        std::string text = num(d);

        double back = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        // The pointer check makes sure that the whole text was read, not just a valid beginning of
        // it.
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
        // Compared as bits, since == would let -0.0 pass for 0.0.
        ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;

        char sci[64];
        // With no precision given, to_chars writes the fewest digits that read back to the same
        // double. The sign is left out here and added at the end.
        auto rs = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
        std::string s(sci, rs.ptr);
        size_t epos = s.find('e');
        int n = 0;
        // Counts the digits before the exponent, leaving out the point: 1.5e+300 has n = 2.
        for (size_t k = 0; k < epos; ++k) n += s[k] != '.';
        int e = std::atoi(s.c_str() + epos + 1);
        // With n digits and exponent e there are three shapes. 123456 (n 6, e 5) has no point and
        // takes e + 1 = 6. 2.5 (n 2, e 0) takes its digits and a point, 3. 0.001 (n 1, e -3) also
        // has the leading zeros, 1 + 1 + 3 = 5.
        int fixed_len = e >= n - 1 ? e + 1 : e >= 0 ? n + 1 : n + 1 - e;
        // Digits, a point if there is more than one digit, the e with its sign, and an exponent of
        // at least two digits: 1.5e+300 takes 2 + 1 + 2 + 3 = 8.
        int exp_len = n + (n > 1) + 2 + (std::abs(e) >= 100 ? 3 : 2);
        bool want_fixed = fixed_len <= exp_len;
        size_t sign = std::signbit(d) ? 1 : 0;
        ASSERT_EQ(text.size() - sign, static_cast<size_t>(want_fixed ? fixed_len : exp_len)) << text;
        ASSERT_EQ(text.find('e') == std::string::npos, want_fixed) << text;
    }
}

TEST(JsonWriter, Integers) {
    EXPECT_EQ(Value(-5).dump(), "-5");
    EXPECT_EQ(Value(0).dump(), "0");
    EXPECT_EQ(Value(std::numeric_limits<int64_t>::max()).dump(), "9223372036854775807");
    EXPECT_EQ(Value(std::numeric_limits<int64_t>::min()).dump(), "-9223372036854775808");
    // Above the signed range a value is a real.
    Value big(uint64_t{18446744073709551615u});
    EXPECT_FALSE(big.exact);
    // A double cannot hold 2^64 - 1, which rounds up to 2^64, hence the last digits 616 and not
    // 615.
    EXPECT_EQ(big.dump(), "18446744073709551616");
    // The largest int64_t is still exact when it comes in unsigned; the change to a real starts
    // one above it.
    EXPECT_TRUE(Value(uint64_t{9223372036854775807u}).exact);
}

TEST(JsonWriter, StringEscapes) {
    std::string out;
    const char raw[] = "\"\\\b\f\n\r\t\x01\x1f/\x7f\xc3\xa9 x";
    // The size less one leaves out the literal's closing NUL. Quotes, backslashes and control
    // characters are escaped, the latter by short name where there is one; the slash, 0x7f and the
    // UTF-8 bytes go through as they are.
    write_string(out, std::string_view(raw, sizeof raw - 1));
    EXPECT_EQ(out, "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f/\x7f\xc3\xa9 x\"");

    std::string nul;
    // The length is given because the literal would otherwise end at the NUL.
    write_string(nul, std::string_view("a\0b", 3));
    EXPECT_EQ(nul, "\"a\\u0000b\"");

    // Appends; never replaces.
    std::string tail = "x";
    write_string(tail, "");
    EXPECT_EQ(tail, "x\"\"");
}

TEST(JsonWriter, CompoundsKeepOrderWithoutSpaces) {
    Value v;
    // Naming a member turns the fresh null value into an object; push() does the same for arrays.
    v.member("b") = 1;
    v.member("a") = Value::array();
    v["a"].push(true);
    v["a"].push(Value());
    v["a"].push("s");
    v["c"] = Value::object();
    EXPECT_EQ(v.dump(), "{\"b\":1,\"a\":[true,null,\"s\"],\"c\":{}}");
    EXPECT_EQ(Value::array().dump(), "[]");
    EXPECT_EQ(Value(false).dump(), "false");

    Value m;
    // Asking for a missing member is enough to add it, with null as its value.
    m.member("k");
    EXPECT_TRUE(m.is_object());
    EXPECT_EQ(m.dump(), "{\"k\":null}");

    std::string out = "prefix";
    Value(7).write(out);
    EXPECT_EQ(out, "prefix7");
}

TEST(JsonValue, Accessors) {
    const Value neg(-5);
    EXPECT_EQ(neg.as_int(9), -5);
    // A negative number has no unsigned reading, so the fallback is given and not a wrapped-around
    // value.
    EXPECT_EQ(neg.as_uint(9), 9u);
    EXPECT_EQ(neg.as_double(), -5.0);
    EXPECT_TRUE(neg.as_bool(false));

    const Value r(2.5);
    EXPECT_FALSE(r.exact);
    EXPECT_EQ(r.as_int(), 2);
    EXPECT_EQ(r.as_uint(), 2u);
    EXPECT_EQ(Value(-2.5).as_int(), -2);
    // The fraction is cut before the sign matters: -0.5 becomes 0, which is valid, while -1.5
    // becomes -1 and gives the fallback.
    EXPECT_EQ(Value(-0.5).as_uint(7), 0u);
    EXPECT_EQ(Value(-1.5).as_uint(7), 7u);

    // Reals are read as integers only within +-9.2e18.
    EXPECT_EQ(Value(1e19).as_int(3), 3);
    EXPECT_EQ(Value(9.2e18).as_int(3), 9200000000000000000);
    EXPECT_EQ(Value(-9.2e18).as_int(3), -9200000000000000000);
    // 9.3e18 would fit in uint64_t, but the unsigned reading keeps to the same bound as the signed
    // one.
    EXPECT_EQ(Value(9.3e18).as_uint(3), 3u);
    EXPECT_EQ(Value(std::nan("")).as_int(3), 3);
    EXPECT_EQ(Value(std::numeric_limits<double>::infinity()).as_int(3), 3);

    EXPECT_FALSE(Value(0.0).as_bool(true));
    EXPECT_TRUE(Value(0.25).as_bool(false));
    EXPECT_FALSE(Value(0).as_bool(true));
    EXPECT_TRUE(Value(true).as_bool(false));

    // No conversions between kinds.
    EXPECT_EQ(Value("12").as_int(4), 4);
    EXPECT_EQ(Value(12).as_string("d"), "d");
    EXPECT_EQ(Value(true).as_int(4), 4);
    EXPECT_EQ(Value(true).as_double(1.5), 1.5);
    EXPECT_TRUE(Value("x").as_bool(true));
    EXPECT_FALSE(Value().as_bool(false));
    EXPECT_EQ(Value("abc").as_string("d"), "abc");
    // A null pointer makes an empty string and not a null value, or the fallback "d" would come
    // back.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).as_string("d"), "");
    EXPECT_EQ(Value(std::string("s")).text, "s");
}

TEST(JsonValue, LookupsThatFindNothingGiveTheSharedNull) {
    Value arr;
    arr.push(1);
    Value obj;
    obj["x"] = 1;

    // Addresses are compared, as an equal but separate null would not show that the one shared
    // object is returned.
    EXPECT_EQ(&arr.get("x"), &null_value());
    EXPECT_EQ(&obj.at(0), &null_value());
    EXPECT_EQ(&obj.get("missing"), &null_value());
    EXPECT_EQ(&arr.at(1), &null_value());
    EXPECT_EQ(obj.get("missing").as_int(42), 42);
    // A chain may run past a miss: x is a number, so get("y") gives null, at(3) of that gives null
    // again, and the fallback 8 comes out at the end.
    EXPECT_EQ(obj.get("x").get("y").at(3).as_int(8), 8);
    EXPECT_TRUE(null_value().is_null());

    EXPECT_TRUE(obj.has("x"));
    EXPECT_FALSE(obj.has("X"));
    EXPECT_FALSE(arr.has("x"));
    EXPECT_EQ(arr.at(0).as_int(), 1);
    EXPECT_EQ(arr.size(), 1u);
    EXPECT_EQ(obj.size(), 1u);
    EXPECT_EQ(Value(3).size(), 0u);
}

TEST(JsonValue, MemberFindsTheFirstAndAppendsOnlyWhenMissing) {
    Value v;
    // The list is filled directly because member() finds an existing key and so cannot make a
    // duplicate. The kind has to be set by hand then.
    v.members.push_back({"k", Value(1)});
    v.members.push_back({"k", Value(2)});
    v.kind = Value::Object;
    EXPECT_EQ(v.get("k").as_int(), 1);
    v.member("k") = 5;
    EXPECT_EQ(v.members.size(), 2u);
    EXPECT_EQ(v.members[0].value.as_int(), 5);
    EXPECT_EQ(v.members[1].value.as_int(), 2);
    v.member(std::string("other"));
    EXPECT_EQ(v.members.size(), 3u);

    Value a;
    Value& e = a.push(Value("x"));
    EXPECT_TRUE(a.is_array());
    // push() returns the item in its place in the list, not a copy, so it can be filled in
    // afterwards.
    EXPECT_EQ(&e, &a.elements.back());
}

TEST(JsonValue, CopyIsDeepAndEqualsComparesWhole) {
    Value a;
    a["list"].push(1);
    a["list"].push("two");
    a["n"] = 2.5;
    Value b = a.copy();
    EXPECT_TRUE(a.equals(b));
    // The change is made two levels down, where a copy that shared its inner lists would show it
    // in a as well.
    b["list"].elements[1].text = "three";
    EXPECT_EQ(a.get("list").at(1).text, "two");
    EXPECT_FALSE(a.equals(b));

    struct Case {
        Value x, y;
        bool equal;
    } cases[] = {
        {Value(), Value(), true},
        {Value(), Value(false), false},
        {Value(1), Value(1.0), true},        // same double and same integer
        {Value(1), Value(1.5), false},
        {Value(0.0), Value(-0.0), true},
        {Value(std::nan("")), Value(std::nan("")), false},
        {Value("a"), Value("a"), true},
        {Value("a"), Value(std::string("a\0", 2)), false},
        {Value(true), Value(true), true},
        {Value::array(), Value::object(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.x.equals(c.y), c.equal) << c.x.dump() << " " << c.y.dump();

    Value o1, o2;
    o1["a"] = 1;
    o1["b"] = 2;
    o2["b"] = 2;
    o2["a"] = 1;
    EXPECT_FALSE(o1.equals(o2));  // member order counts
    Value o3 = o1;
    // The bare lookup adds a null member, which is enough to make the two differ.
    o3["c"];
    EXPECT_FALSE(o1.equals(o3));
}

TEST(JsonList, EditsLikeAVector) {
    List<Value> list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    for (int i = 0; i < 5; ++i) list.push_back(Value(i));
    // An item of the list itself, pushed while the list has to grow, is read before the old block goes.
    list.push_back(Value("a string long enough to live on the heap"));
    while (list.size() < list.capacity()) list.push_back(Value(0));
    // The list is now exactly full, so the next push must move to a new block while its argument
    // still lies in the old one. Item 5 is the string, after the numbers 0 to 4.
    const size_t n = list.size();
    list.push_back(list[5]);
    ASSERT_EQ(list.size(), n + 1);
    EXPECT_EQ(list.back().text, "a string long enough to live on the heap");

    List<Value> copy = list;  // deep: changing one leaves the other
    copy[0] = Value("changed");
    EXPECT_EQ(list[0].as_int(), 0);

    list.erase(list.begin() + 1);  // 0 2 3 4 ...
    list.erase(list.begin() + 1, list.begin() + 3);  // 0 4 ...
    list.erase(list.begin(), list.begin());  // nothing
    EXPECT_EQ(list[0].as_int(), 0);
    EXPECT_EQ(list[1].as_int(), 4);
    // n + 1 items before, less one and then two erased; the empty range took none.
    EXPECT_EQ(list.size(), n + 1 - 3);

    list.resize(2);
    list.shrink_to_fit();
    // Shrinking gives exactly the size, with no spare room kept.
    EXPECT_EQ(list.capacity(), 2u);
    EXPECT_EQ(list[1].as_int(), 4);
    list.resize(4);
    EXPECT_TRUE(list[3].is_null());
    // The size is 4, so index 4 is the first one out of range.
    EXPECT_THROW(list.at(4), std::out_of_range);

    list.assign(3, Value("x"));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(2).text, "x");

    List<Value> taken = std::move(list);
    // A list moved from is empty and can be used again; it is assigned to two lines below.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(taken.size(), 3u);
    list = taken;
    taken.clear();
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(taken.empty());
    list.shrink_to_fit();
    taken.shrink_to_fit();
    // An empty list keeps no room at all after shrinking.
    EXPECT_EQ(taken.capacity(), 0u);
    // The copy taken near the start has kept its size through all the edits to the list it came
    // from.
    EXPECT_EQ(copy.size(), n + 1);
    EXPECT_EQ(copy[0].text, "changed");
}

TEST(JsonValue, MoveTakesEverything) {
    Value a;
    a["k"] = "v";
    Value b = std::move(a);
    EXPECT_EQ(b.dump(), "{\"k\":\"v\"}");
}

}  // namespace
}  // namespace eng::json
