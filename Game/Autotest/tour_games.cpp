// The games series (game types and maps switched off and on) and the kill-mark series.
#include "Game/Autotest/tour.h"

namespace lkv {

bool games_stages(const TourCall&) { return false; }

}  // namespace lkv
