// Shots and throws as the clients report them, judged by what could really have happened; the one
// damage entry point every source of damage goes through; falls.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Game/Proto/proto.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/shot_stats.h"
#include "Game/Server/World/hit_checks.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// Casting an out-of-range double to an integer is undefined in C++, so both ends are cut off
// first: 3e9 becomes 2147483647. The tests are written as negations so that NaN, which fails every
// comparison, leaves at the first one with the minimum.
int32_t clamp_int32(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

uint16_t clamp_u16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

bool carries(const Match::Player& p, uint16_t weapon) {
    return std::find(p.loadout.weapons.begin(), p.loadout.weapons.end(), weapon) != p.loadout.weapons.end();
}

}  // namespace

bool Match::is_enemy(const Player& a, const Player& b) const {
    return a.id != b.id && (!mode.team || a.team != b.team);
}

// Without a map nothing can block the view. With one, the line starts at the viewer's eye, whose
// height follows his stance, and the target is given as his position plus the height of his own
// stance.
bool Match::line_of_sight(const Player& viewer, const Player& target) const {
    if (!map) return true;
    const eng::Vec3 eye = viewer.pos + eng::Vec3{0, move.eye_height(viewer.action_bits), 0};
    return lkvs::line_of_sight(map->sight, eye, target.pos, move.height(target.action_bits));
}

// The message is encoded once and recorded even when nobody qualifies to receive it. It goes to
// human players still in the match who can see the shooter or stand within 3000 cm of him; the
// shooter himself is left out.
void Match::send_shot_fx(const Player& shooter, const lkv::proto::ShotFx& fx, double now) {
    const std::vector<uint8_t> bytes = lkv::proto::encode(fx);
    record(bytes);
    for (const auto& [id, p] : players) {
        if (p.left || p.is_bot() || id == shooter.id) continue;
        if (can_see(p, shooter, now) || eng::length(p.pos - shooter.pos) <= 3000) send_to(id, bytes, false);
    }
}

