/*
 * Runs the zlib wrappers against each other: repeatable sample data is compressed and inflated
 * again in both stream forms, then wrong output sizes, a cut stream and a changed checksum must be
 * refused.
 */
#include "Engine/Core/zlib.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// About one byte in seven is arbitrary and the rest are four letters, so the data compresses
// without being trivial; the same seed gives the same bytes.
std::vector<uint8_t> sample(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);
    return v;
}

TEST(Zlib, RoundTripsBothForms) {
    for (size_t n : {size_t{1}, size_t{2}, size_t{100}, size_t{70000}}) {
        const auto raw = sample(n, static_cast<unsigned>(n));
        std::vector<uint8_t> out(n);
        EXPECT_TRUE(eng::zlib::inflate(eng::zlib::compress(raw), out)) << n;
        EXPECT_EQ(out, raw);
        // Cleared so that the raw pass cannot succeed on bytes left by the first.
        std::fill(out.begin(), out.end(), 0);
        EXPECT_TRUE(eng::zlib::inflate_raw(eng::zlib::compress_raw(raw), out)) << n;
        EXPECT_EQ(out, raw);
    }
}

TEST(Zlib, RefusesWrongLengthsCutStreamsAndBadChecksums) {
    const auto raw = sample(5000, 3);
    auto z = eng::zlib::compress(raw);
    std::vector<uint8_t> out(raw.size());

    std::vector<uint8_t> shorter(raw.size() - 1), longer(raw.size() + 1);
    EXPECT_FALSE(eng::zlib::inflate(z, shorter));
    EXPECT_FALSE(eng::zlib::inflate(z, longer));

    auto cut = z;
    cut.resize(z.size() / 2);
    EXPECT_FALSE(eng::zlib::inflate(cut, out));

    auto bad_sum = z;
    bad_sum.back() ^= 1;  // the data still inflates to the right length
    EXPECT_FALSE(eng::zlib::inflate(bad_sum, out));

    EXPECT_EQ(eng::zlib::adler32(std::vector<uint8_t>{'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'}), 0x11E60398u);
}

}  // namespace
