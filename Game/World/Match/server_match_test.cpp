// A match in-process on a made-up host, with bots, played into a world as the client gets it:
// the MatchLoad sets it up, it loads on its worker and on the headless device, says LoadDone
// to the match, and every match message the server sends the player is applied in order.
#include <gtest/gtest.h>

#include <set>

#include "Game/Server/Match/match_test_support.h"
#include "Game/World/Match/server_rig_support.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using lkvs::Match;
using lkvs::testing::MatchRig;

TEST(ServerMatch, ABotMatchRunsInTheWorld) {
    constexpr uint32_t kMe = 11;
    testing::WorldRig client;
    if (!client.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";

    MatchRig rig(1, 50, 1);  // Team Deathmatch on the arena, one minute
    // The arena as the server's map cache prepares it: with the bots' navigation grid.
    auto arena = lkvs::make_server_map(kv1::data::fixtures::arena_map());
    arena->nav.build(arena->collision, MoveParams{}, arena->bounds_min, arena->bounds_max, 250000);
    rig.h.maps().insert("arena", arena);
    rig.room->settings.players = 6;
    rig.room->settings.bots = 4;
    rig.room->settings.bot_skill = 2;
    rig.seat(kMe, 1011, "Me", 0, 0);
    Match& m = rig.make();
    rig.begin();
    const std::filesystem::path recording = m.recording_path;

    const auto loads = rig.decoded<proto::MatchLoad>(kMe);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].players.size(), 5u);
    GameWorld& w = client.make();
    w.clock_source = [&rig] { return rig.now; };
    w.sender = [&rig](std::vector<uint8_t> bytes, bool) { rig.dispatch(kMe, bytes); };
    w.set_up_match(loads[0], 0);
    EXPECT_EQ(w.local_id, kMe);

    testing::MatchFeed deliver(rig, kMe, client);

    // Loading: the worker, then the device, a frame at a time; the match waits for LoadDone.
    ASSERT_TRUE(testing::load_until_ready(w)) << w.load_step_text();
    EXPECT_EQ(client.count_sent(proto::Msg::LoadDone), 0u);  // went to the match, not the capture
    rig.run(0.1);
    ASSERT_TRUE(rig.match());
    EXPECT_EQ(rig.match()->state(), Match::Playing);

    // A minute of play: the server at 120 Hz, the world at 60 Hz. Every message applied; a
    // killed soldier stays dead until his Spawn; the feed never holds more than six lines.
    std::set<uint32_t> dead;
    size_t kills = 0, spawns = 0;
    std::optional<proto::Score> last_score;
    while (rig.match() && rig.now < 1000 + 75) {
        rig.tick(1.0 / 120);
        rig.tick(1.0 / 120);
        deliver();
        for (const auto& b : client.app.session.match_queue) {
            if (b[0] == uint8_t(proto::Msg::Kill)) {
                proto::Kill k;
                if (proto::decode(b, k)) dead.insert(k.victim), kills += 1;
            } else if (b[0] == uint8_t(proto::Msg::Spawn)) {
                proto::Spawn s;
                if (proto::decode(b, s)) dead.erase(s.id), spawns += 1;
            } else if (b[0] == uint8_t(proto::Msg::Score)) {
                proto::Score s;
                if (proto::decode(b, s)) last_score = s;
            }
        }
        w.update(1.0f / 60);
        ASSERT_TRUE(client.app.session.match_queue.empty());
        for (uint32_t id : dead) {
            if (id == kMe) {
                EXPECT_EQ(w.alive, 0);
            } else if (w.soldiers.contains(id)) {
                EXPECT_EQ(w.soldiers.at(id).alive, 0) << id;
            }
        }
        EXPECT_LE(w.kill_feed.size(), 6u);
        if (w.match_over) break;
    }
    EXPECT_GT(kills, 0u);
    EXPECT_GT(spawns, 0u);
    EXPECT_EQ(w.match_begun, 1);
    EXPECT_FALSE(w.kill_feed.empty());
    ASSERT_TRUE(last_score);
    for (const proto::ScoreEntry& e : last_score->entries) {
        ASSERT_TRUE(w.soldiers.contains(e.id));
        EXPECT_EQ(w.soldiers.at(e.id).kills, uint16_t(e.kills));
        EXPECT_EQ(w.soldiers.at(e.id).deaths, uint16_t(e.deaths));
    }
    EXPECT_FALSE(w.state_line().empty());

    // The match's recording, fed message by message to a world set up from its header: the
    // same rules hold, and nothing is sent.
    if (rig.match()) rig.match()->end(rig.now);
    rig.run(1.1);
    const auto file = eng::fs::read_file(recording);
    ASSERT_TRUE(file);
    lkv::RecordingHeader header;
    std::vector<lkv::TimedMessage> messages;
    bool ended = false;
    ASSERT_TRUE(lkv::read_recording(*file, header, messages, ended));
    proto::MatchLoad recorded;
    ASSERT_TRUE(proto::decode(header.match_load, recorded));
    client.sent.clear();
    GameWorld& r = client.loaded(recorded, 1);
    r.replaying = 1;
    r.ready = 1;
    dead.clear();
    std::optional<proto::Score> recorded_score;
    for (const lkv::TimedMessage& tm : messages) {
        rig.now += 0.001;
        r.on_message(tm.bytes);
        if (tm.bytes.empty()) continue;
        if (tm.bytes[0] == uint8_t(proto::Msg::Kill)) {
            proto::Kill k;
            if (proto::decode(tm.bytes, k)) dead.insert(k.victim);
        } else if (tm.bytes[0] == uint8_t(proto::Msg::Spawn)) {
            proto::Spawn sp;
            if (proto::decode(tm.bytes, sp)) dead.erase(sp.id);
        } else if (tm.bytes[0] == uint8_t(proto::Msg::Score)) {
            proto::Score sc;
            if (proto::decode(tm.bytes, sc)) recorded_score = sc;
        }
        for (uint32_t id : dead) {
            if (r.soldiers.contains(id)) {
                ASSERT_EQ(r.soldiers.at(id).alive, 0) << id;
            }
        }
        ASSERT_LE(r.kill_feed.size(), 6u);
    }
    ASSERT_TRUE(recorded_score);
    for (const proto::ScoreEntry& e : recorded_score->entries) {
        ASSERT_TRUE(r.soldiers.contains(e.id));
        EXPECT_EQ(r.soldiers.at(e.id).kills, uint16_t(e.kills));
        EXPECT_EQ(r.soldiers.at(e.id).deaths, uint16_t(e.deaths));
    }
    EXPECT_FALSE(r.kill_feed.empty());
    EXPECT_TRUE(client.sent.empty());
}

}  // namespace
}  // namespace lkv
