// The centre banners (round result, rebirth, item notes, the big centre text), the round timer
// at the top centre, and the number writer in digit pictures.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

using match_hud::rgba;

// The round result has priority: while it is due the function returns before the rebirth picture,
// the item notes and the centre text. The world is not const because expired notes are removed
// from it here.
void draw_centre_banners(GameWorld& world, double now) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float cw = ui::canvas_width(), ch = ui::canvas_height();
    const double result_age = now - world.round_result_time;
    // A null name means this result has no picture, and then the other banners are not held back.
    // The window includes age 0 and excludes 3.5.
    if (const char* name = match_hud::round_result_picture(world.round_result);
        name && result_age >= 0 && result_age < 3.5) {
        const ui::Image picture = match_hud::menu_picture(name);
        if (picture.texture) {
            // The height changes with age, so the width is derived from it to keep the picture's
            // ratio, and half of each is taken off so that it grows or shrinks about a fixed
            // centre.
            const float h = match_hud::round_result_height(result_age);
            const float w = picture.width * h / std::max(picture.height, 1.0f);
            ui::draw_image(dl, picture, cw / 2 - w / 2, 0.3f * ch - h / 2, w, h,
                           match_hud::with_alpha(0xffffffffu, match_hud::round_result_alpha(result_age)));
        }
        return;  // while it is due the other banners wait, picture or not
    }
    const double rebirth_age = now - world.rebirth_time;
    if (rebirth_age >= 0 && rebirth_age < 2.5) {
        const ui::Image picture = match_hud::menu_picture("ui/texture/common/ui_image_zombieitem_rebirth.tga");
        if (picture.texture) {
            const float w = picture.width * 380 / std::max(picture.height, 1.0f);
            // The smallest of three ramps wins: 4 * age rises to full at 0.25, the 1.0 holds, and
            // 1.5 * (2.5 - age) takes over at about 1.83. So age 0.1 gives 0.4 and age 2.3 gives
            // 0.3.
            const float a = std::clamp(float(std::min({1.5 * (2.5 - rebirth_age), 4 * rebirth_age, 1.0})), 0.0f, 1.0f);
            ui::draw_image(dl, picture, cw / 2 - w / 2, 0.42f * ch - 190, w, 380,
                           match_hud::with_alpha(0xffffffffu, a));
        }
    }
    // Must come before the loop, which draws whatever is left in the list without checking ages
    // itself.
    world.drop_old_centre_lines(now);
    // Each note takes 50 units, its title at y and its detail 26 below. On a canvas 1000 high the
    // first starts at 360 and the second at 410.
    float y = 0.36f * ch;
    for (const CentreLine& note : world.centre_lines) {
        const float a = match_hud::item_note_alpha(now - note.time);
        ui::draw_text(dl, ui::font_display(), 22, cw / 2, y, match_hud::palette_colour(11, a), note.text, 1, true);
        ui::draw_text(dl, ui::font_regular(), 14, cw / 2, y + 26, match_hud::palette_colour(12, a), note.detail, 1,
                      true);
        y += 50;
    }
    // Age drives both the size and the alpha of this text. It can share the screen with the
    // rebirth picture and the notes, since nothing above returns for them.
    const double text_age = now - world.banner_time;
    if (!world.banner.empty() && text_age >= 0 && text_age < 3)
        ui::draw_text(dl, ui::font_heavy(), match_hud::centre_text_size(text_age), cw / 2, 0.28f * ch,
                      match_hud::palette_colour(10, match_hud::centre_text_alpha(text_age)), world.banner, 1, true);
}

// The clock is drawn in every mode; a mode without teams then puts its name underneath and
// returns, so the marks, scores and round number below are for team modes only.
void draw_round_timer(const GameWorld& world) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float cx = ui::canvas_width() / 2;
    const match_hud::RoundClock clock = match_hud::round_clock(world.time_left);
    // ImGui takes the corner colours clockwise from the upper left, so this is alpha 150 along the
    // top fading to 40 along the bottom.
    dl->AddRectFilledMultiColor(ui::to_screen(cx - 150, 6), ui::to_screen(cx + 150, 62), rgba(0, 0, 0, 150),
                                rgba(0, 0, 0, 150), rgba(0, 0, 0, 40), rgba(0, 0, 0, 40));
    ui::draw_text(dl, ui::font_display(), 30, cx, 8, match_hud::palette_colour(clock.amber ? 19 : 12, 1), clock.text, 1,
                  true);
    const ModeInfo& info = mode_info(world.room.mode);
    if (!info.team) {
        ui::draw_text(dl, ui::font_semibold(), 14, cx, 42, match_hud::palette_colour(13, 1), info.name, 1, true);
        return;
    }
    if (ui::art()) {
        for (const auto& [name, x] : {std::pair{"inf/r.bmp", cx - 118}, std::pair{"inf/b.bmp", cx + 118}}) {
            const ui::Image mark = match_hud::menu_picture(name);
            // A missing mark is skipped on its own; the scores have fixed positions and don't
            // depend on it.
            if (!mark.texture) continue;
            const float w = mark.width * 44 / std::max(mark.height, 1.0f);
            ui::draw_image(dl, mark, x - w / 2, 12, w, 44);
        }
    }
    // The left score starts at its x and the right score ends at its x, so longer numbers grow
    // inwards towards the clock and away from the team marks.
    draw_hud_digits(dl, std::to_string(world.team_scores[0]), cx - 88, 34, 26, match_hud::palette_colour(15, 1), 0);
    draw_hud_digits(dl, std::to_string(world.team_scores[1]), cx + 88, 34, 26, match_hud::palette_colour(16, 1), 2);
    if (info.rounds)
        ui::draw_text(dl, ui::font_semibold(), 13, cx, 44, match_hud::palette_colour(13, 1),
                      eng::format("ROUND %u", unsigned(world.round)), 1, true);
}

void draw_hud_digits(ImDrawList* dl, std::string_view text, float x, float y, float size, uint32_t colour, int align) {
    // digit_cells does the layout, including the alignment, so the loop only draws. A cell with an
    // empty picture name is passed over without moving the others.
    for (const match_hud::DigitCell& cell : match_hud::digit_cells(text, x, size, align)) {
        if (cell.picture.empty()) continue;
        const ui::Image picture = match_hud::menu_picture(cell.picture);
        if (picture.texture) {
            // Black with three quarters of the colour's own alpha, so the shadow fades along with
            // the digit: alpha 200 gives 150. It is drawn first to lie underneath.
            const uint32_t shadow = uint32_t(0.75f * float(colour >> 24)) << 24;
            ui::draw_image(dl, picture, cell.centre - size / 2 + 1.5f, y + 1.5f, size, size, shadow);
            ui::draw_image(dl, picture, cell.centre - size / 2, y, size, size, colour);
        } else {
            // The view covers exactly one character inside the cell, which lives until the end of
            // this pass of the loop. Centring on the cell keeps it in line with neighbours that do
            // have pictures.
            ui::draw_text(dl, ui::font_display(), size, cell.centre, y, colour, std::string_view(&cell.character, 1), 1,
                          true);
        }
    }
}

}  // namespace lkv
