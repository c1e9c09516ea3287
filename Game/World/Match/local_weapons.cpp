// The local soldier's weapon: timers, spread and recoil, slot keys, scope, reload, throwables and
// the shot, which the client decides and the server checks: pellets drawn from the shot
// generator, the map and the soldiers they hit, and the claims sent in Shoot.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Game/Client/App/app.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

// Upper bound on shot_angles. Each pellet adds its angle from the unkicked view and from the
// kicked aim until the list is this long, so a long match can't grow it further.
constexpr size_t kShotAngles = 4096;

// A uniform value in [0, 1) from the next word.
float uniform(std::mt19937& rng) { return float(rng() >> 8) * (1.0f / 16777216.0f); }

// Throwables are left out even when they carry a magazine count, because they go through
// holding_grenade and throw_time instead of fire(). A gun with magazine 0 also fails this test, so
// it neither spends rounds nor reloads.
bool magazine_weapon(const WeaponDef& w) { return w.magazine > 0 && w.weapon_class != ClassThrowing; }

// A pause long enough after the last shot to settle the recoil and choose a new side.
float recoil_pause(const WeaponDef& w) { return std::max(90.0f / std::max(w.rpm, 1.0f), 0.15f); }

// Height is ignored, so falling or jumping straight up doesn't count as running for the spread.
float horizontal_speed(const eng::Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Both vectors must be unit length. The clamp catches a dot product that rounding pushed just past
// 1, for which acos would return NaN.
float angle_between(const eng::Vec3& a, const eng::Vec3& b) {
    return degrees(std::acos(std::clamp(eng::dot(a, b), -1.0f, 1.0f)));
}

}  // namespace

// Largest angle in degrees between the aim and a pellet; fire() draws within it. k scales only the
// part built up by earlier shots, so k = 0 gives the spread of a rested weapon in the same stance
// and movement.
float GameWorld::current_spread(float k) const {
    const WeaponDef* w = weapon_in_slot(slot);
    if (!w) return 1;
    const WeaponSpread& sp = w->spread;
    float s = k * shot_spread + (move_state.crouched ? sp.crouch : sp.stand) + move_spread;
    // The factors multiply the whole sum, and only one applies: walk or run above a speed of 30 on
    // the ground, air when off it. A soldier standing still on the ground gets none.
    if (move_state.on_ground) {
        if (horizontal_speed(move_state.velocity) > 30) s *= walking ? sp.walk : sp.run;
    } else {
        s *= sp.air;
    }
    // Added after the factors, so firing a scoped weapon from the hip costs a flat 4 degrees
    // whatever the stance or speed.
    if (w->scope.has() && !scoped) s += 4;
    return s;
}

// Finds the nearest soldier on the ray. Each hit's distance becomes the limit for the next test,
// and a later hit overwrites an earlier one without a comparison here, so this relies on
// ray_hits_body reporting nothing beyond the limit it is given. With no hit, distance stays
// max_distance.
GameWorld::SoldierHit GameWorld::ray_hit_soldiers(const eng::Vec3& origin, const eng::Vec3& direction,
                                                  float max_distance) const {
    SoldierHit best;
    best.distance = max_distance;
    const bool teams = mode_info(room.mode).team;
    for (const auto& [id, s] : soldiers) {
        // The local soldier sits in the same map and has to be skipped, as the ray starts at his
        // own eye. Teammates are passed through only in team modes; elsewhere the team number is
        // ignored.
        if (id == local_id || !s.alive || s.hidden || (teams && s.team == team)) continue;
        float distance = 0;
        uint8_t zone = 0;
        if (ray_hits_body(origin, direction, s.position, s.action_flags, move_params, best.distance, distance, zone)) {
            best.hit = true;
            best.id = id;
            best.zone = zone;
            best.distance = distance;
        }
    }
    return best;
}

// Only starts the timer, sound and clip. The rounds move in update_weapons when reload_left runs
// out, so until then the magazine keeps its old count.
void GameWorld::start_reload(const WeaponDef& weapon) {
    reload_left = weapon.reload;
    sounds->reload(local_id, weapon.number, weapon.reload, std::nullopt);
    scoped = 0;
    fp_clip = "reload";
    fp_time = 0;
    fp_speed = 1;
    fp_loop = 0;
    if (auto it = fp_models.find(slot_weapons[slot]); it != fp_models.end() && it->second.model && weapon.reload > 0.05f) {
        // Stretches the clip to fill the reload: a 3 s clip over a 2 s reload plays at 1.5. The
        // 0.05 s test above keeps the divisor away from zero.
        if (const kv::ModelAnimation* clip = it->second.model->find_animation("reload"))
            fp_speed = std::max(clip->length / weapon.reload, 0.1f);
    }
}

