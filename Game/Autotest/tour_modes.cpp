// The game-mode series: a short match of each scenario, its objective, its HUD and its score board.
#include "Game/Autotest/tour.h"

namespace lkv {

bool modes_stages(const TourCall&) { return false; }

}  // namespace lkv
