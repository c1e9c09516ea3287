#include "Game/UI/Social/social_screens.h"

namespace lkv {

void install_clan_screens(ScreenTable&) {}

}  // namespace lkv
