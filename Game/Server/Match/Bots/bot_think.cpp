// What a bot does each of its thinks: pick a target, aim and fire in bursts, walk its route, use
// objectives, strafe, get unstuck, then move with the same movement step the clients use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Engine/Core/log.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/movement.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

using lkv::flat_distance;
using lkv::wrap_degrees;

// Turns `from` toward `to` (degrees) by at most `step`.
float turn_toward(float from, float to, float step) { return wrap_degrees(from + std::clamp(wrap_degrees(to - from), -step, step)); }

// Where a bot stands among the bots due in the same update that waited as long as it: a mix of the
// match's seed, the update and its id, so no id (and no side) comes first by rule.
uint64_t tie_order(uint64_t seed, uint64_t update, uint32_t id) {
    uint64_t z = (seed << 32) ^ update ^ (uint64_t(id) * 0x9E3779B97F4A7C15ull);
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void Match::bots_tick(double now) {
    if (!map) return;
    // Each bot thinks at most 30 times a second, on its own clock (its last think). The thinks
    // are spread over the match's updates: each update takes only the share of bots that 30 Hz
    // needs for the time since the last one, those waiting longest first, so a 120 Hz server runs
    // a quarter of the bots per tick instead of all of them every fourth tick.
    constexpr double kPeriod = 1.0 / 30.0;
    const double since = std::clamp(now - bots_tick_at, 0.0, kPeriod);
    bots_tick_at = now;
    bot_searches_left = kBotSearchesPerTick;
    const bool status = now - bots_status_at >= 10;
    if (status) bots_status_at = now;

    size_t count = 0;
    std::vector<Player*> due;
    for (auto& [id, p] : players) {
        if (!p.bot || p.left) continue;
        ++count;
        if (status) {
            int sees = 0;
            for (const auto& [other, until] : p.seen_until) sees += until > now;
            eng::Vec3 point;
            bool use = false;
            char objective[96] = "";
            if (bot_objective(p, point, use, now)) {
                std::snprintf(objective, sizeof objective, ", objective (%.0f %.0f %.0f)%s", double(point.x),
                              double(point.y), double(point.z), use ? " using" : "");
            }
            eng::log::print(eng::log::info,
                            "bot %s: %s at (%.0f %.0f %.0f), %s path, target %s, sees %d, %u shots %u hits, %u "
                            "kills %u deaths%s",
                            p.name.c_str(), p.alive ? "alive" : "down", double(p.pos.x), double(p.pos.y),
                            double(p.pos.z), p.bot->follower.following() ? "on a" : "no",
                            p.bot->target ? "yes" : "none", sees, p.shots, p.hits, unsigned(p.kills),
                            unsigned(p.deaths), objective);
        }
        if (state_ != Playing) continue;
        if (!p.alive && p.respawn_at > 0 && p.respawn_at <= now) respawn_due(p, now);
        // The slack keeps a 120 Hz clock's rounding from stretching four ticks into five.
        if (p.alive && now - p.last_input_at >= kPeriod - 1e-6) due.push_back(&p);
    }
    ++bots_ticks;
    if (due.empty()) return;
    size_t quota = size_t(std::ceil(double(count) * since / kPeriod - 1e-6));
    quota = std::clamp<size_t>(quota, 1, due.size());
    // Bots that waited equally long (a share that thinks together) go in an order drawn afresh
    // each update. In id order the roster's first seat, red, would think first in every update:
    // it saw, fired and killed first in even duels, and red won most even matches.
    std::sort(due.begin(), due.end(), [&](const Player* a, const Player* b) {
        if (a->last_input_at != b->last_input_at) return a->last_input_at < b->last_input_at;
        return tie_order(seed, bots_ticks, a->id) < tie_order(seed, bots_ticks, b->id);
    });
    for (size_t i = 0; i < quota && state_ == Playing; ++i) {
        Player& p = *due[i];
        if (!p.alive || p.left) continue;
        bot_think(p, float(std::clamp(now - p.last_input_at, 0.0, 0.1)), now);
    }
}

void Match::bot_think(Player& bot, float dt, double now) {
    if (!map || !bot.bot) return;
    // The brain is held while the bot thinks: nothing the think triggers can free it under us.
    const std::shared_ptr<BotBrain> brain = bot.bot;
    BotBrain& b = *brain;
    const BotSkill& row = bot_skill(b.skill);
    const lkv::WeaponDef* weapon = lkv::weapon_by_number(bot.loadout[0]);

    lkv::MoveInput command;
    command.yaw = b.view_yaw;
    command.pitch = b.view_pitch;
    const eng::Vec3 eye = lkv::eye_position(move, bot.motion);

    // Recovery from recoil and spread.
    if (weapon) {
        b.recoil = std::max(0.0f, b.recoil - weapon->recoil.recover * dt);
        b.spread = std::max(0.0f, b.spread - weapon->spread.recover * dt);
    } else {
        b.recoil = std::max(0.0f, b.recoil - 10.0f * dt);
    }

    // Target choice: the nearest enemy in sight; shots heard bring the bot to look.
    Player* target = nullptr;
    float target_distance = 0;
    for (auto& [id, q] : players) {
        if (id == bot.id || q.left || !q.alive || q.team == TeamObserver || !is_enemy(bot, q)) continue;
        const float d = eng::length(q.pos - bot.pos);
        if (!std::isfinite(d)) continue;  // a position no one can stand at is no one to aim at
        const auto seen = bot.seen_until.find(id);
        if (seen != bot.seen_until.end() && seen->second > now) {
            if (!target || d < target_distance) {
                target = &q;
                target_distance = d;
            }
        } else if (b.skill <= 2 && d < 3000 && now - q.last_shot_at < 0.2) {
            if (float(b.draw(1000)) < row.hearing * 60.0f) {
                b.last_known_point = q.pos;
                b.investigate_until = now + 4;
            }
        }
    }
    bool engaged = false;
    if (target) {
        if (target->id != b.target) {
            b.target = target->id;
            b.target_since = now;
            b.fire_after = now + (0.75 + 0.5 * double(b.draw_unit())) * double(row.reaction);
            b.head_aim = row.head_chance > b.draw_unit() ? 1 : 0;
            const float a = float(b.draw(6283)) / 1000.0f;
            b.yaw_error = std::cos(a) * row.aim_error;
            b.pitch_error = std::sin(a) * row.aim_error * 0.6f;
        }
        engaged = b.skill != kBotTarget;
    } else {
        if (b.target) {
            const Player* lost = find_player(b.target);
            if (lost && lost->alive) {
                b.last_known_point = lost->pos;
                b.investigate_until = now + 6;
            }
        }
        b.target = 0;
    }

    // Undead fight with claws and their powers.
    if (bot.undead() && target) {
        if (target_distance <= 170 && now >= b.next_shot) {
            b.next_shot = now + 0.9;
            bot.last_shot_at = now;
            apply_damage(bot, *target, 1, 2, bot.loadout[2], false, now, 0);
            target = find_player(b.target);
            if (!bot.alive || state_ != Playing) return;
            if (target && !target->alive) target = nullptr;
        }
        if (target && target_distance <= 2500 && b.draw(90) == 0) {
            const lkv::UndeadKind& kind = lkv::undead_kind(bot.undead_kind);
            for (size_t i = 0; i < 5; ++i) {
                const uint8_t power = kind.powers[i];
                if (power == 0 || power == 5 || bot.power_ready_at[i] > now) continue;
                lkv::proto::UseSkill use;
                use.power = power;
                const eng::Vec3 to = target->pos - bot.pos;
                const float length = eng::length(to);
                if (length > 1e-8f) use.aim = to * (1.0f / length);
                use_undead_power(bot, use, now);
                break;
            }
            // A power can end the target, the bot or the match.
            if (!bot.alive || state_ != Playing) return;
            target = find_player(b.target);
            if (target && !target->alive) target = nullptr;
        }
    }

    // Aiming.
    bool clear_shot = false;
    float yaw_to = b.view_yaw, pitch_to = b.view_pitch;
    if (target) {
        const float h = b.head_aim ? move.eye_height(target->action_bits) : 0.6f * move.height(target->action_bits);
        const eng::Vec3 aim = target->pos + eng::Vec3{0, h, 0};
        if (engaged) {
            eng::Bvh::Hit hit;
            map->collision.ray_cast(hit, eye, aim);
            clear_shot = hit.fraction >= 0.999f && !hit.start_solid;
        }
        const float k = float(std::max(0.25, 1.0 - 0.75 * (now - b.target_since) / double(row.settle)));
        const eng::Vec3 d = aim - eye;
        yaw_to = lkv::degrees(std::atan2(d.x, d.z));
        pitch_to = lkv::degrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
        const float turn = row.turn_rate * dt;
        if (std::isfinite(yaw_to) && std::isfinite(pitch_to)) {
            b.view_yaw = wrap_degrees(b.view_yaw + std::clamp(wrap_degrees(yaw_to + b.yaw_error * k - b.view_yaw), -turn, turn));
            b.view_pitch = std::clamp(
                b.view_pitch +
                    std::clamp(pitch_to + b.pitch_error * k - b.recoil * row.recoil_control - b.view_pitch, -turn, turn),
                -89.0f, 89.0f);
        }
    }

    // Firing in bursts once the reaction delay is over.
    if (engaged && now >= b.fire_after) {
        const float tolerance = std::max(1.0f, lkv::degrees(1.5f * std::atan2(30.0f, target_distance)));
        const bool on_target = std::fabs(wrap_degrees(b.view_yaw - yaw_to)) < tolerance &&
                               std::fabs(b.view_pitch + b.recoil - pitch_to) < tolerance && clear_shot;
        if (b.burst_until > now) {
            if (on_target) bot_fire(bot, now);
        } else if (b.burst_until != 0) {
            b.pause_until = now + (0.6 + 0.8 * double(b.draw_unit())) * double(row.pause);
            b.burst_until = 0;
        } else if (now >= b.pause_until && on_target) {
            b.burst_until = now + (0.6 + 0.8 * double(b.draw_unit())) * double(row.burst);
            bot_fire(bot, now);
        }
        if (!bot.alive || state_ != Playing) return;
        if (b.target && !find_player(b.target)) target = nullptr;
    }

    // The route.
    bool moving = false;
    bool steered = false;
    const float steered_yaw = command.yaw;
    const NavGrid& grid = map->nav;
    if (!grid.empty() && !b.hold_still) {
        if (!b.follower.following()) b.next_replan = std::min(b.next_replan, now + 0.4);
        if (now >= b.next_replan && bot_searches_left > 0) {
            const int32_t goal = choose_goal(bot, now);
            const int32_t start = grid.nearest_node(bot.motion.position);
            std::vector<int32_t> route;
            bool deferred = false;
            if (goal != start && goal >= 0 && start >= 0) {
                // A route choose_goal has just searched to check the objective is kept: no second
                // search for it.
                const RouteAnswer answer = bot_route_between(start, goal, route);
                if (answer == RouteAnswer::later) {
                    deferred = true;  // this tick's searches are spent: try again next think
                } else if (answer == RouteAnswer::found) {
                    b.follower.set_path(std::move(route));
                } else {
                    b.follower.path.clear();
                    b.follower.cursor = 0;
                }
            } else {
                b.follower.path.clear();
                b.follower.cursor = 0;
            }
            if (!deferred) {
                b.goal_node = goal;
                b.next_replan = now + (b.follower.following() ? 6.0 : 2.5) + double(b.draw(2000)) / 1000.0;
            }
        }
        moving = b.follower.steer(grid, map->collision, move, bot.motion, command, false);
        steered = true;
        if (b.skill == kBotTarget) command.actions |= lkv::ActWalk;
    }

    // Objective use: holding the use key stops the bot. Only a fight lets go of it: a clear shot
    // within the strafing range. Enemies sighted far across open ground, or only heard through a
    // wall, would otherwise keep a bot from ever planting, defusing or rescuing.
    auto release_use = [&] {
        bot.input_extra = uint16_t(bot.input_extra & ~0x40u);
        bot.use_held_since = 0;
    };
    if (engaged && clear_shot && target_distance < 2500) {
        release_use();
    } else {
        eng::Vec3 point;
        bool use = false;
        if (bot_objective(bot, point, use, now) && use) {
            command.forward = command.side = 0;
            steered = false;
            if (!(bot.input_extra & 0x40)) bot.use_held_since = now;
            bot.input_extra |= 0x40;
            moving = false;
        } else {
            release_use();
        }
    }

    // Looking.
    const float turn = row.turn_rate * dt;
    if (bot.undead() && target && target_distance < 2000) {
        const eng::Vec3 d = target->pos - bot.pos;
        const float want = lkv::degrees(std::atan2(d.x, d.z));
        if (std::isfinite(want)) b.view_yaw = turn_toward(b.view_yaw, want, turn);
        command.forward = 1;
        command.side = 0;
        steered = false;
        moving = true;
    } else if (clear_shot && target_distance < 2500) {
        if (now >= b.strafe_change) {
            b.strafe_direction = (b.draw() & 1) ? -1 : 1;
            b.strafe_change = now + 0.4 + double(b.draw(800)) / 1000.0;
        }
        command.forward = 0;
        command.side = float(b.strafe_direction);
        command.actions = uint16_t(command.actions & ~lkv::ActCrouch);
        steered = false;
    } else if (target) {
        // Keeps looking where it aims (a Target bot, which never engages, too).
    } else {
        float want = b.view_yaw + 40.0f * dt;
        if (!moving && b.investigate_until > now) {
            const eng::Vec3 d = b.last_known_point - bot.pos;
            if (flat_distance(b.last_known_point, bot.pos) > 1) want = lkv::degrees(std::atan2(d.x, d.z));
        } else if (moving) {
            want = b.follower.last_yaw;
        }
        if (std::isfinite(want)) b.view_yaw = turn_toward(b.view_yaw, want, 0.5f * turn);
        b.view_pitch = std::clamp(0.0f - b.view_pitch, -0.5f * turn, 0.5f * turn) + b.view_pitch;
    }
    command.yaw = b.view_yaw;
    command.pitch = b.view_pitch;
    if (steered && command.yaw != steered_yaw) {
        // The route's step was worked out against the old view: keep its direction on the ground.
        const float r = (command.yaw - steered_yaw) / lkv::kDegreesPerRadian;
        const float f = command.forward, s = command.side;
        command.forward = f * std::cos(r) + s * std::sin(r);
        command.side = s * std::cos(r) - f * std::sin(r);
    }

    // Getting unstuck.
    const eng::Vec3 here = bot.motion.position;
    if (!moving || engaged) {
        b.stuck_anchor = here;
        b.stuck_anchor_time = now;
    } else if (eng::length(here - b.stuck_anchor) > 60) {
        b.stuck_anchor = here;
        b.stuck_anchor_time = now;
        b.stuck_count = 0;
    } else if (now - b.stuck_anchor_time > 1.5) {
        b.stuck_anchor_time = now;
        if (b.stuck_count >= 4) {
            b.stuck_count = 0;
            b.wander_until = now + 12;
        } else {
            b.follower.start_sidestep(b.stuck_count % 2 == 0);
            ++b.stuck_count;
        }
        b.next_replan = 0;
    }

    // Target practice overrides everything.
    if (b.practice_motion) {
        command.forward = 0;
        command.side = std::fmod(now, 2.0) < 1.0 ? 1.0f : -1.0f;
        command.actions = b.practice_motion == 1 ? uint16_t(lkv::ActCrouch) : uint16_t(0);
    }

    float speed = 1;
    if (bot.undead()) {
        speed = lkv::undead_kind(bot.undead_kind).speed * (bot.rage_until > now ? 1.5f : 1.0f);
    } else {
        const auto forces = lkv::forces();
        speed = (weapon ? weapon->move_speed : 0.95f) * (bot.force < forces.size() ? forces[bot.force].speed : 1.0f);
    }
    lkv::move_soldier(bot.motion, command, dt, move, map->collision, speed);

    bot.pos = bot.motion.position;
    bot.vel = bot.motion.velocity;
    bot.yaw = b.view_yaw;
    bot.pitch = b.view_pitch;
    bot.slot = 0;
    uint16_t bits = lkv::StAlive;
    if (bot.motion.crouched) bits |= lkv::StCrouched;
    if (bot.motion.on_ground) bits |= lkv::StOnGround;
    if (b.reload_until > now) bits |= lkv::StReloading;
    if (now - bot.last_shot_at < 0.15) bits |= lkv::StFiring;
    if (command.actions & lkv::ActWalk) bits |= lkv::StWalking;
    if (bot.motion.on_ladder) bits |= lkv::StLadder;
    bot.action_bits = bits;
    bot.last_input_at = now;
    track_fall(bot, bot.pos, bot.motion.on_ground, bot.motion.on_ladder, now);
}

}  // namespace lkvs
