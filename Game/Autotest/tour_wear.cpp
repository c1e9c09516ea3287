// The wear series: worn guns mended and sold, the ID card, Horror items, gifts and duffle bags.
#include "Game/Autotest/tour.h"

namespace lkv {

bool wear_stages(const TourCall&) { return false; }

}  // namespace lkv
