/*
 * Checks that XP thresholds and ranks convert both ways without gaps, and that names exist for
 * each rank and out-of-range ranks are clamped.
 */
#include "Game/Rules/ranks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lkv {
namespace {

TEST(Ranks, ThresholdsBothWays) {
    EXPECT_EQ(rank_count, 75);
    EXPECT_EQ(rank_min_xp(0), 0u);
    for (int r = 0; r < rank_count; ++r) {
        const uint32_t first = rank_min_xp(r);
        EXPECT_EQ(rank_of_xp(first), r) << r;
        if (r > 0) {
            EXPECT_GT(first, rank_min_xp(r - 1)) << r;
            // One XP below a threshold must still be the rank before. Rank 0 is skipped because
            // first - 1 would wrap around there.
            EXPECT_EQ(rank_of_xp(first - 1), r - 1) << r;
        }
    }
    // The largest XP has no threshold above it and must stay at the last rank.
    EXPECT_EQ(rank_of_xp(0xFFFFFFFFu), 74);
}

TEST(Ranks, NamesClampTheirIndex) {
    EXPECT_STREQ(rank_name(0), "Private");
    EXPECT_STREQ(rank_name(15), "Master Sergeant");
    EXPECT_STREQ(rank_name(-3), "Private");
    EXPECT_STREQ(rank_name(500), rank_name(74));
    EXPECT_EQ(rank_min_xp(99), rank_min_xp(74));
    EXPECT_EQ(rank_min_xp(-1), 0u);
    for (int r = 0; r < rank_count; ++r) {
        EXPECT_GT(std::strlen(rank_name(r)), 0u);
        // Two short names and " to " fit a channel's 32-byte entry text.
        EXPECT_LE(std::strlen(rank_short_name(r)), 14u);
    }
}

}  // namespace
}  // namespace lkv
