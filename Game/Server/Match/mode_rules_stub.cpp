// Stand-in until the mode rules, the round's items and the mode-state message land: no mode
// objects and no mode messages beyond the events other parts raise.
#include "Game/Proto/proto.h"
#include "Game/Server/Match/match.h"

namespace lkvs {

void Match::mode_rules(double now) { mode_tick_at = now; }
void Match::reset_round_items(double) { items_built = map != nullptr; }
bool Match::revealed_to(const Player&, const Player&) const { return false; }
void Match::send_mode_state(double now) {
    mode_state_sent_at = now;
    mode_dirty = false;
}
void Match::send_mode_event(const lkv::proto::ModeEvent& event) {
    broadcast(lkv::proto::encode(event), true);
    mode_dirty = true;
}
const Match::Item* Match::ticking_bomb() const {
    for (const Item& item : items) {
        if (item.kind == Item::Bomb && item.state >= 1 && item.state <= 3) return &item;
    }
    return nullptr;
}

}  // namespace lkvs
