// The shop series: renting and buying, a spray, the capsule machine, the staff shop editor, a
// match against a bot and its recording.
#include "Game/Autotest/tour.h"

namespace lkv {

bool shop_series_stages(const TourCall&) { return false; }

}  // namespace lkv
