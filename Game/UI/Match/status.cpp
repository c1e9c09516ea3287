// The local soldier's own state: the status panel (figure, health, force mark, health bar), the
// ammunition block with the carried list and the reload bar, the slot bar after a switch, and
// the lookup of a weapon's HUD picture.
#include <algorithm>
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

using match_hud::rgba;

namespace {

// Packed colours here keep alpha in the top byte and, in ImGui's default layout, red in the
// lowest, so this is an opaque, slightly warm white.
constexpr uint32_t kLight = 0xFFF0F5F5u;

// Asks the client folder whether a menu picture exists without loading it, so callers can try
// several names cheaply before choosing one.
bool menu_has(const GameWorld& world, const std::string& name) {
    return world.app->client_folder.find(kv1::data::Kind::menu, name).has_value();
}

// A slot outside the six reads as zero ammunition instead of running past the array. A negative
// slot cast to unsigned becomes a huge number and lands in the same case.
int32_t slot_count(const std::array<int32_t, 6>& counts, uint32_t slot) { return slot < 6 ? counts[slot] : 0; }

// Paints one card from back to front: ground, border, label, picture or title, then the throwing
// count. The fade a scales the alpha of every colour, so the whole card fades as one.
void draw_slot_card(const GameWorld& world, ImDrawList* dl, const match_hud::SlotCard& card, float a) {
    const float x = card.x, y = card.y, w = card.w, h = card.h;
    const ImVec2 p0 = ui::to_screen(x, y), p1 = ui::to_screen(x + w, y + h);
    dl->AddRectFilledMultiColor(p0, p1, rgba(46, 48, 44, 255 * a), rgba(30, 32, 28, 255 * a), rgba(12, 13, 11, 255 * a),
                                rgba(22, 23, 20, 255 * a));
    if (card.selected)
        dl->AddRect(p0, p1, match_hud::palette_colour(11, a), 0, 0, ui::scaled(2));
    else
        dl->AddRect(p0, p1, rgba(96, 98, 90, 255 * a), 0, 0, ui::scaled(1));
    // Left edge of the space left for the picture. A label pushes it from x + 8 to x + 34 so the
    // two don't overlap.
    float area = x + 8;
    if (card.label >= 1) {
        const ui::Image label = match_hud::menu_picture(eng::format("inf/weapon/%d.bmp", card.label));
        if (label.texture)
            ui::draw_image(dl, label, x + 5, y + 5, 26, 26, match_hud::with_alpha(0xffffffffu, a));
        else
            ui::draw_text(dl, ui::font_display(), 18, x + 18, y + 7, match_hud::with_alpha(0xffffffffu, a),
                          std::to_string(card.label), 1, true);
        area = x + 34;
    }
    // The sign is tested before the cast, since -1 would otherwise turn into slot 4294967295.
    const WeaponDef* weapon = card.slot >= 0 ? world.weapon_in_slot(uint32_t(card.slot)) : nullptr;
    if (!weapon) {
        ui::draw_text(dl, ui::font_regular(), 13, x + w / 2, y + h / 2 - 8, rgba(150, 150, 140, 220 * a), "Empty", 1,
                      true);
        return;
    }
    bool pictured = false;
    if (!weapon->is_pack()) {
        // weapon_icon falls back to weapon_picture when it finds no icon, so its result alone
        // can't tell whether an icon exists. These names are checked first, and a weapon with
        // neither file gets its title in text.
        const std::string n = eng::to_lower(match_hud::icon_model(*weapon));
        if (menu_has(world, "inf/weapon/" + n + ".tga") || menu_has(world, "inf/weapon/h_" + n + ".bmp")) {
            const ui::Image picture = weapon_icon(world, *weapon, 'b');
            if (picture.texture && picture.width > 0 && picture.height > 0) {
                const float bw = x + w - 6 - area, bh = h - 8;
                // The smaller ratio fits the picture in both directions without stretching it. A
                // 128 by 64 picture in a 60 by 42 space gets k = 0.469 and is drawn 60 by 30,
                // centred in the spare height.
                const float k = std::min(bw / picture.width, bh / picture.height);
                const float pw = picture.width * k, ph = picture.height * k;
                ui::draw_image(dl, picture, area + (bw - pw) / 2, y + 4 + (bh - ph) / 2, pw, ph,
                               card.selected ? match_hud::with_alpha(0xffffffffu, a) : rgba(205, 205, 198, 255 * a));
                pictured = true;
            }
        }
    }
    if (!pictured)
        ui::draw_text(dl, ui::font_display(), 14, x + w - 8, y + h - 22,
                      card.selected ? match_hud::with_alpha(0xffffffffu, a) : rgba(185, 186, 175, 240 * a),
                      eng::to_upper(weapon->title), 2, true);
    if (weapon->weapon_class == ClassThrowing) {
        const uint32_t s = uint32_t(card.slot);
        // Widened to 64 bits before adding, so two large counts can't overflow. Magazine and
        // reserve together decide the colour: the card changes to palette entry 18 when both are
        // used up.
        const int64_t count = int64_t(slot_count(world.magazine, s)) + slot_count(world.reserve, s);
        ui::draw_text(dl, ui::font_semibold(), 13, x + w - 7, y + 6, match_hud::palette_colour(count == 0 ? 18 : 12, a),
                      match_hud::throw_count_text(slot_count(world.magazine, s), slot_count(world.reserve, s)), 2,
                      true);
    }
}

}  // namespace

