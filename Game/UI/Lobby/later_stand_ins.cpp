// STAND-INS (see later_stand_ins.h).
#include "Game/UI/Lobby/later_stand_ins.h"

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkv {

bool has_collectable(const Session&) { return false; }

std::string events_banner_line(const Session&) { return {}; }

void open_rewards(App&, int) {}

void open_id_card(App&, std::string_view) {}

void draw_clan_mark(App& app, const ClanMark& mark, float left, float top, float right, float bottom) {
    const int layers[3] = {mark.background, mark.frame, mark.symbol};
    for (int layer = 0; layer < 3; ++layer) {
        const ui::Image picture = app.ui_art.clan_mark(layer, layers[layer]);
        if (picture.texture != 0) ui::image(picture, left, top, right, bottom);
    }
}

}  // namespace lkv
