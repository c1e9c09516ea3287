// The match messages as the protocol's encoders build them: what each does to the world, the
// mode's state and events, and that a malformed message changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "Engine/Core/strings.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/theme.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::Bytes;
using testing::WorldRig;

// What a message may change, as text.
std::string digest(const GameWorld& w) {
    // Containers go in by size and soldiers by a chosen set of fields, so a test that relies on
    // the digest needs a message whose effect reaches one of these. The casts to int matter for
    // byte-wide values, which a stream would print as characters.
    std::ostringstream o;
    for (const auto& [id, s] : w.soldiers) {
        o << id << ':' << s.name << ',' << int(s.team) << ',' << int(s.alive) << ',' << s.health << ','
          << s.position.x << ',' << s.held_weapon << ',' << s.history.size() << ',' << s.kills << ',' << s.deaths
          << ',' << s.look_key << ',' << int(s.hidden) << ',' << s.weapons[0] << ',' << s.attack_time << ';';
    }
    o << '|' << w.time_left << ',' << int(w.round) << ',' << w.team_scores[0] << ',' << w.team_scores[1] << ','
      << w.banner << ',' << w.kill_feed.size() << ',' << w.event_feed.size() << ',' << w.centre_lines.size() << ','
      << w.tracers.size() << ',' << w.grenades.size() << ',' << w.cannon_balls.size() << ',' << w.sprays.size()
      << ',' << w.health << ',' << int(w.alive) << ',' << int(w.match_begun) << ',' << int(w.match_over) << ','
      << w.round_result << ',' << w.mode_entries.size() << ',' << w.mode_soldiers.size() << ','
      << w.damage_given.size() << ',' << w.damage_taken.size() << ',' << w.slot_weapons[0] << ',' << w.blasts.size()
      << ',' << w.smokes.size() << ',' << w.marks.size() << ',' << w.puffs.size();
    return o.str();
}

// Overwrites the four bytes from offset at, counted from the message code at 0, so the caller must
// leave four bytes there. The message is taken by value, which keeps the caller's copy whole.
// memcpy is used because the offsets (5, 7 and 2 below) need not be aligned for a float.
Bytes with_nan(Bytes m, size_t at) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(m.data() + at, &nan, 4);
    return m;
}

// Googletest builds a new fixture for each TEST_F, so every test here starts from its own rig and
// a newly loaded arena. Nothing one test leaves in the roster, feeds or clock reaches the next.
class DispatchTest : public ::testing::Test {
protected:
    // The rig is the owner and w merely points at the world that loaded() returned. Tests move
    // time by writing rig.now; it stands still between sends unless a test changes it.
    WorldRig rig;
    GameWorld* w = nullptr;
    void SetUp() override {
        w = &rig.loaded(arena_load());
        w->ready = 1;
    }
    // Sends through the encoder and on_message, so a test covers the byte layout as well as the
    // effect. Tests that need broken or odd bytes call on_message directly.
    template <class T>
    void send(const T& m) {
        w->on_message(proto::encode(m));
    }
};

