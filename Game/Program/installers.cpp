// The game's installers: the one place that names the layers the program links above the App.
#include "Game/Program/installers.h"

#include "Game/Autotest/autotest.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Options/options_screens.h"
#include "Game/UI/Replay/replay.h"
#include "Game/UI/Shop/shop.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Staff/staff.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

constexpr Installer kInstallers[] = {install_social_screens, install_lobby_screens,
                                     install_match_world, install_options_screens,
                                     install_staff_screens, install_shop_screens,
                                     install_match_screens, install_replay_screens,
                                     install_autotest};

}  // namespace

std::span<const Installer> game_installers() { return kInstallers; }

}  // namespace lkv
