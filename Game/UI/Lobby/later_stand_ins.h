#pragma once
// STAND-INS for what the shop, social, options and model screens of later work bring: the lobby
// pages call these under their own names, and each later screen replaces one.
#include <cstdint>
#include <string>
#include <string_view>

#include "Game/Rules/emblem.h"
#include "Game/UI/Kit/draw.h"

namespace lkv {

class App;
class Session;
namespace ui {
struct Page;
}

void open_id_card(App& app, std::string_view code_name);
void open_options(App& app, int tab, int page);
// Social: the friend panel and the soldier menu show nothing yet; the Friends button is drawn
// without a badge; a clan mark is drawn from its three layers.
void friend_panel(App& app, const ui::Page& page, int node_id);
void open_soldier_menu(App& app, uint32_t user, std::string_view code_name, std::string_view clan);
void soldier_menu(App& app);
bool friends_button(App& app, const char* id, float left, float top, float right, float bottom);
void draw_clan_mark(App& app, const ClanMark& mark, float left, float top, float right, float bottom);

}  // namespace lkv