TEST_F(DispatchTest, MalformedMessagesChangeNothing) {
    proto::Snapshot snap;
    // The header is ten bytes: the code at 0, four bytes, the time as a float at 5 to 8, and the
    // item count at 9. That is why the NaN case below writes at offset 5 and why too_many has
    // eight zeros between its code and its 25.
    snap.seconds_left = 50;
    snap.items.push_back(proto::SnapshotItem{2, {1, 2, 3}, {}, 10, 0, 0x5, 80, 3});
    // 25 items: the count byte says 25 and 25 items follow.
    Bytes too_many = {uint8_t(proto::Msg::Snapshot), 0, 0, 0, 0, 0, 0, 0, 0, 25};
    // The body is given its exact length for 25 items, so the count itself is the sole reason to
    // refuse the message. The largest snapshots sent elsewhere in these tests hold 24.
    too_many.resize(too_many.size() + 25 * proto::SnapshotItem::kBytes, 0);
    proto::Spawn spawn;
    spawn.id = 2;
    proto::Damage damage{1, 2, 30, 70, 2, {}};
    proto::Kill kill{1, 2, 3, 0, 100};
    proto::ShotFx shot{2, 3, {0, 100, 0}, {500, 100, 0}};
    proto::GrenadeFx grenade{2, 15, {0, 100, 0}, {1, 1, 1}, false};
    proto::RoundStart round{3, 60};
    proto::RoundEnd round_end{1, 0, 2, 3};
    proto::Score score;
    score.entries.push_back(proto::ScoreEntry{2, 5, 1, 0, 10, 0, 0, 1});
    proto::RadioFx radio{2, 0, 0};
    proto::ModeEvent event{24, 1, 0, 0, 0, {}};
    // Slot 0 is chosen because the digest prints slot_weapons[0]; a rearm wrongly accepted for
    // another slot could go unseen. In the same way event 24 above swaps the sides, which shows in
    // the soldiers' teams.
    proto::Rearm rearm{1, 0, 3, 30, 90};
    proto::HorrorItemUsed horror{1, 2, 3};
    proto::CannonFx cannon{0, 2, {0, 0, 0}, {0, 0, 0}};
    proto::ModeState mode;
    mode.markers.push_back(proto::ModeMarker{2, 1, 0, 0, 0, 100, 0});

    struct Case {
        const char* what;
        Bytes message;
    };
    // Both helpers copy the message and change its length by one byte, leaving every field before
    // the cut or the addition valid. A case then fails on length alone.
    auto longer = [](Bytes m) {
        m.push_back(0);
        return m;
    };
    auto shorter = [](Bytes m) {
        m.pop_back();
        return m;
    };
    // Three sorts of damage are mixed here: a wrong length, a number that is not finite, and a
    // well-sized message whose field is out of range, such as slot 6 where the slots run from 0 to
    // 5. A round start is six bytes, code, round and a float from offset 2, so one byte short
    // makes five.
    std::vector<Case> cases = {
        {"empty", {}},
        {"unknown code", {200, 1, 2}},
        {"snapshot of 25 items", too_many},
        {"snapshot with a NaN time", with_nan(proto::encode(snap), 5)},
        {"snapshot one byte short", shorter(proto::encode(snap))},
        {"spawn one byte long", longer(proto::encode(spawn))},
        {"damage one byte long", longer(proto::encode(damage))},
        {"kill one byte short", shorter(proto::encode(kill))},
        {"shot with a NaN", with_nan(proto::encode(shot), 7)},
        {"grenade one byte long", longer(proto::encode(grenade))},
        {"round start of 5 bytes", shorter(proto::encode(round))},
        {"round start with a NaN", with_nan(proto::encode(round), 2)},
        {"round end of 6 bytes", longer(proto::encode(round_end))},
        {"score one byte long", longer(proto::encode(score))},
        {"radio one byte long", longer(proto::encode(radio))},
        {"mode event one byte short", shorter(proto::encode(event))},
        {"spray without a row", proto::encode(proto::SprayFx{2, 999, {}, {0, 1, 0}})},
        {"rearm of slot 6", proto::encode(proto::Rearm{1, 6, 3, 30, 90})},
        {"rearm one byte long", longer(proto::encode(rearm))},
        {"special point of mission 9", proto::encode(proto::SpecialPoint{1, 9, 50})},
        {"horror item 7", proto::encode(proto::HorrorItemUsed{1, 7, 3})},
        {"horror item one byte long", longer(proto::encode(horror))},
        {"cannon one byte short", shorter(proto::encode(cannon))},
        {"mode state one byte long", longer(proto::encode(mode))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a message that does get through fails under its own label
        // and does not make the following cases fail too.
        const std::string before = digest(*w);
        w->on_message(c.message);
        EXPECT_EQ(digest(*w), before);
    }
    // The same messages whole do change the world.
    for (const Bytes& m : {proto::encode(snap), proto::encode(round), proto::encode(kill)}) {
        // The control for the loop above: a dispatcher that dropped everything would pass the
        // malformed cases. Here the snapshot sets the time to 50, the round start sets round 3 and
        // 60 seconds, and the kill adds a feed line, so each digest must differ.
        const std::string before = digest(*w);
        w->on_message(m);
        EXPECT_NE(digest(*w), before);
    }
}

TEST_F(DispatchTest, SnapshotsFillHistoriesAndHideAndReturn) {
    proto::Snapshot snap;
    snap.seconds_left = 42;
    snap.items.push_back(proto::SnapshotItem{2, {10, 0, 0}, {}, 30, 0, 0x5, 90, 3});
    snap.items.push_back(proto::SnapshotItem{1, {999, 0, 0}, {}, 0, 0, 0x0, 55, 3});  // the local soldier
    snap.items.push_back(proto::SnapshotItem{77, {5, 0, 0}, {}, 0, 0, 0x1, 100, -1});  // new to the roster
    // Set by hand so that the item for soldier 1, whose flags are 0x0, has something to change:
    // health and the alive state are taken from it, while its position of 999 is not.
    w->alive = 1;
    send(snap);
    send(snap);  // two in one frame: two entries at the same time
    EXPECT_FLOAT_EQ(w->time_left, 42);
    const auto& s = w->soldiers.at(2);
    // The clock did not move between the two sends, yet both are kept. Entries are therefore not
    // merged by time, and code reading the history must cope with two neighbours that have a time
    // difference of zero.
    EXPECT_EQ(s.history.size(), 2u);
    EXPECT_EQ(s.position.x, 10);
    EXPECT_EQ(s.held_weapon, 3);
    EXPECT_EQ(w->health, 55);
    EXPECT_EQ(w->alive, 0);
    EXPECT_EQ(w->soldiers.at(1).position.x, 0);  // never from a snapshot
    // A snapshot may introduce a soldier nobody has announced. A score entry may not, as MatchFlow
    // checks with soldier 404.
    EXPECT_TRUE(w->soldiers.contains(77));
    // Hidden: history emptied; back and alive: placed at once.
    snap.items = {proto::SnapshotItem{2, {10, 0, 0}, {}, 30, 0, 0x80, 90, 3}};
    send(snap);
    // Flag 0x80 hides him. His history must go with it, or on his return he would be drawn gliding
    // from the place where he vanished.
    EXPECT_EQ(w->soldiers.at(2).hidden, 1);
    EXPECT_TRUE(w->soldiers.at(2).history.empty());
    snap.items = {proto::SnapshotItem{2, {400, 0, 0}, {}, 30, 0, 0x5, 90, 3}};
    send(snap);
    EXPECT_EQ(w->soldiers.at(2).hidden, 0);
    // One entry, the new one, and the position is already 400 without a call to
    // update_remote_soldiers. The jump from 10 to 400 is a placement, not a movement between two
    // samples.
    EXPECT_EQ(w->soldiers.at(2).history.size(), 1u);
    EXPECT_EQ(w->soldiers.at(2).position.x, 400);
}

TEST_F(DispatchTest, PositionsFarOutsideTheMapAreDropped) {
    // Finite but far: neither shown nor followed; the last good position holds.
    const eng::Vec3 box_min = w->map->bounds_min, box_max = w->map->bounds_max;
    // The centre of the box is certain to be accepted, and with no velocity it is also the exact
    // position expected at the end, however long the soldier is carried forward without news.
    const eng::Vec3 inside = (box_min + box_max) * 0.5f;
    proto::Snapshot snap;
    snap.items = {proto::SnapshotItem{2, inside, {}, 30, 0, 0x5, 90, 3}};
    send(snap);
    struct Case {
        const char* what;
        eng::Vec3 position, velocity;
    };
    // 3e38 is below the largest float, about 3.4e38, so a test for finite numbers lets it pass,
    // but squaring it or adding two such values gives infinity. The last case has a good position
    // with a velocity that would carry him out. Together with the 4000 cm check at the end, the
    // 6000 cm case places the margin between the two.
    for (const Case& c : {Case{"far below", {-3e38f, -3e38f, -3e38f}, {}}, Case{"far above", {3e38f, 3e38f, 3e38f}, {}},
                          Case{"past the box by 6000 cm", {box_max.x + 6000, inside.y, inside.z}, {}},
                          Case{"running out of the world", inside, {3e38f, 0, 0}}}) {
        SCOPED_TRACE(c.what);
        // Time moves on so that a refused entry would have been a new, later sample. The history
        // staying at one then shows that it was dropped.
        rig.now += 0.05;
        snap.items = {proto::SnapshotItem{2, c.position, c.velocity, 30, 0, 0x5, 90, 3}};
        send(snap);
        EXPECT_EQ(w->soldiers.at(2).history.size(), 1u);
    }
    rig.now += 0.05;
    // By now 0.25 s have passed since the last good sample. The step must hold him at that point
    // exactly, and the camera that follows him must stay finite, since one infinite coordinate
    // would spread through everything computed from the eye.
    test_access(*w).update_remote_soldiers(0.05f);
    const GameWorld::Soldier& s = w->soldiers.at(2);
    EXPECT_EQ(s.position, inside);
    ASSERT_TRUE(test_access(*w).spectate_camera(2, 1));
    EXPECT_TRUE(std::isfinite(w->camera.eye.x) && std::isfinite(w->camera.eye.y) && std::isfinite(w->camera.eye.z));
    // Just inside the margin still counts.
    snap.items = {proto::SnapshotItem{2, {box_max.x + 4000, inside.y, inside.z}, {}, 30, 0, 0x5, 90, 3}};
    send(snap);
    EXPECT_EQ(w->soldiers.at(2).history.size(), 2u);
}

TEST_F(DispatchTest, TheRosterNeverGrowsPast256) {
    proto::Snapshot snap;
    // Seventeen messages of 24 ids each, 1000 to 1407, offer 408 new soldiers. The ids start well
    // above the rig's own, which also count towards the 256, so the roster fills part of the way
    // through and the rest must be ignored.
    for (uint32_t base = 1000; base < 1400; base += 24) {
        snap.items.clear();
        for (uint32_t i = 0; i < 24; ++i) snap.items.push_back(proto::SnapshotItem{base + i, {}, {}, 0, 0, 1, 1, -1});
        send(snap);
    }
    EXPECT_EQ(w->soldiers.size(), 256u);
    // A spawn can add a soldier by a different route from a snapshot, so the cap has to hold there
    // too.
    send(proto::Spawn{5000, 0, 0, 100, 0, default_loadout(), false, {}, 0});
    EXPECT_FALSE(w->soldiers.contains(5000));
}

TEST_F(DispatchTest, DamageKillsAndTheFeed) {
    rig.now = 200;
    // The local soldier hits Birch twice 3.5 s apart: the numbers start again.
    send(proto::Damage{1, 2, 30, 70, 2, {}});
    rig.now = 203.5;
    send(proto::Damage{1, 2, 20, 50, 1, {}});
    // Two tallies are kept. damage_dealt feeds the numbers on show and starts again after the gap,
    // leaving one hit of 20; damage_given runs on, giving two hits and 30 + 20 = 50.
    EXPECT_EQ(w->damage_dealt.at(2).hits.size(), 1u);
    EXPECT_EQ(w->damage_dealt.at(2).total, 20);
    EXPECT_EQ(w->damage_given.at(2).hits, 2u);
    EXPECT_EQ(w->damage_given.at(2).total, 50u);
    EXPECT_EQ(w->soldiers.at(2).health, 50);
    EXPECT_EQ(w->hit_marker_kind, 1);
    // Zero damage: counted and marked, no number.
    send(proto::Damage{1, 2, 0, 50, 2, {}});
    EXPECT_EQ(w->damage_dealt.at(2).hits.size(), 1u);
    EXPECT_EQ(w->damage_given.at(2).hits, 3u);

    // Seven kills: six lines stay, the first goes.
    for (uint32_t i = 0; i < 7; ++i) send(proto::Kill{2, 3, 3, 0, uint16_t(i)});
    // The oldest line makes room for the newest, so back() is the latest kill in the checks that
    // follow, even though the feed stays full.
    EXPECT_EQ(w->kill_feed.size(), 6u);
    EXPECT_EQ(w->soldiers.at(3).alive, 0);

    // A kill of the local soldier by a stranger: on the death screen no side and no distance;
    // the feed's line keeps side 0.
    w->alive = 1;
    send(proto::Kill{999, 1, 3, proto::Kill::HeadShot, 40});
    // An assertion that stops the test, because the next lines dereference death_info.
    ASSERT_TRUE(w->death_info);
    // Sides are 0 and 1, so 2 says that none is known. Killer 999 is not in the roster, which also
    // gives the name "?".
    EXPECT_EQ(w->death_info->killer_team, 2);
    EXPECT_EQ(w->death_info->killer_name, "?");
    EXPECT_EQ(w->kill_feed.back().killer_team, 0);
    EXPECT_EQ(w->alive, 0);
    // A suicide: empty killer name, killer 0, health -1.
    send(proto::Kill{1, 1, 3, 0, 40});
    EXPECT_EQ(w->kill_feed.back().killer_name, "");
    EXPECT_EQ(w->death_info->killer, 0u);
    EXPECT_EQ(w->death_info->killer_health, -1);
    // A fall.
    send(proto::Kill{2, 3, 0xFFFF, proto::Kill::Fall, 0});
    EXPECT_EQ(w->kill_feed.back().weapon_name, "fell");
    // The local soldier's kill: its effect.
    send(proto::Kill{1, 2, 3, proto::Kill::HeadShot, 90});
    EXPECT_EQ(w->kill_effect_key, "HEADSHOT");
    EXPECT_EQ(w->hit_marker_kill, 1);
}

TEST_F(DispatchTest, ShotsGrenadesCannonsAndSpawns) {
    // The row is found by model name and its number and fuse are read from it, so the test holds
    // if the weapon table's numbers change.
    const WeaponDef* frag = weapon_by_model("m67");
    ASSERT_TRUE(frag);
    send(proto::ShotFx{2, 3, {0, 100, 0}, {500, 100, 0}});
    ASSERT_EQ(w->tracers.size(), 1u);
    EXPECT_EQ(w->soldiers.at(2).attack_count, 1u);
    send(proto::GrenadeFx{2, frag->number, {0, 100, 0}, {100, 0, 0}, false});
    ASSERT_EQ(w->grenades.size(), 1u);
    EXPECT_FLOAT_EQ(w->grenades[0].fuse, frag->fuse);
    send(proto::GrenadeFx{2, 999, {0, 100, 0}, {100, 0, 0}, false});
    // Number 999 has no weapon row, so the grenade flies with a fallback fuse of 2 seconds where
    // the first one took its own from the table.
    EXPECT_FLOAT_EQ(w->grenades[1].fuse, 2.0f);
    // A blast 700 cm from the only cannon ball leaves it flying; one near it removes it.
    send(proto::CannonFx{0, 1, {0, 0, 0}, {0, 0, 0}});
    // Checked before the bursts below, because grenade_burst may raise the shake to a higher value
    // when the camera is near.
    EXPECT_FLOAT_EQ(w->shake, 0.5f);
    // The last field true makes the message a burst instead of a throw. The two distances show
    // that the reach for removing a ball lies between 100 and 700 cm.
    send(proto::GrenadeFx{2, frag->number, {700, 0, 0}, {}, true});
    EXPECT_EQ(w->cannon_balls.size(), 1u);
    send(proto::GrenadeFx{2, frag->number, {100, 0, 0}, {}, true});
    EXPECT_TRUE(w->cannon_balls.empty());

    // A remote spawn places him; the local one spawns the player.
    proto::Spawn spawn;
    spawn.id = 2;
    spawn.team = 1;
    spawn.health = 100;
    spawn.loadout = default_loadout();
    // The position counts because this flag is set; the spawns sent in other tests leave it false
    // and give an empty position.
    spawn.has_position = true;
    spawn.position = {123, 0, 0};
    send(spawn);
    EXPECT_EQ(w->soldiers.at(2).alive, 1);
    EXPECT_EQ(w->soldiers.at(2).position.x, 123);
    // The same message with the local id takes the other path: it sets the world's own alive and
    // team fields, which the tests read apart from the roster's.
    spawn.id = 1;
    send(spawn);
    EXPECT_EQ(w->alive, 1);
    EXPECT_EQ(w->team, 1);
}

TEST_F(DispatchTest, MatchFlow) {
    rig.now = 300;
    send(proto::MatchBegin{});
    EXPECT_EQ(w->banner, "Team Deathmatch");
    w->on_message(Bytes{uint8_t(proto::Msg::MatchBegin), 1, 2, 3, 4, 5, 6, 7, 8, 9});  // any length
    EXPECT_EQ(w->match_begun, 1);

    send(proto::RoundStart{3, 60});
    EXPECT_EQ(w->round, 3);
    EXPECT_FLOAT_EQ(w->time_left, 60);
    w->room.mode = 0;  // a mode with rounds, just after the sides changed
    // One second ago is recent enough for the round's banner to mention the change of sides. The
    // mode matters as well, which is why it is set just before the round start is sent again.
    w->sides_changed_time = rig.now - 1;
    send(proto::RoundStart{3, 60});
    EXPECT_EQ(w->banner, "SIDES CHANGED  -  ROUND 3");

    struct End {
        uint8_t winner;
        const char* banner;
        int result;
    };
    // The local side is blue, so winner 0 is a loss (result 1), winner 1 a win (result 0), and
    // both 2 and 3 count as a draw (result 2). The banner names the side; the result is relative
    // to the local soldier.
    w->team = 1;
    for (const End& e : {End{0, "RED TEAM WINS THE ROUND", 1}, End{1, "BLUE TEAM WINS THE ROUND", 0},
                         End{2, "DRAW", 2}, End{3, "DRAW", 2}}) {
        send(proto::RoundEnd{e.winner, 4, 2, 3});
        EXPECT_EQ(w->banner, e.banner);
        EXPECT_EQ(w->round_result, e.result) << int(e.winner);
    }
    EXPECT_EQ(w->team_scores[1], 3);

    proto::Score score;
    score.red_wins = 7;
    score.blue_wins = 9;
    // The sixth value packs two 16-bit counts: 0x00030004 has 3 in its upper half, which must
    // arrive as mode_counts[1].
    score.entries.push_back(proto::ScoreEntry{2, 5, 1, 2, 10, 0x00030004, 6, 1});
    score.entries.push_back(proto::ScoreEntry{404, 5, 1, 2, 10, 0, 0, 1});
    send(score);
    EXPECT_EQ(w->team_scores[0], 7);
    EXPECT_EQ(w->soldiers.at(2).kills, 5);
    EXPECT_EQ(w->soldiers.at(2).tab_extra, 2);
    EXPECT_EQ(w->soldiers.at(2).mode_counts[1], 3);
    EXPECT_EQ(w->soldiers.at(2).headshots, 1);
    EXPECT_FALSE(w->soldiers.contains(404));

    // Special points and horror items: only for the local soldier, at most four lines.
    send(proto::SpecialPoint{2, 1, 50});
    EXPECT_TRUE(w->centre_lines.empty());
    for (int i = 0; i < 5; ++i) send(proto::SpecialPoint{1, 1, 50});
    EXPECT_EQ(w->centre_lines.size(), 4u);
    EXPECT_EQ(w->centre_lines.back().text, "SPECIAL POINT  +50 SP");
    send(proto::HorrorItemUsed{1, 0, 2});
    EXPECT_EQ(rig.app.session.horror_items[0], 2);
    EXPECT_DOUBLE_EQ(w->rebirth_time, rig.now);
    // The feed is still empty after this, which covers two rules at once: soldier 404 is unknown
    // and gets no line, and the local soldier's own item a moment ago wrote none either.
    send(proto::HorrorItemUsed{404, 1, 2});
    EXPECT_TRUE(w->event_feed.empty());
    send(proto::HorrorItemUsed{2, 0, 2});
    ASSERT_EQ(w->event_feed.size(), 1u);
    EXPECT_EQ(w->event_feed.back().text, "Birch is reborn");
    EXPECT_EQ(w->event_feed.back().colour, ui::palette()[9].packed());

    // Sprays: one per soldier.
    send(proto::SprayFx{2, 1, {0, 0, 0}, {0, 1, 0}});
    // The second spray replaces the first, so the one left carries number 2.
    send(proto::SprayFx{2, 2, {5, 0, 0}, {0, 1, 0}});
    ASSERT_EQ(w->sprays.size(), 1u);
    EXPECT_EQ(w->sprays[0].number, 2);

    // Rearm: the slot and its rounds; emptying the current slot with every slot empty keeps it.
    send(proto::Rearm{1, 1, 3, 7, 21});
    EXPECT_EQ(w->slot_weapons[1], 3);
    EXPECT_EQ(w->magazine[1], 7);
    EXPECT_EQ(w->slot, 1u);
    // 0xFFFF marks an empty slot, so slot 1 is the last one filled. The rearm with weapon -1 then
    // empties it, and with nowhere to switch to the current slot must stay 1 instead of running
    // off the six.
    w->slot_weapons = {0xFFFF, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    send(proto::Rearm{1, 1, -1, 0, 0});
    EXPECT_EQ(w->slot, 1u);

    // The match's end: the result screen, unless a recording is shown.
    proto::MatchOver over;
    over.winner = 1;
    over.scores.push_back(proto::ScoreEntry{2, 9, 1, 0, 0, 0, 0, 0});
    send(over);
    EXPECT_EQ(w->match_over, 1);
    EXPECT_EQ(w->banner, "YOU WIN");
    EXPECT_EQ(w->soldiers.at(2).kills, 9);
    EXPECT_EQ(rig.app.screen, Screen::result);
    rig.app.screen = Screen::replay;
    w->replaying = 1;
    w->on_message(Bytes{uint8_t(proto::Msg::MatchOver)});
    EXPECT_EQ(rig.app.screen, Screen::replay);
}

// The horror modes' result: a reward line decides; without one (a match that counts no progress)
// the rounds the soldier's side won decide, as the server counts them.
TEST(HorrorResult, FollowsTheRewardLineElseTheRoundsWon) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> round_winners;  // RoundEnd winners, the local side is blue (1)
        uint8_t winner;                      // MatchOver's winning side
        int reward;                          // -1 none, else the local line's won flag
        const char* banner;
    };
    // Winner 2 names no side, and then at least half of the rounds must be won: one of two is
    // enough, one of three is not, and no rounds at all is a loss. A named winner overrides the
    // rounds, as in the sixth case, and a reward line overrides them too, as in the last two.
    const Case cases[] = {
        {"humans held two of three", ModeHorror, {1, 0, 1}, 2, -1, "YOU WIN"},
        {"held one of three", ModeHorror, {0, 1, 0}, 2, -1, "YOU LOSE"},
        {"half the rounds", ModeHorror2, {1, 0}, 2, -1, "YOU WIN"},
        {"a drawn round is not won", ModeHorror, {2}, 2, -1, "YOU LOSE"},
        {"no round ended", ModeHorror, {}, 2, -1, "YOU LOSE"},
        {"the winner named", ModeHorror, {0}, 1, -1, "YOU WIN"},
        {"the reward line lost", ModeHorror, {1, 1}, 2, 0, "YOU LOSE"},
        {"the reward line won", ModeHorror2, {0, 0}, 2, 1, "YOU WIN"},
    };
    for (const Case& c : cases) {
        // The rounds won build up inside the world, so each case needs its own rig; a shared one
        // would carry the earlier winners along.
        WorldRig rig;
        GameWorld& w = rig.loaded(arena_load(c.mode));
        w.ready = 1;
        w.replaying = 1;
        w.team = TeamBlue;
        // The scores in each message are zero, so the banner can rest only on the winners counted
        // one by one and not on a total the server sent.
        for (uint8_t r : c.round_winners) w.on_message(proto::encode(proto::RoundEnd{r, 0, 0, 0}));
        proto::MatchOver over;
        over.winner = c.winner;
        if (c.reward >= 0) {
            proto::RewardLine line;
            // The line must carry the local id, since the result is read from the local soldier's
            // own line.
            line.soldier = w.local_id;
            line.won = c.reward != 0;
            over.rewards.push_back(line);
        }
        w.on_message(proto::encode(over));
        EXPECT_EQ(w.banner, c.banner) << c.what;
    }
}

