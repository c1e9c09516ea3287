// The server as its matches' host: the recording's side file and index, and the match seed
// drawn from the server's own.
#include <gtest/gtest.h>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"
#include "Game/Server/Match/match_test_player.h"
#include "Game/Server/World/hit_checks.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;

class MatchHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// A seatless room of the started server with a match of the mode, its players put in by hand.
struct HostedMatch {
    Harness h;
    Room* room = nullptr;
    uint16_t room_id = 0;

    explicit HostedMatch(uint8_t mode, uint8_t target, bool background_recordings = false) {
        ServerOptions o = h.options();
        o.recordings_in_background = background_recordings;
        h.start(o);
        lkv::RoomSettings settings;
        settings.mode = mode;
        settings.target = target;
        settings.minutes = 3;
        settings.map = "arena";
        room = h.server->open_room(0, settings);
        room_id = room->id;
        room->match = std::make_unique<Match>(*h.server, *room, room->settings.map);
    }
    // The room goes with its match when nobody is left in it: look it up by its id.
    Match* match() const {
        Room* r = h.server->find_room(room_id);
        return r && r->match ? r->match.get() : nullptr;
    }
    // The one way a record enters the match by hand, as a join would bring it.
    Match::Player& put(Match::Player p) {
        const uint32_t id = p.id;
        return match()->players[id] = std::move(p);
    }
    Match::Player& add(uint32_t id, uint8_t team, uint8_t slot, uint64_t account) {
        return put(test_player(id, team, slot, account));
    }
    void run(double seconds, double dt = 1.0 / 120) {
        const double end = h.now + seconds;
        while (h.now + dt <= end + 1e-9) h.tick(dt);
    }
};

TEST_F(MatchHostTest, TheSideFileDescribesTheRecording) {
    HostedMatch rig(2, 50);
    Match::Player best = test_player(11, 2, 0, 1011);
    best.kills = 3;
    rig.put(std::move(best));
    rig.add(12, 2, 1, 0);  // no account: named, not listed
    rig.add(13, 2, 2, 1013);
    rig.match()->begin(rig.h.now);
    Match& m = *rig.match();
    const uint32_t id = m.match_id;
    const auto info_path = rig.h.server->options().recordings_dir / (std::to_string(id) + ".info");
    auto read_info = [&] {
        eng::cfg::Document doc;
        const auto text = eng::fs::read_text(info_path);
        EXPECT_TRUE(text);
        EXPECT_TRUE(doc.parse(text ? *text : ""));
        return doc;
    };
    {
        const eng::cfg::Document doc = read_info();
        const eng::cfg::Section* s = doc.find("recording");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->get_string("match"), std::to_string(id));
        EXPECT_EQ(s->get_string("map"), "arena");
        EXPECT_FALSE(s->has("finished"));
    }
    rig.run(2.05);
    m.remove_player(13, true);
    m.end(rig.h.now);
    const eng::cfg::Document doc = read_info();
    const eng::cfg::Section* s = doc.find("recording");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_string("accounts"), "1011,1013");
    EXPECT_EQ(s->get_string("teams"), "2,2");
    EXPECT_EQ(s->get_string("names"), "P11,P12,P13");
    EXPECT_EQ(s->get_string("finished"), "true");
    EXPECT_EQ(s->get_string("winner"), "2");
    EXPECT_EQ(s->get_string("winner_account"), "1011");
    EXPECT_EQ(s->get_string("report_waiting"), "true");
    EXPECT_EQ(s->get_int("seconds", -1), 2);
    const auto& index = test_access(*rig.h.server).recordings();
    ASSERT_TRUE(index.count(id));
    EXPECT_GT(index.at(id).bytes, 0u);
}

// Written by the recording's writer task, the side file still follows the finished recording.
TEST_F(MatchHostTest, ABackgroundRecordingsSideFileFollowsTheWholeFile) {
    HostedMatch rig(2, 50, true);
    rig.add(11, 2, 0, 1011);
    rig.add(12, 2, 1, 1012);
    rig.match()->begin(rig.h.now);
    Match& m = *rig.match();
    const uint32_t id = m.match_id;
    const std::filesystem::path path = m.recording_path;
    rig.run(0.5);
    m.end(rig.h.now);
    rig.run(1.1);
    EXPECT_FALSE(rig.match());
    const auto file = eng::fs::read_file(path);
    ASSERT_TRUE(file);
    std::filesystem::path side = path;
    side.replace_extension(".info");
    const auto text = eng::fs::read_text(side);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("finished"), std::string::npos);
    EXPECT_NE(text->find("bytes = " + std::to_string(file->size())), std::string::npos) << *text;
    EXPECT_EQ(test_access(*rig.h.server).recordings().at(id).bytes, file->size());
}

TEST_F(MatchHostTest, TheSeedAndTheRollsFollowTheServerSeed) {
    auto draws = [](uint64_t server_seed) {
        Harness h;
        ServerOptions o = h.options();
        o.seed = server_seed;
        h.start(o);
        Room room;
        room.id = 1;
        Match m(*h.server, room, "arena");
        return std::make_pair(m.seed, random_unit());
    };
    EXPECT_EQ(draws(9), draws(9));
    EXPECT_NE(draws(9).first, draws(10).first);
    EXPECT_NE(draws(9).second, draws(10).second);
}

}  // namespace
