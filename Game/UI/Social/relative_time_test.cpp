/*
 * Checks relative_time against a fixed clock, on both sides of each change of unit and for times
 * that are unknown or still to come.
 */
#include "Game/UI/Social/social.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

TEST(RelativeTime, ByAge) {
    const uint64_t now = 1'800'000'000;
    const struct {
        uint64_t age;
        const char* text;
    } cases[] = {
        {0, "just now"},         {59, "just now"},       {60, "1 min ago"},
        {3599, "59 min ago"},    {3600, "1 h ago"},      {86399, "23 h ago"},
        {86400, "1 day ago"},    {172799, "1 day ago"},  {172800, "2 days ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_time(now, now - c.age), c.text) << c.age;
}

TEST(RelativeTime, FutureAndUnknownTimes) {
    EXPECT_EQ(relative_time(1000, 5000), "just now");
    EXPECT_EQ(relative_time(1000, 0), "a while ago");
    // Unknown wins even when the clock is 0 too and the age would be 0.
    EXPECT_EQ(relative_time(0, 0), "a while ago");
}

}  // namespace
}  // namespace lkv
