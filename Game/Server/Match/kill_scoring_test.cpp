// What a kill does for the mode: team scores and their cap, captains, Team Slayer rivalries and
// pickups, Pirate plunder, the carried item and the bomb the victim held, and infection.
#include <gtest/gtest.h>

#include "Game/Rules/forces.h"
#include "Game/Server/Match/match_test_support.h"
#include "Game/Server/Match/soldiers.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;
using Kind = Match::Item::Kind;

// Kills the victim outright (raw damage: no defence, no mode rules) with extra kill flags.
void kill(Fight& f, uint32_t killer, uint32_t victim, uint16_t flags = 0) {
    // The damage equals the health the victim has at this moment, so one call is enough. Going
    // through apply_damage runs the whole death path, including the dropped weapon and any flags
    // it adds itself. Equal ids make a suicide.
    Match::Player& v = f.player(victim);
    f.match->apply_damage(f.player(killer), v, v.health, 2, weapons::kRifle, false, f.now, flags | FlagRaw);
}

class KillScoring : public ::testing::Test {};

// Filters by kind, so that other mode events from the same kill don't upset the counts the tests
// check.
std::vector<proto::ModeEvent> events(const Fight& f, uint8_t kind) {
    std::vector<proto::ModeEvent> out;
    for (const auto& e : f.got<proto::ModeEvent>(1))
        if (e.kind == kind) out.push_back(e);
    return out;
}

TEST_F(KillScoring, TeamScoresByMode) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t killer, victim;  // 1 and 3 red, 2 blue
        uint16_t flags;
        uint16_t red_before;
        uint16_t red, blue, mode_score;
    };
    // Blue starts at 0 in each row. In the capped team deathmatch row the kill is worth 2 + 1 + 1
    // = 4, and 65533 + 4 would pass the top of 16 bits, so the team stops at 65535 while the
    // killer's own score still gets the full 4.
    const Case cases[] = {
        {"team deathmatch: the kill points", 1, 1, 2, KillHeadShot, 0, 3, 0, 3},
        {"team deathmatch: blue scores for blue", 1, 2, 1, 0, 0, 0, 2, 2},
        {"team deathmatch: a team kill scores nothing", 1, 1, 3, 0, 0, 0, 0, 0},
        {"team deathmatch: a suicide scores nothing", 1, 1, 1, 0, 0, 0, 0, 0},
        {"team deathmatch: capped", 1, 1, 2, KillHeadShot | KillKnife, 65533, 65535, 0, 4},
        {"sniper: one a kill", 3, 1, 2, KillHeadShot, 0, 1, 0, 0},
        {"sniper: capped", 3, 1, 2, 0, 65535, 65535, 0, 0},
        {"pirate: one a kill, plunder as the mode score", 11, 1, 2, 0, 0, 1, 0, 1},
        {"pirate: capped", 11, 1, 2, 0, 65535, 65535, 0, 1},
        {"team battle: rounds, not kills", 0, 1, 2, 0, 0, 0, 0, 0},
        {"occupy: nothing", 9, 1, 2, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Fight for each row keeps scores and deaths from leaking into the next one.
        Fight f(c.mode);
        f.add(1, 0);
        f.add(2, 1, {0, 0, 300});
        f.add(3, 0, {0, 0, 600});
        team_scores(*f.match, c.red_before, 0);
        kill(f, c.killer, c.victim, c.flags);
        EXPECT_FALSE(f.player(c.victim).alive);
        EXPECT_EQ(f.match->red_score, c.red);
        EXPECT_EQ(f.match->blue_score, c.blue);
        EXPECT_EQ(f.player(c.killer).mode_score, c.mode_score);
        // Expected even in the rows that score nothing, because score_kill sets it after the
        // switch for every mode.
        EXPECT_TRUE(f.match->mode_dirty);
    }
}

