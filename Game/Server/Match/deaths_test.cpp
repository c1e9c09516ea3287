/*
 * Plays out deaths, drops and pick-ups on a Match held by the Fight fixture, then checks the
 * soldiers' counters, the items on the ground and the messages sent. Most tests walk a table and
 * build a fresh Fight for each row, so no streak, score or dropped weapon leaks from one case into
 * the next. The clock is f.now, which kill() moves forward before it deals the damage; the gaps
 * between kills, on which streaks depend, are thus set by the caller. Kill flags are read back
 * from the messages rather than from the match itself.
 */
#include <gtest/gtest.h>

#include "Game/Server/Match/match_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;

// Kills the victim outright with the weapon, `after` seconds on. The damage is raw (no defence),
// which the Kill's flags show as 0x2000.
void kill(Fight& f, uint32_t killer, uint32_t victim, uint16_t weapon = weapons::kRifle, uint16_t flags = 0,
          double after = 0) {
    f.now += after;
    Match::Player& v = f.player(victim);
    // The damage is whatever health the victim has left at this moment, so it also finishes one
    // who was hurt before or started with more than usual.
    f.match->apply_damage(f.player(killer), v, v.health, 2, weapon, false, f.now, flags | FlagRaw);
}

// A soldier whose own primary, in every life, is the weapon.
Match::Player carrying(const Fight& f, uint32_t id, uint8_t team, eng::Vec3 pos, uint16_t primary) {
    auto p = f.soldier(id, team, pos);
    // The first is for the life at hand, the second for the lives after it; a test that drops the
    // weapon, respawns the soldier and drops it again needs both.
    p.loadout[0] = p.base_loadout[0] = primary;
    return p;
}

// Returns 0 when no Kill has come, which looks the same as a Kill without flags, so a test
// expecting 0 should also check that the victim died.
uint16_t last_kill_flags(const Fight& f) {
    const auto kills = f.got<proto::Kill>(1);
    return kills.empty() ? 0 : kills.back().flags;
}

TEST(MatchDeaths, KindsAndPoints) {
    struct Case {
        const char* what;
        uint32_t killer;
        uint16_t weapon;
        uint8_t zone;
        bool blast;
        uint16_t flags;
        uint16_t kills, team_kills, score;
    };
    // 1 (red) kills 2 (blue) or 3 (red); 2 kills himself.
    const Case cases[] = {
        {"a body shot", 1, weapons::kRifle, 2, false, 0, 1, 0, 2},
        {"a head shot", 1, weapons::kRifle, 1, false, KillHeadShot, 1, 0, 3},
        {"a knife", 1, weapons::kKnife, 2, false, KillKnife, 1, 0, 3},
        {"a grenade", 1, weapons::kFrag, 2, true, KillGrenade, 1, 0, 3},
        {"his own grenade", 2, weapons::kFrag, 2, true, KillSuicide | KillGrenade, 0, 0, 0},
        {"a team mate", 3, weapons::kRifle, 2, false, KillTeam, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        f.add(1, 0, {0, 0, 0});
        f.add(2, 1, {0, 0, 300});
        f.add(3, 0, {0, 0, 600});
        // Soldier 3 shoots his team mate 1; killers 1 and 2 both hit 2, which for 2 means himself,
        // so k and v are then one object.
        const uint32_t victim = c.killer == 3 ? 1 : 2;
        Match::Player& k = f.player(c.killer);
        Match::Player& v = f.player(victim);
        // Calls apply_damage directly instead of kill(), whose raw flag would show up in the Kill
        // and break the exact comparison of flags.
        f.match->apply_damage(k, v, 500, c.zone, c.weapon, c.blast, f.now, 0);
        EXPECT_FALSE(v.alive);
        EXPECT_EQ(v.deaths, 1);
        EXPECT_EQ(last_kill_flags(f), c.flags);
        EXPECT_EQ(k.kills, c.kills);
        EXPECT_EQ(k.team_kills, c.team_kills);
        EXPECT_EQ(k.score, c.score);
        EXPECT_EQ(k.streak, c.kills ? 1 : 0);
    }
}

TEST(MatchDeaths, Streaks) {
    Fight f;
    const Match::Player& a = f.add(1, 0);
    for (uint32_t id = 2; id <= 7; ++id) f.add(id, 1, {0, 0, 300.0f * id});
    struct Step {
        uint32_t victim;
        double after;
        uint16_t want;
        int points;
    };
    // The streak counts run 1, 2, 3, 4, 1, 2. Each step's points are the base of 2 plus 1 for a
    // double or 2 for a multi or a longer streak.
    const Step steps[] = {
        {2, 0, 0, 2},
        {3, 2.9, KillDouble, 3},
        {4, 2.9, KillMulti, 4},
        {5, 2.9, KillStreak, 4},
        {6, 3.0, 0, 2},  // the window is strictly below 3 s
        {7, 1.0, KillDouble, 3},
    };
    int score = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.victim);
        kill(f, 1, s.victim, weapons::kRifle, 0, s.after);
        // KillFall is expected each time because kill() deals raw damage, and that bit stays in
        // the flags.
        EXPECT_EQ(last_kill_flags(f), s.want | KillFall);
        score += s.points;
        EXPECT_EQ(a.score, score);
    }
    // Every kill after the first of a streak counts: the second, third and fourth steps and the
    // last one make 4.
    EXPECT_EQ(a.multi_kills, 4);
    EXPECT_EQ(a.kills, 6);
}

