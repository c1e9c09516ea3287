/*
 * Pins down the byte form the put functions append and what Reader makes of it: fixed-width values
 * with the lowest byte first, varints, counted strings, vectors and raw runs. Most checks look at
 * the result, the failed flag and the position together, because a caller can go on from all
 * three. A failed read sets a flag that later reads leave set, but the place where it stops
 * differs: a fixed-width read goes to the end, while a refused string stays just after its count.
 */
#include "Engine/Core/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;
using eng::net::Reader;

Bytes varint_bytes(uint64_t value) {
    Bytes out;
    eng::net::put_varint(out, value);
    return out;
}

// Each byte holds seven bits, lowest group first, with the top bit set when more follow. For 300
// the low group is 44, written as 0xAC, and 300 >> 7 leaves 0x02.
TEST(Bytes, VarintEncoding) {
    EXPECT_EQ(varint_bytes(0), (Bytes{0x00}));
    EXPECT_EQ(varint_bytes(127), (Bytes{0x7F}));
    EXPECT_EQ(varint_bytes(128), (Bytes{0x80, 0x01}));
    EXPECT_EQ(varint_bytes(300), (Bytes{0xAC, 0x02}));
    EXPECT_EQ(varint_bytes(UINT64_MAX),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST(Bytes, VarintRoundTrips) {
    Bytes out;
    std::vector<uint64_t> values;
    // Each power of two is tried with its neighbours and its complement, which covers the values
    // where the encoding grows by a byte, such as 127 and 128.
    for (int bit = 0; bit < 64; ++bit) {
        const uint64_t v = uint64_t{1} << bit;
        for (uint64_t x : {v - 1, v, v + 1, ~v}) values.push_back(x);
    }
    for (uint64_t v : values) eng::net::put_varint(out, v);
    // All values share one buffer, so a single wrong length would also upset every value after it.
    Reader r(out);
    for (uint64_t v : values) ASSERT_EQ(r.varint(), v);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.position, r.size);
}

TEST(Bytes, VarintLimits) {
    // The tenth byte adds only its lowest bit: 0x7F there still gives UINT64_MAX, and 0x00 gives
    // UINT64_MAX >> 1. If it asks for an eleventh byte, the read fails with 0 at position 10 and
    // leaves that byte unread. Running out of bytes instead returns the bits gathered so far.
    struct Case {
        Bytes in;
        uint64_t value;
        bool failed;
        uint64_t position;
    } cases[] = {
        {{0x80, 0x80}, 0, true, 2},  // runs out of bytes
        {{}, 0, true, 0},
        {{0x81}, 1, true, 1},        // bits gathered so far, flag set
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, UINT64_MAX, false, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, UINT64_MAX, false, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, UINT64_MAX >> 1, false, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0, true, 10},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, 0, true, 9},
        {{0x80, 0x00, 0x05}, 0, false, 2},  // a redundant zero group is still read
    };
    for (const Case& c : cases) {
        Reader r(c.in);
        EXPECT_EQ(r.varint(), c.value);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.position, c.position);
    }
}

TEST(Bytes, Strings) {
    const Bytes hello = {0x05, 'h', 'e', 'l', 'l', 'o'};
    Reader r(hello);
    // The count of 5 is over the limit of 4. The count itself is consumed and the body is not,
    // hence position 1.
    EXPECT_EQ(r.string(4), "");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.position, 1u);

    Reader ok(hello);
    EXPECT_EQ(ok.string(5), "hello");
    EXPECT_FALSE(ok.failed);
    EXPECT_EQ(ok.position, 6u);

    const Bytes empty = {0x00};
    Reader e(empty);
    EXPECT_EQ(e.string(16), "");
    EXPECT_FALSE(e.failed);

    // The count promises four bytes and two are there, so none of them are returned and the
    // position stays after the count.
    const Bytes short_body = {0x04, 'a', 'b'};
    Reader s(short_body);
    EXPECT_EQ(s.string(100), "");
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.position, 1u);

    // A count near 2^64 must not wrap any size arithmetic.
    Bytes huge = varint_bytes(UINT64_MAX);
    // Here the body starts at 10, and 10 + UINT64_MAX would wrap to 9, which looks as if it fits
    // in the 11 bytes.
    huge.push_back('x');
    Reader h(huge);
    EXPECT_EQ(h.string(UINT64_MAX), "");
    EXPECT_TRUE(h.failed);

    Bytes out;
    // The length is passed because a view built from the bare literal would end at the NUL.
    eng::net::put_string(out, std::string_view("a\0b", 3));
    EXPECT_EQ(out, (Bytes{0x03, 'a', 0x00, 'b'}));
    Reader back(out);
    EXPECT_EQ(back.string(3), std::string_view("a\0b", 3));
}

