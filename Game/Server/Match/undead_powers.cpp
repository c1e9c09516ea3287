// The undead's powers, the horror items both sides buy, and the undead kind a Horror Mode 2
// undead comes back as. Every request is a client's (or a bot's) and is refused silently unless
// the sender is undead or human as the rule needs, alive, off cooldown and in the right mode.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Game/Proto/proto.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/horror_weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

constexpr float kOffSurface = 1;  // cm

// The numbers arrive in UseSkill and are compared with a kind's powers array, so changing one
// changes which requests match. Zero stays free because use_undead_power refuses it before
// searching the slots.
enum Power : uint8_t {
    SuperSpeed = 1, SuperJump = 2, BlackFog = 3, Search = 4, SelfBomb = 5, Crush = 6, Drilling = 7, Throw = 8,
    Snatch = 9,
};
enum HorrorItem : uint8_t {
    Rebirth = 0, RescueKit = 1, SilverBullet = 2, BlindCleanse = 3, BloodSucking = 4, ShoutOfAnger = 5,
    UndeadSpeedUp = 6,
};

// Unit length, or zero when there is no direction to speak of; in doubles, so no finite input
// overflows on the way.
eng::Vec3 unit(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    // The negated comparison refuses a NaN length too, and an infinite one would turn the
    // divisions into NaN or zero.
    if (!(len > 1e-8) || !std::isfinite(len)) return {};
    return {float(x / len), float(y / len), float(z / len)};
}

// The power's direction: the aim sent, or the soldier's view when he sent none.
eng::Vec3 power_direction(const Match::Player& p, const eng::Vec3& aim) {
    // The squared length is compared, so an aim shorter than 0.001 counts as none sent. A NaN aim
    // fails the comparison as well and falls back to the view.
    if (double(aim.x) * aim.x + double(aim.y) * aim.y + double(aim.z) * aim.z >= 1e-6) return unit(aim.x, aim.y, aim.z);
    const double yaw = p.yaw * std::numbers::pi / 180, pitch = p.pitch * std::numbers::pi / 180;
    const auto view = lkv::view_direction(yaw, pitch);
    return unit(view[0], view[1], view[2]);
}

template <class Pick>
uint16_t first_built_in(Pick pick) {
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        if (pick(w)) return w.wire_number();
    }
    return lkv::Loadout::kEmpty;
}

}  // namespace

// Tries the m9, then a melee weapon that costs nothing, then whichever melee weapon the catalog
// lists first. The answer is worked out once, at the first call, so the catalog has to be ready by
// then.
uint16_t default_melee_weapon() {
    static const uint16_t number = [] {
        const lkv::WeaponDef* m9 = lkv::weapon_by_model("m9");
        if (m9 && m9->weapon_class == lkv::ClassMelee) return m9->wire_number();
        const uint16_t issued =
            first_built_in([](const lkv::WeaponDef& w) { return w.weapon_class == lkv::ClassMelee && w.price == 0; });
        if (issued != lkv::Loadout::kEmpty) return issued;
        return first_built_in([](const lkv::WeaponDef& w) { return w.weapon_class == lkv::ClassMelee; });
    }();
    return number;
}

uint16_t smoke_weapon() {
    static const uint16_t number =
        first_built_in([](const lkv::WeaponDef& w) { return w.grenade == lkv::GrenadeSmoke; });
    return number;
}

uint16_t frag_weapon() {
    static const uint16_t number = [] {
        if (const lkv::WeaponDef* m67 = lkv::weapon_by_model("m67")) return m67->wire_number();
        return first_built_in([](const lkv::WeaponDef& w) { return w.grenade == lkv::GrenadeFrag; });
    }();
    return number;
}

