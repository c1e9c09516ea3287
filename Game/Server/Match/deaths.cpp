// Deaths and what they mean for both soldiers: kill flags, streaks, revenge, special points, kill
// points and assists; and the weapons soldiers drop and pick up.
#include <algorithm>
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {


// The cap is enforced by drop_weapon, which makes room by removing the dropped weapon that has
// lain longest.
constexpr size_t kMaxDroppedWeapons = 24;
constexpr float kPickUpReach = 140;

}  // namespace

// The flags passed in are a copy that gains bits on the way down and goes out in the Kill at the
// end, so every bit must be set before that message is built. A suicide arrives with a and v as
// the same object, so the victim's changes below then also change a.
void Match::on_death(Player& a, Player& v, uint16_t number, uint16_t flags, double now) {
    const bool suicide = &a == &v;
    if (v.role == ModeRoleCaptain && !suicide) flags |= KillCaptain;
    if (settings.mode == 8 && now < a.rage_until && !suicide) flags |= KillRage;
    if ((flags & KillThroughWall) && !suicide) ++a.wall_kills;

    v.alive = false;
    v.health = 0;
    v.death_pos = v.pos;
    v.death_yaw = v.yaw;
    ++v.deaths;

    // Slot 0 is tried first and the loop stops at the first known weapon, so one weapon falls at
    // most. Magazine and reserve both start from one full magazine: a rifle of 30 lies there with
    // 30 and 30.
    if (!v.undead() && settings.mode != 7) {
        for (uint8_t slot : {uint8_t{0}, uint8_t{1}}) {
            const lkv::WeaponDef* carried = lkv::weapon_by_number(v.loadout[slot]);
            if (!carried) continue;
            const uint16_t rounds = std::min<uint16_t>(carried->magazine, 999);
            drop_weapon(v, slot, rounds, rounds, v.death_pos, now);
            break;
        }
    }
    v.respawn_at = mode.respawn ? now + 3 : -1;

    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (suicide) {
        flags |= KillSuicide;
    } else if (mode.team && a.team == v.team) {
        flags |= KillTeam;
        ++a.team_kills;
    } else {
        ++a.kills;
        if (v.is_bot()) ++a.bot_kills;
        if (a.is_bot()) ++v.bot_deaths;
        if (flags & KillHeadShot) ++a.head_shots;

        // The gap is measured from the previous kill, not from the first of the streak, and must
        // be strictly below 3 s. Kills at 0, 2 and 4 s give n = 1, 2, 3; one at 7 s starts again
        // at 1.
        const int32_t n = now - a.last_kill_at < 3 ? a.streak + 1 : 1;
        if (n == 2) flags |= KillDouble;
        if (n == 3) flags |= KillMulti;
        if (n >= 4) flags |= KillStreak;
        a.streak = n;
        a.last_kill_at = now;
        if (n > 1) ++a.multi_kills;

        if (weapon && weapon->weapon_class < a.class_kills.size()) ++a.class_kills[weapon->weapon_class];

        // The killer's own last_killer is cleared once it is avenged, so a second kill of the same
        // victim is no revenge unless he has struck again in between. Zero means nobody.
        if (a.last_killer == v.id) {
            flags |= KillRevenge;
            a.last_killer = 0;
        }
        v.last_killer = a.id;

        if (settings.mode != 7 && !a.undead()) {
            // These must be set before the loop over the players below, which counts the victim as
            // one of the killer's own by killed_by.
            v.killed_by = a.id;
            v.killed_at = now;
            ++a.round_kills;
            if (!first_kill_done) {
                first_kill_done = true;
                award_special_point(a, 0);
            }
            if (a.round_kills == 3) award_special_point(a, 1);
            // The counter rises only for a secondary weapon, because the increment comes last in
            // the condition, and comparing with == gives the point once as it passes 2.
            if (weapon && weapon->slot == lkv::SlotSecondary && ++a.round_pistol_kills == 2) award_special_point(a, 2);
            if ((flags & KillKnife) && !a.round_knife_award) {
                a.round_knife_award = 1;
                award_special_point(a, 3);
            }
            if (a.kills == 20) award_special_point(a, 7);
            // Here the killer was already dead, by this victim's hand, at most 3 s ago, and both
            // are rewarded. If v killed a at 10 s and a's grenade kills v at 12.5 s, both get the
            // point.
            if (!a.alive && a.killed_by == v.id && now - a.killed_at <= 3) {
                award_special_point(a, 6);
                award_special_point(v, 6);
            }
            // Needs at least three enemies, all dead and each last killed by a. Soldiers who left
            // and observers don't count, so they can't spoil it.
            if (mode.team && !mode.respawn) {
                size_t enemies = 0;
                bool all_mine = true;
                for (const auto& [id, p] : players) {
                    if (p.left || p.team == TeamObserver || !is_enemy(a, p)) continue;
                    ++enemies;
                    if (p.alive || p.killed_by != a.id) all_mine = false;
                }
                if (all_mine && enemies > 2) award_special_point(a, 4);
            }
        }

        int points = 2;
        for (uint16_t bit : {KillHeadShot, KillGrenade, KillKnife, KillDouble})
            if (flags & bit) ++points;
        // Multi and streak share one bonus of 2. A head shot that is also a double is worth 2 + 1
        // + 1 = 4, one that is a multi 2 + 1 + 2 = 5.
        if (flags & (KillMulti | KillStreak)) points += 2;
        a.score = static_cast<uint16_t>(std::min(a.score + points, 65535));

        // Damage the victim did to himself (a fall, his own grenade) earns nobody an assist.
        for (const auto& [id, dealt] : v.attackers) {
            if (id == a.id || id == v.id || dealt < 40) continue;
            if (Player* helper = find_player(id)) ++helper->assists;
        }
    }

    lkv::proto::Kill kill;
    kill.killer = a.id;
    kill.victim = v.id;
    kill.weapon = number;
    kill.flags = flags;
    kill.killer_health = static_cast<uint16_t>(std::clamp(a.health, 0, 65535));
    broadcast(lkv::proto::encode(kill), true);
    score_kill(a, v, number, flags, now);
    send_status();
}

