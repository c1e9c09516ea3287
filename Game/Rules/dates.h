#pragma once
// Calendar dates in UTC, for the events and the staff editors.
#include <cstdint>
#include <string>
#include <string_view>

namespace lkv {

struct CivilTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;  // 0 Sunday .. 6 Saturday
};

CivilTime civil_from_seconds(int64_t seconds);
// Seconds since 1970 UTC; days past a month's end run on into the next month; 0 for dates
// before 1970.
int64_t seconds_from_civil(int year, int month, int day, int hour, int minute);
// "%04d-%02d-%02d %02d:%02d" in UTC.
std::string format_date_time(int64_t seconds);
// Reads "%d-%d-%d %d:%d" (hour and minute may be missing); false for years outside 1970..2200,
// months outside 1..12, days outside 1..31, hours above 23 or minutes above 59.
bool parse_date_time(std::string_view text, int64_t& seconds);

int days_in_month(int year, int month);
bool is_leap_year(int year);

}  // namespace lkv
