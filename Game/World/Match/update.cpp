// One frame of the match: loading until ready, the server's messages, the scheduled sounds, the
// round clock, tracers, smoke and grenades, then the local player or the replay viewer, and the
// other soldiers shown a tenth of a second in the past.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/grenades.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// With no collision tree every line counts as clear. A hit blocks only when its fraction along the
// segment is under 1, so a surface met exactly at the far end does not.
bool clear_line(const eng::Bvh* tree, const eng::Vec3& from, const eng::Vec3& to) {
    if (!tree) return true;
    eng::Bvh::Hit hit;
    tree->ray_cast(hit, from, to);
    return !(hit.fraction < 1);
}

}  // namespace

float GameWorld::round_clock_step(float dt) {
    if (!replaying) return dt;
    // A recording's round clock follows the replay clock: still while paused, by what the
    // frame's play moved it while playing, and it does not run through a seek's jump: the
    // messages fed for the seek set it.
    const double clock_ms = app->playback.clock;
    // With a step of 16 ms, a clock going from 1000 to 1016 yields 0.016 s; a jump to 5000 yields
    // 0, as does a seek backwards.
    const double passed = clock_ms - replay_clock_seen;
    // Stored before the test below, so a jump is swallowed once and the next frame measures from
    // the new place.
    replay_clock_seen = clock_ms;
    if (!(passed > 0) || passed > app->playback.step_ms + 1.0) return 0;
    return float(passed / 1000.0);
}

void GameWorld::update(float dt) {
    if (!ready) {
        finish_load();
        return;
    }
    const double now = clock();
    pump_messages();
    sounds->tick(now);
    const float round_step = round_clock_step(dt);
    if (time_left > 0) time_left = std::max(0.0f, time_left - round_step);

    // A tracer goes once its head, at 16000 units a second, is 260 past the end of its line, or
    // after 1.5 s. A 1340-unit line lasts 0.1 s.
    std::erase_if(tracers, [now](const Tracer& t) {
        const double age = now - t.time;
        return age > 1.5 || float(age) * 16000.0f > eng::length(t.end - t.start) + 260.0f;
    });
    std::erase_if(smokes, [now](const SmokeCloud& s) { return s.end < now; });

    // All grenades are flown before any bursts, so one whose fuse ends in this frame still makes
    // its last move and bursts where that leaves it.
    for (Grenade& g : grenades) {
        g.fuse -= dt;
        // The server flies the same throw with the same maths to judge the burst this reports.
        const GrenadeBounce bounce = step_grenade(g.position, g.velocity, dt, collision.get());
        if (!bounce.bounced) continue;
        const float speed = eng::length(bounce.velocity);
        // Slow contacts are silent, and 0.12 s must pass between sounds, so a grenade rattling in
        // a corner does not sound on every frame.
        if (speed > 150 && now - g.last_bounce > 0.12) {
            sounds->grenade_bounce(bounce.point, speed > 1e-8f ? bounce.velocity * (1.0f / speed) : eng::Vec3{});
            g.last_bounce = now;
        }
    }

    // Spent grenades stay in the list through the burst and sound passes and are erased after
    // both. One without a weapon definition skips the burst but still sounds and is removed.
    for (const Grenade& g : grenades) {
        if (g.fuse > 0) continue;
        const WeaponDef* def = weapon_by_number(g.weapon);
        if (!def) continue;
        grenade_burst(g.position, g.weapon);
        if (def->grenade == GrenadeFlash && alive) {
            const eng::Vec3 d = g.position - camera.eye;
            const float dist = eng::length(d);
            if (dist < def->blast_radius) {
                const float cy = radians(camera.yaw), cp = radians(camera.pitch);
                const eng::Vec3 forward{std::sin(cy) * std::cos(cp), std::sin(cp), std::cos(cy) * std::cos(cp)};
                const eng::Vec3 dir = dist > 1e-8f ? d * (1.0f / dist) : eng::Vec3{};
                // A dot product over 0.2 means the burst lies within about 78 degrees of the view
                // direction. The line is tested to a point 10 above the grenade, which may be
                // resting on the floor.
                if (eng::dot(dir, forward) > 0.2f && clear_line(collision.get(), camera.eye, g.position + eng::Vec3{0, 10, 0}))
                    flash_until = std::max(flash_until, now + double(1 - dist / def->blast_radius) * 3.0);
            }
        }
        // Only the thrower's client reports a burst, so each grenade is claimed once. A grenade
        // without damage is still reported, with no claims.
        if (g.own) {
            proto::Shoot shot;
            shot.counter = step_count;
            shot.weapon = int16_t(g.weapon);
            shot.origin = g.position;
            shot.aim = {0, 1, 0};
            shot.end = g.position;
            if (def->damage > 0) {
                for (const auto& [id, s] : soldiers) {
                    const bool local = id == local_id;
                    if (!local && !s.alive) continue;
                    // The local soldier is placed by his movement state, the others by the delayed
                    // positions last set in update_remote_soldiers.
                    const eng::Vec3 point = local ? move_state.position : s.position;
                    if (eng::length(point - g.position) <= def->blast_radius &&
                        clear_line(collision.get(), g.position + eng::Vec3{0, 10, 0}, point + eng::Vec3{0, 90, 0})) {
                        proto::HitClaim claim;
                        claim.victim = id;
                        claim.zone = 2;
                        claim.point = point;
                        shot.claims.push_back(claim);
                    }
                }
            }
            if (shot.claims.size() > proto::Shoot::kClaims) shot.claims.resize(proto::Shoot::kClaims);
            if (!playback) send(proto::encode(shot), true);
        }
    }
    for (const Grenade& g : grenades)
        if (g.fuse <= 0) sounds->explosion(g.weapon, g.position);
    std::erase_if(grenades, [](const Grenade& g) { return g.fuse <= 0; });

    update_effects(dt, now);
    // The viewer of a recording has no input, mode keys or weapons to step, so those calls are
    // left out.
    if (replaying) {
        update_remote_soldiers(dt);
        update_playback_camera(dt);
        return;
    }
    update_input(dt);
    update_mode_keys(now);
    update_weapons(dt);
    update_remote_soldiers(dt);
}