TEST(MatchDeaths, Revenge) {
    Fight f;
    const Match::Player& a = f.add(1, 0);
    const Match::Player& b = f.add(2, 1, {0, 0, 300});
    kill(f, 2, 1);
    EXPECT_EQ(a.last_killer, 2u);
    // The grudge must outlive the respawn: last_killer is still 2 when soldier 1 strikes back.
    respawn(f, 1);
    kill(f, 1, 2, weapons::kRifle, 0, 10);
    EXPECT_EQ(last_kill_flags(f) & KillRevenge, KillRevenge);
    EXPECT_EQ(a.last_killer, 0u);
    EXPECT_EQ(b.last_killer, 1u);
    respawn(f, 2);
    // The first revenge cleared a.last_killer and soldier 2 has killed nobody since, so the same
    // pair gives no flag this time.
    kill(f, 1, 2, weapons::kRifle, 0, 10);
    EXPECT_EQ(last_kill_flags(f) & KillRevenge, 0);
}

TEST(MatchDeaths, Assists) {
    struct Case {
        const char* what;
        int32_t helper_damage;
        int32_t own_damage;  // the victim's own fall before he died
        uint16_t helper_assists, victim_assists, killer_assists;
    };
    const Case cases[] = {
        {"40 damage earns an assist", 40, 0, 1, 0, 0},
        {"39 does not", 39, 0, 0, 0, 0},
        {"the victim's own fall earns him none", 0, 60, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        Match::Player& killer = f.add(1, 0);
        auto tough = f.soldier(2, 1, {0, 0, 300});
        // Enough health to live through the helper's 40 or the fall of 60 and then the killer's
        // 30, so that the death comes only from kill() below.
        tough.health = 1000;
        Match::Player& victim = f.put(std::move(tough));
        Match::Player& helper = f.add(3, 0, {0, 0, 600});
        // Raw damage keeps the numbers exact, which matters at the edge: 40 counts and 39 doesn't.
        if (c.helper_damage) f.match->apply_damage(helper, victim, c.helper_damage, 2, 0, false, f.now, FlagRaw);
        // At 60 the fall is well over the bound of 40, so only the check of the victim's own id
        // keeps him from an assist.
        if (c.own_damage) f.match->apply_damage(victim, victim, c.own_damage, 5, 0xFFFF, false, f.now, FlagRaw);
        f.match->apply_damage(killer, victim, 30, 2, weapons::kRifle, false, f.now, FlagRaw);
        kill(f, 1, 2);
        EXPECT_EQ(helper.assists, c.helper_assists);
        EXPECT_EQ(victim.assists, c.victim_assists);
        // The killer's id is left out however much he dealt, so this stays 0 in every row.
        EXPECT_EQ(killer.assists, c.killer_assists);
    }
}

TEST(MatchDeaths, RespawnTimes) {
    struct Case {
        const char* what;
        uint8_t mode;
        double want;  // after now; -1: the next round
    };
    const Case cases[] = {{"team deathmatch", 1, 3}, {"team battle", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(c.mode);
        f.add(1, 0);
        const Match::Player& v = f.add(2, 1, {0, 0, 300});
        kill(f, 1, 2);
        // The -1 is a marker, not a time, and is compared as it stands; in the other mode the
        // victim returns 3 s after the kill.
        EXPECT_EQ(v.respawn_at, c.want < 0 ? -1 : f.now + c.want);
    }
}

TEST(MatchDeaths, DropsAtDeath) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint8_t role;
        bool has_primary;
        uint16_t dropped;  // 0xFFFF: nothing
    };
    const Case cases[] = {
        {"the primary", 1, 0, true, weapons::kRifle},
        {"no primary: the pistol", 1, 0, false, weapons::kPistol},
        {"an undead drops nothing", 1, 2, true, 0xFFFF},
        {"training drops nothing", 7, 0, true, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(c.mode);
        f.add(1, 0);
        auto v = f.soldier(2, 1, {0, 0, 300});
        v.role = c.role;
        // With slot 0 empty, the loop in on_death moves on to slot 1 and drops the pistol.
        if (!c.has_primary) v.loadout[0] = lkv::Loadout::kEmpty;
        f.put(std::move(v));
        kill(f, 1, 2);
        if (c.dropped == 0xFFFF) {
            EXPECT_TRUE(f.match->items.empty());
            continue;
        }
        ASSERT_EQ(f.match->items.size(), 1u);
        const Match::Item& item = f.match->items[0];
        EXPECT_EQ(item.kind, Match::Item::DroppedWeapon);
        EXPECT_EQ(item.holder, c.dropped);
        EXPECT_EQ(item.timer, f.now + 30);
        const lkv::WeaponDef* w = lkv::weapon_by_number(c.dropped);
        EXPECT_EQ(item.magazine, w->magazine);
        EXPECT_EQ(item.reserve, w->magazine);  // both min(magazine, 999)
        const auto rearm = f.got<proto::Rearm>(1);
        // One Rearm, because only the first weapon found is dropped even when the soldier carries
        // both.
        ASSERT_EQ(rearm.size(), 1u);
        EXPECT_EQ(rearm[0].weapon, proto::kNoWeapon);
    }
}

TEST(MatchDeaths, DropRequests) {
    struct Case {
        const char* what;
        uint8_t slot;
        uint16_t magazine, reserve;
        bool dropped;
        uint16_t want_magazine, want_reserve;
    };
    // The rifle: magazine 30, reserve 90; at most 30 and min(90 + 60, 999) = 150 kept.
    const Case cases[] = {
        {"the rifle", 0, 12, 40, true, 12, 40},
        {"more ammunition than it holds", 0, 999, 999, true, 30, 150},
        {"the pistol", 1, 5, 10, true, 5, 10},
        {"the knife's slot", 2, 1, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The match needs a map here: without one drop_weapon casts no ray and the weapon would
        // stay 120 above the floor.
        Fight f(1, true);
        const Match::Player& p = f.add(1, 0, {-1500, 120, 0});  // 120 cm over the floor
        f.send(1, proto::DropWeapon{c.slot, c.magazine, c.reserve});
        ASSERT_EQ(f.match->items.size(), c.dropped ? 1u : 0u);
        // A refused slot returns before anything changes, so there is no item to look at.
        if (!c.dropped) continue;
        const Match::Item& item = f.match->items[0];
        EXPECT_EQ(item.magazine, c.want_magazine);
        EXPECT_EQ(item.reserve, c.want_reserve);
        EXPECT_NEAR(item.position.y, 0, 1e-3);  // moved down to the floor
        EXPECT_EQ(p.loadout[c.slot], lkv::Loadout::kEmpty);
    }
}

TEST(MatchDeaths, TwentyFourDropsAtMost) {
    Fight f;
    // Two soldiers take turns, each rearmed with his own primary by his next life.
    f.add(1, 0);
    f.put(carrying(f, 2, 0, {}, weapons::kScar));
    for (int i = 0; i < 25; ++i) {
        const uint32_t id = i % 2 == 0 ? 1 : 2;
        f.match->drop_weapon(f.player(id), 0, 30, 90, {float(i), 0, 0}, f.now);
        // The drop emptied slot 0, and another drop from an empty slot would return at once and
        // add nothing, so the soldier is rearmed before his next turn.
        respawn(f, id);
    }
    ASSERT_EQ(f.match->items.size(), 24u);
    // The drops lie at x = 0 to 24. The 25th exceeds the cap and removes the one at x = 0, which
    // leaves x = 1 in front.
    EXPECT_EQ(f.match->items.front().position.x, 1);  // the oldest went
}

TEST(MatchDeaths, PickUp) {
    Fight f;
    const Match::Player& p = f.add(1, 0, {0, 0, 0});
    f.add(2, 1, {0, 0, 500});
    // A SCAR-H on the ground, 100 cm away; a farther one out of reach.
    Match::Player& owner = f.put(carrying(f, 3, 1, {0, 0, 900}, weapons::kScar));
    f.match->drop_weapon(owner, 0, 7, 20, {100, 0, 0}, f.now);
    respawn(f, 3);
    f.match->drop_weapon(owner, 0, 7, 20, {141, 0, 0}, f.now);
    // Forgets the messages of the two drops above, so that the Rearms counted below belong to the
    // pick-up alone.
    f.clear();
    // The first and third values are the magazine and reserve of slot 0, the ones checked on the
    // rifle left behind.
    f.send(1, proto::PickUpWeapon{11, 0, 22, 0});
    EXPECT_EQ(p.loadout[0], weapons::kScar);
    // The held rifle lies where the SCAR-H was, with the ammunition the client reported.
    ASSERT_EQ(f.match->items.size(), 2u);
    // The swapped weapon is appended, so it is last, behind the SCAR-H at 141 that was out of
    // reach.
    const Match::Item& left = f.match->items.back();
    EXPECT_EQ(left.holder, weapons::kRifle);
    EXPECT_EQ(left.position.x, 100);
    EXPECT_EQ(left.magazine, 11);
    EXPECT_EQ(left.reserve, 22);
    const auto rearm = f.got<proto::Rearm>(2);
    // The first empties the slot as the rifle falls, the second puts the SCAR-H in it with the 7
    // and 20 it was dropped with.
    ASSERT_EQ(rearm.size(), 2u);
    EXPECT_EQ(rearm[1].weapon, weapons::kScar);
    EXPECT_EQ(rearm[1].magazine, 7);
    EXPECT_EQ(rearm[1].reserve, 20);
    // Nothing within reach: nothing happens.
    move_to(f, 1, {0, 0, -1000});
    f.clear();
    f.send(1, proto::PickUpWeapon{0, 0, 0, 0});
    EXPECT_TRUE(f.h.sent.empty());
    // An undead picks up nothing.
    auto undead = f.soldier(4, 0, {141, 0, 0});
    undead.role = 2;
    f.put(std::move(undead));
    // He stands right on the weapon at x = 141, so distance can't be what stops him.
    f.send(4, proto::PickUpWeapon{0, 0, 0, 0});
    EXPECT_EQ(f.match->items.size(), 2u);
}

TEST(MatchDeaths, SpecialPoints) {
    // The mode has to be one without respawn, as on_death looks at whether all enemies fell to one
    // soldier only there.
    Fight f(0);  // team battle: no respawn
    const Match::Player& a = f.add(1, 0);
    for (uint32_t id = 2; id <= 4; ++id) f.add(id, 1, {0, 0, 300.0f * id});
    kill(f, 1, 2, weapons::kPistol);
    EXPECT_TRUE(f.match->first_kill_done);
    // The 5 s gaps keep the kills out of one streak, while the round's counters go on adding up.
    kill(f, 1, 3, weapons::kPistol, 0, 5);
    EXPECT_EQ(a.round_pistol_kills, 2);
    kill(f, 1, 4, weapons::kKnife, 0, 5);
    // This third kill meets several conditions at once: three in the round, the first with the
    // knife, and all three enemies dead by soldier 1.
    EXPECT_EQ(a.round_kills, 3);
    EXPECT_EQ(a.round_knife_award, 1);
    EXPECT_EQ(f.player(4).killed_by, 1u);
}

}  // namespace
}  // namespace lkvs