// Runs once a frame in a fixed order: timers and recoil, the end of a reload, slot keys, reload
// key, scope, trigger, then a due throw. Timers come before the input check, so cooldowns and
// reloads go on while a menu or the chat is open.
void GameWorld::update_weapons(float dt) {
    // A negative or non-finite step counts as zero; otherwise it would run timers backwards or
    // leave NaN in them for good.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const double now = clock();
    const Settings& settings = app->settings;
    const bool allowed = !chat_open && !ui_takes_text() && !menu_open && !match_over && alive && !input_blocked();

    fp_time += fp_speed * dt;
    fire_wait = std::max(fire_wait - dt, 0.0f);
    busy_left = std::max(busy_left - dt, 0.0f);

    const WeaponDef* weapon = weapon_in_slot(slot);
    if (weapon) {
        shot_spread = std::max(shot_spread - weapon->spread.recover * dt, 0.0f);
        // Recoil settles only after a pause of one and a half shot intervals, at least 0.15 s. At
        // 600 rpm that is 0.15 s against 0.1 s between shots, so steady fire keeps climbing.
        if (now - last_shot_time > recoil_pause(*weapon)) {
            recoil_up = std::max(recoil_up - weapon->recoil.recover * dt, 0.0f);
            // Removes a share of what is left, capped at all of it so a long frame can't swing
            // past the centre. With recover 10 at 60 frames a second the share is 10 * 0.3 / 60 =
            // 5%.
            recoil_side -= std::min(weapon->recoil.recover * 0.3f * dt, 1.0f) * recoil_side;
        }
        // Exponential easing, so the kick follows the recoil at the same pace at any frame rate; a
        // 1/60 s frame closes about 38% of the gap.
        const float k = 1.0f - std::exp(-dt / 0.035f);
        kick_pitch += k * (recoil_up - kick_pitch);
        kick_yaw += k * (recoil_side - kick_yaw);
        const float rate = weapon->spread.move_rate;
        if (horizontal_speed(move_state.velocity) > 30)
            move_spread = std::min(move_spread + rate * dt, weapon->spread.move);
        else
            move_spread = std::max(move_spread - 2 * rate * dt, 0.0f);
    }

    if (reload_left > 0) {
        reload_left -= dt;
        if (reload_left <= 0) {
            reload_left = 0;
            if (weapon && slot <= 5) {
                // Moves what fits and what is there: 12 of 30 loaded with 10 in reserve gives
                // min(10, 18) = 10, ending at 22 and 0. The outer max stops an overfull magazine
                // from handing rounds back.
                const int32_t n = std::max(std::min(reserve[slot], int32_t(weapon->magazine) - magazine[slot]), 0);
                magazine[slot] += n;
                reserve[slot] -= n;
            }
        }
    }

    auto throw_if_due = [&] {
        // A negative throw_time means no throw is pending. It is cleared before the call so one
        // release gives one grenade.
        if (throw_time >= 0 && now >= throw_time) {
            throw_time = -1;
            throw_grenade();
        }
    };

    if (!allowed) {
        // Blocked input counts as letting go of the trigger, so a semi-automatic can fire again
        // afterwards. A throw already under way still leaves the hand of a living soldier, while
        // death cancels it together with a held grenade.
        trigger_released = 1;
        firing = 0;
        if (alive) {
            throw_if_due();
        } else {
            holding_grenade = 0;
            throw_time = -1;
        }
        return;
    }

    // Slot keys; digits stay with the radio menu or the macros while those take them.
    for (int i = 0; i < 4; ++i) {
        const uint32_t code = settings.bindings[size_t(InWeapon1 + i)];
        if (number_keys_taken && code >= '0' && code <= '9') continue;
        if (!action_pressed(InWeapon1 + i)) continue;
        if (i < 3) select_slot(uint32_t(i));
        else next_throwable();
    }

    auto cycle = [&](int step) {
        for (int k = 1; k < 6; ++k) {
            // Adding 6 before the second remainder keeps the index positive when stepping back:
            // from slot 0 with step -1, -1 becomes 5.
            const uint32_t c = uint32_t(((int(slot) + step * k) % 6 + 6) % 6);
            if (slot_weapons[c] == kNoWeaponNumber) continue;
            // Slots from 3 up are passed over once they have no rounds left; an empty gun in slots
            // 0 to 2 can still be chosen.
            if (c >= 3 && magazine[c] < 1 && reserve[c] < 1) continue;
            select_slot(c);
            return;
        }
        select_slot(slot);
    };
    const float wheel = app->window.input.wheel;
    if (wheel != 0 && std::isfinite(wheel)) cycle(wheel < 0 ? 1 : -1);
    if (action_pressed(InNextWeapon)) cycle(1);
    if (action_pressed(InPrevWeapon)) cycle(-1);

    const uint32_t drop_code = settings.bindings[InDropWeapon];
    // With one key bound to both actions, a tap switches to the last slot on release and a hold of
    // 0.4 s drops the weapon. Resetting drop_press_time after the drop keeps the later release
    // from switching as well.
    if (drop_code != 0 && drop_code == settings.bindings[InLastWeapon]) {
        if (action_pressed(InLastWeapon)) drop_press_time = now;
        if (drop_press_time >= 0) {
            if (!action_held(InLastWeapon)) {
                select_slot(last_slot);
                drop_press_time = -1;
            } else if (now - drop_press_time >= 0.4) {
                drop_weapon();
                drop_press_time = -1;
            }
        }
    } else {
        if (action_pressed(InLastWeapon)) select_slot(last_slot);
        if (action_pressed(InDropWeapon)) drop_weapon();
    }
    if (action_pressed(InPickUp)) pick_up_weapon();

    // Looked up again because the keys above may have changed the slot or dropped the weapon,
    // leaving the earlier pointer on the wrong one.
    weapon = weapon_in_slot(slot);
    if (!weapon) return;

    if (magazine_weapon(*weapon) && action_pressed(InReload) && reload_left <= 0 && magazine[slot] < weapon->magazine &&
        reserve[slot] > 0)
        start_reload(*weapon);

    // start_reload clears scoped alone, so the zoom level is brought back in step here.
    if (!scoped) zoom_level = 0;
    if (settings.scope_hold) {
        if (weapon->scope.has() && action_held(InZoom) && reload_left <= 0) {
            scoped = 1;
            zoom_level = 2;
        } else {
            scoped = 0;
            zoom_level = 0;
        }
    } else if (weapon->scope.has() && action_pressed(InZoom) && reload_left <= 0) {
        // In toggle mode a two-step scope goes 1, 2, off with each press; others go 2, off. Hold
        // mode above goes straight to 2.
        if (!scoped) {
            scoped = 1;
            zoom_level = weapon->scope.two_step ? 1 : 2;
        } else if (zoom_level == 1) {
            zoom_level = 2;
        } else {
            scoped = 0;
            zoom_level = 0;
        }
    }

    const uint32_t shots_before = shots_fired;
    const bool wanted = action_held(InShoot) || scripted_input.fire;
    const bool has_round = magazine[slot] >= 1 || reserve[slot] >= 1;
    if (!wanted || manning_cannon()) {
        trigger_released = 1;
        // Letting go is what throws: the grenade taken up by the press leaves at throw_time, 35%
        // into the clip. A 1 s clip gives 0.35 s; without a clip it is 0.2 s of a 0.8 s wait.
        if (holding_grenade && weapon->weapon_class == ClassThrowing) {
            holding_grenade = 0;
            fp_clip = "throw";
            fp_time = 0;
            fp_speed = 1;
            float length = 0.8f;
            double delay = 0.2;
            if (auto it = fp_models.find(slot_weapons[slot]); it != fp_models.end() && it->second.model) {
                if (const kv::ModelAnimation* clip = it->second.model->find_animation("throw")) {
                    length = clip->length;
                    delay = 0.35 * length;
                }
            }
            throw_time = now + delay;
            busy_left = std::max(busy_left, length);
        }
    } else if (fire_wait <= 0 && reload_left <= 0 && busy_left <= 0 && (weapon->automatic || trigger_released)) {
        if (weapon->weapon_class == ClassThrowing) {
            // A throwable is taken up, never fired.
            if (has_round && !holding_grenade && throw_time < 0) {
                holding_grenade = 1;
                fp_clip = "hold";
                fp_time = 0;
                fp_speed = 1;
            }
        } else if (magazine_weapon(*weapon) && magazine[slot] < 1) {
            if (reserve[slot] > 0) {
                start_reload(*weapon);
            } else {
                sounds->empty_gun();
                // Without this wait an automatic weapon with the trigger held would click on every
                // frame.
                busy_left = 0.3f;
            }
        } else {
            fire();
        }
        // Uses up the press, also when it only started a reload or clicked. A press made during a
        // wait doesn't get here, so a semi-automatic still held fires when the wait ends.
        trigger_released = 0;
    }

    throw_if_due();

    // firing stays set between the shots of a burst, and drops only on release, reload or an empty
    // magazine.
    if (shots_fired != shots_before)
        firing = 1;
    else if (trigger_released || reload_left > 0 || (magazine_weapon(*weapon) && magazine[slot] < 1))
        firing = 0;
}

