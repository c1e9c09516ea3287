// The kill feed (top right), the kill-effect pictures with their slanted captions, the vector
// wall-shot emblem, and the tour's staging of both.
#include <algorithm>
#include <cmath>

#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/sides.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

namespace compat = eng::imgui_compat;
using match_hud::rgba;

namespace {

// Draws recent kills as rows at the top right and the current kill's pictures over the screen, and
// fills the world with sample kills for the tour. The drawing functions keep no state of their
// own: they read the feed, the effect's key and its start time from the world and work out
// positions and fading from the time passed in. The sample functions write those same fields, so
// staged kills go through the ordinary drawing path. The slanted caption and the wall-shot emblem
// are built from text, lines and circles, so they need no picture file.
float text_width(ImFont* font, float size, std::string_view text) {
    // The text is measured in screen pixels but rows are laid out in canvas units, hence the
    // division. The lower bound keeps a zero scale from dividing by zero.
    return ui::text_size(font, size, text).x / std::max(ui::canvas_scale(), 0.001f);
}

// Styles 1 to 8 are drawn in that name style; other values fall back to the side's colour. The two
// calls differ in units: draw_name is given pixels and a screen position, draw_text canvas units.
void draw_feed_name(ImDrawList* dl, std::string_view name, uint8_t side, uint8_t style, float x, float y, float alpha) {
    if (style >= 1 && style <= 8) {
        ui::draw_name(dl, ui::font_semibold(), 15 * ui::canvas_scale(), ui::to_screen(x, y), name, style,
                      match_hud::with_alpha(0xffffffffu, alpha));
        return;
    }
    ui::draw_text(dl, ui::font_semibold(), 15, x, y, match_hud::side_colour(side, alpha), name, 0, true);
}

}  // namespace

void draw_kill_feed(const GameWorld& world, double now) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float cw = ui::canvas_width();
    // Each place refers to its entry by position in the feed, so the feed must not change while
    // this loop runs.
    for (const match_hud::FeedPlace& place : match_hud::place_feed(world.kill_feed, now)) {
        const KillFeedEntry& e = world.kill_feed[place.index];
        const float y = place.y, d = place.fade;
        match_hud::FeedWidths widths;
        // An empty killer name takes no width here and is skipped again when drawing, so a row can
        // show a victim alone.
        widths.killer = e.killer_name.empty() ? 0 : text_width(ui::font_semibold(), 15, e.killer_name);
        widths.victim = text_width(ui::font_semibold(), 15, e.victim_name);
        const WeaponDef* weapon = weapon_by_number(e.weapon);
        const ui::Image picture = weapon ? weapon_icon(world, *weapon, 'w') : ui::Image{};
        // The icon is scaled to 26 units high with its proportions kept: 128 by 64 becomes 52 by
        // 26. Without a texture the weapon's name is measured instead, and the drawing below makes
        // the same choice, so the space reserved fits what is drawn.
        widths.weapon = picture.texture ? picture.width * 26 / std::max(picture.height, 1.0f)
                                        : text_width(ui::font_regular(), 13, e.weapon_name);
        if (e.flags & proto::Kill::TeamKill) widths.team_kill = text_width(ui::font_semibold(), 12, "TEAM KILL") + 10;
        // The picture is looked up before the layout, which is told whether it has a texture so
        // that it can allow for the icon.
        const ui::Image head = (e.flags & proto::Kill::HeadShot)
                                   ? match_hud::menu_picture("inf/killeffect/icon_headshot1.tga")
                                   : ui::Image{};
        const match_hud::FeedRow row = match_hud::layout_feed_row(cw, widths, e.flags, head.texture != 0, place.slide);

        // The right edge moves with the slide while the left comes from the layout, which was
        // given the same slide.
        const ImVec2 p0 = ui::to_screen(row.left - 6, y - 1), p1 = ui::to_screen(cw - 8 + place.slide, y + 29);
        dl->AddRectFilled(p0, p1, rgba(0, 0, 0, 120 * d));
        // Rows in which the local player killed or died get an outline.
        if (e.killer == world.local_id || e.victim == world.local_id)
            dl->AddRect(p0, p1, match_hud::palette_colour(9, 0.7f * d), 0, 0, 1.0f);
        if (!e.killer_name.empty())
            draw_feed_name(dl, e.killer_name, e.killer_team, e.killer_colour, row.killer, y + 5, d);
        if (picture.texture)
            ui::draw_image(dl, picture, row.weapon, y + 1, widths.weapon, 26, match_hud::with_alpha(0xffffffffu, d));
        else
            ui::draw_text(dl, ui::font_regular(), 13, row.weapon, y + 6, match_hud::palette_colour(12, d),
                          e.weapon_name, 0, true);
        // The layout marks a part the row lacks with a negative position, so each optional part is
        // tested before it is drawn. The emblem is placed by its centre, unlike the pictures and
        // text, hence the added 14.
        if (row.wall >= 0) draw_wall_shot_emblem(dl, row.wall + 14, y + 14, 30, d);
        if (row.head >= 0 && head.texture)
            ui::draw_image(dl, head, row.head + 2, y + 2, 24, 24, match_hud::with_alpha(0xffffffffu, d));
        if (row.team_kill >= 0)
            ui::draw_text(dl, ui::font_semibold(), 12, row.team_kill + 8, y + 8, rgba(255, 90, 70, 255 * d),
                          "TEAM KILL", 0, true);
        draw_feed_name(dl, e.victim_name, e.victim_team, e.victim_colour, row.victim, y + 5, d);
    }
}

