// Stand-in until the bots land: a match has no bots.
#include "Game/Server/Match/match.h"

namespace lkvs {

void Match::add_bots() {}
void Match::bots_tick(double now) { bots_tick_at = now; }
void Match::reset_bot(Player& player) { player.motion = lkv::MotionState{}; }
void Match::bots_line_up(uint32_t, float) {}
void Match::bots_set_flag(uint8_t) {}

}  // namespace lkvs