// Tries the names for the asked style in order and loads the first one that exists. Style 'w' then
// retries once as 'h'; any other style ends at weapon_picture, so the recursion goes one level
// deep at most. Without the art store the result is an empty image, which callers detect by its
// missing texture.
ui::Image weapon_icon(const GameWorld& world, const WeaponDef& weapon, char style) {
    ui::UiArt* art = ui::art();
    if (!art) return {};
    for (const std::string& name : match_hud::weapon_icon_names(match_hud::icon_model(weapon), style)) {
        if (menu_has(world, name)) return art->image(kv1::data::Kind::menu, name);
    }
    if (style == 'w') return weapon_icon(world, weapon, 'h');
    return weapon_picture(*world.app, weapon);
}

// Everything is placed from the canvas's bottom edge, as y grows downwards. An unknown force drops
// the figure and the mark, but the health number and bar are still drawn.
void draw_status_panel(const GameWorld& world) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float ch = ui::canvas_height();
    // ImGui takes the corner colours clockwise from the upper left, so the last one darkens the
    // lower left corner and the shade fades out towards the other three.
    dl->AddRectFilledMultiColor(ui::to_screen(0, ch - 120), ui::to_screen(300, ch), 0, 0, 0, rgba(0, 0, 0, 150));
    const auto me = world.soldiers.find(world.local_id);
    // Before the local soldier is in the world's list, force number 0 is looked up instead; the
    // result may be null, hence the tests below.
    const ForceDef* force = force_by_number(me != world.soldiers.end() ? me->second.force : uint8_t(0));
    std::string code;
    if (force) {
        // The force's own code stands in when it names no separate art. The result is kept for the
        // mark further down.
        code = match_hud::force_art_code(force->art.empty() ? force->code : force->art);
        const bool crouched = world.move_state.crouched;
        ui::draw_image(dl, match_hud::menu_picture("inf/kv_c_" + code + (crouched ? "_down.tga" : "_up.tga")), 12,
                       ch - 112, 50, 100);
    }
    const match_hud::HealthLook health = match_hud::health_look(world.health);
    draw_hud_digits(dl, std::to_string(health.shown), 66, ch - 90, 52,
                    health.low ? match_hud::palette_colour(18, ui::pulse(3.0f, 0.55f)) : kLight, 0);
    if (force) {
        // A pack force skips the picture lookup and has its name written out, as does a force
        // whose mark has no texture.
        const ui::Image mark = force->is_pack() ? ui::Image{} : match_hud::menu_picture("inf/" + code + ".tga");
        if (mark.texture)
            ui::draw_image(dl, mark, 36, ch - 40, 128, 32, 0xFFE0E6E6u);
        else
            ui::draw_text(dl, ui::font_display(), 16, 72, ch - 34, match_hud::palette_colour(12, 1), force->name, 0,
                          true);
    }
    // The ghost eases towards the real fraction, so after a hit it shows the lost health for a
    // moment. It must be painted before the live bar: with health at 0.25 and the ghost at 0.4,
    // the live bar covers 72 to 112 and the ghost shows from 112 to 136.
    const float ghost = ui::ease_to("hpghost", health.fraction, 0.6f);
    dl->AddRectFilled(ui::to_screen(72, ch - 12), ui::to_screen(232, ch - 8), 0xC8080A0Au);
    dl->AddRectFilled(ui::to_screen(72, ch - 12), ui::to_screen(72 + 160 * ghost, ch - 8), 0xC8283CC8u);
    dl->AddRectFilled(ui::to_screen(72, ch - 12), ui::to_screen(72 + 160 * health.fraction, ch - 8),
                      match_hud::palette_colour(health.low ? 18 : 17, 1));
}

