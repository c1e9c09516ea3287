// The staff panel's rules without drawing: tabs, wrapping, confirmations, the Accounts tab's
// targets and edits, time texts, the channel and games editors' arithmetic, the Servers rights.
#include "Game/UI/Staff/staff_logic.h"

#include <gtest/gtest.h>

#include "Game/Client/App/ui_state.h"

namespace lkv {
namespace {

// Pins the panel's plain functions with fixed inputs and exact results, with no App, window or
// server behind them. Clock values are passed in as numbers, so a limit such as 3 s or 120 s is
// met exactly and without waiting. Tables of cases carry the rules that depend on several inputs
// at once. The confirmation test keeps one UiState and the games test edits copies of one
// GamesConfig, so the order of their lines matters: each step starts from what the one before
// left.
TEST(StaffTabs, WhoSeesWhichTabsAndHowWide) {
    struct Case {
        StaffTabRights rights;
        std::vector<int32_t> tabs;
    };
    // The rights stand in the order channels, games, global role, staff level. The expected lists
    // also fix the order of the buttons, since the vectors are compared element by element.
    const Case cases[] = {
        {{false, false, 0, 1}, {TabReports, TabAccounts, TabRecordings}},
        {{true, true, 3, 4},
         {TabReports, TabAccounts, TabRecordings, TabChannels, TabGames, TabEvents, TabRewards, TabShop, TabServers}},
        // A global Moderator sees Servers but neither Events nor Rewards; Shop follows the level alone.
        {{false, false, 1, 1}, {TabReports, TabAccounts, TabRecordings, TabServers}},
        {{false, false, 0, 2}, {TabReports, TabAccounts, TabRecordings, TabShop}},
        {{false, false, 2, 1}, {TabReports, TabAccounts, TabRecordings, TabEvents, TabRewards, TabServers}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_staff_tabs(c.rights), c.tabs);
    EXPECT_FLOAT_EQ(staff_tab_width(3), 102);
    // Nine tabs share 812 units: 812 / 9 = 90.22, so a bar starting at 106 ends at 918.
    EXPECT_NEAR(staff_tab_width(9), 90.22f, 0.01f);
    // The server takes away channel editing while the tab is open: Reports is drawn.
    const std::vector<int32_t> without = shown_staff_tabs({false, false, 0, 3});
    EXPECT_EQ(staff_tab_in_effect(TabChannels, without), TabReports);
    EXPECT_EQ(staff_tab_in_effect(TabRecordings, without), TabRecordings);
}

// Each pair is the start and length of a line in bytes. The space a line breaks at belongs to
// neither line: "hello" is {0, 5} and "world" starts at 6.
TEST(StaffWrap, BreaksAtSpacesThenAtTheWidthAndStopsAtTheLineCount) {
    using Lines = std::vector<std::pair<size_t, size_t>>;
    // 65 units: 10 characters a line.
    EXPECT_EQ(staff_wrap("hello world again", 0, 65, 3), (Lines{{0, 5}, {6, 5}, {12, 5}}));
    EXPECT_EQ(staff_wrap("abcdefghijklmnopqrstuvwxyz", 0, 65, 5), (Lines{{0, 10}, {10, 10}, {20, 6}}));
    // With the lines used up, the last 6 letters are dropped and nothing marks the cut.
    EXPECT_EQ(staff_wrap("abcdefghijklmnopqrstuvwxyz", 0, 65, 2), (Lines{{0, 10}, {10, 10}}));
    EXPECT_TRUE(staff_wrap("anything", 0, 65, 0).empty());
    EXPECT_TRUE(staff_wrap("", 0, 65, 3).empty());
    // A narrow box still takes 10 characters; a cut never splits a character.
    EXPECT_EQ(staff_wrap("abcdefghijkl", 0, 10, 2), (Lines{{0, 10}, {10, 2}}));
    const std::string accents = "aaaaaaaaa\xc3\xa9\xc3\xa9";  // the 10th byte starts a two-byte letter
    // The text is 9 + 2 + 2 = 13 bytes. A cut at 10 would fall inside the first accented letter,
    // so the line ends at 9 and the other 4 bytes go to the next.
    EXPECT_EQ(staff_wrap(accents, 0, 65, 3), (Lines{{0, 9}, {9, 4}}));
}

// One slot holds the armed action and its time. Arming another action replaces it, and a click
// confirms when its text equals the armed one and less than 3 s have passed.
TEST(StaffConfirm, EachActionAndTargetArmsOnItsOwn) {
    UiState ui;
    EXPECT_FALSE(staff_confirm_click(ui, "delete:5", 100));  // arms
    EXPECT_TRUE(staff_confirming(ui, "delete:5", 101));
    // Close within 3 s of arming Delete only arms Close.
    EXPECT_FALSE(staff_confirm_click(ui, "close:12", 101));
    EXPECT_FALSE(staff_confirming(ui, "delete:5", 101.5));
    EXPECT_TRUE(staff_confirm_click(ui, "close:12", 102));
    // Confirming sets the time back to -10, already more than 3 s before time 0, so a further
    // click has to arm again.
    EXPECT_EQ(ui.staff_confirm_at, -10);
    // The same button on another channel is another action.
    EXPECT_FALSE(staff_confirm_click(ui, "delete:5", 200));
    EXPECT_FALSE(staff_confirm_click(ui, "delete:6", 200.5));
    // 3 s or more after the first click only arms again.
    EXPECT_FALSE(staff_confirm_click(ui, "delete:6", 203.5));
    // The click at 203.5 came exactly 3 s after 200.5, so it armed anew; this one is 0.5 s after
    // that and confirms.
    EXPECT_TRUE(staff_confirm_click(ui, "delete:6", 204));
}

// After a leading '#' the digits are the target and the rest is dropped; no digit there gives an
// empty target. Text without '#' passes unchanged.
TEST(StaffAccounts, EveryServerTargets) {
    EXPECT_EQ(every_server_target("#1234 name"), "1234");
    EXPECT_EQ(every_server_target("#"), "");
    EXPECT_EQ(every_server_target("#x9"), "");
    EXPECT_EQ(every_server_target("plain"), "plain");
}

TEST(StaffAccounts, EditParsing) {
    // Finds an entry by its code, not its place in the table. A missing code fails the test but
    // still returns an empty entry, so the remaining cases run.
    const auto entry = [](bool every, uint8_t code) {
        for (const StaffEditEntry& e : staff_edit_table(every))
            if (e.code == code) return e;
        ADD_FAILURE() << "no entry " << int(code);
        return StaffEditEntry{};
    };
    struct Case {
        bool every;
        uint8_t code;
        const char* text;
        bool ok;
        uint32_t value;
        const char* sent_text;
    };
    // Code 1 takes the whole text as a number but sends it as typed, spaces included. Code 4
    // splits a first word from the number after it: "A009 30" sends "A009" with 30. The largest
    // number is 4294967295 for every server and 2147483647 for this one.
    const Case cases[] = {
        {true, 1, "500", true, 500, "500"},
        {true, 1, " 42 ", true, 42, " 42 "},
        {true, 1, "abc", false, 0, ""},
        {true, 1, "-5", false, 0, ""},
        {true, 1, "", false, 0, ""},
        {true, 1, "4294967295", true, 4294967295u, "4294967295"},
        {true, 1, "5000000000", false, 0, ""},  // would wrap in 32 bits
        {true, 4, "A009 30", true, 30, "A009"},
        {true, 4, "A009  0", true, 0, "A009"},  // an explicit 0 days: for good
        {true, 4, "A009", false, 0, "A009"},    // days missing
        {true, 4, "A009 x", false, 0, "A009"},
        {true, 4, "A009 1 2", false, 0, "A009"},
        {true, 10, "left over", true, 0, "left over"},  // Clear loadout has no box: the text as it was
        {true, 0, "  ", false, 0, "  "},
        {true, 0, "Newname", true, 0, "Newname"},
        {false, 4, "x:p:gun 7", true, 7, "x:p:gun"},
        {false, 4, "x:p:gun 2147483648", false, 0, "x:p:gun"},  // this server's value is 31 bits
        {false, 10, "", true, 0, ""},
    };
    for (const Case& c : cases) {
        const StaffEditParse p = parse_staff_edit(entry(c.every, c.code), c.text, c.every);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        // A refused edit is checked just for having a reason to show; the value and text in its
        // row are not compared.
        if (p.ok) {
            EXPECT_EQ(p.value, c.value) << c.text;
            EXPECT_EQ(p.text, c.sent_text) << c.text;
        } else {
            EXPECT_STRNE(p.why, "") << c.text;
        }
    }
    EXPECT_EQ(staff_edit_table(true).size(), 14u);
    EXPECT_EQ(staff_edit_table(false).size(), 7u);
}

TEST(StaffAccounts, KickAndSteppers) {
    EXPECT_TRUE(staff_kick_enabled(true, false));
    EXPECT_FALSE(staff_kick_enabled(false, false));
    EXPECT_STREQ(staff_kick_hint(false, false), "They are not online.");
    EXPECT_STREQ(staff_kick_hint(false, true), "Put them off the server now.");
    EXPECT_EQ(wrap_step(0, -1, 4), 3);
    EXPECT_EQ(wrap_step(4, 1, 5), 0);
    // An index outside the list goes to 0 even with no step; a plain remainder would give 99 % 5 =
    // 4.
    EXPECT_EQ(wrap_step(99, 0, 5), 0);
    EXPECT_EQ(kBanLengths[4].seconds, 0u);  // "For good" sends 0
}

TEST(StaffTimes, LeftAndLengths) {
    EXPECT_EQ(staff_time_left(59), "0m 59s");
    EXPECT_EQ(staff_time_left(3600), "1h 0m");
    // 90061 s is 1 day, 1 hour, 1 minute and 1 second; the two largest units are shown and the
    // rest is cut.
    EXPECT_EQ(staff_time_left(90061), "1d 1h");
    EXPECT_EQ(staff_match_length(90), "1m 30s");
    EXPECT_EQ(staff_match_length(7200), "2h 0m");
    EXPECT_EQ(staff_local_date(0), "-");
    // The text depends on the machine's time zone, so its length is what can be compared.
    EXPECT_EQ(staff_local_date(1700000000).size(), 16u);
}

TEST(StaffChannels, NewIdsOrdersSoldiersAndMaps) {
    const auto channels = [](std::vector<int> ids) {
        std::vector<proto::ChannelInfo> out;
        for (int id : ids) {
            proto::ChannelInfo c;
            c.id = uint8_t(id);
            out.push_back(c);
        }
        return out;
    };
    // The lowest free id is taken, so the gap at 3 comes before 5. Ids end at 64, and with 1 to 64
    // all in use there is none to give.
    EXPECT_EQ(new_channel_id(channels({1, 2, 4})), 3);
    std::vector<int> most;
    for (int i = 1; i <= 63; ++i) most.push_back(i);
    EXPECT_EQ(new_channel_id(channels(most)), 64);
    most.push_back(64);
    EXPECT_FALSE(new_channel_id(channels(most)));
    const ChannelInfo made = new_channel(3, 2);
    EXPECT_EQ(made.name, "New Channel");
    EXPECT_EQ(made.capacity, 100);
    EXPECT_EQ(made.order, 3);
    // The order is one more than the second argument, held to 255 so that it fits a byte: 2 gives
    // 3, while 400 would give 401.
    EXPECT_EQ(new_channel(64, 400).order, 255);

    // Rows count from 0 and orders from 1, so row 2 holds order 3 and its neighbours are 2 and 4.
    EXPECT_EQ(move_up_order(2), 2);    // one place up from the third row
    EXPECT_EQ(move_down_order(2), 4);  // one place down

    struct Step {
        uint16_t from;
        int step;
        uint16_t to;
    };
    // The starting value picks the size of the step: 5 below 100, 10 from 100 on. So 95 goes up to
    // 100, but 100 goes down to 90. Results are held within 5 to 512.
    for (const Step s : {Step{95, 1, 100}, Step{100, 1, 110}, Step{100, -1, 90}, Step{5, -1, 5}, Step{510, 1, 512},
                         Step{10, -1, 5}}) {
        EXPECT_EQ(step_capacity(s.from, s.step), s.to) << s.from << " " << s.step;
    }

    EXPECT_EQ(parse_channel_maps(" Town , ,DOCK,,  ship "), (std::vector<std::string>{"town", "dock", "ship"}));
    EXPECT_TRUE(parse_channel_maps(",,, ,").empty());
    std::string many;
    for (int i = 0; i < 70; ++i) many += "m" + std::to_string(i) + ",";
    // The 64 names kept are the first ones, m0 to m63; m64 to m69 and the long name at the end are
    // left out.
    const std::vector<std::string> kept = parse_channel_maps(many + std::string(40, 'k'));
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.back(), "m63");
    EXPECT_EQ(parse_channel_maps(std::string(40, 'K')).front(), std::string(32, 'k'));
}

TEST(StaffGames, ChangedCopiesAndMapSwitches) {
    GamesConfig server;
    server.modes_off = 0x2;
    server.maps_off = {"dock"};
    GamesConfig copy = server;
    EXPECT_TRUE(games_unchanged(copy, server));
    toggle_map(copy, "town");  // off
    EXPECT_FALSE(games_unchanged(copy, server));
    toggle_map(copy, "town");  // and on again
    EXPECT_TRUE(games_unchanged(copy, server));
    copy.maps_off = {"dock", "dock"};
    toggle_map(copy, "dock");  // every copy goes
    EXPECT_TRUE(copy.maps_off.empty());
    copy.modes_off = 0;
    EXPECT_FALSE(games_unchanged(copy, server));
    EXPECT_EQ(modes_played(0), 12);
    // 0x7FF switches off bits 0 to 10, which leaves bit 11 as the one mode of 12 still played.
    EXPECT_EQ(modes_played(0x7FF), 1);  // the last mode on: its box is disabled
    EXPECT_EQ(modes_played(0xF7FF), 1);  // bits above 11 are no modes
    GamesConfig full;
    for (int i = 0; i < 256; ++i) full.maps_off.push_back("m" + std::to_string(i));
    toggle_map(full, "another");
    // The list of switched-off maps is full at 256, so switching off one more changes nothing.
    EXPECT_EQ(full.maps_off.size(), 256u);
    // The search text is trimmed and compared without regard to case, and may be a part of the
    // title.
    EXPECT_TRUE(map_matches(" TOW ", "Old Town", "k1"));
    EXPECT_TRUE(map_matches("k1", "Old Town", "k1"));
    EXPECT_FALSE(map_matches("dock", "Old Town", "k1"));
}

TEST(StaffServers, RightsTiersAndBeating) {
    struct Case {
        int g;
        bool tier, keep_open, key, close;
        int32_t max_tier;
    };
    // The tier limit does not grow with each role: 1 and 2 both stop at tier 1, and 3 reaches tier
    // 2.
    for (const Case c : {Case{1, false, false, false, false, 1}, Case{2, true, true, false, true, 1},
                         Case{3, true, true, true, true, 2}}) {
        const ServerRights r = server_rights(c.g);
        EXPECT_EQ(r.tier, c.tier) << c.g;
        EXPECT_EQ(r.keep_open, c.keep_open) << c.g;
        EXPECT_EQ(r.key, c.key) << c.g;
        EXPECT_EQ(r.close, c.close) << c.g;
        EXPECT_EQ(max_tier_for(c.g), c.max_tier);
    }
    EXPECT_EQ(step_tier(1, 1, 2), 1);  // a Game Master's stepper stops at Verified
    EXPECT_EQ(step_tier(1, 1, 3), 2);
    EXPECT_EQ(step_tier(0, -1, 3), 0);
    EXPECT_STREQ(server_tier_name(7), "Official");
    // A server counts as beating for less than 120 s after its last beat: 119 s passes, 120 s does
    // not.
    EXPECT_TRUE(server_beating(1000, 1119));
    EXPECT_FALSE(server_beating(1000, 1120));
    EXPECT_TRUE(server_beating(5000, 1000));  // a beat in the future
    // A beat time of 0 means no beat at all, although 10 s would be recent enough.
    EXPECT_FALSE(server_beating(0, 10));
    EXPECT_EQ(staff_trimmed(" \t x \r\n"), "x");
}

}  // namespace
}  // namespace lkv