// Checks the sender, finds the slot holding the power, applies the effect, then starts that slot's
// cooldown and sends the event. A case that breaks reaches this common end and one that returns
// skips it, so SelfBomb does its own bookkeeping and a Snatch without a target costs nothing.
void Match::use_undead_power(Player& p, const lkv::proto::UseSkill& use, double now) {
    if (!p.undead() || !p.alive || p.left) return;
    const uint8_t k = use.power;
    if (k == 0) return;
    const lkv::UndeadKind& kind = lkv::undead_kind(p.undead_kind);
    // Cooldowns belong to the slot, not to the power number. A power the kind does not carry
    // leaves slot at -1 and is refused.
    int slot = -1;
    for (int i = 0; i < 5; ++i) {
        if (kind.powers[i] == k) slot = i;
    }
    if (slot < 0 || now < p.power_ready_at[size_t(slot)]) return;

    const eng::Vec3 origin = p.pos + eng::Vec3{0, move.stand_eye, 0};
    const eng::Vec3 d = power_direction(p, use.aim);
    const uint16_t melee = default_melee_weapon();

    lkv::proto::ModeEvent event;
    event.kind = 19;
    event.soldier = p.id;
    event.a = p.team;
    event.b = k;
    event.position = p.pos;

    switch (k) {
    case SuperSpeed: p.speed_until = now + lkv::undead_power(k).duration; break;
    case SuperJump: p.jump_until = now + lkv::undead_power(k).duration; break;
    case Search: p.search_until = now + lkv::undead_power(k).duration; break;
    case BlackFog:
        // Without a smoke weapon in the catalog the burst is skipped, yet the cooldown starts and
        // the event goes out.
        if (smoke_weapon() != lkv::Loadout::kEmpty) {
            lkv::proto::GrenadeFx fx;
            fx.thrower = p.id;
            fx.weapon = static_cast<int16_t>(smoke_weapon());
            fx.position = p.pos + eng::Vec3{0, 30, 0};
            fx.went_off = true;
            broadcast(lkv::proto::encode(fx), true);
        }
        break;
    case SelfBomb: {
        // Kept apart from the cooldown, so a slot that is ready again does not give the bomb back.
        if (p.self_bomb_used) return;
        p.self_bomb_used = true;
        send_mode_event(event);
        blast(p, p.pos + eng::Vec3{0, 80, 0}, 600, 150, melee, now);
        // Not as a blast: a soldier's protection against his own side's blasts must not let him
        // walk away from the bomb he is.
        if (p.alive) apply_damage(p, p, 1048576, 2, lkv::Loadout::kEmpty, false, now, 0);
        p.power_ready_at[size_t(slot)] = now + 1e9;
        return;
    }
    case Crush: blast(p, p.pos + eng::Vec3{0, 40, 0}, 400, 60, melee, now); break;
    case Drilling:
        // A miss leaves the event at the user's own position and still pays the cooldown.
        if (Player* target = find_power_target(p, origin, d, 600, 25)) {
            event.value = target->id;
            event.position = target->pos;
            apply_damage(p, *target, 80, 2, melee, true, now, 0);
        }
        break;
    case Throw: {
        eng::Vec3 end = origin + d * 2500;
        if (map) {
            eng::Bvh::Hit hit;
            map->collision.ray_cast(hit, origin, end);
            // A hair off the surface: from on a wall, the blast's own wall test would meet that
            // wall and halve the damage to everyone in plain view in front of it.
            if (hit.fraction < 1) end = hit.position + hit.normal * kOffSurface;
        }
        uint32_t victim = 0;
        uint8_t zone = 0;
        float distance = 0;
        // The soldier test reaches no farther than the wall found above, so nobody behind it stops
        // the throw.
        if (ray_hits_player(p, origin, d, eng::length(end - origin), victim, zone, distance)) end = origin + d * distance;
        blast(p, end, 300, 70, melee, now);
        event.position = end;
        break;
    }
    case Snatch: {
        Player* target = find_power_target(p, origin, d, 1500, 20);
        if (!target) return;
        eng::Vec3 ahead = unit(d.x, 0, d.z);
        // A nearly vertical aim has no usable horizontal part, so the target is set down towards
        // +z rather than on top of the user.
        if (std::hypot(d.x, d.z) < 1e-3f) ahead = {0, 0, 1};
        eng::Vec3 to = p.pos + ahead * 150;
        if (map) to = lkv::ground_probe(move, map->collision, to + eng::Vec3{0, 30, 0});
        target->pos = to;
        // A bot's motion holds a position of its own, which has to move along with pos. The old
        // velocity is dropped so that it does not carry over to the new place.
        if (target->is_bot()) {
            target->motion.position = to;
            target->motion.velocity = {};
        }
        event.value = target->id;
        event.position = to;
        break;
    }
    default: return;
    }
    // The floor of half a second holds even for a power whose catalog cooldown is zero.
    p.power_ready_at[size_t(slot)] = now + std::max(double(lkv::undead_power(k).cooldown), 0.5);
    send_mode_event(event);
}

