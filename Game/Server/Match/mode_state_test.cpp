// The mode-state message: the shared counters and objects, each receiver's own markers, power
// waits and revenge counters, the caps, and the plainer copy the recording keeps.
#include <gtest/gtest.h>

#include <optional>

#include "Engine/Core/files.h"
#include "Game/Rules/horror.h"
#include "Game/Server/Match/match_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;
using Kind = Match::Item::Kind;

// Holds no state: each test builds its own Fight or MatchRig, so nothing carries over between
// them.
class ModeStateTest : public ::testing::Test {};

// Facts of other modes' rules and of a round long under way, set up where no few steps of play
// bring them about.
void crown(Match& m, uint32_t id) { m.players.at(id).role = ModeRoleCaptain; }
void big_body(Match& m, uint32_t id, int32_t max_health) { m.players.at(id).max_health = max_health; }
void escapes(Match& m, uint16_t escaped, uint16_t needed) {
    m.escaped = escaped;
    m.escapes_needed = needed;
}
void hosts_are_chosen(Match& m) { m.hosts_chosen = true; }

// The one ModeState the receiver got from a send now.
proto::ModeState state_for(Fight& f, uint32_t receiver) {
    // Dropping earlier messages first makes the count below cover this send alone.
    f.clear();
    f.match->send_mode_state(f.now);
    const auto got = f.got<proto::ModeState>(receiver);
    // EXPECT and not ASSERT, since ASSERT needs a function returning void. The empty state
    // returned below keeps a missing message from being read past the end.
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? proto::ModeState{} : got[0];
}

// The receiver's markers as id -> flags.
std::map<uint32_t, uint8_t> marks(const proto::ModeState& s) {
    // A map compares by id, so the cases need not care about the order of the markers.
    std::map<uint32_t, uint8_t> out;
    for (const auto& m : s.markers) out[m.id] = m.effects;
    return out;
}

TEST_F(ModeStateTest, MarkersDependOnWhoLooks) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t receiver;
        std::map<uint32_t, uint8_t> want;
    };
    // Horror Mode 2: 1 undead searching, 2 a living human, 3 a dead human, 4 an undead, 5 a human who left.
    // Team Slayer: 1 red was last killed by 2; 3 blue. Captain Mode: 1 and 2 captains of red and blue.
    const Case cases[] = {
        {"a searching undead sees every human of the other side", 10, 1, {{1, 0}, {2, 0x10}, {3, 0x10}, {4, 0}}},
        {"a human sees only the undead marked", 10, 2, {{1, 0}, {4, 0}}},
        {"team slayer: the last killer in his victim's copy", 8, 1, {{2, 0x20}}},
        {"team slayer: nobody else sees him", 8, 3, {}},
        {"captain mode: red sees blue's captain revealed, his own plain", 5, 3, {{1, 0}, {2, 0x10}}},
        {"captain mode: blue sees red's captain revealed, his own plain", 5, 4, {{1, 0x10}, {2, 0}}},
    };
    // Each case gets its own match; the mode number picks which cast of players is set up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(c.mode);
        if (c.mode == 10) {
            auto searcher = f.soldier(1, 0);
            // Role 3 counts as undead, and a role alone earns a marker. That is why the human in
            // the second case sees players 1 and 4 with no flags.
            searcher.role = 3;
            // The send uses the same f.now, so the search still has 3 seconds to run.
            searcher.search_until = f.now + 3;
            f.put(std::move(searcher));
            // A plain human has nothing to mark him but the search, so he is missing from the
            // other human's view and gets 0x10 in the searcher's.
            f.add(2, 1);
            auto dead = f.soldier(3, 1);
            // The search does not ask whether its target is alive, so the dead human is expected
            // with 0x10 too.
            dead.alive = false;
            f.put(std::move(dead));
            auto undead = f.soldier(4, 0);
            undead.role = 3;
            f.put(std::move(undead));
            auto gone = f.soldier(5, 1);
            // Having left outweighs the search: player 5 would otherwise appear in the first case.
            gone.left = true;
            f.put(std::move(gone));
        } else if (c.mode == 8) {
            auto victim = f.soldier(1, 0);
            // Set on the victim's record only, so player 3, who looks at the same killer, must get
            // no marker.
            victim.last_killer = 2;
            f.put(std::move(victim));
            f.add(2, 1);
            f.add(3, 1);
        } else {
            for (uint32_t id : {1u, 2u}) {
                // Puts captain 1 on team 0 and captain 2 on team 1. Both are marked for both sides
                // by their role, but only the enemy one carries 0x10.
                auto captain = f.soldier(id, uint8_t(id - 1));
                captain.role = 1;
                f.put(std::move(captain));
            }
            f.add(3, 0);
            f.add(4, 1);
        }
        EXPECT_EQ(marks(state_for(f, c.receiver)), c.want);
    }
}

