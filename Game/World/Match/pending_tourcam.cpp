// Bodies of functions whose owners have not landed yet.
#include "Game/World/Match/game_world.h"

namespace lkv {

// stand-in until the owner lands
void GameWorld::clear_effects() {}
// stand-in until the owner lands
void GameWorld::clear_cases() {}

}  // namespace lkv
