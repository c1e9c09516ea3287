/*
 * Pins down the entry rule, its refusal sentences and short texts, the clamping done by validate,
 * the default list and the server's mode and map switches. In the entry tables, rows pass through
 * the channel helper, and an empty expected sentence means admission. Expected rank texts are
 * built from rank_name and rank_short_name, so renaming a rank doesn't break them.
 */
#include "Game/Rules/channels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Game/Rules/ranks.h"

namespace lkv {
namespace {

// Sets the fields the entry tests vary; the name Rookies appears in the refusal sentences, so
// changing it breaks the expected strings.
ChannelInfo channel(int min_rank, int max_rank, float min_kd) {
    ChannelInfo c;
    c.id = 3;
    c.name = "Rookies";
    c.min_rank = min_rank;
    c.max_rank = max_rank;
    c.min_kd = min_kd;
    return c;
}

TEST(Channels, EntryChecksAndTheirSentences) {
    // Rank 11 is max_rank + 1 for the 0 to 10 rows, and rank 4 is min_rank - 1 for the 5 to 74
    // rows.
    const std::string below = std::string("Rookies is for soldiers below ") + rank_name(11) + ".";
    const std::string above = std::string("Rookies is for soldiers above ") + rank_name(4) + ".";
    struct Case {
        int min_rank, max_rank;
        float min_kd;
        int rank;
        float kd;
        std::string want;  // empty when admitted
    };
    // Rows sit on both sides of a limit: rank 10 enters and 11 doesn't, a K/D of 1.5 enters and
    // 1.49 doesn't. The NaN row guards the negated comparison.
    const Case cases[] = {
        {0, 74, 0, 0, 0, ""},
        {0, 74, 0, 74, 0, ""},
        {0, 10, 0, 10, 0, ""},
        {0, 10, 0, 11, 0, below},
        {5, 74, 0, 5, 0, ""},
        {5, 74, 0, 4, 0, above},
        {0, 74, 1.5f, 0, 1.5f, ""},
        {0, 74, 1.5f, 0, 1.49f, "Rookies needs a K/D over 1.5."},
        {0, 74, 1.5f, 0, NAN, "Rookies needs a K/D over 1.5."},
        {5, 10, 2, 20, 0, below},  // the rank rule is named first
    };
    for (const Case& c : cases) {
        std::string reason;
        const bool ok = channel(c.min_rank, c.max_rank, c.min_kd).check_entry(c.rank, c.kd, &reason);
        EXPECT_EQ(ok, c.want.empty()) << c.rank << " " << c.kd;
        if (!ok) {
            EXPECT_EQ(reason, c.want);
        }
    }
    EXPECT_TRUE(ChannelInfo::check_entry(channel(0, 74, 0), 3, 0, nullptr));
}

TEST(Channels, EntryTexts) {
    struct Case {
        int min_rank, max_rank;
        float min_kd;
        std::string want;
    };
    // 1.25 is exact in binary and a tie at one decimal, so it prints as 1.2 when ties round to
    // even. The last row sets both a rank limit and a floor, and the rank text wins.
    const Case cases[] = {
        {0, 74, 0, "Free"},
        {0, 14, 0, std::string("Below ") + rank_short_name(15)},
        {15, 74, 0, std::string("Above ") + rank_short_name(14)},
        {3, 29, 0, std::string(rank_short_name(3)) + " to " + rank_short_name(29)},
        {0, 74, 1.25f, "K/D over 1.2"},
        {0, 74, 2, "K/D over 2.0"},
        {0, 14, 2, std::string("Below ") + rank_short_name(15)},
    };
    for (const Case& c : cases) {
        const std::string text = channel(c.min_rank, c.max_rank, c.min_kd).entry_text();
        EXPECT_EQ(text, c.want);
        EXPECT_LE(text.size(), 32u);
    }
}

TEST(Channels, ValidateRefusesWithReasonsAndNormalises) {
    struct Case {
        uint8_t id;
        const char* name;
        int min_rank, max_rank;
        const char* reason;
    };
    // The last name holds nothing but spaces and control characters, so cleaning leaves it empty.
    const Case refused[] = {
        {0, "A", 0, 74, "A channel's number is 1 to 64."},
        {65, "A", 0, 74, "A channel's number is 1 to 64."},
        {1, "A", 20, 10, "The lowest rank allowed is above the highest."},
        {1, " \x01\t ", 0, 74, "A channel needs a name."},
    };
    for (const Case& c : refused) {
        ChannelInfo ch;
        ch.id = c.id;
        ch.name = c.name;
        ch.min_rank = c.min_rank;
        ch.max_rank = c.max_rank;
        const ChannelInfo before = ch;
        std::string reason;
        EXPECT_FALSE(ch.validate(100, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(ch.name, before.name);  // untouched on refusal
    }

    ChannelInfo ch;
    // 64 is the highest id accepted; the fields set below it start outside their limits or
    // unclean, so one call covers each adjustment.
    ch.id = 64;
    ch.name = "  Free\x7F Fire  ";
    ch.kind = 9;
    ch.min_rank = -4;
    ch.max_rank = 90;
    ch.min_kd = 25;
    ch.capacity = 500;
    ch.maps = {"Missile", "", " crossroad ", "MISSILE", "killhouse"};
    std::string reason;
    ASSERT_TRUE(ChannelInfo::validate(ch, 40, &reason)) << reason;
    EXPECT_EQ(ch.name, "Free Fire");
    EXPECT_EQ(ch.kind, 5);
    EXPECT_EQ(ch.min_rank, 0);
    EXPECT_EQ(ch.max_rank, 74);
    EXPECT_EQ(ch.min_kd, 10.0f);
    EXPECT_EQ(ch.capacity, 40);
    EXPECT_EQ(ch.maps, (std::vector<std::string>{"missile", "crossroad", "killhouse"}));

    // Zero slots must still leave a capacity of one, and a NaN floor must turn into none instead
    // of surviving the clamp.
    ch.capacity = 0;
    ch.min_kd = NAN;
    ASSERT_TRUE(ch.validate(0, &reason));
    EXPECT_EQ(ch.capacity, 1);
    EXPECT_EQ(ch.min_kd, 0.0f);
}

TEST(Channels, DefaultsAreThirteenValidChannels) {
    auto list = default_channels();
    ASSERT_EQ(list.size(), 13u);
    for (size_t i = 0; i < list.size(); ++i) {
        ChannelInfo c = list[i];
        std::string reason;
        EXPECT_TRUE(c.validate(300, &reason)) << reason;
        EXPECT_EQ(c.id, i + 1);
        EXPECT_LE(list[i].entry_text().size(), 32u);
    }
}

TEST(Channels, GamesConfig) {
    GamesConfig g;
    // Bits 12 to 15 lie outside the 12 modes, so the mask leaves 0x000F.
    g.modes_off = 0xF00F;
    g.maps_off = {" Missile ", "", "killhouse", "KILLHOUSE", "allrandom"};
    g.normalize();
    EXPECT_EQ(g.modes_off, 0x000F);
    EXPECT_EQ(g.maps_off, (std::vector<std::string>{"missile", "killhouse", "allrandom"}));
    EXPECT_FALSE(g.map_on("missile"));
    EXPECT_TRUE(g.map_on("Missile"));  // exact comparison
    EXPECT_TRUE(g.map_on("crossroad"));
    // Still on although maps_off contains it.
    EXPECT_TRUE(g.map_on("allrandom"));
    EXPECT_TRUE(g.map_on("hotrandom"));
    EXPECT_FALSE(g.mode_on(0));
    EXPECT_TRUE(g.mode_on(4));
    // Bit 12 was cleared, yet mode 12 is off because it is out of range.
    EXPECT_FALSE(g.mode_on(12));
}

}  // namespace
}  // namespace lkv