TEST(Bytes, FixedWidth) {
    const Bytes four = {0x01, 0x02, 0x03, 0x04};
    Reader r(four);
    EXPECT_EQ(r.read<uint32_t>(), 0x04030201u);
    EXPECT_FALSE(r.failed);

    const Bytes three = {0x01, 0x02, 0x03};
    Reader s(three);
    // One byte is left and two are needed: the result is 0, not the spare 0x03, and that byte is
    // consumed.
    s.position = 2;
    EXPECT_EQ(s.read<uint16_t>(), 0);
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.position, 3u);
    EXPECT_EQ(s.read<uint8_t>(), 0);  // the flag stays, reads stay in range
    EXPECT_TRUE(s.failed);

    // A position set past the end by a caller still reads nothing.
    Reader past(three);
    // The position is set again before each read because every failing read pulls it back to the
    // size, 3.
    past.position = 10;
    EXPECT_EQ(past.read<uint8_t>(), 0);
    EXPECT_EQ(past.position, 3u);
    past.position = 10;
    EXPECT_EQ(past.varint(), 0u);
    EXPECT_EQ(past.position, 3u);
    past.position = 10;
    EXPECT_EQ(past.string(10), "");
    EXPECT_EQ(past.position, 3u);

    Bytes out;
    eng::net::put<int8_t>(out, -2);
    eng::net::put<int16_t>(out, -300);
    eng::net::put<uint32_t>(out, 0xDEADBEEF);
    eng::net::put<int64_t>(out, std::numeric_limits<int64_t>::min());
    eng::net::put<bool>(out, true);
    eng::net::put<double>(out, -0.125);
    EXPECT_EQ(out.size(), 1u + 2 + 4 + 8 + 1 + 8);
    // Skips the int8_t and covers the next two values: -300 is 0xFED4, so D4 comes first, then
    // 0xDEADBEEF from its lowest byte.
    EXPECT_EQ((Bytes(out.begin() + 1, out.begin() + 7)), (Bytes{0xD4, 0xFE, 0xEF, 0xBE, 0xAD, 0xDE}));
    out.push_back(0x07);  // any non-zero byte reads as true
    Reader back(out);
    EXPECT_EQ(back.read<int8_t>(), -2);
    EXPECT_EQ(back.read<int16_t>(), -300);
    EXPECT_EQ(back.read<uint32_t>(), 0xDEADBEEFu);
    EXPECT_EQ(back.read<int64_t>(), std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(back.read<bool>());
    EXPECT_EQ(back.read<double>(), -0.125);
    EXPECT_TRUE(back.read<bool>());
    EXPECT_FALSE(back.failed);
    EXPECT_EQ(back.left(), 0u);
}

TEST(Bytes, Vec3) {
    Bytes out;
    eng::net::put_vec3(out, {1, 0, -2});
    // As floats, 1 is 0x3F800000 and -2 is 0xC0000000, each written lowest byte first.
    EXPECT_EQ(out, (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}));
    Reader r(out);
    EXPECT_EQ(r.vec3(), (eng::Vec3{1, 0, -2}));
    EXPECT_FALSE(r.failed);
    // Eleven bytes hold x and y whole but only three bytes of z, so z becomes 0 while the parts
    // already read are kept.
    Reader short_read(out.data(), 11);
    EXPECT_EQ(short_read.vec3(), (eng::Vec3{1, 0, 0}));
    EXPECT_TRUE(short_read.failed);
}

// skip, take, read_into and fixed_string over one buffer: each either consumes its whole width or
// fails, moves to the end and yields nothing; the flag then stays set.
TEST(Bytes, RunsAndFields) {
    const Bytes bytes = {'a', 'b', 0, 'z', 1, 2, 3, 4, 5, 6};
    enum Op { skip, take, into, text };
    struct Case {
        uint64_t start;
        Op op;
        uint64_t width;
        std::string got;  // the text, or the bytes taken or copied
        bool failed;
        uint64_t position;
    } cases[] = {
        {0, text, 4, "ab", false, 4},             // stops at the NUL, uses the field whole
        {4, text, 3, "\x01\x02\x03", false, 7},  // no NUL: all of the field
        {0, text, 0, "", false, 0},
        {8, text, 3, "", true, 10},
        {3, skip, 7, "", false, 10},
        {3, skip, 8, "", true, 10},
        {4, take, 2, "\x01\x02", false, 6},
        {9, take, 2, "", true, 10},
        {4, into, 3, "\x01\x02\x03", false, 7},
        {8, into, 3, std::string(3, '\0'), true, 10},  // zero-filled, not half-copied
        {12, take, 1, "", true, 10},                // a position past the end reads nothing
        {0, skip, UINT64_MAX, "", true, 10},        // no size arithmetic wraps
        {1, take, UINT64_MAX, "", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " op " << c.op << " width " << c.width);
        Reader r(bytes);
        r.position = c.start;
        std::string got;
        switch (c.op) {
            case skip: r.skip(c.width); break;
            case take: {
                auto run = r.take(c.width);
                got.assign(run.begin(), run.end());
                break;
            }
            case into: {
                std::array<uint8_t, 3> out;
                // The filler shows whether read_into wrote every byte: the failing case expects
                // zeros, not 0xEE. The array has three elements, so cases of this kind must give a
                // width of 3.
                out.fill(0xEE);
                r.read_into(std::span(out));
                got.assign(out.begin(), out.end());
                break;
            }
            case text: got = r.fixed_string(c.width); break;
        }
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.position, c.position);
        if (c.failed) {
            // Moving back to the start makes the next read fit, so it returns real data while the
            // flag still reports the earlier failure.
            r.position = 0;
            EXPECT_EQ(r.read<uint8_t>(), 'a');
            EXPECT_TRUE(r.failed);  // a later read that fits does not clear the flag
        }
    }

    // Packed records of a wider type are copied whole.
    std::vector<uint16_t> words(2);
    // Two elements of two bytes use up the four bytes exactly; 1 and 2 become 0x0201.
    Reader w(bytes.data() + 4, 4);
    w.read_into(std::span(words));
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0201, 0x0403}));
    EXPECT_FALSE(w.failed);
}

}  // namespace
