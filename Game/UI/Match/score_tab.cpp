// The score board: the mode's tab picture, the soldiers' rows (two lists in team modes), the
// footer with the game line or, once the match is over, the player's own result.
#include <algorithm>
#include <cfloat>
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"

namespace lkv {

namespace {

using TabColumn = ScoreTabLayout::Column;

// Each entry gives the picture, the name's x, the first row's y, the split, the column count and
// the columns as x and kind. All are in tab units, so 1.12 has to be applied when drawing. Slots
// past the count stay at their defaults and are not drawn.
constexpr ScoreTabLayout kLayouts[9] = {
    {"inf/tab/base/deathmatch_tab.tga", 146, 30, 274, 4, {TabColumn{287, 0}, TabColumn{345, 1}, TabColumn{413, 4}, TabColumn{489, 8}}},
    {"inf/tab/base/priv_tab.tga", 151, 30, 0, 3, {TabColumn{350, 0}, TabColumn{419, 1}, TabColumn{479, 8}}},
    {"inf/tab/base/prac_tab.tga", 156, 28, 0, 3, {TabColumn{338, 0}, TabColumn{427, 7}, TabColumn{499, 8}}},
    {"inf/tab/base/ctc_tab.tga", 146, 30, 274, 4, {TabColumn{287, 0}, TabColumn{356, 1}, TabColumn{427, 4}, TabColumn{489, 8}}},
    {"inf/tab/base/occupy_tab.tga", 150, 28, 274, 5, {TabColumn{268, 0}, TabColumn{319, 1}, TabColumn{381, 4}, TabColumn{453, 5}, TabColumn{522, 8}}},
    {"inf/tab/base/zombie_tab.tga", 107, 30, 0, 4, {TabColumn{270, 3}, TabColumn{356, 4}, TabColumn{451, 5}, TabColumn{525, 8}}},
    {"inf/tab/base/zombie2_tab.tga", 126, 36, 275, 5, {TabColumn{285, 4}, TabColumn{356, 5}, TabColumn{416, 1}, TabColumn{467, 6}, TabColumn{515, 8}}},
    {"inf/tab/base/pirate_tab.tga", 122, 40, 286, 4, {TabColumn{283, 4}, TabColumn{357, 5}, TabColumn{436, 0}, TabColumn{516, 8}}},
    {"inf/tab/base/team_tab.tga", 151, 30, 274, 4, {TabColumn{290, 0}, TabColumn{359, 1}, TabColumn{426, 2}, TabColumn{479, 8}}},
};
// Indexes into kLayouts, so the order here must stay that of the table above.
enum : int { TabDeathmatch, TabPrivate, TabPractice, TabCapture, TabOccupy, TabUndead, TabUndead2, TabPirate, TabTeam };

// One picture for each single bit, from high to low. The top bit, 0x100, does not fit in a byte.
constexpr ScoreBadge kBadges[9] = {
    {0x100, "inf/tab/icon/guerillaevent.tga"},       {0x80, "inf/tab/icon/pointx5.bmp"},
    {0x40, "inf/tab/icon/pointx3.bmp"},              {0x20, "inf/tab/icon/santa.bmp"},
    {0x10, "inf/tab/icon/setitem_blackdragon.bmp"},  {0x08, "inf/tab/icon/special_point.tga"},
    {0x04, "inf/tab/icon/holy bless_32.tga"},        {0x02, "inf/tab/icon/doubleup.bmp"},
    {0x01, "inf/tab/icon/point2x.bmp"},
};

constexpr uint32_t kRowWhite = 0xFFE6ECEC, kRowGrey = 0xFF929696, kSideScore = 0x6EFFFFFF, kGameLine = 0xFFD8E0E0;

// Centres the board: 322 is half its width of 644, which is 575 tab units times 1.12. A canvas
// 1600 wide puts the left edge at 478.
float tab_x0() { return ui::canvas_width() / 2 - 322; }

void tab_picture(ImDrawList* dl, const char* name, float x, float y, float w, float h) {
    const ui::Image image = match_hud::menu_picture(name);
    if (image.texture) ui::draw_image(dl, image, x, y, w, h);
}

// Turns a column kind into the soldier's number; kinds 4 to 6 read mode_counts 0 to 2. An unlisted
// kind clears known, so that the row leaves the cell blank and does not show a false 0.
uint32_t column_value(const GameWorld::Soldier& s, uint8_t kind, bool& known) {
    known = true;
    switch (kind) {
        case 0: return s.kills;
        case 1: return s.deaths;
        case 2: return s.tab_extra;
        case 3: return s.points;
        case 4: case 5: case 6: return s.mode_counts[size_t(kind - 4)];
        case 7: return s.headshots;
        case 8: return s.ping;
        default: known = false; return 0;
    }
}

}  // namespace

// Several modes share a board: 1 and 8, and 4 and 5. A mode without a case of its own gets the
// team board, as mode 3 does.
const ScoreTabLayout& score_tab_layout(uint8_t mode) {
    switch (mode) {
        case 1: case 8: return kLayouts[TabDeathmatch];
        case 2: return kLayouts[TabPrivate];
        case 3: return kLayouts[TabTeam];
        case 4: case 5: return kLayouts[TabCapture];
        case 6: return kLayouts[TabUndead];
        case 7: return kLayouts[TabPractice];
        case 9: return kLayouts[TabOccupy];
        case 10: return kLayouts[TabUndead2];
        case 11: return kLayouts[TabPirate];
        default: return kLayouts[TabTeam];
    }
}

std::span<const ScoreBadge> score_badges() { return kBadges; }

// Lays the row out from both ends. The name starts at a fixed x, while edge starts left of the
// first column and moves further left past the role tag and each badge; the name gets what remains
// between them. So the tag and badges must be placed before the name is measured.
void draw_score_row(const GameWorld& world, const GameWorld::Soldier& s, float tab_y, const ScoreTabLayout& layout,
                    ImDrawList* dl) {
    const float x0 = tab_x0();
    const float top = 78 + 1.12f * tab_y;
    const float nx = x0 + 1.12f * layout.name_x;
    if (s.id == world.local_id)
        dl->AddRectFilled(ui::to_screen(x0 + 4.48f, top + 1), ui::to_screen(x0 + 639.52f, top + 31.48f),
                          match_hud::palette_colour(6, 0.75f));
    if (ui::UiArt* art = ui::art()) {
        const ui::Image icon = art->class_icon(rank_of_xp(s.xp));
        if (icon.texture) ui::draw_image(dl, icon, nx - 26.88f, top + 4.48f, 22.4f, 22.4f);
    }
    // The dead are greyed only while the match runs; on the final board every row is white.
    const uint32_t colour = !s.alive && !world.match_over ? kRowGrey : kRowWhite;
    ImFont* font = ui::font_dazudad_bold();
    const float c0 = layout.column_count > 0 ? layout.columns[0].x : 0;
    float edge = x0 + 1.12f * (c0 - 30);
    if (const ModeSoldier* role = world.mode_soldier(s.id)) {
        const std::string tag = match_hud::role_tag(*role);
        if (!tag.empty()) {
            ui::draw_text(dl, font, 11.2f, x0 + 1.12f * (c0 - 34), top + 10.08f, match_hud::palette_colour(19, 1), tag, 2);
            // The tag takes a fixed 58 tab units (64.96 on the canvas), whatever the length of its
            // text.
            edge -= 64.96f;
        }
    }
    for (const char* name : match_hud::badge_pictures(s.badges)) {
        const ui::Image badge = match_hud::menu_picture(name);
        if (!badge.texture || badge.height <= 0) continue;
        // The height is fixed and the width follows the picture's shape. A square badge moves edge
        // left by 22.4: its 20.16 and a gap of 2.24.
        const float h = 20.16f, w = h * badge.width / badge.height;
        const float right = edge - 2.24f;
        ui::draw_image(dl, badge, right - w, top + 5.6f, w, h);
        edge = right - w;
    }
    // A long name shrinks to its room, and what still does not fit is cut at the room's edge.
    if (!s.name.empty()) {
        // On the deathmatch board a row without tag or badges has 287.84 - 2.24 - 163.52 = 122.08
        // units for the name. Many badges can push this below zero, which is why the clip below
        // holds its right side at nx or beyond.
        const float room = edge - 2.24f - nx;
        // The font measures in screen pixels, so the width is divided by the scale to compare it
        // with room in canvas units.
        const float full = font ? font->CalcTextSizeA(ui::scaled(16.24f), FLT_MAX, 0, s.name.c_str()).x / ui::scaled(1) : 0;
        const float size = match_hud::fitted_text_size(full, 16.24f, room, 11.2f);
        // Keeps a shrunken name level with the rest of the row: at size 11.2 it moves down by
        // 2.52.
        const float y = top + 6.72f + (16.24f - size) / 2;
        dl->PushClipRect(ui::to_screen(nx, top), ui::to_screen(std::max(nx, edge - 2.24f), top + 32), true);
        // Only colours 1 to 8 go through draw_name, which is given screen positions and a scaled
        // size; draw_text takes canvas units.
        if (s.name_colour >= 1 && s.name_colour <= 8)
            ui::draw_name(dl, font, ui::scaled(size), ui::to_screen(nx, y), s.name, s.name_colour, colour);
        else
            ui::draw_text(dl, font, size, nx, y, colour, s.name);
        dl->PopClipRect();
    }
    for (int i = 0; i < std::min(layout.column_count, 5); ++i) {
        const ScoreTabLayout::Column& c = layout.columns[size_t(i)];
        const float cx = x0 + 1.12f * c.x;
        // The ping icon ends 11.2 units left of the column's centre, which leaves the middle for
        // the number.
        if (c.kind == 8) tab_picture(dl, match_hud::ping_icon(s.ping), cx - 33.6f, top + 4.48f, 22.4f, 22.4f);
        bool known = false;
        const uint32_t value = column_value(s, c.kind, known);
        ui::draw_text(dl, font, 16.24f, cx, top + 6.72f, colour, known ? std::to_string(value) : std::string(), 1);
    }
}

void draw_score_tab(const GameWorld& world) {
    // After the match the board goes on the background list, behind ImGui's windows, so a page's
    // windows stay visible over it. During play it lies on top.
    ImDrawList* dl = world.match_over ? ImGui::GetBackgroundDrawList() : ImGui::GetForegroundDrawList();
    const ScoreTabLayout& layout = score_tab_layout(world.room.mode);
    const float x0 = tab_x0();
    tab_picture(dl, layout.picture, x0, 78, 644, 579.04f);
    const match_hud::ScoreLists lists = match_hud::score_rows(world, layout);
    for (const match_hud::ScoreRowPlace& r : lists.rows) draw_score_row(world, *r.soldier, r.tab_y, layout, dl);
    ImFont* font = ui::font_dazudad_bold();
    if (lists.two_lists) {
        // Each side's total stands 32 tab units above the end of its half. With a split at 274 the
        // first is at 78 + 1.12 * 242 = 349.04.
        const float limits[2] = {layout.split_y, 513};
        for (int side = 0; side < 2; ++side)
            ui::draw_text(dl, font, 24.64f, x0 + 628.32f, 78 + 1.12f * (limits[side] - 32), kSideScore,
                          std::to_string(world.team_scores[size_t(side)]), 2);
    }
    if (world.match_over) {
        // The footer starts where the board picture ends, 78 + 579.04, so the two heights must
        // change together.
        tab_picture(dl, "inf/tab/base/tab_underbar_result.tga", x0, 657.04f, 645.12f, 140);
        tab_picture(dl, match_hud::result_icon(world.result_text), x0 + 13.44f, 666, 143.36f, 71.68f);
        // The local player may have no soldier in the world; the result icon is then shown without
        // the line of numbers.
        if (auto it = world.soldiers.find(world.local_id); it != world.soldiers.end()) {
            const GameWorld::Soldier& me = it->second;
            ui::draw_text(dl, font, 15.68f, x0 + 170.24f, 672.72f, kRowWhite,
                          eng::format("%u kills   %u deaths   %u points", unsigned(me.kills), unsigned(me.deaths),
                                      unsigned(me.points)));
        }
    } else {
        tab_picture(dl, "inf/tab/base/tab_underbar_normal.tga", x0, 657.04f, 645.12f, 39.2f);
        // The title needs the App; without one the map's key stands in for it.
        const std::string title = world.app ? match_map_title(*world.app, world.room.map) : world.room.map;
        ui::draw_text(dl, font, 14.56f, x0 + 15.68f, 668.24f, kGameLine,
                      match_hud::score_game_line(world.room.mode, title, world.team_scores[0], world.team_scores[1],
                                                 world.room.target));
    }
}

}  // namespace lkv
