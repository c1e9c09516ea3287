// Stand-ins until the owner lands: the spent cases, the grenades' spin and the sprays' drawing.
#include "Game/World/Match/game_world.h"

namespace lkv {

void GameWorld::step_cases(float, double) {}  // stand-in until the owner lands
void GameWorld::spin_grenades(float) {}  // stand-in until the owner lands
void GameWorld::draw_cases(double) {}  // stand-in until the owner lands
void GameWorld::draw_sprays(double) {}  // stand-in until the owner lands
size_t GameWorld::case_count() const { return 0; }  // stand-in until the owner lands

}  // namespace lkv
