/*
 * Picks the picture a menu shows for a weapon or a spray. Weapon names are looked up in the client
 * folder before one is loaded, while a spray's icon is loaded first and judged by its texture.
 */
#include "Game/Client/App/pictures.h"

#include "Game/Client/App/app.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/UI/Kit/ui_art.h"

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
        // Texture 0 means the icon gave no picture, so the spray's own effect picture is used
        // instead.
        if (icon.texture != 0) return icon;
    }
    return app.ui_art.image(kv1::data::Kind::effect, spray.picture);
}

std::vector<std::string> weapon_picture_names(const WeaponDef& weapon) {
    static const char* const kClasses[] = {"rifle", "sniper", "mg", "pistol", "hg", "knife", "shotgun", "smg"};
    static const char* const kExtensions[] = {"_lb.tga", "_lb.bmp"};
    const std::string& key = weapon.like.empty() ? weapon.model : weapon.like;
    std::vector<std::string> names;
    names.reserve(16);
    // Both extensions of one class come before the next class: rifle .tga, rifle .bmp, then sniper
    // .tga.
    for (const char* c : kClasses) {
        for (const char* e : kExtensions) names.push_back("kv_a_" + std::string(c) + "_" + key + e);
    }
    return names;
}

}  // namespace lkv
