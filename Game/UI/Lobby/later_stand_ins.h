#pragma once
// STAND-INS for what the shop, social, options and model screens of later work bring: the lobby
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
void open_options(App& app, int tab, int page);
// Social: the friend panel and the soldier menu show nothing yet; the Friends button is drawn
// without a badge.
void friend_panel(App& app, const ui::Page& page, int node_id);
void open_soldier_menu(App& app, uint32_t user, std::string_view code_name, std::string_view clan);
void soldier_menu(App& app);
bool friends_button(App& app, const char* id, float left, float top, float right, float bottom);

}  // namespace lkv