TEST_F(KillScoring, TeamSlayerRageRevengeRivalsAndPickups) {
    Fight f(8);
    auto rager = f.soldier(1, 0);
    // Rage only has to outlast the first kill.
    rager.rage_until = f.now + 5;
    // This is what makes the first kill a revenge: the test passes no KillRevenge flag itself.
    rager.last_killer = 2;
    // Starts above zero so that the reset to 0 by the kill can be seen.
    rager.deaths_in_row = 2;
    rager.score = 10;
    // Mutable only because the rivalry map is read with [].
    Match::Player& a = f.put(std::move(rager));
    Match::Player& v = f.add(2, 1, {0, 0, 300});
    kill(f, 1, 2);
    // 2 kill points, 2 for rage and 1 for revenge.
    EXPECT_EQ(a.score, 15);
    // The team began at 0, so it shows the 5 points alone, while the player's 15 includes the 10
    // he started with.
    EXPECT_EQ(f.match->red_score, 5);
    EXPECT_EQ(a.mode_score, 15);
    EXPECT_EQ(a.deaths_in_row, 0);
    EXPECT_EQ(v.deaths_in_row, 1);
    EXPECT_EQ(a.rivals[2].kills, 1);
    EXPECT_EQ(v.rivals[1].deaths, 1);
    ASSERT_EQ(f.match->items.size(), 2u);  // his dropped rifle, then the pickup
    // Good only until the next kill, which adds to the list and may move its items; the checks on
    // it are therefore all made here.
    const Match::Item& pickup = f.match->items.back();
    EXPECT_EQ(pickup.kind, Kind::Pickup);
    EXPECT_EQ(pickup.owner, 2);
    EXPECT_EQ(pickup.position, v.death_pos);
    EXPECT_FLOAT_EQ(pickup.radius, 100);
    EXPECT_EQ(pickup.timer, f.now + 20);

    // Revenge alone is one more; a team kill leaves no pickup but counts the death.
    const Match::Player& mate = f.add(3, 0, {0, 0, 600});
    respawn(f, 2);
    f.now += 10;
    // Again no flag is passed: player 1 felled player 2 last, so this is a revenge worth 2 + 1 =
    // 3. Player 2 has no rage.
    kill(f, 2, 1);
    EXPECT_EQ(f.match->blue_score, 3);
    EXPECT_EQ(v.score, 3);
    // Killer and victim are one player, so the kill doesn't count: red stays at 5 and no pickup is
    // added. The death still counts, as deaths_in_row is raised outside that check.
    kill(f, 3, 3);
    EXPECT_EQ(mate.deaths_in_row, 1);
    EXPECT_EQ(f.match->red_score, 5);
    // Gives the z of each pickup in list order, oldest first. Each death happens at its own z, so
    // the number tells which death left the pickup.
    const auto pickups = [&] {
        std::vector<float> zs;
        for (const auto& i : f.match->items)
            if (i.kind == Kind::Pickup) zs.push_back(i.position.z);
        return zs;
    };
    // One from the death of player 2 and one from that of player 1; the suicide left none.
    EXPECT_EQ(pickups().size(), 2u);

    // The 13th pickup lying about takes the oldest away.
    respawn(f, 1);
    // Eleven more kills on top of two pickups make 13, so just one has to go. It is the one at z
    // 300, from the first death, which leaves player 1's own at the front and the one at 1000 + 10
    // at the back.
    for (int n = 0; n < 11; ++n) {
        respawn(f, 2);
        move_to(f, 2, {0, 0, float(1000 + n)});
        // The clock runs well past the 20 seconds of the early pickups, yet they are expected to
        // remain: in this test only the limit on their number removes them.
        f.now += 10;
        kill(f, 1, 2);
    }
    const auto left = pickups();
    ASSERT_EQ(left.size(), 12u);
    EXPECT_EQ(left.front(), f.player(1).death_pos.z);
    EXPECT_EQ(left.back(), 1010);
}

