// The movement series: a ladder, stairs, footsteps on snow, a bot's footsteps and firing.
#include "Game/Autotest/tour.h"

namespace lkv {

bool movement_stages(const TourCall&) { return false; }

}  // namespace lkv
