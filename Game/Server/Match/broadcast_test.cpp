// What the players are told: the 24-player cap, Snapshots filtered by sight, and the recording.
#include <gtest/gtest.h>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;
using lkv::proto::Snapshot;
using lkv::proto::SnapshotItem;

class BroadcastTest : public ::testing::Test {};

// The pointer leads into the Snapshot handed in and lives no longer than it; it is null when the
// id is not listed.
const SnapshotItem* item_of(const Snapshot& s, uint32_t id) {
    for (const auto& i : s.items) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

// The soldier falls and loses `health` (all of it: he dies of the fall).
void falls(Match& m, uint32_t id, int32_t health, double now) {
    // The id must belong to a seated player, as the result is used without a check. He is his own
    // attacker, so no second player is needed.
    Match::Player& p = *m.find_player(id);
    m.apply_damage(p, p, health, 5, 0xFFFF, false, now, FlagRaw);
}

TEST_F(BroadcastTest, OnlyTheFirst24PlayersAreListed) {
    MatchRig rig(2, 50);
    rig.make();
    // Two seats more than the lists hold. Peer 1, who is listed, and peer 26, who is not, must
    // both be told of the same 24 players.
    for (uint32_t id = 1; id <= 26; ++id) rig.add(id, 2, uint8_t(id));
    rig.begin();
    rig.tick(0.01);
    // Joins late and is still loading: in Score, not in Snapshot.
    rig.seat(27, 1027, "Late", 2, 27);
    rig.match()->late_join(27);
    rig.run(0.2);
    for (uint32_t peer : {1u, 26u}) {
        const auto snaps = rig.decoded<Snapshot>(peer);
        ASSERT_FALSE(snaps.empty());
        ASSERT_EQ(snaps.back().items.size(), 24u);
        // The players are listed in the order of their ids, so the limit drops 25 and 26.
        EXPECT_EQ(snaps.back().items.front().id, 1u);
        EXPECT_EQ(snaps.back().items.back().id, 24u);
        const auto scores = rig.decoded<lkv::proto::Score>(peer);
        ASSERT_FALSE(scores.empty());
        EXPECT_EQ(scores.back().entries.size(), 24u);
        const auto loads = rig.decoded<lkv::proto::MatchLoad>(peer);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].players.size(), 24u);
    }
    EXPECT_EQ(rig.count(27, Msg::Snapshot), rig.count(1, Msg::Snapshot));  // sent, though not listed
}

TEST_F(BroadcastTest, BroadcastSkipsTheLeftTheBotsAndTheExceptedAndRecords) {
    MatchRig rig(1);
    rig.make();
    rig.add(11, 0);
    rig.add(12, 1);
    Match::Player gone = MatchRig::record(13, 1);
    // A player who left but still has his record in the match; a broadcast must pass him over.
    gone.left = true;
    rig.put(std::move(gone));
    rig.add(Match::kBotIdBase + 1, 0);
    rig.begin();
    Match& m = *rig.match();
    ASSERT_TRUE(m.recording.is_open());
    // Forgets what the start of the match sent, so that the count below covers the one broadcast
    // alone.
    rig.h.sent.clear();
    // Of the four records, 11 is excepted, 13 has left and the last is a bot, which leaves only
    // 12.
    m.broadcast(lkv::proto::encode(lkv::proto::RadioFx{11, 1, 2}), true, 11);
    ASSERT_EQ(rig.h.sent.size(), 1u);
    EXPECT_EQ(rig.h.sent[0].peer, 12u);
}

