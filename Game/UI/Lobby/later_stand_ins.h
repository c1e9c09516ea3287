#pragma once
// STAND-INS for what the shop, social and model screens of later work bring: the lobby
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

// Rewards: nothing to collect and no event banners until the rewards state exists.
bool has_collectable(const Session& session);
std::string events_banner_line(const Session& session);
void open_rewards(App& app, int tab);
void open_id_card(App& app, std::string_view code_name);
// Social: a clan mark is drawn from its three layers.
void draw_clan_mark(App& app, const ClanMark& mark, float left, float top, float right, float bottom);

}  // namespace lkv
