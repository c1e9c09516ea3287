#pragma once
// STAND-INS for what the shop, social and model screens of later work bring: the lobby
// pages call these under their own names, and each later screen replaces one.
#include <cstdint>
#include <string>
#include <string_view>

#include "Game/UI/Kit/draw.h"

namespace lkv {

class App;
class Session;
namespace ui {
struct Page;
}

// Rewards: nothing to collect and no event banners until the rewards state exists.
bool has_collectable(const Session& session);
std::string events_banner_line(const Session& session);
void open_rewards(App& app, int tab);

}  // namespace lkv
