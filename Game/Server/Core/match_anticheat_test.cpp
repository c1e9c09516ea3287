// The match's automatic report reaches the server: a report in the account store, a notice to
// the staff on line.
#include <gtest/gtest.h>

#include <memory>

#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"
#include "Game/Server/Match/match.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;

// A joined player (peer 10, his record shaped by the test) and a joined staff member (peer 11)
// in a playing match of the mode on a started server.
struct Judging {
    Harness h;
    Room room;
    std::unique_ptr<Match> match;

    // A living player's record as he enters.
    static Match::Player record(uint32_t id, uint8_t team) {
        Match::Player p;
        p.id = id;
        p.name = "P" + std::to_string(id);
        p.team = team;
        p.alive = p.loaded = true;
        return p;
    }
    explicit Judging(uint8_t mode, Match::Player rook = record(10, 0)) {
        h.start();
        room.settings.mode = mode;
        match = std::make_unique<Match>(*h.server, room, "arena");
        match->start_round(h.now);
        h.join(10, 42, "Rook");
        h.join(11, 43, "Warden", 3);
        put(std::move(rook));
        put(record(11, 1));
        h.sent.clear();
    }
    void put(Match::Player p) {
        const uint32_t id = p.id;
        match->players[id] = std::move(p);
    }
    Match::Player& player(uint32_t id) { return match->players.at(id); }
    size_t notices_to_staff() const {
        size_t n = 0;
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
    Match::Player rook = Judging::record(10, 0);
    rook.kills = 10;
    rook.head_shots = 9;
    rook.impossible_moves = 6;
    Judging j(1, std::move(rook));
    ASSERT_EQ(j.h.state(10), Peer::joined);
    Match::Player& p = j.player(10);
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
        Match::Player rook = Judging::record(10, 0);
        if (!c.clean) rook.unseen_hits = 50;
        Judging j(c.mode, std::move(rook));
        Match::Player& p = j.player(10);
        j.match->anticheat_summary(p);
        ASSERT_EQ(j.h.state(10), Peer::joined);
        EXPECT_TRUE(p.judged);
        EXPECT_TRUE(j.h.server->accounts().reports().empty());
        EXPECT_EQ(j.notices_to_staff(), 0u);
    }
}

}  // namespace
}  // namespace lkvs
