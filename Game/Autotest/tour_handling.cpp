// The cannon, knife and throws series: handling photographed frame by frame.
#include "Game/Autotest/tour.h"

namespace lkv {

bool handling_stages(const TourCall&) { return false; }

}  // namespace lkv