// Thrown weapons are handled first and return early, ahead of the alive and loadout checks, so a
// grenade still bursts after its thrower has died. For other weapons nothing is changed until the
// alive, loadout and fire rate checks have passed.
void Match::handle_shoot(Player& shooter, const lkv::proto::Shoot& shot, double now) {
    const uint16_t number = static_cast<uint16_t>(shot.weapon);
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (!weapon) return;

    if (weapon->weapon_class == lkv::ClassThrowing) {
        // Where the client's grenade burst: it must belong to a throw the server saw, and with a
        // map the grenade bursts where the server's own flight of that throw takes it.
        const auto launch = take_launch(shooter.launches, number);
        if (!launch) return;
        eng::Vec3 centre = shot.end;
        if (map) {
            if (!burst_in_time(*launch, now)) return;
            centre = burst_centre(*launch, weapon->fuse, map->collision, shot.end);
        } else if (!burst_counts(*launch, shot.end, now)) {
            return;
        }
        shooter.protected_until = 0;
        grenade_blast(shooter, number, centre, now);
        return;
    }

    if (!shooter.alive || !carries(shooter, number)) return;
    // A slot number past the end of the array shares the last entry, which keeps the index in
    // range.
    const size_t kind = std::min<size_t>(weapon->slot, shooter.last_fire_at.size() - 1);
    // A refused shot leaves last_fire_at alone, so firing too early does not push back the moment
    // the next shot is accepted.
    if (!fire_rate_ok(*weapon, shooter.last_fire_at[kind], now)) return;
    shooter.last_fire_at[kind] = now;
    shooter.last_shot_at = now;
    shooter.protected_until = 0;
    ++shooter.shots;
    for (size_t i = 0; i < shooter.slot_shots.size(); ++i) {
        if (shooter.base_loadout[i] == number) {
            ++shooter.slot_shots[i];
            break;
        }
    }
    send_shot_fx(shooter, {shooter.id, shot.weapon, shot.origin, shot.end}, now);

    const eng::Vec3 eye = shooter.pos + eng::Vec3{0, move.eye_height(shooter.action_bits), 0};
    const float power = lkv::penetration_power(*weapon);
    const size_t usable = usable_claims(*weapon);
    // Surplus claims cost one count for the whole shot, however many there are; the loop below
    // never looks at them.
    if (shot.claims.size() > usable) ++shooter.unseen_hits;

    struct Tally {
        int64_t damage = 0;
        uint8_t zone = 0;
        uint16_t flags = 0;
    };
    // Claims are summed per victim so that each victim gets one apply_damage call, hence one
    // Damage message and one pass through the defence rules. The ordered map makes the calls run
    // by ascending player id.
    std::map<uint32_t, Tally> tallies;
    const float reach = claim_reach(*weapon);
    for (size_t i = 0; i < shot.claims.size() && i < usable; ++i) {
        const lkv::proto::HitClaim& claim = shot.claims[i];
        // A zone no body has cannot have been hit, and must not reach the damage rules or Damage.
        if (claim.zone < lkv::ZoneHead || claim.zone > lkv::ZoneLegs) {
            ++shooter.unseen_hits;
            continue;
        }
        Player* victim = find_player(claim.victim);
        if (!victim || !victim->alive || victim == &shooter || (mode.team && victim->team == shooter.team)) continue;
        const float distance = eng::length(shooter.pos - victim->pos);
        // Written as a negation so that a NaN distance is refused too.
        if (!(distance <= reach)) continue;
        ClaimVerdict verdict;
        // Without a map the wall depth the client claims is all there is to judge by; with one,
        // the judge is handed the collision data, the eye and the aim point. Line of sight is
        // passed as a callable, so it is worked out only if the judge asks for it.
        if (!map) {
            verdict = judge_claim_without_map(claim.depth, power);
        } else {
            const float h = move.height(victim->action_bits);
            const eng::Vec3 aim = claim_aim_point(claim.point, victim->pos, h);
            const auto seen = shooter.seen_until.find(victim->id);
            const bool sighted = seen != shooter.seen_until.end() && seen->second > now;
            verdict = judge_claim_with_map(map->collision, eye, aim, claim.depth, power, sighted,
                                           [&] { return line_of_sight(shooter, *victim); });
        }
        if (verdict.outcome == ClaimVerdict::Skipped) continue;
        if (verdict.outcome == ClaimVerdict::Unseen) {
            ++shooter.unseen_hits;
            continue;
        }
        ++shooter.hits;
        // The swing check uses the zone as claimed, because avoid_head_shot below may turn a head
        // claim into another zone.
        if (claim.zone == 1 && is_swing_head_shot(shooter.aim_history, shooter.yaw, shooter.pitch, now))
            ++shooter.swing_head_shots;
        const uint8_t zone = avoid_head_shot(victim->undead(), victim->force, claim.zone);
        const int64_t damage =
            std::max<int64_t>(1, std::llround(weapon_damage_at(*weapon, distance, zone) * verdict.factor));
        Tally& t = tallies[victim->id];
        // The sum is kept in 64 bits and capped at the int32_t maximum, so the cast in the loop
        // below loses nothing.
        t.damage = std::min<int64_t>(t.damage + damage, std::numeric_limits<int32_t>::max());
        // The first claim sets the zone and a later head claim overrides it: zones 2 then 1 give
        // 1, 1 then 2 stay 1, and 2 then 4 stay 2.
        if (zone == 1 || t.zone == 0) t.zone = zone;
        t.flags |= verdict.flags;
    }
    // Damage is applied only after every claim has been judged, so a victim killed by this shot
    // does not drop out halfway through its pellets.
    for (const auto& [id, t] : tallies) {
        if (Player* victim = find_player(id))
            apply_damage(shooter, *victim, static_cast<int32_t>(t.damage), t.zone, number, false, now, t.flags);
    }

    // Only a single-projectile shot that claimed nobody is searched further. The ray keeps the
    // client's direction but starts from the eye position the server knows.
    if (shot.claims.empty() && weapon->pellets < 2 && eng::length(shot.end - shot.origin) > 1)
        through_wall_search(shooter, number, eye, eye + (shot.end - shot.origin), now);
}

