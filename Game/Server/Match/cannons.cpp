// The ship's cannons: manned by one soldier within reach, fired at most every 3 s, their balls
// flown by the server in small steps until they meet the world or an enemy or grow too old.
#include <algorithm>
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/horror_weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// Taking a cannon needs 210 cm, keeping it 250. The gap lets a gunner who took it at the edge of
// his reach shift a little without losing it.
constexpr float kManReach = 210, kKeepReach = 250;
constexpr float kMuzzleRise = 80, kMuzzleAhead = 90, kMuzzleSpeed = 1550;
constexpr double kReload = 3;
constexpr float kGravity = 400;
// A ball leaving at 1550 cm/s covers about 13 cm in such a step, far less than the 70 cm hit
// radius, so it cannot jump past a soldier.
constexpr double kFlightStep = 1.0 / 120;
constexpr double kBallLife = 10;
constexpr float kHitRadius = 70;
constexpr float kOffSurface = 1;  // cm
// A player's position is at his feet; hits and blast distances are measured to this point 90 cm
// above it.
constexpr eng::Vec3 kBodyCentre{0, 90, 0};

// The timer is left alone, so the next gunner has to wait out the reload of the last one. Callers
// mark the mode state dirty themselves.
void free_cannon(Match::Item& cannon) {
    cannon.holder = 0;
    cannon.state = 0;
}

}  // namespace

void Match::handle_cannon_use(Player& p, const lkv::proto::CannonUse& use, double now) {
    if (settings.mode != lkv::ModePirate || !p.alive || p.left) return;
    Item* cannon = nullptr;
    for (Item& item : items) {
        if (item.kind == Item::ShipBattery && item.index == use.cannon) cannon = &item;
    }
    if (!cannon) return;
    switch (use.action) {
    case lkv::proto::CannonUse::Take:
        // Written as "not within reach" so that a distance that is no number is refused too; a
        // plain "greater than" would let it pass.
        if (cannon->holder != 0 || !(eng::length(p.pos - cannon->position) <= kManReach)) return;
        // A soldier holds one cannon at most: taking a second lets go of the first. This must come
        // before the new holder is set, or the loop would free the new cannon as well.
        for (Item& other : items) {
            if (other.kind == Item::ShipBattery && other.holder == p.id) free_cannon(other);
        }
        cannon->holder = p.id;
        cannon->state = 1;
        mode_dirty = true;
        break;
    case lkv::proto::CannonUse::LetGo:
        if (cannon->holder != p.id) return;
        free_cannon(*cannon);
        mode_dirty = true;
        break;
    case lkv::proto::CannonUse::Fire: {
        // A gunner who walked off has lost the cannon, even before the next pass lets it go.
        if (cannon->holder != p.id || now < cannon->timer || !(eng::length(p.pos - cannon->position) <= kKeepReach))
            return;
        const eng::Vec3 d = lkv::aim_angles(cannon->position, cannon->home, use.aim);
        Projectile ball;
        // The ball starts 80 cm above the cannon's place and 90 cm along the shot. Fired level
        // along +z from (1800, 0, -1500), it appears at (1800, 80, -1410).
        ball.position = cannon->position + eng::Vec3{0, kMuzzleRise, 0} + d * kMuzzleAhead;
        ball.velocity = d * kMuzzleSpeed;
        ball.owner = p.id;
        // The ball carries its team itself, so it still flies past team mates after its gunner has
        // left the match.
        ball.team = p.team;
        ball.launched = now;
        lkv::proto::CannonFx fx;
        fx.cannon = cannon->index;
        fx.soldier = p.id;
        fx.muzzle = ball.position;
        fx.velocity = ball.velocity;
        // A shot at 100 s blocks the cannon until 103 s; at exactly 103 it fires again.
        cannon->timer = now + kReload;
        mode_dirty = true;
        broadcast(lkv::proto::encode(fx), true);
        projectiles.push_back(ball);
        break;
    }
    default: break;
    }
}