// An empty hand draws nothing at all, not even the carried list. Otherwise the block holds the
// count, the weapon's picture or title, the reload bar during a reload, and the carried weapons
// stacked above.
void draw_ammo(const GameWorld& world) {
    const WeaponDef* weapon = world.weapon_in_slot(world.slot);
    if (!weapon) return;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float cw = ui::canvas_width(), ch = ui::canvas_height();
    dl->AddRectFilledMultiColor(ui::to_screen(cw - 320, ch - 170), ui::to_screen(cw, ch), 0, 0, rgba(0, 0, 0, 160), 0);
    const int32_t clip = slot_count(world.magazine, world.slot), reserve = slot_count(world.reserve, world.slot);
    if (weapon->weapon_class == ClassMelee) {
        const ui::Image infinity = match_hud::menu_picture("inf/infinity.tga");
        if (infinity.texture) {
            // Scaled to a height of 34 with its shape kept, so 64 by 32 becomes 68 by 34. The
            // lower bound on the height avoids a division by zero.
            const float w = infinity.width * 34 / std::max(infinity.height, 1.0f);
            ui::draw_image(dl, infinity, cw - 88 - w / 2, ch - 167, w, 34);
        }
    } else {
        const uint32_t colour =
            match_hud::ammo_low(weapon->magazine, clip) ? match_hud::palette_colour(19, ui::pulse(2.5f, 0.6f)) : kLight;
        draw_hud_digits(dl, match_hud::ammo_text(weapon->weapon_class, clip, reserve), cw - 22, ch - 170, 42, colour,
                        2);
    }
    const ui::Image picture = weapon->is_pack() ? ui::Image{} : weapon_icon(world, *weapon, 'b');
    if (picture.texture && picture.width > 0 && picture.height > 0) {
        // Height is fixed first, then width takes over if the picture is too wide: 400 by 100
        // would be 440 by 110, so it becomes 260 by 65.
        float h = 110, w = picture.width * 110 / picture.height;
        if (w > 260) {
            w = 260;
            h = 260 * picture.height / picture.width;
        }
        ui::draw_image(dl, picture, cw - 16 - w, ch - 8 - h, w, h);
    } else {
        ui::draw_text(dl, ui::font_display(), 16, cw - 24, ch - 28, match_hud::palette_colour(10, 1), weapon->title, 2,
                      true);
    }
    // Progress is the share of the reload already done: 1 second left of 2.5 gives 0.6. The 0.1
    // floor keeps a weapon with no reload time from dividing by zero.
    if (world.reload_left > 0)
        ui::draw_progress(ImGui::GetForegroundDrawList(), 1 - world.reload_left / std::max(weapon->reload, 0.1f),
                          cw / 2 - 90, ch / 2 + 60, 180, 8, "RELOADING");
    float y = ch - 206;
    // The list grows upwards, with y as the bottom edge of the next row, so going from slot 5 down
    // to 0 puts the first slot on top. Empty slots take no room.
    for (int s = 5; s >= 0; --s) {
        const WeaponDef* carried = world.weapon_in_slot(uint32_t(s));
        if (!carried) continue;
        const bool current = uint32_t(s) == world.slot;
        const float h = current ? 30.0f : 24.0f;
        const ui::Image icon = weapon_icon(world, *carried, 'w');
        if (icon.texture) {
            const float w = icon.width * h / std::max(icon.height, 1.0f);
            ui::draw_image(dl, icon, cw - 40 - w, y - h, w, h, current ? 0xffffffffu : 0x6EFFFFFFu);
        }
        ui::draw_text(dl, ui::font_semibold(), 13, cw - 22, y - h + 4, match_hud::palette_colour(current ? 11 : 14, 1),
                      std::to_string(s < 3 ? s + 1 : 4), 2, true);
        y -= h + 4;
    }
}

// The time since the last switch sets the opacity, so no separate timer is kept. An open menu, the
// score table or the end of the match hides the bar at once, without waiting for the fade.
void draw_slot_bar(const GameWorld& world, double now) {
    const float a = match_hud::slot_bar_alpha(now - world.slot_change_time);
    if (a <= 0 || world.menu_open || world.scores_held || world.match_over) return;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    for (const match_hud::SlotCard& card : match_hud::slot_cards(ui::canvas_width(), world.slot_weapons, world.slot))
        draw_slot_card(world, dl, card, a);
}

}  // namespace lkv
