// Drawing and recording-feed calls of the render pass whose owners build them elsewhere.
#include "Game/World/Match/game_world.h"

namespace lkv {

// stand-in until the owner lands
void GameWorld::draw_lamps(double) {}

}  // namespace lkv