// Lets go of cannons whose gunner is missing, dead or too far off, then flies every ball by `dt`.
// With a `dt` of 0 the balls stay where they are, but the cannons are still looked after.
void Match::step_projectiles(double now, double dt) {
    for (Item& cannon : items) {
        if (cannon.kind != Item::ShipBattery || cannon.holder == 0) continue;
        const Player* gunner = find_player(cannon.holder);
        if (!gunner || !gunner->alive || !(eng::length(gunner->pos - cannon.position) <= kKeepReach)) {
            free_cannon(cannon);
            mode_dirty = true;
        }
    }
    // A step that is no number would never end.
    if (!std::isfinite(dt)) dt = 0;

    // The index moves on only past a ball that flies on; after an erase the next ball has slid
    // into the same place. The loop works on a copy, which is written back only if the ball
    // survives.
    for (size_t i = 0; i < projectiles.size();) {
        Projectile ball = projectiles[i];
        // A ball exactly ten seconds old still flies. One that grows too old vanishes without a
        // burst or damage.
        if (now - ball.launched > kBallLife) {
            projectiles.erase(projectiles.begin() + std::ptrdiff_t(i));
            continue;
        }
        bool burst = false;
        for (double left = dt; left > 0 && !burst; left -= kFlightStep) {
            // The last step takes only what is left, so the flight adds up to `dt`: a pass of 0.25
            // s is flown in about 30 steps.
            const float s = float(std::min(kFlightStep, left));
            ball.velocity.y -= kGravity * s;
            const eng::Vec3 next = ball.position + ball.velocity * s;
            if (map) {
                eng::Bvh::Hit hit;
                // The world is tested along the whole step and before the soldiers, so a ball that
                // strikes a wall never reaches someone standing behind it.
                map->collision.ray_cast(hit, ball.position, next);
                if (hit.fraction < 1) {
                    // Burst a hair off the surface, on the side the ball came from: from on a
                    // wall, the burst's wall test would meet that wall and halve every blow.
                    ball.position = hit.position + hit.normal * kOffSurface;
                    burst = true;
                    break;
                }
            }
            ball.position = next;
            for (const auto& [id, q] : players) {
                if (q.left || !q.alive || q.team == TeamObserver || q.team == ball.team) continue;
                if (eng::length(q.pos + kBodyCentre - ball.position) < kHitRadius) {
                    burst = true;
                    break;
                }
            }
        }
        if (!burst) {
            projectiles[i++] = ball;
            continue;
        }
        // Out of the list first: the burst's deaths may reach rules that touch it.
        projectiles.erase(projectiles.begin() + std::ptrdiff_t(i));
        burst_cannon_ball(ball, now);
    }
}

// The burst is shown to everyone first, even when the gunner has left; without him nobody can be
// credited, and no damage is dealt.
void Match::burst_cannon_ball(const Projectile& ball, double now) {
    const uint16_t frag = frag_weapon();
    lkv::proto::GrenadeFx fx;
    fx.thrower = ball.owner;
    fx.weapon = static_cast<int16_t>(frag);
    fx.position = ball.position;
    fx.went_off = true;
    broadcast(lkv::proto::encode(fx), true);

    if (!find_player(ball.owner)) return;
    // Victims are gathered as ids before the first blow, because damage may change the player
    // table. Owner and victim are then looked up afresh for each blow, and anyone gone or dead by
    // then is skipped.
    std::vector<uint32_t> hit;
    for (const auto& [id, q] : players) {
        if (id != ball.owner && !q.left && q.alive && is_enemy(players.at(ball.owner), q)) hit.push_back(id);
    }
    for (uint32_t id : hit) {
        Player* owner = find_player(ball.owner);
        Player* q = find_player(id);
        if (!owner || !q || !q->alive) continue;
        const eng::Vec3 target = q->pos + kBodyCentre;
        int32_t damage = lkv::blast_damage_at(eng::length(target - ball.position));
        if (damage == 0) continue;
        if (map) {
            eng::Bvh::Hit wall;
            // The test line starts 30 cm above the burst and ends at the body centre, while the
            // distance is taken from the burst itself. A wall between halves the damage in whole
            // numbers: 75 becomes 37.
            map->collision.ray_cast(wall, ball.position + eng::Vec3{0, 30, 0}, target);
            if (wall.fraction < 1) damage /= 2;
        }
        apply_damage(*owner, *q, damage, 2, frag, true, now, 0);
    }
}

}  // namespace lkvs