// Viewer 1 (red) against enemies behind the central block; the arena is loaded.
TEST_F(BroadcastTest, SnapshotsShowEnemiesOnlyWhenTheSideHasThemInSight) {
    // The defaults describe a living red viewer 2000 cm from an enemy who has long been quiet, so
    // each row names only what differs. An `enemy_x` of 1550 puts the two 3100 cm apart, just past
    // the 3000 cm at which a shot gives a soldier away; 250 puts them 500 cm apart, inside the 600
    // cm that need no line of sight.
    struct Case {
        const char* name;
        uint8_t mode = 1;
        uint8_t viewer_team = 0;
        bool viewer_alive = true;
        bool mate_sees = false;  // a living teammate has the enemy in sight
        float enemy_x = 1000;    // the viewer stands at -enemy_x
        double fired_ago = 100;
        bool shown;
    };
    const Case cases[] = {
        {.name = "behind the block, quiet", .shown = false},
        {.name = "fired 1 s ago from 2000 cm", .fired_ago = 1, .shown = true},
        {.name = "fired 1 s ago from 3100 cm", .enemy_x = 1550, .fired_ago = 1, .shown = false},
        {.name = "fired 2 s ago", .fired_ago = 2, .shown = false},
        {.name = "close by", .enemy_x = 250, .shown = true},
        {.name = "watching seat", .viewer_team = 3, .shown = true},
        {.name = "dead, teammate sees him", .viewer_alive = false, .mate_sees = true, .shown = true},
        {.name = "dead, nobody sees him", .viewer_alive = false, .shown = false},
        {.name = "dead, no teams", .mode = 2, .viewer_alive = false, .shown = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchRig rig(c.mode, 50, 3, true);
        rig.make();
        // Where each stands (a spawn leaves a human where he is) and when the enemy last fired,
        // as of the snapshot after the first tick.
        constexpr double kFirstTick = 0.01;
        // In mode 2, which has no teams, viewer and mate both get team 2 in place of a side.
        Match::Player viewer_record = MatchRig::record(1, c.mode == 2 ? 2 : c.viewer_team);
        viewer_record.pos = {-c.enemy_x, 0, 0};
        rig.put(std::move(viewer_record));
        Match::Player mate_record = MatchRig::record(2, c.mode == 2 ? 2 : 0);  // a teammate (in team modes)
        mate_record.pos = {-1800, 0, 0};  // far, behind the block: sees nothing itself
        rig.put(std::move(mate_record));
        Match::Player enemy_record = MatchRig::record(3, 1);
        enemy_record.pos = {c.enemy_x, 0, 0};
        // Reckoned from the clock after the first tick, so the shot is `fired_ago` old when the
        // Snapshot is built: 1 s lies inside the 1.5 s limit, 2 s outside it.
        enemy_record.last_shot_at = rig.now + kFirstTick - c.fired_ago;
        rig.put(std::move(enemy_record));
        rig.begin();
        Match& m = *rig.match();
        rig.tick(kFirstTick);
        ASSERT_TRUE(m.map);
        const Match::Player& viewer = m.players.at(1);
        // Leaves the enemy at 37 health, a value that tells the exact view from the filtered one,
        // which would say 100.
        falls(m, 3, 63, rig.now);
        // Health is full until here, so a fall of 100 kills the viewer, and can_see then turns to
        // his teammates' sightings.
        if (!c.viewer_alive) falls(m, 1, 100, rig.now);
        // Gives the mate a sighting by hand that outlasts the Snapshot, since from behind the
        // block he would get none himself.
        if (c.mate_sees) sighting(m, 2, 3, rig.now + 0.5);
        // Drops the Snapshots of the first tick; exactly one must remain, the one asked for next.
        rig.h.sent.clear();
        m.send_snapshot(rig.now);
        const auto snaps = rig.decoded<Snapshot>(1);
        ASSERT_EQ(snaps.size(), 1u);
        const SnapshotItem* e = item_of(snaps[0], 3);
        ASSERT_TRUE(e);
        if (c.shown) {
            EXPECT_EQ(e->flags & SnapshotItem::kHidden, 0);
            EXPECT_FLOAT_EQ(e->position.x, c.enemy_x);
        } else {
            // Only the bit for being alive survives beside the hidden mark; the action bits are
            // gone.
            EXPECT_EQ(e->flags, SnapshotItem::kAlive | SnapshotItem::kHidden);
            EXPECT_FLOAT_EQ(e->position.x, 0);
            EXPECT_EQ(e->weapon, lkv::proto::kNoWeapon);
        }
        // An enemy's health is 100 or 0; a watcher's view is exact.
        EXPECT_EQ(e->health, viewer.team == 3 ? 37 : 100);
    }
}

// Player 1 looks at himself, at teammate 2 and at enemy 3. The first half reads what was sent to
// him, the second what the recording kept of the same match.
TEST_F(BroadcastTest, TeammatesAndOwnItemAreExactAndTheRecordingHoldsTheTruth) {
    MatchRig rig(1, 50, 3, true);
    rig.make();
    // Where each stands and looks (a spawn leaves a human as he is).
    Match::Player one = MatchRig::record(1, 0);
    one.pos = {-1000, 0, 0};
    one.yaw = 180;  // goes out as -32768
    rig.put(std::move(one));
    Match::Player two = MatchRig::record(2, 0);
    two.pos = {-1000, 0, 300};
    two.yaw = -180;  // the same
    two.pitch = 90;  // 16384
    rig.put(std::move(two));
    Match::Player three = MatchRig::record(3, 1);
    three.pos = {1000, 0, 0};
    rig.put(std::move(three));
    rig.begin();
    Match& m = *rig.match();
    rig.tick(0.01);
    // The falls leave 100 - 59 = 41 for the teammate, 0 for the enemy and 100 - 45 = 55 for the
    // viewer.
    falls(m, 2, 59, rig.now);
    falls(m, 3, 100, rig.now);
    falls(m, 1, 45, rig.now);
    rig.h.sent.clear();
    m.send_snapshot(rig.now);
    const auto snaps = rig.decoded<Snapshot>(1);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(item_of(snaps[0], 1)->health, 55);
    // 180 and -180 degrees are the same direction and share one value on the wire, so both come
    // back as -180.
    EXPECT_FLOAT_EQ(item_of(snaps[0], 1)->yaw, -180);
    EXPECT_FLOAT_EQ(item_of(snaps[0], 2)->yaw, -180);
    EXPECT_FLOAT_EQ(item_of(snaps[0], 2)->pitch, 90);
    EXPECT_EQ(item_of(snaps[0], 2)->health, 41);
    // A dead enemy is not hidden, so his item arrives with health 0 and without the alive bit.
    EXPECT_EQ(item_of(snaps[0], 3)->health, 0);
    EXPECT_EQ(item_of(snaps[0], 3)->flags & SnapshotItem::kAlive, 0);

    m.respawn_due(m.players.at(3), rig.now);  // where he fell
    // Back at full health, the enemy drops to 100 - 88 = 12. A player on the other side would read
    // 100; the recording must say 12.
    falls(m, 3, 88, rig.now);
    m.send_snapshot(rig.now);
    const auto recording = rig.end_and_read_recording(m);
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording->ended);
    lkv::proto::MatchLoad load;
    ASSERT_TRUE(lkv::proto::decode(recording->header.match_load, load));
    // The recorded MatchLoad is addressed to no player, so it carries 0 where a player would find
    // his own id.
    EXPECT_EQ(load.own_id, 0u);
    const auto& messages = recording->messages;
    const std::vector<Snapshot> recorded = MatchRig::decoded<Snapshot>(messages);
    ASSERT_FALSE(recorded.empty());
    const SnapshotItem* truth = item_of(recorded.back(), 3);
    ASSERT_TRUE(truth);
    EXPECT_EQ(truth->health, 12);
    EXPECT_FLOAT_EQ(truth->position.x, 1000);
    // MatchOver has to be in the recording before it is closed, as its last message.
    EXPECT_EQ(messages.back().bytes[0], uint8_t(Msg::MatchOver));
}

