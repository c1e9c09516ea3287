/*
 * Checks the event calendar against fixed UTC dates in two tables. The first test builds events by
 * hand and asks each for its running window and its next start at a chosen moment. The second
 * builds the preset events, compares their dates, and then checks that normalising a configuration
 * leaves each preset unchanged and that two of them run when expected.
 */
#include <gtest/gtest.h>

#include "Game/Rules/dates.h"
#include "Game/Rules/rewards.h"

namespace lkv {
namespace {

using Event = RewardsConfig::Event;

uint64_t utc(int y, int mo, int d, int h = 0, int mi = 0) {
    return static_cast<uint64_t>(seconds_from_civil(y, mo, d, h, mi));
}

// Sets only the repeat and the window. The rows that expect a running event also rely on enabled
// being true by default.
Event event(uint8_t repeat, uint64_t start, uint64_t end) {
    Event e;
    e.repeat = repeat;
    e.start = start;
    e.end = end;
    return e;
}

TEST(Events, CalendarOverYearEndsAndLeapYears) {
    const Event once = event(RewardsConfig::Once, utc(2024, 3, 1), utc(2024, 3, 4));
    // Saturday 6 January 2024 to the Monday.
    const Event weekend = event(RewardsConfig::EveryWeek, utc(2024, 1, 6), utc(2024, 1, 8));
    // Over the year's end.
    const Event new_year = event(RewardsConfig::EveryYear, utc(2023, 12, 30), utc(2024, 1, 3));
    // From 29 February, a leap day, for one day.
    const Event leap = event(RewardsConfig::EveryYear, utc(2024, 2, 29, 12), utc(2024, 3, 1, 12));
    Event off = once;
    off.enabled = false;
    const Event backwards = event(RewardsConfig::Once, utc(2024, 3, 4), utc(2024, 3, 1));
    // These 8 days exceed the weekly limit and the 367 days of long_year exceed the yearly one.
    // Neither event may ever run, yet next_start still names a date for both, because it does not
    // look at the length.
    const Event long_week = event(RewardsConfig::EveryWeek, utc(2024, 1, 6), utc(2024, 1, 14));
    const Event long_year = event(RewardsConfig::EveryYear, utc(2024, 1, 1), utc(2025, 1, 2));
    Event bad_repeat = once;
    // Has to match no repeat kind, so that both queries reach their default branch.
    bad_repeat.repeat = 7;

    struct Case {
        const char* what;
        // A reference, so the events above must outlive the table.
        const Event& e;
        uint64_t now;
        bool running;
        uint64_t from, to;  // the window when running
        uint64_t next;
    };
    // Boundary rows pin the half-open window: at its start the event runs, at its end it no longer
    // does. In the row for 29 December 2024, 358 days have passed since 6 January, which is 51
    // whole weeks, so the window starts 357 days on, on 28 December.
    const Case cases[] = {
        {"once, before", once, utc(2024, 2, 1), false, 0, 0, utc(2024, 3, 1)},
        {"once, at its start", once, utc(2024, 3, 1), true, utc(2024, 3, 1), utc(2024, 3, 4), 0},
        {"once, at its end", once, utc(2024, 3, 4), false, 0, 0, 0},
        {"switched off", off, utc(2024, 3, 2), false, 0, 0, 0},
        {"start not before end", backwards, utc(2024, 3, 2), false, 0, 0, 0},
        {"unknown repeat", bad_repeat, utc(2024, 3, 2), false, 0, 0, 0},
        {"weekly, before the first", weekend, utc(2024, 1, 1), false, 0, 0, utc(2024, 1, 6)},
        {"weekly, a later Sunday", weekend, utc(2024, 1, 14, 12), true, utc(2024, 1, 13), utc(2024, 1, 15), utc(2024, 1, 20)},
        {"weekly, midweek", weekend, utc(2024, 1, 17), false, 0, 0, utc(2024, 1, 20)},
        {"weekly, over the year's end", weekend, utc(2024, 12, 29, 8), true, utc(2024, 12, 28), utc(2024, 12, 30), utc(2025, 1, 4)},
        {"weekly, a window over a week", long_week, utc(2024, 1, 7), false, 0, 0, utc(2024, 1, 13)},
        {"yearly, in the new year's part", new_year, utc(2025, 1, 2, 10), true, utc(2024, 12, 30), utc(2025, 1, 3), utc(2025, 12, 30)},
        {"yearly, in the old year's part", new_year, utc(2025, 12, 31), true, utc(2025, 12, 30), utc(2026, 1, 3), utc(2026, 12, 30)},
        {"yearly, summer", new_year, utc(2025, 6, 1), false, 0, 0, utc(2025, 12, 30)},
        {"yearly, just after", new_year, utc(2025, 1, 3), false, 0, 0, utc(2025, 12, 30)},
        {"leap day in a common year", leap, utc(2025, 2, 28, 18), true, utc(2025, 2, 28, 12), utc(2025, 3, 1, 12), utc(2026, 2, 28, 12)},
        {"leap day in a leap year", leap, utc(2028, 2, 29, 13), true, utc(2028, 2, 29, 12), utc(2028, 3, 1, 12), utc(2029, 2, 28, 12)},
        {"leap day, next in a common year", leap, utc(2025, 1, 1), false, 0, 0, utc(2025, 2, 28, 12)},
        {"yearly, a window over 366 days", long_year, utc(2024, 6, 1), false, 0, 0, utc(2025, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start values that match no expected window, so an output left unwritten in a running
        // case fails the comparison below.
        uint64_t from = 1, to = 1;
        EXPECT_EQ(c.e.running_window(c.now, &from, &to), c.running);
        if (c.running) {
            // Compared as formatted text, so a failure shows two dates instead of two counts of
            // seconds.
            EXPECT_EQ(format_date_time(static_cast<int64_t>(from)), format_date_time(static_cast<int64_t>(c.from)));
            EXPECT_EQ(format_date_time(static_cast<int64_t>(to)), format_date_time(static_cast<int64_t>(c.to)));
        }
        // A next start of 0, meaning none, is formatted on both sides and so still compares equal.
        EXPECT_EQ(format_date_time(static_cast<int64_t>(c.e.next_start(c.now))), format_date_time(static_cast<int64_t>(c.next)));
    }
}

TEST(Events, BuiltInEventsAtTheirSeasons) {
    const uint64_t wednesday = utc(2024, 1, 17, 10);
    struct Case {
        uint8_t theme;
        uint64_t time;
        const char* name;
        uint8_t repeat;
        uint64_t start, end;
    };
    // Theme 42 is out of range and must give the same event as theme 0. The two weekend rows must
    // agree as well: from Wednesday the start goes back 4 days to 13 January, and at midnight on
    // that Saturday it goes back none.
    const Case cases[] = {
        {0, wednesday, "Event", RewardsConfig::Once, utc(2024, 1, 18), utc(2024, 1, 21)},
        {42, wednesday, "Event", RewardsConfig::Once, utc(2024, 1, 18), utc(2024, 1, 21)},
        {8, wednesday, "Weekend", RewardsConfig::EveryWeek, utc(2024, 1, 13), utc(2024, 1, 15)},
        {8, utc(2024, 1, 13), "Weekend", RewardsConfig::EveryWeek, utc(2024, 1, 13), utc(2024, 1, 15)},
        {6, utc(2024, 5, 5), "New Year", RewardsConfig::EveryYear, utc(2024, 12, 30), utc(2025, 1, 3)},
        {3, utc(2024, 1, 1), "Easter", RewardsConfig::EveryYear, utc(2024, 3, 29), utc(2024, 4, 2)},
        {3, utc(2025, 1, 1), "Easter", RewardsConfig::EveryYear, utc(2025, 4, 18), utc(2025, 4, 22)},
        {7, utc(2024, 1, 1), "Anniversary", RewardsConfig::Once, utc(2024, 3, 15), utc(2024, 3, 22)},
    };
    for (const Case& c : cases) {
        // Without the conversion, a uint8_t would print as a character.
        SCOPED_TRACE(int(c.theme));
        const Event e = builtin_event(c.theme, c.time);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.repeat, c.repeat);
        EXPECT_EQ(format_date_time(static_cast<int64_t>(e.start)), format_date_time(static_cast<int64_t>(c.start)));
        EXPECT_EQ(format_date_time(static_cast<int64_t>(e.end)), format_date_time(static_cast<int64_t>(c.end)));
        EXPECT_TRUE(e.enabled);
        EXPECT_LE(e.theme, 8);
    }
    for (uint8_t theme = 0; theme <= 8; ++theme) {
        const Event e = builtin_event(theme, wednesday);
        EXPECT_LT(e.start, e.end) << int(theme);
        RewardsConfig c;
        c.events = {e};
        // The copy is normalised while c keeps the event as built, so a preset value that
        // normalize changes shows up as a difference.
        RewardsConfig n = c;
        n.normalize();
        EXPECT_EQ(n.events, c.events) << int(theme);  // already within every limit
    }
    // The weekend found from a Wednesday runs on the next Sunday.
    EXPECT_TRUE(builtin_event(8, wednesday).running_window(utc(2024, 1, 21, 9)));
    // Built in May 2024, the event starts on 30 December 2024. In January 2025 it is found only
    // through the step back to the previous year's start.
    EXPECT_TRUE(builtin_event(6, utc(2024, 5, 5)).running_window(utc(2025, 1, 2)));
}

}  // namespace
}  // namespace lkv