void draw_kill_effect(const GameWorld& world, double now) {
    const double age = now - world.kill_effect_time;
    // Written as a negated range so that a NaN age, which fails both comparisons, returns here as
    // well.
    if (!(age >= 0 && age <= 4) || world.kill_effect_key.empty()) return;
    KillEffectTable& table = hud_cache(world).kill_effects;
    // The table is read on first need and then kept in the HUD's cache; the flag is set even when
    // the file fails, so this runs once per cached table.
    if (!table.loaded) table.load(world.app->client_folder);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // Picture sizes are given for a screen 768 high, so on a canvas 1080 high s is about 1.41 and
    // a width of 94 becomes about 132.
    const float cw = ui::canvas_width(), ch = ui::canvas_height(), s = ch / 768;
    if (const KillEffect* effect = table.find(world.kill_effect_key)) {
        // Collects the strongest alpha of the layers shown, so the WALL SHOT caption fades along
        // with them. It is updated before the picture is looked up, so a missing picture does not
        // hide the caption.
        float a = 0;
        // The text layer comes second and so lies over the image. An index of -1 finds no picture
        // and is passed over.
        for (int32_t index : {effect->image_index, effect->text_index}) {
            const KillPicture* layer = table.picture(index);
            if (!layer) continue;
            const match_hud::LayerLook look = match_hud::kill_layer_look(*layer, age);
            if (!look.shown) continue;
            a = std::max(a, look.alpha);
            // Also covers a layer with no frames, where even frame 0 is out of range.
            if (look.frame >= layer->frames.size()) continue;
            const ui::Image picture = match_hud::menu_picture(layer->frames[look.frame]);
            if (!picture.texture) continue;
            const float w = layer->width * s, h = layer->height * s;
            // The table places a picture by its centre, while draw_image takes the top left
            // corner, so half the size is taken off.
            ui::draw_image(dl, picture, layer->x * cw - w / 2, layer->y * ch - h / 2, w, h,
                           match_hud::with_alpha(0xffffffffu, look.alpha));
        }
        if (world.kill_effect_flag && a > 0) draw_slanted_caption(dl, "WALL SHOT", cw / 2, 0.372f * ch, 24, a);
        // An effect found in the table ends the drawing here, even if none of its layers could be
        // shown. The vector version below is reached only when the table has no effect of that
        // name.
        return;
    }
    if (world.kill_effect_key != "WALLSHOT") return;
    const float a = match_hud::wall_shot_alpha(age);
    if (a <= 0) return;
    draw_slanted_caption(dl, "WALL SHOT", cw / 2, 0.18f * ch, 40 * s, a);
    draw_wall_shot_emblem(dl, cw / 2, 0.28f * ch, 100 * s, a);
}