// Looks for an enemy the client could not have claimed because he was out of sight. The nearest
// body on the ray is chosen first, and only then is the solid matter in front of him measured, so
// one thickness query is enough.
void Match::through_wall_search(Player& shooter, uint16_t number, const eng::Vec3& start, const eng::Vec3& end,
                                double now) {
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (!weapon || !map) return;
    const float power = lkv::penetration_power(*weapon);
    const float length = eng::length(end - start);
    if (!(power > 0) || !(length >= 1)) return;
    const eng::Vec3 dir = (end - start) * (1.0f / length);
    float reach = weapon->range;
    Player* candidate = nullptr;
    uint8_t zone = 0;
    for (auto& [id, p] : players) {
        if (id == shooter.id || p.left || !p.alive || (mode.team && p.team == shooter.team)) continue;
        // A visible enemy is left to the client's own claims.
        if (can_see(shooter, p, now)) continue;
        float distance = 0;
        uint8_t z = 0;
        if (lkv::ray_hits_body(start, dir, p.pos, p.action_bits, move, reach, distance, z)) {
            // Shortening the reach to each body found means a later one must be nearer to replace
            // it, so the result does not depend on the order of players.
            reach = distance;
            candidate = &p;
            zone = z;
        }
    }
    if (!candidate) return;
    const float thickness = lkv::solid_thickness(map->collision, start, start + dir * reach, power);
    // A negative thickness means no hit. Zero is an open line, which still hits but without
    // FlagThroughWall.
    if (thickness < 0) return;
    ++shooter.hits;
    const int32_t damage = std::max<int32_t>(
        1, clamp_int32(std::lround(weapon_damage_at(*weapon, reach, zone) * lkv::penetration_falloff(thickness, power))));
    apply_damage(shooter, *candidate, damage, zone, number, false, now, thickness > 0 ? FlagThroughWall : 0);
}

void Match::grenade_blast(Player& thrower, uint16_t number, const eng::Vec3& centre, double now) {
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (!weapon || !(weapon->damage > 0) || !(weapon->blast_radius > 0)) return;
    // Ids are gathered before anyone is hurt, so a death cannot disturb the walk over players and
    // everyone is picked from the same moment. Team mates and the thrower are included;
    // apply_damage decides whether no_team_blast spares them.
    std::vector<uint32_t> hit;
    for (const auto& [id, p] : players) {
        if (p.left || !p.alive || p.team == TeamObserver) continue;
        if (!(eng::length(p.pos - centre) <= weapon->blast_radius)) continue;
        if (map && blast_shielded(map->collision, centre, p.pos, move.height(p.action_bits))) continue;
        hit.push_back(id);
    }
    for (uint32_t id : hit) {
        Player* p = find_player(id);
        if (!p) continue;
        const int32_t damage = blast_damage(*weapon, eng::length(p->pos - centre));
        apply_damage(thrower, *p, damage, 2, number, true, now, 0);
    }
}

// The order matters: claw damage replaces the given amount, rage and boost then multiply it, and
// lifesteal heals by the result, before any defence is taken off. In mode 10 a level 3 claw does
// (3 - 1) * 0.15 + 1 = 1.3 times its base; in other modes it does 50, or 75 under rage.
int32_t Match::damage_rules(Player& a, Player& v, int32_t amount, uint16_t number, bool blast, double now) {
    if (&a != &v && now < v.protected_until) return 0;
    double dealt = amount;
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (a.undead() && !blast && weapon && weapon->weapon_class == lkv::ClassMelee) {
        dealt = settings.mode == 10 ? ((a.level - 1) * 0.15 + 1) * lkv::undead_kind(a.undead_kind).claw_damage : 50.0;
    }
    if (now < a.rage_until) dealt *= 1.5;
    if (now < a.boost_until) dealt *= a.boost;
    if (now < a.lifesteal_until && &a != &v && a.undead() && !v.undead()) {
        const int64_t healed = int64_t{a.health} + clamp_int32(std::round(dealt));
        a.health = static_cast<int32_t>(std::min<int64_t>(healed, std::max(a.max_health, 100)));
    }
    return clamp_int32(std::round(dealt));
}

