// STAND-INS (see later_stand_ins.h).
#include "Game/UI/Lobby/later_stand_ins.h"

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkv {

// Supplies functions the lobby pages call: several have empty bodies and change nothing, the
// Friends button sets a flag in UiState, and a clan mark is painted from pictures in the art
// store.
void open_id_card(App&, std::string_view) {}

void open_options(App&, int, int) {}

void friend_panel(App&, const ui::Page&, int) {}

void open_soldier_menu(App&, uint32_t, std::string_view, std::string_view) {}

void soldier_menu(App&) {}

// The button is live only while the session is on a server, and the click is also returned to the
// caller.
bool friends_button(App& app, const char*, float left, float top, float right, float bottom) {
    // No friend requests or mail yet: the badge stays away.
    const bool clicked = ui::text_button(9003, left, top, right, bottom, "Friends",
                                         app.session.state == Session::OnServer,
                                         "Your friends, requests, whom you block, and your inbox");
    if (clicked) app.ui_state->friends_open = true;
    return clicked;
}

void draw_clan_mark(App& app, const ClanMark& mark, float left, float top, float right, float bottom) {
    // The order is the drawing order: the frame covers the background and the symbol covers both.
    // A layer without a texture is skipped and the others are still drawn.
    const int layers[3] = {mark.background, mark.frame, mark.symbol};
    for (int layer = 0; layer < 3; ++layer) {
        const ui::Image picture = app.ui_art.clan_mark(layer, layers[layer]);
        if (picture.texture != 0) ui::image(picture, left, top, right, bottom);
    }
}

}  // namespace lkv