TEST_F(ModeStateTest, MarkerFieldsAndEffects) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; now is passed in
        // since each case's match is made only later, in the loop.
        void (*set)(Match::Player&, double now);
        // 0xFF stands for no marker at all, as opposed to 0, which is a marker without flags.
        uint8_t flags;
        float seconds;
        uint16_t max_health;
    };
    const Case cases[] = {
        {"rage, speed and jump: the longest counts", [](Match::Player& p, double now) {
             // Rage earns the marker, and the others then add their flags to it: 0x1, 0x2 and 0x4
             // together, with 6 as the largest of 6, 4 and 2.
             p.rage_until = now + 6;
             p.speed_until = now + 4;
             p.jump_until = now + 2;
         }, 0x1 | 0x2 | 0x4, 6, 100},
        {"protected", [](Match::Player& p, double now) { p.protected_until = now + 1; }, 0x8, 0, 100},
        {"cleansed", [](Match::Player& p, double now) { p.cleanse_until = now + 1; }, 0x80, 0, 100},
        {"picking a kind", [](Match::Player& p, double) { p.picking_kind = 1; }, 0x40, 0, 100},
        {"a big body", [](Match::Player& p, double) { p.max_health = 70000; }, 0, 0, 65535},
        {"speed alone marks nobody", [](Match::Player& p, double now) { p.speed_until = now + 4; }, 0xFF, 0, 0},
        {"effects that ran out", [](Match::Player& p, double now) { p.rage_until = p.protected_until = now; }, 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Mode 8 can add 0x20 for a last killer, but none is set here, so the flags come from the
        // case alone.
        Fight f(8);
        f.add(1, 0);
        auto t = f.soldier(2, 1);
        c.set(t, f.now);
        f.put(std::move(t));
        const auto s = state_for(f, 1);
        if (c.flags == 0xFF) {
            EXPECT_TRUE(s.markers.empty());
            // With no marker to look at, the field checks below would have nothing to read.
            continue;
        }
        ASSERT_EQ(s.markers.size(), 1u);
        const auto& m = s.markers[0];
        EXPECT_EQ(m.id, 2u);
        EXPECT_EQ(m.effects, c.flags);
        EXPECT_FLOAT_EQ(m.seconds_left, c.seconds);
        EXPECT_EQ(m.max_health, c.max_health);
    }

    // At most 24 markers, in id order.
    Fight f(8);
    // Players 1 and 2 are plain and take no place under the cap.
    f.add(1, 0);
    f.add(2, 1);
    // Thirty players with a role compete for 24 places: ids 10 to 33 fit, 34 to 39 are dropped.
    for (uint32_t id = 10; id < 40; ++id) {
        auto captain = f.soldier(id, 1);
        captain.role = 1;
        f.put(std::move(captain));
    }
    const auto s = state_for(f, 1);
    ASSERT_EQ(s.markers.size(), 24u);
    EXPECT_EQ(s.markers.front().id, 10u);
    EXPECT_EQ(s.markers.back().id, 33u);
}

