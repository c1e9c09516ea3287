// Bodies of the frame's other parts that the lamps' benchmark calls.
#include "Game/World/Match/game_world.h"

namespace lkv {

// stand-in until the owner lands
void GameWorld::render(double /*now*/) {}

}  // namespace lkv