TEST_F(KillScoring, PiratePlunderInStrongholds) {
    struct Case {
        const char* what;
        uint8_t owner, capturer;
        eng::Vec3 victim_at;
        uint16_t plunder, feats;
    };
    // The killer is on team 0 and the victim on team 1, so 2 stands for neither side. Either owner
    // 0 or capturer 1 is enough for the bonus. In the second row the victim lies about 180 from
    // the centre, inside the radius of 200.
    const Case cases[] = {
        {"held by the killer's side", 0, 2, {100, 0, 0}, 3, 1},
        {"being taken by the victim's side", 2, 1, {0, 150, 100}, 3, 1},
        {"held by the victim's side", 1, 2, {100, 0, 0}, 1, 0},
        {"taken by the killer's side: no bonus", 2, 0, {100, 0, 0}, 1, 0},
        {"held, but the victim fell far above", 0, 2, {100, 250, 0}, 1, 0},
        {"held, but outside", 0, 2, {250, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(11);
        // The killer stands far outside the stronghold, which shows that only the place where the
        // victim fell matters.
        const Match::Player& a = f.add(1, 0, {0, 0, -1000});
        f.add(2, 1, c.victim_at);
        Match::Item hold;
        hold.kind = Kind::Stronghold;
        hold.owner = c.owner;
        hold.capturer = c.capturer;
        hold.radius = 200;
        lay_item(*f.match, hold);
        kill(f, 1, 2);
        EXPECT_EQ(a.plunder, c.plunder);
        EXPECT_EQ(a.mode_feats, c.feats);
        EXPECT_EQ(a.mode_score, c.plunder);
        // The team gets its one point wherever the victim fell; the stronghold changes only the
        // plunder and the feats.
        EXPECT_EQ(f.match->red_score, 1);
    }
}

TEST_F(KillScoring, Captains) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t killer, victim;  // 1 red, 2 blue captain, 3 blue, 4 red captain
        double respawn;           // after now; -1: none this round
        uint16_t mode_score;
        int round_winner;  // -1: the round goes on
    };
    // In the second row killer and victim are both red, so the killer gets no point, yet blue wins
    // the round. In the third, score_kill leaves respawn_at alone for a plain soldier, so the 3
    // seconds come from the death handling before it.
    const Case cases[] = {
        {"capture the captain: blue's captain falls", 4, 1, 2, -1, 1, 0},
        {"capture the captain: red's captain falls to his own side", 4, 1, 4, -1, 0, 1},
        {"capture the captain: a soldier falls", 4, 1, 3, 3, 0, -1},
        {"captain mode: a captain falls", 5, 1, 2, -1, 1, -1},
        {"captain mode: a soldier waits five seconds", 5, 1, 3, 5, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(c.mode);
        f.add(1, 0);
        auto captain = [&](uint32_t id, uint8_t team, eng::Vec3 pos) {
            auto p = f.soldier(id, team, pos);
            p.role = 1;
            f.put(std::move(p));
        };
        captain(2, 1, {0, 0, 300});
        f.add(3, 1, {0, 0, 600});
        captain(4, 0, {0, 0, 900});
        kill(f, c.killer, c.victim);
        const Match::Player& v = f.player(c.victim);
        // A respawn time of -1 is a fixed mark and not an offset, so it must not be added to the
        // clock.
        EXPECT_EQ(v.respawn_at, c.respawn < 0 ? -1 : f.now + c.respawn);
        EXPECT_EQ(f.player(c.killer).mode_score, c.mode_score);
        const auto downs = events(f, 11);
        // The captain's event is expected once in both modes, also when his own side felled him; a
        // soldier's death must send none.
        if (v.role == 1) {
            ASSERT_EQ(downs.size(), 1u);
            EXPECT_EQ(downs[0].soldier, c.victim);
            EXPECT_EQ(downs[0].a, v.team);
            EXPECT_EQ(downs[0].value, c.killer);
            EXPECT_EQ(downs[0].position, v.death_pos);
        } else {
            EXPECT_TRUE(downs.empty());
        }
        const auto ends = f.got<proto::RoundEnd>(1);
        if (c.round_winner < 0) {
            EXPECT_TRUE(ends.empty());
            // Holds for the fallen captain in mode 5 too: there his death scores and keeps him
            // down, but the round goes on.
            EXPECT_EQ(f.match->state(), Match::Playing);
        } else {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].winner, c.round_winner);
            EXPECT_EQ(ends[0].reason, 2);
        }
    }
}

