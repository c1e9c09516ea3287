#pragma once
// What the game's program puts into each App before it runs: every layer's installer, in order.
#include <span>

#include "Game/Client/App/program.h"

namespace lkv {

// The lobby and room screens, then the match world's maker.
std::span<const Installer> game_installers();

}  // namespace lkv
