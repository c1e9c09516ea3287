/*
 * Checks the conversions in both directions against known timestamps, then the parser against
 * accepted and refused texts. One table drives splitting, printing and rebuilding, so a row has to
 * agree with all three.
 */
#include "Game/Rules/dates.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

TEST(Dates, CivilTimesBothWays) {
    struct Case {
        int64_t seconds;
        int year, month, day, hour, minute, weekday;
        const char* text;
    };
    // The rows include the epoch, the leap day of 2000, which is a leap year because 400 divides
    // it, and the last second of 2023.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 4, "1970-01-01 00:00"},
        {951782400, 2000, 2, 29, 0, 0, 2, "2000-02-29 00:00"},
        {951868800, 2000, 3, 1, 0, 0, 3, "2000-03-01 00:00"},
        {1704067200, 2024, 1, 1, 0, 0, 1, "2024-01-01 00:00"},
        {1709214300, 2024, 2, 29, 13, 45, 4, "2024-02-29 13:45"},
        {1704067199, 2023, 12, 31, 23, 59, 0, "2023-12-31 23:59"},
        {7258118400, 2200, 1, 1, 0, 0, 3, "2200-01-01 00:00"},
    };
    for (const Case& c : cases) {
        const CivilTime t = civil_from_seconds(c.seconds);
        EXPECT_EQ(t.year, c.year) << c.seconds;
        EXPECT_EQ(t.month, c.month) << c.seconds;
        EXPECT_EQ(t.day, c.day) << c.seconds;
        EXPECT_EQ(t.hour, c.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.minute) << c.seconds;
        EXPECT_EQ(t.weekday, c.weekday) << c.seconds;
        EXPECT_EQ(format_date_time(c.seconds), c.text);
        // seconds_from_civil takes no seconds, so they are dropped from the expected value:
        // 1704067199 loses 59.
        EXPECT_EQ(seconds_from_civil(c.year, c.month, c.day, c.hour, c.minute), c.seconds - c.seconds % 60);
    }
    EXPECT_EQ(seconds_from_civil(2024, 2, 30, 0, 0), 1709251200);  // runs on into 1 March
    EXPECT_EQ(seconds_from_civil(2023, 2, 29, 0, 0), seconds_from_civil(2023, 3, 1, 0, 0));
    // 0 stands both for dates before 1970 and for a month outside 1 to 12.
    EXPECT_EQ(seconds_from_civil(1969, 12, 31, 23, 0), 0);
    EXPECT_EQ(seconds_from_civil(2024, 13, 1, 0, 0), 0);
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_TRUE(is_leap_year(2024));
    EXPECT_EQ(days_in_month(2024, 2), 29);
    // 2100 is divisible by 100 but not by 400, so February has 28 days.
    EXPECT_EQ(days_in_month(2100, 2), 28);
}

TEST(Dates, ParseDateTime) {
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    };
    // The refused rows include values just past a limit, such as month 13 or hour 24, and a text
    // that ends before the day; the 11-digit year runs into the digit cap.
    const Case cases[] = {
        {"2024-02-29 13:45", true, 1709214300},
        {"2024-2-3", true, 1706918400},
        {" 2024-01-02 3:4", true, 1704164640},
        {"2024-01-02 03", true, 1704164400},
        {"2024-02-30", true, 1709251200},  // runs on into March
        {"2024-02-31 00:00", true, 1709337600},
        {"1970-01-01", true, 0},
        {"2200-12-31 23:59", true, 7289654340},
        {"2024-13-01", false, 0},
        {"2024-00-01", false, 0},
        {"2024-01-00", false, 0},
        {"2024-01-32", false, 0},
        {"1969-12-31", false, 0},
        {"2201-01-01", false, 0},
        {"2024-01-01 24:00", false, 0},
        {"2024-01-01 23:60", false, 0},
        {"2024-01-01 -1:00", false, 0},
        {"2024-01", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"99999999999-01-01", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so a parse that reports success without writing can't pass as 0, the right
        // answer for 1970-01-01.
        int64_t s = -1;
        EXPECT_EQ(parse_date_time(c.text, s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
}

}  // namespace
}  // namespace lkv