TEST_F(KillScoring, TheVictimsCarriedItemAndBomb) {
    Fight f(0);
    f.add(1, 0);
    const Match::Player& v = f.add(2, 1, {50, 0, 300});
    // Progress, capturer and radius get values that differ from those a dropped item ends up with,
    // so the checks below prove that the drop resets them.
    auto item = [&](uint8_t kind, uint8_t state, uint32_t holder, uint8_t index = 0) {
        Match::Item i;
        i.kind = kind;
        i.state = state;
        i.holder = holder;
        i.index = index;
        i.progress = 0.5f;
        i.capturer = 1;
        i.radius = 90;
        lay_item(*f.match, i);
    };
    item(Kind::Carried, 1, 2, 3);
    item(Kind::Bomb, 3, 2);       // being defused by the victim
    item(Kind::Bomb, 1, 2);       // being planted by the victim: gone
    item(Kind::Carried, 1, 1, 4);  // carried by someone else: stays
    kill(f, 1, 2);
    const auto& items = f.match->items;
    // Four items were laid, the victim's unplanted bomb is erased and his rifle is added, which
    // makes four again. The indexes below follow from that: the item carried by player 1 moves
    // from place 3 to place 2.
    ASSERT_EQ(items.size(), 4u);  // the victim's rifle dropped last
    EXPECT_EQ(items[0].state, 2);
    EXPECT_EQ(items[0].holder, 0u);
    EXPECT_EQ(items[0].position, v.death_pos);
    EXPECT_EQ(items[0].since, f.now);
    EXPECT_EQ(items[0].timer, f.now + 40);
    EXPECT_EQ(items[0].capturer, 2);
    EXPECT_FLOAT_EQ(items[0].radius, 150);
    EXPECT_EQ(items[0].progress, 0);
    EXPECT_EQ(items[1].kind, Kind::Bomb);
    // The bomb stays in the match and returns to state 2 without a holder, its half-done progress
    // lost.
    EXPECT_EQ(items[1].state, 2);
    EXPECT_EQ(items[1].holder, 0u);
    EXPECT_EQ(items[1].progress, 0);
    EXPECT_EQ(items[2].kind, Kind::Carried);
    EXPECT_EQ(items[2].state, 1);
    EXPECT_EQ(items[2].holder, 1u);
    EXPECT_EQ(items[3].kind, Kind::DroppedWeapon);
    const auto downs = events(f, 6);
    // Only the victim's own carried item is dropped, so there is one event; b holds that item's
    // index, 3, and soldier is 0.
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].soldier, 0u);
    EXPECT_EQ(downs[0].a, 2);
    EXPECT_EQ(downs[0].b, 3);
    EXPECT_EQ(downs[0].position, v.death_pos);
}

TEST_F(KillScoring, HorrorInfection) {
    Fight f(6);
    auto first = f.soldier(1, 0);
    first.role = 2;
    const Match::Player& host = f.put(std::move(first));
    auto forced = f.soldier(2, 1, {0, 0, 300});
    // In this mode the undead kind comes from the victim's force, so the test gives him one and
    // compares with force_body_kind of the same number.
    forced.force = 3;
    const Match::Player& human = f.put(std::move(forced));
    const Match::Player& hunter = f.add(3, 1, {0, 0, 600});
    kill(f, 1, 2);
    EXPECT_EQ(human.role, 3);
    // The victim changes from team 1 to team 0 as part of the infection.
    EXPECT_EQ(human.team, 0);
    EXPECT_EQ(human.undead_kind, lkv::force_body_kind(uint8_t(3)));
    EXPECT_EQ(human.respawn_at, f.now + 2);
    EXPECT_TRUE(human.respawn_in_place);
    EXPECT_EQ(host.infections, 1);
    EXPECT_EQ(host.mode_feats, 1);
    const auto infected = events(f, 12);
    ASSERT_EQ(infected.size(), 1u);
    EXPECT_EQ(infected[0].soldier, 2u);
    EXPECT_EQ(infected[0].value, 1u);
    EXPECT_EQ(infected[0].a, 0);
    EXPECT_EQ(infected[0].position, human.death_pos);

    // A human who kills an undead scores; the undead stays down for the round.
    kill(f, 3, 1);
    EXPECT_EQ(hunter.mode_score, 1);
    // The -1 from score_kill stands, since infect lets a fallen undead rise again only in the
    // second horror mode.
    EXPECT_EQ(host.respawn_at, -1);
}

