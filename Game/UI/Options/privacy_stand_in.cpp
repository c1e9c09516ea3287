// STAND-IN for the social screens' privacy steppers (the friends window brings them): draws
// nothing and keeps their space, so the Game page's lines below stay where they belong.
#include "Game/UI/Options/options_pages.h"

namespace lkv {

float privacy_settings(App&, float, float top, float, bool stacked) { return top + (stacked ? 52.0f : 26.0f); }

}  // namespace lkv
