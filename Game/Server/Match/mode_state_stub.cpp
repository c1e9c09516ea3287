// Stand-in until the mode-state message lands: nobody is revealed, no state goes out.
#include "Game/Server/Match/match.h"

namespace lkvs {

bool Match::revealed_to(const Player&, const Player&) const { return false; }
void Match::send_mode_state(double now) {
    mode_state_sent_at = now;
    mode_dirty = false;
}

}  // namespace lkvs
