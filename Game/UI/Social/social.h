#pragma once
// The social screens' public face: what the lobby, the room and the program call.
#include <cstdint>
#include <string>
#include <string_view>

#include "Game/Rules/emblem.h"

namespace lkv {

class App;

// Fills the social windows' entries of the App's screen table and makes the layer's state.
void install_social_screens(App& app);

// Draws a clan mark into a page rectangle: its vector emblem when it has shapes, else its three
// Stonewatch pictures stretched over the rectangle.
void draw_clan_mark(App& app, const Emblem& mark, float left, float top, float right, float bottom);
// The ID card window on a soldier (App::open_id_card).
void open_id_card(App& app, std::string_view code_name);

// How long ago a wall time (seconds since 1970) was, on the web service's clock (the local wall
// clock while the service's is unknown): "just now", "5 min ago", "2 h ago", "3 days ago".
std::string relative_time(const App& app, uint64_t when);
// The same against a given clock.
std::string relative_time(uint64_t now, uint64_t when);

}  // namespace lkv
