/*
 * Plays small fights against Match and checks what shots, throws, blasts and falls leave behind. A
 * Fight holds the match and a clock, f.now, which the tests move forward by hand. A test places
 * its players, sends a client message through f.send or calls a Match method directly, then
 * compares the players' fields and the messages one of them received. The references that put and
 * add return stay tied to the match, so reading them after a message shows its effect. Most fights
 * have no map; the arena flag brings one in where walls matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Game/Rules/forces.h"
#include "Game/Rules/grenades.h"
#include "Game/Rules/maths.h"
#include "Game/Server/Match/match_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;

// A soldier of the blue side with more health than one shot takes.
Match::Player tough(const Fight& f, uint32_t id, eng::Vec3 pos, int32_t health) {
    auto p = f.soldier(id, 1, pos);
    p.health = health;
    return p;
}

// A soldier of the red side with the weapon in his primary slot.
Match::Player armed(const Fight& f, uint32_t id, eng::Vec3 pos, uint16_t primary) {
    auto p = f.soldier(id, 0, pos);
    // handle_shoot drops a shot from a weapon missing from the loadout, so the test's weapon has
    // to be put there.
    p.loadout[0] = primary;
    return p;
}

// Shots go out at 0, 0.07 and 0.139 s. The second comes exactly at the limit and is accepted; the
// third is 0.069 s after it and is refused, which leaves two shots and two ShotFx.
TEST(MatchHits, FireRate) {
    Fight f;
    const Match::Player& a = f.put(armed(f, 1, {}, weapons::kScar));  // 600 rpm: 0.07 s between shots
    // The watcher stands 2000 cm away, inside the 3000 cm within which effects are sent even
    // without sight.
    f.add(2, 1, {0, 0, 2000});
    const proto::Shoot s = shot(weapons::kScar, {0, 164, 0}, {0, 164, 1000});
    f.send(1, s);
    f.now += 0.07;
    f.send(1, s);
    f.now += 0.069;
    f.send(1, s);
    EXPECT_EQ(f.count<proto::ShotFx>(2), 2u);
    EXPECT_EQ(a.shots, 2u);
    // A weapon he does not carry leaves no trace either.
    f.now += 1;
    f.send(1, shot(weapons::kSmg, {0, 164, 0}, {0, 164, 1000}));
    EXPECT_EQ(a.shots, 2u);
    EXPECT_EQ(f.count<proto::ShotFx>(2), 2u);
}

// Claims that cannot have happened do nothing; which of them count against the shooter.
TEST(MatchHits, ImpossibleClaims) {
    // Claimed is the player id named in the claim, which need not be the victim placed in the
    // fight; unseen is the count expected on the shooter afterwards.
    struct Case {
        const char* what;
        bool arena;
        eng::Vec3 victim_at;
        uint8_t victim_team;
        bool victim_alive, shooter_alive;
        uint32_t claimed;
        uint8_t depth;
        uint32_t unseen;
    };
    // Only the last case counts against the shooter, since there the map shows he could not have
    // hit. The others are dropped silently. The shooter stands at z -600, so a victim at 11551 is
    // 12151 cm away.
    const Case cases[] = {
        {"a dead victim", false, {0, 0, 500}, 1, false, true, 2, 0, 0},
        {"a dead shooter", false, {0, 0, 500}, 1, true, false, 2, 0, 0},
        {"a team mate", false, {0, 0, 500}, 0, true, true, 2, 0, 0},
        {"himself", false, {0, 0, 500}, 1, true, true, 1, 0, 0},
        {"nobody the match knows", false, {0, 0, 500}, 1, true, true, 77, 0, 0},
        {"beyond the rifle's reach", false, {0, 0, 11551}, 1, true, true, 2, 0, 0},
        {"through more than a rifle passes, no map", false, {0, 0, 500}, 1, true, true, 2, 41, 0},
        {"through the central block", true, {0, 0, 600}, 1, true, true, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(1, c.arena);
        auto shooter = f.soldier(1, 0, {0, 0, -600});
        shooter.alive = c.shooter_alive;
        const Match::Player& a = f.put(std::move(shooter));
        auto victim = f.soldier(2, c.victim_team, c.victim_at);
        victim.alive = c.victim_alive;
        const Match::Player& v = f.put(std::move(victim));
        f.send(1, shot(weapons::kRifle, {0, 164, -600}, c.victim_at + eng::Vec3{0, 100, 0},
                       {claim(c.claimed, 2, c.victim_at + eng::Vec3{0, 100, 0}, c.depth)}));
        EXPECT_EQ(f.count<proto::Damage>(2), 0u);
        EXPECT_EQ(v.health, 100);
        EXPECT_EQ(a.hits, 0u);
        EXPECT_EQ(a.unseen_hits, c.unseen);
    }
}

// A zone byte names one of the five body zones; any other is refused and counted, never sent on.
TEST(MatchHits, ClaimZones) {
    struct Case {
        uint8_t zone;
        bool taken;
    };
    // 0 and 6 lie just outside the valid range on either side, and 255 is the largest value the
    // byte can hold.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.zone));
        Fight f;
        const Match::Player& a = f.add(1, 0);
        // With 10000 health he survives a hit in any zone, so each valid case leaves one Damage
        // message and no death to complicate it.
        const Match::Player& v = f.put(tough(f, 2, {0, 0, 500}, 10000));
        f.send(1, shot(weapons::kRifle, {0, 164, 0}, {0, 100, 500}, {claim(2, c.zone)}));
        const auto damage = f.got<proto::Damage>(2);
        ASSERT_EQ(damage.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(a.hits, c.taken ? 1u : 0u);
        EXPECT_EQ(a.unseen_hits, c.taken ? 0u : 1u);
        if (c.taken) {
            EXPECT_EQ(damage[0].zone, c.zone);
            EXPECT_LT(v.health, 10000);
        } else {
            EXPECT_EQ(v.health, 10000);
        }
    }
}

TEST(MatchHits, Pellets) {
    Fight f;
    const Match::Player& a = f.put(armed(f, 1, {}, weapons::kShotgun));  // 8 pellets
    f.put(tough(f, 2, {0, 0, 300}, 10000));
    // One claim more than the shotgun has pellets: eight are judged and the ninth only raises
    // unseen_hits by one.
    std::vector<proto::HitClaim> claims(9, claim(2, 2));
    f.send(1, shot(weapons::kShotgun, {0, 164, 0}, {0, 100, 300}, claims));
    EXPECT_EQ(a.hits, 8u);
    EXPECT_EQ(a.unseen_hits, 1u);
    // The eight pellets' damage arrives as one Damage message.
    const auto damage = f.got<proto::Damage>(2);
    ASSERT_EQ(damage.size(), 1u);
    const lkv::WeaponDef* shotgun = lkv::weapon_by_number(weapons::kShotgun);
    // Each pellet is rounded before it is added to the tally, so the expected value is eight times
    // a rounded number, not the rounding of the whole sum.
    EXPECT_EQ(damage[0].damage, 8 * std::lround(weapon_damage_at(*shotgun, 300, 2)));
}

// The claims name player 3 first and player 2 afterwards, yet the messages come out by ascending
// id because the tallies sit in an ordered map.
TEST(MatchHits, TallyPerVictim) {
    Fight f;
    f.put(armed(f, 1, {}, weapons::kShotgun));
    f.put(tough(f, 2, {0, 0, 300}, 10000));
    f.put(tough(f, 3, {100, 0, 300}, 10000));
    f.send(1, shot(weapons::kShotgun, {0, 164, 0}, {0, 100, 300}, {claim(3, 2), claim(2, 2), claim(2, 1)}));
    const auto damage = f.got<proto::Damage>(2);
    ASSERT_EQ(damage.size(), 2u);  // one per victim, in ascending id
    EXPECT_EQ(damage[0].victim, 2u);
    EXPECT_EQ(damage[0].zone, 1);  // the head claim after the body claim
    EXPECT_EQ(damage[1].victim, 3u);
    EXPECT_EQ(damage[1].zone, 2);
}

TEST(MatchHits, MeleeReach) {
    // The knife's reach is 150: 150 × 1.6 + 120 = 360 cm.
    struct Case {
        float distance;
        bool hit;
    };
    // The limit itself still hits and half a centimetre more does not. Both players stand on the
    // same level, so their distance is just the z value.
    for (const Case& c : {Case{360, true}, Case{360.5f, false}}) {
        SCOPED_TRACE(c.distance);
        Fight f;
        f.add(1, 0);
        f.add(2, 1, {0, 0, c.distance});
        // The reported shot ends only 50 cm out, which does not matter: reach is measured between
        // the two players' positions.
        f.send(1, shot(weapons::kKnife, {0, 164, 0}, {0, 100, 50}, {claim(2, 2)}));
        EXPECT_EQ(f.count<proto::Damage>(2), c.hit ? 1u : 0u);
    }
}

// Compares the two ways of judging a wall. Without a map the claimed depth is held against the
// weapon's power, so 30 fails and 20 passes against 24. With a map the claimed 30 is not what
// decides: the server measures the glass itself and lets the shot through.
TEST(MatchHits, Thickness) {
    struct Case {
        const char* what;
        bool arena;
        uint16_t weapon;
        uint8_t depth;
        eng::Vec3 shooter, victim;
        bool hit;
        bool through_wall;
    };
    // Taken from the arena's layout so that shooter and victim stay 200 cm on either side of the
    // sheet if it is moved.
    const float z = kv1::data::fixtures::ArenaLayout::sign_z;
    const Case cases[] = {
        {"no map: 30 cm with an SMG's 24", false, weapons::kSmg, 30, {0, 0, 0}, {0, 0, 500}, false, false},
        {"no map: 20 cm with an SMG's 24", false, weapons::kSmg, 20, {0, 0, 0}, {0, 0, 500}, true, true},
        {"map: the server measures the glass", true, weapons::kSmg, 30, {-1200, 0, -600}, {-800, 0, -600}, true,
         true},
        {"map: a sheet is thin from either side", true, weapons::kSmg, 4, {0, 120, z + 200}, {0, 120, z - 200},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(1, c.arena);
        const Match::Player& a = f.put(armed(f, 1, c.shooter, c.weapon));
        const Match::Player& v = f.add(2, 1, c.victim);
        f.send(1, shot(c.weapon, c.shooter + eng::Vec3{0, 164, 0}, c.victim + eng::Vec3{0, 164, 0},
                       {claim(2, 1, c.victim + eng::Vec3{0, 164, 0}, c.depth)}));
        EXPECT_EQ(f.count<proto::Damage>(2), c.hit ? 1u : 0u);
        // Too much wall without a map is skipped rather than counted, so even the refused case
        // leaves this at zero.
        EXPECT_EQ(a.unseen_hits, 0u);
        if (c.hit && c.through_wall) {
            // A killing shot shows the wall in its flags; one that does not shows less damage.
            const lkv::WeaponDef* w = lkv::weapon_by_number(c.weapon);
            // The wall's factor is below 1, so the loss must be strictly smaller than an open head
            // shot at the same distance. Health is not stopped at zero, so the difference holds
            // the full damage even when the shot kills.
            EXPECT_LT(100 - v.health, std::lround(weapon_damage_at(*w, eng::length(c.victim - c.shooter), 1)));
        }
    }
}

TEST(MatchHits, DamageMessageLimits) {
    Fight f;
    Match::Player& a = f.add(1, 0);
    Match::Player& v = f.add(2, 1, {0, 0, 300});
    // FlagRaw carries the 70000 through unchanged. Health drops to 100 - 70000 = -69900, and the
    // message's 16-bit fields show 65535 and 0.
    f.match->apply_damage(a, v, 70000, 2, weapons::kRifle, false, f.now, FlagRaw);
    const auto damage = f.got<proto::Damage>(2);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].damage, 65535);
    EXPECT_EQ(damage[0].health, 0);
    EXPECT_EQ(f.count<proto::Kill>(2), 1u);
    // No damage to the dead.
    f.match->apply_damage(a, v, 10, 2, weapons::kRifle, false, f.now, 0);
    EXPECT_EQ(f.count<proto::Damage>(2), 1u);
}

// Covers two separate guards: the fixed two seconds after spawning, where exactly 2 s is already
// open to harm, and protected_until. The protected cases spawned 10 s ago, so the first guard
// plays no part in them. Neither guard stops a player's own damage.
TEST(MatchHits, Protection) {
    struct Case {
        const char* what;
        double spawned_ago, protected_for;
        bool own;
        bool hurt;
    };
    const Case cases[] = {
        {"spawned 1.9 s ago", 1.9, 0, false, false},
        {"spawned 2 s ago", 2, 0, false, true},
        {"protected", 10, 5, false, false},
        {"his own fall while protected", 10, 5, true, true},
        {"his own fall just after spawning", 0.5, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        Match::Player& a = f.add(1, 0);
        auto spawned = f.soldier(2, 1, {0, 0, 300});
        spawned.spawned_at = f.now - c.spawned_ago;
        spawned.protected_until = f.now + c.protected_for;
        Match::Player& v = f.put(std::move(spawned));
        if (c.own) {
            // The same arguments track_fall passes for a fall: the player as his own attacker, no
            // real weapon, and FlagRaw.
            f.match->apply_damage(v, v, 30, 5, 0xFFFF, false, f.now, FlagRaw);
        } else {
            f.match->apply_damage(a, v, 30, 2, weapons::kRifle, false, f.now, 0);
        }
        EXPECT_EQ(v.health < 100, c.hurt);
    }
}

TEST(MatchHits, DefenceByZone) {
    const lkv::ForceDef* sas = lkv::force_by_code("sas");  // upper 0.03, lower 0.02
    ASSERT_TRUE(sas);
    struct Case {
        uint8_t zone;
        int32_t taken;
    };
    // Zones 1, 2 and 4 use the upper value, 100 * (1 - 0.03) = 97; the rest use the lower one, 100
    // * (1 - 0.02) = 98. Zone 0 can be tried here because apply_damage is called directly, while
    // handle_shoot would refuse such a claim.
    const Case cases[] = {{0, 98}, {1, 97}, {2, 97}, {3, 98}, {4, 97}, {5, 98}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.zone));
        Fight f;
        Match::Player& a = f.add(1, 0);
        auto guarded = tough(f, 2, {0, 0, 300}, 1000);
        guarded.force = sas->number;
        Match::Player& v = f.put(std::move(guarded));
        f.match->apply_damage(a, v, 100, c.zone, weapons::kRifle, false, f.now, 0);
        EXPECT_EQ(1000 - v.health, c.taken);
    }
    // Undead take what they are dealt.
    Fight f;
    Match::Player& a = f.add(1, 0);
    auto undead = tough(f, 2, {0, 0, 300}, 1000);
    // The force stays the same as above, so the full 100 lost shows that being undead is what
    // switches the defence off.
    undead.force = sas->number;
    undead.role = 3;
    Match::Player& v = f.put(std::move(undead));
    f.match->apply_damage(a, v, 100, 2, weapons::kRifle, false, f.now, 0);
    EXPECT_EQ(v.health, 900);
}

// Without a map the client's burst point is used if its time and distance fit the throw. A burst
// at z 200 is 100 cm from the victim at 300, 200 cm from the thrower and 800 cm from the third
// player, who must stay unhurt.
TEST(MatchHits, Grenades) {
    struct Case {
        const char* what;
        double age;
        eng::Vec3 burst;
        bool shield;  // the thrower owns the protection against his own side's blasts
        bool blast;
    };
    const Case cases[] = {
        {"0.29 s after the throw", 0.29, {0, 0, 200}, false, false},
        {"4501 cm from the throw", 2, {0, 0, 4501}, false, false},
        {"a fair burst", 2, {0, 0, 200}, false, true},
        {"a fair burst, thrower protected", 2, {0, 0, 200}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        auto thrower = f.soldier(1, 0, {0, 0, 0});
        thrower.no_team_blast = c.shield;
        const Match::Player& a = f.put(std::move(thrower));
        const Match::Player& v = f.add(2, 1, {0, 0, 300});
        const Match::Player& far = f.add(3, 1, {0, 0, 1000});
        // The throw has to be sent first: it records the launch that the burst report is later
        // matched with.
        f.send(1, proto::Throw{weapons::kFrag, {0, 150, 0}, {0, 200, 700}});
        f.now += c.age;
        f.send(1, shot(weapons::kFrag, {0, 150, 0}, c.burst));
        const lkv::WeaponDef* frag = lkv::weapon_by_number(weapons::kFrag);
        if (c.blast) {
            EXPECT_EQ(100 - v.health, std::lround(frag->damage * (1 - 100.0 / frag->blast_radius)));
            EXPECT_EQ(a.health < 100, !c.shield);  // 200 cm from his own burst
        } else {
            EXPECT_EQ(v.health, 100);
            EXPECT_EQ(a.health, 100);
        }
        EXPECT_EQ(far.health, 100);
        // Either way the launch is used up: the same burst again does nothing.
        const int32_t before = v.health;
        f.send(1, shot(weapons::kFrag, {0, 150, 0}, c.burst));
        EXPECT_EQ(v.health, before);
        EXPECT_TRUE(a.launches.empty());
    }
}

// An honest thrower on the arena: he throws from his eye along his view, and his client flies the
// grenade frame by frame until the fuse ends and reports where it burst.
struct HonestThrow {
    proto::Throw message;
    eng::Vec3 burst;  // where his client saw it burst
};
// Needs a fight with the arena, because it reads the map's collision data without a check. The
// grenade starts 55 cm in front of the eye and moves in steps of 1/60 s, the last one being the
// step that brings the fuse to zero or below.
HonestThrow throw_from_eye(const Fight& f, const Match::Player& thrower, const eng::Vec3& forward) {
    const eng::Vec3 eye = thrower.pos + eng::Vec3{0, f.match->move.eye_height(thrower.action_bits), 0};
    HonestThrow t;
    t.message = {weapons::kFrag, eye + forward * 55.0f, lkv::throw_velocity(forward, thrower.vel)};
    eng::Vec3 at = t.message.position, velocity = t.message.velocity;
    for (float fuse = lkv::weapon_by_number(weapons::kFrag)->fuse; fuse > 0;) {
        fuse -= 1.0f / 60;
        lkv::step_grenade(at, velocity, 1.0f / 60, &f.match->map->collision);
    }
    t.burst = at;
    return t;
}

// With a map the server flies each throw itself: a burst the client reports elsewhere goes off
// where the server's flight took the grenade, and a throw that starts behind a wall is not taken.
TEST(MatchHits, GrenadesBurstWhereTheServerFliesThem) {
    const lkv::WeaponDef* frag = lkv::weapon_by_number(weapons::kFrag);
    {
        SCOPED_TRACE("an honest burst hurts as it did");
        Fight f(lkv::ModeTeamDeathmatch, true);
        const Match::Player& a = f.add(1, 0, {0, 0, -1500});
        const HonestThrow t = throw_from_eye(f, a, {0, 0, 1});
        // Off to the side and a little nearer than the burst. The victim is placed on the floor,
        // so the distance used below includes the height of the burst.
        const eng::Vec3 near = t.burst + eng::Vec3{150, 0, -100};
        const Match::Player& v = f.add(2, 1, {near.x, 0, near.z});
        f.send(1, t.message);
        f.now += frag->fuse;
        f.send(1, shot(weapons::kFrag, t.message.position, t.burst));
        // The expected damage is worked out from the client's burst point, so it holds only if the
        // server's own flight ends close enough to round to the same number.
        EXPECT_EQ(100 - v.health, std::lround(frag->damage * (1 - eng::length(v.pos - t.burst) / frag->blast_radius)));
    }
    {
        SCOPED_TRACE("a burst reported at a victim behind the central block, 0.3 s after an honest throw");
        Fight f(lkv::ModeTeamDeathmatch, true);
        const Match::Player& a = f.add(1, 0, {0, 0, -1500});
        const Match::Player& v = f.add(2, 1, {0, 0, 1500});
        const HonestThrow t = throw_from_eye(f, a, {0, 0, 1});
        // Someone stands where the grenade really goes: at the block's near face.
        const Match::Player& bystander = f.add(3, 1, {t.burst.x + 100, 0, t.burst.z});
        f.send(1, t.message);
        // Far shorter than the flight throw_from_eye simulated, yet the blast is expected where
        // that full flight ended, not at the reported point.
        f.now += 0.3;
        f.send(1, shot(weapons::kFrag, t.message.position, v.pos));
        EXPECT_TRUE(v.alive);
        EXPECT_EQ(v.health, 100);
        // Proves that the grenade did burst, so the victim's full health is not simply the result
        // of a report that was dropped.
        EXPECT_LT(bystander.health, 100);
    }
    {
        SCOPED_TRACE("a throw that starts just through the glass wall");
        Fight f(lkv::ModeTeamDeathmatch, true);
        // He stands 30 cm from the glass (x -990..-1000); his start lies 80 cm from his eye, past it.
        const Match::Player& a = f.add(1, 0, {-960, 0, -600});
        const Match::Player& v = f.add(2, 1, {-1150, 0, -600});
        const eng::Vec3 eye = a.pos + eng::Vec3{0, f.match->move.eye_height(a.action_bits), 0};
        // From the eye at x -960 this start lies at x -1040, beyond the far face of the glass at
        // -1000 and 110 cm short of the victim in x. It is aimed straight down to stay near him.
        proto::Throw through{weapons::kFrag, eye + eng::Vec3{-80, 0, 0}, lkv::throw_velocity({0, -1, 0}, {})};
        f.send(1, through);
        EXPECT_EQ(f.count<proto::GrenadeFx>(2), 0u);
        // The reported burst is an exact flight from that start at the right time, so the only
        // thing left to stop it is that the throw was never taken.
        eng::Vec3 at = through.position, velocity = through.velocity;
        for (float fuse = frag->fuse; fuse > 0; fuse -= 1.0f / 60)
            lkv::step_grenade(at, velocity, 1.0f / 60, &f.match->map->collision);
        f.now += frag->fuse;
        f.send(1, shot(weapons::kFrag, through.position, at));
        EXPECT_EQ(v.health, 100);
    }
}

TEST(MatchHits, BlastEdgeKeepsATenth) {
    Fight f;
    Match::Player& a = f.add(1, 0, {0, 0, 0});
    Match::Player& v = f.add(2, 1, {0, 0, 449});
    // Calling grenade_blast directly needs no launch, so the distance is exactly 449 cm. A victim
    // this far out still takes a tenth of the full damage.
    f.match->grenade_blast(a, weapons::kFrag, {0, 0, 0}, f.now);
    const lkv::WeaponDef* frag = lkv::weapon_by_number(weapons::kFrag);
    EXPECT_EQ(100 - v.health, std::lround(frag->damage * 0.1));
}

TEST(MatchHits, Falls) {
    struct Case {
        const char* what;
        float peak;
        double spawned_ago;
        bool ladder;
        bool hurt;
    };
    const Case cases[] = {
        {"420 cm", 420, 10, false, false},
        {"600 cm", 600, 10, false, true},
        {"600 cm in the first second", 600, 0.5, false, false},
        {"600 cm down a ladder", 600, 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        auto spawned = f.soldier(1, 0);
        spawned.spawned_at = f.now - c.spawned_ago;
        Match::Player& p = f.put(std::move(spawned));
        // Three samples make one fall: the peak, a lower point in the air that must not replace
        // the peak, and the landing. In the first-second case the landing comes 1 s after
        // spawning, but both earlier samples were exempt and left airborne false, so it does no
        // harm.
        f.match->track_fall(p, {0, c.peak, 0}, false, c.ladder, f.now);
        f.match->track_fall(p, {0, c.peak - 100, 0}, false, c.ladder, f.now + 0.1);
        f.match->track_fall(p, {0, 0, 0}, true, c.ladder, f.now + 0.5);
        EXPECT_EQ(p.health < 100, c.hurt);
        if (c.hurt) {
            EXPECT_EQ(100 - p.health, lkv::fall_damage(c.peak, 0));
            // A fall is booked under the player's own id, since he is his own attacker.
            EXPECT_EQ(p.attackers.at(1), 100 - p.health);
        }
    }
}

TEST(MatchHits, SwingHeadShotsAndUnseenCounts) {
    Fight f;
    // The aim turned 40 degrees within 0.2 s before a head hit.
    auto swinging = f.soldier(1, 0);
    // An earlier aim at yaw 0 is stored by hand, and the current yaw of 40 supplies the other end
    // of the swing.
    swinging.aim_history.push_back({f.now - 0.2, 0, 0});
    swinging.yaw = 40;
    const Match::Player& a = f.put(std::move(swinging));
    f.put(tough(f, 2, {0, 0, 500}, 100000));
    f.send(1, shot(weapons::kRifle, {0, 164, 0}, {0, 164, 500}, {claim(2, 1)}));
    EXPECT_EQ(a.swing_head_shots, 1u);
    // A body hit after the same swing is no swing head shot.
    f.now += 0.8;
    move_to(f, 1, {0, 0, 0}, 0);
    f.now += 0.2;
    move_to(f, 1, {0, 0, 0}, 40);
    f.send(1, shot(weapons::kRifle, {0, 164, 0}, {0, 164, 500}, {claim(2, 2)}));
    EXPECT_EQ(a.swing_head_shots, 1u);
    EXPECT_EQ(a.hits, 2u);
}

}  // namespace
}  // namespace lkvs
