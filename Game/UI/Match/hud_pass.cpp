// The HUD pass: the frame's pieces in their fixed order, with the pieces no other file owns
// (the flash and smoke veils, the notice line and the result bar's rectangle).
#include <algorithm>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"

namespace lkv {

namespace {

// Each frame draw_hud reads the world's clock once, holds back waiting banners, asks
// match_hud::hud_steps which pieces to show, and draws them in the order of that list. Which
// pieces appear is settled there, while the switch here maps each step to its drawing function.
// Within one ImGui draw list later pieces cover earlier ones, so the step order is also the
// stacking order. The foreground list lies above the background list and the windows whatever the
// order. Veils, notice and result bar are placed in canvas units, and the veils are converted to
// screen positions just before drawing.
void fill_veil(ImDrawList* list, uint32_t colour) {
    list->AddRectFilled(ui::to_screen(0, 0), ui::to_screen(ui::canvas_width(), ui::canvas_height()), colour);
}

// While the banners wait their clocks stand still, so they show in full once the way is clear.
void wait_banners(GameWorld& world, MatchHudCache& cache, double now) {
    if (!match_hud::banners_wait(world)) {
        // Below zero means that no wait is running. Without this reset the next wait would begin
        // by adding all the time since the last one.
        cache.banners_waited_at = -1;
        return;
    }
    // Only the time since the previous waiting frame is handed over. With waiting frames at 10.00
    // and 10.02, the first just stores its time and the second holds the banners by 0.02 seconds.
    if (cache.banners_waited_at >= 0) match_hud::hold_banners(world, now, now - cache.banners_waited_at);
    cache.banners_waited_at = now;
}

}  // namespace

void draw_hud(GameWorld& world) {
    using match_hud::HudStep;
    // Taken up from the first frame: the world can stage the HUD's kill marks.
    MatchHudCache& cache = hud_cache(world);
    // One reading serves the whole frame, so ages compared in different pieces agree with each
    // other.
    const double now = match_hud::world_clock(world);
    // The world may have no app, and damage numbers then count as switched off.
    const bool damage_numbers = world.app && world.app->settings.damage_numbers;
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    // This runs before the steps are chosen, so hud_steps already works with the held banner
    // times. Playback and worlds that are not ready leave the banners alone.
    if (world.ready && !world.playback) wait_banners(world, cache, now);
    const std::vector<HudStep> steps = match_hud::hud_steps(world, now, damage_numbers);
    // Worked out before the loop because the objective's position depends on it, wherever the
    // death screen stands in the list.
    const bool dead_watching = std::find(steps.begin(), steps.end(), HudStep::DeathScreen) != steps.end() &&
                               match_hud::spectating(world, now - world.death_time);
    for (const HudStep step : steps) {
        // There is no default case, so a compiler can warn when a new HudStep has no drawing here.
        switch (step) {
            case HudStep::SpectatorBar: draw_spectator_bar(world, now); break;
            case HudStep::FlashVeil: {
                // The white stays solid until one second is left and then fades evenly: 2.5
                // seconds left gives an alpha of 255, and 0.5 gives 127.
                const double left = std::min(world.flash_until - now, 1.0);
                fill_veil(ImGui::GetForegroundDrawList(), IM_COL32(255, 255, 255, int(left * 255)));
                break;
            }
            case HudStep::SmokeVeil: fill_veil(bg, 0x96A5AAAAu); break;
            case HudStep::Scope: draw_scope(world); break;
            case HudStep::Touch:
                // The touch controls need the app's settings, so without an app they are skipped.
                if (world.app) world.touch.draw(bg, world.app->settings);
                break;
            case HudStep::Chat: draw_match_chat(world, now); break;
            case HudStep::ScoreBoard: draw_score_tab(world); break;
            case HudStep::Mission: draw_mission_panel(world); break;
            case HudStep::UndeadChoice: world.draw_undead_select(now); break;
            case HudStep::Notice: draw_notice(world, now); break;
            case HudStep::DamageArrow: draw_damage_arrow(world, now); break;
            case HudStep::DamageNumbers: draw_damage_numbers(world, now); break;
            case HudStep::Aim: draw_aim(world, now); break;
            case HudStep::Radar: world.draw_radar(now); break;
            case HudStep::Timer: draw_round_timer(world); break;
            case HudStep::KillFeed: draw_kill_feed(world, now); break;
            case HudStep::HitZone: draw_hit_zone(world, now); break;
            case HudStep::Status: draw_status_panel(world); break;
            case HudStep::Ammo: draw_ammo(world); break;
            case HudStep::SlotBar: draw_slot_bar(world, now); break;
            case HudStep::ModeMarkers: world.draw_mode_markers(); break;
            case HudStep::PickUp: world.draw_pick_up_hint(); break;
            case HudStep::Objective: world.draw_mode_status(now, match_hud::status_column_top(dead_watching)); break;
            case HudStep::UndeadHud: world.draw_undead_hud(now); break;
            case HudStep::SkillKeys: world.draw_horror_items(now); break;
            case HudStep::CannonPrompt: world.draw_cannon_hud(now); break;
            case HudStep::KillEffect: draw_kill_effect(world, now); break;
            case HudStep::Banners: draw_centre_banners(world, now); break;
            case HudStep::RoundResult: draw_round_result(world, now); break;
            case HudStep::DeathScreen: draw_death_screen(world, now); break;
            case HudStep::NetGraph: draw_net_graph(world, now); break;
            case HudStep::RadioMenu: draw_radio_menu(world); break;
            case HudStep::MatchMenu: draw_match_menu(world); break;
        }
    }
}

void draw_notice(const GameWorld& world, double now) {
    const double age = now - world.notice_time;
    if (world.notice.empty() || age > 4) return;
    // Full strength for the first three seconds, then a fade over the fourth: an age of 3.5 gives
    // 0.5. The clamp also keeps a notice stamped slightly ahead of now at 1.
    const float f = float(std::clamp(4 - age, 0.0, 1.0));
    const float y = world.hud_hidden ? 18 : 214;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    // A dark copy one unit right and down goes first, so the coloured text lies on top of its
    // shadow. Both fade by the same factor.
    ui::draw_text(fg, ui::font_semibold(), 15, 21, y + 1, match_hud::rgba(0, 0, 0, 200 * f), world.notice);
    ui::draw_text(fg, ui::font_semibold(), 15, 20, y, match_hud::rgba(255, 222, 96, 255 * f), world.notice);
}

// The rectangle exists only once the match is over. On false the four outputs are left untouched,
// so callers must check the result before using them.
bool result_bar_rect(const GameWorld& world, float& x1, float& y1, float& x2, float& y2) {
    if (!world.match_over) return false;
    // The bar follows the middle of the canvas: at a width of 1600 it runs from 478 to 1123.12.
    // Its vertical place is fixed.
    x1 = ui::canvas_width() / 2 - 322;
    x2 = x1 + 645.12f;
    y1 = 657.04f;
    y2 = 797.04f;
    return true;
}

}  // namespace lkv
