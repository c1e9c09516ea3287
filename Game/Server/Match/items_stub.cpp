// Stand-in until the round's items land: a round builds no mode objects.
#include "Game/Server/Match/match.h"

namespace lkvs {

void Match::reset_round_items(double) { items_built = map != nullptr; }
const Match::Item* Match::ticking_bomb() const {
    for (const Item& item : items) {
        if (item.kind == Item::Bomb && item.state >= 1 && item.state <= 3) return &item;
    }
    return nullptr;
}

}  // namespace lkvs
