// The scope art: the weapon's picture from the effect library, turned into a mask when opaque,
// its hole measured once per name and scaled so every hole spans the same part of the screen and
// fits within it.
#include <algorithm>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Archives/texture.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

namespace {

// Draws the current weapon's scope as a dot, a masked picture or, when the picture cannot be read,
// a plain black ring. draw_scope looks the art up by name in the HUD cache and calls load_scope
// only on a miss. A failed load is cached as well, so its warning is not repeated every frame.
ScopeArt load_scope(const GameWorld& world, const std::string& name) {
    ScopeArt entry;
    ui::UiArt* art = ui::art();
    eng::Image picture;
    const auto bytes = world.app->client_folder.read(kv1::data::Kind::effect, "scope/" + name);
    if (!art || !bytes || !kv1::data::decode_image(*bytes, picture, nullptr) || picture.empty()) {
        eng::log::print(eng::log::warn, "Scope art scope/%s: not readable", name.c_str());
        return entry;
    }
    // Shaping must come before the upload: it may rewrite the pixels into a mask, and the texture
    // has to hold the result.
    entry.shape = match_hud::shape_scope(picture, name);
    entry.picture = art->put_image("scope|" + name, picture);
    return entry;
}

}  // namespace

void draw_scope(const GameWorld& world) {
    const WeaponDef* weapon = world.weapon_in_slot(world.slot);
    if (!weapon) return;
    const std::string name = match_hud::scope_picture_name(weapon->scope.picture);
    auto& scopes = hud_cache(world).scopes;
    auto it = scopes.find(name);
    if (it == scopes.end()) it = scopes.emplace(name, load_scope(world, name)).first;
    const ScopeArt& scope = it->second;

    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ui::CanvasRect r = ui::canvas_rect();
    const ImVec2 c(r.x + r.width / 2, r.y + r.height / 2);
    const float h = r.height;
    const float k = match_hud::scope_scale(scope.shape, r.width, h);
    const bool pictured = scope.picture.texture != 0;
    // A dot is only a small square picture, without black surround or cross lines. At a height of
    // 900 and a scale of 1 it is 126 pixels wide.
    if (scope.shape.dot && pictured) {
        const float half = 0.07f * k * h;
        dl->AddImage(ui::texture_id(scope.picture.texture), ImVec2(c.x - half, c.y - half),
                     ImVec2(c.x + half, c.y + half));
        return;
    }
    const ImVec2 r0(r.x, r.y), r1(r.x + r.width, r.y + r.height);
    dl->PushClipRect(r0, r1, true);
    const uint32_t black = IM_COL32(0, 0, 0, 255);
    if (pictured) {
        // The picture is drawn at 4:3: 1200 by 900 at scale 1 on a 1600 by 900 canvas, which
        // leaves 200 pixels on each side.
        const float dw = k * h * 4 / 3, dh = k * h;
        const ImVec2 p0(c.x - dw / 2, c.y - dh / 2), p1(c.x + dw / 2, c.y + dh / 2);
        dl->AddImage(ui::texture_id(scope.picture.texture), p0, p1);
        if (scope.shape.framed) {
            // Each bar overlaps the picture by a pixel, so no seam shows between them.
            if (p0.x > r0.x) dl->AddRectFilled(r0, ImVec2(p0.x + 1, r1.y), black);
            if (p1.x < r1.x) dl->AddRectFilled(ImVec2(p1.x - 1, r0.y), r1, black);
            // A display too narrow for the hole draws the picture below its height.
            if (p0.y > r0.y) dl->AddRectFilled(r0, ImVec2(r1.x, p0.y + 1), black);
            if (p1.y < r1.y) dl->AddRectFilled(ImVec2(r0.x, p1.y - 1), r1, black);
        }
    } else {
        dl->AddRectFilled(r0, ImVec2(c.x - 0.46f * h, r1.y), black);
        dl->AddRectFilled(ImVec2(c.x + 0.46f * h, r0.y), r1, black);
        // The stroke is centred on its radius, so it blacks out from 0.46 to 0.96 of the height,
        // starting where the side bars do.
        dl->AddCircle(c, 0.71f * h, black, 128, 0.5f * h);
    }
    const float thickness = std::max(h / 768, 1.0f);
    dl->AddLine(ImVec2(r0.x, c.y), ImVec2(r1.x, c.y), IM_COL32(0, 0, 0, 235), thickness);
    dl->AddLine(ImVec2(c.x, r0.y), ImVec2(c.x, r1.y), IM_COL32(0, 0, 0, 235), thickness);
    dl->PopClipRect();
}

}  // namespace lkv