TEST_F(BroadcastTest, EveryThirtySecondsTheRecordingIsFlushedAndDescribed) {
    MatchRig rig(1, 50, 5);
    rig.make();
    rig.add(11, 0, 0, 1011);
    rig.begin();
    Match& m = *rig.match();
    // The size the side file gave when the match began, to compare with after the flush.
    const uint32_t at_start = rig.h.recordings.at(m.match_id).bytes;
    // Messages are recorded all this time, but 29 s is short of the limit, so the side file stays
    // as it was.
    rig.run(29, 0.05);
    EXPECT_EQ(rig.h.recordings.at(m.match_id).bytes, at_start);
    // Carries the clock past 30 s; the next recorded message then flushes the block and rewrites
    // the side file.
    rig.run(2, 0.05);
    const RecordingInfo& info = rig.h.recordings.at(m.match_id);
    EXPECT_GT(info.bytes, at_start);
    EXPECT_TRUE(info.in_progress);
    EXPECT_FALSE(info.finished);
    // Whole seconds, rounded down: a flush at 30.05 s is described as 30. The side file keeps that
    // value although the match has run on to 31 s.
    EXPECT_EQ(info.seconds, 30u);
}

TEST_F(BroadcastTest, ATrainingMatchWaitsForNoReport) {
    MatchRig rig(7);
    rig.make();
    rig.add(11, 2, 0, 1011);
    rig.begin();
    Match& m = *rig.match();
    rig.run(0.5);
    m.end(rig.now);
    // The match's own flag is already false, so the side file's value does not hang on the server
    // options that recording_info also asks for.
    EXPECT_FALSE(m.report_waiting);
    const auto& index = rig.h.recordings;
    ASSERT_TRUE(index.count(m.match_id));
    EXPECT_TRUE(index.at(m.match_id).finished);
    EXPECT_FALSE(index.at(m.match_id).report_waiting);
}

TEST_F(BroadcastTest, WithoutRecordingsNothingIsRecordedAndMatchOverSaysSo) {
    MatchRig rig(1);
    // Must be emptied before the match is made and begun, or a recording would be opened.
    rig.h.recordings_dir.clear();
    rig.make();
    rig.add(11, 0, 0, 1011);
    rig.begin();
    Match& m = *rig.match();
    EXPECT_FALSE(m.recording.is_open());
    rig.run(0.5);
    m.end(rig.now);
    const auto overs = rig.decoded<lkv::proto::MatchOver>(11);
    ASSERT_EQ(overs.size(), 1u);
    // An id of 0 tells the players that there is no recording of this match.
    EXPECT_EQ(overs[0].match_id, 0u);
    EXPECT_TRUE(rig.h.recordings.empty());
}

}  // namespace
