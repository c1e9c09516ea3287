// The lobby pictures of weapons and sprays, through the UI art's named-image cache.
#include "Game/Client/App/app.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

ui::Image weapon_picture(App& app, const WeaponDef& weapon) {
    // The first name the lobby library holds wins, whatever class word it carries.
    for (const std::string& name : weapon_picture_names(weapon)) {
        if (app.client_folder.find(kv1::data::Kind::lobby, name)) return app.ui_art.image(kv1::data::Kind::lobby, name);
    }
    return {};
}

ui::Image spray_icon(App& app, const SprayInfo& spray) {
    if (spray.icon && *spray.icon) {
        const ui::Image icon = app.ui_art.image(kv1::data::Kind::lobby, spray.icon);
        if (icon.texture != 0) return icon;
    }
    return app.ui_art.image(kv1::data::Kind::effect, spray.picture);
}

}  // namespace lkv