// Both guards at the top hold even for FlagRaw: the dead take nothing, and for two seconds after
// spawning only a player's own damage counts. FlagRaw skips damage_rules, and with it
// protected_until, as well as both defences.
void Match::apply_damage(Player& a, Player& v, int32_t amount, uint8_t zone, uint16_t number, bool blast, double now,
                         uint16_t flags) {
    if (amount < 1 || !v.alive) return;
    if (&a != &v && now - v.spawned_at < 2) return;
    if (!(flags & FlagRaw)) {
        amount = damage_rules(a, v, amount, number, blast, now);
        if (amount < 1) return;
        if (!v.undead()) {
            // Worn parts work on what the force's defence has left over, not on the original
            // amount.
            amount = force_defended(amount, v.force, zone);
            if (!v.parts.empty()) amount = worn_defended(amount, v.parts, v.force, zone);
        }
    }
    if (blast && (&a == &v || (mode.team && a.team == v.team)) && v.no_team_blast) return;
    // The subtraction is done in double so that it cannot overflow an int32_t. Health may go below
    // zero here; only the copy in the message is cut to 0..65535.
    v.health = clamp_int32(double(v.health) - amount);
    int32_t& dealt = v.attackers[a.id];
    dealt = clamp_int32(double(dealt) + amount);

    lkv::proto::Damage d;
    d.attacker = a.id;
    d.victim = v.id;
    d.damage = clamp_u16(amount);
    d.health = clamp_u16(v.health);
    d.zone = zone;
    d.attacker_position = a.pos;
    broadcast(lkv::proto::encode(d), true);
    if (v.health >= 1) return;

    // The flags for the kind of kill are added only past the survival check, since on_death is
    // their one reader.
    if (!blast && zone == 1) flags |= FlagHead;
    if (const lkv::WeaponDef* weapon = lkv::weapon_by_number(number)) {
        if (blast && !(flags & FlagBomb) && weapon->weapon_class == lkv::ClassThrowing) flags |= FlagGrenade;
        if (weapon->weapon_class == lkv::ClassMelee) flags |= FlagKnife;
    }
    on_death(a, v, number, flags, now);
}

// Needs every position in turn, because the fall is measured from the highest point since leaving
// the ground: samples at 600, 500 and then 0 on the ground make a fall of 600. The exempt states
// also clear airborne, so a fall begun under one of them starts afresh when it ends.
void Match::track_fall(Player& p, const eng::Vec3& position, bool on_ground, bool on_ladder, double now) {
    if (!p.alive || p.undead() || on_ladder || state_ != Playing || now - p.spawned_at < 1) {
        p.airborne = false;
        return;
    }
    if (!on_ground) {
        // The first sample in the air replaces the peak left over from an earlier fall.
        p.fall_peak = p.airborne ? std::max(p.fall_peak, position.y) : position.y;
        p.airborne = true;
        return;
    }
    if (!p.airborne) return;
    p.airborne = false;
    const float height = p.fall_peak - position.y;
    const lkv::WornBonus bonus = lkv::worn_part_bonus(p.parts, p.force);
    const int32_t damage = lkv::fall_damage(height, bonus.fall_modifier);
    // A fall is dealt by the player to himself, so spawn protection does not stop it. It is raw
    // because the worn parts have already had their say through fall_modifier.
    if (damage > 0) apply_damage(p, p, damage, 5, 0xFFFF, false, now, FlagRaw);
}

}  // namespace lkvs
