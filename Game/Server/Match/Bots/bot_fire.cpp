// Bot shots: bots have no client to claim hits, so the server fires their primary weapon itself
// with its cadence, magazine, spread and recoil, traces the round through the map and the enemies'
// hit boxes, and hands the hit to the match's one damage entry point.
#include <algorithm>
#include <cmath>

#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/hit_checks.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {



}  // namespace

bool Match::ray_hits_player(const Player& shooter, const eng::Vec3& origin, const eng::Vec3& direction,
                            float max_distance, uint32_t& victim, uint8_t& zone, float& distance) const {
    float best = max_distance;
    bool hit = false;
    for (const auto& [id, q] : players) {
        if (id == shooter.id || q.left || !q.alive || q.team == TeamObserver || !is_enemy(shooter, q)) continue;
        // A body somewhere no number reaches cannot stand in a line of fire.
        if (!finite(q.pos)) continue;
        // The body's own boxes, entered strictly nearer than the best so far.
        if (lkv::ray_hits_body(origin, direction, q.pos, q.action_bits, move, best, best, zone)) {
            victim = id;
            hit = true;
        }
    }
    distance = best;
    return hit;
}

void Match::bot_fire(Player& bot, double now) {
    if (!bot.bot) return;
    BotBrain& b = *bot.bot;
    const uint16_t number = bot.loadout.weapons[0];
    const lkv::WeaponDef* w = lkv::weapon_by_number(number);
    if (!w || w->magazine == 0 || b.reload_until > now || b.next_shot > now) return;

    if (b.magazine <= 0) {
        b.reload_until = now + w->reload;
        b.magazine = w->magazine;
        return;
    }
    b.magazine -= 1;
    b.next_shot = now + 60.0 / std::max(w->rpm, 1.0f);
    bot.last_shot_at = now;
    bot.last_fire_at[0] = now;
    ++bot.shots;
    // Firing ends spawn protection, as it does for a human's shot.
    bot.protected_until = 0;

    const eng::Vec3 eye = lkv::eye_position(move, bot.motion);

    const float cone = w->spread.stand + b.spread;
    b.spread = std::min(b.spread + w->spread.per_shot, w->spread.max);

    const float a = float(b.draw(6283)) / 1000.0f;
    const float u = float(b.draw(1000)) / 1000.0f;
    const float rho = lkv::radians(std::sqrt(u) * cone);

    const float yaw = lkv::radians(b.view_yaw);
    const float pitch = lkv::radians(b.view_pitch + b.recoil);
    const float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
    const eng::Vec3 f = lkv::view_direction(yaw, pitch);
    const eng::Vec3 r{cy, 0, -sy};
    const eng::Vec3 v{-sy * sp, cp, -cy * sp};
    eng::Vec3 d = f;
    const float off = std::tan(rho);
    if (off != 0) d = f + (r * std::cos(a) + v * std::sin(a)) * off;
    const float len = eng::length(d);
    // A round with no spread keeps the view direction to the bit.
    if (!(len > 1e-8f)) {
        d = {};
    } else if (off != 0) {
        d = d * (1.0f / len);
    }

    b.recoil = std::min(b.recoil + (1 - bot_skill(b.skill).recoil_control) * w->recoil.up, w->recoil.up_max);

    float reach = w->range;
    eng::Vec3 end = eye + d * w->range;
    if (map) {
        eng::Bvh::Hit hit;
        map->collision.ray_cast(hit, eye, end);
        if (hit.fraction < 1 || hit.start_solid) {
            reach = hit.fraction * w->range;
            end = hit.position;
        }
    }

    uint32_t victim_id = 0;
    uint8_t zone = 0;
    float distance = reach;
    const bool struck = ray_hits_player(bot, eye, d, reach, victim_id, zone, distance);
    if (struck) end = eye + d * distance;

    send_shot_fx(bot, {bot.id, static_cast<int16_t>(number), eye, end}, now);

    if (!struck) return;
    Player* victim = find_player(victim_id);
    if (!victim) return;
    ++bot.hits;
    zone = avoid_head_shot(victim->undead(), victim->force, zone);
    const double amount = std::lround(weapon_damage_at(*w, distance, zone));
    apply_damage(bot, *victim, static_cast<int32_t>(std::clamp(amount, 0.0, 2147483647.0)), zone, number, false, now,
                 0);
}

}  // namespace lkvs
