// Stand-in until the mode rules land: no mode messages beyond the events other parts raise.
#include "Game/Proto/proto.h"
#include "Game/Server/Match/match.h"

namespace lkvs {

void Match::mode_rules(double now) { mode_tick_at = now; }
void Match::send_mode_event(const lkv::proto::ModeEvent& event) {
    broadcast(lkv::proto::encode(event), true);
    mode_dirty = true;
}

}  // namespace lkvs
