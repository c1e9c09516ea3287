/*
 * Runs chat messages through a test server and checks which peers receive a line, what that line
 * carries and which notices go back to the sender. Each test places its players in channels or
 * seats, sends encoded messages as one of them and reads the recorded traffic per peer id. Most of
 * the rules sit in tables whose rows are a setup, a message and its expected outcome. Time comes
 * from fields the tests set themselves, s.now for gaps and s.wall for mutes, so no test has to
 * wait. Where one server handles several lines in turn, s.sent is cleared in between so that old
 * traffic is not counted again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Game/Server/Core/social_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;

class ChatTest : public ::testing::Test {
protected:
    // The key is installed once before the first test of the suite and dropped after the last, so
    // the tests share it.
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

std::vector<uint8_t> chat(uint8_t scope, const std::string& text) {
    lkv::proto::Chat c;
    c.scope = scope;
    c.text = text;
    return lkv::proto::encode(c);
}

// Looks only at the ids passed in, so a peer left out of the list would go unnoticed. A set makes
// the comparison independent of order.
std::set<uint32_t> receivers(const Social& s, std::initializer_list<uint32_t> ids) {
    std::set<uint32_t> out;
    for (uint32_t id : ids) {
        if (!s.got<lkv::proto::ChatLine>(id).empty()) out.insert(id);
    }
    return out;
}

// Four players: Ana (1), Bo (2), Cy (3), Dee (4).
TEST_F(ChatTest, ScopesReachTheirReceivers) {
    using Setup = std::function<void(Social&)>;
    const Setup lobby = [](Social& s) {
        s.peer(1).channel = 1;
        s.peer(2).channel = 1;
        s.seat(s.room(5, 1), 3, 0);  // in a room of the same channel
        s.peer(4).channel = 2;
    };
    // Teams 0, 0, 1 and 3 give the sender's side one other member, one opponent and one observer
    // to tell apart.
    const Setup teams = [](Social& s) {
        Room& r = s.room(5, 1, 1);
        s.seat(r, 1, 0);
        s.seat(r, 2, 0);
        s.seat(r, 3, 1);
        s.seat(r, 4, 3);
    };
    const Setup unseated = [](Social& s) {
        Room& r = s.room(5, 1, 1);
        // The room is set without a seat, which is the case where chat finds the room but seat_of
        // finds nothing. Ana is therefore missing from her own line's receivers.
        s.peer(1).room = 5;
        s.peer(1).channel = 1;
        s.seat(r, 2, 0);
        s.seat(r, 3, 1);
    };
    const Setup blocked = [](Social& s) {
        // Blocks hold the soldier's id, not the peer id: 101 is Ana, who is peer 1.
        s.soldier(2).blocked.push_back(101);
        s.peer(3).global_chat_on = false;
    };
    const Setup blocked_staff = [](Social& s) {
        // A nonzero role here is what makes Ana staff, so Bo's block no longer stops her line.
        s.soldier(1).server_role = 1;
        s.soldier(2).blocked.push_back(101);
    };
    const Setup nowhere = [](Social&) {};
    const struct {
        const char* what;
        Setup setup;
        uint32_t from;
        uint8_t scope;
        std::set<uint32_t> reach;
        // This and the team are compared only for peers in reach, so their zeros in rows that
        // reach nobody are never checked.
        uint8_t line_scope;
        uint8_t team;
        Notes told;  // the sender's notices
    } cases[] = {
        {"lobby: channel members outside rooms", lobby, 1, 1, {1, 2}, 0, 2, {}},
        {"room: every seat", teams, 1, 1, {1, 2, 3, 4}, 1, 0, {}},
        {"side: the sender's team", teams, 1, 3, {1, 2}, 3, 0, {}},
        {"side from an observer: observers", teams, 4, 3, {4}, 3, 3, {}},
        {"side without a seat: the whole room", unseated, 1, 3, {2, 3}, 3, 2, {}},
        {"whisper: pointed elsewhere", teams, 1, 4, {}, 0, 0,
         {{0, "Whispers and clan chat go through Quorvane, not this server."}}},
        {"clan: pointed elsewhere", lobby, 1, 6, {}, 0, 0,
         {{0, "Whispers and clan chat go through Quorvane, not this server."}}},
        {"global: everyone", teams, 3, 7, {1, 2, 3, 4}, 7, 2, {}},
        {"global: blocks and switched-off receivers", blocked, 1, 7, {1, 4}, 7, 2, {}},
        {"global: staff pass blocks", blocked_staff, 1, 7, {1, 2, 3, 4}, 7, 2, {}},
        {"no channel: nothing", nowhere, 1, 0, {}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Social s;
        s.start();
        s.players({"Ana", "Bo", "Cy", "Dee"});
        // Every sender has a clan, so the empty clan expected outside global chat shows that only
        // global lines carry it.
        s.soldier(c.from).clan_name = "Owls";
        c.setup(s);
        // The control bytes must vanish without leaving a gap and both ends must be trimmed, which
        // leaves "hello there".
        s.send(c.from, chat(c.scope, "  hello\x01 there \x7f "));
        EXPECT_EQ(receivers(s, {1, 2, 3, 4}), c.reach) << c.what;
        for (uint32_t id : c.reach) {
            const auto lines = s.got<lkv::proto::ChatLine>(id);
            // Must be an ASSERT, because the checks below index lines[0].
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0].text, "hello there") << c.what;
            EXPECT_EQ(lines[0].scope, c.line_scope) << c.what;
            EXPECT_EQ(lines[0].team, c.team) << c.what;
            EXPECT_EQ(lines[0].clan, c.scope == 7 ? "Owls" : "") << c.what;
            EXPECT_EQ(lines[0].sender, s.soldier(c.from).code_name) << c.what;
        }
        EXPECT_EQ(s.notices(c.from), c.told) << c.what;
    }
}

// The streak is 6 after the line at 2.5. The refusal at 3.0 makes it 7, the line at 3.7 makes it
// 8, and 4.0 is refused because it is 0.3 s after 3.7. At 7.5 the gap is 3.8 s, so the streak
// restarts at 1 and six lines pass before 8.1 fails.
TEST_F(ChatTest, FloodIsCaughtAtTheSeventhLineOfABurst) {
    Social s;
    s.start();
    s.players({"Ana", "Bo"});
    s.peer(1).channel = 1;
    const double t0 = s.now;
    const struct {
        double at;
        bool relayed;
    } lines[] = {
        {0.0, true}, {0.5, true}, {1.0, true}, {1.5, true}, {2.0, true}, {2.5, true},
        {3.0, false},  // the seventh, 0.5 s after the sixth
        {3.7, true},   // 1.2 s after the last accepted line
        {4.0, false},  // still the same burst
        {7.5, true},   // a pause over 3 s: the count starts again
        {7.6, true}, {7.7, true}, {7.8, true}, {7.9, true}, {8.0, true},
        {8.1, false},
    };
    size_t relayed = 0;
    for (const auto& l : lines) {
        s.sent.clear();
        s.now = t0 + l.at;
        s.send(1, chat(0, "line"));
        const bool got = !s.got<lkv::proto::ChatLine>(1).empty();
        EXPECT_EQ(got, l.relayed) << l.at;
        if (!l.relayed) {
            EXPECT_EQ(s.notices(1), (Notes{{2, "Slow down: you are chatting too fast."}})) << l.at;
        }
        relayed += got;
    }
    // Six from the first burst, one at 3.7 and six from the second burst.
    EXPECT_EQ(relayed, 13u);
}

TEST_F(ChatTest, EmptyLinesAreDroppedSilentlyAndOnlyWholeCharactersGoOut) {
    Social s;
    s.start();
    s.players({"Ana"});
    s.peer(1).channel = 1;
    s.send(1, chat(0, " \t\x02\x03   "));
    // Checks all traffic to Ana, so a notice would fail this as well as a relayed line.
    EXPECT_TRUE(s.to(1).empty());
    s.send(1, chat(0, std::string(120, '\xe9')));  // lone bytes of no character: nothing survives
    EXPECT_TRUE(s.to(1).empty());
    // Accents and Hangul go out whole, within the 120 bytes and never a character cut in two.
    std::string hangul;
    for (int i = 0; i < 41; ++i) hangul += "\xed\x95\x9c";
    // The first text is exactly 120 bytes and survives whole. The Hangul one is 41 characters of
    // three bytes, 123 in all, so it is cut to 40 characters. The last ends in two bytes of an
    // unfinished character, which are dropped.
    const std::pair<std::string, std::string> kept[] = {
        {"\xc3\xa9" + std::string(118, 'y'), "\xc3\xa9" + std::string(118, 'y')},
        {hangul, hangul.substr(0, 120)},
        {"gg \x01\xed\x95\x9c\xea\xb8", "gg \xed\x95\x9c"},
    };
    for (const auto& [sent, shown] : kept) {
        // Five seconds is more than the burst gap, so each line starts a new streak and flood
        // control stays out of the way.
        s.now += 5;
        s.sent.clear();
        s.send(1, chat(0, sent));
        const auto lines = s.got<lkv::proto::ChatLine>(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, shown);
    }
}

TEST_F(ChatTest, MutesSilenceEveryScope) {
    const struct {
        const char* what;
        // The notice rounds up to whole minutes: 61 seconds reads as 2 and 30 as 1. With both
        // mutes set, 600 and 59 give 10, from the later end.
        uint64_t web_end, server_end;  // seconds after now, 0 none
        uint8_t scope;
        const char* told;  // null: relayed
    } cases[] = {
        {"server mute, lobby", 0, 61, 0, "You are muted for another 2 minute(s)."},
        {"web mute, room", 30, 0, 1, "You are muted for another 1 minute(s)."},
        {"the later end counts", 600, 59, 7, "You are muted for another 10 minute(s)."},
        {"a server mute that ran out", 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        Social s;
        s.start();
        s.players({"Ana", "Bo"});
        Room& r = s.room(5);
        s.seat(r, 1, 0);
        s.seat(r, 2, 1);
        Soldier& ana = s.soldier(1);
        ana.muted_until = c.web_end ? uint64_t(s.wall) + c.web_end : 0;
        // Zero in the table becomes an end one second in the past rather than no mute, which lets
        // the last row see an expired mute being cleared.
        ana.server_muted_until = c.server_end ? uint64_t(s.wall) + c.server_end : uint64_t(s.wall) - 1;
        s.send(1, chat(c.scope, "hi"));
        if (c.told) {
            EXPECT_EQ(s.notices(1), (Notes{{2, c.told}})) << c.what;
            EXPECT_TRUE(s.got<lkv::proto::ChatLine>(2).empty()) << c.what;
        } else {
            EXPECT_EQ(s.got<lkv::proto::ChatLine>(2).size(), 1u) << c.what;
            EXPECT_EQ(ana.server_muted_until, 0u) << c.what;  // cleared when looked at
        }
    }
}

// The steps share one server and build on each other: global chat switched off at 20 s is still
// off at 30 and 40, until a well-formed message at 50 turns it back on. In the notices 0 is an
// info toast and 2 a warning.
TEST_F(ChatTest, GlobalChatGapPreferenceAndBan) {
    static constexpr const char* kOff =
        "Global chat is off: turn it on beside the chat box, or in Options, to talk there.";
    Social s;
    s.start();
    s.players({"Ana", "Bo"});
    const double t0 = s.now;
    const struct {
        double at;
        std::function<void(Social&)> before;
        Notes told;
        bool relayed;
    } steps[] = {
        {0.0, nullptr, {}, true},
        {2.9, nullptr, {{2, "Global chat takes a line every three seconds."}}, false},
        {3.0, nullptr, {}, true},
        {10, [](Social& x) { x.send(1, {55, 1, 0}); }, {}, true},  // invitations off: chat stays
        {20, [](Social& x) { x.send(1, {55, 0, 1}); }, {{0, kOff}}, false},
        // ChatPrefs of 2 or 4 bytes change nothing: still off.
        {30, [](Social& x) { x.send(1, {55, 1}); }, {{0, kOff}}, false},
        {40, [](Social& x) { x.send(1, {55, 1, 1, 1}); }, {{0, kOff}}, false},
        {50, [](Social& x) { x.send(1, {55, 1, 1}); }, {}, true},
        {60, [](Social& x) { x.soldier(1).global_chat_muted_until = uint64_t(x.wall) + 90; },
         {{2, "You are off global chat for another 2 minute(s)."}}, false},
    };
    for (const auto& step : steps) {
        s.now = t0 + step.at;
        if (step.before) step.before(s);
        // Cleared after the step's own setup, so that anything sent in reply to a preference
        // change is not taken for an answer to the chat line.
        s.sent.clear();
        s.send(1, chat(7, "all"));
        EXPECT_EQ(s.notices(1), step.told) << step.at;
        EXPECT_EQ(s.got<lkv::proto::ChatLine>(2).size(), step.relayed ? 1u : 0u) << step.at;
    }
}

}  // namespace