void Match::drop_weapon(Player& p, uint8_t slot, uint16_t magazine, uint16_t reserve, const eng::Vec3& position,
                        double now) {
    if (slot > 1) return;
    const uint16_t number = p.loadout[slot];
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (!weapon || weapon->slot > lkv::SlotSecondary) return;

    Item item;
    item.kind = Item::DroppedWeapon;
    item.owner = 2;
    item.holder = number;
    item.position = position;
    if (map) {
        eng::Bvh::Hit hit;
        // The ray starts 30 above the position, so a weapon dropped right at floor level still
        // finds that floor. Without a hit in the 3000 below, the position stays as given.
        map->collision.ray_cast(hit, position + eng::Vec3{0, 30, 0}, position - eng::Vec3{0, 3000, 0});
        if (hit.fraction < 1) item.position = hit.position;
    }
    item.radius = kPickUpReach;
    item.timer = now + 30;
    item.since = now;
    item.capturer = 2;
    item.magazine = std::min(weapon->magazine, magazine);
    // Summed in 32 bits so that it can't wrap before the cap of 999 is applied.
    const uint16_t most = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{weapon->reserve} + 2u * weapon->magazine, 999));
    item.reserve = std::min(most, reserve);
    items.push_back(item);
    const auto dropped = std::count_if(items.begin(), items.end(), [](const Item& i) { return i.kind == Item::DroppedWeapon; });
    if (static_cast<size_t>(dropped) > kMaxDroppedWeapons) {
        // New items are appended, so the first dropped weapon found is the oldest. One removal is
        // enough, as each call adds only one.
        items.erase(std::find_if(items.begin(), items.end(), [](const Item& i) { return i.kind == Item::DroppedWeapon; }));
    }

    p.loadout[slot] = lkv::Loadout::kEmpty;
    lkv::proto::Rearm rearm;
    rearm.soldier = p.id;
    rearm.slot = slot;
    rearm.weapon = lkv::proto::kNoWeapon;
    broadcast(lkv::proto::encode(rearm), true);
    mode_dirty = true;
}

void Match::pick_up_weapon(Player& p, const std::array<uint16_t, 2>& magazine, const std::array<uint16_t, 2>& reserve,
                           double now) {
    auto nearest = items.end();
    float best = 0;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->kind != Item::DroppedWeapon) continue;
        const float d = eng::length(it->position - p.pos);
        // The reach is inclusive, and of two weapons equally far the later one in the list wins.
        if (d <= kPickUpReach && (nearest == items.end() || d <= best)) {
            nearest = it;
            best = d;
        }
    }
    if (nearest == items.end()) return;
    // Copied because the erase, and the push_back in drop_weapon, invalidate the iterator. Erasing
    // before the swap also keeps the count down: with 24 lying there, 23 remain and the held
    // weapon makes 24 again, so no other is pushed out.
    const Item item = *nearest;
    items.erase(nearest);
    const uint16_t number = static_cast<uint16_t>(item.holder);
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
    if (!weapon) return;
    const uint8_t slot = weapon->slot == lkv::SlotPrimary ? 0 : 1;
    if (p.loadout[slot] != lkv::Loadout::kEmpty)
        drop_weapon(p, slot, magazine[slot], reserve[slot], item.position, now);
    // Must follow drop_weapon, which reads the old number from this slot and then empties it. A
    // swap therefore sends two Rearms, first the empty slot, then the new weapon.
    p.loadout[slot] = number;
    lkv::proto::Rearm rearm;
    rearm.soldier = p.id;
    rearm.slot = slot;
    rearm.weapon = static_cast<int16_t>(number);
    rearm.magazine = item.magazine;
    rearm.reserve = item.reserve;
    broadcast(lkv::proto::encode(rearm), true);
    mode_dirty = true;
}

}  // namespace lkvs
