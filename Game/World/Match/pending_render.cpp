// Drawing and recording-feed calls of the render pass whose owners build them elsewhere.
#include "Game/World/Match/game_world.h"

namespace lkv {

// stand-in until the owner lands
void GameWorld::draw_lamps(double) {}
// stand-in until the owner lands
void GameWorld::start_playback(const proto::MatchLoad&) {}
// stand-in until the owner lands
void GameWorld::feed_recorded(std::span<const uint8_t>, uint8_t) {}
// stand-in until the owner lands
void GameWorld::reset_for_seek() {}

}  // namespace lkv
