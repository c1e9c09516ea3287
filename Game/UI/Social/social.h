#pragma once
// The social screens' public face: what the lobby, the room and the program call.
#include <cstdint>
#include <string>
#include <string_view>

#include "Game/Rules/emblem.h"

namespace lkv {

class App;
namespace ui {
struct Page;
}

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

// The FRIENDS window: opens it; a tab of 0 or more is chosen, a name fills the whisper's To.
void open_friends_window(App& app, int tab, const std::string& whisper_to);
void friends_window(App& app);
// The soldier menu: a right-click on a name asks for it (the own name opens the own ID card);
// the lobby and room pages draw it every frame.
void open_soldier_menu(App& app, uint32_t soldier_id, const std::string& code_name, const std::string& clan);
void soldier_menu(App& app);
// INVITE TO THE ROOM, and the oldest pending invitation into a room (true when drawn).
void room_invite_dialog(App& app);
bool room_invitation_modal(App& app);
// The lobby's friend list box (the page's LISTBOX node of that id), and the menu bar's Friends
// button with its badge; true when clicked.
void friend_panel(App& app, const ui::Page& page, int node_id);
bool friends_button(App& app, int id, float left, float top, float right, float bottom);
// The two privacy steppers from left to right at top, stacked or side by side; the top of the
// space below them.
float privacy_settings(App& app, float left, float top, float right, bool stacked);

}  // namespace lkv