TEST_F(ModeStateTest, SharedCounters) {
    struct Case {
        const char* what;
        uint8_t mode;
        bool hosts_chosen;
        uint8_t phase;
        float countdown;
        // In order: escaped, escapes needed, living humans, standing undead, red score, blue
        // score. Red's 65535 reads as -1 because the field is signed.
        std::array<int16_t, 6> counters;
    };
    // Everywhere: red 65535 points, blue 7; 3 escaped of 4; players 1 undead, 2 and 3 humans (3 dead),
    // 4 a human still loading, 5 an undead who left.
    const Case cases[] = {
        {"horror before the hosts", 6, false, 0, 12.5f, {3, 4, 1, 1, 0, 0}},
        {"horror after the hosts", 6, true, 1, 0, {3, 4, 1, 1, 0, 0}},
        {"horror 2 never counts down", 10, false, 0, 0, {3, 4, 1, 1, 0, 0}},
        {"team deathmatch shows the points", 1, false, 0, 0, {3, 4, 0, 0, -1, 7}},
        {"sniper shows the kills", 3, false, 0, 0, {3, 4, 0, 0, -1, 7}},
        {"team battle shows neither", 0, false, 0, 0, {3, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(c.mode);
        auto host = f.soldier(1, 0);
        // Role 2 counts as undead just as role 3 does, which gives the single standing undead in
        // the horror cases.
        host.role = 2;
        f.put(std::move(host));
        f.add(2, 1);
        auto dead = f.soldier(3, 1);
        dead.alive = false;
        f.put(std::move(dead));
        auto loading = f.soldier(4, 1);
        // Alive and on the human side, so only the loaded check keeps him from raising the count
        // to 2.
        loading.loaded = false;
        f.put(std::move(loading));
        auto gone = f.soldier(5, 0);
        gone.role = 3;
        gone.left = true;
        f.put(std::move(gone));
        auto receiver = f.soldier(6, 1);
        // The receiver is dead so that he does not count himself among the humans; being dead does
        // not stop him from getting the message.
        receiver.alive = false;
        f.put(std::move(receiver));
        team_scores(*f.match, 65535, 7);
        escapes(*f.match, 3, 4);
        if (c.hosts_chosen) hosts_are_chosen(*f.match);
        // Leaves 20 - 7.5 = 12.5 seconds for the first case. The clock moves in the other cases as
        // well, and they must still show 0.
        f.now += 7.5;  // the hosts are due 20 s into the round
        const auto s = state_for(f, 6);
        EXPECT_EQ(s.phase, c.phase);
        EXPECT_FLOAT_EQ(s.seconds_left, c.countdown);
        EXPECT_EQ(s.counters, c.counters);
    }
}

TEST_F(ModeStateTest, ObjectsAsTheItemsStand) {
    Fight f(0);
    f.add(1, 0);
    // Holder 77, home_radius 4 and capturer 0 all differ, so the value received tells which field
    // was sent for each kind.
    auto item = [](uint8_t kind) {
        Match::Item i;
        i.kind = kind;
        i.index = 2;
        i.holder = 77;
        i.owner = 1;
        i.capturer = 0;
        i.home_radius = 4;
        i.position = {1, 2, 3};
        i.radius = 150;
        return i;
    };
    Match::Item returning = item(Kind::Carried);
    returning.state = 2;
    // Overrides the helper's 0, so a team of 1 shows that the capturer is not read as 0 here.
    returning.capturer = 1;
    returning.progress = 0.4f;
    returning.timer = f.now + 30;
    lay_item(*f.match, returning);
    Match::Item taken = item(Kind::OccupyPoint);
    // A timer already past must come out as 0, not as -1.
    taken.timer = f.now - 1;
    lay_item(*f.match, taken);
    // The order of laying matters: the checks below find these three at places 2, 3 and 4.
    for (uint8_t kind : {Kind::Stronghold, Kind::Supply, Kind::DroppedWeapon}) lay_item(*f.match, item(kind));
    auto s = state_for(f, 1);
    ASSERT_EQ(s.objects.size(), 5u);
    const auto& carried = s.objects[0];
    EXPECT_EQ(carried.kind, Kind::Carried);
    EXPECT_EQ(carried.state, 2);
    EXPECT_EQ(carried.team, 1);  // a defender is returning it
    EXPECT_EQ(carried.index, 2);
    EXPECT_EQ(carried.value, 77u);
    EXPECT_EQ(carried.position, (eng::Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(carried.a, 150);
    EXPECT_FLOAT_EQ(carried.b, 0.4f);
    EXPECT_FLOAT_EQ(carried.seconds_left, 30);
    EXPECT_EQ(s.objects[1].team, 1);  // the owner
    EXPECT_EQ(s.objects[1].value, 0u);  // the capturer
    EXPECT_FLOAT_EQ(s.objects[1].seconds_left, 0);
    EXPECT_EQ(s.objects[2].value, 0u);
    EXPECT_EQ(s.objects[3].value, 4u);  // the supply kind
    EXPECT_EQ(s.objects[4].value, 77u);  // the weapon

    // Only the first 96 go out.
    for (int n = 0; n < 100; ++n) {
        // The five items laid earlier keep their places, so 91 pickups fit, with indexes 0 to 90.
        Match::Item pickup = item(Kind::Pickup);
        pickup.index = uint8_t(n);
        lay_item(*f.match, pickup);
    }
    s = state_for(f, 1);
    ASSERT_EQ(s.objects.size(), 96u);
    EXPECT_EQ(s.objects.back().index, 90);
}

TEST_F(ModeStateTest, PowerWaitsAndRevengeCountersAreTheReceiversOwn) {
    // Kind 3 has powers in its first two slots only; a wait already over shows 0.
    ASSERT_NE(lkv::undead_kind(3).powers[1], 0);
    // These checks guard the test's own ground: if the rules for kind 3 change, it stops here and
    // not at a puzzling wait further down.
    ASSERT_EQ(lkv::undead_kind(3).powers[2], 0);
    Fight f(10);
    auto undead = f.soldier(1, 0);
    undead.role = 3;
    undead.undead_kind = 3;
    // The second wait is far above the cap and arrives as 9999. The last three slots have a wait
    // but no power, so they arrive as 0.
    undead.power_ready_at = {f.now + 5, f.now + 20000, f.now + 5, f.now + 5, f.now + 5};
    // Above what a byte holds, as are the 300 kills below; both must stop at 255 and not wrap to
    // 44.
    undead.deaths_in_row = 300;
    undead.last_killer = 2;
    undead.rivals[2] = {300, 4};
    auto human = f.soldier(2, 1);
    // The human gets the same ready times, so his zeros can only come from his not being undead.
    // The copy has to be made before undead is moved away.
    human.power_ready_at = undead.power_ready_at;
    human.deaths_in_row = 2;
    f.put(std::move(undead));
    f.put(std::move(human));

    // Sends by hand instead of through state_for, because both players' copies of one and the same
    // send are compared.
    f.clear();
    f.match->send_mode_state(f.now);
    // at(0) throws if no message came, which fails the test instead of reading past the end.
    const auto mine = f.got<proto::ModeState>(1).at(0);
    EXPECT_EQ(mine.power_waits, (std::array<float, 5>{5, 9999, 0, 0, 0}));
    EXPECT_EQ(mine.streak, 255);
    EXPECT_EQ(mine.kills_on_killer, 255);
    EXPECT_EQ(mine.deaths_by_killer, 4);

    const auto theirs = f.got<proto::ModeState>(2).at(0);
    EXPECT_EQ(theirs.power_waits, (std::array<float, 5>{}));
    EXPECT_EQ(theirs.streak, 2);
    // He has no last killer, so the counters stay at their defaults.
    EXPECT_EQ(theirs.kills_on_killer, 0);
    EXPECT_EQ(theirs.objects, mine.objects);
    EXPECT_EQ(theirs.counters, mine.counters);

    f.now += 6;  // the first power's wait is over
    f.clear();
    f.match->send_mode_state(f.now);
    EXPECT_EQ(f.got<proto::ModeState>(1).at(0).power_waits[0], 0);
}

TEST_F(ModeStateTest, HumansWhoPlayGetACopyAndTheStateIsClean) {
    Fight f(1);
    f.add(1, 0);
    auto gone = f.soldier(2, 1);
    gone.left = true;
    f.put(std::move(gone));
    // An id above kBotIdBase makes this player a bot, who must be skipped like the one who left.
    f.add(Match::kBotIdBase + 1, 1);
    proto::ModeEvent dropped;  // the mode's state changed
    dropped.kind = 6;
    f.match->send_mode_event(dropped);
    // Moves the clock on so that the time stamped by the send can be told from an earlier one.
    f.now += 3;
    // Throws away the event just sent; otherwise the total of sent messages below would not be 1.
    f.clear();
    f.match->send_mode_state(f.now);
    EXPECT_EQ(f.count<proto::ModeState>(1), 1u);
    // Counts messages to all receivers, so it also shows that the bot and the player who left got
    // nothing.
    EXPECT_EQ(f.h.sent.size(), 1u);
    EXPECT_FALSE(f.match->mode_dirty);
    EXPECT_EQ(f.match->mode_state_sent_at, f.now);
}

TEST_F(ModeStateTest, TheRecordingKeepsOnlyWhatEveryoneMaySee) {
    MatchRig rig(8);
    rig.make();
    auto a = MatchRig::record(1, 0);
    // These three are all set to something other than 0, so that any of them slipping into the
    // recording would show up in the checks for 0.
    a.last_killer = 2;
    a.rivals[2] = {3, 2};
    a.deaths_in_row = 2;
    rig.put(std::move(a));
    rig.add(2, 1);
    rig.add(3, 1);
    rig.begin();
    Match& m = *rig.match();
    ASSERT_TRUE(m.recording.is_open());
    rig.tick(0.01);
    // Everyone's spawn protection marks him for the players, not in the recording.
    crown(m, 1);
    // In the players' copies this gives flag 0x4 and a time left; the recorded marker of the same
    // player must have neither.
    enrage(m, 1, rig.now + 5);
    // Gives player 3 a marker by body size alone. Player 2 has neither a role nor an unusual
    // max_health, so the recording holds two markers and not three.
    big_body(m, 3, 300);
    m.send_mode_state(rig.now);
    const auto recording = rig.end_and_read_recording(m);
    ASSERT_TRUE(recording);
    const auto states = MatchRig::decoded<proto::ModeState>(recording->messages);
    // The last state is the one wanted, since earlier sends may have been recorded too. The
    // optional lets an empty recording fail the ASSERT instead of calling back() on nothing.
    const std::optional<proto::ModeState> recorded =
        states.empty() ? std::nullopt : std::optional<proto::ModeState>(states.back());
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->markers.size(), 2u);
    EXPECT_EQ(recorded->markers[0].id, 1u);
    EXPECT_EQ(recorded->markers[0].role, 1);
    EXPECT_EQ(recorded->markers[1].id, 3u);
    EXPECT_EQ(recorded->markers[1].max_health, 300);
    for (const auto& marker : recorded->markers) {
        EXPECT_EQ(marker.effects, 0);
        EXPECT_EQ(marker.seconds_left, 0);
    }
    EXPECT_EQ(recorded->power_waits, (std::array<float, 5>{}));
    EXPECT_EQ(recorded->streak, 0);
    EXPECT_EQ(recorded->kills_on_killer, 0);
    EXPECT_EQ(recorded->deaths_by_killer, 0);

    // The player's own copy had them.
    const auto own = rig.decoded<proto::ModeState>(1);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back().streak, 2);
    EXPECT_EQ(own.back().kills_on_killer, 3);
    // All three players are marked here, player 2 among them, whom the recording leaves out.
    EXPECT_EQ(own.back().markers.size(), 3u);
}

}  // namespace
}  // namespace lkvs