void GameWorld::update_remote_soldiers(float dt) {
    const double now = clock();
    const double render_time = now - 0.1;
    for (auto& [id, s] : soldiers) {
        if (id == local_id) continue;
        // Drops entries until h[0] is the last one at or before the render time, always leaving
        // two to blend between.
        auto& h = s.history;
        while (h.size() >= 3 && h[1].time <= render_time) h.pop_front();
        if (!h.empty()) {
            const SnapshotEntry* chosen = nullptr;
            if (h.size() >= 2 && h[1].time >= render_time) {
                const SnapshotEntry& a = h[0];
                const SnapshotEntry& b = h[1];
                // With entries at 10.00 and 10.05 and a render time of 10.02, t is 0.4. The 0.001
                // floor guards against two entries with the same time.
                const float t = std::clamp(float((render_time - a.time) / std::max(b.time - a.time, 0.001)), 0.0f, 1.0f);
                s.position = a.position + (b.position - a.position) * t;
                s.velocity = a.velocity + (b.velocity - a.velocity) * t;
                s.pitch = a.pitch + (b.pitch - a.pitch) * t;
                // Turns the short way round: from 350 to 10 the remainder is -160, raised to 200,
                // which gives a turn of +20 and not -340.
                float d = std::fmod(b.yaw - a.yaw + 180.0f, 360.0f);
                if (d < 0) d += 360.0f;
                s.yaw = a.yaw + (d - 180.0f) * t;
                chosen = t < 0.5f ? &a : &b;
            } else {
                const SnapshotEntry& last = h.back();
                // Past the newest entry he coasts on its velocity, up to the limit. An entry still
                // ahead of the render time gives 0 and holds him there.
                const float sec = std::clamp(float(render_time - last.time), 0.0f, kExtrapolationLimit);
                s.position = last.position + last.velocity * sec;
                s.velocity = last.velocity;
                s.yaw = last.yaw;
                s.pitch = last.pitch;
                chosen = &last;
            }
            // The alive bit comes from his present state, not from the delayed entry, so a death
            // shows at once.
            s.action_flags = uint16_t((chosen->flags & ~StAlive) | s.alive);
        }
        animate_soldiers(s, dt);
        if (s.alive && !s.hidden) {
            FootstepReport report;
            sounds->footsteps(report, id, s.position, s.velocity, s.action_flags & StOnGround,
                              s.action_flags & StLadder, (s.action_flags & 0x42) != 0, false, now);
            if (report.step) {
                remote_steps += 1;
                step_effect(s.position, report.surface, report.landing);
            } else if (report.landing) {
                step_effect(s.position, report.surface, true);
            }
        } else {
            sounds->forget_footsteps(id);
        }
    }
}

}  // namespace lkv
