// STAND-INS (see later_stand_ins.h).
#include "Game/UI/Lobby/later_stand_ins.h"

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"

namespace lkv {

bool has_collectable(const Session&) { return false; }

std::string events_banner_line(const Session&) { return {}; }

void open_rewards(App&, int) {}

}  // namespace lkv
