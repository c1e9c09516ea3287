// Stand-in until the mode rules land: no mode messages beyond the events other parts raise; in
// Pirate Mode the cannons and their balls are stepped, as the pirate rules do first.
#include <algorithm>

#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/match.h"

namespace lkvs {

void Match::mode_rules(double now) {
    const double dt = std::clamp(now - mode_tick_at, 0.0, 0.25);
    mode_tick_at = now;
    if (settings.mode == lkv::ModePirate) step_projectiles(now, dt);
}
void Match::send_mode_event(const lkv::proto::ModeEvent& event) {
    broadcast(lkv::proto::encode(event), true);
    mode_dirty = true;
}

}  // namespace lkvs
