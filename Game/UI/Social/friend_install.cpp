#include "Game/UI/Social/social_screens.h"

namespace lkv {

void install_friend_screens(ScreenTable&) {}

}  // namespace lkv