TEST_F(DispatchTest, ModeStateLooksTeamsAndMarks) {
    w->room.mode = 6;
    proto::ModeState state;
    state.markers.push_back(proto::ModeMarker{2, 3, 1, 0, 0x40, 100, 0});
    state.markers.push_back(proto::ModeMarker{3, 1, 0, 0, 0, 100, 0});
    // Team 3 is a watcher's. He has no marker, and the message must not put him on a side when it
    // sorts the others.
    w->soldiers.at(1).team = 3;
    send(state);
    EXPECT_TRUE(w->soldiers.at(2).look_key.starts_with("undead:"));
    EXPECT_EQ(w->soldiers.at(2).team, 0);
    EXPECT_EQ(w->soldiers.at(3).team, 1);
    EXPECT_EQ(w->soldiers.at(3).big_head, 1);
    EXPECT_EQ(w->soldiers.at(1).team, 3);  // a watcher keeps his team
    // Without an entry his look goes back to his force and parts.
    state.markers.clear();
    // An empty state is a full replacement, not a lack of news: soldier 2 loses the look and side
    // that his marker gave him.
    send(state);
    EXPECT_EQ(w->soldiers.at(2).look_key, "0");
    EXPECT_EQ(w->soldiers.at(2).team, 1);
    EXPECT_EQ(w->undead_chosen, 0);
}