// Picks the nearest visible enemy by shrinking best with every find. The ray test comes last, so
// an enemy behind a wall never shrinks best and a farther one in plain view can still be chosen.
Match::Player* Match::find_power_target(const Player& user, const eng::Vec3& origin, const eng::Vec3& direction,
                                        float range, float cone) {
    const double min_cos = std::cos(double(cone) * std::numbers::pi / 180);
    double best = range;
    Player* found = nullptr;
    for (auto& [id, q] : players) {
        if (id == user.id || !q.alive || q.left || !is_enemy(user, q)) continue;
        const eng::Vec3 aim = q.pos + eng::Vec3{0, 90, 0};
        const eng::Vec3 to = aim - origin;
        const double f = eng::length(to);
        // Below 1 cm the direction means nothing and the division further down could be by zero.
        // On equal distances the later soldier in the map's order wins, because f may equal best.
        if (!(f >= 1 && f <= best)) continue;
        // The cone is a half angle: 25 degrees needs a cosine of at least about 0.906.
        if (double(eng::dot(direction, to)) / f < min_cos) continue;
        if (map) {
            eng::Bvh::Hit hit;
            map->sight.ray_cast(hit, origin, aim);
            if (hit.fraction < 1) continue;
        }
        best = f;
        found = &q;
    }
    return found;
}

// The refusals stand before use_horror_item because that call spends the item; the second switch
// then applies what was paid for. A new item with a running effect needs its case in both
// switches.
void Match::handle_horror_item(Player& p, uint8_t item, double now) {
    if (settings.mode != lkv::ModeHorror && settings.mode != lkv::ModeHorror2) return;
    if (item >= lkv::kHorrorItemCount || item == Rebirth || !p.alive || p.left) return;
    const lkv::HorrorItem& row = lkv::horror_item(item);
    if (row.undead_only != p.undead()) return;
    const int32_t full = std::max(p.max_health, 100);
    if (item == RescueKit && p.health >= full) return;
    switch (item) {
    case SilverBullet:
    case ShoutOfAnger:
        if (now < p.boost_until) return;
        break;
    case BlindCleanse:
        if (now < p.cleanse_until) return;
        break;
    case BloodSucking:
        if (now < p.lifesteal_until) return;
        break;
    // Super Speed uses the same timer, so the item is refused while the power still runs.
    case UndeadSpeedUp:
        if (now < p.speed_until) return;
        break;
    default: break;
    }
    if (!use_horror_item(p, item)) return;
    switch (item) {
    // From 30 health the kit gives 100 when full is 100, and 130 when full is 250. The sum is made
    // in 64 bits so it cannot overflow.
    case RescueKit: p.health = int32_t(std::min<int64_t>(int64_t{p.health} + 100, full)); break;
    case SilverBullet:
    case ShoutOfAnger:
        p.boost = 1.3f;
        p.boost_until = now + row.seconds;
        break;
    case BlindCleanse: p.cleanse_until = now + row.seconds; break;
    case BloodSucking: p.lifesteal_until = now + row.seconds; break;
    case UndeadSpeedUp: p.speed_until = now + row.seconds; break;
    default: break;
    }
}

void Match::pick_undead_kind(Player& p, uint8_t kind, double now) {
    if (settings.mode != lkv::ModeHorror2 || !p.undead() || p.left) return;
    // The range test comes first, so undead_kind is not looked up with a number outside 3 to 6.
    if (kind < 3 || kind > 6 || p.level < lkv::undead_kind(kind).level) return;
    p.next_undead_kind = kind;
    p.picking_kind = 0;
    // The wait is only ever shortened: a rising 7 seconds away moves to 0.5, one 0.4 away stays,
    // and a respawn_at of -1 fails the comparison.
    if (!p.alive && p.respawn_at > now + 0.5 && now - round_started < 11) p.respawn_at = now + 0.5;
    mode_dirty = true;
}

}  // namespace lkvs
