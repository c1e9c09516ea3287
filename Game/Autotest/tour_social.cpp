// The social series: friends, mail, clans, the soldier menu, chat and room invitations.
#include "Game/Autotest/tour.h"

namespace lkv {

bool social_stages(const TourCall&) { return false; }

}  // namespace lkv