TEST_F(KillScoring, HorrorTwoEvolvingAndRising) {
    struct Case {
        const char* what;
        uint16_t infections;
        uint8_t level;
        int32_t health, max_health;
        uint8_t level_after;
        int32_t health_after;
    };
    // The infections are those before the kill, which adds one before the level is worked out: 4
    // becomes 5 and gives level 3. A new level heals a quarter of max_health, so 300 becomes 400,
    // and 550 stops at 600. Without a new level, as in the first and last rows, health stays the
    // same.
    const Case cases[] = {
        {"first infection: still level 1", 0, 1, 300, 400, 1, 300},
        {"second: level 2 and a quarter more health", 1, 1, 300, 400, 2, 400},
        {"second: never above one and a half times", 1, 1, 550, 400, 2, 600},
        {"fifth: level 3", 4, 2, 100, 400, 3, 200},
        {"sixth: already level 3", 5, 3, 100, 400, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(10);
        auto infected = f.soldier(1, 0);
        infected.role = 3;
        infected.infections = c.infections;
        infected.level = c.level;
        infected.health = c.health;
        infected.max_health = c.max_health;
        const Match::Player& undead = f.put(std::move(infected));
        const Match::Player& human = f.add(2, 1, {0, 0, 300});
        kill(f, 1, 2);
        EXPECT_EQ(undead.level, c.level_after);
        EXPECT_EQ(undead.health, c.health_after);
        EXPECT_EQ(events(f, 23).size(), c.level_after != c.level ? 1u : 0u);
        EXPECT_EQ(human.role, 3);
        // Kind 3 is what a person gets at the infection; picking_kind 1 then gives him until
        // pick_until, the same moment as his respawn, to choose another.
        EXPECT_EQ(human.undead_kind, 3);
        EXPECT_EQ(human.picking_kind, 1);
        EXPECT_EQ(human.respawn_at, f.now + 6);
        EXPECT_EQ(human.pick_until, f.now + 6);
        // Unlike the first horror mode, the newly infected doesn't rise where he fell.
        EXPECT_FALSE(human.respawn_in_place);
    }

    // A bot picks his next kind himself: a level-1 bot from three kinds, a higher one from four.
    for (uint8_t level : {uint8_t(1), uint8_t(2)}) {
        std::set<uint8_t> kinds;
        // Sixty draws are plenty to see each kind: if they are even, one of four is missed about
        // once in eight million runs. It also needs the random numbers to differ from one Fight to
        // the next, or each round would give the same kind.
        for (int n = 0; n < 60; ++n) {
            Fight f(10);
            auto infected = f.soldier(1, 0);
            infected.role = 3;
            f.put(std::move(infected));
            // The id is all that marks this soldier as a bot.
            auto levelled = f.soldier(Match::kBotIdBase + 1, 1, {0, 0, 300});
            levelled.level = level;
            const Match::Player& bot = f.put(std::move(levelled));
            kill(f, 1, Match::kBotIdBase + 1);
            EXPECT_EQ(bot.picking_kind, 0);
            kinds.insert(bot.next_undead_kind);
        }
        EXPECT_EQ(kinds, level == 1 ? (std::set<uint8_t>{3, 5, 6}) : (std::set<uint8_t>{3, 4, 5, 6}));
    }

    // A fallen undead rises again in six seconds, whoever felled him.
    Fight f(10);
    f.add(1, 1);
    auto infected = f.soldier(2, 0, {0, 0, 300});
    infected.role = 3;
    const Match::Player& undead = f.put(std::move(infected));
    kill(f, 1, 2);
    EXPECT_EQ(undead.respawn_at, f.now + 6);
    EXPECT_EQ(undead.picking_kind, 1);
    // In this mode too a human gets one point for felling an undead.
    EXPECT_EQ(f.player(1).mode_score, 1);
    respawn(f, 2);
    f.now += 10;
    // A suicide doesn't count as a kill, yet the undead rises after the same six seconds.
    kill(f, 2, 2);
    EXPECT_EQ(undead.respawn_at, f.now + 6);
}

TEST_F(KillScoring, RebirthSavesAHumanOnce) {
    Fight f(10);
    // The item is kept on the Soldier and not on the match's player, so player 2 has to join for
    // soldier_of to find him.
    f.h.join(2, 1002, "Alpha");
    auto infected = f.soldier(1, 0);
    infected.role = 3;
    const Match::Player& undead = f.put(std::move(infected));
    const Match::Player& human = f.add(2, 1, {0, 0, 300});
    Soldier* soldier = f.h.soldier_of(2);
    ASSERT_TRUE(soldier);
    // Slot 0 is the one infect asks use_horror_item for; a count of 1 covers a single rescue.
    soldier->horror[0] = 1;
    kill(f, 1, 2);
    // Role and team are unchanged, and the infected killer gets no infection and sends no event:
    // the item stops everything that would follow.
    EXPECT_EQ(human.role, 0);
    EXPECT_EQ(human.team, 1);
    EXPECT_EQ(human.respawn_at, f.now + 1);
    EXPECT_TRUE(human.respawn_in_place);
    EXPECT_EQ(undead.infections, 0);
    EXPECT_TRUE(events(f, 12).empty());
    EXPECT_EQ(soldier->horror[0], 0);
    EXPECT_EQ(f.got<proto::HorrorItemUsed>(1).size(), 1u);

    // He rises where he fell.
    respawn(f, 2);
    f.now += 10;
    kill(f, 1, 2);
    // The item was used up the first time, so the same kill now infects him.
    EXPECT_EQ(human.role, 3);
    EXPECT_EQ(undead.infections, 1);
}

}  // namespace
}  // namespace lkvs
