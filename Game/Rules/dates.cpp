/*
 * Converts between seconds since 1970 and calendar fields with integer arithmetic, and reads and
 * prints dates as text. Both conversions go through a day number, split into 400-year eras of
 * 146097 days with years counted from March. format_date_time builds on civil_from_seconds, and
 * parse_date_time checks its fields before calling seconds_from_civil.
 */
#include "Game/Rules/dates.h"

#include "Engine/Core/strings.h"

namespace lkv {

namespace {

constexpr int64_t kDay = 86400;

// Days from 1970-01-01 to a proleptic Gregorian date (month 1..12; the day may run over).
int64_t days_from_civil(int64_t y, int m, int64_t d) {
    // January and February count with the previous year, which puts the leap day at the end of the
    // year.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                    // 0..399
    const int64_t mp = (m + 9) % 12;                                      // March = 0
    // (153 * mp + 2) / 5 gives the days before a month: 0 for March, 31 for April, 61 for May.
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;                       // 0..365 (and beyond)
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
    return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10,
// which is 1 January, and the January correction turns 1969 into 1970.
void civil_from_days(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

CivilTime civil_from_seconds(int64_t seconds) {
    CivilTime t;
    int64_t days = seconds / kDay;
    int64_t rest = seconds % kDay;
    // Division truncates toward zero, so -1 gives day 0 and rest -1; this makes it day -1 and
    // second 86399.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    // days % 7 lies in -6..6, so adding 11 keeps it positive; day 0 gives 11 % 7 = 4.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return t;
}

int64_t seconds_from_civil(int year, int month, int day, int hour, int minute) {
    if (month < 1 || month > 12) return 0;
    const int64_t s = days_from_civil(year, month, day) * kDay + int64_t{hour} * 3600 + int64_t{minute} * 60;
    return s < 0 ? 0 : s;
}

std::string format_date_time(int64_t seconds) {
    const CivilTime t = civil_from_seconds(seconds);
    return eng::format("%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}

bool parse_date_time(std::string_view text, int64_t& seconds) {
    // The fields of "%d-%d-%d %d:%d" in order, as scanf would take them; numbers too long for
    // any valid field stop the reading.
    size_t at = 0;
    auto space = [&] {
        while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    };
    auto number = [&](int& out) {
        space();
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        size_t digits = 0;
        int64_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Any nine-digit number fits a 32-bit int, so the cast below keeps its value.
            if (++digits > 9) return false;
            v = v * 10 + (text[at++] - '0');
        }
        if (digits == 0) return false;
        out = static_cast<int>(negative ? -v : v);
        return true;
    };
    auto literal = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    int n = 0;
    if (number(y)) {
        ++n;
        if (literal('-') && number(mo)) {
            ++n;
            if (literal('-') && number(d)) {
                ++n;
                // A failed read here leaves n at 3, so the date stands alone and the time becomes
                // 00:00.
                if (number(h)) {
                    ++n;
                    if (literal(':') && number(mi)) ++n;
                }
            }
        }
    }
    if (n < 3) return false;
    if (n < 4) h = 0;
    if (n < 5) mi = 0;
    // The day is checked against 31 whatever the month, so 2024-02-30 passes and becomes 1 March.
    if (y < 1970 || y > 2200 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) {
        return false;
    }
    // Written on success alone; a refused text leaves the caller's value as it was.
    seconds = seconds_from_civil(y, mo, d, h, mi);
    return true;
}

}  // namespace lkv
