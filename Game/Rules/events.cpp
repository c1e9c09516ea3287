/*
 * Works out when timed events run and fills in ready-made ones. An event holds one window, from
 * start up to but not including end, in seconds, and a repeat kind; next_start and running_window
 * derive the occurrence around a given time from these alone, keeping no state. builtin_event
 * picks that first window from the calendar around its time argument, so its result can go
 * straight to the two queries. Both treat a disabled event, or one whose start is not before its
 * end, as having no occurrence.
 */
#include "Game/Rules/dates.h"
#include "Game/Rules/names.h"
#include "Game/Rules/rewards.h"
#include "Game/Rules/sprays.h"

namespace lkv {

namespace {

constexpr uint64_t kWeek = 604800;
constexpr uint64_t kLongestYearWindow = 31622400;  // 366 days

// The start's month, day, hour and minute in another year (29 February as 28 in other years).
uint64_t same_moment_in(uint64_t start, int year) {
    const CivilTime t = civil_from_seconds(static_cast<int64_t>(start));
    int day = t.day;
    // Keeps seconds_from_civil from being asked for a date that does not exist. A start on 29
    // February 2024 becomes 28 February in 2025, and is the 29th again in 2028.
    if (t.month == 2 && day == 29 && !is_leap_year(year)) day = 28;
    return static_cast<uint64_t>(seconds_from_civil(year, t.month, day, t.hour, t.minute));
}

int year_of(uint64_t time) { return civil_from_seconds(static_cast<int64_t>(time)).year; }

uint64_t at(int year, int month, int day) {
    return static_cast<uint64_t>(seconds_from_civil(year, month, day, 0, 0));
}

// Easter Sunday of a Gregorian year (the anonymous computus).
void easter(int year, int& month, int& day) {
    // For 2024, a = 10, h = 4, l = 5 and m = 0, so the final sum is 123: 123 / 31 is month 3 and
    // 123 % 31 + 1 is day 31, giving 31 March. The dropped fractions of the integer divisions are
    // part of the method.
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    month = (h + l - 7 * m + 114) / 31;
    day = (h + l - 7 * m + 114) % 31 + 1;
}

RewardsConfig::Quest event_quest(uint16_t id, uint8_t goal, uint16_t target, uint32_t sp, uint32_t xp) {
    RewardsConfig::Quest q;
    q.id = id;
    q.goal = goal;
    q.target = target;
    q.sp = sp;
    q.xp = xp;
    return q;
}

}  // namespace

// Gives the first start strictly after now, or 0 when there is none; a start equal to now counts
// as already begun. The length limits of running_window are not applied here.
uint64_t RewardsConfig::Event::next_start(uint64_t now) const {
    if (!enabled || start >= end) return 0;
    switch (repeat) {
        case Once: return now < start ? start : 0;
        case EveryWeek:
            if (now < start) return start;
            // From 6 January 2024 to noon on 14 January is 8.5 days, so 1 whole week; one more
            // leads to 20 January. The check above keeps the unsigned now - start from wrapping.
            return start + ((now - start) / kWeek + 1) * kWeek;
        case EveryYear: {
            const int year = year_of(now);
            const uint64_t this_year = same_moment_in(start, year);
            return this_year > now ? this_year : same_moment_in(start, year + 1);
        }
        default: return 0;
    }
}

bool RewardsConfig::Event::running_window(uint64_t now, uint64_t* window_start, uint64_t* window_end) const {
    if (!enabled || start >= end) return false;
    const uint64_t length = end - start;
    uint64_t ws = 0;
    switch (repeat) {
        case Once: ws = start; break;
        case EveryWeek:
            // A window longer than a week would overlap the next one, while one of exactly a week
            // runs on without a gap.
            if (length > kWeek || now < start) return false;
            ws = start + (now - start) / kWeek * kWeek;
            break;
        case EveryYear: {
            if (length > kLongestYearWindow) return false;
            const int year = year_of(now);
            ws = same_moment_in(start, year);
            // now may lie in a window that began last year. For 30 December to 3 January, on 2
            // January 2025 this year's start is still ahead, so 30 December 2024 is tried. If now
            // is past this year's window, last year's has ended too, and the check after the
            // switch answers false.
            if (now < ws || now >= ws + length) ws = same_moment_in(start, year - 1);
            break;
        }
        default: return false;
    }
    if (now < ws || now >= ws + length) return false;
    // Either pointer may be null, and neither target is written when the answer is false.
    if (window_start) *window_start = ws;
    if (window_end) *window_end = ws + length;
    return true;
}

RewardsConfig::Event builtin_event(uint8_t theme, uint64_t time) {
    // Seasons, bonuses and banners are placeholders of our own.
    RewardsConfig::Event e;
    e.theme = theme <= 8 ? theme : 0;
    e.repeat = RewardsConfig::EveryYear;
    e.enabled = true;
    e.sp_pct = 100;
    e.xp_pct = 100;
    e.drop_box = RewardsConfig::kNone;
    e.drop_permille = 0;
    e.name = event_theme_name(e.theme);
    const int year = year_of(time);
    const uint8_t gift = static_cast<uint8_t>(box_index("gift"));
    switch (e.theme) {
        case 1:  // Christmas
            e.banner = "Merry Christmas! More SP and XP, and gifts after every match.";
            e.start = at(year, 12, 20);
            e.end = at(year, 12, 27);
            e.sp_pct = 150;
            e.xp_pct = 150;
            e.drop_box = gift;
            e.drop_permille = 50;
            e.sign_in_sp = 1000;
            e.quests = {event_quest(101, 1, 3, 1500, 500)};
            break;
        case 2:  // Halloween
            e.banner = "Happy Halloween! The undead walk, and so do the bonuses.";
            e.start = at(year, 10, 25);
            e.end = at(year, 11, 1);
            e.xp_pct = 200;
            e.drop_box = 2;
            e.drop_permille = 30;
            e.sign_in_sp = 500;
            e.quests = {event_quest(102, 4, 5, 1000, 500)};
            break;
        case 3: {  // Easter: Good Friday to the end of Easter Monday
            int month = 4, day = 1;
            easter(year, month, day);
            const uint64_t sunday = at(year, month, day);
            e.banner = "Happy Easter! Find the eggs in every match.";
            e.start = sunday - 2 * 86400;
            e.end = sunday + 2 * 86400;
            e.sp_pct = 150;
            e.drop_box = 0;
            e.drop_permille = 40;
            e.sign_in_sp = 500;
            break;
        }
        case 4:  // Valentine's
            e.banner = "Happy Valentine's Day! Play with a friend and share the bonus.";
            e.start = at(year, 2, 12);
            e.end = at(year, 2, 16);
            e.xp_pct = 150;
            e.sign_in_sp = 300;
            break;
        case 5:  // Summer
            e.banner = "Summer is here: more SP all season long.";
            e.start = at(year, 7, 1);
            e.end = at(year, 9, 1);
            e.sp_pct = 120;
            e.sign_in_sp = 200;
            break;
        case 6:  // New Year: over the year's end
            e.banner = "Happy New Year! Start it with double XP.";
            e.start = at(year, 12, 30);
            e.end = at(year + 1, 1, 3);
            e.xp_pct = 200;
            e.drop_box = gift;
            e.drop_permille = 50;
            e.sign_in_sp = 1000;
            break;
        case 7:  // Anniversary, once, for a week
            e.banner = "Happy anniversary, soldiers! A week of bonuses to celebrate.";
            e.repeat = RewardsConfig::Once;
            e.start = at(year, 3, 15);
            e.end = e.start + kWeek;
            e.sp_pct = 200;
            e.xp_pct = 200;
            e.drop_box = 3;
            e.drop_permille = 20;
            e.sign_in_sp = 2000;
            break;
        case 8: {  // Weekend: Saturday 00:00 to Monday 00:00, every week
            const CivilTime t = civil_from_seconds(static_cast<int64_t>(time));
            const uint64_t midnight = time - static_cast<uint64_t>(t.hour * 3600 + t.minute * 60 + t.second);
            // Sunday is 0, so Wednesday is 3 and lies 4 days after Saturday: 17 January 2024 leads
            // back to the 13th. Going back, not ahead, lets a weekend already under way run, as
            // running_window refuses a weekly event before its first start.
            const uint64_t back = static_cast<uint64_t>((t.weekday + 1) % 7);  // days since Saturday
            e.banner = "Weekend bonus: more SP until Monday.";
            e.repeat = RewardsConfig::EveryWeek;
            // In the first days of 1970 the Saturday before would fall below zero and wrap, so the
            // start is held at 0.
            e.start = midnight >= back * 86400 ? midnight - back * 86400 : 0;
            e.end = e.start + 2 * 86400;
            e.sp_pct = 130;
            break;
        }
        default: {  // its own: a plain event, once, three days from the next midnight
            // A time exactly at midnight still gives the following midnight.
            const uint64_t next_midnight = (time / 86400 + 1) * 86400;
            e.name = "Event";
            e.repeat = RewardsConfig::Once;
            e.start = next_midnight;
            e.end = next_midnight + 3 * 86400;
            break;
        }
    }
    return e;
}

}  // namespace lkv
