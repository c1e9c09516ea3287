// The pirates' cannons: a shot's ball put in flight with its blast and shake, and the cannons
// drawn (the drawing is still to come: the pass calls it in its place).
#include <algorithm>

#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

void GameWorld::apply_cannon_fx(const proto::CannonFx& fx, double now) {
    cannon_balls.push_back(CannonBall{fx.muzzle, fx.velocity, now});
    if (const WeaponDef* m67 = weapon_by_model("m67")) sounds->explosion(m67->number, fx.muzzle);
    if (fx.soldier == local_id) shake = std::max(shake, 0.5f);
}

void GameWorld::draw_cannons(double) {}

}  // namespace lkv