// Takes the centre in canvas units and returns the bottom edge in screen pixels. The text is
// passed as a begin and end pair because a string_view need not end in a zero byte.
float draw_slanted_caption(ImDrawList* dl, std::string_view text, float cx, float cy, float size, float alpha) {
    ImFont* font = ui::font_heavy();
    const float pixels = size * ui::canvas_scale();
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ImVec2 extent = compat::text_size(font, pixels, begin, end);
    const ImVec2 centre = ui::to_screen(cx, cy);
    const ImVec2 origin(centre.x - extent.x / 2, centre.y - extent.y / 2);
    const float bottom = origin.y + extent.y;
    // Remembers where this caption's vertices begin, so the shear leaves alone what was already in
    // the list. Anything added to the list before that loop would be slanted too.
    const int first_vertex = dl->VtxBuffer.Size;
    const float t = std::max(0.05f * pixels, 1.0f);
    const uint32_t outline = rgba(0, 0, 0, 200 * alpha);
    // Eight dark copies, each shifted by t, form the outline; the white text goes in last so that
    // it lies on top.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            compat::add_text(dl, font, pixels, ImVec2(origin.x + dx * t, origin.y + dy * t), outline, begin, end);
        }
    }
    compat::add_text(dl, font, pixels, origin, rgba(255, 255, 255, 255 * alpha), begin, end);
    // Sheared like italics about the bottom edge.
    for (int i = first_vertex; i < dl->VtxBuffer.Size; ++i) {
        ImDrawVert& v = dl->VtxBuffer[i];
        // A vertex moves right by 0.22 of its height above the bottom edge, then everything moves
        // back by 0.11 of the text size. At 40 pixels the top shifts by 8.8 - 4.4 = 4.4 and the
        // bottom by -4.4, so the caption stays centred.
        v.pos.x += (bottom - v.pos.y) * 0.22f - 0.11f * pixels;
    }
    return bottom;
}

void draw_wall_shot_emblem(ImDrawList* dl, float cx, float cy, float size, float alpha) {
    // The wall is 0.74 of the size high and 0.86 of that wide: size 100 gives about 74 by 64,
    // centred on the point.
    const float f = 0.74f * size, g = 0.86f * f;
    const float left = cx - g / 2, top = cy - f / 2;
    // A width in pixels with a lower bound, so the lines stay visible when the emblem is drawn
    // small in a feed row.
    const float c = std::max(ui::scaled(0.035f * size), 1.5f);
    const uint32_t edge = rgba(247, 203, 30, 255 * alpha);
    const ImVec2 p0 = ui::to_screen(left, top), p1 = ui::to_screen(left + g, top + f);
    const float rounding = ui::scaled(0.05f * size);
    dl->AddRectFilled(p0, p1, rgba(20, 16, 4, 215 * alpha), rounding);
    dl->AddRect(p0, p1, edge, rounding, 0, 1.4f * c);
    for (int k = 1; k <= 3; ++k) {
        const float y = top + f * float(k) / 4;
        dl->AddLine(ui::to_screen(left, y), ui::to_screen(left + g, y), edge, c);
    }
    for (int course = 0; course < 4; ++course) {
        const float y0 = top + f * float(course) / 4, y1 = top + f * float(course + 1) / 4;
        // Bricks are 0.4 of the wall's width. Even courses have joints at 0.5 and 0.9 of the
        // width, odd ones at 0.2 and 0.6, so joints do not line up from one course to the next.
        const float joints[2] = {course % 2 == 0 ? left + 0.1f * g + g / 2.5f : left + 0.5f * g / 2.5f,
                                 course % 2 == 0 ? left + 0.1f * g + 2 * g / 2.5f : left + 1.5f * g / 2.5f};
        // A joint within 2 units of the frame is left out, as it would merge with the border. At
        // size 30 the wall is about 19.1 wide, so the joint at 17.2 is past the limit of 17.1 and
        // is dropped; at size 100 it is drawn.
        for (float x : joints)
            if (x > left + 2 && x < left + g - 2) dl->AddLine(ui::to_screen(x, y0), ui::to_screen(x, y1), edge, c);
    }
    const ImVec2 centre = ui::to_screen(cx, cy);
    const float p = ui::scaled(0.15f * size);
    // Ten rays, 36 degrees apart, alternate between a short and a long reach. They start at 1.1 p,
    // inside the disc of 1.25 p drawn after them, so their inner ends are covered.
    for (int k = 0; k < 10; ++k) {
        const float angle = 0.2f + float(k) * 0.6283185f;
        const float outer = (k % 2 == 0 ? 2.1f : 2.9f) * p;
        const ImVec2 d(std::cos(angle), std::sin(angle));
        dl->AddLine(ImVec2(centre.x + d.x * 1.1f * p, centre.y + d.y * 1.1f * p),
                    ImVec2(centre.x + d.x * outer, centre.y + d.y * outer), edge, 1.2f * c);
    }
    dl->AddCircleFilled(centre, 1.25f * p, edge, 20);
    // The smaller dark disc leaves a ring of the edge colour 0.45 p wide around the hole.
    dl->AddCircleFilled(centre, 0.8f * p, rgba(10, 8, 2, 255 * alpha), 20);
}

