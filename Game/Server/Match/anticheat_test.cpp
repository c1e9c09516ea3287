/*
 * Checks how a match turns a player's fault counters into one automatic report. The first two
 * tests write the counters straight into the player and call anticheat_summary, then read the
 * accounts' report list and the Notice messages that reached a staff member. The last test goes
 * the other way round: it sends real Input and shot messages and reads the counters they leave
 * behind. The ticket key is installed once for the whole suite and dropped after it, so the
 * fixture itself holds no state.
 */
#include <gtest/gtest.h>

#include "Game/Server/Match/fight_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;

// A joined player (peer 10) and a joined staff member (peer 11) in a match of the mode.
struct Judging : Fight {
    // Both peers join the server under an account before they get a seat, so a report can name
    // account 42 as its target and not peer 10.
    explicit Judging(uint8_t mode) : Fight(mode) {
        h.join(10, 42, "Rook");
        h.join(11, 43, "Warden", 3);
        add(10, 0);
        add(11, 1, {0, 0, 500});
        clear();
    }
    size_t notices_to_staff() const {
        size_t n = 0;
        // The first byte of a message is its type, and the empty test must come before it is read.
        for (const auto& bytes : h.to(11)) n += !bytes.empty() && bytes[0] == uint8_t(proto::Msg::Notice);
        return n;
    }
};

class MatchAnticheat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

TEST_F(MatchAnticheat, ReportsOnce) {
    Judging j(1);
    ASSERT_EQ(j.h.state(10), Peer::joined);
    Match::Player& p = j.player(10);
    // Two separate faults, the share of head shots and the impossible moves, must end up in the
    // note of a single report.
    p.kills = 10;
    p.head_shots = 9;
    p.impossible_moves = 6;
    j.match->anticheat_summary(p);
    ASSERT_EQ(j.h.server->accounts().reports().size(), 1u);
    const Report& r = j.h.server->accounts().reports()[0];
    EXPECT_EQ(r.target, 42u);
    EXPECT_EQ(r.reporter, 0u);
    EXPECT_EQ(r.reason, 0);
    EXPECT_EQ(r.match, j.match->match_id);
    EXPECT_EQ(r.note, "Automatic: 9 of 10 kills were head shots; moved further than possible 6 times");
    EXPECT_EQ(j.notices_to_staff(), 1u);
    // Judged once: leaving after the end's judgement files nothing more.
    j.match->remove_player(10, false);
    EXPECT_EQ(j.h.server->accounts().reports().size(), 1u);
}

TEST_F(MatchAnticheat, NoReport) {
    struct Case {
        const char* what;
        uint8_t mode;
        bool bot, clean;
    };
    const Case cases[] = {
        {"training reports nobody", 7, false, false},
        {"a clean player", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Judging j(c.mode);
        Match::Player& p = j.player(10);
        // Only the training row carries a fault; the clean player keeps his counters at zero.
        if (!c.clean) p.unseen_hits = 50;
        j.match->anticheat_summary(p);
        ASSERT_EQ(j.h.state(10), Peer::joined);
        // The judgement counts as made even when no report comes of it.
        EXPECT_TRUE(p.judged);
        EXPECT_TRUE(j.h.server->accounts().reports().empty());
        EXPECT_EQ(j.notices_to_staff(), 0u);
    }
}

// Counting happens where the messages are handled: movement faults from Inputs, unseen hits from
// claims on soldiers behind solid walls.
TEST_F(MatchAnticheat, CountedFromMessages) {
    Fight f(1, true);
    Match::Player& a = f.add(1, 0, {0, 0, -600});
    f.add(2, 1, {0, 0, 600});
    proto::Input in;
    in.position = {0, 0, -600};
    f.send(1, in);
    f.now += 0.1;
    in.position = {0, 0, 1000};  // 1600 cm in 0.1 s
    f.send(1, in);
    EXPECT_EQ(a.impossible_moves, 1u);
    // Puts the shooter back beneath the origin of the shots below, whatever the far Input did to
    // his position.
    a.pos = {0, 0, -600};
    // Each shot counts as fired and as an unseen hit, but not as a hit, and the target keeps his
    // full health.
    for (int i = 0; i < 4; ++i) {
        f.now += 1;
        f.send(1, shot(weapons::kRifle, {0, 164, -600}, {0, 100, 600}, {claim(2, 1, {0, 100, 600})}));
    }
    EXPECT_EQ(a.unseen_hits, 4u);
    EXPECT_EQ(a.shots, 4u);
    EXPECT_EQ(a.hits, 0u);
    EXPECT_EQ(f.player(2).health, 100);
}

}  // namespace
}  // namespace lkvs
