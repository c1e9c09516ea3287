/*
 * Pins the hex and base64 functions to known texts, to malformed input they must refuse, and to
 * round trips over all byte values. Two small helpers convert between text and bytes so that the
 * case tables can be written as string literals. Decoders write into buffers the tests own, and
 * several checks look at what such a buffer holds after a failure or a second use.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Engine/Core/encoding.h"

namespace {

// The span only borrows the characters, so the text must outlive it; the callers pass literals.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
    const std::vector<uint8_t> bytes = {0x00, 0x7f, 0xab, 0xff};
    EXPECT_EQ(eng::hex_encode(bytes), "007fabff");
    EXPECT_EQ(eng::hex_encode({}), "");

    std::array<uint8_t, 32> out{};
    // The first half has upper-case letters and the second half lower-case ones, so one text
    // covers both.
    const std::string upper = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    ASSERT_TRUE(eng::hex_decode(upper, out));
    EXPECT_EQ(eng::hex_encode(out), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    EXPECT_TRUE(eng::hex_decode("", std::span<uint8_t>()));
}

TEST(Hex, RejectsWrongLengthAndNonDigits) {
    std::array<uint8_t, 32> out{};
    // One digit short, then one whole byte too long for 32 bytes.
    EXPECT_FALSE(eng::hex_decode(std::string(63, 'a'), out));
    EXPECT_FALSE(eng::hex_decode(std::string(66, 'a'), out));

    // A bad digit stops the decoding; the pairs before it are already written.
    std::array<uint8_t, 3> part{};
    EXPECT_FALSE(eng::hex_decode("0a0bg0", part));
    EXPECT_EQ(part[0], 0x0a);
    EXPECT_EQ(part[1], 0x0b);
    EXPECT_EQ(part[2], 0x00);
    // Each text has the right length for one byte, so only the digit check can refuse it.
    // Prefixes, spaces and signs are what a lenient number parser might let through.
    for (const char* bad : {"0x", " 1", "1 ", "-1", "+1", "g0"}) {
        std::array<uint8_t, 1> one{};
        EXPECT_FALSE(eng::hex_decode(bad, one)) << bad;
    }
}

TEST(Base64, EncodesWithPaddingOrUrlSafeWithout) {
    struct Case {
        const char* input;
        const char* standard;
        const char* url_safe;
    };
    // Inputs of one, two and three bytes cover each padding length. The bytes fb ff bf split into
    // the six-bit values 62, 63, 62, 63, the two digits on which the alphabets differ.
    const Case cases[] = {
        {"", "", ""},
        {"M", "TQ==", "TQ"},
        {"Ma", "TWE=", "TWE"},
        {"Man", "TWFu", "TWFu"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
        {"\xfb\xff", "+/8=", "-_8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eng::base64_encode(bytes_of(c.input)), c.standard) << c.input;
        EXPECT_EQ(eng::base64_encode(bytes_of(c.input), true), c.url_safe) << c.input;
        std::vector<uint8_t> back;
        EXPECT_TRUE(eng::base64_decode(c.standard, back));
        EXPECT_EQ(text_of(back), c.input);
        // back still holds the first result, so this also shows that decoding replaces the
        // contents and does not append.
        EXPECT_TRUE(eng::base64_decode(c.url_safe, back));
        EXPECT_EQ(text_of(back), c.input);
    }
}

TEST(Base64, DecodeEdgeCases) {
    struct Case {
        const char* text;
        bool ok;
        const char* output;
    };
    const Case cases[] = {
        {"TWE=", true, "Ma"},
        {"TWE", true, "Ma"},
        {"TWE=junk", true, "Ma"},  // the first "=" ends the text
        {"=", true, ""},
        {"", true, ""},
        {"T", true, ""},  // six bits make no byte
        {"-_+/", true, "\xfb\xff\xbf"},
        {"TW E=", false, nullptr},
        {"TWE\n", false, nullptr},
        {"TW*E", false, nullptr},
    };
    for (const Case& c : cases) {
        // Old contents must be gone after a successful decode, even one that yields no bytes.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_EQ(eng::base64_decode(c.text, out), c.ok) << c.text;
        // Failing cases have a null output, which must not be compared, and what they leave in the
        // vector is not checked.
        if (c.ok) {
            EXPECT_EQ(text_of(out), c.output) << c.text;
        }
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    for (bool url_safe : {false, true}) {
        for (size_t n = 0; n <= 6; ++n) {
            // Each slice ends at byte 255 and grows at the front: n = 0 covers 250 to 255, n = 6
            // covers 244 to 255. Lengths 6 to 12 meet every remainder modulo 3.
            const std::span<const uint8_t> input(all.data() + 250 - n, 6 + n);
            std::vector<uint8_t> back;
            ASSERT_TRUE(eng::base64_decode(eng::base64_encode(input, url_safe), back));
            EXPECT_EQ(back, std::vector<uint8_t>(input.begin(), input.end()));
        }
        std::vector<uint8_t> back;
        ASSERT_TRUE(eng::base64_decode(eng::base64_encode(all, url_safe), back));
        EXPECT_EQ(back, all);
    }
}

}  // namespace