// ---- The tour's staging ----

namespace {

struct SampleRow {
    const char* key;
    uint16_t flags;
    const char* weapon;  // null: no sample feed line weapon
};
// The order is fixed: show_sample_kill_effect takes a position in this list, and its switch and
// wall-shot test name rows by number. Adding or moving a row means changing those as well.
constexpr SampleRow kSamples[31] = {
    {"HEADSHOT", 0x1, "m4a1"},
    {"GRENADEKILL", 0x2, "m67"},
    {"KNIFEKILL", 0x4, "m9"},
    {"WALLSHOT", 0x100, "m4a1"},
    {"HEADSHOT", 0x101, "psg1"},
    {"DOUBLEKILL", 0x10, "m4a1"},
    {"MULTIKILL", 0x20, "m4a1"},
    {"BRACKENFALL", 0x40, "m4a1"},
    {"REVENGEKILL_CENTERIMAGE", 0x80, "m4a1"},
    {"RAGEKILL_CENTERIMAGE", 0x200, "m4a1"},
    {"CAPTAINKILL", 0x400, "m4a1"},
    {"SPECIALPOINT", 0, nullptr},
    {"C4BOMB", 0x800, nullptr},
    {"Z_DIE", 0, "m4a1"},
    {"H_DIE", 0, nullptr},
    {"H_HEADSHOT", 0x1, "m4a1"},
    {"Z_HEADSHOT", 0x1, nullptr},
    {"Z_KNIFE", 0x4, "m9"},
    {"Z_GRANADE", 0x2, "m67"},
    {"Z_DOUBLE", 0x10, "m4a1"},
    {"Z_MULTI", 0x20, "m4a1"},
    {"Z_SPECIALPOINT", 0, nullptr},
    {"P_NORMAL", 0, "m4a1"},
    {"P_HEADSHOT", 0x1, "m4a1"},
    {"P_KNIFE", 0x4, "m9"},
    {"P_CANNON", 0, nullptr},
    {"P_DOUBLEKILL", 0x10, "m4a1"},
    {"P_MULTIKILL", 0x20, "m4a1"},
    {"P_BRACKENFALL", 0x40, "m4a1"},
    {"P_SPECIALPOINT", 0, nullptr},
    {"P_OCCUPY", 0, nullptr},
};
// The negative number wraps to the top of the unsigned range, here 4294967281. The other invented
// ids below are made the same way and differ from this one.
constexpr uint32_t kSampleVictim = uint32_t(-15);

// A player who is not among the soldiers, or who has no name yet, appears as "You".
std::string local_name(const GameWorld& world) {
    const auto it = world.soldiers.find(world.local_id);
    return it != world.soldiers.end() && !it->second.name.empty() ? it->second.name : std::string("You");
}

uint8_t local_side(const GameWorld& world) { return world.team == TeamBlue ? TeamBlue : TeamRed; }

// The victim is put on the side opposite the killer's. With no weapon, or a model that is not
// found, the entry's weapon fields keep their defaults.
KillFeedEntry sample_line(std::string killer, uint32_t killer_id, uint8_t killer_side, std::string victim,
                          uint32_t victim_id, const char* weapon, uint16_t flags, double time) {
    KillFeedEntry e;
    e.killer_name = std::move(killer);
    e.killer = killer_id;
    e.killer_team = killer_side;
    e.victim_name = std::move(victim);
    e.victim = victim_id;
    e.victim_team = killer_side == TeamBlue ? TeamRed : TeamBlue;
    if (const WeaponDef* def = weapon ? weapon_by_model(weapon) : nullptr) {
        e.weapon = def->wire_number();
        e.weapon_name = def->title;
    }
    e.flags = flags;
    e.time = time;
    return e;
}

}  // namespace