// Fires one shot without checking timers or rounds; update_weapons does that first. The wait set
// here comes from the rate, 0.1 s at 600 rpm.
void GameWorld::fire() {
    const WeaponDef* weapon = weapon_in_slot(slot);
    if (!weapon) return;
    const double now = clock();
    const bool melee = weapon->weapon_class == ClassMelee;
    busy_left = 60.0f / std::max(weapon->rpm, 1.0f);
    if (!melee) {
        // A gun without a magazine fires without using rounds.
        if (magazine_weapon(*weapon) && magazine[slot] > 0) magazine[slot] -= 1;
        app->rumble(0.3f, 0.07f);
    } else {
        app->rumble(0.2f, 0.07f);
    }
    sounds->fire(local_id, weapon->number, std::nullopt);

    fp_clip = "shoot";
    if (melee) {
        const kv::Model* model = nullptr;
        if (auto it = fp_models.find(slot_weapons[slot]); it != fp_models.end()) model = it->second.model.get();
        std::vector<const char*> swings;
        for (const char* name : {"shoot_bayonet", "shoot_bayonet_01", "shoot_bayonet_02"})
            if (model && model->find_animation(name)) swings.push_back(name);
        if (swings.empty()) {
            for (const char* name : {"shoot", "shoot_01"})
                if (model && model->find_animation(name)) swings.push_back(name);
        }
        if (!swings.empty()) fp_clip = swings[fp_shot_index % swings.size()];
        fp_shot_index += 1;
    }
    fp_time = 0;
    fp_speed = 1;
    fp_loop = 0;
    shots_fired += 1;

    Soldier* me = nullptr;
    if (auto it = soldiers.find(local_id); it != soldiers.end()) me = &it->second;
    if (me) {
        if (now - me->attack_time > 0.35) me->burst_time = now;
        me->attack_time = now;
        me->attack_count += 1;
    }

    // Read before this shot adds its own spread and recoil below, so those affect only the shots
    // that follow.
    const float spread = current_spread(1);
    proto::Shoot shot;
    shot.counter = step_count;
    shot.weapon = weapon->number;
    const eng::Vec3 eye = camera.eye;
    const eng::Vec3 aim = view_direction(radians(yaw + kick_yaw), radians(pitch + kick_pitch));
    const eng::Vec3 view = view_direction(radians(yaw), radians(pitch));
    shot.origin = eye;
    shot.aim = aim;
    const float reach = melee ? weapon->melee_range : weapon->range;
    const int pellets = std::max<int>(weapon->pellets, 1);
    const float power = penetration_power(*weapon);
    const float yaw_rad = radians(yaw);
    // Sideways axis from the yaw alone, so it stays level at any pitch; with up it spans the plane
    // in which pellets scatter around the aim.
    const eng::Vec3 right{std::cos(yaw_rad), 0, -std::sin(yaw_rad)};
    const eng::Vec3 up = eng::cross(aim, right);
    std::mt19937& rng = shot_random;

    for (int i = 0; i < pellets; ++i) {
        // Two draws per pellet whatever it hits, which keeps the generator in step for a given
        // seed. The second is uniform in angle, not area, so pellets crowd the centre: half fall
        // within half the spread.
        const float a = uniform(rng) * 2 * kPi;
        const float c = radians(uniform(rng) * spread);
        eng::Vec3 d = aim + (right * std::cos(a) + up * std::sin(a)) * std::tan(c);
        const float len = eng::length(d);
        d = len < 1e-8f ? eng::Vec3{} : d * (1.0f / len);
        if (shot_angles.size() < kShotAngles) shot_angles.emplace_back(angle_between(d, view), angle_between(d, aim));

        const eng::Vec3 end = eye + d * reach;
        float map_distance = reach;
        bool map_impact = false;
        eng::Vec3 impact = end, normal{0, 1, 0};
        uint8_t surface = 0;
        if (collision) {
            eng::Bvh::Hit hit;
            collision->ray_cast(hit, eye, end);
            if (hit.fraction < 1) {
                map_distance = hit.fraction * reach;
                map_impact = true;
                impact = hit.position;
                normal = hit.normal;
                surface = hit.kind;
            }
        }
        // Searched to the full reach rather than to the map hit, so a soldier behind cover is
        // found and penetration is judged below.
        const SoldierHit target = ray_hit_soldiers(eye, d, reach);
        if (i == 0) {
            char text[128];
            if (target.hit)
                std::snprintf(text, sizeof text, "on %u (zone %d) %.0f cm off, the map %.0f cm off", target.id,
                              int(target.zone), double(target.distance), double(map_distance));
            else
                std::snprintf(text, sizeof text, "nobody; the map %.0f cm off", double(map_distance));
            last_shot_text = text;
        }
        if (target.hit) {
            const eng::Vec3 point = eye + d * target.distance;
            float thickness = 0;
            bool passes = true;
            if (map_distance < target.distance) {
                passes = power > 0 && collision;
                if (passes) {
                    thickness = solid_thickness(*collision, eye, point, power);
                    passes = thickness >= 0;
                }
            }
            if (passes) {
                proto::HitClaim claim;
                claim.victim = target.id;
                claim.zone = target.zone;
                claim.point = point;
                // Depth 0 tells a clear line from a shot through cover, so a thickness of 0.4 is
                // sent as 1 and anything above 255 as 255.
                claim.depth = thickness == 0 ? 0 : uint8_t(std::clamp(int(thickness), 1, 255));
                shot.claims.push_back(claim);
                if (i < 3) spawn_blood(point, d, false);
                // On a clear line the shot ends at the body and the map behind gets no mark.
                // Through cover the impact stays on the wall, where the tracer and shot.end stop
                // too.
                if (thickness == 0) {
                    impact = point;
                    map_impact = false;
                }
            }
        }
        if (map_impact) {
            if (i < 3) sounds->melee_impact(impact, d, melee);
            if (!melee) bullet_impact(impact, normal, surface, d);
        }
        if (i == 0) shot.end = impact;
        if (!melee && i < 4) {
            const eng::Vec3 start = fp_muzzle_valid ? fp_muzzle_world : eye + aim * 30.0f + eng::Vec3{0, -6, 0};
            tracers.push_back(Tracer{start, impact, now, 1, 0});
        }
    }

    if (!melee) {
        if (third_person) {
            // The case point dates from when the soldier was last drawn, so one older than 0.25 s
            // is not used.
            if (me && me->case_point_valid && now - me->drawn_time < 0.25)
                spawn_case(me->case_point, right, {0, 1, 0}, aim, move_state.velocity, weapon->number);
        } else if (case_point_valid) {
            spawn_case(case_point, right, up, aim, move_state.velocity, weapon->number);
        }
        // Has to come before last_shot_time is updated, or the pause would never be seen. After a
        // pause the side is a coin toss; within a burst it flips one time in five.
        if (now - last_shot_time > recoil_pause(*weapon))
            recoil_side_dir = (rng() & 1) ? 1 : -1;
        else if (uniform(rng) < 0.2f)
            recoil_side_dir = -recoil_side_dir;
        last_shot_time = now;
        flash_variant = rng() % 3;
        shot_spread = std::min(shot_spread + weapon->spread.per_shot, weapon->spread.max);
        recoil_up = std::min(recoil_up + weapon->recoil.up, weapon->recoil.up_max);
        // Each shot pushes sideways by between half and all of recoil.side, so 0.4 gives 0.2 to
        // 0.4.
        recoil_side = std::clamp(recoil_side + weapon->recoil.side * float(recoil_side_dir) * (0.5f + 0.5f * uniform(rng)),
                                 -weapon->recoil.side_max, weapon->recoil.side_max);
    }

    // The message holds at most kClaims, so hits from later pellets are dropped. claims_sent
    // counts what is left, and a playback sends and counts nothing.
    if (shot.claims.size() > proto::Shoot::kClaims) shot.claims.resize(proto::Shoot::kClaims);
    if (!playback) {
        claims_sent += uint32_t(shot.claims.size());
        send(proto::encode(shot), true);
    }
}

}  // namespace lkv
