/*
 * Checks the ban and mute texts around the seconds where the answers change, with a fixed now
 * passed in instead of a clock. The store's dirty list shows whether a check touched the account:
 * running bans leave it empty, while an ended ban or server mute puts the soldier's id in it.
 */
#include "Game/Server/Core/bans.h"

#include <gtest/gtest.h>

namespace lkvs {
namespace {

TEST(SpanText, Boundaries) {
    // Both sides of each change of unit: 3599 s is the last value in minutes, 3600 s the first in
    // hours. 172799 s is one second short of two days and rounds down to 1.
    const struct {
        uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1 minute(s)"},       {59, "1 minute(s)"},    {61, "1 minute(s)"},      {3599, "59 minute(s)"},
        {3600, "1 hour(s)"},      {86399, "23 hour(s)"},  {86400, "1 day(s)"},      {90000, "1 day(s)"},
        {172799, "1 day(s)"},     {172800, "2 day(s)"},
    };
    for (const auto& c : cases) EXPECT_EQ(span_text(c.seconds), c.text) << c.seconds;
}

TEST(BanText, RunningBansAndTheirTexts) {
    AccountStore store;
    const uint64_t now = 1'700'000'000;
    const struct {
        uint64_t until;
        const char* reason;
        const char* text;
    } cases[] = {
        {0, "", ""},
        {kBanForever, "cheating", "You are banned from this server for good: cheating"},
        {kBanForever, "", "You are banned from this server for good."},
        {now + 90000, "", "You are banned from this server for another 1 day(s)."},
        {now + 30, "spam", "You are banned from this server for another 1 minute(s): spam"},
    };
    for (const auto& c : cases) {
        // A new soldier for each case but one shared store, so the check after the loop covers the
        // whole table.
        Soldier s;
        s.id = 9;
        s.banned_until = c.until;
        s.ban_reason = c.reason;
        EXPECT_EQ(ban_text(s, store, now), c.text) << c.until;
        EXPECT_EQ(s.banned_until, c.until);
    }
    EXPECT_TRUE(store.dirty().empty());
}

TEST(BanText, AnEndedBanIsClearedAndSaved) {
    AccountStore store;
    Soldier s;
    s.id = 9;
    s.banned_until = 1000;
    s.ban_reason = "old";
    // The end second itself already counts as ended.
    EXPECT_EQ(ban_text(s, store, 1000), "");
    EXPECT_EQ(s.banned_until, 0u);
    EXPECT_EQ(s.ban_reason, "");
    EXPECT_EQ(store.dirty(), std::vector<uint64_t>{9});
}

TEST(Mutes, WebServiceAndServerMutes) {
    AccountStore store;
    Soldier s;
    s.id = 4;
    s.muted_until = 2000;  // the web service's
    s.server_muted_until = 0;
    EXPECT_TRUE(is_muted(s, store, 1999));  // staff unmuting here leaves the service's mute
    EXPECT_FALSE(is_muted(s, store, 2000));
    EXPECT_TRUE(store.dirty().empty());

    s.server_muted_until = 3000;
    EXPECT_TRUE(is_muted(s, store, 2999));
    // The later end counts, 3000 and not 2000; the 1 s left rounds up to a minute.
    EXPECT_EQ(mute_notice(s, 2999), "You are muted for another 1 minute(s).");
    EXPECT_EQ(mute_notice(s, 2879), "You are muted for another 3 minute(s).");  // 121 s: a part minute counts
    EXPECT_FALSE(is_muted(s, store, 3000));
    EXPECT_EQ(s.server_muted_until, 0u);
    EXPECT_EQ(store.dirty(), std::vector<uint64_t>{4});
}

TEST(Mutes, GlobalChat) {
    Soldier s;
    EXPECT_EQ(global_chat_notice(s, 100), "");
    s.global_chat_muted_until = 100 + 3600;
    EXPECT_EQ(global_chat_notice(s, 100), "You are off global chat for another 60 minute(s).");
    // One second before the end at 3700 still reads as a whole minute.
    EXPECT_EQ(global_chat_notice(s, 3699), "You are off global chat for another 1 minute(s).");
    EXPECT_EQ(global_chat_notice(s, 3700), "");
    EXPECT_EQ(s.global_chat_muted_until, 3700u);  // stays stored until staff lift it
}

}  // namespace
}  // namespace lkvs