const char* show_sample_kill_effect(GameWorld& world, int index) {
    // Rejected before anything is touched, so a bad index leaves the world's feed as it was.
    if (index < 0 || index > 30) return nullptr;
    const SampleRow& row = kSamples[index];
    const double now = match_hud::world_clock(world);
    world.kill_feed.clear();
    // The rows listed here are exactly those without a weapon; they show the effect over an empty
    // feed.
    switch (index) {
        case 11:
        case 12:
        case 14:
        case 16:
        case 21:
        case 25:
        case 29:
        case 30: break;
        default:
            world.kill_feed.push_back(sample_line(local_name(world), world.local_id, local_side(world), "Target Dummy",
                                                  kSampleVictim, row.weapon, row.flags, now - 0.5));
    }
    KillEffectTable& table = hud_cache(world).kill_effects;
    if (!table.loaded) table.load(world.app->client_folder);
    // Rows 3 and 4 are the two whose flags include 0x100, so the wall-shot flag matches the feed
    // line. The table is loaded first, so the file is read before the effect is staged.
    world.show_kill_effect(row.key, index == 3 || index == 4);
    if (world.sounds) world.sounds->kill_announce(row.flags);
    return row.key;
}

// Stages either a fourth kill in a streak or a head shot, replacing the feed and setting the
// matching hit and hurt marks.
void show_sample_kills(GameWorld& world, bool streak) {
    const double now = match_hud::world_clock(world);
    const uint8_t side = local_side(world);
    world.kill_feed.clear();
    if (!streak) {
        // Lines are added oldest first, with ages 2.5, 1.5 and then 0.5 seconds, so the feed stays
        // in order of time.
        world.kill_feed.push_back(
            sample_line("Marla Quenby", uint32_t(-21), TeamRed, "Osric Vale", uint32_t(-22), "m4a1", 0, now - 2.5));
        world.kill_feed.push_back(sample_line("Tove Brannick", uint32_t(-23), TeamBlue, "Ewan Stroud", uint32_t(-24),
                                              "psg1", proto::Kill::HeadShot, now - 1.5));
    }
    // The player's own kill, newest: a streak's fourth or a head shot.
    world.kill_feed.push_back(sample_line(local_name(world), world.local_id, side, "Rook Hallow", kSampleVictim, "m4a1",
                                          streak ? proto::Kill::FourthOrLater : proto::Kill::HeadShot, now - 0.5));
    world.hit_marker_time = now;
    world.hit_marker_kind = streak ? 2 : 1;
    world.hit_marker_kill = 1;
    if (streak) {
        world.hurt_time = now;
        const float bearing = (world.yaw + 225) * 3.14159265f / 180;
        const eng::Vec3 at = world.move_state.position;
        // Puts the source of the hurt mark 800 units away on the level, along a bearing turned 225
        // degrees from the player's yaw. With yaw 0 the offset is about -566 on both x and z.
        world.hurt_point = eng::Vec3{at.x + 800 * std::sin(bearing), at.y, at.z + 800 * std::cos(bearing)};
    } else {
        world.hit_given_time = now;
    }
    // The key agrees with the flags of the kill just added, so the centre effect and the newest
    // feed line show the same event.
    world.show_kill_effect(streak ? "BRACKENFALL" : "HEADSHOT", 0);
}

}  // namespace lkv