TEST_F(DispatchTest, ModeEvents) {
    const uint32_t red = ui::palette()[15].packed(), blue = ui::palette()[16].packed();
    struct Case {
        proto::ModeEvent event;
        const char* line;  // "" when none
        uint32_t colour;
        const char* banner;
    };
    // The fields are code, actor, other soldier, side, value and position. An actor of 1 reads as
    // "You" and an unknown one as "Someone"; a value of 1 is site B, and 2 is console C, counting
    // from A at 0. A null banner means that the banner is not checked, not that it must be empty.
    const Case cases[] = {
        {{1, 2, 0, 0, 1, {}}, "The bomb is set at site B: 35 seconds!", red, "BOMB PLANTED"},
        {{1, 2, 0, 0, 30, {}}, "The bomb is set at site ?: 35 seconds!", red, "BOMB PLANTED"},
        {{3, 2, 0, 0, 0, {}}, "Birch made the bomb safe", blue, "BOMB DEFUSED"},
        {{5, 1, 0, 1, 0, {}}, "You have the objective", blue, nullptr},
        {{5, 404, 0, 0, 0, {}}, "Someone has the objective", red, nullptr},
        {{11, 0, 2, 1, 0, {}}, "Birch: Blue's captain is down", blue, nullptr},
        {{12, 1, 0, 0, 0, {}}, "You were infected", ui::palette()[18].packed(), nullptr},
        {{14, 0, 0, 0, 2, {}}, "Console C taken", red, nullptr},
        {{15, 0, 0, 1, 7, {}}, "The marines took a stronghold", blue, nullptr},
        {{16, 0, 0, 0, 0, {}}, "A treasure box has washed up!", ui::palette()[9].packed(), nullptr},
        {{17, 2, 0, 0, 4, {}}, "", 0, nullptr},
        {{17, 1, 0, 0, 9, {}}, "Supply: Ammunition", ui::palette()[17].packed(), nullptr},
        {{20, 1, 0, 0, 0, {}}, "", 0, "RAGE"},
        {{23, 3, 0, 0, 4, {}}, "Cedar evolved: rank 4", ui::palette()[18].packed(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both are cleared for each case. Otherwise the count of one line would fail, and a banner
        // left by an earlier event could pass for this one's.
        w->event_feed.clear();
        w->banner.clear();
        send(c.event);
        if (*c.line) {
            ASSERT_EQ(w->event_feed.size(), 1u);
            EXPECT_EQ(w->event_feed.back().text, c.line);
            EXPECT_EQ(w->event_feed.back().colour, c.colour);
        } else {
            EXPECT_TRUE(w->event_feed.empty());
        }
        if (c.banner) {
            EXPECT_EQ(w->banner, c.banner);
        }
    }
    // Hosts turning three times within 5 s: one banner, the local host's line each time.
    w->event_feed.clear();
    rig.now = 500;
    for (int i = 0; i < 3; ++i) {
        // Cleared before each send, so an empty banner afterwards proves that it was not raised
        // again. The sends come at 500, 501 and 502, inside the 5 seconds.
        w->banner.clear();
        send(proto::ModeEvent{13, 1, 0, 0, 0, {}});
        EXPECT_EQ(w->banner, i == 0 ? "THE HOSTS HAVE TURNED" : "");
        rig.now += 1;
    }
    EXPECT_EQ(w->event_feed.size(), 3u);
    // Sides changed twice: back where they were.
    w->team_scores = {4, 6};
    // Event 24 swaps instead of setting: the local team goes from 0 to 1, soldier 2 from 1 to 0,
    // and scores 4 and 6 change places. The second send would expose any part that was merely
    // assigned.
    send(proto::ModeEvent{24, 0, 0, 0, 0, {}});
    EXPECT_EQ(w->team, 1);
    EXPECT_EQ(w->soldiers.at(2).team, 0);
    EXPECT_EQ(w->team_scores[0], 6);
    send(proto::ModeEvent{24, 0, 0, 0, 0, {}});
    EXPECT_EQ(w->team, 0);
    EXPECT_EQ(w->team_scores[0], 4);
    // A hunter's pull while the local soldier is dead does nothing.
    w->alive = 0;
    // The same pull is sent dead and then alive, so the alive state is the one difference between
    // staying at 0 and moving to 50.
    send(proto::ModeEvent{19, 0, 1, 0, 9, {50, 0, 50}});
    EXPECT_EQ(w->move_state.position.x, 0);
    w->alive = 1;
    send(proto::ModeEvent{19, 0, 1, 0, 9, {50, 0, 50}});
    EXPECT_EQ(w->move_state.position.x, 50);
    // A special point for the local actor shows its effect.
    send(proto::ModeEvent{3, 1, 0, 0, 0, {}});
    EXPECT_EQ(w->kill_effect_key, "SPECIALPOINT");
}

// Valid messages with bytes flipped, cut and grown, in random order: the caps hold throughout.
TEST_F(DispatchTest, MangledStreamsKeepTheCaps) {
    std::vector<Bytes> seeds;
    proto::Snapshot snap;
    for (uint32_t i = 0; i < 24; ++i) snap.items.push_back(proto::SnapshotItem{i, {}, {}, 0, 0, 0x5, 50, 3});
    seeds.push_back(proto::encode(snap));
    seeds.push_back(proto::encode(proto::Spawn{2, 1, 3, 100, 0, default_loadout(), false, {}, 0}));
    seeds.push_back(proto::encode(proto::Damage{1, 2, 30, 70, 2, {}}));
    seeds.push_back(proto::encode(proto::Kill{1, 2, 3, 1, 100}));
    seeds.push_back(proto::encode(proto::ShotFx{2, 3, {0, 100, 0}, {500, 100, 0}}));
    seeds.push_back(proto::encode(proto::GrenadeFx{2, 15, {0, 100, 0}, {1, 1, 1}, false}));
    seeds.push_back(proto::encode(proto::ModeEvent{1, 2, 0, 0, 1, {}}));
    seeds.push_back(proto::encode(proto::SprayFx{2, 1, {}, {0, 1, 0}}));
    seeds.push_back(proto::encode(proto::Rearm{1, 0, 3, 30, 90}));
    seeds.push_back(proto::encode(proto::SpecialPoint{1, 2, 50}));
    seeds.push_back(proto::encode(proto::HorrorItemUsed{1, 2, 3}));
    seeds.push_back(proto::encode(proto::CannonFx{0, 2, {}, {}}));
    proto::ModeState mode;
    mode.markers.push_back(proto::ModeMarker{2, 3, 1, 0, 0x40, 100, 0});
    seeds.push_back(proto::encode(mode));
    // A fixed seed and plain remainders instead of library distributions give the same stream on
    // every platform, so a failure can be repeated.
    std::mt19937 rng(4242);
    for (int round = 0; round < 3000; ++round) {
        Bytes m = seeds[rng() % seeds.size()];
        // No edits in about a quarter of the rounds, so whole messages keep filling the lists
        // towards their caps while the damaged ones arrive between them.
        const int edits = int(rng() % 4);
        // The loop stops at an empty message, because a remainder by size zero and pop_back on an
        // empty vector are both undefined. The empty message is still sent.
        for (int e = 0; e < edits && !m.empty(); ++e) {
            switch (rng() % 3) {
                // A single flipped bit keeps the length right, so the damage reaches the field
                // checks; a flipped id bit can also name a soldier not seen before and push the
                // roster towards its cap.
                case 0: m[rng() % m.size()] ^= uint8_t(1 << (rng() % 8)); break;
                case 1: m.pop_back(); break;
                default: m.push_back(uint8_t(rng())); break;
            }
        }
        rig.now += 0.01;
        w->on_message(m);
        // Checked after every message and with assertions, so the test stops at the first one that
        // breaks a cap instead of repeating the failure thousands of times.
        ASSERT_LE(w->soldiers.size(), 256u);
        ASSERT_LE(w->kill_feed.size(), 6u);
        ASSERT_LE(w->event_feed.size(), 4u);
        ASSERT_LE(w->centre_lines.size(), 4u);
        ASSERT_LE(w->sprays.size(), 64u);
        for (const auto& [id, s] : w->soldiers) ASSERT_LE(s.history.size(), 32u);
        for (const auto& [id, d] : w->damage_dealt) ASSERT_LE(d.hits.size(), 6u);
        // Building the state line after each message also makes sure that it can be written from
        // whatever state the damaged stream has left.
        ASSERT_FALSE(w->state_line().empty());
    }
}

TEST(ObjectiveName, ExactKeysOnly) {
    EXPECT_EQ(objective_name("canyon"), "satellite modem");
    // The key is compared with its case, and an unknown or empty key falls back to the plain word.
    EXPECT_EQ(objective_name("Canyon"), "objective");
    EXPECT_EQ(objective_name("nervegashorror"), "nerve gas sample");
    EXPECT_EQ(objective_name(""), "objective");
}

}  // namespace
}  // namespace lkv
