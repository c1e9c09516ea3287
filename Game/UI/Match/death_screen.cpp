// The spectator bar of a recording being watched, and the death screen: who took the player
// out, how the exchange went, when he is back, and whom he watches meanwhile.
#include <algorithm>
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"

namespace lkv {

namespace {

uint32_t death_pal(int index) { return match_hud::palette_colour(index, 1); }

// Indexed by the watch camera's mode; the reader caps the index at 2, so a higher mode reads as
// FREE.
constexpr const char* kCameraViews[3] = {"EYES", "CHASE", "FREE"};

// Sides 0 and 1 get the palette entries the round timer uses for their scores; any other side gets
// the neutral entry 10.
int killer_palette(uint8_t side) { return side == 1 ? 16 : side == 0 ? 15 : 10; }

void death_text(ImDrawList* dl, ImFont* font, float size, float x, float y, int palette, std::string_view s, int align = 0) {
    ui::draw_text(dl, font, size, x, y, death_pal(palette), s, align, true);
}

}  // namespace

// The timer, kill feed and key help show regardless of whom the camera follows. The soldier's
// panel needs the followed id to be in the soldiers map, so it vanishes by itself when he leaves.
void draw_spectator_bar(const GameWorld& world, double now) {
    draw_round_timer(world);
    draw_kill_feed(world, now);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float W = ui::canvas_width(), H = ui::canvas_height();
    if (auto it = world.soldiers.find(world.watch_camera.followed); it != world.soldiers.end()) {
        const GameWorld::Soldier& s = it->second;
        ui::draw_panel(dl, 24, H - 200, 360, 66, nullptr);
        death_text(dl, ui::font_semibold(), 18, 38, H - 192, killer_palette(s.team), s.name.empty() ? "?" : s.name);
        // Right-aligned to 370, which leaves 14 units to the panel's edge at 384, the same margin
        // the name has on the left.
        death_text(dl, ui::font_regular(), 13, 370, H - 189, 13, kCameraViews[std::min<uint8_t>(world.watch_camera.mode, 2)], 2);
        if (s.alive) {
            // An unknown weapon number gives null; the line then keeps health and score and leaves
            // the title blank.
            const WeaponDef* weapon = weapon_by_number(s.held_weapon);
            death_text(dl, ui::font_regular(), 14, 38, H - 162, 12,
                 eng::format("%d HP   %s   %u kills, %u deaths", int(s.health), weapon ? weapon->title.c_str() : "",
                             unsigned(s.kills), unsigned(s.deaths)));
        } else {
            death_text(dl, ui::font_regular(), 14, 38, H - 162, 14, "Down");
        }
    }
    death_text(dl, ui::font_regular(), 13, W / 2, 54, 13,
         "Left / Right or click: next soldier    V: eyes, chase, free    Tab: scores", 1);
    if (world.scores_held) draw_score_tab(world);
}

// There are two layouts, chosen by spectating(): a large panel with the full account of the death,
// or, once the player watches someone, a name bar at the top and a low strip near the bottom. The
// time since death also feeds the status line.
void draw_death_screen(const GameWorld& world, double now) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float W = ui::canvas_width(), H = ui::canvas_height();
    const double t = now - world.death_time;
    const bool watching = match_hud::spectating(world, t);
    if (watching) {
        ui::draw_panel(dl, W / 2 - 230, 96, 460, 52, nullptr);
        auto it = world.soldiers.find(world.spectated_id);
        const std::string name = it != world.soldiers.end() ? it->second.name : "?";
        death_text(dl, ui::font_semibold(), 17, W / 2, 102, 10, "SPECTATING  " + name, 1);
        const bool touch = world.touch_controls_on();
        std::string help = touch ? "FIRE: next   JUMP: " : "Click: next   Right click: previous   Space: ";
        // Both help strings end with the jump key's label, and this supplies the words after it.
        help += world.watch_camera.live_mode == 1 ? "their eyes" : "behind them";
        death_text(dl, ui::font_regular(), 12, W / 2, 126, 13, help, 1);
    }
    const float x0 = W / 2 - 280;
    // The strip is 58 high and the full panel 132; the rows below are placed from y0, and those
    // that need the taller panel are left out while watching.
    const float y0 = watching ? H - 190 : 0.58f * H;
    const float height = watching ? 58 : 132;
    ui::draw_panel(dl, x0, y0, 560, height, nullptr);
    const std::optional<DeathInfo>& death = world.death_info;
    // A killer id of 0 counts as no killer, just like an absent record; both go to the headline
    // branch, which passes the optional on as it is.
    if (death && death->killer != 0) {
        const DeathInfo& d = *death;
        death_text(dl, ui::font_semibold(), 14, x0 + 16, y0 + 10, 13,
             (d.flags & proto::Kill::TeamKill) ? "KILLED BY A TEAMMATE" : "KILLED BY");
        death_text(dl, ui::font_heavy(), 28, x0 + 16, y0 + 26, killer_palette(d.killer_team), d.killer_name);
        if (const WeaponDef* weapon = weapon_by_number(d.weapon)) {
            if (!watching) {
                const ui::Image icon = weapon_icon(world, *weapon, 'h');
                if (icon.texture) {
                    // Scaled to 44 high with the width capped at 190: a 300 by 50 icon would be
                    // 264 wide and is squeezed to 190. Its right edge stays at x0 + 544.
                    const float w = std::min(icon.width * 44 / std::max(icon.height, 1.0f), 190.0f);
                    ui::draw_image(dl, icon, x0 + 544 - w, y0 + 12, w, 44);
                }
            }
            // While watching, the title moves up to y0 + 12, since y0 + 58 is the strip's lower
            // edge.
            death_text(dl, ui::font_regular(), 13, x0 + 544, watching ? y0 + 12 : y0 + 58, 13, weapon->title, 2);
        }
        if (!watching) {
            death_text(dl, ui::font_semibold(), 15, x0 + 16, y0 + 66, match_hud::death_detail_palette(d),
                 match_hud::death_detail_line(d));
            death_text(dl, ui::font_regular(), 13, x0 + 16, y0 + 90, 13, match_hud::death_hits_line(d));
        }
    } else {
        death_text(dl, ui::font_heavy(), 28, x0 + 280, y0 + 12, 12, match_hud::death_headline(death), 1);
    }
    // Placed from the bottom edge so that it fits both layouts: y0 + 36 in the strip and y0 + 110
    // in the full panel.
    death_text(dl, ui::font_semibold(), 14, x0 + 544, y0 + height - 22, 11, match_hud::death_status(world, t), 2);
}

}  // namespace lkv
