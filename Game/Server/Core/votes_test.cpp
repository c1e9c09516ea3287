/*
 * Plays whole votes against a server by sending it encoded messages as the players would, then
 * compares what each player was sent and what the room kept. A Scene seats up to four players in
 * one room, and each table case builds its own, so no vote, wait or removal carries over between
 * cases. Ana is the usual caller and Dee the usual target. Time stands still unless a case moves
 * it, by a tick or by setting the clock, which is why waits and deadlines can be checked to the
 * second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Game/Server/Core/social_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;

// The ticket key is installed once before the first test of the suite and dropped after the last,
// so the tests share it.
class VoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

std::vector<uint8_t> call(uint32_t target) { return lkv::proto::encode(lkv::proto::CallVote{target}); }
std::vector<uint8_t> cast(bool yes) { return lkv::proto::encode(lkv::proto::CastVote{uint8_t(yes ? 1 : 0)}); }

constexpr uint8_t kNoTeams = 2;  // Single Battle
constexpr uint8_t kTeams = 0;    // Team Battle

// Ana (1), Bo (2), Cy (3) and Dee (4) in room 5; the teams are given per case (3 observer).
struct Scene : Social {
    Room* five = nullptr;
    // The position in `teams` gives the player: index 0 is peer 1. A value of 255 leaves that
    // player without a seat in the room, as the cases for a caller or target outside it need.
    Scene(uint8_t mode, std::vector<uint8_t> teams) {
        start();
        players({"Ana", "Bo", "Cy", "Dee"});
        five = &room(5, 1, mode);
        for (size_t i = 0; i < teams.size(); ++i) {
            if (teams[i] != 255) seat(*five, uint32_t(i + 1), teams[i]);
        }
    }
    // An empty text means the last state showed a running vote, so a player who got no state at
    // all needs a marker of his own.
    std::string last_result(uint32_t id) const {
        const auto states = got<lkv::proto::VoteState>(id);
        return states.empty() ? std::string("(none)") : states.back().text;
    }
};

TEST_F(VoteTest, CallsRefusedInOrder) {
    using Setup = std::function<void(Scene&)>;
    const struct {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> teams;
        Setup setup;
        uint32_t target;
        const char* told;
    } cases[] = {
        {"no room", kNoTeams, {255, 2, 2, 2}, nullptr, 4, "You are not in a room."},
        {"a vote runs", kNoTeams, {2, 2, 2, 2}, [](Scene& s) { s.send(2, call(3)); }, 4,
         "A vote is already running in this room."},
        {"119 s after the last call", kNoTeams, {2, 2, 2, 2}, [](Scene& s) { s.peer(1).last_vote_call = s.now - 119; },
         4, "You can call another vote in 1 seconds."},
        {"target outside the room", kNoTeams, {2, 2, 2, 255}, nullptr, 4, "Pick a soldier in your room."},
        {"no such peer", kNoTeams, {2, 2, 2, 2}, nullptr, 77, "Pick a soldier in your room."},
        {"oneself", kNoTeams, {2, 2, 2, 2}, nullptr, 1, "Pick a soldier in your room."},
        {"an observer calls", kNoTeams, {3, 2, 2, 2}, nullptr, 4, "Observers do not vote."},
        {"the other side", kTeams, {0, 0, 1, 1}, nullptr, 4, "Only your own side can be voted out."},
        {"staff", kNoTeams, {2, 2, 2, 2}, [](Scene& s) { s.soldier(4).global_role = 1; }, 4,
         "Staff cannot be voted out: report them instead."},
        {"too few on the side", kTeams, {0, 1, 1, 0}, nullptr, 4, "Not enough soldiers on your side to hold a vote."},
        {"observers do not count", kNoTeams, {2, 3, 3, 2}, nullptr, 4,
         "Not enough soldiers on your side to hold a vote."},
    };
    for (const auto& c : cases) {
        Scene s(c.mode, c.teams);
        if (c.setup) c.setup(s);
        // Forgets what the setup caused. In the case where Bo's vote already runs, Ana was sent
        // its state, which would break the check below that her refused call brings her none.
        s.sent.clear();
        s.send(1, call(c.target));
        EXPECT_EQ(s.notices(1), (Notes{{2, c.told}})) << c.what;
        EXPECT_TRUE(s.got<lkv::proto::VoteState>(1).empty()) << c.what;
    }
}

// Ana's own yes is counted from the start, so the state reads 1 yes and 0 no, with 2 needed of 3
// voters and 30 seconds left. She has voted and Dee is the target, so only Bo and Cy may still
// vote.
TEST_F(VoteTest, TheFirstStateEachVoterSees) {
    Scene s(kNoTeams, {2, 2, 2, 2});
    s.send(1, call(4));
    const struct {
        uint32_t id;
        bool may_vote;
    } seen[] = {{1, false}, {2, true}, {3, true}, {4, false}};
    for (const auto& v : seen) {
        const auto states = s.got<lkv::proto::VoteState>(v.id);
        ASSERT_EQ(states.size(), 1u) << v.id;
        EXPECT_EQ(states[0], (lkv::proto::VoteState{true, 4, "Dee", "Ana", 1, 0, 2, 3, 30, v.may_vote, ""})) << v.id;
    }
}

// A scripted vote: Ana calls against Dee, then the steps run; the outcome every seat on the
// side was told, and whether Dee was taken out for ten minutes.
TEST_F(VoteTest, Outcomes) {
    struct Step {
        uint32_t who;  // 0: time passes by `seconds`, then a tick
        int ballot;    // 1 yes, 0 no, -1 leave the room, -2 leave the server
        double seconds = 0;
    };
    const std::string out = "Dee was voted out of the room.";
    const std::string failed = "The vote to remove Dee failed.";
    const std::string left = "The vote ended: they left.";
    // Ana's call already holds one yes, so with three voters a single further yes passes. In the
    // case of the departed voter, Cy's leaving cuts the voters from 3 to 2 and the no limit from 2
    // to 1, and Bo's earlier no is then enough. A target voted out is still told the result,
    // because it is sent before he leaves the room; one who left by himself is not.
    const struct {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> teams;
        std::vector<Step> steps;
        std::string result;  // empty: still running
        bool removed;
        std::vector<uint32_t> told;  // who got the result
    } cases[] = {
        {"three voters: one more yes passes", kNoTeams, {2, 2, 2, 2}, {{2, 1}}, out, true, {1, 2, 3, 4}},
        {"three voters: two no fail", kNoTeams, {2, 2, 2, 2}, {{2, 0}, {3, 0}}, failed, false, {1, 2, 3, 4}},
        {"three voters: one no goes on", kNoTeams, {2, 2, 2, 2}, {{2, 0}}, "", false, {}},
        {"two voters: the caller alone is no majority", kNoTeams, {2, 2, 255, 2}, {}, "", false, {}},
        {"two voters: one yes passes", kNoTeams, {2, 2, 255, 2}, {{2, 1}}, out, true, {1, 2, 4}},
        {"two voters: one no fails", kNoTeams, {2, 2, 255, 2}, {{2, 0}}, failed, false, {1, 2, 4}},
        {"nobody votes: 30 s", kNoTeams, {2, 2, 2, 2}, {{0, 0, 29.9}, {0, 0, 0.2}}, failed, false, {1, 2, 3, 4}},
        {"29.9 s is not yet the end", kNoTeams, {2, 2, 2, 2}, {{0, 0, 29.9}}, "", false, {}},
        {"the target leaves", kNoTeams, {2, 2, 2, 2}, {{2, 0}, {4, -1}}, left, false, {1, 2, 3}},
        {"the target disconnects", kNoTeams, {2, 2, 2, 2}, {{4, -2}}, left, false, {1, 2, 3}},
        {"a departed voter decides it", kNoTeams, {2, 2, 2, 2}, {{2, 0}, {3, -1}}, failed, false, {1, 2, 4}},
        {"ballots off the side, of the target and twice are ignored", kTeams, {0, 0, 1, 0},
         {{3, 1}, {4, 0}, {2, 0}, {2, 1}}, failed, false, {1, 2, 4}},
        {"teams: the side decides", kTeams, {0, 0, 1, 0}, {{2, 1}}, out, true, {1, 2, 4}},
        {"observers are not asked", kNoTeams, {2, 2, 3, 2}, {{3, 1}, {2, 1}}, out, true, {1, 2, 4}},
    };
    for (const auto& c : cases) {
        Scene s(c.mode, c.teams);
        s.send(1, call(4));
        for (const Step& step : c.steps) {
            if (step.who == 0) {
                s.tick(step.seconds);
            } else if (step.ballot == -2) {
                // Has to be tested before the branch for negative ballots, which would take -2 for
                // leaving the room only.
                s.server->on_leave(step.who);
            } else if (step.ballot < 0) {
                test_access(*s.server).leave_room(s.peer(step.who), "");
            } else {
                s.send(step.who, cast(step.ballot == 1));
            }
        }
        EXPECT_EQ(s.five->vote.has_value(), c.result.empty()) << c.what;
        for (uint32_t id = 1; id <= 4; ++id) {
            const bool told = std::find(c.told.begin(), c.told.end(), id) != c.told.end();
            if (told) {
                EXPECT_EQ(s.last_result(id), c.result) << c.what << " to " << id;
            } else {
                // A running vote has an empty result, and so has the last state of those who see
                // it. "(x)" is a text no state carries, so in those cases this check passes for
                // everyone.
                EXPECT_NE(s.last_result(id), c.result.empty() ? "(x)" : c.result) << c.what << " to " << id;
            }
        }
        // Removals are kept by the soldier's id, 104 for Dee, not by her peer id 4.
        const auto removal = s.five->timed_removals.find(104);
        EXPECT_EQ(removal != s.five->timed_removals.end(), c.removed) << c.what;
        if (c.removed) {
            // None of the passing cases lets time go by, so the clock still shows the moment of
            // the removal.
            EXPECT_DOUBLE_EQ(removal->second, s.now + 600) << c.what;
            EXPECT_EQ(s.peer(4).room, 0) << c.what;
            EXPECT_EQ(s.got<lkv::proto::RoomLeft>(4).back().reason,
                      "Your side voted you out of the room (for 10 minutes).")
                << c.what;
        }
    }
}

TEST_F(VoteTest, TheWaitIsPerCaller) {
    Scene s(kNoTeams, {2, 2, 2, 2});
    s.send(1, call(4));
    // Two no reach the limit for three voters (3 - 3 / 2 = 2) and end the vote, which clears the
    // way for Bo's call.
    s.send(2, cast(false));
    s.send(3, cast(false));
    ASSERT_FALSE(s.five->vote.has_value());
    s.sent.clear();
    s.send(2, call(4));  // another player at once
    EXPECT_TRUE(s.five->vote.has_value());
    EXPECT_TRUE(s.notices(2).empty());
    // Taken away by hand: a running vote is checked before the wait, and Ana would be told of that
    // instead.
    s.five->vote.reset();
    // Half of the 120 seconds since Ana's call, so 60 are left to wait.
    s.now += 60;
    s.send(1, call(4));
    EXPECT_EQ(s.notices(1), (Notes{{2, "You can call another vote in 60 seconds."}}));
    // Wrong lengths are not votes.
    s.sent.clear();
    // Three and then five bytes follow the first one, where a target id takes four. Ana is still
    // waiting, so a call that was read would bring her a warning; silence shows that neither got
    // that far.
    s.send(1, {36, 4, 0, 0});
    s.send(1, {36, 4, 0, 0, 0, 0});
    EXPECT_TRUE(s.to(1).empty());
}

}  // namespace
